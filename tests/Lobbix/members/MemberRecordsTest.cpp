// The member records and grades: add, find, edit, delete; the password kept
// only as its hash and never shown; numbers kept unique; the photo; member
// authentication by number and password.

#include "MembersFixture.h"

#include <members/DlgMemmage.h>
#include <members/DlgHySrkh.h>
#include <members/Dlghyjb.h>
#include <members/MemberPostings.h>
#include <members/MemberRecords.h>
#include <tags/CheckoutDeposit.h>
#include <tags/DlgHyjzsr.h>

#include <common/MyFileDialogEx.h>

#include <platform/Gbk.h>
#include <platform/ModalRunner.h>
#include <platform/PasswordHash.h>
#include <platform/ResultList.h>
#include <platform/RowList.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <Tablor/FaultInjection.h>
#include <Tablor/StatementObserver.h>

#include <Varnik/QueryResult.h>

#include <algorithm>
#include <barrier>
#include <functional>
#include <thread>

namespace {

using namespace memberstest;

using testsupport::ListRows;

// The member page's list is a RowListView, while the grades page's is a QTreeWidget, so the
// overload is picked by the type that List() returns. Rows count from 0: in the sample list row 0
// is 80001 and row 1 is 80002.
void Select(platform::RowListView* list, int row)
{
    list->SetCurrentRow(row);
}

// The row must exist: topLevelItem gives null outside the list and the result is used at once. The
// item is made current and also selected, because the grades page goes by the selection: after
// clearSelection, which leaves the current item as it was, its edit asks for a row to be chosen.
void Select(QTreeWidget* list, int row)
{
    list->setCurrentItem(list->topLevelItem(row));
    list->topLevelItem(row)->setSelected(true);
}

// Each test runs once per engine on a MemberInstallation of its own, so changes to 80001 and 80002
// in one test do not reach the next. MemberListTest builds on this fixture and adds a long list to
// it.
class MemberRecordsTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from this SetUp only. A derived SetUp goes on after calling it and
        // has to ask IsSkipped before it touches the installation.
        if (!m_inst.Make(GetParam()))
            GTEST_SKIP() << "no database for this engine";
    }
    // Rows gives one string for each row found, and joining them leaves the bare value when there
    // is one row. A member that does not exist gives the same empty string as a member without a
    // password, so an empty result says something only for a number known to be there.
    QString StoredPassword(const QString& number)
    {
        return m_inst.Rows(QStringLiteral("select strMemberPassword from tbl_Member_Manage where strMemberNumber=?"),
                           {number})
            .join(QString());
    }
    MemberInstallation m_inst;
};

// The whole way of a new member: typed into the form, saved, read back from the table and found in
// the list. The password holds quotes and SQL words, so it also shows that the text goes through
// saving as plain data.
TEST_P(MemberRecordsTest, AddedMemberStartsEmptyAndItsPasswordIsStoredAsAHash)
{
    platform::MessageBoxScript boxes;
    CDlgMemmage dlg;
    dlg.OnInitDialog();
    // The list is filled by a read that runs apart from the dialog's opening. Its rows can be
    // counted only after the first page is shown, so this call follows the opening and the saves
    // before the list is looked at.
    testsupport::ShowFirstPages(dlg);
    EXPECT_EQ(ListRows(dlg.List()).size(), 2);
    dlg.OnAdd();
    Edit(dlg, 1014)->setText(QStringLiteral("90001"));
    Edit(dlg, 1023)->setText(QStringLiteral("王五"));
    // setText does not emit textEdited, the signal Qt sends for the user's own typing. It is
    // emitted by hand here so that the page reacts to the name as at the desk; the stored row then
    // holds the initials ww for 王五.
    emit Edit(dlg, 1023)->textEdited(Edit(dlg, 1023)->text());
    Edit(dlg, 1027)->setText(QStringLiteral("013900000003"));
    Edit(dlg, 1020)->setText(QStringLiteral("110101199001011234"));
    Edit(dlg, 1019)->setText(QStringLiteral("15"));
    Type(Edit(dlg, 1028), QStringLiteral("p@ss' or '1'='1"));
    dlg.findChild<QComboBox*>(QStringLiteral("1017"))->setCurrentIndex(1);
    dlg.OnSave();
    testsupport::ShowFirstPages(dlg);
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts().front().toStdString();
    EXPECT_FALSE(dlg.m_bEditing);

    // Rows joins the columns of a row with a bar, in the order of the select. The 15 typed as
    // points is stored as 15.00, while the money, fxncz and the uses, for which nothing was typed,
    // begin at 0.
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select strMemberName,strMemberJP,strMemberSex,fIntegral,fRemainMoney,fxncz,"
                                         "nyxcs,iMemberGradeID,strCardNumber,strmobphone from tbl_Member_Manage "
                                         "where strMemberNumber='90001'")),
              QStringList{"王五|ww|男|15.00|0.00|0.00|0|2|110101199001011234|013900000003"});
    // The month window starts and ends at the join time: no month card yet.
    EXPECT_EQ(m_inst.MemberCount(QStringLiteral("select count(*) from tbl_Member_Manage where strMemberNumber='90001' "
                                                "and Dateyxks=jiarudatetime and Dateyxjs=jiarudatetime")),
              1);
    // The stored text cannot be compared with an expected constant, since a password hash carries
    // its own salt. The test asks first whether it has the form of a hash and then whether the
    // typed password verifies against it.
    const QString stored = StoredPassword(QStringLiteral("90001"));
    EXPECT_TRUE(platform::IsPasswordHash(stored)) << stored.toStdString();
    EXPECT_TRUE(platform::VerifyPassword(QStringLiteral("p@ss' or '1'='1"), stored));
    // The list is checked as well as the table: the new member comes last, and its empty fifth
    // column is the phone that was not typed.
    EXPECT_EQ(ListRows(dlg.List()).back(), QStringLiteral("90001|王五|ww|013900000003||15.00|110101199001011234"));
}

// Three saves of one member tell three states of the password field apart: untouched keeps the
// stored hash, typed text replaces it, and text typed and then removed clears it.
TEST_P(MemberRecordsTest, EditingNeverShowsThePasswordAndKeepsItUntilOneIsTyped)
{
    platform::MessageBoxScript boxes;
    // The hash is kept as text and compared as text after the save. Hashing the same password
    // again would give another salt and so another text, so equality shows that the column was
    // left alone and not written anew.
    const QString before = StoredPassword(QStringLiteral("80001"));
    // Every figure is set to something other than 0 (1500 stored, 120 points, 25 and 4 uses), so
    // that a save which wrote a default into one of these columns would show in the comparison
    // below.
    m_inst.SetMember(QStringLiteral("80001"), 1500, 120, 25, 4);
    CDlgMemmage dlg;
    dlg.OnInitDialog();
    testsupport::ShowFirstPages(dlg);
    Select(dlg.List(), 0);
    dlg.OnEdit();
    EXPECT_EQ(Edit(dlg, 1014)->text(), QStringLiteral("80001"));
    // The field stays empty although a password is stored; the stars are only the placeholder.
    // Text in the field would count as a password to save.
    EXPECT_TRUE(Edit(dlg, 1028)->text().isEmpty());
    EXPECT_EQ(Edit(dlg, 1028)->placeholderText(), QStringLiteral("******"));
    Edit(dlg, 1022)->setText(QStringLiteral("88886666"));
    dlg.OnSave();
    testsupport::ShowFirstPages(dlg);
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts().front().toStdString();
    // Saving never touches the money, the uses or the window, and keeps the password.
    EXPECT_EQ(StoredPassword(QStringLiteral("80001")), before);
    EXPECT_EQ(m_inst.Member(QStringLiteral("80001")), QStringLiteral("1500.00|120.00|25.00|4"));
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select strLinkPhone from tbl_Member_Manage where strMemberNumber='80001'")),
              QStringList{"88886666"});

    // A typed password replaces it; an emptied one removes it.
    Select(dlg.List(), 0);
    dlg.OnEdit();
    Type(Edit(dlg, 1028), QStringLiteral("654321"));
    dlg.OnSave();
    testsupport::ShowFirstPages(dlg);
    EXPECT_TRUE(platform::VerifyPassword(QStringLiteral("654321"), StoredPassword(QStringLiteral("80001"))));
    Select(dlg.List(), 0);
    dlg.OnEdit();
    // One character typed and deleted leaves the field as empty as it was on opening, but it has
    // been edited. The save has to go by that and not by the text alone, or an untouched field
    // would wipe the password as well.
    Type(Edit(dlg, 1028), QStringLiteral("x"));
    QTest::keyClick(Edit(dlg, 1028), Qt::Key_Backspace);
    dlg.OnSave();
    testsupport::ShowFirstPages(dlg);
    EXPECT_EQ(StoredPassword(QStringLiteral("80001")), QString());
}

// The form remembers the points it was opened with, and the save moves the stored points by typed
// minus opened. Writing the typed figure itself would undo what other desks booked while the form
// was open.
TEST_P(MemberRecordsTest, TypedPointsMoveThePointsByTheChangeOnly)
{
    platform::MessageBoxScript boxes;
    m_inst.SetMember(QStringLiteral("80001"), 100, 120, 0);
    // The points are read from the database at each call, not from the form or the list, as the
    // three steps below compare what is stored after each save.
    const auto points = [&] {
        return m_inst.Rows(QStringLiteral("select fIntegral from tbl_Member_Manage where strMemberNumber='80001'"))
            .join(QString());
    };
    CDlgMemmage dlg;
    dlg.OnInitDialog();
    testsupport::ShowFirstPages(dlg);

    // Points earned at another workstation while the form is open stay.
    Select(dlg.List(), 0);
    dlg.OnEdit();
    m_inst.Run(QStringLiteral("update tbl_Member_Manage set fIntegral=fIntegral+30 where strMemberNumber='80001'"), {},
               m_inst.MemberDb());
    Edit(dlg, 1022)->setText(QStringLiteral("88886666"));
    dlg.OnSave();
    testsupport::ShowFirstPages(dlg);
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts().front().toStdString();
    // The form opened at 120 and its points were not touched, so the change is 0 and the 30 earned
    // elsewhere stay: 120 + 30 = 150.
    EXPECT_EQ(points(), QStringLiteral("150.00"));

    // A typed change moves them by that much.
    Select(dlg.List(), 0);
    dlg.OnEdit();
    EXPECT_EQ(Edit(dlg, 1019)->text(), QStringLiteral("150.00"));
    m_inst.Run(QStringLiteral("update tbl_Member_Manage set fIntegral=fIntegral+10 where strMemberNumber='80001'"), {},
               m_inst.MemberDb());
    Edit(dlg, 1019)->setText(QStringLiteral("100"));
    dlg.OnSave();
    testsupport::ShowFirstPages(dlg);
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts().front().toStdString();
    // The form opened at 150 and 100 was typed, a change of -50. The other desk had meanwhile made
    // it 160, so 160 - 50 = 110 is stored, neither the typed 100 nor the old figure.
    EXPECT_EQ(points(), QStringLiteral("110.00"));
    // The row in the list shows the stored result, 110.00, and not the 100 that was typed into the
    // form.
    EXPECT_EQ(dlg.List()->Text(0, 5), QStringLiteral("110.00"));

    // A change that would take them below 0 after a redemption elsewhere writes nothing.
    Select(dlg.List(), 0);
    dlg.OnEdit();
    m_inst.Run(QStringLiteral("update tbl_Member_Manage set fIntegral=20 where strMemberNumber='80001'"), {},
               m_inst.MemberDb());
    // Opened at 110 and typed as 50, the change is -60, while only 20 points are left: 20 - 60
    // would be -40. The typed 50 by itself would look acceptable, so the check has to be made on
    // the stored points.
    Edit(dlg, 1019)->setText(QStringLiteral("50"));
    Edit(dlg, 1022)->setText(QStringLiteral("12345678"));
    dlg.OnSave();
    testsupport::ShowFirstPages(dlg);
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{QStringLiteral("积分不足，不能换取。")});
    EXPECT_TRUE(dlg.m_bEditing);
    // The phone typed in the same form is not saved either. The refusal covers the whole save, and
    // the form stays in editing so that the cashier can correct it.
    EXPECT_EQ(points(), QStringLiteral("20.00"));
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select strLinkPhone from tbl_Member_Manage where strMemberNumber='80001'")),
              QStringList{"88886666"});
}

