// Upgrades of databases made by older versions: missing columns are added
// and filled, the stock and password migrations run once, existing rows and
// rights keep what they hold.

#include "SchemoreFixture.h"

#include <Schemore/SchemaDefinition.h>

#include <Tablor/ServerClock.h>

#include <platform/PasswordHash.h>

using namespace schemore;

class SchemoreUpgradeTest : public SchemoreTest {
protected:
    // An old main database: a few tables in the shape of their CREATE
    // statements, with rows.
    void MakeOldMainDatabase()
    {
        Run(OldDdl("create table tbl_system_zhm (nzhindex {id}, strdlzh varchar(50), strdlkl varchar(50), "
                   "strName varchar(50), strsj varchar(50), strphon varchar(50), strqx varchar(200))"));
        Run("insert into tbl_system_zhm (strdlzh, strdlkl, strName, strqx) values (?, ?, ?, ?)",
            {QStringLiteral("boss"), QStringLiteral("1234"), QStringLiteral("老板"), QStringLiteral("1111")});
        Run("create table tbl_dic_qx (nqxindex int not null primary key, strqx varchar(50), nparqxindex int)");
        for (const auto& [number, name, parent] :
             std::vector<std::tuple<int, const char*, int>>{{12, "自定义消费", 1}, {31, "库存报表", 2},
                                                            {66, "打折", 5}, {85, "库存管理", 0}})
            Run("insert into tbl_dic_qx (nqxindex, strqx, nparqxindex) values (?, ?, ?)",
                {number, QString::fromUtf8(name), parent});
        Run(OldDdl("create table tbl_base_bhsz (nbhIndex {id}, strbhname varchar(50), nlxbh int, fxsjg float, "
                   "fytjg float, fysk float, strlc varchar(10), stredrs varchar(10), strms varchar(1000), nbhzt int, "
                   "strkdh varchar(50), nxtlbIndex int)"));
        Run("insert into tbl_base_bhsz (strbhname, nbhzt, strkdh, nxtlbIndex) values ('A01', 0, '', 2)");
        Run("insert into tbl_base_bhsz (strbhname, nbhzt, strkdh, nxtlbIndex) values ('A02', 1, 'x', 2)");
        Run(OldDdl("create table tbl_kc_bdb (nkcbdIndex {id}, nxfxmIndex int, strxfxmname varchar(50), nxfIndex int, "
                   "nxtlbIndex int, nczlx varchar(10), fsl float, fsysl float, dtsj {dt}, nUserid int)"));
        for (const auto& [kind, quantity] : std::vector<std::pair<const char*, double>>{
                 {"商品入库", 10}, {"商品出库", -5}, {"商品报废", -1}, {"销售", -2}, {"采购入库", 3}})
            Run("insert into tbl_kc_bdb (nczlx, fsl) values (?, ?)", {QString::fromUtf8(kind), quantity});
        Run(OldDdl("create table tbl_yd_ydb (nydsy {id}, dtydsj {dt}, dtblsj {dt}, nbhIndex int, "
                   "strbhname varchar(50), strydr varchar(50), nzt int, nxtlbIndex int)"));
        Run("insert into tbl_yd_ydb (strbhname, nzt) values ('8101', 0)");
    }
};

