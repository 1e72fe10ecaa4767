// The night audit's own connection, refused by the server, tells why in
// Chinese alone, naming the key to mend: a wrong password, a database the
// server does not have, TLS it refuses and a stopped server; the server's
// and libpq's words go to the program's log. Nothing is posted.

#include <ServerRefusalCases.h>
#include <TestSupport.h>

#include <rooms/NightAuditRun.h>

#include <Tablor/AdoError.h>

#include <platform/MessageBox.h>

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct AuditRefusalCase {
    const char* name;
    const char* password; // nullptr: the test cluster's
    const char* catalogue;
    const char* server;   // nullptr: the test cluster's
    const char* sslMode;  // nullptr: none
    tablor::OpenRefusal refusal;
    const char* mend;     // the key the text names
    const char* engineSays; // what the engine's words, in the log, say of it
};

void PrintTo(const AuditRefusalCase& c, std::ostream* out)
{
    *out << c.name;
}

class NightAuditConnectionTest : public ::testing::TestWithParam<AuditRefusalCase> {};

TEST_P(NightAuditConnectionTest, ARefusalIsToldInChineseAloneNamingTheKeyToMend)
{
    const QString server = testsupport::PostgresServer();
    if (server.isEmpty())
        GTEST_SKIP() << "no PostgreSQL test cluster";
    const AuditRefusalCase& c = GetParam();
    nightaudit::AuditJob job;
    job.connection = server + QStringLiteral(";Initial Catalog=") + QLatin1String(c.catalogue);
    if (c.password)
        job.connection.replace(QRegularExpression(QStringLiteral("Password=[^;]*")),
                               QStringLiteral("Password=") + QLatin1String(c.password));
    if (c.server)
        job.connection.replace(QRegularExpression(QStringLiteral("Data Source=[^;]*")),
                               QStringLiteral("Data Source=") + QLatin1String(c.server));
    if (c.sslMode)
        job.connection += QStringLiteral(";SSL Mode=") + QLatin1String(c.sslMode);
    platform::MessageBoxScript boxes;
    nightaudit::AuditRun run(std::move(job));
    QString log;
    {
        const testsupport::LogCapture capture;
        run.Start({});
        ASSERT_TRUE(run.WaitForRelease(30000));
        log = capture.Text();
    }
    const QString failure = run.End().result.failure;
    const QString refusal = c.refusal == tablor::OpenRefusal::NoDatabase ? tablor::NoDatabaseText()
                                                                         : tablor::OpenRefusalText(c.refusal, false);
    EXPECT_EQ(failure, refusal) << failure.toStdString();
    EXPECT_TRUE(failure.contains(QString::fromUtf8(c.mend))) << failure.toStdString();
    EXPECT_TRUE(testsupport::InChineseAlone(failure)) << failure.toStdString();
    EXPECT_TRUE(log.contains(QLatin1String(c.engineSays))) << log.toStdString();
    EXPECT_TRUE(run.End().result.rows.empty());
    EXPECT_TRUE(boxes.Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Server, NightAuditConnectionTest,
    ::testing::Values(
        AuditRefusalCase{"passwordWrong", "wrong", "postgres", nullptr, nullptr, tablor::OpenRefusal::PasswordRefused,
                         "PASSWORD（口令）", "password authentication failed"},
        AuditRefusalCase{"databaseMissing", nullptr, "never_made_here", nullptr, nullptr,
                         tablor::OpenRefusal::NoDatabase, "DATA（数据库）", "does not exist"},
        AuditRefusalCase{"tlsRequired", nullptr, "postgres", nullptr, "require", tablor::OpenRefusal::TlsRefused,
                         "SSLMODE（加密）", "SSL was required"},
        AuditRefusalCase{"serverStopped", nullptr, "postgres", "127.0.0.1:1", nullptr,
                         tablor::OpenRefusal::ServerUnreachable, "DATASERVER（服务器）", "Connection refused"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
