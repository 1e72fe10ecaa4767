/*
 * Builds the main window from one command table and sends its menu items, shortcuts and timer
 * ticks to dialogs that are opened by name through a FrameDialogs registry. CommandDialog turns a
 * command id into a dialog name for the current venue kind, and DisabledReason decides from the
 * table, that name, the operator's rights and the registry whether the command may run. The
 * greying of items and OnCommand both rest on that decision, so they follow the same rules. A
 * one-second timer moves the clock and the progress bar and starts the automatic night audit. The
 * constructor has to fill the registry and read the venue kind before it computes the item states.
 */
#include "MainFrm.h"

#include "StandardDialogs.h"

#include <common/AppContext.h>
#include <common/Codes.h>
#include <common/FrameDialogs.h>
#include <common/LobbixApp.h>

#include <board/LobbixView.h>

#include <Tablor/AdoError.h>
#include <Varnik/Global.h>

#include <platform/Clock.h>
#include <platform/DateTime.h>
#include <platform/MessageBox.h>
#include <platform/PlainText.h>
#include <platform/Reporting.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>

namespace {

// A frame command and the right its update handler tests.
struct FrameCommand {
    // Also the action's object name, its data and its key in m_actions.
    int id;
    // CreateMenus indexes its menu list with this value unchecked, so it must stay below the
    // number of entries in kMenus.
    int menu;            // index into kMenus; -1: no menu item (an accelerator, or nothing)
    // RemoveMenuItems finds items by this text, so a caption changed here must be changed in the
    // constructor's removal lists too.
    const char* caption; // UTF-8
    int right;           // 0: none; -1: never enabled
    int key;             // accelerator, 0 when none
};

// The order is significant, because FrameCommand::menu is a position in this array; a title
// inserted in the middle shifts the commands behind it to the wrong menu.
const char* const kMenus[] = {"文件(&F)", "操作", "会员管理", "查询", "系统维护", "帮助(&H)"};

// Menu 128 in resource order, then the accelerator-only commands, then the
// commands that nothing in the program sends (their dialogs are reached
// only through OnCommand).
const FrameCommand kCommands[] = {
    {32794, 0, "更换口令", 0, 0},
    {57665, 0, "退出(&X)", 0, 0},
    {32793, 1, "宾客预定", 14, 0},
    {32786, 1, "其它消费", 15, 0},
    {32771, 1, "已挂帐单", 16, 0},
    {32796, 1, "房态管理", 90, 0},
    {32797, 1, "反打单", 45, 0},
    {32799, 1, "套餐管理", -1, 0},
    {32801, 1, "清洁房间", 59, 0},
    {32802, 1, "技师管理", 60, 0},
    {32803, 1, "出品管理", 63, 0},
    {32808, 1, "协议单位", 84, 0},
    {32811, 1, "夜间审核", 86, 0},
    {32813, 1, "押金管理", 87, 0},
    {32816, 1, "事件提醒", 0, 0},
    {32830, 1, "房费押金", 87, 0},
    {32789, 2, "会员级别", 17, 0},
    {32809, 2, "会员管理", 18, Qt::Key_F9},
    {32810, 2, "会员冲值", 19, Qt::Key_F10},
    {32785, 2, "会员消费", 20, 0},
    {32790, 2, "积分换取", 21, 0},
    {32814, 2, "虚拟冲值", 88, 0},
    {32821, 2, "次卡充值", 19, 0},
    {32822, 2, "月卡充值", 19, 0},
    {32823, 2, "次卡消费", 20, 0},
    {32824, 2, "月卡消费", 20, 0},
    {32778, 3, "收银查询", 22, 0},
    {32781, 3, "账单查询", 23, 0},
    {32791, 3, "会员信息", 24, 0},
    {32795, 3, "房态分析", 25, 0},
    {32798, 3, "打印报表", 0, 0},
    {32806, 3, "客人查询", 82, 0},
    {32807, 3, "客史查询", 83, 0},
    {32825, 3, "次卡充值查询", 24, 0},
    {32826, 3, "月卡充值查询", 24, 0},
    {32827, 3, "次卡消费查询", 24, 0},
    {32828, 3, "月卡消费查询", 24, 0},
    {32815, 4, "系统设置", 26, 0},
    {32800, 4, "结账处理", 56, 0},
    {32817, 4, "设置门锁编号", 26, 0},
    {32829, 4, "预订设置", 26, 0},
    {57664, 5, "关于Vq5系统(&A)...", 0, 0},
    {32774, -1, "", 0, int(Qt::CTRL) | int(Qt::Key_1)},
    {32772, -1, "", 0, int(Qt::CTRL) | int(Qt::Key_2)},
    {32773, -1, "", 0, int(Qt::CTRL) | int(Qt::Key_3)},
    {32776, -1, "", 0, int(Qt::CTRL) | int(Qt::Key_4)},
    {32788, -1, "", 0, 0},
    {32779, -1, "", 0, 0},
    {32782, -1, "", 0, 0},
    {32783, -1, "", 0, 0},
    {32784, -1, "", 0, 0},
};

// The result points into the static table and stays valid for the whole run; an id that is not in
// the table gives null.
const FrameCommand* FindCommand(int id)
{
    for (const FrameCommand& command : kCommands) {
        if (command.id == id)
            return &command;
    }
    return nullptr;
}

// Gives the workstation's time, not the server's. The format is read as Latin-1, so it cannot
// carry Chinese text.
QString Now(const char* format)
{
    return platform::FormatStrftime(platform::WorkstationNow(), QString::fromLatin1(format));
}

} // namespace

