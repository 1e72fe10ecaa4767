// The guest key card from the board, written through the simulated encoder
// libraries of each lock kind on a temporary installation.

#include "../devices/SimDeviceEnvironment.h"

#include "../FrontDeskInstallation.h"
#include <DatabaseHolder.h>
#include <Installation.h>
#include <TestSupport.h>

#include <common/AppContext.h>
#include <common/LobbixApp.h>
#include <board/GuestKeyCard.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/ServerClock.h>
#include <Varnik/Global.h>

#include <platform/MessageBox.h>

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

namespace {

// Every stay in these tests is counted from this moment, and the expected cards carry it too: kind
// 1 starts its card at 202605011400 and kind 2 stamps 26050114.
const QDateTime kNow(QDate(2026, 5, 1), QTime(14, 0, 0));
// These three strings pick whose recorded calls m_sim.Calls returns, so a test can also prove that
// a library was not called at all.
const QString kAdel = QStringLiteral("LOCK9200T");
const QString kLtkj = QStringLiteral("rfwrcom32");
const QString kPms = QStringLiteral("HotelLock");
const QString kRoom = QStringLiteral("1201");
// The lock on room 1201's door: not the room's name.
const QString kLockNumber = QStringLiteral("8812");

class KeyCardTest : public ::testing::Test {
protected:
    // KeyCardLogTest overrides this to choose the engine and to skip. Here a desk that cannot be
    // made is a failure.
    void SetUp() override { ASSERT_TRUE(MakeDesk(testsupport::Engine::SQLite)); }

    // False when the engine is not available here.
    bool MakeDesk(testsupport::Engine engine)
    {
        // On false m_app is still null, so a caller must stop there and not go on to set
        // application fields.
        if (!m_desk.Make({engine, 1, true}, kNow))
            return false;
        m_app = &m_desk.App();

        // These settings come back in the recorded calls: port 3 in mif_selecom(3, 9600) and
        // MakeCardOpenPort(3), door type 2 in SelectDoorLockType(2), and the eight passwords in
        // SystemInitialization.
        m_app->m_nLockPort = 3;
        m_app->m_nDoorType = 2;
        m_app->m_wLockPasswords = {11, 12, 13, 14, 15, 16, 17, 18};
        // With 8812 on the door of room 1201 a test can tell which of the two a kind writes: kind
        // 1 sends a string that ends in 1201, kinds 2 and 3 send 8812.
        Run(QStringLiteral("update tbl_base_bhsz set strMsbh=? where strbhname=? and nxtlbIndex=1"),
            {kLockNumber, kRoom});
        return true;
    }

    // ASSERT_EQ leaves only this helper when a statement fails. The test is marked failed but runs
    // on, so later failures may just follow from the first.
    void Run(const QString& sql, const QVariantList& params = {})
    {
        // Message boxes raised while the statement runs are recorded here, and the first one's
        // text goes into the failure message.
        platform::MessageBoxScript boxes;
        CADORecordset rs(g_mainGlobal.GetConnection());
        ASSERT_EQ(rs.Open(sql, params), 1)
            << sql.toStdString() << ": "
            << (boxes.Boxes().empty() ? std::string() : boxes.Boxes().front().text.toStdString());
    }

    // A guest in `room` until `end`, usage row in state `usageState`.
    void Occupy(const QString& room, const QDateTime& end, int usageState = 0, int venueKind = 1)
    {
        // The bill number is always B1, so a test should occupy one room at most; a second call
        // would put both rooms on the same bill.
        Run(QStringLiteral("update tbl_base_bhsz set nbhzt=1, strkdh='B1' where strbhname=? and nxtlbIndex=?"),
            {room, venueKind});
        Run(QStringLiteral("insert into tbl_jz_kdjl (strkdh, dtkdsj, nzdzt, nxtlbIndex) values ('B1', ?, 0, ?)"),
            {kNow.addDays(-1), venueKind});
        // The usage row takes its index and name from the room's own row. venueKind is bound
        // twice, first as a value to store and last as a filter, so the order of the parameters
        // matters.
        Run(QStringLiteral("insert into tbl_jz_kdbhsyb (strkdh, nbhIndex, strbhname, dtkssj, dtjssj, nztbz, "
                           "nxtlbIndex) select 'B1', nbhIndex, strbhname, ?, ?, ?, ? from tbl_base_bhsz where "
                           "strbhname=? and nxtlbIndex=?"),
            {kNow.addDays(-1), end, usageState, venueKind, room, venueKind});
    }

