// The back office's read-throughs, the statements a report page's list
// reads the rest of its result in, each read as an export read it before
// exports wrote the list's result: ReadOffUiThread hands it its context's
// read connection (CGlobal::TakeReadConnection), ReadThroughAtOneMoment
// reads the page's query through as of one moment, and every row is taken:
//   营业收入   the settled bills of a period with their numbers (RevenueBillPages)
//   会员余额   every member, by grade and name (MemberBalancePages)
//   收银查询   the payments of a period by cashier (CashierRecordPages)
//   库存报表   the sales stock moves of a period by item (StockMovementPages)
// at 100,000, 400,000 and 1,000,000 rows, each beside its bare statement
// alone (BareReplay.h): the statement that gives its rows in their order,
// prepared once through the engine's C API and streamed by a bare client
// (PostgreSQL's single-row mode, SQLite's steps) that copies each row's
// cells into one buffer and nothing else (not the totals, grades or
// numbers around the rows). A read and its baseline run in turns, so both
// meet the same load. The bills, payments and moves are the last part of a
// history of 1,200 days of 1,000 bills (one room line and one item line
// each); the members fill a member database of their own at each size.
//
// Beside each read-through, its page as a desk uses it: the page queried and
// its whole result read behind the first page (budget: at most 1.5 times
// the export's read of the same query as it was before exports wrote the
// list's result: its pages made and read through in one read), and 导出
// clicked right after 查询 (budget: at most 1.5 times that whole result's
// read and the workbook's writing, the export of the same result once
// read, together). The CPU time of the page's result and of the export's
// read is printed beside them: on a machine whose processors are all busy
// (two cores, or a loaded server) the list takes about its CPU time.
//
// Prints the machine's load, then for each read-through and size the median
// run, its bare median and their ratio (budget: at most 1.5), the median
// CPU time a row of the whole process (every thread) and of the bare client
// and their ratio (budget: at most 1.5), the time per 1,000 rows and its
// ratio to the smallest size's (linear in its rows: about 1), the peak
// memory one run adds (bounded: about the same at every size), and on
// PostgreSQL the ratio of a read whose read connection is a new session
// (the first export or print of a program), which it opens inside the
// timing, to its bare statement on a new session of its own.
//
//   ReadThroughBench [benchmark options]
//
// SUITE_BENCH_ROWS: the sizes (default "100000,400000,1000000");
// SUITE_BENCH_HISTORY: a folder that keeps the generated SQLite databases
// between runs; SUITE_BENCH_PG: a PostgreSQL server's connection text (as
// tools/pg-test-cluster.sh writes it) to run there too. The venues are made
// once (a few minutes each on either engine) and used again; on PostgreSQL
// they are vacuumed at each start, as a live server keeps them.

#include "BareReplay.h"
#include "HistoryBench.h"

#include <customers/CustomerContext.h>
#include <customers/DlgDybbHyye.h>
#include <customers/MemberReports.h>
#include <pages/BackgroundRead.h>
#include <reports/DlgDybbSycx.h>
#include <reports/DlgDybbYysr.h>
#include <reports/ReportRows.h>
#include <reports/RevenueQueries.h>
#include <reports/SalesQueries.h>
#include <stock/DlgDybbKcbb.h>
#include <stock/StockQueries.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Varnik/Global.h>

#include <platform/DateTime.h>
#include <platform/ExcelExport.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using venuehistory::Statement;

const QDate kToday(2026, 1, 1);
constexpr int kHistoryDays = 1200;
constexpr int kBillsPerDay = 1000;
constexpr int kSalesMoves = 1; // the class of the stock moves the item lines made

