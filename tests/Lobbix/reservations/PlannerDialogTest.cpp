// The graphic planner as a clerk uses it, on SQLite: the grid laid out for
// slot lengths of 30 and 25 minutes, a double-click on a cell that opens
// the slot dialog, reserving and cancelling a slot, and the reservation
// settings that choose the view and the slot length.

#include "ReservationsFixture.h"

#include <common/FrameDialogs.h>
#include <reservations/DlgYdTxyd.h>
#include <reservations/DlgYdYdinfo.h>
#include <reservations/DlgYdYdset.h>
#include <reservations/ReservationBook.h>

#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>

#include <QApplication>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using testsupport::Engine;

// Builds every time from the date of kNow, the same instant the stored entry time is checked
// against, so past and coming slots stay fixed. The last argument moves whole days: At(8, 50, 1)
// is 08:50 the next morning.
QDateTime At(int hour, int minute, int days = 0)
{
    return QDateTime(kNow.date().addDays(days), QTime(hour, minute));
}

class PlannerDialogTest : public ::testing::Test {
protected:
    // Each test calls this before it constructs a dialog, so the database, the slot length and the
    // alias are in place when the dialog starts reading. The slot length goes in unchecked, which
    // lets a test pass 0.
    void Open(int slotMinutes)
    {
        ASSERT_TRUE(m_desk.Make(Engine::SQLite, 2));
        m_desk.App().m_nYdsc = slotMinutes;
        // Gives number 002 an alias; the planner's heading and the slot dialog's field 1390 are
        // later expected to show it.
        m_desk.Run(QStringLiteral("update tbl_base_bhsz set strBm='贵宾一' where strbhname='002' and nxtlbIndex=2"));
    }

    // Sends a mouse event to the grid's viewport at the centre of a cell.
    static void Mouse(CGridCtrl& grid, QEvent::Type type, int row, int col)
    {
        QRect rect;
        // The rectangle comes from the grid's current scroll position, so tests call Show before
        // they click.
        ASSERT_TRUE(grid.GetCellRect(row, col, rect));
        const QPointF point(rect.center());
        // Qt reports the buttons still down after the event: a release carries none, while a press
        // and a double-click carry the left one.
        const Qt::MouseButtons buttons =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
        QMouseEvent event(type, point, grid.viewport()->mapToGlobal(point), Qt::LeftButton, buttons, Qt::NoModifier);
        // sendEvent delivers before it returns, which the event needs because it lives on this
        // stack frame; a posted event would have to be on the heap.
        QApplication::sendEvent(grid.viewport(), &event);
    }
    // A clerk's double-click on a cell: press, release, double-click, release.
    static void DoubleClick(CGridCtrl& grid, int row, int col)
    {
        // Qt puts the double-click event in place of the second press, so the sequence holds one
        // press but two releases.
        Mouse(grid, QEvent::MouseButtonPress, row, col);
        Mouse(grid, QEvent::MouseButtonRelease, row, col);
        Mouse(grid, QEvent::MouseButtonDblClick, row, col);
        Mouse(grid, QEvent::MouseButtonRelease, row, col);
        // Lets work that the clicks queued run before the test looks at the result.
        QApplication::processEvents();
    }
    // The planner shown with its grid scrolled so that `row` is in view.
    void Show(CDlgYdTxyd& dialog, int row)
    {
        dialog.show();
        // The shown window gets its layout from these events, and EnsureVisible needs the grid's
        // final size to scroll correctly. The second round below applies the scroll.
        QApplication::processEvents();
        dialog.m_Grid.EnsureVisible(row, 1);
        QApplication::processEvents();
    }

    // Both members exist before a test body runs and outlive the dialogs, which are locals of the
    // tests. Message boxes are thus answered and recorded for a dialog's whole life.
    ReservationsDesk m_desk;
    platform::MessageBoxScript m_boxes;
};

