// 营业收入 (the settled bills of a period) read through to the end as its
// export reads it (ReadThroughAtOneMoment: one moment, on a connection of
// the read's own), for periods of 100,000, 200,000 and 400,000 bills that
// end yesterday, each the last part of a history three times the longest
// (1,200 days of 1,000 bills a day, one line each, on the schema the schema
// tool ships): a read whose pages each sort what is left of the period
// costs more than its rows there, where one on a young venue does not.
// Each size beside its fair bare baseline (BareReplay.h: the very
// statements the read ran, each prepared once through the engine's C API
// and read whole, every cell into a text). Budget: the median run at most
// 1.5 times the baseline's at each size.
//
//   RevenueReadThroughBench [benchmark options]
//
// SUITE_BENCH_HISTORY: a folder that keeps the generated SQLite databases
// between runs. PostgreSQL runs too when SUITE_BENCH_PG holds a server's
// connection text, as tools/pg-test-cluster.sh writes it.

#include "BareReplay.h"
#include "HistoryBench.h"

#include <reports/RevenueQueries.h>

#include <Tablor/ADODatabase.h>

#include <platform/DateTime.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

const QDate kToday(2026, 1, 1);
constexpr int kHistoryDays = 1200;
constexpr int kBillsPerDay = 1000;
constexpr int kPeriodDays[] = {100, 200, 400};

struct Venue : venuehistory::BenchVenue {
    std::shared_ptr<CADODatabase> db;
};

std::string BenchName(const Venue& venue, int days, bool bare)
{
    return (QStringLiteral("%1/revenue bills of %2k settled, read through")
                .arg(venue.Name())
                .arg(days * kBillsPerDay / 1000)
            + (bare ? QStringLiteral("/bare") : QString()))
        .toStdString();
}

// The period's bills read through as the export reads them; the rows read.
qint64 ReadThrough(const Venue& venue, int days)
{
    const reports::RevenueBillPages pages(*venue.db, QDateTime(kToday.addDays(-days), QTime(9, 0)),
                                          QDateTime(kToday, QTime(9, 0)), 0, 1);
    const std::unique_ptr<reports::ReportRowStream> rows = reports::ReadThroughAtOneMoment(pages, *venue.db);
    qint64 count = 0;
    reports::ReportRow row;
    while (rows->Next(row)) {
        benchmark::DoNotOptimize(row);
        ++count;
    }
    return count;
}

void RunRead(benchmark::State& state, const Venue& venue, int days)
{
    const std::string name = BenchName(venue, days, false);
    qint64 rows = 0;
    const auto run = [&] { rows = ReadThrough(venue, days); };
    for (auto _ : state)
        venuehistory::TimeRun(name, run);
    venuehistory::CompleteRuns(name, run, [] {});
    state.counters["rows"] = double(rows);
}

void RunBare(benchmark::State& state, const Venue& venue, int days)
{
    venuehistory::RunBareReplay(state, venue.main, BenchName(venue, days, true), [&] { ReadThrough(venue, days); });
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
    for (const QString& engine : engines) {
        Venue venue;
        venue.engine = engine;
        venue.shape.days = kHistoryDays;
        venue.shape.billsPerDay = kBillsPerDay;
        venue.shape.linesPerBill = 1;
        venue.shape.today = kToday;
        if (!venuehistory::MakeBenchVenue(venue, folder, server, QStringLiteral("readthrough_")))
            continue;
        venue.db = std::make_shared<CADODatabase>();
        if (venue.db->Open(venue.main))
            venues.push_back(venue);
    }
    for (const Venue& venue : venues)
        for (int days : kPeriodDays)
            venuehistory::RegisterWithBaseline(
                BenchName(venue, days, false),
                [&venue, days](benchmark::State& state) { RunRead(state, venue, days); },
                [&venue, days](benchmark::State& state) { RunBare(state, venue, days); });
    benchmark::RunSpecifiedBenchmarks();
    std::vector<venuehistory::RatioRow> rows;
    for (const Venue& venue : venues)
        for (int days : kPeriodDays)
            rows.push_back({BenchName(venue, days, false), venue.engine.toStdString(), false});
    venuehistory::PrintRatioTable(rows);
    benchmark::Shutdown();
    for (Venue& venue : venues)
        venue.db->Close();
    return 0;
}
