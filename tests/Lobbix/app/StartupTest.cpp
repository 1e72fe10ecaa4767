// Start-up of the front desk against a temporary installation: success,
// each failing database context, a cancelled login, and the encoder test.

#include <DatabaseTest.h>
#include <FirstStartCases.h>
#include <Installation.h>
#include <PayTvServers.h>
#include <PostgresProxy.h>
#include <TestSupport.h>

#include <common/AppContext.h>
#include <app/DlgLogin.h>
#include <common/LobbixApp.h>
#include <app/MainFrm.h>
#include <board/LobbixView.h>

#include <Tablor/AdoError.h>
#include <Tablor/ConnectionString.h>
#include <Tablor/ServerClock.h>
#include <Varnik/Global.h>

#include <platform/AbandonedWork.h>
#include <platform/Clock.h>
#include <platform/ExcelExport.h>
#include <platform/LongTask.h>
#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>
#include <platform/PlainText.h>
#include <platform/SingleInstance.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!m_installation.Available())
            GTEST_SKIP();
        m_app.m_strInstanceMark = QStringLiteral("LobbixStartupTest-") + QUuid::createUuid().toString(QUuid::Id128);
        m_app.m_bWithPanels = false;
        m_script.On<CDlgLogin>([](CDlgLogin& dialog) {
            dialog.m_strUser = QStringLiteral("admin");
            dialog.m_strPassword = QStringLiteral("7305");
            return IDOK;
        });
    }
    void TearDown() override
    {
        tablor::ReleaseServerClock();
        SetCurrentLobbixApp(nullptr);
    }

    void SetKey(const char* section, const char* key, const QString& value)
    {
        m_installation.SetKey(section, key, value);
    }

    testsupport::TemporaryInstallation m_installation{{testsupport::Engine::SQLite, 1, false}};
    platform::MessageBoxScript m_boxes;
    platform::ModalScript m_script;
    CLobbixApp m_app;
};

TEST_F(StartupTest, ShowsTheFrameAndSetsTheClockFromTheMemberDatabase)
{
    const QDateTime serverTime(QDate(2026, 12, 12), QTime(9, 30, 15));
    tablor::FixServerClock(serverTime);
    testsupport::RecordedClockSettings().clear();

    ASSERT_TRUE(m_app.InitInstance({QStringLiteral("-Automation")}));
    ASSERT_NE(m_app.GetMainWnd(), nullptr);
    EXPECT_TRUE(m_app.GetMainWnd()->isVisible());
    EXPECT_EQ(m_app.GetMainWnd()->windowTitle(), QStringLiteral("示例酒店 - 收银管理系统"));
    EXPECT_EQ(AfxGetLobbixApp(), &m_app);
    EXPECT_EQ(m_app.m_nVenueKind, 1);
    ASSERT_FALSE(testsupport::RecordedClockSettings().empty());
    EXPECT_EQ(testsupport::RecordedClockSettings().back(), serverTime);
    EXPECT_TRUE(m_boxes.Boxes().empty());
    m_app.OnAppExit();
    EXPECT_FALSE(m_app.GetMainWnd()->isVisible());
}

// A venue name of a million characters, as another tool may write it in
// global.dll: the frame starts as with a short one, titled with the name
// cut and the program's title after it.
TEST_F(StartupTest, ALongVenueNameIsCutInTheTitle)
{
    const QString name = QStringLiteral("示例") + QString(1'000'000, u'x');
    SetKey("Install", "VenueName", name);
    ASSERT_TRUE(m_app.InitInstance({QStringLiteral("-Automation")}));
    EXPECT_EQ(m_app.m_strVenueName, name);
    const QString rest = QStringLiteral(" - 收银管理系统");
    EXPECT_EQ(m_app.GetMainWnd()->windowTitle(),
              name.left(platform::kDisplayLineLength - rest.size() - 1) + QChar(platform::kDisplayCutMark) + rest);
    m_app.GetMainWnd()->grab();
    m_app.OnAppExit();
}

