// Every back-office report page whose rows come whole (the sales, revenue,
// member and stock summaries and lists of runs) with 查询 pressed once the
// page is open, page by page, on each engine, over the week before today:
//   answering   查询, then until its first rows are shown: the window's
//               longest gap meanwhile
//   lock        (PostgreSQL) 查询 while another session holds every table
//               of both databases in access exclusive mode, let go 2 s
//               later, the window's events handled until the rows are
//               shown: the window's longest gap
//   silence     (PostgreSQL) 查询 while its read's connection to the server
//               goes silent at the read's statement of the table it needs
//               (a proxy on 127.0.0.1 holds it, before the main or the
//               member database), answering again 2 s later, the window's
//               events handled until the rows are shown: the window's
//               longest gap
// The window's gap and the time its thread was blocked are measured as in
// DialogButtonBench (PressBench.h). Budget: the window's thread blocked at
// most 100 ms on every page, whatever the database does; the longest gaps
// are shown beside. The statement the silence strikes is found in the
// answering run (the first of the read that names the table). The history
// is DialogOpenBench's (60 days of 300 bills), found again in
// SUITE_BENCH_HISTORY.
//
//   PageButtonBench [benchmark options]
//
// SUITE_BENCH_PG: a PostgreSQL server's connection text (as
// tools/pg-test-cluster.sh writes it) to run there too, the lock and the
// silence included. SUITE_BENCH_ROUNDS: how many times each 查询 is
// measured (default 1; the table shows the longest).

#include "HistoryBench.h"
#include "PressBench.h"

#include <PostgresProxy.h>

#include <customers/CustomerContext.h>
#include <customers/DlgDybbHyxf.h>
#include <customers/DlgDybbHyxfhz.h>
#include <customers/DlgDybbHyxfmx.h>
#include <customers/DlgDybbHyxshz.h>
#include <customers/DlgDybbHyxsmx.h>
#include <reports/DlgDybbBmjs.h>
#include <reports/DlgDybbJstc.h>
#include <reports/DlgDybbQybmhz.h>
#include <reports/DlgDybbSpxh.h>
#include <reports/DlgDybbSpxhhz.h>
#include <reports/DlgDybbTchz.h>
#include <reports/DlgDybbThbb.h>
#include <reports/DlgDybbYYsrrbb.h>
#include <reports/DlgDybbbmhz.h>
#include <reports/DlgXsryhz.h>
#include <reports/ReportPage.h>
#include <stock/DlgDqkchz.h>
#include <stock/DlgDybbKchz.h>
#include <stock/DlgDybbRkhz.h>
#include <stock/DlgDybbSpckhz.h>

#include <Tablor/StatementObserver.h>
#include <Varnik/Global.h>

#include <platform/AbandonedWork.h>
#include <platform/DateTime.h>
#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>
#include <platform/OpeningRead.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using pressbench::HeldTables;
using pressbench::Longest;
using pressbench::Padded;
using pressbench::WindowStalls;

const QDate kToday(2026, 1, 1);
constexpr double kGapBudgetMs = 100.0;
constexpr int kHeldMs = 2000;

// One page: its caption, how it is made on a context, a table its read
// needs and whether that is the member database's.
struct Page {
    std::string caption;
    std::function<std::unique_ptr<reports::CReportPage>(const customers::CustomerContext&)> make;
    QString table;
    bool member = false;
};

template <class Dialog>
std::function<std::unique_ptr<reports::CReportPage>(const customers::CustomerContext&)> OfReports()
{
    return [](const customers::CustomerContext& context) { return std::make_unique<Dialog>(context.report); };
}

template <class Dialog>
std::function<std::unique_ptr<reports::CReportPage>(const customers::CustomerContext&)> OfMembers()
{
    return [](const customers::CustomerContext& context) { return std::make_unique<Dialog>(context); };
}

