// Changing the room (or number) of an open bill and extending a stay, on
// both engines where the statements matter.

#include "RoomCheckoutFixture.h"

#include <rooms/ChangeNumberPosting.h>
#include <rooms/DlgBkxf.h>
#include <rooms/DlgGhbh.h>
#include <rooms/ExtendStay.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using namespace roomstest;

// ---- Change of room ---------------------------------------------------------------

class RoomChange : public ::testing::TestWithParam<Engine> {
protected:
    // An engine that cannot be set up skips its cases, so the suite still runs where only one
    // engine is installed.
    void SetUp() override
    {
        if (!m_inst.Make(GetParam()))
            GTEST_SKIP() << "no database for this engine";
    }

    // Calls the posting directly, without the dialog. The defaults describe a hotel room (venue
    // kind 1) without recharge; the number venue tests pass 2 and choose the recharge themselves.
    ChangeNumberResult Change(const QString& current, const QString& target, int venueKind = 1, bool recharge = false)
    {
        ChangeNumberInput input;
        input.current = current;
        input.target = target;
        input.venueKind = venueKind;
        input.recharge = recharge;
        input.account = 1;
        input.now = kNow;
        return changenumber::Change(*m_inst.Db(), input);
    }

    // A snapshot for comparing before and after. It lists the numbers of one venue kind that are
    // not in state 0, plus a few named ones whatever their state, so a number that wrongly becomes
    // occupied shows up as an additional row.
    QStringList Numbers(int venueKind = 1)
    {
        return m_inst.Rows(QStringLiteral("select strbhname, nbhzt, strkdh from tbl_base_bhsz where nxtlbIndex=? and "
                                          "(nbhzt<>0 or strbhname in ('101','102','105','001','002')) order by strbhname"),
                           {venueKind});
    }

    RoomsInstallation m_inst;
    platform::MessageBoxScript m_boxes;
};

TEST_P(RoomChange, TheBillMovesToTheNewRoomWithItsPriceAndLines)
{
    // The price of 188 differs from the 200 that room 102 gets by default, so the test can tell
    // whether the agreed price moves along or is replaced by one from the new room.
    Stay stay{QStringLiteral("101"), At(5, 1, 14, 0), 1, 188};
    // A second room on the same bill shows that the change touches only the room that moves and
    // not the whole bill.
    const QString bill = m_inst.CheckIn({stay, {QStringLiteral("102"), At(5, 1, 14, 0)}});
    m_inst.AddLine(bill, QStringLiteral("101"), QStringLiteral("啤酒"), 10, 2, At(5, 2, 20, 0));
    m_inst.AddLine(bill, QStringLiteral("102"), QStringLiteral("方便面"), 8, 1, At(5, 2, 21, 0));

    const ChangeNumberResult result = Change(QStringLiteral("101"), QStringLiteral("201"));
    ASSERT_EQ(result.outcome, ChangeNumberOutcome::Changed) << result.message.toStdString();
    EXPECT_EQ(result.billNo, bill);
    // The index of a room depends on the installation, so it is looked up instead of written into
    // the expected text.
    const int room201 = m_inst.Count(QStringLiteral("select nbhIndex from tbl_base_bhsz where strbhname='201' and nxtlbIndex=1"));
    // The old room goes back to state 0 and the new one takes over state 1. Rows() gives each row
    // as one text with its columns joined by a bar.
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select strbhname, nbhzt from tbl_base_bhsz where strbhname in ('101','201') "
                                         "and nxtlbIndex=1 order by strbhname")),
              QStringList({QStringLiteral("101|0"), QStringLiteral("201|1")}));
    // The same usage row, on 201: its start, rate mode and price stay.
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select strbhname, nbhIndex, dtkssj, nfs, fjg, nztbz from tbl_jz_kdbhsyb "
                                         "where strkdh=? order by nkdbhsysy"),
                          {bill}),
              QStringList({QStringLiteral("201|%1|2026-05-01 14:00:00|1|188.00|0").arg(room201),
                           QStringLiteral("102|%1|2026-05-01 14:00:00|1|200.00|0")
                               .arg(m_inst.Count(QStringLiteral("select nbhIndex from tbl_base_bhsz where "
                                                                "strbhname='102' and nxtlbIndex=1")))}));
    // The line booked on 101 follows to 201 and gets the remark that it came from 101. The line of
    // 102 keeps its room and its empty remark.
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select strxfxmname, strbhname, nbhIndex, strbz from tbl_jz_bkxfb where "
                                         "strkdh=? order by nxfjlsy"),
                          {bill}),
              QStringList({QStringLiteral("啤酒|201|%1|101转").arg(room201),
                           QStringLiteral("方便面|102|%1|")
                               .arg(m_inst.Count(QStringLiteral("select nbhIndex from tbl_base_bhsz where "
                                                                "strbhname='102' and nxtlbIndex=1")))}));
    // Just one entry is expected in the log, naming the old room, the new room and the bill.
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select strsj from tbl_system_logm where strsj like ?"), {QStringLiteral("%转%")}),
              QStringList({QStringLiteral("101转201,帐单号") + bill}));
}

