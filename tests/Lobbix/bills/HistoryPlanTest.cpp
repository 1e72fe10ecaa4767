// The statements the front desk's per-day and per-bill screens run, read on
// a venue with history: none may read a table that grows with the venue's
// age whole, nor read more on an older venue than on a younger one (a
// search on an index whose value most rows share). The statements are
// recorded while the screen's own function runs, so a later change of a
// statement is guarded as it is written. SQLite is read as an installation
// has its file, without statistics, and analysed as the schema tool leaves it.

#include "../FrontDeskInstallation.h"

#include <QueryPlans.h>
#include <bench/VenueHistory.h>

#include <bills/FrontDeskQueries.h>
#include <board/LobbixView.h>
#include <board/TileListCtrl.h>
#include <rooms/NightAudit.h>
#include <rooms/RoomCheckoutBill.h>
#include <rooms/RoomReports.h>
#include <rooms/RoomStates.h>
#include <rooms/RoomStayTimes.h>

#include <Varnik/QueryResult.h>

#include <QApplication>

#include <functional>
#include <optional>
#include <ostream>

namespace {

using testsupport::Engine;

const QDate kToday(2026, 1, 1);

// Statements that read a growing table whole by their nature, each with why.
const QStringList& Allowed()
{
    static const QStringList allowed{
        // 客人查询 lists the guests in house: the state flag is no index (on
        // SQLite it would be taken for the bill-number look-ups too).
        QStringLiteral("SELECT * FROM tbl_jz_kdbhsyb where nztbz=? and nxtlbIndex=? order by nkdbhsysy"),
    };
    return allowed;
}

// A list's rows, let go as they come.
class DroppedRows : public varnik::ResultRows {
public:
    void Add(platform::TextRow) override {}
    void FirstPageRead() override {}
};

struct Screen {
    const char* name;
    std::function<void(FrontDeskInstallation&)> run;
};

QDateTime At(int daysFromToday, int hour)
{
    return QDateTime(kToday.addDays(daysFromToday), QTime(hour, 0));
}

const std::vector<Screen>& Screens()
{
    static const std::vector<Screen> screens{
        {"RoomDailyReport",
         [](FrontDeskInstallation& desk) { bills::DailyReport(*desk.Db(), 1, At(-2, 9), At(-1, 9), 5); }},
        {"GuestStatistics",
         [](FrontDeskInstallation& desk) { roomreport::GuestStatistics(*desk.Db(), 1, At(-2, 0), At(-1, 0), 1, {}); }},
        {"ExpectedDepartures",
         [](FrontDeskInstallation& desk) { roomreport::ExpectedDepartures(*desk.Db(), 1, At(0, 10)); }},
        {"Occupancy", [](FrontDeskInstallation& desk) { roomreport::Occupancy(*desk.Db(), 1, At(-2, 9), At(-1, 9), 5); }},
        {"NightAudit",
         [](FrontDeskInstallation& desk) {
             NightAuditInput input;
             input.venueKind = 1;
             input.dayTimes = roomstay::ReadDayTimes(QStringLiteral("09:00:00"), QStringLiteral("12:00:00"));
             input.account = 1;
             input.operatorName = QStringLiteral("admin");
             // The night after the guests' first: every room's second day is posted.
             input.now = [] { return At(1, 3); };
             nightaudit::PostRoomRent(*desk.Db(), input);
         }},
        {"CheckoutLoad",
         [](FrontDeskInstallation& desk) {
             RoomCheckoutLoadSettings settings;
             settings.venueKind = 1;
             settings.operatorName = QStringLiteral("admin");
             settings.askOvertime = [] { return false; };
             RoomCheckoutBill bill;
             const QString number = roomcheckout::OccupiedBillOf(*desk.Db(), venuehistory::RoomName(0), 1);
             roomcheckout::LoadBill(*desk.Db(), number, At(0, 10), settings, bill);
         }},
        {"SettledBills", [](FrontDeskInstallation& desk) { bills::SettledBills(*desk.Db(), At(-2, 9), At(-1, 9), 1); }},
        {"BillQuery", [](FrontDeskInstallation& desk) { bills::BillQuery(*desk.Db(), At(-2, 9), At(-1, 9), 1); }},
        // The list of a week a page at a time, and its first page with the
        // rest after it. A page much smaller than the period is where
        // PostgreSQL would walk every bill number from the oldest.
        {"BillQueryPages",
         [](FrontDeskInstallation& desk) {
             const auto page = bills::BillQueryFirstPage(*desk.Db(), At(-8, 9), At(-1, 9), 1, 40);
             ASSERT_FALSE(page.empty());
             bills::BillQueryRest(*desk.Db(), At(-8, 9), At(-1, 9), 1, page.back().front(), [](QStringList&&) {});
             bills::BillQueryPages pages(At(-8, 9), At(-1, 9), 1);
             pages.Next(*desk.Db(), 40);
             pages.Next(*desk.Db(), 40);
         }},
        {"CashierPayments",
         [](FrontDeskInstallation& desk) { bills::CashierPayments(*desk.Db(), At(-2, 9), At(-1, 9), 1, {}); }},
        {"OnAccountBills",
         [](FrontDeskInstallation& desk) { bills::OnAccountBills(*desk.Db(), At(-2, 9), At(-1, 9), 1, {}); }},
        {"InHouseGuests",
         [](FrontDeskInstallation& desk) { bills::GuestStays(*desk.Db(), 1, 0, {}, {}, {}); }},
        {"SettledBillsResult",
         [](FrontDeskInstallation& desk) {
             // A small first page, so the rest behind it is read too.
             DroppedRows rows;
             bills::ReadSettledBills(*desk.Db(), At(-2, 9), At(-1, 9), 1, 20, rows);
         }},
        {"RoomStates",
         [](FrontDeskInstallation& desk) {
             for (int room = 1; room <= 3; ++room) {
                 roomstate::PictureCode(*desk.Db(), 1, room, At(0, 10));
                 roomstate::StateAt(*desk.Db(), 1, room, At(0, 10));
             }
         }},
        {"BoardRefreshAndPaint",
         [](FrontDeskInstallation& desk) {
             CLobbixView view;
             view.resize(1280, 720);
             view.show();
             view.OnRefresh();
             QApplication::processEvents();
             view.TileList()->viewport()->grab();
         }},
    };
    return screens;
}

using testsupport::DatabaseName;
using testsupport::PlanDatabase;
using testsupport::PlanDatabases;

bool Available(const PlanDatabase& database)
{
    return database.engine == Engine::SQLite || !testsupport::PostgresServer().isEmpty();
}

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

// A front desk on a new venue of `shape` with the statistics `database`
// says; false when the engine is not available here (a failure to make it
// has then failed the test).
bool MakeVenue(FrontDeskInstallation& desk, const PlanDatabase& database, const venuehistory::HistoryShape& shape)
{
    // Made once a run for each shape and statistics, and copied.
    testsupport::InstallationSetup setup{database.engine, 1, false};
    setup.afterMaking = testsupport::GeneratedHistory(shape, database.statistics);
    if (!desk.Make(setup, At(0, 10)))
        return false;
    desk.App().m_nVenueKind = 1;
    desk.App().m_strShiftStart = QStringLiteral("09:00:00");
    return true;
}

// What `run` reads on a new venue of `shape`; nullopt when the venue
// could not be made.
std::optional<testsupport::ScreenReading> ReadOnVenue(const PlanDatabase& database,
                                                      const venuehistory::HistoryShape& shape,
                                                      const std::function<void(FrontDeskInstallation&)>& run)
{
    FrontDeskInstallation desk;
    if (!MakeVenue(desk, database, shape))
        return std::nullopt;
    return testsupport::ReadScreen(*desk.Db(), desk.MainConnectionString(), [&] { run(desk); }, Allowed());
}

class HistoryPlanTest : public ::testing::TestWithParam<std::tuple<PlanDatabase, size_t>> {};

TEST_P(HistoryPlanTest, ScreenReadsNoGrowingTableWhole)
{
    const auto [database, index] = GetParam();
    if (!Available(database))
        GTEST_SKIP() << "engine not available";
    const auto younger = ReadOnVenue(database, VenueShape(true), Screens()[index].run);
    const auto older = ReadOnVenue(database, VenueShape(false), Screens()[index].run);
    ASSERT_TRUE(younger && older);
    EXPECT_TRUE(older->wholeReads.empty()) << testsupport::Describe(older->wholeReads);
    const auto growing = testsupport::GrowingReads(younger->work, older->work);
    EXPECT_TRUE(growing.empty()) << testsupport::Describe(growing);
}

// The guard itself: a statement no index serves is reported on either
// engine, one an index serves is not, and on PostgreSQL it reads the plan
// the planner picks: a look-up an index could serve but which the planner
// answers with a whole read of the stays is reported there (SQLite searches
// the index for it).
class HistoryPlanGuardTest : public ::testing::TestWithParam<Engine> {};

TEST_P(HistoryPlanGuardTest, ReportsWholeReadsAndOnlyThem)
{
    FrontDeskInstallation desk;
    if (!MakeVenue(desk, PlanDatabase{GetParam()}, venuehistory::PlanHistory(kToday)))
        GTEST_SKIP() << "engine not available";
    const auto statement = [](const char* sql, QVariantList params) {
        return testsupport::RecordedStatement{QString::fromLatin1(sql), std::move(params)};
    };
    const auto reads = testsupport::FullReads(
        *desk.Db(),
        {statement("select strkdh from tbl_jz_bkxfb where fjg>? order by nxfjlsy", {100.0}),
         statement("select tbl_jz_kdjl.strkdh from tbl_jz_kdjl join tbl_jz_kdbhsyb "
                   "on tbl_jz_kdbhsyb.strname=tbl_jz_kdjl.strkdh where tbl_jz_kdjl.dtjzsj>=? and tbl_jz_kdjl.dtjzsj<?",
                   {At(-2, 9), At(-1, 9)}),
         statement("select strkdh, sum(fjg*fsm) from tbl_jz_bkxfb where dtjlsj>=? and dtjlsj<? group by strkdh",
                   {At(-2, 9), At(-1, 9)}),
         // The board's open stays: on PostgreSQL through the index of open stays only.
         statement("select nbhIndex, strkdh from tbl_jz_kdbhsyb where nztbz=0 and strkdh in "
                   "(select strkdh from tbl_base_bhsz where nxtlbIndex=? and nbhzt=?) order by nkdbhsysy",
                   {1, 1}),
         // The room daily report's former look-up of the stays of a day's bills.
         statement("select strkdh, strbhname from tbl_jz_kdbhsyb where nxtlbIndex=? and strkdh in "
                   "(select strkdh from tbl_jz_bkxfb where dtjlsj>=? and dtjlsj<? and nxtlbIndex=?)",
                   {1, At(-2, 9), At(-1, 9), 1})});
    QStringList found;
    for (const testsupport::FullRead& read : reads)
        found << read.table;
    QStringList expected{QStringLiteral("tbl_jz_bkxfb"), QStringLiteral("tbl_jz_kdbhsyb")};
    if (GetParam() == Engine::PostgreSQL)
        expected << QStringLiteral("tbl_jz_kdbhsyb");
    EXPECT_EQ(found, expected) << testsupport::Describe(reads);
}

INSTANTIATE_TEST_SUITE_P(Engines, HistoryPlanGuardTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

// The guard itself, on what statements read: a room's rent looked up by the
// bill and the item's name, as the night audit and the checkout's load once
// did, searches the item's index on SQLite without statistics and reads
// every rent line of the history, which the guard reports; with statistics
// either engine takes the bill's index for it. Every line of one of the
// goods, a small share of the lines, is read through the item's index on
// every database and reported as well. The bill's lines looked up by the
// bill alone read as much at any age on every database.
class HistoryPlanGrowthGuardTest : public ::testing::TestWithParam<PlanDatabase> {};

TEST_P(HistoryPlanGrowthGuardTest, ReportsASearchThatReadsTheHistory)
{
    const PlanDatabase database = GetParam();
    if (!Available(database))
        GTEST_SKIP() << "engine not available";
    const QString byItem[] = {
        QStringLiteral("select strkdh, strbhname, dtjlsj from tbl_jz_bkxfb where strkdh=? and strbhname=? "
                       "and strxfxmname=?"),
        QStringLiteral("select strbhname, dtjlsj from tbl_jz_bkxfb where strkdh=? and strxfxmname=?"),
    };
    const QString everyLineOfAGood = QStringLiteral("select strkdh, dtjlsj from tbl_jz_bkxfb where strxfxmname=?");
    const auto work = [&](bool younger) -> std::optional<std::vector<testsupport::StatementWork>> {
        const venuehistory::HistoryShape shape = VenueShape(younger);
        FrontDeskInstallation desk;
        if (!MakeVenue(desk, database, shape))
            return std::nullopt;
        const QString bill = venuehistory::OpenBillNumber(shape, 0);
        const QString room = venuehistory::RoomName(0);
        const QString rent = QStringLiteral("房费");
        return testsupport::MeasureWork(
            desk.MainConnectionString(),
            {{byItem[0], {bill, room, rent}},
             {byItem[1], {bill, rent}},
             {QStringLiteral("select strkdh, strbhname, dtjlsj, strxfxmname from tbl_jz_bkxfb where strkdh=? "
                             "and strbhname=?"),
              {bill, room}},
             {QStringLiteral("select strbhname, dtjlsj, strxfxmname from tbl_jz_bkxfb where strkdh=?"), {bill}},
             {everyLineOfAGood, {QStringLiteral("商品3")}}});
    };
    const auto younger = work(true);
    const auto older = work(false);
    ASSERT_TRUE(younger && older);
    ASSERT_EQ(older->size(), 5u);
    const auto growing = testsupport::GrowingReads(*younger, *older);
    QStringList found;
    for (const testsupport::GrowingRead& read : growing)
        found << read.sql;
    const bool withoutStatistics =
        database.engine == Engine::SQLite && database.statistics == venuehistory::SqliteStatistics::None;
    const QStringList expected = withoutStatistics ? QStringList{byItem[0], byItem[1], everyLineOfAGood}
                                                   : QStringList{everyLineOfAGood};
    EXPECT_EQ(found, expected) << testsupport::Describe(growing);
}

INSTANTIATE_TEST_SUITE_P(Databases, HistoryPlanGrowthGuardTest, ::testing::ValuesIn(PlanDatabases()),
                         [](const auto& info) { return DatabaseName(info.param); });

std::string CaseName(const ::testing::TestParamInfo<std::tuple<PlanDatabase, size_t>>& info)
{
    return DatabaseName(std::get<0>(info.param)) + "_" + Screens()[std::get<1>(info.param)].name;
}

INSTANTIATE_TEST_SUITE_P(Screens, HistoryPlanTest,
                         ::testing::Combine(::testing::ValuesIn(PlanDatabases()),
                                            ::testing::Range(size_t(0), Screens().size())),
                         CaseName);

} // namespace
