// The back office's revenue and stock queries on a venue's generated
// history (VenueHistory.h: 300 bills a day, 5 lines each, on the schema the
// schema tool ships) of one month, one year and five years: the revenue
// summary by day over the last year (or the whole history when shorter)
// and by month over the whole history, the item analysis (12 months × 5
// items, with the month's revenue), the revenue bills of one day, the
// settled bills of the last year: the first page and read through to the
// end (row by row without holding them, as the list's result reads its
// rest), and 查询's whole result (its first page, then the rest read behind
// it into the result's store), one bill's detail, and the stock reports of one day (the movements' first
// page, the summaries, the current stock); and the first page of the
// report pages' 查询 (the settled bills of a year, the payments of a day
// and of a year, the stock moves of a day), read in the query's snapshot on
// the context's read connection while the rest is read behind it, beside
// the same first page read on the window's connection as before. Each runs through the report's
// own function beside its fair bare baseline (BareReplay.h: the very
// statements the report ran, each prepared once through the engine's C API,
// every cell read into a text). Prints the ratio to the baseline (budget
// 1.5) and to the youngest venue, then the budgets of their own: a year of
// settled bills read through within 5 s, 查询's whole result of them within
// 1.5 times that read through, the item analysis within 0.5 s, and the
// texts of the settled bills' list within 5 µs a row (made from rows
// already read); every time judged is the median of the runs.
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
#include <reports/SalesQueries.h>
#include <stock/StockQueries.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/ConnectionString.h>

#include <Varnik/Global.h>
#include <Varnik/QueryResult.h>

#include <platform/DateTime.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string_view>
#include <map>
#include <memory>

