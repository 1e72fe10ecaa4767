// The window's thread while a list's 查询 is read behind its first page,
// on each engine, and 取消 of that read:
//   scroll while read   the longest the window's timer waited from 查询 on,
//                       while the list was queried and scrolled to its end
//                       as its rows came, until it showed every row (a long
//                       result: until 10 s after its read ended)
//   close while read    the same, the list queried and closed in the middle
//                       of its read
//   silent end          the same, the list queried, scrolled to its end and
//                       closed while its read's ROLLBACK meets a connection
//                       gone silent (PostgreSQL, through a proxy on 127.0.0.1)
//   silent query        the same, 查询 while the read's statement meets a
//                       connection gone silent, the list scrolled for a
//                       second and closed (PostgreSQL)
//   silent print        the same, 打印 of a report page while the read of its
//                       maker (制表人) meets a connection gone silent, 取消
//                       pressed after a second (PostgreSQL); and the time
//                       from 取消 to the print's end
//   cancel in sort      from the list's result let go to its read's end, its
//                       statement sorting on the server or in SQLite
//   query               查询 of the first two, until its first rows show
//   scroll to the end   a list showing a result of 2,000 rows, one of
//                       200,000 and one of 1,000,000, scrolled from its top
//                       to its end and painted
//   page appended       the window thread's CPU to append a page of rows to
//                       each and show it, as a scroll to its end does
//   emptied, closed     the window's time (and its thread's CPU) to empty
//                       each list for a new 查询, and to close it
//   list memory         the heap each list takes on top of its result's
//                       store, which holds every row outside the heap
//   repeated 查询       the program's heap and resident memory after 100 and
//                       after 1,000 查询 of the same list, scrolled
// The list reads SUITE_BENCH_LIST_ROWS rows (default 100000) of a number and
// a text of 100 characters. Prints each median against its budget: 100 ms
// for the window, 500 ms for 取消, 200 ms for 查询's first rows, the
// scroll to the end and the page appended at 1,000,000 rows beside those at
// 2,000 (at most 3 times: what is on screen, not what is in the list), 100
// ms to empty or close a list of 1,000,000 rows, 50 MB for its memory on
// top of its store, and 20 MB for what 900 more 查询 add.
//
//   ListWindowBench [benchmark options]
//
// SUITE_BENCH_PG: a PostgreSQL server's connection text (as
// tools/pg-test-cluster.sh writes it) to run there too.

#include "HistoryBench.h"
#include "RunTimes.h"

#include <PostgresProxy.h>

#include <TestSupport.h>
#include <WindowGaps.h>

#include <reports/ReportPage.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Varnik/Global.h>
#include <Varnik/QueryResult.h>

#include <platform/AbandonedWork.h>
#include <platform/BackgroundRelease.h>
#include <platform/DateTime.h>
#include <platform/DialogControls.h>
#include <platform/ExcelExport.h>
#include <platform/PrintFrame.h>
#include <platform/ResultList.h>
#include <platform/RowList.h>
#include <platform/RowResult.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::WindowGaps;

using venuehistory::PrintBudget;
using venuehistory::TimeRun;

constexpr int kPageRows = 200;
constexpr double kWindowBudgetMs = 100;
constexpr double kCancelBudgetMs = 500;
constexpr double kFirstPageBudgetMs = 200;
// The lists a scroll to the end, a page appended, emptying and closing are
// timed on, side by side.
constexpr int kFewListRows = 2000;
constexpr int kManyListRows = 200000;
constexpr int kMostListRows = 1000000;
constexpr double kMostToFewBudget = 3;
constexpr double kEmptyBudgetMs = 100;
constexpr double kListMemoryBudgetMb = 50;
// 查询 of the same list, and what the later ones may add.
constexpr int kFewQueries = 100;
constexpr int kManyQueries = 1000;
constexpr double kQueriesMemoryBudgetMb = 20;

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
    // A timer of its own, gone with the loop: the memory of many 查询 counts no timer left waiting.
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(limitMs);
    loop.exec();
}

void ScrollToTheEnd(platform::RowListView& list)
{
    list.doItemsLayout();
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
}

// A list as the screens make theirs (platform::NumberedRowList), shown.
std::unique_ptr<platform::RowListView> ShownList()
{
    std::unique_ptr<platform::RowListView> list(
        platform::NumberedRowList(nullptr, 1041, {{QStringLiteral("编号"), 100}, {QStringLiteral("文字"), 300}}));
    list->resize(400, 300);
    list->show();
    return list;
}

