#pragma once
// A temporary program folder made by the schema tool's own code: global.dll,
// both databases, and optionally the sample venue of data/. While the object
// lives, SUITE_APP_DIR names the folder, so the programs' classes find it.
// Each setup is made once per test run and kept aside; every installation
// of that setup is then a copy of it (see PreparedInstallation.h).

#include <TestSupport.h>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace testsupport {

// Work done on an installation once it is made, before a test gets it (a
// generated history). Copies share what it did, so it must do the same on
// every run; `name` tells the prepared installations of one setup apart.
struct InstallationStep {
    QString name;
    std::function<bool(const QString& mainConnection, const QString& memberConnection, QString& error)> run;
};

struct InstallationSetup {
    Engine engine = Engine::SQLite;
    int venueKind = 1;
    bool sampleVenue = true;
    // Administrator password seeded by the schema procedure.
    QString adminPassword = QStringLiteral("7305");
    // Made as the run command makes it, for trying the front desk out with
    // the simulated devices (data/sample copied in, a guest in room 201).
    bool tryOut = false;
    // Run on the made installation; none when `run` is empty.
    InstallationStep afterMaking{};
    // Made by the schema tool's own code for this installation alone, never
    // copied: for the schema tool's own tests.
    bool fromSchema = false;
};

class TemporaryInstallation {
public:
    explicit TemporaryInstallation(const InstallationSetup& setup = {});
    ~TemporaryInstallation();
    TemporaryInstallation(const TemporaryInstallation&) = delete;
    TemporaryInstallation& operator=(const TemporaryInstallation&) = delete;

    // False when the engine is not available here or making it failed (the
    // test has then been failed with the reason, or should skip).
    bool Available() const { return m_available; }
    QString Folder() const { return m_folder.path(); }
    QString SettingsPath() const;
    // Writes one key of the settings file; fails the test when it cannot.
    void SetKey(const char* section, const char* key, const QString& value) const;
    // Removes one key of the settings file; fails the test when it cannot.
    void RemoveKey(const char* section, const char* key) const;
    QString MainConnectionString() const { return m_main; }
    QString MemberConnectionString() const { return m_member; }

private:
    QTemporaryDir m_folder;
    bool m_available = false;
    Engine m_engine;
    QString m_main;
    QString m_member;
    QString m_mainCatalogue;
    QString m_memberCatalogue;
    QByteArray m_previousAppDir;
    bool m_hadAppDir = false;
    bool m_pooled = false; // the databases are the process's kept copies (DatabasePool.h)
};

} // namespace testsupport
