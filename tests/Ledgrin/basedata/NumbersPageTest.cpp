// The numbers page on the sample venue: a number's tariff saved, changed
// and deleted; the refusals that keep a tariff chargeable (a time of day
// that cannot be read, a typed amount the parser refuses) and a number in
// use; the batch of new numbers and the tariff copy.

#include "BaseDataFixture.h"

#include <basedata/DlgBaseBhpltj.h>
#include <basedata/DlgJcBhsz.h>
#include <basedata/NumberRules.h>

#include <Tablor/RowLock.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

using backoffice::Column;
using backoffice::Count;
using basedatatest::BaseDataTest;

// Drives the numbers page and its batch dialog through their handlers and compares the list, the
// recorded message texts, the log and the stored tariff rows. Two helpers share the name Row: the
// one declared here reads a stored number as text values, and the inherited one, brought back by
// the using declaration, finds a list row. The current row serves as the template for a batch or a
// copy, while the check marks choose the numbers to delete or to copy to. Box answers and dialog
// scripts are set before the handler that needs them.
class NumbersPageTest : public BaseDataTest {
protected:
    // The page on the hand-tags' type 男宾 (system 2).
    void ShowHandTags(CDlgJcBhsz& page)
    {
        page.SystemCombo()->setCurrentIndex(page.SystemCombo()->findData(2));
        // No type is picked after this: the page settles on one of the new system's types by
        // itself and lists its numbers.
        page.OnSystemChange();
        testsupport::AwaitOpeningReads(page);
    }
    // The names must be in the list, because the lookup gives null for a missing one and the
    // result is used directly.
    static void Check(CDlgJcBhsz& page, const QStringList& names)
    {
        for (const QString& name : names)
            Row(page.List(), 0, name)->setCheckState(0, Qt::Checked);
    }
    static void Type(CDlgJcBhsz& page, std::initializer_list<std::pair<int, QString>> texts)
    {
        for (const auto& [id, text] : texts)
            page.Edit(id)->setText(text);
    }
    // The first number named `name`: its values of `columns` as text,
    // amounts with two decimals.
    static QVariantList Row(const QString& columns, const QString& name)
    {
        CADORecordset rs(g_mainGlobal.GetConnection());
        QVariantList values;
        // The column names are pasted into the statement and the number's name is bound. A failed
        // query or an unknown name leaves the result empty, so a comparison with expected values
        // fails.
        if (rs.Open(QStringLiteral("select %1 from tbl_base_bhsz where strbhname=? order by nbhIndex").arg(columns),
                    {name})
            && !rs.IsEOF()) {
            // Columns have to be separated by a comma and one space, or the names no longer line
            // up with the field indexes.
            const QStringList names = columns.split(QStringLiteral(", "));
            for (int i = 0; i < rs.FieldCount(); ++i) {
                // A leading f marks an amount, so fysk 78 becomes "78.00" while nbhzt stays "1".
                // The column ffwfjssd starts with f too but is read as text.
                const bool amount = names[i].startsWith(QLatin1Char('f')) && names[i] != QLatin1String("ffwfjssd");
                values << (amount ? QString::asprintf("%.02f", rs.FieldFloat(i)) : rs.FieldString(i));
            }
        }
        return values;
    }
    using BaseDataTest::Row;
};

// Checks what the page shows on opening and after a change of system, with one row spot-checked by
// column position.
TEST_P(NumbersPageTest, ListsTheNumbersOfTheTypeShown)
{
    CDlgJcBhsz page;
    testsupport::AwaitOpeningReads(page);
    EXPECT_EQ(page.TypeCombo()->currentText(), QStringLiteral("标准间"));
    EXPECT_EQ(ColumnTexts(page.List(), 0), (QStringList{"101", "102", "103", "105", "106"}));
    EXPECT_EQ(page.List()->columnCount(), 29);
    ShowHandTags(page);
    EXPECT_EQ(page.TypeCombo()->count(), 2);
    EXPECT_EQ(ColumnTexts(page.List(), 0), (QStringList{"001", "002", "003", "005", "006", "008"}));
    // The columns are formatted for reading: amounts with two decimals, times as hours and
    // minutes, and flags as words.
    QTreeWidgetItem* tag = page.List()->topLevelItem(0);
    EXPECT_EQ(tag->text(4), QStringLiteral("1"));
    EXPECT_EQ(tag->text(5), QStringLiteral("98.00"));
    EXPECT_EQ(tag->text(8), QStringLiteral("00:00"));
    EXPECT_EQ(tag->text(22), QStringLiteral("正常折扣"));
    EXPECT_EQ(tag->text(23), QStringLiteral("否"));
    EXPECT_EQ(tag->text(27), QStringLiteral("洗浴部"));
}

