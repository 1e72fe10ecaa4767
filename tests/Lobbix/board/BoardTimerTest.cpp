// The board timer on a temporary installation with the sample venue: the
// rooms due out, and the pay-TV charges imported from a second database.

#include "../FrontDeskInstallation.h"
#include <Installation.h>
#include <PayTvServers.h>
#include <TestSupport.h>

#include <common/AppContext.h>
#include <common/LobbixApp.h>
#include <board/BoardTimer.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/ConnectionString.h>
#include <Tablor/ExactValue.h>
#include <Tablor/FaultInjection.h>
#include <Tablor/ServerClock.h>
#include <Varnik/Global.h>

#include <platform/AbandonedWork.h>
#include <platform/Application.h>
#include <platform/MessageBox.h>
#include <platform/Profile.h>
#include <platform/Reporting.h>

#include <QCoreApplication>
#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>
#include <vector>

namespace {

// Checks board ticks against this fixed instant. Rows go into the main database and the pay-TV
// table at offsets from it, a tick lists the rooms due out and starts the import on a worker, and
// the tests then read back bill lines, marks, log texts and posting records. Expected texts are
// written out as literals that rest on it: a film starting at kNow.addSecs(-1800) is logged as
// 2026-05-01 13:30:00, so moving this instant breaks them.
const QDateTime kNow(QDate(2026, 5, 1), QTime(14, 0, 0));
// Used both for the DATA setting and for the connection string in MakeVod, so the timer and the
// test open the same database file. The two must stay equal, or the import looks for a file the
// test did not create.
const QString kVodCatalogue = QStringLiteral("vod");

// Holds one installation, its settings and the test's own view of the pay-TV database. Occupy and
// AddVodRow lay out the situation, Tick or ImportVodCharges acts on it, and Lines, VodStates,
// PostedRecords and PayTvLog read the result from the databases rather than from the timer.
// Settings written to the file count only after ReadSettings, so a test that changes them calls it
// again before it makes a timer.
class BoardTimerTest : public ::testing::Test {
protected:
    // Fixtures that choose their engine at run time override this and call MakeDesk themselves.
    // Here the engine is SQLite, which has to be available, so a missing one fails the test
    // instead of skipping it.
    void SetUp() override
    {
        MakeDesk(testsupport::Engine::SQLite);
        ASSERT_FALSE(m_skipped);
    }

    // Returns nothing and reports an unavailable engine through m_skipped, leaving m_app null and
    // the settings unwritten. A caller has to look at m_skipped before it touches either.
    void MakeDesk(testsupport::Engine engine)
    {
        if (!m_desk.Make({engine, 1, true}, kNow)) {
            m_skipped = true;
            return;
        }
        m_app = &m_desk.App();
        // The pay-TV database: a second SQLite file beside the installation.
        const QString settings = m_desk.SettingsPath();
        WritePrivateProfileString(QStringLiteral("VOD"), QStringLiteral("VODTYPE"), QStringLiteral("1"), settings);
        WritePrivateProfileString(QStringLiteral("VOD"), QStringLiteral("PROVIDER"), QStringLiteral("SQLite"),
                                  settings);
        WritePrivateProfileString(QStringLiteral("VOD"), QStringLiteral("DATASERVER"), m_desk.Folder(), settings);
        WritePrivateProfileString(QStringLiteral("VOD"), QStringLiteral("DATA"), kVodCatalogue, settings);
        // Has to follow the writes above: the timer takes its pay-TV settings from the
        // application, which picks up the file's new values here.
        m_app->ReadSettings();
    }

    void TearDown() override
    {
        // The test's connection goes before the wait, so that it holds nothing in the pay-TV file
        // while a left-over import is still finishing.
        m_vod.reset();
        // A worker a test gave up on ends once its server went away; none
        // may outlive the test.
        EXPECT_TRUE(platform::WaitForAbandonedWork(120 * 1000)) << "a given-up import still runs";
    }

    // Has to return void, since ASSERT_EQ leaves the function with a bare return. That return ends
    // only this helper, so after a failed statement the calling test is marked failed but runs on.
    static void Run(CADODatabase* db, const QString& sql, const QVariantList& params = {})
    {
        // Catches the message a failing statement would show, so that nothing waits for a click
        // and its text can be added to the failure.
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
        // The room row, the bill and the usage row are tied together by the bill number. All three
        // are needed for a postable charge: the tests get an unpostable one by leaving out the
        // bill, by closing the usage row or by leaving the room vacant.
        Run(Main(), QStringLiteral("update tbl_base_bhsz set nbhzt=1, strkdh=? where strbhname=? and nxtlbIndex=1"),
            {bill, room});
        Run(Main(), QStringLiteral("insert into tbl_jz_kdjl (strkdh, dtkdsj, nzdzt, nxtlbIndex) values (?, ?, 0, 1)"),
            {bill, start});
        // The room's key is taken from the room row by the select, so an unknown room number
        // inserts no usage row and raises no error. The parameters follow the question marks:
        // bill, start, end and state fill the selected columns, and the room comes last, for the
        // condition.
        Run(Main(),
            QStringLiteral("insert into tbl_jz_kdbhsyb (strkdh, nbhIndex, strbhname, dtkssj, dtjssj, nztbz, "
                           "nxtlbIndex) select ?, nbhIndex, strbhname, ?, ?, ?, 1 from tbl_base_bhsz where "
                           "strbhname=? and nxtlbIndex=1"),
            {bill, start, end, usageState, room});
    }

    // The pay-TV database with its table, with or without a key.
    CADODatabase* MakeVod(bool keyed = true)
    {
        // Built from the same folder and catalogue that MakeDesk wrote into section VOD. Until
        // this function runs the file does not exist, which is how other tests get a database that
        // cannot be opened.
        const QString connection = tablor::ConnectionString::Build(QString(), m_desk.Folder(), kVodCatalogue,
                                                                   QString(), QString());
        QString error;
        // EXPECT is used here because the function returns a value, where ASSERT would not
        // compile.
        EXPECT_TRUE(tablor::CreateDatabase(connection, error)) << error.toStdString();
        m_vod = std::make_unique<CADODatabase>();
        EXPECT_EQ(m_vod->Open(connection), 1);
        // Without the ID column two rows can be equal in every value, so an import has no key to
        // tell them apart or to find one of them again. Tests of that case pass false.
        Run(m_vod.get(), keyed ? QStringLiteral("create table vjdetail (ID integer primary key, FJH varchar(50), "
                                                "JMMC varchar(100), KSSJ datetime, JF float, ZT int)")
                               : QStringLiteral("create table vjdetail (FJH varchar(50), JMMC varchar(100), "
                                                "KSSJ datetime, JF float, ZT int)"));
        return m_vod.get();
    }
    // One tick with its import run to the end.
    static void Tick(BoardTimer& timer)
    {
        // The tick returns while the import may still be running on its worker. Waiting for it
        // makes bill lines, marks and the failure count settled when Tick returns. Tests that look
        // at a running import call OnTimer alone.
        timer.OnTimer();
        timer.WaitForImport();
    }
    // The pay-TV lines of the operation log, in order.
    QStringList PayTvLog()
    {
        // The prefix covers both messages about single charges, the marked unpostable ones and the
        // refused fees. Failures to open the pay-TV database begin with VOD and are read by
        // LogLines instead.
        QStringList texts;
        CADORecordset rs(Main());
        EXPECT_EQ(rs.Open(QStringLiteral("select strsj from tbl_system_logm where strsj like ? order by nrzsy"),
                          {QStringLiteral("点播%")}),
                  1);
        for (; !rs.IsEOF(); rs.MoveNext())
            texts << rs.FieldString(0);
        return texts;
    }
    // A record ties a bill line to the pay-TV row it came from, for the time between the commit of
    // the line and the clearing of ZT. Zero therefore means that no posted row is still waiting
    // for its mark, and a positive count means that an import stopped in between.
    int PostedRecords()
    {
        CADORecordset rs(Main());
        EXPECT_EQ(rs.Open(QStringLiteral("select count(*) from tbl_jz_VodPosted")), 1);
        return rs.FieldInt(0);
    }
    // For tests that call ImportVodCharges or PostVodCharge directly, without a timer and on their
    // own thread. It borrows the main global, so that one has to outlive the posting.
    static VodPosting Posting()
    {
        VodPosting posting;
        posting.main = &g_mainGlobal;
        posting.venueKind = 1;
        posting.accountName = QStringLiteral("admin");
        return posting;
    }
    // State 1 is a charge still to be imported and 0 one that is done. The fee is a double here,
    // so tests with null, text or decimal fees write their own insert.
    void AddVodRow(const QString& room, const QString& title, const QDateTime& start, double fee, int state = 1)
    {
        Run(m_vod.get(), QStringLiteral("insert into vjdetail (FJH, JMMC, KSSJ, JF, ZT) values (?, ?, ?, ?, ?)"),
            {room, title, start, fee, state});
    }
    // ZT of every vjdetail row, in the order written.
    QList<int> VodStates()
    {
        QList<int> states;
        // Reads through the test's own connection, so it shows what the import really left in the
        // pay-TV file. The rowid order works for keyless tables too, which have no other column to
        // sort by that tells equal rows apart.
        CADORecordset rs(m_vod.get());
        EXPECT_EQ(rs.Open(QStringLiteral("select ZT from vjdetail order by rowid")), 1);
        for (; !rs.IsEOF(); rs.MoveNext())
            states << rs.FieldInt(0);
        return states;
    }
    // "room|name|price" of every bill line, by key.
    QStringList Lines()
    {
        // The price goes through QString::number with its default six significant digits and
        // without trailing zeros, so 12.50 reads 12.5 and 8.0 reads 8. Tests whose import may post
        // in varying order sort the result before comparing.
        QStringList lines;
        CADORecordset rs(Main());
        EXPECT_EQ(rs.Open(QStringLiteral("select * from tbl_jz_bkxfb order by nxfjlsy")), 1);
        for (; !rs.IsEOF(); rs.MoveNext())
            lines << QStringLiteral("%1|%2|%3")
                         .arg(rs.FieldString(QStringLiteral("strbhname")), rs.FieldString(QStringLiteral("strxfxmname")),
                              QString::number(rs.FieldFloat(QStringLiteral("fjg"))));
        return lines;
    }
    // The highest key is the one just inserted, since nothing else adds types during the test. It
    // is returned so that a test can compare it with nxfIndex of a posted line.
    int AddMovieType()
    {
        Run(Main(), QStringLiteral("insert into tbl_base_xflx (strxflxName, nxtlbIndex) values ('电影', 1)"));
        CADORecordset rs(Main());
        EXPECT_EQ(rs.Open(QStringLiteral("select max(nxfIndex) from tbl_base_xflx")), 1);
        return rs.FieldInt(0);
    }