std::vector<int> Sizes()
{
    std::vector<int> sizes;
    for (const QString& part : qEnvironmentVariable("SUITE_BENCH_ROWS", QStringLiteral("100000,400000,1000000"))
                                   .split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (part.trimmed().toInt() > 0)
            sizes.push_back(part.trimmed().toInt());
    return sizes;
}

// A database of a venue with its context, as the back office holds it.
struct Context {
    QString connection;
    std::unique_ptr<CGlobal> global;
};

struct Venue : venuehistory::BenchVenue {
    Context mainContext;
    Context memberContext;
};

// One read-through at one size: its page's query (as the last 查询 left
// it), the context it reads, and its bare statements.
struct ReadThrough {
    std::string name;
    std::string series;
    int size = 0;
    Context* context = nullptr;
    reports::RowPagesMaker make; // as its page makes its query
    std::unique_ptr<reports::ReportRowPages> pages; // made on the window's connection
    std::vector<Statement> bare;
    // 营业收入: its bills' own statement, without the numbers it reads
    // with them, to tell the statement's cost from the reader's.
    std::vector<Statement> billsAlone;
    bool onServer = false; // PostgreSQL: also read on a new session each run
    qint64 rows = 0;
    // Its page, on the query of `pages`, not queried yet.
    std::function<std::unique_ptr<reports::CReportPage>()> page;
};

// Where the pages' workbooks go; emptied after each export.
QTemporaryDir& ExportFolder()
{
    static QTemporaryDir folder;
    return folder;
}

void RemoveWorkbooks()
{
    QDir folder(ExportFolder().path());
    for (const QString& file : folder.entryList(QDir::Files | QDir::Hidden))
        folder.remove(file);
}

// `combo` on the entry whose data is `data`.
void ChooseData(QComboBox* combo, int data)
{
    combo->setCurrentIndex(combo->findData(data));
}

// The rows of `read` read through as the export reads them; the rows read.
qint64 ReadAsTheExportDoes(const ReadThrough& read)
{
    qint64 count = 0;
    const ReadOutcome outcome = ReadOffUiThread(
        nullptr, QStringLiteral("正在导出……"), read.context->global.get(), QStringLiteral("导出"),
        [&](CADODatabase& db, platform::LongTask&) {
            const std::unique_ptr<reports::ReportRowStream> rows = reports::ReadThroughAtOneMoment(*read.pages, db);
            reports::ReportRow row;
            while (rows->Next(row)) {
                benchmark::DoNotOptimize(row);
                ++count;
            }
        });
    if (outcome != ReadOutcome::Finished)
        std::fprintf(stderr, "%s: the read failed\n", read.name.c_str());
    return count;
}

// The query of `read` read through as its page's export read it before it
// wrote the list's result: its pages made and read through in one read.
void ReadAsTheExportDid(const ReadThrough& read)
{
    ReadOffUiThread(nullptr, QStringLiteral("正在导出……"), read.context->global.get(), QStringLiteral("导出"),
                    [&](CADODatabase& db, platform::LongTask&) {
                        const std::unique_ptr<reports::ReportRowStream> rows =
                            reports::ReadThroughAtOneMoment(read.make, db);
                        reports::ReportRow row;
                        while (rows->Next(row))
                            benchmark::DoNotOptimize(row);
                    });
}

// The page of `read` queried, its whole result read behind its first page.
void QueryAndReadWhole(const ReadThrough& read)
{
    const std::unique_ptr<reports::CReportPage> page = read.page();
    page->OnQuery();
    page->WaitForQueryRead();
}

// The page of `read` queried, then 导出 clicked at once.
void ExportRightAfterTheQuery(const ReadThrough& read)
{
    const Sablune::ExportCapture capture(ExportFolder().path());
    const std::unique_ptr<reports::CReportPage> page = read.page();
    page->OnQuery();
    page->OnExport();
    if (capture.Files().size() != 1)
        std::fprintf(stderr, "%s: no workbook\n", read.name.c_str());
}

// The CPU time of the whole process so far, every thread's, in ms.
double ProcessCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The CPU time of every run of each benchmark, in ms, by its name.
std::map<std::string, std::vector<double>>& CpuTimes()
{
    static std::map<std::string, std::vector<double>> times;
    return times;
}

// Runs `work` once and keeps its time and CPU time among the runs of `name`.
template <class Work>
void Measure(const std::string& name, Work&& work)
{
    const double before = ProcessCpuMs();
    venuehistory::TimeRun(name, work);
    CpuTimes()[name].push_back(ProcessCpuMs() - before);
}

// The machine's load averages, as the kernel tells them.
std::string Load()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "unknown";
    return file.readAll().trimmed().toStdString();
}

// The period of the last `days` business days.
QDateTime PeriodBegin(int days)
{
    return QDateTime(kToday.addDays(-days), QTime(9, 0));
}

QDateTime PeriodEnd()
{
    return QDateTime(kToday, QTime(9, 0));
}