// Fills one form, saves it and compares the stored row field by field.
TEST_P(NumbersPageTest, AddsANumberWithItsTariffUnderTheTypeShown)
{
    CDlgJcBhsz page;
    testsupport::AwaitOpeningReads(page);
    ShowHandTags(page);
    const int type = page.TypeCombo()->currentData().toInt();
    page.OnAdd();
    // Two segments are entered, so the second start in 1009 has to be given as well. The first
    // start carries seconds, which the page accepts.
    Type(page, {{1001, QStringLiteral("009")},
                {1020, QStringLiteral("十二楼东侧走廊尽头")}, // stored cut to 10 bytes
                {1026, QStringLiteral("2")},
                {1027, QStringLiteral("98")},
                {1002, QStringLiteral("15")},
                {1003, QStringLiteral("68.5")},
                {1004, QStringLiteral("08:30:00")},
                {1005, QStringLiteral("4")},
                {1009, QStringLiteral("18:00")},
                {1028, QStringLiteral("0.9")}});
    page.Check(1082)->setChecked(true);
    page.DepartmentCombo()->setEditText(QStringLiteral("洗浴部"));
    page.OnSave();
    testsupport::AwaitOpeningReads(page);
    // Even a warning would show up here, so the save must have gone through without any message.
    EXPECT_TRUE(Texts().isEmpty());
    ASSERT_EQ(Count(QStringLiteral("tbl_base_bhsz"), QStringLiteral("strbhname='009'")), 1);
    CADORecordset rs(g_mainGlobal.GetConnection());
    ASSERT_TRUE(rs.Open(QStringLiteral("select * from tbl_base_bhsz where strbhname='009'")));
    EXPECT_EQ(rs.FieldInt(QStringLiteral("nlxbh")), type);
    EXPECT_EQ(rs.FieldInt(QStringLiteral("nxtlbIndex")), 2);
    // A new number starts out free, with state 0 and an empty strkdh.
    EXPECT_EQ(rs.FieldInt(QStringLiteral("nbhzt")), 0);
    EXPECT_EQ(rs.FieldString(QStringLiteral("strkdh")), QString());
    // Five characters remain: at two bytes each they fill the ten bytes exactly, and no character
    // is split.
    EXPECT_EQ(rs.FieldString(QStringLiteral("strlc")), QStringLiteral("十二楼东侧"));
    EXPECT_EQ(rs.FieldInt(QStringLiteral("nsds")), 2);
    EXPECT_DOUBLE_EQ(rs.FieldFloat(QStringLiteral("fysk")), 68.5);
    EXPECT_EQ(rs.FieldString(QStringLiteral("strdesdks")), QStringLiteral("18:00"));
    EXPECT_DOUBLE_EQ(rs.FieldFloat(QStringLiteral("fbjzkl")), 0.9);
    EXPECT_EQ(rs.FieldInt(QStringLiteral("nbjybdz")), 1);
    EXPECT_EQ(rs.FieldString(QStringLiteral("strbmmc")), QStringLiteral("洗浴部"));
    EXPECT_TRUE(Log().isEmpty());
    EXPECT_EQ(page.List()->topLevelItemCount(), 6); // shown after 查询
    // The save does not refresh this list; the query brings the row count from 6 to 7.
    page.OnQuery();
    testsupport::AwaitOpeningReads(page);
    EXPECT_EQ(page.List()->topLevelItemCount(), 7);
}

