// Start-up of the back office on a temporary installation: the frame with
// the login shown in the status bar, the SMS library from its absolute
// path, today's employee birthdays, and the failures that end it.

#include "../BackOfficeFixture.h"

#include <DatabaseTest.h>
#include <FirstStartCases.h>
#include <OtherUser.h>

#include <app/DlgLogin.h>
#include <customers/DlgYgsrxs.h>
#include <customers/EmployeeBirthdays.h>
#include <app/LedgrinView.h>
#include <app/MainFrm.h>
#include <pages/DuanXinBase.h>

#include <platform/AppDir.h>
#include <platform/Clock.h>
#include <platform/LongTask.h>
#include <platform/ModalRunner.h>
#include <platform/PlainText.h>
#include <platform/ProgramFiles.h>
#include <platform/SplashWnd.h>

#include <bar/GfxOutBarCtrl.h>

#include <QFile>
#include <QLabel>
#include <QTreeWidget>
#include <QProgressBar>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

class BackOfficeStartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!m_office.Available())
            GTEST_SKIP();
        g_mainGlobal.m_nzhindex = 0;
        m_app.m_strInstanceMark = QStringLiteral("LedgrinStartupTest-") + QUuid::createUuid().toString(QUuid::Id128);
        m_app.m_strSmsLibraryPath = platform::ExecutableDir() + QStringLiteral("/libPelmora.so");
        m_script.On<CDlgLogin>([](CDlgLogin& dialog) {
            dialog.m_strUser = QStringLiteral("admin");
            dialog.m_strPassword = QStringLiteral("7305");
            dialog.UpdateData(false);
            dialog.OnLogin();
            return dialog.result() == QDialog::Accepted ? IDOK : IDCANCEL;
        });
    }
    void TearDown() override
    {
        // The splash must not outlive the test: it would swallow the next
        // test's first click.
        if (CSplashWnd::Current())
            CSplashWnd::Current()->OnTimer();
        CSplashWnd::EnableSplashScreen(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_app.ExitInstance();
        SetCurrentLedgrinApp(nullptr);
    }

    void SetKey(const char* section, const char* key, const QString& value)
    {
        m_office.Installation().SetKey(section, key, value);
    }

    void AddEmployee(const QString& number, const QString& card)
    {
        CADORecordset rs(g_mainGlobal.GetConnection());
        ASSERT_TRUE(rs.Open(QStringLiteral("insert into tbl_base_ygxxb (stryggh,strygxm,strjtdz) values (?,?,?)"),
                            {number, QStringLiteral("员工") + number, card}));
    }

    backoffice::BackOffice m_office;
    platform::ModalScript m_script;
    CLedgrinApp m_app;
};

TEST_F(BackOfficeStartupTest, ShowsTheFrameWithTheLauncherAndTheLoginInTheStatusBar)
{
    const QDateTime serverTime(QDate(2026, 3, 7), QTime(9, 30, 15));
    tablor::FixServerClock(serverTime);
    testsupport::RecordedClockSettings().clear();
    SetKey("Systemset", "KCXSW", QStringLiteral("0"));

    ASSERT_TRUE(m_app.InitInstance());
    ASSERT_NE(m_app.GetMainWnd(), nullptr);
    EXPECT_TRUE(m_app.GetMainWnd()->isVisible());
    EXPECT_EQ(AfxGetLedgrinApp(), &m_app);
    EXPECT_EQ(g_mainGlobal.m_nzhindex, 1);
    EXPECT_EQ(m_app.m_nKcxsw, 0);
    EXPECT_EQ(m_app.m_strShiftStart, QStringLiteral("09:00:00"));
    ASSERT_FALSE(testsupport::RecordedClockSettings().empty());
    EXPECT_EQ(testsupport::RecordedClockSettings().back(), serverTime);
    EXPECT_TRUE(m_app.GetMainWnd()->UserPane()->text().startsWith(QStringLiteral("用户:admin 登录时间:")));
    EXPECT_EQ(m_app.GetMainWnd()->View()->OutBar()->GetFolderCount(), 6);
    EXPECT_TRUE(IsSmsLibraryLoaded());
    EXPECT_NE(SmsLibrary().sendSms, nullptr);
    EXPECT_TRUE(m_office.Boxes().Boxes().empty());
    m_app.OnAppExit();
    EXPECT_FALSE(m_app.GetMainWnd()->isVisible());
}

