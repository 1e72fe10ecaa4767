// The small base-data pages (technicians, departments, sales staff,
// printers, taste phrases, number types) through their handlers on the
// sample venue: one table of pages runs add, change and delete on each;
// the tests after it pin what a page does of its own.

#include "BaseDataFixture.h"

#include <basedata/DlgJcBmset.h>
#include <basedata/DlgJcJsgl.h>
#include <basedata/DlgJcLxsz.h>
#include <basedata/DlgSystemXsry.h>
#include <basedata/Dlgjcdyjset.h>
#include <basedata/Dlgjckwcyy.h>

#include <platform/OpeningReadControls.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

using backoffice::Column;
using backoffice::Count;
using basedata::CBaseDataPage;
using basedatatest::BaseDataTest;

// One row of the table that drives SmallPageTest. The parameterised tests read whatever differs
// between the pages from here, so a test body names no page, table or control of its own beyond
// the shared buttons.
struct PageCase {
    const char* name;
    // Builds the page on the heap and hands over ownership; the tests put it straight into a
    // unique_ptr. A factory rather than a finished page lets the page be constructed only after
    // the fixture's office exists.
    std::function<CBaseDataPage*()> make;
    const char* table;
    // The column of `table` that holds a row's key. The tests compare it with the number the list
    // keeps under Qt::UserRole in column 0.
    const char* key;
    // The edits typed for a new row; the first is shown in list column
    // `listColumn` and stored in `column`.
    std::vector<std::pair<int, QString>> typed;
    int listColumn;
    const char* column;
    QString updateLog; // empty: a change writes none
    QString deleteLog; // empty: a delete writes none
};

// A row's position here is its test parameter, and its name becomes part of the test name. Where a
// page has several typed edits, the second must be the name, because the test takes entry 1 if
// there is one and entry 0 otherwise. The technician's name contains an apostrophe, so its add and
// change pass only if the quote reaches the table as plain text.
std::vector<PageCase> Pages()
{
    return {
        {"Technicians", [] { return new CDlgJcJsgl; }, "tbl_base_jsgl", "njsIndex",
         {{1001, QStringLiteral("09")}, {1002, QStringLiteral("小'赵")}, {1005, QStringLiteral("0.3")}}, 1,
         "strjsName", QStringLiteral("更新技师设置"), QStringLiteral("删除技师设置")},
        {"Departments", [] { return new CDlgJcBmset; }, "tbl_js_bmb", "nbmsy", {{1062, QStringLiteral("桑拿部")}}, 1,
         "strbmmc", QStringLiteral("更新结算部门设置"), QStringLiteral("删除结算部门设置")},
        {"SalesStaff", [] { return new CDlgSystemXsry; }, "tbl_base_xsry", "nxsryIndex",
         {{1001, QStringLiteral("S09")}, {1002, QStringLiteral("赵销售")}}, 1, "strxsName", QString(),
         QStringLiteral("删除销售部门设置")},
        {"Printers", [] { return new CDlgjcdyjset; }, "tbl_dic_dyfwq", "ndyjsy",
         {{1073, QStringLiteral("7")}, {1074, QStringLiteral("前台")}}, 1, "strdyjmc", QString(), QString()},
        {"TastePhrases", [] { return new CDlgjckwcyy; }, "tbl_base_kwsd", "nkwsy", {{1078, QStringLiteral("微辣")}}, 1,
         "strkwyy", QString(), QString()},
        {"NumberTypes", [] { return new CDlgJcLxsz; }, "tbl_base_leixing", "nlxbh", {{1009, QStringLiteral("商务间")}},
         1, "strlxname", QStringLiteral("修改类型设置设置"), QStringLiteral("删除类型设置")},
    };
}

