// The board timer on a temporary installation with the sample venue: the
// rooms due out, and the pay-TV charges imported from a second database.

#include "../FrontDeskInstallation.h"
#include <Installation.h>
#include <TestSupport.h>

#include <common/AppContext.h>
#include <common/LobbixApp.h>
#include <board/BoardTimer.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/ConnectionString.h>
#include <Tablor/FaultInjection.h>
#include <Tablor/ServerClock.h>
#include <Varnik/Global.h>

#include <platform/MessageBox.h>
#include <platform/Profile.h>

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QDateTime kNow(QDate(2026, 5, 1), QTime(14, 0, 0));
const QString kVodCatalogue = QStringLiteral("vod");

class BoardTimerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_desk.Make({testsupport::Engine::SQLite, 1, true}, kNow));
        m_app = &m_desk.App();
        // The pay-TV database: a second SQLite file beside the installation.
        const QString settings = m_desk.SettingsPath();
        WritePrivateProfileString(QStringLiteral("VOD"), QStringLiteral("VODTYPE"), QStringLiteral("1"), settings);
        WritePrivateProfileString(QStringLiteral("VOD"), QStringLiteral("PROVIDER"), QStringLiteral("SQLite"),
                                  settings);
        WritePrivateProfileString(QStringLiteral("VOD"), QStringLiteral("DATASERVER"), m_desk.Folder(), settings);
        WritePrivateProfileString(QStringLiteral("VOD"), QStringLiteral("DATA"), kVodCatalogue, settings);
        m_app->ReadSettings();
    }

    void TearDown() override { m_vod.reset(); }

    static void Run(CADODatabase* db, const QString& sql, const QVariantList& params = {})
    {
        platform::MessageBoxScript boxes;
        CADORecordset rs(db);
        ASSERT_EQ(rs.Open(sql, params), 1)
            << sql.toStdString() << ": "
            << (boxes.Boxes().empty() ? std::string() : boxes.Boxes().front().text.toStdString());
    }
    CADODatabase* Main() { return g_mainGlobal.GetConnection(); }

    // Puts a guest in a sample room: the room occupied on `bill`, the bill,
    // and its usage row from `start` to `end` in state `usageState`.
    void Occupy(const QString& room, const QString& bill, const QDateTime& start, const QDateTime& end,
                int usageState = 0)
    {
        Run(Main(), QStringLiteral("update tbl_base_bhsz set nbhzt=1, strkdh=? where strbhname=? and nxtlbIndex=1"),
            {bill, room});
        Run(Main(), QStringLiteral("insert into tbl_jz_kdjl (strkdh, dtkdsj, nzdzt, nxtlbIndex) values (?, ?, 0, 1)"),
            {bill, start});
        Run(Main(),
            QStringLiteral("insert into tbl_jz_kdbhsyb (strkdh, nbhIndex, strbhname, dtkssj, dtjssj, nztbz, "
                           "nxtlbIndex) select ?, nbhIndex, strbhname, ?, ?, ?, 1 from tbl_base_bhsz where "
                           "strbhname=? and nxtlbIndex=1"),
            {bill, start, end, usageState, room});
    }

    // The pay-TV database with its table.
    CADODatabase* MakeVod()
    {
        const QString connection = tablor::ConnectionString::Build(QString(), m_desk.Folder(), kVodCatalogue,
                                                                   QString(), QString());
        QString error;
        EXPECT_TRUE(tablor::CreateDatabase(connection, error)) << error.toStdString();
        m_vod = std::make_unique<CADODatabase>();
        EXPECT_EQ(m_vod->Open(connection), 1);
        Run(m_vod.get(), QStringLiteral("create table vjdetail (ID integer primary key, FJH varchar(50), "
                                        "JMMC varchar(100), KSSJ datetime, JF float, ZT int)"));
        return m_vod.get();
    }
    void AddVodRow(const QString& room, const QString& title, const QDateTime& start, double fee, int state = 1)
    {
        Run(m_vod.get(), QStringLiteral("insert into vjdetail (FJH, JMMC, KSSJ, JF, ZT) values (?, ?, ?, ?, ?)"),
            {room, title, start, fee, state});
    }
    // ZT of every vjdetail row, by ID.
    QList<int> VodStates()
    {
        QList<int> states;
        CADORecordset rs(m_vod.get());
        EXPECT_EQ(rs.Open(QStringLiteral("select ZT from vjdetail order by ID")), 1);
        for (; !rs.IsEOF(); rs.MoveNext())
            states << rs.FieldInt(0);
        return states;
    }
    // "room|name|price" of every bill line, by key.
    QStringList Lines()
    {
        QStringList lines;
        CADORecordset rs(Main());
        EXPECT_EQ(rs.Open(QStringLiteral("select * from tbl_jz_bkxfb order by nxfjlsy")), 1);
        for (; !rs.IsEOF(); rs.MoveNext())
            lines << QStringLiteral("%1|%2|%3")
                         .arg(rs.FieldString(QStringLiteral("strbhname")), rs.FieldString(QStringLiteral("strxfxmname")),
                              QString::number(rs.FieldFloat(QStringLiteral("fjg"))));
        return lines;
    }
    int AddMovieType()
    {
        Run(Main(), QStringLiteral("insert into tbl_base_xflx (strxflxName, nxtlbIndex) values ('电影', 1)"));
        CADORecordset rs(Main());
        EXPECT_EQ(rs.Open(QStringLiteral("select max(nxfIndex) from tbl_base_xflx")), 1);
        return rs.FieldInt(0);
    }

    FrontDeskInstallation m_desk;
    CLobbixApp* m_app = nullptr;
    std::unique_ptr<CADODatabase> m_vod;
};

