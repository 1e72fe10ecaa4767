// The consumption items page and the recipe dialog on the sample venue:
// an item added, changed and deleted with its initials and flags; the
// refusals of an item without a type and of a typed price the parser
// refuses; the never-discount switch; a recipe's lines picked, changed and
// deleted, and the pickers' searches.

#include "BaseDataFixture.h"

#include <basedata/DlgJcBzxhsz.h>
#include <basedata/DlgJcSlsz.h>
#include <basedata/DlgJcXfxm.h>
#include <basedata/FormZjxfLb.h>
#include <basedata/FormZjxfQd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QCoreApplication>
#include <QKeyEvent>

namespace {

using backoffice::Column;
using backoffice::Count;
using basedatatest::BaseDataTest;

// Drives the items page and the recipe dialog by calling their handlers directly, with controls
// reached by numeric id, and then checks the widgets, the recorded message texts, the log table
// and the stored rows. Show moves a page to one system and type, and ItemKey turns a sample item's
// name into its key. Waits through AwaitOpeningReads stand between an action and the lines that
// depend on what it loaded. Answers to message boxes and scripts for modal dialogs have to be in
// place before the handler that opens them is called.
class ItemsPageTest : public BaseDataTest {
protected:
    // The page on system 2 (手牌), type `type` of it.
    static void Show(CDlgJcXfxm& page, const QString& type)
    {
        // The system is found by the key stored with the combo entry, not by its position or
        // caption.
        page.SystemCombo()->setCurrentIndex(page.SystemCombo()->findData(2));
        // The type combo is refilled from the chosen system, so its reads have to finish before
        // findText can look for the type below.
        page.OnSystemChange();
        testsupport::AwaitOpeningReads(page);
        page.TypeCombo()->setCurrentIndex(page.TypeCombo()->findText(type));
        page.OnTypeChange();
        testsupport::AwaitOpeningReads(page);
    }
    // Gives the lowest key under that name, or 0 when there is none. Names are not unique, as
    // saving a second 可乐 shows, so the order in the query decides which row is meant.
    static int ItemKey(const QString& name)
    {
        const QStringList keys =
            Column(QStringLiteral("select nxfxmIndex from tbl_base_xfxm where strxfxmname=? order by nxfxmIndex"), {name});
        return keys.isEmpty() ? 0 : keys.front().toInt();
    }
};

// Sends the name as key presses, since a QLineEdit reports textEdited for typed input but not for
// setText. The initials must follow the name while it is typed, and must not be worked out again
// at save once they have been edited by hand.
TEST_P(ItemsPageTest, TypingTheNameFillsItsInitials)
{
    CDlgJcXfxm page;
    testsupport::AwaitOpeningReads(page);
    page.OnAdd();
    for (const QChar character : QStringLiteral("可乐")) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QCoreApplication::sendEvent(page.Edit(1030), &key);
    }
    EXPECT_EQ(page.Edit(1031)->text(), QStringLiteral("kl"));
    page.Edit(1031)->setText(QStringLiteral("klx")); // edited by hand after the name: kept
    page.Edit(1032)->setText(QStringLiteral("6"));
    page.OnSave();
    testsupport::AwaitOpeningReads(page);
    // Two rows are expected: the sample's own 可乐 comes first with KL, then the new one with klx.
    // The save accepts a name that already exists and stores the initials in the case they were
    // typed in.
    EXPECT_EQ(Column(QStringLiteral("select strxmjp from tbl_base_xfxm where strxfxmname=? order by nxfxmIndex"),
                     {QStringLiteral("可乐")}),
              (QStringList{QStringLiteral("KL"), QStringLiteral("klx")}));
}