TEST_F(PlannerDialogTest, HalfHourSlotsLayOutADayOfFortyEightRows)
{
    Open(30);
    CDlgYdTxyd dialog;
    // Reads run behind the dialog, so the test waits after construction and again after
    // OnInitDialog; cell texts are compared only once the second wait is over.
    testsupport::AwaitOpeningReads(&dialog);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("图形预订"));
    EXPECT_EQ(dialog.m_Grid.objectName(), QStringLiteral("1382"));
    dialog.OnInitDialog();
    testsupport::AwaitOpeningReads(&dialog);
    CGridCtrl& grid = dialog.m_Grid;
    // A day of 1440 minutes in slots of 30 gives 48. The heading row makes that 49 grid rows, and
    // the column of time labels turns ten numbers into 11 columns.
    EXPECT_EQ(dialog.m_nSlots, 48);
    EXPECT_EQ(dialog.m_nNumbers, 10);
    EXPECT_EQ(dialog.m_dtDayStart, At(9, 0));
    EXPECT_EQ(grid.GetRowCount(), 49);
    EXPECT_EQ(grid.GetColumnCount(), 11);
    EXPECT_EQ(grid.GetFixedRowCount(), 1);
    EXPECT_EQ(grid.GetFixedColumnCount(), 1);
    EXPECT_EQ(grid.GetItemText(0, 0), QString());
    EXPECT_EQ(grid.GetItemText(1, 0), QStringLiteral("09:00-09:30"));
    // Row 30 starts 29 slots after 09:00, that is 14 hours 30 minutes later at 23:30, so its label
    // runs over midnight. The last row ends where the next business day starts.
    EXPECT_EQ(grid.GetItemText(30, 0), QStringLiteral("23:30-00:00"));
    EXPECT_EQ(grid.GetItemText(48, 0), QStringLiteral("08:30-09:00"));
    EXPECT_EQ(grid.GetItemText(0, 1), QStringLiteral("001"));
    EXPECT_EQ(grid.GetItemText(0, 2), QStringLiteral("贵宾一")) << "the alias before the name";
    EXPECT_EQ(grid.GetItemText(0, 10), QStringLiteral("105"));
    EXPECT_EQ(grid.GetColumnWidth(0), 80);
    EXPECT_EQ(grid.GetColumnWidth(5), 60);
    EXPECT_EQ(grid.GetRowHeight(0), 20);
    EXPECT_EQ(grid.GetRowHeight(48), 20);
    EXPECT_EQ(grid.GetGridBkColor(), RGB(0xE4, 0xEC, 0xFC));
    EXPECT_FALSE(grid.IsEditable());
    EXPECT_FALSE(grid.GetRowResize());
    EXPECT_FALSE(grid.GetColumnResize());
    EXPECT_FALSE(grid.GetTitleTips());
}

TEST_F(PlannerDialogTest, TwentyFiveMinuteSlotsEndAfterTheNextDayStarts)
{
    // 1440 / 25 is 57.6, and the count is rounded up to 58 so that the end of the day is covered.
    Open(25);
    // Row 58 starts 57 * 25 = 1425 minutes after 09:00, at 08:45 the next morning. This
    // reservation from 08:50 to 09:05 covers the middle of that slot and must show there, although
    // it lies on the next calendar day and runs past 09:00.
    m_desk.AddReservation(QStringLiteral("003"), 2, QStringLiteral("夜场"), At(8, 50, 1), At(9, 5, 1));
    CDlgYdTxyd dialog;
    testsupport::AwaitOpeningReads(&dialog);
    dialog.OnInitDialog();
    testsupport::AwaitOpeningReads(&dialog);
    EXPECT_EQ(dialog.m_nSlots, 58);
    EXPECT_EQ(dialog.m_Grid.GetRowCount(), 59);
    EXPECT_EQ(dialog.m_Grid.GetItemText(2, 0), QStringLiteral("09:25-09:50"));
    EXPECT_EQ(dialog.m_Grid.GetItemText(58, 0), QStringLiteral("08:45-09:10"));
    EXPECT_EQ(dialog.m_Grid.GetItemText(58, 3), QStringLiteral("夜场"));
}

