// The indexes on the tables that grow: a new database has them, a database
// made before them gains them at its next upgrade with every row kept, and
// a further run changes nothing.

#include "SchemoreFixture.h"

#include <Schemore/SchemaDefinition.h>

#include <QRegularExpression>

using namespace schemore;

class SchemoreIndexTest : public SchemoreTest {
protected:
    // The columns of index `name` in key order, lower case; empty when there
    // is no such index on `table`.
    QStringList IndexColumns(const QString& table, const QString& name)
    {
        const QString sql = IsSqlite()
            ? QStringLiteral("select lower(i.name) from sqlite_master m, pragma_index_info(m.name) i "
                             "where m.type='index' and lower(m.name)=lower(?) and lower(m.tbl_name)=lower(?) "
                             "order by i.seqno")
            : QStringLiteral("select a.attname from pg_index x join pg_class c on c.oid=x.indexrelid "
                             "join pg_class t on t.oid=x.indrelid join pg_attribute a on a.attrelid=t.oid "
                             "and a.attnum=any(x.indkey) where c.relname=lower(?) and t.relname=lower(?) "
                             "and t.relnamespace=to_regnamespace(current_schema())::oid "
                             "order by array_position(x.indkey::int2[], a.attnum)");
        return Rows(sql, {name, table});
    }

    static QStringList Lower(const QStringList& names)
    {
        QStringList lower;
        for (const QString& name : names)
            lower << name.toLower();
        return lower;
    }

    // An index of the list this engine has.
    bool Made(const IndexDefinition& index) const { return !index.postgresOnly || !IsSqlite(); }

    // Every index of the list this engine has is there, on its table, with
    // its columns in order; the others are not.
    void ExpectIndexes(const std::vector<IndexDefinition>& indexes)
    {
        for (const IndexDefinition& index : indexes)
            EXPECT_EQ(IndexColumns(index.table, IndexName(index)), Made(index) ? Lower(index.columns) : QStringList())
                << IndexName(index).toStdString();
    }

    void DropIndexes(const std::vector<IndexDefinition>& indexes)
    {
        for (const IndexDefinition& index : indexes)
            if (Made(index))
                Run(QStringLiteral("drop index ") + IndexName(index));
    }

    // A few weeks of a venue's work: bills with their stays, lines and
    // payments; members with movements and consumption.
    void WriteMainHistory()
    {
        m_db.BeginTrans();
        const QDateTime first(QDate(2025, 3, 1), QTime(10, 0));
        for (int bill = 0; bill < 120; ++bill) {
            const QDateTime open = first.addSecs(bill * 4 * 3600);
            const QString number = QStringLiteral("K%1").arg(bill, 6, 10, QLatin1Char('0'));
            Run("insert into tbl_jz_kdjl (strkdh, dtkdsj, dtjzsj, nzdzt, ffkje, nxtlbIndex) values (?, ?, ?, 1, ?, 1)",
                {number, open, open.addSecs(3 * 3600), 100 + bill});
            Run("insert into tbl_jz_kdbhsyb (strkdh, nbhIndex, strbhname, dtkssj, dtjssj, nztbz, nxtlbIndex, strzjhm) "
                "values (?, ?, ?, ?, ?, 1, 1, ?)",
                {number, bill % 10, QStringLiteral("%1").arg(8001 + bill % 10), open, open.addSecs(3 * 3600),
                 QStringLiteral("ID%1").arg(bill % 7)});
            for (int line = 0; line < 3; ++line)
                Run("insert into tbl_jz_bkxfb (strkdh, strbhname, strxfxmname, fjg, fsm, dtjlsj, nzs, nxtlbIndex) "
                    "values (?, ?, ?, ?, 1, ?, 0, 1)",
                    {number, QStringLiteral("%1").arg(8001 + bill % 10), QStringLiteral("项目%1").arg(line),
                     10 * (line + 1), open.addSecs(line * 600)});
            Run("insert into tbl_jz_skjl (strdjh, ffkje, dtjzsj, nxtlbIndex) values (?, ?, ?, 1)",
                {number, 100 + bill, open.addSecs(3 * 3600)});
        }
        m_db.CommitTrans();
    }

