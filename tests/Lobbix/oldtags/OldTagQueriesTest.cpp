// Queries over the earlier hand-tag tables and the older private rooms: the
// remark and tag-location answers, the statistics of one business day on
// both engines, the private-room board's states and tile places, and the
// query dialogs opened by the frame's keys.

#include "OldTagsFixture.h"

#include <app/StandardDialogs.h>
#include <common/FrameDialogs.h>
#include <oldtags/BoxBoard.h>
#include <oldtags/DlgBxcx.h>
#include <oldtags/DlgChaoshikeren.h>
#include <oldtags/DlgGKbzcx.h>
#include <oldtags/DlgRkTj.h>
#include <oldtags/DlgSpwzcx.h>
#include <oldtags/DlgXftj.h>
#include <oldtags/DlgJscx.h>
#include <oldtags/OldTagQueries.h>
#include <oldtags/OldTechnicianQueries.h>

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

namespace {

using namespace oldtagstest;

// The moment the shift starts on the test day. It belongs to the day before, so the tests place
// rows exactly on it, or a few seconds after it, to probe the border.
const QDateTime k0900(QDate(2008, 5, 1), QTime(9, 0));

// Runs the query functions once on each engine, because the same questions must get the same
// answers, texts and order on all of them.
class OldTagQueriesTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        if (!m_inst.Make(GetParam()))
            GTEST_SKIP() << "no database for this engine";
    }
    OldTagsInstallation m_inst;
};

TEST_P(OldTagQueriesTest, RemarkAndLocationAnswers)
{
    // A1 and A2 share bill b1, C1 is on b2, and F1 is free. The ids of A1 and C1 are kept because
    // lines and GuessedPlace refer to a tag by id.
    const int a = m_inst.Tag(QStringLiteral("A1"), 1, QStringLiteral("b1"));
    m_inst.Tag(QStringLiteral("A2"), 1, QStringLiteral("b1"));
    const int c = m_inst.Tag(QStringLiteral("C1"), 1, QStringLiteral("b2"));
    m_inst.Tag(QStringLiteral("F1"), 0);
    m_inst.Bill(QStringLiteral("b1"), QStringLiteral("红衣服戴眼镜"));
    m_inst.Bill(QStringLiteral("b2"), QStringLiteral("蓝衣服"));
    m_inst.Bill(QStringLiteral("b3"), QStringLiteral("红衣服"), 1);

    CADODatabase& db = *m_inst.Db();
    // The words may stand anywhere in the remark. The answer lists all tags of the matching bill,
    // each followed by a semicolon.
    EXPECT_EQ(oldtags::TagsByRemark(db, QStringLiteral("眼镜")), QStringLiteral("A1;A2;"));
    // Without a match the answer is a text to be shown, not an empty string.
    EXPECT_EQ(oldtags::TagsByRemark(db, QStringLiteral("黄")), QStringLiteral("没有找到"));
    EXPECT_EQ(oldtags::TagsByRemark(db, QStringLiteral("红衣服")), QStringLiteral("A1;A2;")) << "a settled bill is passed over";

    // A tag in use that has neither a line with a place nor a room is taken to be at 冲凉, the
    // fallback of the three sources.
    EXPECT_EQ(oldtags::TagLocation(db, QStringLiteral("A1")), QStringLiteral("冲凉"));
    m_inst.Line(QStringLiteral("l1"), QStringLiteral("b1"), a, QStringLiteral("茶座3"), 10, 1, k0900);
    // Ten minutes later than the first line. The latest line decides, so the place changes from
    // 茶座3 to 按摩房.
    m_inst.Line(QStringLiteral("l2"), QStringLiteral("b1"), a, QStringLiteral("按摩房"), 10, 1, k0900.addSecs(600));
    EXPECT_EQ(oldtags::TagLocation(db, QStringLiteral("A1")), QStringLiteral("按摩房"));
    // Room V8 now names tag A1 as its occupant. That outranks the lines, however recent they are.
    m_inst.Run(QStringLiteral("insert into tbl_numberset (nTypeID, strnumbername, nstate, strshoupaihao, strweizhi, strIP, "
                              "strbxsylb, fjifeibiaozhun, fguoye, GuoyeTime) values (1, 'V8', 1, 'A1', '', '', '', 0, 0, '')"));
    EXPECT_EQ(oldtags::TagLocation(db, QStringLiteral("A1")), QStringLiteral("V8"));
    EXPECT_EQ(oldtags::GuessedPlace(db, a), QStringLiteral("V8"));
    // C1 has no line and no room, so asking by id ends in the same fallback as asking by name.
    EXPECT_EQ(oldtags::GuessedPlace(db, c), QStringLiteral("冲凉"));
    // F1 exists but is free. The fallback applies only to a tag in use, so a free one is not
    // reported as being anywhere.
    EXPECT_EQ(oldtags::TagLocation(db, QStringLiteral("F1")), QStringLiteral("没有找到"));
}

