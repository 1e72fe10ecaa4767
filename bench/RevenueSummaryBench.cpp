// The back office's revenue queries on a venue's generated history
// (VenueHistory.h: 300 bills a day, 5 lines each, on the schema the schema
// tool ships, with no index of its own) of one month, one year and five
// years: the revenue summary by day over the last year (or the whole
// history when shorter), the item analysis (12 months × 5 items, with the
// month's revenue), the revenue bills of one day and one bill's detail.
// Each runs through the report's own function beside its fair bare
// baseline (BareReplay.h: the very statements the report ran, each
// prepared once through the engine's C API, every cell read into a text).
// Prints the ratio to the baseline (budget 1.5) and to the youngest venue.
//
//   RevenueSummaryBench [benchmark options]
//
// SUITE_BENCH_AGES: the ages in days (default "30,365,1826");
// SUITE_BENCH_HISTORY: a folder that keeps the generated SQLite databases
// between runs. PostgreSQL runs too when SUITE_BENCH_PG holds a server's
// connection text ("Provider=PostgreSQL;Data Source=127.0.0.1:5432;User
// ID=...;Password=...", as tools/pg-test-cluster.sh writes it).

#include "BareReplay.h"
#include "HistoryBench.h"

#include <reports/RevenueQueries.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ConnectionString.h>

#include <platform/DateTime.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>

namespace {

using venuehistory::HistoryShape;

const QDate kToday(2026, 1, 1);

struct Venue : venuehistory::BenchVenue {
    std::shared_ptr<CADODatabase> db;
};

struct Query {
    const char* name;
    bool perDayOrBill;
    std::function<void(const Venue&)> run;
};

const std::vector<Query>& Queries()
{
    using namespace reports;
    static const std::vector<Query> queries{
        {"revenue summary by day", false,
         [](const Venue& venue) {
             const int days = std::min(venue.shape.days, 365);
             benchmark::DoNotOptimize(RevenueSummary(
                 *venue.db, RevenueWindows(PeriodKind::Day, kToday.addDays(-days), kToday.addDays(-1), QTime(9, 0)), 0,
                 -1));
         }},
        {"item analysis", false,
         [](const Venue& venue) {
             std::vector<TimeSpan> months;
             for (int month = 12; month >= 1; --month)
                 months.push_back({QDateTime(kToday.addMonths(-month), QTime(9, 0)),
                                   QDateTime(kToday.addMonths(-month + 1), QTime(9, 0))});
             QStringList items;
             for (int item = 1; item <= 5; ++item)
                 items << QStringLiteral("商品%1").arg(item);
             benchmark::DoNotOptimize(SettledRevenueByKind(*venue.db, months));
             benchmark::DoNotOptimize(ItemSalesByPeriod(*venue.db, months, items));
         }},
        {"revenue bills of a day", true,
         [](const Venue& venue) {
             benchmark::DoNotOptimize(RevenueBills(*venue.db, QDateTime(kToday.addDays(-2), QTime(9, 0)),
                                                   QDateTime(kToday.addDays(-1), QTime(9, 0)), 0, 1));
         }},
        {"bill detail", true,
         [](const Venue& venue) {
             benchmark::DoNotOptimize(BillDetail(*venue.db, venuehistory::BillNumber(kToday.addDays(-2), 1)));
         }},
    };
    return queries;
}

void RunQuery(benchmark::State& state, const Venue& venue, const Query& query)
{
    for (auto _ : state)
        query.run(venue);
}

void RunBare(benchmark::State& state, const Venue& venue, const Query& query)
{
    std::vector<venuehistory::Statement> statements;
    {
        venuehistory::StatementLog log;
        query.run(venue);
        statements = log.Statements();
    }
    venuehistory::BareReplay replay(venue.main);
    if (!replay.Ready()) {
        state.SkipWithError("the bare connection cannot be opened");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(replay.Run(statements));
    state.counters["statements"] = double(statements.size());
}

std::string BenchName(const Venue& venue, const Query& query, bool bare)
{
    return (venue.Name() + QLatin1Char('/') + QString::fromUtf8(query.name) + (bare ? QStringLiteral("/bare") : QString()))
        .toStdString();
}

} // namespace

int main(int argc, char** argv)
{
    platform::CacheLocalTimeZone();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir temporary;
    const QString folder = qEnvironmentVariable("SUITE_BENCH_HISTORY", temporary.path());
    const QString server = qEnvironmentVariable("SUITE_BENCH_PG");
    std::vector<QString> engines{QStringLiteral("SQLite")};
    if (!server.isEmpty())
        engines.push_back(QStringLiteral("PostgreSQL"));
    static std::vector<Venue> venues;
    for (const QString& engine : engines)
        for (int age : venuehistory::BenchAges()) {
            Venue venue;
            venue.engine = engine;
            venue.shape.days = age;
            venue.shape.today = kToday;
            if (!venuehistory::MakeBenchVenue(venue, folder, server, QStringLiteral("revenue_")))
                continue;
            venue.db = std::make_shared<CADODatabase>();
            if (venue.db->Open(venue.main))
                venues.push_back(venue);
        }
    for (const Venue& venue : venues)
        for (const Query& query : Queries()) {
            venuehistory::RegisterWithBaseline(
                BenchName(venue, query, false),
                [&venue, &query](benchmark::State& state) { RunQuery(state, venue, query); },
                [&venue, &query](benchmark::State& state) { RunBare(state, venue, query); });
        }
    venuehistory::FastestRuns runs;
    benchmark::RunSpecifiedBenchmarks(&runs);
    std::vector<venuehistory::RatioRow> rows;
    for (const Venue& venue : venues)
        for (const Query& query : Queries())
            rows.push_back({BenchName(venue, query, false), venue.engine.toStdString() + "/" + query.name,
                            query.perDayOrBill});
    venuehistory::PrintRatioTable(runs, rows);
    benchmark::Shutdown();
    for (Venue& venue : venues)
        venue.db->Close();
    return 0;
}
