/*
 * Builds the main window around the launcher view and turns menu entries into calls on that view.
 * The menus come from the LauncherFolders table, and each entry's command number is kept beside
 * its action, so that UpdateCommands can ask the view which entries are enabled. Exit is only
 * passed on as a signal. A one-second timer drives the clock and the progress bar. The status bar
 * names the logged-in user, so the login has to be over before a frame is made.
 */
#include "MainFrm.h"

#include "AboutDlg.h"
#include "LauncherTable.h"
#include "LedgrinView.h"

#include <Varnik/Global.h>
#include <pages/LedgrinApp.h>

#include <platform/Clock.h>
#include <platform/ModalRunner.h>
#include <platform/PlainText.h>

#include <QAction>
#include <QDateTime>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>

namespace {

constexpr int kPrintCommand = 57607;
constexpr int kExitCommand = 57665;
constexpr int kStepOfProgress = 10;

} // namespace

CMainFrame::CMainFrame(const CPageRegistry& registry, QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("128"));
    // The view comes first, because BuildMenus connects to it and asks it for the enabled states.
    // The timer starts after BuildStatusBar, when the panes OnTimer writes to exist.
    m_pView = new CLedgrinView(registry, this);
    setCentralWidget(m_pView);
    BuildMenus();
    BuildStatusBar();
    connect(m_pView, &CLedgrinView::pageChanged, this, &CMainFrame::UpdateCommands);
    connect(&m_timer, &QTimer::timeout, this, &CMainFrame::OnTimer);
    m_timer.start(1000);
    // Restored, the frame fits a 1366 x 768 screen below its title bar and
    // above the task bar.
    resize(1024, 680);
}

CMainFrame::~CMainFrame()
{
    m_timer.stop();
}

void CMainFrame::BuildMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    m_actionPrint = new QAction(QStringLiteral("打印(&P)..."), this);
    m_actionPrint->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    // Ctrl+P works without the menu being opened, so the action has to be right at all times: it
    // starts disabled and follows pageChanged.
    m_actionPrint->setEnabled(false);
    connect(m_actionPrint, &QAction::triggered, m_pView, &CLedgrinView::OnFilePrint);
    file->addAction(m_actionPrint);
    file->addSeparator();
    m_actionExit = file->addAction(QStringLiteral("退出(&X)"));
    connect(m_actionExit, &QAction::triggered, this, &CMainFrame::exitRequested);

    for (const LauncherFolder& folder : LauncherFolders()) {
        QMenu* menu = menuBar()->addMenu(folder.caption);
        for (const LauncherItem& item : folder.items) {
            QAction* action = menu->addAction(item.caption);
            // The handler runs long after the loop, so it captures a copy of the number and not
            // the loop's item.
            const int command = item.command;
            connect(action, &QAction::triggered, m_pView, [this, command] { m_pView->OnModuleCommand(command); });
            m_moduleActions.emplace_back(command, action);
        }
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommands);
    }

    QMenu* help = menuBar()->addMenu(QStringLiteral("帮助(&H)"));
    QAction* about = help->addAction(QStringLiteral("关于管理系统(&A)..."));
    connect(about, &QAction::triggered, this, [this] {
        CAboutDlg dialog(this);
        RunModal(dialog);
    });
    UpdateCommands();
}

void CMainFrame::BuildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("59393"));
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(12);
    bar->setFont(font);

    // The user's name comes from the database: shown as text.
    m_paneUser = platform::PlainLabel(bar);
    m_paneUser->setFixedWidth(280);
    m_paneClock = new QLabel(bar);
    m_paneClock->setFixedWidth(60);
    bar->addPermanentWidget(m_paneUser);
    bar->addPermanentWidget(m_paneClock);

    // The login time is the workstation clock's: the server's time as
    // measured at start-up.
    const QDateTime now = platform::WorkstationNow();
    // The user's name comes from the database, of any length.
    platform::SetPlainText(m_paneUser, QStringLiteral("用户:%1 登录时间:%2")
                                           .arg(g_mainGlobal.GetSystemUserName(g_mainGlobal.m_nzhindex),
                                                now.toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
    m_paneClock->setText(now.toString(QStringLiteral("HH:mm:ss")));

    m_pProgress = new QProgressBar(bar);
    m_pProgress->setObjectName(QStringLiteral("101"));
    // Both corner points belong to the QRect, so the bar is 399 by 19 pixels. It is placed by hand
    // and not added to the status bar's layout.
    m_pProgress->setGeometry(QRect(QPoint(2, 2), QPoint(400, 20)));
    m_pProgress->setRange(1, 100);
    m_pProgress->setTextVisible(false);
    m_pProgress->hide();
}

QAction* CMainFrame::Action(int command) const
{
    if (command == kPrintCommand)
        return m_actionPrint;
    if (command == kExitCommand)
        return m_actionExit;
    for (const auto& [number, action] : m_moduleActions) {
        if (number == command)
            return action;
    }
    return nullptr;
}

void CMainFrame::UpdateCommands()
{
    for (const auto& [command, action] : m_moduleActions)
        action->setEnabled(m_pView->IsModuleCommandEnabled(command));
    m_actionPrint->setEnabled(m_pView->CanPrint());
}

void CMainFrame::OnTimer()
{
    m_paneClock->setText(platform::WorkstationNow().toString(QStringLiteral("HH:mm:ss")));
    // Paints the new time at once instead of waiting for the event loop.
    m_paneClock->repaint();
    // The bar steps while hidden as well and starts again past its end.
    OnStatusProgress(3, 0);
}

void CMainFrame::OnStatusProgress(int wParam, int lParam)
{
    if (!m_pProgress)
        return;
    switch (wParam) {
    case 0:
        m_pProgress->setValue(0);
        m_pProgress->show();
        break;
    case 1:
        m_pProgress->setValue(m_pProgress->maximum());
        m_pProgress->hide();
        break;
    case 2: m_pProgress->setValue(lParam); break;
    case 3: {
        // Past the end the surplus carries over: in a range of 1 to 100, 95 steps to 105 and wraps
        // to 1 + (105 - 100 - 1) = 5.
        int next = m_pProgress->value() + kStepOfProgress;
        if (next > m_pProgress->maximum())
            next = m_pProgress->minimum() + (next - m_pProgress->maximum() - 1);
        m_pProgress->setValue(next);
        break;
    }
    // The low word is the minimum and the high word the maximum: 0x00C80001 gives 1 to 200.
    case 4: m_pProgress->setRange(lParam & 0xFFFF, (lParam >> 16) & 0xFFFF); break;
    default: break;
    }
}
