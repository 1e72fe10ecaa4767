// The bill-edit dialogs on the sample hand-tag venue (SQLite): what each
// loads and enables, the refusals they tell, and that they reach the
// postings; the board's commands open them through the standard seam.

#include "BillEditsFixture.h"

#include <app/StandardDialogs.h>
#include <billedits/DlgCfGhdj.h>
#include <billedits/DlgCfcxdj.h>
#include <billedits/DlgCffczd.h>
#include <billedits/DlgCfghdjset.h>
#include <billedits/DlgCfhbzd.h>
#include <billedits/DlgCfjsset.h>
#include <billedits/TimingModeCombo.h>
#include <board/BoardCommands.h>

#include <platform/ModalRunner.h>

#include <Tablor/AdoError.h>
#include <Tablor/ServerClock.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QDateTimeEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace {

using namespace billeditstest;

// Drives the bill-edit dialogs as a desk would, but without a screen. A test checks numbers in on
// its own SQLite installation, builds a dialog and calls OnInitDialog itself, then fills the child
// widgets, which are found by their numeric object names, and calls the handlers directly. What
// follows is read from three places: the widgets, the texts caught by the MessageBoxScript, and
// the rows in the database. The scripts for boxes and modal dialogs are set up before the handler
// that needs them, because the handler runs to its end within the call.
class BillEditDialogsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_inst.Make(Engine::SQLite)); }

    // Qt emits textEdited for a user's typing but not for setText, so the signal is sent by hand.
    // The dialogs look a number up on that signal, and without it the text would change and
    // nothing would load.
    static void TypeNumber(QDialog& dlg, const char* id, const QString& text)
    {
        QLineEdit* edit = checkouttest::Edit(dlg, id);
        edit->setText(text);
        emit edit->textEdited(text);
    }
    static QTreeWidget* List(QDialog& dlg, const char* id) { return dlg.findChild<QTreeWidget*>(QLatin1String(id)); }
    static QPushButton* Button(QDialog& dlg, const char* id) { return dlg.findChild<QPushButton*>(QLatin1String(id)); }
    // Makes the row both current and selected, so it counts whichever of the two a handler asks
    // for. The row must exist: topLevelItem gives null outside the list, and the second line would
    // dereference it.
    static void Select(QTreeWidget* list, int row)
    {
        list->setCurrentItem(list->topLevelItem(row));
        list->topLevelItem(row)->setSelected(true);
    }

    BillEditInstallation m_inst;
};

TEST_F(BillEditDialogsTest, TheBoardCommandsOfTheEditsHaveTheirDialogs)
{
    InstallStandardDialogs();
    for (const char* dialog : {"CDlgCffczd", "CDlgCfhbzd", "CDlgCfGhdj", "CDlgCfcxdj"})
        EXPECT_TRUE(BoardDialogs::Standard().IsAvailable(QLatin1String(dialog))) << dialog;
}

TEST_F(BillEditDialogsTest, SplitListsTheBillAndNeverGivesUpTheLastRow)
{
    const QString bill = m_inst.CheckIn({QStringLiteral("001"), QStringLiteral("002"), QStringLiteral("003")});
    platform::MessageBoxScript boxes;
    CDlgCffczd dlg;
    dlg.OnInitDialog();
    // Button 1011 stays disabled while no bill is loaded.
    EXPECT_FALSE(Button(dlg, "1011")->isEnabled());

    // The lookup runs on each edit, so a half-typed number such as 00 must load nothing and raise
    // no box. The next edit finds 002 and with it the whole bill.
    TypeNumber(dlg, "1149", QStringLiteral("00"));
    EXPECT_TRUE(dlg.m_strBillNo.isEmpty()) << "not a number in use";
    TypeNumber(dlg, "1149", QStringLiteral("002"));
    EXPECT_EQ(dlg.m_strBillNo, bill);
    // Once a bill is found the number field locks, so the two lists cannot come to belong to
    // different bills.
    EXPECT_FALSE(checkouttest::Edit(dlg, "1149")->isEnabled());
    QTreeWidget* stay = List(dlg, "1159");
    QTreeWidget* go = List(dlg, "1160");
    ASSERT_EQ(stay->topLevelItemCount(), 3);
    EXPECT_EQ(stay->topLevelItem(0)->text(0), QStringLiteral("001"));

    // Saving with an empty right list is refused with a box, and the dialog stays usable for the
    // moves below.
    dlg.OnSave();
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{QStringLiteral("请选择需要拆分的牌号")});
    // Row 0 is taken each time because the list shrinks under it: 3 rows, then 2, then 1. The
    // third move is refused, so a number stays on the old bill.
    for (int i = 0; i < 3; ++i) {
        Select(stay, 0);
        dlg.OnMoveRight();
    }
    EXPECT_EQ(stay->topLevelItemCount(), 1);
    EXPECT_EQ(go->topLevelItemCount(), 2);
    // The first move back takes the right list from 2 rows to 1, and the second one changes
    // nothing.
    Select(go, 0);
    dlg.OnMoveLeft();
    Select(go, 0);
    dlg.OnMoveLeft();
    EXPECT_EQ(go->topLevelItemCount(), 1) << "the right list keeps its last row";

    dlg.OnSave();
    EXPECT_EQ(dlg.result(), IDOK);
    EXPECT_NE(m_inst.BillOf(go->topLevelItem(0)->text(0)), bill);
    // The old bill's header and the one the split added.
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_kdjl")), 2);
}

