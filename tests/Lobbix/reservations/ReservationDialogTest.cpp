// The reservation list and entry as a clerk uses them, on SQLite, and the
// frame's commands that open this subsystem's screens.

#include "ReservationsFixture.h"

#include <app/MainFrm.h>
#include <app/StandardDialogs.h>
#include <common/FrameDialogs.h>
#include <reservations/ContractCompanyPicker.h>
#include <reservations/DlgBkyd.h>
#include <reservations/DlgKflryd.h>
#include <reservations/ReservationBook.h>

#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>

#include <QAction>
#include <QTimer>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using testsupport::Engine;

// Four hours after kNow, so a hold ending here has not passed by the fixed clock. The entry dialog
// is also expected to propose this moment as its hold end.
const QDateTime kToday18(kNow.date(), QTime(18, 0, 0));

using testsupport::RowTexts;

// Controls carry their numeric id as object name, so 1143 is searched for as "1143". The lookup
// also matches on Widget: an id that exists with another widget type counts as missing. The
// callers use the pointer at once, so the id and the type must both be right.
template <class Widget>
Widget* Child(QWidget& dialog, int id)
{
    auto* child = dialog.findChild<Widget*>(QString::number(id));
    EXPECT_NE(child, nullptr) << id;
    return child;
}

// The dialogs are never shown: tests construct them, call their handlers directly and read the
// child widgets. m_boxes takes the message boxes in their place and keeps the texts in order,
// while m_desk supplies the database and the account at the desk.
class ReservationDialogTest : public ::testing::Test {
protected:
    // Each test calls this first, because m_desk has no database before Make. Kind 1 is the venue
    // with room numbers, 2 the one with plain numbers.
    void Open(int venueKind) { ASSERT_TRUE(m_desk.Make(Engine::SQLite, venueKind)); }
    // The picker is installed through a free function and would outlast the test that set it. An
    // empty one is put back so that the next test starts with none.
    void TearDown() override { InstallContractCompanyPicker({}); }

    ReservationsDesk m_desk;
    platform::MessageBoxScript m_boxes;
};

TEST_F(ReservationDialogTest, ListShowsTheRangeFromTodaysCheckoutTime)
{
    Open(1);
    m_desk.AddReservation(QStringLiteral("201"), 1, QStringLiteral("张先生"), kNow, kToday18);
    // Held until 13 May 18:00, which is later than the 12:00 in m_dtTo, and still listed below:
    // the query goes by whole days and not by the times in the range. Added second, it comes first
    // because the list is ordered by number.
    m_desk.AddReservation(QStringLiteral("101"), 1, QStringLiteral("李女士"), kNow, kToday18.addDays(1), 1);
    CDlgBkyd page;
    EXPECT_EQ(page.windowTitle(), QStringLiteral("宾客预定"));
    EXPECT_EQ(page.m_dtFrom, QDateTime(kNow.date(), QTime(12, 0, 0)));
    EXPECT_EQ(page.m_dtTo, QDateTime(kNow.date().addDays(1), QTime(12, 0, 0)));
    page.OnInitDialog();
    EXPECT_EQ(page.List()->headerItem()->text(1), QStringLiteral("房号"));
    EXPECT_FALSE(Child<QPushButton>(page, 1143)->isHidden());
    EXPECT_EQ(page.List()->topLevelItemCount(), 0) << "empty until 查询";

    page.OnQuery();
    // The rows are counted only after this wait, since the reads started by the query need not be
    // finished when OnQuery returns.
    testsupport::AwaitOpeningReads(&page);
    ASSERT_EQ(page.List()->topLevelItemCount(), 2);
    // The entry time is kNow and the login "clerk" because AddReservation writes both itself. The
    // empty text is the contact, and state 1 is shown as 入住.
    EXPECT_EQ(RowTexts(page.List(), 0),
              (QStringList{"0", "101", "李女士", "", "2026-05-12 14:00:00",
                           "2026-05-12 14:00:00至2026-05-13 18:00:00", "入住", "clerk"}));
    EXPECT_EQ(RowTexts(page.List(), 1)[6], QStringLiteral("预定"));

    // In this dialog 1126 is the end of the range. Moved back from 13 to 12 May, it drops 101,
    // held until the 13th, and leaves 201, held until 18:00 on the 12th.
    Child<QDateEdit>(page, 1126)->setDate(kNow.date());
    page.OnQuery();
    testsupport::AwaitOpeningReads(&page);
    EXPECT_EQ(page.List()->topLevelItemCount(), 1);
}