    FrontDeskInstallation m_desk;
    // Set when the engine is not available. The skip itself is left to SetUp, since GTEST_SKIP in
    // a helper only returns from that helper.
    bool m_skipped = false;
    // Points into m_desk and is not owned. It stays null when MakeDesk found no engine.
    CLobbixApp* m_app = nullptr;
    // The test's own connection, separate from the one an import of the timer opens. It is also
    // passed to ImportVodCharges where a test runs the import directly. It is empty until MakeVod.
    std::unique_ptr<CADODatabase> m_vod;
};

// ---- Rooms due out ---------------------------------------------------------

struct DueOutCase {
    // Becomes part of the test's name, so it must be unique within the suite and hold only
    // letters, digits and underscores.
    const char* name;
    int roomState;    // nbhzt of the room
    int usageState;   // nztbz of the usage row
    int endSeconds;   // planned end, seconds after now
    // Whether the room is expected in the list.
    bool listed;
};

class DueOutTest : public BoardTimerTest, public ::testing::WithParamInterface<DueOutCase> {};

// The window is half open: a planned end from 300 up to but not including 900 seconds away counts.
// An end 899 seconds away is listed, one 900 seconds away is not, and one 60 seconds ago is not
// either.
TEST_P(DueOutTest, ListsGuestsStillInTheirRoomsDueWithinTheWindow)
{
    const DueOutCase& c = GetParam();
    Occupy(QStringLiteral("201"), QStringLiteral("B1"), kNow.addDays(-1), kNow.addSecs(c.endSeconds), c.usageState);
    // Occupy sets the room occupied, so a different room state has to be written after it. The
    // usage row stays open in that case, which shows that the room's own state counts as well.
    if (c.roomState != 1)
        Run(Main(), QStringLiteral("update tbl_base_bhsz set nbhzt=? where strbhname='201'"), {c.roomState});

    // A listed room is its number followed by a semicolon, with the semicolon after the last one
    // too; no room gives an empty text.
    EXPECT_EQ(ReadRoomsDueOut(*Main(), 1, kNow), c.listed ? QStringLiteral("201;") : QString());
}

// The first four cases stand on both sides of the two limits, the rest take away one condition
// each. The last two end in 600 seconds, well inside the window, so only their state can keep them
// off the list.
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
    // The clock given to the timer below captures this variable by reference, so assigning to it
    // moves the time the next tick sees. The variable has to outlive the timer, hence its place
    // before it.
    QDateTime workstation = kNow;
    Occupy(QStringLiteral("101"), QStringLiteral("B1"), kNow.addDays(-1), kNow.addSecs(6 * 60));
    Occupy(QStringLiteral("102"), QStringLiteral("B2"), kNow.addDays(-1), kNow.addSecs(14 * 60));
    Occupy(QStringLiteral("103"), QStringLiteral("B3"), kNow.addDays(-1), kNow.addSecs(20 * 60));
    // The guest of 105 has left the room: its usage row is closed.
    Occupy(QStringLiteral("105"), QStringLiteral("B5"), kNow.addDays(-1), kNow.addSecs(10 * 60), 1);

    // 101 ends in 6 minutes and 102 in 14, both within 5 to 15. 103 ends in 20 and is too far off,
    // and 105 would fit with 10 but its usage row is closed.
    BoardTimer timer;
    timer.SetWorkstationClock([&] { return workstation; });
    QSignalSpy spy(&timer, &BoardTimer::DueOutChanged);
    timer.OnTimer();
    EXPECT_EQ(timer.DueOutText(), QStringLiteral("101;102;"));

    workstation = kNow.addSecs(2 * 60); // 101 now ends in 4 minutes, 103 in 18
    timer.OnTimer();
    EXPECT_EQ(timer.DueOutText(), QStringLiteral("102;"));

    // By now the planned ends at 6, 14 and 20 minutes have all passed, so the list must become
    // empty rather than keep its last content.
    workstation = kNow.addSecs(30 * 60);
    timer.OnTimer();
    EXPECT_EQ(timer.DueOutText(), QString());

    // One signal per tick, the emptied list included, since a display that follows the signal
    // would otherwise go on showing the old rooms.
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("101;102;"));
    EXPECT_EQ(spy.at(2).at(0).toString(), QString());
}

TEST_F(BoardTimerTest, TimerRunsEveryMinuteOnceStarted)
{
    // Making the object starts nothing; that is left to Start. The other tests rely on it: they
    // call OnTimer by hand and no tick of the timer itself comes between.
    BoardTimer timer;
    EXPECT_EQ(timer.Timer()->interval(), 60000);
    EXPECT_EQ(timer.Timer()->objectName(), QStringLiteral("10000"));
    EXPECT_FALSE(timer.Timer()->isActive());
    timer.Start();
    EXPECT_TRUE(timer.Timer()->isActive());
}

// ---- Pay-TV charges -------------------------------------------------------

TEST_F(BoardTimerTest, PostsChargesOfOccupiedRoomsAndMarksAndLogsTheUnpostable)
{
    const int movies = AddMovieType();
    const QDateTime stayStart = kNow.addSecs(-5 * 3600);
    // Puts the stay's begin at 09:00, five hours before now. Films at 13:00 and 13:30 fall after
    // it, and the one at exactly 09:00 does not, since the start has to be later than the stay's.
    Occupy(QStringLiteral("101"), QStringLiteral("B1"), stayStart, kNow.addDays(1));
    // Makes room 103 occupied with a bill number that has no row in tbl_jz_kdjl. It is written
    // directly because Occupy would create the bill along with it.
    Run(Main(), QStringLiteral("update tbl_base_bhsz set nbhzt=1, strkdh='NOBILL' where strbhname='103' and "
                               "nxtlbIndex=1"));
    MakeVod();
    AddVodRow(QStringLiteral("101"), QStringLiteral("星际"), kNow.addSecs(-3600), 12.5);
    AddVodRow(QStringLiteral("101"), QStringLiteral("海洋"), kNow.addSecs(-1800), 8);
    AddVodRow(QStringLiteral("102"), QStringLiteral("空房"), kNow.addSecs(-1800), 9);      // room vacant
    AddVodRow(QStringLiteral("101"), QStringLiteral("旧片"), stayStart, 7);                // not after the stay began
    AddVodRow(QStringLiteral("101"), QStringLiteral("已记"), kNow.addSecs(-600), 6, 0);    // posted before
    AddVodRow(QStringLiteral("103"), QStringLiteral("无单"), kNow.addSecs(-600), 5);       // no bill

    BoardTimer timer;
    EXPECT_EQ(timer.VodProvider(), QStringLiteral("SQLite"));
    QSignalSpy pending(&timer, &BoardTimer::PendingVodChanged);
    platform::MessageBoxScript boxes;
    Tick(timer);

    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_FALSE(timer.m_bVodBusy);
    // All six are 0 for three different reasons: two were posted, three were marked as unpostable,
    // and one was 0 from the start. Only the bill lines and the log below tell them apart.
    EXPECT_EQ(VodStates(), QList<int>({0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Lines(), QStringList({QStringLiteral("101|电影(星际)|12.5"), QStringLiteral("101|电影(海洋)|8")}));
    EXPECT_EQ(PayTvLog(), QStringList({QStringLiteral("点播无法入账，已标记：房间 102 节目 空房 开始 2026-05-01 13:30:00 费用 9"),
                                       QStringLiteral("点播无法入账，已标记：房间 101 节目 旧片 开始 2026-05-01 09:00:00 费用 7"),
                                       QStringLiteral("点播无法入账，已标记：房间 103 节目 无单 开始 2026-05-01 13:50:00 费用 5")}));
    // Unpostable rows are dealt with by the mark and the log entry, so they do not count as
    // pending and no change of the pending list is announced.
    EXPECT_EQ(pending.count(), 0);
    EXPECT_EQ(timer.PendingText(), QString());
    EXPECT_EQ(PostedRecords(), 0);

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
    // The line carries the time the film started, 13:00, not the time of the import.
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
    // The consumption type is looked up by the type added at the top of the test; without such a
    // type the line gets 0.
    EXPECT_EQ(rs.FieldInt(QStringLiteral("nxfIndex")), movies);
    EXPECT_EQ(rs.FieldInt(QStringLiteral("nbjrzdxf")), 0);

    // A marked row is not tried again, even once its room has a guest.
    Occupy(QStringLiteral("102"), QStringLiteral("B2"), kNow.addSecs(-7200), kNow.addDays(1));
    Tick(timer);
    EXPECT_EQ(Lines().size(), 2);
    EXPECT_EQ(PayTvLog().size(), 3);
}

// Fees come from another vendor's system: the amount rules every typed
// amount meets decide whether one is posted.
struct FeeCase {
    const char* name;
    // A variant, so that a case can hold a number, a text that is no number, or null.
    QVariant fee;
};

class BadFeeTest : public BoardTimerTest, public ::testing::WithParamInterface<FeeCase> {};

// A refused fee keeps its row at 1, unlike a charge with nowhere to go, so it is read again at the
// next tick and could be posted once corrected. The timer has to remember what it logged, or the
// log would gain an entry every minute.
TEST_P(BadFeeTest, IsNotPostedStaysPendingAndIsLoggedOnce)
{
    Occupy(QStringLiteral("101"), QStringLiteral("B1"), kNow.addDays(-1), kNow.addDays(1));
    MakeVod();
    // A good charge stands before the bad one and must come through, which shows that a refused
    // fee does not stop or undo the rest of the import.
    AddVodRow(QStringLiteral("101"), QStringLiteral("好片"), kNow.addSecs(-3600), 12.5);
    Run(m_vod.get(), QStringLiteral("insert into vjdetail (FJH, JMMC, KSSJ, JF, ZT) values (?, ?, ?, ?, 1)"),
        {QStringLiteral("101"), QStringLiteral("坏价"), kNow.addSecs(-1800), GetParam().fee});

    BoardTimer timer;
    platform::MessageBoxScript boxes;
    Tick(timer);
    // The second tick meets the bad row again. It may neither post the good charge a second time
    // nor log the bad one again.
    Tick(timer);

    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(Lines(), QStringList({QStringLiteral("101|电影(好片)|12.5")}));
    EXPECT_EQ(VodStates(), QList<int>({0, 1}));
    const QStringList log = PayTvLog();
    ASSERT_EQ(log.size(), 1);
    // Only the beginning is compared, since the text after it depends on the fee.
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("点播费用不符，未入账：房间 101 节目 坏价 开始 2026-05-01 13:30:00")))
        << log[0].toStdString();
    EXPECT_TRUE(timer.PendingText().startsWith(QStringLiteral("点播未入账: 101 电影(坏价) 2026-05-01 13:30:00")));
}

// Besides signs and size, the cases cover the unreadable: text, null and a value finer than a
// hundredth. 12.345 is refused rather than rounded to 12.35 or 12.34.
INSTANTIATE_TEST_SUITE_P(
    Fees, BadFeeTest,
    ::testing::Values(FeeCase{"negative", -5000.0}, FeeCase{"beyondTheAmountLimit", 1000000000000.0},
                      FeeCase{"justBeyondTheLimit", 100000000.0}, FeeCase{"notANumber", QStringLiteral("abc")},
                      FeeCase{"none", QVariant()}, FeeCase{"fractionOfACent", 12.345}),
    [](const ::testing::TestParamInfo<FeeCase>& info) { return std::string(info.param.name); });

TEST_F(BoardTimerTest, TwoIdenticalRowsOfAKeylessTableGiveTwoLines)
{
    Occupy(QStringLiteral("101"), QStringLiteral("B1"), kNow.addDays(-1), kNow.addDays(1));
    // Without a key, the two rows below are the same in everything an import can read. Both are
    // real charges, so the import has to count equal rows and must not take the second for a
    // repeat of the first: 12.5 is billed twice.
    MakeVod(false);
    AddVodRow(QStringLiteral("101"), QStringLiteral("星际"), kNow.addSecs(-3600), 12.5);
    AddVodRow(QStringLiteral("101"), QStringLiteral("星际"), kNow.addSecs(-3600), 12.5);
    AddVodRow(QStringLiteral("101"), QStringLiteral("海洋"), kNow.addSecs(-1800), 8);

    BoardTimer timer;
    platform::MessageBoxScript boxes;
    Tick(timer);
    // Finds the three rows at 0 and must add nothing to the three lines.
    Tick(timer);

    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(Lines(), QStringList({QStringLiteral("101|电影(星际)|12.5"), QStringLiteral("101|电影(星际)|12.5"),
                                    QStringLiteral("101|电影(海洋)|8")}));
    EXPECT_EQ(VodStates(), QList<int>({0, 0, 0}));
    EXPECT_EQ(PostedRecords(), 0);
}