TEST_F(PlannerDialogTest, SlotLengthBelowOneMinuteLaysOutHalfHours)
{
    // A setting of 0 cannot divide a day; the planner falls back to 30 minutes, and again lays out
    // 48 slots.
    Open(0);
    CDlgYdTxyd dialog;
    testsupport::AwaitOpeningReads(&dialog);
    dialog.OnInitDialog();
    testsupport::AwaitOpeningReads(&dialog);
    EXPECT_EQ(dialog.m_nSlots, 48);
    EXPECT_EQ(dialog.m_Grid.GetItemText(1, 0), QStringLiteral("09:00-09:30"));
}

TEST_F(PlannerDialogTest, DoubleClickOnACellOpensItsSlotAndRefillsAfterASave)
{
    Open(30);
    const int id = m_desk.AddReservation(QStringLiteral("002"), 2, QStringLiteral("张先生"), At(15, 0), At(16, 0));
    CDlgYdTxyd dialog;
    testsupport::AwaitOpeningReads(&dialog);
    dialog.OnInitDialog();
    testsupport::AwaitOpeningReads(&dialog);
    // 15:00-15:30 is slot 13; column 2 is number 002.
    EXPECT_EQ(dialog.m_Grid.GetItemText(13, 2), QStringLiteral("张先生"));
    // The cell's item data carries the reservation id, which the double-click below hands on to
    // the slot dialog.
    EXPECT_EQ(dialog.m_Grid.GetItemData(13, 2), id);
    Show(dialog, 13);

    platform::ModalScript modal;
    // Starts at -1 because 0 is a real answer: it means the slot is free.
    int heldId = -1, numberId = -1;
    QDateTime start, end;
    // Runs in place of the modal loop each time the planner opens the slot dialog. It notes what
    // the planner handed over, then cancels for a held slot, or fills in a name and saves for a
    // free one.
    modal.On<CDlgYdYdinfo>([&](CDlgYdYdinfo& slot) {
        heldId = slot.m_nYdsy;
        numberId = slot.m_nBhIndex;
        start = slot.m_dtStart;
        end = slot.m_dtEnd;
        if (slot.m_nYdsy != 0)
            return IDCANCEL;
        slot.OnInitDialog();
        testsupport::AwaitOpeningReads(&slot);
        slot.findChild<QLineEdit*>(QStringLiteral("1145"))->setText(QStringLiteral("李女士"));
        slot.OnSave();
        // Passes on the dialog's own verdict, so a refused save reaches the planner as a cancel
        // and the refill expected below would not appear.
        return slot.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    });

    DoubleClick(dialog.m_Grid, 13, 2);
    ASSERT_EQ(modal.Count(QStringLiteral("CDlgYdYdinfo")), 1);
    EXPECT_TRUE(m_boxes.Boxes().empty());
    EXPECT_EQ(heldId, id);
    EXPECT_EQ(numberId, m_desk.NumberId(QStringLiteral("002"), 2));
    // The dialog gets the bounds of the clicked slot, 15:00 to 15:30, and not those of the
    // reservation, which runs to 16:00.
    EXPECT_EQ(start, At(15, 0));
    EXPECT_EQ(end, At(15, 30));

    // Row 14 is 15:30-16:00 and column 3 is number 003, which is free, so the handler takes its
    // saving branch.
    DoubleClick(dialog.m_Grid, 14, 3);
    // The refill after a save is read behind the planner as well, so the cells are compared only
    // after this wait.
    testsupport::AwaitOpeningReads(&dialog);
    ASSERT_EQ(modal.Count(QStringLiteral("CDlgYdYdinfo")), 2);
    EXPECT_EQ(heldId, 0);
    EXPECT_EQ(start, At(15, 30));
    EXPECT_EQ(dialog.m_Grid.GetItemText(14, 3), QStringLiteral("李女士")) << "the cells were read again";
    EXPECT_EQ(dialog.m_Grid.GetItemText(13, 3), QString()) << "a planner reservation covers its slot only";
}

