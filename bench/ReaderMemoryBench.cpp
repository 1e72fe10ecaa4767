// A reader's memory over many turns of what a desk does with its lists, on
// a generated venue (HistoryBench.h), each desk as one program:
//   back office   the launcher's pages 营业收入, 收银查询, 商品销售, 会员余额,
//                 库存报表, 会员查询 and 日志管理, each opened in its turn
//                 through the launcher view of the back office's frame
//   front desk    账单查询, 反打单, 客史查询 and the member records
// A turn opens the next page, queries a day (or a short search), scrolls
// the list to its end until it shows every row, exports it (xlsx) and
// prints it where the page does (into a PDF, or the print preview closed
// once it shows the pages, seven turns each), then queries the whole history,
// presses 导出 while that read goes on and 取消 in its progress dialog
// (the front desk's lists: a new 查询 while it reads), and closes the page
// with its read still under way. It prints the program's resident memory
// and the heap in use (what is allocated, without what the C library keeps
// free) after 100 and after 1,000 turns (SUITE_BENCH_TURNS="100,1000"), the
// threads and read connections left, and the resident memory once the C
// library has given back what it keeps free (malloc_trim); budget: the
// resident memory after 1,000 turns within 20 MB of that after 100.
//
//   ReaderMemoryBench [--back-office-only | --front-desk-only]
//
// It runs each desk on each engine in a program of its own, as the back
// office and the front desk are: itself for the back office, and
// ReaderMemoryBenchFrontDesk, the same built with the front desk's lists.
// The venue: 120 days of 300 bills and 5,000 members
// (SUITE_BENCH_READER_DAYS), made once and kept in SUITE_BENCH_HISTORY;
// SUITE_BENCH_PG runs it on PostgreSQL too.

#include "HistoryBench.h"

#ifdef SUITE_READER_FRONT_DESK
#include <bills/DlgCxZdkr.h>
#include <bills/DlgFdd.h>
#include <bills/DlgGkZdcx.h>
#include <common/AppContext.h>
#include <common/LobbixApp.h>
#include <members/DlgMemmage.h>
#else
#include <app/BuiltPages.h>
#include <app/LedgrinView.h>
#include <app/MainFrm.h>
#include <customers/DlgKhHycx.h>
#include <pages/LedgrinApp.h>
#include <pages/PageRegistry.h>
#include <reports/ReportPage.h>
#include <system/DlgSystemLogm.h>
#endif

#include <Varnik/Global.h>

#include <platform/AbandonedWork.h>
#include <platform/BackgroundRelease.h>
#include <platform/DateTime.h>
#include <platform/ExcelExport.h>
#include <platform/MessageBox.h>
#include <platform/PrintFrame.h>
#include <platform/ResultList.h>
#include <platform/RowList.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using venuehistory::BenchVenue;

const QDate kToday(2026, 1, 1);
constexpr double kBudgetMb = 20;
constexpr int kMemberCardNone = 2; // neither the serial reader nor IC cards

QDateTime BusinessDayStart(int daysBack)
{
    return QDateTime(kToday.addDays(-daysBack), QTime(9, 0));
}