// The process ends after the line is committed and before ZT is cleared
// (here the pay-TV server refuses the change, which leaves the same state):
// the next import finds the record of the line and only clears ZT.
TEST_F(BoardTimerTest, ImportEndingBetweenLineAndMarkPostsNoSecondLine)
{
    Occupy(QStringLiteral("101"), QStringLiteral("B1"), kNow.addDays(-1), kNow.addDays(1));
    MakeVod(false);
    AddVodRow(QStringLiteral("101"), QStringLiteral("星际"), kNow.addSecs(-3600), 12.5);
    AddVodRow(QStringLiteral("101"), QStringLiteral("星际"), kNow.addSecs(-3600), 12.5);
    // Lets the rows be read and refuses an update of them. The import can then post its lines but
    // cannot clear a mark.
    Run(m_vod.get(), QStringLiteral("create trigger vjdetail_frozen before update on vjdetail begin "
                                    "select raise(abort, 'frozen'); end"));

    VodImportResult first;
    {
        // Takes up the reports of the refused updates. The inner scope ends it before the second
        // import, which has a message script of its own.
        platform::ReportCollector reports;
        first = ImportVodCharges(*m_vod, Posting());
    }
    EXPECT_EQ(first.posted, 2);
    EXPECT_EQ(Lines().size(), 2);
    EXPECT_EQ(VodStates(), QList<int>({1, 1}));
    // Two equal rows leave two records, one for each line. With a single record the next import
    // would recover one row and bill the other again.
    EXPECT_EQ(PostedRecords(), 2);

    Run(m_vod.get(), QStringLiteral("drop trigger vjdetail_frozen"));
    platform::MessageBoxScript boxes;
    const VodImportResult second = ImportVodCharges(*m_vod, Posting());
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(second.posted, 0);
    // Both rows are still 1, but each meets a record from the first import. They are counted as
    // recovered and not as posted, their marks are cleared and the records are deleted, so nothing
    // is left to match a later film by mistake.
    EXPECT_EQ(second.recovered, 2);
    EXPECT_EQ(Lines().size(), 2);
    EXPECT_EQ(VodStates(), QList<int>({0, 0}));
    EXPECT_EQ(PostedRecords(), 0);
}

// The pay-TV system's own server, reached through ODBC: the PostgreSQL
// ODBC driver against the test cluster stands in for FreeTDS and SQL
// Server. Every shape of vjdetail, on both engines of the suite's own
// database.
struct OdbcTableCase {
    const char* name;
    bool keyed;
    const char* startType; // KSSJ's type
    bool identical;        // the second row repeats the first
};

bool HasPostgresOdbcDriver()
{
    // An installed driver is known by its section in the driver list. The name searched for is the
    // one PointVodAtCluster writes as DRIVER. If the file is missing or unreadable the answer is
    // false, and the tests are skipped.
    QFile drivers(QStringLiteral("/etc/odbcinst.ini"));
    return drivers.open(QIODevice::ReadOnly) && drivers.readAll().contains("[PostgreSQL Unicode]");
}

bool HasFreeTdsDriver()
{
    QFile drivers(QStringLiteral("/etc/odbcinst.ini"));
    return drivers.open(QIODevice::ReadOnly) && drivers.readAll().contains("[FreeTDS]");
}

// The suite's database on `engine`, the pay-TV database on the test cluster.
class PayTvClusterTest : public BoardTimerTest {
protected:
    // Empty on purpose: the base would set up a SQLite desk before the engine of the case is
    // known. A fixture derived from this one calls SetUpCluster with its own parameter instead.
    void SetUp() override {}
    // A skip in here only leaves this function, so the fixtures call it as the last thing in
    // SetUp. The test body is then not run, but TearDown still is, even if nothing was created.
    void SetUpCluster(testsupport::Engine engine)
    {
        m_server = testsupport::PostgresServer();
        if (m_server.isEmpty())
            GTEST_SKIP() << "no PostgreSQL test cluster";
        if (!HasPostgresOdbcDriver())
            GTEST_SKIP() << "the odbc-postgresql driver is not installed";
        MakeDesk(engine);
        if (m_skipped)
            GTEST_SKIP() << "engine not available";
        // The process number keeps test processes that run at the same time out of each other's
        // database. A catalogue name that is set also tells TearDown that there is something to
        // drop.
        m_catalogue = QStringLiteral("paytv_%1").arg(QCoreApplication::applicationPid());
        m_native = m_server + QStringLiteral(";Initial Catalog=") + m_catalogue;
        QString error;
        // Removes what an earlier run with the same process number may have left. The result is
        // ignored, since usually there is nothing to drop.
        tablor::DropDatabase(m_native, error);
        ASSERT_TRUE(tablor::CreateDatabase(m_native, error)) << error.toStdString();
    }
    void TearDown() override
    {
        // Still empty when setup skipped before a name was chosen, and then nothing may be
        // dropped. Otherwise the test's local connections are closed by now, which matters because
        // PostgreSQL does not normally drop a database that has open sessions.
        if (!m_catalogue.isEmpty()) {
            QString error;
            EXPECT_TRUE(tablor::DropDatabase(m_native, error)) << error.toStdString();
        }
        BoardTimerTest::TearDown();
    }
    // Section VOD naming the cluster through the ODBC driver.
    void PointVodAtCluster()
    {
        // The server address and the login come from the cluster's own connection string, so the
        // ODBC route reaches the same server as m_native does.
        const auto cluster = tablor::ConnectionString::Parse(m_server);
        const QString settings = m_desk.SettingsPath();
        const auto write = [&](const char* key, const QString& value) {
            WritePrivateProfileString(QStringLiteral("VOD"), QLatin1String(key), value, settings);
        };
        write("PROVIDER", QStringLiteral("ODBC"));
        write("DRIVER", QStringLiteral("PostgreSQL Unicode"));
        write("DATASERVER", cluster->Value(QStringLiteral("Data Source")));
        write("DATA", m_catalogue);
        write("USER", cluster->Value(QStringLiteral("User ID")));
        write("PASSWORD", cluster->Value(QStringLiteral("Password")));
        m_app->ReadSettings();
    }
    QStringList States(CADODatabase& vod)
    {
        QStringList states;
        CADORecordset rs(&vod);
        // The start is always written with three decimals and ZT follows it, as in "13:00:00.250
        // 0". A start that an import changed by a fraction would show. Sorting by both values
        // gives a fixed order without a key.
        EXPECT_EQ(rs.Open(QStringLiteral("select to_char(KSSJ, 'HH24:MI:SS.MS') || ' ' || ZT from vjdetail "
                                         "order by KSSJ, ZT")),
                  1);
        for (; !rs.IsEOF(); rs.MoveNext())
            states << rs.FieldString(0);
        return states;
    }

    // The cluster's connection string without a database; empty means there is no cluster.
    QString m_server;
    QString m_catalogue;
    // The same string with the test's database added. Tests use it to reach the tables directly,
    // past the ODBC driver.
    QString m_native;
};

class PayTvOdbcTest : public PayTvClusterTest,
                      public ::testing::WithParamInterface<std::tuple<testsupport::Engine, OdbcTableCase>> {
protected:
    void SetUp() override { SetUpCluster(std::get<0>(GetParam())); }
};

// Two charges for room 101 and one for the vacant 102 go in through the native driver, and the
// import reaches them through ODBC. A row has to be found again by what ODBC returned for it, so a
// start that loses its fraction on the way would leave the mark uncleared and show up here.
TEST_P(PayTvOdbcTest, EveryRowIsPostedOnceAndMarked)
{
    const OdbcTableCase& c = std::get<1>(GetParam());
    CADODatabase vod;
    ASSERT_EQ(vod.Open(m_native), 1);
    Run(&vod, QStringLiteral("create table vjdetail (%1FJH varchar(50), JMMC varchar(100), KSSJ %2, "
                             "JF double precision, ZT integer)")
                  .arg(c.keyed ? QStringLiteral("ID serial primary key, ") : QString(), QLatin1String(c.startType)));
    // Only a column that keeps fractions can tell 13:00:00.250 from 13:00:00.750. For whole
    // seconds the two rows are set half an hour apart instead.
    const bool precise = QLatin1String(c.startType) != QLatin1String("timestamp(0)");
    const QString first = precise ? QStringLiteral("2026-05-01 13:00:00.250") : QStringLiteral("2026-05-01 13:00:00");
    const QString second = c.identical ? first
        : precise                      ? QStringLiteral("2026-05-01 13:00:00.750")
                                       : QStringLiteral("2026-05-01 13:30:00");
    // The cast turns the text into a time for the server. A timestamp(0) column takes the values
    // used with it unchanged, as they have no fraction.
    const QString insert = QStringLiteral("insert into vjdetail (FJH, JMMC, KSSJ, JF, ZT) values "
                                          "(?, ?, cast(? as timestamp(3)), ?, 1)");
    Run(&vod, insert, {QStringLiteral("101"), QStringLiteral("星际"), first, 12.5});
    Run(&vod, insert, {QStringLiteral("101"), QStringLiteral("星际"), second, 12.5});
    Run(&vod, insert, {QStringLiteral("102"), QStringLiteral("空房"), second, 9.0});
    PointVodAtCluster();
    Occupy(QStringLiteral("101"), QStringLiteral("B1"), kNow.addSecs(-5 * 3600), kNow.addDays(1));

    platform::MessageBoxScript boxes;
    BoardTimer timer;
    EXPECT_EQ(timer.VodProvider(), QStringLiteral("ODBC"));
    Tick(timer);
    // Everything is at 0 after the first tick, so this one must add no line. If a mark had not
    // been cleared, it would show as a leftover record or a failure.
    Tick(timer);
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Boxes().front().text.toStdString();
    EXPECT_EQ(timer.m_nVodFailCount, 0);
    EXPECT_EQ(Lines(), QStringList({QStringLiteral("101|电影(星际)|12.5"), QStringLiteral("101|电影(星际)|12.5")}));
    EXPECT_EQ(PostedRecords(), 0);
    EXPECT_EQ(PayTvLog().size(), 1); // the vacant room's row
    EXPECT_EQ(timer.PendingText(), QString());
    // Every row marked, its start as it was.
    const QString t1 = first.mid(11) + (precise ? QString() : QStringLiteral(".000"));
    const QString t2 = second.mid(11) + (precise ? QString() : QStringLiteral(".000"));
    EXPECT_EQ(States(vod), QStringList({t1 + QStringLiteral(" 0"), t2 + QStringLiteral(" 0"),
                                        t2 + QStringLiteral(" 0")}));
}

// Both engines are combined with six table shapes, which makes twelve tests. The engine is that of
// the main database; the pay-TV side is on the cluster in all of them.
INSTANTIATE_TEST_SUITE_P(
    Tables, PayTvOdbcTest,
    ::testing::Combine(::testing::Values(testsupport::Engine::SQLite, testsupport::Engine::PostgreSQL),
                       ::testing::Values(OdbcTableCase{"keyedWholeSeconds", true, "timestamp(0)", false},
                                         OdbcTableCase{"keyedMilliseconds", true, "timestamp(3)", false},
                                         OdbcTableCase{"keylessWholeSeconds", false, "timestamp(0)", false},
                                         OdbcTableCase{"keylessMilliseconds", false, "timestamp(3)", false},
                                         OdbcTableCase{"keylessIdenticalRows", false, "timestamp(3)", true},
                                         OdbcTableCase{"keylessIdenticalWholeSeconds", false, "timestamp(0)", true})),
    [](const auto& info) {
        // Puts the engine before the case name, since the same case runs once for each engine and
        // test names have to be unique.
        return std::string(std::get<0>(info.param) == testsupport::Engine::SQLite ? "sqlite_" : "postgres_")
            + std::get<1>(info.param).name;
    });

// Whatever the fee's type, and a start finer than a millisecond: the row
// is found again by what was read, so a posted charge always has its mark
// cleared and is posted once.
struct FeeTypeCase {
    const char* name;
    bool keyed;
    const char* feeType;
    const char* fee;       // as SQL
    const char* price;     // of the line
    const char* startType; // KSSJ's type
    const char* start;     // as SQL
};

// Found by googletest through the type's namespace. Without it a failing case would be printed as
// raw bytes.
void PrintTo(const FeeTypeCase& c, std::ostream* out)
{
    *out << c.name;
}

class PayTvFeeTypeTest : public PayTvClusterTest,
                         public ::testing::WithParamInterface<std::tuple<testsupport::Engine, FeeTypeCase>> {
protected:
    void SetUp() override { SetUpCluster(std::get<0>(GetParam())); }
};