// The number is checked on adding and on editing, and in both cases the refused form stays open
// with its values. The last step sends an empty number, which is asked for with a text of its own.
TEST_P(MemberRecordsTest, ANumberBelongsToOneMember)
{
    platform::MessageBoxScript boxes;
    CDlgMemmage dlg;
    dlg.OnInitDialog();
    testsupport::ShowFirstPages(dlg);
    dlg.OnAdd();
    Edit(dlg, 1014)->setText(QStringLiteral("80002"));
    dlg.OnSave();
    testsupport::ShowFirstPages(dlg);
    // An ASSERT and not an EXPECT, because front() on the next line must not be called on an empty
    // list of boxes.
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes().front().text, QStringLiteral("已有该编号名，请重新填写！"));
    EXPECT_EQ(boxes.Boxes().front().caption, QStringLiteral("错误"));
    EXPECT_TRUE(dlg.m_bEditing);

    // Also when an existing member is given another's number.
    boxes.Clear();
    dlg.OnAbandon();
    Select(dlg.List(), 0);
    dlg.OnEdit();
    // Row 0 is 80001, so this would give a second member the number 80002. The count below is
    // still 1 afterwards, which shows that the refused edit did not reach the table.
    Edit(dlg, 1014)->setText(QStringLiteral("80002"));
    dlg.OnSave();
    testsupport::ShowFirstPages(dlg);
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{QStringLiteral("已有该编号名，请重新填写！")});
    EXPECT_EQ(m_inst.MemberCount(QStringLiteral("select count(*) from tbl_Member_Manage where strMemberNumber='80002'")),
              1);
    // An empty number is asked for.
    boxes.Clear();
    Edit(dlg, 1014)->clear();
    dlg.OnSave();
    testsupport::ShowFirstPages(dlg);
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{QStringLiteral("请输入编号")});
}

