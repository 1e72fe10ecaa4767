// The window's thread while a list's 查询 is read behind its first page,
// on each engine, and 取消 of that read:
//   scroll while read   the longest the window's timer waited while the list
//                       was queried and scrolled to its end as its rows came
//   close while read    the same, the list queried and closed in the middle
//                       of its read
//   silent end          the same, the list queried, scrolled to its end and
//                       closed while its read's ROLLBACK meets a connection
//                       gone silent (PostgreSQL, through a proxy on 127.0.0.1)
//   cancel in sort      from the list's result let go to its read's end, its
//                       statement sorting on the server or in SQLite
//   query               查询 of the first two, until its first page shows
// The list reads SUITE_BENCH_LIST_ROWS rows (default 100000) of a number and
// a text of 100 characters. The window's gaps are taken after 查询, whose
// first page it waits for. Prints each median against its budget: 100 ms
// for the window, 500 ms for 取消, 200 ms for 查询's first page.
//
//   ListWindowBench [benchmark options]
//
// SUITE_BENCH_PG: a PostgreSQL server's connection text (as
// tools/pg-test-cluster.sh writes it) to run there too.

#include "RunTimes.h"

#include <PostgresProxy.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Varnik/Global.h>
#include <Varnik/QueryResult.h>

#include <platform/AbandonedWork.h>
#include <platform/DateTime.h>
#include <platform/ResultList.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using venuehistory::PrintBudget;
using venuehistory::TimeRun;

constexpr int kPageRows = 200;
constexpr double kWindowBudgetMs = 100;
constexpr double kCancelBudgetMs = 500;
constexpr double kFirstPageBudgetMs = 200;

// One engine's database and the desk's context on it.
struct Engine {
    std::string name;
    QString connection;
    std::unique_ptr<CGlobal> desk;
};

int ListRows()
{
    bool ok = false;
    const int rows = qEnvironmentVariableIntValue("SUITE_BENCH_LIST_ROWS", &ok);
    return ok && rows > 0 ? rows : 100000;
}

bool IsSqlite(const Engine& engine)
{
    return engine.name == "SQLite";
}

// The list's read: rows 1 to `rows`, their number and it in 100 digits, a
// page then the rest, as the pages read theirs.
varnik::QueryResult::Read NumberedRead(const Engine& engine, int rows)
{
    const QString sql = IsSqlite(engine)
                            ? QStringLiteral("with recursive g(i) as (select 1 union all select i + 1 from g where i < ?) "
                                             "select i, printf('%0100d', i) from g")
                            : QStringLiteral("select i, lpad(i::text, 100, '0') from generate_series(1, ?) i");
    return [sql, rows](CADODatabase& db, varnik::ResultRows& into) {
        CADORecordset rs(&db);
        if (rs.OpenForwardOnly(sql, {rows}, CADORecordset::ForwardRead::Alone) != 1)
            throw CAdoError(QStringLiteral("not read"));
        int read = 0;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            into.Add({{rs.FieldString(0), rs.FieldString(1)}, rs.FieldInt(0)});
            if (++read == kPageRows)
                into.FirstPageRead();
        }
        if (read < kPageRows)
            into.FirstPageRead();
    };
}

// The longest time the window's timer went without running while the
// object lived.
class WindowGaps {
public:
    WindowGaps()
    {
        m_clock.start();
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_timer.start();
    }
    double LongestMs() const { return double(std::max(m_longest, m_clock.elapsed() - m_last)); }

private:
    QElapsedTimer m_clock;
    QTimer m_timer;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// Runs the window's events, `tick` every millisecond or so, until `done`
// or `limitMs` have passed.
void RunUntil(const std::function<bool()>& done, const std::function<void()>& tick, int limitMs = 60000)
{
    QEventLoop loop;
    QTimer ticks;
    ticks.setInterval(1);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        if (done())
            loop.quit();
        else
            tick();
    });
    ticks.start();
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    loop.exec();
}

void ScrollToTheEnd(QTreeWidget& list)
{
    list.doItemsLayout();
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
}

// The list on `desk` queried (its time kept as the engine's "query"),
// scrolled to its end as its rows come and, when `closeAfterMs` is not
// negative, closed that long after 查询; the window's longest gap after 查询.
double QueriedList(CGlobal& desk, const Engine& engine, int rows, int closeAfterMs)
{
    QTreeWidget list;
    list.resize(400, 300);
    list.show();
    auto* shown = new platform::ResultList(&list, kPageRows);
    TimeRun(engine.name + "/query", [&] {
        shown->Show(std::make_unique<varnik::QueryResult>(&desk, NumberedRead(engine, rows)));
    });
    const WindowGaps gaps;
    QElapsedTimer since;
    since.start();
    RunUntil(
        [&] {
            return (closeAfterMs >= 0 && since.elapsed() >= closeAfterMs)
                   || (list.topLevelItemCount() >= rows && !shown->HasMore());
        },
        [&] { ScrollToTheEnd(list); });
    delete shown;
    QCoreApplication::processEvents();
    const double longest = gaps.LongestMs();
    platform::WaitForAbandonedWork(120000);
    return longest;
}

void ScrollWhileRead(benchmark::State& state, Engine* engine)
{
    const std::string name = engine->name + "/scroll while read";
    for (auto _ : state) {
        const double gap = QueriedList(*engine->desk, *engine, ListRows(), -1);
        venuehistory::RunTimes()[name].push_back(gap);
        state.SetIterationTime(gap / 1000.0);
    }
}

