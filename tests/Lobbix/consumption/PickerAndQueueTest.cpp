// The item pickers (typed text matched literally, prefix or anywhere,
// service items only, Enter and double-click), the kitchen dispatch queue
// (刷新 and 出单), other consumption with its kitchen job, consumption copy
// and set meals, on the sample venue.

#include "ConsumptionFixture.h"

#include <consumption/DispatchQueue.h>
#include <consumption/DlgCzcpgl.h>
#include <consumption/DlgTcXmset.h>
#include <consumption/DlgTcgl.h>
#include <consumption/DlgWupinpeichang.h>
#include <consumption/DlgXfCopy.h>
#include <consumption/ItemPickers.h>
#include <consumption/OtherConsumption.h>
#include <consumption/SetMeals.h>

#include <common/ControlLibrary.h>

#include <platform/ModalRunner.h>

#include <QCheckBox>
#include <QComboBox>
#include <QSignalSpy>
#include <QTreeWidget>

namespace {

using namespace consumptiontest;

// Works the dialogs without a user: controls are found by their numeric object names, texts are
// set, handlers are called directly, and the lists, message boxes and tables are then compared.
// Lists are filled by reads that finish later, so AwaitOpeningReads has to stand between an action
// that reads and a check of its list. The fixed server clock is moved forward where a test must
// tell a later step from an earlier one by its time. Column turns one column of a list into texts,
// top to bottom, so that content and order are compared at once.
QStringList Column(CDragDropListCtrl* list, int column)
{
    QStringList texts;
    for (int row = 0; row < list->GetItemCount(); ++row)
        texts << list->GetItemText(row, column);
    return texts;
}

class ScreenTest : public ::testing::Test {
protected:
    // A venue that cannot be made is a failure here, not a skip as in EngineTest, and the fatal
    // assertion keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(m_desk.Make(Engine::SQLite)); }
    ConsumptionInstallation m_desk;
    // Collects the texts of message boxes and supplies the scripted answers, so that no test waits
    // for a click.
    platform::MessageBoxScript m_boxes;
};

TEST_F(ScreenTest, PickersMatchTypedTextLiterallyAndSendTheChosenItem)
{
    // The percent sign in both the number and the initials gives the literal matching something to
    // find that a wildcard would not single out.
    m_desk.Run(QStringLiteral("insert into tbl_base_xfxm (strxfxmname, strxmjp, strxmbh, nxfIndex, strxflxName, nxtlbIndex, "
                              "nxyjs, fjg, nsfkc, fkcsl) values ('百分百', 'b%b', '2%9', 3, '酒水', 2, 0, 1, 0, 0)"));
    QWidget owner;
    CDlgZjxfbh byNumber(&owner);
    CFormZjxfQd byInitials(&owner);
    CFormZjxfLb tree(&owner);
    // The list's type is spelled out because the three pickers have different classes and would
    // not deduce to one. All have the same owner, so one wait covers them.
    for (CItemPicker* picker : std::initializer_list<CItemPicker*>{&byNumber, &byInitials, &tree})
        picker->OnInitDialog();
    // Each list shows once read, as it opens and after each text typed.
    testsupport::AwaitOpeningReads(&owner);
    EXPECT_EQ(byNumber.List()->GetItemCount(), 8) << "every sale item of the venue kind, no ingredients";

    auto* code = byNumber.findChild<QLineEdit*>(QStringLiteral("1033"));
    code->setText(QStringLiteral("21"));
    testsupport::AwaitOpeningReads(&owner);
    EXPECT_EQ(Column(byNumber.List(), 0), QStringList({"2101", "2102"}));
    // As a pattern this would also list 2101 and 2102; taken literally, only 2%9 begins with it.
    code->setText(QStringLiteral("2%"));
    testsupport::AwaitOpeningReads(&owner);
    EXPECT_EQ(Column(byNumber.List(), 0), QStringList({"2%9"}));
    // An underscore in LIKE stands for any one character, so an unescaped 2_0 would match the
    // start of 2101. Literally, no number has it.
    code->setText(QStringLiteral("2_0"));
    testsupport::AwaitOpeningReads(&owner);
    EXPECT_EQ(byNumber.List()->GetItemCount(), 0);

    auto* initials = byInitials.findChild<QLineEdit*>(QStringLiteral("1035"));
    initials->setText(QStringLiteral("am"));
    testsupport::AwaitOpeningReads(&owner);
    EXPECT_EQ(byInitials.List()->GetItemCount(), 0) << "from the start only";
    // Unticking the box changes the match from the start of the initials to anywhere in them.
    byInitials.findChild<QCheckBox*>(QStringLiteral("1239"))->setChecked(false);
    // The field already holds "am", and setting an equal text signals no change in Qt. Going
    // through "a" makes the second text count as typed.
    initials->setText(QStringLiteral("a"));
    initials->setText(QStringLiteral("am"));
    testsupport::AwaitOpeningReads(&owner);
    EXPECT_EQ(Column(byInitials.List(), 1), QStringList({"全身按摩"}));
    EXPECT_EQ(Column(byInitials.List(), 0), QStringList({"0"}));
    initials->setText(QStringLiteral("%"));
    testsupport::AwaitOpeningReads(&owner);
    EXPECT_EQ(Column(byInitials.List(), 1), QStringList({"百分百"}));

    // Enter sends the first listed item and empties the text; with no match it sends nothing.
    QSignalSpy picked(&byNumber, &CItemPicker::ItemPicked);
    code->setText(QStringLiteral("2101"));
    testsupport::AwaitOpeningReads(&owner);
    byNumber.OnOK();
    code->setText(QStringLiteral("zzz"));
    testsupport::AwaitOpeningReads(&owner);
    byNumber.OnOK();
    // One signal for two Enters: the second found an empty list. Its text stays in the field, as
    // checked below, while a successful pick clears it.
    EXPECT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.front().front().toInt(), kFootMassage);
    EXPECT_EQ(code->text(), QStringLiteral("zzz"));

