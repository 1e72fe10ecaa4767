// The procedure on an empty database: every table and column in order, the
// seeds, and a second run that changes nothing.

#include "SchemoreFixture.h"

#include <Schemore/SchemaDefinition.h>

#include <Tablor/ConnectionString.h>

#include <platform/Gbk.h>
#include <platform/PasswordHash.h>

#include <QFile>

#include <libpq-fe.h>
#include <sqlite3.h>

using namespace schemore;

namespace {

// Gives the made side of the column checks: the catalogue's names in catalogue order, lower-cased
// because the engines need not keep the spelling of the definition.
QStringList ColumnNames(const CatalogueTable& table)
{
    QStringList names;
    for (const CatalogueColumn& column : table.columns)
        names << column.name.toLower();
    return names;
}

// The expected side, lower-cased like ColumnNames, so that comparing the two lists fails on a
// missing, extra, renamed or misplaced column but not on letter case. Types are not compared.
QStringList DefinedNames(const TableDefinition& table)
{
    QStringList names;
    for (const ColumnDefinition& column : table.columns)
        names << column.name.toLower();
    return names;
}

// Lower-cases the name asked for but not the catalogue's, so it relies on ReadCatalogue giving
// lower-case table names. The pointer goes into the caller's vector and is good as long as that
// vector lives unchanged; nullptr means no such table.
const CatalogueTable* Find(const std::vector<CatalogueTable>& tables, const char* name)
{
    for (const CatalogueTable& table : tables)
        if (table.name == QString::fromUtf8(name).toLower())
            return &table;
    return nullptr;
}

} // namespace

class SchemoreNewDatabaseTest : public SchemoreTest {};

TEST_P(SchemoreNewDatabaseTest, MainDatabaseHoldsEveryTableWithItsColumnsInOrder)
{
    const PrepareReport report = PrepareMain();
    ASSERT_TRUE(report.Succeeded()) << Describe(report);

    const auto catalogue = ReadCatalogue(m_db);
    // With the counts equal and each defined table found below, there is no room for a table that
    // the definition does not know.
    ASSERT_EQ(catalogue.size(), MainTables().size());
    for (const TableDefinition& table : MainTables()) {
        const CatalogueTable* made = Find(catalogue, table.name.toUtf8().constData());
        // An ASSERT rather than an EXPECT, because the next check dereferences the pointer.
        ASSERT_NE(made, nullptr) << table.name.toStdString();
        EXPECT_EQ(ColumnNames(*made), DefinedNames(table)) << table.name.toStdString();
    }
    // Spot checks written out by hand: the tail of the longest tables, the
    // one text key, the keyless table and the single fzdxf.
    const CatalogueTable* rooms = Find(catalogue, "tbl_base_bhsz");
    ASSERT_NE(rooms, nullptr);
    EXPECT_EQ(ColumnNames(*rooms).mid(rooms->columns.size() - 4),
              (QStringList{"fzdxf", "strmsbh", "strbm", "strxmmc"}));
    EXPECT_EQ(ColumnNames(*rooms).count(QStringLiteral("fzdxf")), 1);
    const CatalogueTable* usage = Find(catalogue, "tbl_jz_kdbhsyb");
    ASSERT_NE(usage, nullptr);
    EXPECT_EQ(ColumnNames(*usage).mid(usage->columns.size() - 3), (QStringList{"strzjlx", "strjtzz", "strlxdh"}));
    EXPECT_EQ(Find(catalogue, "tbl_jz_kdjl")->keyColumns, QStringList{"strkdh"});
    EXPECT_TRUE(Find(catalogue, "tbl_dic_xtlb")->keyColumns.isEmpty());
    EXPECT_EQ(Find(catalogue, "tbl_dic_qx")->keyColumns, QStringList{"nqxindex"});
    EXPECT_EQ(Find(catalogue, "tbl_base_leixing")->keyColumns, QStringList{"nlxbh"});

    // Declared sizes that the data layer cuts text to.
    EXPECT_EQ(DeclaredTextSize(m_db, "tbl_system_logm", "strsj"), 2056);
    EXPECT_EQ(DeclaredTextSize(m_db, "tbl_base_bhsz", "strMsbh"), 20);
    // Text is cut to the declared size, and a password hash that lost its end would no longer
    // verify, so this column has to match the hash's own constant.
    EXPECT_EQ(DeclaredTextSize(m_db, "tbl_system_zhm", "strdlkl"), kPasswordHashColumnSize);
}

