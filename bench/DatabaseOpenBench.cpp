// Opening an SQLite database through the folder the file rule checked and
// holds (CADODatabase::Open: the engine opens the file, its -wal and -shm
// inside that folder, by its descriptor) beside the open as it was made
// before: the same walk of the rule, then the engine opening the file by its
// path through its own unix VFS, with the same busy timeout and journal
// mode. Each run opens a database of 60 tables, reads one row and closes it
// (the last connection, so the engine makes its -wal and -shm each time).
// Prints the median of each and their difference (budget: at most 1 ms more
// per open).
//
//   DatabaseOpenBench [benchmark options]

#include "RunTimes.h"

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>

#include <platform/ProgramFiles.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

constexpr int kTables = 60;
constexpr int kBusyTimeoutMs = 5000;
const char* const kHeld = "open/through the held folder";
const char* const kByPath = "open/by path, as before";

struct Venue {
    Venue()
    {
        QString error;
        if (!tablor::CreateDatabase(ConnectionString(), error)) {
            std::fprintf(stderr, "cannot make the database: %s\n", qPrintable(error));
            return;
        }
        CADODatabase db;
        db.Open(ConnectionString());
        for (int table = 0; table < kTables; ++table) {
            std::unique_ptr<CADORecordset>(db.Query(
                QStringLiteral("create table tbl_bench_%1 (nIndex integer primary key, strName varchar(50), "
                               "strCode varchar(20), nKind int, fAmount float, dtTime datetime, strNote varchar(200), "
                               "nState int, fPrice float, strOperator varchar(20))")
                    .arg(table)));
            std::unique_ptr<CADORecordset>(
                db.Query(QStringLiteral("create index ix_bench_%1 on tbl_bench_%1 (strCode, nKind)").arg(table)));
        }
        std::unique_ptr<CADORecordset>(
            db.Query(QStringLiteral("insert into tbl_bench_0 (nIndex, strName) values (1, ?)"), {"ours"}));
        ready = true;
    }

    QString ConnectionString() const
    {
        return QStringLiteral("Provider=SQLite;Data Source=%1;Initial Catalog=venue").arg(folder.path());
    }
    QString Path() const { return folder.filePath(QStringLiteral("venue.db")); }

    QTemporaryDir folder;
    bool ready = false;
};

Venue& TheVenue()
{
    static Venue venue;
    return venue;
}

void OpenThroughHeldFolder()
{
    CADODatabase db;
    if (db.Open(TheVenue().ConnectionString()) != 1) {
        std::fprintf(stderr, "open failed: %s\n", qPrintable(db.LastOpenError()));
        std::abort();
    }
    const std::unique_ptr<CADORecordset> rs(
        db.Query(QStringLiteral("select strName from tbl_bench_0 where nIndex=?"), {1}));
    benchmark::DoNotOptimize(rs->FieldString(0));
}

void OpenByPath()
{
    const platform::DatabaseFile reached = platform::ReachDatabaseFile(
        TheVenue().Path(), {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}, false);
    sqlite3* db = nullptr;
    if (!reached.Usable()
        || sqlite3_open_v2(QFile::encodeName(reached.path).constData(), &db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW, nullptr)
            != SQLITE_OK) {
        std::fprintf(stderr, "open by path failed\n");
        std::abort();
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "select strName from tbl_bench_0 where nIndex=?", -1, &statement, nullptr);
    sqlite3_bind_int(statement, 1, 1);
    if (sqlite3_step(statement) == SQLITE_ROW)
        benchmark::DoNotOptimize(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))));
    sqlite3_finalize(statement);
    sqlite3_close_v2(db);
    ::close(reached.folder);
}

template <class Open>
void TimedOpens(benchmark::State& state, const char* name, Open open)
{
    if (!TheVenue().ready) {
        state.SkipWithError("no database");
        return;
    }
    for (auto _ : state)
        venuehistory::TimeRun(name, open);
    venuehistory::CompleteRuns(name, open, [] {});
}

void BM_ThroughHeldFolder(benchmark::State& state)
{
    TimedOpens(state, kHeld, OpenThroughHeldFolder);
}

void BM_ByPath(benchmark::State& state)
{
    TimedOpens(state, kByPath, OpenByPath);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Side by side, each once more after the other, so neither has the warm cache alone.
    benchmark::RegisterBenchmark(kByPath, BM_ByPath)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(kHeld, BM_ThroughHeldFolder)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(kByPath, BM_ByPath)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(kHeld, BM_ThroughHeldFolder)->Unit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks();

    const auto times = venuehistory::MedianTimes();
    const auto held = times.find(kHeld);
    const auto byPath = times.find(kByPath);
    if (held != times.end() && byPath != times.end())
        std::printf("\nmedian open: through the held folder %.3f ms, by path %.3f ms: %+.3f ms per open "
                    "(budget at most +1 ms)\n",
                    held->second, byPath->second, held->second - byPath->second);
    benchmark::Shutdown();
    return 0;
}
