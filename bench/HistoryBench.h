#pragma once
// What the benches on a generated history share: the ages to run, the
// venues' databases (made, or found again in SUITE_BENCH_HISTORY), and the
// table of ratios they print on the median runs (RunTimes.h).

#include "BareReplay.h"
#include "RunTimes.h"
#include "VenueHistory.h"

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Tablor/ConnectionString.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace venuehistory {

// SUITE_BENCH_AGES: the ages in days, default one month, one year, five years.
inline std::vector<int> BenchAges()
{
    std::vector<int> ages;
    const QString text = qEnvironmentVariable("SUITE_BENCH_AGES", QStringLiteral("30,365,1826"));
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (part.trimmed().toInt() > 0)
            ages.push_back(part.trimmed().toInt());
    return ages;
}

struct BenchVenue {
    QString engine; // "SQLite" or "PostgreSQL"
    HistoryShape shape;
    QString main;
    QString member;
    QString Name() const
    {
        return QStringLiteral("%1/%2d/%3rooms").arg(engine).arg(shape.days).arg(shape.rooms)
            + (shape.members != HistoryShape().members ? QStringLiteral("/%1members").arg(shape.members) : QString());
    }
};

// The bills a venue of `shape` holds: its settled history and today's guests.
inline qint64 BillsOf(const HistoryShape& shape)
{
    return qint64(shape.days) * shape.billsPerDay + shape.Occupied();
}

// True when the database `connection` opens and `table` holds `rows` rows.
inline bool Holds(const QString& connection, const QString& table, qint64 rows)
{
    CADODatabase db;
    if (!db.Open(connection))
        return false;
    try {
        std::unique_ptr<CADORecordset> count(db.Query(QStringLiteral("select count(*) from ") + table));
        return count && !count->IsEOF() && count->FieldInt(0) == rows;
    } catch (const CAdoError&) {
        return false;
    }
}

// Makes the venue's databases, or finds them again: on PostgreSQL the ones
// named `prefix` and the shape on the server `server` (used again when they
// hold the shape's bills and members), on SQLite under `folder` (used again when they
// were completed). A venue found again gets the schema's upgrade first, as
// an installation does, so it has the indexes of this build. False (told on
// stderr) on failure.
inline bool MakeOrFindBenchVenue(BenchVenue& venue, const QString& folder, const QString& server,
                                 const QString& prefix)
{
    const QString key = QStringLiteral("d%1_b%2_l%3_r%4_m%5").arg(venue.shape.days).arg(venue.shape.billsPerDay)
                            .arg(venue.shape.linesPerBill).arg(venue.shape.rooms).arg(venue.shape.members);
    const QString dir = QDir(folder).filePath(key);
    const QString complete = QDir(dir).filePath(QStringLiteral("complete"));
    bool found = false;
    if (venue.engine == QLatin1String("PostgreSQL")) {
        const QString base = server.trimmed() + QStringLiteral(";Initial Catalog=") + prefix + key;
        venue.main = base + QStringLiteral("_main");
        venue.member = base + QStringLiteral("_member");
        // The member database is written after the main one commits.
        found = Holds(venue.main, QStringLiteral("tbl_jz_kdjl"), BillsOf(venue.shape))
            && Holds(venue.member, QStringLiteral("tbl_Member_Manage"), venue.shape.members);
        if (!found) {
            QString error;
            tablor::DropDatabase(venue.main, error);
            tablor::DropDatabase(venue.member, error);
        }
    } else {
        venue.main = SqliteConnection(dir, QStringLiteral("main"));
        venue.member = SqliteConnection(dir, QStringLiteral("member"));
        found = QFile::exists(complete);
        if (!found) {
            QDir(dir).removeRecursively();
            QDir().mkpath(dir);
        }
    }
    QElapsedTimer timer;
    timer.start();
    QString error;
    if (found) {
        if (!Upgrade(venue.main, venue.member, error)) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(venue.Name()), qPrintable(error));
            return false;
        }
        return true;
    }
    if (!Generate(venue.main, venue.member, venue.shape, error)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(venue.Name()), qPrintable(error));
        return false;
    }
    std::fprintf(stderr, "%s generated in %.1f s\n", qPrintable(venue.Name()), timer.elapsed() / 1000.0);
    if (venue.engine == QLatin1String("SQLite")) {
        QFile done(complete);
        done.open(QIODevice::WriteOnly);
    }
    return true;
}