// Goes wrong if an import compares a fee or a start that it has converted: the update then matches
// no row, the mark stays at 1 and the charge is at risk of being posted again. Two equal rows also
// show that one update does not stand in for both.
TEST_P(PayTvFeeTypeTest, PostedChargeIsMarkedAndPostedOnce)
{
    const FeeTypeCase& c = std::get<1>(GetParam());
    CADODatabase vod;
    ASSERT_EQ(vod.Open(m_native), 1);
    // Test constants, not outside values.
    Run(&vod, QStringLiteral("create table vjdetail (%1FJH varchar(50), JMMC varchar(100), KSSJ %2, JF %3, "
                             "ZT integer)")
                  .arg(c.keyed ? QStringLiteral("ID serial primary key, ") : QString(), QLatin1String(c.startType),
                       QLatin1String(c.feeType)));
    // Two rows alike in everything read, and one with nowhere to go.
    const QString insert = QStringLiteral("insert into vjdetail (FJH, JMMC, KSSJ, JF, ZT) values (?, ?, %1, %2, 1)")
                               .arg(QLatin1String(c.start), QLatin1String(c.fee));
    Run(&vod, insert, {QStringLiteral("101"), QStringLiteral("星际")});
    Run(&vod, insert, {QStringLiteral("101"), QStringLiteral("星际")});
    Run(&vod, insert, {QStringLiteral("102"), QStringLiteral("空房")});
    PointVodAtCluster();
    Occupy(QStringLiteral("101"), QStringLiteral("B1"), kNow.addSecs(-5 * 3600), kNow.addDays(1));

    platform::MessageBoxScript boxes;
    BoardTimer timer;
    Tick(timer);
    Tick(timer);
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Boxes().front().text.toStdString();
    // The line shows the price as the guest is charged, which can be shorter than the stored
    // value: 8.10 reads 8.1.
    const QString line = QStringLiteral("101|电影(星际)|") + QLatin1String(c.price);
    EXPECT_EQ(Lines(), QStringList({line, line}));
    EXPECT_EQ(PostedRecords(), 0);
    EXPECT_EQ(timer.PendingText(), QString());
    CADORecordset rs(&vod);
    // Counts over the whole table, so the row of the vacant room has to be cleared as well as the
    // two that were posted.
    ASSERT_EQ(rs.Open(QStringLiteral("select count(*) from vjdetail where ZT<>0")), 1);
    EXPECT_EQ(rs.FieldInt(0), 0);
}

// The fees are chosen for how they fail to survive a conversion. As a double, 0.1 + 0.2 is
// 0.30000000000000004 while the line says 0.3, and a real 8.1 is not the double 8.1. The start
// ending in .123456 loses its last three digits when read to the millisecond.
INSTANTIATE_TEST_SUITE_P(
    Fees, PayTvFeeTypeTest,
    ::testing::Combine(
        ::testing::Values(testsupport::Engine::SQLite, testsupport::Engine::PostgreSQL),
        ::testing::Values(
            FeeTypeCase{"keylessNumericTwoPlaces", false, "numeric(10,2)", "8.10", "8.1", "timestamp(0)",
                        "timestamp '2026-05-01 13:00:00'"},
            FeeTypeCase{"keyedNumericTwoPlaces", true, "numeric(10,2)", "8.10", "8.1", "timestamp(0)",
                        "timestamp '2026-05-01 13:00:00'"},
            FeeTypeCase{"keylessNumericFourPlaces", false, "numeric(18,4)", "8.1", "8.1", "timestamp(0)",
                        "timestamp '2026-05-01 13:00:00'"},
            FeeTypeCase{"keyedNumericFourPlaces", true, "numeric(18,4)", "8.1", "8.1", "timestamp(0)",
                        "timestamp '2026-05-01 13:00:00'"},
            FeeTypeCase{"keylessReal", false, "real", "8.1", "8.1", "timestamp(0)", "timestamp '2026-05-01 13:00:00'"},
            FeeTypeCase{"keyedReal", true, "real", "8.1", "8.1", "timestamp(0)", "timestamp '2026-05-01 13:00:00'"},
            FeeTypeCase{"keylessDoublePrecision", false, "double precision", "0.1::float8 + 0.2::float8", "0.3",
                        "timestamp(0)", "timestamp '2026-05-01 13:00:00'"},
            FeeTypeCase{"keyedDoublePrecision", true, "double precision", "0.1::float8 + 0.2::float8", "0.3",
                        "timestamp(0)", "timestamp '2026-05-01 13:00:00'"},
            FeeTypeCase{"keylessMicroseconds", false, "numeric(10,2)", "12.50", "12.5", "timestamp(6)",
                        "timestamp '2026-05-01 13:00:00.123456'"})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param) == testsupport::Engine::SQLite ? "sqlite_" : "postgres_")
            + std::get<1>(info.param).name;
    });

// The name of a vjdetail row as earlier versions gave it, from the rows
// `vod` reads now (each column as text, the start to the millisecond).
QStringList EarlierRowNames(CADODatabase& vod)
{
    QStringList names;
    CADORecordset rs(&vod);
    // Takes the rows still to be imported. It has to run while ZT is 1, before an import clears
    // it.
    EXPECT_EQ(rs.Open(QStringLiteral("SELECT * from vjdetail where ZT=1")), 1);
    QStringList columns;
    for (int c = 0; c < rs.FieldCount(); ++c)
        columns << rs.FieldName(c);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        QVariantList texts;
        // The start is passed as a time and the other columns as text. The column name is compared
        // without regard to case because PostgreSQL returns an unquoted KSSJ as kssj.
        for (int c = 0; c < columns.size(); ++c)
            texts << (columns[c].compare(QLatin1String("KSSJ"), Qt::CaseInsensitive) == 0
                          ? QVariant(rs.FieldODT(c))
                          : QVariant(rs.FieldString(c)));
        names << VodRowTextIdentity(columns, texts);
    }
    return names;
}

// What an earlier version left when it could not clear a posted row's
// mark: the line, and a record of the row under that version's name.
void PostAsEarlierVersion(CADODatabase* main, const QString& name, const QDateTime& start, double fee,
                          const VodPosting& posting)
{
    // PostVodCharge writes the line and hands back its key; the record naming the row is added
    // here by hand. The row itself is left at 1, so the next import finds a charge that looks new
    // but has already been billed.
    int line = 0;
    ASSERT_EQ(PostVodCharge(posting, QStringLiteral("101"), QStringLiteral("星际"), start, fee, &line),
              VodChargeOutcome::Posted);
    CADORecordset rs(main);
    // The room and title above are fixed, so the pay-TV row used with this must be for room 101
    // and 星际, or line and row would not belong together.
    ASSERT_EQ(rs.Open(QStringLiteral("insert into tbl_jz_VodPosted (strVodRow, nxfjlsy, dtjlsj) values (?, ?, ?)"),
                      {name, line, start}),
              1);
}

TEST_F(BoardTimerTest, ARecordLeftByAnEarlierVersionIsRecognised)
{
    Occupy(QStringLiteral("101"), QStringLiteral("B1"), kNow.addDays(-1), kNow.addDays(1));
    MakeVod(false);
    AddVodRow(QStringLiteral("101"), QStringLiteral("星际"), kNow.addSecs(-3600), 12.5);
    // Read before anything is posted, from the same row that the import will meet. The name has to
    // be computed from what the connection returns, as the import does it.
    const QStringList names = EarlierRowNames(*m_vod);
    ASSERT_EQ(names.size(), 1);
    PostAsEarlierVersion(Main(), names[0], kNow.addSecs(-3600), 12.5, Posting());

    platform::MessageBoxScript boxes;
    const VodImportResult result = ImportVodCharges(*m_vod, Posting());
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(result.posted, 0);
    // The row has no record under its present name, so it is recovered only if the import also
    // asks for the earlier one. Otherwise it would be posted and a second 12.5 would appear.
    EXPECT_EQ(result.recovered, 1);
    EXPECT_EQ(Lines(), QStringList({QStringLiteral("101|电影(星际)|12.5")}));
    EXPECT_EQ(VodStates(), QList<int>({0}));
    EXPECT_EQ(PostedRecords(), 0);
}

// A name has to separate values that merely look alike, or a record of one row would be taken for
// another and a charge would be lost. It also has to give the same result when the same row is
// read again, or a posted charge would be billed twice.
TEST_F(BoardTimerTest, RowNamesTellKindsApart)
{
    const QStringList columns = {QStringLiteral("FJH"), QStringLiteral("JF"), QStringLiteral("ZT")};
    // Varies fee and state with the room fixed, so a difference between two names can come from
    // those values only.
    const auto name = [&](const QVariant& fee, const QVariant& state = 1) {
        return VodRowIdentity(columns, {QStringLiteral("101"), fee, state});
    };
    const QVariant decimal = QVariant::fromValue(tablor::ExactValue{tablor::ExactValue::Kind::Decimal,
                                                                    QStringLiteral("8.10")});
    EXPECT_EQ(name(decimal), name(decimal, 0)); // ZT is no part of it
    // The decimal texts 8.10 and 8.1 are equal as numbers but give different names, as an exact
    // value keeps the places it was read with.
    EXPECT_NE(name(decimal), name(QVariant::fromValue(tablor::ExactValue{tablor::ExactValue::Kind::Decimal,
                                                                        QStringLiteral("8.1")})));
    EXPECT_NE(name(decimal), name(8.1));
    EXPECT_NE(name(QVariant()), name(QString()));
    // The two doubles differ in their last bits, 0.30000000000000004 against 0.3, and must not
    // fall together through a short text form. Written out in full, the first gives the same
    // double and so the same name.
    EXPECT_NE(name(0.1 + 0.2), name(0.3));
    EXPECT_EQ(name(0.1 + 0.2), name(0.30000000000000004));
    // Never the name an earlier version gave the same values.
    EXPECT_NE(VodRowIdentity(columns, {QStringLiteral("101"), QStringLiteral("8.1"), 1}),
              VodRowTextIdentity(columns, {QStringLiteral("101"), QStringLiteral("8.1"), 1}));
}

// A numeric fee whose mark an earlier version could not clear (8.10 sent
// back as 8.0999...): its record under that version's name is recognised,
// the mark cleared and no second line posted.
class PayTvEarlierRecordTest : public PayTvClusterTest,
                               public ::testing::WithParamInterface<testsupport::Engine> {
protected:
    void SetUp() override { SetUpCluster(GetParam()); }
};

TEST_P(PayTvEarlierRecordTest, NumericFeeIsMarkedWithoutASecondLine)
{
    CADODatabase native;
    ASSERT_EQ(native.Open(m_native), 1);
    Run(&native, QStringLiteral("create table vjdetail (FJH varchar(50), JMMC varchar(100), KSSJ timestamp(0), "
                                "JF numeric(10,2), ZT integer)"));
    const QDateTime start(QDate(2026, 5, 1), QTime(13, 0));
    Run(&native, QStringLiteral("insert into vjdetail (FJH, JMMC, KSSJ, JF, ZT) values (?, ?, ?, 8.10, 1)"),
        {QStringLiteral("101"), QStringLiteral("星际"), start});
    PointVodAtCluster();
    Occupy(QStringLiteral("101"), QStringLiteral("B1"), kNow.addSecs(-5 * 3600), kNow.addDays(1));
    BoardTimer timer;
    CADODatabase vod;
    // Opened from the section, as the timer would do it, rather than through m_native. An earlier
    // name is made of the texts the driver returns, and another driver may write the same fee
    // differently.
    ASSERT_EQ(vod.Open(VodConnectionString(*m_app, timer.VodSection())), 1);
    const QStringList names = EarlierRowNames(vod);
    ASSERT_EQ(names.size(), 1);
    PostAsEarlierVersion(Main(), names[0], start, 8.1, Posting());

    platform::MessageBoxScript boxes;
    // One tick has to recognise the record, clear the mark for a fee stored as 8.10 and delete the
    // record. The line made above stays the only one.
    Tick(timer);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(Lines(), QStringList({QStringLiteral("101|电影(星际)|8.1")}));
    EXPECT_EQ(PostedRecords(), 0);
    CADORecordset rs(&native);
    ASSERT_EQ(rs.Open(QStringLiteral("select ZT from vjdetail")), 1);
    EXPECT_EQ(rs.FieldInt(0), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, PayTvEarlierRecordTest,
                         ::testing::Values(testsupport::Engine::SQLite, testsupport::Engine::PostgreSQL),
                         [](const auto& info) {
                             return std::string(info.param == testsupport::Engine::SQLite ? "sqlite" : "postgres");
                         });

// Runs `stop` (the board going) with a watchdog: should it not return within
// a generous while, `release` frees what holds it and the test fails.
void StopsWhileTheServerStalls(const std::function<void()>& stop, const std::function<void()>& release)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool stopped = false;
    bool released = false;
    // Runs beside the stop and waits up to 60 seconds for it. If stop hangs, this thread alone can
    // still act, and it frees the server so that the test ends with a failure instead of blocking
    // the whole run.
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        // The predicate is looked at before waiting, so a stop that finished before this thread
        // got here is not missed. False means the time ran out with the stop still under way.
        if (!changed.wait_for(lock, std::chrono::seconds(60), [&] { return stopped; })) {
            released = true;
            // Release may take a while, and the stopping thread needs the mutex as soon as it is
            // freed, so the lock is not held across the call.
            lock.unlock();
            release();
        }
    });
    stop();
    {
        std::lock_guard lock(mutex);
        stopped = true;
    }
    changed.notify_all();
    // After the join no other thread can touch released, so it is read without the mutex.
    watchdog.join();
    EXPECT_FALSE(released) << "the stop waited for the pay-TV server";
}

