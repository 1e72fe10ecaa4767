/*
 * Builds a program folder with its settings and two databases, points SUITE_APP_DIR at it, and
 * undoes both on destruction. The constructor fills one set of options, then either copies a
 * prepared installation or runs the schema tool directly, and only on success publishes the
 * connection strings and sets m_available. The destructor relies on that flag, and on m_pooled to
 * choose between giving the databases back and dropping them.
 */
#include <Installation.h>
#include <DatabasePool.h>
#include <PreparedInstallation.h>

#include <Schemore/SampleInstallation.h>
#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Tablor/ConnectionString.h>

#include <platform/Profile.h>

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace testsupport {

TemporaryInstallation::TemporaryInstallation(const InstallationSetup& setup)
    : m_engine(setup.engine)
{
    schemore::InstallationOptions options;
    options.venueKind = setup.venueKind;
    options.prepare.adminPassword = setup.adminPassword;
    options.prepare.compact = false;
    if (setup.sampleVenue)
        options.sampleData = SourceDir() + QStringLiteral("/data/sample-venue.sql");
    options.regionData = SourceDir() + QStringLiteral("/data/IDC.db");
    if (setup.tryOut) {
        options.tryOut = true;
        options.sampleFiles = SourceDir() + QStringLiteral("/data/sample");
    }
    if (setup.engine == Engine::PostgreSQL) {
        const QString server = PostgresServer();
        // Returns without failing the test: Available() stays false and the caller can skip.
        if (server.isEmpty())
            return;
        const auto parsed = tablor::ConnectionString::Parse(server);
        if (!parsed) {
            ADD_FAILURE() << "cannot read the PostgreSQL test settings";
            return;
        }
        // The process id and a random number below 100000000 keep the names apart on a shared
        // cluster, both between test processes and between installations of one process, as in
        // "main_4711_52093318".
        const QString tag = QStringLiteral("%1_%2")
                                .arg(QCoreApplication::applicationPid())
                                .arg(QRandomGenerator::global()->generate() % 100000000);
        m_mainCatalogue = QStringLiteral("main_") + tag;
        m_memberCatalogue = QStringLiteral("member_") + tag;
        // Pointers, so that the loop changes the two settings inside `options` and not copies of
        // them.
        for (tablor::DatabaseSettings* settings : {&options.main, &options.member}) {
            settings->provider = QStringLiteral("PostgreSQL");
            settings->server = parsed->Value(QStringLiteral("Data Source"));
            settings->user = parsed->Value(QStringLiteral("User ID"));
            settings->password = parsed->Value(QStringLiteral("Password"));
        }
        options.main.database = m_mainCatalogue;
        options.member.database = m_memberCatalogue;
    }
    QString error;
    bool made = false;
    if (!setup.fromSchema) {
        std::pair<QString, QString> copies;
        made = CopyPreparedInstallation(m_folder.path(), options, setup.afterMaking, error, copies);
        // The copies come with names of their own, which replace the generated ones in the
        // members, for the destructor, and in `options`, for the connection strings built next.
        if (made && setup.engine == Engine::PostgreSQL) {
            // Copies kept by the process: given back, not dropped.
            m_mainCatalogue = copies.first;
            m_memberCatalogue = copies.second;
            options.main.database = copies.first;
            options.member.database = copies.second;
            m_pooled = true;
        }
    }
    // Built after the copying, which may have changed the database names, and before the schema
    // route, whose afterMaking step receives both strings.
    const QString main = InstalledConnection(options.main, m_folder.path(), "jdglsystem");
    const QString member = InstalledConnection(options.member, m_folder.path(), "hygl_vovu");
    if (setup.fromSchema) {
        // The step runs only once the installation is made. On the copying route it was handed to
        // CopyPreparedInstallation instead, so it is not run again here.
        made = schemore::MakeInstallation(m_folder.path(), options, error)
            && (!setup.afterMaking.run || setup.afterMaking.run(main, member, error));
    }
    if (!made) {
        ADD_FAILURE() << "cannot make the installation: " << error.toStdString();
        return;
    }
    m_main = main;
    m_member = member;
    // qgetenv gives an empty value both for an unset variable and for one set to nothing; the flag
    // keeps the two apart for the destructor.
    m_hadAppDir = qEnvironmentVariableIsSet("SUITE_APP_DIR");
    m_previousAppDir = qgetenv("SUITE_APP_DIR");
    qputenv("SUITE_APP_DIR", QFile::encodeName(m_folder.path()));
    // Set last, since it also tells the destructor that the environment was changed and has to be
    // restored.
    m_available = true;
}

TemporaryInstallation::~TemporaryInstallation()
{
    // Construction stopped before SUITE_APP_DIR was touched, so the saved value means nothing and
    // must not be written back.
    if (!m_available)
        return;
    if (m_hadAppDir)
        qputenv("SUITE_APP_DIR", m_previousAppDir);
    else
        qunsetenv("SUITE_APP_DIR");
    if (m_pooled) {
        const QString server = PostgresServer() + QStringLiteral(";Initial Catalog=postgres");
        GiveDatabaseCopyBack(server, m_mainCatalogue);
        GiveDatabaseCopyBack(server, m_memberCatalogue);
        return;
    }
    if (m_engine == Engine::PostgreSQL) {
        // Both through one connection: each log-in costs the test a moment.
        CADODatabase server;
        // Connects to the "postgres" database because PostgreSQL does not let a session drop the
        // database it is connected to.
        if (server.Open(PostgresServer() + QStringLiteral(";Initial Catalog=postgres")) != 1)
            return;
        for (const QString& catalogue : {m_mainCatalogue, m_memberCatalogue}) {
            // Caught inside the loop, so a failure on the first database still lets the second be
            // tried, and no CAdoError leaves the destructor, which would end the process.
            try {
                // FORCE ends sessions still open on the database, which would otherwise block the
                // drop. The unique_ptr frees the returned recordset at once.
                std::unique_ptr<CADORecordset>(server.Query(
                    QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(catalogue.toLower())));
            } catch (const CAdoError&) {
                // Left for the cluster's removal at the end of the run.
            }
        }
    }
}

QString TemporaryInstallation::SettingsPath() const
{
    return QDir(m_folder.path()).filePath(QStringLiteral("global.dll"));
}

void TemporaryInstallation::SetKey(const char* section, const char* key, const QString& value) const
{
    // ASSERT_TRUE returns from this method only; the caller carries on unless it checks for the
    // failure itself.
    ASSERT_TRUE(WritePrivateProfileString(QString::fromLatin1(section), QString::fromLatin1(key), value,
                                          SettingsPath()))
        << section << '/' << key;
}

void TemporaryInstallation::RemoveKey(const char* section, const char* key) const
{
    // std::nullopt removes the key, whereas an empty string given to SetKey leaves it present
    // without a value.
    ASSERT_TRUE(WritePrivateProfileString(QString::fromLatin1(section), QString::fromLatin1(key), std::nullopt,
                                          SettingsPath()))
        << section << '/' << key;
}

} // namespace testsupport