// Puts the number in use before the page is opened and checks that a tariff change leaves that
// state alone.
TEST_P(NumbersPageTest, AChangeRewritesTheTariffAndNeverTheLiveState)
{
    // The value 5 is one the check box cannot produce, so it shows how the page loads and rewrites
    // such a flag.
    Execute(QStringLiteral("update tbl_base_bhsz set nbhzt=1, strkdh='B0007', nbjybdz=5, strMsbh='K2' where strbhname='002'"));
    CDlgJcBhsz page;
    testsupport::AwaitOpeningReads(page);
    ShowHandTags(page);
    page.List()->setCurrentItem(Row(page.List(), 0, QStringLiteral("002")));
    page.OnModify();
    EXPECT_EQ(page.Edit(1001)->text(), QStringLiteral("002"));
    EXPECT_EQ(page.Edit(1004)->text(), QStringLiteral("00:00"));
    // The edit field shows the plain 68, whereas the list shows amounts with two decimals.
    EXPECT_EQ(page.Edit(1003)->text(), QStringLiteral("68"));
    EXPECT_TRUE(page.Check(1082)->isChecked());
    EXPECT_EQ(page.DepartmentCombo()->currentText(), QStringLiteral("洗浴部"));
    page.Edit(1003)->setText(QStringLiteral("78"));
    page.OnSave();
    testsupport::AwaitOpeningReads(page);
    // The new price is stored, and the state, strkdh and strMsbh come through unchanged. The flag
    // goes from 5 to 1, because any loaded value that ticks the box is saved as 1.
    EXPECT_EQ(Row(QStringLiteral("fysk, nbhzt, strkdh, nbjybdz, strMsbh, nxtlbIndex"), QStringLiteral("002")),
              (QVariantList{"78.00", "1", "B0007", "1", "K2", "2"}));
    EXPECT_EQ(Log(), QStringList{QStringLiteral("修改编号002设置")});
    // 部门, 最低消费, 别名 and 项目名称 stay for the next number.
    page.OnAdd();
    EXPECT_EQ(page.DepartmentCombo()->currentText(), QStringLiteral("洗浴部"));
    EXPECT_EQ(page.Edit(1001)->text(), QString());
    // Field 1028 goes back to 1 for the next number, and the name is cleared.
    EXPECT_EQ(page.Edit(1028)->text(), QStringLiteral("1"));
}

// Covers a second start that is unreadable, one that is blank although two segments are asked for,
// and a fee window with an impossible end.
TEST_P(NumbersPageTest, ATimeOfDayThatCannotBeReadIsRefused)
{
    CDlgJcBhsz page;
    testsupport::AwaitOpeningReads(page);
    ShowHandTags(page);
    struct Attempt {
        QString segments;
        QString start2;
        bool fee;
        QString feeEnd;
    };
    // The third case has a single segment, so its blank second start is no reason to refuse; what
    // stops it is 24:00, one minute past the last valid time, 23:59.
    const std::vector<Attempt> refused{
        {QStringLiteral("2"), QStringLiteral("8点"), false, QString()},
        {QStringLiteral("2"), QString(), false, QString()},
        {QStringLiteral("1"), QString(), true, QStringLiteral("24:00")},
    };
    for (const Attempt& attempt : refused) {
        page.OnAdd();
        Type(page, {{1001, QStringLiteral("010")},
                    {1026, attempt.segments},
                    {1004, QStringLiteral("08:00:00")},
                    {1009, attempt.start2},
                    {1088, QStringLiteral("22:00")},
                    {1089, attempt.feeEnd}});
        page.Check(1086)->setChecked(attempt.fee);
        page.OnSave();
        testsupport::AwaitOpeningReads(page);
        EXPECT_TRUE(page.Button(1024)->isEnabled());
    }
    EXPECT_EQ(Count(QStringLiteral("tbl_base_bhsz"), QStringLiteral("strbhname='010'")), 0);
    ASSERT_EQ(Texts().size(), 3u);
    // The message ends with the rejected text on a line of its own, so the operator can see which
    // entry was meant.
    EXPECT_TRUE(Texts().at(0).endsWith(QStringLiteral("\n8点")));
    EXPECT_TRUE(Texts().at(2).endsWith(QStringLiteral("\n24:00")));

    // A start beyond the segment count and a fee window without the fee
    // are not charged, so they are not asked for.
    page.Edit(1026)->setText(QStringLiteral("1"));
    // The form still holds the third attempt, with its blank second start and its end of 24:00.
    // Clearing the fee is enough for that same form to be saved.
    page.Check(1086)->setChecked(false);
    page.OnSave();
    testsupport::AwaitOpeningReads(page);
    EXPECT_EQ(Count(QStringLiteral("tbl_base_bhsz"), QStringLiteral("strbhname='010'")), 1);
}