// The last audit is dated a day back so that today's can still run: a desk started at 04:20 with
// audit hour 04 opens the audit on its first tick.
CMainFrame::CMainFrame(QWidget* parent)
    : QMainWindow(parent)
    , m_dialogs(&FrameDialogs::Standard())
    , m_dtLastAutoAudit(platform::WorkstationNow().addDays(-1))
{
    // Must come before UpdateCommandStates, which disables a command whose dialog has no opener.
    InstallStandardDialogs();
    const CLobbixApp* app = AfxGetLobbixApp();
    // Read once, so a venue kind changed later takes effect only in a newly built frame.
    m_nVenueKind = app ? app->m_nVenueKind : 0;

    m_pView = new CLobbixView(this);
    setCentralWidget(m_pView);

    CreateMenus();
    CreateStatusBar();

    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &CMainFrame::OnTimer);
    m_timer->start();

    connect(this, &CMainFrame::StatusProgress, this, &CMainFrame::OnStatusProgress);

    if (Is(m_nVenueKind, lobbix::VenueKind::NumberMode3) || Is(m_nVenueKind, lobbix::VenueKind::NumberMode5)) {
        RemoveMenuItems({QStringLiteral("房态分析"), QStringLiteral("套餐管理"), QStringLiteral("协议单位"),
                         QStringLiteral("客人查询"), QStringLiteral("客史查询"), QStringLiteral("夜间审核"),
                         QStringLiteral("设置门锁编号")});
    } else if (Is(m_nVenueKind, lobbix::VenueKind::GuestRooms) && !(app && Is(app->m_nLockKind, lobbix::LockKind::Rfwrcom))) {
        // With guest rooms, the door-lock numbering item stays only for lock kind Rfwrcom.
        RemoveMenuItems({QStringLiteral("设置门锁编号")});
    }
    UpdateCommandStates();
}

CMainFrame::~CMainFrame()
{
    // The timer is a child of the frame and is deleted by the base class, after m_panes and
    // m_actions are gone. Stopping it here ends the ticks before that.
    m_timer->stop();
}

