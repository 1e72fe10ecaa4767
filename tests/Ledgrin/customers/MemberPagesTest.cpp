// The member pages of the customer centre: 会员查询 by grade, 生日短信 by
// month and day (today, across the year end, 29 February), their export,
// the text dialog, and the gateway settings page.

#include "CustomersFixture.h"

#include <customers/DlgKhDxwgsz.h>
#include <customers/DlgKhHycx.h>
#include <customers/DlgKhSrdx.h>
#include <customers/DlgSendMsg.h>
#include <customers/GatewaySettings.h>
#include <customers/MemberQueries.h>

#include <platform/ExcelExport.h>
#include <platform/OpeningReadControls.h>
#include <platform/RowList.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

using namespace customerstest;
using customers::BirthdayWithin;
using customers::NextBirthday;

// ---- birthdays by month and day ------------------------------------------------

struct BirthdayCase {
    // Becomes the end of the test's name, so it must be unique in the list and made of characters
    // GoogleTest accepts there.
    const char* name;
    // Only month and day are matched; the year of birth matters just for allowing a 29 February.
    QDate birthday;
    QDate today;
    // Length of the window, with both ends included: 1 from 11 May takes in 11 and 12 May but not
    // 13 May.
    int days;
    bool within;
};

// Pure date arithmetic, so this suite opens no back office and runs once, not per engine.
class BirthdayWindow : public ::testing::TestWithParam<BirthdayCase> {};

// The distance runs forward only. Seen from 11 May 2026, a birthday on 10 May is 364 days ahead,
// so even a window of 31 days misses it.
TEST_P(BirthdayWindow, CountsTheNextBirthdayOnOrAfterToday)
{
    const BirthdayCase& c = GetParam();
    EXPECT_EQ(BirthdayWithin(c.birthday, c.today, c.days), c.within);
}