TEST_P(OldTagQueriesTest, StatisticsOfOneDay)
{
    // The business day of 2008-05-01 with the shift at 09:00:00 runs from
    // 09:00:00 (excluded) to the next 09:00:00 (included).
    const oldtags::StatisticsDay day = oldtags::StatisticsDayOf(QDate(2008, 5, 1), QStringLiteral("09:00:00"));
    EXPECT_EQ(day.after, k0900);
    EXPECT_EQ(day.upTo, k0900.addDays(1));

    // Type B never gets a stay. It still has to appear in the answer, with 0.
    const int typeA = m_inst.Ticket(QStringLiteral("A"), 38);
    m_inst.Ticket(QStringLiteral("B"), 58);
    const int tag = m_inst.Tag(QStringLiteral("A1"));
    // Five stays from 09:01:00 to 09:01:04, one second apart, so a narrow period can cut through
    // the group.
    for (int i = 0; i < 5; ++i)
        m_inst.Stay(QStringLiteral("b1"), tag, typeA, k0900.addSecs(60 + i));
    m_inst.Stay(QStringLiteral("b1"), tag, typeA, k0900);          // the day before
    m_inst.Stay(QStringLiteral("b1"), tag, 99, k0900.addSecs(600)); // a deleted type
    m_inst.Stay(QStringLiteral("b1"), tag, typeA, k0900.addDays(1)); // the last moment of the day

    CADODatabase& db = *m_inst.Db();
    // The five stays plus the one at the last moment make 6. The one on the opening border and the
    // one of type 99 are not counted.
    EXPECT_EQ(oldtags::EntranceCounts(db, day.after, day.upTo), QStringLiteral("A:6人;B:0人;"));
    // From 09:00:30 to 09:01:02, the stays at 60, 61 and 62 seconds count. The last of them lies
    // exactly on the end, which is included.
    EXPECT_EQ(oldtags::EntranceCounts(db, k0900.addSecs(30), k0900.addSecs(62)), QStringLiteral("A:3人;B:0人;"));

    // 10 times 2 at a rate of 0.8 gives the 16 expected as consumption.
    m_inst.Line(QStringLiteral("l1"), QStringLiteral("b1"), tag, QString(), 10, 2, k0900.addSecs(3600), 0, 0.8);
    m_inst.Line(QStringLiteral("l2"), QStringLiteral("b1"), tag, QString(), 5, 1, k0900); // the day before
    // Bills in state 1 add up as settled, state 2 as on account and state 3 as free. Two bills
    // share state 1 to show that it is a sum: 100 + 20.5 = 120.5.
    m_inst.Bill(QStringLiteral("s1"), QString(), 1, 1, 100, k0900.addSecs(7200));
    m_inst.Bill(QStringLiteral("s2"), QString(), 1, 1, 20.5, k0900.addSecs(7300));
    m_inst.Bill(QStringLiteral("s3"), QString(), 1, 2, 30, k0900.addSecs(7400));
    m_inst.Bill(QStringLiteral("s4"), QString(), 1, 3, 12, k0900.addSecs(7500));
    const oldtags::ConsumptionSums sums = oldtags::ConsumptionOf(db, day.after, day.upTo);
    // 6 stays at 38 make 228. The stay of type 99 has no price to add and must not upset the sum.
    EXPECT_NEAR(sums.bathFees, 6 * 38, 1e-4);
    EXPECT_NEAR(sums.consumption, 16, 1e-4);
    EXPECT_NEAR(sums.settled, 120.5, 1e-4);
    EXPECT_NEAR(sums.onAccount, 30, 1e-4);
    EXPECT_NEAR(sums.free, 12, 1e-4);
}