// The turns after which the memory is counted, ascending.
std::vector<int> Checkpoints()
{
    std::vector<int> turns;
    for (const QString& part : qEnvironmentVariable("SUITE_BENCH_TURNS", QStringLiteral("100,1000"))
                                   .split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (part.trimmed().toInt() > 0)
            turns.push_back(part.trimmed().toInt());
    std::sort(turns.begin(), turns.end());
    return turns;
}

int HistoryDays()
{
    bool ok = false;
    const int days = qEnvironmentVariableIntValue("SUITE_BENCH_READER_DAYS", &ok);
    return ok && days > 1 ? days : 120;
}

// Where the workbooks and PDFs go (removed as they come) and the program folder.
QTemporaryDir& Folder()
{
    static QTemporaryDir folder;
    return folder;
}

// Runs the window's events until `done` (or `limitMs`), `tick` between.
void RunUntil(const std::function<bool()>& done, const std::function<void()>& tick, int limitMs = 120000)
{
    QElapsedTimer since;
    since.start();
    while (!done() && since.elapsed() < limitMs) {
        tick();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

void Pass(int milliseconds)
{
    RunUntil([] { return false; }, [] {}, milliseconds);
}

void ScrollToTheEnd(platform::RowListView& list)
{
    list.doItemsLayout();
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
}

// Scrolls `list` to its end until it shows every row of its result.
void ScrollUntilWhole(platform::RowListView& list)
{
    const auto* pager = list.parent() ? list.findChild<platform::ResultList*>() : nullptr;
    if (!pager)
        pager = list.parentWidget() ? list.parentWidget()->findChild<platform::ResultList*>() : nullptr;
    RunUntil(
        [&] {
            return !pager || !pager->Result()
                   || (pager->Result()->GetState() != platform::RowResult::State::Reading && !pager->HasMore());
        },
        [&] { ScrollToTheEnd(list); });
}

void Export(const std::function<void()>& press)
{
    Sablune::ExportCapture capture(Folder().path());
    press();
    for (const QString& file : capture.Files())
        QFile::remove(file);
}

// `press`, with 取消 pressed `milliseconds` later in the progress dialog
// of the task it runs, as a desk presses it while an export waits for the
// rows still to be read; nothing is pressed once `press` has returned.
void CancelledAfter(int milliseconds, const std::function<void()>& press)
{
    QTimer cancel;
    cancel.setSingleShot(true);
    QObject::connect(&cancel, &QTimer::timeout, [] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->objectName() == QLatin1String("LongTaskProgress"))
                if (auto* button = window->findChild<QPushButton*>(QStringLiteral("LongTaskCancel")))
                    button->click();
    });
    cancel.start(milliseconds);
    press();
}

[[maybe_unused]] void Print(const std::function<void()>& press)
{
    const platform::PrintCapture capture(Folder().path());
    press();
    for (const platform::PrintJob& job : capture.Jobs())
        QFile::remove(job.pdfPath);
}

// 打印 into the print preview, closed once it shows its pages, as a desk
// looks at them and closes it.
[[maybe_unused]] void Preview(const std::function<void()>& press)
{
    QTimer look;
    int drawn = 0; // looks since the preview stood without a print under way
    QObject::connect(&look, &QTimer::timeout, [&drawn] {
        // The pages are drawn under a progress dialog, which takes the desk's input meanwhile.
        const QWidgetList widgets = QApplication::allWidgets();
        if (std::any_of(widgets.begin(), widgets.end(), [](const QWidget* widget) {
                return widget->objectName() == QLatin1String("LongTaskProgress");
            })) {
            drawn = 0;
            return;
        }
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* preview = qobject_cast<QPrintPreviewDialog*>(window);
            if (preview && preview->isVisible() && ++drawn >= 3)
                preview->reject();
        }
    });
    look.start(50);
    press();
}

// One list screen of the mix.
struct Screen {
    const char* name;
    // Opens the screen; its list.
    std::function<QWidget*()> open;
    std::function<platform::RowListView*(QWidget*)> list;
    // 查询 of a short period (turn `turn`), or of the whole history.
    std::function<void(QWidget*, int turn)> queryShort;
    std::function<void(QWidget*)> queryLong;  // none: the screen reads no long history behind a page
    std::function<void(QWidget*)> exportList; // none: the screen exports nothing
    std::function<void(QWidget*, int turn)> print; // none: the screen prints nothing
    std::function<void()> close;
};

#ifndef SUITE_READER_FRONT_DESK

// ---- The back office ------------------------------------------------------------

struct BackOffice {
    CLedgrinApp app;
    CPageRegistry registry;
    std::unique_ptr<CMainFrame> frame;
};

BackOffice& Office()
{
    static BackOffice* office = new BackOffice;
    return *office;
}

bool OpenBackOffice(const BenchVenue& venue)
{
    if (g_mainGlobal.InitGlobal(venue.main) != 1 || g_memberGlobal.InitGlobal(venue.member) != 1)
        return false;
    g_mainGlobal.m_nzhindex = 1;
    BackOffice& office = Office();
    office.app.m_strAppDir = Folder().path();
    office.app.m_strShiftStart = QStringLiteral("09:00:00");
    office.app.m_nVenueKind = venuehistory::kVenueKind;
    SetCurrentLedgrinApp(&office.app);
    RegisterBuiltPages(office.registry);
    office.frame = std::make_unique<CMainFrame>(office.registry);
    office.frame->resize(1200, 800);
    office.frame->show();
    office.frame->View()->OnInitialUpdate();
    QCoreApplication::sendPostedEvents();
    return true;
}