TEST_P(RoomChange, OnlyAnOccupiedRoomMovesAndOnlyToAVacantCleanOne)
{
    const QString bill = m_inst.CheckIn({{QStringLiteral("101"), At(5, 1, 14, 0)}});
    m_inst.CheckIn({{QStringLiteral("102"), At(5, 1, 14, 0)}});
    // States 2 and 3 are written directly into the table. Such a room is neither in use, so it
    // cannot be the one that moves, nor free to be moved into.
    m_inst.Run(QStringLiteral("update tbl_base_bhsz set nbhzt=2 where strbhname='103' and nxtlbIndex=1"));
    m_inst.Run(QStringLiteral("update tbl_base_bhsz set nbhzt=3 where strbhname='105' and nxtlbIndex=1"));
    const QStringList before = Numbers();

    EXPECT_EQ(Change(QString(), QStringLiteral("201")).outcome, ChangeNumberOutcome::CurrentEmpty);
    EXPECT_EQ(Change(QStringLiteral("101"), QString()).outcome, ChangeNumberOutcome::TargetEmpty);
    // As the current room: a vacant one, the two in states 2 and 3, and a number that does not
    // exist. The target 202 is a usable one, so only the current room can cause the refusal.
    for (const char* notInUse : {"201", "103", "105", "999"})
        EXPECT_EQ(Change(QString::fromLatin1(notInUse), QStringLiteral("202")).outcome,
                  ChangeNumberOutcome::CurrentNotInUse)
            << notInUse;
    // As the target: an occupied room, states 2 and 3, the room itself, an unknown number, and
    // 001, which belongs to venue kind 2. The last one shows that the target is looked up within
    // the venue kind only.
    for (const char* notUsable : {"102", "103", "105", "101", "999", "001"})
        EXPECT_EQ(Change(QStringLiteral("101"), QString::fromLatin1(notUsable)).outcome,
                  ChangeNumberOutcome::TargetNotUsable)
            << notUsable;
    EXPECT_EQ(Numbers(), before);
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_system_logm where strsj like ?"),
                           {QStringLiteral("%转%")}),
              0);
    // Count() is used here to read a single number: the usage row must still point at the index of
    // room 101.
    EXPECT_EQ(m_inst.Count(QStringLiteral("select nbhIndex from tbl_jz_kdbhsyb where strkdh=?"), {bill}),
              m_inst.Count(QStringLiteral("select nbhIndex from tbl_base_bhsz where strbhname='101' and nxtlbIndex=1")));
}