std::string Name(const Venue& venue, const char* read, int size)
{
    return QStringLiteral("%1/%2 of %3k rows, read through")
        .arg(venue.engine, QString::fromUtf8(read))
        .arg(size / 1000)
        .toStdString();
}

// The statements of one read-through that `keep` picks, as they ran.
std::vector<Statement> Recorded(const ReadThrough& read, const std::function<bool(const Statement&)>& keep)
{
    std::vector<Statement> kept;
    venuehistory::StatementLog log;
    ReadAsTheExportDoes(read);
    for (const Statement& statement : log.Statements())
        if (keep(statement))
            kept.push_back(statement);
    return kept;
}

// The read-throughs of the history venue at `size` rows.
std::vector<ReadThrough> HistoryReads(Venue& venue, int size)
{
    const int days = size / kBillsPerDay;
    const QDateTime begin = PeriodBegin(days);
    const QDateTime end = PeriodEnd();
    CADODatabase& db = *venue.mainContext.global->GetConnection();
    std::vector<ReadThrough> reads;

    ReadThrough bills;
    bills.name = Name(venue, "营业收入", size);
    bills.series = venue.engine.toStdString() + "/营业收入";
    bills.make = [begin, end](CADODatabase& db) {
        return std::make_unique<reports::RevenueBillPages>(db, begin, end, 0, 1);
    };
    bills.billsAlone = {{QStringLiteral("select %1 from tbl_jz_kdjl where dtkdsj>=? and dtkdsj<=? and dtjzsj>=? and "
                                  "dtjzsj<=? and nzdzt=? order by dtkdsj,strkdh")
                       .arg(reports::RevenueBillPages::Columns()),
                   {begin, end, begin, end, 1}}};
    reads.push_back(std::move(bills));

    ReadThrough payments;
    payments.name = Name(venue, "收银查询", size);
    payments.series = venue.engine.toStdString() + "/收银查询";
    payments.make = [begin, end](CADODatabase& db) {
        return std::make_unique<reports::CashierRecordPages>(db, begin, end, QString(), 0);
    };
    reads.push_back(std::move(payments));

    ReadThrough moves;
    moves.name = Name(venue, "库存报表", size);
    moves.series = venue.engine.toStdString() + "/库存报表";
    moves.make = [begin, end](CADODatabase& db) {
        return std::make_unique<stock::StockMovementPages>(db, begin, end, stock::StockFilter(), kSalesMoves, true);
    };
    reads.push_back(std::move(moves));

    reports::ReportContext context;
    context.mainGlobal = venue.mainContext.global.get();
    context.programFolder = ExportFolder().path();
    context.workstationNow = [] { return QDateTime(kToday, QTime(10, 0)); };
    const auto onPeriod = [begin, end](std::unique_ptr<reports::CReportPage> page) {
        page->SetPeriod(begin, end);
        return page;
    };
    reads[0].page = [context, onPeriod] {
        auto page = std::make_unique<CDlgDybbYysr>(context);
        ChooseData(page->m_cmbSystem, 0);
        ChooseData(page->m_cmbState, 1);
        return onPeriod(std::move(page));
    };
    reads[1].page = [context, onPeriod] {
        auto page = std::make_unique<CDlgDybbSycx>(context);
        ChooseData(page->m_cmbSystem, 0);
        return onPeriod(std::move(page));
    };
    reads[2].page = [context, onPeriod] {
        auto page = std::make_unique<CDlgDybbKcbb>(context, true);
        ChooseData(page->m_cmbSystem, 0);
        ChooseData(page->m_cmbType, -1);
        ChooseData(page->m_cmbKind, kSalesMoves);
        return onPeriod(std::move(page));
    };
    for (ReadThrough& read : reads) {
        read.pages = read.make(db);
        read.size = size;
        read.context = &venue.mainContext;
        read.onServer = venue.engine == QLatin1String("PostgreSQL");
    }
    // The statement of each that gives its rows in their order: not the
    // bills outside the period read by their numbers, nor the prices.
    reads[0].bare = Recorded(reads[0], [](const Statement& statement) {
        return statement.sql.contains(QLatin1String(" left join tbl_jz_kdbhsyb "));
    });
    for (ReadThrough* read : {&reads[1], &reads[2]})
        read->bare = Recorded(*read, [](const Statement& statement) {
            return statement.sql.contains(QLatin1String("order by coalesce(nxtlbIndex,0)"));
        });
    return reads;
}

