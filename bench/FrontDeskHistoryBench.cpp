// The front desk's per-day screens on a venue's generated history
// (VenueHistory.h: 300 bills a day, 5 lines, one stay and one payment
// each, 500 rooms all occupied today) of one month, one year and five
// years: room daily report, night audit posting rent for every occupied room, expected
// departures, guest statistics, settled-bill list of one day, and 账单查询's
// first page of a day, a week and a month. (The board
// is BoardRefreshBench's, the checkout CheckoutBench's, the member list
// MemberListBench's.) Each screen runs through its own function beside its
// fair bare baseline (BareReplay.h: the same statements, each prepared once
// through the engine's C API, every cell read into a text, on the same
// shipped schema). Prints per screen and age the ratio to the baseline
// (budget 1.5) and to the first age (budget 2 for the per-day screens).
//
//   FrontDeskHistoryBench [benchmark options]
//
// SUITE_BENCH_AGES: the ages in days (default "30,365,1826"); SUITE_BENCH_ROOMS:
// rooms (default 500); SUITE_BENCH_BILLS: bills a day (default 300); SUITE_BENCH_HISTORY: a folder that keeps the
// generated SQLite databases between runs (default: a new temporary folder).
// PostgreSQL runs too when SUITE_BENCH_PG holds a server's connection text
// ("Provider=PostgreSQL;Data Source=127.0.0.1:5432;User ID=...;Password=...",
// as tools/pg-test-cluster.sh writes it).

#include "FrontDeskHistory.h"

#include <bills/FrontDeskQueries.h>
#include <rooms/NightAudit.h>
#include <rooms/RoomReportControls.h>
#include <rooms/RoomReports.h>
#include <rooms/RoomStayTimes.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace frontdeskhistory;

// Takes back the rent the night audit posted (every room's second day,
// stamped today), so every run audits the same night; before the first run
// too, in case a run was cut short.
void TakeBackRent()
{
    std::unique_ptr<CADORecordset> rs(Desk::Instance().Db().Query(
        QStringLiteral("delete from tbl_jz_bkxfb where strxfxmname=? and dtjlsj>=?"), {QStringLiteral("房费"), At(0, 0)}));
}

// The first page of 账单查询 over the `days` business days before today.
void BillQueryOfDays(int days)
{
    benchmark::DoNotOptimize(
        bills::BillQueryFirstPage(Desk::Instance().Db(), At(-1 - days, 9), At(-1, 9), 1, roomreport::kListPage));
}

const std::vector<Screen>& Screens()
{
    static const std::vector<Screen> screens{
        {"room daily report", true,
         [](const Venue&) { benchmark::DoNotOptimize(bills::DailyReport(Desk::Instance().Db(), 1, At(-2, 9), At(-1, 9), 5)); }},
        {"night audit", true,
         [](const Venue&) {
             NightAuditInput input;
             input.venueKind = 1;
             input.dayTimes = roomstay::ReadDayTimes(QStringLiteral("09:00:00"), QStringLiteral("12:00:00"));
             input.account = 1;
             input.operatorName = QStringLiteral("admin");
             // The night after the guests' first: every occupied room's
             // second day of rent is posted.
             input.now = [] { return At(1, 3); };
             benchmark::DoNotOptimize(nightaudit::PostRoomRent(Desk::Instance().Db(), input));
         },
         {}, [](const Venue&) { TakeBackRent(); }, TakeBackRent},
        {"expected departures", true,
         [](const Venue&) { benchmark::DoNotOptimize(roomreport::ExpectedDepartures(Desk::Instance().Db(), 1, At(0, 10))); }},
        {"guest statistics", true,
         [](const Venue&) {
             benchmark::DoNotOptimize(roomreport::GuestStatistics(Desk::Instance().Db(), 1, At(-2, 0), At(-1, 0), 1, {}));
         }},
        {"settled bills of a day", true,
         [](const Venue&) { benchmark::DoNotOptimize(bills::SettledBills(Desk::Instance().Db(), At(-2, 9), At(-1, 9), 1)); }},
        // 账单查询 as 查询 shows it: the first page of the period's bills.
        {"bill query of a day", true, [](const Venue&) { BillQueryOfDays(1); }},
        {"bill query of a week", true, [](const Venue&) { BillQueryOfDays(7); }},
        {"bill query of a month", true, [](const Venue&) { BillQueryOfDays(30); }},
    };
    return screens;
}

} // namespace

int main(int argc, char** argv)
{
    BenchPlan plan;
    plan.pgPrefix = QStringLiteral("frontdesk_");
    return RunHistoryBenches(argc, argv, plan, Screens());
}