// A venue name of a million characters, as another tool may write it in
// global.dll: the frame starts as with a short one, titled with the name
// cut and the program's title after it.
TEST_F(BackOfficeStartupTest, ALongVenueNameIsCutInTheTitle)
{
    const QString name = QStringLiteral("示例") + QString(1'000'000, u'x');
    SetKey("Install", "VenueName", name);
    ASSERT_TRUE(m_app.InitInstance());
    EXPECT_EQ(m_app.m_strVenueName, name);
    const QString rest = QStringLiteral(" - 管理系统");
    EXPECT_EQ(m_app.GetMainWnd()->windowTitle(),
              name.left(platform::kDisplayLineLength - rest.size() - 1) + QChar(platform::kDisplayCutMark) + rest);
    m_app.GetMainWnd()->grab();
    m_app.OnAppExit();
}

// The back office keeps the member server's time as an offset to the
// machine's clock from its login on; the machine's clock is not set.
TEST_F(BackOfficeStartupTest, TheLoginTimeIsTheServersWithoutSettingTheMachinesClock)
{
    testsupport::WorkstationClockScope clock(QDateTime(QDate(2026, 3, 7), QTime(23, 58, 0)));
    const QDateTime serverTime(QDate(2026, 3, 8), QTime(0, 1, 30));
    tablor::FixServerClock(serverTime);
    ASSERT_TRUE(m_app.InitInstance());
    EXPECT_EQ(platform::WorkstationNow(), serverTime);
    EXPECT_EQ(m_app.GetMainWnd()->UserPane()->text(), QStringLiteral("用户:admin 登录时间:2026-03-08 00:01"));
    m_app.OnAppExit();
}

// A read of the member server's time that fails at login takes no offset
// from it: the workstation's time stands as it was, the back office starts,
// and no time the server did not give is shown.
TEST_F(BackOfficeStartupTest, ALoginTimeThatCannotBeReadKeepsTheWorkstationsTime)
{
    testsupport::WorkstationClockScope clock(QDateTime(QDate(2026, 3, 7), QTime(23, 58, 0)));
    tablor::FixServerClock(QDateTime(QDate(2026, 3, 8), QTime(0, 1, 30)));
    const qint64 offset = platform::WorkstationClockOffset();
    testsupport::FailFirstStatement lost(QStringLiteral("Select GetDate()"), false);
    // Armed once the login is done: the next read of the clock is the offset's.
    m_script.On<CDlgLogin>([&lost](CDlgLogin& dialog) {
        dialog.m_strUser = QStringLiteral("admin");
        dialog.m_strPassword = QStringLiteral("7305");
        dialog.UpdateData(false);
        dialog.OnLogin();
        lost.Arm();
        return dialog.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    });
    platform::MessageBoxScript boxes;
    ASSERT_TRUE(m_app.InitInstance());
    EXPECT_TRUE(lost.Failed());
    EXPECT_EQ(platform::WorkstationClockOffset(), offset);
    EXPECT_EQ(m_app.GetMainWnd()->UserPane()->text(), QStringLiteral("用户:admin 登录时间:2026-03-07 23:58"));
    EXPECT_TRUE(boxes.Boxes().empty());
    m_app.OnAppExit();
}

TEST_F(BackOfficeStartupTest, TheSplashCoversTheNewFrameUnlessStartedForAutomation)
{
    ASSERT_TRUE(m_app.InitInstance());
    CSplashWnd* splash = CSplashWnd::Current();
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_EQ(splash->parentWidget(), m_app.GetMainWnd());
    EXPECT_EQ(splash->size(), QSize(480, 352));
    EXPECT_EQ(splash->Timer().interval(), 1500);
    // The first key press only removes it.
    QTest::keyClick(m_app.GetMainWnd(), Qt::Key_A);
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
    m_app.OnAppExit();
    m_app.ExitInstance();
    SetCurrentLedgrinApp(nullptr);

    CLedgrinApp automated;
    automated.m_strInstanceMark = m_app.m_strInstanceMark + QStringLiteral("-2");
    automated.m_strSmsLibraryPath = m_app.m_strSmsLibraryPath;
    ASSERT_TRUE(automated.InitInstance({QStringLiteral("/Embedding")}));
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
    automated.OnAppExit();
    automated.ExitInstance();
}

