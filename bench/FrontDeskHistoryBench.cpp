// The front desk's per-day and per-bill screens on a venue's generated
// history (VenueHistory.h: 300 bills a day, 5 lines, one stay and one
// payment each, 500 rooms all occupied today) of one month, one year and
// five years: room daily report, night audit over every occupied room,
// expected departures, guest statistics, settled-bill list of one day,
// checkout load of one bill, board refresh and repaint (also at 5,000 rooms
// with the longest history). Each screen runs through its own function
// beside its fair bare baseline (BareReplay.h: the same statements, each
// prepared once through the engine's C API, every cell read into a text,
// on the same shipped schema). Prints per screen and age the ratio to the
// baseline (budget 1.5) and to the first age (budget 2 for the per-day and
// per-bill screens).
//
//   FrontDeskHistoryBench [benchmark options]
//
// SUITE_BENCH_AGES: the ages in days (default "30,365,1826"); SUITE_BENCH_ROOMS:
// rooms (default 500); SUITE_BENCH_BIG_BOARD: rooms of the big board (default
// 5000; 0 leaves it out); SUITE_BENCH_HISTORY: a folder that keeps the
// generated SQLite databases between runs (default: a new temporary folder).
// PostgreSQL runs too when SUITE_BENCH_PG holds a server's connection text
// ("Provider=PostgreSQL;Data Source=127.0.0.1:5432;User ID=...;Password=...",
// as tools/pg-test-cluster.sh writes it).

#include "BareReplay.h"
#include "HistoryBench.h"

#include <bills/FrontDeskQueries.h>
#include <board/LobbixView.h>
#include <board/TileListCtrl.h>
#include <common/AppContext.h>
#include <common/LobbixApp.h>
#include <rooms/NightAudit.h>
#include <rooms/RoomCheckoutBill.h>
#include <rooms/RoomReports.h>
#include <rooms/RoomStayTimes.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/ConnectionString.h>
#include <Tablor/ServerClock.h>
#include <Varnik/Global.h>

#include <platform/DateTime.h>
#include <platform/MessageBox.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>

namespace {

using venuehistory::HistoryShape;
using venuehistory::Statement;

const QDate kToday(2026, 1, 1);

QDateTime At(int daysFromToday, int hour)
{
    return QDateTime(kToday.addDays(daysFromToday), QTime(hour, 0));
}

using Venue = venuehistory::BenchVenue;

// The venue the front desk's contexts are open on.
class Desk {
public:
    static Desk& Instance()
    {
        static Desk desk;
        return desk;
    }
    bool Use(const Venue& venue)
    {
        if (m_current == venue.main)
            return true;
        if (g_mainGlobal.InitGlobal(venue.main) != 1 || g_memberGlobal.InitGlobal(venue.member) != 1)
            return false;
        g_mainGlobal.m_nzhindex = 1;
        m_app = std::make_unique<CLobbixApp>();
        m_app->m_nVenueKind = venuehistory::kVenueKind;
        m_app->m_strShiftStart = QStringLiteral("09:00:00");
        m_app->m_pMainDatabase = g_mainGlobal.GetConnection();
        SetCurrentLobbixApp(m_app.get());
        m_current = venue.main;
        return true;
    }
    void Close()
    {
        SetCurrentLobbixApp(nullptr);
        m_app.reset();
        g_mainGlobal.GetConnection()->Close();
        g_memberGlobal.GetConnection()->Close();
    }
    CADODatabase& Db() { return *g_mainGlobal.GetConnection(); }

private:
    QString m_current;
    std::unique_ptr<CLobbixApp> m_app;
};

struct Screen {
    const char* name;
    bool perDayOrBill;  // held to the age budget
    bool bigBoard;      // also run on the big board
    std::function<void(const Venue&)> run;
    std::function<void()> undo = {}; // puts back what one run wrote (outside the timing)
};

// Lines posted by the night audit are taken back after each run, so every
// run audits the same night.
qint64 g_linesBefore = 0;

qint64 LastLine()
{
    std::unique_ptr<CADORecordset> rs(Desk::Instance().Db().Query(QStringLiteral("select max(nxfjlsy) from tbl_jz_bkxfb")));
    return rs && !rs->IsEOF() ? rs->FieldInt(0) : 0;
}

std::unique_ptr<CLobbixView>& Board()
{
    static std::unique_ptr<CLobbixView> view;
    return view;
}

const std::vector<Screen>& Screens()
{
    static const std::vector<Screen> screens{
        {"room daily report", true, false,
         [](const Venue&) { benchmark::DoNotOptimize(bills::DailyReport(Desk::Instance().Db(), 1, At(-2, 9), At(-1, 9), 5)); }},
        {"night audit", true, false,
         [](const Venue&) {
             NightAuditInput input;
             input.venueKind = 1;
             input.dayTimes = roomstay::ReadDayTimes(QStringLiteral("09:00:00"), QStringLiteral("12:00:00"));
             input.account = 1;
             input.operatorName = QStringLiteral("admin");
             input.now = [] { return At(0, 3); };
             benchmark::DoNotOptimize(nightaudit::PostRoomRent(Desk::Instance().Db(), input));
         },
         [] {
             std::unique_ptr<CADORecordset> rs(Desk::Instance().Db().Query(
                 QStringLiteral("delete from tbl_jz_bkxfb where nxfjlsy>?"), {g_linesBefore}));
         }},
        {"expected departures", true, false,
         [](const Venue&) { benchmark::DoNotOptimize(roomreport::ExpectedDepartures(Desk::Instance().Db(), 1, At(0, 10))); }},
        {"guest statistics", true, false,
         [](const Venue&) {
             benchmark::DoNotOptimize(roomreport::GuestStatistics(Desk::Instance().Db(), 1, At(-2, 0), At(-1, 0), 1, {}));
         }},
        {"settled bills of a day", true, false,
         [](const Venue&) { benchmark::DoNotOptimize(bills::SettledBills(Desk::Instance().Db(), At(-2, 9), At(-1, 9), 1)); }},
        {"checkout load", true, false,
         [](const Venue& venue) {
             RoomCheckoutLoadSettings settings;
             settings.venueKind = 1;
             settings.operatorName = QStringLiteral("admin");
             settings.askOvertime = [] { return false; };
             RoomCheckoutBill bill;
             roomcheckout::LoadBill(Desk::Instance().Db(), venuehistory::OpenBillNumber(venue.shape, 0), At(0, 10),
                                    settings, bill);
             benchmark::DoNotOptimize(bill);
         }},
        {"board refresh", true, true, [](const Venue&) { Board()->OnRefresh(); }},
        {"board repaint", true, true,
         [](const Venue&) { benchmark::DoNotOptimize(Board()->TileList()->viewport()->grab()); }},
    };
    return screens;
}

void PrepareScreen(const Venue& venue, const Screen& screen)
{
    if (!Desk::Instance().Use(venue))
        return;
    if (QString::fromUtf8(screen.name).startsWith(QLatin1String("board"))) {
        if (!Board()) {
            Board() = std::make_unique<CLobbixView>();
            Board()->resize(1280, 720);
            Board()->show();
        }
        Board()->OnRefresh();
        QApplication::processEvents();
    }
    g_linesBefore = LastLine();
}

void RunScreen(benchmark::State& state, const Venue& venue, const Screen& screen)
{
    PrepareScreen(venue, screen);
    platform::MessageBoxScript boxes;
    for (auto _ : state) {
        screen.run(venue);
        if (screen.undo) {
            state.PauseTiming();
            screen.undo();
            state.ResumeTiming();
        }
    }
}

void RunBare(benchmark::State& state, const Venue& venue, const Screen& screen)
{
    PrepareScreen(venue, screen);
    platform::MessageBoxScript boxes;
    std::vector<Statement> statements;
    {
        venuehistory::StatementLog log;
        screen.run(venue);
        statements = log.Statements();
    }
    if (screen.undo)
        screen.undo();
    if (Board())
        Board().reset(); // the replay's connection must not wait on the view's
    venuehistory::BareReplay replay(venue.main);
    if (!replay.Ready()) {
        state.SkipWithError("the bare connection cannot be opened");
        return;
    }
    for (auto _ : state) {
        replay.Command("BEGIN");
        benchmark::DoNotOptimize(replay.Run(statements));
        state.PauseTiming();
        replay.Command("ROLLBACK");
        state.ResumeTiming();
    }
    state.counters["statements"] = double(statements.size());
}

int Setting(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariable(name).toInt(&ok);
    return ok ? value : fallback;
}

std::string BenchName(const Venue& venue, const Screen& screen, bool bare)
{
    return (venue.Name() + QLatin1Char('/') + QString::fromUtf8(screen.name)
            + (bare ? QStringLiteral("/bare") : QString()))
        .toStdString();
}

} // namespace

