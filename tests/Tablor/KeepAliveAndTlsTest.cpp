// PostgreSQL connections as a venue's network needs them: TCP keep-alives
// on both ends, so a lost workstation's session (and its session locks)
// ends; TLS as the settings ask, refused clearly by a server without it,
// and verified against the venue's root certificate by one with it.

#include <TestSupport.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/DatabaseSettings.h>

#include <platform/AppDir.h>
#include <platform/MessageBox.h>
#include <platform/ProgramFiles.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace {

QString ReadText(CADODatabase& db, const QString& sql)
{
    CADORecordset rs(&db);
    if (!rs.Open(sql) || rs.IsEOF())
        return QStringLiteral("<none>");
    return rs.FieldString(0);
}

// The socket of this process whose local TCP port is `port`; -1 when none.
int SocketOnLocalPort(int port)
{
    for (int fd = 0; fd < 4096; ++fd) {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            continue;
        int local = -1;
        if (address.ss_family == AF_INET)
            local = ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
        else if (address.ss_family == AF_INET6)
            local = ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
        if (local == port)
            return fd;
    }
    return -1;
}

int SocketOption(int fd, int level, int option)
{
    int value = -1;
    socklen_t length = sizeof value;
    return getsockopt(fd, level, option, &value, &length) == 0 ? value : -1;
}

} // namespace