// The rows sit close to the limits. From 28 December, 3 January is 6 days ahead and 29 January is
// 32, one more than the 31 allowed. From 20 February 2026 the leap day falls on the 28th, 8 days
// ahead and beyond 5. From 31 December 2027 to 29 February 2028 it is exactly 31 + 29 = 60 days.
INSTANTIATE_TEST_SUITE_P(
    Cases, BirthdayWindow,
    ::testing::Values(BirthdayCase{"today", QDate(1990, 5, 11), QDate(2026, 5, 11), 1, true},
                      BirthdayCase{"tomorrow", QDate(1990, 5, 12), QDate(2026, 5, 11), 1, true},
                      BirthdayCase{"dayAfterTomorrowOneDay", QDate(1990, 5, 13), QDate(2026, 5, 11), 1, false},
                      BirthdayCase{"yesterdayIsNextYear", QDate(1990, 5, 10), QDate(2026, 5, 11), 31, false},
                      BirthdayCase{"earlyJanuaryFromLateDecember", QDate(1985, 1, 3), QDate(2026, 12, 28), 31, true},
                      BirthdayCase{"newYearsDayFromNewYearsEve", QDate(1985, 1, 1), QDate(2026, 12, 31), 1, true},
                      BirthdayCase{"lateJanuaryBeyondAMonth", QDate(1985, 1, 29), QDate(2026, 12, 28), 31, false},
                      BirthdayCase{"leapDayInALeapYear", QDate(2000, 2, 29), QDate(2028, 2, 29), 1, true},
                      BirthdayCase{"leapDayOn28thOfACommonYear", QDate(2000, 2, 29), QDate(2026, 2, 28), 1, true},
                      BirthdayCase{"leapDayFromMidFebruary", QDate(2000, 2, 29), QDate(2026, 2, 20), 5, false},
                      BirthdayCase{"leapDayAfterMarch1st", QDate(2000, 2, 29), QDate(2026, 3, 1), 31, false},
                      BirthdayCase{"leapDayFromLateDecemberBeforeALeapYear", QDate(2000, 2, 29), QDate(2027, 12, 31),
                                   60, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NextBirthday, FallsOn28FebruaryInACommonYearAndOn29InALeapYear)
{
    EXPECT_EQ(NextBirthday(QDate(2000, 2, 29), QDate(2026, 1, 1)), QDate(2026, 2, 28));
    // The day is settled by the year the birthday falls in, not by today's year: 2027 is a common
    // year, but its 28 February has passed, so the next one is in 2028 and stays on the 29th.
    EXPECT_EQ(NextBirthday(QDate(2000, 2, 29), QDate(2027, 12, 1)), QDate(2028, 2, 29));
    // A birthday that is today counts as the next one and is not pushed on by a year.
    EXPECT_EQ(NextBirthday(QDate(1990, 12, 31), QDate(2026, 12, 31)), QDate(2026, 12, 31));
}

// ---- the pages on both engines -------------------------------------------------

class MemberPages : public GradedCustomersTest {};

TEST_P(MemberPages, MemberQueryListsAGradeInReverseKeyOrderWithSixDecimalBalances)
{
    AddMember(QStringLiteral("张三"), QStringLiteral("0001"), QStringLiteral("13800000001"), 100.0, 1);
    AddMember(QStringLiteral("李四"), QStringLiteral("0002"), QStringLiteral("13800000002"), 12.5, 2);
    // A member without a mobile number is still listed, with an empty last column.
    AddMember(QStringLiteral("王五"), QStringLiteral("0003"), QString(), 0.0, 1);
    CDlgKhHycx page(m_context);
    testsupport::AwaitOpeningReads(page);
    // The entry for all grades comes first, followed by the two grades that GradedCustomersTest
    // adds.
    EXPECT_EQ(page.Combo()->count(), 3);
    EXPECT_EQ(page.Combo()->itemText(0), QStringLiteral("全部等级"));
    page.OnQuery();
    testsupport::ShowFirstPages(page);
    EXPECT_EQ(Joined(page.ListTexts()), QStringLiteral("王五|0003|0.000000|\n"
                                                       "李四|0002|12.500000|13800000002\n"
                                                       "张三|0001|100.000000|13800000001\n"));
    // 金卡 is grade 1, so 李四 with grade 2 drops out while the newest-first order stays.
    Choose(page.Combo(), QStringLiteral("金卡"));
    page.OnQuery();
    testsupport::ShowFirstPages(page);
    EXPECT_EQ(Joined(page.ListTexts()), QStringLiteral("王五|0003|0.000000|\n"
                                                       "张三|0001|100.000000|13800000001\n"));
    EXPECT_FALSE(page.List()->IsChecked(0));
}

TEST_P(MemberPages, BirthdaysWithinAMonthFromLateDecemberReachIntoJanuary)
{
    // AddMember writes the birthday to dtAddTime. Counted from 28 December 2026 the members are 6,
    // 362, 0 and 44 days away, so with a window of 31 only the first and third qualify. The fifth
    // has no birthday, which leaves the column NULL, and must not turn up either.
    AddMember(QStringLiteral("元旦"), QStringLiteral("0001"), QStringLiteral("13800000001"), 0, 1, "1985-01-03 00:00:00");
    AddMember(QStringLiteral("圣诞"), QStringLiteral("0002"), QStringLiteral("13800000002"), 0, 1, "1985-12-25 00:00:00");
    AddMember(QStringLiteral("今天"), QStringLiteral("0003"), QStringLiteral("13800000003"), 0, 1, "1970-12-28 00:00:00");
    AddMember(QStringLiteral("二月"), QStringLiteral("0004"), QStringLiteral("13800000004"), 0, 1, "1970-02-10 00:00:00");
    AddMember(QStringLiteral("无"), QStringLiteral("0005"), QStringLiteral("13800000005"));
    const std::vector<customers::MemberRow> rows =
        customers::MembersWithBirthdayWithin(*g_memberGlobal.GetConnection(), QDate(2026, 12, 28), 31);
    ASSERT_EQ(rows.size(), 2u);
    // The rows come in the order the members were added, not by nearness: 元旦, 6 days away, stands
    // before 今天, which is today.
    EXPECT_EQ(rows[0].name, QStringLiteral("元旦"));
    EXPECT_EQ(rows[1].name, QStringLiteral("今天"));
}

TEST_P(MemberPages, BirthdaysOn29FebruaryAreFoundOn28FebruaryOfACommonYear)
{
    AddMember(QStringLiteral("闰日"), QStringLiteral("0001"), QStringLiteral("13800000001"), 0, 1, "2000-02-29 00:00:00");
    AddMember(QStringLiteral("三月"), QStringLiteral("0002"), QStringLiteral("13800000002"), 0, 1, "2000-03-01 00:00:00");
    CADODatabase& db = *g_memberGlobal.GetConnection();
    // A window of 0 days means that day alone, so 1 March, one day later, stays out.
    const auto on28th = customers::MembersWithBirthdayWithin(db, QDate(2026, 2, 28), 0);
    ASSERT_EQ(on28th.size(), 1u);
    EXPECT_EQ(on28th[0].name, QStringLiteral("闰日"));
    // In 2028 the leap day is 2 days after the 27th and 1 March is 3 days after, so one member is
    // found. In the next check the window covers 29 February and 1 March, so both are.
    EXPECT_EQ(customers::MembersWithBirthdayWithin(db, QDate(2028, 2, 27), 2).size(), 1u);
    EXPECT_EQ(customers::MembersWithBirthdayWithin(db, QDate(2028, 2, 29), 1).size(), 2u);
}

TEST_P(MemberPages, BirthdayPageCountsFromTheServersDayAndShowsMonthAndDay)
{
    // The server's day is the one the page counts from; on SQLite it is fixed.
    tablor::FixServerClock(At("2026-12-30 15:00:00"));
    // The workstation's time is only a starting value that GetServerDate overwrites. Expected
    // texts are built from the server's day, so the test also holds on an engine whose clock is
    // not fixed.
    QDateTime now = m_context.report.Now();
    g_memberGlobal.GetServerDate(now);
    const QDate today = now.date();
    // 32 years back keeps a leap day a leap day.
    auto birthday = [](const QDate& date) {
        return date.addYears(-32).toString(QStringLiteral("yyyy-MM-dd")).toStdString() + " 00:00:00";
    };
    const std::string todayText = birthday(today);
    const std::string tomorrowText = birthday(today.addDays(1));
    // With the fixed clock at 30 December 2026 this is 2 January, so the five-day window further
    // down also crosses the year end.
    const std::string laterText = birthday(today.addDays(3));
    AddMember(QStringLiteral("今天"), QStringLiteral("0001"), QStringLiteral("13800000001"), 0, 1, todayText.c_str());
    AddMember(QStringLiteral("明天"), QStringLiteral("0002"), QStringLiteral("13800000002"), 0, 1, tomorrowText.c_str());
    AddMember(QStringLiteral("三天"), QStringLiteral("0003"), QStringLiteral("13800000003"), 0, 1, laterText.c_str());
    CDlgKhSrdx page(m_context);
    ASSERT_EQ(page.Combo()->count(), 6);
    EXPECT_EQ(page.Combo()->itemText(5), QStringLiteral("一月之内"));
    // The item data holds the window in days; 一月之内 means 31 days whatever the month.
    EXPECT_EQ(page.Combo()->itemData(5).toInt(), 31);
    page.OnQuery(); // 一日之内
    testsupport::ShowFirstPages(page);
    const QString md = today.toString(QStringLiteral("MM-dd"));
    const QString mdTomorrow = today.addDays(1).toString(QStringLiteral("MM-dd"));
    // The first window takes in today and tomorrow, and the page lists the newest member first,
    // unlike MembersWithBirthdayWithin, which returns them in the order added.
    EXPECT_EQ(Joined(page.ListTexts()), QStringLiteral("明天|0002|%1|13800000002\n今天|0001|%2|13800000001\n")
                                            .arg(mdTomorrow, md));
    Choose(page.Combo(), QStringLiteral("五日之内"));
    page.OnQuery();
    testsupport::ShowFirstPages(page);
    EXPECT_EQ(page.List()->RowCount(), 3);
}

TEST_P(MemberPages, ExportWritesEveryRowCheckedOrNotUnderTheOneTitle)
{
    AddMember(QStringLiteral("张三"), QStringLiteral("0001"), QStringLiteral("13800000001"), 100.0, 1);
    AddMember(QStringLiteral("李四"), QStringLiteral("0002"), QStringLiteral("13800000002"), 5.0, 1);
    CDlgKhHycx page(m_context);
    page.OnQuery();
    // Ticks only row 0, which is 李四 as the newest member. 张三 stays unticked and must still appear
    // in the sheet.
    page.SetRowChecked(0, true);
    // The folder is declared before the capture, so it is removed only after the capture has
    // ended.
    QTemporaryDir folder;
    Sablune::ExportCapture capture(folder.path());
    page.OnExport();
    ASSERT_EQ(capture.Files().size(), 1u);
    const auto cells = testsupport::ReadXlsxSheet(capture.Files().front());
    EXPECT_EQ(cells.value(QStringLiteral("C1")).value, QStringLiteral("会员消费表"));
    // The column headings stand in row 4 and the members follow from row 5, in the order of the
    // list.
    EXPECT_EQ(cells.value(QStringLiteral("B4")).value, QStringLiteral("卡号"));
    EXPECT_EQ(cells.value(QStringLiteral("C4")).value, QStringLiteral("余额"));
    EXPECT_EQ(cells.value(QStringLiteral("A5")).value, QStringLiteral("李四"));
    EXPECT_EQ(cells.value(QStringLiteral("B5")).value, QStringLiteral("0002"));
    // Kind 's' marks a text cell. As a number, 0002 would lose its leading zeros; the mobile
    // number in D6 is kept as text as well.
    EXPECT_EQ(cells.value(QStringLiteral("B5")).kind, 's');
    EXPECT_EQ(cells.value(QStringLiteral("C5")).value, QStringLiteral("5.000000"));
    EXPECT_EQ(cells.value(QStringLiteral("D6")).value, QStringLiteral("13800000001"));
    EXPECT_EQ(cells.value(QStringLiteral("D6")).kind, 's');
}

TEST_P(MemberPages, MemberQueryReadsAPageAtATimeAndCheckAllReachesTheUnfetchedMembers)
{
    // Members of both grades, one without a mobile number; a photo each,
    // which the list never reads.
    const int count = 2 * CDlgKhHycx::kPageRows + 50;
    AddMembers(count, true, 4096, 3);
    CDlgKhHycx page(m_context);
    page.OnQuery();
    testsupport::ShowFirstPages(page);
    const int pageRows = CDlgKhHycx::kPageRows;
    ASSERT_EQ(page.List()->RowCount(), pageRows);
    EXPECT_EQ(page.ListTexts().front()[0], QStringLiteral("会员%1").arg(count)); // newest first
    EXPECT_TRUE(page.FetchMore());
    EXPECT_EQ(page.List()->RowCount(), 2 * pageRows);
    // Two pages down from the newest, the last row shown is member count - 2 * pageRows + 1, which
    // is 51.
    EXPECT_EQ(page.ListTexts().back()[0], QStringLiteral("会员%1").arg(count - 2 * pageRows + 1));

    // 全选 ticks the members not fetched yet; 全不选 none of them.
    page.OnSelectAll();
    const QStringList numbers = page.CheckedNumbers();
    // One fewer than the members, because member 3 was added without a mobile number and gives
    // nothing to send to.
    ASSERT_EQ(numbers.size(), count - 1);
    EXPECT_EQ(numbers.front(), MemberMobile(count));
    EXPECT_EQ(numbers.back(), MemberMobile(1));
    // Collecting the numbers of members not yet fetched must not add rows to the list.
    EXPECT_EQ(page.List()->RowCount(), 2 * pageRows);
    EXPECT_TRUE(page.FetchMore());
    EXPECT_EQ(page.List()->RowCount(), count);
    // The last row is member 1, fetched only after the tick-all, so rows that arrive later have to
    // take on the ticked state.
    EXPECT_TRUE(page.List()->IsChecked(count - 1));
    // false tells the caller that no rows are left; the loop below relies on it to end.
    EXPECT_FALSE(page.FetchMore());
    page.OnSelectNone();
    EXPECT_TRUE(page.CheckedNumbers().isEmpty());

    // One grade: its members only, still a page at a time.
    Choose(page.Combo(), QStringLiteral("金卡"));
    page.OnQuery();
    testsupport::ShowFirstPages(page);
    // Half the members is pageRows + 25, so the first page of one grade is full and one more fetch
    // brings the rest.
    EXPECT_EQ(page.List()->RowCount(), pageRows);
    while (page.FetchMore()) {
    }
    // AddMembers gives grade 1 + i % 2, so the even members have grade 1, 金卡: exactly half of an
    // even count.
    EXPECT_EQ(page.List()->RowCount(), count / 2);
}

TEST_P(MemberPages, BirthdayCandidatesComeFromSqlAndTheWindowDecides)
{
    // 29 February reaches 28 February of a common year; 1 March does not.
    AddMember(QStringLiteral("闰日"), QStringLiteral("0001"), QStringLiteral("13800000001"), 0, 1, "2000-02-29 00:00:00");
    AddMember(QStringLiteral("三月"), QStringLiteral("0002"), QStringLiteral("13800000002"), 0, 1, "1990-03-01 00:00:00");
    // Born at 08:00, to show that the time of day does not keep a member out of the window.
    AddMember(QStringLiteral("二八"), QStringLiteral("0003"), QStringLiteral("13800000003"), 0, 1, "1990-02-28 08:00:00");
    const auto names = [](const std::vector<customers::MemberRow>& rows) {
        QStringList texts;
        for (const customers::MemberRow& row : rows)
            texts << row.name;
        return texts;
    };
    CADODatabase& db = *g_memberGlobal.GetConnection();
    EXPECT_EQ(names(customers::MembersWithBirthdayWithin(db, QDate(2026, 2, 28), 0)),
              (QStringList{QStringLiteral("闰日"), QStringLiteral("二八")}));
    // 2028 has a 29 February, so 闰日 waits for its own day and only 二八 is found on the 28th.
    EXPECT_EQ(names(customers::MembersWithBirthdayWithin(db, QDate(2028, 2, 28), 0)), QStringList{QStringLiteral("二八")});
    // From 27 February 2026, 28 February is 1 day ahead and 1 March is 2, so all three fall
    // inside, again in the order added.
    EXPECT_EQ(names(customers::MembersWithBirthdayWithin(db, QDate(2026, 2, 27), 2)),
              (QStringList{QStringLiteral("闰日"), QStringLiteral("三月"), QStringLiteral("二八")}));
}

INSTANTIATE_TEST_SUITE_P(Engines, MemberPages, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

// ---- the text dialog -------------------------------------------------------------

TEST(SendMessageDialog, AnEmptyTextIsRefusedAndTheDialogStaysOpen)
{
    // This test has no back office, so it sets up its own script to record the message box.
    platform::MessageBoxScript boxes;
    CDlgSendMsg dialog;
    dialog.OnOK();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, QStringLiteral("请输入发送的内容"));
    EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("提示"));
    // The result of a dialog stays 0 until it is closed with another one, so the refused text has
    // not accepted it.
    EXPECT_EQ(dialog.result(), 0);
    dialog.TextEdit()->setPlainText(QStringLiteral("周末特惠"));
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The accepted text is left in m_strText, where it can be read once the dialog has closed.
    EXPECT_EQ(dialog.m_strText, QStringLiteral("周末特惠"));
}

// ---- gateway settings ------------------------------------------------------------

class GatewaySettingsPage : public CustomersTest {};

TEST_P(GatewaySettingsPage, SavesTheFourValuesAndShowsThemMaskedOnReopening)
{
    {
        CDlgKhDxwgsz page(m_context);
        testsupport::AwaitOpeningReads(page);
        EXPECT_EQ(page.Edit(1064)->text(), QString());
        // Before the first save the server is empty and the port reads 0, not an empty text.
        EXPECT_EQ(page.Edit(1065)->text(), QStringLiteral("0"));
        // The quotes, the semicolon and the dashes mean something in SQL. They come back unchanged
        // only if the values are handled as data and not as part of the statement's text.
        page.Edit(1064)->setText(QStringLiteral("sms.example's"));
        page.Edit(1065)->setText(QStringLiteral("8801"));
        page.Edit(1066)->setText(QStringLiteral("o'brien"));
        page.Edit(1005)->setText(QStringLiteral("p'w;--"));
        page.OnSave();
    }
    EXPECT_EQ(m_office.Boxes().Texts(), std::vector<QString>{QStringLiteral("修改成功")});
    // Still one row: a save changes the settings in place and does not add a second set.
    EXPECT_EQ(CountMember(QStringLiteral("select count(*) from tbl_MemberGrade_dxzhsz")), 1);
    const auto saved = customers::ReadGatewaySettings(*g_memberGlobal.GetConnection());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->server, QStringLiteral("sms.example's"));
    EXPECT_EQ(saved->port, 8801);
    EXPECT_EQ(saved->account, QStringLiteral("o'brien"));
    EXPECT_EQ(saved->password, QStringLiteral("p'w;--"));

    CDlgKhDxwgsz reopened(m_context);
    testsupport::AwaitOpeningReads(reopened);
    EXPECT_EQ(reopened.Edit(1064)->text(), QStringLiteral("sms.example's"));
    EXPECT_EQ(reopened.Edit(1065)->text(), QStringLiteral("8801"));
    EXPECT_EQ(reopened.Edit(1005)->echoMode(), QLineEdit::Password);
    // displayText is what the edit shows on screen, here the mask characters, whereas text() would
    // return the real password.
    EXPECT_NE(reopened.Edit(1005)->displayText(), QStringLiteral("p'w;--"));
    // Nothing of the password reaches the operation log.
    EXPECT_EQ(backoffice::Count(QStringLiteral("tbl_system_logm"), QStringLiteral("strsj like ?"),
                                {QStringLiteral("%p'w%")}),
              0);
}