TEST_F(BillEditDialogsTest, MergeTellsItsRefusalsAndLabelsRoomsForTheRoomVenue)
{
    // Two bills are needed: 001 and 002 share one, which gives the same-bill refusal, and 003 has
    // its own, which gives a merge that succeeds.
    m_inst.CheckIn({QStringLiteral("001"), QStringLiteral("002")});
    m_inst.CheckIn({QStringLiteral("003")});
    platform::MessageBoxScript boxes;
    {
        CDlgCfhbzd dlg;
        dlg.OnInitDialog();
        checkouttest::Edit(dlg, "1155")->setText(QStringLiteral("001"));
        // 005 is not checked in. A refusal leaves the dialog open, so the same dialog is corrected
        // and pressed again, and the box texts add up in order.
        checkouttest::Edit(dlg, "1156")->setText(QStringLiteral("005"));
        dlg.OnMerge();
        checkouttest::Edit(dlg, "1156")->setText(QStringLiteral("002"));
        dlg.OnMerge();
        EXPECT_EQ(boxes.Texts(), (std::vector<QString>{QStringLiteral("该牌号没有启用"),
                                                       QStringLiteral("两个牌号已经在同一个账单上")}));
        checkouttest::Edit(dlg, "1156")->setText(QStringLiteral("003"));
        dlg.OnMerge();
        EXPECT_EQ(dlg.result(), IDOK);
        // The merge removes the second bill's header, so two headers become one.
        EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_kdjl")), 1);
    }
    // Set before the dialog is built, so that its opening already sees the room venue and changes
    // the labels.
    m_inst.App().m_nVenueKind = 1;
    CDlgCfhbzd rooms;
    rooms.OnInitDialog();
    EXPECT_EQ(rooms.findChild<QLabel*>(QStringLiteral("1290"))->text(), QStringLiteral("房号1"));
    EXPECT_EQ(rooms.findChild<QLabel*>(QStringLiteral("1291"))->text(), QStringLiteral("房号2"));
}

// A merge that meets an engine error (a unique key the database holds on
// the log) is told in the system's words, the dialog left open.
TEST_F(BillEditDialogsTest, MergeMeetingAnEngineErrorTellsItInTheSystemsWords)
{
    m_inst.CheckIn({QStringLiteral("001")});
    m_inst.CheckIn({QStringLiteral("002")});
    // This row already holds account 1 in the log. With the unique index below, the merge's own
    // log line for the same account breaks the key, so the failure comes from the engine and not
    // from a check of the merge.
    m_inst.Run(QStringLiteral("insert into tbl_system_logm (nzhindex, Datecz, strsj) values (1, ?, 'earlier')"),
               {tablor::ServerClockNow()});
    m_inst.Run(QStringLiteral("create unique index ix_one_line_an_account on tbl_system_logm (nzhindex)"));
    platform::MessageBoxScript boxes;
    CDlgCfhbzd dlg;
    dlg.OnInitDialog();
    checkouttest::Edit(dlg, "1155")->setText(QStringLiteral("001"));
    checkouttest::Edit(dlg, "1156")->setText(QStringLiteral("002"));
    dlg.OnMerge();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    // 2067 is SQLite's extended result code for a broken unique constraint.
    EXPECT_EQ(boxes.Boxes()[0].text, QStringLiteral("合并账单失败。\n") + tablor::EngineErrorText(QStringLiteral("2067")));
    EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("错误"));
    EXPECT_NE(dlg.result(), IDOK);
    // Both headers are still there, so the moves made before the log line were rolled back with
    // it.
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_kdjl")), 2);
}

