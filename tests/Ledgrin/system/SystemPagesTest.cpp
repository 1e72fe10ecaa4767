// The system pages through their handlers on a temporary installation:
// users add, modify, rights and delete; the own password; the log query
// and delete; the business systems; and the consumption types of the
// base-data pattern.

#include "../BackOfficeFixture.h"

#include <basedata/DlgJcXflx.h>
#include <system/DlgSystemGhkl.h>
#include <system/DlgSystemLogm.h>
#include <system/DlgSystemQxset.h>
#include <system/DlgSystemXtset.h>
#include <system/DlgYhgl.h>

#include <platform/ModalRunner.h>
#include <platform/PasswordHash.h>
#include <platform/RowList.h>

#include <OutsideText.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolTip>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using backoffice::AddAccount;
using backoffice::Column;
using backoffice::Count;
using backoffice::RightsText;

// Works the pages and dialogs by calling their handlers directly, then compares the lists, the
// message box texts and the rows and log entries left in the database. GoogleTest builds a new
// fixture object for each test, so m_office is set up anew for each, and a page acts as the
// account in g_mainGlobal.m_nzhindex. After opening a page or saving, a test waits with
// AwaitOpeningReads, or with ShowFirstPages for the log, before it looks at a list. An answer to a
// question has to be given before the handler that asks it is called.
class SystemPagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps GoogleTest from running the test body, so the bodies use the
        // database without asking again whether it is there.
        if (!m_office.Available())
            GTEST_SKIP();
    }
    // Sorted by nrzsy, since the tests take back() as the newest entry. Comparing the whole list
    // instead also shows that nothing else was logged.
    QStringList Log() { return Column(QStringLiteral("select strsj from tbl_system_logm order by nrzsy")); }
    QStringList Texts()
    {
        // The tests read back() as the last box shown, which needs at least one box; back() of an
        // empty list is undefined.
        const std::vector<QString> texts = m_office.Boxes().Texts();
        return QStringList(texts.begin(), texts.end());
    }
    static QTreeWidgetItem* Row(QTreeWidget* list, const QString& first)
    {
        // Compares the whole text of column 0 and gives null when no row matches, so a caller that
        // passes the result straight on relies on the row being there.
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            if (list->topLevelItem(i)->text(0) == first)
                return list->topLevelItem(i);
        }
        return nullptr;
    }
    // The first row of `list` whose `column` shows `text`; -1 when none does.
    static int Row(const platform::RowListView* list, int column, const QString& text)
    {
        for (int row = 0; row < list->RowCount(); ++row)
            if (list->Text(row, column) == text)
                return row;
        return -1;
    }

    // The pages are locals of the test bodies, so they are destroyed before this member and the
    // installation outlives them.
    backoffice::BackOffice m_office;
};

