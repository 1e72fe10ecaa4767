// Start-up and exit of the front desk.

// CLobbixApp's start-up and exit live in the shell: they build the frame,
// the board and the panels, which the shared core below them cannot know.

#include "DlgLogin.h"
#include "MainFrm.h"

#include <common/AppContext.h>
#include <common/Codes.h>
#include <common/LobbixApp.h>
#include <money/MemberMoneyPosting.h>

#include <board/LobbixView.h>
#include <panels/FormBq.h>
#include <panels/FormStat.h>

#include <devices/LockAdel.h>
#include <devices/LockLtkj.h>
#include <devices/LockPMs.h>

#include <Varnik/Global.h>

#include <platform/Application.h>
#include <platform/ExcelExport.h>
#include <platform/LongTask.h>
#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>
#include <platform/PlainText.h>
#include <platform/ProgramFiles.h>
#include <platform/SingleInstance.h>
#include <platform/SplashWnd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHostInfo>
#include <QPalette>
#include <QPointer>
#include <QScreen>

namespace {

const QString kErrorCaption = QStringLiteral("错误");
const QString kNoticeCaption = QStringLiteral("提示");
// The front desk's own title, after the venue's name on its main window.
const QString kProgramTitle = QStringLiteral("收银管理系统");

// The instance mark: the executable's name without its extension.
QString InstanceName()
{
    const QString program = QCoreApplication::applicationFilePath();
    const QString name = QFileInfo(program).completeBaseName();
    return name.isEmpty() ? QStringLiteral("Lobbix") : name;
}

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

bool CLobbixApp::InitInstance(const QStringList& arguments)
{
    CSplashWnd::EnableSplashScreen(CSplashWnd::SplashFlagOf(arguments));
    SetDialogColours();

    m_pInstance = std::make_unique<platform::SingleInstance>(m_strInstanceMark.isEmpty() ? InstanceName() : m_strInstanceMark);
    if (!m_pInstance->Acquire()) {
        // The first copy has been asked to come to the front.
        m_pInstance.reset();
        return false;
    }
    QObject::connect(m_pInstance.get(), &platform::SingleInstance::activationRequested,
                     [this] { BringToFront(m_pMainWnd.get()); });

    QCoreApplication::setOrganizationName(QStringLiteral("Lobbix"));
    QCoreApplication::setApplicationName(QStringLiteral("Lobbix"));
    platform::SetLongTaskTitle(kProgramTitle);

    InitAppDir();
    // Save copies of the files the front desk writes atomically, left by a
    // stop during a write.
    platform::RemoveLeftoverSaveCopies(m_strAppDir, {QStringLiteral("global.dll"), QStringLiteral("myJsb.dat"),
                                                     QStringLiteral("mybq.dat")});
    // And what an export killed while it wrote its file left.
    Sablune::RemoveLeftoverExports(Sablune::ExportFolder());
    ReadInstallSettings();
    SetCurrentLobbixApp(this);

    // A failure names the database and where it was looked for, so the
    // installer knows which section of global.dll to mend.
    if (!g_mainGlobal.InitGlobal(ReadDatabaseSettings(QStringLiteral("jdgl")).ConnectionString())) {
        TellInitFailure(g_mainGlobal.InitFailureText(QStringLiteral("数据库初始化失败"),
                                                     QStringLiteral("基础数据库 [jdgl]"), SettingsPath(),
                                                     QStringLiteral("jdgl")));
        return false;
    }
    DatabaseSettings member = ReadDatabaseSettings(QStringLiteral("hygl"));
    // A local member database is on this computer; for SQLite the server
    // is a folder and stays as written.
    if (m_bMemberDbLocal && member.provider.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0)
        member.server = QHostInfo::localHostName();
    if (!g_memberGlobal.InitGlobal(member.ConnectionString())) {
        TellInitFailure(g_memberGlobal.InitFailureText(QStringLiteral("会员卡数据库初始化失败"),
                                                       QStringLiteral("会员数据库 [hygl]"), SettingsPath(),
                                                       QStringLiteral("hygl")));
        return false;
    }
    m_pMainDatabase = g_mainGlobal.GetConnection();
    m_serverDate = [](QDateTime& moment) { g_memberGlobal.GetServerDate(moment); };

    {
        CDlgLogin login;
        if (RunModal(login) != IDOK)
            return false;
    }

    // The server's time becomes the workstation clock's offset; the
    // machine's clock stays as it is.
    SynchroniseWorkstationClock();

    // Member postings that a stopped workstation left half-done.
    const QString unresolved = lobbix::ResolveHalfDonePostings(*g_mainGlobal.GetConnection(),
                                                               *g_memberGlobal.GetConnection());
    if (!unresolved.isEmpty())
        MessageBox(nullptr, unresolved, QStringLiteral("提示"), MB_OK);

    ReadControlSettings();
    if (Is(m_nVenueKind, lobbix::VenueKind::GuestRooms) && !TestDoorLock())
        return false;
    ReadSystemSettings();

    m_pMainWnd = std::make_unique<CMainFrame>();
    if (m_bWithPanels) {
        CLobbixView* view = m_pMainWnd->View();
        FormStatSetup panel;
        panel.endpoint = BroadcastEndpointOf(m_strBroadcastAddress, m_strBroadcastListenAddress, m_nBroadcastPort);
        auto* stat = new CFormStat(view, panel);
        view->SetMessagePanel(stat);
        view->SetStatTextSink([panel = QPointer<CFormStat>(stat)](const QString& text) {
            if (panel)
                panel->SetStatText(text);
        });
        view->SetNotesPanel(new CFormBq(view));
    }
    // The name is cut as a title shows it, so the program's stays.
    m_pMainWnd->setWindowTitle(platform::TitleWithName(m_strVenueName, QStringLiteral(" - ") + kProgramTitle));
    // Sized to the screen first: without a window manager the maximise
    // request alone leaves the frame at its minimum size.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        m_pMainWnd->setGeometry(screen->availableGeometry());
    m_pMainWnd->showMaximized();
    CSplashWnd::ShowSplashScreen(m_pMainWnd.get());
    return true;
}

bool CLobbixApp::TestDoorLock()
{
    ReadLockSettings();
    bool opened = true;
    switch (static_cast<lobbix::LockKind>(m_nLockKind)) {
    case lobbix::LockKind::Lock9200T: {
        m_pDoorLock = std::make_unique<CLockAdel>();
        opened = m_pDoorLock->Open(DoorLockServer()) == 1;
        break;
    }
    case lobbix::LockKind::Rfwrcom: {
        CLockLtkj lock;
        opened = lock.Open(m_nLockPort, 9600) == 1;
        if (opened)
            lock.Close();
        break;
    }
    case lobbix::LockKind::HotelLock: {
        CLockPMs lock;
        opened = lock.Open(short(m_nDoorType), short(m_nLockPort)) == 1;
        if (!opened && MessageBox(nullptr, QStringLiteral("门锁接口连接失败，是否继续？"), kNoticeCaption, MB_YESNO) != IDYES)
            return false;
        std::array<short, 8> passwords{};
        for (size_t i = 0; i < passwords.size(); ++i)
            passwords[i] = short(m_wLockPasswords[i]);
        if (lock.SystemInit(passwords.data()) != 1)
            MessageBox(nullptr, QStringLiteral("门锁口令设置失败"), kNoticeCaption, MB_OK);
        lock.Close(short(m_nLockPort));
        return true;
    }
    default: return true;
    }
    bool goOn = true;
    if (!opened)
        goOn = MessageBox(nullptr, QStringLiteral("门锁接口连接失败，是否继续？"), kNoticeCaption, MB_YESNO) == IDYES;
    // Start-up only proves that the encoder answers; card screens open their own.
    if (m_pDoorLock) {
        m_pDoorLock->Close();
        m_pDoorLock.reset();
    }
    return goOn;
}

void CLobbixApp::OnAppExit()
{
    if (Is(m_nVenueKind, lobbix::VenueKind::GuestRooms) && Is(m_nLockKind, lobbix::LockKind::Lock9200T) && m_pDoorLock) {
        m_pDoorLock->Close();
        m_pDoorLock.reset();
    }
    if (m_pMainWnd)
        m_pMainWnd->close();
}
