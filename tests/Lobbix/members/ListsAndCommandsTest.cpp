// The member lists and their exports (every cell as text, so numbers keep
// their digits and leading zeros), the column sizes the member edits are
// held to, the frame's member commands and the card lookup of the dialogs
// that serve one member.

#include "MembersFixture.h"

#include <app/MainFrm.h>
#include <app/StandardDialogs.h>
#include <common/ColumnSizes.h>
#include <common/FrameDialogs.h>
#include <members/DlgHyCkxf.h>
#include <members/DlgHyCscz.h>
#include <members/DlgHyYkcz.h>
#include <members/DlgHycxCkcz.h>
#include <members/DlgHycxCkxf.h>
#include <members/DlgHycxYkxf.h>
#include <members/DlgHycxykcz.h>
#include <members/DlgHyyejf.h>
#include <members/DlgHyykxfX.h>
#include <members/DlgMemXiaofei.h>
#include <members/DlgMemberXncz.h>
#include <members/DlgMemcz.h>
#include <members/DlgMemmage.h>
#include <members/DlgSrkl.h>
#include <members/Dlghyjb.h>
#include <members/Dlghytkjfhq.h>
#include <members/MemberExport.h>
#include <members/MemberRecords.h>

#include <Schemore/SchemaDefinition.h>

#include <platform/ExcelExport.h>
#include <platform/ModalRunner.h>
#include <platform/PasswordHash.h>

#include <QComboBox>
#include <QDateTimeEdit>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace memberstest;

using testsupport::ListRows;

// ---- Balance list and exports ---------------------------------------------------

class BalanceListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_inst.Make(Engine::SQLite));
        // Values that would suffer if treated as numbers: leading zeros in the member number and
        // the mobile number, and an 18-digit identity number, longer than a spreadsheet number can
        // hold exactly. The balance of 99.5 lies right on the rounding edge.
        m_inst.Run(QStringLiteral("update tbl_Member_Manage set strMemberNumber='000123',strCardNumber=?,"
                                  "strmobphone='013800000001',fRemainMoney=99.5 where nMemberID=1"),
                   {QStringLiteral("110101199001011234")}, m_inst.MemberDb());
    }
    MemberInstallation m_inst;
};

TEST_F(BalanceListTest, ListsEveryMemberOrOneGradeWithWholePointsAndBalance)
{
    CDlgHyyejf dlg;
    dlg.OnInitDialog();
    // The dialog fills its grade list by a read that has to be awaited. Looking at the combo box
    // before that could find it still empty.
    testsupport::AwaitOpeningReads(&dlg);
    EXPECT_EQ(dlg.GradeCombo()->itemText(0), QStringLiteral("所有等级"));
    dlg.OnQuery();
    testsupport::AwaitOpeningReads(&dlg);
    // The balance of 99.5 is shown rounded up as 100, next to the 120 points. The missing remark
    // and phone leave empty columns, so the bars stay in place for each row.
    EXPECT_EQ(ListRows(dlg.List()),
              (QStringList{"000123|张三|ZS|男|2026-01-05|013800000001||120|100|金卡|110101199001011234||2026-01-05",
                           "80002|李四|LS|女|2026-02-10|13800000002||40|621|银卡|80002||2026-02-10"}));
    // Entry 0 stands for all grades, so 2 is the second grade, which only the second member holds.
    dlg.GradeCombo()->setCurrentIndex(2);
    dlg.OnQuery();
    testsupport::AwaitOpeningReads(&dlg);
    EXPECT_EQ(ListRows(dlg.List()).size(), 1);
    // A member whose grade is gone shows no grade name.
    m_inst.Run(QStringLiteral("delete from tbl_MemberGrade_Manage where nMemberGradeID=2"), {}, m_inst.MemberDb());
    dlg.GradeCombo()->setCurrentIndex(0);
    dlg.OnQuery();
    testsupport::AwaitOpeningReads(&dlg);
    // The member must stay in the list with an empty cell between the balance 621 and the card
    // number. A query that demanded a matching grade would lose the whole row.
    EXPECT_TRUE(ListRows(dlg.List()).back().contains(QStringLiteral("|621||80002|")));
    // 99.4 rounds down, 123.456 points show as 123.
    m_inst.Run(QStringLiteral("update tbl_Member_Manage set fRemainMoney=99.4,fIntegral=123.456 where nMemberID=1"),
               {}, m_inst.MemberDb());
    dlg.OnQuery();
    testsupport::AwaitOpeningReads(&dlg);
    EXPECT_TRUE(ListRows(dlg.List()).front().contains(QStringLiteral("||123|99|")))
        << ListRows(dlg.List()).front().toStdString();
}