TEST(PostgresKeepAliveTest, BothEndsProbeAnIdlePeer)
{
    const QString server = testsupport::PostgresServer();
    if (server.isEmpty())
        GTEST_SKIP() << "no PostgreSQL test cluster";
    CADODatabase db;
    ASSERT_EQ(db.Open(server + QStringLiteral(";Initial Catalog=postgres")), 1) << db.LastOpenError().toStdString();

    // The server ends a silent workstation's session within two minutes.
    EXPECT_EQ(ReadText(db, QStringLiteral("select string_agg(name || '=' || setting, ' ' order by name) from "
                                          "pg_settings where name like 'tcp\\_%'")),
              QStringLiteral("tcp_keepalives_count=6 tcp_keepalives_idle=60 tcp_keepalives_interval=10 "
                             "tcp_user_timeout=120000"));

    // The workstation's own socket probes the server the same way.
    const int fd = SocketOnLocalPort(ReadText(db, QStringLiteral("select inet_client_port()")).toInt());
    ASSERT_GE(fd, 0) << "the connection's socket is not found";
    EXPECT_EQ(SocketOption(fd, SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_EQ(SocketOption(fd, IPPROTO_TCP, TCP_KEEPIDLE), 60);
    EXPECT_EQ(SocketOption(fd, IPPROTO_TCP, TCP_KEEPINTVL), 10);
    EXPECT_EQ(SocketOption(fd, IPPROTO_TCP, TCP_KEEPCNT), 6);
}

TEST(PostgresTlsTest, RequiredTlsIsRefusedClearlyByAServerWithout)
{
    const QString server = testsupport::PostgresServer();
    if (server.isEmpty())
        GTEST_SKIP() << "no PostgreSQL test cluster";
    platform::MessageBoxScript boxes;
    CADODatabase db;
    EXPECT_EQ(db.Open(server + QStringLiteral(";Initial Catalog=postgres;SSL Mode=require")), 0);
    EXPECT_EQ(db.IsOpen(), 0);
    EXPECT_TRUE(db.LastOpenError().contains(QStringLiteral("SSL was required"))) << db.LastOpenError().toStdString();
    // Told in Chinese first, naming SSLMODE and SSLROOTCERT.
    EXPECT_EQ(db.LastOpenRefusal(), tablor::OpenRefusal::TlsRefused);
    EXPECT_EQ(db.LastOpenFailureText(), tablor::OpenRefusalText(tablor::OpenRefusal::TlsRefused, false)
                                             + QLatin1Char('\n') + db.LastOpenError());
    EXPECT_TRUE(boxes.Boxes().empty());
    // The same server without the demand still answers.
    EXPECT_EQ(db.Open(server + QStringLiteral(";Initial Catalog=postgres")), 1);
    EXPECT_TRUE(db.LastOpenError().isEmpty());
}

// A cluster of its own that takes TLS connections only (hostssl), with a
// certificate for 127.0.0.1 signed by a root made for the run, as the
// README tells a venue to set its server up.
TEST(PostgresTlsTest, VerifiedTlsConnectsAndPlainConnectionsAreRefused)
{
    if (testsupport::PostgresServer().isEmpty())
        GTEST_SKIP() << "no PostgreSQL test cluster";
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
        GTEST_SKIP() << "no openssl to make the certificates";
    QTemporaryDir state;
    ASSERT_TRUE(state.isValid());
    const QString script = testsupport::SourceDir() + QStringLiteral("/tools/pg-test-cluster.sh");
    struct Stop {
        QString script, state;
        ~Stop() { QProcess::execute(script, {QStringLiteral("stop"), state}); }
    } stop{script, state.path()};
    QProcess start;
    start.start(script, {QStringLiteral("start"), state.path(), QStringLiteral("--tls")});
    ASSERT_TRUE(start.waitForFinished(180000));
    ASSERT_EQ(start.exitCode(), 0) << start.readAllStandardError().toStdString();

    QFile connection(QDir(state.path()).filePath(QStringLiteral("connection.txt")));
    ASSERT_TRUE(connection.open(QIODevice::ReadOnly));
    const auto server = tablor::ConnectionString::Parse(QString::fromUtf8(connection.readAll()).trimmed());
    ASSERT_TRUE(server.has_value());

    // The keys as a workstation's global.dll holds them, through the one reader.
    const QString file = QDir(state.path()).filePath(QStringLiteral("global.dll"));
    tablor::DatabaseSettings settings;
    settings.provider = QStringLiteral("PostgreSQL");
    settings.server = server->Value(QStringLiteral("Data Source"));
    settings.database = QStringLiteral("postgres");
    settings.user = server->Value(QStringLiteral("User ID"));
    settings.password = server->Value(QStringLiteral("Password"));
    settings.sslMode = QStringLiteral("verify-full");
    settings.sslRootCert = QDir(state.path()).filePath(QStringLiteral("root.crt"));
    ASSERT_TRUE(settings.Write(file, QStringLiteral("jdgl")));

    CADODatabase db;
    ASSERT_EQ(db.Open(tablor::DatabaseSettings::Read(file, QStringLiteral("jdgl")).ConnectionString()), 1)
        << db.LastOpenError().toStdString();
    EXPECT_EQ(ReadText(db, QStringLiteral("select count(*) from pg_stat_ssl where pid=pg_backend_pid() and ssl")),
              QStringLiteral("1"));

    struct Refused {
        const char* name;
        const char* sslMode;
        const char* rootCert;
        const char* reason;
        tablor::OpenRefusal refusal;
    };
    // A server that refuses a connection without TLS refuses it by its
    // pg_hba.conf (28000), told among its rules with SSLMODE; TLS that
    // cannot be verified names SSLMODE and SSLROOTCERT.
    const Refused refusals[] = {
        {"plain", "disable", "", "no encryption", tablor::OpenRefusal::AccessRefused},
        {"noRootCertificate", "verify-full", "/nonexistent/root.crt", "root certificate file",
         tablor::OpenRefusal::TlsRefused},
    };
    for (const Refused& c : refusals) {
        tablor::DatabaseSettings other = settings;
        other.sslMode = QString::fromUtf8(c.sslMode);
        other.sslRootCert = QString::fromUtf8(c.rootCert);
        CADODatabase refused;
        EXPECT_EQ(refused.Open(other.ConnectionString()), 0) << c.name;
        EXPECT_TRUE(refused.LastOpenError().contains(QString::fromUtf8(c.reason)))
            << c.name << ": " << refused.LastOpenError().toStdString();
        EXPECT_FALSE(refused.LastOpenError().contains(settings.password)) << c.name;
        EXPECT_EQ(refused.LastOpenRefusal(), c.refusal) << c.name;
    }

    // SSLROOTCERT names a file of the program folder when it is relative,
    // whatever folder the program started in, and libpq is given the file
    // the program-file rule checked: one others may write is refused, told
    // once, and never read; one missing where others may put one is too.
    QTemporaryDir program;
    QTemporaryDir started;
    const QString certificate = QDir(program.path()).filePath(QStringLiteral("root.crt"));
    ASSERT_TRUE(QFile::copy(QDir(state.path()).filePath(QStringLiteral("root.crt")), certificate));
    ASSERT_EQ(::chmod(QFile::encodeName(certificate).constData(), 0644), 0);
    QFile other(QDir(started.path()).filePath(QStringLiteral("root.crt")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("not the venue's root certificate\n");
    other.close();
    qputenv(platform::kAppDirVariable, QFile::encodeName(program.path()));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(started.path()));
    struct Back {
        QString folder;
        ~Back()
        {
            QDir::setCurrent(folder);
            qunsetenv(platform::kAppDirVariable);
        }
    } back{before};
    platform::MessageBoxScript boxes;
    tablor::DatabaseSettings relative = settings;
    relative.sslRootCert = QStringLiteral("root.crt");
    CADODatabase ours;
    EXPECT_EQ(ours.Open(relative.ConnectionString()), 1) << ours.LastOpenError().toStdString();
    EXPECT_TRUE(boxes.Boxes().empty());

    ASSERT_EQ(::chmod(QFile::encodeName(certificate).constData(), 0666), 0);
    for (int again = 0; again < 2; ++again) {
        CADODatabase refused;
        EXPECT_EQ(refused.Open(relative.ConnectionString()), 0);
        EXPECT_EQ(refused.LastOpenRefusal(), tablor::OpenRefusal::TlsRefused);
        EXPECT_TRUE(refused.LastOpenFailureText().contains(certificate)) << refused.LastOpenFailureText().toStdString();
    }
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{platform::RefusedCertificateText(certificate)});

    QTemporaryDir shared;
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 0777), 0);
    tablor::DatabaseSettings missing = settings;
    missing.sslRootCert = QDir(shared.path()).filePath(QStringLiteral("root.crt"));
    CADODatabase refused;
    EXPECT_EQ(refused.Open(missing.ConnectionString()), 0);
    EXPECT_EQ(refused.LastOpenRefusal(), tablor::OpenRefusal::TlsRefused);
    EXPECT_TRUE(refused.LastOpenFailureText().contains(missing.sslRootCert))
        << refused.LastOpenFailureText().toStdString();
}