    void WriteMemberHistory()
    {
        m_db.BeginTrans();
        for (int member = 1; member <= 40; ++member) {
            Run("insert into tbl_Member_Manage (strMemberNumber, strMemberName, fRemainMoney, iMemberGradeID) "
                "values (?, ?, ?, 1)",
                {QStringLiteral("M%1").arg(member, 5, 10, QLatin1Char('0')), QStringLiteral("会员%1").arg(member),
                 member * 10.0});
            for (int visit = 0; visit < 3; ++visit) {
                const QDateTime when(QDate(2025, 3, 1 + visit), QTime(12, member));
                Run("insert into tbl_Member_Consume_Record (nMemberID, strMemberNumber, strcz, fChangeMoney, "
                    "dtConsumeTime) values (?, ?, 'xf', ?, ?)",
                    {member, QStringLiteral("M%1").arg(member, 5, 10, QLatin1Char('0')), -5.0, when});
                Run("insert into tbl_member_xfb (nMemberID, strMemberNumber, Datexf, fxfje) values (?, ?, ?, 5)",
                    {member, QStringLiteral("M%1").arg(member, 5, 10, QLatin1Char('0')), when});
            }
        }
        m_db.CommitTrans();
    }

    // Every row of the tables that hold the history, to compare two moments.
    QStringList History(const QStringList& tables)
    {
        QStringList rows;
        for (const QString& table : tables)
            rows << table << Rows(QStringLiteral("select * from %1 order by 1").arg(table));
        return rows;
    }
};

TEST_P(SchemoreIndexTest, NewDatabasesHaveEveryIndex)
{
    ASSERT_TRUE(PrepareMain().Succeeded());
    ExpectIndexes(MainIndexes());
    // Spot checks written out by hand, so a change of the list is seen here.
    EXPECT_EQ(IndexColumns("tbl_jz_kdjl", "IX_tbl_jz_kdjl_dtjzsj"), QStringList{"dtjzsj"});
    EXPECT_EQ(IndexColumns("tbl_jz_bkxfb", "IX_tbl_jz_bkxfb_strkdh"), QStringList{"strkdh"});
    EXPECT_EQ(IndexColumns("tbl_jz_kdbhsyb", "IX_tbl_jz_kdbhsyb_dtkssj"), QStringList{"dtkssj"});
    EXPECT_EQ(IndexColumns("tbl_jz_kdbhsyb", "IX_tbl_jz_kdbhsyb_strkdh"),
              IsSqlite() ? QStringList() : QStringList{"strkdh"});
    EXPECT_EQ(IndexColumns("tbl_kc_bdb", "IX_tbl_kc_bdb_nxfxmIndex_dtsj"), (QStringList{"nxfxmindex", "dtsj"}));
}

// The open stays' index holds the stays in use only: a settled one leaves it.
TEST_P(SchemoreIndexTest, OpenStaysIndexHoldsTheStaysInUseOnly)
{
    ASSERT_TRUE(PrepareMain().Succeeded());
    EXPECT_EQ(IndexColumns("tbl_jz_kdbhsyb", "IX_tbl_jz_kdbhsyb_strkdh_open"), QStringList{"strkdh"});
    const QString definition = IsSqlite()
        ? Rows("select sql from sqlite_master where type='index' and name=?", {QStringLiteral("IX_tbl_jz_kdbhsyb_strkdh_open")}).join(QString())
        : Rows("select indexdef from pg_indexes where schemaname=current_schema() and indexname=?",
               {QStringLiteral("ix_tbl_jz_kdbhsyb_strkdh_open")}).join(QString());
    EXPECT_TRUE(definition.contains(QRegularExpression(QStringLiteral(R"(where\s*\(?nztbz\s*=\s*0\)?$)"),
                                                       QRegularExpression::CaseInsensitiveOption)))
        << definition.toStdString();
}

// The open bills' index holds the open bills only, with the columns the
// board shows of them, so the board reads it alone.
TEST_P(SchemoreIndexTest, OpenBillsIndexHoldsTheOpenBillsOnly)
{
    ASSERT_TRUE(PrepareMain().Succeeded());
    const QString name = QStringLiteral("IX_tbl_jz_kdjl_strkdh_nlblx_ffkje_nxtlbIndex_nzdzt_open");
    EXPECT_EQ(IndexColumns("tbl_jz_kdjl", name), (QStringList{"strkdh", "nlblx", "ffkje", "nxtlbindex", "nzdzt"}));
    const QString definition = IsSqlite()
        ? Rows("select sql from sqlite_master where type='index' and name=?", {name}).join(QString())
        : Rows("select indexdef from pg_indexes where schemaname=current_schema() and indexname=?", {name.toLower()})
              .join(QString());
    EXPECT_TRUE(definition.contains(QRegularExpression(QStringLiteral(R"(where\s*\(?nzdzt\s*=\s*0\)?$)"),
                                                       QRegularExpression::CaseInsensitiveOption)))
        << definition.toStdString();
}