// Spoils one field per round and expects one message for each, with no row stored.
TEST_P(NumbersPageTest, ATypedAmountTheParserRefusesStopsTheSave)
{
    CDlgJcBhsz page;
    testsupport::AwaitOpeningReads(page);
    // The limits differ by field: 1028 takes 0.9 elsewhere but not 1.2, and the segment count
    // takes 1 and 2 but not 4. Exponents, inf and a third decimal as in 1.005 are refused too.
    const std::vector<std::pair<int, QString>> refused{
        {1027, QStringLiteral("abc")}, {1002, QStringLiteral("-5")},  {1028, QStringLiteral("1.2")},
        {1005, QStringLiteral("inf")}, {1087, QStringLiteral("1e3")}, {1026, QStringLiteral("4")},
        {1091, QStringLiteral("x")},   {1029, QStringLiteral("1.005")},
    };
    for (const auto& [id, text] : refused) {
        page.OnAdd();
        page.Edit(1001)->setText(QStringLiteral("901"));
        page.Edit(id)->setText(text);
        page.OnSave();
        testsupport::AwaitOpeningReads(page);
        EXPECT_EQ(Count(QStringLiteral("tbl_base_bhsz"), QStringLiteral("strbhname='901'")), 0) << id;
    }
    EXPECT_EQ(Texts().size(), refused.size());
    page.OnAdd();
    // The 1.005 of the last round is still in the field and would stop this save as well. With 0
    // in its place, the missing number name is what gets refused.
    page.Edit(1029)->setText(QStringLiteral("0")); // 最低消费 stays over 添加
    page.OnSave();
    testsupport::AwaitOpeningReads(page);
    EXPECT_EQ(LastText(), QStringLiteral("请录入编号"));
}

// Goes through a declined question, a refusal because of one number in use, and a deletion that
// succeeds, all on the same page.
TEST_P(NumbersPageTest, DeletesTheCheckedNumbersAndNoneWhileOneIsInUse)
{
    CDlgJcBhsz page;
    testsupport::AwaitOpeningReads(page);
    page.OnDelete(); // nothing checked: nothing asked
    EXPECT_TRUE(Texts().isEmpty());
    Check(page, {"101", "103", "106"});
    // 102 is made current but not checked, and it must survive: the deletion follows the check
    // marks and not the selection.
    page.List()->setCurrentItem(Row(page.List(), 0, QStringLiteral("102")));
    m_office.Boxes().Answer(IDNO);
    page.OnDelete();
    EXPECT_EQ(Count(QStringLiteral("tbl_base_bhsz"), QStringLiteral("nlxbh=1")), 5);
    // The list was read before this update, so the page can learn of the use only by asking the
    // database again.
    Execute(QStringLiteral("update tbl_base_bhsz set nbhzt=1, strkdh='B0009' where strbhname='103' and nlxbh=1"));
    m_office.Boxes().Answer(IDYES);
    page.OnDelete();
    EXPECT_EQ(LastText(), QStringLiteral("编号103正在使用，不能删除"));
    // All five rows remain: 101 and 106 were free, but one number in use stops the whole deletion.
    EXPECT_EQ(Count(QStringLiteral("tbl_base_bhsz"), QStringLiteral("nlxbh=1")), 5);
    EXPECT_EQ(page.List()->topLevelItemCount(), 5);

    Execute(QStringLiteral("update tbl_base_bhsz set nbhzt=0, strkdh='' where strbhname='103' and nlxbh=1"));
    m_office.Boxes().Answer(IDYES);
    page.OnDelete();
    // The last text is the question itself, which means that no refusal came after it.
    EXPECT_EQ(LastText(), QStringLiteral("是否真的删除所选编号?"));
    EXPECT_EQ(Column(QStringLiteral("select strbhname from tbl_base_bhsz where nlxbh=1 order by nbhIndex")),
              (QStringList{"102", "105"}));
    EXPECT_EQ(ColumnTexts(page.List(), 0), (QStringList{"102", "105"}));
    // Three numbers went in one deletion and gave one log line. The declined and the refused
    // attempts gave none.
    EXPECT_EQ(Log(), QStringList{QStringLiteral("删除编号设置")});
}