// Follows one page through an add, a change and a delete, so the later steps rely on the rows and
// log lines left by the earlier ones.
TEST_P(ItemsPageTest, AddsChangesAndDeletesAnItem)
{
    CDlgJcXfxm page;
    testsupport::AwaitOpeningReads(page);
    Show(page, QStringLiteral("餐饮"));
    ASSERT_EQ(ColumnTexts(page.List(), 0), (QStringList{QStringLiteral("果盘"), QStringLiteral("炒饭"),
                                                        QStringLiteral("大米"), QStringLiteral("鸡蛋")}));
    EXPECT_EQ(page.List()->topLevelItem(1)->text(3), QStringLiteral("28.00"));
    EXPECT_EQ(page.List()->topLevelItem(1)->text(5), QStringLiteral("否"));
    // Kept from before the save, to be compared with the type key stored in the new row.
    const int type = page.TypeCombo()->currentData().toInt();

    page.OnAdd();
    // The apostrophe would end a quoted SQL literal, so finding the row again under the same name
    // shows that it was stored as plain text.
    page.Edit(1030)->setText(QStringLiteral("面'条"));
    // setText does not count as typing, so the name handler is called by hand to fill the
    // initials.
    page.OnNameChange();
    page.Edit(1032)->setText(QStringLiteral("-2.5")); // a price may give money back
    page.Edit(1036)->setText(QStringLiteral("0.8"));
    page.Edit(1035)->setText(QStringLiteral("1"));
    page.Check(1028)->setChecked(true);
    page.Check(1103)->setChecked(true);
    page.DepartmentCombo()->setEditText(QStringLiteral("餐饮部"));
    page.OnSave();
    testsupport::AwaitOpeningReads(page);
    // ItemKey returns 0 for an unknown name, so a key above 0 also proves that the row was
    // inserted.
    const int key = ItemKey(QStringLiteral("面'条"));
    ASSERT_GT(key, 0);
    // Listed at once, without 查询.
    EXPECT_EQ(ColumnTexts(page.List(), 0), (QStringList{QStringLiteral("果盘"), QStringLiteral("炒饭"),
                                                        QStringLiteral("大米"), QStringLiteral("鸡蛋"),
                                                        QStringLiteral("面'条")}));
    {
        CADORecordset rs(g_mainGlobal.GetConnection());
        ASSERT_TRUE(rs.Open(QStringLiteral("select * from tbl_base_xfxm where nxfxmIndex=?"), {key}));
        // The initials are m alone: neither the apostrophe nor the character behind it adds a
        // letter.
        EXPECT_EQ(rs.FieldString(QStringLiteral("strxmjp")), QStringLiteral("m"));
        // The row holds the key of its type, a copy of the type's name and the key of the system,
        // and the three have to agree.
        EXPECT_EQ(rs.FieldInt(QStringLiteral("nxfIndex")), type);
        EXPECT_EQ(rs.FieldString(QStringLiteral("strxflxName")), QStringLiteral("餐饮"));
        EXPECT_EQ(rs.FieldInt(QStringLiteral("nxtlbIndex")), 2);
        EXPECT_DOUBLE_EQ(rs.FieldFloat(QStringLiteral("fjg")), -2.5);
        // A new item starts with a stock of zero, whatever else was entered.
        EXPECT_DOUBLE_EQ(rs.FieldFloat(QStringLiteral("fkcsl")), 0.0);
        EXPECT_EQ(rs.FieldInt(QStringLiteral("nsfkc")), 1);
        EXPECT_EQ(rs.FieldInt(QStringLiteral("nsfyl")), 1);
        EXPECT_EQ(rs.FieldInt(QStringLiteral("ndyjbh")), 1);
        EXPECT_EQ(rs.FieldString(QStringLiteral("strbmmc")), QStringLiteral("餐饮部"));
    }
    // Adding an item writes no log line, while the change and the delete further down write one
    // each.
    EXPECT_TRUE(Log().isEmpty());
    // 原材料 and 部门 stay for the next item.
    page.OnAdd();
    EXPECT_TRUE(page.Check(1103)->isChecked());
    EXPECT_EQ(page.DepartmentCombo()->currentText(), QStringLiteral("餐饮部"));
    // Leaves the second add without saving, so that the change below starts from the selected row.
    page.OnCancelEdit();

    // A change shows the stored initials and keeps the stock.
    page.List()->setCurrentItem(Row(page.List(), 0, QStringLiteral("大米")));
    page.OnModify();
    // Initials worked out from a name come in lower case, as in m and kl. The capitals here show
    // that the stored value was loaded and not computed again.
    EXPECT_EQ(page.Edit(1031)->text(), QStringLiteral("DM"));
    page.Edit(1032)->setText(QStringLiteral("3"));
    page.OnSave();
    testsupport::AwaitOpeningReads(page);
    EXPECT_EQ(Column(QStringLiteral("select strxmjp from tbl_base_xfxm where strxfxmname=?"), {QStringLiteral("大米")}),
              QStringList{QStringLiteral("DM")});
    // One condition covers both halves: the price became 3 and the stock of 100 stayed.
    EXPECT_EQ(Count(QStringLiteral("tbl_base_xfxm"), QStringLiteral("strxfxmname=? and fkcsl=100 and fjg=3"),
                    {QStringLiteral("大米")}),
              1);
    EXPECT_EQ(Log(), QStringList{QStringLiteral("更新消费设置")});

    // Deleting the item leaves its recipe lines.
    page.List()->setCurrentItem(Row(page.List(), 0, QStringLiteral("炒饭")));
    // The answer is scripted first because OnDelete asks before it removes anything.
    m_office.Boxes().Answer(IDYES);
    page.OnDelete();
    EXPECT_EQ(Count(QStringLiteral("tbl_base_xfxm"), QStringLiteral("strxfxmname=?"), {QStringLiteral("炒饭")}), 0);
    // The deleted item's key is written out, since its name no longer leads to a row.
    EXPECT_EQ(Count(QStringLiteral("tbl_base_dejsb"), QStringLiteral("nxfxmsy=9")), 2);
    EXPECT_EQ(Log(), (QStringList{QStringLiteral("更新消费设置"), QStringLiteral("删除消费设置")}));
}