void CMainFrame::CreateMenus()
{
    std::vector<QMenu*> menus;
    for (const char* title : kMenus) {
        QMenu* menu = menuBar()->addMenu(QString::fromUtf8(title));
        menu->setToolTipsVisible(true);
        // The states are worked out again each time a menu opens, so a right granted or withdrawn
        // during the session shows without a restart.
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandStates);
        menus.push_back(menu);
    }
    for (const FrameCommand& command : kCommands) {
        auto* action = new QAction(QString::fromUtf8(command.caption), this);
        action->setObjectName(QString::number(command.id));
        action->setData(command.id);
        if (command.key != 0)
            action->setShortcut(QKeySequence(command.key));
        // Qt fires a shortcut only for an action that belongs to a widget, so a command without a
        // menu is added to the window itself; otherwise Ctrl+1 to Ctrl+4 would do nothing.
        if (command.menu >= 0)
            menus[command.menu]->addAction(action);
        else
            addAction(action);
        const int id = command.id;
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
        m_actions[id] = action;
    }
}

void CMainFrame::CreateStatusBar()
{
    QStatusBar* bar = statusBar();
    // A width of 0 makes a stretching pane on the left, a positive width a fixed one on the right.
    // Qt lets temporary messages cover the left kind but not the permanent ones, so the reason
    // shown for a disabled item leaves the user and the clock visible.
    auto addPane = [&](int indicator, int width) {
        // The user's name comes from the database: shown as text.
        auto* pane = platform::PlainLabel(bar);
        pane->setObjectName(QString::number(indicator));
        if (width > 0) {
            pane->setFixedWidth(width);
            bar->addPermanentWidget(pane);
        } else {
            bar->addWidget(pane, 1);
        }
        m_panes[indicator] = pane;
        return pane;
    };
    addPane(kPaneMessage, 0);
    // Filled once, so the login time shown is the moment this frame was built.
    platform::SetPlainText(addPane(kPaneUser, 280),
                           QStringLiteral("用户:%1 登录时间:%2")
                               .arg(g_mainGlobal.GetSystemUserName(g_mainGlobal.m_nzhindex),
                                    Now("%Y-%m-%d %H:%M")));
    addPane(kPaneClock, 60)->setText(Now("%H:%M:%S"));

    m_pProgress = new QProgressBar(bar);
    m_pProgress->setObjectName(QStringLiteral("101"));
    // The bar is positioned by hand instead of being added to the status bar's layout, so it lies
    // over the left pane while visible. Both corner points are inclusive, which makes it 399 by 19
    // pixels.
    m_pProgress->setGeometry(QRect(QPoint(2, 2), QPoint(400, 20)));
    m_pProgress->setRange(1, 100);
    m_pProgress->setValue(1);
    m_pProgress->setTextVisible(false);
    m_pProgress->hide();
}

// Captions must match exactly, including any & mark. Only the menu item and its action go;
// CommandDialog and DisabledReason do not look at m_actions and still answer for the id.
void CMainFrame::RemoveMenuItems(const QStringList& captions)
{
    const QList<QAction*> menus = menuBar()->actions();
    for (qsizetype m = menus.size() - 1; m >= 0; --m) {
        QMenu* menu = menus[m]->menu();
        if (!menu)
            continue;
        const QList<QAction*> items = menu->actions();
        for (qsizetype i = items.size() - 1; i >= 0; --i) {
            QAction* item = items[i];
            if (!captions.contains(item->text()))
                continue;
            menu->removeAction(item);
            // The entry must leave the map together with the action, or UpdateCommandStates would
            // later use a deleted pointer.
            m_actions.erase(item->data().toInt());
            item->deleteLater();
        }
    }
}

// Null goes back to the standard registry. The frame keeps the bare pointer, so a registry passed
// in must outlive the frame or be replaced first.
void CMainFrame::SetDialogs(FrameDialogs* dialogs)
{
    m_dialogs = dialogs ? dialogs : &FrameDialogs::Standard();
    UpdateCommandStates();
}