// The end of the front desk while its pay-TV import waits on a server that
// went silent after the statement was sent: the application object goes
// without waiting for the import (which would last until the server
// answers, never here), and the single-instance lock is free again.
TEST_F(StartupTest, EndsWhileThePayTvServerIsSilentAndFreesTheInstanceLock)
{
    QFile drivers(QStringLiteral("/etc/odbcinst.ini"));
    if (!drivers.open(QIODevice::ReadOnly) || !drivers.readAll().contains("[FreeTDS]"))
        GTEST_SKIP() << "the FreeTDS driver is not installed";
    testsupport::SilentTdsServer server(QStringLiteral("vjdetail"));
    ASSERT_TRUE(server.Listen());
    SetKey("VOD", "VODTYPE", QStringLiteral("1"));
    SetKey("VOD", "DATASERVER", QStringLiteral("127.0.0.1,%1").arg(server.Port()));
    SetKey("VOD", "USER", QStringLiteral("paytv"));
    SetKey("VOD", "PASSWORD", QStringLiteral("secret"));
    const QString mark = m_app.m_strInstanceMark + QStringLiteral("-end");

    auto app = std::make_unique<CLobbixApp>();
    app->m_strInstanceMark = mark;
    app->m_bWithPanels = false;
    ASSERT_TRUE(app->InitInstance({QStringLiteral("-Automation")}));
    app->GetMainWnd()->View()->OnTimer();
    ASSERT_TRUE(server.WaitUntilSilent(1, 60 * 1000));

    // Should the end wait for the import, the server is closed after a
    // generous while, which lets it end, and the test fails.
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;
    bool released = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!changed.wait_for(lock, std::chrono::seconds(60), [&] { return ended; })) {
            released = true;
            server.Close();
        }
    });
    app.reset();
    {
        std::lock_guard lock(mutex);
        ended = true;
    }
    changed.notify_all();
    watchdog.join();
    EXPECT_FALSE(released) << "the end waited for the pay-TV server";
    EXPECT_GE(platform::AbandonedWorkLeft(), 1); // let go, not joined
    platform::SingleInstance again(mark);
    EXPECT_TRUE(again.Acquire());

    server.Close();
    EXPECT_TRUE(platform::WaitForAbandonedWork(120 * 1000));
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

// The message names the database and the file or server it tried, and
// why, so the installer knows which section of global.dll to mend; never
// the password.
TEST_F(StartupTest, EndsWithItsMessageWhenADatabaseCannotBeOpened)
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
        CLobbixApp app;
        app.m_strInstanceMark = m_app.m_strInstanceMark + QLatin1String(c.section);
        app.m_bWithPanels = false;
        EXPECT_FALSE(app.InitInstance({QStringLiteral("-Automation")})) << c.section;
        ASSERT_EQ(boxes.Boxes().size(), 1u) << c.section;
        const QString text = boxes.Boxes()[0].text;
        const QString file = installation.Folder() + QStringLiteral("/missing.db");
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.message) + QLatin1Char('\n') + QString::fromUtf8(c.database)
                                    + QStringLiteral("：SQLite，文件 ") + file + QLatin1Char('\n')))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("no such file"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("never-shown-7")));
        EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("错误"));
        EXPECT_EQ(app.GetMainWnd(), nullptr);
        EXPECT_EQ(m_script.Count(QStringLiteral("CDlgLogin")), 0);
    }
}

// The first start: a setting missing from global.dll, a password the
// server wants or refuses, a server that does not answer (at DATASERVER, or
// on this computer when it is empty), TLS the server refuses and a missing
// section are named with the key or section to mend, and the box says the
// database has not been made yet (and to run Schemore) only when it has
// not, on either engine. The front desk asks for no login.
class FrontDeskFirstStartTest : public ::testing::TestWithParam<testsupport::FirstStartCase> {
protected:
    void TearDown() override { SetCurrentLobbixApp(nullptr); }
};