    QStringList LogLines()
    {
        // ASSERT macros cannot be used in a function that returns a value, so a failed query is
        // recorded with EXPECT and the list comes back as far as it was read.
        QStringList lines;
        CADORecordset rs(g_mainGlobal.GetConnection());
        EXPECT_EQ(rs.Open(QStringLiteral("select strsj from tbl_system_logm where strsj like ? order by 1"),
                          {QStringLiteral("制房卡%")}),
                  1);
        for (; !rs.IsEOF(); rs.MoveNext())
            lines << rs.FieldString(0);
        return lines;
    }

    // Issues the card for `room` and returns the texts of the boxes shown.
    std::vector<QString> Issue(const QString& room, std::initializer_list<int> answers = {})
    {
        // The script must exist before the card is issued, since it both supplies the queued
        // answers and records the boxes that Issue returns.
        platform::MessageBoxScript boxes;
        // An answer of 0 means that no question is expected and is not queued, so FailureCase can
        // pass its answer on without a check.
        for (int answer : answers)
            if (answer)
                boxes.Answer(answer);
        // Each issue uses a new card object, so the serial that rises from 1 to 2 in the
        // lock-kind-2 test cannot be a plain member of it.
        GuestKeyCard card;
        card.IssueGuestCard(room);
        for (const platform::RecordedMessageBox& box : boxes.Boxes())
            EXPECT_EQ(box.caption, QStringLiteral("提示")) << box.text.toStdString();
        return boxes.Texts();
    }