TEST_F(BalanceListTest, ExportWritesEveryCellAsText)
{
    QTemporaryDir folder;
    // Has to be in place before OnExport, so that the workbook lands in the temporary folder. It
    // is declared after the folder and so is destroyed before the folder is removed.
    Sablune::ExportCapture capture(folder.path());
    CDlgHyyejf dlg;
    dlg.OnInitDialog();
    testsupport::AwaitOpeningReads(&dlg);
    dlg.OnQuery();
    testsupport::AwaitOpeningReads(&dlg);
    dlg.OnExport();
    ASSERT_EQ(capture.Files().size(), 1u);
    // The sheet has its title in C1, the headers in row 4 and the data from row 5 on, with the
    // thirteen columns of the list in A to M.
    const auto cells = testsupport::ReadXlsxSheet(capture.Files()[0]);
    EXPECT_EQ(cells.value(QStringLiteral("C1")).value, QStringLiteral("会员信息表"));
    EXPECT_EQ(cells.value(QStringLiteral("A4")).value, QStringLiteral("会员编号"));
    EXPECT_EQ(cells.value(QStringLiteral("M4")).value, QStringLiteral("加入时间"));
    // Kind 's' is a text cell. The points in H5 and the balance in I5 are included on purpose:
    // they too are exported as the text the list shows and not as numbers.
    for (const char* cell : {"A5", "F5", "H5", "I5", "K5", "M5"})
        EXPECT_EQ(cells.value(QString::fromLatin1(cell)).kind, 's') << cell;
    EXPECT_EQ(cells.value(QStringLiteral("A5")).value, QStringLiteral("000123"));
    EXPECT_EQ(cells.value(QStringLiteral("F5")).value, QStringLiteral("013800000001"));
    EXPECT_EQ(cells.value(QStringLiteral("I5")).value, QStringLiteral("100"));
    EXPECT_EQ(cells.value(QStringLiteral("K5")).value, QStringLiteral("110101199001011234"));
    EXPECT_EQ(cells.value(QStringLiteral("A6")).value, QStringLiteral("80002"));
    // Two members fill rows 5 and 6, so nothing may follow in row 7.
    EXPECT_FALSE(cells.contains(QStringLiteral("A7")));
}

TEST_F(BalanceListTest, HistoryExportOfAnEmptyListHasTitleAndHeadersOnly)
{
    QTemporaryDir folder;
    Sablune::ExportCapture capture(folder.path());
    CDlgHycxCkcz dlg;
    // A new installation has no top-ups, so the query comes back empty, and the export must still
    // make a file.
    dlg.OnQuery();
    testsupport::AwaitOpeningReads(&dlg);
    dlg.OnExport();
    ASSERT_EQ(capture.Files().size(), 1u);
    const auto cells = testsupport::ReadXlsxSheet(capture.Files()[0]);
    EXPECT_EQ(cells.value(QStringLiteral("C1")).value, QStringLiteral("次卡充值记录"));
    EXPECT_EQ(cells.value(QStringLiteral("F4")).value, QStringLiteral("操作人"));
    EXPECT_FALSE(cells.contains(QStringLiteral("A5")));
    // The column counts from 0 and the row from 1: column 12 is M, and 26 is the first one past Z,
    // which needs two letters, AA.
    EXPECT_EQ(members::CellName(0, 5), QStringLiteral("A5"));
    EXPECT_EQ(members::CellName(12, 4), QStringLiteral("M4"));
    EXPECT_EQ(members::CellName(26, 1), QStringLiteral("AA1"));
}