// Waits until a session of the pay-TV database waits on a lock; false when
// none does within a generous while.
bool ImportWaitsOnALock(CADODatabase& watcher)
{
    // 1200 attempts with 50 milliseconds between them give about a minute. A query that fails
    // counts as no waiting session, and the next attempt follows.
    for (int attempt = 0; attempt < 1200; ++attempt) {
        CADORecordset rs(&watcher);
        if (rs.Open(QStringLiteral("select count(*) from pg_stat_activity where datname=current_database() and "
                                   "wait_event_type='Lock'"))
            && rs.FieldInt(0) > 0)
            return true;
        QThread::msleep(50);
    }
    return false;
}

// The pay-TV server holds the rows the import marks (another session has
// them locked): closing the desk stops the import at once, and the next
// import posts every row exactly once.
class PayTvStallTest : public PayTvClusterTest,
                       public ::testing::WithParamInterface<std::tuple<testsupport::Engine, bool>> {
protected:
    void SetUp() override { SetUpCluster(std::get<0>(GetParam())); }
};

TEST_P(PayTvStallTest, ClosingTheDeskDoesNotWaitForTheServer)
{
    const bool keyed = std::get<1>(GetParam());
    CADODatabase native;
    ASSERT_EQ(native.Open(m_native), 1);
    Run(&native, QStringLiteral("create table vjdetail (%1FJH varchar(50), JMMC varchar(100), KSSJ timestamp(0), "
                                "JF double precision, ZT integer)")
                     .arg(keyed ? QStringLiteral("ID serial primary key, ") : QString()));
    for (int row = 0; row < 3; ++row)
        Run(&native, QStringLiteral("insert into vjdetail (FJH, JMMC, KSSJ, JF, ZT) values (?, ?, ?, ?, 1)"),
            {QStringLiteral("101"), QStringLiteral("片%1").arg(row), kNow.addSecs(-3600 + row * 60), 5.0 + row});
    PointVodAtCluster();
    Occupy(QStringLiteral("101"), QStringLiteral("B1"), kNow.addSecs(-5 * 3600), kNow.addDays(1));

    CADODatabase locker;
    ASSERT_EQ(locker.Open(m_native), 1);
    // The row locks last as long as the transaction, so it stays open until the timer is gone.
    // Plain reads still pass in PostgreSQL: the import can read its charges and gets stuck only
    // when it changes one.
    locker.BeginTrans();
    CADORecordset held(&locker);
    ASSERT_EQ(held.Open(QStringLiteral("select * from vjdetail for update")), 1);

    auto timer = std::make_unique<BoardTimer>();
    timer->OnTimer();
    // Waits until the import really hangs on the lock; a stop before that would prove nothing. The
    // result is checked only after the stop, so the timer is ended under the watchdog even when
    // the wait failed.
    const bool waits = ImportWaitsOnALock(native);
    StopsWhileTheServerStalls([&] { timer.reset(); }, [&] { locker.RollbackTrans(); });
    ASSERT_TRUE(waits);
    // Frees the rows for the next timer, whose import would otherwise be stuck on the same locks.
    locker.RollbackTrans();
    locker.Close();

    platform::MessageBoxScript boxes;
    BoardTimer next;
    Tick(next);
    Tick(next);
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Boxes().front().text.toStdString();
    QStringList lines = Lines();
    // The stopped import may have posted some lines already, so the order of the keys is open. The
    // set is not: prices 5, 6 and 7, once each.
    lines.sort();
    EXPECT_EQ(lines, QStringList({QStringLiteral("101|电影(片0)|5"), QStringLiteral("101|电影(片1)|6"),
                                  QStringLiteral("101|电影(片2)|7")}));
    EXPECT_EQ(PostedRecords(), 0);
    CADORecordset rs(&native);
    ASSERT_EQ(rs.Open(QStringLiteral("select count(*) from vjdetail where ZT<>0")), 1);
    EXPECT_EQ(rs.FieldInt(0), 0);
}

// Keyed and keyless tables are both tried, on both engines of the main database, four tests in
// all.
INSTANTIATE_TEST_SUITE_P(Tables, PayTvStallTest,
                         ::testing::Combine(::testing::Values(testsupport::Engine::SQLite,
                                                              testsupport::Engine::PostgreSQL),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == testsupport::Engine::SQLite ? "sqlite_"
                                                                                                     : "postgres_")
                                 + (std::get<1>(info.param) ? "keyed" : "keyless");
                         });

// Lines of the operation log that begin with `prefix`, in order.
QStringList LogLines(CADODatabase* main, const QString& prefix)
{
    QStringList texts;
    CADORecordset rs(main);
    EXPECT_EQ(rs.Open(QStringLiteral("select strsj from tbl_system_logm order by nrzsy")), 1);
    // Compares the beginning in code, so a percent sign or underscore in a prefix has no special
    // meaning as it would in a like condition.
    for (; !rs.IsEOF(); rs.MoveNext())
        if (rs.FieldString(0).startsWith(prefix))
            texts << rs.FieldString(0);
    return texts;
}

TEST_F(BoardTimerTest, EachReasonThePayTvDatabaseCannotBeOpenedIsLoggedOnce)
{
    // No vod.db in the folder.
    BoardTimer timer;
    platform::MessageBoxScript boxes;
    // Three failures with the same reason give one entry. The log is checked below to hold more
    // than the prefix, so the reason itself is there.
    for (int tick = 0; tick < 3; ++tick)
        Tick(timer);
    const QString prefix = QStringLiteral("VOD数据库连接失败：");
    QStringList log = LogLines(Main(), prefix);
    ASSERT_EQ(log.size(), 1);
    EXPECT_GT(log[0].size(), prefix.size());

    // A password the driver cannot be given: refused, the reason names the
    // key and never the value.
    const QString settings = m_desk.SettingsPath();
    WritePrivateProfileString(QStringLiteral("VOD"), QStringLiteral("PROVIDER"), QStringLiteral("ODBC"), settings);
    WritePrivateProfileString(QStringLiteral("VOD"), QStringLiteral("DRIVER"), QStringLiteral("FreeTDS"), settings);
    WritePrivateProfileString(QStringLiteral("VOD"), QStringLiteral("DATASERVER"), QStringLiteral("127.0.0.1,1"),
                              settings);
    // The closing brace is what makes this password refusable: ODBC uses braces to quote a value.
    // The unusual text also makes it easy to see whether it slipped into the log.
    WritePrivateProfileString(QStringLiteral("VOD"), QStringLiteral("PASSWORD"), QStringLiteral("s3}cr3t"), settings);
    m_app->ReadSettings();
    // This timer was made under the earlier settings and has its own provider and driver. Both are
    // changed here in addition to the file, so that the next tick tries the new route.
    timer.SetVodProvider(QStringLiteral("ODBC"));
    timer.SetVodDriver(QStringLiteral("FreeTDS"));
    for (int tick = 0; tick < 3; ++tick)
        Tick(timer);
    log = LogLines(Main(), prefix);
    // A different reason is logged although a failure came just before it, and again only once for
    // three ticks.
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[1].contains(QStringLiteral("PWD"))) << log[1].toStdString();
    EXPECT_FALSE(log[1].contains(QStringLiteral("s3}cr3t"))) << log[1].toStdString();
    // The failure count goes on over both reasons, three and three, as it counts attempts and not
    // log entries.
    EXPECT_EQ(timer.m_nVodFailCount, 6);
    EXPECT_TRUE(boxes.Boxes().empty());
}

class PayTvRefusedLoginTest : public PayTvClusterTest, public ::testing::WithParamInterface<testsupport::Engine> {
protected:
    void SetUp() override { SetUpCluster(GetParam()); }
};

// The driver's own reason, once; its mention of a short password would
// give it away, so the log holds the driver's state instead.
TEST_P(PayTvRefusedLoginTest, ReasonIsLoggedOnceWithoutThePassword)
{
    PointVodAtCluster();
    // A single letter turns up in almost any driver message. Cutting out its occurrences would
    // show what the password is, so the whole message has to be withheld.
    WritePrivateProfileString(QStringLiteral("VOD"), QStringLiteral("PASSWORD"), QStringLiteral("e"),
                              m_desk.SettingsPath());
    m_app->ReadSettings();
    platform::MessageBoxScript boxes;
    BoardTimer timer;
    Tick(timer);
    Tick(timer);
    const QStringList log = LogLines(Main(), QStringLiteral("VOD数据库连接失败："));
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains(QStringLiteral("the driver's message is not shown"))) << log[0].toStdString();
    // Both attempts count as failures although only the first was logged.
    EXPECT_EQ(timer.m_nVodFailCount, 2);
    EXPECT_TRUE(boxes.Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Engines, PayTvRefusedLoginTest,
                         ::testing::Values(testsupport::Engine::SQLite, testsupport::Engine::PostgreSQL),
                         [](const auto& info) {
                             return std::string(info.param == testsupport::Engine::SQLite ? "sqlite" : "postgres");
                         });

// Section VOD on PostgreSQL takes SSLMODE and SSLROOTCERT as every other
// connection of the suite does: asked for verify-full, the test cluster,
// which has no TLS, is refused rather than reached in plain text; without
// the demand the charges come in.
class PayTvTlsTest : public PayTvClusterTest, public ::testing::WithParamInterface<testsupport::Engine> {
protected:
    void SetUp() override { SetUpCluster(GetParam()); }
};