TEST_P(FrontDeskFirstStartTest, NamesWhatIsMissingAndSaysTheDatabaseIsNotMadeOnlyWhenItIsNot)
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
    platform::ModalScript script;
    CLobbixApp app;
    app.m_strInstanceMark = QStringLiteral("LobbixFirstStartTest-") + QUuid::createUuid().toString(QUuid::Id128);
    app.m_bWithPanels = false;
    EXPECT_FALSE(app.InitInstance({QStringLiteral("-Automation")}));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    testsupport::ExpectFirstStartBox(c, installation, boxes.Boxes()[0].text);
    EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("错误"));
    EXPECT_EQ(script.Count(QStringLiteral("CDlgLogin")), 0);
}

INSTANTIATE_TEST_SUITE_P(Settings, FrontDeskFirstStartTest,
                         ::testing::ValuesIn(testsupport::FirstStartCases()), testsupport::FirstStartName);

// A global.dll refused as the program's own is told by that refusal
// alone: not again, and never as a database not made yet.
class FrontDeskRefusedSettingsTest : public ::testing::TestWithParam<testsupport::RefusedSettingsCase> {
protected:
    void TearDown() override { SetCurrentLobbixApp(nullptr); }
};

TEST_P(FrontDeskRefusedSettingsTest, TellsTheRefusalAlone)
{
    if (!testsupport::CanPlantAsAnotherUser())
        GTEST_SKIP() << testsupport::kCannotPlantReason;
    testsupport::TemporaryInstallation installation({testsupport::Engine::SQLite, 1, false});
    if (!installation.Available())
        GTEST_SKIP() << "engine not available";
    const QString refusal = testsupport::MakeSettingsRefused(GetParam(), installation);
    platform::MessageBoxScript boxes;
    platform::ModalScript script;
    CLobbixApp app;
    app.m_strInstanceMark = QStringLiteral("LobbixRefusedSettingsTest-") + QUuid::createUuid().toString(QUuid::Id128);
    app.m_bWithPanels = false;
    EXPECT_FALSE(app.InitInstance({QStringLiteral("-Automation")}));
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{refusal});
    EXPECT_EQ(script.Count(QStringLiteral("CDlgLogin")), 0);
}