// One page object goes through all the steps, and each starts from what the one before left: from
// the first save until the confirmed deletion there are two accounts, admin and clerk.
TEST_F(SystemPagesTest, UsersAreAddedModifiedWithoutShowingPasswordsAndDeletedAfterAQuestion)
{
    CDlgYhgl page;
    testsupport::AwaitOpeningReads(page);
    page.OnAdd();
    page.Edit(1015)->setText(QStringLiteral("clerk"));
    page.Edit(1016)->setText(QStringLiteral("小王"));
    page.Edit(1010)->setText(QStringLiteral("pw"));
    page.OnSave();
    testsupport::AwaitOpeningReads(page);
    QTreeWidgetItem* clerk = Row(page.List(), QStringLiteral("clerk"));
    ASSERT_NE(clerk, nullptr);
    // The row carries its account number as user data of column 0. The number is needed below to
    // read the stored password text.
    const int account = clerk->data(0, Qt::UserRole).toInt();
    EXPECT_GT(account, 1);
    // A list of exactly one entry shows that opening the page logged nothing and that adding
    // logged once.
    EXPECT_EQ(Log(), QStringList{QStringLiteral("添加用户，该用户的用户名为：clerk")});

    // The same login again, whatever its case.
    page.OnAdd();
    page.Edit(1015)->setText(QStringLiteral("CLERK"));
    page.OnSave();
    testsupport::AwaitOpeningReads(page);
    EXPECT_EQ(Texts().back(), QStringLiteral("该用户名已经存在！"));
    EXPECT_EQ(page.List()->topLevelItemCount(), 2);
    // Ends the refused addition before another row is taken up for change.
    page.OnCancelEdit();

    // The item found after the first save is used here and again after the next save, so the page
    // has to keep its item objects; if it rebuilt the list, this pointer would dangle.
    page.List()->setCurrentItem(clerk);
    page.OnModify();
    EXPECT_EQ(page.Edit(1015)->text(), QStringLiteral("clerk"));
    // The box opens empty although a password is stored, and saving it empty must leave that
    // password as it is.
    EXPECT_TRUE(page.Edit(1010)->text().isEmpty());
    page.Edit(1016)->setText(QStringLiteral("王五"));
    page.OnSave();
    testsupport::AwaitOpeningReads(page);
    EXPECT_EQ(clerk->text(1), QStringLiteral("王五"));
    // The password box was left empty in this change, so "pw" must still match the stored text.
    EXPECT_TRUE(platform::VerifyPassword(
        QStringLiteral("pw"), Column(QStringLiteral("select strdlkl from tbl_system_zhm where nzhindex=?"), {account})[0]));

    clerk->setCheckState(0, Qt::Checked);
    // Account 1 is ticked as well and has to be passed over: of two ticked accounts one goes,
    // which leaves 2 - 1 = 1.
    Row(page.List(), QStringLiteral("admin"))->setCheckState(0, Qt::Checked);
    // The handler asks while it runs, so the answer is set beforehand. A no leaves both accounts
    // in place and both rows ticked for the second try.
    m_office.Boxes().Answer(IDNO);
    page.OnDelete();
    EXPECT_EQ(Count(QStringLiteral("tbl_system_zhm")), 2);
    m_office.Boxes().Answer(IDYES);
    page.OnDelete();
    EXPECT_EQ(Count(QStringLiteral("tbl_system_zhm")), 1);
    EXPECT_EQ(page.List()->topLevelItemCount(), 1);
    EXPECT_EQ(Log().back(), QStringLiteral("删除用户，该用户的用户名为：clerk"));
}

TEST_F(SystemPagesTest, OnlyAccountOneMayModifyAccountOne)
{
    // The manager holds 42 and still meets the refusals below, so they come from the number of the
    // account being changed and not from a lacking right.
    g_mainGlobal.m_nzhindex = AddAccount(QStringLiteral("manager"), QStringLiteral("1"), RightsText({5, 42}));
    CDlgYhgl page;
    testsupport::AwaitOpeningReads(page);
    page.List()->setCurrentItem(Row(page.List(), QStringLiteral("admin")));
    page.OnModify();
    EXPECT_EQ(Texts().back(), QStringLiteral("只有管理员本人可以修改该用户！"));
    // Mode still 0 shows that the row was not opened for editing.
    EXPECT_EQ(page.m_nMode, 0);
    page.OnSetRights();
    EXPECT_EQ(Texts().back(), QStringLiteral("该用户不能设置权限！"));
}

TEST_F(SystemPagesTest, TheRightsTreeHoldsTheNinetyTwoRightsAndGrantsOnlyThoseTheGranterHolds)
{
    const int manager = AddAccount(QStringLiteral("manager"), QStringLiteral("1"), RightsText({5, 42, 43}));
    const int clerk = AddAccount(QStringLiteral("clerk"), QStringLiteral("1"), RightsText({42}));

    // Opened before m_nzhindex is changed, so it runs under the account the installation starts
    // with; the second dialog shows the same clerk to the manager.
    CDlgSystemQxset byAdmin;
    byAdmin.m_nAccount = clerk;
    byAdmin.OnInitDialog();
    testsupport::AwaitOpeningReads(byAdmin);
    EXPECT_EQ(byAdmin.m_nNodeCount, 92);
    EXPECT_EQ(byAdmin.ItemOf(42)->checkState(0), Qt::Checked);

    g_mainGlobal.m_nzhindex = manager;
    CDlgSystemQxset dialog;
    dialog.m_nAccount = clerk;
    dialog.OnInitDialog();
    testsupport::AwaitOpeningReads(dialog);
    EXPECT_EQ(dialog.m_nNodeCount, 92);
    // The manager holds 5, 42 and 43. Right 27 is not among them, so its node is disabled, though
    // the tree still shows all 92.
    EXPECT_FALSE(dialog.ItemOf(27)->flags() & Qt::ItemIsEnabled);
    EXPECT_TRUE(dialog.ItemOf(43)->flags() & Qt::ItemIsUserCheckable);
    dialog.ItemOf(43)->setCheckState(0, Qt::Checked);
    // A right the granter lacks ticked anyway (as a crafted click would) is not granted.
    dialog.ItemOf(78)->setCheckState(0, Qt::Checked);
    dialog.OnSave();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The clerk had 42. Ticking 43, which the manager holds, adds it, while 78 is dropped on
    // saving although its node was ticked from code. That leaves 42 and 43.
    EXPECT_EQ(Column(QStringLiteral("select strqx from tbl_system_zhm where nzhindex=?"), {clerk}),
              QStringList{RightsText({42, 43})});
    EXPECT_EQ(Log().back(), QStringLiteral("修改权限"));
}