    // Declared before the desk, so the simulated environment is built first and destroyed after
    // it.
    SimDeviceEnvironment m_sim;
    FrontDeskInstallation m_desk;
    // Points into m_desk and is set by MakeDesk; it is not owned here.
    CLobbixApp* m_app = nullptr;
};

std::vector<QString> Texts(std::initializer_list<const char*> texts)
{
    std::vector<QString> out;
    for (const char* text : texts)
        out.push_back(QString::fromUtf8(text));
    return out;
}

// ---- Each lock kind's card -------------------------------------------------

TEST_F(KeyCardTest, LockKind1WritesTheWholeRoomAndLogsTheCard)
{
    m_app->m_nLockKind = 1;
    // The stay ends 2 hours and 1 minute after 14:00, which gives the 202605011601 on the card.
    // The card starts at the current time, although Occupy dates the usage row from the day
    // before.
    Occupy(kRoom, kNow.addSecs(2 * 3600 + 60));

    EXPECT_EQ(Issue(kRoom), Texts({"发卡结束"}));
    EXPECT_EQ(m_sim.Calls(kAdel),
              QStringList({QStringLiteral("Init(\"(local)\", 1, 0, 1) = 0"),
                           QStringLiteral("IssueCard(\"0101201\", \"00\", \"202605011400202605011601\", \"\", \"\", "
                                          "1, 0, \"\", \"\") = 0"),
                           QStringLiteral("EndSession() = 0")}));
    // The log line holds the room's name and the end time, but not the start time that is on the
    // card.
    EXPECT_EQ(LogLines(), QStringList({QStringLiteral("制房卡1201,202605011400202605011601")}));
}

TEST_F(KeyCardTest, LockKind2WritesTheRoomsLockNumberWithTheNextSerial)
{
    m_app->m_nLockKind = 2;
    // 121 minutes do not fit in two hours, so the duration on the card is rounded up to 3.
    Occupy(kRoom, kNow.addSecs(2 * 3600 + 60));

    EXPECT_EQ(Issue(kRoom), Texts({"发卡结束"}));
    // The second issue for the same guest differs only in the serial, 2 instead of 1, and it opens
    // and closes the port again for itself.
    EXPECT_EQ(Issue(kRoom), Texts({"发卡结束"}));
    EXPECT_EQ(m_sim.Calls(kLtkj),
              QStringList({QStringLiteral("mif_selecom(3, 9600) = 0"),
                           QStringLiteral("tem_writemsdata1(\"8812\", \"26050114\", 1, 0, 3, 0) = 0"),
                           QStringLiteral("mif_closecom() = 0"), QStringLiteral("mif_selecom(3, 9600) = 0"),
                           QStringLiteral("tem_writemsdata1(\"8812\", \"26050114\", 2, 0, 3, 0) = 0"),
                           QStringLiteral("mif_closecom() = 0")}));
    // A kind-2 card leaves no 制房卡 line; the kind-1 test above expects one.
    EXPECT_TRUE(LogLines().isEmpty());
}

TEST_F(KeyCardTest, LockKind3WritesTheRoomsLockNumberAsCheckInDoes)
{
    m_app->m_nLockKind = 3;
    // The end reaches the encoder as [2026,5,3,12,0]. The start in the expected call is 13:58, two
    // minutes before the current time of 14:00.
    Occupy(kRoom, QDateTime(QDate(2026, 5, 3), QTime(12, 0)));

    EXPECT_EQ(Issue(kRoom), Texts({"发卡结束"}));
    EXPECT_EQ(m_sim.Calls(kPms),
              QStringList({QStringLiteral("SelectDoorLockType(2) = 1"), QStringLiteral("MakeCardOpenPort(3) = 1"),
                           QStringLiteral("SystemInitialization(8 passwords) = 1"),
                           QStringLiteral("ClearCardData(_) = 1"),
                           QStringLiteral("MakeGuestCard(_, _, 0, _, _, &8812, 1, _, _, &[2026,5,1,13,58], "
                                          "&[2026,5,3,12,0]) = 1"),
                           QStringLiteral("MakeCardClosePort(3) = 1")}));
    // Besides the call, the content of the simulated card is checked, so the lock number must
    // really have arrived on it.
    EXPECT_EQ(m_sim.Card().value(QStringLiteral("pms.room")), kLockNumber);
    EXPECT_TRUE(LogLines().isEmpty());
}

// ---- Length of stay on a lock-kind-2 card ----------------------------------

struct StayCase {
    const char* name;
    int minutes; // from now to the planned end
    // The text is pasted into the expected call as two arguments: the unit, 0 for hours or 1 for
    // days, and then the duration in that unit.
    const char* unitAndDuration;
};

class KeyCardStayTest : public KeyCardTest, public ::testing::WithParamInterface<StayCase> {};

TEST_P(KeyCardStayTest, DurationOnTheCard)
{
    m_app->m_nLockKind = 2;
    Occupy(kRoom, kNow.addSecs(GetParam().minutes * 60));
    EXPECT_EQ(Issue(kRoom), Texts({"发卡结束"}));
    const QStringList calls = m_sim.Calls(kLtkj);
    // Opening the port, writing and closing it make three calls. The check must stop the test
    // here, because calls[1] is read next.
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls[1], QStringLiteral("tem_writemsdata1(\"8812\", \"26050114\", 1, %1, 0) = 0")
                            .arg(QLatin1String(GetParam().unitAndDuration)));
}

// Hours are rounded up and used up to 63; beyond that the stay is rounded up to days. 121 minutes
// give 3 hours and 3780 minutes give exactly 63. 63 hours 30 minutes would need 64, so the card
// gets 3 days. 72 hours are still 3 days, and one minute more makes 4.
INSTANTIATE_TEST_SUITE_P(Stays, KeyCardStayTest,
                         ::testing::Values(StayCase{"twoHoursOneMinute", 121, "0, 3"},
                                           StayCase{"exactlySixtyThreeHours", 63 * 60, "0, 63"},
                                           StayCase{"sixtyThreeHoursThirtyMinutes", 63 * 60 + 30, "1, 3"},
                                           StayCase{"exactlyThreeDays", 72 * 60, "1, 3"},
                                           StayCase{"threeDaysOneMinute", 72 * 60 + 1, "1, 4"}),
                         [](const ::testing::TestParamInfo<StayCase>& info) { return std::string(info.param.name); });

// ---- Encoder failures ------------------------------------------------------