TEST_P(SchemoreUpgradeTest, OldMainDatabaseIsBroughtUpToDateAndMigratedOnce)
{
    MakeOldMainDatabase();
    const QDateTime upgradeTime(QDate(2026, 3, 4), QTime(10, 20, 30));
    if (IsSqlite())
        tablor::FixServerClock(upgradeTime);
    const PrepareReport report = PrepareMain();
    tablor::ReleaseServerClock();
    ASSERT_TRUE(report.Succeeded()) << Describe(report);

    // Added columns: the room-charge name on old numbers, no discount (1).
    EXPECT_EQ(Rows("select strbhname, strXmmc, fbjzkl, fzdxf, strMsbh from tbl_base_bhsz order by nbhIndex"),
              (QStringList{"A01|包间费|1|0|", "A02|包间费|1|0|"}));
    // Stock moves: outgoing kinds turn positive under kind 1, others stay NULL.
    EXPECT_EQ(Rows("select nczlx, nczlxi, fsl, fcgjg from tbl_kc_bdb order by nkcbdIndex"),
              (QStringList{"商品入库|0|10|0", "商品出库|1|5|0", "商品报废|1|1|0", "销售|1|2|0", "采购入库||3|0"}));
    // Old reservations get the upgrade time as their planned start.
    if (IsSqlite())
        EXPECT_EQ(Scalar("select DateKssj from tbl_yd_ydb"), "2026-03-04 10:20:30");
    else
        EXPECT_EQ(Scalar("select count(*) from tbl_yd_ydb where DateKssj is null"), "0");

    // Rights: existing rows keep name and parent, 85 existed so 31 stays
    // under 2, 66 goes back under 1, the missing ones arrive.
    EXPECT_EQ(Scalar("select count(*) from tbl_dic_qx"), "92");
    EXPECT_EQ(Rows("select nqxindex, strqx, nparqxindex from tbl_dic_qx where nqxindex in (12, 31, 41, 66) "
                   "order by nqxindex"),
              (QStringList{"12|自定义消费|1", "31|库存报表|2", "41|库存设置|4", "66|打折|1"}));

    // Accounts: no administrator beside an existing account; the old plain
    // password is kept only as its hash, in a column wide enough for it.
    EXPECT_EQ(Rows("select nzhindex, strdlzh from tbl_system_zhm"), QStringList{"1|boss"});
    EXPECT_EQ(DeclaredTextSize(m_db, "tbl_system_zhm", "strdlkl"), kPasswordHashColumnSize);
    EXPECT_TRUE(platform::VerifyPassword(QStringLiteral("1234"), Scalar("select strdlkl from tbl_system_zhm")));

    // A second run leaves every row and column as it is.
    const QStringList before = Snapshot();
    const PrepareReport second = PrepareMain();
    ASSERT_TRUE(second.Succeeded()) << Describe(second);
    EXPECT_EQ(second.changes, QStringList());
    EXPECT_EQ(Snapshot(), before);
}

TEST_P(SchemoreUpgradeTest, AdministratorReturnsUnderNextNumberWhenAllAccountsWereDeleted)
{
    ASSERT_TRUE(PrepareMain().Succeeded());
    Run("delete from tbl_system_zhm");
    const PrepareReport report = PrepareMain();
    ASSERT_TRUE(report.Succeeded()) << Describe(report);
    EXPECT_EQ(Rows("select nzhindex, strdlzh from tbl_system_zhm"), QStringList{"2|admin"});
    EXPECT_TRUE(report.changes.contains(QStringLiteral("seed administrator")));
}

TEST_P(SchemoreUpgradeTest, DuplicateCounterRowsAreMergedBeforeTheKeyIsMade)
{
    for (const char* table : {"tbl_jz_kdhscb", "tbl_jz_lshScb"}) {
        const QString key = QString::fromLatin1(table) == QLatin1String("tbl_jz_kdhscb") ? "nkdhsy" : "nlshhsy";
        Run(OldDdl("create table %1 (%2 {id}, dtrq {dt}, nxt int, nxh int)").arg(table, key));
        const QString insert = QStringLiteral("insert into %1 (dtrq, nxt, nxh) values (?, ?, ?)").arg(table);
        const QDateTime day(QDate(2026, 3, 10), QTime(9, 0));
        for (const auto& [kind, next] : std::vector<std::pair<int, int>>{{1, 7}, {1, 12}, {2, 3}, {1, 9}})
            Run(insert, {day, kind, next});
        Run(insert, {day.addDays(1), 1, 2});
        Run(insert, {QVariant(), 1, 5}); // a row without a date is left alone
        Run(insert, {QVariant(), 1, 6});
    }
    const PrepareReport report = PrepareMain();
    ASSERT_TRUE(report.Succeeded()) << Describe(report);
    for (const QString table : {"tbl_jz_kdhscb", "tbl_jz_lshScb"}) {
        // The oldest row of each day and kind stays, with the highest number.
        EXPECT_EQ(Rows("select " + QString(table == "tbl_jz_kdhscb" ? "nkdhsy" : "nlshhsy")
                       + ", dtrq, nxt, nxh from " + table + " order by 1"),
                  (QStringList{"1|2026-03-10 09:00:00|1|12", "3|2026-03-10 09:00:00|2|3",
                               "5|2026-03-11 09:00:00|1|2", "6||1|5", "7||1|6"}))
            << table.toStdString();
        CADORecordset rs(&m_db);
        platform::MessageBoxScript boxes;
        EXPECT_EQ(rs.Open("insert into " + table + " (dtrq, nxt, nxh) values (?, 1, 2)",
                          {QDateTime(QDate(2026, 3, 10), QTime(9, 0))}),
                  0)
            << "the unique key is there";
    }
    EXPECT_EQ(PrepareMain().changes, QStringList());
}