// Lets the change fail at its first statement, then at its second, and so on to the last, and
// expects the database to look untouched after each attempt.
TEST_P(RoomChange, BrokenAtAnyStatementNothingOfTheChangeStays)
{
    // A clean change counts the statements.
    m_inst.CheckIn({{QStringLiteral("102"), At(5, 1, 14, 0)}});
    // Clearing first makes StatementsRun() cover just the change that follows and not the check-in
    // before it.
    tablor::testing::ClearFaults();
    // Uses 102 and 202, so that 101 and 201 are still in their starting state for the broken
    // attempts.
    ASSERT_EQ(Change(QStringLiteral("102"), QStringLiteral("202")).outcome, ChangeNumberOutcome::Changed);
    const int statements = tablor::testing::StatementsRun();
    // Guards the loop below: if the counting stopped working and gave 0, the loop would not run
    // and the test would pass without testing anything.
    ASSERT_GT(statements, 5);

    const QString bill = m_inst.CheckIn({{QStringLiteral("101"), At(5, 1, 14, 0)}});
    m_inst.AddLine(bill, QStringLiteral("101"), QStringLiteral("啤酒"), 10, 1, At(5, 2, 20, 0));
    // Covers what a change writes: both rooms, the usage row, the bill's lines and the number of
    // log entries. The queries are read again at each call.
    const auto state = [&] {
        return m_inst.Rows(QStringLiteral("select strbhname, nbhzt, strkdh from tbl_base_bhsz where strbhname in "
                                          "('101','201') and nxtlbIndex=1 order by strbhname"))
               + m_inst.Rows(QStringLiteral("select strbhname from tbl_jz_kdbhsyb where strkdh=?"), {bill})
               + m_inst.Rows(QStringLiteral("select strbhname, strbz from tbl_jz_bkxfb where strkdh=?"), {bill})
               + m_inst.Rows(QStringLiteral("select count(*) from tbl_system_logm"));
    };
    const QStringList before = state();
    // Since a broken change must leave nothing behind, each round starts from the same state and
    // needs no new preparation. If one round does leave something, the later rounds will report it
    // too.
    for (int n = 1; n <= statements; ++n) {
        tablor::testing::FailStatement(n);
        const ChangeNumberResult broken = Change(QStringLiteral("101"), QStringLiteral("201"));
        // The fault is removed before state() runs its own queries, so that these cannot be the
        // ones that fail.
        tablor::testing::ClearFaults();
        // Holds for the last statement as well: no statement of the change may fail quietly while
        // the rest is kept.
        EXPECT_EQ(broken.outcome, ChangeNumberOutcome::Failed) << "statement " << n;
        EXPECT_EQ(state(), before) << "statement " << n;
    }
}

// The refusal must also leave the other bill in place: 201 stays in state 1 and still carries the
// number of that bill.
TEST_P(RoomChange, ARoomTakenByAnotherBillIsNotTakenTwice)
{
    m_inst.CheckIn({{QStringLiteral("101"), At(5, 1, 14, 0)}});
    const QString other = m_inst.CheckIn({{QStringLiteral("201"), At(5, 2, 14, 0)}});
    EXPECT_EQ(Change(QStringLiteral("101"), QStringLiteral("201")).outcome, ChangeNumberOutcome::TargetNotUsable);
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select strbhname, nbhzt, strkdh from tbl_base_bhsz where strbhname='201' and "
                                         "nxtlbIndex=1")),
              QStringList({QStringLiteral("201|1|") + other}));
}

TEST_P(RoomChange, ANumberVenueRechargesFromTheChange)
{
    // A bill without rooms. The usage row and the occupied number are then written by hand,
    // because this test needs them in venue kind 2.
    const QString bill = m_inst.CheckIn({});
    m_inst.Run(QStringLiteral("update tbl_jz_kdjl set nxtlbIndex=2 where strkdh=?"), {bill});
    // The select supplies the index and name of number 001. The three bound values are the bill,
    // the start and the end; both times are 10:00, and the price is 98.
    m_inst.Run(QStringLiteral("insert into tbl_jz_kdbhsyb (nlxbh, strkdh, nbhIndex, strbhname, dtkssj, dtjssj, nbossbz, "
                              "nztbz, nxtlbIndex, strname, strzjhm, fjg, nfs, nddrs) select 1, ?, nbhIndex, strbhname, "
                              "?, ?, 0, 0, 2, '', '', 98, 0, 2 from tbl_base_bhsz where strbhname='001' and "
                              "nxtlbIndex=2"),
               {bill, At(5, 3, 10, 0), At(5, 3, 10, 0)});
    m_inst.Run(QStringLiteral("update tbl_base_bhsz set nbhzt=1, strkdh=? where strbhname='001' and nxtlbIndex=2"),
               {bill});
    // The prices of the new number differ from the 98 of the old row, so the result shows which of
    // them was used.
    m_inst.Run(QStringLiteral("update tbl_base_bhsz set fytjg=120, fxsjg=20 where strbhname='002' and nxtlbIndex=2"));

    ASSERT_EQ(Change(QStringLiteral("001"), QStringLiteral("002"), 2, true).outcome, ChangeNumberOutcome::Changed);
    // With recharge the stay is split at the time of the change. The row of 001 is closed, running
    // from 10:00 to 13:30 at its old price of 98, and a new open row for 002 starts at 13:30 with
    // 120 and 20. The value 2 in nddrs is carried over to the new row.
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select strbhname, nztbz, dtkssj, dtjssj, fjg, fwyjg, nddrs from "
                                         "tbl_jz_kdbhsyb where strkdh=? order by nkdbhsysy"),
                          {bill}),
              QStringList({QStringLiteral("001|1|2026-05-03 10:00:00|2026-05-03 13:30:00|98.00|0.00|2"),
                           QStringLiteral("002|0|2026-05-03 13:30:00|2026-05-03 13:30:00|120.00|20.00|2")}));
}