TEST_F(SystemPagesTest, TheOwnPasswordIsCheckedInCodeAndStoredHashed)
{
    const int clerk = AddAccount(QStringLiteral("clerk"), QStringLiteral("old"), RightsText({}));
    g_mainGlobal.m_nzhindex = clerk;
    CDlgSystemGhkl page;
    page.m_strOldPwd = QStringLiteral("old");
    page.m_strNewPwd = QStringLiteral("new");
    page.m_strConfirmPwd = QStringLiteral("nex");
    // Carries the members into the boxes, as in MFC, so it has to follow the assignments and come
    // before OnSave.
    page.UpdateData(false);
    page.OnSave();
    // The old password is right here, so the difference between "new" and "nex" is the one reason
    // to refuse.
    EXPECT_EQ(Texts().back(), QStringLiteral("验证口令不一致，不能修改口令。"));

    // Pasted between quotes into a query, this text would make the condition true for any row. It
    // must count as a plain wrong password. The confirmation now matches, so the old password
    // alone decides.
    page.m_strOldPwd = QStringLiteral("' or '1'='1");
    page.m_strConfirmPwd = QStringLiteral("new");
    page.UpdateData(false);
    page.OnSave();
    EXPECT_EQ(Texts().back(), QStringLiteral("通过口令不正确，不能修改口令。"));
    // Neither of the two refusals is logged.
    EXPECT_TRUE(Log().isEmpty());

    page.m_strOldPwd = QStringLiteral("old");
    page.UpdateData(false);
    page.OnSave();
    EXPECT_EQ(Texts().back(), QStringLiteral("修改口令成功"));
    const QString stored = Column(QStringLiteral("select strdlkl from tbl_system_zhm where nzhindex=?"), {clerk})[0];
    EXPECT_NE(stored, QStringLiteral("new"));
    EXPECT_TRUE(platform::VerifyPassword(QStringLiteral("new"), stored));
    EXPECT_EQ(Log(), QStringList{QStringLiteral("修改密码")});
    // After a success the page empties the old password it held.
    EXPECT_TRUE(page.m_strOldPwd.isEmpty());
}

TEST_F(SystemPagesTest, TheLogShowsWholeDaysAndDeletesTheTickedEntriesTogether)
{
    // An ASSERT that fails in here leaves only the lambda, not the test, so the row counts below
    // are what stops a test with a missing entry.
    const auto add = [](const QString& at, const QString& text) {
        CADORecordset rs(g_mainGlobal.GetConnection());
        ASSERT_TRUE(rs.Open(QStringLiteral("insert into tbl_system_logm (nzhindex,Datecz,strsj) values (1,?,?)"),
                            {QDateTime::fromString(at, QStringLiteral("yyyy-MM-dd HH:mm:ss")), text}));
    };
    // The entries sit on the edges of the range: a on the first second of its first day, b on the
    // last second of its last day, c one second later. A query from the 1st to the 2nd must show a
    // and b.
    add(QStringLiteral("2026-12-01 00:00:00"), QStringLiteral("a"));
    add(QStringLiteral("2026-12-02 23:59:59"), QStringLiteral("b"));
    add(QStringLiteral("2026-12-03 00:00:00"), QStringLiteral("c"));

    CDlgSystemLogm page;
    page.m_dtStart = QDate(2026, 12, 1);
    page.m_dtEnd = QDate(2026, 12, 2);
    page.UpdateData(false);
    page.OnQuery();
    testsupport::ShowFirstPages(page);
    ASSERT_EQ(page.List()->RowCount(), 2);
    EXPECT_EQ(page.List()->Text(0, 0), QStringLiteral("管理员(admin)"));
    EXPECT_EQ(page.List()->Text(1, 1), QStringLiteral("2026-12-02 23:59:59"));

    page.OnCheckAll();
    // Fails the second statement, so the work of the first has to be undone: the list keeps its
    // two rows and the table its three, with no entry about a deletion.
    tablor::testing::FailStatement(2);
    m_office.Boxes().Answer(IDYES);
    page.OnDelete();
    // Cleared before Count runs, because its query is a statement too.
    tablor::testing::ClearFaults();
    EXPECT_EQ(page.List()->RowCount(), 2);
    EXPECT_EQ(Count(QStringLiteral("tbl_system_logm")), 3);

    // The ticks survived the failed deletion, so nothing has to be ticked again.
    m_office.Boxes().Answer(IDYES);
    page.OnDelete();
    EXPECT_EQ(page.List()->RowCount(), 0);
    EXPECT_EQ(Log(), (QStringList{QStringLiteral("c"), QStringLiteral("删除历史日志！")}));

    page.m_dtStart = QDate(2026, 12, 5);
    page.UpdateData(false);
    page.OnQuery();
    testsupport::ShowFirstPages(page);
    EXPECT_EQ(page.List()->RowCount(), 0);
}