TEST_F(BackOfficeStartupTest, GoesOnWithoutTheSmsLibraryAfterOneNotice)
{
    m_app.m_strSmsLibraryPath = m_office.Installation().Folder() + QStringLiteral("/libPelmora.so");
    ASSERT_TRUE(m_app.InitInstance());
    ASSERT_EQ(m_office.Boxes().Boxes().size(), 1u);
    EXPECT_EQ(m_office.Boxes().Boxes()[0].text, QStringLiteral("装载动态连接库Pelmora.dll错误"));
    EXPECT_EQ(m_office.Boxes().Boxes()[0].caption, QStringLiteral("提示"));
    EXPECT_FALSE(IsSmsLibraryLoaded());
    EXPECT_EQ(SmsLibrary().connect, nullptr);
    EXPECT_NE(m_app.GetMainWnd(), nullptr);
}

// Another account's SMS library at the path start-up loads it from is never
// loaded: the refusal is told, naming the file, and the program goes on as
// without the library.
TEST_F(BackOfficeStartupTest, AnotherAccountsSmsLibraryIsNeverLoaded)
{
    if (!testsupport::CanPlantAsAnotherUser())
        GTEST_SKIP() << testsupport::kCannotPlantReason;
    const QString planted = m_office.Installation().Folder() + QStringLiteral("/libPelmora.so");
    ASSERT_TRUE(QFile::copy(platform::ExecutableDir() + QStringLiteral("/libPelmora.so"), planted));
    ASSERT_TRUE(QFile::setPermissions(planted, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    ASSERT_TRUE(testsupport::GiveToAnotherUser(planted));
    m_app.m_strSmsLibraryPath = planted;
    ASSERT_TRUE(m_app.InitInstance());
    EXPECT_EQ(m_office.Boxes().Texts(),
              (std::vector<QString>{platform::RefusedLibraryText(planted, planted, platform::filerule::Refusal::Owner,
                                                                 false),
                                    QStringLiteral("装载动态连接库Pelmora.dll错误")}));
    EXPECT_FALSE(IsSmsLibraryLoaded());
    EXPECT_EQ(SmsLibrary().connect, nullptr);
    EXPECT_NE(m_app.GetMainWnd(), nullptr);
}

TEST_F(BackOfficeStartupTest, ARelativeSmsLibraryNameIsNeverSearchedFor)
{
    m_app.m_strSmsLibraryPath = QStringLiteral("Pelmora");
    ASSERT_TRUE(m_app.InitInstance());
    EXPECT_FALSE(IsSmsLibraryLoaded());
    ASSERT_EQ(m_office.Boxes().Boxes().size(), 1u);
}

TEST_F(BackOfficeStartupTest, ShowsTodaysBirthdaysInEmployeeNumberOrder)
{
    tablor::FixServerClock(QDateTime(QDate(2026, 3, 7), QTime(10, 0, 0)));
    AddEmployee(QStringLiteral("002"), QStringLiteral("110101199003071234"));
    AddEmployee(QStringLiteral("001"), QStringLiteral("110101198503070012"));
    AddEmployee(QStringLiteral("003"), QStringLiteral("110101030719901234")); // 0307 elsewhere
    AddEmployee(QStringLiteral("004"), QStringLiteral("1101010307"));        // too short
    std::vector<int> shown;
    m_script.On<CDlgYgsrxs>([&shown](CDlgYgsrxs& box) {
        shown = box.m_arrYgsyid;
        box.OnInitDialog();
        testsupport::AwaitOpeningReads(box);
        EXPECT_EQ(box.List()->topLevelItemCount(), 2);
        EXPECT_EQ(box.List()->topLevelItem(0)->text(0), QStringLiteral("001"));
        return IDOK;
    });
    ASSERT_TRUE(m_app.InitInstance());
    EXPECT_EQ(m_script.Count(QStringLiteral("CDlgYgsrxs")), 1);
    ASSERT_EQ(shown.size(), 2u);
}

TEST_F(BackOfficeStartupTest, TheSkipDayOfTheSettingsHidesTheBirthdays)
{
    tablor::FixServerClock(QDateTime(QDate(2026, 3, 7), QTime(10, 0, 0)));
    AddEmployee(QStringLiteral("001"), QStringLiteral("110101198503070012"));
    SetKey("Systemset", "oldygsr", QStringLiteral("0307"));
    ASSERT_TRUE(m_app.InitInstance());
    EXPECT_EQ(m_script.Count(QStringLiteral("CDlgYgsrxs")), 0);
}

TEST_F(BackOfficeStartupTest, CancelledLoginEndsWithoutAMessageOrAClockChange)
{
    m_script.On<CDlgLogin>([](CDlgLogin&) { return IDCANCEL; });
    testsupport::RecordedClockSettings().clear();
    EXPECT_FALSE(m_app.InitInstance());
    EXPECT_TRUE(m_office.Boxes().Boxes().empty());
    EXPECT_TRUE(testsupport::RecordedClockSettings().empty());
    EXPECT_EQ(m_app.GetMainWnd(), nullptr);
}

// Every long task's progress dialog carries the back office's own title,
// not its internal name.
TEST_F(BackOfficeStartupTest, ProgressDialogsCarryTheProgramsTitle)
{
    platform::SetLongTaskTitle(QString());
    m_script.On<CDlgLogin>([](CDlgLogin&) { return IDCANCEL; });
    EXPECT_FALSE(m_app.InitInstance());
    EXPECT_EQ(testsupport::LongTaskDialogTitle(), QStringLiteral("管理系统"));
    platform::SetLongTaskTitle(QString());
}

TEST_F(BackOfficeStartupTest, EndsWithItsMessageWhenADatabaseCannotBeOpened)
{
    struct Case {
        const char* section;
        const char* message;
        const char* database;
    };
    for (const Case& c : {Case{"jdgl", "数据库初始化失败", "基础数据库 [jdgl]"},
                          Case{"hygl", "会员卡数据库初始化失败", "会员数据库 [hygl]"}}) {
        testsupport::TemporaryInstallation installation({testsupport::Engine::SQLite, 1, false});
        installation.SetKey(c.section, "DATA", QStringLiteral("missing"));
        installation.SetKey(c.section, "PASSWORD", QStringLiteral("never-shown-7"));
        platform::MessageBoxScript boxes;
        CLedgrinApp app;
        app.m_strInstanceMark = m_app.m_strInstanceMark + QLatin1String(c.section);
        EXPECT_FALSE(app.InitInstance()) << c.section;
        ASSERT_EQ(boxes.Boxes().size(), 1u) << c.section;
        // Which database, the file it looked for and why; never the password.
        const QString text = boxes.Boxes()[0].text;
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.message) + QLatin1Char('\n') + QString::fromUtf8(c.database)
                                    + QStringLiteral("：SQLite，文件 ") + installation.Folder()
                                    + QStringLiteral("/missing.db\n")))
            << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("never-shown-7")));
        EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("错误"));
        EXPECT_EQ(app.GetMainWnd(), nullptr);
    }
}