TEST_F(BalanceListTest, HistoryPeriodIsTheBusinessDayAndBothEndsAreIn)
{
    // Must be set before the dialog is constructed: the pickers are read below without
    // OnInitDialog having been called, so the constructor has already given them the period.
    m_inst.App().m_strShiftStart = QStringLiteral("09:00:00");
    CDlgHycxYkxf dlg;
    const QDateTime start = dlg.StartPicker()->dateTime();
    EXPECT_EQ(start.time(), QTime(9, 0));
    EXPECT_EQ(start.secsTo(dlg.EndPicker()->dateTime()), 24 * 3600);
    const QDateTime now = QDateTime::currentDateTime();
    // The period is the business day that contains the present moment. At 08:00 with a shift start
    // of 09:00 it began yesterday at 09:00, so comparing with today's date would fail in the early
    // hours.
    EXPECT_TRUE(start <= now && now < start.addDays(1));

    // Rows stamped exactly at either end are listed, in the order written;
    // a member gone shows no number or name.
    for (const QDateTime& moment : {start, start.addDays(1)})
        m_inst.Run(QStringLiteral("insert into tbl_hy_ykxfjl (Datexfsj,strCzr,nMemberID) values (?,'admin',2)"), {moment},
                   m_inst.MemberDb());
    // Member 99 does not exist. The row is stamped one minute after the start but written last,
    // and it is expected last in the list, which shows that the order is that of writing and not
    // of time.
    m_inst.Run(QStringLiteral("insert into tbl_hy_ykxfjl (Datexfsj,strCzr,nMemberID) values (?,'admin',99)"),
               {start.addSecs(60)}, m_inst.MemberDb());
    dlg.OnQuery();
    testsupport::AwaitOpeningReads(&dlg);
    EXPECT_EQ(ListRows(dlg.List()),
              (QStringList{"80002|李四|" + platform::FormatDateTime(start) + "|admin",
                           "80002|李四|" + platform::FormatDateTime(start.addDays(1)) + "|admin",
                           "||" + platform::FormatDateTime(start.addSecs(60)) + "|admin"}));
}

// ---- Column sizes -------------------------------------------------------------------

struct SizeCase {
    const char* table;
    const char* column;
    int size;
};

// Ties the limits of the edits to the schema's column definitions. If only one of the two is
// changed, an edit could let in text longer than its column, or cut short what the column would
// hold.
class MemberColumnSizesTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(MemberColumnSizesTest, MatchesTheSchema)
{
    const schemore::TableDefinition* table =
        schemore::FindTable(schemore::MemberTables(), QString::fromLatin1(GetParam().table));
    // Stops here when the table is unknown, for instance after a renaming, since the next line
    // goes through the pointer.
    ASSERT_NE(table, nullptr);
    const schemore::ColumnDefinition* column = table->Column(QString::fromLatin1(GetParam().column));
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->kind, schemore::ColumnKind::Varchar);
    // The limit must equal the size and not merely stay below it, so widening a column means
    // changing its constant too.
    EXPECT_EQ(column->size, GetParam().size);
}