// The parameter is a pair of engine and index into Pages(). The office is therefore held here and
// opened with the first half of the pair, instead of coming from BaseDataTest, which is
// instantiated with the engine alone.
class SmallPageTest : public ::testing::TestWithParam<std::tuple<testsupport::Engine, int>> {
protected:
    SmallPageTest()
        : m_office(std::get<0>(GetParam()), true)
    {
    }
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so no page is built against an
        // engine that is not there.
        if (!m_office.Available())
            GTEST_SKIP();
    }
    const PageCase& Case() const
    {
        // Built on the first call and kept for the rest of the run, so the reference returned
        // stays valid and Pages() is not rebuilt for each call within a test.
        static const std::vector<PageCase> pages = Pages();
        return pages[std::get<1>(GetParam())];
    }
    // The whole log in the order of nrzsy. Because tests compare the full list, an entry too many
    // or out of order fails as surely as a missing one.
    static QStringList Log() { return Column(QStringLiteral("select strsj from tbl_system_logm order by nrzsy")); }

    backoffice::BackOffice m_office;
};

// Runs one page object through add, change, refused delete and confirmed delete. Each stage works
// on the row the stage before it left behind, so the steps cannot be reordered.
TEST_P(SmallPageTest, AddsChangesAndDeletesARow)
{
    const PageCase& c = Case();
    std::unique_ptr<CBaseDataPage> page(c.make());
    testsupport::AwaitOpeningReads(page);
    const QString table = QLatin1String(c.table);
    const QString key = QLatin1String(c.key);
    const QString column = QLatin1String(c.column);
    // The two baselines are kept apart because a list may show only part of its table: the
    // printers' list holds those of one system, while the count covers all systems. Both must be
    // taken after the opening reads have finished, or the list would still be filling.
    const int before = Count(table);
    const int listed = page->List()->topLevelItemCount();

    page->OnAdd();
    for (const auto& [id, text] : c.typed)
        page->Edit(id)->setText(text);
    page->OnSave();
    testsupport::AwaitOpeningReads(page);
    EXPECT_EQ(Count(table), before + 1);
    // The new row shows at once, without 查询.
    ASSERT_EQ(page->List()->topLevelItemCount(), listed + 1);
    // The new row is expected at the end: with three rows listed before, it sits at index 3. For
    // technicians the text compared is that of edit 1002, for departments that of their only edit,
    // 1062.
    EXPECT_EQ(page->List()->topLevelItem(listed)->text(c.listColumn), c.typed[c.typed.size() > 1 ? 1 : 0].second);
    // Button 1024 is enabled only while a row is being edited, so finding it disabled shows that
    // the save went through and the page left edit mode.
    EXPECT_FALSE(page->Button(1024)->isEnabled());
    // Querying again replaces what the save put into the list by what the database returns, so the
    // same row is checked once from each source.
    page->OnQuery();
    testsupport::AwaitOpeningReads(page);
    ASSERT_EQ(page->List()->topLevelItemCount(), listed + 1);
    const QString name = c.typed[c.typed.size() > 1 ? 1 : 0].second;
    // Taken after the query, since the refill may have replaced the items that were there before.
    QTreeWidgetItem* row = page->List()->topLevelItem(listed);
    EXPECT_EQ(row->text(c.listColumn), name);
    const int rowKey = row->data(0, Qt::UserRole).toInt();
    // Table and column names cannot be bound as parameters, so they are put in as text; the key is
    // bound to the question mark.
    EXPECT_EQ(Column(QStringLiteral("select %1 from %2 where %3=?").arg(column, table, key), {rowKey}),
              QStringList{name});
    EXPECT_TRUE(Log().isEmpty()); // no page logs an insert

    page->List()->setCurrentItem(row);
    page->OnModify();
    // OnModify loads the selected row's key into m_nId. The count further down, still only one
    // above the start, confirms that the following save updated that row and did not insert a
    // second one.
    EXPECT_EQ(page->m_nId, rowKey);
    const int nameEdit = c.typed[c.typed.size() > 1 ? 1 : 0].first;
    EXPECT_EQ(page->Edit(nameEdit)->text(), name);
    page->Edit(nameEdit)->setText(name + QStringLiteral("二"));
    page->OnSave();
    testsupport::AwaitOpeningReads(page);
    EXPECT_EQ(Column(QStringLiteral("select %1 from %2 where %3=?").arg(column, table, key), {rowKey}),
              QStringList{name + QStringLiteral("二")});
    EXPECT_EQ(Count(table), before + 1);
    // An empty updateLog has to become an empty list; a list holding one empty string would stand
    // for a log entry without text.
    EXPECT_EQ(Log(), c.updateLog.isEmpty() ? QStringList() : QStringList{c.updateLog});

    page->OnQuery();
    testsupport::AwaitOpeningReads(page);
    // The query may have rebuilt the list, so the row is selected anew. That selection has to
    // survive the refused delete, because the second OnDelete relies on it.
    page->List()->setCurrentItem(page->List()->topLevelItem(listed));
    m_office.Boxes().Answer(IDNO);
    page->OnDelete();
    EXPECT_EQ(Count(table), before + 1);
    m_office.Boxes().Answer(IDYES);
    page->OnDelete();
    EXPECT_EQ(Count(table), before);
    // The total alone would also be right if some other row had been deleted, so the key itself is
    // looked up as well.
    EXPECT_EQ(Count(table, key + QStringLiteral("=?"), {rowKey}), 0);
    EXPECT_EQ(page->List()->topLevelItemCount(), listed);
    // The change's entry comes before the delete's, and a page contributes only those it writes:
    // sales staff end with the delete entry alone, printers with an empty log.
    QStringList expected;
    if (!c.updateLog.isEmpty())
        expected << c.updateLog;
    if (!c.deleteLog.isEmpty())
        expected << c.deleteLog;
    EXPECT_EQ(Log(), expected);
}