TEST_P(GatewaySettingsPage, APortThatIsNoWholeNumberSavesNothing)
{
    CDlgKhDxwgsz page(m_context);
    testsupport::AwaitOpeningReads(page);
    page.Edit(1064)->setText(QStringLiteral("127.0.0.2"));
    page.Edit(1065)->setText(QStringLiteral("80a"));
    page.OnSave();
    EXPECT_EQ(m_office.Boxes().Texts(), std::vector<QString>{QStringLiteral("请输入一个整数。")});
    const auto saved = customers::ReadGatewaySettings(*g_memberGlobal.GetConnection());
    ASSERT_TRUE(saved);
    // The server was valid and typed before the port, yet it is not stored either: one bad port
    // refuses the whole save.
    EXPECT_EQ(saved->server, QString());
}

TEST_P(GatewaySettingsPage, AnEmptiedTableGetsItsRowBackOnSave)
{
    // An UPDATE on an empty table changes nothing and raises no error, so the save has to notice
    // the absent row and create it. The page must also open without that row.
    RunMember(QStringLiteral("delete from tbl_MemberGrade_dxzhsz"));
    CDlgKhDxwgsz page(m_context);
    testsupport::AwaitOpeningReads(page);
    page.Edit(1064)->setText(QStringLiteral("127.0.0.1"));
    page.Edit(1065)->setText(QStringLiteral("9000"));
    page.OnSave();
    EXPECT_EQ(m_office.Boxes().Texts(), std::vector<QString>{QStringLiteral("修改成功")});
    EXPECT_EQ(CountMember(QStringLiteral("select count(*) from tbl_MemberGrade_dxzhsz")), 1);
}