template <class Page>
Page* Hosted(QWidget* page)
{
    return qobject_cast<Page*>(page);
}

// A report page; `paged` when its rows come a page at a time, read behind
// its first page (a read that can be given up).
Screen ReportScreen(const char* name, LauncherFolderKind kind, int code, bool paged)
{
    Screen screen;
    screen.name = name;
    screen.open = [kind, code] {
        Office().frame->View()->OpenPage(kind, code);
        return Office().frame->View()->Page();
    };
    screen.list = [](QWidget* page) { return Hosted<reports::CReportPage>(page)->List(); };
    screen.queryShort = [](QWidget* page, int turn) {
        auto* report = Hosted<reports::CReportPage>(page);
        const int back = 1 + turn % 60;
        report->SetPeriod(BusinessDayStart(back), BusinessDayStart(back - 1));
        report->OnQuery();
    };
    if (paged)
        screen.queryLong = [](QWidget* page) {
            auto* report = Hosted<reports::CReportPage>(page);
            report->SetPeriod(BusinessDayStart(HistoryDays()), BusinessDayStart(0));
            report->OnQuery();
        };
    screen.exportList = [](QWidget* page) { Export([page] { Hosted<reports::CReportPage>(page)->OnExport(); }); };
    // Into a PDF and into the preview, in turns.
    screen.print = [](QWidget* page, int turn) {
        const auto press = [page] { Hosted<reports::CReportPage>(page)->OnPrintReport(); };
        if ((turn / 7) % 2 == 0)
            Print(press);
        else
            Preview(press);
    };
    screen.close = [] { Office().frame->View()->CloseModulePage(); };
    return screen;
}

std::vector<Screen> OfficeScreens()
{
    using K = LauncherFolderKind;
    std::vector<Screen> screens{
        ReportScreen("营业收入", K::Reports, 2, true),
        ReportScreen("收银查询", K::Reports, 1, true),
        ReportScreen("商品销售", K::Reports, 3, false),
        ReportScreen("会员余额", K::Reports, 4, true),
        ReportScreen("库存报表", K::Inventory, 1, true),
    };
    Screen members;
    members.name = "会员查询";
    members.open = [] {
        Office().frame->View()->OpenPage(K::Customers, 0);
        return Office().frame->View()->Page();
    };
    members.list = [](QWidget* page) { return Hosted<CDlgKhHycx>(page)->List(); };
    members.queryShort = [](QWidget* page, int) { Hosted<CDlgKhHycx>(page)->OnQuery(); };
    members.queryLong = [](QWidget* page) { Hosted<CDlgKhHycx>(page)->OnQuery(); };
    members.exportList = [](QWidget* page) { Export([page] { Hosted<CDlgKhHycx>(page)->OnExport(); }); };
    members.close = [] { Office().frame->View()->CloseModulePage(); };
    screens.push_back(members);
    Screen log;
    log.name = "日志管理";
    log.open = [] {
        Office().frame->View()->OpenPage(K::System, 1);
        return Office().frame->View()->Page();
    };
    log.list = [](QWidget* page) { return Hosted<CDlgSystemLogm>(page)->List(); };
    log.queryShort = [](QWidget* page, int turn) {
        auto* logm = Hosted<CDlgSystemLogm>(page);
        logm->m_dtStart = logm->m_dtEnd = kToday.addDays(-(1 + turn % 60));
        logm->UpdateData(false);
        logm->OnQuery();
    };
    log.queryLong = [](QWidget* page) {
        auto* logm = Hosted<CDlgSystemLogm>(page);
        logm->m_dtStart = kToday.addDays(-HistoryDays());
        logm->m_dtEnd = kToday;
        logm->UpdateData(false);
        logm->OnQuery();
    };
    log.close = [] { Office().frame->View()->CloseModulePage(); };
    screens.push_back(log);
    return screens;
}

bool OpenDesk(const BenchVenue& venue)
{
    return OpenBackOffice(venue);
}

std::vector<Screen> DeskScreens()
{
    return OfficeScreens();
}

void CloseDesk()
{
    Office().frame.reset();
}