TEST_P(SchemoreIndexTest, NewMemberDatabaseHasEveryIndexAndTheUniqueMemberNumber)
{
    ASSERT_TRUE(PrepareMember().Succeeded());
    ExpectIndexes(MemberIndexes());
    EXPECT_EQ(IndexColumns("tbl_Member_Consume_Record", "IX_tbl_Member_Consume_Record_nMemberID_dtConsumeTime"),
              (QStringList{"nmemberid", "dtconsumetime"}));
    // The unique key serves look-ups by number; no second index beside it.
    EXPECT_EQ(IndexColumns("tbl_Member_Manage", "UQ_TBL_MEMBER_MANAGE"), QStringList{"strmembernumber"});
    EXPECT_EQ(IndexColumns("tbl_Member_Manage", "IX_tbl_Member_Manage_strMemberNumber"), QStringList());
}

TEST_P(SchemoreIndexTest, DatabaseWithHistoryGainsTheIndexesAndKeepsItsRows)
{
    // A database made before the indexes existed, holding its history.
    ASSERT_TRUE(PrepareMain().Succeeded());
    DropIndexes(MainIndexes());
    WriteMainHistory();
    const QStringList tables{"tbl_jz_kdjl", "tbl_jz_kdbhsyb", "tbl_jz_bkxfb", "tbl_jz_skjl"};
    const QStringList before = History(tables);
    ASSERT_EQ(before.size(), 4 + 120 * 6);

    const PrepareReport upgrade = PrepareMain();
    ASSERT_TRUE(upgrade.Succeeded()) << Describe(upgrade);
    QStringList made;
    for (const IndexDefinition& index : MainIndexes())
        if (Made(index))
            made << QStringLiteral("index ") + IndexName(index);
    EXPECT_EQ(upgrade.changes, made);
    ExpectIndexes(MainIndexes());
    EXPECT_EQ(History(tables), before);

    // Run again: nothing to do, nothing changed.
    const QStringList snapshot = Snapshot();
    const PrepareReport again = PrepareMain();
    ASSERT_TRUE(again.Succeeded()) << Describe(again);
    EXPECT_EQ(again.changes, QStringList());
    EXPECT_EQ(Snapshot(), snapshot);
}

// The stays' index by bill alone, which an earlier version made on every
// engine, goes from an SQLite database at the upgrade (its planner reads
// every stay by bill through the index by bill and room number) and stays
// on PostgreSQL, the stays kept; a further run changes nothing.
TEST_P(SchemoreIndexTest, TheStaysIndexByBillAloneStaysOnPostgresOnly)
{
    ASSERT_TRUE(PrepareMain().Succeeded());
    WriteMainHistory();
    if (IsSqlite())
        Run(QStringLiteral("create index IX_tbl_jz_kdbhsyb_strkdh on tbl_jz_kdbhsyb (strkdh)"));
    ASSERT_EQ(IndexColumns("tbl_jz_kdbhsyb", "IX_tbl_jz_kdbhsyb_strkdh"), QStringList{"strkdh"});
    const QStringList before = History({QStringLiteral("tbl_jz_kdbhsyb")});

    const PrepareReport upgrade = PrepareMain();
    ASSERT_TRUE(upgrade.Succeeded()) << Describe(upgrade);
    EXPECT_EQ(upgrade.changes,
              IsSqlite() ? QStringList{QStringLiteral("drop index IX_tbl_jz_kdbhsyb_strkdh")} : QStringList());
    ExpectIndexes(MainIndexes());
    EXPECT_EQ(History({QStringLiteral("tbl_jz_kdbhsyb")}), before);

    const PrepareReport again = PrepareMain();
    ASSERT_TRUE(again.Succeeded()) << Describe(again);
    EXPECT_EQ(again.changes, QStringList());
}