// 会员余额 of a member venue of `size` members.
ReadThrough MemberRead(Venue& venue, int size)
{
    ReadThrough balances;
    balances.name = Name(venue, "会员余额", size);
    balances.series = venue.engine.toStdString() + "/会员余额";
    balances.size = size;
    balances.context = &venue.memberContext;
    balances.onServer = venue.engine == QLatin1String("PostgreSQL");
    balances.make = [](CADODatabase& db) { return std::make_unique<customers::MemberBalancePages>(db, 0); };
    balances.pages = balances.make(*venue.memberContext.global->GetConnection());
    balances.page = [global = venue.memberContext.global.get()] {
        customers::CustomerContext context;
        context.report.mainGlobal = global;
        context.report.programFolder = ExportFolder().path();
        context.memberGlobal = global;
        return std::unique_ptr<reports::CReportPage>(std::make_unique<CDlgDybbHyye>(context));
    };
    // Its runs' statements, one a grade and kind of name: not the look-ups
    // of the next grade, nor the total.
    balances.bare = Recorded(balances, [](const Statement& statement) {
        return statement.sql.startsWith(QLatin1String("select strMemberName, strMemberNumber"))
            && !statement.sql.contains(QLatin1String(" limit "));
    });
    return balances;
}

// The context of a venue's database. On PostgreSQL the history is
// vacuumed first, as a live server's autovacuum has long since vacuumed a
// history written over years: its pages known all-visible, so an index
// that holds what a read wants is read alone.
bool OpenContext(Context& context, const QString& connection)
{
    context.connection = connection;
    context.global = std::make_unique<CGlobal>();
    if (context.global->InitGlobal(connection) != 1)
        return false;
    CADODatabase& db = *context.global->GetConnection();
    if (db.ProviderKind() == tablor::Provider::PostgreSQL) {
        CADORecordset rs(&db);
        rs.Execute(QStringLiteral("vacuum analyze"));
    }
    return true;
}

// The memory one more read adds at its peak, in MB; -1 where the kernel
// does not let the peak start again.
double PeakMemoryOfARead(const ReadThrough& read)
{
    if (!venuehistory::ResetPeakMemory())
        return -1;
    const long before = venuehistory::ProcStatusKb("VmRSS");
    ReadAsTheExportDoes(read);
    return (venuehistory::ProcStatusKb("VmHWM") - before) / 1024.0;
}

} // namespace