TEST_P(GatewaySettingsPage, AFailedSaveIsReportedAndChangesNothing)
{
    CDlgKhDxwgsz page(m_context);
    testsupport::AwaitOpeningReads(page);
    page.Edit(1064)->setText(QStringLiteral("127.0.0.1"));
    page.Edit(1005)->setText(QStringLiteral("topsecret"));
    // Armed only after the opening read has finished; earlier, the fault could strike that read
    // instead of the save.
    tablor::testing::FailStatement(1);
    page.OnSave();
    // Cleared before the settings are read back, so that no leftover fault can hit that read.
    tablor::testing::ClearFaults();
    const std::vector<QString> texts = m_office.Boxes().Texts();
    ASSERT_EQ(texts.size(), 1u);
    // The message is compared as a whole, so neither the typed server nor the password may appear
    // in it.
    EXPECT_EQ(texts[0], QStringLiteral("修改失败"));
    EXPECT_EQ(customers::ReadGatewaySettings(*g_memberGlobal.GetConnection())->server, QString());
}

TEST_P(GatewaySettingsPage, ResetShowsTheSavedValuesAgain)
{
    CDlgKhDxwgsz page(m_context);
    testsupport::AwaitOpeningReads(page);
    page.Edit(1064)->setText(QStringLiteral("typed"));
    // OnCancel keeps the page open and reads the settings again, so the test has to wait once more
    // before it looks at the edit.
    page.OnCancel();
    testsupport::AwaitOpeningReads(page);
    EXPECT_EQ(page.Edit(1064)->text(), QString());
    EXPECT_TRUE(m_office.Boxes().Boxes().empty());
}