QAction* CMainFrame::Action(int command) const
{
    const auto it = m_actions.find(command);
    return it == m_actions.end() ? nullptr : it->second;
}

QLabel* CMainFrame::Pane(int indicator) const
{
    const auto it = m_panes.find(indicator);
    return it == m_panes.end() ? nullptr : it->second;
}

// An empty name means that the command opens nothing in this venue, which DisabledReason turns
// into a disabled item. The names must be spelled exactly as they are registered, or the command
// stays disabled.
QString CMainFrame::CommandDialog(int command) const
{
    const CLobbixApp* app = AfxGetLobbixApp();
    switch (command) {
    case 32794: return QStringLiteral("CDlgCgpw");
    case 57664: return QStringLiteral("CAboutDlg");
    case 32815: return QStringLiteral("CDlgXtSZ");
    case 32800: return QStringLiteral("CDlgJzset");
    case 32793:
        // CDlgYdTxyd needs both a nonzero m_nYdlb and a venue without guest rooms; every other
        // case, a missing application object included, gets CDlgBkyd. Command 32829 can change
        // m_nYdlb, so the choice is made anew on each call.
        return (app && app->m_nYdlb != 0 && !Is(m_nVenueKind, lobbix::VenueKind::GuestRooms)) ? QStringLiteral("CDlgYdTxyd")
                                                              : QStringLiteral("CDlgBkyd");
    case 32786: return (Is(m_nVenueKind, lobbix::VenueKind::GuestRooms) || lobbix::IsNumberVenue(m_nVenueKind)) ? QStringLiteral("CDlgWupinpeichang") : QString();
    case 32771: return lobbix::IsNumberVenue(m_nVenueKind) ? QStringLiteral("CDlgGuaZhangZhangDan") : QString();
    case 32796: return QStringLiteral("CDlgKfftgl");
    case 32797: return QStringLiteral("CDlgFdd");
    case 32799: return QStringLiteral("CDlgTcgl");
    case 32801: return QStringLiteral("CDlgQjfj");
    case 32802: return QStringLiteral("CDlgJsgl");
    case 32803: return QStringLiteral("CDlgCzcpgl");
    case 32808: return QStringLiteral("CDlgBaseXydw");
    // The night audit posts room rent: guest rooms only.
    case 32811: return Is(m_nVenueKind, lobbix::VenueKind::GuestRooms) ? QStringLiteral("CDlgShYjsh") : QString();
    case 32813: return QStringLiteral("CDlgCzYjgl");
    case 32816: return QStringLiteral("CDlgSjtx");
    case 32830: return QStringLiteral("CDlgKfFfyj");
    case 32789: return QStringLiteral("CDlghyjb");
    case 32809: return QStringLiteral("CDlgMemmage");
    case 32810: return QStringLiteral("CDlgMemcz");
    case 32785: return QStringLiteral("CDlgMemXiaofei");
    case 32790: return QStringLiteral("CDlghytkjfhq");
    case 32814: return QStringLiteral("CDlgMemberXncz");
    case 32821: return QStringLiteral("CDlgHyCscz");
    case 32822: return QStringLiteral("CDlgHyYkcz");
    case 32823: return QStringLiteral("CDlgHyCkxf");
    case 32824: return QStringLiteral("CDlgHyykxfX");
    case 32778: return QStringLiteral("CDlgShouyinChaXun");
    case 32781: return QStringLiteral("CDlgGkZdcx");
    case 32791: return QStringLiteral("CDlgHyyejf");
    case 32795: return Is(m_nVenueKind, lobbix::VenueKind::GuestRooms) ? QStringLiteral("CDlgKfftfx") : QString();
    case 32798: return Is(m_nVenueKind, lobbix::VenueKind::GuestRooms) ? QStringLiteral("CDlgKfcxPrintReport") : QStringLiteral("CDlgCxPrintReport");
    // Both commands share one dialog; OnCommand tells them apart by the value it passes along.
    case 32806:
    case 32807: return QStringLiteral("CDlgCxZdkr");
    case 32825: return QStringLiteral("CDlgHycxCkcz");
    case 32826: return QStringLiteral("CDlgHycxykcz");
    case 32827: return QStringLiteral("CDlgHycxCkxf");
    case 32828: return QStringLiteral("CDlgHycxYkxf");
    case 32817: return QStringLiteral("CDlgFjMssz");
    case 32829: return QStringLiteral("CDlgYdYdset");
    case 32774: return QStringLiteral("CDlgBxcx");
    case 32772: return QStringLiteral("CDlgJscx");
    case 32773: return QStringLiteral("CDlgSpwzcx");
    case 32776: return QStringLiteral("CDlgGKbzcx");
    case 32788: return QStringLiteral("CDlgHuiyuanguazhangdan");
    case 32779: return QStringLiteral("CDlgChaoshikeren");
    case 32782: return QStringLiteral("CDlgRkTj");
    case 32783: return QStringLiteral("CDlgXftj");
    case 32784: return QStringLiteral("CDlgJsszmx");
    default: return {};
    }
}

