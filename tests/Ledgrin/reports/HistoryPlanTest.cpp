// The statements the back office's report queries run, read on a venue with
// history: none may read a table that grows with the venue's age whole, nor
// read more on an older venue than on a younger one (a search on an index
// whose value most rows share). The statements are recorded while the
// query's own function runs, so a later change of a statement is guarded as
// it is written. SQLite is read as an installation has its file, without
// statistics, and analysed as the schema tool leaves it.

#include <DatabaseTest.h>
#include <Installation.h>
#include <QueryPlans.h>
#include <bench/VenueHistory.h>

#include <customers/MemberReports.h>
#include <reports/RevenueQueries.h>
#include <reports/SalesQueries.h>
#include <stock/StockQueries.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>

#include <platform/MessageBox.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>

namespace {

using testsupport::Engine;

const QDate kToday(2026, 1, 1);

QDateTime At(int daysFromToday, int hour)
{
    return QDateTime(kToday.addDays(daysFromToday), QTime(hour, 0));
}

// Statements that read a growing table whole, each with why.
const QStringList& Allowed()
{
    // Every report statement finds its rows through an index, but for:
    static const QStringList allowed{
        // 会员余额's total of every member's balance, which is the page's own figure.
        QStringLiteral("select coalesce(sum(fRemainMoney),0) from tbl_Member_Manage"),
    };
    return allowed;
}

using testsupport::DatabaseName;
using testsupport::PlanDatabase;
using testsupport::PlanDatabases;

// The plan guard's venue, and a younger one of the same shape, old enough
// to hold a whole month before today (a report's period).
constexpr int kYoungerDays = 36;

venuehistory::HistoryShape VenueShape(bool younger)
{
    venuehistory::HistoryShape shape = venuehistory::PlanHistory(kToday);
    if (younger)
        shape.days = kYoungerDays;
    return shape;
}

// A venue with history, and a connection to its main database (closed
// before the installation goes).
struct HistoryVenue {
    explicit HistoryVenue(Engine engine)
        : HistoryVenue(PlanDatabase{engine}, VenueShape(false))
    {
    }
    HistoryVenue(const PlanDatabase& database, const venuehistory::HistoryShape& shape)
        : installation(Setup(database, shape))
    {
        if (!installation.Available())
            return;
        EXPECT_TRUE(db.Open(installation.MainConnectionString()));
    }
    // Made once a run for each shape and statistics, and copied.
    static testsupport::InstallationSetup Setup(const PlanDatabase& database, const venuehistory::HistoryShape& shape)
    {
        testsupport::InstallationSetup setup{database.engine, 1, false};
        setup.afterMaking = testsupport::GeneratedHistory(shape, database.statistics);
        return setup;
    }
    testsupport::TemporaryInstallation installation;
    CADODatabase db;
};

// What `run` reads on a new venue of `shape`, on the main database or the
// member database; nullopt when the engine is not available here.
std::optional<testsupport::ScreenReading> ReadOnVenue(const PlanDatabase& database,
                                                      const venuehistory::HistoryShape& shape, bool memberDatabase,
                                                      const std::function<void(CADODatabase&)>& run,
                                                      const std::function<void(CADODatabase&, const venuehistory::HistoryShape&)>& prepare)
{
    HistoryVenue venue(database, shape);
    if (!venue.installation.Available())
        return std::nullopt;
    if (prepare)
        prepare(venue.db, shape);
    if (!memberDatabase)
        return testsupport::ReadScreen(venue.db, venue.installation.MainConnectionString(), [&] { run(venue.db); },
                                       Allowed());
    CADODatabase db;
    EXPECT_TRUE(db.Open(venue.installation.MemberConnectionString()));
    const auto reading = testsupport::ReadScreen(db, venue.installation.MemberConnectionString(),
                                                 [&] { run(db); }, Allowed());
    db.Close();
    return reading;
}

// Runs `run` on a younger and an older venue and fails the test on a whole
// read of a growing table on the older one, or on a statement that reads
// more there; false when the engine is not available here.
bool ExpectReadsOfAnyAge(const PlanDatabase& database, bool memberDatabase,
                         const std::function<void(CADODatabase&)>& run,
                         const std::function<void(CADODatabase&, const venuehistory::HistoryShape&)>& prepare = {})
{
    const auto younger = ReadOnVenue(database, VenueShape(true), memberDatabase, run, prepare);
    if (!younger)
        return false;
    const auto older = ReadOnVenue(database, VenueShape(false), memberDatabase, run, prepare);
    if (!older)
        return false;
    EXPECT_TRUE(older->wholeReads.empty()) << testsupport::Describe(older->wholeReads);
    const auto growing = testsupport::GrowingReads(younger->work, older->work);
    EXPECT_TRUE(growing.empty()) << testsupport::Describe(growing);
    return true;
}

struct Query {
    const char* name;
    std::function<void(CADODatabase&)> run;
    // Changes the venue before the query runs (not recorded).
    std::function<void(CADODatabase&, const venuehistory::HistoryShape&)> prepare = {};
};

// The venue's first bill, opened on the history's first day, settled in
// the period of the settled-bill queries below.
void SettleTheFirstBillInThePeriod(CADODatabase& db, const venuehistory::HistoryShape& shape)
{
    CADORecordset rs(&db);
    long changed = 0;
    rs.Execute(QStringLiteral("update tbl_jz_kdjl set dtjzsj=? where strkdh=?"),
               {At(-2, 12), venuehistory::BillNumber(kToday.addDays(-shape.days), 1)}, &changed);
    EXPECT_EQ(changed, 1);
}

const std::vector<Query>& Queries()
{
    using namespace reports;
    static const std::vector<Query> queries{
        {"RevenueSummaryByDay",
         [](CADODatabase& db) {
             RevenueSummary(db, RevenueWindows(PeriodKind::Day, kToday.addDays(-7), kToday.addDays(-1), QTime(9, 0)),
                            0, -1);
         }},
        {"RevenueSummaryByMonth",
         [](CADODatabase& db) {
             RevenueSummary(db, RevenueWindows(PeriodKind::Month, kToday.addDays(-14), kToday.addDays(-1), QTime(9, 0)),
                            1, 1);
         }},
        {"RevenueBills", [](CADODatabase& db) { RevenueBills(db, At(-2, 9), At(-1, 9), 0, 1); }},
        // Small pages, so the statements that go on from a page's last bill are read too.
        {"RevenueBillPagesBySettleTime",
         [](CADODatabase& db) {
             RevenueBillPages pages(db, At(-3, 9), At(-1, 9), 1, 1, 3);
             pages.Next();
             pages.Next();
             pages.Closing();
         }},
        // ... with a bill of the period opened as long ago as the venue is old.
        {"RevenueBillPagesBySettleTimeWithABillOpenedLongAgo",
         [](CADODatabase& db) {
             RevenueBillPages pages(db, At(-3, 9), At(-1, 9), 1, 1, 3);
             pages.Next();
             pages.Next();
             pages.Closing();
         },
         SettleTheFirstBillInThePeriod},
        {"RevenueBillsReadThroughBySettleTimeWithABillOpenedLongAgo",
         [](CADODatabase& db) {
             const RevenueBillPages pages(db, At(-3, 9), At(-1, 9), 1, 1);
             const std::unique_ptr<ReportRowStream> rows = pages.ReadThrough();
             AllRows(*rows);
         },
         SettleTheFirstBillInThePeriod},
        {"RevenueBillPagesByOpenTime",
         [](CADODatabase& db) {
             RevenueBillPages pages(db, At(-3, 9), At(-1, 9), 0, -1, 3);
             pages.Next();
             pages.Next();
         }},
        // What export and print read: the settled bills through one forward-only statement.
        {"RevenueBillsReadThroughBySettleTime",
         [](CADODatabase& db) {
             const RevenueBillPages pages(db, At(-3, 9), At(-1, 9), 1, 1);
             const std::unique_ptr<ReportRowStream> rows = pages.ReadThrough();
             AllRows(*rows);
         }},
        {"BillDetail", [](CADODatabase& db) { BillDetail(db, venuehistory::BillNumber(kToday.addDays(-2), 1)); }},
        {"AnalysisSums",
         [](CADODatabase& db) {
             SettledRevenueByKind(db, {{At(-2, 9), At(-1, 9)}, {At(-1, 9), At(0, 9)}});
             ItemSalesByPeriod(db, {{At(-2, 9), At(-1, 9)}, {At(-1, 9), At(0, 9)}}, {QStringLiteral("商品3")});
         }},
        {"SalesCommission", [](CADODatabase& db) { SalesCommission(db, At(-2, 9), At(-1, 9), 0, std::nullopt); }},
        {"SalespersonSummary", [](CADODatabase& db) { SalespersonSummary(db, At(-2, 9), At(-1, 9), 0); }},
        {"ReturnedItems", [](CADODatabase& db) { ReturnedItems(db, At(-2, 9), At(-1, 9)); }},
        {"DepartmentSummary", [](CADODatabase& db) { DepartmentSummary(db, At(-2, 9), At(-1, 9), {}); }},
        {"CompanyDepartmentSummary", [](CADODatabase& db) { CompanyDepartmentSummary(db, At(-2, 9), At(-1, 9)); }},
        {"TechnicianCommission", [](CADODatabase& db) { TechnicianCommission(db, At(-2, 9), At(-1, 9), {}); }},
        {"GoodsSummary", [](CADODatabase& db) { GoodsSummary(db, At(-2, 9), At(-1, 9), {}); }},
        {"GoodsDetail", [](CADODatabase& db) { GoodsDetail(db, At(-2, 9), At(-1, 9), {}); }},
        {"CashierRecords", [](CADODatabase& db) { CashierRecords(db, At(-2, 9), At(-1, 9), {}, 0); }},
        // Small pages, so the statements that go on within a run are read too.
        {"CashierRecordPages",
         [](CADODatabase& db) {
             CashierRecordPages pages(db, At(-2, 9), At(-1, 9), {}, 0, 3);
             pages.Next();
             pages.Next();
             pages.Closing();
         }},
        // What export and print read: the records through one forward-only statement.
        {"CashierRecordsReadThrough",
         [](CADODatabase& db) {
             const CashierRecordPages pages(db, At(-2, 9), At(-1, 9), {}, 0);
             const std::unique_ptr<ReportRowStream> rows = pages.ReadThrough();
             AllRows(*rows);
         }},
        {"StockMovements",
         [](CADODatabase& db) { stock::StockMovements(db, At(-2, 9), At(-1, 9), {}, 1, true); }},
        {"StockMovementPages",
         [](CADODatabase& db) {
             stock::StockMovementPages pages(db, At(-2, 9), At(-1, 9), {1, -1}, 1, true, 3);
             pages.Next();
             pages.Next();
             pages.Closing();
         }},
        // What export and print read: the moves through one forward-only statement.
        {"StockMovementsReadThrough",
         [](CADODatabase& db) {
             const stock::StockMovementPages pages(db, At(-2, 9), At(-1, 9), {1, -1}, 1, true);
             const std::unique_ptr<ReportRowStream> rows = pages.ReadThrough();
             AllRows(*rows);
         }},
    };
    return queries;
}

// The member reports, on the member database.
const std::vector<Query>& MemberQueries()
{
    static const std::vector<Query> queries{
        // Small pages of every grade and of one: the runs without a grade
        // and without a name, the next grade, a page read on from its last member.
        {"MemberBalancePages",
         [](CADODatabase& db) {
             for (int grade : {0, 2}) {
                 customers::MemberBalancePages pages(db, grade, 3);
                 pages.Next();
                 pages.Next();
                 pages.Closing();
             }
         }},
    };
    return queries;
}

class ReportHistoryPlanTest : public ::testing::TestWithParam<std::tuple<PlanDatabase, size_t>> {};

TEST_P(ReportHistoryPlanTest, QueryReadsNoGrowingTableWhole)
{
    const auto [database, index] = GetParam();
    if (!ExpectReadsOfAnyAge(database, false, Queries()[index].run, Queries()[index].prepare))
        GTEST_SKIP() << "engine not available";
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<PlanDatabase, size_t>>& info)
{
    return DatabaseName(std::get<0>(info.param)) + "_" + Queries()[std::get<1>(info.param)].name;
}

INSTANTIATE_TEST_SUITE_P(Queries, ReportHistoryPlanTest,
                         ::testing::Combine(::testing::ValuesIn(PlanDatabases()),
                                            ::testing::Range(size_t(0), Queries().size())),
                         CaseName);

class MemberReportHistoryPlanTest : public ::testing::TestWithParam<std::tuple<PlanDatabase, size_t>> {};

TEST_P(MemberReportHistoryPlanTest, QueryReadsNoGrowingTableWhole)
{
    const auto [database, index] = GetParam();
    if (!ExpectReadsOfAnyAge(database, true, MemberQueries()[index].run))
        GTEST_SKIP() << "engine not available";
}

INSTANTIATE_TEST_SUITE_P(Queries, MemberReportHistoryPlanTest,
                         ::testing::Combine(::testing::ValuesIn(PlanDatabases()),
                                            ::testing::Range(size_t(0), MemberQueries().size())),
                         [](const ::testing::TestParamInfo<std::tuple<PlanDatabase, size_t>>& info) {
                             return DatabaseName(std::get<0>(info.param)) + "_"
                                 + MemberQueries()[std::get<1>(info.param)].name;
                         });

// The guard itself: quiet while the indexes serve, a whole read as soon as
// one is gone, also behind an alias, and silent on an allowed statement.
class PlanGuardTest : public ::testing::TestWithParam<Engine> {};

TEST_P(PlanGuardTest, SeesAWholeReadOnceTheIndexIsGone)
{
    HistoryVenue venue(GetParam());
    if (!venue.installation.Available())
        GTEST_SKIP() << "engine not available";
    CADODatabase& db = venue.db;
    std::vector<testsupport::RecordedStatement> statements;
    {
        testsupport::StatementRecording recording;
        reports::BillDetail(db, venuehistory::BillNumber(kToday.addDays(-2), 1));
        statements = recording.Distinct();
    }
    statements.push_back({QStringLiteral("select b.strkdh, b.fjg from tbl_jz_kdjl k, tbl_jz_bkxfb b "
                                         "where b.strkdh=k.strkdh and k.strkdh=?"),
                          {venuehistory::BillNumber(kToday.addDays(-2), 2)}});
    EXPECT_TRUE(testsupport::FullReads(db, statements).empty()) << testsupport::Describe(testsupport::FullReads(db, statements));

    std::unique_ptr<CADORecordset>(db.Query(QStringLiteral("drop index IX_tbl_jz_bkxfb_strkdh")));
    const auto reads = testsupport::FullReads(db, statements);
    ASSERT_EQ(reads.size(), statements.size()) << testsupport::Describe(reads);
    for (const auto& read : reads)
        EXPECT_EQ(read.table, QStringLiteral("tbl_jz_bkxfb"));
    EXPECT_EQ(testsupport::FullReads(db, statements, {statements.front().sql}).size(), statements.size() - 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, PlanGuardTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         testsupport::EngineParamName);

// The guard's judgement of what a statement read on a younger and an
// older venue (14,400 and 24,000 lines; 3,600 and 6,000 payments; 180 and
// 300 reservations): a read that keeps its reads per row of history is a
// walk of the history, whatever its share, once it grows by more than a
// fuller bill or day does; growth beyond that is weighed against each row
// the history holds more, each venue counting the lesser of its plan's
// reading and the one through its indexes.
struct GrowthCase {
    const char* name;
    testsupport::StatementWork younger;
    testsupport::StatementWork older;
    bool reported;
};

void PrintTo(const GrowthCase& growth, std::ostream* out)
{
    *out << growth.name;
}

testsupport::StatementWork Reading(qint64 work, const char* plan, qint64 indexedWork, const char* indexedPlan,
                                   qint64 history)
{
    return {QStringLiteral("select ..."), work, QString::fromLatin1(plan), indexedWork, QString::fromLatin1(indexedPlan),
            history};
}

const char* const kScan = "Seq Scan tbl_jz_bkxfb";
const char* const kByItem = "Index Scan tbl_jz_bkxfb ix_tbl_jz_bkxfb_strxfxmname_dtjlsj_fjg_fsm";
const char* const kByTime = "Index Scan tbl_jz_bkxfb ix_tbl_jz_bkxfb_dtjlsj";
const char* const kByBill = "Index Scan tbl_jz_bkxfb ix_tbl_jz_bkxfb_strkdh";

class GrowthJudgementTest : public ::testing::TestWithParam<GrowthCase> {};

TEST_P(GrowthJudgementTest, ReportsAReadThatGrowsWithTheHistory)
{
    const GrowthCase& growth = GetParam();
    const auto growing = testsupport::GrowingReads({growth.younger}, {growth.older});
    EXPECT_EQ(growing.size(), growth.reported ? 1u : 0u) << testsupport::Describe(growing);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GrowthJudgementTest,
    ::testing::Values(
        // Every rent line of the history through the item's index on the
        // older venue, a scan on the younger one, which reads more.
        GrowthCase{"scanYoungerItemWalkOlder", Reading(14400, kScan, 3600, kByItem, 14400),
                   Reading(6000, kByItem, 6000, kByItem, 24000), true},
        GrowthCase{"itemWalkOnBoth", Reading(3600, kByItem, 3600, kByItem, 14400),
                   Reading(6000, kByItem, 6000, kByItem, 24000), true},
        // Every line of one of 20 goods (3.75 % of the lines): a small
        // share, still a part of every line added.
        GrowthCase{"smallItemWalkOnBoth", Reading(540, kByItem, 540, kByItem, 14400),
                   Reading(900, kByItem, 900, kByItem, 24000), true},
        // ... under a day's lines read at any age.
        GrowthCase{"smallItemWalkBesideADay", Reading(940, kByItem, 940, kByItem, 14400),
                   Reading(1300, kByItem, 1300, kByItem, 24000), true},
        // A day's lines: through the time's index at any age, or scanned
        // on the younger venue only.
        GrowthCase{"dayByTimeOnBoth", Reading(400, kByTime, 400, kByTime, 14400),
                   Reading(400, kByTime, 400, kByTime, 24000), false},
        GrowthCase{"dayALittleMoreOnTheOlder", Reading(400, kByTime, 400, kByTime, 14400),
                   Reading(420, kByTime, 420, kByTime, 24000), false},
        // A day 30 % fuller grows by less than half as much as the history
        // (67 %); a walk beside a day's lines grows by more (38 %, above).
        GrowthCase{"dayThirtyPercentFuller", Reading(400, kByTime, 400, kByTime, 14400),
                   Reading(520, kByTime, 520, kByTime, 24000), false},
        // A bill's few lines, one or two more on the older venue: no growth
        // the venue's age explains, however it compares per row.
        GrowthCase{"billOneLineThenTwo", Reading(1, kByBill, 1, kByBill, 14400), Reading(2, kByBill, 2, kByBill, 24000),
                   false},
        GrowthCase{"billThreeLinesThenFour", Reading(3, kByBill, 3, kByBill, 14400),
                   Reading(4, kByBill, 4, kByBill, 24000), false},
        GrowthCase{"billFiveLinesThenSeven", Reading(5, kByBill, 5, kByBill, 14400),
                   Reading(7, kByBill, 7, kByBill, 24000), false},
        // A walk of a share of the history as small as the guard tells:
        // kHistoryWalkLeastRows rows more, and just below that.
        GrowthCase{"walkAtTheLeastGrowth", Reading(75, kByItem, 75, kByItem, 14400),
                   Reading(125, kByItem, 125, kByItem, 24000), true},
        GrowthCase{"walkBelowTheLeastGrowth", Reading(72, kByItem, 72, kByItem, 14400),
                   Reading(120, kByItem, 120, kByItem, 24000), false},
        GrowthCase{"dayScannedYounger", Reading(14400, kScan, 400, kByTime, 14400),
                   Reading(400, kByTime, 400, kByTime, 24000), false},
        // A page of payments on the younger venue, the period's day on the
        // older one: no read of the history.
        GrowthCase{"pageThenDay",
                   Reading(3, "Limit(Index Scan tbl_jz_skjl pk_tbl_jz_skjl)", 3,
                           "Limit(Index Scan tbl_jz_skjl pk_tbl_jz_skjl)", 3600),
                   Reading(101, "Limit(Sort(Index Scan tbl_jz_skjl ix_tbl_jz_skjl_dtjzsj))", 101,
                           "Limit(Sort(Index Scan tbl_jz_skjl ix_tbl_jz_skjl_dtjzsj))", 6000),
                   false},
        // Every reservation, where no index serves: 120 rows more, below
        // any fixed count of rows.
        GrowthCase{"smallTableWalked", Reading(180, "Seq Scan tbl_yd_ydb", 180, "Seq Scan tbl_yd_ydb", 180),
                   Reading(300, "Seq Scan tbl_yd_ydb", 300, "Seq Scan tbl_yd_ydb", 300), true},
        // A small table of returned lines scanned at both ages, its day
        // read through the time's index when scans are left out.
        GrowthCase{"smallTableScannedDayIndexed",
                   Reading(111, "Sort(Seq Scan tbl_jz_xfthlb)", 3, "Index Scan tbl_jz_xfthlb ix_tbl_jz_xfthlb_dtjlsj",
                           111),
                   Reading(186, "Sort(Seq Scan tbl_jz_xfthlb)", 3, "Index Scan tbl_jz_xfthlb ix_tbl_jz_xfthlb_dtjlsj",
                           186),
                   false},
        // A table that does not grow with the venue's age is no history.
        GrowthCase{"sameMembers", Reading(1000, "Seq Scan tbl_member_manage", 1000, "", 1000),
                   Reading(1000, "Seq Scan tbl_member_manage", 1000, "", 1000), false}),
    [](const ::testing::TestParamInfo<GrowthCase>& info) { return std::string(info.param.name); });

} // namespace