TEST_P(SchemoreUpgradeTest, OldMemberDatabaseKeepsItsSmsRowAndGetsCardColumns)
{
    Run(OldDdl("create table tbl_Member_Manage (nMemberID {id}, strMemberNumber varchar(100), "
               "strMemberPassword varchar(128), strMemberName varchar(100), strMemberJP varchar(50), "
               "strMemberSex varchar(10), dtAddTime {dt}, strmobphone varchar(50), strLinkPhone varchar(100), "
               "fIntegral float, fRemainMoney float, iMemberGradeID int, strCardNumber varchar(100), "
               "strBeiZhu varchar(1024), jiarudatetime {dt})"));
    Run("insert into tbl_Member_Manage (strMemberNumber, fRemainMoney) values ('M001', 88.5)");
    Run(OldDdl("create table tbl_MemberGrade_dxzhsz (ndxzhsy {id}, strfwqip varchar(200), ndk int, "
               "strzh varchar(100), strkl varchar(100))"));
    Run("insert into tbl_MemberGrade_dxzhsz (strfwqip, ndk, strzh, strkl) values ('127.0.0.9', 9000, 'acct', 'pw')");
    Run(OldDdl("create table tbl_hy_csczjl (nncsczjl {id}, nczcs int, fczje float, Dateczsj {dt}, strczr varchar(50))"));
    Run("insert into tbl_hy_csczjl (nczcs, fczje) values (10, 100)");
    Run(OldDdl("create table tbl_Member_Consume_Record (nMCR_RecordID {id}, nMemberID int, "
               "strMemberNumber varchar(100), strMemberName varchar(100), strcz varchar(10), fChangeMoney float, "
               "fRemainMoney float, dtConsumeTime {dt}, nUserID int, strdlzh varchar(50), strdm varchar(200))"));
    Run("insert into tbl_Member_Consume_Record (nMemberID, strcz, fChangeMoney) values (1, 'cz', 50)");

    if (IsSqlite())
        tablor::FixServerClock(QDateTime(QDate(2026, 3, 4), QTime(10, 20, 30)));
    const PrepareReport report = PrepareMember();
    tablor::ReleaseServerClock();
    ASSERT_TRUE(report.Succeeded()) << Describe(report);
    EXPECT_EQ(Rows("select strfwqip, ndk, strzh, strkl from tbl_MemberGrade_dxzhsz"), QStringList{"127.0.0.9|9000|acct|pw"});
    EXPECT_EQ(Rows("select strMemberNumber, fRemainMoney, strxsry, fxncz, nyxcs, strccbz from tbl_Member_Manage"),
              QStringList{"M001|88.5||0|0|"});
    // The month-card window of an existing member is the upgrade time (one
    // instant where the test can fix the server clock).
    if (IsSqlite())
        EXPECT_EQ(Rows("select Dateyxks, Dateyxjs from tbl_Member_Manage"),
                  QStringList{"2026-03-04 10:20:30|2026-03-04 10:20:30"});
    else
        EXPECT_EQ(Scalar("select count(*) from tbl_Member_Manage where Dateyxks is null or Dateyxjs is null"), "0");
    EXPECT_EQ(Rows("select nczcs, nMemberID from tbl_hy_csczjl"), QStringList{"10|0"});
    // An existing movement is no recharge on account.
    EXPECT_EQ(Rows("select fChangeMoney, bguazhang, fxianjin, fxinyongka from tbl_Member_Consume_Record"),
              QStringList{"50|0|0|0"});
    EXPECT_EQ(Scalar("select count(*) from tbl_member_xfb"), "0");
}