INSTANTIATE_TEST_SUITE_P(Settings, FrontDeskRefusedSettingsTest,
                         ::testing::ValuesIn(testsupport::RefusedSettingsCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The database server as the front desk finds it at start: one at its
// connection limit is told by the setting that bounds it, and an empty
// DATASERVER is this computer, so the start goes on to the login.
class FrontDeskServerTest : public ::testing::Test {
protected:
    void TearDown() override { SetCurrentLobbixApp(nullptr); }

    // Starts a front desk that asks for no login; false when it ended.
    bool Start(platform::ModalScript& script)
    {
        CLobbixApp app;
        app.m_strInstanceMark = QStringLiteral("LobbixServerTest-") + QUuid::createUuid().toString(QUuid::Id128);
        app.m_bWithPanels = false;
        script.SetDefaultResult(IDCANCEL);
        return app.InitInstance({QStringLiteral("-Automation")});
    }
};

TEST_F(FrontDeskServerTest, AServerAtItsConnectionLimitIsToldByItsMaxConnections)
{
    testsupport::TemporaryInstallation installation({testsupport::Engine::PostgreSQL, 1, false});
    if (!installation.Available())
        GTEST_SKIP() << "no PostgreSQL test cluster";
    testsupport::FullPostgresServer full;
    ASSERT_TRUE(full.Full()) << full.Failure().toStdString();
    installation.SetKey("jdgl", "DATASERVER", full.DataServer());
    platform::MessageBoxScript boxes;
    platform::ModalScript script;
    EXPECT_FALSE(Start(script));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    testsupport::ExpectServerFullBox(installation, "jdgl", boxes.Boxes()[0].text);
    EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("错误"));
    EXPECT_EQ(script.Count(QStringLiteral("CDlgLogin")), 0);
}

TEST_F(FrontDeskServerTest, AnEmptyDataServerIsThisComputer)
{
    testsupport::TemporaryInstallation installation({testsupport::Engine::PostgreSQL, 1, false});
    if (!installation.Available())
        GTEST_SKIP() << "no PostgreSQL test cluster";
    // The test cluster listens on this computer, on a port of its own.
    const auto cluster = tablor::ConnectionString::Parse(testsupport::PostgresServer());
    ASSERT_TRUE(cluster);
    const testsupport::EnvironmentScope port(
        "PGPORT", cluster->Value(QStringLiteral("Data Source")).section(QLatin1Char(':'), -1).toLatin1());
    installation.SetKey("jdgl", "DATASERVER", QString());
    installation.RemoveKey("hygl", "DATASERVER");
    platform::MessageBoxScript boxes;
    platform::ModalScript script;
    EXPECT_FALSE(Start(script));
    EXPECT_TRUE(boxes.Boxes().empty()) << (boxes.Boxes().empty() ? std::string() : boxes.Boxes()[0].text.toStdString());
    // Both databases opened: the login was asked for.
    EXPECT_EQ(script.Count(QStringLiteral("CDlgLogin")), 1);
}

// The TLS keys of a database section reach the server: a workstation that
// requires TLS of a server without it stops, saying where and why.
TEST_F(StartupTest, RequiredTlsReachesTheServerAndItsRefusalIsExplained)
{
    testsupport::TemporaryInstallation installation({testsupport::Engine::PostgreSQL, 1, false});
    if (!installation.Available())
        GTEST_SKIP() << "no PostgreSQL test cluster";
    const DatabaseSettings member = DatabaseSettings::Read(installation.SettingsPath(), QStringLiteral("hygl"));
    installation.SetKey("hygl", "SSLMODE", QStringLiteral("require"));
    platform::MessageBoxScript boxes;
    CLobbixApp app;
    app.m_strInstanceMark = m_app.m_strInstanceMark + QStringLiteral("tls");
    app.m_bWithPanels = false;
    EXPECT_FALSE(app.InitInstance({QStringLiteral("-Automation")}));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    const QString text = boxes.Boxes()[0].text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("会员卡数据库初始化失败\n会员数据库 [hygl]：PostgreSQL，服务器 ")
                                + member.server + QStringLiteral("，数据库 ") + member.database
                                + QStringLiteral("，sslmode require\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("SSL was required"))) << text.toStdString();
    EXPECT_FALSE(text.contains(member.password));
    EXPECT_EQ(m_script.Count(QStringLiteral("CDlgLogin")), 0);
}

// A server that refuses the workstation's session for its own state (here
// it is shutting down) stops the start with a box that names the database
// and the server, then says in Chinese alone what the server is doing and
// what to do; its English goes to the program's log.
TEST_F(StartupTest, AServerShuttingDownIsToldInChineseAlone)
{
    testsupport::TemporaryInstallation installation({testsupport::Engine::PostgreSQL, 1, false});
    if (!installation.Available())
        GTEST_SKIP() << "no PostgreSQL test cluster";
    const DatabaseSettings main = DatabaseSettings::Read(installation.SettingsPath(), QStringLiteral("jdgl"));
    testsupport::PostgresProxy proxy(main.ConnectionString());
    proxy.RefuseNewConnections("57P03", "the database system is shutting down");
    const QString address = tablor::ConnectionString::Parse(proxy.ConnectionString())->Value(QStringLiteral("Data Source"));
    installation.SetKey("jdgl", "DATASERVER", address);
    platform::MessageBoxScript boxes;
    CLobbixApp app;
    app.m_strInstanceMark = m_app.m_strInstanceMark + QStringLiteral("stopping");
    app.m_bWithPanels = false;
    QString log;
    {
        const testsupport::LogCapture capture;
        EXPECT_FALSE(app.InitInstance({QStringLiteral("-Automation")}));
        log = capture.Text();
    }
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    const QString text = boxes.Boxes()[0].text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("数据库初始化失败\n基础数据库 [jdgl]：PostgreSQL，服务器 ") + address))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(QLatin1Char('\n') + tablor::OpenRefusalText(tablor::OpenRefusal::ServerStopping, false)))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("shutting down"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("FATAL"))) << text.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("the database system is shutting down"))) << log.toStdString();
    EXPECT_EQ(m_script.Count(QStringLiteral("CDlgLogin")), 0);
}