// The counterpart of the kind 1 checks: the same controls are examined, with 1143 hidden instead
// of shown and label 1332 reading 编号 instead of 房号.
TEST_F(ReservationDialogTest, NumberVenuesSayNumberAndHaveNoCheckIn)
{
    Open(2);
    CDlgBkyd page;
    page.OnInitDialog();
    EXPECT_EQ(page.List()->headerItem()->text(1), QStringLiteral("编号"));
    EXPECT_TRUE(Child<QPushButton>(page, 1143)->isHidden());
    CDlgKflryd entry;
    entry.OnInitDialog();
    testsupport::AwaitOpeningReads(&entry);
    EXPECT_EQ(Child<QLabel>(entry, 1332)->text(), QStringLiteral("编号"));
}

TEST_F(ReservationDialogTest, CommandsNeedASelectedRowAndEditNeedsAReservedOne)
{
    Open(1);
    const int reserved = m_desk.AddReservation(QStringLiteral("101"), 1, QStringLiteral("A"), kNow, kToday18);
    m_desk.AddReservation(QStringLiteral("102"), 1, QStringLiteral("B"), kNow, kToday18, 2);
    CDlgBkyd page;
    page.OnInitDialog();
    page.OnQuery();
    testsupport::AwaitOpeningReads(&page);
    // No row is selected yet, so each command must stop at its message; edit has a wording of its
    // own. The texts are then cleared so that the next comparison sees only what follows.
    page.OnEdit();
    page.OnCheckIn();
    page.OnCancelReservation();
    page.OnRestore();
    EXPECT_EQ(m_boxes.Texts(), (std::vector<QString>{"请选择修改的预定项", "请选择预定项", "请选择预定项", "请选择预定项"}));
    m_boxes.Clear();

    platform::ModalScript modal;
    // Stays -1 while no entry dialog opens; otherwise it takes the id the dialog was given, which
    // is 0 for a new reservation. The handler answers IDCANCEL, so nothing is saved from here.
    int opened = -1;
    modal.On<CDlgKflryd>([&](CDlgKflryd& entry) {
        opened = entry.m_nYdsy;
        return IDCANCEL;
    });
    page.List()->topLevelItem(1)->setSelected(true); // 102, cancelled
    page.OnEdit();
    EXPECT_EQ(m_boxes.Texts(), std::vector<QString>{QStringLiteral("该预定已经入住或取消，不能修改。")});
    EXPECT_EQ(opened, -1);

    // 预定恢复 makes it editable again; the list shows it after 查询 only.
    page.OnRestore();
    // The row still shows the old state although the stored one is reserved again. OnEdit opens
    // all the same, so it decides by the stored state and not by the text in the list.
    EXPECT_EQ(page.List()->topLevelItem(1)->text(6), QStringLiteral("取消预定"));
    page.OnEdit();
    EXPECT_EQ(opened, m_desk.Count(QStringLiteral("select nydsy from tbl_yd_ydb where strbhname='102'")));

    // Clearing first makes 101 the only selected row, whatever selection mode the list uses.
    page.List()->clearSelection();
    page.List()->topLevelItem(0)->setSelected(true);
    page.OnCheckIn();
    reservation::Reservation stored;
    ASSERT_TRUE(reservation::LoadReservation(*m_desk.Db(), reserved, stored));
    EXPECT_EQ(stored.state, 1);
    // The row was inserted with the login "clerk"; check-in replaces it with that of the account
    // at the desk.
    EXPECT_EQ(stored.login, QStringLiteral("admin"));
    EXPECT_EQ(stored.entered, kNow);

    page.OnNew();
    // Row 101 is still selected and opened last held the id of 102, so 0 shows that a new entry
    // takes nothing over from the list.
    EXPECT_EQ(opened, 0);
}