const char* const kDeskName = "back office";

#else

// ---- The front desk -------------------------------------------------------------

struct FrontDesk {
    std::unique_ptr<CLobbixApp> app;
    std::unique_ptr<QWidget> dialog;
};

FrontDesk& Desk()
{
    static FrontDesk* desk = new FrontDesk;
    return *desk;
}

bool OpenFrontDesk(const BenchVenue& venue)
{
    if (g_mainGlobal.InitGlobal(venue.main) != 1 || g_memberGlobal.InitGlobal(venue.member) != 1)
        return false;
    g_mainGlobal.m_nzhindex = 1;
    FrontDesk& desk = Desk();
    desk.app = std::make_unique<CLobbixApp>();
    desk.app->m_nVenueKind = venuehistory::kVenueKind;
    desk.app->m_strShiftStart = QStringLiteral("09:00:00");
    desk.app->m_strAppDir = Folder().path();
    desk.app->m_pMainDatabase = g_mainGlobal.GetConnection();
    desk.app->m_nMemberCardKind = kMemberCardNone;
    SetCurrentLobbixApp(desk.app.get());
    return true;
}

template <class Dialog>
Dialog* Shown(std::unique_ptr<Dialog> dialog)
{
    Dialog* shown = dialog.get();
    shown->resize(900, 600);
    shown->show();
    Desk().dialog = std::move(dialog);
    return shown;
}

template <class Dialog>
Screen BillScreen(const char* name)
{
    Screen screen;
    screen.name = name;
    screen.open = [] { return Shown(std::make_unique<Dialog>()); };
    screen.list = [](QWidget* dialog) { return static_cast<Dialog*>(dialog)->List(); };
    screen.queryShort = [](QWidget* dialog, int turn) {
        auto* dlg = static_cast<Dialog*>(dialog);
        dlg->m_dtStart = BusinessDayStart(1 + turn % 60);
        dlg->m_dtEnd = BusinessDayStart(turn % 60);
        dlg->UpdateData(false);
        dlg->OnQuery();
    };
    screen.queryLong = [](QWidget* dialog) {
        auto* dlg = static_cast<Dialog*>(dialog);
        dlg->m_dtStart = BusinessDayStart(HistoryDays());
        dlg->m_dtEnd = BusinessDayStart(0);
        dlg->UpdateData(false);
        dlg->OnQuery();
    };
    if constexpr (requires(Dialog& dlg) { dlg.OnExport(); })
        screen.exportList = [](QWidget* dialog) { Export([dialog] { static_cast<Dialog*>(dialog)->OnExport(); }); };
    screen.close = [] { Desk().dialog.reset(); };
    return screen;
}

std::vector<Screen> FrontDeskScreens()
{
    std::vector<Screen> screens{BillScreen<CDlgGkZdcx>("账单查询"), BillScreen<CDlgFdd>("反打单")};
    Screen guests;
    guests.name = "客史查询";
    guests.open = [] {
        auto dialog = std::make_unique<CDlgCxZdkr>();
        dialog->m_nMode = 1;
        CDlgCxZdkr* shown = Shown(std::move(dialog));
        shown->OnInitDialog();
        return shown;
    };
    guests.list = [](QWidget* dialog) { return static_cast<CDlgCxZdkr*>(dialog)->List(); };
    guests.queryShort = [](QWidget* dialog, int turn) {
        auto* dlg = static_cast<CDlgCxZdkr*>(dialog);
        dlg->m_strGuestName.clear();
        dlg->m_strRoom = venuehistory::RoomName(turn % 500);
        dlg->UpdateData(false);
        dlg->OnQuery();
    };
    guests.queryLong = [](QWidget* dialog) {
        auto* dlg = static_cast<CDlgCxZdkr*>(dialog);
        dlg->m_strRoom.clear();
        dlg->m_strGuestName = QStringLiteral("客");
        dlg->UpdateData(false);
        dlg->OnQuery();
    };
    guests.close = [] { Desk().dialog.reset(); };
    screens.push_back(guests);
    Screen members;
    members.name = "会员管理";
    members.open = [] {
        CDlgMemmage* shown = Shown(std::make_unique<CDlgMemmage>());
        shown->OnInitDialog();
        return shown;
    };
    members.list = [](QWidget* dialog) { return static_cast<CDlgMemmage*>(dialog)->List(); };
    members.queryShort = [](QWidget* dialog, int turn) {
        auto* dlg = static_cast<CDlgMemmage*>(dialog);
        // The members whose numbers begin as this one's, less its last two digits.
        dlg->m_strSearchNumber = venuehistory::MemberNumber(1 + turn % 5000).chopped(2);
        dlg->UpdateData(false);
        dlg->RefreshList();
    };
    members.queryLong = [](QWidget* dialog) {
        auto* dlg = static_cast<CDlgMemmage*>(dialog);
        dlg->m_strSearchNumber.clear();
        dlg->UpdateData(false);
        dlg->RefreshList();
    };
    members.close = [] { Desk().dialog.reset(); };
    screens.push_back(members);
    return screens;
}