const std::vector<Page>& Pages()
{
    static const std::vector<Page> pages{
        {"部门结算", OfReports<CDlgDybbBmjs>(), QStringLiteral("tbl_jz_bkxfb")},
        {"技师提成", OfReports<CDlgDybbJstc>(), QStringLiteral("tbl_jz_bkxfb")},
        {"企业部门汇总", OfReports<CDlgDybbQybmhz>(), QStringLiteral("tbl_jz_bkxfb")},
        {"商品消耗", OfReports<CDlgDybbSpxh>(), QStringLiteral("tbl_jz_bkxfb")},
        {"商品消耗汇总", OfReports<CDlgDybbSpxhhz>(), QStringLiteral("tbl_jz_bkxfb")},
        {"销售提成", OfReports<CDlgDybbTchz>(), QStringLiteral("tbl_jz_bkxfb")},
        {"退货报表", OfReports<CDlgDybbThbb>(), QStringLiteral("tbl_jz_xfthlb")},
        {"营业收入日报表", OfReports<CDlgDybbYYsrrbb>(), QStringLiteral("tbl_jz_kdjl")},
        {"部门汇总", OfReports<CDlgDybbbmhz>(), QStringLiteral("tbl_jz_bkxfb")},
        {"销售人员汇总", OfReports<CDlgXsryhz>(), QStringLiteral("tbl_jz_bkxfb")},
        {"会员消费", OfMembers<CDlgDybbHyxf>(), QStringLiteral("tbl_Member_Consume_Record"), true},
        {"会员消费汇总", OfMembers<CDlgDybbHyxfhz>(), QStringLiteral("tbl_member_xfb"), true},
        {"会员消费明细", OfMembers<CDlgDybbHyxfmx>(), QStringLiteral("tbl_member_xfb"), true},
        {"会员销售汇总", OfMembers<CDlgDybbHyxshz>(), QStringLiteral("tbl_member_xfb"), true},
        {"会员销售明细", OfMembers<CDlgDybbHyxsmx>(), QStringLiteral("tbl_member_xfb"), true},
        {"当前库存", OfReports<CDlgDqkchz>(), QStringLiteral("tbl_base_xfxm")},
        {"库存汇总", OfReports<CDlgDybbKchz>(), QStringLiteral("tbl_kc_bdb")},
        {"入库汇总", OfReports<CDlgDybbRkhz>(), QStringLiteral("tbl_kc_bdb")},
        {"商品出库汇总", OfReports<CDlgDybbSpckhz>(), QStringLiteral("tbl_kc_bdb")},
    };
    return pages;
}

QTemporaryDir& Folder()
{
    static QTemporaryDir folder;
    return folder;
}

// The back office's contexts on `main` and `member`.
customers::CustomerContext ContextOf(CGlobal* main, CGlobal* member)
{
    customers::CustomerContext context;
    context.report.mainGlobal = main;
    context.report.programFolder = Folder().path();
    context.report.workstationNow = [] { return QDateTime(kToday, QTime(10, 0)); };
    context.memberGlobal = member;
    return context;
}

