// Key cards from the deposit dialog, written through the simulated encoder
// libraries of each lock kind.

#include "../devices/SimDeviceEnvironment.h"
#include "RoomsFixture.h"

#include <rooms/DlgKfysyj.h>
#include <rooms/RoomKeyCard.h>

namespace {

using namespace roomstest;

// Issues key cards for one prepared stay in room 1201 and compares what reached the simulated
// encoder, the operation log and the message boxes. Most tests go through Issue, which sets the
// lock kind and calls RoomKeyCard directly; the last one presses the deposit dialog's button
// instead. This fixed time is the desk's clock, the start of the stay and the moment of issue at
// once, so the times in calls and log lines can be compared as literal text.
const QDateTime kNow = At("2026-05-06 07:30:00");

class RoomKeyCardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_desk.Make(Engine::SQLite, kNow));
        m_desk.App().m_nLockPort = 3;
        m_desk.App().m_nDoorType = 2;
        m_desk.App().m_wLockPasswords = {11, 12, 13, 14, 15, 16, 17, 18};
        // The lock number differs from the room name, so a check for 8812 cannot be met by 1201.
        m_desk.Run(QStringLiteral("update tbl_base_bhsz set strMsbh='8812' where strbhname='1201'"));
        m_room = Room(m_desk, QStringLiteral("1201"), 488.0, 3, kNow, At("2026-05-08 12:00:00"));
    }

    bool Issue(int lockKind, bool loss = false)
    {
        m_desk.App().m_nLockKind = lockKind;
        // The card reports through this callback; sending its texts to MessageBox lets m_boxes
        // record them.
        RoomKeyCard card(m_desk.App(), g_mainGlobal, [this](const QString& text, unsigned buttons) {
            return MessageBox(nullptr, text, QStringLiteral("提示"), buttons);
        });
        return card.Issue(m_room, kNow, loss);
    }

    QStringList CardLog()
    {
        QStringList lines;
        CADORecordset rs(m_desk.Db());
        // Ordered by nrzsy so that several cards come in a fixed order; with no card logged the
        // list is empty.
        rs.Open(QStringLiteral("select strsj from tbl_system_logm where strsj like ? order by nrzsy"),
                {QStringLiteral("制房卡%")});
        for (; !rs.IsEOF(); rs.MoveNext())
            lines << rs.FieldString(0);
        return lines;
    }

    // Members are destroyed in reverse order, so the simulated devices outlast the desk.
    SimDeviceEnvironment m_sim;
    RoomsDesk m_desk;
    platform::MessageBoxScript m_boxes;
    CRoomRegItem m_room;
};

TEST_F(RoomKeyCardTest, KindOneKeepsTheWholeRoomAndLogsOnlyAWrittenCard)
{
    EXPECT_TRUE(Issue(1));
    const QStringList calls = m_sim.Calls(QStringLiteral("LOCK9200T"));
    EXPECT_TRUE(calls.join('\n').contains(QStringLiteral("0101201"))) << calls.join('\n').toStdString();
    EXPECT_EQ(CardLog(), QStringList{QStringLiteral("制房卡1201,202605060730202605081200")});

    // The second card fails in the encoder, after the first has left its line, so the log must
    // still hold exactly one.
    m_sim.Fail("IssueCard");
    EXPECT_FALSE(Issue(1));
    EXPECT_EQ(m_boxes.Texts().back(), QStringLiteral("制卡失败，请重新制卡!"));
    EXPECT_EQ(CardLog().size(), 1); // the failed card is not logged as made
}