bool OpenDesk(const BenchVenue& venue)
{
    return OpenFrontDesk(venue);
}

std::vector<Screen> DeskScreens()
{
    return FrontDeskScreens();
}

void CloseDesk()
{
    Desk().dialog.reset();
}

const char* const kDeskName = "front desk";

#endif

// ---- The turns and the memory ---------------------------------------------------

// One turn on `screen`.
void Turn(const Screen& screen, int turn)
{
    QWidget* page = screen.open();
    if (!page)
        return;
    QCoreApplication::processEvents();
    platform::RowListView* list = screen.list(page);
    screen.queryShort(page, turn);
    ScrollUntilWhole(*list);
    if (screen.exportList)
        screen.exportList(page);
    if (screen.print)
        screen.print(page, turn);
    // A read of the whole history, given up while it goes on.
    if (!screen.queryLong) {
        screen.close();
        QCoreApplication::processEvents();
        return;
    }
    screen.queryLong(page);
    RunUntil([&] { return list->RowCount() > 0; }, [] {}, 2000);
    if (screen.exportList) {
        CancelledAfter(30, [&] { screen.exportList(page); });
    } else {
        ScrollToTheEnd(*list);
        Pass(50);
        screen.queryLong(page);
        Pass(50);
    }
    screen.close();
    QCoreApplication::processEvents();
}

struct Memory {
    double residentMb = 0;
    double heapInUseMb = 0; // allocated, without what the C library keeps free
    double heapHeldMb = 0;  // what the C library holds, free or not
    int threads = 0;
    int readConnections = 0;
};

Memory Measure()
{
    // The program at rest: what the windows let go of freed, the reads given up ended.
    platform::WaitForAbandonedWork(120000);
    platform::WaitForBackgroundReleases(60000);
    QCoreApplication::processEvents();
    const struct mallinfo2 heap = mallinfo2();
    Memory memory;
    memory.residentMb = double(venuehistory::ProcStatusKb("VmRSS")) / 1024.0;
    memory.heapInUseMb = double(heap.uordblks + heap.hblkhd) / (1024.0 * 1024.0);
    memory.heapHeldMb = double(heap.arena + heap.hblkhd) / (1024.0 * 1024.0);
    memory.threads = int(venuehistory::ProcStatusKb("Threads"));
    memory.readConnections = varnik::testing::ReadConnectionsHeld();
    return memory;
}

void PrintMemory(const char* desk, const char* engine, int turns, const Memory& memory)
{
    std::printf("%s, %s, after %d turns: resident %.1f MB, heap in use %.1f MB (held %.1f MB), %d threads, "
                "%d read connections\n",
                desk, engine, turns, memory.residentMb, memory.heapInUseMb, memory.heapHeldMb, memory.threads,
                memory.readConnections);
    std::fflush(stdout);
}