TEST_P(SmallPageTest, ModifyAndDeleteWithoutASelectionOnlyPrompt)
{
    std::unique_ptr<CBaseDataPage> page(Case().make());
    testsupport::AwaitOpeningReads(page);
    const int before = Count(QLatin1String(Case().table));
    // Cleared explicitly, so the test does not depend on whether the page selects a row when it
    // opens.
    page->List()->setCurrentItem(nullptr);
    page->OnModify();
    page->OnDelete();
    // Exactly one prompt from each handler, in the order called. A delete that went on to ask for
    // confirmation would add a third text.
    const std::vector<QString> texts = m_office.Boxes().Texts();
    EXPECT_EQ(texts, (std::vector<QString>{QStringLiteral("请选择需要更新的项"), QStringLiteral("请选择需要删除的项")}));
    EXPECT_EQ(Count(QLatin1String(Case().table)), before);
    EXPECT_TRUE(page->Button(1013)->isEnabled()); // still browsing
}

// Range(0, 6) yields 0 to 5, one index for each row of Pages(). A row added there is not run until
// the upper bound is raised, and a bound above the number of rows would index past the end of the
// vector.
INSTANTIATE_TEST_SUITE_P(Pages, SmallPageTest,
                         ::testing::Combine(::testing::ValuesIn(testsupport::AllEngines()), ::testing::Range(0, 6)),
                         [](const auto& info) {
                             return testsupport::EngineName(std::get<0>(info.param)) + "_"
                                    + Pages()[std::get<1>(info.param)].name;
                         });

// For the tests that concern particular pages; the engine is their only parameter.
class SmallPagesTest : public BaseDataTest {};

// Each save stops at the first missing text and shows one prompt, so four saves give four texts.
// The technicians page is saved twice without a second OnAdd, which works because a stopped save
// leaves it in edit mode.
TEST_P(SmallPagesTest, RequiredTextsAreAskedForInOrderAndNothingIsWritten)
{
    CDlgJcJsgl technicians;
    testsupport::AwaitOpeningReads(technicians);
    const int before = Count(QStringLiteral("tbl_base_jsgl"));
    technicians.OnAdd();
    technicians.OnSave();
    testsupport::AwaitOpeningReads(technicians);
    technicians.Edit(1001)->setText(QStringLiteral("09"));
    technicians.OnSave();
    testsupport::AwaitOpeningReads(technicians);
    CDlgjckwcyy phrases;
    testsupport::AwaitOpeningReads(phrases);
    phrases.OnAdd();
    phrases.OnSave();
    testsupport::AwaitOpeningReads(phrases);
    CDlgjcdyjset printers;
    testsupport::AwaitOpeningReads(printers);
    printers.OnAdd();
    printers.OnSave();
    testsupport::AwaitOpeningReads(printers);
    EXPECT_EQ(Texts(), (QStringList{QStringLiteral("请录入编号"), QStringLiteral("请录入姓名"),
                                    QStringLiteral("请录入常用语"), QStringLiteral("请录入打印机")}));
    EXPECT_EQ(Count(QStringLiteral("tbl_base_jsgl")), before);
    EXPECT_TRUE(technicians.Button(1024)->isEnabled()); // stays in edit mode
}