int main(int argc, char** argv)
{
    platform::CacheLocalTimeZone();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const std::string loadAtStart = Load();
    QTemporaryDir temporary;
    const QString folder = qEnvironmentVariable("SUITE_BENCH_HISTORY", temporary.path());
    const QString server = qEnvironmentVariable("SUITE_BENCH_PG");
    const std::vector<int> sizes = Sizes();
    std::vector<QString> engines{QStringLiteral("SQLite")};
    if (!server.isEmpty())
        engines.push_back(QStringLiteral("PostgreSQL"));

    static std::vector<std::unique_ptr<Venue>> venues;
    static std::vector<ReadThrough> reads;
    for (const QString& engine : engines) {
        auto history = std::make_unique<Venue>();
        history->engine = engine;
        history->shape.days = kHistoryDays;
        history->shape.billsPerDay = kBillsPerDay;
        history->shape.linesPerBill = 2;
        history->shape.today = kToday;
        if (venuehistory::MakeBenchVenue(*history, folder, server, QStringLiteral("readthrough_"))
            && OpenContext(history->mainContext, history->main)) {
            for (int size : sizes)
                for (ReadThrough& read : HistoryReads(*history, size))
                    reads.push_back(std::move(read));
            venues.push_back(std::move(history));
        }
        for (int size : sizes) {
            auto members = std::make_unique<Venue>();
            members->engine = engine;
            members->shape.days = 1;
            members->shape.billsPerDay = 10;
            members->shape.linesPerBill = 1;
            members->shape.rooms = 10;
            members->shape.occupiedRooms = 0;
            members->shape.members = size;
            members->shape.today = kToday;
            if (!venuehistory::MakeBenchVenue(*members, folder, server, QStringLiteral("readthrough_"))
                || !OpenContext(members->memberContext, members->member))
                continue;
            reads.push_back(MemberRead(*members, size));
            venues.push_back(std::move(members));
        }
    }
    for (ReadThrough& read : reads) {
        const std::string name = read.name;
        // The read and its bare statement in turns, each on a session it keeps.
        benchmark::RegisterBenchmark(name.c_str(),
                                     [&read, name](benchmark::State& state) {
                                         venuehistory::BareReplay replay(read.context->connection);
                                         if (!replay.Ready()) {
                                             state.SkipWithError("the bare connection cannot be opened");
                                             return;
                                         }
                                         const auto round = [&] {
                                             Measure(name, [&] { read.rows = ReadAsTheExportDoes(read); });
                                             Measure(name + "/bare",
                                                     [&] { benchmark::DoNotOptimize(replay.Stream(read.bare)); });
                                             if (!read.billsAlone.empty())
                                                 Measure(name + "/bills alone", [&] {
                                                     benchmark::DoNotOptimize(replay.Stream(read.billsAlone));
                                                 });
                                         };
                                         for (auto _ : state)
                                             round();
                                         while (venuehistory::RunCount(name) < venuehistory::kMedianRuns)
                                             round();
                                         state.counters["rows"] = double(read.rows);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        // The page queried and read whole, 导出 right after 查询, and the
        // export of the result once read (its workbook's writing alone), in
        // turns, so all three meet the same load.
        benchmark::RegisterBenchmark((name + "/page").c_str(),
                                     [&read, name](benchmark::State& state) {
                                         const auto round = [&] {
                                             Measure(name + "/export read", [&] { ReadAsTheExportDid(read); });
                                             Measure(name + "/list", [&] { QueryAndReadWhole(read); });
                                             Measure(name + "/export after query", [&] { ExportRightAfterTheQuery(read); });
                                             RemoveWorkbooks();
                                             const Sablune::ExportCapture capture(ExportFolder().path());
                                             const std::unique_ptr<reports::CReportPage> page = read.page();
                                             page->OnQuery();
                                             page->WaitForQueryRead();
                                             Measure(name + "/workbook", [&] { page->OnExport(); });
                                             RemoveWorkbooks();
                                         };
                                         for (auto _ : state)
                                             round();
                                         while (venuehistory::RunCount(name + "/list") < venuehistory::kMedianRuns)
                                             round();
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        if (!read.onServer)
            continue;
        // The first read-through of a program: its read connection a new
        // server session, which first maps what it reads; beside the bare
        // statement on a new session too, since a new server session maps
        // the pages it reads whatever reads them.
        benchmark::RegisterBenchmark((name + "/new session").c_str(),
                                     [&read, name](benchmark::State& state) {
                                         const std::string fresh = name + "/new session";
                                         const auto round = [&] {
                                             Measure(fresh, [&] {
                                                 // The kept connections closed: the read opens a new one.
                                                 varnik::testing::CloseKeptReadConnections();
                                                 read.rows = ReadAsTheExportDoes(read);
                                             });
                                             Measure(name + "/bare, new session", [&] {
                                                 venuehistory::BareReplay replay(read.context->connection);
                                                 if (replay.Ready())
                                                     benchmark::DoNotOptimize(replay.Stream(read.bare));
                                             });
                                         };
                                         for (auto _ : state)
                                             round();
                                         while (venuehistory::RunCount(fresh) < venuehistory::kMedianRuns)
                                             round();
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RunSpecifiedBenchmarks();

    const std::map<std::string, double> times = venuehistory::MedianTimes();
    std::map<std::string, double> cpu;
    for (const auto& [name, runs] : CpuTimes())
        cpu[name] = venuehistory::Median(runs);
    std::printf("\nload average at the start: %s; at the end: %s\n", loadAtStart.c_str(), Load().c_str());
    std::printf("%-52s %9s %9s %9s %6s %8s %8s %6s %8s %6s %7s %8s\n", "read-through (medians)", "rows", "ms",
                "bare ms", "/bare", "cpu us/r", "bare us", "/bare", "ms/1k r", "/first", "peak MB", "new/bare");
    std::map<std::string, double> firstPerRow;
    const auto find = [](const std::map<std::string, double>& values, const std::string& name) {
        const auto found = values.find(name);
        return found == values.end() ? 0.0 : found->second;
    };
    for (const ReadThrough& read : reads) {
        const double own = find(times, read.name);
        const double bare = find(times, read.name + "/bare");
        if (own <= 0 || read.rows <= 0)
            continue;
        const double rows = double(read.rows);
        const double perThousand = own / (rows / 1000.0);
        if (!firstPerRow.count(read.series))
            firstPerRow[read.series] = perThousand;
        const double toBare = bare > 0 ? own / bare : 0.0;
        const double cpuPerRow = find(cpu, read.name) * 1000.0 / rows;
        const double bareCpuPerRow = find(cpu, read.name + "/bare") * 1000.0 / rows;
        const double cpuToBare = bareCpuPerRow > 0 ? cpuPerRow / bareCpuPerRow : 0.0;
        const double fresh = find(times, read.name + "/new session");
        const double freshBare = find(times, read.name + "/bare, new session");
        const double freshToBare = fresh > 0 && freshBare > 0 ? fresh / freshBare : 0.0;
        std::printf("%-52s %9lld %9.1f %9.1f %6.2f %8.3f %8.3f %6.2f %8.3f %6.2f %7.1f %8s%s\n", read.name.c_str(),
                    (long long)read.rows, own, bare, toBare, cpuPerRow, bareCpuPerRow, cpuToBare, perThousand,
                    perThousand / firstPerRow[read.series], PeakMemoryOfARead(read),
                    freshToBare > 0 ? QByteArray::number(freshToBare, 'f', 2).constData() : "",
                    toBare > 1.5 || cpuToBare > 1.5 || freshToBare > 1.5 ? "  over the baseline budget" : "");
    }
    // 营业收入 against its statements and its bills' own statement: what
    // the numbers and the bills outside the period cost the server.
    for (const ReadThrough& read : reads) {
        const double alone = find(times, read.name + "/bills alone");
        const double bare = find(times, read.name + "/bare");
        const double own = find(times, read.name);
        if (alone > 0 && bare > 0 && own > 0)
            std::printf("%-52s read %.1f ms; its statements streamed bare %.1f ms (%.2f); its bills' own statement "
                        "alone %.1f ms (read %.2f, bare %.2f)%s\n",
                        read.name.c_str(), own, bare, own / bare, alone, own / alone, bare / alone,
                        own / alone > 1.5 ? "  over the bills' budget" : "");
    }
    // The page's whole result against the export's read of its query, and
    // 导出 right after 查询 against that result's read and its workbook;
    // beside them the CPU time of the list and of that read, which is what
    // the list's result costs on a machine with no processor to spare.
    std::printf("\n%-52s %9s %9s %6s %9s %11s %6s %8s %8s %6s\n", "page (medians)", "list ms", "read ms", "/read",
                "book ms", "export ms", "/both", "list cpu", "read cpu", "/read");
    for (const ReadThrough& read : reads) {
        const double list = find(times, read.name + "/list");
        const double own = find(times, read.name + "/export read");
        const double book = find(times, read.name + "/workbook");
        const double exported = find(times, read.name + "/export after query");
        if (list <= 0 || own <= 0)
            continue;
        const double toRead = list / own;
        const double toBoth = list + book > 0 ? exported / (list + book) : 0.0;
        const double listCpu = find(cpu, read.name + "/list");
        const double readCpu = find(cpu, read.name + "/export read");
        std::printf("%-52s %9.1f %9.1f %6.2f %9.1f %11.1f %6.2f %8.1f %8.1f %6.2f%s\n", read.name.c_str(), list, own,
                    toRead, book, exported, toBoth, listCpu, readCpu, readCpu > 0 ? listCpu / readCpu : 0.0,
                    toRead > 1.5 || toBoth > 1.5 ? "  over the budget" : "");
    }
    std::printf("budget, on the median run of each: /bare (time and CPU a row) at most 1.5 at every size, and "
                "营业收入's read at most 1.5 times its bills' own statement; ms/1k rows about the same at every size "
                "(/first, the smallest size's); the peak memory about the same at every size; a page's whole result at "
                "most 1.5 times the read-through (/read), and 导出 right after 查询 at most 1.5 times the result's read "
                "and its workbook (/both)\n");
    benchmark::Shutdown();
    reads.clear();
    venues.clear();
    return 0;
}