// ---- Rooms due out ---------------------------------------------------------

struct DueOutCase {
    const char* name;
    int roomState;    // nbhzt of the room
    int usageState;   // nztbz of the usage row
    int endSeconds;   // planned end, seconds after now
    bool listed;
};

class DueOutTest : public BoardTimerTest, public ::testing::WithParamInterface<DueOutCase> {};

TEST_P(DueOutTest, ListsGuestsStillInTheirRoomsDueWithinTheWindow)
{
    const DueOutCase& c = GetParam();
    Occupy(QStringLiteral("201"), QStringLiteral("B1"), kNow.addDays(-1), kNow.addSecs(c.endSeconds), c.usageState);
    if (c.roomState != 1)
        Run(Main(), QStringLiteral("update tbl_base_bhsz set nbhzt=? where strbhname='201'"), {c.roomState});

    EXPECT_EQ(ReadRoomsDueOut(*Main(), 1, kNow), c.listed ? QStringLiteral("201;") : QString());
}

INSTANTIATE_TEST_SUITE_P(
    Window, DueOutTest,
    ::testing::Values(DueOutCase{"inRoomEndingInExactlyFiveMinutes", 1, 0, 300, true},
                      DueOutCase{"inRoomEndingInFourteenMinutes59", 1, 0, 899, true},
                      DueOutCase{"inRoomEndingInExactlyFifteenMinutes", 1, 0, 900, false},
                      DueOutCase{"inRoomEndingInFourMinutes59", 1, 0, 299, false},
                      DueOutCase{"inRoomAlreadyOverdue", 1, 0, -60, false},
                      DueOutCase{"guestHasLeftTheRoom", 1, 1, 600, false},
                      DueOutCase{"roomNoLongerOccupied", 0, 0, 600, false}),
    [](const ::testing::TestParamInfo<DueOutCase>& info) { return std::string(info.param.name); });

TEST_F(BoardTimerTest, DueOutListIsRebuiltAtEveryTick)
{
    QDateTime workstation = kNow;
    Occupy(QStringLiteral("101"), QStringLiteral("B1"), kNow.addDays(-1), kNow.addSecs(6 * 60));
    Occupy(QStringLiteral("102"), QStringLiteral("B2"), kNow.addDays(-1), kNow.addSecs(14 * 60));
    Occupy(QStringLiteral("103"), QStringLiteral("B3"), kNow.addDays(-1), kNow.addSecs(20 * 60));
    // The guest of 105 has left the room: its usage row is closed.
    Occupy(QStringLiteral("105"), QStringLiteral("B5"), kNow.addDays(-1), kNow.addSecs(10 * 60), 1);

    BoardTimer timer;
    timer.SetWorkstationClock([&] { return workstation; });
    QSignalSpy spy(&timer, &BoardTimer::DueOutChanged);
    timer.OnTimer();
    EXPECT_EQ(timer.DueOutText(), QStringLiteral("101;102;"));

    workstation = kNow.addSecs(2 * 60); // 101 now ends in 4 minutes, 103 in 18
    timer.OnTimer();
    EXPECT_EQ(timer.DueOutText(), QStringLiteral("102;"));

    workstation = kNow.addSecs(30 * 60);
    timer.OnTimer();
    EXPECT_EQ(timer.DueOutText(), QString());

    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("101;102;"));
    EXPECT_EQ(spy.at(2).at(0).toString(), QString());
}

