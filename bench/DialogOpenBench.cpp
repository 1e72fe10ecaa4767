// A front-desk dialog opening (消费登记 with its three item pickers and its
// departments, 来宾登记 with its room types, the desk's clock and the room
// handed in), and the dialogs that load a bill or write as they open
// (消费登记's 开单 of a room, 来宾结账 of a room, 宾客结账, 顾客结账 of a bill
// of the earlier hand tags, 结账修改 taking its serial, 冲值挂帐结帐 and
// 会员挂账账单 completing what a stopped desk left, the shop's 来宾结账 taking
// its bill number), as PageOpenBench measures a back-office page, on each
// engine:
//   answering   the dialog made and opened, then until what it reads as it
//               opens is shown; and the window's longest gap meanwhile
//   lock        (PostgreSQL) made and opened while another session holds
//               the table of its list or load (tbl_base_xfxm,
//               tbl_base_leixing, tbl_base_bhsz, tbl_Base_ShouPai,
//               tbl_Guest_KaiDan_Record, tbl_Member_Consume_Record,
//               tbl_jz_kdhscb) in access exclusive mode, the window's events
//               handled for a second: the window's longest gap
//   silence     (PostgreSQL) made and opened while its connection to the
//               server has gone silent at that list's or load's statement (a
//               proxy on 127.0.0.1 holds it, before the main or the member
//               database), the window's events handled for half a second
//               after, then closed: the window's longest gap, the close
//               included
// The window's gap is the longest time a 5 ms timer of the window's thread
// went without running. Budget: the window's longest gap at most 100 ms,
// whatever the database does. The front desk's contexts (g_mainGlobal and
// g_memberGlobal) are the program's own, as at the desk, so the dialogs run
// in a program of their own beside PageOpenBench's pages. The history is
// small (its own, 60 days of 300 bills, made once and found again in
// SUITE_BENCH_HISTORY): a list read as a dialog opens reads as much at any
// age.
//
//   DialogOpenBench [benchmark options]
//
// SUITE_BENCH_PG: a PostgreSQL server's connection text (as
// tools/pg-test-cluster.sh writes it) to run there too, the lock and the
// silence included.

#include "HistoryBench.h"

#include <PostgresProxy.h>
#include <WindowGaps.h>

#include <common/AppContext.h>
#include <common/LobbixApp.h>
#include <consumption/DlgCsLbjz.h>
#include <consumption/DlgXiaofeidengji.h>
#include <oldtags/DlgCzgzjz.h>
#include <oldtags/DlgGkjzRep.h>
#include <oldtags/DlgGukejiezhang.h>
#include <oldtags/DlgHuiyuanguazhangdan.h>
#include <rooms/DlgKfMulbjz.h>
#include <rooms/DlgKfnewLbdj.h>
#include <tags/DlgCflbjz.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Varnik/Global.h>

#include <platform/AbandonedWork.h>
#include <platform/DateTime.h>
#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>
#include <platform/OpeningRead.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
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

// One dialog: how it opens, the table of its list or load and the start of
// that statement, up to its first value, and whether they are the member
// database's.
struct Dialog {
    std::string name;
    std::function<std::unique_ptr<QDialog>()> open;
    QString table;
    QString statement;
    bool tableOnMember = false;
    bool statementOnMember = false;
};

// Makes a dialog and opens it.
template <class Made, class Set>
std::function<std::unique_ptr<QDialog>()> Opening(Set set)
{
    return [set] {
        auto dlg = std::make_unique<Made>();
        set(*dlg);
        dlg->OnInitDialog();
        return std::unique_ptr<QDialog>(std::move(dlg));
    };
}