// The CPU time of the calling thread, in ms.
double ThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// The bytes the heap holds in use, its large blocks included.
double HeapMb()
{
    const struct mallinfo2 heap = mallinfo2();
    return double(heap.uordblks + heap.hblkhd) / (1024.0 * 1024.0);
}

// A query's result read whole into its store, as a list's read leaves it:
// `rows` rows of a number and it in 100 digits.
class StoredRows final : public platform::RowResult {
public:
    explicit StoredRows(qint64 rows)
    {
        for (qint64 i = 1; i <= rows; ++i) {
            m_spill.Append({{QString::number(i), QStringLiteral("%1").arg(i, 100, 10, QLatin1Char('0'))}, i});
            if (m_spill.Pending() >= 256 * 1024)
                m_spill.Publish();
        }
        m_spill.Publish();
    }
    void Start(std::function<void()>) override {}
    void WaitFor(qint64) const override {}
    bool WaitForEnd(int) const override { return true; }
    State GetState() const override { return State::Complete; }
    qint64 Count() const override { return m_spill.Count(); }
    qint64 FirstPageCount() const override { return std::min<qint64>(kPageRows, m_spill.Count()); }
    std::vector<platform::TextRow> Rows(qint64 first, qint64 count) const override
    {
        return m_spill.Read(first, count);
    }
    QString FailureText() const override { return {}; }

private:
    platform::RowSpill m_spill;
};

// How long the list goes on being scrolled once its read has ended, when
// it does not show every row by then.
constexpr qint64 kScrollAfterReadMs = 10000;

// The list on `desk` queried (查询 until its first rows show kept as the
// engine's "query"), scrolled to its end as its rows come until it shows
// every row (or, a long result, until kScrollAfterReadMs after its read
// ended) and, when `closeAfterMs` is not negative, closed that long after
// 查询; the window's longest gap from 查询 on.
double QueriedList(CGlobal& desk, const Engine& engine, int rows, int closeAfterMs)
{
    const std::unique_ptr<platform::RowListView> list = ShownList();
    auto* shown = new platform::ResultList(list.get(), kPageRows);
    const WindowGaps gaps(1);
    QElapsedTimer since;
    since.start();
    TimeRun(engine.name + "/query", [&] {
        shown->Show(std::make_unique<varnik::QueryResult>(&desk, NumberedRead(engine, rows)));
        RunUntil([&] { return list->RowCount() > 0 || !shown->HasMore(); }, [] {});
    });
    qint64 readEnded = -1;
    RunUntil(
        [&] {
            if (readEnded < 0 && shown->Result()->GetState() != platform::RowResult::State::Reading)
                readEnded = since.elapsed();
            return (closeAfterMs >= 0 && since.elapsed() >= closeAfterMs)
                   || (list->RowCount() >= rows && !shown->HasMore())
                   || (readEnded >= 0 && since.elapsed() - readEnded >= kScrollAfterReadMs);
        },
        [&] { ScrollToTheEnd(*list); }, 600000);
    delete shown;
    QCoreApplication::processEvents();
    const double longest = double(gaps.Longest());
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
            const std::unique_ptr<platform::RowListView> list = ShownList();
            auto* shown = new platform::ResultList(list.get(), kPageRows);
            const WindowGaps gaps(1);
            shown->Show(std::make_unique<varnik::QueryResult>(&desk, NumberedRead(*engine, 10 * kPageRows)));
            RunUntil([&] { return list->RowCount() >= 10 * kPageRows && !shown->HasMore(); },
                     [&] { ScrollToTheEnd(*list); });
            // A moment more at the end, the connection still silent.
            RunUntil([] { return false; }, [&] { ScrollToTheEnd(*list); }, 500);
            delete shown;
            QCoreApplication::processEvents();
            return double(gaps.Longest());
        }();
        if (proxy.Struck() != 1)
            state.SkipWithError("the read's ROLLBACK was not held");
        proxy.Resume();
        platform::WaitForAbandonedWork(120000);
        venuehistory::RunTimes()[name].push_back(gap);
        state.SetIterationTime(gap / 1000.0);
    }
}