TEST_F(SystemPagesTest, TheLogFetchesAPageAtATimeAndDeletesTheUnfetchedEntriesAfterCheckAll)
{
    CADODatabase& db = *g_mainGlobal.GetConnection();
    db.RunInTransaction([&] {
        CADORecordset rs(&db);
        // Entry i is written i seconds after eight o'clock with i as its text, so in order of time
        // row r shows r. The last one is at 08:07:29, well inside the day.
        for (int i = 0; i < 450; ++i)
            rs.Execute(QStringLiteral("insert into tbl_system_logm (nzhindex,Datecz,strsj) values (1,?,?)"),
                       {QDateTime(QDate(2026, 11, 1), QTime(8, 0)).addSecs(i), QString::number(i)});
        rs.Execute(QStringLiteral("insert into tbl_system_logm (nzhindex,Datecz,strsj) values (1,?,'outside')"),
                   {QDateTime(QDate(2026, 11, 2), QTime(8, 0))});
    });
    CDlgSystemLogm page;
    page.m_dtStart = page.m_dtEnd = QDate(2026, 11, 1);
    page.UpdateData(false);
    page.OnQuery();
    testsupport::ShowFirstPages(page);
    // The checks follow the page's own constant. Two full pages must fit into the 450 entries, and
    // a third has to be left over for the deletion of unfetched entries to mean anything.
    const int pageRows = CDlgSystemLogm::kPageRows;
    ASSERT_EQ(page.List()->RowCount(), pageRows);
    EXPECT_EQ(page.List()->Text(pageRows - 1, 2), QString::number(pageRows - 1));
    EXPECT_TRUE(page.FetchMore());
    EXPECT_EQ(page.List()->RowCount(), 2 * pageRows);
    EXPECT_EQ(page.List()->Text(2 * pageRows - 1, 2), QString::number(2 * pageRows - 1));

    // Check all, then an entry written in the range after 查询: only what
    // the query held goes, the unfetched rest included.
    page.OnCheckAll();
    g_mainGlobal.WriteSystemLog(QStringLiteral("later"));
    // Moves the new entry to 23:00 of the queried day, so its date alone would put it among those
    // to delete.
    CADORecordset(&db).Execute(QStringLiteral("update tbl_system_logm set Datecz=? where strsj='later'"),
                               {QDateTime(QDate(2026, 11, 1), QTime(23, 0))});
    m_office.Boxes().Answer(IDYES);
    page.OnDelete();
    EXPECT_EQ(page.List()->RowCount(), 0);
    EXPECT_FALSE(page.FetchMore());
    EXPECT_EQ(Count(QStringLiteral("tbl_system_logm"),
                    QStringLiteral("strsj not in ('outside','later','删除历史日志！')")),
              0);
    // What stays is the entry of the next day, the later one, and the entry about the deletion
    // itself.
    EXPECT_EQ(Count(QStringLiteral("tbl_system_logm")), 3);
}