TEST_P(SmallPagesTest, ARefusedNumberStopsTheSave)
{
    CDlgJcJsgl technicians;
    testsupport::AwaitOpeningReads(technicians);
    const int before = Count(QStringLiteral("tbl_base_jsgl"));
    technicians.OnAdd();
    technicians.Edit(1001)->setText(QStringLiteral("09"));
    technicians.Edit(1002)->setText(QStringLiteral("小赵"));
    // A text that is no number, one above 1, one below 0, and "nan". Number parsers commonly
    // accept the last, and it compares false with both bounds, so a check that only rejects values
    // below 0 or above 1 would let it through.
    for (const QString& rate : {QStringLiteral("abc"), QStringLiteral("1.5"), QStringLiteral("-0.1"), QStringLiteral("nan")}) {
        technicians.Edit(1005)->setText(rate);
        technicians.OnSave();
        testsupport::AwaitOpeningReads(technicians);
        EXPECT_EQ(Count(QStringLiteral("tbl_base_jsgl")), before) << rate.toStdString();
    }
    CDlgjcdyjset printers;
    testsupport::AwaitOpeningReads(printers);
    printers.OnAdd();
    // A Chinese numeral is a number to the reader but not digits, so it is refused like any other
    // text.
    printers.Edit(1073)->setText(QStringLiteral("一"));
    printers.Edit(1074)->setText(QStringLiteral("前台"));
    printers.OnSave();
    testsupport::AwaitOpeningReads(printers);
    EXPECT_EQ(Count(QStringLiteral("tbl_dic_dyfwq")), 2);
    // Four refused rates and one refused printer number, with one box for each.
    EXPECT_EQ(Texts().size(), 5u);
    EXPECT_TRUE(printers.Button(1024)->isEnabled());
}

TEST_P(SmallPagesTest, ANewTechnicianIsOutOfTheQueueAndAChangeKeepsHisQueueState)
{
    // Gives technician 01 a queue state other than zero, so that a save which reset these fields
    // could not go unnoticed.
    Execute(QStringLiteral("update tbl_base_jsgl set njszt=2, njsds=5 where strjsbh='01'"));
    CDlgJcJsgl page;
    testsupport::AwaitOpeningReads(page);
    ASSERT_EQ(page.List()->topLevelItemCount(), 3);
    // The rate must appear as entered, not with the trailing digits that a binary fraction can
    // bring along.
    EXPECT_EQ(page.List()->topLevelItem(2)->text(4), QStringLiteral("0.35"));
    page.List()->setCurrentItem(page.List()->topLevelItem(0));
    page.OnModify();
    EXPECT_EQ(page.Edit(1007)->text(), QStringLiteral("足疗"));
    EXPECT_EQ(page.Edit(1005)->text(), QStringLiteral("0.4"));
    page.Edit(1005)->setText(QStringLiteral("0.45"));
    page.OnSave();
    testsupport::AwaitOpeningReads(page);
    CADORecordset rs(g_mainGlobal.GetConnection());
    // Only the rate was edited, so njszt and njsds must still hold the 2 and 5 set above. The rate
    // is compared within 1e-6 because 0.45 has no exact binary form.
    ASSERT_TRUE(rs.Open(QStringLiteral("select * from tbl_base_jsgl where strjsbh='01'")));
    EXPECT_EQ(rs.FieldInt(QStringLiteral("njszt")), 2);
    EXPECT_EQ(rs.FieldInt(QStringLiteral("njsds")), 5);
    EXPECT_NEAR(rs.FieldFloat(QStringLiteral("ftcbl")), 0.45, 1e-6);

    page.OnAdd();
    page.Edit(1001)->setText(QStringLiteral("01")); // a repeated number is allowed
    page.Edit(1002)->setText(QStringLiteral("新人"));
    page.OnSave();
    testsupport::AwaitOpeningReads(page);
    // Two rows now have the number 01. The older one still carries 2 and 5, so the condition on
    // zeros picks out the new technician alone.
    EXPECT_EQ(Count(QStringLiteral("tbl_base_jsgl"), QStringLiteral("strjsbh='01' and njszt=0 and njsds=0")), 1);
}

