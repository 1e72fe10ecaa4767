// 员工管理 and today's employee birthdays, on both engines.

#include "CustomersFixture.h"

#include <customers/DlgKhzxYggl.h>
#include <customers/EmployeeBirthdays.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace {

using namespace customerstest;

// Drives the employee page through its own handlers and checks the outcome in the list, in
// tbl_base_ygxxb and in the log table tbl_system_logm. Tests build their page on the office opened
// by the base fixture and call AwaitOpeningReads after construction, saves and queries, before
// they look at results. The two birthday tests use the page only to store employees with chosen
// card numbers, then call the birthday functions directly with a date as argument.
class Employees : public CustomersTest {
protected:
    // Fills the edits by control number and stores nothing: callers press OnAdd before it and
    // OnSave after it. The fixed 555 in edit 1004 comes back as the third column of the list.
    static void Type(CDlgKhzxYggl& page, const QString& number, const QString& name, const QString& card,
                     const QString& address = QString())
    {
        page.Edit(1132)->setText(number);
        page.Edit(1002)->setText(name);
        page.Edit(1004)->setText(QStringLiteral("555"));
        page.Edit(1134)->setText(card);
        page.Edit(1135)->setText(address);
    }
    // Compares strsj with the whole text, so an entry with more words in it is not counted. The
    // literals are Chinese, hence fromUtf8; fromLatin1 would garble them and match nothing.
    static int LogCount(const char* text)
    {
        return backoffice::Count(QStringLiteral("tbl_system_logm"), QStringLiteral("strsj=?"),
                                 {QString::fromUtf8(text)});
    }
};

TEST_P(Employees, AddChangeAndDeleteKeepTheCardInStrjtdzAndLogOnlyChanges)
{
    CDlgKhzxYggl page;
    testsupport::AwaitOpeningReads(page);
    EXPECT_FALSE(page.Button(1024)->isEnabled());
    page.OnAdd();
    EXPECT_TRUE(page.Button(1024)->isEnabled());
    EXPECT_FALSE(page.List()->isEnabled());
    Type(page, QStringLiteral("002"), QStringLiteral("王"), QStringLiteral("110101199003150011"),
         QStringLiteral("北京"));
    page.OnSave();
    testsupport::AwaitOpeningReads(page);
    EXPECT_FALSE(page.Button(1024)->isEnabled());
    // Not listed until 查询.
    EXPECT_EQ(page.List()->topLevelItemCount(), 0);
    // Entered second but with the lower number, so the list below can only show 001 first if it
    // does not follow the order of entry.
    page.OnAdd();
    Type(page, QStringLiteral("001"), QStringLiteral("李"), QStringLiteral("110101198807010022"));
    page.OnSave();
    testsupport::AwaitOpeningReads(page);
    page.OnQuery();
    testsupport::AwaitOpeningReads(page);
    EXPECT_EQ(testsupport::ListRows(page.List()),
              (QStringList{QStringLiteral("001|李|555|110101198807010022|"),
                           QStringLiteral("002|王|555|110101199003150011|北京")}));
    EXPECT_EQ(LogCount("更新员工设置"), 0);

    // Row 1 is 002, because the query listed the employees by number.
    page.List()->setCurrentItem(page.List()->topLevelItem(1));
    page.OnModify();
    EXPECT_EQ(page.Edit(1135)->text(), QStringLiteral("北京"));
    page.Edit(1002)->setText(QStringLiteral("王二"));
    page.OnSave();
    testsupport::AwaitOpeningReads(page);
    EXPECT_EQ(LogCount("更新员工设置"), 1);
    // Looked up by card number, which Type put in edit 1134: finding the new name here shows that
    // the card is kept in strjtdz and outlived the change of name.
    EXPECT_EQ(backoffice::Column(QStringLiteral("select strygxm from tbl_base_ygxxb where strjtdz=?"),
                                 {QStringLiteral("110101199003150011")}),
              QStringList{QStringLiteral("王二")});

    page.OnQuery();
    testsupport::AwaitOpeningReads(page);
    page.List()->setCurrentItem(page.List()->topLevelItem(0));
    // The answer has to be ready before OnDelete, which asks for confirmation while it runs.
    m_office.Boxes().Answer(IDYES);
    page.OnDelete();
    // The test runs no query after the delete, so OnDelete itself must bring the list down to one
    // row.
    EXPECT_EQ(page.List()->topLevelItemCount(), 1);
    EXPECT_EQ(backoffice::Count(QStringLiteral("tbl_base_ygxxb")), 1);
    EXPECT_EQ(LogCount("删除员工设置"), 1);
}

