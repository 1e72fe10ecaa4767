#pragma once
// The connection settings of one database section of global.dll ([jdgl],
// [hygl], [VOD]): the one reader and writer the programs and the schema
// tool share, so every key is read, kept and handed to the engine the same
// way everywhere.

#include <Tablor/TablorExport.h>

#include <QString>
#include <QStringList>

namespace tablor {

struct TABLOR_EXPORT DatabaseSettings {
    QString provider;    // PROVIDER: SQLite (also when empty), PostgreSQL, or an ODBC provider
    QString server;      // DATASERVER: the SQLite folder, or the server as host[:port]
    QString database;    // DATA: the catalogue
    QString user;        // USER
    QString password;    // PASSWORD
    QString driver;      // DRIVER: the ODBC driver of PROVIDER=ODBC
    QString sslMode;     // SSLMODE: PostgreSQL's TLS mode (disable to verify-full); empty: libpq's default
    QString sslRootCert; // SSLROOTCERT: the root certificate the server's certificate is checked against

    // The keys of `section` in `settingsFile`; an empty text for each key
    // that is missing.
    static DatabaseSettings Read(const QString& settingsFile, const QString& section);
    // True when `settingsFile` holds a key of `section`; false when the file
    // or the section is not there (the schema tool has not saved it yet).
    static bool IsWritten(const QString& settingsFile, const QString& section);
    // Writes DATASERVER, DATA, USER, PASSWORD and PROVIDER into `section`,
    // and DRIVER, SSLMODE and SSLROOTCERT when they are set (an empty one is
    // removed). Other keys and sections stay as they are; the file is left
    // readable by its owner only, since it holds the password. False when
    // the file cannot be written.
    bool Write(const QString& settingsFile, const QString& section) const;
    // The connection string CADODatabase::Open takes for these settings.
    QString ConnectionString() const;

    bool operator==(const DatabaseSettings&) const = default;
};

// The keys of a database section that `connectionString` (as
// DatabaseSettings::ConnectionString makes it) leaves empty although its
// engine cannot connect without them, in the file's order: DATA, then USER
// on PostgreSQL (libpq would log in as the computer's user). An empty
// DATASERVER is no gap: it is this computer. Empty when none is missing,
// and for an empty text, a text that is no connection string or one that
// names an unknown provider.
TABLOR_EXPORT QStringList MissingDatabaseKeys(const QString& connectionString);

// The values SSLMODE may take: libpq's default (empty), then disable to
// verify-full in the order of how much they ask of the server.
TABLOR_EXPORT QStringList SslModes();

} // namespace tablor