TEST_F(ReservationDialogTest, EntryRefusesAndStaysOpenThenSaves)
{
    Open(1);
    CDlgKflryd entry;
    EXPECT_EQ(entry.windowTitle(), QStringLiteral("录入预定"));
    // Read before OnInitDialog, so the defaults must already be set by the constructor.
    EXPECT_EQ(entry.m_dtStart, kNow);
    EXPECT_EQ(entry.m_dtEnd, kToday18);
    entry.OnInitDialog();
    testsupport::AwaitOpeningReads(&entry);
    EXPECT_EQ(Child<QLabel>(entry, 1332)->text(), QStringLiteral("房号"));
    EXPECT_TRUE(Child<QRadioButton>(entry, 1247)->isChecked());
    EXPECT_EQ(Child<QDateTimeEdit>(entry, 1126)->displayFormat(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));

    // Each save gets one check further: first no number, then an unknown one, then a known one
    // whose hold end, 13:59, lies a minute before the clock. In this dialog 1126 is the hold end.
    entry.OnSave();
    Child<QLineEdit>(entry, 1144)->setText(QStringLiteral("999"));
    entry.OnSave();
    Child<QLineEdit>(entry, 1144)->setText(QStringLiteral("201"));
    Child<QDateTimeEdit>(entry, 1126)->setDateTime(kNow.addSecs(-60));
    entry.OnSave();
    EXPECT_EQ(m_boxes.Texts(),
              (std::vector<QString>{"请填写编号", "该编号不存在，请重新录入", "保留时间不能小于当前时间"}));
    EXPECT_NE(entry.result(), QDialog::Accepted);
    EXPECT_EQ(Child<QLineEdit>(entry, 1144)->text(), QStringLiteral("201")) << "the fields stay";

    // Only the hold end is mended. The save can succeed because the number typed before the
    // refusal is still in its field.
    Child<QDateTimeEdit>(entry, 1126)->setDateTime(kToday18);
    Child<QLineEdit>(entry, 1145)->setText(QStringLiteral("张先生"));
    entry.OnSave();
    EXPECT_EQ(entry.result(), QDialog::Accepted);
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_yd_ydb where strbhname='201' and nkrlx=0 "
                                          "and nxydwsy=0 and strydr=?"),
                           {QStringLiteral("张先生")}),
              1);
}

TEST_F(ReservationDialogTest, CompanyIsChosenThroughThePickerAndKeptOnEdit)
{
    Open(1);
    {
        CDlgKflryd entry;
        entry.OnInitDialog();
        testsupport::AwaitOpeningReads(&entry);
        EXPECT_FALSE(Child<QPushButton>(entry, 1344)->isEnabled()) << "no picker installed";
    }
    // Stands in for the choice of a company and answers true for "chosen". Make has removed the
    // sample companies, so no row 42 exists and the name shown later has to come from what was
    // picked and saved.
    InstallContractCompanyPicker([](QWidget*, PickedCompany& picked) {
        picked = {42, QStringLiteral("西湖科技"), QStringLiteral("标准间:房价168.00;")};
        return true;
    });
    int id = 0;
    {
        CDlgKflryd entry;
        entry.OnInitDialog();
        testsupport::AwaitOpeningReads(&entry);
        ASSERT_TRUE(Child<QPushButton>(entry, 1344)->isEnabled());
        // Typed before the picker runs, so that a choice which reset the other fields would be
        // noticed.
        Child<QLineEdit>(entry, 1144)->setText(QStringLiteral("301"));
        entry.OnSelectCompany();
        EXPECT_EQ(Child<QLineEdit>(entry, 1282)->text(), QStringLiteral("西湖科技"));
        EXPECT_TRUE(Child<QRadioButton>(entry, 1267)->isChecked());
        EXPECT_EQ(Child<QLineEdit>(entry, 1144)->text(), QStringLiteral("301")) << "typed fields survive";
        entry.OnSave();
        ASSERT_EQ(entry.result(), QDialog::Accepted);
        // After a successful save m_nYdsy holds the id of the new row. Set before OnInitDialog, as
        // below, the same field makes the dialog load that reservation for editing.
        id = entry.m_nYdsy;
    }
    CDlgKflryd edit;
    edit.m_nYdsy = id;
    edit.OnInitDialog();
    testsupport::AwaitOpeningReads(&edit);
    EXPECT_EQ(Child<QLineEdit>(edit, 1282)->text(), QStringLiteral("西湖科技"));
    EXPECT_TRUE(Child<QRadioButton>(edit, 1267)->isChecked());
    // Saved without touching a field: the company's id has to survive loading and saving together
    // with its name.
    edit.OnSave();
    reservation::Reservation stored;
    ASSERT_TRUE(reservation::LoadReservation(*m_desk.Db(), id, stored));
    EXPECT_EQ(stored.guestKind, 1);
    EXPECT_EQ(stored.companyId, 42);
    EXPECT_EQ(stored.companyName, QStringLiteral("西湖科技"));
}