// The first obstacle found is the one shown. The venue is tested before the right, so no right is
// looked up for a command the venue does not use. The lookup is a parameter so that
// UpdateCommandStates can remember answers while IsCommandEnabled asks afresh.
QString CMainFrame::DisabledReason(int command, const std::function<bool(int)>& hasRight) const
{
    const FrameCommand* entry = FindCommand(command);
    if (!entry || entry->right < 0)
        return QStringLiteral("此功能已停用");
    // Exit has no dialog, so it must return before the empty-name test below, which would disable
    // it.
    if (command == 57665)
        return {};
    // The venue kinds a command is not for (其它消费 in a shop, 已挂帐单 with
    // guest rooms or in a shop, 房态分析 and 夜间审核 without guest rooms)
    // open no dialog.
    const QString dialog = CommandDialog(command);
    if (dialog.isEmpty()) {
        return command == 32811 ? QStringLiteral("夜间审核过的是客房的房租，本场所没有客房")
                                : QStringLiteral("本场所不使用此功能");
    }
    // A right of 0 means that no right is needed, and hasRight is not called.
    if (entry->right > 0 && !hasRight(entry->right))
        return CGlobal::NoRightText();
    // A screen not built yet keeps its command disabled.
    if (!m_dialogs->IsAvailable(dialog))
        return QStringLiteral("此功能尚未提供");
    return {};
}

bool CMainFrame::CommandEnabled(int command, const std::function<bool(int)>& hasRight) const
{
    return DisabledReason(command, hasRight).isEmpty();
}

// Asks for the right again on each call, so OnCommand goes by the operator's present rights, not
// by those held when the menu was last shown.
bool CMainFrame::IsCommandEnabled(int command) const
{
    return CommandEnabled(command, [](int right) {
        return g_mainGlobal.GetUserPodedom(g_mainGlobal.m_nzhindex, right) == 1;
    });
}

void CMainFrame::UpdateCommandStates()
{
    // Several items share a right; ask the database once per right.
    std::map<int, bool> rights;
    // Right 24, for example, is shared by five query commands and is looked up once here. The map
    // lives for one update only, so no answer is carried over to the next.
    auto hasRight = [&rights](int right) {
        const auto it = rights.find(right);
        if (it != rights.end())
            return it->second;
        const bool held = g_mainGlobal.GetUserPodedom(g_mainGlobal.m_nzhindex, right) == 1;
        rights[right] = held;
        return held;
    };
    for (const auto& [command, action] : m_actions) {
        // A disabled item says why, as the board's buttons do.
        const QString reason = DisabledReason(command, hasRight);
        // State and tips come from the same string; when the command becomes available again, the
        // empty reason also clears the old tip.
        action->setEnabled(reason.isEmpty());
        action->setToolTip(reason);
        action->setStatusTip(reason);
    }
}