// The counterpart without recharge: no second row appears. The one row is moved to 002 and keeps
// its start at 10:00, but its price changes from 98 to 120, whereas a room of venue kind 1 keeps
// the agreed price.
TEST_P(RoomChange, ANumberVenueWithoutRechargeKeepsTheRowWithTheNewPrices)
{
    const QString bill = m_inst.CheckIn({});
    m_inst.Run(QStringLiteral("insert into tbl_jz_kdbhsyb (nlxbh, strkdh, nbhIndex, strbhname, dtkssj, dtjssj, nbossbz, "
                              "nztbz, nxtlbIndex, strname, strzjhm, fjg, nfs, nddrs) select 1, ?, nbhIndex, strbhname, "
                              "?, ?, 0, 0, 2, '', '', 98, 0, 1 from tbl_base_bhsz where strbhname='001' and "
                              "nxtlbIndex=2"),
               {bill, At(5, 3, 10, 0), At(5, 3, 10, 0)});
    m_inst.Run(QStringLiteral("update tbl_base_bhsz set nbhzt=1, strkdh=? where strbhname='001' and nxtlbIndex=2"),
               {bill});
    m_inst.Run(QStringLiteral("update tbl_base_bhsz set fytjg=120 where strbhname='002' and nxtlbIndex=2"));
    ASSERT_EQ(Change(QStringLiteral("001"), QStringLiteral("002"), 2, false).outcome, ChangeNumberOutcome::Changed);
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select strbhname, nztbz, dtkssj, fjg, nfs from tbl_jz_kdbhsyb where strkdh=?"),
                          {bill}),
              QStringList({QStringLiteral("002|0|2026-05-03 10:00:00|120.00|0")}));
}

// Here only the room's own record names the bill. The change must take the bill number from there
// and still move the lines and write the log, although there is no usage row to update.
TEST_P(RoomChange, ABillWithoutAUsageRowOnTheRoomStillMoves)
{
    const QString bill = m_inst.CheckIn({});
    m_inst.Run(QStringLiteral("update tbl_base_bhsz set nbhzt=1, strkdh=? where strbhname='101' and nxtlbIndex=1"),
               {bill});
    m_inst.AddLine(bill, QStringLiteral("101"), QStringLiteral("啤酒"), 10, 1, At(5, 2, 20, 0));
    ASSERT_EQ(Change(QStringLiteral("101"), QStringLiteral("102")).outcome, ChangeNumberOutcome::Changed);
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select strbhname, strbz from tbl_jz_bkxfb where strkdh=?"), {bill}),
              QStringList({QStringLiteral("102|101转")}));
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_system_logm where strsj like ?"),
                           {QStringLiteral("101转102%")}),
              1);
}

INSTANTIATE_TEST_SUITE_P(Engines, RoomChange, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

// What the dialog adds does not depend on the engine, so one is enough; SQLite is required here,
// and a failure to set it up fails the test instead of skipping it.
class RoomChangeDialog : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_inst.Make(Engine::SQLite)); }
    RoomsInstallation m_inst;
    platform::MessageBoxScript m_boxes;
};

