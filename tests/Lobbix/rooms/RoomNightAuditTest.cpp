// The night audit: the worked examples at 02:00 and 13:00, reruns that post
// nothing twice, the rooms it leaves alone, and the dialog's list.

#include "RoomsFixture.h"

#include <app/MainFrm.h>
#include <rooms/DlgShYjsh.h>
#include <rooms/NightAudit.h>

#include <Tablor/FaultInjection.h>

#include <QTreeWidget>

namespace {

using namespace roomstest;

class RoomNightAuditTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        if (!m_desk.Make(GetParam(), At("2026-06-02 02:00:00")))
            GTEST_SKIP() << "engine not available";
    }

    NightAuditResult Audit()
    {
        NightAuditInput input;
        input.venueKind = 1;
        input.dayTimes = roomstay::DayTimesOf(m_desk.App());
        input.account = 1;
        input.now = [] { return tablor::ServerClockNow(); };
        return nightaudit::PostRoomRent(*m_desk.Db(), input);
    }

    QStringList Stamps(const QString& room)
    {
        QStringList stamps;
        CADORecordset rs(m_desk.Db());
        rs.Open(QStringLiteral("select dtjlsj from tbl_jz_bkxfb where strbhname=? and strxfxmname=? order by dtjlsj"),
                {room, QStringLiteral("房费")});
        for (; !rs.IsEOF(); rs.MoveNext())
            stamps << platform::FormatDateTime(rs.FieldODT(0));
        return stamps;
    }

    RoomsDesk m_desk;
    platform::MessageBoxScript m_boxes;
};

TEST_P(RoomNightAuditTest, PostsEachDueDayOnceAtTwoAndAtThirteen)
{
    m_desk.Occupy(QStringLiteral("B1"), QStringLiteral("201"), At("2026-06-01 14:30:00"), At("2026-06-03 12:00:00"),
                  238.0, 2);
    NightAuditResult first = Audit();
    ASSERT_EQ(first.rows.size(), 1u) << first.failure.toStdString();
    EXPECT_EQ(first.rows[0].due, 1.0);
    EXPECT_EQ(first.rows[0].posted, 1.0);
    EXPECT_EQ(Stamps(QStringLiteral("201")), QStringList{"2026-06-01 14:30:00"});

    // Once more at the same time: nothing posted twice.
    NightAuditResult again = Audit();
    EXPECT_EQ(again.rows[0].already, 1.0);
    EXPECT_EQ(again.rows[0].posted, 0.0);

    tablor::FixServerClock(At("2026-06-02 13:00:00"));
    NightAuditResult later = Audit();
    EXPECT_EQ(later.rows[0].due, 2.0);
    EXPECT_EQ(later.rows[0].already, 1.0);
    EXPECT_EQ(later.rows[0].posted, 1.0);
    EXPECT_EQ(Stamps(QStringLiteral("201")), (QStringList{"2026-06-01 14:30:00", "2026-06-02 14:30:00"}));
    EXPECT_DOUBLE_EQ(m_desk.Amount(QStringLiteral("select sum(fjg*fsm) from tbl_jz_bkxfb")), 476.0);
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_jz_bkxfb where nzs=0 and fxfzkl=1 and nbjrzdxf=0")),
              2);
}

TEST_P(RoomNightAuditTest, EarlyArrivalTwoLinesHourlyAndFreeRoomsNothing)
{
    tablor::FixServerClock(At("2026-06-03 02:00:00"));
    m_desk.Occupy(QStringLiteral("B1"), QStringLiteral("101"), At("2026-06-02 07:00:00"), At("2026-06-03 16:00:00"),
                  168.0, 1);
    m_desk.Occupy(QStringLiteral("B2"), QStringLiteral("102"), At("2026-06-02 20:00:00"), At("2026-06-02 23:00:00"),
                  60.0, -1);
    m_desk.Occupy(QStringLiteral("B3"), QStringLiteral("103"), At("2026-06-01 20:00:00"), At("2026-06-04 12:00:00"),
                  168.0, 1, 1);
    const NightAuditResult result = Audit();
    ASSERT_EQ(result.rows.size(), 2u);
    EXPECT_EQ(result.rows[0].room, QStringLiteral("101"));
    EXPECT_EQ(result.rows[0].posted, 2.0);
    EXPECT_EQ(Stamps(QStringLiteral("101")), (QStringList{"2026-06-02 07:00:00", "2026-06-03 07:00:00"}));
    EXPECT_EQ(result.rows[1].room, QStringLiteral("102"));
    EXPECT_EQ(result.rows[1].due, 0.0);
    EXPECT_TRUE(Stamps(QStringLiteral("102")).isEmpty());
    EXPECT_TRUE(Stamps(QStringLiteral("103")).isEmpty());
}