TEST_P(PayTvTlsTest, TakesTheTlsSettingsOfItsSection)
{
    CADODatabase native;
    ASSERT_EQ(native.Open(m_native), 1);
    Run(&native, QStringLiteral("create table vjdetail (ID serial primary key, FJH varchar(50), JMMC varchar(100), "
                                "KSSJ timestamp(0), JF double precision, ZT integer)"));
    Run(&native, QStringLiteral("insert into vjdetail (FJH, JMMC, KSSJ, JF, ZT) values (?, ?, ?, 12.5, 1)"),
        {QStringLiteral("101"), QStringLiteral("星际"), kNow.addSecs(-3600)});
    Occupy(QStringLiteral("101"), QStringLiteral("B1"), kNow.addDays(-1), kNow.addDays(1));
    const auto cluster = tablor::ConnectionString::Parse(m_server);
    const QString rootCertificate = m_desk.Folder() + QStringLiteral("/root.crt");
    tablor::DatabaseSettings section;
    section.provider = QStringLiteral("PostgreSQL");
    section.server = cluster->Value(QStringLiteral("Data Source"));
    section.database = m_catalogue;
    section.user = cluster->Value(QStringLiteral("User ID"));
    section.password = cluster->Value(QStringLiteral("Password"));
    // Demands an encrypted connection with a checked certificate. The certificate file named here
    // is not created, and the refusal looked for below comes from the missing TLS on the server.
    section.sslMode = QStringLiteral("verify-full");
    section.sslRootCert = rootCertificate;
    ASSERT_TRUE(section.Write(m_desk.SettingsPath(), QStringLiteral("VOD")));
    m_app->ReadSettings();

    platform::MessageBoxScript boxes;
    {
        // The scope ends this timer before the section is rewritten. The second part then starts
        // with a new one that takes the changed settings.
        BoardTimer timer;
        const auto connection = tablor::ConnectionString::Parse(VodConnectionString(*m_app, timer.VodSection()));
        ASSERT_TRUE(connection.has_value());
        // Checks that both settings arrive in the connection string, so that a refusal further on
        // can be put down to them.
        EXPECT_EQ(connection->Value(QStringLiteral("SSL Mode")), QStringLiteral("verify-full"));
        EXPECT_EQ(connection->Value(QStringLiteral("Root Certificate")), rootCertificate);
        Tick(timer);
        EXPECT_EQ(timer.m_nVodFailCount, 1);
    }
    const QStringList log = LogLines(Main(), QStringLiteral("VOD数据库连接失败："));
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains(QStringLiteral("SSL was required"))) << log[0].toStdString();
    // The refused connection must not have fallen back to plain text; a line here would mean that
    // the charge had been read after all.
    EXPECT_TRUE(Lines().isEmpty());

    section.sslMode = QStringLiteral("disable");
    section.sslRootCert.clear();
    ASSERT_TRUE(section.Write(m_desk.SettingsPath(), QStringLiteral("VOD")));
    BoardTimer timer;
    Tick(timer);
    EXPECT_EQ(Lines(), QStringList({QStringLiteral("101|电影(星际)|12.5")}));
    EXPECT_TRUE(boxes.Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Engines, PayTvTlsTest,
                         ::testing::Values(testsupport::Engine::SQLite, testsupport::Engine::PostgreSQL),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

// A pay-TV server that goes silent once the import's statement is sent,
// with the connection left open: the PostgreSQL driver through a relay to
// the test cluster, FreeTDS with a server that takes its login. No cancel
// makes such a call return.
class PayTvSilentServerTest : public PayTvClusterTest {
protected:
    // Two pending charges of room 101 on the cluster, the guest in the room.
    void MakeCharges()
    {
        CADODatabase native;
        ASSERT_EQ(native.Open(m_native), 1);
        // Made without a key, so a row whose import was cut off can be recognised only by its
        // values. The two charges differ in title, start and price, 5 and 6.
        Run(&native, QStringLiteral("create table vjdetail (FJH varchar(50), JMMC varchar(100), KSSJ timestamp(0), "
                                    "JF double precision, ZT integer)"));
        for (int row = 0; row < 2; ++row)
            Run(&native, QStringLiteral("insert into vjdetail (FJH, JMMC, KSSJ, JF, ZT) values (?, ?, ?, ?, 1)"),
                {QStringLiteral("101"), QStringLiteral("片%1").arg(row), kNow.addSecs(-3600 + row * 60), 5.0 + row});
        Occupy(QStringLiteral("101"), QStringLiteral("B1"), kNow.addSecs(-5 * 3600), kNow.addDays(1));
    }
    int ClusterPort() const
    {
        // The data source has the form host:port, and section with index 1 takes what follows the
        // colon: for a source ending in :5432 it gives 5432.
        return tablor::ConnectionString::Parse(m_server)->Value(QStringLiteral("Data Source")).section(QLatin1Char(':'), 1)
            .toInt();
    }
    // Section VOD naming the cluster through the relay on `port`.
    void PointVodAtRelay(int port)
    {
        // Writes the complete section first, then replaces only the address. Driver, database and
        // login stay those of the cluster, to which the relay passes the traffic on.
        PointVodAtCluster();
        WritePrivateProfileString(QStringLiteral("VOD"), QStringLiteral("DATASERVER"),
                                  QStringLiteral("127.0.0.1:%1").arg(port), m_desk.SettingsPath());
        m_app->ReadSettings();
    }
    // Section VOD as the pay-TV settings write it, naming the SQL Server on `port`.
    void PointVodAtSqlServer(int port)
    {
        const QString settings = m_desk.SettingsPath();
        // Removes the provider entry, since the pay-TV settings write the section without one. The
        // SQL Server form of the address has a comma before the port, unlike the colon used for
        // PostgreSQL.
        WritePrivateProfileString(QStringLiteral("VOD"), QStringLiteral("PROVIDER"), std::nullopt, settings);
        WritePrivateProfileString(QStringLiteral("VOD"), QStringLiteral("DATASERVER"),
                                  QStringLiteral("127.0.0.1,%1").arg(port), settings);
        WritePrivateProfileString(QStringLiteral("VOD"), QStringLiteral("USER"), QStringLiteral("paytv"), settings);
        WritePrivateProfileString(QStringLiteral("VOD"), QStringLiteral("PASSWORD"), QStringLiteral("secret"),
                                  settings);
        m_app->ReadSettings();
    }
    // Every charge has one line and its mark, and no record is left.
    void ExpectEachChargePostedOnce()
    {
        // Compared in sorted order, as it is open which of several imports posted which line
        // first.
        QStringList lines = Lines();
        lines.sort();
        EXPECT_EQ(lines, QStringList({QStringLiteral("101|电影(片0)|5"), QStringLiteral("101|电影(片1)|6")}));
        EXPECT_EQ(PostedRecords(), 0);
        CADODatabase native;
        ASSERT_EQ(native.Open(m_native), 1);
        CADORecordset rs(&native);
        ASSERT_EQ(rs.Open(QStringLiteral("select count(*) from vjdetail where ZT<>0")), 1);
        EXPECT_EQ(rs.FieldInt(0), 0);
    }
};

class PayTvStalledImportTest : public PayTvSilentServerTest,
                               public ::testing::WithParamInterface<testsupport::Engine> {
protected:
    void SetUp() override { SetUpCluster(GetParam()); }
};

// An import stalled past its statement time is given up at a later tick,
// which imports anew: each charge once.
TEST_P(PayTvStalledImportTest, IsGivenUpAndALaterTickImports)
{
    MakeCharges();
    // Passes traffic to the cluster until a statement naming vjdetail goes by, then holds that
    // connection silent. The last argument limits this to one connection, so the import that
    // follows gets through by the same relay.
    testsupport::SilentAfterRelay relay(ClusterPort(), QByteArray("vjdetail"), 1);
    ASSERT_TRUE(relay.Listen());
    PointVodAtRelay(relay.Port());

    platform::MessageBoxScript boxes;
    BoardTimer timer;
    // With a limit of zero an import that is still running at the next tick already counts as
    // stalled, so the test need not wait for a real limit.
    timer.SetImportStallLimit(std::chrono::milliseconds(0));
    timer.OnTimer();
    // Without this the second tick could come before the first import has sent its statement, and
    // the relay would silence the wrong one.
    ASSERT_TRUE(relay.WaitUntilSilent(1, 60 * 1000));
    EXPECT_TRUE(timer.m_bVodBusy);

    // This tick gives the stuck import up, starts another and waits for that one. Had the first
    // kept its claim on the rows, nothing would be posted here.
    Tick(timer);
    EXPECT_EQ(timer.ImportsGivenUp(), 1);
    // Giving up means letting go, not ending: the first worker still sits in its driver call. It
    // therefore must not be able to post later what the second import has done.
    EXPECT_TRUE(timer.GivenUpImportRunning());
    ExpectEachChargePostedOnce();
    Tick(timer);
    ExpectEachChargePostedOnce();
    EXPECT_EQ(timer.m_nVodFailCount, 0);
    EXPECT_FALSE(timer.m_bVodBusy);
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Boxes().front().text.toStdString();
    // Drops the held connection so that the abandoned worker's call returns. TearDown waits for
    // that worker and would fail if it were still stuck.
    relay.Close();
}

INSTANTIATE_TEST_SUITE_P(Engines, PayTvStalledImportTest,
                         ::testing::Values(testsupport::Engine::SQLite, testsupport::Engine::PostgreSQL),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

class PayTvSilentEndTest : public PayTvSilentServerTest,
                           public ::testing::WithParamInterface<std::tuple<bool, testsupport::Engine>> {
protected:
    void SetUp() override { SetUpCluster(std::get<1>(GetParam())); }
};

// The desk's end while imports wait on a silent server: it returns without
// waiting for them (a wait would last until the server answers, which it
// never does here), and they end by themselves once the server is gone.
// Meanwhile a later tick gave the first up and started another, and the
// tick after waited for that one, since the first still waits.
TEST_P(PayTvSilentEndTest, EndsWithoutWaitingForTheServer)
{
    const bool freeTds = std::get<0>(GetParam());
    if (freeTds && !HasFreeTdsDriver())
        GTEST_SKIP() << "the FreeTDS driver is not installed";
    MakeCharges();
    std::unique_ptr<testsupport::LoopbackServer> server;
    // Both kinds are used through the common base from here on. The relay is told to silence two
    // connections, since two imports are to get stuck in this test.
    if (freeTds)
        server = std::make_unique<testsupport::SilentTdsServer>(QStringLiteral("vjdetail"));
    else
        server = std::make_unique<testsupport::SilentAfterRelay>(ClusterPort(), QByteArray("vjdetail"), 2);
    ASSERT_TRUE(server->Listen());
    if (freeTds)
        PointVodAtSqlServer(server->Port());
    else
        PointVodAtRelay(server->Port());

    platform::MessageBoxScript boxes;
    auto timer = std::make_unique<BoardTimer>();
    timer->SetImportStallLimit(std::chrono::milliseconds(0));
    timer->OnTimer();
    ASSERT_TRUE(server->WaitUntilSilent(1, 60 * 1000));
    // With the zero limit this tick gives the first import up and starts a second, which gets
    // stuck in the same way.
    timer->OnTimer();
    ASSERT_TRUE(server->WaitUntilSilent(2, 60 * 1000));
    EXPECT_EQ(timer->ImportsGivenUp(), 1);
    // Although the second import is stalled too, the count stays at 1. At most one given-up import
    // may be left running, or a silent server would collect another stuck worker every minute.
    timer->OnTimer();
    EXPECT_EQ(timer->ImportsGivenUp(), 1);
    EXPECT_TRUE(timer->m_bVodBusy);

    StopsWhileTheServerStalls([&] { timer.reset(); }, [&] { server->Close(); });
    // The stop returned while at least one worker was still in its call, so it cannot have waited
    // for it.
    EXPECT_GE(platform::AbandonedWorkLeft(), 1); // let go, not joined

    // Closing the server makes the stuck calls return, and the workers are waited for before the
    // next import, so that none of them is still at work beside it.
    server->Close();
    ASSERT_TRUE(platform::WaitForAbandonedWork(120 * 1000));
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Boxes().front().text.toStdString();
    // What the stops left is finished by the next import, as after a crash.
    PointVodAtCluster();
    BoardTimer next;
    Tick(next);
    ExpectEachChargePostedOnce();
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, PayTvSilentEndTest,
    ::testing::Combine(::testing::Bool(),
                       ::testing::Values(testsupport::Engine::SQLite, testsupport::Engine::PostgreSQL)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param) ? "freeTds_" : "postgres_") + testsupport::EngineName(std::get<1>(info.param));
    });

// An empty DATASERVER, the setting's default, is the pay-TV server on this
// computer: the section as the pay-TV settings write it (no PROVIDER)
// reaches the SQL Server at 127.0.0.1, port 1433. Nothing is refused.
TEST_F(BoardTimerTest, EmptyServerIsThePayTvServerOnThisComputer)
{
    if (!HasFreeTdsDriver())
        GTEST_SKIP() << "the FreeTDS driver is not installed";
    // The text given is one that no statement of the import contains, so this server answers
    // throughout and does not go silent.
    testsupport::SilentTdsServer server(QStringLiteral("never sent"));
    // The port has to be the standard one, since the setting names none. If another program holds
    // it the test cannot be run, which is not a failure.
    if (!server.Listen(1433))
        GTEST_SKIP() << "port 1433 of 127.0.0.1 is taken";
    const QString settings = m_desk.SettingsPath();
    WritePrivateProfileString(QStringLiteral("VOD"), QStringLiteral("PROVIDER"), std::nullopt, settings);
    WritePrivateProfileString(QStringLiteral("VOD"), QStringLiteral("DATASERVER"), QString(), settings);
    WritePrivateProfileString(QStringLiteral("VOD"), QStringLiteral("USER"), QStringLiteral("paytv"), settings);
    WritePrivateProfileString(QStringLiteral("VOD"), QStringLiteral("PASSWORD"), QStringLiteral("secret"), settings);
    m_app->ReadSettings();

    BoardTimer timer;
    platform::MessageBoxScript boxes;
    Tick(timer);
    Tick(timer);
    // One login for each tick shows that the server on this computer was really reached. Without
    // this check, a tick that skipped the import would pass as well.
    EXPECT_EQ(server.Logins(), 2);
    EXPECT_EQ(timer.m_nVodFailCount, 0);
    EXPECT_FALSE(timer.m_bVodBusy);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_TRUE(LogLines(Main(), QStringLiteral("VOD")).isEmpty());
}