// A line longer than the 操作 column, such as the pay-TV server's failure,
// is read whole on hover, and the database's text stays text.
TEST_F(SystemPagesTest, ALogLineLongerThanItsColumnIsReadWholeOnHover)
{
    const QString failure = QStringLiteral("VOD数据库连接失败：could not connect to server: Connection timed out. "
                                           "Is the server running on host \"127.0.0.1\" and accepting TCP/IP "
                                           "connections on port 5432? <img src=\"x.png\"> & more");
    CADORecordset rs(g_mainGlobal.GetConnection());
    ASSERT_TRUE(rs.Open(QStringLiteral("insert into tbl_system_logm (nzhindex,Datecz,strsj) values (1,?,?)"),
                        {QDateTime(QDate(2026, 12, 1), QTime(3, 0)), failure}));
    CDlgSystemLogm page;
    page.m_dtStart = page.m_dtEnd = QDate(2026, 12, 1);
    page.UpdateData(false);
    page.OnQuery();
    testsupport::ShowFirstPages(page);
    const int row = Row(page.List(), 2, failure);
    ASSERT_GE(row, 0);
    // Makes sure the line really is cut off in its column; otherwise the test would show nothing
    // about long lines.
    EXPECT_GT(page.List()->fontMetrics().horizontalAdvance(failure), page.List()->columnWidth(2));
    // Every tip is shown as plain text: the line itself, broken into lines.
    QString tip = page.List()->Rows()->index(row, 2).data(Qt::ToolTipRole).toString();
    EXPECT_GT(tip.count(u'\n'), 0);
    // remove() takes the line breaks out of tip itself. What is left equals the line, so breaking
    // it neither dropped nor replaced a character, blanks and angle brackets included.
    EXPECT_EQ(tip.remove(u'\n'), failure);
}

// A line that starts like HTML and names a picture is shown in its
// whole-line tip as the text it is: a plain tip holding the line, no taller
// than a few lines, the picture never opened.
TEST_F(SystemPagesTest, ALogLineThatStartsLikeHtmlIsShownAsTextInItsTip)
{
    testsupport::FileOpenTrap trap;
    ASSERT_TRUE(trap.Ready());
    const QString line = testsupport::HostileText(testsupport::Hostile::Image, trap) + QStringLiteral("删除会员");
    CADORecordset rs(g_mainGlobal.GetConnection());
    ASSERT_TRUE(rs.Open(QStringLiteral("insert into tbl_system_logm (nzhindex,Datecz,strsj) values (1,?,?)"),
                        {QDateTime(QDate(2026, 12, 1), QTime(3, 0)), line}));
    CDlgSystemLogm page;
    page.resize(900, 400);
    page.m_dtStart = page.m_dtEnd = QDate(2026, 12, 1);
    page.UpdateData(false);
    // The page is shown at a fixed size so that the cell has a real rectangle to hover over.
    page.show();
    page.OnQuery();
    testsupport::ShowFirstPages(page);
    QCoreApplication::processEvents();
    const int row = Row(page.List(), 2, line);
    ASSERT_GE(row, 0);
    // visualRect gives viewport coordinates, which is why the hover below goes to the viewport and
    // not to the list.
    const QRect cell = page.List()->visualRect(page.List()->model()->index(row, 2));
    QLabel* tip = testsupport::HoverToolTip(*page.List()->viewport(), cell.center());
    ASSERT_NE(tip, nullptr);
    // An empty text means no problem; comparing texts puts the problem found into the failure
    // message.
    EXPECT_EQ(testsupport::LiteralLabelProblem(*tip, line).toStdString(), "");
    // A picture might be opened only when it is painted, so the tip and the page are both painted
    // before the trap is asked.
    tip->grab();
    page.grab();
    EXPECT_FALSE(trap.Opened());
    // The tip belongs to the application and not to the page, so it would outlast this test.
    QToolTip::hideText();
}

TEST_F(SystemPagesTest, BusinessSystemsKeepTheirNumbersUnique)
{
    CDlgSystemXtset page;
    testsupport::AwaitOpeningReads(page);
    // Counted first, so that the check below does not depend on how many systems the installation
    // brings along.
    const int before = page.List()->topLevelItemCount();
    page.OnAdd();
    page.m_strNo = QStringLiteral("9");
    page.m_strName = QStringLiteral("足浴");
    page.UpdateData(false);
    page.OnSave();
    testsupport::AwaitOpeningReads(page);
    page.OnAdd();
    page.m_strNo = QStringLiteral("9");
    page.m_strName = QStringLiteral("又一个");
    page.UpdateData(false);
    page.OnSave();
    testsupport::AwaitOpeningReads(page);
    EXPECT_EQ(Texts().back(), QStringLiteral("该系统编号已经存在！"));
    page.OnCancelEdit();
    // Reads the list again from the database, so before + 1 counts stored systems and not rows
    // that the page merely added to its view.
    page.OnQuery();
    testsupport::AwaitOpeningReads(page);
    ASSERT_EQ(page.List()->topLevelItemCount(), before + 1);
    QTreeWidgetItem* nine = Row(page.List(), QStringLiteral("9"));
    ASSERT_NE(nine, nullptr);
    page.List()->setCurrentItem(nine);
    page.OnModify();
    // The box is locked during a change, and the update below is still found under number 9.
    EXPECT_FALSE(page.findChild<QLineEdit*>(QStringLiteral("1079"))->isEnabled());
    page.m_strName = QStringLiteral("足疗");
    page.UpdateData(false);
    page.OnSave();
    testsupport::AwaitOpeningReads(page);
    EXPECT_EQ(Column(QStringLiteral("select strxtlbname from tbl_dic_xtlb where nxtlbIndex=9")),
              QStringList{QStringLiteral("足疗")});
}

