// Start-up and exit of the back office.

// CLedgrinApp's start-up lives in the shell: it builds the frame and the
// launcher view, which the pages' core below cannot know.

#include "BuiltPages.h"
#include "DlgLogin.h"
#include <customers/DlgYgsrxs.h>
#include <customers/EmployeeBirthdays.h>
#include "LedgrinView.h"
#include "MainFrm.h"

#include <pages/DuanXinBase.h>
#include <pages/LedgrinApp.h>

#include <Tablor/AdoError.h>
#include <Tablor/DatabaseSettings.h>
#include <Varnik/Global.h>

#include <platform/AppDir.h>
#include <platform/Application.h>
#include <platform/ExcelExport.h>
#include <platform/LongTask.h>
#include <platform/Clock.h>
#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>
#include <platform/PlainText.h>
#include <platform/SingleInstance.h>
#include <platform/SplashWnd.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

namespace {

const QString kErrorCaption = QStringLiteral("错误");
// The back office's own title, after the venue's name on its main window.
const QString kProgramTitle = QStringLiteral("管理系统");

// Tells why a database could not be opened; nothing when the settings
// file was refused, whose own box has said why.
void TellInitFailure(const QString& text)
{
    if (!text.isEmpty())
        MessageBox(nullptr, text, kErrorCaption, MB_OK);
}

using platform::BringToFront;
using platform::SetDialogColours;

} // namespace

bool CLedgrinApp::InitInstance(const QStringList& arguments)
{
    CSplashWnd::EnableSplashScreen(CSplashWnd::SplashFlagOf(arguments));
    CSplashWnd::SetSplashBitmap(CSplashWnd::DrawSplashBitmap(QStringLiteral("管理系统 5.00 版")));
    SetDialogColours();

    m_pInstance = std::make_unique<platform::SingleInstance>(m_strInstanceMark.isEmpty() ? QStringLiteral("Ledgrin")
                                                                                         : m_strInstanceMark);
    if (!m_pInstance->Acquire()) {
        // The running copy has been asked to come to the front.
        m_pInstance.reset();
        return false;
    }
    QObject::connect(m_pInstance.get(), &platform::SingleInstance::activationRequested,
                     [this] { BringToFront(m_pMainWnd.get()); });

    QCoreApplication::setOrganizationName(QStringLiteral("Ledgrin"));
    QCoreApplication::setApplicationName(QStringLiteral("Ledgrin"));
    platform::SetLongTaskTitle(kProgramTitle);

    m_strAppDir = platform::AppDir();
    // What an export killed while it wrote its file left.
    Sablune::RemoveLeftoverExports(Sablune::ExportFolder());
    ReadInstallSettings();
    SetCurrentLedgrinApp(this);

    // A failure names the database and where it was looked for.
    if (!g_mainGlobal.InitGlobal(ConnectionStringOf(QStringLiteral("jdgl")))) {
        TellInitFailure(g_mainGlobal.InitFailureText(QStringLiteral("数据库初始化失败"),
                                                     QStringLiteral("基础数据库 [jdgl]"), SettingsPath(),
                                                     QStringLiteral("jdgl")));
        return false;
    }
    if (!g_memberGlobal.InitGlobal(ConnectionStringOf(QStringLiteral("hygl")))) {
        TellInitFailure(g_memberGlobal.InitFailureText(QStringLiteral("会员卡数据库初始化失败"),
                                                       QStringLiteral("会员数据库 [hygl]"), SettingsPath(),
                                                       QStringLiteral("hygl")));
        return false;
    }

    {
        CDlgLogin login;
        if (RunModal(login) != IDOK)
            return false;
    }

    // The server's time becomes the workstation clock's offset; the
    // machine's clock stays as it is.
    QDateTime serverNow = platform::WorkstationNow();
    try {
        g_memberGlobal.GetServerDate(serverNow);
        platform::SetWorkstationClock(serverNow);
    } catch (const CAdoError&) {
        // No offset is taken from a read that failed: the machine's clock
        // stands until the server's time can be read.
        serverNow = platform::WorkstationNow();
    }

    ReadSystemSettings();

    LoadSmsLibrary(m_strSmsLibraryPath.isEmpty() ? DefaultSmsLibraryPath() : m_strSmsLibraryPath);

    const QString today = BirthdayText(serverNow.date());
    if (BirthdayReminderSkipDay() != today) {
        const std::vector<int> ids = EmployeesWithBirthdayOn(*g_mainGlobal.GetConnection(), serverNow.date());
        if (!ids.empty()) {
            CDlgYgsrxs box;
            box.m_arrYgsyid = ids;
            RunModal(box);
        }
    }

    RegisterBuiltPages(m_pageRegistry);
    m_pMainWnd = std::make_shared<CMainFrame>(m_pageRegistry);
    QObject::connect(m_pMainWnd.get(), &CMainFrame::exitRequested, [this] { OnAppExit(); });
    // The name is cut as a title shows it, so the program's stays.
    m_pMainWnd->setWindowTitle(m_strVenueName.isEmpty()
                                   ? kProgramTitle
                                   : platform::TitleWithName(m_strVenueName, QStringLiteral(" - ") + kProgramTitle));
    // Sized to the screen first: without a window manager the maximise
    // request alone leaves the frame at its minimum size.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        m_pMainWnd->setGeometry(screen->availableGeometry());
    m_pMainWnd->showMaximized();
    m_pMainWnd->View()->OnInitialUpdate();
    m_pMainWnd->UpdateCommands();
    CSplashWnd::ShowSplashScreen(m_pMainWnd.get());
    return true;
}

int CLedgrinApp::ExitInstance()
{
    FreeSmsLibrary();
    return 0;
}

void CLedgrinApp::OnAppExit()
{
    if (m_pMainWnd)
        m_pMainWnd->close();
}
