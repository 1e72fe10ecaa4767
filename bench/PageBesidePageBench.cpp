// A small report page beside a long one of the same back office, on each
// engine: 收银查询 of one business day, its 查询 until its first rows show
// in the list and its 打印 until its PDF is written (制表人 read included),
//   alone          no other page reading
//   beside         300 ms after 营业收入's 查询 of 1,000 days on another page,
//                  whose read goes on meanwhile (its end is checked to
//                  come after the small page's)
//   beside four    300 ms after 营业收入's 查询 of 300 days on four other
//                  pages, whose reads go on meanwhile: on a server they
//                  hold all the read connections long reads may, and the
//                  day's page and its 制表人, small reads, take the last
// and, for the figures of the long pages themselves, the first rows of
// 收银查询 and of 营业收入 over 1,000 days alone. Each page reads through a
// read connection of its own; the read connections the program held while
// they read are printed beside its cap (CGlobal::kServerReadConnections,
// README), and on PostgreSQL the server's sessions of the program.
// Budget: beside (and beside four) at most 3 times alone, or within 1 s;
// the long pages' first rows are shown, not judged here. The history is ReadThroughBench's
// (1,200 days of 1,000 bills), made once and found again in
// SUITE_BENCH_HISTORY; the SQLite files carry the statistics
// SUITE_BENCH_SQLITE_STATISTICS names (none by default, as an installation
// has them).
//
//   PageBesidePageBench [benchmark options]
//
// SUITE_BENCH_PG: a PostgreSQL server's connection text (as
// tools/pg-test-cluster.sh writes it) to run there too.

#include "HistoryBench.h"

#include <reports/DlgDybbSycx.h>
#include <reports/DlgDybbYysr.h>
#include <reports/ReportPage.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Varnik/Global.h>

#include <platform/AbandonedWork.h>
#include <platform/DateTime.h>
#include <platform/MessageBox.h>
#include <platform/PrintFrame.h>
#include <platform/Reporting.h>
#include <platform/ResultList.h>
#include <platform/RowList.h>

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

const QDate kToday(2026, 1, 1);
constexpr int kHistoryDays = 1200;
constexpr int kBillsPerDay = 1000;
constexpr int kLongDays = 1000;
constexpr int kLongPages = 4;     // beside four: pages reading at once
constexpr int kFourPagesDays = 300; // ... each of this many days
constexpr int kBesideAfterMs = 300;
constexpr double kBesideRatio = 3.0;
constexpr double kBesideWithinMs = 1000.0;

struct Venue : venuehistory::BenchVenue {
    std::unique_ptr<CGlobal> global;
    int mostReadConnections = 0; // held at once while the pages read
    int mostSessions = 0;        // the server's sessions of the program then (PostgreSQL)
    bool longReadEndedFirst = false;
};

QTemporaryDir& Folder()
{
    static QTemporaryDir folder;
    return folder;
}

QDateTime PeriodBegin(int days)
{
    return QDateTime(kToday.addDays(-days), QTime(9, 0));
}

QDateTime PeriodEnd()
{
    return QDateTime(kToday, QTime(9, 0));
}

reports::ReportContext ContextOf(const Venue& venue)
{
    reports::ReportContext context;
    context.mainGlobal = venue.global.get();
    context.programFolder = Folder().path();
    context.workstationNow = [] { return QDateTime(kToday, QTime(10, 0)); };
    return context;
}

void ChooseData(QComboBox* combo, int data)
{
    combo->setCurrentIndex(combo->findData(data));
}

std::unique_ptr<reports::CReportPage> CashierPage(const Venue& venue, int days)
{
    auto page = std::make_unique<CDlgDybbSycx>(ContextOf(venue));
    ChooseData(page->m_cmbSystem, 0);
    page->SetPeriod(PeriodBegin(days), PeriodEnd());
    return page;
}

std::unique_ptr<reports::CReportPage> RevenuePage(const Venue& venue, int days)
{
    auto page = std::make_unique<CDlgDybbYysr>(ContextOf(venue));
    ChooseData(page->m_cmbSystem, 0);
    ChooseData(page->m_cmbState, 1);
    page->SetPeriod(PeriodBegin(days), PeriodEnd());
    return page;
}

const platform::ResultList* RowsOf(const reports::CReportPage& page)
{
    return page.List()->findChild<platform::ResultList*>();
}