    // The tree: a type node sends nothing, an item node its identity.
    QSignalSpy fromTree(&tree, &CItemPicker::ItemPicked);
    QTreeWidgetItem* drinks = tree.Tree()->topLevelItem(0);
    // The type node is tried first; the count of one further down then shows that only the item
    // node sent something.
    tree.Tree()->setCurrentItem(drinks);
    tree.OnDblclkTree();
    tree.Tree()->setCurrentItem(drinks->child(0));
    tree.OnDblclkTree();
    ASSERT_EQ(fromTree.count(), 1);
    EXPECT_EQ(drinks->child(0)->text(0), QStringLiteral("绿茶    ￥6.00"));

    CFormZjxfLb services(&owner);
    // Must be set before OnInitDialog, which starts the read that it narrows.
    services.m_nServiceOnly = 1;
    services.OnInitDialog();
    testsupport::AwaitOpeningReads(&services);
    // Items hang under their type nodes, so the children of all types are added up.
    int items = 0;
    for (int i = 0; i < services.Tree()->topLevelItemCount(); ++i)
        items += services.Tree()->topLevelItem(i)->childCount();
    EXPECT_EQ(items, 2);
}

// Enter while the list of the number typed is still read picks nothing:
// the list shows the items of the text before, never what Enter would take.
// Once the list is read, Enter picks its first item.
TEST_F(ScreenTest, EnterPicksOnlyFromTheListReadForTheNumberTyped)
{
    QWidget owner;
    CDlgZjxfbh byNumber(&owner);
    byNumber.OnInitDialog();
    testsupport::AwaitOpeningReads(&owner);
    const int everyItem = byNumber.List()->GetItemCount();
    // With more than one item listed, the old list cannot be mistaken for the one-row result of
    // 2101.
    ASSERT_GT(everyItem, 1);
    QSignalSpy picked(&byNumber, &CItemPicker::ItemPicked);
    auto* code = byNumber.findChild<QLineEdit*>(QStringLiteral("1033"));
    {
        // Holds back the read for the typed number until the end of this block. The wait for the
        // list therefore has to come after the block; inside it, the read could not finish.
        const testsupport::HeldStatements held(QStringLiteral("SELECT * FROM tbl_base_xfxm WHERE lower(strxmbh)"), 1);
        code->setText(QStringLiteral("2101"));
        ASSERT_TRUE(held.WaitUntilHeld(1, 30000));
        EXPECT_EQ(byNumber.List()->GetItemCount(), everyItem) << "the list shows what it showed meanwhile";
        // The old list is full at this moment, so taking its first row would send an item that was
        // not asked for.
        byNumber.OnOK();
        EXPECT_EQ(picked.count(), 0);
    }
    testsupport::AwaitOpeningReads(&owner);
    EXPECT_EQ(Column(byNumber.List(), 0), QStringList({"2101"}));
    byNumber.OnOK();
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.front().front().toInt(), kFootMassage);
}

