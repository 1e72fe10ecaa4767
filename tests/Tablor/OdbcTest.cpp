// The ODBC connection kind: the driver's connection text of each provider,
// and a real ODBC driver (odbc-postgresql) against the test cluster:
// reading every column kind, bound values, writing a row back through the
// recordset, transactions, and failures that never show the password.

#include <TestSupport.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/ConnectionString.h>

#include <platform/MessageBox.h>

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

// ---- Connection texts -----------------------------------------------------------

struct TextCase {
    const char* name;
    const char* provider;
    const char* server;
    const char* password;
    const char* driver;
    const char* expected;
};

class OdbcConnectionTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(OdbcConnectionTextTest, FromTheSettingsGroup)
{
    const TextCase& c = GetParam();
    const QString text = tablor::ConnectionString::Build(QString::fromUtf8(c.provider), QString::fromUtf8(c.server),
                                                         QStringLiteral("vod"), QStringLiteral("sa"),
                                                         QString::fromUtf8(c.password), QString::fromUtf8(c.driver));
    const auto settings = tablor::ConnectionString::Parse(text);
    ASSERT_TRUE(settings.has_value()) << text.toStdString();
    EXPECT_EQ(settings->ProviderKind(), tablor::Provider::Odbc);
    EXPECT_EQ(settings->OdbcConnectionText(), QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Providers, OdbcConnectionTextTest,
    ::testing::Values(
        TextCase{"sqlOledbHostAndPort", "SQLOLEDB", "127.0.0.20,1433", "p4ss", "",
                 "DRIVER=FreeTDS;SERVER=127.0.0.20;PORT=1433;DATABASE=vod;UID=sa;PWD=p4ss"
                 ";TDS_Version=auto;ClientCharset=UTF-8"},
        TextCase{"sqlServerColonPort", "SQL Server", "vodhost:2433", "p4ss", "",
                 "DRIVER=FreeTDS;SERVER=vodhost;PORT=2433;DATABASE=vod;UID=sa;PWD=p4ss"
                 ";TDS_Version=auto;ClientCharset=UTF-8"},
        TextCase{"sqlServerDefaultPort", "sqloledb", "vodhost", "p4ss", "",
                 "DRIVER=FreeTDS;SERVER=vodhost;PORT=1433;DATABASE=vod;UID=sa;PWD=p4ss"
                 ";TDS_Version=auto;ClientCharset=UTF-8"},
        TextCase{"namedInstanceHasNoPort", "SQLOLEDB", "vodhost\\VOD", "p4ss", "",
                 "DRIVER=FreeTDS;SERVER=vodhost\\VOD;DATABASE=vod;UID=sa;PWD=p4ss"
                 ";TDS_Version=auto;ClientCharset=UTF-8"},
        TextCase{"passwordThatWouldSplitTheText", "SQLOLEDB", "vodhost", "a;b}c=d", "",
                 "DRIVER=FreeTDS;SERVER=vodhost;PORT=1433;DATABASE=vod;UID=sa;PWD={a;b}}c=d}"
                 ";TDS_Version=auto;ClientCharset=UTF-8"},
        TextCase{"odbcWithItsDriver", "ODBC", "127.0.0.1:5432", "p4ss", "PostgreSQL Unicode",
                 "DRIVER=PostgreSQL Unicode;SERVER=127.0.0.1;PORT=5432;DATABASE=vod;UID=sa;PWD=p4ss"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OdbcConnectionTextTest, AnOdbcTextWithoutADriverDoesNotOpen)
{
    platform::MessageBoxScript boxes;
    CADODatabase db;
    EXPECT_EQ(db.Open(QStringLiteral("Provider=ODBC;Data Source=127.0.0.1;Initial Catalog=vod")), 0);
    EXPECT_TRUE(boxes.Boxes().empty());
    QString error;
    EXPECT_FALSE(tablor::CreateDatabase(QStringLiteral("Provider=SQLOLEDB;Data Source=h;Initial Catalog=vod"), error));
}

// ---- A real driver against the test cluster --------------------------------------

bool HasPostgresOdbcDriver()
{
    QFile drivers(QStringLiteral("/etc/odbcinst.ini"));
    return drivers.open(QIODevice::ReadOnly) && drivers.readAll().contains("[PostgreSQL Unicode]");
}

class OdbcPostgresTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_server = testsupport::PostgresServer();
        if (m_server.isEmpty())
            GTEST_SKIP() << "no PostgreSQL test cluster";
        if (!HasPostgresOdbcDriver())
            GTEST_SKIP() << "the odbc-postgresql driver is not installed";
        m_catalogue = QStringLiteral("odbc_%1").arg(QCoreApplication::applicationPid());
        QString error;
        ASSERT_TRUE(tablor::CreateDatabase(Native(), error)) << error.toStdString();
        ASSERT_EQ(m_native.Open(Native()), 1);
        RunNative(QStringLiteral("create table vjdetail (id serial primary key, fjh varchar(50), jmmc varchar(100), "
                                 "kssj timestamp(0), jf double precision, zt integer, pic bytea)"));
    }
    void TearDown() override
    {
        if (m_catalogue.isEmpty())
            return;
        m_native.Close();
        QString error;
        EXPECT_TRUE(tablor::DropDatabase(Native(), error)) << error.toStdString();
    }

    QString Native() const { return m_server + QStringLiteral(";Initial Catalog=") + m_catalogue; }
    // The same database through unixODBC and the PostgreSQL driver.
    QString Odbc(const QString& password = QString()) const
    {
        auto settings = tablor::ConnectionString::Parse(m_server);
        const QString typed = password.isEmpty() ? settings->Value(QStringLiteral("Password")) : password;
        return tablor::ConnectionString::Build(QStringLiteral("ODBC"), settings->Value(QStringLiteral("Data Source")),
                                               m_catalogue, settings->Value(QStringLiteral("User ID")), typed,
                                               QStringLiteral("PostgreSQL Unicode"));
    }
    void RunNative(const QString& sql, const QVariantList& params = {})
    {
        CADORecordset rs(&m_native);
        ASSERT_EQ(rs.Open(sql, params), 1) << sql.toStdString();
    }

    QString m_server;
    QString m_catalogue;
    CADODatabase m_native;
};

TEST_F(OdbcPostgresTest, ReadsEveryKindAndWritesARowBackByItsKey)
{
    const QDateTime start(QDate(2026, 5, 1), QTime(13, 0, 5));
    RunNative(QStringLiteral("insert into vjdetail (fjh, jmmc, kssj, jf, zt, pic) values (?, ?, ?, ?, ?, ?)"),
              {QStringLiteral("101"), QStringLiteral("星际穿越"), start, 12.5, 1, QByteArray("\x00\x01\xff", 3)});
    RunNative(QStringLiteral("insert into vjdetail (fjh, jmmc, kssj, jf, zt) values (?, ?, null, ?, ?)"),
              {QStringLiteral("102"), QStringLiteral("O'Brien"), 8.0, 1});
    RunNative(QStringLiteral("insert into vjdetail (fjh, jmmc, kssj, jf, zt) values ('103', 'posted', null, 6, 0)"));

    platform::MessageBoxScript boxes;
    CADODatabase db;
    ASSERT_EQ(db.Open(Odbc()), 1);
    CADORecordset rs(&db);
    ASSERT_EQ(rs.Open(QStringLiteral("SELECT * from vjdetail where ZT=? order by id"), {1}), 1);
    ASSERT_EQ(rs.GetRecordCount(), 2);
    EXPECT_EQ(rs.FieldString(QStringLiteral("FJH")), QStringLiteral("101"));
    EXPECT_EQ(rs.FieldString(QStringLiteral("JMMC")), QStringLiteral("星际穿越"));
    EXPECT_EQ(rs.FieldODT(QStringLiteral("KSSJ")), start);
    EXPECT_EQ(rs.FieldFloat(QStringLiteral("JF")), 12.5);
    EXPECT_EQ(rs.FieldInt(QStringLiteral("ZT")), 1);
    // The pay-TV import's step: mark the row posted and move on.
    rs.SetField(QStringLiteral("ZT"), 0);
    ASSERT_EQ(rs.Update(), 1);
    rs.MoveNext();
    EXPECT_EQ(rs.FieldString(QStringLiteral("JMMC")), QStringLiteral("O'Brien"));
    EXPECT_EQ(rs.FieldString(QStringLiteral("KSSJ")), QString()); // NULL
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Boxes().front().text.toStdString();

    // A value is a value: the quote finds its row, the injection none.
    CADORecordset quoted(&db);
    ASSERT_EQ(quoted.Open(QStringLiteral("select fjh from vjdetail where jmmc=?"), {QStringLiteral("O'Brien")}), 1);
    EXPECT_EQ(quoted.GetRecordCount(), 1);
    ASSERT_EQ(quoted.Open(QStringLiteral("select fjh from vjdetail where jmmc=?"), {QStringLiteral("x' or '1'='1")}), 1);
    EXPECT_EQ(quoted.GetRecordCount(), 0);

    CADORecordset check(&m_native);
    ASSERT_EQ(check.Open(QStringLiteral("select zt from vjdetail order by id")), 1);
    QList<int> states;
    for (; !check.IsEOF(); check.MoveNext())
        states << check.FieldInt(0);
    EXPECT_EQ(states, QList<int>({0, 1, 0}));
}

TEST_F(OdbcPostgresTest, ARolledBackTransactionLeavesNothing)
{
    CADODatabase db;
    ASSERT_EQ(db.Open(Odbc()), 1);
    db.BeginTrans();
    CADORecordset rs(&db);
    ASSERT_EQ(rs.Open(QStringLiteral("insert into vjdetail (fjh, zt) values (?, ?)"), {QStringLiteral("201"), 1}), 1);
    db.RollbackTrans();
    db.BeginTrans();
    ASSERT_EQ(rs.Open(QStringLiteral("insert into vjdetail (fjh, zt) values (?, ?)"), {QStringLiteral("202"), 1}), 1);
    db.CommitTrans();
    CADORecordset check(&m_native);
    ASSERT_EQ(check.Open(QStringLiteral("select fjh from vjdetail order by id")), 1);
    ASSERT_EQ(check.GetRecordCount(), 1);
    EXPECT_EQ(check.FieldString(0), QStringLiteral("202"));
}

TEST_F(OdbcPostgresTest, FailuresNeverShowThePassword)
{
    platform::MessageBoxScript boxes;
    const QString wrong = QStringLiteral("Wr0ngPassw0rdMark");
    CADODatabase refused;
    EXPECT_EQ(refused.Open(Odbc(wrong)), 0);

    CADODatabase db;
    ASSERT_EQ(db.Open(Odbc()), 1);
    CADORecordset rs(&db);
    EXPECT_EQ(rs.Open(QStringLiteral("select * from no_such_table")), 0);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    const QString password = tablor::ConnectionString::Parse(m_server)->Value(QStringLiteral("Password"));
    for (const platform::RecordedMessageBox& box : boxes.Boxes()) {
        EXPECT_FALSE(box.text.contains(password));
        EXPECT_FALSE(box.text.contains(wrong));
    }
}

} // namespace
