// A step that fails is reported, the steps after it still run, and what it
// left half-done is undone so that the next run does it whole.

#include "SchemoreFixture.h"

#include <DatabaseHolder.h>

#include <Schemore/SchemaDefinition.h>

#include <Tablor/AdoError.h>
#include <Tablor/StatementObserver.h>

using namespace schemore;

namespace {

// Every step commits once, in list order; the rights step is one commit per
// right plus the move of right 66.
int CommitOfStep(const QString& name)
{
    int commits = 0;
    for (const UpgradeStep& step : MainUpgradeList()) {
        if (step.kind == StepKind::Rights) {
            commits += int(Rights().size()) + 1;
            continue;
        }
        ++commits;
        if (step.kind == StepKind::AddColumn && QStringLiteral("add column %1.%2").arg(step.table, step.column) == name)
            return commits;
    }
    return 0;
}

} // namespace

class SchemoreFaultTest : public SchemoreTest {};

TEST_P(SchemoreFaultTest, StockMigrationBrokenAtCommitIsRedoneWholeOnNextRun)
{
    Run(OldDdl("create table tbl_kc_bdb (nkcbdIndex {id}, nxfxmIndex int, strxfxmname varchar(50), nxfIndex int, "
               "nxtlbIndex int, nczlx varchar(10), fsl float, fsysl float, dtsj {dt}, nUserid int)"));
    Run("insert into tbl_kc_bdb (nczlx, fsl) values (?, ?)", {QStringLiteral("商品出库"), -5.0});
    const QString migration = QStringLiteral("add column tbl_kc_bdb.nczlxi");
    const int commit = CommitOfStep(migration);
    ASSERT_GT(commit, 0);

    tablor::testing::ClearFaults();
    tablor::testing::FailCommit(commit);
    const PrepareReport broken = PrepareMain();
    ASSERT_TRUE(broken.connected);
    EXPECT_FALSE(broken.Succeeded());
    ASSERT_EQ(broken.failures.size(), 1u) << Describe(broken);
    EXPECT_EQ(broken.failures[0].step, migration);
    EXPECT_TRUE(broken.failures[0].error.contains(QStringLiteral("Injected fault")));
    // Nothing of the step stays; the steps after it ran.
    EXPECT_EQ(Rows("select fsl, fcgjg, strdlzh from tbl_kc_bdb"), QStringList{"-5|0|"});
    EXPECT_EQ(Scalar("select count(*) from tbl_jz_kdbhsyb where strLxdh is not null"), "0");

    const PrepareReport mended = PrepareMain();
    ASSERT_TRUE(mended.Succeeded()) << Describe(mended);
    EXPECT_EQ(mended.changes, QStringList{migration});
    EXPECT_EQ(Rows("select nczlxi, fsl from tbl_kc_bdb"), QStringList{"1|5"});
}

// Another workstation holds the SQLite database past the wait for it: the
// first step waits it out and is refused, and the steps after it are
// reported with the same refusal rather than each waiting as long again.
// Once the hold ends, the next run does everything.
TEST_P(SchemoreFaultTest, ADatabaseHeldPastTheWaitIsWaitedOutOnceNotAtEveryStep)
{
    if (!IsSqlite())
        GTEST_SKIP() << "only SQLite's write lock holds the whole database";
    // One try a transaction, so every step that tries begins once.
    const testsupport::BusyWaitForTest busyWait(400, 400);
    testsupport::SqliteDatabaseHolder holder(Connection(), 120000);
    ASSERT_TRUE(holder.Holding());
    PrepareOptions options;
    options.compact = false;
    options.statistics = false;
    int begun = 0;
    PrepareReport held;
    {
        tablor::StatementRecorder recorder;
        held = PrepareMain(options);
        for (const tablor::RecordedStatement& statement : recorder.Statements())
            begun += statement.sql == QLatin1String("BEGIN") ? 1 : 0;
    }
    holder.Release();
    EXPECT_TRUE(held.connected);
    ASSERT_GT(held.failures.size(), 1u) << Describe(held);
    for (const StepFailure& failure : held.failures)
        EXPECT_EQ(failure.error, tablor::DatabaseBusyText()) << failure.step.toStdString();
    EXPECT_TRUE(held.changes.isEmpty());
    EXPECT_EQ(begun, 1);

    const PrepareReport mended = PrepareMain(options);
    EXPECT_TRUE(mended.Succeeded()) << Describe(mended);
    EXPECT_EQ(Scalar("select count(*) from tbl_system_zhm"), "1");
}

struct StatementFault {
    const char* name;
    int statement; // counted from the start of the run
};

class SchemoreStatementFaultTest
    : public SchemoreTest {};

TEST_P(SchemoreStatementFaultTest, FailedStatementIsReportedAndTheNextRunCompletes)
{
    const StatementFault faults[] = {{"firstStatement", 1}, {"earlyCreate", 12}, {"amongColumns", 400}};
    for (const StatementFault& fault : faults) {
        SCOPED_TRACE(fault.name);
        m_db.Close();
        QString error;
        ASSERT_TRUE(tablor::DropDatabase(Connection(), error)) << error.toStdString();
        ASSERT_TRUE(tablor::CreateDatabase(Connection(), error)) << error.toStdString();
        ASSERT_EQ(m_db.Open(Connection()), 1);

        tablor::testing::ClearFaults();
        tablor::testing::FailStatement(fault.statement);
        const PrepareReport broken = PrepareMain();
        EXPECT_TRUE(broken.connected);
        EXPECT_FALSE(broken.Succeeded());
        // Steps that need what the broken one would have made fail too and
        // are listed after it.
        ASSERT_FALSE(broken.failures.empty());
        EXPECT_FALSE(broken.failures[0].step.isEmpty());
        EXPECT_TRUE(broken.failures[0].error.contains(QStringLiteral("Injected fault")));

        const PrepareReport mended = PrepareMain();
        ASSERT_TRUE(mended.Succeeded()) << Describe(mended);
        const auto catalogue = ReadCatalogue(m_db);
        ASSERT_EQ(catalogue.size(), MainTables().size());
        size_t columns = 0, defined = 0;
        for (const auto& table : catalogue)
            columns += table.columns.size();
        for (const auto& table : MainTables())
            defined += table.columns.size();
        EXPECT_EQ(columns, defined);
        EXPECT_EQ(Scalar("select count(*) from tbl_dic_qx"), "92");
        EXPECT_EQ(Scalar("select count(*) from tbl_system_zhm"), "1");
    }
}

INSTANTIATE_ON_BOTH_ENGINES(SchemoreFaultTest);
INSTANTIATE_ON_BOTH_ENGINES(SchemoreStatementFaultTest);