TEST_F(BoardTimerTest, TimerRunsEveryMinuteOnceStarted)
{
    BoardTimer timer;
    EXPECT_EQ(timer.Timer()->interval(), 60000);
    EXPECT_EQ(timer.Timer()->objectName(), QStringLiteral("10000"));
    EXPECT_FALSE(timer.Timer()->isActive());
    timer.Start();
    EXPECT_TRUE(timer.Timer()->isActive());
}

// ---- Pay-TV charges -------------------------------------------------------

TEST_F(BoardTimerTest, PostsChargesOfOccupiedRoomsAndKeepsTheOthersPending)
{
    const int movies = AddMovieType();
    const QDateTime stayStart = kNow.addSecs(-5 * 3600);
    Occupy(QStringLiteral("101"), QStringLiteral("B1"), stayStart, kNow.addDays(1));
    MakeVod();
    AddVodRow(QStringLiteral("101"), QStringLiteral("星际"), kNow.addSecs(-3600), 12.5);
    AddVodRow(QStringLiteral("101"), QStringLiteral("海洋"), kNow.addSecs(-1800), 8);
    AddVodRow(QStringLiteral("102"), QStringLiteral("空房"), kNow.addSecs(-1800), 9);      // room vacant
    AddVodRow(QStringLiteral("101"), QStringLiteral("旧片"), stayStart, 7);                // not after the stay began
    AddVodRow(QStringLiteral("101"), QStringLiteral("已记"), kNow.addSecs(-600), 6, 0);    // posted before

    BoardTimer timer;
    EXPECT_EQ(timer.VodProvider(), QStringLiteral("SQLite"));
    QSignalSpy pending(&timer, &BoardTimer::PendingVodChanged);
    platform::MessageBoxScript boxes;
    timer.OnTimer();

    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_FALSE(timer.m_bVodBusy);
    EXPECT_EQ(VodStates(), QList<int>({0, 0, 1, 1, 0}));
    EXPECT_EQ(Lines(), QStringList({QStringLiteral("101|电影(星际)|12.5"), QStringLiteral("101|电影(海洋)|8")}));
    ASSERT_EQ(pending.count(), 1);
    EXPECT_EQ(timer.PendingText(),
              QStringLiteral("点播未入账: 102 电影(空房) 2026-05-01 13:30:00 9.00\n"
                             "点播未入账: 101 电影(旧片) 2026-05-01 09:00:00 7.00"));

    // Every column of a posted line.
    CADORecordset rs(Main());
    ASSERT_EQ(rs.Open(QStringLiteral("select * from tbl_jz_bkxfb order by nxfjlsy")), 1);
    ASSERT_FALSE(rs.IsEOF());
    CADORecordset room(Main());
    ASSERT_EQ(room.Open(QStringLiteral("select nbhIndex from tbl_base_bhsz where strbhname='101' and nxtlbIndex=1")),
              1);
    EXPECT_EQ(rs.FieldInt(QStringLiteral("nlxbh")), 0);
    EXPECT_EQ(rs.FieldString(QStringLiteral("strkdh")), QStringLiteral("B1"));
    EXPECT_EQ(rs.FieldInt(QStringLiteral("nbhIndex")), room.FieldInt(0));
    EXPECT_EQ(rs.FieldInt(QStringLiteral("nxfxmIndex")), 0);
    EXPECT_EQ(rs.FieldInt(QStringLiteral("njsIndex")), 0);
    EXPECT_EQ(rs.FieldString(QStringLiteral("strjsbh")), QString());
    EXPECT_EQ(rs.FieldFloat(QStringLiteral("fsm")), 1.0);
    EXPECT_EQ(rs.FieldODT(QStringLiteral("dtjlsj")), kNow.addSecs(-3600));
    EXPECT_EQ(rs.FieldInt(QStringLiteral("nzs")), 0);
    EXPECT_EQ(rs.FieldInt(QStringLiteral("nzhindex")), 1);
    EXPECT_EQ(rs.FieldString(QStringLiteral("strdlzh")), g_mainGlobal.GetSystemUserName(1));
    EXPECT_FALSE(rs.FieldString(QStringLiteral("strdlzh")).isEmpty());
    EXPECT_EQ(rs.FieldString(QStringLiteral("strbz")), QString());
    EXPECT_EQ(rs.FieldInt(QStringLiteral("nxtlbIndex")), 1);
    EXPECT_EQ(rs.FieldString(QStringLiteral("strbmmc")), QStringLiteral("客房部"));
    EXPECT_EQ(rs.FieldInt(QStringLiteral("nybdz")), 0);
    EXPECT_EQ(rs.FieldString(QStringLiteral("strxsbh")), QString());
    EXPECT_EQ(rs.FieldFloat(QStringLiteral("fxstcje")), 0.0);
    EXPECT_EQ(rs.FieldFloat(QStringLiteral("fxfzkl")), 1.0);
    EXPECT_EQ(rs.FieldInt(QStringLiteral("nxfIndex")), movies);
    EXPECT_EQ(rs.FieldInt(QStringLiteral("nbjrzdxf")), 0);

    // A pending charge is tried again at the next tick and posts once its room
    // has a guest whose stay began before it.
    Occupy(QStringLiteral("102"), QStringLiteral("B2"), kNow.addSecs(-7200), kNow.addDays(1));
    timer.OnTimer();
    EXPECT_EQ(VodStates(), QList<int>({0, 0, 0, 1, 0}));
    EXPECT_EQ(Lines().size(), 3);
    ASSERT_EQ(pending.count(), 2);
    EXPECT_EQ(timer.PendingText(), QStringLiteral("点播未入账: 101 电影(旧片) 2026-05-01 09:00:00 7.00"));
}