TEST_F(PlannerDialogTest, DoubleClickNeedsExactlyOneSlotCell)
{
    Open(30);
    CDlgYdTxyd dialog;
    testsupport::AwaitOpeningReads(&dialog);
    dialog.OnInitDialog();
    testsupport::AwaitOpeningReads(&dialog);
    platform::ModalScript modal;

    // Two cells of one column are selected. The handler is called directly, so no mouse event
    // comes between this selection and the check; the second call below runs with nothing
    // selected.
    dialog.m_Grid.SetSelectedRange(2, 1, 3, 1);
    dialog.OnGridDblClk();
    dialog.m_Grid.ResetSelectedRange();
    dialog.OnGridDblClk();
    // A double-click on a number's heading selects its whole column.
    Show(dialog, 1);
    DoubleClick(dialog.m_Grid, 0, 1);
    // One refusal for each attempt: two cells, no cell, and a heading. The slot dialog opened for
    // none of them.
    EXPECT_EQ(m_boxes.Texts(), std::vector<QString>(3, QStringLiteral("请选择单个时间单元格！")));
    EXPECT_TRUE(modal.Opened().empty());
}

TEST_F(PlannerDialogTest, ChangingTheDayReadsTheCellsForIt)
{
    Open(30);
    // Tomorrow from 10:00 to 11:00. With 30-minute slots 10:00 is row 3, which must be empty while
    // today is shown.
    m_desk.AddReservation(QStringLiteral("001"), 2, QStringLiteral("明天客"), At(10, 0, 1), At(11, 0, 1));
    CDlgYdTxyd dialog;
    testsupport::AwaitOpeningReads(&dialog);
    dialog.OnInitDialog();
    testsupport::AwaitOpeningReads(&dialog);
    EXPECT_EQ(dialog.m_Grid.GetItemText(3, 1), QString());
    // Setting the date is all it takes: the editor's change moves the day start and starts a new
    // read, with no button pressed.
    dialog.findChild<QDateEdit*>(QStringLiteral("1081"))->setDate(kNow.date().addDays(1));
    testsupport::AwaitOpeningReads(&dialog);
    EXPECT_EQ(dialog.m_dtDayStart, At(9, 0, 1));
    EXPECT_EQ(dialog.m_Grid.GetItemText(3, 1), QStringLiteral("明天客"));
    // Row labels hold only times of day, so they stay the same when the day changes.
    EXPECT_EQ(dialog.m_Grid.GetItemText(3, 0), QStringLiteral("10:00-10:30"));
}