void CMainFrame::OnCommand(int command)
{
    // Tested again although a disabled action does not trigger: the states are refreshed mainly
    // when a menu opens and may be stale when a shortcut is pressed.
    if (!IsCommandEnabled(command))
        return;
    CLobbixApp* app = AfxGetLobbixApp();
    // The board paints what it last read: after a menu's dialog it reads
    // the tiles again once.
    const auto boardRead = qScopeGuard([this, command] {
        // Runs on every return below, after the dialog has closed. It is set up after the enabled
        // test, so a refused command repaints nothing, and exit is left out because the window is
        // closing.
        if (command != 57665 && m_pView)
            m_pView->RepaintTiles();
    });
    switch (command) {
    case 57665:
        if (app)
            app->OnAppExit();
        close();
        return;
    case 32816: {
        // The flag is raised before the dialog opens and lowered once Open has returned, so it is
        // set while the modal reminder is up.
        if (app)
            app->m_bReminderDlgOpen = true;
        m_dialogs->Open(QStringLiteral("CDlgSjtx"));
        if (app)
            app->m_bReminderDlgOpen = false;
        return;
    }
    case 32806:
    case 32807: {
        FrameDialogCall call;
        // 0 for 32806 and 1 for 32807; the opener copies it to the dialog's m_nMode.
        call.values = {command == 32806 ? 0 : 1};
        m_dialogs->Open(QStringLiteral("CDlgCxZdkr"), call);
        return;
    }
    case 32829: {
        if (!app)
            return;
        FrameDialogCall call;
        // The opener returns the new values in the same two places. They are stored and saved only
        // after IDOK with both present, so a cancelled or unregistered dialog leaves the settings
        // as they were.
        call.values = {app->m_nYdlb, app->m_nYdsc};
        if (m_dialogs->Open(QStringLiteral("CDlgYdYdset"), call) == IDOK && call.values.size() >= 2) {
            app->m_nYdlb = call.values[0];
            app->m_nYdsc = call.values[1];
            app->SaveReservationSettings();
        }
        return;
    }
    case 32800: {
        if (!app)
            return;
        FrameDialogCall call;
        // The same exchange as for the reservation settings, with a single value.
        call.values = {app->m_nJzwscl};
        if (m_dialogs->Open(QStringLiteral("CDlgJzset"), call) == IDOK && !call.values.empty()) {
            app->m_nJzwscl = call.values[0];
            app->SaveCheckoutRounding();
        }
        return;
    }
    default:
        // The name cannot be empty here, because IsCommandEnabled has already refused commands
        // without a dialog.
        m_dialogs->Open(CommandDialog(command));
        return;
    }
}

// The audit comes last because it may ask the server and open a dialog; by then the clock and the
// bar have been brought up to date. The bar is stepped on each tick, even while hidden.
void CMainFrame::OnTimer()
{
    if (QLabel* clock = Pane(kPaneClock))
        clock->setText(Now("%H:%M:%S"));
    StepProgress();
    RunAutoNightAudit();
}

