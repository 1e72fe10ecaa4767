// A report page opening (营业收入, 收银查询, 库存报表), on each engine:
//   answering   the page made and shown, then until its filter lists are
//               filled, beside the page's first read (查询 of one business
//               day until its first rows show): the filters are shown
//               within it; and the window's longest gap meanwhile
//   lock        (PostgreSQL) made and shown while another session holds
//               tbl_dic_xtlb in access exclusive mode, the window's events
//               handled for a second: the window's longest gap
//   silence     (PostgreSQL) made and shown while its connection to the
//               server has gone silent at the 系统 list's statement (a proxy
//               on 127.0.0.1 holds it), the window's events handled for half
//               a second after, then closed: the window's longest gap, the
//               close included
//   long list   会员消费 made and shown while its 分店 list reads
//               SUITE_BENCH_LONG_LIST venues (120,005; the member database's
//               card movements carry them), until the list is whole; the
//               list dropped down and up; the page closed: the window's
//               longest gap in each
// The window's gap is the longest time a 5 ms timer of the window's thread
// went without running. Budget: the window's longest gap at most 100 ms,
// whatever the database does; the filters shown within the page's first
// read. The history is small (its own, 60 days of 300 bills, made once and
// found again in SUITE_BENCH_HISTORY): a filter list reads as much at any
// age.
//
//   PageOpenBench [benchmark options]
//
// SUITE_BENCH_PG: a PostgreSQL server's connection text (as
// tools/pg-test-cluster.sh writes it) to run there too, the lock and the
// silence included.

#include "HistoryBench.h"

#include <PostgresProxy.h>
#include <WindowGaps.h>

#include <customers/DlgDybbHyxf.h>
#include <reports/DlgDybbSycx.h>
#include <reports/DlgDybbYysr.h>
#include <reports/ReportPage.h>
#include <stock/DlgDybbKcbb.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Varnik/Global.h>

#include <platform/AbandonedWork.h>
#include <platform/DateTime.h>
#include <platform/MessageBox.h>
#include <platform/OpeningRead.h>
#include <platform/RowList.h>

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::WindowGaps;

const QDate kToday(2026, 1, 1);
constexpr double kGapBudgetMs = 100.0;

struct Venue : venuehistory::BenchVenue {
    std::unique_ptr<CGlobal> global;
    std::unique_ptr<CGlobal> memberGlobal;
    QString server; // the PostgreSQL server's connection text; empty on SQLite
};

using PageMaker = std::function<std::unique_ptr<reports::CReportPage>(const reports::ReportContext&)>;
const std::vector<std::pair<std::string, PageMaker>>& Pages()
{
    static const std::vector<std::pair<std::string, PageMaker>> pages{
        {"营业收入", [](const reports::ReportContext& c) { return std::make_unique<CDlgDybbYysr>(c); }},
        {"收银查询", [](const reports::ReportContext& c) { return std::make_unique<CDlgDybbSycx>(c); }},
        {"库存报表",
         [](const reports::ReportContext& c) {
             auto page = std::make_unique<CDlgDybbKcbb>(c, true);
             // The moves the history holds: its sales' stock out.
             page->m_cmbKind->setCurrentIndex(page->m_cmbKind->findData(1));
             return page;
         }},
    };
    return pages;
}

QTemporaryDir& Folder()
{
    static QTemporaryDir folder;
    return folder;
}