TEST_P(SmallPagesTest, DepartmentsStayNumberedWithoutAGapAndANewOneHasNoCode)
{
    CDlgJcBmset page;
    testsupport::AwaitOpeningReads(page);
    ASSERT_EQ(ColumnTexts(page.List(), 0), (QStringList{"0", "1", "2"}));
    // The middle row is deleted on purpose: the last department must move from number 2 to 1 at
    // once, without a query. Removing the last row would show no renumbering.
    page.List()->setCurrentItem(page.List()->topLevelItem(1));
    m_office.Boxes().Answer(IDYES);
    page.OnDelete();
    EXPECT_EQ(ColumnTexts(page.List(), 0), (QStringList{"0", "1"}));
    EXPECT_EQ(ColumnTexts(page.List(), 1), (QStringList{QStringLiteral("客房部"), QStringLiteral("餐饮部")}));

    page.OnAdd();
    page.Edit(1062)->setText(QStringLiteral("桑拿部"));
    page.OnSave();
    testsupport::AwaitOpeningReads(page);
    // One row with an empty code is expected, which differs from an empty list, meaning no row at
    // all. A null and an empty QString compare equal, so either may be stored.
    EXPECT_EQ(Column(QStringLiteral("select strbmbh from tbl_js_bmb where strbmmc=?"), {QStringLiteral("桑拿部")}),
              QStringList{QString()});
}

// Unlike the departments, the remaining rows keep 1 and 2 after the first is deleted; only the
// query numbers them from 0 again.
TEST_P(SmallPagesTest, TastePhrasesKeepTheirNumbersUntilTheNextQuery)
{
    CDlgjckwcyy page;
    testsupport::AwaitOpeningReads(page);
    page.List()->setCurrentItem(page.List()->topLevelItem(0));
    m_office.Boxes().Answer(IDYES);
    page.OnDelete();
    EXPECT_EQ(ColumnTexts(page.List(), 0), (QStringList{"1", "2"}));
    page.OnQuery();
    testsupport::AwaitOpeningReads(page);
    EXPECT_EQ(ColumnTexts(page.List(), 0), (QStringList{"0", "1"}));
}

// The systems cannot be read: the 系统 list and the printers' list say so,
// the reason as their tip, and a printer typed in is not added under a
// system that was never read: the page asks for one and writes nothing.
TEST_P(SmallPagesTest, NoPrinterIsAddedUnderASystemThatWasNotRead)
{
    const int before = Count(QStringLiteral("tbl_dic_dyfwq"));
    // Held in an optional so that the page can be constructed while the statement fails and still
    // be used after the failure has ended.
    std::optional<CDlgjcdyjset> page;
    {
        // Lasts until the closing brace. The later save therefore runs with working statements,
        // and its refusal comes from the missing system, not from a failing read.
        const testsupport::FailingStatements failing(QStringLiteral("select * from tbl_dic_xtlb"));
        page.emplace();
        testsupport::AwaitOpeningReads(*page);
    }
    EXPECT_TRUE(platform::ComboReadFailed(page->SystemCombo()));
    EXPECT_EQ(page->SystemCombo()->currentIndex(), -1);
    // Must hold before the next line, which reads the tip from the row that stands in for the
    // list.
    ASSERT_TRUE(platform::ListReadFailed(page->List()));
    EXPECT_TRUE(page->List()->topLevelItem(0)->toolTip(0).startsWith(QStringLiteral("读取失败：读取数据时出错。\n")));
    EXPECT_TRUE(Texts().isEmpty());

    page->OnAdd();
    page->Edit(1073)->setText(QStringLiteral("7"));
    page->Edit(1074)->setText(QStringLiteral("前台"));
    page->OnSave();
    EXPECT_EQ(Texts(), QStringList{QStringLiteral("请选择系统")});
    EXPECT_EQ(Count(QStringLiteral("tbl_dic_dyfwq")), before);
}