TEST_P(OldTagQueriesTest, PrivateRoomBoardStates)
{
    m_inst.Run(QStringLiteral("insert into tbl_TollStation (strTollStationName) values ('一楼吧台')"));
    // The database gives out the id, so it is read back as the highest one. That works because
    // nothing else adds rows here.
    const int station = m_inst.Count(QStringLiteral("select max(nTollStationID) from tbl_TollStation"));
    m_inst.Run(QStringLiteral("insert into tbl_Type (strTypeName, nTollStationID) values ('大包', ?)"), {station});
    const int type = m_inst.Count(QStringLiteral("select max(nTypeID) from tbl_Type"));
    // Taken once and passed on to BadgeOf, so the minutes left do not shrink while the test runs.
    const QDateTime now = QDateTime::currentDateTime();
    // Adds a room with a number, a state, and the key of its use or reservation record. That
    // record is inserted separately, and may be left out.
    auto room = [&](const char* name, int state, const char* use) {
        m_inst.Run(QStringLiteral("insert into tbl_numberset (nTypeID, strnumbername, nstate, strshoupaihao, strweizhi, "
                                  "strIP, strbxsylb, fjifeibiaozhun, fguoye, GuoyeTime) values (?, ?, ?, '', '', '', ?, 0, 0, '')"),
                   {type, QString::fromUtf8(name), state, QString::fromUtf8(use)});
    };
    room("V1", 0, "");
    room("V2", 1, "u2");
    room("V3", 1, "u3");
    room("V4", 2, "");
    room("V5", 3, "r5");
    // In use, but no use record with this key exists, so there is no end time to measure against.
    room("V6", 1, "gone");
    // V2 ends in six minutes and V3 in four, one on each side of the five-minute limit.
    m_inst.Run(QStringLiteral("insert into tbl_numberset_use (strbxsylb, njfeileixing, timekaishi, timejieshu) values ('u2', 1, ?, ?)"),
               {now, now.addSecs(6 * 60)});
    m_inst.Run(QStringLiteral("insert into tbl_numberset_use (strbxsylb, njfeileixing, timekaishi, timejieshu) values ('u3', 1, ?, ?)"),
               {now, now.addSecs(4 * 60)});
    m_inst.Run(QStringLiteral("insert into tbl_numberset_yuding (bxydid, strkhxm, TimeDengji, Timebaoliu) values ('r5', '王先生', ?, ?)"),
               {now, now.addSecs(3600)});

    EXPECT_EQ(boxboard::Stations(*m_inst.Db()).size(), 1u);
    ASSERT_EQ(boxboard::Types(*m_inst.Db(), station).size(), 1u);
    const std::vector<CBoxInfo> rooms = boxboard::Rooms(*m_inst.Db(), type);
    ASSERT_EQ(rooms.size(), 6u);
    std::vector<BoxBadge> badges;
    for (const CBoxInfo& info : rooms)
        badges.push_back(boxboard::BadgeOf(info, now));
    // In order of the rooms V1 to V6. V6 has lost its use record and is shown as due soon, so it
    // draws attention instead of looking like a room with time left.
    EXPECT_EQ(badges, (std::vector<BoxBadge>{BoxBadge::None, BoxBadge::InUse, BoxBadge::DueSoon, BoxBadge::Blocked,
                                             BoxBadge::Reserved, BoxBadge::DueSoon}));
    // For a reserved room the field that otherwise holds the tag number carries the name of the
    // guest who reserved it.
    EXPECT_EQ(rooms[4].m_strTagNo, QStringLiteral("王先生"));
    // Six minutes ahead now; a minute later it is five and the badge turns.
    EXPECT_EQ(boxboard::BadgeOf(rooms[1], now.addSecs(60)), BoxBadge::DueSoon);
    // -1 is no type's id. The answer is an empty list, not all rooms.
    EXPECT_TRUE(boxboard::Rooms(*m_inst.Db(), -1).empty());
}