INSTANTIATE_TEST_SUITE_P(
    Columns, MemberColumnSizesTest,
    ::testing::Values(SizeCase{"tbl_Member_Manage", "strMemberNumber", columnsize::kMemberNumber},
                      SizeCase{"tbl_Member_Manage", "strMemberName", columnsize::kMemberName},
                      SizeCase{"tbl_Member_Manage", "strMemberJP", columnsize::kMemberInitials},
                      SizeCase{"tbl_Member_Manage", "strMemberSex", columnsize::kMemberSex},
                      SizeCase{"tbl_Member_Manage", "strmobphone", columnsize::kMemberMobile},
                      SizeCase{"tbl_Member_Manage", "strLinkPhone", columnsize::kMemberPhone},
                      SizeCase{"tbl_Member_Manage", "strCardNumber", columnsize::kMemberIdNumber},
                      SizeCase{"tbl_Member_Manage", "strBeiZhu", columnsize::kMemberRemark},
                      SizeCase{"tbl_Member_Manage", "strxsry", columnsize::kMemberSalesperson},
                      SizeCase{"tbl_Member_Manage", "strccbz", columnsize::kCountCardNote},
                      SizeCase{"tbl_Member_Manage", "strMemberPassword", schemore::kPasswordHashColumnSize},
                      SizeCase{"tbl_MemberGrade_Manage", "strMemberGradeName", columnsize::kGradeName},
                      SizeCase{"tbl_MemberGrade_jflq", "strbz", columnsize::kRedemptionRemark}),
    [](const auto& info) { return std::string(info.param.table) + "_" + info.param.column; });

// ---- Frame commands -------------------------------------------------------------------

struct CommandCase {
    int command;
    // Class name of the dialog as the modal script records it, compared as text.
    const char* dialog;
};

class MemberCommandTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_inst.Make(Engine::SQLite)); }
    MemberInstallation m_inst;
};

TEST_F(MemberCommandTest, EveryMemberCommandOpensItsScreen)
{
    const CommandCase cases[] = {
        {32789, "CDlghyjb"},     {32809, "CDlgMemmage"},    {32810, "CDlgMemcz"},    {32785, "CDlgMemXiaofei"},
        {32790, "CDlghytkjfhq"}, {32814, "CDlgMemberXncz"}, {32821, "CDlgHyCscz"},   {32822, "CDlgHyYkcz"},
        {32823, "CDlgHyCkxf"},   {32824, "CDlgHyykxfX"},    {32791, "CDlgHyyejf"},   {32825, "CDlgHycxCkcz"},
        {32826, "CDlgHycxykcz"}, {32827, "CDlgHycxCkxf"},   {32828, "CDlgHycxYkxf"},
    };
    // Has to run before the first command, since the commands open their screens through what is
    // installed here.
    InstallStandardDialogs();
    CMainFrame frame;
    // No answers are registered. The script still records which dialogs were opened, and that is
    // all this test needs.
    platform::ModalScript modals;
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.dialog);
        EXPECT_TRUE(frame.IsCommandEnabled(c.command));
        frame.OnCommand(c.command);
        // Guards the call of back() below, which must not be made on an empty list.
        ASSERT_FALSE(modals.Opened().empty());
        EXPECT_EQ(modals.Opened().back(), QString::fromLatin1(c.dialog));
    }
    // The loop looks only at the last dialog opened. Comparing the total, 15 for 15 commands, also
    // rules out that a command opened a second one.
    EXPECT_EQ(modals.Opened().size(), std::size(cases));
}

// ---- Card lookup -------------------------------------------------------------------------

TEST_F(MemberCommandTest, ANumberThatBeginsAnotherMembersNumberIsTypedToItsEnd)
{
    m_inst.Run(QStringLiteral("update tbl_Member_Manage set strMemberNumber='12' where nMemberID=1"), {},
               m_inst.MemberDb());
    m_inst.Run(QStringLiteral("update tbl_Member_Manage set strMemberNumber='123' where nMemberID=2"), {},
               m_inst.MemberDb());
    CDlgMemcz typed;
    typed.OnInitDialog();
    // On the way to "123" the edit holds "12", which is a full member number as well. Loading that
    // member at once would put the wrong person in the dialog, as a loaded member also closes the
    // number edit.
    Type(Edit(typed, 1014), QStringLiteral("123"));
    EXPECT_EQ(Edit(typed, 1023)->text(), QStringLiteral("李四"));

    CDlgMemcz entered;
    entered.OnInitDialog();
    Type(Edit(entered, 1014), QStringLiteral("12"));
    // "12" belongs to a member, but "123" begins with it, so the dialog cannot tell whether typing
    // is finished and waits. Enter settles it.
    EXPECT_FALSE(entered.MemberLoaded());
    // Enter looks "12" up and does not commit it.
    QTest::keyClick(Edit(entered, 1014), Qt::Key_Return);
    EXPECT_TRUE(entered.MemberLoaded());
    EXPECT_EQ(Edit(entered, 1023)->text(), QStringLiteral("张三"));
    // Enter is also the key that usually presses a dialog's default button, so the dialog must
    // still be open here and no payment may have been booked.
    EXPECT_NE(entered.result(), IDOK);
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), 0);
}