TEST_P(RoomNightAuditTest, AnotherVenueKindPostsNothing)
{
    m_desk.Occupy(QStringLiteral("B1"), QStringLiteral("201"), At("2026-06-01 14:30:00"), At("2026-06-03 12:00:00"),
                  238.0, 2);
    NightAuditInput input;
    input.venueKind = 2;
    input.dayTimes = roomstay::DayTimesOf(m_desk.App());
    input.now = [] { return tablor::ServerClockNow(); };
    EXPECT_TRUE(nightaudit::PostRoomRent(*m_desk.Db(), input).rows.empty());
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_jz_bkxfb")), 0);
}

TEST_P(RoomNightAuditTest, ReadsWhatIsDueOnceWhateverTheNumberOfRooms)
{
    const auto statementsOfARerun = [&] {
        Audit();
        tablor::testing::ClearFaults();
        const NightAuditResult rerun = Audit();
        const int statements = tablor::testing::StatementsRun();
        tablor::testing::ClearFaults();
        for (const NightAuditRow& row : rerun.rows)
            EXPECT_EQ(row.posted, 0.0) << row.room.toStdString();
        return statements;
    };
    m_desk.Occupy(QStringLiteral("B1"), QStringLiteral("101"), At("2026-06-01 14:30:00"), At("2026-06-03 12:00:00"),
                  168.0, 1);
    const int oneRoom = statementsOfARerun();
    int bill = 2;
    for (const char* room : {"102", "103", "201", "202"})
        m_desk.Occupy(QStringLiteral("B%1").arg(bill++), QString::fromLatin1(room), At("2026-06-01 14:30:00"),
                      At("2026-06-03 12:00:00"), 168.0, 1);
    EXPECT_EQ(statementsOfARerun(), oneRoom);
    EXPECT_EQ(Audit().rows.size(), 5u);
}

TEST_P(RoomNightAuditTest, AnAuditInterruptedInItsSecondPostingPostsNothing)
{
    m_desk.Occupy(QStringLiteral("B1"), QStringLiteral("101"), At("2026-06-01 14:30:00"), At("2026-06-03 12:00:00"),
                  168.0, 1);
    Audit();
    tablor::testing::ClearFaults();
    Audit();
    // The statements of an audit that posts nothing: the next one's inserts come after them.
    const int reads = tablor::testing::StatementsRun();
    m_desk.Run(QStringLiteral("delete from tbl_jz_bkxfb"));
    for (const char* room : {"102", "103"})
        m_desk.Occupy(QStringLiteral("B%1").arg(QString::fromLatin1(room)), QString::fromLatin1(room),
                      At("2026-06-01 14:30:00"), At("2026-06-03 12:00:00"), 168.0, 1);

    tablor::testing::ClearFaults();
    tablor::testing::FailStatement(reads + 2);
    const NightAuditResult broken = Audit();
    tablor::testing::ClearFaults();
    EXPECT_FALSE(broken.failure.isEmpty());
    EXPECT_TRUE(broken.rows.empty());
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_jz_bkxfb")), 0);

    const NightAuditResult retried = Audit();
    EXPECT_TRUE(retried.failure.isEmpty());
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_jz_bkxfb")), 3);
}

INSTANTIATE_TEST_SUITE_P(Engines, RoomNightAuditTest, ::testing::ValuesIn(testsupport::AllEngines()), EngineTestName);