const std::vector<Dialog>& Dialogs()
{
    static const std::vector<Dialog> dialogs{
        {"消费登记",
         [] {
             auto dlg = std::make_unique<CDlgXiaofeidengji>();
             dlg->OnInitDialog();
             return std::unique_ptr<QDialog>(std::move(dlg));
         },
         QStringLiteral("tbl_base_xfxm"), QStringLiteral("SELECT * FROM tbl_base_xfxm WHERE lower(strxmjp)")},
        {"来宾登记",
         [] {
             auto dlg = std::make_unique<CDlgKfnewLbdj>();
             dlg->m_strRoomNo = venuehistory::RoomName(0);
             dlg->OnInitDialog();
             return std::unique_ptr<QDialog>(std::move(dlg));
         },
         QStringLiteral("tbl_base_leixing"), QStringLiteral("select * from tbl_base_leixing where nxtlbIndex=")},
        {"消费登记 开单",
         Opening<CDlgXiaofeidengji>([](CDlgXiaofeidengji& dlg) { dlg.m_strNumber = venuehistory::RoomName(0); }),
         QStringLiteral("tbl_base_bhsz"), QStringLiteral("select * from tbl_base_bhsz where strbhname")},
        {"来宾结账",
         Opening<CDlgKfMulbjz>([](CDlgKfMulbjz& dlg) { dlg.m_strRoom = venuehistory::RoomName(0); }),
         QStringLiteral("tbl_base_bhsz"), QStringLiteral("select strkdh from tbl_base_bhsz where strbhname")},
        {"宾客结账", Opening<CDlgCflbjz>([](CDlgCflbjz& dlg) { dlg.m_strNumber = venuehistory::RoomName(1); }),
         QStringLiteral("tbl_base_bhsz"), QStringLiteral("select * from tbl_base_bhsz where strbhname")},
        {"顾客结账", Opening<CDlgGukejiezhang>([](CDlgGukejiezhang& dlg) { dlg.m_strBillId = QStringLiteral("k1"); }),
         QStringLiteral("tbl_Base_ShouPai"), QStringLiteral("select ishoupaiid,strSpkaidanhao from tbl_Base_ShouPai")},
        {"结账修改", Opening<CDlgGkjzRep>([](CDlgGkjzRep& dlg) { dlg.m_strBillId = QStringLiteral("b1"); }),
         QStringLiteral("tbl_Guest_KaiDan_Record"), QStringLiteral("SELECT * FROM tbl_Guest_KaiDan_Record WHERE strKaiDanID")},
        {"冲值挂帐结帐", Opening<CDlgCzgzjz>([](CDlgCzgzjz& dlg) { dlg.m_nRecordId = -1; }),
         QStringLiteral("tbl_Member_Consume_Record"),
         QStringLiteral("select * from tbl_Member_Consume_Record where nMCR_RecordID"), true, true},
        {"会员挂账账单", Opening<CDlgHuiyuanguazhangdan>([](CDlgHuiyuanguazhangdan&) {}),
         QStringLiteral("tbl_Member_Consume_Record"),
         QStringLiteral("SELECT * FROM tbl_Member_Consume_Record where bguazhang"), true, true},
        {"来宾结账 超市", Opening<CDlgCsLbjz>([](CDlgCsLbjz&) {}), QStringLiteral("tbl_jz_kdhscb"),
         QStringLiteral("Select GetDate()"), false, true},
    };
    return dialogs;
}