TEST_F(MemberCommandTest, TypingNeedsRight69AndALoadedMemberTakesNoFurtherCard)
{
    const int clerk = [&] {
        // The rights are a row of 92 characters, one for each right: 68 ones, a zero in place 69,
        // then 23 ones. The clerk thus lacks right 69 alone, and nothing else can explain a closed
        // edit.
        m_inst.Run(QStringLiteral("insert into tbl_system_zhm (strdlzh,strdlkl,strName,strqx) values ('clerk','','',?)"),
                   {QString(68, QLatin1Char('1')) + QStringLiteral("0") + QString(23, QLatin1Char('1'))});
        return m_inst.Count(QStringLiteral("select nzhindex from tbl_system_zhm where strdlzh='clerk'"));
    }();
    // The current operator is a global value, so it has to be set before the dialog is made and
    // put back to account 1 afterwards.
    g_mainGlobal.m_nzhindex = clerk;
    {
        CDlgHyCscz dlg;
        dlg.OnInitDialog();
        EXPECT_FALSE(Edit(dlg, 1014)->isEnabled());
    }
    g_mainGlobal.m_nzhindex = 1;
    CDlgHyCscz dlg;
    dlg.OnInitDialog();
    EXPECT_TRUE(Edit(dlg, 1014)->isEnabled());
    Type(Edit(dlg, 1014), QStringLiteral("80001"));
    ASSERT_TRUE(dlg.MemberLoaded());
    EXPECT_FALSE(Edit(dlg, 1014)->isEnabled());
    // A card read now is ignored.
    dlg.OnCardRead();
    EXPECT_EQ(Edit(dlg, 1023)->text(), QStringLiteral("张三"));
}

struct CardDialogCase {
    const char* dialog;
    std::function<std::unique_ptr<CMemberLookupDialog>()> make;
    // The number edit and the card reading button. Both are open until a member is loaded and
    // closed from then on, the reverse of the action buttons.
    int number, read;
    std::vector<int> actions;    // open with the member
    std::vector<int> shown;      // never open
    std::vector<int> withMember; // typed, open with the member
    std::vector<int> always;     // typed, always open
};

template <class Dialog>
std::function<std::unique_ptr<CMemberLookupDialog>()> Make()
{
    // Lets the table hold dialogs of different classes as one type: the unique_ptr to the concrete
    // dialog is converted to one to the base when the std::function returns it. A new dialog is
    // made at each call.
    return [] { return std::make_unique<Dialog>(); };
}