// Types a search and presses Enter; the list shows its first page.
void Search(QLineEdit* edit, const QString& text)
{
    // Enter makes the page search at once, without waiting for its typing pause. The dialog is
    // found as the window of the edit, so the caller hands over just the field.
    Type(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
    testsupport::ShowFirstPages(edit->window());
}

// Three kinds of text go through the two search fields: a piece from inside a number, a wildcard
// of SQL's LIKE, and text with quotes. The last two must be looked for as they stand.
TEST_P(MemberRecordsTest, SearchMatchesAnywhereAndTypedWildcardsMatchThemselves)
{
    CDlgMemmage dlg;
    dlg.OnInitDialog();
    testsupport::ShowFirstPages(dlg);
    Search(Edit(dlg, 1006), QStringLiteral("0002"));
    EXPECT_EQ(ListRows(dlg.List()), QStringList{"80002|李四|LS|13800000002||40.00|80002"});
    // The number field is emptied first, so that for the next searches just the field 1007 holds
    // text.
    Search(Edit(dlg, 1006), QString());
    Search(Edit(dlg, 1007), QStringLiteral("zs"));
    EXPECT_EQ(ListRows(dlg.List()).size(), 1);
    // No sample member has a percent sign in its name or initials, so nothing is found. Handed to
    // LIKE as a pattern, the sign would match everyone and the list would show both members.
    Search(Edit(dlg, 1007), QStringLiteral("%"));
    EXPECT_TRUE(ListRows(dlg.List()).isEmpty());
    Search(Edit(dlg, 1007), QStringLiteral("' or '1'='1"));
    EXPECT_TRUE(ListRows(dlg.List()).isEmpty());
}

TEST_P(MemberRecordsTest, ALongerNumberBeginsExactlyWithTheTypedOne)
{
    // The two numbers differ in their third character alone, an underscore against a 2. That
    // character is a LIKE wildcard for one place, so numbers like these show whether a typed one
    // is taken literally.
    m_inst.Run(QStringLiteral("update tbl_Member_Manage set strMemberNumber='C1_5' where strMemberNumber='80001'"), {},
               m_inst.MemberDb());
    m_inst.Run(QStringLiteral("update tbl_Member_Manage set strMemberNumber='C125' where strMemberNumber='80002'"), {},
               m_inst.MemberDb());
    // With C1_5 and C125 stored, C12 has a longer number in C125, but C125 itself has none, as an
    // equal number does not count. C1% finds none because the percent sign stands for itself, and
    // c12 finds none because case counts.
    const struct {
        const char* typed;
        bool longer;
    } cases[] = {{"C1", true},   {"C12", true},  {"C125", false}, {"C1_", true}, {"C1%", false},
                 {"c12", false}, {"C13", false}, {"C2", false},   {"C", true}};
    CADODatabase& db = *g_memberGlobal.GetConnection();
    for (const auto& c : cases)
        EXPECT_EQ(members::LongerMemberNumberExists(db, QString::fromLatin1(c.typed)), c.longer) << c.typed;
}

// Typing starts the page's timer, and the search runs when the timer ends or when Enter is
// pressed. Both ways are tried on both search fields, with the number of statements run as the
// measure.
TEST_P(MemberRecordsTest, TypingSearchesOnlyOncePausedOrOnEnter)
{
    CDlgMemmage dlg;
    dlg.OnInitDialog();
    testsupport::ShowFirstPages(dlg);
    const QStringList everyone = ListRows(dlg.List());
    ASSERT_GT(everyone.size(), 1);
    for (QLineEdit* edit : {Edit(dlg, 1006), Edit(dlg, 1007)}) {
        // Clearing the faults also starts the count of statements again, so those run by the
        // opening or by the previous field do not count below.
        tablor::testing::ClearFaults();
        Type(edit, QStringLiteral("0002"));
        EXPECT_EQ(tablor::testing::StatementsRun(), 0) << "no statement while typing";
        EXPECT_EQ(ListRows(dlg.List()), everyone);
        EXPECT_TRUE(dlg.SearchTimer()->isActive());
        // A single-shot timer fires once after the last key. A repeating one would run the search
        // again and again while nobody types.
        EXPECT_TRUE(dlg.SearchTimer()->isSingleShot());
        // The pause: the timer's slot.
        dlg.RefreshList();
        testsupport::ShowFirstPages(dlg);
        // The search itself stops the timer. Called here by hand, before the pause has passed, it
        // would otherwise be followed by a second search for the same text, and the count of 1
        // below would not hold.
        EXPECT_FALSE(dlg.SearchTimer()->isActive());
        EXPECT_EQ(tablor::testing::StatementsRun(), 1);
        // Searching with an empty text does two things: it shows that Enter stops a timer which
        // typing has just started, and it brings back the full list that the next field is
        // compared with.
        Search(edit, QString());
        EXPECT_FALSE(dlg.SearchTimer()->isActive()) << "Enter searches at once";
        EXPECT_EQ(ListRows(dlg.List()), everyone);
    }
    tablor::testing::ClearFaults();
}

// The list is filled a page at a time as the user scrolls. With the 2 sample members there are two
// full pages and 7 more rows, so the end of the list falls inside the third page.
TEST_P(MemberRecordsTest, TheListHoldsAPageAndReadsTheNextAtItsEnd)
{
    const int before = m_inst.MemberCount(QStringLiteral("select count(*) from tbl_Member_Manage"));
    const int added = CDlgMemmage::kMemberPage * 2 + 5;
    // One transaction makes these hundreds of inserts a single commit instead of one commit for
    // each row.
    m_inst.MemberDb()->RunInTransaction([&] {
        for (int i = 0; i < added; ++i)
            m_inst.Run(QStringLiteral("insert into tbl_Member_Manage (strMemberNumber, strMemberName, strMemberJP, "
                                      "fIntegral, fRemainMoney) values (?, ?, 'PL', 0, 0)"),
                       {QStringLiteral("9%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("会员%1").arg(i)},
                       m_inst.MemberDb());
    });
    const int total = before + added;

    CDlgMemmage dlg;
    // The dialog is really shown here, because the next page is asked for through the scroll bar,
    // which has a range only once the list is laid out.
    dlg.show();
    testsupport::ShowFirstPages(dlg);
    platform::RowListView* list = dlg.List();
    EXPECT_EQ(list->RowCount(), CDlgMemmage::kMemberPage);
    // Scrolling to the end shows one more page each time, until the last,
    // its rows as they are read.
    for (int pages = 2; list->RowCount() < total && pages < 10; ++pages) {
        // The scroll bar's range follows the layout, which Qt may put off. Laying the items out
        // now brings the maximum up to date with the rows added by the previous step.
        list->doItemsLayout();
        // There must be room left to scroll. Setting a scroll bar to the value it already has
        // emits no signal, so the list would not ask for more and the wait below would run to its
        // deadline.
        ASSERT_GT(list->verticalScrollBar()->maximum(), list->verticalScrollBar()->value());
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        // The rows expected after this step: with a page of P and P * 2 + 7 members, the second
        // step expects P * 2 and the third the total, being the smaller of that and P * 3.
        const int shown = std::min(total, pages * CDlgMemmage::kMemberPage);
        // The rows come in through the event loop, so the test has to run it while it waits. The
        // deadline of 20 seconds turns a page that does not come into a failed comparison instead
        // of an endless loop.
        const QDeadlineTimer deadline(20000);
        while (list->RowCount() < shown && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_EQ(list->RowCount(), shown);
    }
    EXPECT_EQ(list->RowCount(), total);
    // A set drops repeated ids. As the list has exactly as many rows as there are members, an
    // equal number of distinct ids means that no member was shown twice or left out between two
    // pages.
    QSet<int> ids;
    for (int row = 0; row < list->RowCount(); ++row)
        ids.insert(int(list->Key(row)));
    EXPECT_EQ(ids.size(), total) << "each member once";

    // A search starts again from its first page.
    Search(Edit(dlg, 1007), QStringLiteral("pl"));
    // The search for pl finds all the added members, more than two pages of them, yet one page is
    // shown: the position reached by scrolling does not carry over to the new result. It also
    // shows that the initials are matched without regard to case.
    EXPECT_EQ(list->RowCount(), CDlgMemmage::kMemberPage);
}

// The members of a long list: `count` members 9xxxxx named 会员<i>, with
// initials PL, after the sample members.
class MemberListTest : public MemberRecordsTest {
protected:
    // Two full pages and a rest, so that a list of these members still has pages to read after its
    // first one. The tests below change members up to index 340, which must exist among them.
    static constexpr int kAdded = CDlgMemmage::kMemberPage * 2 + 5;
    void SetUp() override
    {
        // The installation has to be made before the members can be inserted. When it cannot be
        // made the base skips the test, but control comes back here, and without the check that
        // follows the inserts would run on nothing.
        MemberRecordsTest::SetUp();
        if (IsSkipped())
            return;
        // The points are the index, so the rows differ in more than number and name. A row that
        // took another's place in the list would be noticed when the lists are compared as text.
        m_inst.MemberDb()->RunInTransaction([&] {
            for (int i = 0; i < kAdded; ++i)
                m_inst.Run(QStringLiteral("insert into tbl_Member_Manage (strMemberNumber, strMemberName, strMemberJP, "
                                          "fIntegral, fRemainMoney, iMemberGradeID) values (?, ?, 'PL', ?, 0, 1)"),
                           {Number(i), QStringLiteral("会员%1").arg(i), i}, m_inst.MemberDb());
        });
    }
    // The index is padded to five digits after the 9, so 7 gives 900007 and 340 gives 900340. The
    // equal length keeps the numbers in the order in which they were added.
    static QString Number(int i) { return QStringLiteral("9%1").arg(i, 5, 10, QLatin1Char('0')); }
    // The whole list a search of every member gives on a quiet database.
    QStringList QuietList()
    {
        // A dialog of its own reads the list from first to last page while no other desk writes.
        // What it shows is the yardstick for the lists that are read under disturbance.
        CDlgMemmage dlg;
        dlg.OnInitDialog();
        testsupport::AwaitOpeningReads(&dlg);
        dlg.Pager()->FetchAll();
        return ListRows(dlg.List());
    }
};

// The list shows a page; another desk renames, renumbers, regrades and
// recharges members, adds some and deletes some before the rest of the
// result is read; scrolled to its end the list is what a quiet search gave
// just before: every member of the moment once, as they were, none added since.
TEST_P(MemberListTest, WhatAnotherDeskChangesAfterTheSearchIsNotInTheList)
{
    // Taken before the other desk writes, as this is the state the open list has to show to its
    // end.
    const QStringList quiet = QuietList();
    ASSERT_EQ(quiet.size(), kAdded + 2);

    platform::MessageBoxScript boxes;
    // The hold stops the reading of the result behind the first page until it is released. The
    // other desk's changes are thus sure to fall between the search and the rest of the rows,
    // whatever the speed of the machine.
    varnik::testing::ResultReadHold hold;
    CDlgMemmage dlg;
    dlg.OnInitDialog();
    testsupport::ShowFirstPages(dlg);
    ASSERT_EQ(dlg.List()->RowCount(), CDlgMemmage::kMemberPage);
    {
        // A connection of its own stands for the other desk. Its changes are committed apart from
        // the page's connection, as they would be from another workstation.
        CADODatabase other;
        ASSERT_EQ(other.Open(m_inst.MemberConnectionString()), 1);
        // The lambda returns nothing, as the ASSERT inside it needs. A failed ASSERT leaves just
        // this lambda, not the test.
        const auto run = [&other](const char* sql, const QVariantList& params) {
            CADORecordset rs(&other);
            ASSERT_TRUE(rs.Execute(QString::fromUtf8(sql), params)) << sql;
        };
        run("update tbl_Member_Manage set strMemberName=?, strMemberJP='XX' where strMemberNumber=?",
            {QStringLiteral("改名"), Number(300)});
        // The new number 00001 is lower than the sample numbers and than the added ones. A list
        // still reading by number after the change could miss this member or show it in another
        // place.
        run("update tbl_Member_Manage set strMemberNumber=? where strMemberNumber=?",
            {QStringLiteral("00001"), Number(310)});
        run("update tbl_Member_Manage set iMemberGradeID=2 where strMemberNumber=?", {Number(320)});
        run("update tbl_Member_Manage set fRemainMoney=fRemainMoney+100, fIntegral=fIntegral+50 "
            "where strMemberNumber=? or strMemberNumber=?",
            {Number(10), Number(330)});
        // Two members go and three come, 70000 to 70002. The open list must show the two and not
        // the three, while a new search has kAdded + 2 - 2 + 3 rows.
        run("delete from tbl_Member_Manage where strMemberNumber=? or strMemberNumber=?", {Number(5), Number(340)});
        for (int i = 0; i < 3; ++i)
            run("insert into tbl_Member_Manage (strMemberNumber, strMemberName, strMemberJP, fIntegral, fRemainMoney) "
                "values (?, '新会员', 'XHY', 0, 0)",
                {QStringLiteral("7000%1").arg(i)});
    }
    // From here on the held read goes on. The rows it brings must be those of the moment of the
    // search, although the table has changed since.
    hold.Release();
    while (dlg.Pager()->FetchMore()) {
    }
    EXPECT_EQ(ListRows(dlg.List()), quiet);
    EXPECT_EQ(boxes.Texts(), std::vector<QString>());
    // A new search is of its own moment.
    EXPECT_EQ(QuietList().size(), kAdded + 2 - 2 + 3);
}

// The read behind the first page cut off: told once, the list keeps its
// first page and ends in the row that says it is incomplete, which is no
// member to edit; the next search reads the list whole.
TEST_P(MemberListTest, AReadCutOffBehindTheFirstPageIsToldOnceAndTheListSaysItIsIncomplete)
{
    const QStringList quiet = QuietList();
    platform::MessageBoxScript boxes;
    CDlgMemmage dlg;
    {
        // The hold keeps the read waiting behind the first page, so that the fault can be set
        // while there are rows still to come.
        varnik::testing::ResultReadHold hold;
        dlg.OnInitDialog();
        testsupport::ShowFirstPages(dlg);
        tablor::testing::ClearFaults();
        // The number counts from the clearing just before: the next statement seen fails. It has
        // to be set before the hold is released, or the read could finish without meeting it.
        tablor::testing::FailStatement(1);
        hold.Release();
        // The read runs on its own, so the test waits for its end before it takes the fault away.
        // Cleared earlier, the fault might not be met at all.
        dlg.Pager()->WaitForRead();
        tablor::testing::ClearFaults();
    }
    while (dlg.Pager()->FetchMore()) {
    }
    // Lets what the failed read left in the event queue run, so that its message and the closing
    // row are there before they are checked.
    QCoreApplication::processEvents();
    const QStringList rows = ListRows(dlg.List());
    // One page of members and one row more: the row that says the list is incomplete. It counts as
    // a row of the list but stands for no member.
    ASSERT_EQ(rows.size(), CDlgMemmage::kMemberPage + 1);
    EXPECT_EQ(rows.mid(0, CDlgMemmage::kMemberPage), quiet.mid(0, CDlgMemmage::kMemberPage));
    EXPECT_EQ(dlg.List()->Text(CDlgMemmage::kMemberPage, 0), platform::ResultList::IncompleteText());
    ASSERT_EQ(boxes.Texts().size(), 1u);
    // The text begins in the page's own words and also carries the database's reason, here the
    // injected fault, so that the desk can pass on what happened.
    EXPECT_TRUE(boxes.Texts()[0].startsWith(QStringLiteral("查询失败：读取数据时出错。"))) << boxes.Texts()[0].toStdString();
    EXPECT_TRUE(boxes.Texts()[0].contains(QStringLiteral("Injected fault"))) << boxes.Texts()[0].toStdString();

    // The closing row can be selected like the others. Editing must then answer as if nothing were
    // chosen and must not open a form for a member that does not exist.
    Select(dlg.List(), CDlgMemmage::kMemberPage);
    dlg.OnEdit();
    EXPECT_EQ(boxes.Texts().back(), QStringLiteral("请选择需要修改的项！"));
    EXPECT_FALSE(dlg.m_bEditing);

    dlg.RefreshList();
    dlg.Pager()->FetchAll();
    EXPECT_EQ(ListRows(dlg.List()), quiet);
    // Still two boxes, the one for the read cut off and the one for the edit without a member: the
    // new search went through without a word.
    EXPECT_EQ(boxes.Texts().size(), 2u);
}

// A member the desk adds while the list has pages still to show is in no
// page of that search's result: the list is searched again, and the new
// member comes at its end; one it edits changes in place.
TEST_P(MemberListTest, TheDesksOwnSaveIsInTheListAfterIt)
{
    platform::MessageBoxScript boxes;
    CDlgMemmage dlg;
    dlg.OnInitDialog();
    testsupport::ShowFirstPages(dlg);
    // The case needs pages that are not yet shown. With the whole list loaded, the save would not
    // have to deal with the rest of an older result.
    ASSERT_TRUE(dlg.Pager()->HasMore());
    dlg.OnAdd();
    Edit(dlg, 1014)->setText(QStringLiteral("90999"));
    Edit(dlg, 1023)->setText(QStringLiteral("王五"));
    dlg.OnSave();
    testsupport::ShowFirstPages(dlg);
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts().front().toStdString();
    // After adding, the list is back at one page, the mark of a new search. The new member is not
    // on it and comes to light once the remaining pages are fetched.
    EXPECT_EQ(dlg.List()->RowCount(), CDlgMemmage::kMemberPage);
    dlg.Pager()->FetchAll();
    // The added members, the 2 sample members and the one just saved.
    ASSERT_EQ(dlg.List()->RowCount(), kAdded + 3);
    EXPECT_TRUE(ListRows(dlg.List()).back().startsWith(QStringLiteral("90999|王五|"))) << ListRows(dlg.List()).back().toStdString();

    Select(dlg.List(), 1);
    dlg.OnEdit();
    Edit(dlg, 1023)->setText(QStringLiteral("李四改"));
    dlg.OnSave();
    testsupport::ShowFirstPages(dlg);
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts().front().toStdString();
    EXPECT_TRUE(ListRows(dlg.List()).value(1).startsWith(QStringLiteral("80002|李四改|")));
    // The list still has its full length after the edit. A new search would have brought it back
    // to its first page, so the row was changed where it stands.
    EXPECT_EQ(dlg.List()->RowCount(), kAdded + 3);
}

// A fixture derived from another needs an instantiation of its own. It runs the tests written for
// MemberListTest and does not repeat those of MemberRecordsTest.
INSTANTIATE_TEST_SUITE_P(Engines, MemberListTest, ::testing::ValuesIn(testsupport::AllEngines()), Name);

// Three clicks on delete: with no row chosen it asks for one, with the question answered by No
// nothing changes, and with Yes the member goes from the list and from the table.
TEST_P(MemberRecordsTest, DeleteAsksAndKeepsTheHistory)
{
    platform::MessageBoxScript boxes;
    CDlgMemmage dlg;
    dlg.OnInitDialog();
    testsupport::ShowFirstPages(dlg);
    dlg.OnDelete();
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{QStringLiteral("请选择需要删除的项！")});
    boxes.Clear();
    Select(dlg.List(), 1);
    boxes.Answer(IDNO);
    dlg.OnDelete();
    EXPECT_EQ(ListRows(dlg.List()).size(), 2);
    boxes.Answer(IDYES);
    dlg.OnDelete();
    // The question shows what would be lost with the member: 620.50 stored, 40.00 points and 0
    // uses, the sample figures of 80002. Later tests compare against the same text.
    EXPECT_EQ(boxes.Texts().back(), QStringLiteral("是否真的删除该会员！\n储值金额:620.50   积分:40.00   剩余次数:0"));
    EXPECT_EQ(ListRows(dlg.List()).size(), 1);
    EXPECT_EQ(m_inst.MemberCount(QStringLiteral("select count(*) from tbl_Member_Manage")), 1);
}

// A member another desk deleted after the list was read: 删除 says it is
// gone and takes its row out of the list, with no question about a member
// that is no more.
TEST_P(MemberRecordsTest, AMemberAnotherDeskDeletedIsSaidToBeGoneAndLeavesTheList)
{
    platform::MessageBoxScript boxes;
    CDlgMemmage dlg;
    dlg.OnInitDialog();
    testsupport::ShowFirstPages(dlg);
    Select(dlg.List(), 1);
    // Deleted behind the page's back, after the list was read. The row is still selected, so the
    // page has to look the member up again before it asks anything.
    m_inst.Run(QStringLiteral("delete from tbl_Member_Manage where strMemberNumber='80002'"), {}, m_inst.MemberDb());
    dlg.OnDelete();
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{QStringLiteral("没有该会员的信息")});
    EXPECT_EQ(ListRows(dlg.List()).size(), 1);
    EXPECT_EQ(m_inst.MemberCount(QStringLiteral("select count(*) from tbl_Member_Manage")), 1);
}

// A member whose stored value sits on a bill that is open or on account
// is not deleted: the page names the bills, so they can still give back
// what they do not use. A bill whose header names no member counts by its
// deposit's takings row. Once the bills are settled the member goes.
TEST_P(MemberRecordsTest, AMemberWhoseMoneyIsOnAnUnsettledBillIsNotDeleted)
{
    platform::MessageBoxScript boxes;
    CDlgMemmage dlg;
    dlg.OnInitDialog();
    testsupport::ShowFirstPages(dlg);
    Select(dlg.List(), 1);
    // The key of a list row is the member's id. The number is then read from the database by that
    // id, since the bills name the member by number.
    const int id = int(dlg.List()->Key(1));
    const QString number = m_inst.Text(QStringLiteral("select strMemberNumber from tbl_Member_Manage where nMemberID=?"),
                                       {id}, m_inst.MemberDb());
    const QDateTime taken(QDate(2026, 5, 1), QTime(12, 0, 0));
    // The third argument is the bill's state: 0 is open, 2 is on account and 1 is settled. The
    // stored value is the whole amount of the bill, and the member's number may be left empty.
    const auto bill = [&](const QString& billNo, int state, double stored, const QString& member) {
        m_inst.Run(QStringLiteral("insert into tbl_jz_kdjl (strkdh, dtkdsj, nzdzt, ffkje, fhyk, fkh, dtjzsj, strdlzh, "
                                  "nxtlbIndex) values (?, ?, ?, ?, ?, ?, ?, 'admin', 2)"),
                   {billNo, taken, state, stored, stored, member, taken});
    };
    // Of the four bills three stand in the way: B1 is open, B2 is on account, and B4 is open but
    // names no member. B3 names the member too, but it is settled and so does not count.
    bill(QStringLiteral("B1"), 0, 20, number);
    bill(QStringLiteral("B2"), 2, 30, number);
    bill(QStringLiteral("B3"), 1, 10, number);
    bill(QStringLiteral("B4"), 0, 15, QString());
    // The takings row for B4, with the same 15 of stored value and the same time, names the member
    // that the bill's header leaves out. Without it B4 would not be found and the refusal would
    // list B1 and B2 alone.
    m_inst.Run(QStringLiteral("insert into tbl_jz_skjl (nlxbh, strczlx, ffkje, fxj, fhyk, fkh, fyhk, dtjzsj, nzhindex, "
                              "strdlzh, nxtlbIndex) values (2, '前台收银', 15, 0, 15, ?, 0, ?, 1, 'admin', 2)"),
               {number, taken});
    const int members = m_inst.MemberCount(QStringLiteral("select count(*) from tbl_Member_Manage"));

    dlg.OnDelete();
    // Refused before the question is asked.
    EXPECT_EQ(boxes.Texts(),
              std::vector<QString>{QStringLiteral("该会员的储值卡付款在以下未结账单上，不能删除：B1、B2、B4")});
    EXPECT_EQ(ListRows(dlg.List()).size(), 2);
    EXPECT_EQ(m_inst.MemberCount(QStringLiteral("select count(*) from tbl_Member_Manage")), members);

    // With every bill settled the same click, on the same selected row, gets as far as the
    // question, and the member can go.
    m_inst.Run(QStringLiteral("update tbl_jz_kdjl set nzdzt=1"));
    boxes.Clear();
    boxes.Answer(IDYES);
    dlg.OnDelete();
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{QStringLiteral("是否真的删除该会员！\n储值金额:620.50   积分:40.00   "
                                                                 "剩余次数:0")});
    EXPECT_EQ(m_inst.MemberCount(QStringLiteral("select count(*) from tbl_Member_Manage")), members - 1);
}

// The list was read; then another desk recharged 80002 with 100.00. 删除
// asks on the member as it is at 删除, not on the list's figures; when a
// third recharge lands while the question is open, the member is not
// deleted on the figures asked but asked about again on the new ones, and
// goes only once the cashier has agreed to what it holds then.
TEST_P(MemberRecordsTest, AMemberRechargedElsewhereIsDeletedOnlyOnTheFiguresItHoldsAtTheDelete)
{
    platform::MessageBoxScript boxes;
    CDlgMemmage dlg;
    dlg.OnInitDialog();
    testsupport::ShowFirstPages(dlg);
    Select(dlg.List(), 1);
    ASSERT_TRUE(ListRows(dlg.List()).value(1).startsWith(QStringLiteral("80002|")));

    // Connections of their own for both databases stand for the other workstation. The page's list
    // knows nothing of what is booked over them.
    CADODatabase otherMain;
    CADODatabase otherMember;
    ASSERT_EQ(otherMain.Open(m_inst.MainConnectionString()), 1);
    ASSERT_EQ(otherMember.Open(m_inst.MemberConnectionString()), 1);
    // One recharge of 100.00 in cash by the other desk. A new key is made at each call, because
    // the two calls in this test are two separate postings.
    const auto recharge = [&] {
        members::RechargeInput input;
        input.key = members::NewPostingKey(QStringLiteral("recharge"));
        input.memberNo = QStringLiteral("80002");
        input.amount = input.cash = 100;
        input.desk = {1, QString(), 2, QStringLiteral("示例酒店"), kNow};
        const members::MemberResult result = members::Recharge(otherMain, otherMember, input);
        EXPECT_EQ(result.outcome, members::MemberOutcome::Done) << result.message.toStdString();
    };
    const auto question = [](const char* remain) {
        return QStringLiteral("是否真的删除该会员！\n储值金额:%1   积分:40.00   剩余次数:0").arg(QLatin1String(remain));
    };
    recharge();

    // The first question is answered after one more recharge; the second,
    // on the figures found, is declined.
    int asked = 0;
    // The counter tells the questions apart. The recharge is booked inside the first one, between
    // showing the figures and the answer Yes, the moment at which an agreement can become out of
    // date.
    boxes.SetHandler([&](const platform::RecordedMessageBox&) {
        if (++asked == 1)
            recharge();
        return asked == 1 ? IDYES : IDNO;
    });
    dlg.OnDelete();
    // The first question shows 620.50 + 100 = 720.50, the state at the click and not the 620.50 in
    // the list. The second shows 820.50, after the recharge booked while the first was open.
    EXPECT_EQ(boxes.Texts(), (std::vector<QString>{question("720.50"), question("820.50")}));
    EXPECT_EQ(m_inst.Member(QStringLiteral("80002")), QStringLiteral("820.50|40.00|0.00|0"));
    EXPECT_EQ(ListRows(dlg.List()).size(), 2);

    boxes.Clear();
    // The handler is removed before a plain answer is given, so that the last click is answered
    // with Yes and books no further recharge.
    boxes.SetHandler(nullptr);
    boxes.Answer(IDYES);
    dlg.OnDelete();
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{question("820.50")});
    EXPECT_EQ(m_inst.MemberCount(QStringLiteral("select count(*) from tbl_Member_Manage where strMemberNumber=?"),
                                 {QStringLiteral("80002")}),
              0);
    EXPECT_EQ(ListRows(dlg.List()).size(), 1);
}