// Handles the window's events until `done` (within a bound), or for
// `milliseconds` without one.
void Pass(const std::function<bool()>& done, int milliseconds = 120000)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!(done && done()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

std::string Name(const QString& engine, const std::string& dialog, const char* what)
{
    return engine.toStdString() + "/" + dialog + ", " + what;
}

void KeepGap(const std::string& name, double gap)
{
    venuehistory::RunTimes()[name].push_back(gap);
}

// Another session holding `table` whole while it lives.
class LockedTable {
public:
    LockedTable(const QString& connection, const QString& table)
    {
        if (m_db.Open(connection) != 1)
            return;
        m_db.BeginTrans();
        CADORecordset rs(&m_db);
        rs.Execute(QStringLiteral("lock table %1 in access exclusive mode").arg(table));
    }
    ~LockedTable()
    {
        if (m_db.IsOpen())
            m_db.RollbackTrans();
    }

private:
    CADODatabase m_db;
};

void Answering(const venuehistory::BenchVenue& venue, const Dialog& dialog)
{
    std::unique_ptr<QDialog> shown;
    double gap = 0;
    {
        const WindowGaps gaps;
        venuehistory::TimeRun(Name(venue.engine, dialog.name, "made and opened"), [&] {
            shown = dialog.open();
            shown->show();
        });
        venuehistory::TimeRun(Name(venue.engine, dialog.name, "what it reads shown"),
                              [&] { Pass([&] { return !platform::OpeningReadsPending(shown.get()); }); });
        gap = double(gaps.Longest());
    }
    KeepGap(Name(venue.engine, dialog.name, "window's longest gap, answering"), gap);
    shown.reset();
    platform::WaitForAbandonedWork(120000);
}

void BehindALock(const venuehistory::BenchVenue& venue, const Dialog& dialog)
{
    std::unique_ptr<QDialog> shown;
    {
        const LockedTable locked(dialog.tableOnMember ? venue.member : venue.main, dialog.table);
        const WindowGaps gaps;
        shown = dialog.open();
        shown->show();
        Pass({}, 1000);
        KeepGap(Name(venue.engine, dialog.name, "window's longest gap, behind a lock"), double(gaps.Longest()));
        if (!platform::OpeningReadsPending(shown.get()))
            std::fprintf(stderr, "%s: its list was read through the lock\n", dialog.name.c_str());
    }
    Pass([&] { return !platform::OpeningReadsPending(shown.get()); });
    shown.reset();
    platform::WaitForAbandonedWork(120000);
}

void BehindASilence(const venuehistory::BenchVenue& venue, const Dialog& dialog)
{
    CGlobal& context = dialog.statementOnMember ? g_memberGlobal : g_mainGlobal;
    const QString direct = dialog.statementOnMember ? venue.member : venue.main;
    testsupport::PostgresProxy proxy(direct);
    if (context.InitGlobal(proxy.ConnectionString()) != 1) {
        std::fprintf(stderr, "no connection through the proxy\n");
        context.InitGlobal(direct);
        return;
    }
    proxy.Arm(testsupport::PostgresProxy::Fault::Silence, dialog.statement);
    {
        const WindowGaps gaps;
        std::unique_ptr<QDialog> shown = dialog.open();
        shown->show();
        Pass([&proxy] { return proxy.Struck() == 1; });
        Pass({}, 500);
        shown.reset();
        QCoreApplication::processEvents();
        KeepGap(Name(venue.engine, dialog.name, "window's longest gap, behind a silence"), double(gaps.Longest()));
    }
    proxy.Resume();
    platform::WaitForAbandonedWork(120000);
    context.InitGlobal(direct);
}

// The front desk on `venue`: its contexts open on both databases.
bool OpenDesk(const venuehistory::BenchVenue& venue)
{
    if (g_mainGlobal.InitGlobal(venue.main) != 1 || g_memberGlobal.InitGlobal(venue.member) != 1)
        return false;
    g_mainGlobal.m_nzhindex = 1;
    return true;
}

void Round(const venuehistory::BenchVenue& venue)
{
    if (!OpenDesk(venue))
        return;
    for (const Dialog& dialog : Dialogs()) {
        Answering(venue, dialog);
        if (venue.engine == QLatin1String("PostgreSQL")) {
            BehindALock(venue, dialog);
            BehindASilence(venue, dialog);
        }
    }
}

void PrintShown(const QString& engine, const std::string& dialog)
{
    const std::map<std::string, double> times = venuehistory::MedianTimes();
    const auto found = [&](const char* what) {
        const auto it = times.find(Name(engine, dialog, what));
        return it == times.end() ? 0.0 : it->second;
    };
    std::printf("%-72s %7.1f ms after it opens (made and opened in %.1f ms)\n",
                Name(engine, dialog, "what it reads shown").c_str(), found("what it reads shown"),
                found("made and opened"));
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

    // The desk of the history's venue kind, no card reader or printer.
    CLobbixApp desk;
    desk.m_nVenueKind = venuehistory::kVenueKind;
    desk.m_nMemberCardKind = 0;
    desk.m_strCardReaderPort = temporary.path() + QStringLiteral("/no-card-reader");
    SetCurrentLobbixApp(&desk);

    static std::vector<std::unique_ptr<venuehistory::BenchVenue>> venues;
    for (const QString& engine : engines) {
        auto venue = std::make_unique<venuehistory::BenchVenue>();
        venue->engine = engine;
        venue->shape.days = 60;
        venue->shape.billsPerDay = 300;
        venue->shape.linesPerBill = 2;
        venue->shape.today = kToday;
        if (venuehistory::MakeBenchVenue(*venue, folder, server, QStringLiteral("dialogopen_")))
            venues.push_back(std::move(venue));
    }
    for (const std::unique_ptr<venuehistory::BenchVenue>& venue : venues) {
        const std::string name = venue->engine.toStdString() + "/dialog opening";
        const venuehistory::BenchVenue* at = venue.get();
        benchmark::RegisterBenchmark(name.c_str(),
                                     [at](benchmark::State& state) {
                                         for (auto _ : state)
                                             Round(*at);
                                         while (venuehistory::RunCount(Name(at->engine, Dialogs().back().name,
                                                                            "what it reads shown"))
                                                < venuehistory::kMedianRuns)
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

    std::printf("\n");
    for (const std::unique_ptr<venuehistory::BenchVenue>& venue : venues)
        for (const Dialog& dialog : Dialogs()) {
            PrintShown(venue->engine, dialog.name);
            for (const char* gap : {"window's longest gap, answering", "window's longest gap, behind a lock",
                                    "window's longest gap, behind a silence"})
                venuehistory::PrintGap(Name(venue->engine, dialog.name, gap), kGapBudgetMs);
        }
    for (const QString& box : boxes.Texts())
        std::printf("a box was shown, the figures above do not stand: %s\n", qPrintable(box));
    g_mainGlobal.GetConnection()->Close();
    g_memberGlobal.GetConnection()->Close();
    SetCurrentLobbixApp(nullptr);
    benchmark::Shutdown();
    return boxes.Texts().empty() ? 0 : 1;
}