TEST(RoomNightAuditDialogTest, ListsTheRoomsAsTheAuditRanThem)
{
    RoomsDesk desk;
    ASSERT_TRUE(desk.Make(Engine::SQLite, At("2026-06-02 13:00:00")));
    desk.Occupy(QStringLiteral("B1"), QStringLiteral("201"), At("2026-06-01 14:30:00"), At("2026-06-03 12:00:00"),
                238.0, 2);
    platform::MessageBoxScript boxes;
    CDlgShYjsh dlg;
    EXPECT_EQ(dlg.m_dtCutoffDate, At("2026-06-02 12:00:00"));
    dlg.OnInitDialog();
    ASSERT_EQ(dlg.RowCount(), 1);
    EXPECT_EQ(dlg.RowText(0, 0), QStringLiteral("0"));
    EXPECT_EQ(dlg.RowText(0, 1), QStringLiteral("2026-06-01 14:30:00"));
    EXPECT_EQ(dlg.RowText(0, 4), QStringLiteral("238.00"));
    EXPECT_EQ(dlg.RowText(0, 5), QStringLiteral("2.00"));
    EXPECT_EQ(dlg.RowText(0, 7), QStringLiteral("2.00"));
    EXPECT_TRUE(boxes.Boxes().empty());
}

// A 16-digit bill number is shown whole in its column.
TEST(RoomNightAuditDialogTest, TheBillNumberColumnHoldsSixteenDigits)
{
    RoomsDesk desk;
    ASSERT_TRUE(desk.Make(Engine::SQLite, At("2026-06-02 13:00:00")));
    const QString bill = QStringLiteral("2026060113000001");
    desk.Occupy(bill, QStringLiteral("201"), At("2026-06-01 14:30:00"), At("2026-06-03 12:00:00"), 238.0, 2);
    platform::MessageBoxScript boxes;
    CDlgShYjsh dlg;
    dlg.OnInitDialog();
    ASSERT_EQ(dlg.RowText(0, 2), bill);
    auto* list = dlg.findChild<QTreeWidget*>(QStringLiteral("1292"));
    ASSERT_TRUE(list);
    // What the list's view needs for the column's texts.
    const QAbstractItemView* view = list;
    EXPECT_GE(list->columnWidth(2), view->sizeHintForColumn(2));
    // The dialog opens wide enough for every column.
    int columns = 0;
    for (int column = 0; column < list->columnCount(); ++column)
        columns += list->columnWidth(column);
    EXPECT_LE(columns, dlg.width());
}

// The automatic audit runs with no one at the desk: a posting that fails is
// left on screen as a notice that waits for no answer, once, and nothing is
// posted.
TEST(RoomNightAuditDialogTest, AnAutomaticAuditThatFailsLeavesANoticeThatBlocksNothing)
{
    RoomsDesk desk;
    ASSERT_TRUE(desk.Make(Engine::SQLite, At("2026-06-02 02:00:00")));
    desk.Occupy(QStringLiteral("B1"), QStringLiteral("201"), At("2026-06-01 14:30:00"), At("2026-06-03 12:00:00"),
                238.0, 2);
    desk.App().m_bAutoNightAudit = true;
    desk.App().m_strNightAuditTime = QStringLiteral("02");
    platform::MessageBoxScript boxes;
    CMainFrame frame;

    tablor::testing::FailCommit(1);
    frame.OnTimer();
    tablor::testing::ClearFaults();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_TRUE(boxes.Boxes()[0].notice) << "a box that waits for an answer";
    EXPECT_TRUE(boxes.Boxes()[0].text.startsWith(QStringLiteral("自动夜间审核（2026-06-02 02:00:00）没有完成：\n房租没有过账：")))
        << boxes.Boxes()[0].text.toStdString();
    EXPECT_EQ(desk.Count(QStringLiteral("select count(*) from tbl_jz_bkxfb")), 0);

    // Marked done for the day all the same: no second notice.
    frame.OnTimer();
    EXPECT_EQ(boxes.Boxes().size(), 1u);
}

} // namespace