// Provokes the two refusals in turn, first a missing name and then a missing type, and checks that
// neither left a row behind.
TEST_P(ItemsPageTest, AnItemWithoutANameOrATypeIsRefused)
{
    // The system without types is inserted before the page is built, so that the page's opening
    // reads find it.
    Execute(QStringLiteral("insert into tbl_dic_xtlb (nxtlbIndex, strxtlbname) values (9, ?)"), {QStringLiteral("空")});
    CDlgJcXfxm page;
    testsupport::AwaitOpeningReads(page);
    const int before = Count(QStringLiteral("tbl_base_xfxm"));
    page.OnAdd();
    page.OnSave();
    testsupport::AwaitOpeningReads(page);
    EXPECT_EQ(LastText(), QStringLiteral("请录入消费项目"));
    page.OnCancelEdit();
    page.SystemCombo()->setCurrentIndex(page.SystemCombo()->findData(9));
    page.OnSystemChange();
    testsupport::AwaitOpeningReads(page);
    // An empty type combo has no current entry, which is the state the second refusal needs.
    EXPECT_EQ(page.TypeCombo()->count(), 0);
    page.OnAdd();
    page.Edit(1030)->setText(QStringLiteral("孤儿"));
    page.OnSave();
    testsupport::AwaitOpeningReads(page);
    EXPECT_EQ(LastText(), QStringLiteral("请选择消费类型"));
    EXPECT_EQ(Count(QStringLiteral("tbl_base_xfxm")), before);
    EXPECT_TRUE(page.Button(1024)->isEnabled());
}