// Uses two connections to show that the in-use check also locks the numbers it has read, so a
// check-in cannot slip in between the check and the delete.
TEST_P(NumbersPageTest, TheInUseCheckHoldsTheNumbersUntilTheDeleteIsDecided)
{
    // SQLite's write transaction already keeps every other writer out.
    if (GetParam() != testsupport::Engine::PostgreSQL)
        GTEST_SKIP() << "PostgreSQL only";
    // A connection of its own is needed, since a transaction is never blocked by the locks it
    // holds itself.
    CADODatabase frontDesk;
    ASSERT_EQ(frontDesk.Open(m_office.Installation().MainConnectionString()), 1);
    // The front desk's wait is bounded short, or the check-in below would
    // wait out the whole busy bound.
    const tablor::LockWaitLimit shortWait(frontDesk, 300);
    const QString checkIn = QStringLiteral("update tbl_base_bhsz set nbhzt=1 where strbhname='103' and nlxbh=1");
    CADODatabase& office = *g_mainGlobal.GetConnection();
    office.RunInTransaction(
        [&] {
            // Run inside the transaction because row locks last until it ends. The empty answer
            // says that no number of type 1 is in use, yet the rows stay held.
            EXPECT_TRUE(basedata::NumbersInUse(office, QStringLiteral("nlxbh=?"), {1}).isEmpty());
            // A check-in between the check and the delete has to wait.
            EXPECT_ANY_THROW(frontDesk.RunInTransaction([&] { tablor::Execute(frontDesk, checkIn); }, 1));
        },
        1);
    // The same statement changes its one row once the office's transaction is over, so it was the
    // lock that stopped it before and not the statement.
    EXPECT_EQ(tablor::Execute(frontDesk, checkIn), 1);
}

// Creates three numbers from a template that belongs to another type, to separate what comes from
// the template from what comes from the page.
TEST_P(NumbersPageTest, ABatchCreatesTheRunUnderTheTypeShownWithTheTemplatesTariff)
{
    // Gives the template a remark, an alias and a count that the new rows can be compared with.
    Execute(QStringLiteral("update tbl_base_bhsz set strms='靠窗', strBm='别', njsfwf=3 where strbhname='302'"));
    CDlgJcBhsz page;
    testsupport::AwaitOpeningReads(page);
    page.TypeCombo()->setCurrentIndex(2); // 套房
    page.OnTypeChange();
    testsupport::AwaitOpeningReads(page);
    page.List()->setCurrentItem(Row(page.List(), 0, QStringLiteral("302")));
    // Only the combo moves and OnTypeChange is not called, so 302 stays the current row while the
    // type shown is already a different one.
    page.TypeCombo()->setCurrentIndex(0); // the new numbers take the type shown
    const int type = page.TypeCombo()->currentData().toInt();
    // The digits are left as the dialog presets them, which gives two-digit counters such as A01.
    m_modals.On<CDlgBaseBhpltj>([](CDlgBaseBhpltj& dialog) {
        dialog.PrefixEdit()->setText(QStringLiteral("A"));
        dialog.StartEdit()->setText(QStringLiteral("1"));
        dialog.EndEdit()->setText(QStringLiteral("3"));
        dialog.OnOK();
        return dialog.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    });
    page.OnBatchAdd();
    EXPECT_EQ(Column(QStringLiteral("select strbhname from tbl_base_bhsz where strbhname like 'A%' order by nbhIndex")),
              (QStringList{"A01", "A02", "A03"}));
    // The remark, the price and njsfwf come from 302. The alias does not, the state is free, and
    // the type is the one shown in the combo.
    EXPECT_EQ(Row(QStringLiteral("nlxbh, nxtlbIndex, nbhzt, strkdh, strlc, strms, fytjg, njsfwf, strBm, strXmmc"),
                  QStringLiteral("A02")),
              (QVariantList{QString::number(type), "1", "0", "", "3", QStringLiteral("靠窗"), "488.00", "3", "", ""}));
    EXPECT_TRUE(Log().isEmpty());
    page.OnBatchAdd(); // the same run again: every name twice
    // The page does not look for existing names, so three rows from each run make six.
    EXPECT_EQ(Count(QStringLiteral("tbl_base_bhsz"), QStringLiteral("strbhname like 'A%'")), 6);
}