TEST_F(RoomChangeDialog, SpeaksOfRoomsHidesRechargeAndTellsEachRefusal)
{
    m_inst.CheckIn({{QStringLiteral("101"), At(5, 1, 14, 0)}});
    CDlgGhbh dlg;
    // Called by hand because the dialog is never run; it sets the labels and hides the box. The
    // controls are found by object names that are their numbers.
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.findChild<QLabel*>(QStringLiteral("1288"))->text(), QStringLiteral("当前房号"));
    EXPECT_EQ(dlg.findChild<QLabel*>(QStringLiteral("1289"))->text(), QStringLiteral("更换房号"));
    // isHidden() tells whether the box itself was hidden. isVisible() would be of no use, being
    // false for each control of a dialog that is not shown.
    EXPECT_TRUE(dlg.findChild<QCheckBox*>(QStringLiteral("1294"))->isHidden());

    // Four attempts, each meeting one refusal in turn: both fields empty, then no target, then
    // 105, which nobody occupies, and last 101 into itself.
    dlg.OnChange();
    Edit(dlg, 1128)->setText(QStringLiteral("101"));
    dlg.OnChange();
    Edit(dlg, 1129)->setText(QStringLiteral("102"));
    Edit(dlg, 1128)->setText(QStringLiteral("105"));
    dlg.OnChange();
    Edit(dlg, 1128)->setText(QStringLiteral("101"));
    Edit(dlg, 1129)->setText(QStringLiteral("101"));
    dlg.OnChange();
    // The exact list also fixes the order of the checks: with both fields empty, only the missing
    // current number is reported.
    EXPECT_EQ(m_boxes.Texts(), std::vector<QString>({QStringLiteral("请填写当前编号"), QStringLiteral("请填写更换编号"),
                                                      QStringLiteral("当前编号没有使用"),
                                                      QStringLiteral("更换编号不能使用")}));
    // After four refusals the dialog has not been accepted, so the user can correct the fields and
    // try again.
    EXPECT_EQ(dlg.result(), 0);

    // The box is never applied to a room, whatever it holds.
    dlg.findChild<QCheckBox*>(QStringLiteral("1294"))->setChecked(true);
    Edit(dlg, 1129)->setText(QStringLiteral("102"));
    dlg.OnChange();
    EXPECT_EQ(dlg.result(), IDOK);
    // A recharge would have closed the old usage row and added another, giving two; a count of one
    // shows that the ticked box was ignored.
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_kdbhsyb")), 1);
}

// ---- Extend stay -----------------------------------------------------------------

class ExtendStayTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        if (!m_inst.Make(GetParam()))
            GTEST_SKIP() << "no database for this engine";
    }
    RoomsInstallation m_inst;
    platform::MessageBoxScript m_boxes;
};

TEST_P(ExtendStayTest, AddsWholeDaysToThePlannedDepartureOfTheOpenRow)
{
    // The planned departure, noon on 1 May, lies before the present time of these tests. That
    // makes it visible whether the days are counted from the departure or from now.
    Stay stay{QStringLiteral("101"), At(4, 30, 14, 0)};
    stay.departure = At(5, 1, 12, 0);
    const QString bill = m_inst.CheckIn({stay});
    // An earlier, closed row of the room on the same bill stays as it was.
    m_inst.Run(QStringLiteral("insert into tbl_jz_kdbhsyb (strkdh, nbhIndex, strbhname, dtkssj, dtjssj, nztbz, "
                              "nxtlbIndex, nfs) select ?, nbhIndex, strbhname, ?, ?, 1, 1, 1 from tbl_base_bhsz where "
                              "strbhname='101' and nxtlbIndex=1"),
               {bill, At(4, 29, 14, 0), At(4, 30, 12, 0)});
    // Three days after 1 May 12:00 is 4 May 12:00. Counted from the time at which the tests above
    // record a change, 3 May 13:30, it would have been 6 May.
    EXPECT_EQ(extendstay::Extend(*m_inst.Db(), 1, QStringLiteral("101"), 3), ExtendStayOutcome::Extended);
    // Sorted by the key of the row, so the open row of the check-in comes first and the closed
    // one, inserted later, second, although its stay was earlier.
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select nztbz, dtjssj from tbl_jz_kdbhsyb where strkdh=? order by nkdbhsysy"),
                          {bill}),
              QStringList({QStringLiteral("0|2026-05-04 12:00:00"), QStringLiteral("1|2026-04-30 12:00:00")}));
    // Zero days is accepted as an extension and leaves the departure where it was.
    EXPECT_EQ(extendstay::Extend(*m_inst.Db(), 1, QStringLiteral("101"), 0), ExtendStayOutcome::Extended);
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select dtjssj from tbl_jz_kdbhsyb where strkdh=? and nztbz=0"), {bill}), QStringList({QStringLiteral("2026-05-04 12:00:00")}));
}