// Another desk pays 300.00 for this month's card of 80002 while the 删除
// question is open: 是 deletes nothing, and the question is asked again
// naming the month card; the member goes only once the cashier has agreed
// to that.
TEST_P(MemberRecordsTest, AMonthCardPaidWhileTheQuestionIsOpenIsAskedAboutBeforeTheMemberGoes)
{
    // Start and end at the same moment mean that no month card was bought. The first question must
    // therefore not mention one.
    m_inst.Run(QStringLiteral("update tbl_Member_Manage set Dateyxks=jiarudatetime, Dateyxjs=jiarudatetime "
                              "where strMemberNumber='80002'"),
               {}, m_inst.MemberDb());
    platform::MessageBoxScript boxes;
    CDlgMemmage dlg;
    dlg.OnInitDialog();
    testsupport::ShowFirstPages(dlg);
    Select(dlg.List(), 1);
    ASSERT_TRUE(ListRows(dlg.List()).value(1).startsWith(QStringLiteral("80002|")));

    CADODatabase otherMain;
    CADODatabase otherMember;
    ASSERT_EQ(otherMain.Open(m_inst.MainConnectionString()), 1);
    ASSERT_EQ(otherMember.Open(m_inst.MemberConnectionString()), 1);
    const QString withoutCard = QStringLiteral("是否真的删除该会员！\n储值金额:620.50   积分:40.00   剩余次数:0");
    QString withCard;
    int asked = 0;
    // The month is paid while the first question stands open. The money, points and uses in the
    // text stay the same, so the month card is the single thing that makes the old agreement no
    // longer fit.
    boxes.SetHandler([&](const platform::RecordedMessageBox&) {
        if (++asked == 1) {
            members::MonthTopUpInput input;
            input.key = members::NewPostingKey(QStringLiteral("monthtopup"));
            input.memberNo = QStringLiteral("80002");
            input.choice = members::PaidMonth::ThisMonth;
            input.cash = 300;
            input.desk = m_inst.Desk();
            const members::MemberResult result = members::TopUpMonth(otherMain, otherMember, input);
            EXPECT_EQ(result.outcome, members::MemberOutcome::Done) << members::MemberOutcomeText(result).toStdString();
            // Which month is this month depends on the database's clock. The expected dates are
            // therefore read back from the stored window and not written into the test, and the
            // first ten characters of each are its day.
            const QStringList window = m_inst.Rows(
                QStringLiteral("select Dateyxks, Dateyxjs from tbl_Member_Manage where strMemberNumber='80002'"));
            const QStringList ends = window.value(0).split(u'|');
            withCard = withoutCard
                       + QStringLiteral("   月卡有效日期:%1至%2").arg(ends.value(0).left(10), ends.value(1).left(10));
        }
        return asked == 1 ? IDYES : IDNO;
    });
    dlg.OnDelete();
    EXPECT_EQ(boxes.Texts(), (std::vector<QString>{withoutCard, withCard}));
    EXPECT_EQ(m_inst.MemberCount(QStringLiteral("select count(*) from tbl_Member_Manage where strMemberNumber='80002'")),
              1);
    // The 300.00 taken by the other desk stays booked. Had the Yes been carried out, the money
    // would be there without the member it was paid for.
    EXPECT_EQ(m_inst.MainRows(QStringLiteral("select ffkje from tbl_jz_skjl")), QStringList{QStringLiteral("300.00")});
    EXPECT_EQ(ListRows(dlg.List()).size(), 2);

    boxes.Clear();
    boxes.SetHandler(nullptr);
    boxes.Answer(IDYES);
    dlg.OnDelete();
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{withCard});
    EXPECT_EQ(m_inst.MemberCount(QStringLiteral("select count(*) from tbl_Member_Manage where strMemberNumber='80002'")),
              0);
    EXPECT_EQ(ListRows(dlg.List()).size(), 1);
}

