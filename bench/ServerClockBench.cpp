// One read of the server's clock as every posting makes it before it
// writes (CGlobal::GetServerDate: "Select GetDate() as ServerDateTime" on
// the context's connection, its failure thrown), beside the same read run
// bare through the engine's C API, its statement prepared once. Target: the
// read costs one statement's round trip, so a posting that reads it is
// slower by no more than that; the difference per read (µs) and the ratio
// on the median runs are printed per engine.
//
// Run by hand: build/bin/ServerClockBench
// PostgreSQL runs too when SUITE_BENCH_PG names a server
// ("Provider=PostgreSQL;Data Source=127.0.0.1:5432;User ID=...;Password=...").

#include "BareReplay.h"
#include "RunTimes.h"

#include <Tablor/ADODatabase.h>
#include <Varnik/Global.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Reads per timed run: one read is too short for the steady clock.
constexpr int kReads = 1000;

// The bare read: the server's local time to the second, as text.
class BareClock {
public:
    virtual ~BareClock() = default;
    virtual std::string Read() = 0;
};

class BareSqliteClock : public BareClock {
public:
    explicit BareSqliteClock(const QString& file)
    {
        sqlite3_open_v2(file.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_prepare_v2(m_db, "select strftime('%Y-%m-%d %H:%M:%S','now','localtime')", -1, &m_statement,
                           nullptr);
    }
    ~BareSqliteClock() override
    {
        sqlite3_finalize(m_statement);
        sqlite3_close(m_db);
    }
    std::string Read() override
    {
        std::string text;
        if (sqlite3_step(m_statement) == SQLITE_ROW)
            text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, 0));
        sqlite3_reset(m_statement);
        return text;
    }

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_statement = nullptr;
};

class BarePostgresClock : public BareClock {
public:
    explicit BarePostgresClock(const QString& connectionString)
        : m_connection(venuehistory::ConnectBarePostgres(connectionString))
    {
        PQclear(PQprepare(m_connection, "clock", "select localtimestamp(0)", 0, nullptr));
    }
    ~BarePostgresClock() override { PQfinish(m_connection); }
    std::string Read() override
    {
        PGresult* result = PQexecPrepared(m_connection, "clock", 0, nullptr, nullptr, nullptr, 0);
        std::string text;
        if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) > 0)
            text = PQgetvalue(result, 0, 0);
        PQclear(result);
        return text;
    }

private:
    PGconn* m_connection = nullptr;
};

struct Clocks {
    QString connection;
    CGlobal context;
    std::unique_ptr<BareClock> bare;
    bool ok = false;

    Clocks(const QString& connectionString, bool postgres)
        : connection(connectionString)
    {
        if (!venuehistory::MakeEmptyMainDatabase(connection, postgres) || context.InitGlobal(connection) != 1)
            return;
        if (postgres)
            bare = std::make_unique<BarePostgresClock>(connection);
        else
            bare = std::make_unique<BareSqliteClock>(venuehistory::SqliteFileOf(connection));
        ok = true;
    }
};

void BM_Bare(benchmark::State& state, Clocks* clocks, const std::string& name)
{
    const auto reads = [&] {
        for (int i = 0; i < kReads; ++i)
            benchmark::DoNotOptimize(clocks->bare->Read());
    };
    for (auto _ : state)
        venuehistory::TimeRun(name, reads);
    venuehistory::CompleteRuns(name, reads, [] {});
}

void BM_GetServerDate(benchmark::State& state, Clocks* clocks, const std::string& name)
{
    const auto reads = [&] {
        for (int i = 0; i < kReads; ++i) {
            QDateTime now;
            clocks->context.GetServerDate(now);
            benchmark::DoNotOptimize(now);
        }
    };
    for (auto _ : state)
        venuehistory::TimeRun(name, reads);
    venuehistory::CompleteRuns(name, reads, [] {});
}

void PrintRatios()
{
    const std::map<std::string, double> times = venuehistory::MedianTimes();
    for (const char* engine : {"SQLite", "PostgreSQL"}) {
        const auto bare = times.find(std::string(engine) + "/bare");
        const auto suite = times.find(std::string(engine) + "/GetServerDate");
        if (bare == times.end() || suite == times.end() || bare->second <= 0)
            continue;
        std::printf("%s: a read of the clock %.1f us, the bare statement %.1f us (%.2fx) on the median runs\n", engine,
                    suite->second * 1000 / kReads, bare->second * 1000 / kReads, suite->second / bare->second);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);

    QTemporaryDir folder;
    std::vector<std::pair<std::string, std::unique_ptr<Clocks>>> engines;
    engines.emplace_back("SQLite",
                         std::make_unique<Clocks>(
                             QStringLiteral("Provider=SQLite;Data Source=%1;Initial Catalog=clock").arg(folder.path()),
                             false));
    const QString server = qEnvironmentVariable("SUITE_BENCH_PG");
    if (!server.isEmpty())
        engines.emplace_back("PostgreSQL",
                             std::make_unique<Clocks>(server + QStringLiteral(";Initial Catalog=server_clock_bench"), true));
    for (auto& [engine, clocks] : engines) {
        if (!clocks->ok) {
            std::fprintf(stderr, "cannot prepare the %s database\n", engine.c_str());
            continue;
        }
        Clocks* c = clocks.get();
        benchmark::RegisterBenchmark((engine + "/bare").c_str(), BM_Bare, c, engine + "/bare")
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((engine + "/GetServerDate").c_str(), BM_GetServerDate, c,
                                     engine + "/GetServerDate")
            ->Unit(benchmark::kMillisecond);
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintRatios();
    for (auto& [engine, clocks] : engines) {
        clocks->bare.reset();
        clocks->context.GetConnection()->Close();
        if (engine == "PostgreSQL") {
            QString error;
            tablor::DropDatabase(clocks->connection, error);
        }
    }
    return 0;
}