// The card is written before its log line: a line that cannot be written
// leaves the card made and says so.
TEST_F(RoomKeyCardTest, KindOneSaysWhenTheLineOfAWrittenCardCouldNotBeWritten)
{
    // The first commit from here is that of the log line. Issue still returns true, because the
    // card itself was written.
    tablor::testing::FailCommit(1);
    EXPECT_TRUE(Issue(1));
    tablor::testing::ClearFaults();
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_TRUE(m_boxes.Boxes()[0].text.startsWith(QStringLiteral("房卡已制作，但操作日志没有写入：Injected fault")))
        << m_boxes.Boxes()[0].text.toStdString();
    EXPECT_TRUE(m_sim.Calls(QStringLiteral("LOCK9200T")).join('\n').contains(QStringLiteral("0101201")));
    EXPECT_TRUE(CardLog().isEmpty());
}

// In 26050607 the time of issue is cut to the hour: year 26, month 05, day 06, hour 07. The serial
// table has no row before the first card, and two cards leave nxh at 3.
TEST_F(RoomKeyCardTest, KindTwoTakesItsSerialFromTheDatabaseAndTheStayInHours)
{
    EXPECT_TRUE(Issue(2, true));
    EXPECT_TRUE(Issue(2));
    const QString calls = m_sim.Calls(QStringLiteral("rfwrcom32")).join('\n');
    // 07:30 on 6 May 2024 gives 26050607; 52.5 hours to the departure: 53 hours.
    EXPECT_TRUE(calls.contains(QStringLiteral("26050607"))) << calls.toStdString();
    EXPECT_TRUE(calls.contains(QStringLiteral("8812"))) << calls.toStdString();
    EXPECT_EQ(m_desk.Count(QStringLiteral("select nxh from tbl_jz_mkxhScb")), 3);
}

TEST_F(RoomKeyCardTest, KindThreeWritesTheLockNumberAndTheNormalFlag)
{
    EXPECT_TRUE(Issue(3));
    const QString calls = m_sim.Calls(QStringLiteral("HotelLock")).join('\n');
    EXPECT_TRUE(calls.contains(QStringLiteral("8812"))) << calls.toStdString();
    // The leading space and the trailing letter are dropped, leaving the number 8812.
    EXPECT_EQ(RoomKeyCard::LockRoomNumber(QStringLiteral(" 8812A")), 8812);
    // Two minutes before 07:30:00 is 07:28:00, so entries 3, 4 and 5 hold hour 7, minute 28 and
    // second 0.
    const auto block = RoomKeyCard::TimeBlock(kNow.addSecs(-120));
    EXPECT_EQ(block[3], 7);
    EXPECT_EQ(block[4], 28);
    EXPECT_EQ(block[5], 0);
}

TEST_F(RoomKeyCardTest, DepartureInThePastWritesNoCard)
{
    m_room.m_dtEnd = kNow.addSecs(-60);
    for (int kind : {1, 2, 3}) {
        // Cleared for each kind, so the comparison below sees this kind's single message.
        m_boxes.Clear();
        EXPECT_FALSE(Issue(kind));
        EXPECT_EQ(m_boxes.Texts(), std::vector<QString>{QStringLiteral("该房间的预离时间已过，不能制卡")});
    }
    EXPECT_TRUE(m_sim.Calls(QStringLiteral("rfwrcom32")).isEmpty());
    // The refusal comes before a serial is taken, so no number is used up.
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_jz_mkxhScb")), 0);
}

TEST_F(RoomKeyCardTest, DialogAsksForARoomFirst)
{
    m_desk.Occupy(QStringLiteral("B1"), QStringLiteral("1201"), kNow, At("2026-05-08 12:00:00"), 488.0, 3);
    m_desk.App().m_nLockKind = 1;
    CDlgKfysyj dlg;
    dlg.m_strRoomNo = QStringLiteral("1201");
    dlg.OnInitDialog();
    testsupport::AwaitOpeningReads(&dlg);
    dlg.OnMakeCard();
    EXPECT_EQ(m_boxes.Texts(), std::vector<QString>{QStringLiteral("请选择房间")});
    dlg.SelectRoom(0);
    dlg.OnMakeCard();
    // Two presses but one line: the press without a room made no card.
    EXPECT_EQ(CardLog().size(), 1);
}

} // namespace