// The member page's delete against a 20.00 stored-value deposit of the same
// member, each on a workstation of its own (a thread with its own
// connections), started together round after round on rounds of their own:
// whichever comes first wins, and no member is ever deleted while its money
// is on a bill. Outcomes only; which one wins a round is the engine's.
TEST_P(MemberRecordsTest, ADeleteAndADepositOfTheSameMemberNeverPassEachOther)
{
    // Four pairs of threads share the rounds: pair 0 takes 0, 4, 8 and so on, pair 1 takes 1, 5,
    // 9. That is 50 rounds for each pair, and eight workstations at work at the same time.
    constexpr int kRounds = 200;
    constexpr int kPairs = 4;
    const QDateTime opened(QDate(2026, 5, 1), QTime(12, 0, 0));
    const auto member = [](int round) { return QStringLiteral("R%1").arg(round, 3, 10, QLatin1Char('0')); };
    const auto bill = [](int round) { return QStringLiteral("DR%1").arg(round, 3, 10, QLatin1Char('0')); };
    // The ids are looked up beforehand, since the delete goes by id and the deposit by number. In
    // the race itself the desks then have nothing to do but their own call.
    std::vector<int> ids(kRounds);
    m_inst.MemberDb()->RunInTransaction([&] {
        for (int round = 0; round < kRounds; ++round) {
            m_inst.Run(QStringLiteral("insert into tbl_Member_Manage (strMemberNumber, strMemberName, fRemainMoney, "
                                      "fIntegral, fxncz, iMemberGradeID) values (?, ?, 100, 0, 0, 1)"),
                       {member(round), member(round)}, m_inst.MemberDb());
        }
    });
    for (int round = 0; round < kRounds; ++round)
        ids[size_t(round)] = m_inst.MemberCount(
            QStringLiteral("select nMemberID from tbl_Member_Manage where strMemberNumber=?"), {member(round)});
    m_inst.Db()->RunInTransaction([&] {
        for (int round = 0; round < kRounds; ++round)
            m_inst.Run(QStringLiteral("insert into tbl_jz_kdjl (strkdh, dtkdsj, nzdzt, ffkje, fhyk, fkh, dtjzsj, "
                                      "strdlzh, nxtlbIndex) values (?, ?, 0, 0, 0, '', ?, 'admin', 2)"),
                       {bill(round), opened, opened}, m_inst.Db());
    });

    // The starting values match no valid end of a round: a round in which a desk did not run keeps
    // Failed or -1 and fails the comparisons below. Each thread writes to its own elements, so the
    // vectors need no lock.
    std::vector<DepositOutcome> deposits(kRounds, DepositOutcome::Failed);
    std::vector<int> deleted(kRounds, -1);
    // What the cashier has agreed to delete: 100 stored, no points and no uses, exactly as the
    // members were inserted. Once the deposit has taken its 20, the member no longer matches these
    // figures.
    const members::MemberHoldings asked{100.0, 0.0, 0};
    std::vector<std::thread> desks;
    // A barrier cannot be moved, and a growing vector moves its elements, so each one is held by a
    // pointer. They are declared in this function and outlive the threads, which are joined before
    // it ends.
    std::vector<std::unique_ptr<std::barrier<>>> starts;
    for (int pair = 0; pair < kPairs; ++pair)
        starts.push_back(std::make_unique<std::barrier<>>(2));
    for (int pair = 0; pair < kPairs; ++pair) {
        std::barrier<>& start = *starts[size_t(pair)];
        // The pair is captured by value, because the loop goes on to the next one while this
        // thread runs. The rest is used by reference and lives until after the join.
        desks.emplace_back([&, pair] {
            CADODatabase main;
            // The variable has the name of the namespace, but members::DeleteMember below still
            // finds the namespace: a name before the two colons is not looked up among variables.
            CADODatabase members;
            const bool open = main.Open(m_inst.MainConnectionString())
                              && members.Open(m_inst.MemberConnectionString());
            for (int round = pair; round < kRounds; round += kPairs) {
                // Both desks of a pair meet here before every round, so the two calls begin as
                // close together as possible. A desk that could not connect still has to arrive,
                // or its partner would wait here forever.
                start.arrive_and_wait();
                if (!open)
                    continue;
                deleted[size_t(round)] =
                    members::DeleteMember(&main, members, ids[size_t(round)], asked).outcome
                            == members::MemberDeleteOutcome::Deleted
                        ? 1
                        : 0;
            }
        });
        desks.emplace_back([&, pair] {
            CADODatabase main;
            CADODatabase members;
            const bool open = main.Open(m_inst.MainConnectionString())
                              && members.Open(m_inst.MemberConnectionString());
            for (int round = pair; round < kRounds; round += kPairs) {
                start.arrive_and_wait();
                if (!open)
                    continue;
                DepositInput input;
                input.key = checkout::NewDepositKey();
                input.billNo = bill(round);
                input.memberNo = member(round);
                input.storedValue = 20;
                input.venueKind = 2;
                input.account = 1;
                input.operatorName = QStringLiteral("admin");
                // The time moves on by one second for each round, so no two deposits carry the
                // same moment.
                input.now = opened.addSecs(round);
                deposits[size_t(round)] = checkout::TakeDeposit(main, &members, input).outcome;
            }
        });
    }
    // After the join no desk is writing any more, and what the threads left in the vectors may be
    // read here.
    for (std::thread& desk : desks)
        desk.join();

    int depositsTaken = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(member(round).toStdString());
        const bool there = m_inst.MemberCount(QStringLiteral("select count(*) from tbl_Member_Manage where "
                                                             "strMemberNumber=?"),
                                              {member(round)})
                           == 1;
        // The bill as one text: 20.00|R007 once the deposit of round 7 was taken, and 0.00| when
        // it was not.
        const QString onBill = m_inst.MainRows(QStringLiteral("select fhyk, fkh from tbl_jz_kdjl where strkdh=?"),
                                               {bill(round)})
                                   .join(QString());
        // Never a member gone with its money on the bill.
        if (!there) {
            EXPECT_EQ(onBill, QStringLiteral("0.00|")) << "deleted with its money on the bill";
        }
        // One of the two wins, and each as it says.
        const bool taken = deposits[size_t(round)] == DepositOutcome::Taken;
        depositsTaken += taken ? 1 : 0;
        // The two results must be opposite: a deposit taken means that the delete did not go
        // through, and the member is there exactly when the deposit won. Both desks succeeding or
        // both failing would break one of the two comparisons.
        EXPECT_EQ(deleted[size_t(round)], taken ? 0 : 1);
        EXPECT_EQ(there, taken);
        if (taken) {
            EXPECT_EQ(onBill, QStringLiteral("20.00|%1").arg(member(round)));
            // The deposit moved 20 from the stored value, 100 - 20 = 80, gave 20 points and took
            // fxncz from 0 to -20.
            EXPECT_EQ(m_inst.Member(member(round)), QStringLiteral("80.00|20.00|-20.00|0"));
        } else {
            EXPECT_EQ(deposits[size_t(round)], DepositOutcome::MemberMissing);
        }
    }
    // No posting is left at nState 0 after the race, and the takings hold one row for each deposit
    // taken. A deposit that lost has thus left nothing behind in either database.
    EXPECT_EQ(m_inst.MemberCount(QStringLiteral("select count(*) from tbl_Member_Posting where nState=0")), 0);
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), depositsTaken);
}