namespace {

using venuehistory::HistoryShape;

const QDate kToday(2026, 1, 1);

struct Venue : venuehistory::BenchVenue {
    std::shared_ptr<CADODatabase> db;
    std::shared_ptr<CGlobal> global; // the back office's context of the main database
};

struct Query {
    const char* name;
    bool perDayOrBill;
    std::function<void(const Venue&)> run;
    double budgetMs = 0;             // a limit of its own
    std::function<void()> after = {}; // after each run, not timed
};

// The result a 查询 run leaves, as its page keeps it; let go after the
// run's time is taken (its read behind the first page stops then).
std::unique_ptr<varnik::QueryResult>& LastResult()
{
    static std::unique_ptr<varnik::QueryResult> result;
    return result;
}

// 查询 of a page whose rows come in pages: the time until its first page
// can be shown, the rest read behind it.
void QueryFirstPage(const Venue& venue, reports::RowPagesMaker make)
{
    std::unique_ptr<varnik::QueryResult> result = reports::QueryPagesResult(venue.global.get(), make);
    result->Start([] {});
    result->WaitForFirstPage();
    benchmark::DoNotOptimize(result->Rows(0, result->FirstPageCount()));
    LastResult() = std::move(result);
}

// 查询 of such a page read whole: its first page, then the rest behind it.
void QueryWhole(const Venue& venue, reports::RowPagesMaker make)
{
    const std::unique_ptr<varnik::QueryResult> result = reports::QueryPagesResult(venue.global.get(), make);
    result->Start([] {});
    result->WaitForEnd();
    benchmark::DoNotOptimize(result->Count());
}

// The last twelve months before today, each from the shift start.
std::vector<reports::TimeSpan> LastTwelveMonths()
{
    std::vector<reports::TimeSpan> months;
    for (int month = 12; month >= 1; --month)
        months.push_back({QDateTime(kToday.addMonths(-month), QTime(9, 0)),
                          QDateTime(kToday.addMonths(-month + 1), QTime(9, 0))});
    return months;
}

const QDateTime kYearAgo(kToday.addYears(-1), QTime(9, 0));
const QDateTime kShiftToday(kToday, QTime(9, 0));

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
        {"revenue summary by month", false,
         [](const Venue& venue) {
             benchmark::DoNotOptimize(RevenueSummary(
                 *venue.db,
                 RevenueWindows(PeriodKind::Month, kToday.addDays(-venue.shape.days), kToday.addDays(-1), QTime(9, 0)),
                 0, -1));
         }},
        {"item analysis", false,
         [](const Venue& venue) {
             QStringList items;
             for (int item = 1; item <= 5; ++item)
                 items << QStringLiteral("商品%1").arg(item);
             benchmark::DoNotOptimize(SettledRevenueByKind(*venue.db, LastTwelveMonths()));
             benchmark::DoNotOptimize(ItemSalesByPeriod(*venue.db, LastTwelveMonths(), items));
         },
         500},
        {"revenue bills of a day", true,
         [](const Venue& venue) {
             benchmark::DoNotOptimize(RevenueBills(*venue.db, QDateTime(kToday.addDays(-2), QTime(9, 0)),
                                                   QDateTime(kToday.addDays(-1), QTime(9, 0)), 0, 1));
         }},
        {"settled bills of a year, first page", false,
         [](const Venue& venue) {
             RevenueBillPages pages(*venue.db, kYearAgo, kShiftToday, 0, 1);
             benchmark::DoNotOptimize(pages.Next());
             benchmark::DoNotOptimize(pages.Closing());
         }},
        {"settled bills of a year, read through", false,
         [](const Venue& venue) {
             const RevenueBillPages pages(*venue.db, kYearAgo, kShiftToday, 0, 1);
             const std::unique_ptr<ReportRowStream> rows = pages.ReadThrough();
             ReportRow row;
             while (rows->Next(row))
                 benchmark::DoNotOptimize(row);
         },
         5000},
        {"settled bills of a year, 查询 read whole", false,
         [](const Venue& venue) {
             QueryWhole(venue, [](CADODatabase& db) {
                 return std::make_unique<RevenueBillPages>(db, kYearAgo, kShiftToday, 0, 1);
             });
         }},
        {"settled bills of a year, 查询", false,
         [](const Venue& venue) {
             QueryFirstPage(venue, [](CADODatabase& db) {
                 return std::make_unique<RevenueBillPages>(db, kYearAgo, kShiftToday, 0, 1);
             });
         },
         0, [] { LastResult().reset(); }},
        {"payments of a day, first page", true,
         [](const Venue& venue) {
             CashierRecordPages pages(*venue.db, QDateTime(kToday.addDays(-2), QTime(9, 0)),
                                      QDateTime(kToday.addDays(-1), QTime(9, 0)), QString(), 0);
             benchmark::DoNotOptimize(pages.Next());
             benchmark::DoNotOptimize(pages.Closing());
         }},
        {"payments of a day, 查询", true,
         [](const Venue& venue) {
             QueryFirstPage(venue, [](CADODatabase& db) {
                 return std::make_unique<CashierRecordPages>(db, QDateTime(kToday.addDays(-2), QTime(9, 0)),
                                                             QDateTime(kToday.addDays(-1), QTime(9, 0)), QString(), 0);
             });
         },
         0, [] { LastResult().reset(); }},
        {"payments of a year, first page", false,
         [](const Venue& venue) {
             CashierRecordPages pages(*venue.db, kYearAgo, kShiftToday, QString(), 0);
             benchmark::DoNotOptimize(pages.Next());
             benchmark::DoNotOptimize(pages.Closing());
         }},
        {"payments of a year, 查询", false,
         [](const Venue& venue) {
             QueryFirstPage(venue, [](CADODatabase& db) {
                 return std::make_unique<CashierRecordPages>(db, kYearAgo, kShiftToday, QString(), 0);
             });
         },
         0, [] { LastResult().reset(); }},
        {"stock moves of a day, first page", true,
         [](const Venue& venue) {
             stock::StockMovementPages pages(*venue.db, QDateTime(kToday.addDays(-2), QTime(9, 0)),
                                             QDateTime(kToday.addDays(-1), QTime(9, 0)), {}, 1, true);
             benchmark::DoNotOptimize(pages.Next());
             benchmark::DoNotOptimize(pages.Closing());
         }},
        {"stock moves of a day, 查询", true,
         [](const Venue& venue) {
             QueryFirstPage(venue, [](CADODatabase& db) {
                 return std::make_unique<stock::StockMovementPages>(db, QDateTime(kToday.addDays(-2), QTime(9, 0)),
                                                                    QDateTime(kToday.addDays(-1), QTime(9, 0)),
                                                                    stock::StockFilter{}, 1, true);
             });
         },
         0, [] { LastResult().reset(); }},
        {"bill detail", true,
         [](const Venue& venue) {
             benchmark::DoNotOptimize(BillDetail(*venue.db, venuehistory::BillNumber(kToday.addDays(-2), 1)));
         }},
        {"stock reports of a day", true,
         [](const Venue& venue) {
             const QDateTime begin(kToday.addDays(-2), QTime(9, 0));
             const QDateTime end(kToday.addDays(-1), QTime(9, 0));
             stock::StockMovementPages pages(*venue.db, begin, end, {}, 1, true);
             benchmark::DoNotOptimize(pages.Next());
             benchmark::DoNotOptimize(pages.Closing());
             benchmark::DoNotOptimize(stock::StockSummary(*venue.db, begin, end, {}));
             benchmark::DoNotOptimize(stock::StockInSummary(*venue.db, begin, end, {}));
             benchmark::DoNotOptimize(stock::StockOutSummary(*venue.db, begin, end, {}));
             benchmark::DoNotOptimize(stock::CurrentStock(*venue.db, {}));
         }},
    };
    return queries;
}

std::string BenchName(const Venue& venue, const Query& query, bool bare)
{
    return (venue.Name() + QLatin1Char('/') + QString::fromUtf8(query.name) + (bare ? QStringLiteral("/bare") : QString()))
        .toStdString();
}

std::string ListTextsName(const Venue& venue)
{
    return (venue.Name() + QStringLiteral("/settled bills' list texts")).toStdString();
}

// The rows each list-texts run makes, by its name.
std::map<std::string, int>& ListTextRows()
{
    static std::map<std::string, int> rows;
    return rows;
}