void SilentQuery(benchmark::State& state, Engine* engine)
{
    const std::string name = engine->name + "/silent query";
    for (auto _ : state) {
        testsupport::PostgresProxy proxy(engine->connection);
        CGlobal desk;
        if (desk.InitGlobal(proxy.ConnectionString()) != 1) {
            state.SkipWithError("no connection through the proxy");
            return;
        }
        proxy.Arm(testsupport::PostgresProxy::Fault::Silence, QStringLiteral("select i, lpad"));
        const double gap = [&] {
            const std::unique_ptr<platform::RowListView> list = ShownList();
            auto* shown = new platform::ResultList(list.get(), kPageRows);
            const WindowGaps gaps(1);
            shown->Show(std::make_unique<varnik::QueryResult>(&desk, NumberedRead(*engine, ListRows())));
            // A second of the window, its list scrolled, the connection silent.
            RunUntil([] { return false; }, [&] { ScrollToTheEnd(*list); }, 1000);
            delete shown;
            QCoreApplication::processEvents();
            return double(gaps.Longest());
        }();
        if (proxy.Struck() != 1)
            state.SkipWithError("the read's statement was not held");
        proxy.Resume();
        platform::WaitForAbandonedWork(120000);
        venuehistory::RunTimes()[name].push_back(gap);
        state.SetIterationTime(gap / 1000.0);
    }
}

// A report page of a few fixed rows, printed as every report page prints.
class FewRowsPage : public reports::CReportPage {
public:
    explicit FewRowsPage(const reports::ReportContext& context)
        : CReportPage(context, Spec())
    {
    }

protected:
    reports::RowsRead QueryRead() override
    {
        return [](CADODatabase&) -> reports::ReportRows {
            return {{{QStringLiteral("啤酒"), QStringLiteral("7.00")}, 1},
                    {{QStringLiteral("汇总"), QStringLiteral("7.00")}, 0}};
        };
    }

private:
    static reports::ReportPageSpec Spec()
    {
        reports::ReportPageSpec spec;
        spec.dialogId = 900;
        spec.columns = {{QStringLiteral("项目"), 200}, {QStringLiteral("金额"), 100}};
        spec.printTitle = QStringLiteral("测试表");
        spec.printColumns = {{QStringLiteral("项目"), 0.5, 0}, {QStringLiteral("金额"), 0.5, 1}};
        return spec;
    }
};

void SilentPrint(benchmark::State& state, Engine* engine)
{
    const std::string name = engine->name + "/silent print";
    const std::string cancelName = engine->name + "/cancel in silent print";
    for (auto _ : state) {
        testsupport::PostgresProxy proxy(engine->connection);
        CGlobal desk;
        if (desk.InitGlobal(proxy.ConnectionString()) != 1) {
            state.SkipWithError("no connection through the proxy");
            return;
        }
        desk.m_nzhindex = 1;
        proxy.Arm(testsupport::PostgresProxy::Fault::Silence, QStringLiteral("select strdlzh"));
        QTemporaryDir folder;
        reports::ReportContext context;
        context.mainGlobal = &desk;
        context.programFolder = folder.path();
        double cancelMs = 0;
        const double gap = [&] {
            FewRowsPage page(context);
            page.OnQuery();
            const platform::PrintCapture capture(folder.path());
            QElapsedTimer since;
            since.start();
            qint64 pressedAt = -1;
            QTimer cancel;
            cancel.setInterval(5);
            QObject::connect(&cancel, &QTimer::timeout, [&] {
                if (pressedAt < 0 && since.elapsed() >= 1000 && testsupport::PressLongTaskCancel())
                    pressedAt = since.elapsed();
            });
            cancel.start();
            const WindowGaps gaps(1);
            page.OnPrintReport();
            cancelMs = pressedAt < 0 ? -1 : double(since.elapsed() - pressedAt);
            if (!capture.Jobs().empty() && QFile::exists(capture.Jobs().front().pdfPath))
                state.SkipWithError("the print did not wait for its maker");
            return double(gaps.Longest());
        }();
        if (proxy.Struck() != 1)
            state.SkipWithError("the maker's read was not held");
        proxy.Resume();
        platform::WaitForAbandonedWork(120000);
        venuehistory::RunTimes()[name].push_back(gap);
        if (cancelMs >= 0)
            venuehistory::RunTimes()[cancelName].push_back(cancelMs);
        state.SetIterationTime(gap / 1000.0);
    }
}