reports::ReportContext ContextOf(CGlobal* global)
{
    reports::ReportContext context;
    context.mainGlobal = global;
    context.programFolder = Folder().path();
    context.workstationNow = [] { return QDateTime(kToday, QTime(10, 0)); };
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

std::string Name(const Venue& venue, const std::string& page, const char* what)
{
    return venue.engine.toStdString() + "/" + page + ", " + what;
}

// A gap kept among the runs of `name`, as a time.
void KeepGap(const std::string& name, double gap)
{
    venuehistory::RunTimes()[name].push_back(gap);
}

// Another session holding tbl_dic_xtlb whole while it lives.
class LockedSystems {
public:
    explicit LockedSystems(const QString& connection)
    {
        if (m_db.Open(connection) != 1)
            return;
        m_db.BeginTrans();
        CADORecordset rs(&m_db);
        rs.Execute(QStringLiteral("lock table tbl_dic_xtlb in access exclusive mode"));
    }
    ~LockedSystems()
    {
        if (m_db.IsOpen())
            m_db.RollbackTrans();
    }

private:
    CADODatabase m_db;
};

void Answering(Venue& venue, const std::string& page, const PageMaker& make)
{
    std::unique_ptr<reports::CReportPage> shown;
    double gap = 0;
    {
        const WindowGaps gaps;
        venuehistory::TimeRun(Name(venue, page, "made and shown"), [&] {
            shown = make(ContextOf(venue.global.get()));
            shown->show();
        });
        venuehistory::TimeRun(Name(venue, page, "filters shown"),
                              [&] { Pass([&] { return !platform::OpeningReadsPending(shown.get()); }); });
        gap = double(gaps.Longest());
    }
    KeepGap(Name(venue, page, "window's longest gap, answering"), gap);
    shown->SetPeriod(QDateTime(kToday.addDays(-1), QTime(9, 0)), QDateTime(kToday, QTime(9, 0)));
    venuehistory::TimeRun(Name(venue, page, "first read (查询 of a day, first rows)"), [&] {
        shown->OnQuery();
        Pass([&] { return shown->List()->RowCount() > 0; });
    });
    shown.reset();
    platform::WaitForAbandonedWork(120000);
}

void BehindALock(Venue& venue, const std::string& page, const PageMaker& make)
{
    std::unique_ptr<reports::CReportPage> shown;
    {
        const LockedSystems locked(venue.main);
        const WindowGaps gaps;
        shown = make(ContextOf(venue.global.get()));
        shown->show();
        Pass({}, 1000);
        KeepGap(Name(venue, page, "window's longest gap, behind a lock"), double(gaps.Longest()));
        if (!platform::OpeningReadsPending(shown.get()))
            std::fprintf(stderr, "%s: the filters were read through the lock\n", page.c_str());
    }
    Pass([&] { return !platform::OpeningReadsPending(shown.get()); });
    shown.reset();
    platform::WaitForAbandonedWork(120000);
}

void BehindASilence(Venue& venue, const std::string& page, const PageMaker& make)
{
    testsupport::PostgresProxy proxy(venue.main);
    CGlobal desk;
    if (desk.InitGlobal(proxy.ConnectionString()) != 1) {
        std::fprintf(stderr, "no connection through the proxy\n");
        return;
    }
    desk.m_nzhindex = 1;
    proxy.Arm(testsupport::PostgresProxy::Fault::Silence, QStringLiteral("select * from tbl_dic_xtlb"));
    {
        const WindowGaps gaps;
        std::unique_ptr<reports::CReportPage> shown = make(ContextOf(&desk));
        shown->show();
        Pass([&proxy] { return proxy.Struck() == 1; });
        Pass({}, 500);
        shown.reset();
        QCoreApplication::processEvents();
        KeepGap(Name(venue, page, "window's longest gap, behind a silence"), double(gaps.Longest()));
    }
    proxy.Resume();
    platform::WaitForAbandonedWork(120000);
}

const std::string kLongListPage = "会员消费";

int LongListVenues()
{
    const int venues = qEnvironmentVariableIntValue("SUITE_BENCH_LONG_LIST");
    return venues > 0 ? venues : 120005;
}

// The member database's card movements carry LongListVenues() venues of
// their own, once.
bool GiveTheLongList(const Venue& venue)
{
    CADODatabase db;
    if (db.Open(venue.member) != 1)
        return false;
    CADORecordset rs(&db);
    const QString sql = QStringLiteral("select count(*) from tbl_Member_Consume_Record where strdm like 'long list %'");
    if (!rs.Open(sql) || rs.IsEOF())
        return false;
    if (rs.FieldInt(0) == LongListVenues())
        return true;
    rs.Close();
    tablor::Execute(db, QStringLiteral("delete from tbl_Member_Consume_Record where strdm like 'long list %'"));
    tablor::Execute(db, QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < ?) "
                              "insert into tbl_Member_Consume_Record (nMemberID, strMemberNumber, strMemberName, "
                              "strcz, fChangeMoney, fRemainMoney, dtConsumeTime, strdlzh, strdm) "
                              "select 0, '0', 'bench', '消费', -1, 0, ?, 'admin', 'long list ' || cast(i as "
                              "varchar(10)) from n"),
               {LongListVenues(), QDateTime(kToday.addDays(-1), QTime(12, 0))});
    return true;
}