TEST_P(ItemsPageTest, ATypedAmountTheParserRefusesStopsTheSave)
{
    CDlgJcXfxm page;
    testsupport::AwaitOpeningReads(page);
    // Each pair spoils one field. The price takes -2.5 in another test but not 1.234, which has a
    // third decimal; field 1036 takes 0.8 but not 2. The others are words, nan and a negative
    // value.
    const std::vector<std::pair<int, QString>> refused{
        {1032, QStringLiteral("abc")}, {1032, QStringLiteral("1.234")}, {1037, QStringLiteral("nan")},
        {1036, QStringLiteral("2")},   {1034, QStringLiteral("-1")},    {1130, QStringLiteral("半")},
    };
    for (const auto& [id, text] : refused) {
        page.OnAdd();
        page.Edit(1030)->setText(QStringLiteral("测试"));
        page.Edit(id)->setText(text);
        page.OnSave();
        testsupport::AwaitOpeningReads(page);
        // Counted inside the loop, so a save that slips through is reported with its field and
        // text.
        EXPECT_EQ(Count(QStringLiteral("tbl_base_xfxm"), QStringLiteral("strxfxmname=?"), {QStringLiteral("测试")}), 0)
            << id << " " << text.toStdString();
    }
    // Six refused saves must give exactly six messages, so no round fails silently or complains
    // twice.
    EXPECT_EQ(Texts().size(), refused.size());
}

// Switches the flag on and off again for the items of one type.
TEST_P(ItemsPageTest, NeverDiscountSwitchesTheListedItemsOnly)
{
    CDlgJcXfxm page;
    testsupport::AwaitOpeningReads(page);
    Show(page, QStringLiteral("酒水"));
    ASSERT_EQ(page.List()->topLevelItemCount(), 3);
    page.OnNoDiscount();
    // The first count covers the whole table and the second only the type shown. Both being 3
    // means that no item of another type was flagged.
    EXPECT_EQ(Count(QStringLiteral("tbl_base_xfxm"), QStringLiteral("nybdz=1")), 3);
    EXPECT_EQ(Count(QStringLiteral("tbl_base_xfxm"), QStringLiteral("nybdz=1 and nxfIndex=?"),
                    {page.TypeCombo()->currentData()}),
              3);
    page.OnAllowDiscount();
    EXPECT_EQ(Count(QStringLiteral("tbl_base_xfxm"), QStringLiteral("nybdz=1")), 0);
    EXPECT_TRUE(Log().isEmpty());
}

TEST_P(ItemsPageTest, TheRecipeOpensForTheSelectedItem)
{
    CDlgJcXfxm page;
    testsupport::AwaitOpeningReads(page);
    Show(page, QStringLiteral("餐饮"));
    // Without a current row the handler has to stop at its prompt instead of opening the dialog.
    page.List()->setCurrentItem(nullptr);
    page.OnSetMaterials();
    EXPECT_EQ(LastText(), QStringLiteral("请选择需要设置原料消费的项"));
    QStringList shown;
    // Registered before OnSetMaterials, which opens the dialog modally. The script notes the item
    // name and each line as name and quantity, such as "大米 0.25", then cancels so that nothing is
    // changed.
    m_modals.On<CDlgJcBzxhsz>([&shown](CDlgJcBzxhsz& dialog) {
        shown << dialog.m_strItemName;
        for (int i = 0; i < dialog.List()->topLevelItemCount(); ++i)
            shown << dialog.List()->topLevelItem(i)->text(0) + QLatin1Char(' ') + dialog.List()->topLevelItem(i)->text(1);
        return IDCANCEL;
    });
    page.List()->setCurrentItem(Row(page.List(), 0, QStringLiteral("炒饭")));
    page.OnSetMaterials();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("炒饭"), QStringLiteral("大米 0.25"), QStringLiteral("鸡蛋 2.00")}));
}

