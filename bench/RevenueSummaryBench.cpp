// The revenue summary of a year by day (365 periods) over a year of bills,
// through the report's own path (reports::RevenueSummary: one aggregate
// statement per period through CADORecordset, the list texts made) beside
// the same aggregates run with the engine's C API into doubles. Prints the
// time ratio per engine. Target: at most 1.5 on each engine.
//
//   RevenueSummaryBench [benchmark options]
//
// SUITE_BENCH_BILLS sets the number of bills (default 3,000,000, spread
// evenly over 2025); the table carries an index on the settle time.
// PostgreSQL runs when SUITE_BENCH_PG holds a server's connection text
// ("Provider=PostgreSQL;Data Source=127.0.0.1:5432;User ID=...;Password=...",
// as tools/pg-test-cluster.sh writes it).

#include <reports/RevenueQueries.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/ConnectionString.h>

#include <platform/DateTime.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace {

int Bills()
{
    const int bills = qEnvironmentVariableIntValue("SUITE_BENCH_BILLS");
    return bills > 0 ? bills : 3000000;
}

const char* const kColumns =
    "strkdh varchar(50), dtjzsj %1, nzdzt integer, nxtlbIndex integer, ffkje %2, fxszr %2, fxj %2, fdjq %2, "
    "fhyk %2, fyhk %2, fySq %2, fjzje %2";

// The statement the report runs for one period, as the bare side runs it.
const char* const kAggregate =
    "select coalesce(sum(ffkje),0), coalesce(sum(fxszr),0), coalesce(sum(fxj),0), coalesce(sum(fdjq),0), "
    "coalesce(sum(fhyk),0), coalesce(sum(fyhk),0), coalesce(sum(case when nzdzt=0 then fySq else 0 end),0), "
    "coalesce(sum(case when nzdzt=0 then 0 else fySq end),0), coalesce(sum(fjzje),0) "
    "from tbl_jz_kdjl where dtjzsj>=%1 and dtjzsj<%2";

std::vector<reports::RevenueWindow> Year()
{
    return reports::RevenueWindows(reports::PeriodKind::Day, QDate(2025, 1, 1), QDate(2025, 12, 31), QTime(9, 0));
}

// Bill i is settled i * (a year / bills) seconds after 2025-01-01 09:00.
QString FillStatement(bool postgres)
{
    const QString settle = postgres ? QStringLiteral("timestamp '2025-01-01 09:00:00' + (i * %1) * interval '1 second'")
                                    : QStringLiteral("datetime('2025-01-01 09:00:00', '+' || (i * %1) || ' seconds')");
    const QString series = postgres ? QStringLiteral("generate_series(0, %1) as g(i)")
                                    : QStringLiteral("(with recursive g(i) as (select 0 union all select i + 1 from g "
                                                     "where i < %1) select i from g)");
    return QStringLiteral("insert into tbl_jz_kdjl select 'B' || i, %1, i % 5, 1 + i % 2, 100 + i % 50, i % 3, "
                          "60 + i % 10, 0, i % 20, 40, i % 7, 100 + i % 50 from %2")
        .arg(settle.arg(31536000.0 / Bills(), 0, 'f', 6), series.arg(Bills() - 1));
}

void Prepare(CADODatabase& db, bool postgres)
{
    CADORecordset rs(&db);
    const QString columns = QString::fromLatin1(kColumns).arg(postgres ? QStringLiteral("timestamp(0)")
                                                                       : QStringLiteral("datetime"),
                                                              postgres ? QStringLiteral("double precision")
                                                                       : QStringLiteral("float"));
    rs.Open(QStringLiteral("create table tbl_jz_kdjl (%1)").arg(columns));
    rs.Open(FillStatement(postgres));
    rs.Open(QStringLiteral("create index ix_kdjl_dtjzsj on tbl_jz_kdjl (dtjzsj)"));
    rs.Open(postgres ? QStringLiteral("analyze tbl_jz_kdjl") : QStringLiteral("analyze"));
}

void ThroughReport(CADODatabase& db, benchmark::State& state)
{
    const auto windows = Year();
    for (auto _ : state) {
        reports::ReportRows rows = reports::RevenueSummary(db, windows, 0, -1);
        benchmark::DoNotOptimize(rows);
    }
}

// ---------------------------------------------------------------- SQLite

struct SqliteFixture {
    QTemporaryDir folder;
    CADODatabase db;
    SqliteFixture()
    {
        const QString connection = QStringLiteral("Provider=SQLite;Data Source=%1;Initial Catalog=bench").arg(folder.path());
        QString error;
        tablor::CreateDatabase(connection, error);
        db.Open(connection);
        Prepare(db, false);
    }
};

SqliteFixture& Sqlite()
{
    static SqliteFixture fixture;
    return fixture;
}