TEST_P(ExtendStayTest, RefusesRoomsNotInUseAndHourlyRooms)
{
    // The rate mode -1 is what makes this stay an hourly one; the other stays here use the default
    // or 1.
    Stay hourly{QStringLiteral("102"), At(5, 3, 12, 0), -1, 60};
    m_inst.CheckIn({hourly});
    m_inst.Run(QStringLiteral("update tbl_base_bhsz set nbhzt=2 where strbhname='103' and nxtlbIndex=1"));
    // The refusals are told apart: a vacant room and one in state 2 both count as not in use, an
    // occupied hourly room has its own outcome, and an empty number is reported as no room at all.
    EXPECT_EQ(extendstay::Check(*m_inst.Db(), 1, QStringLiteral("101")), ExtendStayOutcome::NotInUse);
    EXPECT_EQ(extendstay::Check(*m_inst.Db(), 1, QStringLiteral("103")), ExtendStayOutcome::NotInUse);
    EXPECT_EQ(extendstay::Check(*m_inst.Db(), 1, QStringLiteral("102")), ExtendStayOutcome::Hourly);
    EXPECT_EQ(extendstay::Check(*m_inst.Db(), 1, QString()), ExtendStayOutcome::NoRoom);
    // Extend() refuses by itself, so a caller that skipped Check() still cannot move the departure
    // of an hourly room.
    EXPECT_EQ(extendstay::Extend(*m_inst.Db(), 1, QStringLiteral("102"), 2), ExtendStayOutcome::Hourly);
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select dtjssj from tbl_jz_kdbhsyb")), QStringList({QStringLiteral("2026-05-04 12:00:00")}));
}

INSTANTIATE_TEST_SUITE_P(Engines, ExtendStayTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

class ExtendStayDialog : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_inst.Make(Engine::SQLite)); }
    // Opens the dialog as far as a test needs it. The room must be set before OnInitDialog(), and
    // the reads started by the opening must be finished before the caller looks at the button, or
    // it could see a state that is not final. The caller owns the dialog.
    std::unique_ptr<CDlgBkxf> Open(const QString& room)
    {
        auto dlg = std::make_unique<CDlgBkxf>();
        dlg->m_strRoom = room;
        dlg->OnInitDialog();
        testsupport::AwaitOpeningReads(dlg);
        return dlg;
    }
    RoomsInstallation m_inst;
    platform::MessageBoxScript m_boxes;
};

TEST_F(ExtendStayDialog, RefusedRoomsDisableConfirmWithTheirReason)
{
    m_inst.CheckIn({{QStringLiteral("102"), At(5, 3, 12, 0), -1, 60}});
    // An empty room disables the button without a message, which is why three dialogs leave only
    // two texts below.
    auto none = Open(QString());
    EXPECT_FALSE(none->ConfirmButton()->isEnabled());
    auto vacant = Open(QStringLiteral("101"));
    EXPECT_FALSE(vacant->ConfirmButton()->isEnabled());
    auto hourly = Open(QStringLiteral("102"));
    EXPECT_FALSE(hourly->ConfirmButton()->isEnabled());
    EXPECT_EQ(m_boxes.Texts(), std::vector<QString>({QStringLiteral("该房间没有使用，不能续房"),
                                                      QStringLiteral("该房间为钟点房，不能续房")}));
}

TEST_F(ExtendStayDialog, NegativeOrUnreadableDaysAreToldAndWriteNothing)
{
    Stay stay{QStringLiteral("101"), At(5, 2, 14, 0)};
    stay.departure = At(5, 3, 12, 0);
    m_inst.CheckIn({stay});
    auto dlg = Open(QStringLiteral("101"));
    ASSERT_TRUE(dlg->ConfirmButton()->isEnabled());
    // A number below zero and a text without digits are both refused, each with a box of its own.
    Edit(*dlg, 1364)->setText(QStringLiteral("-1"));
    dlg->OnConfirm();
    Edit(*dlg, 1364)->setText(QStringLiteral("两天"));
    dlg->OnConfirm();
    // Must stop the test on a wrong count, because front() on an empty list is undefined.
    ASSERT_EQ(m_boxes.Boxes().size(), 2u);
    EXPECT_EQ(m_boxes.Texts().front(), QStringLiteral("请正确填写续房天数"));
    EXPECT_EQ(dlg->result(), 0);
    // Read before the valid attempt, so a write by one of the refused attempts cannot be hidden by
    // it.
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select dtjssj from tbl_jz_kdbhsyb")), QStringList({QStringLiteral("2026-05-03 12:00:00")}));

    // The same dialog is used on, which shows that the refusals left it working. Two days from 3
    // May 12:00 give 5 May 12:00, so the refused -1 has not been counted in.
    Edit(*dlg, 1364)->setText(QStringLiteral("2"));
    dlg->OnConfirm();
    EXPECT_EQ(dlg->result(), IDOK);
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select dtjssj from tbl_jz_kdbhsyb")), QStringList({QStringLiteral("2026-05-05 12:00:00")}));
}

} // namespace