// Works on the dialog without the page. Picks, quantities and deletions are checked in the table
// straight after each step, as there is no save at the end that would collect them.
TEST_P(ItemsPageTest, RecipeLinesArePickedChangedAndDeletedAsTheyHappen)
{
    const int rice = ItemKey(QStringLiteral("炒饭"));
    const int beer = ItemKey(QStringLiteral("扎啤"));
    CDlgJcBzxhsz dialog(rice);
    testsupport::AwaitOpeningReads(dialog);
    ASSERT_EQ(dialog.List()->topLevelItemCount(), 2);
    // A pick passes the item's key and stores a line with quantity 1 at once.
    dialog.OnItemPicked(beer);
    testsupport::AwaitOpeningReads(dialog);
    dialog.OnItemPicked(beer); // twice: two lines
    dialog.OnItemPicked(99999); // vanished: nothing
    // The two sample lines and the two beer lines make four; the unknown key added none.
    ASSERT_EQ(dialog.List()->topLevelItemCount(), 4);
    EXPECT_EQ(Count(QStringLiteral("tbl_base_dejsb"), QStringLiteral("nxfxmsy=? and nylxmsy=? and fylyl=1"), {rice, beer}),
              2);
    // Each list row carries the key its insert returned.
    QTreeWidgetItem* added = dialog.List()->topLevelItem(3);
    EXPECT_EQ(added->text(0), QStringLiteral("扎啤"));
    EXPECT_EQ(added->text(1), QStringLiteral("1.00"));
    // The two beer lines differ only by their key, so the key held in the list row must lead to
    // exactly one of them.
    EXPECT_EQ(Count(QStringLiteral("tbl_base_dejsb"), QStringLiteral("nxfxmdesy=? and nylxmsy=?"),
                    {added->data(0, Qt::UserRole), beer}),
              1);

    dialog.List()->setCurrentItem(added);
    // Tries -1 first, which must leave the dialog unaccepted, and then 0.126 in the same run. The
    // returned code follows the dialog's result, so a refused second value would reach the caller
    // as a cancel.
    m_modals.On<CDlgJcSlsz>([](CDlgJcSlsz& quantity) {
        quantity.QuantityEdit()->setText(QStringLiteral("-1"));
        quantity.OnOK();
        EXPECT_NE(quantity.result(), QDialog::Accepted);
        quantity.QuantityEdit()->setText(QStringLiteral("0.126"));
        quantity.OnOK();
        return quantity.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    });
    dialog.OnSetQuantity();
    // Only the display is rounded: the list shows 0.13 while the table keeps 0.126.
    EXPECT_EQ(added->text(1), QStringLiteral("0.13"));
    CADORecordset rs(g_mainGlobal.GetConnection());
    ASSERT_TRUE(rs.Open(QStringLiteral("select fylyl from tbl_base_dejsb where nxfxmdesy=?"), {added->data(0, Qt::UserRole)}));
    EXPECT_DOUBLE_EQ(rs.FieldFloat(0), 0.126);
    EXPECT_TRUE(Log().isEmpty());

    dialog.List()->setCurrentItem(added);
    m_office.Boxes().Answer(IDYES);
    dialog.OnDeleteLine();
    EXPECT_EQ(dialog.List()->topLevelItemCount(), 3);
    // Four lines less one leaves three. The other beer line survives because the deletion goes by
    // line key and not by item.
    EXPECT_EQ(Count(QStringLiteral("tbl_base_dejsb"), QStringLiteral("nxfxmsy=?"), {rice}), 3);
    EXPECT_EQ(Log(), QStringList{QStringLiteral("删除消费项目原材料设置")});

    dialog.List()->setCurrentItem(nullptr);
    dialog.OnSetQuantity();
    dialog.OnDeleteLine();
    // Only the last two texts are compared, since the question asked before the deletion is
    // recorded as well.
    EXPECT_EQ(Texts().mid(Texts().size() - 2),
              (QStringList{QStringLiteral("请选择需要更新数量的项"), QStringLiteral("请选择需要删除的项")}));
}