// The settled bills' list texts, made from a year's bills already read:
// what a row of the list costs beyond reading it.
void RunListTexts(benchmark::State& state, const Venue& venue)
{
    CADORecordset rs(venue.db.get());
    if (!rs.Open(QStringLiteral("select %1 from tbl_jz_kdjl where dtjzsj>=? and dtjzsj<=? and nzdzt=1")
                     .arg(reports::RevenueBillPages::Columns()),
                 {kYearAgo, kShiftToday})
        || rs.GetRecordCount() == 0) {
        state.SkipWithError("no settled bills");
        return;
    }
    const QMap<int, QString> venueNames = reports::VenueKindNames(*venue.db);
    const QString numbers = QStringLiteral("8001;8002");
    const auto texts = [&] {
        for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext())
            benchmark::DoNotOptimize(reports::RevenueBillPages::Row(rs, numbers, venueNames));
    };
    for (auto _ : state)
        venuehistory::TimeRun(ListTextsName(venue), texts);
    venuehistory::CompleteRuns(ListTextsName(venue), texts, [] {});
    state.counters["rows"] = rs.GetRecordCount();
    ListTextRows()[ListTextsName(venue)] = rs.GetRecordCount();
}

void RunQuery(benchmark::State& state, const Venue& venue, const Query& query)
{
    const std::string name = BenchName(venue, query, false);
    const auto run = [&] { query.run(venue); };
    const auto after = [&] {
        if (query.after)
            query.after();
    };
    for (auto _ : state) {
        venuehistory::TimeRun(name, run);
        state.PauseTiming();
        after();
        state.ResumeTiming();
    }
    venuehistory::CompleteRuns(name, run, after);
}

void RunBare(benchmark::State& state, const Venue& venue, const Query& query)
{
    venuehistory::RunBareReplay(state, venue.main, BenchName(venue, query, true), [&] {
        query.run(venue);
        if (query.after)
            query.after();
    });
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
            venue.global = std::make_shared<CGlobal>();
            if (venue.db->Open(venue.main) && venue.global->InitGlobal(venue.main))
                venues.push_back(venue);
        }
    for (const Venue& venue : venues) {
        for (const Query& query : Queries()) {
            venuehistory::RegisterWithBaseline(
                BenchName(venue, query, false),
                [&venue, &query](benchmark::State& state) { RunQuery(state, venue, query); },
                [&venue, &query](benchmark::State& state) { RunBare(state, venue, query); });
        }
        benchmark::RegisterBenchmark(ListTextsName(venue).c_str(),
                                     [&venue](benchmark::State& state) { RunListTexts(state, venue); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RunSpecifiedBenchmarks();
    std::vector<venuehistory::RatioRow> rows;
    for (const Venue& venue : venues)
        for (const Query& query : Queries())
            rows.push_back({BenchName(venue, query, false), venue.engine.toStdString() + "/" + query.name,
                            query.perDayOrBill});
    venuehistory::PrintRatioTable(rows);
    std::printf("\n");
    for (const Venue& venue : venues) {
        for (const Query& query : Queries())
            if (query.budgetMs > 0)
                venuehistory::PrintBudget(BenchName(venue, query, false), query.budgetMs);
        // 查询's whole result against the read through of the same query.
        const Query whole = *std::find_if(Queries().begin(), Queries().end(), [](const Query& query) {
            return std::string_view(query.name) == "settled bills of a year, 查询 read whole";
        });
        const Query through = *std::find_if(Queries().begin(), Queries().end(), [](const Query& query) {
            return std::string_view(query.name) == "settled bills of a year, read through";
        });
        const std::map<std::string, double> medians = venuehistory::MedianTimes();
        const auto wholeMs = medians.find(BenchName(venue, whole, false));
        const auto throughMs = medians.find(BenchName(venue, through, false));
        if (wholeMs != medians.end() && throughMs != medians.end() && throughMs->second > 0) {
            const double ratio = wholeMs->second / throughMs->second;
            std::printf("%-60s median %8.1f ms, %.2f times the read through, budget 1.5: %s\n",
                        BenchName(venue, whole, false).c_str(), wholeMs->second, ratio,
                        ratio <= 1.5 ? "met" : "MISSED");
        }
        const std::string texts = ListTextsName(venue);
        const auto rowsRead = ListTextRows().find(texts);
        if (rowsRead != ListTextRows().end() && rowsRead->second > 0 && venuehistory::RunCount(texts) > 0) {
            const double perRow = venuehistory::Median(venuehistory::RunTimes()[texts]) * 1000.0 / rowsRead->second;
            std::printf("%-60s median %8.2f us a row of %zu runs, budget 5 us: %s\n", texts.c_str(), perRow,
                        venuehistory::RunCount(texts), perRow <= 5.0 ? "met" : "MISSED");
        }
    }
    benchmark::Shutdown();
    LastResult().reset();
    for (Venue& venue : venues)
        venue.db->Close();
    return 0;
}