// The pay-TV system's own server, reached through ODBC: the PostgreSQL
// ODBC driver against the test cluster stands in for FreeTDS and SQL Server.
TEST_F(BoardTimerTest, ImportsFromThePayTvServerThroughOdbc)
{
    const QString server = testsupport::PostgresServer();
    if (server.isEmpty())
        GTEST_SKIP() << "no PostgreSQL test cluster";
    QFile drivers(QStringLiteral("/etc/odbcinst.ini"));
    if (!drivers.open(QIODevice::ReadOnly) || !drivers.readAll().contains("[PostgreSQL Unicode]"))
        GTEST_SKIP() << "the odbc-postgresql driver is not installed";
    const auto cluster = tablor::ConnectionString::Parse(server);
    ASSERT_TRUE(cluster.has_value());
    const QString catalogue = QStringLiteral("paytv_%1").arg(QCoreApplication::applicationPid());
    const QString native = server + QStringLiteral(";Initial Catalog=") + catalogue;
    QString error;
    ASSERT_TRUE(tablor::CreateDatabase(native, error)) << error.toStdString();
    {
        CADODatabase vod;
        ASSERT_EQ(vod.Open(native), 1);
        Run(&vod, QStringLiteral("create table vjdetail (ID serial primary key, FJH varchar(50), JMMC varchar(100), "
                                 "KSSJ timestamp(0), JF double precision, ZT integer)"));
        Run(&vod, QStringLiteral("insert into vjdetail (FJH, JMMC, KSSJ, JF, ZT) values (?, ?, ?, ?, 1), "
                                 "(?, ?, ?, ?, 1)"),
            {QStringLiteral("101"), QStringLiteral("星际"), kNow.addSecs(-3600), 12.5, QStringLiteral("102"),
             QStringLiteral("空房"), kNow.addSecs(-1800), 9.0});

        const QString settings = m_desk.SettingsPath();
        const auto write = [&](const char* key, const QString& value) {
            WritePrivateProfileString(QStringLiteral("VOD"), QLatin1String(key), value, settings);
        };
        write("PROVIDER", QStringLiteral("ODBC"));
        write("DRIVER", QStringLiteral("PostgreSQL Unicode"));
        write("DATASERVER", cluster->Value(QStringLiteral("Data Source")));
        write("DATA", catalogue);
        write("USER", cluster->Value(QStringLiteral("User ID")));
        write("PASSWORD", cluster->Value(QStringLiteral("Password")));
        m_app->ReadSettings();
        Occupy(QStringLiteral("101"), QStringLiteral("B1"), kNow.addSecs(-5 * 3600), kNow.addDays(1));

        platform::MessageBoxScript boxes;
        BoardTimer timer;
        EXPECT_EQ(timer.VodProvider(), QStringLiteral("ODBC"));
        timer.OnTimer();
        EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Boxes().front().text.toStdString();
        EXPECT_EQ(timer.m_nVodFailCount, 0);
        EXPECT_EQ(Lines(), QStringList({QStringLiteral("101|电影(星际)|12.5")}));
        EXPECT_EQ(timer.PendingText(), QStringLiteral("点播未入账: 102 电影(空房) 2026-05-01 13:30:00 9.00"));
        CADORecordset states(&vod);
        ASSERT_EQ(states.Open(QStringLiteral("select ZT from vjdetail order by ID")), 1);
        QList<int> marks;
        for (; !states.IsEOF(); states.MoveNext())
            marks << states.FieldInt(0);
        EXPECT_EQ(marks, QList<int>({0, 1}));
    }
    EXPECT_TRUE(tablor::DropDatabase(native, error)) << error.toStdString();
}