TEST_P(SchemoreNewDatabaseTest, MemberDatabaseHoldsFourteenTablesAndOneSmsRow)
{
    const PrepareReport report = PrepareMember();
    ASSERT_TRUE(report.Succeeded()) << Describe(report);

    const auto catalogue = ReadCatalogue(m_db);
    // The count is a literal and not MemberTables().size(), so adding a member table to the list
    // fails here until the number is changed too.
    ASSERT_EQ(catalogue.size(), 14u);
    for (const TableDefinition& table : MemberTables()) {
        const CatalogueTable* made = Find(catalogue, table.name.toUtf8().constData());
        ASSERT_NE(made, nullptr) << table.name.toStdString();
        EXPECT_EQ(ColumnNames(*made), DefinedNames(table)) << table.name.toStdString();
    }
    // Fields are joined with a bar: "|0||" is an empty strfwqip, ndk 0, then an empty strzh and
    // strkl. Comparing with a list of one entry also proves that there is a single row.
    EXPECT_EQ(Rows("select strfwqip, ndk, strzh, strkl from tbl_MemberGrade_dxzhsz"), QStringList{"|0||"});
}

TEST_P(SchemoreNewDatabaseTest, SecondRunChangesNothing)
{
    // Both passes work on the same scratch database, so the member procedure runs where the main
    // tables already are.
    for (bool main : {true, false}) {
        SCOPED_TRACE(main ? "main" : "member");
        const PrepareReport first = main ? PrepareMain() : PrepareMember();
        ASSERT_TRUE(first.Succeeded()) << Describe(first);
        // Without this the rest could pass for a procedure that never did anything.
        EXPECT_FALSE(first.changes.isEmpty());
        const QStringList before = Snapshot();

        const PrepareReport second = main ? PrepareMain() : PrepareMember();
        ASSERT_TRUE(second.Succeeded()) << Describe(second);
        EXPECT_EQ(second.changes, QStringList());
        // The empty list of changes is only what the report says; the snapshot from between the
        // two runs also catches a change that went unreported.
        EXPECT_EQ(Snapshot(), before);
    }
}

TEST_P(SchemoreNewDatabaseTest, RightsDictionaryAndAdministratorAreSeeded)
{
    PrepareOptions options;
    // Mixes ASCII and Chinese characters, so the seed and the check below must turn the text into
    // bytes the same way.
    options.adminPassword = QStringLiteral("s3cret-设置");
    const PrepareReport report = PrepareMain(options);
    ASSERT_TRUE(report.Succeeded()) << Describe(report);

    // nqxindex is the table's key, so 92 different whole numbers with minimum 1 and maximum 92 are
    // 1 to 92 without a gap.
    EXPECT_EQ(Scalar("select count(*) from tbl_dic_qx"), "92");
    EXPECT_EQ(Scalar("select min(nqxindex) from tbl_dic_qx"), "1");
    EXPECT_EQ(Scalar("select max(nqxindex) from tbl_dic_qx"), "92");
    EXPECT_EQ(Rows("select nqxindex from tbl_dic_qx where nparqxindex=0 order by nqxindex"),
              (QStringList{"1", "2", "3", "4", "5", "51", "85"}));
    EXPECT_EQ(Rows("select nqxindex from tbl_dic_qx where nparqxindex=85 order by nqxindex"),
              (QStringList{"31", "41", "50", "79", "80", "81"}));
    EXPECT_EQ(Rows("select strqx, nparqxindex from tbl_dic_qx where nqxindex in (11, 28, 66, 69, 91) order by nqxindex"),
              (QStringList{"拆分帐单|1", "收银查询|2", "打折|1", "人工输入卡号和密码|1", "员工管理|51"}));
    const QStringList counts = Rows("select nparqxindex, count(*) from tbl_dic_qx group by nparqxindex order by nparqxindex");
    // The counts add up to the 92 rights: 7+41+18+2+9+5+4+6. The parents other than 0 are exactly
    // the seven top rights listed above, so the tree is two levels deep.
    EXPECT_EQ(counts, (QStringList{"0|7", "1|41", "2|18", "3|2", "4|9", "5|5", "51|4", "85|6"}));

    const QStringList admin = Rows("select nzhindex, strdlzh, strName, strsj, strphon, strqx from tbl_system_zhm");
    // One entry, so there is no second account. The two empty fields are strsj and strphon, and
    // strqx is a run of 80 ones.
    EXPECT_EQ(admin, QStringList{QStringLiteral("1|admin|管理员|||") + QString(80, QLatin1Char('1'))});
    const QString stored = Scalar("select strdlkl from tbl_system_zhm");
    EXPECT_TRUE(platform::IsPasswordHash(stored)) << stored.toStdString();
    EXPECT_TRUE(platform::VerifyPassword(options.adminPassword, stored));
    // A check that accepted any password would pass the line above; this one needs a refusal.
    EXPECT_FALSE(platform::VerifyPassword(QStringLiteral("7305"), stored));
}