// What is typed while the settings are read stays once they show: the
// server typed before the read ended is kept, the other fields show what
// is stored, and 保存 saves the typed server with the stored rest.
TEST_P(GatewaySettingsPage, WhatIsTypedBeforeTheSettingsAreReadStays)
{
    // These values differ from what a new table holds, so a field that shows them can only have
    // been filled by the read.
    RunMember(QStringLiteral("update tbl_MemberGrade_dxzhsz set strfwqip='stored', ndk=8801, strzh='acct', strkl='pw'"));
    // An optional, because the page has to be built while the hold is in force and yet outlive the
    // block that ends it.
    std::optional<CDlgKhDxwgsz> page;
    {
        const testsupport::HeldStatements held(QStringLiteral("select * from tbl_MemberGrade_dxzhsz"));
        page.emplace(m_context);
        // Typing starts only once the read is known to be held. Without this wait the read might
        // not have begun, or might be over already.
        ASSERT_TRUE(held.WaitUntilHeld(1, 30000));
        // Real key events make a QLineEdit emit textEdited, as a user's typing does; setText would
        // not.
        QTest::keyClicks(page->Edit(1064), QStringLiteral("typed.example"));
    }
    testsupport::AwaitOpeningReads(*page);
    EXPECT_EQ(page->Edit(1064)->text(), QStringLiteral("typed.example"));
    EXPECT_EQ(page->Edit(1065)->text(), QStringLiteral("8801"));
    EXPECT_EQ(page->Edit(1066)->text(), QStringLiteral("acct"));
    page->OnSave();
    EXPECT_EQ(m_office.Boxes().Texts(), std::vector<QString>{QStringLiteral("修改成功")});
    const auto saved = customers::ReadGatewaySettings(*g_memberGlobal.GetConnection());
    ASSERT_TRUE(saved);
    // The typed server and the three values that were read are written together, so typing early
    // does not cost the user the stored rest.
    EXPECT_EQ(saved->server, QStringLiteral("typed.example"));
    EXPECT_EQ(saved->port, 8801);
    EXPECT_EQ(saved->account, QStringLiteral("acct"));
    EXPECT_EQ(saved->password, QStringLiteral("pw"));
}