TEST_F(BillEditDialogsTest, ChangeRegistrationListsNewestFirstAndGatesTimingByRight73)
{
    const QString bill = m_inst.CheckIn({QStringLiteral("001"), QStringLiteral("002")});
    const QDateTime now = m_inst.ServerNow();
    // Re-registering 001 in mode 1 closes its record and adds a copy, so the bill now has three
    // usage records for two numbers: the closed 001, 002, and the new 001.
    ASSERT_EQ(billedits::ReRegister(*m_inst.Db(), {QStringLiteral("001"), 1, 2, 1, now}).outcome, BillEditOutcome::Done);

    platform::MessageBoxScript boxes;
    platform::ModalScript modals;
    CDlgCfGhdj dlg;
    // The number is handed in before opening, as a caller would do it. The list still waits for an
    // edit of the field.
    dlg.m_strNumber = QStringLiteral("002");
    dlg.OnInitDialog();
    EXPECT_EQ(List(dlg, "1012")->topLevelItemCount(), 0) << "a handed-in number is no change";
    TypeNumber(dlg, "1149", QStringLiteral("002"));
    QTreeWidget* list = List(dlg, "1012");
    ASSERT_EQ(list->topLevelItemCount(), 3);
    // Newest first puts the new 001 in row 0, 002 in row 1 and the closed 001 in row 2. The steps
    // below rely on 002 being in row 1.
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("001"));
    EXPECT_EQ(list->topLevelItem(0)->text(2), QStringLiteral("全天包断"));
    // A re-registered record in use does carry an end time in the table, equal to its start. The
    // list leaves that column blank until the record is closed.
    EXPECT_TRUE(list->topLevelItem(0)->text(4).isEmpty());
    EXPECT_FALSE(list->topLevelItem(2)->text(4).isEmpty()) << "the record that left shows its end";
    EXPECT_TRUE(Button(dlg, "1020")->isEnabled());

    dlg.OnSet();
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{QStringLiteral("请选择修改项")});
    // The handler plays the user of the modal dialog and runs inside dlg.OnSet(), so it has to be
    // registered first. It must call OnInitDialog itself.
    modals.On<CDlgCfghdjset>([](CDlgCfghdjset& set) {
        set.OnInitDialog();
        // The record is read in the background. The mode is set below without the activated
        // signal, so the handler waits for the read before it touches the fields.
        testsupport::AwaitOpeningReads(&set);
        set.findChild<QComboBox*>(QStringLiteral("1151"))->setCurrentIndex(4);
        checkouttest::Edit(set, "1224")->setText(QStringLiteral("2"));
        set.OnSave();
        return set.result();
    });
    Select(list, 1); // 002
    dlg.OnSet();
    // The list shows the new mode and persons at once, without the number being typed again.
    EXPECT_EQ(list->topLevelItem(1)->text(2), QStringLiteral("包断后计时"));
    EXPECT_EQ(list->topLevelItem(1)->text(1), QStringLiteral("2"));

    // An end before the start is told and nothing is written.
    modals.On<CDlgCfjsset>([&](CDlgCfjsset& set) {
        set.OnInitDialog();
        testsupport::AwaitOpeningReads(&set);
        EXPECT_TRUE(set.findChild<QCheckBox*>(QStringLiteral("1237"))->isEnabled());
        set.findChild<QCheckBox*>(QStringLiteral("1237"))->setChecked(true);
        auto* end = set.findChild<QDateTimeEdit*>(QStringLiteral("1126"));
        // One minute before the start shown in 1125, the smallest step back that is tried here.
        end->setDateTime(set.findChild<QDateTimeEdit*>(QStringLiteral("1125"))->dateTime().addSecs(-60));
        set.OnOK();
        return set.result();
    });
    // Drops the text of the earlier refusal, so the check below sees just the box of this step.
    boxes.Clear();
    Select(list, 1);
    dlg.OnTiming();
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{QStringLiteral("结束时间不能早于开始时间")});
    // Count returns the first column of the first row, here the flag itself: 0 means the record is
    // still in use.
    EXPECT_EQ(m_inst.Count(QStringLiteral("select nztbz from tbl_jz_kdbhsyb where strbhname='002'")), 0);

    // Without right 73 "计时设置" stays disabled.
    m_inst.Run(QStringLiteral("insert into tbl_system_zhm (strdlzh, strdlkl, strName, strsj, strphon, strqx) "
                              "values ('clerk', '', 'clerk', '', '', ?)"),
               {QString(92, u'1').replace(72, 1, u'0')});
    // The clerk's strqx is 92 ones with the character at index 72 set to 0, which is right 73
    // counted from 1. The current account must be switched before the clerk's dialog is built,
    // since its rights decide what is enabled.
    g_mainGlobal.m_nzhindex = m_inst.Count(QStringLiteral("select nzhindex from tbl_system_zhm where strdlzh='clerk'"));
    CDlgCfGhdj clerk;
    clerk.OnInitDialog();
    TypeNumber(clerk, "1149", QStringLiteral("002"));
    EXPECT_EQ(clerk.m_strBillNo, bill);
    // The right holds back the timing button alone; the other change stays open to the clerk.
    EXPECT_TRUE(Button(clerk, "1019")->isEnabled());
    EXPECT_FALSE(Button(clerk, "1020")->isEnabled());
}