INSTANTIATE_ON_BOTH_ENGINES(SchemoreUpgradeTest);

// A posting journal of before the IC card was recorded: its rows gain the
// card columns as "no card written" and the column of other members' points
// taken back as none, and the table of cards to rewrite is made, empty.
TEST_P(SchemoreUpgradeTest, OldPostingJournalGainsTheCardColumnsAndTheRewriteTable)
{
    Run(OldDdl("create table tbl_Member_Posting (nPostingID {id}, strPostingKey varchar(100), "
               "strPostingToken varchar(50), nState int, strMemberNumber varchar(100), fRemainChange float, "
               "fIntegralChange float, fxnczChange float, strRows varchar(1000), dtCreated {dt}, dtFinished {dt}, "
               "nUsesChange int, strWindowChange varchar(100), nCreditLater int)"));
    Run("insert into tbl_Member_Posting (strPostingKey, strPostingToken, nState, strMemberNumber, fRemainChange, "
        "nCreditLater) values ('memberpay:1', 'T1', 0, 'M001', -10, 2)");

    const PrepareReport report = PrepareMember();
    ASSERT_TRUE(report.Succeeded()) << Describe(report);
    EXPECT_EQ(Rows("select strPostingKey, nState, nCardWritten, fCardRemain, fCardIntegral, strPointsBack from "
                   "tbl_Member_Posting"),
              QStringList{"memberpay:1|0|0|0|0|"});
    EXPECT_EQ(Scalar("select count(*) from tbl_Member_CardRewrite"), "0");
    EXPECT_EQ(PrepareMember().changes, QStringList());
}

// Databases of before the identity gain its table, in both lists, empty:
// the programs write the identity when they first open the database, so a
// copy of one never opened gets its own. The next run changes nothing.
TEST_P(SchemoreUpgradeTest, OlderDatabasesGainTheIdentityTableEmpty)
{
    for (bool main : {true, false}) {
        SCOPED_TRACE(main ? "main" : "member");
        Run(OldDdl(main ? "create table tbl_jz_Posting (nPostingID {id}, strPostingToken varchar(50), "
                          "strPostingKey varchar(100), nCommitted int, dtDecided {dt})"
                        : "create table tbl_Member_CardRewrite (nCardRewriteID {id}, strMemberNumber varchar(100), "
                          "strPostingKey varchar(100), fCardRemain float, fCardIntegral float, dtMarked {dt})"));
        const PrepareReport report = main ? PrepareMain() : PrepareMember();
        ASSERT_TRUE(report.Succeeded()) << Describe(report);
        EXPECT_TRUE(report.changes.contains(QStringLiteral("create table tbl_system_Identity")))
            << report.changes.join(QLatin1Char(',')).toStdString();
        EXPECT_EQ(Rows("select nIdentityID, strIdentity from tbl_system_Identity"), QStringList());
        EXPECT_EQ((main ? PrepareMain() : PrepareMember()).changes, QStringList());
        m_db.Close();
        m_scratch = std::make_unique<testsupport::ScratchDatabase>(GetParam());
        ASSERT_EQ(m_db.Open(m_scratch->ConnectionString()), 1);
    }
}