TEST_P(SmallPagesTest, APrinterBelongsToTheSystemItWasAddedUnder)
{
    CDlgjcdyjset page;
    testsupport::AwaitOpeningReads(page);
    EXPECT_EQ(page.List()->topLevelItemCount(), 0); // 客房 has no printers
    // findData looks for the system's key in the item data, so the test does not depend on the
    // order of the systems in the box.
    page.SystemCombo()->setCurrentIndex(page.SystemCombo()->findData(2));
    page.OnQuery();
    testsupport::AwaitOpeningReads(page);
    ASSERT_EQ(ColumnTexts(page.List(), 1), (QStringList{QStringLiteral("厨房"), QStringLiteral("吧台")}));
    EXPECT_EQ(page.List()->topLevelItem(0)->text(0), QStringLiteral("1"));

    page.List()->setCurrentItem(page.List()->topLevelItem(1));
    page.OnModify();
    EXPECT_FALSE(page.SystemCombo()->isEnabled());
    // A disabled combo box can still be changed from code. The save must nevertheless leave the
    // printer under system 2, the one it was added under, whatever the box shows.
    page.SystemCombo()->setCurrentIndex(page.SystemCombo()->findData(1));
    page.Edit(1075)->setText(QStringLiteral("/dev/usb/lp0"));
    page.OnSave();
    testsupport::AwaitOpeningReads(page);
    EXPECT_EQ(Column(QStringLiteral("select nxtlbIndex from tbl_dic_dyfwq where strdyjmc=?"), {QStringLiteral("吧台")}),
              QStringList{QStringLiteral("2")});

    // A new printer does take the system from the box, which still stands at 1 from the step
    // above.
    page.OnAdd();
    page.Edit(1073)->setText(QStringLiteral("3"));
    page.Edit(1074)->setText(QStringLiteral("前台"));
    page.OnSave();
    testsupport::AwaitOpeningReads(page);
    EXPECT_EQ(Column(QStringLiteral("select nxtlbIndex from tbl_dic_dyfwq where strdyjmc=?"), {QStringLiteral("前台")}),
              QStringList{QStringLiteral("1")});
}

TEST_P(SmallPagesTest, DeletingATypeTakesItsNumbersAlongInOneTransaction)
{
    CDlgJcLxsz page;
    testsupport::AwaitOpeningReads(page);
    ASSERT_EQ(ColumnTexts(page.List(), 1),
              (QStringList{QStringLiteral("标准间"), QStringLiteral("豪华间"), QStringLiteral("套房")}));
    QTreeWidgetItem* suite = page.List()->topLevelItem(2);
    // Read before the delete, since the item may no longer exist once the type is gone.
    const int key = Key(suite);
    ASSERT_EQ(Count(QStringLiteral("tbl_base_bhsz"), QStringLiteral("nlxbh=?"), {key}), 3);

    page.List()->setCurrentItem(suite);
    m_office.Boxes().Answer(IDYES);
    // The count covers whatever statements OnDelete runs, so adding or removing one there moves
    // the fault to a different place and this number has to follow.
    tablor::testing::FailStatement(3); // the numbers' delete, after the type's
    page.OnDelete();
    tablor::testing::ClearFaults();
    // The type's own delete had already run when the fault struck; finding the row still there
    // shows that it was rolled back. The faults are cleared first so that these counts cannot hit
    // them.
    EXPECT_EQ(Count(QStringLiteral("tbl_base_leixing"), QStringLiteral("nlxbh=?"), {key}), 1);
    EXPECT_EQ(Count(QStringLiteral("tbl_base_bhsz"), QStringLiteral("nlxbh=?"), {key}), 3);
    EXPECT_EQ(page.List()->topLevelItemCount(), 3);
    EXPECT_TRUE(Log().isEmpty());

    // The same item is used again, which works only because the failed delete left the list as it
    // was.
    page.List()->setCurrentItem(suite);
    m_office.Boxes().Answer(IDYES);
    page.OnDelete();
    EXPECT_EQ(Count(QStringLiteral("tbl_base_leixing"), QStringLiteral("nlxbh=?"), {key}), 0);
    EXPECT_EQ(Count(QStringLiteral("tbl_base_bhsz"), QStringLiteral("nlxbh=?"), {key}), 0);
    EXPECT_EQ(Log(), QStringList{QStringLiteral("删除类型设置")});
}