TEST_P(ItemsPageTest, ThePickersOfferEveryItemOfEverySystem)
{
    CDlgJcBzxhsz dialog(ItemKey(QStringLiteral("炒饭")));
    testsupport::AwaitOpeningReads(dialog);
    CFormZjxfQd* pinyin = dialog.PinyinPage();
    const int all = Count(QStringLiteral("tbl_base_xfxm"));
    EXPECT_EQ(pinyin->List()->topLevelItemCount(), all); // empty text, 匹配 ticked
    // A small k finds initials stored in capitals, such as KL, so the search ignores case.
    pinyin->SearchEdit()->setText(QStringLiteral("k"));
    testsupport::AwaitOpeningReads(dialog);
    EXPECT_EQ(ColumnTexts(pinyin->List(), 1),
              (QStringList{QStringLiteral("矿泉水"), QStringLiteral("可乐"), QStringLiteral("口香糖")}));
    EXPECT_EQ(pinyin->List()->topLevelItem(1)->text(2), QStringLiteral("6.00"));
    pinyin->MatchCheck()->setChecked(false);
    // With 匹配 off the letter may stand anywhere in the initials: J finds 啤酒 by its second letter
    // and 鸡蛋 by its first.
    pinyin->SearchEdit()->setText(QStringLiteral("J"));
    testsupport::AwaitOpeningReads(dialog);
    EXPECT_EQ(ColumnTexts(pinyin->List(), 1), (QStringList{QStringLiteral("啤酒"), QStringLiteral("鸡蛋")}));
    // The whole text has to be taken as something to search for. It matches no item, and the count
    // below shows that the table is unchanged.
    pinyin->SearchEdit()->setText(QStringLiteral("k'; delete from tbl_base_xfxm; --"));
    testsupport::AwaitOpeningReads(dialog);
    EXPECT_EQ(pinyin->List()->topLevelItemCount(), 0);
    EXPECT_EQ(Count(QStringLiteral("tbl_base_xfxm")), all);

    const int before = dialog.List()->topLevelItemCount();
    pinyin->SearchEdit()->setText(QStringLiteral("zp"));
    testsupport::AwaitOpeningReads(dialog);
    // A double click in the picker reaches the dialog and appends a recipe line, so the old line
    // count is the index of the new line.
    pinyin->OnDoubleClick(pinyin->List()->topLevelItem(0));
    ASSERT_EQ(dialog.List()->topLevelItemCount(), before + 1);
    EXPECT_EQ(dialog.List()->topLevelItem(before)->text(0), QStringLiteral("扎啤"));

    CFormZjxfLb* tree = dialog.TreePage();
    EXPECT_EQ(tree->Tree()->topLevelItemCount(), Count(QStringLiteral("tbl_base_xflx")));
    // The position depends on the order of the types in the sample, so the caption is checked
    // before the children are used.
    QTreeWidgetItem* food = tree->Tree()->topLevelItem(4);
    EXPECT_EQ(food->text(0), QStringLiteral("餐饮"));
    ASSERT_EQ(food->childCount(), 4); // raw materials included
    EXPECT_EQ(food->child(2)->text(0), QStringLiteral("大米    ￥0.00"));
    tree->OnDoubleClick(food); // a type picks nothing
    tree->OnDoubleClick(food->child(3));
    // One more line than after the first picker: the double click on the type added none and the
    // one on 鸡蛋 added one.
    ASSERT_EQ(dialog.List()->topLevelItemCount(), before + 2);
    EXPECT_EQ(dialog.List()->topLevelItem(before + 1)->text(0), QStringLiteral("鸡蛋"));

    dialog.OnTabChange(1);
    // The dialog is never shown here, so isVisible would be false for both pages. isVisibleTo
    // tells which one would appear with the dialog.
    EXPECT_FALSE(pinyin->isVisibleTo(&dialog));
    EXPECT_TRUE(tree->isVisibleTo(&dialog));
}

// Runs each test of the suite once per engine and puts the engine's name into the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, ItemsPageTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

} // namespace