TEST_F(BoardTimerTest, WithoutAMovieTypeTheLineHasNoConsumptionType)
{
    Occupy(QStringLiteral("101"), QStringLiteral("B1"), kNow.addDays(-1), kNow.addDays(1));
    MakeVod();
    AddVodRow(QStringLiteral("101"), QStringLiteral("星际"), kNow.addSecs(-3600), 12.5);

    BoardTimer timer;
    timer.OnTimer();

    CADORecordset rs(Main());
    ASSERT_EQ(rs.Open(QStringLiteral("select nxfIndex from tbl_jz_bkxfb")), 1);
    ASSERT_EQ(rs.GetRecordCount(), 1);
    EXPECT_EQ(rs.FieldInt(0), 0);
    EXPECT_EQ(timer.PendingText(), QString());
}

struct NoImportCase {
    const char* name;
    int vodType;
    int venueKind;
    bool busy;
};

class NoImportTest : public BoardTimerTest, public ::testing::WithParamInterface<NoImportCase> {};

TEST_P(NoImportTest, PayTvTableIsNotRead)
{
    const NoImportCase& c = GetParam();
    Occupy(QStringLiteral("101"), QStringLiteral("B1"), kNow.addDays(-1), kNow.addSecs(600));
    MakeVod();
    AddVodRow(QStringLiteral("101"), QStringLiteral("星际"), kNow.addSecs(-3600), 12.5);
    // A closed pay-TV table: any read of it would fail and show its message.
    Run(m_vod.get(), QStringLiteral("alter table vjdetail rename to vjdetail_closed"));
    m_app->m_nVodType = c.vodType;
    m_app->m_nVenueKind = c.venueKind;

    BoardTimer timer;
    timer.m_bVodBusy = c.busy;
    QSignalSpy dueOut(&timer, &BoardTimer::DueOutChanged);
    platform::MessageBoxScript boxes;
    timer.OnTimer();

    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(dueOut.count(), 1);
    EXPECT_EQ(timer.m_bVodBusy, c.busy);
    EXPECT_TRUE(Lines().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Settings, NoImportTest,
                         ::testing::Values(NoImportCase{"payTvSwitchedOff", 0, 1, false},
                                           NoImportCase{"numbersVenue", 1, 2, false},
                                           NoImportCase{"importStillRunning", 1, 1, true}),
                         [](const ::testing::TestParamInfo<NoImportCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(BoardTimerTest, UnreachablePayTvDatabaseIsReportedAtEveryHundredthFailure)
{
    // No vod.db in the folder.
    BoardTimer timer;
    platform::MessageBoxScript boxes;
    for (int tick = 1; tick < 100; ++tick)
        timer.OnTimer();
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(timer.m_nVodFailCount, 99);

    bool busyDuringMessage = false;
    boxes.SetHandler([&](const platform::RecordedMessageBox&) {
        busyDuringMessage = timer.m_bVodBusy;
        return 0;
    });
    timer.OnTimer();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, QStringLiteral("VOD数据库初始化失败"));
    EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("错误"));
    EXPECT_TRUE(busyDuringMessage);
    EXPECT_EQ(timer.m_nVodFailCount, 0);
    EXPECT_FALSE(timer.m_bVodBusy);

    // A success restarts the count.
    for (int tick = 0; tick < 5; ++tick)
        timer.OnTimer();
    MakeVod();
    timer.OnTimer();
    EXPECT_EQ(timer.m_nVodFailCount, 0);
}

// Breaks each statement of an import in turn: a charge is either posted and
// marked, or not posted and still pending; never marked without its line.
TEST_F(BoardTimerTest, ImportInterruptedAtAnyStatementLosesNoCharge)
{
    Occupy(QStringLiteral("101"), QStringLiteral("B1"), kNow.addDays(-1), kNow.addDays(1));
    MakeVod();
    AddVodRow(QStringLiteral("101"), QStringLiteral("星际"), kNow.addSecs(-3600), 12.5);
    AddVodRow(QStringLiteral("101"), QStringLiteral("海洋"), kNow.addSecs(-1800), 8);

    VodPosting posting;
    posting.mainDatabase = Main();
    posting.venueKind = 1;
    posting.account = 1;
    posting.accountName = QStringLiteral("admin");

    int interruptedPostings = 0;
    for (int n = 1;; ++n) {
        Run(Main(), QStringLiteral("delete from tbl_jz_bkxfb"));
        Run(m_vod.get(), QStringLiteral("update vjdetail set ZT=1"));

        platform::MessageBoxScript boxes;
        tablor::testing::ClearFaults();
        tablor::testing::FailStatement(n);
        const VodImportResult result = ImportVodCharges(*m_vod, posting);
        const bool fired = tablor::testing::StatementsRun() >= n;
        tablor::testing::ClearFaults();

        const QList<int> states = VodStates();
        const QStringList lines = Lines();
        QStringList expected;
        if (states.value(0) == 0)
            expected << QStringLiteral("101|电影(星际)|12.5");
        if (states.value(1) == 0)
            expected << QStringLiteral("101|电影(海洋)|8");
        EXPECT_EQ(lines, expected) << "statement " << n;
        EXPECT_EQ(result.posted, expected.size()) << "statement " << n;
        // A failed read of vjdetail (its message shown) lists nothing; the rows stay pending.
        const qsizetype listed = boxes.Boxes().empty() ? 2 - expected.size() : 0;
        EXPECT_EQ(result.pending.size(), listed) << "statement " << n;
        if (!fired) {
            EXPECT_EQ(result.posted, 2);
            break;
        }
        if (result.posted < 2 && !result.pending.isEmpty() && boxes.Boxes().empty())
            ++interruptedPostings;
        ASSERT_LT(n, 200);
    }
    // Some breaks hit the postings themselves (not the read of vjdetail).
    EXPECT_GT(interruptedPostings, 0);
}

// The row is marked before the line's transaction commits; a failed commit
// puts the mark back, so the charge is not lost with its line.
TEST_F(BoardTimerTest, ImportWhoseLineCommitFailsKeepsTheChargePending)
{
    Occupy(QStringLiteral("101"), QStringLiteral("B1"), kNow.addDays(-1), kNow.addDays(1));
    MakeVod();
    AddVodRow(QStringLiteral("101"), QStringLiteral("星际"), kNow.addSecs(-3600), 12.5);
    VodPosting posting;
    posting.mainDatabase = Main();

    platform::MessageBoxScript boxes;
    tablor::testing::FailCommit(1);
    const VodImportResult result = ImportVodCharges(*m_vod, posting);
    tablor::testing::ClearFaults();

    EXPECT_EQ(result.posted, 0);
    EXPECT_EQ(result.pending.size(), 1);
    EXPECT_EQ(VodStates(), QList<int>({1}));
    EXPECT_TRUE(Lines().isEmpty());
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(BoardTimerTest, PostVodChargeRefusesWhatHasNowhereToGo)
{
    Occupy(QStringLiteral("101"), QStringLiteral("B1"), kNow.addSecs(-3600), kNow.addDays(1));
    Occupy(QStringLiteral("103"), QStringLiteral("B3"), kNow.addSecs(-3600), kNow.addDays(1), 1);
    Run(Main(), QStringLiteral("update tbl_base_bhsz set nbhzt=1, strkdh='NOBILL' where strbhname='102' and "
                               "nxtlbIndex=1"));
    VodPosting posting;
    posting.mainDatabase = Main();

    EXPECT_FALSE(PostVodCharge(posting, QStringLiteral("105"), QStringLiteral("a"), kNow, 1)); // vacant
    EXPECT_FALSE(PostVodCharge(posting, QStringLiteral("102"), QStringLiteral("a"), kNow, 1)); // no bill
    EXPECT_FALSE(PostVodCharge(posting, QStringLiteral("103"), QStringLiteral("a"), kNow, 1)); // guest left
    EXPECT_FALSE(PostVodCharge(posting, QStringLiteral("101"), QStringLiteral("a"), kNow.addSecs(-3600), 1));
    EXPECT_TRUE(Lines().isEmpty());
    EXPECT_TRUE(PostVodCharge(posting, QStringLiteral("101"), QStringLiteral("a"), kNow.addSecs(-3599), 1));
    EXPECT_EQ(Lines(), QStringList({QStringLiteral("101|电影(a)|1")}));
}

} // namespace