TEST_F(ScreenTest, TheDispatchQueueListsWaitingDishesAndMarksOneDispatched)
{
    const QString bill = m_desk.CheckIn({QStringLiteral("001")});
    // Lines of other consumption with a printer set are enough to fill the queue; no item records
    // are involved.
    for (const char* name : {"炒饭", "扎啤"}) {
        OtherLineInput line;
        line.number = QStringLiteral("001");
        line.name = QString::fromUtf8(name);
        line.price = 10;
        line.printer = 1;
        line.context = {2, 1, QStringLiteral("admin"), kNow};
        ASSERT_EQ(consumption::PostOtherLine(*m_desk.Db(), line).outcome, ConsumptionOutcome::Posted);
    }
    // Ten minutes after the orders, so that the dispatch time 14:10 cannot be confused with the
    // order time 14:00.
    tablor::FixServerClock(kNow.addSecs(600));
    CDlgCzcpgl queue;
    queue.OnInitDialog();
    testsupport::AwaitOpeningReads(&queue);
    EXPECT_EQ(queue.m_dtStart, QDateTime(QDate(2026, 5, 1), QTime(9, 0, 0)));
    // Opening the dialog reads no dishes; the queue fills on the first refresh.
    EXPECT_EQ(queue.List()->GetItemCount(), 0);
    queue.OnRefresh();
    testsupport::AwaitOpeningReads(&queue);
    EXPECT_EQ(Column(queue.List(), 6), QStringList({"等待", "等待"}));
    EXPECT_EQ(Column(queue.List(), 0), QStringList({"0", "1"}));
    // Row 1 is 扎啤, the second dish ordered. The later checks rely on this order.
    queue.List()->SetSelectionMark(1);
    queue.OnDispatch();
    EXPECT_EQ(Column(queue.List(), 6), QStringList({"等待", "等待"})) << "the list is a snapshot";
    queue.OnRefresh();
    testsupport::AwaitOpeningReads(&queue);
    EXPECT_EQ(Column(queue.List(), 6), QStringList({"等待", "已出"}));
    EXPECT_EQ(queue.List()->GetItemText(1, 7), QStringLiteral("2026-05-01 14:10:00"));
    // Narrows the queue to the waiting dishes, so the dispatched 扎啤 drops out and 炒饭 remains.
    queue.StateCombo()->setCurrentIndex(1);
    queue.OnRefresh();
    testsupport::AwaitOpeningReads(&queue);
    EXPECT_EQ(Column(queue.List(), 3), QStringList({"炒饭"}));

    // 002 was never checked in here, so it has no open bill and the refresh answers with a
    // message.
    queue.findChild<QLineEdit*>(QStringLiteral("1149"))->setText(QStringLiteral("002"));
    queue.OnRefresh();
    testsupport::AwaitOpeningReads(&queue);
    EXPECT_EQ(m_boxes.Texts(), std::vector<QString>{QStringLiteral("该编号已经结帐")});
    // A mark of -1 means that no row is selected, and dispatching must then ask for one.
    queue.List()->SetSelectionMark(-1);
    queue.OnDispatch();
    EXPECT_EQ(m_boxes.Texts().back(), QStringLiteral("请选择需要的菜品!"));
    (void)bill;
}