void LongList(Venue& venue)
{
    customers::CustomerContext context;
    context.report = ContextOf(venue.global.get());
    context.memberGlobal = venue.memberGlobal.get();
    std::unique_ptr<CDlgDybbHyxf> shown;
    {
        const WindowGaps gaps;
        shown = std::make_unique<CDlgDybbHyxf>(context);
        shown->show();
        Pass([&] { return !platform::OpeningReadsPending(shown.get()); });
        KeepGap(Name(venue, kLongListPage, "window's longest gap, its 分店 list filled"), double(gaps.Longest()));
    }
    if (shown->VenueCombo()->count() <= LongListVenues())
        std::fprintf(stderr, "the 分店 list holds %d entries\n", shown->VenueCombo()->count());
    {
        const WindowGaps gaps;
        shown->VenueCombo()->showPopup();
        QCoreApplication::processEvents();
        shown->VenueCombo()->hidePopup();
        QCoreApplication::processEvents();
        KeepGap(Name(venue, kLongListPage, "window's longest gap, the list dropped down and up"),
                double(gaps.Longest()));
    }
    {
        const WindowGaps gaps;
        shown.reset();
        QCoreApplication::processEvents();
        KeepGap(Name(venue, kLongListPage, "window's longest gap, the page closed"), double(gaps.Longest()));
    }
    platform::WaitForAbandonedWork(120000);
}

void Round(Venue& venue)
{
    for (const auto& [page, make] : Pages()) {
        Answering(venue, page, make);
        if (venue.engine == QLatin1String("PostgreSQL")) {
            BehindALock(venue, page, make);
            BehindASilence(venue, page, make);
        }
    }
    if (venue.memberGlobal)
        LongList(venue);
}

void PrintWithin(const Venue& venue, const std::string& page)
{
    const std::map<std::string, double> times = venuehistory::MedianTimes();
    const auto found = [&](const char* what) {
        const auto it = times.find(Name(venue, page, what));
        return it == times.end() ? 0.0 : it->second;
    };
    const double made = found("made and shown");
    const double filters = found("filters shown");
    const double read = found("first read (查询 of a day, first rows)");
    if (filters <= 0 || read <= 0)
        return;
    std::printf("%-72s %7.1f ms after the page shows (made and shown in %.1f ms), the page's first read %7.1f ms: "
                "%s\n",
                Name(venue, page, "filters shown").c_str(), filters, made, read,
                filters <= read ? "within it, met" : "MISSED");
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
        venue->shape.days = 60;
        venue->shape.billsPerDay = 300;
        venue->shape.linesPerBill = 2;
        venue->shape.today = kToday;
        if (!venuehistory::MakeBenchVenue(*venue, folder, server, QStringLiteral("pageopen_")))
            continue;
        venue->global = std::make_unique<CGlobal>();
        if (venue->global->InitGlobal(venue->main) != 1)
            continue;
        venue->global->m_nzhindex = 1;
        venue->server = server;
        if (GiveTheLongList(*venue)) {
            venue->memberGlobal = std::make_unique<CGlobal>();
            if (venue->memberGlobal->InitGlobal(venue->member) != 1)
                venue->memberGlobal.reset();
        }
        venues.push_back(std::move(venue));
    }
    for (const std::unique_ptr<Venue>& venue : venues) {
        const std::string name = venue->engine.toStdString() + "/page opening";
        Venue* at = venue.get();
        benchmark::RegisterBenchmark(name.c_str(),
                                     [at](benchmark::State& state) {
                                         for (auto _ : state)
                                             Round(*at);
                                         while (venuehistory::RunCount(Name(*at, Pages().back().first, "filters shown"))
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
    for (const std::unique_ptr<Venue>& venue : venues)
        for (const auto& [page, make] : Pages()) {
            PrintWithin(*venue, page);
            for (const char* gap : {"window's longest gap, answering", "window's longest gap, behind a lock",
                                    "window's longest gap, behind a silence"})
                venuehistory::PrintGap(Name(*venue, page, gap), kGapBudgetMs);
        }
    for (const std::unique_ptr<Venue>& venue : venues)
        for (const char* gap : {"window's longest gap, its 分店 list filled",
                                "window's longest gap, the list dropped down and up",
                                "window's longest gap, the page closed"})
            venuehistory::PrintGap(Name(*venue, kLongListPage, gap), kGapBudgetMs);
    for (const QString& box : boxes.Texts())
        std::printf("a box was shown, the figures above do not stand: %s\n", qPrintable(box));
    benchmark::Shutdown();
    return boxes.Texts().empty() ? 0 : 1;
}
