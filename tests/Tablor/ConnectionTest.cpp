// Opening and closing connections, bad connection strings, commands.

#include "TablorFixture.h"

#include <OwnCluster.h>
#include <PostgresProxy.h>
#include <ServerRefusalCases.h>

#include <Tablor/ADOCommand.h>
#include <Tablor/ConnectionString.h>
#include <Tablor/PlannerStatistics.h>
#include <platform/AppDir.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

#include <sys/stat.h>

using testsupport::Engine;

class ConnectionTest : public TablorTest {};

TEST_P(ConnectionTest, EmptyTextReturnsZeroAndLeavesTheConnectionOpen)
{
    platform::MessageBoxScript boxes;
    EXPECT_EQ(m_db.Open(QString()), 0);
    EXPECT_EQ(m_db.IsOpen(), 1);
    EXPECT_EQ(Count(), 0);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_P(ConnectionTest, FailedReopenLeavesTheDatabaseClosedWithoutAMessage)
{
    platform::MessageBoxScript boxes;
    const QString wrong = IsSqlite() ? m_scratch->ConnectionString() + QStringLiteral("_missing")
                                     : QString(m_scratch->ConnectionString()).replace(QStringLiteral("Password="),
                                                                                       QStringLiteral("Password=x"));
    EXPECT_EQ(m_db.Open(wrong), 0);
    EXPECT_EQ(m_db.IsOpen(), 0);
    EXPECT_TRUE(boxes.Boxes().empty());

    // A recordset on the closed database reports that once.
    CADORecordset rs(&m_db);
    EXPECT_EQ(rs.Open(QStringLiteral("select * from t_item")), 0);
    EXPECT_EQ(boxes.Boxes().size(), 1u);
}

TEST_P(ConnectionTest, SecondOpenSwitchesToTheSecondDatabase)
{
    testsupport::ScratchDatabase other(GetParam());
    ASSERT_TRUE(other.Available());
    ASSERT_EQ(m_db.Open(other.ConnectionString()), 1);
    platform::MessageBoxScript boxes;
    CADORecordset rs(&m_db);
    // The table exists only in the first database.
    EXPECT_EQ(rs.Open(QStringLiteral("select * from t_item")), 0);
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    ASSERT_EQ(m_db.Open(m_scratch->ConnectionString()), 1);
    EXPECT_EQ(rs.Open(QStringLiteral("select * from t_item")), 1);
}

TEST_P(ConnectionTest, CommandRunsAndReportsFailure)
{
    platform::MessageBoxScript boxes;
    CADOCommand command(&m_db);
    EXPECT_EQ(command.Execute(QStringLiteral("insert into t_item (name) values ('a')"), 0, 0), 1);
    EXPECT_EQ(command.Execute(QStringLiteral("insert into t_item (name) values (?)"), {QStringLiteral("b'c")}), 1);
    EXPECT_EQ(Count(), 2);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(command.Execute(QStringLiteral("insert into no_table values (1)"), 0, 0), 0);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_FALSE(boxes.Boxes().front().text.isEmpty());
}

TEST_P(ConnectionTest, CommandWithoutDatabaseFailsWithAMessage)
{
    platform::MessageBoxScript boxes;
    CADOCommand command;
    EXPECT_EQ(command.Execute(QStringLiteral("select 1"), 0, 0), 0);
    EXPECT_EQ(boxes.Boxes().size(), 1u);
}

TEST_P(ConnectionTest, DatabaseQueryHandsOverAnOpenRecordsetAndThrowsOnFailure)
{
    InsertItem(QStringLiteral("x"), 1.5, 2);
    std::unique_ptr<CADORecordset> rs(m_db.Query(QStringLiteral("select * from t_item")));
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->FieldString(QStringLiteral("name")), QStringLiteral("x"));
    // Without a database of its own its Execute does nothing.
    EXPECT_EQ(rs->Execute(QStringLiteral("delete from t_item")), 0);
    EXPECT_EQ(Count(), 1);

    EXPECT_EQ(m_db.Query(QString()), nullptr);
    platform::MessageBoxScript boxes;
    EXPECT_THROW(delete m_db.Query(QStringLiteral("select * from no_table")), CAdoError);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_P(ConnectionTest, SqliteRunsInWalMode)
{
    if (!IsSqlite())
        GTEST_SKIP() << "SQLite only";
    EXPECT_EQ(Scalar(QStringLiteral("PRAGMA journal_mode")).toLower(), QStringLiteral("wal"));
}

// SQLite gathers statistics only when asked: afterwards its planner knows
// the tables this connection searched; PostgreSQL's server keeps its own.
TEST_P(ConnectionTest, PlannerStatisticsAreGatheredForTheTablesTheConnectionRead)
{
    Run(QStringLiteral("create index ix_t_item_name on t_item (name)"));
    for (int i = 0; i < 20; ++i)
        InsertItem(QStringLiteral("n%1").arg(i % 4), i, i);
    EXPECT_EQ(Rows(QStringLiteral("select qty from t_item where name=? order by qty"), {QStringLiteral("n1")}),
              (QStringList{"1", "5", "9", "13", "17"}));
    EXPECT_TRUE(tablor::RefreshPlannerStatistics(m_db));
    if (IsSqlite()) {
        EXPECT_EQ(Scalar(QStringLiteral("select stat from sqlite_stat1 where tbl='t_item' and idx='ix_t_item_name'")),
                  QStringLiteral("20 5"));
    }
    // Nothing open is left behind, and the connection goes on.
    EXPECT_EQ(m_db.TransactionDepth(), 0);
    EXPECT_EQ(Count(), 20);
}

// An engine's own error (a key met, a table missing, a statement it cannot
// read) reaches the caller, and the box of the recordset that met it, in
// the system's words with the engine's code, never in the engine's words.
TEST_P(ConnectionTest, AnEnginesErrorIsToldInTheSystemsWordsWithItsCode)
{
    InsertItem(QStringLiteral("a"), 1, 1);
    struct Case {
        const char* name;
        const char* sql;
        const char* sqliteCode;
        const char* postgresCode;
    };
    const Case cases[] = {
        {"aKeyMet", "insert into t_item (id, name) values (1, 'b')", "1555", "23505"},
        {"aTableMissing", "select * from no_table", "1", "42P01"},
        {"aStatementItCannotRead", "selec 1", "1", "42601"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString code = QString::fromLatin1(IsSqlite() ? c.sqliteCode : c.postgresCode);
        try {
            delete m_db.Query(QString::fromLatin1(c.sql));
            ADD_FAILURE() << "no error";
        } catch (const CAdoError& error) {
            EXPECT_EQ(error.SqlState(), code);
            EXPECT_EQ(error.Description(), tablor::EngineErrorText(code));
            EXPECT_FALSE(error.IsRetryable());
        }
        platform::MessageBoxScript boxes;
        CADORecordset rs(&m_db);
        EXPECT_EQ(rs.Open(QString::fromLatin1(c.sql)), 0);
        EXPECT_EQ(boxes.Texts(), std::vector<QString>{tablor::EngineErrorText(code)});
    }
    EXPECT_EQ(tablor::EngineErrorText(QStringLiteral("23505")),
              QStringLiteral("数据库出错，这一步没有完成（错误代码 23505）。请联系系统管理员。"));
    EXPECT_EQ(Count(), 1);
}

INSTANTIATE_ON_BOTH_ENGINES(ConnectionTest);

// A server or driver puts what it likes in an error's SQLSTATE field: only
// five of [0-9A-Z] is shown as a code (SQLite's result codes are numbers),
// never words that come in its place, in a statement's error as in a
// server's refusal of a connection.
TEST(ErrorCodeTest, OnlyACodeOfASqlStatesShapeIsShown)
{
    struct Case {
        const char* code;
        bool shown;
    };
    const Case cases[] = {
        {"23505", true},
        {"42P01", true},
        {"XX000", true},
        {"2067", true}, // SQLite's extended result code
        {"1", true},
        {"XX000) CALL 400-000-0000 NOW, SEND YOUR global.dll TO x@example.com", false},
        {"xx000", false},
        {"42P0", false},
        {"42P011", false},
        {"4000000000", false},
        {"23 05", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const QString code = QString::fromUtf8(c.code);
        const QString statement = tablor::EngineErrorText(code);
        const QString refused = tablor::OpenRefusalText(tablor::OpenRefusal::ServerRefused, false, code);
        if (c.shown) {
            EXPECT_TRUE(statement.contains(QStringLiteral("（错误代码 %1）").arg(code))) << statement.toStdString();
        } else {
            EXPECT_EQ(statement, tablor::EngineErrorText(QString()));
            EXPECT_EQ(refused, tablor::OpenRefusalText(tablor::OpenRefusal::ServerRefused, false, QString()));
            EXPECT_TRUE(tablor::ServerState(code).isEmpty());
        }
        EXPECT_EQ(tablor::IsSqlState(code), c.shown && code.size() == 5);
        if (tablor::IsSqlState(code)) {
            EXPECT_TRUE(refused.contains(QStringLiteral("（错误代码 %1）").arg(code))) << refused.toStdString();
            EXPECT_EQ(tablor::ServerState(code), code);
        }
    }
}

// The database file and its journal hold the accounts and every business
// row: no one but the owner reads them.
TEST(SqliteFileTest, DatabaseFilesAreReadableByTheirOwnerOnly)
{
    QTemporaryDir folder;
    const QString connection = QStringLiteral("Provider=SQLite;Data Source=%1;Initial Catalog=owned").arg(folder.path());
    QString error;
    ASSERT_TRUE(tablor::CreateDatabase(connection, error)) << error.toStdString();
    CADODatabase db;
    ASSERT_EQ(db.Open(connection), 1);
    CADORecordset rs(&db);
    ASSERT_EQ(rs.Open(QStringLiteral("create table t (id integer)")), 1);
    ASSERT_EQ(rs.Open(QStringLiteral("insert into t values (1)")), 1);
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    for (const char* suffix : {".db", ".db-wal", ".db-shm"}) {
        const QString path = folder.filePath(QStringLiteral("owned") + QLatin1String(suffix));
        ASSERT_TRUE(QFile::exists(path)) << suffix;
        EXPECT_EQ(QFile::permissions(path) & others, QFile::Permissions()) << suffix;
        EXPECT_TRUE(QFile::permissions(path) & QFile::ReadOwner) << suffix;
    }
}

// A look-up file shipped with the programs is read as it is: its journal
// mode stays, nothing can be written and the file's bytes never change.
TEST(SqliteReadModeTest, ReadsAShippedFileWithoutWritingIt)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("lookup.db"));
    {
        QString error;
        ASSERT_TRUE(tablor::CreateDatabase(QStringLiteral("Provider=SQLite;Data Source=%1;Initial Catalog=lookup")
                                               .arg(folder.path()),
                                           error));
        CADODatabase db;
        ASSERT_EQ(db.Open(QStringLiteral("Provider=SQLite;Data Source=%1;Initial Catalog=lookup").arg(folder.path())), 1);
        delete db.Query(QStringLiteral("PRAGMA journal_mode=DELETE"));
        delete db.Query(QStringLiteral("create table t (code varchar(6), name varchar(20))"));
        delete db.Query(QStringLiteral("insert into t values ('110101', 'a')"));
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    QFile::setPermissions(path, QFile::ReadOwner);

    CADODatabase db;
    ASSERT_EQ(db.Open(QStringLiteral("Provider=SQLite;Data Source=%1;Initial Catalog=lookup;Mode=Read").arg(folder.path())), 1);
    {
        CADORecordset rs(&db);
        ASSERT_EQ(rs.Open(QStringLiteral("select name from t where code=?"), {QStringLiteral("110101")}), 1);
        EXPECT_EQ(rs.FieldString(0), QStringLiteral("a"));
    }
    EXPECT_THROW(delete db.Query(QStringLiteral("insert into t values ('1', 'b')")), CAdoError);
    db.Close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
}

// A shipped file is read once, by the descriptor that looked at it, and
// queried from what was read: a file put in its place afterwards is never
// opened, even by a connection open all along.
TEST(SqliteReadModeTest, AnswersFromTheFileAsItWasRead)
{
    QTemporaryDir folder;
    const QString connection = QStringLiteral("Provider=SQLite;Data Source=%1;Initial Catalog=lookup").arg(folder.path());
    QString error;
    ASSERT_TRUE(tablor::CreateDatabase(connection, error)) << error.toStdString();
    {
        CADODatabase db;
        ASSERT_EQ(db.Open(connection), 1);
        delete db.Query(QStringLiteral("create table t (code varchar(6), name varchar(20))"));
        delete db.Query(QStringLiteral("insert into t values ('110101', 'a')"));
    }
    CADODatabase read;
    ASSERT_EQ(read.Open(connection + QStringLiteral(";Mode=Read")), 1);
    const QString path = folder.filePath(QStringLiteral("lookup.db"));
    ASSERT_TRUE(QFile::remove(path));
    {
        QFile other(path);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("not the table");
    }
    const std::unique_ptr<CADORecordset> rs(read.Query(QStringLiteral("select name from t where code=?"),
                                                       {QStringLiteral("110101")}));
    ASSERT_TRUE(rs && !rs->IsEOF());
    EXPECT_EQ(rs->FieldString(0), QStringLiteral("a"));
}

TEST(ConnectionStringTest, ParsesKeysValuesAndQuotes)
{
    const auto parsed = tablor::ConnectionString::Parse(
        QStringLiteral(" Provider=PostgreSQL; Password='a;b''c' ;User ID=sa;Initial Catalog=jdglsystem;Data Source=db:5433;"));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->Value(QStringLiteral("password")), QStringLiteral("a;b'c"));
    EXPECT_EQ(parsed->Value(QStringLiteral("USER ID")), QStringLiteral("sa"));
    EXPECT_EQ(parsed->Value(QStringLiteral("data source")), QStringLiteral("db:5433"));
    EXPECT_EQ(parsed->ProviderKind(), tablor::Provider::PostgreSQL);
    EXPECT_EQ(tablor::ConnectionString::Parse(QStringLiteral("Initial Catalog=x"))->ProviderKind(),
              tablor::Provider::SQLite);
}

struct BadConnection {
    const char* name;
    QString text;
    bool notMade = false; // the database it names has not been made
};

class BadConnectionTest : public ::testing::TestWithParam<BadConnection> {};

TEST_P(BadConnectionTest, OpenFailsSilently)
{
    platform::MessageBoxScript boxes;
    CADODatabase db;
    EXPECT_EQ(db.Open(GetParam().text), 0);
    EXPECT_EQ(db.IsOpen(), 0);
    EXPECT_TRUE(boxes.Boxes().empty());
    // The reason is kept for the caller's own message.
    EXPECT_FALSE(db.LastOpenError().isEmpty());
    // A catalogue not named at all is a setting missing, not a database.
    EXPECT_EQ(db.LastOpenFoundNoDatabase(), GetParam().notMade);
    // Transactions on a database that never opened do nothing.
    db.BeginTrans();
    db.CommitTrans();
    db.RollbackTrans();
    db.Close();
    EXPECT_EQ(db.TransactionDepth(), 0);
}

namespace {

QString ClosedLocalPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return QString::number(server.serverPort()); // closed again when the server goes
}

std::vector<BadConnection> BadConnections()
{
    // Listed at every start of the program, used by its cases until it ends.
    static const QTemporaryDir folder;
    QFile junk(folder.filePath(QStringLiteral("junk.db")));
    junk.open(QIODevice::WriteOnly);
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    return {
        {"garbage", QStringLiteral("this is not a connection string")},
        {"unclosedQuote", QStringLiteral("Initial Catalog='abc")},
        {"unknownProvider", QStringLiteral("Provider=SQLOLEDB;Initial Catalog=jdglsystem;Data Source=.")},
        {"noCatalogue", QStringLiteral("Provider=SQLite;Data Source=/tmp")},
        {"missingFile", QStringLiteral("Provider=SQLite;Data Source=/nonexistent/folder;Initial Catalog=x"), true},
        {"notADatabase", QStringLiteral("Provider=SQLite;Data Source=%1;Initial Catalog=junk").arg(folder.path())},
        {"unreachableServer", QStringLiteral("Provider=PostgreSQL;Data Source=127.0.0.1:%1;User ID=a;Password=b;"
                                             "Initial Catalog=c;Connect Timeout=2")
                                  .arg(ClosedLocalPort())},
    };
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Strings, BadConnectionTest, ::testing::ValuesIn(BadConnections()),
                         [](const auto& info) { return std::string(info.param.name); });

// A name with capitals is created, opened and dropped as the same database.
TEST(PostgresDatabaseNameTest, CapitalisedNameIsOneDatabaseEverywhere)
{
    const QString server = testsupport::PostgresServer();
    if (server.isEmpty())
        GTEST_SKIP() << "no PostgreSQL test cluster";
    const QString name = QStringLiteral("JdglSystem_%1").arg(QCoreApplication::applicationPid());
    const QString capitalised = server + QStringLiteral(";Initial Catalog=") + name;
    const QString lower = server + QStringLiteral(";Initial Catalog=") + name.toLower();
    QString error;
    ASSERT_TRUE(tablor::CreateDatabase(capitalised, error)) << error.toStdString();
    {
        CADODatabase db;
        ASSERT_EQ(db.Open(capitalised), 1);
        CADORecordset rs(&db);
        ASSERT_EQ(rs.Open(QStringLiteral("create table t_mark (id integer)")), 1);
        CADODatabase other;
        ASSERT_EQ(other.Open(lower), 1);
        CADORecordset seen(&other);
        EXPECT_EQ(seen.Open(QStringLiteral("select count(*) from t_mark")), 1);
        // Creating it again finds it there.
        EXPECT_TRUE(tablor::CreateDatabase(lower, error)) << error.toStdString();
    }
    ASSERT_TRUE(tablor::DropDatabase(capitalised, error)) << error.toStdString();
    CADODatabase gone;
    EXPECT_EQ(gone.Open(lower), 0);
}

TEST(PostgresLoginTest, WrongPasswordFailsSilently)
{
    const QString server = testsupport::PostgresServer();
    if (server.isEmpty())
        GTEST_SKIP() << "no PostgreSQL test cluster";
    platform::MessageBoxScript boxes;
    CADODatabase db;
    QString wrong = server;
    wrong.replace(QStringLiteral("Password="), QStringLiteral("Password=wrong"));
    EXPECT_EQ(db.Open(wrong + QStringLiteral(";Initial Catalog=postgres")), 0);
    EXPECT_TRUE(db.LastOpenError().contains(QStringLiteral("password authentication failed")))
        << db.LastOpenError().toStdString();
    EXPECT_FALSE(db.LastOpenError().contains(tablor::ConnectionString::Parse(wrong)->Value(QStringLiteral("Password"))));
    EXPECT_FALSE(db.LastOpenFoundNoDatabase());
    EXPECT_EQ(db.Open(server + QStringLiteral(";Initial Catalog=no_such_catalogue")), 0);
    EXPECT_EQ(db.Open(server + QStringLiteral(";Initial Catalog=postgres")), 1);
    EXPECT_TRUE(boxes.Boxes().empty());
}

// What the server (or libpq, for a server it could not reach or set TLS up
// with) said of a connection it refused, so every caller names the setting
// to mend: it wants a password none is set for, or refuses the one set (or
// the user, which it does not tell apart); nothing answers at DATASERVER
// (or, with DATASERVER empty, on this computer); the TLS SSLMODE asks for
// is not there; the database is not made. The Chinese text comes first,
// the engine's words (never its SQLSTATE or source line, never the
// password) after it, except where nothing answered: that is told in
// Chinese alone, the engine's words kept as the open's error.
struct OpenRefusalCase {
    const char* name;
    const char* password; // nullptr: the cluster's own
    const char* user;     // nullptr: the cluster's own
    const char* server;   // nullptr: the cluster's own
    const char* sslMode;  // nullptr: none
    const char* pgPort;   // PGPORT, for an empty server: "cluster" for the cluster's port; nullptr: as it is
    const char* catalogue;
    tablor::OpenRefusal refusal;
    bool opens;
};

void PrintTo(const OpenRefusalCase& c, std::ostream* out)
{
    *out << c.name;
}

class PostgresOpenRefusalTest : public ::testing::TestWithParam<OpenRefusalCase> {};

TEST_P(PostgresOpenRefusalTest, NamesTheSettingToMendAndKeepsTheEnginesWords)
{
    const QString server = testsupport::PostgresServer();
    if (server.isEmpty())
        GTEST_SKIP() << "no PostgreSQL test cluster";
    const OpenRefusalCase& c = GetParam();
    const auto cluster = tablor::ConnectionString::Parse(server);
    ASSERT_TRUE(cluster);
    QString connection = server;
    if (c.password)
        connection.replace(QRegularExpression(QStringLiteral("Password=[^;]*")),
                           QStringLiteral("Password=") + QLatin1String(c.password));
    if (c.user)
        connection.replace(QRegularExpression(QStringLiteral("User ID=[^;]*")),
                           QStringLiteral("User ID=") + QLatin1String(c.user));
    if (c.server)
        connection.replace(QRegularExpression(QStringLiteral("Data Source=[^;]*")),
                           QStringLiteral("Data Source=") + QLatin1String(c.server));
    if (c.sslMode)
        connection += QStringLiteral(";SSL Mode=") + QLatin1String(c.sslMode);
    QByteArray port;
    if (c.pgPort)
        port = qstrcmp(c.pgPort, "cluster") == 0
            ? cluster->Value(QStringLiteral("Data Source")).section(QLatin1Char(':'), -1).toLatin1()
            : QByteArray(c.pgPort);
    testsupport::EnvironmentScope pgPort("PGPORT", c.pgPort ? port : qgetenv("PGPORT"));
    platform::MessageBoxScript boxes;
    CADODatabase db;
    EXPECT_EQ(db.Open(connection + QStringLiteral(";Initial Catalog=") + QLatin1String(c.catalogue)), c.opens ? 1 : 0)
        << db.LastOpenError().toStdString();
    EXPECT_EQ(db.LastOpenRefusal(), c.refusal) << db.LastOpenError().toStdString();
    EXPECT_EQ(db.LastOpenFoundNoDatabase(), c.refusal == tablor::OpenRefusal::NoDatabase)
        << db.LastOpenError().toStdString();
    EXPECT_TRUE(boxes.Boxes().empty());
    // The engine's words alone, and as a message tells them.
    const QString reason = db.LastOpenError();
    const QString error = db.LastOpenFailureText();
    EXPECT_EQ(error.isEmpty(), c.opens) << error.toStdString();
    EXPECT_EQ(reason.isEmpty(), c.opens) << reason.toStdString();
    const QString told = tablor::OpenRefusalText(c.refusal, c.server && !*c.server);
    if (c.refusal == tablor::OpenRefusal::ServerUnreachable) {
        EXPECT_EQ(error, told);
    } else {
        EXPECT_EQ(error, told.isEmpty() ? reason : told + QLatin1Char('\n') + reason);
    }
    EXPECT_FALSE(error.contains(QRegularExpression(QStringLiteral(":  [0-9A-Z]{5}: ")))) << error.toStdString();
    EXPECT_FALSE(error.contains(QRegularExpression(QStringLiteral("\\.c:\\d+")))) << error.toStdString();
    EXPECT_FALSE(error.contains(cluster->Value(QStringLiteral("Password"))));
}

using Refusal = tablor::OpenRefusal;

INSTANTIATE_TEST_SUITE_P(
    Connections, PostgresOpenRefusalTest,
    ::testing::Values(
        OpenRefusalCase{"loggedIn", nullptr, nullptr, nullptr, nullptr, nullptr, "postgres", Refusal::None, true},
        OpenRefusalCase{"passwordEmpty", "", nullptr, nullptr, nullptr, nullptr, "postgres", Refusal::PasswordWanted,
                        false},
        OpenRefusalCase{"passwordWrong", "wrong", nullptr, nullptr, nullptr, nullptr, "postgres",
                        Refusal::PasswordRefused, false},
        OpenRefusalCase{"passwordWrongDatabaseMissing", "wrong", nullptr, nullptr, nullptr, nullptr, "never_made_here",
                        Refusal::PasswordRefused, false},
        OpenRefusalCase{"noSuchUser", nullptr, "nobody_here", nullptr, nullptr, nullptr, "postgres",
                        Refusal::PasswordRefused, false},
        OpenRefusalCase{"databaseMissing", nullptr, nullptr, nullptr, nullptr, nullptr, "never_made_here",
                        Refusal::NoDatabase, false},
        // A port nobody listens on.
        OpenRefusalCase{"serverUnreachable", "", nullptr, "127.0.0.1:1", nullptr, nullptr, "postgres",
                        Refusal::ServerUnreachable, false},
        // TLS asked of a server without it, or in a mode libpq does not know.
        OpenRefusalCase{"tlsRequired", nullptr, nullptr, nullptr, "require", nullptr, "postgres", Refusal::TlsRefused,
                        false},
        OpenRefusalCase{"tlsModeUnknown", nullptr, nullptr, nullptr, "Verify_Full", nullptr, "postgres",
                        Refusal::TlsRefused, false},
        // An empty server is this computer (on libpq's port, PGPORT here);
        // only when none answers there is DATASERVER named.
        OpenRefusalCase{"serverEmptyThisComputer", nullptr, nullptr, "", nullptr, "cluster", "postgres", Refusal::None,
                        true},
        OpenRefusalCase{"serverEmptyNoneOnThisComputer", nullptr, nullptr, "", nullptr, "1", "postgres",
                        Refusal::ServerUnreachable, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A server at its connection limit is told by its setting, in Chinese
// alone, on a cluster of its own with every session taken; the server's
// own words are kept as the open's error and written to the program's log;
// the schema tool's way in (creating the database through the server's
// maintenance database) tells it the same.
TEST(PostgresServerFullTest, IsToldByTheServersMaxConnections)
{
    if (testsupport::PostgresServer().isEmpty())
        GTEST_SKIP() << "no PostgreSQL test cluster";
    testsupport::FullPostgresServer full;
    ASSERT_TRUE(full.Full()) << full.Failure().toStdString();
    const QString told = tablor::OpenRefusalText(tablor::OpenRefusal::ServerFull, false);
    EXPECT_TRUE(told.startsWith(QStringLiteral("数据库服务器连接数已满"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("max_connections"))) << told.toStdString();

    CADODatabase db;
    {
        const testsupport::LogCapture log;
        EXPECT_EQ(db.Open(full.Connection() + QStringLiteral(";Initial Catalog=venue")), 0);
        EXPECT_TRUE(log.Text().contains(QStringLiteral("too many clients"))) << log.Text().toStdString();
    }
    EXPECT_EQ(db.LastOpenRefusal(), tablor::OpenRefusal::ServerFull) << db.LastOpenError().toStdString();
    EXPECT_EQ(db.LastOpenFailureText(), told);
    EXPECT_TRUE(db.LastOpenError().contains(QStringLiteral("too many clients"))) << db.LastOpenError().toStdString();
    EXPECT_FALSE(db.LastOpenError().contains(QStringLiteral("53300")));

    QString error;
    EXPECT_FALSE(tablor::CreateDatabase(full.Connection() + QStringLiteral(";Initial Catalog=venue"), error));
    EXPECT_TRUE(error.startsWith(told)) << error.toStdString();
    EXPECT_FALSE(error.contains(QStringLiteral("too many clients"))) << error.toStdString();
}

// Every other refusal a server (or what stands at its address) gives an
// opening is told in Chinese alone, saying what the server is doing or why
// it refused and what to do; the engine's English goes to the program's
// log only, and is kept as the open's error: a server stopped, one that
// closes each connection at once, one that takes it and never answers, and
// one that answers the start of a session with a FATAL error, as a server
// starting, stopping, recovering or refusing by its rules does.
class PostgresRefusalToldInChineseTest : public ::testing::TestWithParam<testsupport::ServerRefusalCase> {};

TEST_P(PostgresRefusalToldInChineseTest, IsToldInChineseAloneAndTheEnginesWordsGoToTheLog)
{
    const QString server = testsupport::PostgresServer();
    if (server.isEmpty())
        GTEST_SKIP() << "no PostgreSQL test cluster";
    const testsupport::ServerRefusalCase& c = GetParam();
    testsupport::PostgresProxy proxy(server + QStringLiteral(";Initial Catalog=postgres"));
    testsupport::RefuseAs(proxy, c);
    platform::MessageBoxScript boxes;
    CADODatabase db;
    QString log;
    {
        const testsupport::LogCapture capture;
        // A server that never answers is given up at the connect timeout.
        EXPECT_EQ(db.Open(proxy.ConnectionString() + QLatin1String(testsupport::RefusalConnectTimeout())), 0);
        log = capture.Text();
    }
    EXPECT_EQ(db.LastOpenRefusal(), c.refusal) << db.LastOpenError().toStdString();
    const QString told = db.LastOpenFailureText();
    EXPECT_EQ(told, tablor::OpenRefusalText(c.refusal, false, QString::fromLatin1(c.state))) << told.toStdString();
    EXPECT_FALSE(told.isEmpty());
    // Nothing of the engine's words: its English, the address it tried, its code's place.
    EXPECT_FALSE(told.contains(QRegularExpression(QStringLiteral("server |connection to|FATAL|timeout|failed|refused|127\\.0|database system|[a-z]+ [a-z]+ [a-z]+"))))
        << told.toStdString();
    EXPECT_FALSE(told.contains(QLatin1String(c.engineSays)));
    const QString words = db.LastOpenError();
    EXPECT_FALSE(words.isEmpty());
    EXPECT_TRUE(log.contains(words)) << log.toStdString();
    EXPECT_TRUE(words.contains(QLatin1String(c.engineSays))) << words.toStdString();
    EXPECT_FALSE(db.LastOpenFoundNoDatabase());
    EXPECT_TRUE(boxes.Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Connections, PostgresRefusalToldInChineseTest,
                         ::testing::ValuesIn(testsupport::ServerRefusalCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A connection a program opens while it runs (a read's, an opening's, the
// night audit's) tells every refusal in Chinese alone, naming the key to
// mend, where start-up and the schema tool show the engine's words after
// a refusal that names a setting: a wrong password, a database the server
// does not have, TLS it refuses, a stopped server, and a root certificate
// missing from the program folder. The engine's words go to the log.
struct RefusalAloneCase {
    const char* name;
    const char* password;     // nullptr: the test cluster's
    const char* catalogue;
    const char* server;       // nullptr: the test cluster's
    const char* sslMode;      // nullptr: none
    const char* rootCertificate; // nullptr: none; relative: in the program folder
    tablor::OpenRefusal refusal;
    const char* mend;         // the key the text names to mend
};

void PrintTo(const RefusalAloneCase& c, std::ostream* out)
{
    *out << c.name;
}

class PostgresRefusalAloneTest : public ::testing::TestWithParam<RefusalAloneCase> {};

TEST_P(PostgresRefusalAloneTest, IsToldInChineseAloneNamingTheKeyToMend)
{
    const QString server = testsupport::PostgresServer();
    if (server.isEmpty())
        GTEST_SKIP() << "no PostgreSQL test cluster";
    const RefusalAloneCase& c = GetParam();
    QTemporaryDir program;
    const testsupport::EnvironmentScope appDir(platform::kAppDirVariable, QFile::encodeName(program.path()));
    QString connection = server + QStringLiteral(";Initial Catalog=") + QLatin1String(c.catalogue);
    if (c.password)
        connection.replace(QRegularExpression(QStringLiteral("Password=[^;]*")),
                           QStringLiteral("Password=") + QLatin1String(c.password));
    if (c.server)
        connection.replace(QRegularExpression(QStringLiteral("Data Source=[^;]*")),
                           QStringLiteral("Data Source=") + QLatin1String(c.server));
    if (c.sslMode)
        connection += QStringLiteral(";SSL Mode=") + QLatin1String(c.sslMode);
    if (c.rootCertificate)
        connection += QStringLiteral(";Root Certificate=") + QLatin1String(c.rootCertificate);
    platform::MessageBoxScript boxes;
    CADODatabase db;
    QString log;
    {
        const testsupport::LogCapture capture;
        EXPECT_EQ(db.Open(connection), 0);
        log = capture.Text();
    }
    EXPECT_EQ(db.LastOpenRefusal(), c.refusal) << db.LastOpenError().toStdString();
    const QString told = db.LastOpenFailureTextAlone();
    EXPECT_TRUE(testsupport::InChineseAlone(told)) << told.toStdString();
    EXPECT_TRUE(told.contains(QString::fromUtf8(c.mend))) << told.toStdString();
    EXPECT_FALSE(told.contains(db.LastOpenError())) << told.toStdString();
    EXPECT_TRUE(log.contains(db.LastOpenError())) << log.toStdString();
    EXPECT_FALSE(told.contains(tablor::ConnectionString::Parse(server)->Value(QStringLiteral("Password"))));
    EXPECT_TRUE(boxes.Boxes().empty());
    if (c.rootCertificate) {
        // Told so at start-up too, the file named where it was looked for.
        const QString missing = QDir(program.path()).filePath(QLatin1String(c.rootCertificate));
        EXPECT_TRUE(told.contains(missing)) << told.toStdString();
        EXPECT_EQ(db.LastOpenFailureText(), told);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Connections, PostgresRefusalAloneTest,
    ::testing::Values(
        RefusalAloneCase{"passwordWrong", "wrong", "postgres", nullptr, nullptr, nullptr,
                         tablor::OpenRefusal::PasswordRefused, "PASSWORD（口令）"},
        RefusalAloneCase{"databaseMissing", nullptr, "never_made_here", nullptr, nullptr, nullptr,
                         tablor::OpenRefusal::NoDatabase, "DATA（数据库）"},
        RefusalAloneCase{"tlsRequired", nullptr, "postgres", nullptr, "require", nullptr,
                         tablor::OpenRefusal::TlsRefused, "SSLMODE（加密）"},
        RefusalAloneCase{"serverStopped", nullptr, "postgres", "127.0.0.1:1", nullptr, nullptr,
                         tablor::OpenRefusal::ServerUnreachable, "DATASERVER（服务器）"},
        RefusalAloneCase{"rootCertificateMissingFromTheProgramFolder", nullptr, "postgres", nullptr, "verify-full",
                         "root.crt", tablor::OpenRefusal::TlsRefused, "SSLROOTCERT（根证书）"}),
    [](const auto& info) { return std::string(info.param.name); });

// A role the server does not let log in (NOLOGIN) is refused by the
// server's rules (28000): told in Chinese alone, naming USER among what to
// look at, the server's words in the log.
TEST(PostgresLoginTest, ARoleThatMayNotLogInIsToldInChineseAlone)
{
    const QString server = testsupport::PostgresServer();
    if (server.isEmpty())
        GTEST_SKIP() << "no PostgreSQL test cluster";
    CADODatabase admin;
    ASSERT_EQ(admin.Open(server + QStringLiteral(";Initial Catalog=postgres")), 1);
    const QString role = QStringLiteral("nologin_%1").arg(QCoreApplication::applicationPid());
    const QString password = QStringLiteral("Pw%1").arg(QCoreApplication::applicationPid());
    testsupport::RunStatement(&admin, QStringLiteral("create role %1 nologin password '%2'").arg(role, password), {});
    QString connection = server;
    connection.replace(QRegularExpression(QStringLiteral("User ID=[^;]*")), QStringLiteral("User ID=") + role);
    connection.replace(QRegularExpression(QStringLiteral("Password=[^;]*")), QStringLiteral("Password=") + password);
    CADODatabase db;
    QString log;
    {
        const testsupport::LogCapture capture;
        EXPECT_EQ(db.Open(connection + QStringLiteral(";Initial Catalog=postgres")), 0);
        log = capture.Text();
    }
    testsupport::RunStatement(&admin, QStringLiteral("drop role %1").arg(role), {});
    EXPECT_EQ(db.LastOpenRefusal(), tablor::OpenRefusal::AccessRefused) << db.LastOpenError().toStdString();
    EXPECT_EQ(db.LastOpenFailureText(), tablor::OpenRefusalText(tablor::OpenRefusal::AccessRefused, false));
    EXPECT_TRUE(db.LastOpenFailureText().contains(QStringLiteral("USER（用户）")));
    EXPECT_TRUE(db.LastOpenError().contains(QStringLiteral("not permitted to log in")))
        << db.LastOpenError().toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("not permitted to log in"))) << log.toStdString();
}

// Only the server saying it has no such database (SQLSTATE 3D000) counts as
// a database not made; the server's own words stay the reason. A refused
// login says nothing of the database, even one that is missing too.
TEST(PostgresLoginTest, OnlyTheServersNoSuchDatabaseCountsAsNotMade)
{
    const QString server = testsupport::PostgresServer();
    if (server.isEmpty())
        GTEST_SKIP() << "no PostgreSQL test cluster";
    CADODatabase db;
    EXPECT_EQ(db.Open(server + QStringLiteral(";Initial Catalog=never_made_here")), 0);
    EXPECT_TRUE(db.LastOpenFoundNoDatabase());
    EXPECT_TRUE(db.LastOpenError().contains(QStringLiteral("\"never_made_here\" does not exist")))
        << db.LastOpenError().toStdString();
    QString wrong = server;
    wrong.replace(QStringLiteral("Password="), QStringLiteral("Password=wrong"));
    EXPECT_EQ(db.Open(wrong + QStringLiteral(";Initial Catalog=never_made_here")), 0);
    EXPECT_FALSE(db.LastOpenFoundNoDatabase()) << db.LastOpenError().toStdString();
    // A user whose name is the database's: the refusal names it, yet it is
    // the login that failed.
    QString namesake = server;
    namesake.replace(QRegularExpression(QStringLiteral("User ID=[^;]*")), QStringLiteral("User ID=never_made_here"));
    EXPECT_EQ(db.Open(namesake + QStringLiteral(";Initial Catalog=never_made_here")), 0);
    EXPECT_FALSE(db.LastOpenFoundNoDatabase()) << db.LastOpenError().toStdString();
}