// Settings that cannot be read: the edits say so, the reason as their tip,
// and 保存 stays off, writing nothing over the stored settings.
TEST_P(GatewaySettingsPage, SettingsThatCannotBeReadAreNeverSavedOver)
{
    RunMember(QStringLiteral("update tbl_MemberGrade_dxzhsz set strfwqip='stored'"));
    std::optional<CDlgKhDxwgsz> page;
    {
        const testsupport::FailingStatements failing(QStringLiteral("select * from tbl_MemberGrade_dxzhsz"));
        page.emplace(m_context);
        // Waits inside the block, so that the read has failed before failing goes out of scope.
        testsupport::AwaitOpeningReads(*page);
    }
    EXPECT_EQ(page->Edit(1064)->text(), QString());
    EXPECT_EQ(page->Edit(1064)->placeholderText(), platform::ReadFailedEntryText());
    // Only the start of the tip is compared; the reason after the line break is left open, as the
    // test runs on several engines.
    EXPECT_TRUE(page->Edit(1064)->toolTip().startsWith(QStringLiteral("读取失败：读取数据时出错。\n")));
    EXPECT_FALSE(page->findChild<QPushButton*>(QStringLiteral("1001"))->isEnabled());
    page->Edit(1064)->setText(QStringLiteral("typed"));
    // Calls the handler directly, past the disabled button: OnSave itself must refuse, and without
    // a message, or an unread page would overwrite the stored server.
    page->OnSave();
    EXPECT_TRUE(m_office.Boxes().Boxes().empty());
    EXPECT_EQ(customers::ReadGatewaySettings(*g_memberGlobal.GetConnection())->server, QStringLiteral("stored"));

    // 重置 reads them again.
    page->OnCancel();
    testsupport::AwaitOpeningReads(*page);
    EXPECT_EQ(page->Edit(1064)->text(), QStringLiteral("stored"));
    EXPECT_TRUE(page->Edit(1064)->toolTip().isEmpty());
    EXPECT_TRUE(page->findChild<QPushButton*>(QStringLiteral("1001"))->isEnabled());
}

// An engine without a database still appears in the list; CustomersTest::SetUp skips its tests
// before their bodies run.
INSTANTIATE_TEST_SUITE_P(Engines, GatewaySettingsPage, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

} // namespace