int main(int argc, char** argv)
{
    platform::CacheLocalTimeZone();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    tablor::FixServerClock(At(0, 10));

    QTemporaryDir temporary;
    const QString folder = qEnvironmentVariable("SUITE_BENCH_HISTORY", temporary.path());
    const QString server = qEnvironmentVariable("SUITE_BENCH_PG");
    const int rooms = Setting("SUITE_BENCH_ROOMS", 500);
    const int bigBoard = Setting("SUITE_BENCH_BIG_BOARD", 5000);
    std::vector<QString> engines{QStringLiteral("SQLite")};
    if (!server.isEmpty())
        engines.push_back(QStringLiteral("PostgreSQL"));

    static std::vector<Venue> venues;
    const std::vector<int> ages = venuehistory::BenchAges();
    for (const QString& engine : engines) {
        for (int age : ages) {
            Venue venue{engine, {}, {}, {}};
            venue.shape.days = age;
            venue.shape.rooms = rooms;
            venue.shape.today = kToday;
            if (venuehistory::MakeBenchVenue(venue, folder, server, QStringLiteral("frontdesk_")))
                venues.push_back(venue);
        }
        if (bigBoard > 0 && !ages.empty()) {
            Venue venue{engine, {}, {}, {}};
            venue.shape.days = ages.back();
            venue.shape.rooms = bigBoard;
            venue.shape.today = kToday;
            if (venuehistory::MakeBenchVenue(venue, folder, server, QStringLiteral("frontdesk_")))
                venues.push_back(venue);
        }
    }
    for (const Venue& venue : venues) {
        for (const Screen& screen : Screens()) {
            if (venue.shape.rooms != rooms && !screen.bigBoard)
                continue;
            venuehistory::RegisterWithBaseline(
                BenchName(venue, screen, false),
                [&venue, &screen](benchmark::State& state) { RunScreen(state, venue, screen); },
                [&venue, &screen](benchmark::State& state) { RunBare(state, venue, screen); });
        }
    }
    venuehistory::FastestRuns runs;
    benchmark::RunSpecifiedBenchmarks(&runs);
    std::vector<venuehistory::RatioRow> rows;
    for (const Venue& venue : venues)
        for (const Screen& screen : Screens())
            rows.push_back({BenchName(venue, screen, false),
                            (venue.engine + QStringLiteral("/%1/").arg(venue.shape.rooms)).toStdString() + screen.name,
                            screen.perDayOrBill});
    venuehistory::PrintRatioTable(runs, rows);
    benchmark::Shutdown();
    Board().reset();
    Desk::Instance().Close();
    return 0;
}