// A root certificate libpq would take from PGSSLROOTCERT where the
// settings name none is judged as one SSLROOTCERT names: one others may
// write is refused, naming it, before any server is asked.
TEST(PostgresTlsTest, TheEnvironmentsRootCertificateIsCheckedAsTheSettingsOneIs)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString certificate = QDir(folder.path()).filePath(QStringLiteral("root.crt"));
    QFile file(certificate);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not the venue's root certificate\n");
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(certificate).constData(), 0666), 0);
    const bool wasSet = qEnvironmentVariableIsSet("PGSSLROOTCERT");
    const QByteArray before = qgetenv("PGSSLROOTCERT");
    qputenv("PGSSLROOTCERT", QFile::encodeName(certificate));
    platform::MessageBoxScript boxes;
    CADODatabase refused;
    // Port 1: nothing listens there, were the certificate let through.
    EXPECT_EQ(refused.Open(QStringLiteral("Provider=PostgreSQL;Data Source=127.0.0.1:1;User ID=venue;"
                                          "Password=secret;Initial Catalog=venue;SSL Mode=verify-full")),
              0);
    if (wasSet)
        qputenv("PGSSLROOTCERT", before);
    else
        qunsetenv("PGSSLROOTCERT");
    EXPECT_EQ(refused.LastOpenRefusal(), tablor::OpenRefusal::TlsRefused);
    EXPECT_TRUE(refused.LastOpenFailureText().contains(certificate)) << refused.LastOpenFailureText().toStdString();
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{platform::RefusedCertificateText(certificate)});
}