// 查询 of `page`, until its first rows show in its list (the window's
// events handled meanwhile, as a desk's window handles them).
void QueryUntilFirstRows(reports::CReportPage& page)
{
    page.OnQuery();
    const QDeadlineTimer deadline(300000);
    while (page.List()->RowCount() == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (page.List()->RowCount() == 0)
        std::fprintf(stderr, "a 查询 showed no rows\n");
}

// 打印 of `page` into a PDF, until it is written.
void Print(reports::CReportPage& page)
{
    const platform::PrintCapture capture(Folder().path());
    page.OnPrintReport();
    if (capture.Jobs().size() != 1)
        std::fprintf(stderr, "a print wrote no PDF\n");
    for (const platform::PrintJob& job : capture.Jobs())
        QFile::remove(job.pdfPath);
}

// Handles the window's events for `milliseconds`.
void Pass(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

int SessionsOf(Venue& venue)
{
    if (venue.engine != QLatin1String("PostgreSQL"))
        return 0;
    // The program's own (its sessions carry its name), without the
    // parallel workers of their statements, which take no connection.
    CADORecordset rs(venue.global->GetConnection());
    if (!rs.Open(QStringLiteral("select count(*) from pg_stat_activity where datname = current_database() and "
                                "application_name = ? and backend_type = 'client backend'"),
                 {platform::ProgramTitle()})
        || rs.IsEOF())
        return 0;
    return rs.FieldInt(0);
}

// `work` timed as `name` 300 ms after 营业收入's 查询 of `days` days on
// `pages` other pages, whose reads then go on; those pages are closed
// after, their reads stopped behind (not timed).
template <class Work>
void Beside(Venue& venue, const std::string& name, int pages, int days, Work&& work)
{
    std::vector<std::unique_ptr<reports::CReportPage>> revenue;
    for (int page = 0; page < pages; ++page) {
        revenue.push_back(RevenuePage(venue, days));
        revenue.back()->OnQuery();
    }
    Pass(kBesideAfterMs);
    venuehistory::TimeRun(name, work);
    venue.mostReadConnections = std::max(venue.mostReadConnections, varnik::testing::ReadConnectionsHeld());
    venue.mostSessions = std::max(venue.mostSessions, SessionsOf(venue));
    for (const std::unique_ptr<reports::CReportPage>& page : revenue) {
        const platform::RowResult* result = RowsOf(*page)->Result();
        if (result && result->GetState() != platform::RowResult::State::Reading)
            venue.longReadEndedFirst = true;
    }
    revenue.clear();
    platform::WaitForAbandonedWork(120000);
}

std::string Name(const Venue& venue, const char* what)
{
    return venue.engine.toStdString() + "/" + what;
}

void Round(Venue& venue)
{
    {
        std::unique_ptr<reports::CReportPage> page = CashierPage(venue, 1);
        venuehistory::TimeRun(Name(venue, "收银查询 1 day, first rows alone"), [&] { QueryUntilFirstRows(*page); });
        page->WaitForQueryRead();
        venuehistory::TimeRun(Name(venue, "收银查询 1 day, 打印 alone"), [&] { Print(*page); });
    }
    {
        std::unique_ptr<reports::CReportPage> page = CashierPage(venue, 1);
        Beside(venue, Name(venue, "收银查询 1 day, first rows beside"), 1, kLongDays,
               [&] { QueryUntilFirstRows(*page); });
        page->WaitForQueryRead();
        Beside(venue, Name(venue, "收银查询 1 day, 打印 beside"), 1, kLongDays, [&] { Print(*page); });
    }
    {
        std::unique_ptr<reports::CReportPage> page = CashierPage(venue, 1);
        Beside(venue, Name(venue, "收银查询 1 day, first rows beside four"), kLongPages, kFourPagesDays,
               [&] { QueryUntilFirstRows(*page); });
        page->WaitForQueryRead();
        Beside(venue, Name(venue, "收银查询 1 day, 打印 beside four"), kLongPages, kFourPagesDays,
               [&] { Print(*page); });
    }
    for (auto [what, make] :
         {std::pair{"收银查询 1,000 days, first rows alone", &CashierPage},
          std::pair{"营业收入 1,000 days, first rows alone", &RevenuePage}}) {
        std::unique_ptr<reports::CReportPage> page = make(venue, kLongDays);
        venuehistory::TimeRun(Name(venue, what), [&] { QueryUntilFirstRows(*page); });
        page.reset();
        platform::WaitForAbandonedWork(120000);
    }
}

void PrintBesideBudget(const Venue& venue, const char* alone, const char* beside)
{
    const std::map<std::string, double> times = venuehistory::MedianTimes();
    const auto found = [&](const char* what) {
        const auto it = times.find(Name(venue, what));
        return it == times.end() ? 0.0 : it->second;
    };
    const double aloneMs = found(alone);
    const double besideMs = found(beside);
    if (aloneMs <= 0 || besideMs <= 0)
        return;
    const bool met = besideMs <= kBesideRatio * aloneMs || besideMs <= kBesideWithinMs;
    std::printf("%-56s %9.1f ms beside %9.1f ms alone: %5.2f times, budget 3 times or 1 s: %s\n",
                Name(venue, beside).c_str(), besideMs, aloneMs, besideMs / aloneMs, met ? "met" : "MISSED");
}

} // namespace

int main(int argc, char** argv)
{
    platform::CacheLocalTimeZone();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir temporary;
    const QString folder = qEnvironmentVariable("SUITE_BENCH_HISTORY", temporary.path());
    const QString server = qEnvironmentVariable("SUITE_BENCH_PG");
    std::vector<QString> engines{QStringLiteral("SQLite")};
    if (!server.isEmpty())
        engines.push_back(QStringLiteral("PostgreSQL"));

    static std::vector<std::unique_ptr<Venue>> venues;
    for (const QString& engine : engines) {
        auto venue = std::make_unique<Venue>();
        venue->engine = engine;
        venue->shape.days = kHistoryDays;
        venue->shape.billsPerDay = kBillsPerDay;
        venue->shape.linesPerBill = 2;
        venue->shape.today = kToday;
        // ReadThroughBench's history, found again where it was kept.
        if (!venuehistory::MakeBenchVenue(*venue, folder, server, QStringLiteral("readthrough_")))
            continue;
        venue->global = std::make_unique<CGlobal>();
        if (venue->global->InitGlobal(venue->main) != 1)
            continue;
        // The administrator at the desk: the 制表人 a print reads.
        venue->global->m_nzhindex = 1;
        if (engine == QLatin1String("PostgreSQL")) {
            // As a live server's autovacuum keeps a history written over years.
            CADORecordset rs(venue->global->GetConnection());
            rs.Execute(QStringLiteral("vacuum analyze"));
        }
        venues.push_back(std::move(venue));
    }
    for (const std::unique_ptr<Venue>& venue : venues) {
        const std::string name = venue->engine.toStdString() + "/page beside page";
        Venue* at = venue.get();
        // The pages alone and beside in turns, so all meet the same load.
        benchmark::RegisterBenchmark(name.c_str(),
                                     [at](benchmark::State& state) {
                                         // What the venue before keeps is not this one's to count.
                                         varnik::testing::CloseKeptReadConnections();
                                         for (auto _ : state)
                                             Round(*at);
                                         while (venuehistory::RunCount(Name(*at, "收银查询 1 day, 打印 beside"))
                                                < venuehistory::kMedianRuns)
                                             Round(*at);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);
    }
    // A box (a failed read) is told at the end, never waited for.
    platform::MessageBoxScript boxes;
    benchmark::RunSpecifiedBenchmarks();

    std::printf("\n");
    for (const std::unique_ptr<Venue>& venue : venues) {
        for (const char* what : {"收银查询 1,000 days, first rows alone", "营业收入 1,000 days, first rows alone"})
            venuehistory::PrintBudget(Name(*venue, what), kBesideWithinMs);
        PrintBesideBudget(*venue, "收银查询 1 day, first rows alone", "收银查询 1 day, first rows beside");
        PrintBesideBudget(*venue, "收银查询 1 day, 打印 alone", "收银查询 1 day, 打印 beside");
        PrintBesideBudget(*venue, "收银查询 1 day, first rows alone", "收银查询 1 day, first rows beside four");
        PrintBesideBudget(*venue, "收银查询 1 day, 打印 alone", "收银查询 1 day, 打印 beside four");
        std::printf("%s: read connections held at once while the pages read: at most %d (the program's cap on a "
                    "server: %d)%s\n",
                    qPrintable(venue->engine), venue->mostReadConnections, CGlobal::kServerReadConnections,
                    venue->longReadEndedFirst ? "; a long read ended before the small page's work once: rerun"
                                              : "");
        if (venue->engine == QLatin1String("PostgreSQL"))
            std::printf("PostgreSQL: the server's sessions of its one context then: at most %d (its own and at most "
                        "%d read connections)\n",
                        venue->mostSessions, CGlobal::kServerReadConnections);
    }
    for (const QString& box : boxes.Texts())
        std::printf("a box was shown, the figures above do not stand: %s\n", qPrintable(box));
    benchmark::Shutdown();
    return boxes.Texts().empty() ? 0 : 1;
}