// The end is the largest 32-bit int. A counter that stepped past it before comparing would
// overflow, so the run has to stop after exactly two names.
TEST_P(NumbersPageTest, ABatchEndingAtTheLargestCounterStops)
{
    CDlgJcBhsz page;
    testsupport::AwaitOpeningReads(page);
    page.List()->setCurrentItem(page.List()->topLevelItem(0));
    m_modals.On<CDlgBaseBhpltj>([](CDlgBaseBhpltj& dialog) {
        dialog.PrefixEdit()->setText(QStringLiteral("M"));
        dialog.StartEdit()->setText(QStringLiteral("2147483646"));
        dialog.EndEdit()->setText(QStringLiteral("2147483647"));
        dialog.OnOK();
        return IDOK;
    });
    page.OnBatchAdd();
    EXPECT_EQ(Column(QStringLiteral("select strbhname from tbl_base_bhsz where strbhname like 'M%' order by nbhIndex")),
              (QStringList{"M2147483646", "M2147483647"}));
}

// Asks for five numbers with a fault armed and expects that the batch is stored as a whole or not
// at all.
TEST_P(NumbersPageTest, AFailedBatchLeavesNoneOfItsNumbers)
{
    CDlgJcBhsz page;
    testsupport::AwaitOpeningReads(page);
    page.List()->setCurrentItem(page.List()->topLevelItem(0));
    m_modals.On<CDlgBaseBhpltj>([](CDlgBaseBhpltj& dialog) {
        dialog.PrefixEdit()->setText(QStringLiteral("B"));
        dialog.StartEdit()->setText(QStringLiteral("1"));
        dialog.EndEdit()->setText(QStringLiteral("5"));
        dialog.OnOK();
        return IDOK;
    });
    // Armed right before the batch, so the page's earlier statements do not meet it, and cleared
    // before the count, which has to run undisturbed.
    tablor::testing::FailStatement(4);
    page.OnBatchAdd();
    tablor::testing::ClearFaults();
    EXPECT_EQ(Count(QStringLiteral("tbl_base_bhsz"), QStringLiteral("strbhname like 'B%'")), 0);
}

// Feeds the dialog ranges it must turn down, each with its own prompt, and then one that it
// accepts.
TEST_P(NumbersPageTest, TheBatchDialogRefusesARunOfFewerThanTwo)
{
    struct Range {
        QString start;
        QString end;
        QString prompt;
    };
    // Equal ends are refused because the start must be smaller than the end, so the shortest run
    // has two numbers.
    const std::vector<Range> ranges{
        {QStringLiteral("5"), QStringLiteral("5"), QStringLiteral("开始数字必须小于结束数字")},
        {QStringLiteral("-1"), QStringLiteral("5"), QStringLiteral("开始数字不能为负数")},
        {QStringLiteral("1"), QStringLiteral("-5"), QStringLiteral("结束数字不能为负数")},
        {QStringLiteral("一"), QStringLiteral("5"), QStringLiteral("请输入一个整数。")},
    };
    for (const Range& range : ranges) {
        CDlgBaseBhpltj dialog;
        dialog.StartEdit()->setText(range.start);
        dialog.EndEdit()->setText(range.end);
        dialog.OnOK();
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(LastText(), range.prompt);
    }
    CDlgBaseBhpltj dialog;
    // The third entry of the combo stands for four digits, as m_nDigits shows after the dialog is
    // accepted.
    dialog.DigitsCombo()->setCurrentIndex(2);
    dialog.StartEdit()->setText(QStringLiteral("8"));
    dialog.EndEdit()->setText(QStringLiteral("10"));
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.m_nDigits, 4);
}