// The member page's delete against a 50.00 recharge of the same member, each
// on a workstation of its own, started together round after round: a
// recharge that loses is told the member is gone, never that the grade has
// no ratio, and one that wins is booked whole. Outcomes only.
TEST_P(MemberRecordsTest, ARechargeThatLosesToADeleteIsToldTheMemberIsGone)
{
    // Here the pairs take 25 rounds each. The numbers begin with Q, and the desks are set up as in
    // the race above, with the recharge in place of the deposit.
    constexpr int kRounds = 100;
    constexpr int kPairs = 4;
    const QDateTime now(QDate(2026, 5, 1), QTime(12, 0, 0));
    const auto member = [](int round) { return QStringLiteral("Q%1").arg(round, 3, 10, QLatin1Char('0')); };
    std::vector<int> ids(kRounds);
    m_inst.MemberDb()->RunInTransaction([&] {
        for (int round = 0; round < kRounds; ++round)
            m_inst.Run(QStringLiteral("insert into tbl_Member_Manage (strMemberNumber, strMemberName, fRemainMoney, "
                                      "fIntegral, fxncz, iMemberGradeID) values (?, ?, 100, 0, 0, 1)"),
                       {member(round), member(round)}, m_inst.MemberDb());
    });
    for (int round = 0; round < kRounds; ++round)
        ids[size_t(round)] = m_inst.MemberCount(
            QStringLiteral("select nMemberID from tbl_Member_Manage where strMemberNumber=?"), {member(round)});

    std::vector<members::MemberOutcome> recharges(kRounds, members::MemberOutcome::Failed);
    std::vector<int> deleted(kRounds, -1);
    // The delete is agreed on 100 stored. A recharge that comes first makes it 150, so the delete
    // then finds figures other than these.
    const members::MemberHoldings asked{100.0, 0.0, 0};
    std::vector<std::thread> desks;
    std::vector<std::unique_ptr<std::barrier<>>> starts;
    for (int pair = 0; pair < kPairs; ++pair)
        starts.push_back(std::make_unique<std::barrier<>>(2));
    for (int pair = 0; pair < kPairs; ++pair) {
        std::barrier<>& start = *starts[size_t(pair)];
        desks.emplace_back([&, pair] {
            CADODatabase main;
            CADODatabase members;
            const bool open = main.Open(m_inst.MainConnectionString())
                              && members.Open(m_inst.MemberConnectionString());
            for (int round = pair; round < kRounds; round += kPairs) {
                start.arrive_and_wait();
                if (!open)
                    continue;
                deleted[size_t(round)] =
                    members::DeleteMember(&main, members, ids[size_t(round)], asked).outcome
                            == members::MemberDeleteOutcome::Deleted
                        ? 1
                        : 0;
            }
        });
        desks.emplace_back([&, pair] {
            CADODatabase main;
            CADODatabase members;
            const bool open = main.Open(m_inst.MainConnectionString())
                              && members.Open(m_inst.MemberConnectionString());
            // Both desks of a pair step through the same rounds in the same order. The barrier
            // does not know rounds, so a different step on one side would set different members
            // against each other.
            for (int round = pair; round < kRounds; round += kPairs) {
                start.arrive_and_wait();
                if (!open)
                    continue;
                members::RechargeInput input;
                input.key = members::NewPostingKey(QStringLiteral("recharge"));
                input.memberNo = member(round);
                input.amount = input.cash = 50;
                input.desk = {1, QStringLiteral("admin"), 2, QStringLiteral("示例酒店"), now.addSecs(round)};
                recharges[size_t(round)] = members::Recharge(main, members, input).outcome;
            }
        });
    }
    for (std::thread& desk : desks)
        desk.join();

    int recharged = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(member(round).toStdString());
        const members::MemberOutcome outcome = recharges[size_t(round)];
        // Two ends are allowed for the recharge, booked or told that the member is missing.
        // Another outcome, such as one about the grade, fails here.
        EXPECT_TRUE(outcome == members::MemberOutcome::Done || outcome == members::MemberOutcome::MemberMissing)
            << int(outcome);
        recharged += outcome == members::MemberOutcome::Done ? 1 : 0;
        // Told gone, it lost to the delete; a delete refused met the
        // recharge still running, which then went through.
        if (outcome == members::MemberOutcome::MemberMissing) {
            EXPECT_EQ(deleted[size_t(round)], 1);
        }
        if (deleted[size_t(round)] != 1) {
            EXPECT_EQ(outcome, members::MemberOutcome::Done);
        }
    }
    // As many takings rows as recharges reported as done, and no posting left at nState 0: what
    // the desk was told agrees with what was booked.
    EXPECT_EQ(m_inst.MemberCount(QStringLiteral("select count(*) from tbl_Member_Posting where nState=0")), 0);
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), recharged);
}

// The same race at its narrowest: another workstation deletes 80002 just
// after the recharge read the member. The recharge is told the member is
// gone and books nothing.
TEST_P(MemberRecordsTest, ARechargeWhoseMemberIsDeletedAsItIsCheckedIsToldTheMemberIsGone)
{
    CADODatabase otherMain;
    CADODatabase otherMember;
    ASSERT_EQ(otherMain.Open(m_inst.MainConnectionString()), 1);
    ASSERT_EQ(otherMember.Open(m_inst.MemberConnectionString()), 1);
    const int id = m_inst.MemberCount(QStringLiteral("select nMemberID from tbl_Member_Manage where strMemberNumber=?"),
                                      {QStringLiteral("80002")});
    // The delete is made on the figures the member really holds, read just before. With other
    // figures it would not go through and the recharge would meet no missing member.
    members::MemberHoldings held;
    ASSERT_TRUE(members::ReadMemberHoldings(otherMember, id, held));
    // The observer is told of statements from other threads too. The id keeps it to those of this
    // thread, on which the recharge runs.
    const std::thread::id desk = std::this_thread::get_id();
    bool read = false;
    bool deleted = false;
    tablor::StatementObserver previous = tablor::SetStatementObserver([&](const QString& sql, const QVariantList&) {
        if (deleted || std::this_thread::get_id() != desk)
            return;
        if (!read) {
            // The statements up to and including the member's read are let pass. The next one on
            // this thread sets off the delete, so it falls between that read and whatever the
            // recharge asks next.
            read = sql.startsWith(QLatin1String("select * from tbl_Member_Manage where strMemberNumber=?"));
            return;
        }
        // Set before the delete is called, because the delete runs statements on the same thread
        // and so comes back into this observer. Set afterwards, it would start the delete again
        // from inside itself.
        deleted = true;
        const members::MemberDeleteResult gone = members::DeleteMember(&otherMain, otherMember, id, held);
        EXPECT_EQ(gone.outcome, members::MemberDeleteOutcome::Deleted) << gone.text.toStdString();
    });
    members::RechargeInput input;
    input.key = members::NewPostingKey(QStringLiteral("recharge"));
    input.memberNo = QStringLiteral("80002");
    input.amount = input.cash = 50;
    input.desk = {1, QStringLiteral("admin"), 2, QStringLiteral("示例酒店"), kNow};
    const members::MemberResult result = members::Recharge(*m_inst.Db(), *m_inst.MemberDb(), input);
    // The observer refers to locals of this test, so the previous one is put back as soon as the
    // recharge has returned.
    tablor::SetStatementObserver(std::move(previous));
    // Shows that the delete really took place in the middle of the recharge. If the text of the
    // read changed, the observer would not fire and the test would otherwise be about an ordinary
    // recharge.
    EXPECT_TRUE(deleted);
    EXPECT_EQ(result.outcome, members::MemberOutcome::MemberMissing);
    EXPECT_EQ(members::MemberOutcomeText(result), QStringLiteral("没有该会员的信息"));
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), 0);
    EXPECT_EQ(m_inst.MemberCount(QStringLiteral("select count(*) from tbl_Member_Posting where nState=0")), 0);
}

// A bill names its member's number whole, so a number longer than a
// bill's member column is refused where it is entered, typed or read from a
// card: it is saved whole or not at all, and nothing is written. An older
// member's longer number is kept as it is, but no number is changed into
// one, and the bills holding its money are found by what they kept of it.
TEST_P(MemberRecordsTest, ANumberLongerThanABillCanNameIsRefusedAtEntry)
{
    // The two numbers sit on either side of the limit: 50 single bytes just fit, while 25
    // characters of two bytes and one of a single byte make 51. The second is just 26 characters
    // long, so a limit counted in characters would let it through.
    const QString fifty(50, QLatin1Char('7'));
    const QString longer = QString(25, QChar(0x4F1A)) + QLatin1Char('1'); // "会" x 25: 51 GBK bytes
    const QString count = QStringLiteral("select count(*) from tbl_Member_Manage");
    const int members = m_inst.MemberCount(count);
    platform::MessageBoxScript boxes;
    CDlgMemmage dlg;
    dlg.OnInitDialog();
    testsupport::ShowFirstPages(dlg);
    dlg.OnAdd();
    ASSERT_EQ(platform::GbkLength(longer), 51);
    Edit(dlg, 1014)->setText(longer);
    Edit(dlg, 1023)->setText(QStringLiteral("王五"));
    dlg.OnSave();
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{QStringLiteral("会员编号不能超过50个字节，请重新填写！")});
    EXPECT_TRUE(dlg.m_bEditing);
    EXPECT_EQ(m_inst.MemberCount(count), members);

    boxes.Clear();
    // The form is still open after the refusal, and the number is put right in it. Exactly 50
    // bytes are accepted.
    Edit(dlg, 1014)->setText(fifty);
    dlg.OnSave();
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts().front().toStdString();
    EXPECT_EQ(m_inst.MemberCount(QStringLiteral("select count(*) from tbl_Member_Manage where strMemberNumber=?"),
                                 {fifty}),
              1);

    // Written past the form, this stands for a member who had such a number before the limit was
    // there.
    m_inst.Run(QStringLiteral("update tbl_Member_Manage set strMemberNumber=? where strMemberNumber='80002'"), {longer},
               m_inst.MemberDb());
    const int id = m_inst.MemberCount(QStringLiteral("select nMemberID from tbl_Member_Manage where strMemberNumber=?"),
                                      {longer});
    members::MemberForm form;
    ASSERT_TRUE(members::ReadMemberForm(*m_inst.MemberDb(), id, form));
    form.phone = QStringLiteral("88886666");
    // The form is saved with its number as it was read, 51 bytes long, and only the phone changed.
    // The length is thus held against a number that changes, or an older member could not be
    // edited at all.
    EXPECT_EQ(members::SaveMember(*m_inst.MemberDb(), form, kNow, {}).outcome, members::MemberOutcome::Done);
    form.number = longer + QLatin1Char('2');
    EXPECT_EQ(members::SaveMember(*m_inst.MemberDb(), form, kNow, {}).outcome, members::MemberOutcome::NumberTooLong);
    // The refused save left the older number in place, and the phone from the save before it is
    // still there.
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select strMemberNumber, strLinkPhone from tbl_Member_Manage where "
                                         "nMemberID=?"),
                          {id}),
              QStringList{longer + QStringLiteral("|88886666")});
    // A bill keeps what its column holds of such a number: the member is not
    // deleted while that bill holds stored value.
    m_inst.Run(QStringLiteral("insert into tbl_jz_kdjl (strkdh, dtkdsj, nzdzt, ffkje, fhyk, fkh, dtjzsj, strdlzh, "
                              "nxtlbIndex) values ('L1', ?, 0, 20, 20, ?, ?, 'admin', 2)"),
               {kNow, longer, kNow});
    // The bill is found although its column cannot hold the whole number. The figures handed over
    // are defaults and not what the member holds, yet the answer is about the bill.
    const members::MemberDeleteResult refused = members::DeleteMember(m_inst.Db(), *m_inst.MemberDb(), id, {});
    EXPECT_EQ(refused.outcome, members::MemberDeleteOutcome::Refused);
    EXPECT_EQ(refused.text, QStringLiteral("该会员的储值卡付款在以下未结账单上，不能删除：L1"));
}

TEST_P(MemberRecordsTest, ThePhotoIsStoredAsItsFileAndShownAgain)
{
    const QString path = m_inst.Folder() + QStringLiteral("/photo.bmp");
    QImage image(24, 32, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(path, "BMP"));
    // The expected photo is the file's own bytes. Comparing decoded pictures would not notice if
    // the photo were stored in another format.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();

    platform::MessageBoxScript boxes;
    platform::ModalScript modals;
    // The file chooser is answered by the script: it is given the path and reported as confirmed,
    // so no window waits for a user.
    modals.On<CMyFileDialogEx>([&path](CMyFileDialogEx& chooser) {
        chooser.selectFile(path);
        return IDOK;
    });
    CDlgMemmage dlg;
    dlg.OnInitDialog();
    testsupport::ShowFirstPages(dlg);
    Select(dlg.List(), 0);
    dlg.OnEdit();
    dlg.OnUpload();
    dlg.OnSave();
    testsupport::ShowFirstPages(dlg);
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts().front().toStdString();
    members::MemberForm form;
    // The id 1 belongs to row 0 of the list, the member edited above.
    ASSERT_TRUE(members::ReadMemberForm(*m_inst.MemberDb(), 1, form));
    EXPECT_EQ(form.photo, bytes);

    // Saved again without an upload, the photo stays.
    Select(dlg.List(), 0);
    dlg.OnEdit();
    // Editing loads the stored photo into the form. The save writes it back from there, so an
    // empty photo at this point would wipe the stored one.
    EXPECT_EQ(dlg.m_photo, bytes);
    dlg.OnSave();
    testsupport::ShowFirstPages(dlg);
    ASSERT_TRUE(members::ReadMemberForm(*m_inst.MemberDb(), 1, form));
    EXPECT_EQ(form.photo, bytes);
}

