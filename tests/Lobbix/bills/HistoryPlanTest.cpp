// The statements the front desk's per-day and per-bill screens run, read on
// a venue with history: none may read a table that grows with the venue's
// age whole. The statements are recorded while the screen's own function
// runs, so a later change of a statement is guarded as it is written.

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

#include <QApplication>

#include <functional>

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

// A guest-room venue with the plan guard's history, made once a run and
// copied for each test.
testsupport::InstallationSetup HistorySetup(Engine engine)
{
    testsupport::InstallationSetup setup{engine, 1, false};
    setup.afterMaking = testsupport::GeneratedHistory(venuehistory::PlanHistory(kToday));
    return setup;
}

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
        {"CashierPayments",
         [](FrontDeskInstallation& desk) { bills::CashierPayments(*desk.Db(), At(-2, 9), At(-1, 9), 1, {}); }},
        {"OnAccountBills",
         [](FrontDeskInstallation& desk) { bills::OnAccountBills(*desk.Db(), At(-2, 9), At(-1, 9), 1, {}); }},
        {"InHouseGuests",
         [](FrontDeskInstallation& desk) { bills::GuestStays(*desk.Db(), 1, 0, {}, {}, {}); }},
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

class HistoryPlanTest : public ::testing::TestWithParam<std::tuple<Engine, size_t>> {};

TEST_P(HistoryPlanTest, ScreenReadsNoGrowingTableWhole)
{
    const auto [engine, index] = GetParam();
    FrontDeskInstallation desk;
    if (!desk.Make(HistorySetup(engine), At(0, 10)))
        GTEST_SKIP() << "engine not available";
    desk.App().m_nVenueKind = 1;
    desk.App().m_strShiftStart = QStringLiteral("09:00:00");

    const auto reads = testsupport::WholeReadsOf(*desk.Db(), [&] { Screens()[index].run(desk); }, Allowed());
    EXPECT_TRUE(reads.empty()) << testsupport::Describe(reads);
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
    if (!desk.Make(HistorySetup(GetParam()), At(0, 10)))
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

std::string CaseName(const ::testing::TestParamInfo<std::tuple<Engine, size_t>>& info)
{
    return testsupport::EngineName(std::get<0>(info.param)) + "_" + Screens()[std::get<1>(info.param)].name;
}

INSTANTIATE_TEST_SUITE_P(Screens, HistoryPlanTest,
                         ::testing::Combine(::testing::ValuesIn(testsupport::AllEngines()),
                                            ::testing::Range(size_t(0), Screens().size())),
                         CaseName);

} // namespace