// 更换设置 opened on a record whose read is under way: the mode chosen and
// the persons typed meanwhile stay when the record shows, and are what 保存
// sets.
TEST_F(BillEditDialogsTest, ModeAndPersonsEnteredBeforeTheRecordIsReadStay)
{
    m_inst.CheckIn({QStringLiteral("001")});
    const int key = m_inst.Count(QStringLiteral("select nkdbhsysy from tbl_jz_kdbhsyb where strbhname='001'"));
    UsageRecordRow before;
    ASSERT_TRUE(billedits::ReadRecord(*m_inst.Db(), key, before));
    platform::MessageBoxScript boxes;
    CDlgCfghdjset set;
    // The key has to be set before OnInitDialog, which starts reading that record.
    set.m_nKey = key;
    auto* mode = set.findChild<QComboBox*>(QStringLiteral("1151"));
    {
        // Holds the dialog's read of the record until this block ends, which gives a fixed moment
        // for entering values before the record arrives.
        const testsupport::HeldStatements held(QStringLiteral("select * from tbl_jz_kdbhsyb where nkdbhsysy"));
        set.OnInitDialog();
        // Without this wait the entries below could be made before the read has started, and the
        // test would prove nothing.
        ASSERT_TRUE(held.WaitUntilHeld(1, 30000));
        // 包断后计时, chosen as the list's keys choose it.
        mode->setCurrentIndex(4);
        emit mode->activated(4);
        TypeNumber(set, "1224", QStringLiteral("3"));
    }
    // The block's end let the read go. Waiting for it to finish makes sure the checks see the
    // fields after the record was shown.
    testsupport::AwaitOpeningReads(&set);
    EXPECT_EQ(mode->currentIndex(), 4);
    EXPECT_EQ(checkouttest::Edit(set, "1224")->text(), QStringLiteral("3"));
    ASSERT_TRUE(Button(set, "1011")->isEnabled());

    set.OnSave();
    EXPECT_EQ(set.result(), IDOK);
    UsageRecordRow after;
    ASSERT_TRUE(billedits::ReadRecord(*m_inst.Db(), key, after));
    EXPECT_EQ(after.persons, 3);
    EXPECT_EQ(after.timingMode, billedits::SelectedTimingMode(mode));
    // Guards against a record that had the chosen mode from the start, where a save that wrote
    // nothing would pass.
    EXPECT_NE(after.timingMode, before.timingMode);
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(BillEditDialogsTest, ReRegisterTellsItsRefusalsAndOffersAllSixModes)
{
    m_inst.CheckIn({QStringLiteral("001")});
    platform::MessageBoxScript boxes;
    CDlgCfcxdj dlg;
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.findChild<QComboBox*>(QStringLiteral("1151"))->count(), 6);
    // Two refusals in a row: first the empty number, then 002, which is not checked in. Neither
    // closes the dialog.
    dlg.OnOK();
    checkouttest::Edit(dlg, "1144")->setText(QStringLiteral("002"));
    dlg.OnOK();
    EXPECT_EQ(boxes.Texts(),
              (std::vector<QString>{QStringLiteral("请填写当前编号"), QStringLiteral("当前编号没有使用")}));
    checkouttest::Edit(dlg, "1144")->setText(QStringLiteral("001"));
    dlg.findChild<QComboBox*>(QStringLiteral("1151"))->setCurrentIndex(5);
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), IDOK);
    // In key order: the old record is closed with 1, and the added one is in use with 0. The mode
    // chosen belongs to the added one.
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select nztbz from tbl_jz_kdbhsyb order by nkdbhsysy")),
              (QStringList{QStringLiteral("1"), QStringLiteral("0")}));
    EXPECT_EQ(m_inst.Count(QStringLiteral("select nfs from tbl_jz_kdbhsyb where nztbz=0")), 5);
}

} // namespace