struct FailureCase {
    const char* name;
    int lockKind;
    const char* fail;        // SUITE_SIM_FAIL
    int answer;              // to the kind-1 question, when asked
    // All boxes in the order they appear; the test compares the whole list, so an extra or missing
    // box fails it.
    std::vector<const char*> boxes;
    // Also true in the kind-1 cases where IssueCard failed: the line is written there although the
    // card was not.
    bool logged;             // the kind-1 operation log line
};

class KeyCardFailureTest : public KeyCardTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(KeyCardFailureTest, ReportsTheFailureAndEndsAsTheKindSays)
{
    const FailureCase& c = GetParam();
    m_app->m_nLockKind = c.lockKind;
    Occupy(kRoom, kNow.addDays(1));
    // The fault is set after the room is occupied and before the card is issued, so it meets the
    // encoder calls of Issue.
    m_sim.Fail(c.fail);

    std::vector<QString> expected;
    for (const char* text : c.boxes)
        expected.push_back(QString::fromUtf8(text));
    EXPECT_EQ(Issue(kRoom, {c.answer}), expected);
    // Kinds 2 and 3 expect no line in any case here. Kind 1 leaves one line unless the desk
    // answers the connection question with no.
    EXPECT_EQ(LogLines().size(), c.logged ? 1 : 0);
}

