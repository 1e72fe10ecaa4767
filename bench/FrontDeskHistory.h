#pragma once
// What the front desk's benches on a generated history share: the front
// desk's contexts opened on a venue, a screen run through its own function
// beside its fair bare baseline (BareReplay.h), the peak memory a screen
// adds, and the main that makes the venues, runs the screens and prints the
// ratios and budgets.

#include "BareReplay.h"
#include "HistoryBench.h"
#include "StatementPlans.h"

#include <common/AppContext.h>
#include <common/LobbixApp.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ServerClock.h>
#include <Varnik/Global.h>

#include <platform/DateTime.h>
#include <platform/MessageBox.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace frontdeskhistory {

using venuehistory::HistoryShape;
using venuehistory::Statement;
using Venue = venuehistory::BenchVenue;

inline const QDate kToday(2026, 1, 1);

inline QDateTime At(int daysFromToday, int hour)
{
    return QDateTime(kToday.addDays(daysFromToday), QTime(hour, 0));
}

inline int Setting(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariable(name).toInt(&ok);
    return ok ? value : fallback;
}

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
        m_current.clear();
    }
    CADODatabase& Db() { return *g_mainGlobal.GetConnection(); }
    CADODatabase& MemberDb() { return *g_memberGlobal.GetConnection(); }
    CLobbixApp* App() { return m_app.get(); }

private:
    QString m_current;
    std::unique_ptr<CLobbixApp> m_app;
};

struct Screen {
    const char* name;
    bool perDayOrBill; // held to the age budget
    std::function<void(const Venue&)> run;
    std::function<bool(const Venue&)> takes = {};   // the venues it runs on (empty: every one)
    std::function<void(const Venue&)> prepare = {}; // before the timing and before the baseline's recording
    std::function<void()> undo = {};                // puts back what one run wrote (outside the timing)
    std::function<void()> release = {};             // lets go of what holds the database before the replay
    bool onMemberDatabase = false;                  // its statements go to the member database
    bool measureMemory = false;                     // the peak memory one run adds is printed
    bool widgets = false;                           // mostly painting or widgets: its /bare is not judged
    double budgetMs = 0;                            // a limit of its own, where `budgetApplies`
    std::function<bool(const Venue&)> budgetApplies = {};
    double budgetMb = 0;                            // a memory limit, where `budgetApplies`
};

// Peak memory (MB) one run of each screen added, by benchmark name.
inline std::map<std::string, double>& PeakMemory()
{
    static std::map<std::string, double> peaks;
    return peaks;
}

inline void PrepareScreen(const Venue& venue, const Screen& screen)
{
    if (!Desk::Instance().Use(venue))
        return;
    if (screen.prepare)
        screen.prepare(venue);
}

inline void RunScreen(benchmark::State& state, const Venue& venue, const Screen& screen, const std::string& name)
{
    PrepareScreen(venue, screen);
    platform::MessageBoxScript boxes;
    // The first run's peak, with what the heap kept from earlier runs given back.
    double grownMb = -1;
    if (screen.measureMemory) {
        malloc_trim(0);
        if (venuehistory::ResetPeakMemory()) {
            const long before = venuehistory::ProcStatusKb("VmRSS");
            screen.run(venue);
            grownMb = (venuehistory::ProcStatusKb("VmHWM") - before) / 1024.0;
            if (screen.undo)
                screen.undo();
        }
    }
    for (auto _ : state) {
        venuehistory::TimeRun(name, [&] { screen.run(venue); });
        if (screen.undo) {
            state.PauseTiming();
            screen.undo();
            state.ResumeTiming();
        }
    }
    venuehistory::CompleteRuns(name, [&] { screen.run(venue); }, [&] {
        if (screen.undo)
            screen.undo();
    });
    if (grownMb >= 0) {
        state.counters["peak_MB"] = grownMb;
        PeakMemory()[name] = grownMb;
    }
}

// The whole reads of growing tables in the plans of each screen's
// statements on its venue, by benchmark name (read where the baseline
// records them).
inline std::map<std::string, std::vector<venuehistory::FullRead>>& WholeReads()
{
    static std::map<std::string, std::vector<venuehistory::FullRead>> reads;
    return reads;
}