// A list showing a result of `rows` rows (read whole, its store complete),
// as a list scrolled to its end shows it.
struct ListAt {
    std::unique_ptr<platform::RowListView> list;
    platform::ResultList* shown = nullptr;
    double storeMb = 0; // the heap the result's store took
    double listMb = 0;  // the heap the list took on top of it
};

// Pages appended after the `rows` a list shows, for the runs that time one.
constexpr int kPagesToAppend = 2 * int(venuehistory::kMedianRuns) * 4;

ListAt ShowListAt(int rows)
{
    ListAt at;
    platform::WaitForBackgroundReleases(60000);
    const double before = HeapMb();
    auto result = std::make_shared<StoredRows>(rows + kPagesToAppend * kPageRows);
    const double stored = HeapMb();
    at.storeMb = stored - before;
    at.list = ShownList();
    at.shown = new platform::ResultList(at.list.get(), kPageRows);
    at.shown->Show(result);
    result.reset();
    while (at.list->RowCount() < rows && at.shown->FetchMore()) {
    }
    QCoreApplication::processEvents();
    at.listMb = HeapMb() - stored;
    return at;
}

// A list showing `rows` rows: scrolled from its top to its end and painted;
// a page appended to it and shown (the window thread's CPU); then emptied as
// a new 查询 empties it, and another closed (the window's time and its
// thread's CPU; the store is freed behind).
void ListOf(benchmark::State& state, int rows)
{
    const std::string suffix = "/" + std::to_string(rows) + " rows";
    const std::string scrolled = "scroll to the end" + suffix;
    const std::string appended = "page appended" + suffix;
    const std::string emptied = "emptied" + suffix;
    const std::string emptiedCpu = "emptied (CPU)" + suffix;
    const std::string closed = "closed" + suffix;
    const std::string closedCpu = "closed (CPU)" + suffix;
    for (auto _ : state) {
        ListAt at = ShowListAt(rows);
        venuehistory::RunTimes()["list memory" + suffix].push_back(at.listMb);
        venuehistory::RunTimes()["store memory" + suffix].push_back(at.storeMb);
        for (int run = 0; run < kPagesToAppend / 2; ++run) {
            at.list->scrollToTop();
            QCoreApplication::processEvents();
            TimeRun(scrolled, [&] {
                QScrollBar* bar = at.list->verticalScrollBar();
                bar->setValue(bar->maximum());
                at.list->viewport()->repaint();
            });
            const double cpu = ThreadCpuMs();
            at.shown->FetchMore();
            QCoreApplication::processEvents();
            at.list->viewport()->repaint();
            venuehistory::RunTimes()[appended].push_back(ThreadCpuMs() - cpu);
        }
        state.SetIterationTime(venuehistory::RunTimes()[scrolled].back() / 1000.0);
        // 查询 empties the list before it shows the next result.
        double cpu = ThreadCpuMs();
        TimeRun(emptied, [&] {
            at.shown->Clear();
            at.list->Rows()->Clear();
            QCoreApplication::processEvents();
        });
        venuehistory::RunTimes()[emptiedCpu].push_back(ThreadCpuMs() - cpu);
        at.list.reset();
        ListAt other = ShowListAt(rows);
        cpu = ThreadCpuMs();
        TimeRun(closed, [&] {
            other.list.reset();
            QCoreApplication::processEvents();
        });
        venuehistory::RunTimes()[closedCpu].push_back(ThreadCpuMs() - cpu);
        platform::WaitForBackgroundReleases(60000);
    }
}

// The program's memory after `queries` 查询 of one list on `desk`, each
// shown, scrolled to its end a few times and let go by the next, as a desk
// queries the same list again and again.
struct Memory {
    double heapMb = 0;
    double residentMb = 0;
};

Memory AfterQueries(CGlobal& desk, const Engine& engine, int queries, platform::RowListView& list,
                    platform::ResultList& shown)
{
    constexpr int kRowsAQuery = 2000;
    for (int q = 0; q < queries; ++q) {
        shown.Show(std::make_unique<varnik::QueryResult>(&desk, NumberedRead(engine, kRowsAQuery)));
        RunUntil([&] { return list.RowCount() >= kRowsAQuery || !shown.HasMore(); }, [&] { ScrollToTheEnd(list); });
    }
    shown.Clear();
    list.Rows()->Clear();
    QCoreApplication::processEvents();
    platform::WaitForAbandonedWork(120000);
    platform::WaitForBackgroundReleases(60000);
    malloc_trim(0);
    return {HeapMb(), double(venuehistory::ProcStatusKb("VmRSS")) / 1024.0};
}

