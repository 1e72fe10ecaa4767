/*
 * Starts and stops a private PostgreSQL cluster through a script, fills one up to its session
 * limit, and swaps environment variables for a scope. The constructors do the work and do not
 * throw for a failed start: they keep a reason, so a test asks Started() or Full() before using
 * the connection string.
 */
#include <OwnCluster.h>
#include <TestSupport.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ConnectionString.h>

#include <QDir>
#include <QFile>
#include <QProcess>

namespace testsupport {

OwnPostgresCluster::OwnPostgresCluster(const QStringList& options)
{
    if (!m_state.isValid()) {
        m_failure = QStringLiteral("no temporary folder");
        return;
    }
    QProcess start;
    start.start(SourceDir() + QStringLiteral("/tools/pg-test-cluster.sh"),
                QStringList{QStringLiteral("start"), m_state.path()} + options);
    // Waits up to three minutes. A script that cannot be run at all also ends here, possibly with
    // an empty reason, so Started() is the test to use.
    if (!start.waitForFinished(180000) || start.exitCode() != 0) {
        m_failure = QString::fromLocal8Bit(start.readAllStandardError());
        return;
    }
    QFile connection(QDir(m_state.path()).filePath(QStringLiteral("connection.txt")));
    if (!connection.open(QIODevice::ReadOnly)) {
        m_failure = QStringLiteral("no connection.txt");
        return;
    }
    // Without the trim, a line end in the file would stand before the ";Initial Catalog=" that
    // callers append.
    m_connection = QString::fromUtf8(connection.readAll()).trimmed();
}

OwnPostgresCluster::~OwnPostgresCluster()
{
    // Stopped whether or not it started: the script leaves nothing behind.
    QProcess::execute(SourceDir() + QStringLiteral("/tools/pg-test-cluster.sh"),
                      {QStringLiteral("stop"), m_state.path()});
}

FullPostgresServer::FullPostgresServer()
    : m_cluster({QStringLiteral("--max-connections"), QStringLiteral("4")})
{
    if (!m_cluster.Started()) {
        m_failure = m_cluster.Failure();
        return;
    }
    // Sessions until the server refuses one for want of room.
    for (int held = 0; held < 16; ++held) {
        auto db = std::make_unique<CADODatabase>();
        if (!db->Open(Connection() + QStringLiteral(";Initial Catalog=postgres"))) {
            // Only a refusal for lack of room counts as full; any other error becomes the failure.
            m_full = db->LastOpenRefusal() == tablor::OpenRefusal::ServerFull;
            if (!m_full)
                m_failure = db->LastOpenError();
            return;
        }
        m_held.push_back(std::move(db));
    }
    m_failure = QStringLiteral("the server took 16 sessions");
}

FullPostgresServer::~FullPostgresServer()
{
    // The sessions close before m_cluster's destructor stops the server.
    m_held.clear();
}

QString FullPostgresServer::DataServer() const
{
    const auto parsed = tablor::ConnectionString::Parse(Connection());
    return parsed ? parsed->Value(QStringLiteral("Data Source")) : QString();
}

EnvironmentScope::EnvironmentScope(const char* name, const QByteArray& value)
    : m_name(name)
    , m_before(qgetenv(name))
    , m_was(qEnvironmentVariableIsSet(name))
{
    // Null and empty differ: QByteArray() unsets the variable, QByteArray("") sets it to an empty
    // text. m_was keeps the same difference for the way back.
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}

EnvironmentScope::~EnvironmentScope()
{
    if (m_was)
        qputenv(m_name.constData(), m_before);
    else
        qunsetenv(m_name.constData());
}

} // namespace testsupport