// The first start: a setting missing from global.dll, a password the
// server wants or refuses, a server that does not answer (at DATASERVER, or
// on this computer when it is empty), TLS the server refuses and a missing
// section are named with the key or section to mend, and the box says the
// database has not been made yet (and to run Schemore) only when it has
// not, on either engine.
class BackOfficeFirstStartTest : public ::testing::TestWithParam<testsupport::FirstStartCase> {
protected:
    void TearDown() override
    {
        if (CSplashWnd::Current())
            CSplashWnd::Current()->OnTimer();
        CSplashWnd::EnableSplashScreen(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetCurrentLedgrinApp(nullptr);
    }
};

TEST_P(BackOfficeFirstStartTest, NamesWhatIsMissingAndSaysTheDatabaseIsNotMadeOnlyWhenItIsNot)
{
    const testsupport::FirstStartCase& c = GetParam();
    testsupport::InstallationSetup setup;
    setup.engine = c.engine;
    setup.sampleVenue = false;
    testsupport::TemporaryInstallation installation(setup);
    if (!installation.Available())
        GTEST_SKIP() << "engine not available";
    testsupport::ApplyFirstStart(c, installation);
    const auto environment = testsupport::FirstStartEnvironment(c);
    platform::MessageBoxScript boxes;
    CLedgrinApp app;
    app.m_strInstanceMark = QStringLiteral("LedgrinFirstStartTest-") + QUuid::createUuid().toString(QUuid::Id128);
    EXPECT_FALSE(app.InitInstance());
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    testsupport::ExpectFirstStartBox(c, installation, boxes.Boxes()[0].text);
    EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("错误"));
    EXPECT_EQ(app.GetMainWnd(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Settings, BackOfficeFirstStartTest,
                         ::testing::ValuesIn(testsupport::FirstStartCases()), testsupport::FirstStartName);

// A global.dll refused as the program's own is told by that refusal
// alone: not again, and never as a database not made yet.
class BackOfficeRefusedSettingsTest : public ::testing::TestWithParam<testsupport::RefusedSettingsCase> {
protected:
    void TearDown() override
    {
        if (CSplashWnd::Current())
            CSplashWnd::Current()->OnTimer();
        CSplashWnd::EnableSplashScreen(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetCurrentLedgrinApp(nullptr);
    }
};

TEST_P(BackOfficeRefusedSettingsTest, TellsTheRefusalAlone)
{
    if (!testsupport::CanPlantAsAnotherUser())
        GTEST_SKIP() << testsupport::kCannotPlantReason;
    testsupport::TemporaryInstallation installation({testsupport::Engine::SQLite, 1, false});
    if (!installation.Available())
        GTEST_SKIP() << "engine not available";
    const QString refusal = testsupport::MakeSettingsRefused(GetParam(), installation);
    platform::MessageBoxScript boxes;
    CLedgrinApp app;
    app.m_strInstanceMark = QStringLiteral("LedgrinRefusedSettingsTest-") + QUuid::createUuid().toString(QUuid::Id128);
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{refusal});
    EXPECT_EQ(app.GetMainWnd(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Settings, BackOfficeRefusedSettingsTest,
                         ::testing::ValuesIn(testsupport::RefusedSettingsCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The database server as the back office finds it at start: one at its
// connection limit is told by the setting that bounds it, and an empty
// DATASERVER is this computer, so the start goes on to the login.
class BackOfficeServerTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (CSplashWnd::Current())
            CSplashWnd::Current()->OnTimer();
        CSplashWnd::EnableSplashScreen(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetCurrentLedgrinApp(nullptr);
    }

    // Starts a back office whose login is cancelled; false when it ended.
    bool Start(platform::ModalScript& script)
    {
        CLedgrinApp app;
        app.m_strInstanceMark = QStringLiteral("LedgrinServerTest-") + QUuid::createUuid().toString(QUuid::Id128);
        script.SetDefaultResult(IDCANCEL);
        return app.InitInstance();
    }
};

TEST_F(BackOfficeServerTest, AServerAtItsConnectionLimitIsToldByItsMaxConnections)
{
    testsupport::TemporaryInstallation installation({testsupport::Engine::PostgreSQL, 1, false});
    if (!installation.Available())
        GTEST_SKIP() << "no PostgreSQL test cluster";
    testsupport::FullPostgresServer full;
    ASSERT_TRUE(full.Full()) << full.Failure().toStdString();
    installation.SetKey("hygl", "DATASERVER", full.DataServer());
    platform::MessageBoxScript boxes;
    platform::ModalScript script;
    EXPECT_FALSE(Start(script));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    testsupport::ExpectServerFullBox(installation, "hygl", boxes.Boxes()[0].text);
    EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("错误"));
    EXPECT_EQ(script.Count(QStringLiteral("CDlgLogin")), 0);
}

TEST_F(BackOfficeServerTest, AnEmptyDataServerIsThisComputer)
{
    testsupport::TemporaryInstallation installation({testsupport::Engine::PostgreSQL, 1, false});
    if (!installation.Available())
        GTEST_SKIP() << "no PostgreSQL test cluster";
    // The test cluster listens on this computer, on a port of its own.
    const auto cluster = tablor::ConnectionString::Parse(testsupport::PostgresServer());
    ASSERT_TRUE(cluster);
    const testsupport::EnvironmentScope port(
        "PGPORT", cluster->Value(QStringLiteral("Data Source")).section(QLatin1Char(':'), -1).toLatin1());
    installation.RemoveKey("jdgl", "DATASERVER");
    installation.SetKey("hygl", "DATASERVER", QString());
    platform::MessageBoxScript boxes;
    platform::ModalScript script;
    EXPECT_FALSE(Start(script));
    EXPECT_TRUE(boxes.Boxes().empty()) << (boxes.Boxes().empty() ? std::string() : boxes.Boxes()[0].text.toStdString());
    // Both databases opened: the login was asked for.
    EXPECT_EQ(script.Count(QStringLiteral("CDlgLogin")), 1);
}

TEST_F(BackOfficeStartupTest, ASecondStartEndsAtOnce)
{
    ASSERT_TRUE(m_app.InitInstance());
    CLedgrinApp second;
    second.m_strInstanceMark = m_app.m_strInstanceMark;
    EXPECT_FALSE(second.InitInstance());
    EXPECT_EQ(second.GetMainWnd(), nullptr);
}

TEST(BirthdayText, IsMonthAndDayWithTwoDigitsEach)
{
    EXPECT_EQ(BirthdayText(QDate(2026, 3, 7)), QStringLiteral("0307"));
    EXPECT_EQ(BirthdayText(QDate(2026, 12, 25)), QStringLiteral("1225"));
}

} // namespace