// Where a failure comes decides how the issue ends. If the port, lock type or passwords fail, one
// box is shown and nothing follows. If clearing or writing the card fails, its box is followed by
// 发卡结束. An unreachable kind-1 encoder asks first: yes goes on to a failed write and the closing
// box, no ends at once.
INSTANTIATE_TEST_SUITE_P(
    Encoders, KeyCardFailureTest,
    ::testing::Values(
        FailureCase{"adelUnreachableGoOn", 1, "Init", IDYES,
                    {"门锁接口连接失败，是否继续？", "制卡失败，请重新制卡!", "发卡结束"}, true},
        FailureCase{"adelUnreachableStop", 1, "Init", IDNO, {"门锁接口连接失败，是否继续？"}, false},
        FailureCase{"adelCardNotWritten", 1, "IssueCard", 0, {"制卡失败，请重新制卡!", "发卡结束"}, true},
        FailureCase{"ltkjPortNotOpened", 2, "mif_selecom", 0, {"门锁初始化失败"}, false},
        FailureCase{"ltkjCardNotWritten", 2, "tem_writemsdata1", 0, {"发卡失败", "发卡结束"}, false},
        FailureCase{"pmsLockTypeRefused", 3, "SelectDoorLockType", 0, {"门锁初始化失败"}, false},
        FailureCase{"pmsPasswordsRefused", 3, "SystemInitialization", 0, {"门锁口令设置失败"}, false},
        FailureCase{"pmsCardNotCleared", 3, "ClearCardData", 0, {"注销失败", "发卡结束"}, false},
        FailureCase{"pmsCardNotWritten", 3, "MakeGuestCard", 0, {"发卡失败", "发卡结束"}, false}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// ---- The card's log line ---------------------------------------------------

// Lock kind 1 logs a card after writing it, on its own: the line waits for
// a database another workstation holds as a posting waits, and a line that
// cannot be written is told with the card that was written, never dropped.
// The held cases hold SQLite's database in another process.
struct CardLogCase {
    std::string name;
    int holdMilliseconds; // 0: not held
    // A hold of 1500 ms fits well inside a wait of 30000 ms, so the line is written once the
    // database is free. A hold of 120000 ms outlasts a wait of 600 ms, which has room for about
    // three tries of 200 ms, so the desk is told.
    int waitMilliseconds; // the busy wait's total
    bool failCommit;      // the line's commit fails
    const char* told;     // how the box before "发卡结束" starts; empty when the line is written
};

// GoogleTest finds this by its name and prints the case's name in messages; without it the struct
// would be shown as raw bytes.
void PrintTo(const CardLogCase& c, std::ostream* out)
{
    *out << c.name;
}

class KeyCardLogTest : public KeyCardTest,
                       public ::testing::WithParamInterface<std::tuple<testsupport::Engine, CardLogCase>> {
protected:
    // Each try waits far less than a hold; the desk's connection takes it when opened.
    KeyCardLogTest()
        : m_busyWait(200, std::get<1>(GetParam()).waitMilliseconds)
    {
    }

    void SetUp() override
    {
        // A false without a recorded failure means the engine is not there, and the test is
        // skipped. If something did fail while the desk was made, the failure must stand and not
        // be hidden by a skip. Both ways leave before m_app, which is null then, is used.
        if (!MakeDesk(std::get<0>(GetParam()))) {
            if (!HasFailure())
                GTEST_SKIP() << "no PostgreSQL test cluster";
            return;
        }
        m_app->m_nLockKind = 1;
        Occupy(kRoom, kNow.addSecs(2 * 3600 + 60));
    }

    // Set in the constructor, which runs before SetUp makes the desk, so the wait is already in
    // force when the connection is opened. It lasts as long as the test object.
    const testsupport::BusyWaitForTest m_busyWait;
};

TEST_P(KeyCardLogTest, TheCardsLineIsWrittenOrTheDeskIsTold)
{
    const CardLogCase& c = std::get<1>(GetParam());
    // Declared outside the block so that the hold lasts through Issue.
    std::unique_ptr<testsupport::SqliteDatabaseHolder> holder;
    if (c.holdMilliseconds > 0) {
        holder = std::make_unique<testsupport::SqliteDatabaseHolder>(m_desk.MainConnectionString(),
                                                                      c.holdMilliseconds);
        // Without a hold actually in place, the case with the short hold would pass without having
        // waited for anything.
        ASSERT_TRUE(holder->Holding());
    }
    // Set only now, so that the commits made while the desk was set up do not use up the fault.
    if (c.failCommit)
        tablor::testing::FailCommit(1);
    const std::vector<QString> boxes = Issue(kRoom);
    // Faults are cleared and the database is released before LogLines reads it. The long hold
    // would otherwise still be on, since 120000 ms is far more than the wait.
    tablor::testing::ClearFaults();
    if (holder)
        holder->Release();

    // Checked in every case, because trouble with the log line must not change what was written to
    // the card.
    EXPECT_EQ(m_sim.Card().value(QStringLiteral("adel.room")), QStringLiteral("0101201")) << "the card is written";
    const QString told = QString::fromUtf8(c.told);
    if (told.isEmpty()) {
        EXPECT_EQ(boxes, Texts({"发卡结束"}));
        // LogLines().front() needs at least one line, so the count has to stop the test when it is
        // wrong.
        ASSERT_EQ(LogLines().size(), 1);
        EXPECT_TRUE(LogLines().front().startsWith(QStringLiteral("制房卡1201,"))) << LogLines().front().toStdString();
    } else {
        ASSERT_EQ(boxes.size(), 2u);
        // Only the start is compared, since more text may follow the reason given in the case.
        EXPECT_TRUE(boxes[0].startsWith(told)) << boxes[0].toStdString();
        EXPECT_EQ(boxes[1], QStringLiteral("发卡结束"));
        EXPECT_TRUE(LogLines().isEmpty());
    }
}

// Joins the engine's name and the case's name with an underscore, as test names may hold only
// letters, digits and underscores.
std::string CardLogCaseName(const ::testing::TestParamInfo<std::tuple<testsupport::Engine, CardLogCase>>& info)
{
    return testsupport::EngineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
}

// Combine runs both cases on each engine. Nothing holds the database here, so the wait of 60000 ms
// is never meant to be reached.
INSTANTIATE_TEST_SUITE_P(
    Lines, KeyCardLogTest,
    ::testing::Combine(::testing::ValuesIn(testsupport::AllEngines()),
                       ::testing::Values(CardLogCase{"Written", 0, 60000, false, ""},
                                         CardLogCase{"CommitFails", 0, 60000, true,
                                                     "房卡已制作，但操作日志没有写入：Injected fault"})),
    CardLogCaseName);

// Only SQLite's write lock holds the whole database.
INSTANTIATE_TEST_SUITE_P(
    Holds, KeyCardLogTest,
    ::testing::Combine(::testing::Values(testsupport::Engine::SQLite),
                       ::testing::Values(CardLogCase{"HeldShorterThanTheWait", 1500, 30000, false, ""},
                                         CardLogCase{"HeldPastTheWait", 120000, 600, false,
                                                     "房卡已制作，但操作日志没有写入：数据库正忙，请稍后再试"})),
    CardLogCaseName);

TEST_F(KeyCardTest, LockKind3CardIsStillWrittenWhenItCouldNotBeCleared)
{
    m_app->m_nLockKind = 3;
    Occupy(kRoom, kNow.addDays(1));
    // A failed clear does not stop the issue: MakeGuestCard still runs and puts the lock number on
    // the card. The boxes of this path are checked in the pmsCardNotCleared case.
    m_sim.Fail("ClearCardData");
    Issue(kRoom);
    EXPECT_EQ(m_sim.Card().value(QStringLiteral("pms.room")), kLockNumber);
}

// ---- Rooms that get no card ------------------------------------------------

TEST_F(KeyCardTest, RoomWithoutAGuestEndsSilently)
{
    m_app->m_nLockKind = 2;
    // The room itself still counts as occupied and names bill B1; only its usage row, in state 1,
    // says that the guest has left. That alone must be enough to write no card.
    Occupy(QStringLiteral("101"), kNow.addDays(1), 1); // the guest has left
    EXPECT_TRUE(Issue(QStringLiteral("101")).empty());
    EXPECT_TRUE(Issue(QStringLiteral("102")).empty()); // vacant
    EXPECT_TRUE(Issue(QStringLiteral("999")).empty()); // unknown
    EXPECT_TRUE(Issue(QString()).empty());             // no tile selected
    // None of the four issues may even open the port, so the list of calls has to be empty and not
    // just free of writes.
    EXPECT_TRUE(m_sim.Calls(kLtkj).isEmpty());
}

TEST_F(KeyCardTest, NumbersVenueWritesNoCard)
{
    // With venue kind 2 the occupied number still gets the closing box, but the encoder is not
    // called, although lock kind 1 is set.
    m_app->m_nVenueKind = 2;
    m_app->m_nLockKind = 1;
    Occupy(QStringLiteral("001"), kNow.addDays(1), 0, 2);
    EXPECT_EQ(Issue(QStringLiteral("001")), Texts({"发卡结束"}));
    EXPECT_TRUE(m_sim.Calls(kAdel).isEmpty());
}

TEST_F(KeyCardTest, AccountWithoutCheckInRightIsRefused)
{
    m_app->m_nLockKind = 1;
    Occupy(kRoom, kNow.addDays(1));
    // The new account's rights string is a hundred zeros, so no position in it grants anything.
    Run(QStringLiteral("insert into tbl_system_zhm (strdlzh, strdlkl, strName, strqx) values ('clerk', '', 'clerk', ?)"),
        {QString(100, QLatin1Char('0'))});
    CADORecordset rs(g_mainGlobal.GetConnection());
    ASSERT_EQ(rs.Open(QStringLiteral("select nzhindex from tbl_system_zhm where strdlzh='clerk'")), 1);
    // The current account is switched to the clerk after the room is occupied, so Issue checks the
    // rights of the row just added. The refusal comes before any encoder call.
    g_mainGlobal.m_nzhindex = rs.FieldInt(0);

    EXPECT_EQ(Issue(kRoom), Texts({"没有登记权限"}));
    EXPECT_TRUE(m_sim.Calls(kAdel).isEmpty());
}

// The number is read from the front: leading spaces and zeros are passed over and reading stops at
// the first character that is not a digit. So " 0305  " gives 305, "12A" gives 12, and a null
// string gives 0.
TEST(GuestKeyCardNumber, LockNumberReadAsCheckInReadsIt)
{
    EXPECT_EQ(GuestKeyCard::LockRoomNumber(QStringLiteral("8812")), 8812);
    EXPECT_EQ(GuestKeyCard::LockRoomNumber(QStringLiteral(" 0305  ")), 305);
    EXPECT_EQ(GuestKeyCard::LockRoomNumber(QStringLiteral("12A")), 12);
    EXPECT_EQ(GuestKeyCard::LockRoomNumber(QString()), 0);
}

} // namespace