TEST_F(BoardTimerTest, WithoutAMovieTypeTheLineHasNoConsumptionType)
{
    Occupy(QStringLiteral("101"), QStringLiteral("B1"), kNow.addDays(-1), kNow.addDays(1));
    MakeVod();
    AddVodRow(QStringLiteral("101"), QStringLiteral("星际"), kNow.addSecs(-3600), 12.5);

    BoardTimer timer;
    Tick(timer);

    CADORecordset rs(Main());
    ASSERT_EQ(rs.Open(QStringLiteral("select nxfIndex from tbl_jz_bkxfb")), 1);
    ASSERT_EQ(rs.GetRecordCount(), 1);
    // A missing type does not hold up the charge: the line is posted with 0 in its place and
    // nothing is left pending.
    EXPECT_EQ(rs.FieldInt(0), 0);
    EXPECT_EQ(timer.PendingText(), QString());
}

struct NoImportCase {
    const char* name;
    int vodType;
    // The two expectations in the cases differ only by this: with 1 an import may run, with 2 it
    // does not.
    int venueKind;
    bool busy;
};

class NoImportTest : public BoardTimerTest, public ::testing::WithParamInterface<NoImportCase> {};

TEST_P(NoImportTest, PayTvTableIsNotRead)
{
    const NoImportCase& c = GetParam();
    // Due in 600 seconds, so the room belongs on the list. The due-out part of a tick has to work
    // even where no import is started.
    Occupy(QStringLiteral("101"), QStringLiteral("B1"), kNow.addDays(-1), kNow.addSecs(600));
    MakeVod();
    AddVodRow(QStringLiteral("101"), QStringLiteral("星际"), kNow.addSecs(-3600), 12.5);
    // A closed pay-TV table: any read of it would fail and show its message.
    Run(m_vod.get(), QStringLiteral("alter table vjdetail rename to vjdetail_closed"));
    m_app->m_nVodType = c.vodType;
    m_app->m_nVenueKind = c.venueKind;

    BoardTimer timer;
    // Set by hand, as if an import were under way. The tick must leave the flag alone, since
    // clearing it belongs to the import that set it.
    timer.m_bVodBusy = c.busy;
    QSignalSpy dueOut(&timer, &BoardTimer::DueOutChanged);
    platform::MessageBoxScript boxes;
    timer.OnTimer();
    // Asked before waiting: no worker may have been started at all. The wait that follows then
    // returns without anything to wait for.
    EXPECT_FALSE(timer.ImportRunning());
    timer.WaitForImport();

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
    // One tick short of the hundredth. At one tick a minute, a server that is down brings up a
    // message about every hour and forty minutes instead of every minute.
    for (int tick = 1; tick < 100; ++tick)
        Tick(timer);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(timer.m_nVodFailCount, 99);

    bool busyDuringMessage = false;
    // Runs while the message is open. The busy flag has to be set at that moment, because timer
    // events go on behind an open message and a tick could otherwise start another import.
    boxes.SetHandler([&](const platform::RecordedMessageBox&) {
        busyDuringMessage = timer.m_bVodBusy;
        return 0;
    });
    Tick(timer);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, QStringLiteral("VOD数据库初始化失败"));
    EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("错误"));
    EXPECT_TRUE(busyDuringMessage);
    // Reaching one hundred starts the count over, so the next message would take another hundred
    // failures.
    EXPECT_EQ(timer.m_nVodFailCount, 0);
    EXPECT_FALSE(timer.m_bVodBusy);

    // A success restarts the count.
    for (int tick = 0; tick < 5; ++tick)
        Tick(timer);
    MakeVod();
    Tick(timer);
    EXPECT_EQ(timer.m_nVodFailCount, 0);
    EXPECT_EQ(boxes.Boxes().size(), 1u);
}

// A listening socket on 127.0.0.1 whose connections the kernel completes
// and that answers nothing until the test closes the one it took.
class SilentServer {
public:
    SilentServer()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        // Port 0 from the zeroed address lets the kernel choose a free one, so parallel runs do
        // not collide. getsockname then writes the chosen port back into the same structure.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The steps are joined so that the first failure skips the rest. The port then stays 0,
        // which the tests check before using the server.
        if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) != 0
            || ::listen(m_socket, 8) != 0
            || ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
    }
    ~SilentServer()
    {
        for (const int client : m_clients)
            ::close(client);
        if (m_socket >= 0)
            ::close(m_socket);
    }
    // The object owns its descriptors; a copy would close them a second time, by when the numbers
    // may belong to something else.
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    int Port() const { return m_port; }
    // Takes the next connection, waiting at most `milliseconds`; false when none came.
    bool Take(int milliseconds)
    {
        // A wait of 0 returns at once and so only asks whether a connection is there. A connection
        // that the kernel has completed but nobody has taken counts as waiting.
        pollfd waiting{m_socket, POLLIN, 0};
        if (::poll(&waiting, 1, milliseconds) != 1)
            return false;
        const int client = ::accept(m_socket, nullptr, nullptr);
        if (client < 0)
            return false;
        // Kept open so that the client goes on waiting for an answer. It is closed by HangUp or at
        // the end.
        m_clients.push_back(client);
        return true;
    }
    // Hangs up on every connection taken.
    void HangUp()
    {
        for (const int client : m_clients)
            ::close(client);
        // Cleared so that the destructor does not close the same descriptors again.
        m_clients.clear();
    }

private:
    int m_socket = -1;
    int m_port = 0;
    std::vector<int> m_clients;
};

// The section as the pay-TV settings write it (no PROVIDER): the pay-TV
// system's SQL Server through FreeTDS. The board's ticks return while the
// opening waits on a server that never answers, and the due-out list
// keeps changing.
TEST_F(BoardTimerTest, TicksDoNotWaitForAPayTvServerThatNeverAnswers)
{
    if (!HasFreeTdsDriver())
        GTEST_SKIP() << "the FreeTDS driver is not installed";
    SilentServer server;
    ASSERT_GT(server.Port(), 0);
    const QString settings = m_desk.SettingsPath();
    WritePrivateProfileString(QStringLiteral("VOD"), QStringLiteral("PROVIDER"), std::nullopt, settings);
    WritePrivateProfileString(QStringLiteral("VOD"), QStringLiteral("DATASERVER"),
                              QStringLiteral("127.0.0.1,%1").arg(server.Port()), settings);
    WritePrivateProfileString(QStringLiteral("VOD"), QStringLiteral("USER"), QStringLiteral("paytv"), settings);
    WritePrivateProfileString(QStringLiteral("VOD"), QStringLiteral("PASSWORD"), QStringLiteral("secret"), settings);
    m_app->ReadSettings();
    // 101 ends in 6 minutes and 102 in 16. Two minutes on they are at 4 and 14, so the list
    // changes from 101 to 102 and shows whether the second tick really worked it out anew.
    Occupy(QStringLiteral("101"), QStringLiteral("B1"), kNow.addDays(-1), kNow.addSecs(6 * 60));
    Occupy(QStringLiteral("102"), QStringLiteral("B2"), kNow.addDays(-1), kNow.addSecs(16 * 60));

    QDateTime workstation = kNow;
    BoardTimer timer;
    EXPECT_EQ(timer.VodProvider(), QString());
    timer.SetWorkstationClock([&] { return workstation; });
    platform::MessageBoxScript boxes;
    timer.OnTimer();
    EXPECT_EQ(timer.DueOutText(), QStringLiteral("101;"));
    // The flag is up when the tick returns, so the import was handed over and not waited for.
    EXPECT_TRUE(timer.m_bVodBusy);
    // The import is connected and waiting for an answer after the tick
    // returned.
    ASSERT_TRUE(server.Take(60 * 1000));

    // The next tick lists the rooms and leaves the waiting import alone.
    workstation = kNow.addSecs(2 * 60);
    timer.OnTimer();
    EXPECT_EQ(timer.DueOutText(), QStringLiteral("102;"));
    // No second connection is waiting, so the tick did not start another import next to the one
    // that hangs.
    EXPECT_FALSE(server.Take(0));

    // Ends the wait of the opening. It fails, and that counts as the first and only failure; one
    // failure brings up no message.
    server.HangUp();
    timer.WaitForImport();
    EXPECT_EQ(timer.m_nVodFailCount, 1);
    EXPECT_FALSE(timer.m_bVodBusy);
    EXPECT_TRUE(boxes.Boxes().empty());
}