TEST_P(SchemoreNewDatabaseTest, ColumnsBehaveAsTheProgramsExpect)
{
    ASSERT_TRUE(PrepareMain().Succeeded());
    {
        // Text is cut to the declared size in GBK bytes; the amount of a
        // deposit comes back as written; new rows take their defaults.
        CADORecordset rs(&m_db);
        // The condition matches nothing in the new table: the recordset is opened for its columns,
        // which AddNew and SetField then fill.
        ASSERT_EQ(rs.Open("select * from tbl_base_bhsz where nbhIndex is null"), 1);
        rs.AddNew();
        rs.SetField("strbhname", QString(30, QChar(0x623F))); // 30 x 房 = 60 GBK bytes
        rs.SetField("ffwfjssd", QStringLiteral("22:30"));
        rs.Update();
        ASSERT_EQ(rs.Open("select * from tbl_cz_yjgl where nyjsy is null"), 1);
        rs.AddNew();
        rs.SetField("fyjje", 150.5);
        rs.Update();
        ASSERT_EQ(rs.Open("select * from tbl_yd_ydb where nydsy is null"), 1);
        rs.AddNew();
        // DateKssj is left unset on purpose, so the value checked further down can come only from
        // the column's default.
        rs.SetField("strbhname", QStringLiteral("8101"));
        rs.Update();
    }
    // The 60 bytes written are cut to 50, which is 25 whole characters of two bytes.
    EXPECT_EQ(platform::GbkLength(Scalar("select strbhname from tbl_base_bhsz")), 50);
    // ffwfjssd comes back as written and fbjzkl takes its default of 1, while strXmmc and nbhzt,
    // which were not set, read as blank.
    EXPECT_EQ(Rows("select ffwfjssd, fbjzkl, strXmmc, nbhzt from tbl_base_bhsz"), QStringList{"22:30|1||"});
    EXPECT_EQ(Scalar("select fyjje from tbl_cz_yjgl"), "150.5");
    EXPECT_EQ(Scalar("select sum(fyjje) from tbl_cz_yjgl"), "150.5");
    EXPECT_NE(Scalar("select DateKssj from tbl_yd_ydb"), "");
    EXPECT_EQ(Scalar("select count(*) from tbl_yd_ydb where DateKssj is null"), "0");
}

// The two-database posting relies on one decision per attempt token in the
// main database and one journal row per key in the member database.
TEST_P(SchemoreNewDatabaseTest, PostingKeysAreUniqueOnBothDatabases)
{
    // The parameter of the insert is the column that must be unique: the token in the main
    // database, the key in the member one. The main insert repeats one posting key throughout, so
    // A and B both going in shows that the key may recur there under different tokens.
    for (bool main : {true, false}) {
        SCOPED_TRACE(main ? "main" : "member");
        const PrepareReport report = main ? PrepareMain() : PrepareMember();
        ASSERT_TRUE(report.Succeeded()) << Describe(report);
        const QString insert = main ? QStringLiteral("insert into tbl_jz_Posting (strPostingToken, strPostingKey, "
                                                     "nCommitted) values (?, 'checkout:1', 1)")
                                    : QStringLiteral("insert into tbl_Member_Posting (strPostingKey, nState) "
                                                     "values (?, 0)");
        Run(insert, {QStringLiteral("A")});
        Run(insert, {QStringLiteral("B")});
        CADORecordset rs(&m_db);
        bool refused = false;
        try {
            // PostgreSQL refuses further statements in a transaction where one has failed. The
            // count below uses the same connection, so the transaction must have ended by the time
            // the error reaches the catch.
            m_db.RunInTransaction([&] { rs.Open(insert, {QStringLiteral("A")}); });
        } catch (const CAdoError&) {
            refused = true;
        }
        EXPECT_TRUE(refused);
        EXPECT_EQ(Scalar(main ? QStringLiteral("select count(*) from tbl_jz_Posting")
                              : QStringLiteral("select count(*) from tbl_Member_Posting")),
                  QStringLiteral("2"));
        // Assigning m_scratch destroys the previous scratch database object, so the connection to
        // it is closed first. The next pass then starts on a database of its own.
        m_db.Close();
        m_scratch = std::make_unique<testsupport::ScratchDatabase>(GetParam());
        ASSERT_EQ(m_db.Open(m_scratch->ConnectionString()), 1);
    }
}