TEST_P(OldTagQueriesTest, TechniciansInWaitingOrderAndTheirServiceLines)
{
    m_inst.Run(QStringLiteral("insert into tbl_Department_Manage (strDepName, nUpperDepID) values ('足浴部', -1)"));
    const int department = m_inst.Count(QStringLiteral("select max(nDepID) from tbl_Department_Manage"));
    m_inst.Run(QStringLiteral("insert into tbl_Department_Manage (strDepName, nUpperDepID) values ('一组', ?)"), {department});
    // Creates the employee and the matching waiting record. The start of waiting is counted back
    // from 09:00:00, so more minutes mean an earlier start.
    auto employee = [&](const char* number, int checkedIn, int state, int minutesWaiting) {
        m_inst.Run(QStringLiteral("insert into tbl_Employee_Manage (stryuangongid, nDepID) values (?, ?)"),
                   {QString::fromUtf8(number), department});
        const int id = m_inst.Count(QStringLiteral("select max(nEmployeeID) from tbl_Employee_Manage"));
        m_inst.Run(QStringLiteral("insert into tbl_zhongfang_mange (nEmployeeID, ibaodao, timedaizhong, istate) values (?, ?, ?, ?)"),
                   {id, checkedIn, k0900.addSecs(-60 * minutesWaiting), state});
        return id;
    };
    // Only the first id is kept, since J01 is the one who gets service lines further down.
    const int e1 = employee("J01", 1, 0, 10);
    employee("J02", 1, 1, 30);
    employee("J03", 0, 0, 50);
    employee("J04", 1, 3, 20);

    CADODatabase& db = *m_inst.Db();
    // -1 asks for the departments at the top. Any other id gives those directly below it.
    ASSERT_EQ(oldtech::Departments(db, -1).size(), 1u);
    EXPECT_EQ(oldtech::Departments(db, department).front().second, QStringLiteral("一组"));
    QStringList order;
    for (const CTechnicianTile& tile : oldtech::Tiles(db, department))
        order << QStringLiteral("%1:%2").arg(tile.m_strNumber).arg(tile.m_nState);
    // The longest wait comes first: J02 with 30 minutes, J04 with 20, J01 with 10. J03 has waited
    // 50 but is not checked in and so is missing. The state does not affect the order.
    EXPECT_EQ(order, (QStringList{QStringLiteral("J02:1"), QStringLiteral("J04:3"), QStringLiteral("J01:0")}));
    EXPECT_TRUE(oldtech::Tiles(db, 0).empty());

    const int tag = m_inst.Tag(QStringLiteral("A7"));
    // One line at 10:00:00 and one exactly at 09:00:00, so the two fall into different business
    // days.
    m_inst.Line(QStringLiteral("t1"), QStringLiteral("b1"), tag, QStringLiteral("足浴房"), 98, 1, k0900.addSecs(3600));
    m_inst.Line(QStringLiteral("t2"), QStringLiteral("b1"), tag, QStringLiteral("足浴房"), 98, 1, k0900);
    // There is no condition, so both lines go to J01.
    m_inst.Run(QStringLiteral("update tbl_Guest_ConsumeList set nEmployeeID=?"), {e1});
    // Only t1 gets a service count. Its 2 replaces the line's own quantity of 1 in the last
    // column, while t2 has to fall back on its own.
    m_inst.Run(QStringLiteral("insert into tbl_jishi_mange (strG_CL_ID, fshuliang) values ('t1', 2)"));
    std::vector<QStringList> rows;
    // An empty technician number does not narrow the search; the line of J01 is found without
    // naming him.
    ASSERT_TRUE(oldtech::ServiceDetails(db, QDate(2008, 5, 1), QStringLiteral("09:00:00"), QString(), rows));
    ASSERT_EQ(rows.size(), 1u) << "a line at 09:00:00 belongs to the day before";
    EXPECT_EQ(rows[0], (QStringList{QStringLiteral("J01"), QStringLiteral("茶"), QStringLiteral("足浴房"),
                                    QStringLiteral("A7"), QStringLiteral("2008-05-01 10:00:00"), QStringLiteral("2.00")}));
    // The same vector is passed again. The single row expected below shows that the earlier result
    // is replaced and not added to.
    ASSERT_TRUE(oldtech::ServiceDetails(db, QDate(2008, 4, 30), QStringLiteral("09:00:00"), QStringLiteral("J01"), rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].last(), QStringLiteral("1.00")) << "no service count: the line's own";
    // An unknown technician number gives false, which tells it apart from a known one.
    EXPECT_FALSE(oldtech::ServiceDetails(db, QDate(2008, 5, 1), QStringLiteral("09:00:00"), QStringLiteral("J99"), rows));
}