// The grades page from listing to deleting. Its columns are the name, the first recharge, the
// discount, the recharge ratio and a yes or no for the check box 1231.
TEST_P(MemberRecordsTest, GradesAreListedAddedUpdatedAndDeleted)
{
    platform::MessageBoxScript boxes;
    CDlghyjb dlg;
    dlg.OnInitDialog();
    testsupport::AwaitOpeningReads(&dlg);
    EXPECT_EQ(ListRows(dlg.List()), (QStringList{"金卡|1000.00|0.90|1.00|否", "银卡|500.00|0.95|1.00|否"}));
    dlg.OnAdd();
    // Saved with nothing filled in, the name is what is asked for. The form stays open, and the
    // values below are typed into it without another click on add.
    dlg.OnSave();
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{QStringLiteral("请输入名称")});
    boxes.Clear();
    Edit(dlg, 1094)->setText(QStringLiteral("钻石卡"));
    Edit(dlg, 1095)->setText(QStringLiteral("2000"));
    Edit(dlg, 1096)->setText(QStringLiteral("0.8"));
    Edit(dlg, 1097)->setText(QStringLiteral("1.25"));
    dlg.findChild<QCheckBox*>(QStringLiteral("1231"))->setChecked(true);
    dlg.OnSave();
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts().front().toStdString();
    EXPECT_EQ(ListRows(dlg.List()).back(), QStringLiteral("钻石卡|2000.00|0.80|1.25|是"));
    // The new grade gets the id 3 after the two sample grades. The check box shows as 是 in the
    // list and is stored as 1.
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select strMemberGradeName,fChuzhijine,fDiscount,fzheduibili,nQbzk "
                                         "from tbl_MemberGrade_Manage where nMemberGradeID=3")),
              QStringList{"钻石卡|2000.00|0.80|1.25|1"});

    // A discount above 1 and a negative ratio are refused.
    Select(dlg.List(), 2);
    dlg.OnEdit();
    Edit(dlg, 1096)->setText(QStringLiteral("1.5"));
    dlg.OnSave();
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{QStringLiteral("请输入一个介于0和1之间的数字。")});
    boxes.Clear();
    // The discount is put right first, so that the next save is refused for the ratio alone: -1
    // lies outside its range of 0 to 100, as 1.5 lay outside the discount's 0 to 1.
    Edit(dlg, 1096)->setText(QStringLiteral("0.85"));
    Edit(dlg, 1097)->setText(QStringLiteral("-1"));
    dlg.OnSave();
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{QStringLiteral("请输入一个介于0和100之间的数字。")});
    dlg.OnAbandon();

    boxes.Clear();
    // Clearing the selection leaves the current item where it was. The page has to go by the
    // selection, or it would edit a grade that does not look chosen.
    dlg.List()->clearSelection();
    dlg.OnEdit();
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{QStringLiteral("请选择需要更新的项")});
    boxes.Answer(IDYES);
    Select(dlg.List(), 2);
    dlg.OnDelete();
    EXPECT_EQ(ListRows(dlg.List()).size(), 2);
    EXPECT_EQ(m_inst.MemberCount(QStringLiteral("select count(*) from tbl_MemberGrade_Manage")), 2);
}

// ---- Authentication --------------------------------------------------------------

struct AuthCase {
    // Ends up in the name of the test, after the engine's, so it may hold letters and digits but
    // no spaces.
    const char* name;
    // Typed into the dialog as it stands. An empty number also decides which message is expected,
    // as it is asked for before anything is checked.
    const char* number;
    const char* password;
    bool accepted;
};

// GoogleTest finds this function by its name and the type of its argument, and prints the case's
// name in messages instead of the raw bytes of the struct.
void PrintTo(const AuthCase& c, std::ostream* out)
{
    *out << c.name;
}

// There is no SetUp here: the test makes its own installation, and the fixture just carries the
// engine and the case.
class AuthenticationTest : public ::testing::TestWithParam<std::tuple<Engine, AuthCase>> {};

TEST_P(AuthenticationTest, NumberAndPasswordTogether)
{
    const auto& [engine, c] = GetParam();
    MemberInstallation inst;
    if (!inst.Make(engine))
        GTEST_SKIP() << "no database for this engine";
    // 80002 has no password.
    inst.Run(QStringLiteral("update tbl_Member_Manage set strMemberPassword='' where strMemberNumber='80002'"), {},
             inst.MemberDb());
    platform::MessageBoxScript boxes;
    CDlgHyjzsr dlg;
    Edit(dlg, 1102)->setText(QString::fromUtf8(c.number));
    Edit(dlg, 1028)->setText(QString::fromUtf8(c.password));
    dlg.OnOK();
    // The expected result is compared in both directions, so the same test serves the accepted and
    // the refused cases.
    EXPECT_EQ(dlg.result() == QDialog::Accepted, c.accepted);
    if (c.accepted) {
        EXPECT_TRUE(boxes.Boxes().empty());
        EXPECT_EQ(dlg.m_strCardNo, QString::fromUtf8(c.number));
    } else {
        // An unknown number and a wrong password give the same text, which does not tell which of
        // the two was wrong. Just an empty number has a message of its own.
        EXPECT_EQ(boxes.Texts(), std::vector<QString>{QString::fromUtf8(*c.number ? "认证信息不正确" : "请输入卡号")});
    }
}

// Eleven cases run on each engine. A member without a password is accepted with an empty one and
// refused with another, and SQL text typed in either field is compared like other text.
INSTANTIATE_TEST_SUITE_P(
    Cases, AuthenticationTest,
    ::testing::Combine(
        ::testing::ValuesIn(testsupport::AllEngines()),
        ::testing::Values(AuthCase{"RightPassword", "80001", "123456", true},
                          AuthCase{"WrongPassword", "80001", "12345", false},
                          AuthCase{"EmptyPasswordForAMemberWithOne", "80001", "", false},
                          AuthCase{"NoPasswordStoredAcceptsOnlyEmpty", "80002", "", true},
                          AuthCase{"NoPasswordStoredRefusesAnother", "80002", "123456", false},
                          AuthCase{"UnknownNumber", "99999", "123456", false},
                          AuthCase{"EmptyNumber", "", "123456", false},
                          AuthCase{"InjectedIntoThePassword", "80001", "' or '1'='1", false},
                          AuthCase{"InjectedIntoTheNumber", "' or '1'='1", "' or '1'='1", false},
                          AuthCase{"InjectedCommentIntoTheNumber", "80001'--", "", false},
                          AuthCase{"TheStoredHashTypedAsThePassword", "80001", "$argon2id$", false})),
    [](const auto& info) {
        return testsupport::EngineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
    });

TEST(AuthenticationHashTest, TheStoredHashItselfDoesNotAuthenticate)
{
    MemberInstallation inst;
    ASSERT_TRUE(inst.Make(Engine::SQLite));
    CADORecordset rs(inst.MemberDb());
    ASSERT_TRUE(rs.Open(QStringLiteral("select strMemberPassword from tbl_Member_Manage where strMemberNumber='80001'"))
                && !rs.IsEOF());
    // The hash is taken from the table as it is stored. The case above types just the beginning of
    // such a text, while here it is typed whole.
    const QString hash = rs.FieldString(0);
    EXPECT_FALSE(CDlgHyjzsr::Authenticate(QStringLiteral("80001"), hash));
    // The same number with its real password is accepted, so the refusal before it comes from the
    // hash and not from the member.
    EXPECT_TRUE(CDlgHyjzsr::Authenticate(QStringLiteral("80001"), QStringLiteral("123456")));
}

// The card-number entry passes on exactly what was typed and checks nothing.
TEST(CardNumberEntryTest, GivesTheNumberAsTypedOnlyOnConfirm)
{
    platform::MessageBoxScript boxes;
    const struct {
        const char* name;
        const char* typed;
        bool confirm;
        const char* cardNo; // after the dialog
    } cases[] = {
        {"confirmed", "80001", true, "80001"},
        {"spacesKept", " 80001 ", true, " 80001 "},
        {"emptyConfirmed", "", true, ""},
        {"quoteIsText", "8'01", true, "8'01"},
        {"cancelled", "80001", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new dialog for each case, so that neither the text nor the result of the one before
        // carries over.
        CDlgHySrkh dlg;
        EXPECT_EQ(dlg.objectName(), QStringLiteral("312"));
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("输入卡号"));
        Edit(dlg, 1102)->setText(QString::fromUtf8(c.typed));
        if (c.confirm)
            dlg.OnOK();
        else
            dlg.OnCancel();
        EXPECT_EQ(dlg.result(), c.confirm ? int(QDialog::Accepted) : int(QDialog::Rejected));
        // On cancel the number stays empty although one was typed, so a caller that reads it
        // without looking at the result gets no card number.
        EXPECT_EQ(dlg.m_strCardNo, QString::fromUtf8(c.cardNo));
    }
    // The number is held to the column's 100 GBK bytes where it is typed.
    CDlgHySrkh dlg;
    // 120 digits are one byte each, and the field keeps the first 100. The dialog can then be
    // confirmed and says nothing about the rest.
    Edit(dlg, 1102)->setText(QString(120, QLatin1Char('8')));
    dlg.OnOK();
    EXPECT_EQ(dlg.m_strCardNo.size(), 100);
    EXPECT_TRUE(boxes.Boxes().empty());
}

// Every TEST_P of MemberRecordsTest above runs once on each engine that AllEngines gives.
INSTANTIATE_TEST_SUITE_P(Engines, MemberRecordsTest, ::testing::ValuesIn(testsupport::AllEngines()), Name);

// ---- The month card in the 删除 question -------------------------------------

// A month-card window of 80002 as it is stored, from the member database's
// time `now`; null ends store NULL.
struct HeldCardCase {
    const char* name;
    // A function of the time and not a fixed pair of dates, because the cases are measured from
    // the database's clock, which is known once the test runs.
    std::function<std::pair<QDateTime, QDateTime>(const QDateTime& now)> window;
    bool held;              // named by the question
    bool needsAFixedClock;  // its edge is the server's very second
};

void PrintTo(const HeldCardCase& c, std::ostream* out)
{
    *out << c.name;
}

// The start of the given day. A month window's end is such a moment: the midnight after its last
// day.
QDateTime Midnight(const QDate& day)
{
    return QDateTime(day, QTime(0, 0, 0));
}

