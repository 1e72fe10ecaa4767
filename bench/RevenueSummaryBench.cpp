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
#include "VenueHistory.h"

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

struct Venue {
    QString engine;
    HistoryShape shape;
    QString main;
    QString member;
    std::shared_ptr<CADODatabase> db;
    QString Name() const { return QStringLiteral("%1/%2d").arg(engine).arg(shape.days); }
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
             for (int month = 12; month >= 1; --month) {
                 const QDateTime start(kToday.addMonths(-month), QTime(9, 0));
                 const QDateTime end(kToday.addMonths(-month + 1), QTime(9, 0));
                 benchmark::DoNotOptimize(SettledRevenue(*venue.db, start, end, 0));
                 for (int item = 1; item <= 5; ++item)
                     benchmark::DoNotOptimize(ItemSalesIn(*venue.db, start, end, QStringLiteral("商品%1").arg(item)));
             }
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

std::vector<int> Ages()
{
    std::vector<int> ages;
    const QString text = qEnvironmentVariable("SUITE_BENCH_AGES", QStringLiteral("30,365,1826"));
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (part.trimmed().toInt() > 0)
            ages.push_back(part.trimmed().toInt());
    return ages;
}

bool MakeVenue(Venue& venue, const QString& folder, const QString& server)
{
    const QString key = QStringLiteral("d%1_b%2_l%3_r%4").arg(venue.shape.days).arg(venue.shape.billsPerDay)
                            .arg(venue.shape.linesPerBill).arg(venue.shape.rooms);
    bool made = false;
    if (venue.engine == QLatin1String("PostgreSQL")) {
        const QString base = server.trimmed() + QStringLiteral(";Initial Catalog=revenue_") + key;
        venue.main = base + QStringLiteral("_main");
        venue.member = base + QStringLiteral("_member");
        QString error;
        tablor::DropDatabase(venue.main, error);
        tablor::DropDatabase(venue.member, error);
    } else {
        const QString dir = QDir(folder).filePath(key);
        venue.main = venuehistory::SqliteConnection(dir, QStringLiteral("main"));
        venue.member = venuehistory::SqliteConnection(dir, QStringLiteral("member"));
        made = QFile::exists(QDir(dir).filePath(QStringLiteral("complete")));
        if (!made) {
            QDir(dir).removeRecursively();
            QDir().mkpath(dir);
        }
    }
    if (!made) {
        QElapsedTimer timer;
        timer.start();
        QString error;
        if (!venuehistory::Generate(venue.main, venue.member, venue.shape, error)) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(venue.Name()), qPrintable(error));
            return false;
        }
        std::fprintf(stderr, "%s generated in %.1f s\n", qPrintable(venue.Name()), timer.elapsed() / 1000.0);
        if (venue.engine == QLatin1String("SQLite")) {
            QFile done(QDir(QDir(folder).filePath(key)).filePath(QStringLiteral("complete")));
            done.open(QIODevice::WriteOnly);
        }
    }
    venue.db = std::make_shared<CADODatabase>();
    return venue.db->Open(venue.main);
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations <= 0 || run.error_occurred)
                continue;
            const std::string name = run.run_name.function_name;
            const double time = run.GetAdjustedRealTime();
            auto it = times.find(name);
            if (it == times.end() || time < it->second)
                times[name] = time;
        }
    }
    std::map<std::string, double> times;
};

std::string BenchName(const Venue& venue, const Query& query, bool bare)
{
    return (venue.Name() + QLatin1Char('/') + QString::fromUtf8(query.name) + (bare ? QStringLiteral("/bare") : QString()))
        .toStdString();
}

void PrintRatios(const RatioReporter& reporter, const std::vector<Venue>& venues)
{
    std::printf("\n%-44s %10s %10s %8s %8s\n", "query", "ms", "bare ms", "/bare", "/first");
    std::map<std::string, double> first;
    for (const Venue& venue : venues)
        for (const Query& query : Queries()) {
            const auto own = reporter.times.find(BenchName(venue, query, false));
            const auto bare = reporter.times.find(BenchName(venue, query, true));
            if (own == reporter.times.end())
                continue;
            const std::string series = (venue.engine + QLatin1Char('/') + QString::fromUtf8(query.name)).toStdString();
            if (!first.count(series))
                first[series] = own->second;
            const double ownMs = own->second / 1e6;
            const double bareMs = bare != reporter.times.end() ? bare->second / 1e6 : 0.0;
            std::printf("%-44s %10.2f %10.2f %8.2f %8.2f%s\n", BenchName(venue, query, false).c_str(), ownMs, bareMs,
                        bareMs > 0 ? ownMs / bareMs : 0.0, own->second / first[series],
                        bareMs > 0 && ownMs / bareMs > 1.5 ? "  over the baseline budget" : "");
        }
    std::printf("budgets: /bare at most 1.5; per-day and per-bill queries /first (the youngest venue) at most 2\n");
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
        for (int age : Ages()) {
            Venue venue{engine, {}, {}, {}, {}};
            venue.shape.days = age;
            venue.shape.today = kToday;
            if (MakeVenue(venue, folder, server))
                venues.push_back(venue);
        }
    for (const Venue& venue : venues)
        for (const Query& query : Queries()) {
            benchmark::RegisterBenchmark(BenchName(venue, query, false).c_str(),
                                         [&venue, &query](benchmark::State& state) { RunQuery(state, venue, query); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark(BenchName(venue, query, true).c_str(),
                                         [&venue, &query](benchmark::State& state) { RunBare(state, venue, query); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios(reporter, venues);
    benchmark::Shutdown();
    for (Venue& venue : venues)
        venue.db->Close();
    return 0;
}