// Covers every TEST_P of this fixture, including the one defined further down, since googletest
// puts them together only when the program starts.
INSTANTIATE_TEST_SUITE_P(Engines, OldTagQueriesTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

TEST_P(OldTagQueriesTest, GuestsHeldOverADay)
{
    const QDateTime now(QDate(2026, 5, 3), QTime(12, 0));
    const int a = m_inst.Tag(QStringLiteral("A1"), 1, QStringLiteral("b1"));
    const int b = m_inst.Tag(QStringLiteral("B1"), 1, QStringLiteral("b1"));
    const int c = m_inst.Tag(QStringLiteral("C1"), 1, QStringLiteral("b1"));
    m_inst.Stay(QStringLiteral("b1"), a, 1, now.addDays(-1));             // exactly one day: listed
    m_inst.Stay(QStringLiteral("b1"), b, 1, now.addDays(-1).addSecs(1));  // a second later: not
    // 93600 + 300 + 9 seconds are 93909. Less one day of 86400, that leaves 7509 seconds, or
    // 02:05:09. Counted back from noon on 3 May, it is 09:54:51 on 2 May.
    m_inst.Stay(QStringLiteral("b1"), c, 1, now.addSecs(-(93600 + 300 + 9))); // 1 day 02:05:09
    m_inst.Stay(QStringLiteral("b1"), c, 1, now.addDays(-3), 1);          // left already
    const std::vector<QStringList> rows = oldtags::OverdueGuests(*m_inst.Db(), now);
    // A1 and C1 remain. The guest who has waited longest comes first, so C1 stands before A1
    // although its row was written later.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (QStringList{QStringLiteral("C1"), QStringLiteral("2026-05-02 09:54:51"),
                                    QStringLiteral("1 02:05:09"), QStringLiteral("冲凉")}));
    EXPECT_EQ(rows[1][0], QStringLiteral("A1"));
    // Days, a blank, then hours, minutes and seconds with leading zeros, even when the stay is
    // exactly one day.
    EXPECT_EQ(rows[1][2], QStringLiteral("1 00:00:00"));
}

TEST(BoxBoardLayoutTest, TilesWrapAtTheBoardsWidth)
{
    // Tiles start at 5 and lie 63 apart. A fourth one would begin at 194 and not fit into 200, so
    // it goes to the next row, 70 lower.
    EXPECT_EQ(boxboard::TilePositions(4, 200),
              (std::vector<QPoint>{QPoint(5, 5), QPoint(68, 5), QPoint(131, 5), QPoint(5, 75)}));
}

class OldTagDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_inst.Make(Engine::SQLite));
        // The shift start is part of the application's state and not of a dialog. With 09:00:00, a
        // stay at 09:01:00 falls in the day of 1 May that the statistics dialogs are asked for.
        m_inst.App().m_strShiftStart = QStringLiteral("09:00:00");
    }
    OldTagsInstallation m_inst;
};

TEST_F(OldTagDialogsTest, TheFramesQueryKeysHaveTheirDialogs)
{
    // The dialogs have to be registered before they are looked up by name.
    InstallStandardDialogs();
    // The names are plain texts, so a misspelt or missing registration would show up only when a
    // key is pressed. Streaming the name tells which one failed.
    for (const char* dialog : {"CDlgBxcx", "CDlgJscx", "CDlgSpwzcx", "CDlgGKbzcx"})
        EXPECT_TRUE(FrameDialogs::Standard().IsAvailable(QLatin1String(dialog))) << dialog;
}

TEST_F(OldTagDialogsTest, QueryDialogsShowTheirAnswers)
{
    m_inst.Tag(QStringLiteral("A1"), 1, QStringLiteral("b1"));
    m_inst.Bill(QStringLiteral("b1"), QStringLiteral("戴帽子"));
    platform::MessageBoxScript boxes;
    CDlgGKbzcx remark;
    // The search field is still empty, so the dialog asks for a text.
    remark.OnQuery();
    testsupport::AwaitOpeningReads(&remark);
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{QStringLiteral("请填写查询内容！")});
    remark.findChild<QLineEdit*>(QStringLiteral("1016"))->setText(QStringLiteral("帽"));
    remark.OnQuery();
    // The answer is read in the background. Checking the field straight after OnQuery could find
    // it still empty.
    testsupport::AwaitOpeningReads(&remark);
    EXPECT_EQ(remark.findChild<QLineEdit*>(QStringLiteral("1039"))->text(), QStringLiteral("A1;"));

    CDlgSpwzcx location;
    location.findChild<QLineEdit*>(QStringLiteral("1039"))->setText(QStringLiteral("A1"));
    location.OnQuery();
    testsupport::AwaitOpeningReads(&location);
    // The tag has neither lines nor a room here, so the dialog shows the fallback place.
    EXPECT_EQ(location.findChild<QLabel*>(QStringLiteral("1046"))->text(), QStringLiteral("冲凉"));
}

TEST_F(OldTagDialogsTest, StatisticsDialogsShowTheDay)
{
    const int type = m_inst.Ticket(QStringLiteral("A"), 38);
    const int tag = m_inst.Tag(QStringLiteral("A1"));
    // One minute after the shift starts: inside the business day, but outside the half minute
    // chosen as the period below.
    m_inst.Stay(QStringLiteral("b1"), tag, type, k0900.addSecs(60));
    CDlgRkTj entries;
    entries.m_dtDate = k0900;
    entries.m_dtPeriodStart = k0900;
    entries.m_dtPeriodEnd = k0900.addSecs(30);
    // Carries the members over to the controls, as in MFC, before the count is started.
    entries.UpdateData(false);
    entries.OnCount();
    testsupport::AwaitOpeningReads(&entries);
    // The dialog gives two answers at once: this label is for the whole day, and 1071 is for the
    // period that ends at 09:00:30, before the guest came.
    EXPECT_EQ(entries.findChild<QLabel*>(QStringLiteral("1061"))->text(), QStringLiteral("A:1人;"));
    EXPECT_EQ(entries.findChild<QLabel*>(QStringLiteral("1071"))->text(), QStringLiteral("A:0人;"));
    // The ticket kinds' names are shown as they are, never as markup.
    EXPECT_EQ(entries.findChild<QLabel*>(QStringLiteral("1061"))->textFormat(), Qt::PlainText);
    EXPECT_EQ(entries.findChild<QLabel*>(QStringLiteral("1071"))->textFormat(), Qt::PlainText);

    CDlgXftj sums;
    sums.m_dtDate = k0900;
    sums.UpdateData(false);
    sums.OnCount();
    testsupport::AwaitOpeningReads(&sums);
    // One stay at 38 is all there is. With no consumption line and no settled bill, the other sum
    // stays at 0.00.
    EXPECT_EQ(sums.findChild<QLabel*>(QStringLiteral("1190"))->text(), QStringLiteral("38.00"));
    EXPECT_EQ(sums.findChild<QLabel*>(QStringLiteral("1080"))->text(), QStringLiteral("0.00"));
}