TEST_F(ReservationDialogTest, PickerCancelledChangesNothing)
{
    Open(1);
    // False means nothing was chosen, so the company id, the guest kind and the name field must
    // keep their initial values.
    InstallContractCompanyPicker([](QWidget*, PickedCompany&) { return false; });
    CDlgKflryd entry;
    entry.OnInitDialog();
    testsupport::AwaitOpeningReads(&entry);
    entry.OnSelectCompany();
    EXPECT_EQ(entry.m_nXydwsy, 0);
    EXPECT_EQ(entry.m_nKrlx, 0);
    EXPECT_TRUE(Child<QLineEdit>(entry, 1282)->text().isEmpty());
}

// ---------------------------------------------------------------------------
// The frame: the commands of this subsystem open their screens.

TEST(ReservationFrameCommands, AreEnabledOnceTheStandardOpenersAreInstalled)
{
    ReservationsDesk desk;
    ASSERT_TRUE(desk.Make(Engine::SQLite, 2));
    // Declared before the frame, which is given its address, and so destroyed after it.
    FrameDialogs dialogs;
    InstallStandardFrameDialogs(dialogs);
    for (const char* name : {"CDlgBaseXydw", "CDlgBkyd", "CDlgYdTxyd", "CDlgYdYdset"})
        EXPECT_TRUE(dialogs.IsAvailable(QLatin1String(name))) << name;

    CMainFrame frame;
    // Stopped so that no tick of the timer can act during the test.
    frame.FrameTimer()->stop();
    frame.SetDialogs(&dialogs);
    for (const int command : {32793, 32808, 32829})
        EXPECT_TRUE(frame.Action(command)->isEnabled()) << command;

    // The frame hands the settings in and stores what the dialog returns.
    platform::ModalScript modal;
    // The dialog is handled only as a QDialog: its controls are found by object name and its
    // handlers called by name through Qt's meta-object system, so renaming one breaks this at run
    // time and not at compile time.
    modal.OnClass(QStringLiteral("CDlgYdYdset"), [](QDialog& dialog) {
        QMetaObject::invokeMethod(&dialog, "OnInitDialog");
        dialog.findChild<QRadioButton*>(QStringLiteral("1379"))->setChecked(true);
        dialog.findChild<QLineEdit*>(QStringLiteral("1380"))->setText(QStringLiteral("25"));
        QMetaObject::invokeMethod(&dialog, "OnOK");
        return dialog.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    });
    frame.OnCommand(32829);
    // Checking radio button 1379 arrives as 1, and the typed "25" as the number 25.
    EXPECT_EQ(desk.App().m_nYdlb, 1);
    EXPECT_EQ(desk.App().m_nYdsc, 25);
    modal.OnClass(QStringLiteral("CDlgYdTxyd"), [](QDialog&) { return IDCANCEL; });
    frame.OnCommand(32793);
    // Opened also holds the settings dialog from the command before, hence the look at the last
    // one.
    EXPECT_EQ(modal.Opened().back(), QStringLiteral("CDlgYdTxyd"));
}

} // namespace
