// Every front-desk read button pressed once its dialog is open (查询, 刷新,
// 统计), dialog by dialog, as DialogOpenBench opens the dialogs, on each
// engine:
//   answering   the press, then until what it reads is shown: the window's
//               longest gap meanwhile
//   lock        (PostgreSQL) the press while another session holds every
//               table of both databases in access exclusive mode, let go 2 s
//               later, the window's events handled until what it reads is
//               shown: the window's longest gap
//   silence     (PostgreSQL) the press while its connection to the server
//               goes silent at the read's statement of the table it needs
//               (a proxy on 127.0.0.1 holds it, before the main or the
//               member database), answering again 2 s later, the window's
//               events handled until what it reads is shown: the window's
//               longest gap
//   long lock   (PostgreSQL) once, 房态分析's 查询 (the longest read of all)
//               behind every table held 70 s: the read is told busy at the
//               busy bound, the lock let go at its end: the window's
//               longest gap, and what the dialog said
// The window's gap is the longest time a 5 ms timer of the window's thread
// went without running; of it, the time the thread was blocked is what its
// own scheduler counters (/proc/thread-self/schedstat) show it neither ran
// nor waited to run: a gap of a machine too busy to run it is no wait of
// the window's. Budget: the window's thread blocked at most 100 ms on every
// press, whatever the database does; the longest gaps are shown beside. The statement the silence
// strikes is found in the answering run (the first of the read that names
// the table). The front desk's contexts are the program's own, as at the
// desk; the history is DialogOpenBench's (60 days of 300 bills), found
// again in SUITE_BENCH_HISTORY.
//
//   DialogButtonBench [benchmark options]
//
// SUITE_BENCH_PG: a PostgreSQL server's connection text (as
// tools/pg-test-cluster.sh writes it) to run there too, the lock, the
// silence and the long lock included. SUITE_BENCH_ROUNDS: how many times
// each press is measured (default 1; the table shows the longest gap).
// SUITE_BENCH_LONG_LOCK=0 leaves the long lock out.

#include "HistoryBench.h"
#include "PressBench.h"

#include <PostgresProxy.h>

#include <bills/DlgCxPrintReport.h>
#include <bills/DlgCzYjgl.h>
#include <bills/DlgGuaZhangZhangDan.h>
#include <bills/DlgKfrbb.h>
#include <bills/DlgShouyinChaXun.h>
#include <common/AppContext.h>
#include <common/LobbixApp.h>
#include <consumption/DlgCzcpgl.h>
#include <consumption/DlgTcgl.h>
#include <members/DlgHycxCkcz.h>
#include <members/DlgHyyejf.h>
#include <members/DlgMemberXncz.h>
#include <members/DlgMemberxnczjl.h>
#include <oldtags/DlgBxcx.h>
#include <oldtags/DlgGKbzcx.h>
#include <oldtags/DlgHuiyuanguazhangdan.h>
#include <oldtags/DlgJsszmx.h>
#include <oldtags/DlgRkTj.h>
#include <oldtags/DlgSpwzcx.h>
#include <oldtags/DlgXftj.h>
#include <reservations/DlgBaseXydw.h>
#include <reservations/DlgBkyd.h>
#include <reservations/DlgXydwXfbb.h>
#include <reservations/DlgXzxydw.h>
#include <rooms/DlgKfCzl.h>
#include <rooms/DlgKfFfyj.h>
#include <rooms/DlgKfFtb.h>
#include <rooms/DlgKfKrtjbb.h>
#include <rooms/DlgKfcxPrintReport.h>
#include <rooms/DlgKfftfx.h>
#include <rooms/DlgKfftgl.h>
#include <technicians/DlgJsgl.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/StatementObserver.h>
#include <Varnik/Global.h>

#include <platform/AbandonedWork.h>
#include <platform/DateTime.h>
#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>
#include <platform/OpeningRead.h>
#include <platform/PressReadNotice.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using pressbench::HeldTables;
using pressbench::Longest;
using pressbench::Padded;
using pressbench::WindowStalls;

const QDate kToday(2026, 1, 1);
constexpr double kGapBudgetMs = 100.0;
constexpr int kHeldMs = 2000;
constexpr int kLongLockMs = 70000;