// What each statement of each screen read on its venue, by benchmark name
// (measured where the baseline records them, once the screen let go).
inline std::map<std::string, std::vector<venuehistory::StatementWork>>& Work()
{
    static std::map<std::string, std::vector<venuehistory::StatementWork>> work;
    return work;
}

inline void RunBare(benchmark::State& state, const Venue& venue, const Screen& screen, const std::string& name)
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
    if (!WholeReads().count(name))
        WholeReads()[name] = venuehistory::FullReads(
            screen.onMemberDatabase ? Desk::Instance().MemberDb() : Desk::Instance().Db(),
            venuehistory::Distinct(statements));
    if (screen.release)
        screen.release(); // the replay's connection must not wait on the screen's
    if (!Work().count(name))
        Work()[name] = venuehistory::MeasureWork(screen.onMemberDatabase ? venue.member : venue.main,
                                                 venuehistory::Distinct(statements));
    venuehistory::BareReplay replay(screen.onMemberDatabase ? venue.member : venue.main);
    if (!replay.Ready()) {
        state.SkipWithError("the bare connection cannot be opened");
        return;
    }
    // The replay begins and commits where the screen did, inside the timing
    // as the screen's own; what it wrote is taken back outside it.
    const auto replayed = [&] { benchmark::DoNotOptimize(replay.Run(statements)); };
    for (auto _ : state) {
        venuehistory::TimeRun(name + "/bare", replayed);
        if (screen.undo) {
            state.PauseTiming();
            screen.undo();
            state.ResumeTiming();
        }
    }
    venuehistory::CompleteRuns(name + "/bare", replayed, [&] {
        if (screen.undo)
            screen.undo();
    });
    state.counters["statements"] = double(statements.size());
}

inline std::string BenchName(const QString& venue, const Screen& screen)
{
    return (venue + QLatin1Char('/') + QString::fromUtf8(screen.name)).toStdString();
}

// One venue of SUITE_BENCH_ROOMS rooms (500) and SUITE_BENCH_BILLS bills a
// day (300) per age of BenchAges().
inline std::vector<HistoryShape> ShapesByAge()
{
    std::vector<HistoryShape> shapes;
    for (int age : venuehistory::BenchAges()) {
        HistoryShape shape;
        shape.days = age;
        shape.rooms = Setting("SUITE_BENCH_ROOMS", 500);
        shape.billsPerDay = Setting("SUITE_BENCH_BILLS", shape.billsPerDay);
        shapes.push_back(shape);
    }
    return shapes;
}

struct BenchPlan {
    // The venues' shapes on one engine (each shape's `today` is kToday).
    std::function<std::vector<HistoryShape>()> shapes = ShapesByAge;
    // A venue's name in the benchmarks' names.
    std::function<QString(const Venue&)> name = [](const Venue& venue) { return venue.Name(); };
    // The ratio table's series of a venue: its "/first" column divides by
    // the series' first venue.
    std::function<QString(const Venue&)> series = [](const Venue& venue) {
        return venue.engine + QStringLiteral("/%1rooms").arg(venue.shape.rooms);
    };
    // Runs once on a venue after it was made or found again (and before any screen).
    std::function<bool(const Venue&)> complete = {};
    QString subfolder;  // under SUITE_BENCH_HISTORY: venues this bench changes stay its own
    QString pgPrefix;   // database names on PostgreSQL
};