// SQLite's planner has no statistics unless they are gathered, and without
// them it takes the index of the lines by item name for a bill's rent as
// readily as the bill's own. The upgrade gathers them from the rows it
// finds (a new database has no lines to give them), and that is no change
// of the schema the report would list.
TEST_P(SchemoreIndexTest, UpgradeGivesThePlannerTheStatisticsOfTheHistory)
{
    if (!IsSqlite())
        GTEST_SKIP() << "the PostgreSQL server gathers its own";
    ASSERT_TRUE(PrepareMain().Succeeded());
    const QString statistics = QStringLiteral("select count(*) from sqlite_stat1 where tbl='tbl_jz_bkxfb'");
    EXPECT_EQ(Scalar(statistics), QStringLiteral("0"));
    WriteMainHistory();
    const QString rentOfBill =
        QStringLiteral("explain query plan select strbhname, dtjlsj from tbl_jz_bkxfb where strkdh=? and strxfxmname=?");
    const auto plan = [&] {
        // A new connection reads the statistics the procedure's connection wrote.
        CADODatabase db;
        EXPECT_TRUE(db.Open(Connection()));
        const QStringList rows = testsupport::ReadRows(&db, rentOfBill, {QStringLiteral("K000001"), QStringLiteral("项目0")});
        db.Close();
        return rows.join(QLatin1Char(' '));
    };
    EXPECT_TRUE(plan().contains(QLatin1String("IX_tbl_jz_bkxfb_strxfxmname"))) << plan().toStdString();

    PrepareOptions without;
    without.statistics = false;
    ASSERT_TRUE(PrepareMain(without).Succeeded());
    EXPECT_EQ(Scalar(statistics), QStringLiteral("0"));

    const PrepareReport upgrade = PrepareMain();
    ASSERT_TRUE(upgrade.Succeeded()) << Describe(upgrade);
    EXPECT_EQ(upgrade.changes, QStringList());
    // 120 bills of 3 lines, each line of an item of three at a time of its own.
    EXPECT_EQ(Scalar(QStringLiteral("select stat from sqlite_stat1 where idx=?"), {QStringLiteral("IX_tbl_jz_bkxfb_strkdh")}),
              QStringLiteral("360 3"));
    EXPECT_EQ(Scalar(QStringLiteral("select stat from sqlite_stat1 where idx=?"),
                     {QStringLiteral("IX_tbl_jz_bkxfb_strxfxmname_dtjlsj_fjg_fsm")}),
              QStringLiteral("360 120 1 1 1"));
    EXPECT_TRUE(plan().contains(QLatin1String("IX_tbl_jz_bkxfb_strkdh"))) << plan().toStdString();
}

TEST_P(SchemoreIndexTest, MemberDatabaseWithHistoryGainsTheIndexesAndKeepsItsRows)
{
    ASSERT_TRUE(PrepareMember().Succeeded());
    DropIndexes(MemberIndexes());
    WriteMemberHistory();
    const QStringList tables{"tbl_Member_Manage", "tbl_Member_Consume_Record", "tbl_member_xfb"};
    const QStringList before = History(tables);

    const PrepareReport upgrade = PrepareMember();
    ASSERT_TRUE(upgrade.Succeeded()) << Describe(upgrade);
    EXPECT_EQ(upgrade.changes.size(), qsizetype(MemberIndexes().size()));
    ExpectIndexes(MemberIndexes());
    EXPECT_EQ(History(tables), before);
    EXPECT_EQ(PrepareMember().changes, QStringList());
}

// While two members share a number the unique key waits; a plain index
// serves the look-ups meanwhile and goes when the key is made.
TEST_P(SchemoreIndexTest, SharedMemberNumbersGetAPlainIndexUntilTheKeyIsMade)
{
    ASSERT_TRUE(PrepareMember().Succeeded());
    Run("drop index UQ_TBL_MEMBER_MANAGE");
    Run("insert into tbl_Member_Manage (strMemberNumber) values ('M001')");
    Run("insert into tbl_Member_Manage (strMemberNumber) values ('M001')");

    const PrepareReport shared = PrepareMember();
    ASSERT_TRUE(shared.Succeeded()) << Describe(shared);
    EXPECT_EQ(shared.changes, QStringList{"index IX_tbl_Member_Manage_strMemberNumber"});
    EXPECT_EQ(IndexColumns("tbl_Member_Manage", "IX_tbl_Member_Manage_strMemberNumber"), QStringList{"strmembernumber"});
    EXPECT_EQ(PrepareMember().changes, QStringList());

    Run("delete from tbl_Member_Manage where nMemberID=2");
    const PrepareReport unique = PrepareMember();
    ASSERT_TRUE(unique.Succeeded()) << Describe(unique);
    EXPECT_EQ(unique.changes, QStringList{"unique key UQ_TBL_MEMBER_MANAGE"});
    EXPECT_EQ(IndexColumns("tbl_Member_Manage", "UQ_TBL_MEMBER_MANAGE"), QStringList{"strmembernumber"});
    EXPECT_EQ(IndexColumns("tbl_Member_Manage", "IX_tbl_Member_Manage_strMemberNumber"), QStringList());
}

INSTANTIATE_ON_BOTH_ENGINES(SchemoreIndexTest);