// One read button: its dialog and caption, how the dialog opens and the
// button is pressed, a table the read needs and whether that is the member
// database's.
struct Press {
    std::string dialog;
    std::string button;
    std::function<std::unique_ptr<QDialog>()> open;
    std::function<void(QDialog&)> press;
    QString table;
    bool member = false;
};

// Makes a dialog, `set` filling what it needs, and opens it.
template <class Dialog>
std::function<std::unique_ptr<QDialog>()> Opening(std::function<void(Dialog&)> set = {})
{
    return [set] {
        auto dlg = std::make_unique<Dialog>();
        if (set)
            set(*dlg);
        if constexpr (requires { dlg->OnInitDialog(); })
            dlg->OnInitDialog();
        return std::unique_ptr<QDialog>(std::move(dlg));
    };
}

template <class Dialog>
std::function<void(QDialog&)> Pressing(void (Dialog::*handler)())
{
    return [handler](QDialog& dlg) { (static_cast<Dialog&>(dlg).*handler)(); };
}

const std::vector<Press>& Presses()
{
    static const std::vector<Press> presses{
        {"挂账账单", "查询", Opening<CDlgGuaZhangZhangDan>(), Pressing(&CDlgGuaZhangZhangDan::OnQuery),
         QStringLiteral("tbl_jz_kdjl")},
        {"收银查询", "查询", Opening<CDlgShouyinChaXun>(), Pressing(&CDlgShouyinChaXun::OnQuery),
         QStringLiteral("tbl_jz_skjl")},
        {"报表打印", "查询", Opening<CDlgCxPrintReport>(), Pressing(&CDlgCxPrintReport::OnQuery),
         QStringLiteral("tbl_jz_skjl")},
        {"日报表", "查询", Opening<CDlgKfrbb>(), Pressing(&CDlgKfrbb::OnQuery), QStringLiteral("tbl_jz_kdbhsyb")},
        {"押金管理", "查询", Opening<CDlgCzYjgl>(), Pressing(&CDlgCzYjgl::OnQuery), QStringLiteral("tbl_cz_yjgl")},
        {"宾客预定", "查询", Opening<CDlgBkyd>(), Pressing(&CDlgBkyd::OnQuery), QStringLiteral("tbl_yd_ydb")},
        {"协议单位管理", "查询", Opening<CDlgBaseXydw>(), Pressing(&CDlgBaseXydw::OnQuery),
         QStringLiteral("tbl_base_xydw")},
        {"协议单位消费报表", "查询", Opening<CDlgXydwXfbb>(), Pressing(&CDlgXydwXfbb::OnQuery),
         QStringLiteral("tbl_base_xydw")},
        {"请选择协议单位", "查询", Opening<CDlgXzxydw>(), Pressing(&CDlgXzxydw::OnQuery),
         QStringLiteral("tbl_base_xydw")},
        {"套餐管理", "查询", Opening<CDlgTcgl>(), Pressing(&CDlgTcgl::OnQuery), QStringLiteral("tbl_tc_tcb")},
        {"出品管理", "刷新", Opening<CDlgCzcpgl>(), Pressing(&CDlgCzcpgl::OnRefresh), QStringLiteral("tbl_dy_dydl")},
        {"技师管理", "刷新", Opening<CDlgJsgl>(), Pressing(&CDlgJsgl::RefreshQueue), QStringLiteral("tbl_base_jsgl")},
        {"客人统计报表", "查询", Opening<CDlgKfKrtjbb>(), Pressing(&CDlgKfKrtjbb::OnQuery),
         QStringLiteral("tbl_jz_kdbhsyb")},
        {"房态表", "查询", Opening<CDlgKfFtb>(), Pressing(&CDlgKfFtb::OnQuery), QStringLiteral("tbl_base_bhsz")},
        {"出租率", "查询", Opening<CDlgKfCzl>(), Pressing(&CDlgKfCzl::OnQuery), QStringLiteral("tbl_base_bhsz")},
        {"打印报表", "查询", Opening<CDlgKfcxPrintReport>(), Pressing(&CDlgKfcxPrintReport::OnQuery),
         QStringLiteral("tbl_jz_skjl")},
        {"房态分析", "查询", Opening<CDlgKfftfx>(), Pressing(&CDlgKfftfx::OnQuery), QStringLiteral("tbl_base_bhsz")},
        {"房费押金", "查询", Opening<CDlgKfFfyj>(), Pressing(&CDlgKfFfyj::OnQuery), QStringLiteral("tbl_jz_kdjl")},
        {"房态管理", "刷新", Opening<CDlgKfftgl>(), Pressing(&CDlgKfftgl::OnRefresh), QStringLiteral("tbl_base_bhsz")},
        {"虚拟冲值记录", "查询", Opening<CDlgMemberxnczjl>(), Pressing(&CDlgMemberxnczjl::OnQuery),
         QStringLiteral("tbl_member_xnczjl"), true},
        {"次卡充值查询", "查询", Opening<CDlgHycxCkcz>(), Pressing(&CDlgHycxCkcz::OnQuery),
         QStringLiteral("tbl_hy_csczjl"), true},
        {"会员信息", "查询", Opening<CDlgHyyejf>(), Pressing(&CDlgHyyejf::OnQuery), QStringLiteral("tbl_Member_Manage"),
         true},
        {"虚拟冲值", "查询", Opening<CDlgMemberXncz>(), Pressing(&CDlgMemberXncz::OnQuery),
         QStringLiteral("tbl_Member_Manage"), true},
        {"入客统计", "统计", Opening<CDlgRkTj>(), Pressing(&CDlgRkTj::OnCount), QStringLiteral("tbl_Base_menpiao")},
        {"手牌位置查询", "查询",
         Opening<CDlgSpwzcx>([](CDlgSpwzcx& d) {
             d.m_strTagNo = QStringLiteral("A01");
             d.UpdateData(false);
         }),
         Pressing(&CDlgSpwzcx::OnQuery), QStringLiteral("tbl_Base_ShouPai")},
        {"技师上钟明细", "查询", Opening<CDlgJsszmx>(), Pressing(&CDlgJsszmx::OnQuery),
         QStringLiteral("tbl_Guest_ConsumeList")},
        {"消费统计", "统计", Opening<CDlgXftj>(), Pressing(&CDlgXftj::OnCount), QStringLiteral("tbl_Guest_KaiDan_bxlist")},
        {"顾客备注查询", "查询",
         Opening<CDlgGKbzcx>([](CDlgGKbzcx& d) {
             d.m_strRemark = QStringLiteral("穿红衣");
             d.UpdateData(false);
         }),
         Pressing(&CDlgGKbzcx::OnQuery), QStringLiteral("tbl_Guest_KaiDan_Record")},
        {"包厢查询", "刷新", Opening<CDlgBxcx>(), Pressing(&CDlgBxcx::OnRefresh), QStringLiteral("tbl_numberset")},
        {"会员挂账账单", "查询", Opening<CDlgHuiyuanguazhangdan>(), Pressing(&CDlgHuiyuanguazhangdan::OnQuery),
         QStringLiteral("tbl_Member_Consume_Record"), true},
    };
    return presses;
}