namespace {

// Runs one statement through the engine's own client library, as the
// sqlite3 shell or psql would; empty on success, else the engine's text.
QString RunAsPlainClient(testsupport::Engine engine, const QString& connectionString, const QString& folder,
                         const QString& catalogue, const char* sql)
{
    if (engine == testsupport::Engine::SQLite) {
        sqlite3* db = nullptr;
        const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + catalogue + QStringLiteral(".db"));
        // Opened without SQLITE_OPEN_CREATE, so a wrong path is an error and not a new empty file.
        // This bare handle also has none of the functions a program may register on its own
        // connections.
        sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(db, 10000);
        char* message = nullptr;
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
        // SQLite may fail without setting a message. The fallback text keeps such a failure from
        // returning the empty string that means success.
        const QString error = rc == SQLITE_OK ? QString() : QString::fromUtf8(message ? message : "failed");
        sqlite3_free(message);
        sqlite3_close(db);
        return error;
    }
    const auto settings = *tablor::ConnectionString::Parse(connectionString);
    // Data Source is host:port; "localhost:5432" splits into "localhost" and "5432". Without a
    // colon the port is empty and libpq takes its default.
    const QString source = settings.Value(QStringLiteral("Data Source"));
    const QByteArray host = source.section(QLatin1Char(':'), 0, 0).toUtf8();
    const QByteArray port = source.section(QLatin1Char(':'), 1, 1).toUtf8();
    const QByteArray user = settings.Value(QStringLiteral("User ID")).toUtf8();
    const QByteArray password = settings.Value(QStringLiteral("Password")).toUtf8();
    // PostgreSQL folds unquoted names to lower case when a database is created, but libpq takes
    // dbname exactly as given.
    const QByteArray name = catalogue.toLower().toUtf8();
    // The two arrays run in parallel and end at the null key. The values point into the
    // QByteArrays above, which therefore have to be named variables that outlive the connect call.
    const char* keys[] = {"host", "port", "user", "password", "dbname", nullptr};
    const char* values[] = {host.constData(), port.constData(), user.constData(), password.constData(),
                            name.constData(), nullptr};
    PGconn* connection = PQconnectdbParams(keys, values, 0);
    PGresult* result = PQexec(connection, sql);
    // PGRES_COMMAND_OK is the status of a statement that returns no rows, such as an insert, so
    // this helper is not for queries. The error text belongs to the connection and is copied
    // before PQfinish.
    const QString error = PQresultStatus(result) == PGRES_COMMAND_OK
        ? QString()
        : QString::fromUtf8(PQerrorMessage(connection));
    PQclear(result);
    PQfinish(connection);
    return error;
}

} // namespace

// The time defaults are the engine's own, so any client can insert into
// those tables, and they give the time of the insert.
TEST_P(SchemoreNewDatabaseTest, PlainClientInsertsIntoTablesWithTimeDefaults)
{
    ASSERT_TRUE(PrepareMain().Succeeded());
    if (IsSqlite()) {
        // A database made by an earlier version carries the old default: the
        // next run puts the engine's own in its place.
        Run("drop trigger tr_tbl_yd_ydb_DateKssj_default");
        // GetDate is not a built-in SQLite function, so with this trigger an insert from a plain
        // client would fail. The trigger keeps the name of the one just dropped, so the upgrade
        // has to notice what it contains, not merely whether it exists.
        Run("create trigger tr_tbl_yd_ydb_DateKssj_default after insert on tbl_yd_ydb for each row when "
            "NEW.DateKssj is null begin update tbl_yd_ydb set DateKssj=GetDate() where rowid=NEW.rowid; end");
        const PrepareReport again = PrepareMain();
        ASSERT_TRUE(again.Succeeded()) << Describe(again);
        EXPECT_EQ(again.changes, QStringList{"time default tbl_yd_ydb.DateKssj"});
    }
    m_db.Close();
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    for (const char* sql : {"insert into tbl_yd_ydb (strbhname) values ('8101')",
                            "insert into tbl_dy_dydl (strkdh) values ('2026031001000001')"})
        EXPECT_EQ(RunAsPlainClient(GetParam(), Connection(), m_scratch->Folder(), m_scratch->Catalogue(), sql), QString())
            << sql;
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    ASSERT_EQ(m_db.Open(Connection()), 1);
    for (const char* sql : {"select DateKssj from tbl_yd_ydb", "select datesc from tbl_dy_dydl"}) {
        CADORecordset rs(&m_db);
        ASSERT_EQ(rs.Open(QString::fromLatin1(sql)), 1);
        const QDateTime stamped = rs.FieldODT(0);
        // The stamp may lack fractions of a second and so lie before the clock reading. Starting
        // at 10:00:05.700, a stamp of 10:00:05 is still accepted, since the two allowances put the
        // lower limit at 10:00:03.700.
        EXPECT_TRUE(stamped >= before.addSecs(-1) && stamped <= after) << sql << ": " << stamped.toString().toStdString();
    }
}

// A TEST_P has no instances until its suite is instantiated; GetParam() then gives the engine of
// the running instance.
INSTANTIATE_ON_BOTH_ENGINES(SchemoreNewDatabaseTest);