TEST_F(PlannerDialogTest, SlotDialogReservesAndCancelsButNeverTheHistory)
{
    Open(30);
    const int number = m_desk.NumberId(QStringLiteral("002"), 2);
    {
        CDlgYdYdinfo slot;
        EXPECT_EQ(slot.windowTitle(), QStringLiteral("宾客预订"));
        slot.m_nBhIndex = number;
        slot.m_dtStart = At(13, 0);
        slot.m_dtEnd = At(13, 30); // ended before 14:00
        slot.OnInitDialog();
        testsupport::AwaitOpeningReads(&slot);
        EXPECT_EQ(slot.findChild<QLineEdit*>(QStringLiteral("1385"))->text(), QStringLiteral("002"));
        EXPECT_EQ(slot.findChild<QLineEdit*>(QStringLiteral("1390"))->text(), QStringLiteral("贵宾一"));
        EXPECT_FALSE(slot.findChild<QDateTimeEdit*>(QStringLiteral("1125"))->isEnabled());
        EXPECT_EQ(slot.SaveButton()->text(), QStringLiteral("保存"));
        slot.findChild<QLineEdit*>(QStringLiteral("1145"))->setText(QStringLiteral("张先生"));
        slot.OnSave();
        // A name was typed, so the refusal can only come from the slot having ended. The dialog is
        // not accepted and nothing is stored.
        EXPECT_NE(slot.result(), QDialog::Accepted);
    }
    {
        CDlgYdYdinfo slot;
        slot.m_nBhIndex = number;
        slot.m_dtStart = At(13, 30);
        slot.m_dtEnd = At(14, 0); // ends now: still open
        slot.OnInitDialog();
        testsupport::AwaitOpeningReads(&slot);
        // The end equals the present moment, which still counts as open, so this attempt gets as
        // far as the missing name. The same dialog can then be completed and saved.
        slot.OnSave();
        EXPECT_NE(slot.result(), QDialog::Accepted);
        slot.findChild<QLineEdit*>(QStringLiteral("1145"))->setText(QStringLiteral("张先生"));
        slot.findChild<QLineEdit*>(QStringLiteral("1146"))->setText(QStringLiteral("138"));
        slot.OnSave();
        EXPECT_EQ(slot.result(), QDialog::Accepted);
    }
    // One message for each refused attempt, in order; the successful save shows no box.
    EXPECT_EQ(m_boxes.Texts(), (std::vector<QString>{"不能修改历史预订记录", "请输入联系人"}));
    // The refused attempts stored nothing, so the table has one row and the query's single value
    // is the id of the new reservation.
    const int id = m_desk.Count(QStringLiteral("select nydsy from tbl_yd_ydb"));
    reservation::Reservation stored;
    ASSERT_TRUE(reservation::LoadReservation(*m_desk.Db(), id, stored));
    // The saved reservation holds exactly the slot the dialog was given.
    EXPECT_EQ(stored.holdStart, At(13, 30));
    EXPECT_EQ(stored.holdEnd, At(14, 0));
    EXPECT_EQ(stored.number, QStringLiteral("002"));
    EXPECT_EQ(stored.reserver, QStringLiteral("张先生"));
    EXPECT_EQ(stored.contact, QStringLiteral("138"));
    EXPECT_EQ(stored.entered, kNow);
    EXPECT_EQ(stored.venueKind, 2);
    EXPECT_EQ(stored.guestKind, 0);
    EXPECT_EQ(stored.login, QStringLiteral("admin"));
    // Drops the two messages already checked, so that the next comparison sees only those of the
    // cancellation.
    m_boxes.Clear();

    // Cancelling from a cell of a slot already past is refused as well.
    const int listed = m_desk.AddReservation(QStringLiteral("002"), 2, QStringLiteral("李女士"), At(12, 0), At(17, 0));
    {
        // The reservation runs until 17:00, yet the dialog is opened for its 12:00-12:30 slot. The
        // refusal goes by the end of that slot, not by the end of the reservation.
        CDlgYdYdinfo slot;
        slot.m_nYdsy = listed;
        slot.m_nBhIndex = number;
        slot.m_dtStart = At(12, 0);
        slot.m_dtEnd = At(12, 30);
        slot.OnInitDialog();
        testsupport::AwaitOpeningReads(&slot);
        // A nonzero m_nYdsy switches the dialog from reserving to cancelling: the same button gets
        // another caption and OnSave another effect.
        EXPECT_EQ(slot.SaveButton()->text(), QStringLiteral("取消预订"));
        EXPECT_EQ(slot.findChild<QLineEdit*>(QStringLiteral("1145"))->text(), QStringLiteral("李女士"));
        slot.OnSave();
        EXPECT_NE(slot.result(), QDialog::Accepted);
    }
    EXPECT_EQ(m_boxes.Texts(), std::vector<QString>{QStringLiteral("不能修改历史预订记录")});
    // A refused cancellation leaves no line in the log.
    EXPECT_TRUE(m_desk.LogTexts().isEmpty());
    {
        CDlgYdYdinfo slot;
        slot.m_nYdsy = listed;
        slot.m_nBhIndex = number;
        // The same reservation reached through a slot still to come, 16:00-16:30, can be
        // cancelled.
        slot.m_dtStart = At(16, 0);
        slot.m_dtEnd = At(16, 30);
        slot.OnInitDialog();
        testsupport::AwaitOpeningReads(&slot);
        slot.OnSave();
        EXPECT_EQ(slot.result(), QDialog::Accepted);
    }
    ASSERT_TRUE(reservation::LoadReservation(*m_desk.Db(), listed, stored));
    // State 2 marks a cancelled reservation. The row stays in the table with its hold times
    // unchanged, so the whole reservation from 12:00 is cancelled and not just the clicked half
    // hour.
    EXPECT_EQ(stored.state, 2);
    EXPECT_EQ(stored.holdStart, At(12, 0)) << "cancelled as a whole";
    EXPECT_EQ(m_desk.LogTexts(), QStringList{QStringLiteral("取消预订台号:002")});
}