// Handles the window's events until `done` (within a bound), or for
// `milliseconds` without one.
void Pass(const std::function<bool()>& done, int milliseconds = 120000)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!(done && done()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

std::string Name(const QString& engine, const Page& page, const char* what)
{
    return engine.toStdString() + "/" + page.caption + " 查询, " + what;
}

// Keeps what `stalls` saw of `what` (a run of 查询): the window's longest
// gap and the longest time its thread was blocked.
void Keep(const QString& engine, const Page& page, const char* what, const WindowStalls& stalls)
{
    venuehistory::RunTimes()[Name(engine, page, what) + " gap"].push_back(stalls.LongestGap());
    venuehistory::RunTimes()[Name(engine, page, what) + " blocked"].push_back(stalls.LongestBlock());
}

// The start of the read's statement of the table, up to its first value,
// as the proxy finds it; found in the answering run.
std::map<std::string, QString>& SilencedStatements()
{
    static std::map<std::string, QString> statements;
    return statements;
}

// The page, open and shown on `context`, what it reads as it opens shown,
// set to the week before today.
std::unique_ptr<reports::CReportPage> Open(const Page& page, const customers::CustomerContext& context)
{
    std::unique_ptr<reports::CReportPage> shown = page.make(context);
    shown->SetPeriod(QDateTime(kToday.addDays(-7), QTime(9, 0)), QDateTime(kToday, QTime(9, 0)));
    shown->show();
    Pass([&] { return !platform::OpeningReadsPending(shown.get()); });
    return shown;
}

// True once 查询's first rows are shown (or its failure told).
bool Shown(const reports::CReportPage& page)
{
    return !page.ShowsReading();
}

void Closed(std::unique_ptr<reports::CReportPage>& page)
{
    page.reset();
    QCoreApplication::processEvents();
    platform::WaitForAbandonedWork(120000);
}

struct Office {
    venuehistory::BenchVenue venue;
    std::unique_ptr<CGlobal> main;
    std::unique_ptr<CGlobal> member;
};

void Answering(Office& office, const Page& page)
{
    const QString& engine = office.venue.engine;
    std::unique_ptr<reports::CReportPage> shown = Open(page, ContextOf(office.main.get(), office.member.get()));
    // The first statement of the read that names its table.
    const QRegularExpression names(QStringLiteral("\\b%1\\b").arg(page.table),
                                   QRegularExpression::CaseInsensitiveOption);
    auto seen = std::make_shared<std::pair<std::mutex, QString>>();
    const tablor::StatementObserver before =
        tablor::SetStatementObserver([names, seen](const QString& sql, const QVariantList&) {
            std::lock_guard lock(seen->first);
            if (seen->second.isEmpty() && sql.contains(names))
                seen->second = sql.section(QLatin1Char('?'), 0, 0).left(60);
        });
    {
        const WindowStalls stalls;
        venuehistory::TimeRun(Name(engine, page, "shown after the press"), [&] {
            shown->OnQuery();
            Pass([&] { return Shown(*shown); });
        });
        Keep(engine, page, "answering", stalls);
    }
    tablor::SetStatementObserver(before);
    {
        std::lock_guard lock(seen->first);
        SilencedStatements()[page.caption] = seen->second;
    }
    Closed(shown);
}

void BehindALock(Office& office, const Page& page)
{
    std::unique_ptr<reports::CReportPage> shown = Open(page, ContextOf(office.main.get(), office.member.get()));
    {
        HeldTables held(office.venue.main, office.venue.member);
        const WindowStalls stalls;
        held.LetGoAfter(kHeldMs);
        shown->OnQuery();
        Pass([&] { return held.LetGo(); });
        Pass([&] { return Shown(*shown); });
        Keep(office.venue.engine, page, "behind a 2 s lock", stalls);
    }
    Closed(shown);
}

void BehindASilence(Office& office, const Page& page)
{
    const QString statement = SilencedStatements()[page.caption];
    if (statement.isEmpty()) {
        std::fprintf(stderr, "%s: no statement of %s seen\n", page.caption.c_str(), qPrintable(page.table));
        return;
    }
    // The page's context reaches the server through the proxy: its reads'
    // connections do too.
    testsupport::PostgresProxy proxy(page.member ? office.venue.member : office.venue.main);
    CGlobal silent;
    if (silent.InitGlobal(proxy.ConnectionString()) != 1) {
        std::fprintf(stderr, "no connection through the proxy\n");
        return;
    }
    silent.m_nzhindex = 1;
    std::unique_ptr<reports::CReportPage> shown =
        Open(page, page.member ? ContextOf(office.main.get(), &silent) : ContextOf(&silent, office.member.get()));
    proxy.Arm(testsupport::PostgresProxy::Fault::Silence, statement);
    {
        const WindowStalls stalls;
        shown->OnQuery();
        Pass([&proxy] { return proxy.Struck() == 1; }, 30000);
        if (proxy.Struck() != 1)
            std::fprintf(stderr, "%s: the silence never struck\n", page.caption.c_str());
        Pass({}, kHeldMs);
        proxy.Resume();
        Pass([&] { return Shown(*shown); });
        Keep(office.venue.engine, page, "behind a 2 s silence", stalls);
    }
    Closed(shown);
    proxy.Disarm();
}

int Rounds()
{
    return std::max(1, qEnvironmentVariableIntValue("SUITE_BENCH_ROUNDS"));
}

void Round(Office& office)
{
    for (const Page& page : Pages()) {
        Answering(office, page);
        if (office.venue.engine == QLatin1String("PostgreSQL")) {
            BehindALock(office, page);
            BehindASilence(office, page);
        }
    }
}

// The table of every page's 查询: in each run, the longest time the
// window's thread was blocked and (in brackets) the window's longest gap.
void PrintTable(const QString& engine)
{
    const bool server = engine == QLatin1String("PostgreSQL");
    std::printf("\n%s: 查询 of each page, the window's thread blocked at most (its longest gap), ms; budget %.0f ms "
                "blocked\n",
                qPrintable(engine), kGapBudgetMs);
    std::printf("%s %14s %14s %14s\n", Padded("page", 16).c_str(), "answering", "2 s lock", "2 s silence");
    bool met = true;
    const auto cell = [&](const Page& page, const char* what) {
        const double blocked = Longest(Name(engine, page, what) + " blocked");
        const double gap = Longest(Name(engine, page, what) + " gap");
        if (blocked < 0)
            return std::string("-");
        if (blocked > kGapBudgetMs)
            met = false;
        return std::to_string(int(blocked + 0.5)) + " (" + std::to_string(int(gap + 0.5)) + ")";
    };
    for (const Page& page : Pages()) {
        const std::string answering = cell(page, "answering");
        const std::string lock = server ? cell(page, "behind a 2 s lock") : "-";
        const std::string silence = server ? cell(page, "behind a 2 s silence") : "-";
        std::printf("%s %14s %14s %14s\n", Padded(page.caption, 16).c_str(), answering.c_str(), lock.c_str(),
                    silence.c_str());
    }
    std::printf("budget %s\n", met ? "met on every page" : "MISSED");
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

    static std::vector<std::unique_ptr<Office>> offices;
    for (const QString& engine : engines) {
        auto office = std::make_unique<Office>();
        office->venue.engine = engine;
        office->venue.shape.days = 60;
        office->venue.shape.billsPerDay = 300;
        office->venue.shape.linesPerBill = 2;
        office->venue.shape.today = kToday;
        if (!venuehistory::MakeBenchVenue(office->venue, folder, server, QStringLiteral("dialogopen_")))
            continue;
        office->main = std::make_unique<CGlobal>();
        office->member = std::make_unique<CGlobal>();
        if (office->main->InitGlobal(office->venue.main) != 1 || office->member->InitGlobal(office->venue.member) != 1)
            continue;
        office->main->m_nzhindex = 1;
        offices.push_back(std::move(office));
    }
    for (const std::unique_ptr<Office>& office : offices) {
        const std::string name = office->venue.engine.toStdString() + "/report pages' 查询";
        Office* at = office.get();
        benchmark::RegisterBenchmark(name.c_str(),
                                     [at](benchmark::State& state) {
                                         for (auto _ : state)
                                             for (int round = 0; round < Rounds(); ++round)
                                                 Round(*at);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);
    }
    // A box (a failed read) is told at the end, never waited for; a dialog
    // one of them opens is answered at once.
    platform::MessageBoxScript boxes;
    platform::ModalScript modals;
    benchmark::RunSpecifiedBenchmarks();

    for (const std::unique_ptr<Office>& office : offices)
        PrintTable(office->venue.engine);
    for (const QString& box : boxes.Texts())
        std::printf("a box was shown: %s\n", qPrintable(box));
    benchmark::Shutdown();
    return 0;
}