TEST_F(ScreenTest, OtherConsumptionPostsATypedLineWithItsJobAndKeepsTheNumber)
{
    const QString bill = m_desk.CheckIn({QStringLiteral("001")});
    CDlgWupinpeichang other;
    other.OnInitDialog();
    testsupport::AwaitOpeningReads(&other);
    auto set = [&](const char* id, const QString& text) { other.findChild<QLineEdit*>(QLatin1String(id))->setText(text); };
    set("1056", QString());
    other.OnSave();
    EXPECT_EQ(m_boxes.Texts(), std::vector<QString>{QStringLiteral("请输入商品名称")});
    // Emptied so that the check after the next save sees only the messages of that save.
    m_boxes.Clear();
    set("1032", QStringLiteral("001"));
    set("1056", QStringLiteral("毛巾"));
    set("1057", QStringLiteral("12.5"));
    set("1033", QStringLiteral("2"));
    set("1034", QStringLiteral("3"));
    set("1035", QStringLiteral("送到大厅"));
    other.findChild<QComboBox*>(QStringLiteral("1061"))->setCurrentIndex(1);
    other.findChild<QCheckBox*>(QStringLiteral("1240"))->setChecked(true);
    other.OnSave();
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Texts().front().toStdString();
    // A typed line belongs to no item, so its item identity is 0 and the typed name is kept in the
    // row itself. 12.5 and 2 come back as 12.50 and 2.00.
    EXPECT_EQ(m_desk.Rows(QStringLiteral("select strbhname,strkdh,nxfxmIndex,strxfxmname,fjg,fsm,nzs,nybdz,nbjrzdxf,fxfzkl,"
                                         "nxfIndex from tbl_jz_bkxfb")),
              QStringList({"001|" + bill + "|0|毛巾|12.50|2.00|1|0|1|1.00|3"}));
    EXPECT_EQ(m_desk.Rows(QStringLiteral("select ndyjbh,fsm,nscjl from tbl_dy_dydl")), QStringList({"3|2.00|0"}));
    // The remark travels with the kitchen job, where the cook needs it.
    EXPECT_EQ(m_desk.Rows(QStringLiteral("select nzt,strbz from tbl_print_dyxh")), QStringList({"0|送到大厅"}));
    // Name and price are reset while the number stays, so several lines can be entered for one
    // guest in a row.
    EXPECT_EQ(other.findChild<QLineEdit*>(QStringLiteral("1056"))->text(), QString());
    EXPECT_EQ(other.findChild<QLineEdit*>(QStringLiteral("1057"))->text(), QStringLiteral("0.00"));
    EXPECT_EQ(other.findChild<QLineEdit*>(QStringLiteral("1032"))->text(), QStringLiteral("001"));

    set("1056", QStringLiteral("退钱"));
    set("1057", QStringLiteral("-5"));
    other.OnSave();
    EXPECT_EQ(m_boxes.Boxes().size(), 1u) << "a negative price is refused";
    // Still the towel line alone: the refused line left no row.
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_jz_bkxfb")), 1);
}

TEST_F(ScreenTest, CopyPutsEveryLineOfTheSourceOnTheTargetsBill)
{
    const QString source = m_desk.CheckIn({QStringLiteral("001")});
    const QString target = m_desk.CheckIn({QStringLiteral("002")});
    // The mixed kinds show that the copy carries each line's kind over and keeps the order of the
    // lines.
    for (int kind : {0, 1, 0}) {
        OtherLineInput line;
        line.number = QStringLiteral("001");
        line.name = QStringLiteral("茶");
        line.price = 5;
        line.kind = kind;
        line.context = {2, 1, QStringLiteral("admin"), kNow};
        consumption::PostOtherLine(*m_desk.Db(), line);
    }
    // One minute later, so that a copied line can be told by its own time, 14:01, from its source
    // at 14:00.
    tablor::FixServerClock(kNow.addSecs(60));
    CDlgXfCopy copy;
    // The source number is handed over before the dialog initialises, in place of being typed.
    copy.m_strSource = QStringLiteral("001");
    copy.OnInitDialog();
    copy.OnCopy();
    EXPECT_EQ(m_boxes.Texts(), std::vector<QString>{QStringLiteral("请输入目标编号")});
    // 003 has not been checked in, so there is no open bill to copy to. The dialog stays usable
    // and takes 002 next.
    copy.findChild<QLineEdit*>(QStringLiteral("1399"))->setText(QStringLiteral("003"));
    copy.OnCopy();
    EXPECT_EQ(m_boxes.Texts().back(), QStringLiteral("复制目标编号不能使用"));
    copy.findChild<QLineEdit*>(QStringLiteral("1399"))->setText(QStringLiteral("002"));
    copy.OnCopy();
    EXPECT_EQ(copy.result(), QDialog::Accepted);
    // Three source lines unchanged, then three new ones on the target's bill. Ordering by identity
    // makes the sequence of the copy visible.
    EXPECT_EQ(m_desk.Rows(QStringLiteral("select strbhname,strkdh,nzs,dtjlsj from tbl_jz_bkxfb order by nxfjlsy")),
              QStringList({"001|" + source + "|0|2026-05-01 14:00:00", "001|" + source + "|1|2026-05-01 14:00:00",
                           "001|" + source + "|0|2026-05-01 14:00:00", "002|" + target + "|0|2026-05-01 14:01:00",
                           "002|" + target + "|1|2026-05-01 14:01:00", "002|" + target + "|0|2026-05-01 14:01:00"}));
}