TEST_F(MemberCommandTest, EachCardDialogOpensItsFieldsWithTheMember)
{
    // The month card's use serves a member only inside the window.
    const QDateTime now = m_inst.Desk().now;
    m_inst.Run(QStringLiteral("update tbl_Member_Manage set Dateyxks=?,Dateyxjs=? where strMemberNumber='80001'"),
               {now.addDays(-1), now.addDays(1)}, m_inst.MemberDb());
    const CardDialogCase cases[] = {
        {"CDlgMemcz", Make<CDlgMemcz>(), 1014, 1048, {1011, 1012, 1047}, {1023, 1019, 1037}, {1035, 1001, 1036}, {}},
        {"CDlgMemXiaofei", Make<CDlgMemXiaofei>(), 1061, 1307, {1, 1047}, {1056, 1063}, {}, {1059}},
        {"CDlgHyCscz", Make<CDlgHyCscz>(), 1014, 1048, {1011}, {1023, 1373}, {1374, 1001, 1036, 1076}, {}},
        {"CDlgHyYkcz", Make<CDlgHyYkcz>(), 1014, 1048, {1011}, {1023, 1373}, {1375, 1001, 1036}, {}},
        {"CDlgHyCkxf", Make<CDlgHyCkxf>(), 1061, 1307, {1}, {1056, 1376}, {}, {1377, 1076}},
        {"CDlgHyykxfX", Make<CDlgHyykxfX>(), 1061, 1307, {1}, {1056, 1376}, {}, {}},
    };
    platform::ModalScript modals;
    // Needed for the dialogs that ask for the member's password; without an accepted prompt their
    // member would not count as loaded.
    modals.On<CDlgSrkl>([](CDlgSrkl& prompt) {
        prompt.findChild<QLineEdit*>(QStringLiteral("1241"))->setText(QStringLiteral("123456"));
        prompt.OnOK();
        return prompt.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    });
    for (const CardDialogCase& c : cases) {
        SCOPED_TRACE(c.dialog);
        const std::unique_ptr<CMemberLookupDialog> dlg = c.make();
        dlg->OnInitDialog();
        const auto enabled = [&](int id) {
            // Controls carry their number as object name. An unknown number is reported and then
            // counts as closed, so a wrong entry in the table fails the test without a crash.
            QWidget* control = dlg->findChild<QWidget*>(QString::number(id));
            EXPECT_NE(control, nullptr) << id;
            return control && control->isEnabled();
        };
        const auto expect = [&](const std::vector<int>& ids, bool open) {
            for (int id : ids)
                EXPECT_EQ(enabled(id), open) << id;
        };
        // Without a member comes first, because a dialog that has loaded one takes no other and
        // cannot go back to the empty state.
        for (const bool loaded : {false, true}) {
            SCOPED_TRACE(loaded ? "with the member" : "without a member");
            if (loaded) {
                Type(Edit(*dlg, c.number), QStringLiteral("80001"));
                ASSERT_TRUE(dlg->MemberLoaded());
                EXPECT_EQ(dlg->m_strName, QStringLiteral("张三"));
            }
            EXPECT_EQ(enabled(c.number), !loaded);
            EXPECT_EQ(enabled(c.read), !loaded);
            expect(c.actions, loaded);
            // Expected closed in both rounds, unlike the two groups after it: these fields only
            // display the member, and loading one must not make them editable.
            expect(c.shown, false);
            expect(c.withMember, loaded);
            expect(c.always, true);
        }
    }
}

TEST_F(MemberCommandTest, PasswordPromptMatchesTheStoredHashOnly)
{
    platform::MessageBoxScript boxes;
    const QString hash = platform::HashPassword(QStringLiteral("secret"));
    CDlgSrkl prompt;
    prompt.m_strExpected = hash;
    // Types the stored hash itself. It must be refused, so that someone who can read the member
    // table cannot use what is written there as the password.
    prompt.findChild<QLineEdit*>(QStringLiteral("1241"))->setText(hash);
    prompt.OnOK();
    EXPECT_NE(prompt.result(), QDialog::Accepted);
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{QStringLiteral("验证口令不正确")});
    // Differs from the password only in the case of one letter, and the comparison must notice it.
    prompt.findChild<QLineEdit*>(QStringLiteral("1241"))->setText(QStringLiteral("Secret"));
    prompt.OnOK();
    EXPECT_NE(prompt.result(), QDialog::Accepted);
    // The same prompt is used throughout: two refusals leave it open and do not keep the right
    // password from being accepted.
    prompt.findChild<QLineEdit*>(QStringLiteral("1241"))->setText(QStringLiteral("secret"));
    prompt.OnOK();
    EXPECT_EQ(prompt.result(), QDialog::Accepted);
    // A member without a password is not prompted.
    platform::ModalScript modals;
    // With no stored password, Confirm answers yes at once; the script's empty list shows that no
    // prompt was opened on the way.
    EXPECT_TRUE(CDlgSrkl::Confirm(nullptr, QString()));
    EXPECT_TRUE(modals.Opened().empty());
}

} // namespace