// Member card passwords typed in an older version are kept only as their
// hashes, in a column wide enough; a card without a password keeps none;
// the member number becomes unique once no two members share one.
TEST_P(SchemoreUpgradeTest, OldMemberPasswordsAreHashedOnceAndNumbersBecomeUnique)
{
    Run(OldDdl("create table tbl_Member_Manage (nMemberID {id}, strMemberNumber varchar(100), "
               "strMemberPassword varchar(50), strMemberName varchar(100), strMemberJP varchar(50), "
               "strMemberSex varchar(10), dtAddTime {dt}, strmobphone varchar(50), strLinkPhone varchar(100), "
               "fIntegral float, fRemainMoney float, iMemberGradeID int, strCardNumber varchar(100), "
               "strBeiZhu varchar(1024), jiarudatetime {dt})"));
    for (const auto& [number, password] : std::vector<std::pair<const char*, const char*>>{
             {"M001", "1234"}, {"M002", ""}, {"M003", "密码 "}})
        Run("insert into tbl_Member_Manage (strMemberNumber, strMemberPassword) values (?, ?)",
            {QString::fromUtf8(number), QString::fromUtf8(password)});
    Run("insert into tbl_Member_Manage (strMemberNumber) values ('M004')");

    const PrepareReport report = PrepareMember();
    ASSERT_TRUE(report.Succeeded()) << Describe(report);
    EXPECT_EQ(DeclaredTextSize(m_db, "tbl_Member_Manage", "strMemberPassword"), kPasswordHashColumnSize);
    EXPECT_TRUE(platform::VerifyPassword(QStringLiteral("1234"),
                                         Scalar("select strMemberPassword from tbl_Member_Manage where nMemberID=1")));
    EXPECT_EQ(Scalar("select strMemberPassword from tbl_Member_Manage where nMemberID=2"), QString());
    EXPECT_TRUE(platform::VerifyPassword(QStringLiteral("密码 "),
                                         Scalar("select strMemberPassword from tbl_Member_Manage where nMemberID=3")));
    EXPECT_EQ(Scalar("select count(*) from tbl_Member_Manage where strMemberPassword is null"), "1");
    // The posting journal keeps count-card uses and month windows.
    EXPECT_EQ(Scalar("select count(*) from tbl_Member_Posting where nUsesChange=0 and strWindowChange=''"), "0");

    // Run again: nothing hashed twice, nothing changed.
    const QStringList before = Snapshot();
    const PrepareReport second = PrepareMember();
    ASSERT_TRUE(second.Succeeded()) << Describe(second);
    EXPECT_EQ(second.changes, QStringList());
    EXPECT_EQ(Snapshot(), before);

    // A second member with the same number is refused by the key.
    CADORecordset rs(&m_db);
    platform::MessageBoxScript boxes;
    EXPECT_EQ(rs.Open("insert into tbl_Member_Manage (strMemberNumber) values ('M001')"), 0);
}

TEST_P(SchemoreUpgradeTest, MemberNumbersSharedAlreadyLeaveTheKeyOut)
{
    Run(OldDdl("create table tbl_Member_Manage (nMemberID {id}, strMemberNumber varchar(100), "
               "strMemberPassword varchar(128), strMemberName varchar(100), strMemberJP varchar(50), "
               "strMemberSex varchar(10), dtAddTime {dt}, strmobphone varchar(50), strLinkPhone varchar(100), "
               "fIntegral float, fRemainMoney float, iMemberGradeID int, strCardNumber varchar(100), "
               "strBeiZhu varchar(1024), jiarudatetime {dt})"));
    Run("insert into tbl_Member_Manage (strMemberNumber) values ('M001')");
    Run("insert into tbl_Member_Manage (strMemberNumber) values ('M001')");
    const PrepareReport report = PrepareMember();
    ASSERT_TRUE(report.Succeeded()) << Describe(report);
    EXPECT_FALSE(report.changes.contains(QStringLiteral("unique key UQ_TBL_MEMBER_MANAGE")));
    EXPECT_EQ(Scalar("select count(*) from tbl_Member_Manage where strMemberNumber='M001'"), "2");

    // Once the duplicate is gone, the next run makes the key.
    Run("delete from tbl_Member_Manage where nMemberID=2");
    const PrepareReport second = PrepareMember();
    ASSERT_TRUE(second.Succeeded()) << Describe(second);
    EXPECT_TRUE(second.changes.contains(QStringLiteral("unique key UQ_TBL_MEMBER_MANAGE")));
}