// The digits are a minimum width for the counter alone and do not include the prefix: 10 at three
// digits gives F010, and 123 at two digits is kept whole as A123.
TEST_P(NumbersPageTest, BatchNamesPadTheCounterToTheDigitsChosen)
{
    EXPECT_EQ(basedata::BatchNumberName(QStringLiteral("A"), 2, 1), QStringLiteral("A01"));
    EXPECT_EQ(basedata::BatchNumberName(QString(), 4, 8), QStringLiteral("0008"));
    EXPECT_EQ(basedata::BatchNumberName(QStringLiteral("F"), 3, 10), QStringLiteral("F010"));
    EXPECT_EQ(basedata::BatchNumberName(QStringLiteral("A"), 2, 123), QStringLiteral("A123"));
}

// Copies from the current row to the checked ones and tells apart the tariff, which is copied,
// from the names and the live state, which are not.
TEST_P(NumbersPageTest, TheTariffCopyReachesTheCheckedNumbersOnly)
{
    Execute(QStringLiteral("update tbl_base_bhsz set strms='海景', strBm='模板', strXmmc='房费A', fzdxf=50, nzdsj=2 "
                           "where strbhname='101' and nlxbh=1"));
    // 102 gets an alias and a live state of its own, so anything the copy overwrites would show.
    Execute(QStringLiteral("update tbl_base_bhsz set nbhzt=1, strkdh='B0003', strBm='别名' where strbhname='102' and nlxbh=1"));
    CDlgJcBhsz page;
    testsupport::AwaitOpeningReads(page);
    page.List()->setCurrentItem(Row(page.List(), 0, QStringLiteral("101")));
    Check(page, {"102", "103"});
    m_office.Boxes().Answer(IDNO);
    page.OnBatchCopy();
    // After the declined question the remark is still found only on the template, 101.
    EXPECT_EQ(Count(QStringLiteral("tbl_base_bhsz"), QStringLiteral("strms='海景'")), 1);
    m_office.Boxes().Answer(IDYES);
    page.OnBatchCopy();
    const QString columns = QStringLiteral("strms, fzdxf, nzdsj, strBm, strXmmc, nbhzt, strkdh");
    // The remark and both minimum values arrive from 101. The alias, the item name 房费 and the
    // state with its strkdh remain those of 102.
    EXPECT_EQ(Row(columns, QStringLiteral("102")), (QVariantList{QStringLiteral("海景"), "50.00", "2", QStringLiteral("别名"),
                                                                 QStringLiteral("房费"), "1", "B0003"}));
    EXPECT_EQ(Row(columns, QStringLiteral("103")),
              (QVariantList{QStringLiteral("海景"), "50.00", "2", "", QStringLiteral("房费"), "0", ""}));
    // The template and its two targets make three, so the unchecked 105 and 106 were left out.
    EXPECT_EQ(Count(QStringLiteral("tbl_base_bhsz"), QStringLiteral("strms='海景'")), 3);
    // The check marks outlast the copy, so the same numbers can be used for a further step.
    EXPECT_EQ(Row(page.List(), 0, QStringLiteral("102"))->checkState(0), Qt::Checked);
    EXPECT_TRUE(Log().isEmpty());

    // Without a current row there is no template, so both handlers stop at the same prompt and the
    // batch dialog, for which this test has no script, is not reached.
    page.List()->setCurrentItem(nullptr);
    page.OnBatchCopy();
    page.OnBatchAdd();
    EXPECT_EQ(Texts().mid(Texts().size() - 2),
              (QStringList{QStringLiteral("请选择复制的编号"), QStringLiteral("请选择复制的编号")}));
}

// As for the items page, the suite runs once per engine, with the engine's name in the test's
// name.
INSTANTIATE_TEST_SUITE_P(Engines, NumbersPageTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

} // namespace