bool RunDesk(BenchVenue& venue)
{
    if (!OpenDesk(venue)) {
        std::fprintf(stderr, "%s: the contexts were not opened\n", qPrintable(venue.Name()));
        return false;
    }
    const std::vector<Screen> screens = DeskScreens();
    const std::vector<int> checkpoints = Checkpoints();
    const QByteArray engine = venue.engine.toUtf8();
    platform::MessageBoxScript boxes;
    std::vector<Memory> counted;
    QElapsedTimer took;
    took.start();
    int turn = 0;
    for (const int checkpoint : checkpoints) {
        for (; turn < checkpoint; ++turn)
            Turn(screens[size_t(turn) % screens.size()], turn);
        counted.push_back(Measure());
        PrintMemory(kDeskName, engine.constData(), turn, counted.back());
    }
    std::printf("%s, %s: %d turns in %.0f s, %zu boxes\n", kDeskName, engine.constData(), turn,
                took.elapsed() / 1000.0, boxes.Texts().size());
    for (size_t b = 0; b < std::min<size_t>(boxes.Texts().size(), 5); ++b)
        std::printf("  box: %s\n", qPrintable(boxes.Texts()[b]));
    malloc_trim(0);
    std::printf("%s, %s: resident %.1f MB once the C library gave back what it kept free\n", kDeskName,
                engine.constData(), double(venuehistory::ProcStatusKb("VmRSS")) / 1024.0);
    if (counted.size() >= 2) {
        const double grown = counted.back().residentMb - counted.front().residentMb;
        std::printf("%s, %s: resident %.1f MB more after %d turns than after %d (budget %.0f MB: %s); heap in use "
                    "%.1f MB more\n",
                    kDeskName, engine.constData(), grown, checkpoints.back(), checkpoints.front(), kBudgetMb,
                    grown <= kBudgetMb ? "met" : "MISSED", counted.back().heapInUseMb - counted.front().heapInUseMb);
    }
    std::fflush(stdout);
    CloseDesk();
    return true;
}

// The venue on `engine` (SQLite, or PostgreSQL at `server`).
bool MakeVenue(BenchVenue& venue, const QString& engine, const QString& server)
{
    venue.engine = engine;
    venue.shape.days = HistoryDays();
    venue.shape.billsPerDay = 300;
    venue.shape.members = 5000;
    venue.shape.today = kToday;
    const QString history = qEnvironmentVariable("SUITE_BENCH_HISTORY");
    static QTemporaryDir made;
    return venuehistory::MakeBenchVenue(venue, history.isEmpty() ? made.path() : history, server,
                                        QStringLiteral("readermemory"));
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::CacheLocalTimeZone();
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const QString server = qEnvironmentVariable("SUITE_BENCH_PG").trimmed();
    const qsizetype engineAt = arguments.indexOf(QStringLiteral("--engine"));
    if (engineAt >= 0) {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Folder().path());
        BenchVenue venue;
        const bool ok = MakeVenue(venue, arguments.value(engineAt + 1), server) && RunDesk(venue);
        return platform::EndProcess(ok ? 0 : 1);
    }
#ifdef SUITE_READER_FRONT_DESK
    std::fprintf(stderr, "run ReaderMemoryBench, which runs this program for the front desk\n");
    return 2;
#else
    QStringList engines{QStringLiteral("SQLite")};
    if (!server.isEmpty())
        engines << QStringLiteral("PostgreSQL");
    // The venues made first, once, where each run finds them.
    QTemporaryDir history;
    if (qEnvironmentVariableIsEmpty("SUITE_BENCH_HISTORY"))
        qputenv("SUITE_BENCH_HISTORY", QFile::encodeName(history.path()));
    for (const QString& engine : engines) {
        BenchVenue venue;
        if (!MakeVenue(venue, engine, server))
            return 1;
    }
    // Each desk on each engine in a program of its own: the back office
    // this one, the front desk its sibling built with the front desk's lists.
    const QString folder = QCoreApplication::applicationDirPath();
    const QStringList desks = arguments.contains(QStringLiteral("--front-desk-only"))
                                  ? QStringList{QStringLiteral("ReaderMemoryBenchFrontDesk")}
                              : arguments.contains(QStringLiteral("--back-office-only"))
                                  ? QStringList{QStringLiteral("ReaderMemoryBench")}
                                  : QStringList{QStringLiteral("ReaderMemoryBench"),
                                                QStringLiteral("ReaderMemoryBenchFrontDesk")};
    int failed = 0;
    for (const QString& engine : engines)
        for (const QString& desk : desks) {
            QProcess run;
            run.setProcessChannelMode(QProcess::ForwardedChannels);
            run.start(folder + QLatin1Char('/') + desk, {QStringLiteral("--engine"), engine});
            run.waitForFinished(-1);
            failed += run.exitCode() != 0 || run.exitStatus() != QProcess::NormalExit;
        }
    return failed ? 1 : 0;
#endif
}