// Makes the venues of `plan` on SQLite (and on PostgreSQL with
// SUITE_BENCH_PG), runs every screen on each venue it takes beside its
// baseline, and prints the ratio table, the peak memory and the budgets,
// each time the median of the runs.
inline int RunHistoryBenches(int argc, char** argv, const BenchPlan& plan, const std::vector<Screen>& screens)
{
    platform::CacheLocalTimeZone();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    tablor::FixServerClock(At(0, 10));

    QTemporaryDir temporary;
    QString folder = qEnvironmentVariable("SUITE_BENCH_HISTORY", temporary.path());
    if (!plan.subfolder.isEmpty())
        folder = QDir(folder).filePath(plan.subfolder);
    const QString server = qEnvironmentVariable("SUITE_BENCH_PG");
    std::vector<QString> engines{QStringLiteral("SQLite")};
    if (!server.isEmpty())
        engines.push_back(QStringLiteral("PostgreSQL"));

    static std::vector<Venue> venues;
    for (const QString& engine : engines)
        for (HistoryShape shape : plan.shapes()) {
            shape.today = kToday;
            Venue venue{engine, shape, {}, {}};
            if (!venuehistory::MakeBenchVenue(venue, folder, server, plan.pgPrefix))
                continue;
            if (plan.complete && !plan.complete(venue)) {
                std::fprintf(stderr, "%s: cannot complete the venue\n", qPrintable(venue.Name()));
                continue;
            }
            venues.push_back(venue);
        }
    if (venues.empty()) {
        std::fprintf(stderr, "no venue could be made\n");
        return 1;
    }
    std::vector<venuehistory::RatioRow> rows;
    for (const Venue& venue : venues)
        for (const Screen& screen : screens) {
            if (screen.takes && !screen.takes(venue))
                continue;
            const std::string name = BenchName(plan.name(venue), screen);
            venuehistory::RegisterWithBaseline(
                name, [&venue, &screen, name](benchmark::State& state) { RunScreen(state, venue, screen, name); },
                [&venue, &screen, name](benchmark::State& state) { RunBare(state, venue, screen, name); });
            rows.push_back({name, (plan.series(venue) + QLatin1Char('/')).toStdString() + screen.name,
                            screen.perDayOrBill, screen.widgets});
        }
    benchmark::RunSpecifiedBenchmarks();
    venuehistory::PrintRatioTable(rows);

    if (!WholeReads().empty()) {
        // The plans the engine picked (PostgreSQL: its own costs after ANALYZE).
        std::printf("\n%-52s %s\n", "plans", "whole reads of growing tables");
        for (const auto& [name, reads] : WholeReads())
            std::printf("%-52s %s\n", name.c_str(),
                        reads.empty() ? "none: every one through an index" : venuehistory::Describe(reads).c_str());
    }
    if (!Work().empty()) {
        // What each statement read against the first (youngest) venue of its
        // series: a statement of one day or one bill reads as much at any age.
        std::printf("\n%-52s %s\n", "reads", "statements that read more than on the series' first venue");
        for (const Venue& venue : venues)
            for (const Screen& screen : screens) {
                const std::string name = BenchName(plan.name(venue), screen);
                const Venue* first = nullptr;
                for (const Venue& other : venues)
                    if (plan.series(other) == plan.series(venue) && (!screen.takes || screen.takes(other))
                        && (!first || other.shape.days < first->shape.days
                            || (other.shape.days == first->shape.days && other.shape.members < first->shape.members)))
                        first = &other;
                if (!first || first == &venue || !Work().count(name))
                    continue;
                const auto firstWork = Work().find(BenchName(plan.name(*first), screen));
                if (firstWork == Work().end())
                    continue;
                const auto growing = venuehistory::GrowingReads(firstWork->second, Work()[name]);
                std::printf("%-52s %s\n", name.c_str(),
                            growing.empty() ? "none: each reads as much as on the first venue"
                                            : venuehistory::Describe(growing).c_str());
            }
    }
    if (!PeakMemory().empty()) {
        std::printf("\n%-52s %10s\n", "peak memory one run adds", "MB");
        for (const auto& [name, mb] : PeakMemory())
            std::printf("%-52s %10.1f\n", name.c_str(), mb);
    }
    bool budgets = false;
    for (const Venue& venue : venues)
        for (const Screen& screen : screens) {
            if ((!screen.budgetMs && !screen.budgetMb) || (screen.takes && !screen.takes(venue))
                || (screen.budgetApplies && !screen.budgetApplies(venue)))
                continue;
            const std::string name = BenchName(plan.name(venue), screen);
            if (!budgets)
                std::printf("\n");
            budgets = true;
            if (screen.budgetMs)
                venuehistory::PrintBudget(name, screen.budgetMs);
            const auto peak = PeakMemory().find(name);
            if (screen.budgetMb && peak != PeakMemory().end())
                std::printf("%-60s peak %8.1f MB, budget %.0f MB: %s\n", name.c_str(), peak->second, screen.budgetMb,
                            peak->second <= screen.budgetMb ? "met" : "MISSED");
        }
    benchmark::Shutdown();
    for (const Screen& screen : screens)
        if (screen.release)
            screen.release();
    Desk::Instance().Close();
    return 0;
}

} // namespace frontdeskhistory