// The workstation keeps the server's time as an offset to its own clock,
// measured at login and again at every tick of the board; the login time,
// the status-bar clock and the business "now" all follow the server.
TEST_F(StartupTest, FollowsTheServersTimeWithoutSettingTheMachinesClock)
{
    // The machine's clock is 1 h 30 min 15 s behind the member server.
    testsupport::WorkstationClockScope clock(QDateTime(QDate(2026, 12, 12), QTime(8, 0, 0)));
    const QDateTime serverTime(QDate(2026, 12, 12), QTime(9, 30, 15));
    tablor::FixServerClock(serverTime);
    testsupport::RecordedClockSettings().clear();

    ASSERT_TRUE(m_app.InitInstance({QStringLiteral("-Automation")}));
    EXPECT_TRUE(testsupport::RecordedClockSettings().empty()) << "the recording setter was not used";
    EXPECT_EQ(platform::WorkstationClockOffset(), (90 * 60 + 15) * 1000);
    EXPECT_EQ(platform::WorkstationNow(), serverTime);
    CMainFrame* frame = m_app.GetMainWnd();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->Pane(kPaneUser)->text().endsWith(QStringLiteral(" 登录时间:2026-12-12 09:30")))
        << frame->Pane(kPaneUser)->text().toStdString();
    EXPECT_EQ(frame->Pane(kPaneClock)->text(), QStringLiteral("09:30:15"));

    // A minute later the machine has gained 5 s on the server: the board's
    // tick measures the offset again.
    clock.machineNow = clock.machineNow.addSecs(65);
    tablor::AdvanceServerClock(60);
    EXPECT_EQ(platform::WorkstationNow(), serverTime.addSecs(65));
    frame->View()->OnTimer();
    EXPECT_EQ(platform::WorkstationNow(), serverTime.addSecs(60));
    EXPECT_EQ(m_app.ServerNow(), serverTime.addSecs(60));
    m_app.OnAppExit();
}

// A tick of the board whose read of the server's time fails takes no
// offset from it: the workstation keeps the time it had, and nothing is
// shown (the next tick reads again).
TEST_F(StartupTest, ATickWhoseServerTimeCannotBeReadKeepsTheOffset)
{
    testsupport::WorkstationClockScope clock(QDateTime(QDate(2026, 12, 12), QTime(8, 0, 0)));
    const QDateTime serverTime(QDate(2026, 12, 12), QTime(9, 30, 15));
    tablor::FixServerClock(serverTime);
    ASSERT_TRUE(m_app.InitInstance({QStringLiteral("-Automation")}));
    const qint64 offset = platform::WorkstationClockOffset();
    EXPECT_EQ(offset, (90 * 60 + 15) * 1000);
    m_boxes.Clear();
    {
        const testsupport::FailFirstStatement lost(QStringLiteral("Select GetDate()"));
        m_app.GetMainWnd()->View()->OnTimer();
        EXPECT_TRUE(lost.Failed());
    }
    EXPECT_EQ(platform::WorkstationClockOffset(), offset);
    EXPECT_EQ(platform::WorkstationNow(), serverTime);
    EXPECT_TRUE(m_boxes.Boxes().empty());
    EXPECT_TRUE(m_app.SynchroniseWorkstationClock()) << "the next read takes the server's time again";
    m_app.OnAppExit();
}

TEST_F(StartupTest, CancelledLoginEndsWithoutAMessage)
{
    m_script.On<CDlgLogin>([](CDlgLogin&) { return IDCANCEL; });
    testsupport::RecordedClockSettings().clear();
    EXPECT_FALSE(m_app.InitInstance({QStringLiteral("-Automation")}));
    EXPECT_TRUE(m_boxes.Boxes().empty());
    EXPECT_TRUE(testsupport::RecordedClockSettings().empty());
    EXPECT_EQ(m_app.GetMainWnd(), nullptr);
}