// 宾客预订 opened on a slot whose number, and reservation, are read behind
// it: what is typed meanwhile stays once they show, the other fields
// showing what was read.
TEST_F(PlannerDialogTest, WhatIsTypedWhileTheSlotIsReadStays)
{
    Open(30);
    const int number = m_desk.NumberId(QStringLiteral("002"), 2);
    const int listed = m_desk.AddReservation(QStringLiteral("002"), 2, QStringLiteral("李女士"), At(12, 0), At(17, 0));
    // Each case types into one field while the read is held, and names another field that must
    // show what the read brings.
    struct SlotCase {
        const char* name;
        int reservation;
        int typedField;
        const char* typed;
        int readField;
        const char* read;
    };
    // A new reservation reads only its number, so the name is typed and 1385 is compared. A listed
    // one also reads its name into 1145, so the typing goes into 1146.
    const SlotCase cases[] = {
        {"newReservation", 0, 1145, "Zhang", 1385, "002"},
        {"listedReservation", listed, 1146, "139", 1145, "李女士"},
    };
    for (const SlotCase& c : cases) {
        SCOPED_TRACE(c.name);
        CDlgYdYdinfo slot;
        slot.m_nYdsy = c.reservation;
        slot.m_nBhIndex = number;
        slot.m_dtStart = At(16, 0);
        slot.m_dtEnd = At(16, 30);
        const auto field = [&slot](int id) { return slot.findChild<QLineEdit*>(QString::number(id)); };
        {
            // Holds the read of the number until the end of this block. The wait for the opening
            // reads has to stand outside it, since those reads cannot finish while one is held.
            const testsupport::HeldStatements held(QStringLiteral("select * from tbl_base_bhsz where nbhIndex"), 1);
            slot.OnInitDialog();
            // Makes sure the read is really under way before typing; otherwise the text might go
            // in before or after it and the test would prove nothing.
            ASSERT_TRUE(held.WaitUntilHeld(1, 30000));
            // Key clicks act as a user's typing: QLineEdit emits textEdited for them, but not for
            // setText.
            QTest::keyClicks(field(c.typedField), QString::fromUtf8(c.typed));
        }
        testsupport::AwaitOpeningReads(&slot);
        EXPECT_EQ(field(c.typedField)->text(), QString::fromUtf8(c.typed));
        EXPECT_EQ(field(c.readField)->text(), QString::fromUtf8(c.read));
        EXPECT_TRUE(slot.SaveButton()->isEnabled());
    }
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

// The cancellation is done before its log line is written: a line that
// cannot be written leaves it done and says so.
TEST_F(PlannerDialogTest, ACancellationWhoseLogLineFailsStaysDoneAndSaysSo)
{
    Open(30);
    const int number = m_desk.NumberId(QStringLiteral("002"), 2);
    const int listed = m_desk.AddReservation(QStringLiteral("002"), 2, QStringLiteral("李女士"), At(12, 0), At(17, 0));
    CDlgYdYdinfo slot;
    slot.m_nYdsy = listed;
    slot.m_nBhIndex = number;
    slot.m_dtStart = At(16, 0);
    slot.m_dtEnd = At(16, 30);
    slot.OnInitDialog();
    testsupport::AwaitOpeningReads(&slot);
    // Set only after the opening reads are done, so that the fault falls within OnSave, and
    // cleared before the checks below use the database again.
    tablor::testing::FailCommit(1);
    slot.OnSave();
    tablor::testing::ClearFaults();
    // The dialog closes as accepted although a box was shown, because the cancellation itself went
    // through.
    EXPECT_EQ(slot.result(), QDialog::Accepted);
    // An ASSERT, since the next check indexes the first box.
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_TRUE(m_boxes.Boxes()[0].text.startsWith(QStringLiteral("预订已取消，但操作日志没有写入：Injected fault")))
        << m_boxes.Boxes()[0].text.toStdString();
    reservation::Reservation stored;
    ASSERT_TRUE(reservation::LoadReservation(*m_desk.Db(), listed, stored));
    EXPECT_EQ(stored.state, 2);
    EXPECT_TRUE(m_desk.LogTexts().isEmpty());
}

// One text typed as the slot length. The message is compared only for a refused text, so accepted
// cases leave it empty.
struct SlotSettingCase {
    const char* name;
    const char* typed;
    bool accepted;
    const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct; without it a failure would print the raw bytes of the case.
void PrintTo(const SlotSettingCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReservationSettingsTest : public ::testing::TestWithParam<SlotSettingCase> {};

TEST_P(ReservationSettingsTest, SlotLengthMustBeAWholeNumberOfMinutes)
{
    const SlotSettingCase& c = GetParam();
    platform::MessageBoxScript boxes;
    CDlgYdYdset dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("预订设置"));
    dialog.m_nView = 1;
    dialog.m_nSlotMinutes = 30;
    dialog.OnInitDialog();
    // View 1 is the radio button 1379; the opener test below shows that 1378 stands for view 0.
    EXPECT_TRUE(dialog.findChild<QRadioButton*>(QStringLiteral("1379"))->isChecked());
    dialog.findChild<QLineEdit*>(QStringLiteral("1380"))->setText(QString::fromUtf8(c.typed));
    dialog.OnOK();
    EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
    if (c.accepted) {
        EXPECT_TRUE(boxes.Boxes().empty());
        // Spaces around the number are allowed: " 25 " is stored as 25.
        EXPECT_EQ(dialog.m_nSlotMinutes, QString::fromUtf8(c.typed).trimmed().toInt());
    } else {
        EXPECT_EQ(boxes.Texts(), std::vector<QString>{QString::fromUtf8(c.message)});
        // A refused text leaves the earlier value of 30 untouched.
        EXPECT_EQ(dialog.m_nSlotMinutes, 30);
    }
}

// 1 is the smallest length accepted. Whole numbers below it and texts that are no whole number get
// different messages. The case names become part of the test names, so they must be unique and
// contain only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(SlotLengths, ReservationSettingsTest,
                         ::testing::Values(SlotSettingCase{"HalfHour", "30", true, ""},
                                           SlotSettingCase{"OneMinute", "1", true, ""},
                                           SlotSettingCase{"TwentyFive", " 25 ", true, ""},
                                           SlotSettingCase{"Zero", "0", false, "间隔时长不能小于1分钟。"},
                                           SlotSettingCase{"Negative", "-15", false, "间隔时长不能小于1分钟。"},
                                           SlotSettingCase{"Letters", "abc", false, "请输入一个整数。"},
                                           SlotSettingCase{"Fraction", "22.5", false, "请输入一个整数。"},
                                           SlotSettingCase{"Empty", "", false, "请输入一个整数。"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReservationSettingsOpener, HandsTheValuesInAndBackOnlyAfterOk)
{
    platform::ModalScript modal;
    // Captured by reference, so changing it between the two calls makes the one handler first
    // cancel and then confirm.
    int answer = IDCANCEL;
    std::vector<int> shown;
    modal.On<CDlgYdYdset>([&](CDlgYdYdset& dialog) {
        shown = {dialog.m_nView, dialog.m_nSlotMinutes};
        dialog.OnInitDialog();
        // The controls are changed in both runs. Only the run that ends with OK calls OnOK, which
        // takes them over into the members.
        dialog.findChild<QRadioButton*>(QStringLiteral("1378"))->setChecked(true);
        dialog.findChild<QLineEdit*>(QStringLiteral("1380"))->setText(QStringLiteral("45"));
        if (answer == IDOK)
            dialog.OnOK();
        return answer;
    });
    FrameDialogCall call;
    // The order is view, then slot minutes, both on the way in and on the way back.
    call.values = {1, 30};
    EXPECT_EQ(OpenDlgYdYdset(call), IDCANCEL);
    EXPECT_EQ(shown, (std::vector<int>{1, 30}));
    // The controls were already changed to the other view and 45 minutes, but a cancelled dialog
    // must leave the caller's values alone.
    EXPECT_EQ(call.values, (std::vector<int>{1, 30}));
    answer = IDOK;
    EXPECT_EQ(OpenDlgYdYdset(call), IDOK);
    EXPECT_EQ(call.values, (std::vector<int>{0, 45}));
}

} // namespace