void CloseWhileRead(benchmark::State& state, Engine* engine)
{
    const std::string name = engine->name + "/close while read";
    for (auto _ : state) {
        const double gap = QueriedList(*engine->desk, *engine, ListRows(), 50);
        venuehistory::RunTimes()[name].push_back(gap);
        state.SetIterationTime(gap / 1000.0);
    }
}

void SilentEnd(benchmark::State& state, Engine* engine)
{
    const std::string name = engine->name + "/silent end";
    for (auto _ : state) {
        testsupport::PostgresProxy proxy(engine->connection);
        CGlobal desk;
        if (desk.InitGlobal(proxy.ConnectionString()) != 1) {
            state.SkipWithError("no connection through the proxy");
            return;
        }
        proxy.Arm(testsupport::PostgresProxy::Fault::Silence, QStringLiteral("ROLLBACK"));
        // The read ends within the rows the first pages hold, so its end
        // meets the silence while the list is still scrolled.
        const double gap = [&] {
            QTreeWidget list;
            list.resize(400, 300);
            list.show();
            auto* shown = new platform::ResultList(&list, kPageRows);
            shown->Show(std::make_unique<varnik::QueryResult>(&desk, NumberedRead(*engine, 10 * kPageRows)));
            const WindowGaps gaps;
            RunUntil([&] { return list.topLevelItemCount() >= 10 * kPageRows && !shown->HasMore(); },
                     [&] { ScrollToTheEnd(list); });
            // A moment more at the end, the connection still silent.
            RunUntil([] { return false; }, [&] { ScrollToTheEnd(list); }, 500);
            delete shown;
            QCoreApplication::processEvents();
            return gaps.LongestMs();
        }();
        if (proxy.Struck() != 1)
            state.SkipWithError("the read's ROLLBACK was not held");
        proxy.Resume();
        platform::WaitForAbandonedWork(120000);
        venuehistory::RunTimes()[name].push_back(gap);
        state.SetIterationTime(gap / 1000.0);
    }
}

void CancelInSort(benchmark::State& state, Engine* engine)
{
    const std::string name = engine->name + "/cancel in sort";
    const QString sorting =
        IsSqlite(*engine)
            ? QStringLiteral("with recursive g(i) as (select 1 union all select i + 1 from g where i < 6000000) "
                             "select i from g order by i desc")
            : QStringLiteral("select g from generate_series(1, 5000000) g order by g desc");
    for (auto _ : state) {
        auto result = std::make_unique<varnik::QueryResult>(
            engine->desk.get(), [first = NumberedRead(*engine, kPageRows), sorting](CADODatabase& db,
                                                                                   varnik::ResultRows& rows) {
                first(db, rows);
                CADORecordset rs(&db);
                rs.OpenForwardOnly(sorting, {}, CADORecordset::ForwardRead::Alone);
            });
        result->Start({});
        // The sort under way.
        QThread::msleep(150);
        TimeRun(name, [&] {
            result.reset();
            platform::WaitForAbandonedWork(120000);
        });
        state.SetIterationTime(venuehistory::RunTimes()[name].back() / 1000.0);
    }
}

// A new database at `connection` and the desk's context on it; null when
// it cannot be made.
std::unique_ptr<Engine> MakeEngine(const std::string& name, const QString& connection)
{
    QString error;
    tablor::DropDatabase(connection, error);
    if (!tablor::CreateDatabase(connection, error)) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), qPrintable(error));
        return nullptr;
    }
    auto engine = std::make_unique<Engine>();
    engine->name = name;
    engine->connection = connection;
    engine->desk = std::make_unique<CGlobal>();
    if (engine->desk->InitGlobal(connection) != 1) {
        std::fprintf(stderr, "%s: not opened\n", name.c_str());
        return nullptr;
    }
    return engine;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::CacheLocalTimeZone();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir folder;
    std::vector<std::unique_ptr<Engine>> engines;
    if (auto sqlite = MakeEngine("SQLite", QStringLiteral("Provider=SQLite;Data Source=%1;Initial Catalog=listwindow")
                                               .arg(folder.path())))
        engines.push_back(std::move(sqlite));
    const QString server = qEnvironmentVariable("SUITE_BENCH_PG").trimmed();
    if (!server.isEmpty())
        if (auto postgres = MakeEngine("PostgreSQL", server + QStringLiteral(";Initial Catalog=listwindow_bench")))
            engines.push_back(std::move(postgres));

    for (const auto& engine : engines) {
        const auto add = [&](const char* screen, void (*run)(benchmark::State&, Engine*)) {
            benchmark::RegisterBenchmark((engine->name + "/" + screen).c_str(), run, engine.get())
                ->UseManualTime()
                ->Iterations(1)
                ->Repetitions(int(venuehistory::kMedianRuns))
                ->Unit(benchmark::kMillisecond);
        };
        add("scroll while read", ScrollWhileRead);
        add("close while read", CloseWhileRead);
        if (!IsSqlite(*engine))
            add("silent end", SilentEnd);
        add("cancel in sort", CancelInSort);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nThe window's longest wait (budget %.0f ms), 取消 during a sort (budget %.0f ms) and 查询's first "
                "page (budget %.0f ms):\n",
                kWindowBudgetMs, kCancelBudgetMs, kFirstPageBudgetMs);
    for (const auto& engine : engines) {
        for (const char* screen : {"scroll while read", "close while read", "silent end"})
            PrintBudget(engine->name + "/" + screen, kWindowBudgetMs);
        PrintBudget(engine->name + "/cancel in sort", kCancelBudgetMs);
        PrintBudget(engine->name + "/query", kFirstPageBudgetMs);
    }
    for (auto& engine : engines) {
        engine->desk.reset();
        QString error;
        if (!IsSqlite(*engine))
            tablor::DropDatabase(engine->connection, error);
    }
    return 0;
}