// The press of the long lock: the longest read of all.
const Press& LongestPress()
{
    for (const Press& press : Presses())
        if (press.dialog == "房态分析")
            return press;
    return Presses().front();
}

// Handles the window's events until `done` (within a bound), or for
// `milliseconds` without one.
void Pass(const std::function<bool()>& done, int milliseconds = 120000)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!(done && done()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// True once what the press reads is shown (or told failed).
bool Shown(QDialog& dlg)
{
    const platform::PressReadNotice* notice = dlg.findChild<platform::PressReadNotice*>();
    return (!notice || !notice->Reading()) && !platform::OpeningReadsPending(&dlg);
}

std::string Name(const QString& engine, const Press& press, const char* what)
{
    return engine.toStdString() + "/" + press.dialog + " " + press.button + ", " + what;
}

// Keeps what `stalls` saw of `what` (a run of the press): the window's
// longest gap and the longest time its thread was blocked.
void Keep(const QString& engine, const Press& press, const char* what, const WindowStalls& stalls)
{
    venuehistory::RunTimes()[Name(engine, press, what) + " gap"].push_back(stalls.LongestGap());
    venuehistory::RunTimes()[Name(engine, press, what) + " blocked"].push_back(stalls.LongestBlock());
}

// The start of the read's statement of the table, up to its first value,
// as the proxy finds it; found in the answering run.
std::map<std::string, QString>& SilencedStatements()
{
    static std::map<std::string, QString> statements;
    return statements;
}

// Opens the press's dialog, what it reads as it opens shown.
std::unique_ptr<QDialog> Open(const Press& press)
{
    std::unique_ptr<QDialog> dlg = press.open();
    dlg->show();
    Pass([&] { return !platform::OpeningReadsPending(dlg.get()); });
    return dlg;
}

void Closed(std::unique_ptr<QDialog>& dlg)
{
    dlg.reset();
    QCoreApplication::processEvents();
    platform::WaitForAbandonedWork(120000);
}

void Answering(const venuehistory::BenchVenue& venue, const Press& press)
{
    std::unique_ptr<QDialog> dlg = Open(press);
    // The first statement of the read that names its table.
    const QRegularExpression names(QStringLiteral("\\b%1\\b").arg(press.table),
                                   QRegularExpression::CaseInsensitiveOption);
    auto seen = std::make_shared<std::pair<std::mutex, QString>>();
    const tablor::StatementObserver before = tablor::SetStatementObserver([names, seen](const QString& sql,
                                                                                       const QVariantList&) {
        std::lock_guard lock(seen->first);
        if (seen->second.isEmpty() && sql.contains(names))
            seen->second = sql.section(QLatin1Char('?'), 0, 0).left(60);
    });
    {
        const WindowStalls stalls;
        venuehistory::TimeRun(Name(venue.engine, press, "shown after the press"), [&] {
            press.press(*dlg);
            Pass([&] { return Shown(*dlg); });
        });
        Keep(venue.engine, press, "answering", stalls);
    }
    tablor::SetStatementObserver(before);
    {
        std::lock_guard lock(seen->first);
        SilencedStatements()[press.dialog] = seen->second;
    }
    Closed(dlg);
}

void BehindALock(const venuehistory::BenchVenue& venue, const Press& press)
{
    std::unique_ptr<QDialog> dlg = Open(press);
    {
        HeldTables held(venue.main, venue.member);
        const WindowStalls stalls;
        held.LetGoAfter(kHeldMs);
        press.press(*dlg);
        Pass([&] { return held.LetGo(); });
        Pass([&] { return Shown(*dlg); });
        Keep(venue.engine, press, "behind a 2 s lock", stalls);
    }
    Closed(dlg);
}

void BehindASilence(const venuehistory::BenchVenue& venue, const Press& press)
{
    const QString statement = SilencedStatements()[press.dialog];
    if (statement.isEmpty()) {
        std::fprintf(stderr, "%s %s: no statement of %s seen\n", press.dialog.c_str(), press.button.c_str(),
                     qPrintable(press.table));
        return;
    }
    CGlobal& context = press.member ? g_memberGlobal : g_mainGlobal;
    const QString direct = press.member ? venue.member : venue.main;
    testsupport::PostgresProxy proxy(direct);
    if (context.InitGlobal(proxy.ConnectionString()) != 1) {
        std::fprintf(stderr, "no connection through the proxy\n");
        context.InitGlobal(direct);
        return;
    }
    if (!press.member)
        g_mainGlobal.m_nzhindex = 1;
    std::unique_ptr<QDialog> dlg = Open(press);
    proxy.Arm(testsupport::PostgresProxy::Fault::Silence, statement);
    {
        const WindowStalls stalls;
        press.press(*dlg);
        Pass([&proxy] { return proxy.Struck() == 1; }, 30000);
        if (proxy.Struck() != 1)
            std::fprintf(stderr, "%s %s: the silence did not strike \"%s\"\n", press.dialog.c_str(),
                         press.button.c_str(), qPrintable(statement));
        Pass({}, kHeldMs);
        proxy.Resume();
        Pass([&] { return Shown(*dlg); });
        Keep(venue.engine, press, "behind a 2 s silence", stalls);
    }
    Closed(dlg);
    proxy.Disarm();
    context.InitGlobal(direct);
    g_mainGlobal.m_nzhindex = 1;
}

// What the long lock's press said, once.
QString& LongLockTold()
{
    static QString told;
    return told;
}

void BehindALongLock(const venuehistory::BenchVenue& venue, const Press& press)
{
    std::unique_ptr<QDialog> dlg = Open(press);
    {
        platform::MessageBoxScript boxes;
        HeldTables held(venue.main, venue.member);
        const WindowStalls stalls;
        held.LetGoAfter(kLongLockMs);
        press.press(*dlg);
        Pass([&] { return Shown(*dlg); }, kLongLockMs + 60000);
        QStringList told;
        if (const auto* notice = dlg->findChild<platform::PressReadNotice*>(); notice && notice->isVisibleTo(dlg.get()))
            told << notice->text();
        for (const QString& box : boxes.Texts())
            told << QStringLiteral("box: ") + box;
        LongLockTold() = told.join(QStringLiteral(" / ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
        Pass([&] { return held.LetGo(); }, kLongLockMs + 1000);
        Keep(venue.engine, press, "behind a 70 s lock", stalls);
    }
    Closed(dlg);
}

// The front desk on `venue`: its contexts open on both databases.
bool OpenDesk(const venuehistory::BenchVenue& venue)
{
    if (g_mainGlobal.InitGlobal(venue.main) != 1 || g_memberGlobal.InitGlobal(venue.member) != 1)
        return false;
    g_mainGlobal.m_nzhindex = 1;
    return true;
}

int Rounds()
{
    return std::max(1, qEnvironmentVariableIntValue("SUITE_BENCH_ROUNDS"));
}

void Round(const venuehistory::BenchVenue& venue)
{
    if (!OpenDesk(venue))
        return;
    for (const Press& press : Presses()) {
        Answering(venue, press);
        if (venue.engine == QLatin1String("PostgreSQL")) {
            BehindALock(venue, press);
            BehindASilence(venue, press);
        }
    }
}

// The table of every press: its dialog, its button and, in each run, the
// longest time the window's thread was blocked and (in brackets) the
// window's longest gap.
void PrintTable(const QString& engine)
{
    const bool server = engine == QLatin1String("PostgreSQL");
    std::printf("\n%s: the window's thread blocked at most (its longest gap), ms; budget %.0f ms blocked\n",
                qPrintable(engine), kGapBudgetMs);
    std::printf("%s%s %14s %14s %14s\n", Padded("dialog", 18).c_str(), Padded("button", 6).c_str(), "answering",
                "2 s lock", "2 s silence");
    bool met = true;
    const auto cell = [&](const Press& press, const char* what) {
        const double blocked = Longest(Name(engine, press, what) + " blocked");
        const double gap = Longest(Name(engine, press, what) + " gap");
        if (blocked < 0)
            return std::string("-");
        if (blocked > kGapBudgetMs)
            met = false;
        return std::to_string(int(blocked + 0.5)) + " (" + std::to_string(int(gap + 0.5)) + ")";
    };
    for (const Press& press : Presses()) {
        const std::string answering = cell(press, "answering");
        const std::string lock = server ? cell(press, "behind a 2 s lock") : "-";
        const std::string silence = server ? cell(press, "behind a 2 s silence") : "-";
        std::printf("%s%s %14s %14s %14s\n", Padded(press.dialog, 18).c_str(), Padded(press.button, 6).c_str(),
                    answering.c_str(), lock.c_str(), silence.c_str());
    }
    if (server && Longest(Name(engine, LongestPress(), "behind a 70 s lock") + " blocked") >= 0) {
        const std::string longLock = cell(LongestPress(), "behind a 70 s lock");
        std::printf("%s %s behind a 70 s lock: %s ms; it said: %s\n", LongestPress().dialog.c_str(),
                    LongestPress().button.c_str(), longLock.c_str(), qPrintable(LongLockTold()));
    }
    std::printf("budget %s\n", met ? "met on every press" : "MISSED");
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
    const bool longLock = qEnvironmentVariable("SUITE_BENCH_LONG_LOCK") != QLatin1String("0");
    for (const std::unique_ptr<venuehistory::BenchVenue>& venue : venues) {
        const std::string name = venue->engine.toStdString() + "/read buttons";
        const venuehistory::BenchVenue* at = venue.get();
        benchmark::RegisterBenchmark(name.c_str(),
                                     [at, longLock](benchmark::State& state) {
                                         for (auto _ : state)
                                             for (int round = 0; round < Rounds(); ++round)
                                                 Round(*at);
                                         if (longLock && at->engine == QLatin1String("PostgreSQL") && OpenDesk(*at))
                                             BehindALongLock(*at, LongestPress());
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

    for (const std::unique_ptr<venuehistory::BenchVenue>& venue : venues)
        PrintTable(venue->engine);
    for (const QString& box : boxes.Texts())
        std::printf("a box was shown: %s\n", qPrintable(box));
    g_mainGlobal.GetConnection()->Close();
    g_memberGlobal.GetConnection()->Close();
    SetCurrentLobbixApp(nullptr);
    benchmark::Shutdown();
    return 0;
}