TEST_F(SystemPagesTest, ConsumptionTypesFollowTheBaseDataPattern)
{
    {
        // The block ends the recordset before the page opens. The system inserted here is the one
        // the combo must offer.
        CADORecordset rs(g_mainGlobal.GetConnection());
        ASSERT_TRUE(rs.Open(QStringLiteral("insert into tbl_dic_xtlb (nxtlbIndex,strxtlbname) values (2,?)"),
                            {QStringLiteral("洗浴")}));
    }
    CDlgJcXflx page;
    testsupport::AwaitOpeningReads(page);
    ASSERT_EQ(page.SystemCombo()->count(), 1);
    const int system = page.SystemCombo()->currentData().toInt();
    page.OnAdd();
    // A save without a name is refused but leaves the addition open, so the next save completes it
    // without another OnAdd.
    page.OnSave();
    testsupport::AwaitOpeningReads(page);
    EXPECT_EQ(Texts().back(), QStringLiteral("请录入名称"));
    // The apostrophe has to come back unchanged, which a name pasted into the SQL text would not
    // manage.
    page.m_strName = QStringLiteral("酒'水");
    page.UpdateData(false);
    page.OnSave();
    testsupport::AwaitOpeningReads(page);
    EXPECT_EQ(page.List()->topLevelItemCount(), 1); // shown at once, without 查询
    page.OnQuery();
    testsupport::AwaitOpeningReads(page);
    ASSERT_EQ(page.List()->topLevelItemCount(), 1);
    EXPECT_EQ(page.List()->topLevelItem(0)->text(1), QStringLiteral("酒'水"));
    const int key = page.List()->topLevelItem(0)->data(0, Qt::UserRole).toInt();
    // Adding a type writes no log entry, unlike the change and the deletion further down.
    EXPECT_TRUE(Log().isEmpty());

    {
        CADORecordset rs(g_mainGlobal.GetConnection());
        // Gives the type an item that depends on it, so that deleting the type has rows in two
        // tables to remove.
        ASSERT_TRUE(rs.Open(QStringLiteral("insert into tbl_base_xfxm (strxfxmname,nxfIndex,nxtlbIndex) values (?,?,?)"),
                            {QStringLiteral("啤酒"), key, system}));
    }
    page.List()->setCurrentItem(page.List()->topLevelItem(0));
    page.OnModify();
    page.m_strName = QStringLiteral("酒水");
    page.UpdateData(false);
    page.OnSave();
    testsupport::AwaitOpeningReads(page);
    EXPECT_EQ(Log(), QStringList{QStringLiteral("更新消费类型设置")});

    page.List()->setCurrentItem(page.List()->topLevelItem(0));
    // With the second statement failing, the type and its item must both still be there, as must
    // the row in the list.
    tablor::testing::FailStatement(2);
    m_office.Boxes().Answer(IDYES);
    page.OnDelete();
    tablor::testing::ClearFaults();
    EXPECT_EQ(page.List()->topLevelItemCount(), 1);
    EXPECT_EQ(Count(QStringLiteral("tbl_base_xflx"), QStringLiteral("nxfIndex=?"), {key}), 1);
    EXPECT_EQ(Count(QStringLiteral("tbl_base_xfxm"), QStringLiteral("nxfIndex=?"), {key}), 1);

    page.List()->setCurrentItem(page.List()->topLevelItem(0));
    m_office.Boxes().Answer(IDYES);
    page.OnDelete();
    EXPECT_EQ(page.List()->topLevelItemCount(), 0);
    // The item goes together with its type, so none is left pointing at a missing key.
    EXPECT_EQ(Count(QStringLiteral("tbl_base_xfxm"), QStringLiteral("nxfIndex=?"), {key}), 0);
    EXPECT_EQ(Log().back(), QStringLiteral("删除消费类型设置"));
}

} // namespace