// The same after `times` 查询, 导出 and 打印 of a report page on `desk`.
Memory AfterPageUses(CGlobal& desk, int times, const QString& folder)
{
    reports::ReportContext context;
    context.mainGlobal = &desk;
    context.programFolder = folder;
    FewRowsPage page(context);
    page.show();
    for (int use = 0; use < times; ++use) {
        page.OnQuery();
        QCoreApplication::processEvents();
        {
            Sablune::ExportCapture capture(folder);
            page.OnExport();
            for (const QString& file : capture.Files())
                QFile::remove(file);
        }
        {
            const platform::PrintCapture capture(folder);
            page.OnPrintReport();
            for (const platform::PrintJob& job : capture.Jobs())
                QFile::remove(job.pdfPath);
        }
    }
    QCoreApplication::processEvents();
    platform::WaitForAbandonedWork(120000);
    platform::WaitForBackgroundReleases(60000);
    malloc_trim(0);
    return {HeapMb(), double(venuehistory::ProcStatusKb("VmRSS")) / 1024.0};
}

void RepeatedQueries(benchmark::State& state, Engine* engine)
{
    for (auto _ : state) {
        const std::unique_ptr<platform::RowListView> list = ShownList();
        auto* shown = new platform::ResultList(list.get(), kPageRows);
        const Memory few = AfterQueries(*engine->desk, *engine, kFewQueries, *list, *shown);
        const Memory many = AfterQueries(*engine->desk, *engine, kManyQueries - kFewQueries, *list, *shown);
        venuehistory::RunTimes()[engine->name + "/heap after 100"].push_back(few.heapMb);
        venuehistory::RunTimes()[engine->name + "/heap after 1000"].push_back(many.heapMb);
        venuehistory::RunTimes()[engine->name + "/resident after 100"].push_back(few.residentMb);
        venuehistory::RunTimes()[engine->name + "/resident after 1000"].push_back(many.residentMb);
        engine->desk->m_nzhindex = 1;
        QTemporaryDir folder;
        const Memory fewUses = AfterPageUses(*engine->desk, kFewQueries, folder.path());
        const Memory manyUses = AfterPageUses(*engine->desk, kManyQueries - kFewQueries, folder.path());
        venuehistory::RunTimes()[engine->name + "/page heap after 100"].push_back(fewUses.heapMb);
        venuehistory::RunTimes()[engine->name + "/page heap after 1000"].push_back(manyUses.heapMb);
        venuehistory::RunTimes()[engine->name + "/page resident after 100"].push_back(fewUses.residentMb);
        venuehistory::RunTimes()[engine->name + "/page resident after 1000"].push_back(manyUses.residentMb);
        state.SetIterationTime(1);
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
        result->WaitForFirstPage();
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
    // The account whose name a print shows as its maker.
    CADORecordset rs(engine->desk->GetConnection());
    rs.Execute(QStringLiteral("create table tbl_system_zhm (nzhindex integer, strdlzh varchar(20))"));
    rs.Execute(QStringLiteral("insert into tbl_system_zhm (nzhindex, strdlzh) values (1, 'admin')"));
    return engine;
}

// The machine's load averages, as the kernel tells them.
std::string Load()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "unknown";
    return file.readAll().trimmed().toStdString();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::CacheLocalTimeZone();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const std::string loadAtStart = Load();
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
        if (!IsSqlite(*engine)) {
            add("silent end", SilentEnd);
            add("silent query", SilentQuery);
            add("silent print", SilentPrint);
        }
        add("cancel in sort", CancelInSort);
        benchmark::RegisterBenchmark((engine->name + "/repeated 查询").c_str(), RepeatedQueries, engine.get())
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(1)
            ->Unit(benchmark::kMillisecond);
    }
    for (int rows : {kFewListRows, kManyListRows, kMostListRows})
        benchmark::RegisterBenchmark(("list/" + std::to_string(rows) + " rows").c_str(), ListOf, rows)
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(2)
            ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nload average at the start: %s; at the end: %s\n", loadAtStart.c_str(), Load().c_str());
    std::printf("The window's longest wait (budget %.0f ms), 取消 during a sort and of a silent print (budget %.0f "
                "ms) and 查询's first rows (budget %.0f ms):\n",
                kWindowBudgetMs, kCancelBudgetMs, kFirstPageBudgetMs);
    for (const auto& engine : engines) {
        for (const char* screen : {"scroll while read", "close while read", "silent end", "silent query", "silent print"})
            PrintBudget(engine->name + "/" + screen, kWindowBudgetMs);
        PrintBudget(engine->name + "/cancel in sort", kCancelBudgetMs);
        PrintBudget(engine->name + "/cancel in silent print", kCancelBudgetMs);
        PrintBudget(engine->name + "/query", kFirstPageBudgetMs);
    }
    const std::map<std::string, double> medians = venuehistory::MedianTimes();
    const auto median = [&medians](const std::string& name, int rows) {
        const auto found = medians.find(name + "/" + std::to_string(rows) + " rows");
        return found == medians.end() ? 0.0 : found->second;
    };
    const auto sideBySide = [&](const char* what, const std::string& name) {
        const double few = median(name, kFewListRows);
        const double most = median(name, kMostListRows);
        if (few <= 0)
            return;
        std::printf("%s: %d rows %.2f ms, %d rows %.2f ms, %d rows %.2f ms (%.2f times at %d, budget %.0f: %s)\n",
                    what, kFewListRows, few, kManyListRows, median(name, kManyListRows), kMostListRows, most,
                    most / few, kMostListRows, kMostToFewBudget, most <= kMostToFewBudget * few ? "met" : "MISSED");
    };
    sideBySide("scroll to the end and paint", "scroll to the end");
    sideBySide("a page appended and shown (the window thread's CPU)", "page appended");
    for (const char* what : {"emptied", "closed"})
        for (int rows : {kFewListRows, kManyListRows, kMostListRows})
            if (median(what, rows) > 0 || median(std::string(what) + " (CPU)", rows) > 0)
                std::printf("%s, %d rows: %.2f ms, its thread's CPU %.2f ms (budget %.0f ms at %d rows)%s\n", what,
                            rows, median(what, rows), median(std::string(what) + " (CPU)", rows), kEmptyBudgetMs,
                            kMostListRows,
                            rows != kMostListRows ? ""
                            : median(what, rows) <= kEmptyBudgetMs ? ": met"
                                                                   : ": MISSED");
    for (int rows : {kFewListRows, kManyListRows, kMostListRows})
        if (medians.count("list memory/" + std::to_string(rows) + " rows"))
            std::printf("the list's heap on top of its store, %d rows: %.1f MB (the store's own heap %.1f MB)%s\n", rows,
                        median("list memory", rows), median("store memory", rows),
                        rows != kMostListRows                                  ? ""
                        : median("list memory", rows) <= kListMemoryBudgetMb ? ", budget 50 MB: met"
                                                                               : ", budget 50 MB: MISSED");
    for (const auto& engine : engines) {
        const auto value = [&](const std::string& name) {
            const auto found = medians.find(engine->name + "/" + name);
            return found == medians.end() ? 0.0 : found->second;
        };
        for (const std::string what : {"", "page "}) {
            if (value(what + "resident after 100") <= 0)
                continue;
            const double grown =
                std::max(value(what + "heap after 1000") - value(what + "heap after 100"),
                         value(what + "resident after 1000") - value(what + "resident after 100"));
            std::printf("%s: after %d %s heap %.1f MB, resident %.1f MB; after %d heap %.1f MB, resident %.1f MB "
                        "(%.1f MB more, budget %.0f MB: %s)\n",
                        engine->name.c_str(), kFewQueries, what.empty() ? "查询 of a list" : "查询, 导出 and 打印 of a page",
                        value(what + "heap after 100"), value(what + "resident after 100"), kManyQueries,
                        value(what + "heap after 1000"), value(what + "resident after 1000"), grown,
                        kQueriesMemoryBudgetMb, grown <= kQueriesMemoryBudgetMb ? "met" : "MISSED");
        }
    }
    for (auto& engine : engines) {
        engine->desk.reset();
        QString error;
        if (!IsSqlite(*engine))
            tablor::DropDatabase(engine->connection, error);
    }
    return 0;
}