TEST_P(SmallPagesTest, ATypeWithANumberInUseIsNotDeleted)
{
    // Two ways of being in use: 202 has both a state and a strkdh, while for 301 only strkdh is
    // set. Either must block the delete.
    Execute(QStringLiteral("update tbl_base_bhsz set nbhzt=1, strkdh='B0001' where strbhname='202'"));
    Execute(QStringLiteral("update tbl_base_bhsz set strkdh='B0002' where strbhname='301'"));
    CDlgJcLxsz page;
    testsupport::AwaitOpeningReads(page);
    for (int row : {1, 2}) {
        const int key = Key(page.List()->topLevelItem(row));
        const int numbers = Count(QStringLiteral("tbl_base_bhsz"), QStringLiteral("nlxbh=?"), {key});
        page.List()->setCurrentItem(page.List()->topLevelItem(row));
        m_office.Boxes().Answer(IDYES);
        page.OnDelete();
        EXPECT_EQ(Count(QStringLiteral("tbl_base_leixing"), QStringLiteral("nlxbh=?"), {key}), 1);
        EXPECT_EQ(Count(QStringLiteral("tbl_base_bhsz"), QStringLiteral("nlxbh=?"), {key}), numbers);
    }
    // Each attempt shows two boxes, the question and then the refusal, so the refusals are at 1
    // and 3.
    EXPECT_EQ(Texts().at(1), QStringLiteral("该类型的编号202正在使用，不能删除"));
    EXPECT_EQ(Texts().at(3), QStringLiteral("该类型的编号301正在使用，不能删除"));
    EXPECT_EQ(page.List()->topLevelItemCount(), 3);
    EXPECT_TRUE(Log().isEmpty());
}

// In contrast to a printer, a type being changed follows the system box: choosing system 2 before
// the save moves it there.
TEST_P(SmallPagesTest, ARenamedTypeKeepsItsKeyAndMovesToTheSystemShown)
{
    CDlgJcLxsz page;
    testsupport::AwaitOpeningReads(page);
    QTreeWidgetItem* row = page.List()->topLevelItem(0);
    const int key = Key(row);
    page.List()->setCurrentItem(row);
    page.OnModify();
    page.SystemCombo()->setCurrentIndex(page.SystemCombo()->findData(2));
    page.Edit(1009)->setText(QStringLiteral("大床房"));
    page.OnSave();
    testsupport::AwaitOpeningReads(page);
    // Listed at once under the system shown, renamed.
    QStringList shown;
    // Searched by key, because the list now shows another system's types and the row's position is
    // not known. Exactly one match is expected.
    for (int i = 0; i < page.List()->topLevelItemCount(); ++i) {
        if (Key(page.List()->topLevelItem(i)) == key)
            shown << page.List()->topLevelItem(i)->text(1);
    }
    EXPECT_EQ(shown, QStringList{QStringLiteral("大床房")});
    EXPECT_EQ(Column(QStringLiteral("select nxtlbIndex from tbl_base_leixing where nlxbh=?"), {key}),
              QStringList{QStringLiteral("2")});
    // The numbers refer to the type by its key, so all five are still attached after the rename
    // and the move.
    EXPECT_EQ(Count(QStringLiteral("tbl_base_bhsz"), QStringLiteral("nlxbh=?"), {key}), 5);
}

INSTANTIATE_TEST_SUITE_P(Engines, SmallPagesTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

} // namespace