// Closing the desk while the import's opening waits on a server that
// never answers: the close returns (the opening gives up at its login
// timeout) and the next import, on a server that answers, posts each row
// once.
TEST_F(BoardTimerTest, ClosingTheDeskWhileThePayTvServerNeverAnswersReturns)
{
    if (!HasFreeTdsDriver())
        GTEST_SKIP() << "the FreeTDS driver is not installed";
    SilentServer server;
    ASSERT_GT(server.Port(), 0);
    const QString settings = m_desk.SettingsPath();
    WritePrivateProfileString(QStringLiteral("VOD"), QStringLiteral("PROVIDER"), std::nullopt, settings);
    WritePrivateProfileString(QStringLiteral("VOD"), QStringLiteral("DATASERVER"),
                              QStringLiteral("127.0.0.1,%1").arg(server.Port()), settings);
    m_app->ReadSettings();
    Occupy(QStringLiteral("101"), QStringLiteral("B1"), kNow.addDays(-1), kNow.addDays(1));

    platform::MessageBoxScript boxes;
    auto timer = std::make_unique<BoardTimer>();
    timer->OnTimer();
    // Makes sure that the import has connected before the desk closes, so that the stop meets an
    // opening that is truly waiting.
    ASSERT_TRUE(server.Take(60 * 1000));
    StopsWhileTheServerStalls([&] { timer.reset(); }, [&] { server.HangUp(); });

    // Turns the section to a SQLite file that works. Without ReadSettings the next timer would go
    // to the silent server again.
    WritePrivateProfileString(QStringLiteral("VOD"), QStringLiteral("PROVIDER"), QStringLiteral("SQLite"), settings);
    WritePrivateProfileString(QStringLiteral("VOD"), QStringLiteral("DATASERVER"), m_desk.Folder(), settings);
    m_app->ReadSettings();
    MakeVod();
    AddVodRow(QStringLiteral("101"), QStringLiteral("星际"), kNow.addSecs(-3600), 12.5);
    BoardTimer next;
    Tick(next);
    Tick(next);
    EXPECT_EQ(Lines(), QStringList({QStringLiteral("101|电影(星际)|12.5")}));
    EXPECT_EQ(VodStates(), QList<int>({0}));
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(BoardTimerTest, SectionWithoutProviderIsThePayTvSqlServer)
{
    const QString settings = m_desk.SettingsPath();
    const auto write = [&](const char* key, const QString& value) {
        WritePrivateProfileString(QStringLiteral("VOD"), QLatin1String(key), value, settings);
    };
    // The values below hold characters that mean something in a connection string. They have to
    // come through the parse and the ODBC quoting without starting new keys.
    WritePrivateProfileString(QStringLiteral("VOD"), QStringLiteral("PROVIDER"), std::nullopt, settings);
    write("DATASERVER", QStringLiteral("(local)"));
    write("DATA", QStringLiteral("vod;x=1"));
    write("USER", QStringLiteral("pay tv"));
    write("PASSWORD", QStringLiteral("p;w=d{"));
    m_app->ReadSettings();

    BoardTimer timer;
    const auto connection = tablor::ConnectionString::Parse(VodConnectionString(*m_app, timer.VodSection()));
    ASSERT_TRUE(connection.has_value());
    EXPECT_EQ(connection->ProviderKind(), tablor::Provider::Odbc);
    EXPECT_EQ(connection->OdbcConnectionText(),
              QStringLiteral("DRIVER=FreeTDS;SERVER=127.0.0.1;PORT=1433;DATABASE={vod;x=1};UID=pay tv;"
                             "PWD={p;w=d{};TDS_Version=7.4;ClientCharset=UTF-8"));
}

// Breaks each statement of an import in turn, then imports again: a charge
// is never marked without its line, and in the end every row has exactly
// one line and its mark.
TEST_F(BoardTimerTest, ImportInterruptedAtAnyStatementEndsWithEveryChargeOnce)
{
    Occupy(QStringLiteral("101"), QStringLiteral("B1"), kNow.addDays(-1), kNow.addDays(1));
    MakeVod(false);
    AddVodRow(QStringLiteral("101"), QStringLiteral("星际"), kNow.addSecs(-3600), 12.5);
    AddVodRow(QStringLiteral("101"), QStringLiteral("星际"), kNow.addSecs(-3600), 12.5);
    AddVodRow(QStringLiteral("101"), QStringLiteral("海洋"), kNow.addSecs(-1800), 8);
    QStringList all = {QStringLiteral("101|电影(星际)|12.5"), QStringLiteral("101|电影(星际)|12.5"),
                       QStringLiteral("101|电影(海洋)|8")};
    all.sort(); // the order lines are posted in depends on where the break fell

    int interrupted = 0;
    // Breaks statement 1 in the first round, statement 2 in the second, and so on, without knowing
    // how many statements an import has. The loop ends in the first round whose number is beyond
    // the last statement.
    for (int n = 1;; ++n) {
        // Puts back the same start for each round: no lines, no records and all three rows at 1.
        // The guest and the bill are kept.
        Run(Main(), QStringLiteral("delete from tbl_jz_bkxfb"));
        Run(Main(), QStringLiteral("delete from tbl_jz_VodPosted"));
        Run(m_vod.get(), QStringLiteral("update vjdetail set ZT=1"));

        {
            platform::ReportCollector reports;
            tablor::testing::ClearFaults();
            tablor::testing::FailStatement(n);
            ImportVodCharges(*m_vod, Posting());
        }
        // Read before the faults are cleared. If fewer than n statements ran, nothing was broken
        // in this round, and it is the last.
        const bool fired = tablor::testing::StatementsRun() >= n;
        tablor::testing::ClearFaults();

        // Marked rows have their lines.
        const int marked = int(VodStates().count(0));
        // A mark without its line would be a charge lost for good, since a row at 0 is not read
        // again. The opposite, a line whose row is still at 1, is allowed here and is mended by
        // the second import.
        EXPECT_LE(marked, Lines().size()) << "statement " << n;

        platform::MessageBoxScript boxes;
        ImportVodCharges(*m_vod, Posting());
        EXPECT_TRUE(boxes.Boxes().empty()) << "statement " << n;
        QStringList lines = Lines();
        lines.sort();
        EXPECT_EQ(lines, all) << "statement " << n;
        EXPECT_EQ(VodStates(), QList<int>({0, 0, 0})) << "statement " << n;
        EXPECT_EQ(PostedRecords(), 0) << "statement " << n;
        if (!fired)
            break;
        ++interrupted;
        // Stops the loop if an import grows without end, instead of letting the test run on.
        ASSERT_LT(n, 300);
    }
    // Guards against a test that proves nothing: if the faults did not take hold, the first round
    // would end the loop and all checks would pass.
    EXPECT_GT(interrupted, 10);
}

TEST_F(BoardTimerTest, ImportWhoseLineCommitFailsKeepsTheChargePending)
{
    Occupy(QStringLiteral("101"), QStringLiteral("B1"), kNow.addDays(-1), kNow.addDays(1));
    MakeVod();
    AddVodRow(QStringLiteral("101"), QStringLiteral("星际"), kNow.addSecs(-3600), 12.5);

    VodImportResult result;
    {
        platform::ReportCollector reports;
        // Fails the first commit, the one that should make the line and its record lasting. Both
        // have to vanish together: a record left without a line would make the next import clear
        // the mark with nothing billed.
        tablor::testing::FailCommit(1);
        result = ImportVodCharges(*m_vod, Posting());
        tablor::testing::ClearFaults();
    }

    EXPECT_EQ(result.posted, 0);
    // The charge is handed back as pending and its row stays at 1, so the next import can take it
    // up again.
    EXPECT_EQ(result.pending.size(), 1);
    EXPECT_EQ(VodStates(), QList<int>({1}));
    EXPECT_TRUE(Lines().isEmpty());
    EXPECT_EQ(PostedRecords(), 0);
}

// Two desks import the same rows at once: one of them does it, each row
// gives one line.
TEST_F(BoardTimerTest, TwoDesksImportingAtOncePostEachRowOnce)
{
    Occupy(QStringLiteral("101"), QStringLiteral("B1"), kNow.addDays(-1), kNow.addDays(1));
    MakeVod(false);
    // The remainders make ten different rows that each occur twice: rows 3 and 13 share title 片3
    // and the same start. Counting equal rows is thereby tested along with two imports at once.
    for (int row = 0; row < 20; ++row)
        AddVodRow(QStringLiteral("101"), QStringLiteral("片%1").arg(row % 5), kNow.addSecs(-3600 + row % 10), 2.5);
    const QString mainConnection = g_mainGlobal.ConnectionString();
    const QString vodConnection = tablor::ConnectionString::Build(QString(), m_desk.Folder(), kVodCatalogue,
                                                                  QString(), QString());
    std::atomic<int> posted{0};
    std::atomic<int> failures{0};
    // Each thread opens both databases for itself, as two desks would. Problems are counted and
    // not asserted here, because ASSERT would leave only the lambda.
    const auto desk = [&] {
        platform::ReportCollector reports;
        CGlobal main;
        CADODatabase vod;
        if (main.InitGlobal(mainConnection) != 1 || vod.Open(vodConnection) != 1) {
            ++failures;
            return;
        }
        main.m_nzhindex = 1;
        VodPosting posting;
        posting.main = &main;
        posting.accountName = QStringLiteral("admin");
        // The share of each desk is open; only the sum is fixed. More than 20 would mean a row
        // billed by both desks, fewer a row billed by none.
        posted += ImportVodCharges(vod, posting).posted;
    };
    std::thread first(desk);
    std::thread second(desk);
    first.join();
    second.join();
    ASSERT_EQ(failures.load(), 0);

    EXPECT_EQ(posted.load(), 20);
    EXPECT_EQ(Lines().size(), 20);
    EXPECT_EQ(VodStates(), QList<int>(20, 0));
}

// Errors escape handlers on the desk's thread every few milliseconds, each
// with a transaction of its own open, while the pay-TV import posts on its
// worker: the escapes roll back only the desk's transactions; every charge
// is posted once with its line or left pending for the next import, none is
// marked without its line, and no session stays open in a transaction.
class PayTvImportEscapeTest : public BoardTimerTest, public ::testing::WithParamInterface<testsupport::Engine> {
protected:
    void SetUp() override
    {
        MakeDesk(GetParam());
        if (m_skipped)
            GTEST_SKIP() << "engine not available";
    }
};

TEST_P(PayTvImportEscapeTest, EscapesOnTheDeskLeaveTheImportWhole)
{
    Occupy(QStringLiteral("101"), QStringLiteral("B1"), kNow.addDays(-1), kNow.addDays(1));
    MakeVod(false);
    constexpr int kRows = 30;
    QStringList all;
    for (int row = 0; row < kRows; ++row) {
        // The titles run from 片0 to 片29, so no two lines are alike and a charge posted twice can
        // be seen by its text.
        AddVodRow(QStringLiteral("101"), QStringLiteral("片%1").arg(row), kNow.addSecs(-3600 + row), 2.5);
        all << QStringLiteral("101|电影(片%1)|2.5").arg(row);
    }
    all.sort();
    // The desk's own connection, not the one the results are read through. The escapes below open
    // their transactions on it.
    CADODatabase* desk = g_memberGlobal.GetConnection();
    ASSERT_NE(desk, nullptr);

    BoardTimer timer;
    platform::MessageBoxScript boxes;
    timer.OnTimer();
    ASSERT_TRUE(timer.m_bVodBusy);
    // Limits the loop, so that an import held up for good by the escapes fails the test instead of
    // hanging it.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int escapes = 0;
    while (timer.m_bVodBusy && std::chrono::steady_clock::now() < giveUp) {
        // The error passes out of the handler with the transaction open. The guard has to catch it
        // and roll that transaction back, and must not touch the one the worker has open at the
        // same moment.
        platform::RunGuarded([&] {
            desk->BeginTrans();
            throw CAdoError(QStringLiteral("escaped"));
        });
        ++escapes;
        // Handles waiting events as a running desk would between two handlers; the pause after it
        // gives the worker time to go on.
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    EXPECT_FALSE(timer.m_bVodBusy) << "the import never ended";
    timer.WaitForImport();
    EXPECT_GT(escapes, 0);
    // A depth above 0 would mean that an escape left its transaction open.
    EXPECT_EQ(desk->TransactionDepth(), 0);

    // Marked rows have their lines, each once.
    QStringList lines = Lines();
    // As a set, equal lines fall together, so the sizes match only if no charge was posted twice.
    EXPECT_EQ(lines.size(), QSet<QString>(lines.begin(), lines.end()).size());
    EXPECT_LE(int(VodStates().count(0)), lines.size());
    if (GetParam() == testsupport::Engine::PostgreSQL) {
        // PostgreSQL shows a session that was left in a transaction as idle in transaction. The
        // application name limits the count to this process, since other sessions may use the same
        // database.
        const std::unique_ptr<CADORecordset> open(
            Main()->Query(QStringLiteral("select count(*) from pg_stat_activity where datname=current_database() "
                                         "and state like 'idle in transaction%' and application_name = ?"),
                          {testsupport::ProcessSessionName()}));
        EXPECT_EQ(open->FieldInt(0), 0);
    }

    // The next import finishes what was left.
    boxes.Clear();
    Tick(timer);
    EXPECT_TRUE(boxes.Boxes().empty());
    lines = Lines();
    lines.sort();
    EXPECT_EQ(lines, all);
    EXPECT_EQ(VodStates(), QList<int>(kRows, 0));
}

INSTANTIATE_TEST_SUITE_P(Engines, PayTvImportEscapeTest,
                         ::testing::Values(testsupport::Engine::SQLite, testsupport::Engine::PostgreSQL),
                         [](const auto& info) {
                             return std::string(info.param == testsupport::Engine::SQLite ? "sqlite" : "postgres");
                         });

TEST_F(BoardTimerTest, PostVodChargeRefusesWhatHasNowhereToGo)
{
    // The stay in room 101 begins at 13:00 and its usage row is open. Room 103 has the same times
    // and a bill, but its usage row is closed.
    Occupy(QStringLiteral("101"), QStringLiteral("B1"), kNow.addSecs(-3600), kNow.addDays(1));
    Occupy(QStringLiteral("103"), QStringLiteral("B3"), kNow.addSecs(-3600), kNow.addDays(1), 1);
    Run(Main(), QStringLiteral("update tbl_base_bhsz set nbhzt=1, strkdh='NOBILL' where strbhname='102' and "
                               "nxtlbIndex=1"));
    const VodPosting posting = Posting();
    // Title and price are the same throughout, so only the room and the start decide the outcome.
    const auto post = [&](const char* room, const QDateTime& start) {
        return PostVodCharge(posting, QString::fromLatin1(room), QStringLiteral("a"), start, 1);
    };

    EXPECT_EQ(post("105", kNow), VodChargeOutcome::Unpostable);                 // vacant
    EXPECT_EQ(post("102", kNow), VodChargeOutcome::Unpostable);                 // no bill
    EXPECT_EQ(post("103", kNow), VodChargeOutcome::Unpostable);                 // guest left
    EXPECT_EQ(post("101", kNow.addSecs(-3600)), VodChargeOutcome::Unpostable); // not after the stay began
    EXPECT_TRUE(Lines().isEmpty());
    int line = 0;
    // Starts at 13:00:01, one second after the stay. A start of 13:00:00 was refused just above,
    // so the limit is exact. The key of the new line comes back through the last argument, which
    // the refused calls left out.
    EXPECT_EQ(PostVodCharge(posting, QStringLiteral("101"), QStringLiteral("a"), kNow.addSecs(-3599), 1, &line),
              VodChargeOutcome::Posted);
    EXPECT_GT(line, 0);
    EXPECT_EQ(Lines(), QStringList({QStringLiteral("101|电影(a)|1")}));
}

} // namespace
