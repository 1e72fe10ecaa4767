#pragma once
// Makes a complete program folder: global.dll, both databases prepared by
// the schema procedure and, when a data file is given, a sample venue. The
// tests and the README's run command start the programs on such a folder.

#include <Schemore/SchemaProcedure.h>
#include <Tablor/DatabaseSettings.h>

#include <QString>

namespace schemore {

struct InstallationOptions {
    int venueKind = 1;                       // Install/VenueKind
    QString venueName = QStringLiteral("示例酒店"); // Install/VenueName
    // Where the databases live. An empty provider means SQLite with both
    // files in the installation folder.
    tablor::DatabaseSettings main;
    tablor::DatabaseSettings member;
    // The sample venue (data/sample-venue.sql); empty: schema only.
    QString sampleData;
    // The identity-card region table (data/IDC.db), copied into the folder
    // as the check-in reads it; empty: none.
    QString regionData;
    // Password the sample members' cards carry (stored hashed).
    QString memberPassword = QStringLiteral("123456");
    // Where the front desk's message panel sends and listens (Install
    // BroadcastAddress and BroadcastListenAddress): this computer only.
    QString broadcastAddress = QStringLiteral("127.0.0.1");
    // Made for trying the programs out: the simulated door-lock encoder of
    // lock kind 1 and IC member cards (Systemset HYKLB 1, HYXTLB
    // kTryOutCardCode), the files of `sampleFiles` copied into the folder
    // (the logo, the card on the simulated IC-card reader), and a guest in
    // room 201 of the sample venue, so a key card can be made for it.
    bool tryOut = false;
    QString sampleFiles;
    PrepareOptions prepare;
};

// The card code (HYXTLB) of the try-out installation's IC member cards.
inline constexpr int kTryOutCardCode = 1;
// The room of the try-out installation's guest, and the guest's bill.
inline constexpr const char* kTryOutRoom = "201";

// The permission bits of an installation folder the sample installation
// makes (its databases', and global.dll's): its owner's alone.
inline constexpr unsigned kInstallationFolderMode = 0700;

// Writes the installation into `folder` (made when missing, with the
// folders on its way, by the programs' file rule, kInstallationFolderMode
// whatever the umask). Its SQLite databases are made first (or taken when
// they are the user's own databases of the suite), so a folder or file the
// rule refuses stops it before anything is written. False with the reason
// in `error` when a database step or a file write fails.
bool MakeInstallation(const QString& folder, const InstallationOptions& options, QString& error);

// Runs the statements of one section ("main" or "member") of a sample data
// file on a database. False with the failing statement's error in `error`;
// nothing of the section is kept then.
bool LoadSampleData(const QString& dataFile, const QString& section, const QString& connectionString,
                    QString& error);

} // namespace schemore