void BM_SqliteBare(benchmark::State& state)
{
    const QByteArray path = (Sqlite().folder.path() + QStringLiteral("/bench.db")).toLocal8Bit();
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const QByteArray sql = QString::fromLatin1(kAggregate).arg(QStringLiteral("?1"), QStringLiteral("?2")).toLatin1();
    const auto windows = Year();
    for (auto _ : state) {
        double totals[9] = {};
        for (const reports::RevenueWindow& window : windows) {
            sqlite3_stmt* statement = nullptr;
            sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr);
            const QByteArray start = platform::FormatDateTime(window.start).toLatin1();
            const QByteArray end = platform::FormatDateTime(window.end).toLatin1();
            sqlite3_bind_text(statement, 1, start.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(statement, 2, end.constData(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(statement) == SQLITE_ROW)
                for (int i = 0; i < 9; ++i)
                    totals[i] += sqlite3_column_double(statement, i);
            sqlite3_finalize(statement);
        }
        benchmark::DoNotOptimize(totals);
    }
    sqlite3_close(db);
}

void BM_SqliteReport(benchmark::State& state)
{
    ThroughReport(Sqlite().db, state);
}

// ---------------------------------------------------------------- PostgreSQL

struct PostgresFixture {
    QString connection;
    CADODatabase db;
    bool ready = false;
    explicit PostgresFixture(const QString& server)
    {
        connection = server.trimmed() + QStringLiteral(";Initial Catalog=revenue_bench");
        QString error;
        tablor::DropDatabase(connection, error);
        if (!tablor::CreateDatabase(connection, error) || !db.Open(connection))
            return;
        Prepare(db, true);
        ready = true;
    }
    PGconn* OpenBare() const
    {
        const auto settings = *tablor::ConnectionString::Parse(connection);
        const QString source = settings.Value(QStringLiteral("Data Source"));
        const QByteArray host = source.section(QLatin1Char(':'), 0, 0).toUtf8();
        const QByteArray port = source.section(QLatin1Char(':'), 1, 1).toUtf8();
        const QByteArray user = settings.Value(QStringLiteral("User ID")).toUtf8();
        const QByteArray password = settings.Value(QStringLiteral("Password")).toUtf8();
        const char* keys[] = {"host", "port", "user", "password", "dbname", "client_encoding", nullptr};
        const char* values[] = {host.constData(), port.constData(), user.constData(), password.constData(),
                                "revenue_bench", "UTF8", nullptr};
        return PQconnectdbParams(keys, values, 0);
    }
};

std::unique_ptr<PostgresFixture>& Postgres()
{
    static std::unique_ptr<PostgresFixture> fixture;
    return fixture;
}

void BM_PostgresBare(benchmark::State& state)
{
    PGconn* connection = Postgres()->OpenBare();
    const QByteArray sql = QString::fromLatin1(kAggregate)
                               .arg(QStringLiteral("$1::timestamp"), QStringLiteral("$2::timestamp"))
                               .toLatin1();
    const auto windows = Year();
    for (auto _ : state) {
        double totals[9] = {};
        for (const reports::RevenueWindow& window : windows) {
            const QByteArray start = platform::FormatDateTime(window.start).toLatin1();
            const QByteArray end = platform::FormatDateTime(window.end).toLatin1();
            const char* params[] = {start.constData(), end.constData()};
            PGresult* result = PQexecParams(connection, sql.constData(), 2, nullptr, params, nullptr, nullptr, 0);
            if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1)
                for (int i = 0; i < 9; ++i)
                    totals[i] += std::strtod(PQgetvalue(result, 0, i), nullptr);
            PQclear(result);
        }
        benchmark::DoNotOptimize(totals);
    }
    PQfinish(connection);
}

void BM_PostgresReport(benchmark::State& state)
{
    ThroughReport(Postgres()->db, state);
}

// ---------------------------------------------------------------- ratios

// Remembers each benchmark's fastest run (CPU and real time per iteration:
// the engine works in its own process on PostgreSQL, so real time counts).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations <= 0)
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

void PrintRatio(const RatioReporter& reporter, const char* engine)
{
    const auto bare = reporter.times.find(std::string(engine) + "/bare");
    const auto report = reporter.times.find(std::string(engine) + "/revenue summary");
    if (bare != reporter.times.end() && report != reporter.times.end())
        std::printf("%-10s revenue summary / bare aggregates: %.2f (target at most 1.5)\n", engine,
                    report->second / bare->second);
}

} // namespace

int main(int argc, char** argv)
{
    platform::CacheLocalTimeZone();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Sqlite();
    benchmark::RegisterBenchmark("SQLite/bare", BM_SqliteBare)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("SQLite/revenue summary", BM_SqliteReport)->Unit(benchmark::kMillisecond)->UseRealTime();
    const QString server = qEnvironmentVariable("SUITE_BENCH_PG");
    if (!server.isEmpty()) {
        Postgres() = std::make_unique<PostgresFixture>(server);
        if (Postgres()->ready) {
            benchmark::RegisterBenchmark("PostgreSQL/bare", BM_PostgresBare)->Unit(benchmark::kMillisecond)->UseRealTime();
            benchmark::RegisterBenchmark("PostgreSQL/revenue summary", BM_PostgresReport)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        } else {
            std::fprintf(stderr, "PostgreSQL at SUITE_BENCH_PG cannot be prepared; its runs are left out\n");
        }
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    PrintRatio(reporter, "SQLite");
    PrintRatio(reporter, "PostgreSQL");
    benchmark::Shutdown();
    return 0;
}