// The hidden file an export killed while it wrote left in the export
// folder goes at the next start; a person's file named alike stays.
TEST_F(StartupTest, WhatAKilledExportLeftGoesAtTheNextStart)
{
    QTemporaryDir exports;
    Sablune::SetExportFolder(exports.path());
    const auto restore = qScopeGuard([] { Sablune::SetExportFolder(QString()); });
    const QString leftover = exports.filePath(QStringLiteral(".Book-20261201-093000-1.xlsx.part"));
    const QString persons = exports.filePath(QStringLiteral(".Book-mine.xlsx.part"));
    for (const QString& path : {leftover, persons}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    m_script.On<CDlgLogin>([](CDlgLogin&) { return IDCANCEL; });

    EXPECT_FALSE(m_app.InitInstance({QStringLiteral("-Automation")}));

    EXPECT_FALSE(QFileInfo::exists(leftover));
    EXPECT_TRUE(QFileInfo::exists(persons));
}

// Every long task's progress dialog carries the front desk's own title,
// not its internal name.
TEST_F(StartupTest, ProgressDialogsCarryTheProgramsTitle)
{
    platform::SetLongTaskTitle(QString());
    m_script.On<CDlgLogin>([](CDlgLogin&) { return IDCANCEL; });
    EXPECT_FALSE(m_app.InitInstance({QStringLiteral("-Automation")}));
    EXPECT_EQ(testsupport::LongTaskDialogTitle(), QStringLiteral("收银管理系统"));
    platform::SetLongTaskTitle(QString());
}

// Save copies of the reminders, the notes and the settings that a stop
// during their write left in the program folder go at the next start,
// before anything reads the folder; nothing else of it is touched, a
// person's copies named alike included.
TEST_F(StartupTest, LeftoverCopiesOfItsOwnFilesGoAtTheNextStart)
{
    const QString folder = m_installation.Folder();
    const auto make = [&](const QString& entry) {
        QFile file(folder + QLatin1Char('/') + entry);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("a full copy");
        ASSERT_TRUE(file.flush());
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    };
    const QStringList leftovers = {QStringLiteral(".myJsb.dat.saving-9c04e1"), QStringLiteral(".mybq.dat.saving-00ff3a"),
                                   QStringLiteral(".global.dll.saving-7b2d60")};
    const QStringList others = {QStringLiteral("global.dll.Backup"), QStringLiteral("global.dll.BackUp"),
                                QStringLiteral("myJsb.dat.OldOne"), QStringLiteral(".IDC.db.saving-9c04e1")};
    for (const QString& entry : leftovers + others)
        make(entry);
    m_script.On<CDlgLogin>([](CDlgLogin&) { return IDCANCEL; });

    EXPECT_FALSE(m_app.InitInstance({QStringLiteral("-Automation")}));

    for (const QString& entry : leftovers)
        EXPECT_FALSE(QFileInfo::exists(folder + QLatin1Char('/') + entry)) << entry.toStdString();
    for (const QString& entry : others)
        EXPECT_TRUE(QFileInfo::exists(folder + QLatin1Char('/') + entry)) << entry.toStdString();
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/global.dll")));
}

TEST_F(StartupTest, EncoderThatDoesNotAnswerLetsTheOperatorChoose)
{
    // Lock kind 1 whose (simulated) encoder refuses the connection.
    SetKey("mensuo", "ldms", QStringLiteral("1"));
    qputenv("SUITE_SIM_FAIL", "LOCK9200T:Init");
    m_boxes.Answer(IDNO);
    const bool started = m_app.InitInstance({QStringLiteral("-Automation")});
    qunsetenv("SUITE_SIM_FAIL");
    EXPECT_FALSE(started);
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].text, QStringLiteral("门锁接口连接失败，是否继续？"));
    EXPECT_EQ(m_app.m_pDoorLock, nullptr);
}

TEST_F(StartupTest, OtherVenueKindsNeverTouchAnEncoder)
{
    SetKey("Install", "VenueKind", QStringLiteral("2"));
    SetKey("mensuo", "ldms", QStringLiteral("1"));
    ASSERT_TRUE(m_app.InitInstance({QStringLiteral("-Automation")}));
    EXPECT_EQ(m_app.m_nLockKind, 0);
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

} // namespace