TEST_F(OldTagDialogsTest, BoardDialogFillsStationTypeAndTiles)
{
    m_inst.Run(QStringLiteral("insert into tbl_TollStation (strTollStationName) values ('一楼吧台')"));
    // Uses the id 1 for the station, and the room below does the same for its type. This relies on
    // a new database numbering its first rows from 1.
    m_inst.Run(QStringLiteral("insert into tbl_Type (strTypeName, nTollStationID) values ('大包', 1)"));
    m_inst.Run(QStringLiteral("insert into tbl_numberset (nTypeID, strnumbername, nstate, strshoupaihao, strweizhi, strIP, "
                              "strbxsylb, fjifeibiaozhun, fguoye, GuoyeTime) values (1, 'V1', 0, '', '', '', '', 0, 0, '')"));
    CDlgBxcx dlg;
    dlg.OnInitDialog();
    testsupport::AwaitOpeningReads(&dlg);
    // Station and type are chosen by the dialog itself while opening, and the tiles follow from
    // them, so the board is filled without a click.
    EXPECT_EQ(dlg.findChild<QComboBox*>(QStringLiteral("1004"))->currentText(), QStringLiteral("一楼吧台"));
    EXPECT_EQ(dlg.findChild<QComboBox*>(QStringLiteral("1002"))->currentText(), QStringLiteral("大包"));
    ASSERT_EQ(dlg.Board()->Rooms().size(), 1u);
    EXPECT_EQ(dlg.Board()->Rooms()[0].m_strNumberName, QStringLiteral("V1"));
    dlg.Board()->grab(); // paints without a fault
}

TEST_F(OldTagDialogsTest, TechnicianOverviewFillsItsTreeAndTilesPlaceFivePerRow)
{
    // The department and the employee are the first rows of their tables, and the statements that
    // follow refer to both as 1.
    m_inst.Run(QStringLiteral("insert into tbl_Department_Manage (strDepName, nUpperDepID) values ('足浴部', -1)"));
    m_inst.Run(QStringLiteral("insert into tbl_Employee_Manage (stryuangongid, nDepID) values ('J01', 1)"));
    m_inst.Run(QStringLiteral("insert into tbl_zhongfang_mange (nEmployeeID, ibaodao, timedaizhong, istate) values (1, 1, ?, 0)"),
               {k0900});
    CDlgJscx dlg;
    dlg.OnInitDialog();
    testsupport::AwaitOpeningReads(&dlg);
    // Unlike the room board, this one chooses nothing on its own and stays empty until a
    // department is selected.
    EXPECT_TRUE(dlg.Board()->Tiles().empty()) << "no department chosen";
    ASSERT_EQ(dlg.Tree()->topLevelItemCount(), 1);
    // Selecting the item starts a new read for the tiles, so a second wait is needed after it.
    dlg.Tree()->setCurrentItem(dlg.Tree()->topLevelItem(0));
    testsupport::AwaitOpeningReads(&dlg);
    ASSERT_EQ(dlg.Board()->Tiles().size(), 1u);
    EXPECT_EQ(dlg.Board()->Tiles()[0].m_strNumber, QStringLiteral("J01"));
    // Five tiles 78 apart reach from 5 to 317 at this width. The sixth starts again at 5, one row
    // and 82 lower.
    EXPECT_EQ(CTechnicianBoard::Positions(6, 400),
              (std::vector<QPoint>{QPoint(5, 5), QPoint(83, 5), QPoint(161, 5), QPoint(239, 5), QPoint(317, 5),
                                   QPoint(5, 87)}));
}

} // namespace