void CMainFrame::RunAutoNightAudit()
{
    const CLobbixApp* app = AfxGetLobbixApp();
    if (!app || !Is(m_nVenueKind, lobbix::VenueKind::GuestRooms) || !app->m_bAutoNightAudit)
        return;
    // No one may be at the desk: a box that waits for an answer would stop
    // the desk, so what goes wrong is kept and left on screen as a notice.
    platform::ReportCollector reports;
    QDateTime now = platform::WorkstationNow();
    try {
        // Asked on every tick while the automatic audit is on, until the checks below end the
        // tick.
        g_memberGlobal.GetServerDate(now);
    } catch (const CAdoError&) {
        // The server could not be asked: whether the audit is due is judged
        // by the workstation's time, kept in step with it; the audit reads
        // the server's time itself before it posts.
        now = platform::WorkstationNow();
    }
    // Compares calendar days, not elapsed hours, so changing the audit to an earlier hour does not
    // hold back the next day's run.
    if (platform::FormatDate(now) == platform::FormatDate(m_dtLastAutoAudit))
        return;
    // Only the hour counts. A stored 04:30 yields 04, which matches from 04:00:00 to 04:59:59. A
    // stored 4:30 would yield "4:" and never match, so the time must be kept with a two-digit
    // hour.
    if (app->m_strNightAuditTime.left(2) != QStringLiteral("%1").arg(now.time().hour(), 2, 10, QLatin1Char('0')))
        return;
    // Set before the dialog is opened, so ticks that arrive during the audit do not start another
    // one. It also means that an audit that fails is not tried again until the next day.
    m_dtLastAutoAudit = now;
    // The audit runs on after the opener returns; what it tells at its end
    // is left on screen then.
    const auto notice = [this, started = platform::FormatDateTime(now)](const QStringList& told, bool completed) {
        if (told.isEmpty())
            return;
        // Told of an earlier audit alone, it did all that was due.
        const QString heading =
            completed ? QStringLiteral("自动夜间审核（%1）：\n") : QStringLiteral("自动夜间审核（%1）没有完成：\n");
        ShowNotice(this, heading.arg(started) + told.join(QLatin1Char('\n')), QStringLiteral("提示"));
    };
    FrameDialogCall call;
    call.parent = this;
    // Makes the opener return at once; a modal audit would hold up this timer handler until
    // someone closed it.
    call.modeless = true;
    call.auditEnded = notice;
    m_dialogs->Open(QStringLiteral("CDlgShYjsh"), call);
    // Shows what was reported while the audit was being started, under the heading for an
    // unfinished audit; with nothing reported, no notice appears.
    notice(reports.Texts(), false);
}

void CMainFrame::StepProgress()
{
    // A progress control's step wraps back into its range.
    const int low = m_pProgress->minimum();
    const int high = m_pProgress->maximum();
    // With the range 1 to 100 and step 10, the position goes 1, 11, up to 91; the next, 101,
    // becomes (101 - 1) % 99 + 1 = 2. A step of -10 from 1 gives -9, which becomes -10 % 99 + 100
    // = 90, since C++ keeps the sign of the remainder.
    int position = m_pProgress->value() + m_nProgressStep;
    if (high > low) {
        if (position > high)
            position = (position - low) % (high - low) + low;
        if (position < low)
            position = (position - low) % (high - low) + high;
    } else {
        // An empty range has no room to step and would make the remainder above divide by zero.
        position = low;
    }
    // QProgressBar ignores a value outside its range, so without the wrapping the bar would stick
    // near its end.
    m_pProgress->setValue(position);
}

void CMainFrame::OnStatusProgress(int operation, qint64 value)
{
    if (!m_pProgress)
        return;
    switch (operation) {
    // The value argument is not used. With the starting range of 1 to 100, position 0 is raised to
    // 1.
    case 0:
        // Like the control, a position outside the range is held at its edge.
        m_pProgress->setValue(std::clamp(0, m_pProgress->minimum(), m_pProgress->maximum()));
        m_pProgress->show();
        break;
    case 1:
        m_pProgress->setValue(m_pProgress->maximum());
        m_pProgress->hide();
        break;
    // Only stores the step; the bar moves at the next tick or at operation 3. A negative step runs
    // it backwards.
    case 2: m_nProgressStep = static_cast<int>(value); break;
    case 3: StepProgress(); break;
    case 4: {
        // For the range 0 to 200 the sender passes 200 * 65536 = 13107200, which splits into low 0
        // and high 200. Each bound can be 0 to 65535. If the current position falls outside the
        // new range, Qt resets the bar, so send the range before operation 0.
        const int low = static_cast<int>(value & 0xFFFF);
        const int high = static_cast<int>((value >> 16) & 0xFFFF);
        m_pProgress->setRange(low, high);
        break;
    }
    default: break;
    }
}