TEST_P(Employees, RefusesAnEmptyNumberAndActionsWithoutASelection)
{
    CDlgKhzxYggl page;
    testsupport::AwaitOpeningReads(page);
    page.OnModify();
    page.OnDelete();
    page.OnAdd();
    page.OnSave();
    testsupport::AwaitOpeningReads(page);
    // One message for each refused action, in the order pressed: modify and delete without a
    // selection, then a save with the number left empty. OnAdd adds none.
    EXPECT_EQ(m_office.Boxes().Texts(),
              (std::vector<QString>{QStringLiteral("请选择需要更新的项"), QStringLiteral("请选择需要删除的项"),
                                    QStringLiteral("请录入编号")}));
    EXPECT_TRUE(page.Button(1024)->isEnabled()); // still editing
    EXPECT_EQ(backoffice::Count(QStringLiteral("tbl_base_ygxxb")), 0);
}

TEST_P(Employees, TodaysBirthdaysReadTheCardsMonthAndDayInNumberOrder)
{
    CDlgKhzxYggl page;
    testsupport::AwaitOpeningReads(page);
    // The birthday is read from characters 11 to 14 of the card: 110101 1990 0307 0033 gives 0307.
    // In 110101 0307 1985 0022 those places hold 1985, so 002 must not match although 0307 occurs
    // in it. 003 is entered before 001 to show that the result follows the number.
    for (const auto& [number, card] : std::vector<std::pair<const char*, const char*>>{
             {"003", "110101199003070033"}, // born 7 March
             {"001", "110101198503070011"}, // born 7 March
             {"002", "110101030719850022"}, // 0307 elsewhere only
         }) {
        page.OnAdd();
        Type(page, QString::fromLatin1(number), QStringLiteral("员工"), QString::fromLatin1(card));
        page.OnSave();
        testsupport::AwaitOpeningReads(page);
    }
    const std::vector<int> ids = EmployeesWithBirthday(*g_mainGlobal.GetConnection(), BirthdayText(QDate(2026, 3, 7)));
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(backoffice::Column(QStringLiteral("select stryggh from tbl_base_ygxxb where nygsyid=?"), {ids[0]}),
              QStringList{QStringLiteral("001")});
    EXPECT_EQ(backoffice::Column(QStringLiteral("select stryggh from tbl_base_ygxxb where nygsyid=?"), {ids[1]}),
              QStringList{QStringLiteral("003")});
}

TEST_P(Employees, ThoseBornOn29FebruaryAreShownOn28FebruaryOfACommonYear)
{
    CDlgKhzxYggl page;
    testsupport::AwaitOpeningReads(page);
    for (const auto& [number, card] : std::vector<std::pair<const char*, const char*>>{
             {"002", "110101200002290022"}, // born 29 February
             {"001", "110101199002280011"}, // born 28 February
         }) {
        page.OnAdd();
        Type(page, QString::fromLatin1(number), QStringLiteral("员工"), QString::fromLatin1(card));
        page.OnSave();
        testsupport::AwaitOpeningReads(page);
    }
    CADODatabase& db = *g_mainGlobal.GetConnection();
    // 2026 has no 29 February, so the 0229 and 0228 cards both count on the 28th and neither on 1
    // March. 2028 is a leap year, so each card keeps its own day.
    EXPECT_EQ(EmployeesWithBirthdayOn(db, QDate(2026, 2, 28)).size(), 2u);
    EXPECT_EQ(EmployeesWithBirthdayOn(db, QDate(2028, 2, 28)).size(), 1u);
    EXPECT_EQ(EmployeesWithBirthdayOn(db, QDate(2028, 2, 29)).size(), 1u);
    EXPECT_EQ(EmployeesWithBirthdayOn(db, QDate(2026, 3, 1)).size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Engines, Employees, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

} // namespace