// MakeOrFindBenchVenue, then the venue's SQLite files get the statistics
// SUITE_BENCH_SQLITE_STATISTICS names: "analysed", as the schema tool
// leaves them (the time it took is told on stderr), else none, as a file
// has them that no one analysed. False (told on stderr) on failure.
inline bool MakeBenchVenue(BenchVenue& venue, const QString& folder, const QString& server, const QString& prefix)
{
    if (!MakeOrFindBenchVenue(venue, folder, server, prefix))
        return false;
    const bool analysed = qEnvironmentVariable("SUITE_BENCH_SQLITE_STATISTICS") == QLatin1String("analysed");
    QElapsedTimer timer;
    timer.start();
    QString error;
    if (!SetStatistics(venue.main, venue.member, analysed ? SqliteStatistics::Analysed : SqliteStatistics::None,
                       error)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(venue.Name()), qPrintable(error));
        return false;
    }
    if (analysed && venue.engine == QLatin1String("SQLite"))
        std::fprintf(stderr, "%s analysed in %.1f s\n", qPrintable(venue.Name()), timer.elapsed() / 1000.0);
    return true;
}

// Registers the benchmark `name` and its baseline `name` + "/bare", in ms of real time.
template <class Own, class Bare>
void RegisterWithBaseline(const std::string& name, Own own, Bare bare)
{
    benchmark::RegisterBenchmark(name.c_str(), own)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark((name + "/bare").c_str(), bare)->Unit(benchmark::kMillisecond)->UseRealTime();
}

// One line of the ratio table: the benchmark `name` and its baseline
// `name` + "/bare"; `series` groups the ages of one screen, whose first
// (youngest) venue the "/first" column divides by.
struct RatioRow {
    std::string name;
    std::string series;
    bool ageBudget; // per-day or per-bill: held to twice the youngest venue
    // Mostly painting or widgets, which the baseline (statements only) does
    // not hold: its ratio to the baseline is shown, not judged.
    bool widgets = false;
};

inline void PrintRatioTable(const std::vector<RatioRow>& rows)
{
    const std::map<std::string, double> times = MedianTimes();
    std::printf("\n%-52s %10s %10s %8s %8s\n", "screen (medians)", "ms", "bare ms", "/bare", "/first");
    std::map<std::string, double> first;
    for (const RatioRow& row : rows) {
        const auto own = times.find(row.name);
        const auto bare = times.find(row.name + "/bare");
        if (own == times.end())
            continue;
        if (!first.count(row.series))
            first[row.series] = own->second;
        const double bareMs = bare != times.end() ? bare->second : 0.0;
        const double toBare = bareMs > 0 ? own->second / bareMs : 0.0;
        const double toFirst = first[row.series] > 0 ? own->second / first[row.series] : 0.0;
        std::printf("%-52s %10.2f %10.2f %8.2f %8.2f%s%s%s\n", row.name.c_str(), own->second, bareMs, toBare,
                    toFirst,
                    row.widgets ? "  (widgets: beyond the baseline)" : toBare > 1.5 ? "  over the baseline budget" : "",
                    row.ageBudget && toFirst > 2.0 ? "  over the age budget" : "",
                    row.ageBudget && own->second > 1000.0 ? "  over 1 s" : "");
    }
    std::printf("budgets, on the median run of each: /bare at most 1.5; per-day and per-bill screens /first (the "
                "youngest venue) at most 2 and under 1000 ms, on either engine; the board's click and what follows a "
                "dialog at most 50 ms at 5,000 rooms on the oldest history\n");
}

// Times, as `name`, the statements one `read` of the database `main` ran,
// replayed bare (BareReplay): the read's fair baseline.
template <class Read>
void RunBareReplay(benchmark::State& state, const QString& main, const std::string& name, Read&& read)
{
    std::vector<Statement> statements;
    {
        StatementLog log;
        read();
        statements = log.Statements();
    }
    BareReplay replay(main);
    if (!replay.Ready()) {
        state.SkipWithError("the bare connection cannot be opened");
        return;
    }
    const auto replayed = [&] { benchmark::DoNotOptimize(replay.Run(statements)); };
    for (auto _ : state)
        TimeRun(name, replayed);
    CompleteRuns(name, replayed, [] {});
    state.counters["statements"] = double(statements.size());
}

// Peak resident memory of this process (VmHWM) and the current one (VmRSS), in kB.
inline long ProcStatusKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Lets VmHWM start again from the current resident memory; false where the
// kernel does not allow it (the growth is then not measured).
inline bool ResetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

} // namespace venuehistory