TEST_F(ScreenTest, SetMealsAreKeptWithTheirItemsAndGoTogether)
{
    platform::ModalScript modal;
    CDlgTcgl meals;
    meals.OnInitDialog();
    meals.OnAdd();
    meals.findChild<QLineEdit*>(QStringLiteral("1200"))->setText(QStringLiteral("双人套餐"));
    meals.findChild<QLineEdit*>(QStringLiteral("1202"))->setText(QStringLiteral("188"));
    meals.OnSave();
    EXPECT_FALSE(meals.Editing());
    EXPECT_EQ(meals.List()->GetItemCount(), 0) << "listed only after 查询";
    meals.OnQuery();
    testsupport::AwaitOpeningReads(&meals);
    ASSERT_EQ(Column(meals.List(), 1), QStringList({"双人套餐"}));
    EXPECT_EQ(m_desk.Rows(QStringLiteral("select strtcmc,ftcjg,nybdz,nxtlbIndex from tbl_tc_tcb")),
              QStringList({"双人套餐|188.00|1|2"}));
    // Kept to show later that modifying changes this same row and does not add another.
    const int id = int(meals.List()->GetItemData(0));

    // Has to be registered before OnSetItems, which opens the dialog that this function then
    // plays. It returns IDCANCEL, yet the three items are found afterwards, so picks are stored as
    // they are made and not on closing. Picking 果盘 twice gives two lines, not one merged line.
    modal.On<CDlgTcXmset>([](CDlgTcXmset& items) {
        items.OnInitDialog();
        items.OnItemPicked(kFruitPlate);
        items.OnItemPicked(kFruitPlate);
        items.OnItemPicked(kFootMassage);
        testsupport::AwaitOpeningReads(&items);
        EXPECT_EQ(Column(items.List(), 0), QStringList({"果盘", "果盘", "足疗"}));
        return IDCANCEL;
    });
    // The row is marked again before each action, since the handlers work on the selected meal.
    meals.List()->SetSelectionMark(0);
    meals.OnSetItems();
    EXPECT_EQ(setmeal::Lines(*m_desk.Db(), id).size(), 3u);

    meals.List()->SetSelectionMark(0);
    meals.OnModify();
    meals.findChild<QLineEdit*>(QStringLiteral("1202"))->setText(QStringLiteral("-1"));
    meals.OnSave();
    // The refused price leaves the dialog in editing, so the next price can be saved without
    // calling OnModify again.
    EXPECT_TRUE(meals.Editing()) << "a negative price is refused";
    meals.findChild<QLineEdit*>(QStringLiteral("1202"))->setText(QStringLiteral("168"));
    meals.OnSave();
    EXPECT_EQ(m_desk.Rows(QStringLiteral("select ntcbsy,ftcjg,nybdz from tbl_tc_tcb")),
              QStringList({QString::number(id) + "|168.00|1"}));

    // The refusal comes first, to prove that the question is heeded. The second delete needs no
    // new mark, as the selection outlasts the No.
    m_boxes.Answer(IDNO);
    meals.List()->SetSelectionMark(0);
    meals.OnDelete();
    EXPECT_EQ(meals.List()->GetItemCount(), 1);
    m_boxes.Answer(IDYES);
    meals.OnDelete();
    EXPECT_EQ(meals.List()->GetItemCount(), 0);
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_tc_tcb")), 0);
    // The meal's items must go with it, otherwise they would remain as rows of a meal that no
    // longer exists.
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_tc_tcxmb")), 0);
}

} // namespace