// Goes back to the first of the month before counting, so that no month is too short for the day:
// from 31 January one month on is 1 February, and one month back is 1 December of the year before.
QDateTime FirstOfMonth(const QDate& day, int monthsOn)
{
    return Midnight(QDate(day.year(), day.month(), 1).addMonths(monthsOn));
}

// Taking 15 May at noon as now: an end on 14 May or on 15 May at midnight is over, while 16 May at
// midnight still counts. An end at exactly noon counts as held. A window from 1 June to 1 July is
// named too, although it has not begun.
const HeldCardCase kHeldCardCases[] = {
    {"noCardAWindowOfOneInstant",
     [](const QDateTime& now) { return std::pair{now.addDays(-40), now.addDays(-40)}; }, false, false},
    {"neverWrittenColumns", [](const QDateTime&) { return std::pair{QDateTime(), QDateTime()}; }, false, false},
    {"endedAtTheStartOfYesterday",
     [](const QDateTime& now) { return std::pair{FirstOfMonth(now.date(), -2), Midnight(now.date().addDays(-1))}; },
     false, false},
    {"endedAtTheStartOfToday",
     [](const QDateTime& now) { return std::pair{FirstOfMonth(now.date(), -1), Midnight(now.date())}; }, false, false},
    {"endsAtThisVerySecond", [](const QDateTime& now) { return std::pair{FirstOfMonth(now.date(), -1), now}; }, true,
     true},
    {"todayIsItsLastDay",
     [](const QDateTime& now) { return std::pair{FirstOfMonth(now.date(), 0), Midnight(now.date().addDays(1))}; },
     true, false},
    {"thisMonthPaid",
     [](const QDateTime& now) { return std::pair{FirstOfMonth(now.date(), 0), FirstOfMonth(now.date(), 1)}; }, true,
     false},
    {"nextMonthPaidAhead",
     [](const QDateTime& now) { return std::pair{FirstOfMonth(now.date(), 1), FirstOfMonth(now.date(), 2)}; }, true,
     false},
};

class HeldCardTest : public ::testing::TestWithParam<std::tuple<Engine, HeldCardCase>> {
protected:
    void SetUp() override
    {
        // The case needs the question to be asked in the same second as the time was read. On a
        // clock that runs, the second would have passed and the card would be over.
        if (std::get<1>(GetParam()).needsAFixedClock && std::get<0>(GetParam()) != Engine::SQLite)
            GTEST_SKIP() << "only the SQLite server clock is fixed";
        if (!m_inst.Make(std::get<0>(GetParam())))
            GTEST_SKIP() << "no database for this engine";
    }
    MemberInstallation m_inst;
};

// 删除 names a month card while the member holds one at the member
// database's time: up to its end, a month paid ahead included; one ended
// (at midnight today or before) or never bought is not named. 是 deletes
// the member on those figures.
TEST_P(HeldCardTest, TheDeleteQuestionNamesAMonthCardHeldAtTheServersTime)
{
    const HeldCardCase& c = std::get<1>(GetParam());
    QDateTime now;
    // The time comes from the member database, the clock by which the page judges the card. The
    // workstation's own clock may show another time or even another day.
    g_memberGlobal.GetServerDate(now);
    ASSERT_TRUE(now.isValid());
    const auto [from, to] = c.window(now);
    // An invalid date becomes a null that still carries the type date and time, so the column is
    // written as NULL. Such a member is treated as one without a card.
    const auto stored = [](const QDateTime& moment) {
        return moment.isValid() ? QVariant(moment) : QVariant(QMetaType(QMetaType::QDateTime));
    };
    m_inst.Run(QStringLiteral("update tbl_Member_Manage set Dateyxks=?, Dateyxjs=? where strMemberNumber='80002'"),
               {stored(from), stored(to)}, m_inst.MemberDb());
    QString expected = QStringLiteral("是否真的删除该会员！\n储值金额:620.50   积分:40.00   剩余次数:0");
    // The text is built from the same two moments that were stored, so the question must name
    // exactly this window. In the other cases the sentence ends with the uses.
    if (c.held)
        expected += QStringLiteral("   月卡有效日期:") + members::WindowText(from, to);

    platform::MessageBoxScript boxes;
    CDlgMemmage dlg;
    dlg.OnInitDialog();
    testsupport::ShowFirstPages(dlg);
    Select(dlg.List(), 1);
    boxes.Answer(IDYES);
    dlg.OnDelete();
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{expected});
    EXPECT_EQ(m_inst.MemberCount(QStringLiteral("select count(*) from tbl_Member_Manage where strMemberNumber='80002'")),
              0);
}

INSTANTIATE_TEST_SUITE_P(Windows, HeldCardTest,
                         ::testing::Combine(::testing::ValuesIn(testsupport::AllEngines()),
                                            ::testing::ValuesIn(kHeldCardCases)),
                         [](const auto& info) {
                             return testsupport::EngineName(std::get<0>(info.param)) + "_"
                                    + std::get<1>(info.param).name;
                         });

// ---- An open 会员管理 asks about its account at 删除 ----------------------------

// What happens to the desk's account (a clerk holding every right) around 删除.
struct DeskAccountCase {
    // Becomes the second half of the test's name, after the engine.
    const char* name;
    // Before 删除 is clicked.
    std::function<void(MemberInstallation& inst, int clerk)> before;
    // While the question is open (none: nothing then).
    std::function<void(MemberInstallation& inst, int clerk)> whileAsked;
    // The boxes after the question's text; "question" stands for it.
    std::vector<QString> told;
};

void PrintTo(const DeskAccountCase& c, std::ostream* out)
{
    *out << c.name;
}

// The account's row goes from the main database, while the page already open keeps running under
// it.
void RemoveAccount(MemberInstallation& inst, int clerk)
{
    inst.Run(QStringLiteral("delete from tbl_system_zhm where nzhindex=?"), {clerk});
}

// The rights are a row of 100 digits, one for each right. 17 ones, a zero and 82 ones take away
// the 18th alone, so a refusal cannot come from another missing right.
void TakeRight18(MemberInstallation& inst, int clerk)
{
    inst.Run(QStringLiteral("update tbl_system_zhm set strqx=? where nzhindex=?"),
             {QString(17, QLatin1Char('1')) + QLatin1Char('0') + QString(82, QLatin1Char('1')), clerk});
}

// Stands in the table for the question, whose full text the test knows. It has to be defined
// before the table, since the objects of one source file are initialized from top to bottom.
const QString kQuestion = QStringLiteral("question");

// Taken before the click, the account or the right leads to a refusal without a question. Taken
// while the question is open, the Yes is followed by the refusal. An empty function means that
// nothing happens at that moment.
const DeskAccountCase kDeskAccountCases[] = {
    {"removedBeforeTheClick", RemoveAccount, nullptr, {CGlobal::OperatorGoneText()}},
    {"right18TakenBeforeTheClick", TakeRight18, nullptr, {CGlobal::NoRightText()}},
    {"removedWhileTheQuestionIsOpen", nullptr, RemoveAccount, {kQuestion, CGlobal::OperatorGoneText()}},
    {"right18TakenWhileTheQuestionIsOpen", nullptr, TakeRight18, {kQuestion, CGlobal::NoRightText()}},
    {"theAccountsReadFails",
     [](MemberInstallation&, int) {
         // The count starts again here, right before the click, so that statement 1 is the first
         // one the delete runs: the read of the account.
         tablor::testing::ClearFaults();
         tablor::testing::FailStatement(1);
     },
     nullptr, {QStringLiteral("Injected fault: statement 1 failed.")}},
};

class DeskAccountTest : public ::testing::TestWithParam<std::tuple<Engine, DeskAccountCase>> {
protected:
    void SetUp() override
    {
        if (!m_inst.Make(std::get<0>(GetParam())))
            GTEST_SKIP() << "no database for this engine";
        // The clerk starts with all 100 rights, so the page opens as usual and what the case takes
        // away is the one difference.
        m_inst.Run(QStringLiteral("insert into tbl_system_zhm (strdlzh,strdlkl,strName,strqx) values ('clerk','','',?)"),
                   {QString(100, QLatin1Char('1'))});
        m_clerk = m_inst.Count(QStringLiteral("select nzhindex from tbl_system_zhm where strdlzh='clerk'"));
        // The account the desk works under is held in the global object, not handed to the dialog.
        // From here on the page asks about this clerk.
        g_mainGlobal.m_nzhindex = m_clerk;
    }
    // Also clears the faults when an ASSERT ends the test early, so that no fault set here is met
    // by the next test.
    void TearDown() override { tablor::testing::ClearFaults(); }

    MemberInstallation m_inst;
    int m_clerk = 0;
};

// A 会员管理 opened while the desk's account held right 18 deletes no
// member once the account is removed or has lost the right, before the
// question or while it is open, as a page opened then would not open; an
// account that cannot be read refuses too, told as the read failed. The
// member holding 620.50 stays.
TEST_P(DeskAccountTest, AnOpenPageDeletesNoMemberForAnAccountGoneOrWithoutTheRight)
{
    const DeskAccountCase& c = std::get<1>(GetParam());
    platform::MessageBoxScript boxes;
    CDlgMemmage dlg;
    dlg.OnInitDialog();
    testsupport::ShowFirstPages(dlg);
    Select(dlg.List(), 1);
    ASSERT_TRUE(ListRows(dlg.List()).value(1).startsWith(QStringLiteral("80002|")));
    // The list's read has ended: the account's read is the next statement.
    ASSERT_TRUE(dlg.Pager()->WaitForRead(10000));
    const QString question = QStringLiteral("是否真的删除该会员！\n储值金额:620.50   积分:40.00   剩余次数:0");
    // The account is changed from inside the question, before its Yes is returned. The text is
    // compared first, so the refusal shown afterwards does not set the change off a second time.
    boxes.SetHandler([&](const platform::RecordedMessageBox& box) {
        if (box.text == question && c.whileAsked)
            c.whileAsked(m_inst, m_clerk);
        return IDYES;
    });
    if (c.before)
        c.before(m_inst, m_clerk);
    dlg.OnDelete();
    // Cleared before the results are read, since the checks below run statements of their own on
    // the same databases.
    tablor::testing::ClearFaults();
    std::vector<QString> told = c.told;
    std::replace(told.begin(), told.end(), kQuestion, question);
    EXPECT_EQ(boxes.Texts(), told);
    EXPECT_EQ(m_inst.Member(QStringLiteral("80002")), QStringLiteral("620.50|40.00|0.00|0"));
    // Both the member and its row stay. The list, too, must not behave as if the delete had gone
    // through.
    EXPECT_EQ(ListRows(dlg.List()).size(), 2);
}

INSTANTIATE_TEST_SUITE_P(Accounts, DeskAccountTest,
                         ::testing::Combine(::testing::ValuesIn(testsupport::AllEngines()),
                                            ::testing::ValuesIn(kDeskAccountCases)),
                         [](const auto& info) {
                             return testsupport::EngineName(std::get<0>(info.param)) + "_"
                                    + std::get<1>(info.param).name;
                         });

} // namespace
