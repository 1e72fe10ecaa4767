// Accounts and rights on both engines: unique logins that cannot be
// imitated, passwords only ever set as hashes, account 1 changed only by
// itself (every refusal logged), rights that the granter does not hold kept
// as they were, rights texts covering all 92 rights, 用户管理 read again at
// every change, and no account taking over one that holds a right it
// lacks, on every path.

#include "../BackOfficeFixture.h"

#include <system/DlgSystemQxset.h>
#include <system/DlgYhgl.h>
#include <system/UserAccounts.h>

#include <Tablor/AdoError.h>
#include <Varnik/LoginName.h>

#include <platform/ModalRunner.h>
#include <platform/PasswordHash.h>

#include <QLineEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using backoffice::AddAccount;
using backoffice::Column;
using backoffice::RightsText;

// Checks the functions that add, change, delete and grant rights to accounts, and the users page
// and rights dialog above them, on each engine that AllEngines gives. A test makes accounts with
// chosen rights, lets one act on another, and compares the outcome, the stored login, hash and
// rights, and the newest log row. The functions are told the actor's number; the pages take it
// from g_mainGlobal.m_nzhindex, which has to be set before they act. AddAccount with three texts
// prepares an account, while the one that starts with the database is under test.
class UserAccountsTest : public ::testing::TestWithParam<testsupport::Engine> {
protected:
    void SetUp() override
    {
        // The engine is chosen by the parameter, so a missing one skips its own runs and leaves
        // the others.
        if (!m_office.Available())
            GTEST_SKIP();
    }
    CADODatabase& Db() { return *g_mainGlobal.GetConnection(); }
    QString StoredPassword(int account)
    {
        const QStringList values = Column(QStringLiteral("select strdlkl from tbl_system_zhm where nzhindex=?"), {account});
        // An account that is gone gives an empty text instead of an index past the end.
        return values.isEmpty() ? QString() : values[0];
    }

    // The account and text of the newest log row.
    QStringList LastLog()
    {
        CADORecordset rs(&Db());
        // The highest nrzsy is taken as the newest row. Both fields come back as text, so the
        // tests compare the account through QString::number. A failed query and an empty log both
        // give an empty list, which matches no expected pair.
        if (!rs.Open(QStringLiteral("select nzhindex,strsj from tbl_system_logm order by nrzsy desc limit 1")) || rs.IsEOF())
            return {};
        return {rs.FieldString(QStringLiteral("nzhindex")), rs.FieldString(QStringLiteral("strsj"))};
    }
    // What a takeover could change: login, password hash and rights; empty once deleted.
    QStringList Holdings(int account)
    {
        CADORecordset rs(&Db());
        // The name and the telephones are left out, so a change of those alone leaves the result
        // equal; the tests of permitted changes rely on that.
        if (!rs.Open(QStringLiteral("select strdlzh,strdlkl,strqx from tbl_system_zhm where nzhindex=?"), {account})
            || rs.IsEOF())
            return {};
        return {rs.FieldString(0), rs.FieldString(1), rs.FieldString(2)};
    }
    QStringList Texts()
    {
        const std::vector<QString> texts = m_office.Boxes().Texts();
        return QStringList(texts.begin(), texts.end());
    }
    static QTreeWidgetItem* Row(QTreeWidget* list, const QString& login)
    {
        // Gives null when no row shows the login. Callers pass the result straight to the list or
        // to setCheckState, so the row has to be there.
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            if (list->topLevelItem(i)->text(0) == login)
                return list->topLevelItem(i);
        }
        return nullptr;
    }

    // GetParam may be used in a member initialiser because GoogleTest sets the parameter before it
    // constructs the fixture.
    backoffice::BackOffice m_office{GetParam()};
};

// One way of taking an account over, as the functions the pages call offer it.
struct TakeoverPath {
    // Names the path in failure messages and also ends the logins made for it, so it must differ
    // from path to path.
    const char* name;
    const char* logged; // the refusal's log text, %1 the account's login
    // The login passed in is the one the account has now, so that a path can leave it unchanged on
    // purpose.
    std::function<AccountOutcome(CADODatabase&, int actor, int account, const QString& login)> attempt;
};

// The list is built at the first call and then shared, so the paths must not keep anything between
// attempts.
const std::vector<TakeoverPath>& TakeoverPaths()
{
    static const std::vector<TakeoverPath> paths{
        {"password", "越权修改用户%1的登陆帐号或口令，已拒绝",
         [](CADODatabase& db, int actor, int account, const QString& login) {
             // The details are the login, name, password and two telephones. The login stays the
             // same here, so the password is the one guarded value that changes.
             return ModifyAccount(db, actor, account, {login, QStringLiteral("名"), QStringLiteral("taken"), {}, {}});
         }},
        {"login", "越权修改用户%1的登陆帐号或口令，已拒绝",
         [](CADODatabase& db, int actor, int account, const QString& login) {
             // The reverse case: the login changes by one letter, and the empty password means
             // that the stored one is kept.
             return ModifyAccount(db, actor, account, {login + QStringLiteral("x"), QStringLiteral("名"), {}, {}, {}});
         }},
        {"rights", "越权设置用户%1的权限，已拒绝",
         [](CADODatabase& db, int actor, int account, const QString&) {
             // Asks for right 5 alone. For an account holding 42, or 5 and 42, the result differs
             // from what it held, which the check on Holdings needs.
             return StoreRights(db, actor, account, LoadRights(db), {5});
         }},
        {"delete", "越权删除用户%1，已拒绝",
         [](CADODatabase& db, int actor, int account, const QString&) { return DeleteAccounts(db, actor, {account}); }},
    };
    return paths;
}

TEST_P(UserAccountsTest, NoAccountTakesOverOneHoldingARightItLacks)
{
    // The manager holds 5 and 42 (用户管理); the boss also holds 45, 78 (清空营业数据) and 86.
    const int manager = AddAccount(QStringLiteral("manager"), QStringLiteral("1"), RightsText({5, 42}));
    // Each path gets accounts of its own, because a successful attempt changes or deletes its
    // target and would spoil the next one.
    for (const TakeoverPath& path : TakeoverPaths()) {
        SCOPED_TRACE(path.name);
        const QString suffix = QString::fromLatin1(path.name);
        const int boss = AddAccount(QStringLiteral("boss") + suffix, QStringLiteral("b"), RightsText({5, 42, 45, 78, 86}));
        const QStringList before = Holdings(boss);
        // The boss holds 45, 78 and 86 beyond the manager's 5 and 42, so the attempt must be
        // refused although the manager may manage users.
        EXPECT_EQ(path.attempt(Db(), manager, boss, QStringLiteral("boss") + suffix), AccountOutcome::Outranked);
        EXPECT_EQ(Holdings(boss), before);
        // The log row names the actor by number and the target by login, for instance "bossdelete"
        // on the delete path.
        EXPECT_EQ(LastLog(), (QStringList{QString::number(manager),
                                          QString::fromUtf8(path.logged).arg(QStringLiteral("boss") + suffix)}));

        // The same attempt on an account holding no more than the manager goes through, as by account 1.
        int peers = 0;
        // The three cases are a target with fewer rights than the manager, one with exactly the
        // same rights, and the full set changed by account 1. Equal rights are therefore no ground
        // for a refusal.
        for (const auto& [actor, rights] : {std::pair{manager, RightsText({42})}, std::pair{manager, RightsText({5, 42})},
                                            std::pair{1, RightsText({5, 42, 45, 78, 86})}}) {
            const QString login = QStringLiteral("peer%1%2").arg(suffix).arg(++peers);
            const int peer = AddAccount(login, QStringLiteral("p"), rights);
            const QStringList held = Holdings(peer);
            EXPECT_EQ(path.attempt(Db(), actor, peer, login), AccountOutcome::Saved) << login.toStdString();
            // On the delete path the list is empty afterwards, which differs from the earlier one
            // as well, so one check serves all four paths.
            EXPECT_NE(Holdings(peer), held) << login.toStdString();
        }
    }
}

TEST_P(UserAccountsTest, TheNameAndTelephonesOfAnAccountHoldingMoreMayStillChange)
{
    const int manager = AddAccount(QStringLiteral("manager"), QStringLiteral("1"), RightsText({5, 42}));
    const int boss = AddAccount(QStringLiteral("boss"), QStringLiteral("b"), RightsText({5, 42, 78}));
    const QStringList before = Holdings(boss);
    // The login is passed as stored and the password is empty. With nothing guarded changed, right
    // 78, which the manager lacks, does not matter.
    EXPECT_EQ(ModifyAccount(Db(), manager, boss, {QStringLiteral("boss"), QStringLiteral("老板"), {}, QStringLiteral("139"), {}}),
              AccountOutcome::Saved);
    EXPECT_EQ(Holdings(boss), before);
    EXPECT_EQ(backoffice::Column(QStringLiteral("select strName from tbl_system_zhm where nzhindex=?"), {boss}),
              QStringList{QStringLiteral("老板")});
}

TEST_P(UserAccountsTest, SeveralTickedAccountsAreDeletedTogetherOrNotAtAll)
{
    const int manager = AddAccount(QStringLiteral("manager"), QStringLiteral("1"), RightsText({5, 42}));
    const int first = AddAccount(QStringLiteral("first"), QStringLiteral("1"), RightsText({42}));
    const int second = AddAccount(QStringLiteral("second"), QStringLiteral("1"), RightsText({}));
    const int boss = AddAccount(QStringLiteral("boss"), QStringLiteral("1"), RightsText({5, 42, 78}));

    std::vector<int> refused;
    // The account named first could go on its own but stays, because the boss in the same call is
    // refused. Account 1 is passed over and does not count as refused, so the list of refused
    // accounts holds the boss alone.
    EXPECT_EQ(DeleteAccounts(Db(), manager, {1, first, boss, second}, &refused), AccountOutcome::Outranked);
    EXPECT_EQ(refused, std::vector<int>{boss});
    // Account 1 and the four made above.
    EXPECT_EQ(backoffice::Count(QStringLiteral("tbl_system_zhm")), 5);
    EXPECT_EQ(LastLog(), (QStringList{QString::number(manager), QStringLiteral("越权删除用户boss，已拒绝")}));

    // A commit that fails leaves every ticked account in place.
    tablor::testing::FailCommit(1);
    // Here both accounts may be deleted, so the failure comes from the commit alone, and the
    // deletions already made have to be taken back.
    EXPECT_EQ(DeleteAccounts(Db(), manager, {first, second}), AccountOutcome::Failed);
    tablor::testing::ClearFaults();
    EXPECT_EQ(backoffice::Count(QStringLiteral("tbl_system_zhm")), 5);

    // Account 1 in the list does not hinder the others: 5 - 2 = 3 stay, namely account 1, the
    // manager and the boss.
    EXPECT_EQ(DeleteAccounts(Db(), manager, {1, first, second}), AccountOutcome::Saved);
    EXPECT_EQ(backoffice::Count(QStringLiteral("tbl_system_zhm")), 3);
}

TEST_P(UserAccountsTest, ThePagesRefuseToTakeOverAnAccountHoldingMore)
{
    const int manager = AddAccount(QStringLiteral("manager"), QStringLiteral("1"), RightsText({5, 42}));
    const int boss = AddAccount(QStringLiteral("boss"), QStringLiteral("b"), RightsText({5, 42, 45, 78, 86}));
    const int clerk = AddAccount(QStringLiteral("clerk"), QStringLiteral("c"), RightsText({42}));
    // Set before the page is made, because the page and the dialog act as this account.
    g_mainGlobal.m_nzhindex = manager;
    const QStringList bossBefore = Holdings(boss);
    // Counts the dialogs run by class name, so that the checks below can tell a refusal before
    // opening from one after it.
    platform::ModalScript dialogs;
    CDlgYhgl page;
    testsupport::AwaitOpeningReads(page);

    // 修改: the login and password boxes stay locked; a password forced in anyway is refused.
    page.List()->setCurrentItem(Row(page.List(), QStringLiteral("boss")));
    // Unlike account 1, the boss does open for a change, since the name may still be edited; the
    // locks are on single boxes.
    page.OnModify();
    EXPECT_FALSE(page.Edit(1015)->isEnabled());
    EXPECT_FALSE(page.Edit(1010)->isEnabled());
    EXPECT_TRUE(page.Edit(1016)->isEnabled());
    // A disabled box still takes text from code. The save therefore receives a password, and the
    // refusal has to come from there and not from the lock.
    page.Edit(1010)->setText(QStringLiteral("taken"));
    page.OnSave();
    testsupport::AwaitOpeningReads(page);
    EXPECT_EQ(Texts().back(), QStringLiteral("该用户拥有您没有的权限，不能修改其登陆帐号或口令！"));
    EXPECT_EQ(LastLog(), (QStringList{QString::number(manager), QStringLiteral("越权修改用户boss的登陆帐号或口令，已拒绝")}));
    page.OnCancelEdit();

    // 权限设置: refused before the dialog opens.
    page.List()->setCurrentItem(Row(page.List(), QStringLiteral("boss")));
    page.OnSetRights();
    EXPECT_EQ(Texts().back(), QStringLiteral("该用户拥有您没有的权限，不能设置权限！"));
    EXPECT_EQ(dialogs.Count(QStringLiteral("CDlgSystemQxset")), 0);
    EXPECT_EQ(LastLog(), (QStringList{QString::number(manager), QStringLiteral("越权设置用户boss的权限，已拒绝")}));

    // 删除 of several ticked accounts: one of them outranks, so none goes.
    Row(page.List(), QStringLiteral("boss"))->setCheckState(0, Qt::Checked);
    Row(page.List(), QStringLiteral("clerk"))->setCheckState(0, Qt::Checked);
    m_office.Boxes().Answer(IDYES);
    page.OnDelete();
    EXPECT_EQ(Texts().back(), QStringLiteral("用户boss拥有您没有的权限，不能删除！"));
    // Admin, manager, boss and clerk are all still listed, so the clerk, who could have been
    // deleted alone, stays too.
    EXPECT_EQ(page.List()->topLevelItemCount(), 4);
    EXPECT_EQ(backoffice::Count(QStringLiteral("tbl_system_zhm")), 4);
    EXPECT_EQ(LastLog(), (QStringList{QString::number(manager), QStringLiteral("越权删除用户boss，已拒绝")}));
    EXPECT_EQ(Holdings(boss), bossBefore);

    // The rights dialog checks again when it saves: the clerk was given 78 meanwhile.
    CDlgSystemQxset dialog;
    dialog.m_nAccount = clerk;
    // At this moment the clerk holds 42 alone, so the dialog opens without a refusal.
    dialog.OnInitDialog();
    testsupport::AwaitOpeningReads(dialog);
    // SaveRights is given no actor and stores the text as it is, which lets the test change the
    // rights behind the open dialog.
    SaveRights(Db(), clerk, RightsText({42, 78}));
    dialog.ItemOf(5)->setCheckState(0, Qt::Checked);
    dialog.OnSave();
    EXPECT_EQ(Texts().back(), QStringLiteral("该用户拥有您没有的权限，不能设置权限！"));
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // Right 5 was not added, and 78, given meanwhile, was not overwritten by the older state the
    // dialog had read.
    EXPECT_EQ(RightsOf(Db(), clerk), RightsText({42, 78}));
    EXPECT_EQ(LastLog(), (QStringList{QString::number(manager), QStringLiteral("越权设置用户clerk的权限，已拒绝")}));
}

TEST_P(UserAccountsTest, AddsAnAccountWithAHashedPasswordAndNoRights)
{
    int account = 0;
    ASSERT_EQ(AddAccount(Db(), 1, {QStringLiteral("clerk"), QStringLiteral("王"), QStringLiteral("secret"),
                                QStringLiteral("139"), QStringLiteral("010")},
                         account),
              AccountOutcome::Saved);
    ASSERT_GT(account, 1);
    const QString stored = StoredPassword(account);
    EXPECT_NE(stored, QStringLiteral("secret"));
    EXPECT_TRUE(platform::VerifyPassword(QStringLiteral("secret"), stored));
    // A new account has an empty rights text, and asking it for a right then gives no.
    EXPECT_EQ(RightsOf(Db(), account), QString());
    EXPECT_FALSE(g_mainGlobal.GetUserPodedom(account, 42));
}

TEST_P(UserAccountsTest, LoginsStayUniqueAsTheLoginComparesThem)
{
    int account = 0;
    // Differs from the stored "admin" in its capital letter and the blank at its end, and both
    // have to be ignored in the comparison.
    EXPECT_EQ(AddAccount(Db(), 1, {QStringLiteral("Admin "), {}, QStringLiteral("x"), {}, {}}, account),
              AccountOutcome::DuplicateLogin);
    // A refusal leaves the caller's number as it was, so 0 still says that there is no account.
    EXPECT_EQ(account, 0);
    const int clerk = AddAccount(QStringLiteral("clerk"), QStringLiteral("1"), RightsText({}));
    const int other = AddAccount(QStringLiteral("other"), QStringLiteral("1"), RightsText({}));
    EXPECT_EQ(ModifyAccount(Db(), 1, other, {QStringLiteral("CLERK"), {}, {}, {}, {}}),
              AccountOutcome::DuplicateLogin);
    // The refused rename must not have reached the table either.
    EXPECT_EQ(Column(QStringLiteral("select strdlzh from tbl_system_zhm where nzhindex=?"), {other}),
              QStringList{QStringLiteral("other")});
    // Keeping one's own login is no duplicate.
    EXPECT_EQ(ModifyAccount(Db(), 1, clerk, {QStringLiteral("clerk"), QStringLiteral("新名"), {}, {}, {}}),
              AccountOutcome::Saved);
}

TEST_P(UserAccountsTest, AnEmptyPasswordOnAChangeKeepsTheStoredOne)
{
    const int clerk = AddAccount(QStringLiteral("clerk"), QStringLiteral("old"), RightsText({}));
    const QString before = StoredPassword(clerk);
    // The login changes while the password is empty, and the stored text must stay the same to the
    // letter. The second change does the opposite: same login, new password.
    ASSERT_EQ(ModifyAccount(Db(), 1, clerk, {QStringLiteral("clerk2"), QStringLiteral("n"), {}, {}, {}}),
              AccountOutcome::Saved);
    EXPECT_EQ(StoredPassword(clerk), before);
    ASSERT_EQ(ModifyAccount(Db(), 1, clerk, {QStringLiteral("clerk2"), QStringLiteral("n"), QStringLiteral("new"), {}, {}}),
              AccountOutcome::Saved);
    EXPECT_TRUE(platform::VerifyPassword(QStringLiteral("new"), StoredPassword(clerk)));
}

TEST_P(UserAccountsTest, OnlyAccountOneChangesAccountOneAndItKeepsItsLogin)
{
    const int manager = AddAccount(QStringLiteral("manager"), QStringLiteral("1"), RightsText({5, 42}));
    EXPECT_EQ(ModifyAccount(Db(), manager, 1, {QStringLiteral("admin"), {}, QStringLiteral("mine"), {}, {}}),
              AccountOutcome::AdministratorOnly);
    // The password the installation gave account 1 still matches, so the refused one was not
    // stored.
    EXPECT_TRUE(platform::VerifyPassword(QStringLiteral("7305"), StoredPassword(1)));
    EXPECT_EQ(LastLog(), (QStringList{QString::number(manager), QStringLiteral("越权修改用户admin的信息，已拒绝")}));
    // Asking for another login for account 1 is no error: the save succeeds, the other details are
    // taken, and the login stays "admin".
    EXPECT_EQ(ModifyAccount(Db(), 1, 1, {QStringLiteral("boss"), QStringLiteral("管理员"), {}, {}, {}}),
              AccountOutcome::Saved);
    EXPECT_EQ(g_mainGlobal.GetSystemUserName(1), QStringLiteral("admin"));
}

TEST_P(UserAccountsTest, AccountOneIsNeverDeleted)
{
    const int clerk = AddAccount(QStringLiteral("clerk"), QStringLiteral("1"), RightsText({}));
    // A call naming account 1 alone reports success with nothing deleted, so the outcome does not
    // tell whether a row went. The count has to: first 2 accounts stay, then 2 - 1 = 1.
    EXPECT_EQ(DeleteAccounts(Db(), 1, {1}), AccountOutcome::Saved);
    EXPECT_EQ(backoffice::Count(QStringLiteral("tbl_system_zhm")), 2);
    EXPECT_EQ(DeleteAccounts(Db(), 1, {1, clerk}), AccountOutcome::Saved);
    EXPECT_EQ(backoffice::Count(QStringLiteral("tbl_system_zhm")), 1);
}

TEST_P(UserAccountsTest, RightsCoverTheWholeDictionaryAndKeepWhatTheGranterLacks)
{
    const std::vector<RightNode> rights = LoadRights(Db());
    ASSERT_EQ(rights.size(), 92u);
    // The composed texts below are 92 characters long too, one for each right.
    EXPECT_EQ(RightsTextLength(rights), 92);
    // The target holds 43, which the granter lacks; the granter holds 5 and 42.
    const QString current = RightsText({43});
    // Rights the granter holds follow the wished list, and the others keep their old state. 5 and
    // 60 are held and wished, so they are set; 42 is held and not wished, so it is clear; 43 is
    // not held and stays set as it was. The result is 5, 43 and 60.
    const QString composed = ComposeRights(current, rights, {5, 43, 60},
                                           [](int right) { return right == 5 || right == 42 || right == 60; });
    EXPECT_EQ(composed.size(), 92);
    EXPECT_EQ(composed, RightsText({5, 43, 60}));
    // Nothing is wished and the granter holds all but 43, so 5 and 60 go and 43 stays.
    const QString withdrawn = ComposeRights(composed, rights, {}, [](int right) { return right != 43; });
    EXPECT_EQ(withdrawn, RightsText({43}));
    // A short or missing text is filled to every right.
    EXPECT_EQ(ComposeRights(QStringLiteral("01"), rights, {3}, [](int) { return true; }), RightsText({3}));

    // The clerk starts with a null rights text, so what is read back below comes from SaveRights
    // alone.
    const int clerk = AddAccount(QStringLiteral("clerk"), QStringLiteral("1"), QString());
    SaveRights(Db(), clerk, composed);
    EXPECT_EQ(RightsOf(Db(), clerk), composed);
    EXPECT_TRUE(g_mainGlobal.GetUserPodedom(clerk, 60));
}

TEST_P(UserAccountsTest, AFailedInsertAddsNothing)
{
    tablor::testing::FailCommit(1);
    int account = 0;
    EXPECT_EQ(AddAccount(Db(), 1, {QStringLiteral("clerk"), {}, QStringLiteral("1"), {}, {}}, account),
              AccountOutcome::Failed);
    tablor::testing::ClearFaults();
    // Even if the insert itself had succeeded, its number must not reach the caller when the
    // commit fails.
    EXPECT_EQ(account, 0);
    EXPECT_EQ(backoffice::Count(QStringLiteral("tbl_system_zhm")), 1);
    // The failure is told once and not by several layers in turn.
    EXPECT_EQ(m_office.Boxes().Boxes().size(), 1u);
}

// Logins that read like "admin" (or like one another) are refused, when
// added and when renamed to; what is stored is the normalised form.
struct LookAlike {
    const char* name;
    // UTF-16, so a character above U+FFFF takes two units here; QString::fromUtf16 reads up to the
    // terminating zero.
    const char16_t* typed;
};

const LookAlike kLookAlikes[] = {
    {"upperCase", u"ADMIN"},
    {"fullWidth", u"\uFF41\uFF44\uFF4D\uFF49\uFF4E"},
    {"leadingSpace", u" admin"},
    {"trailingTab", u"admin\t"},
    {"zeroWidthSpaceInside", u"ad\u200Bmin"},
    {"softHyphenInside", u"adm\u00ADin"},
    {"noBreakSpaceInside", u"ad\u00A0min"},
    {"ideographicSpace", u"\u3000admin"},
    {"wordJoinerAtEnd", u"admin\u2060"},
    {"byteOrderMark", u"\uFEFFadmin"},
    {"dottedCapitalI", u"ADM\u0130N"},
    {"dotlessI", u"adm\u0131n"},
    {"iWithCombiningDot", u"admi\u0307n"},
    {"variationSelector", u"adm\uFE0Fin"},
    {"fullWidthUpperWithBlanks", u" \uFF21\uFF24\uFF2D\uFF29\uFF2E "},
    {"khitanFiller", u"admin\U00016FE4"},
    {"unassignedInvisibleOperator", u"adm\u2065in"},
    {"unassignedSpecial", u"admin\uFFF0"},
    {"objectReplacementCharacter", u"admin\uFFFC"},
    {"interlinearAnnotationAnchor", u"ad\uFFF9min"},
    {"interlinearAnnotationTerminator", u"admin\uFFFB"},
    {"unassignedTag", u"admin\U000E0080"},
    {"leadingCombiningMark", u"\u0301admin"},
    {"leadingEnclosingMark", u"\u20DDadmin"},
    {"markAfterAnInvisibleStart", u"\u200B\u0308admin"},
};

TEST_P(UserAccountsTest, NoLoginCanBeMadeThatReadsLikeAnExistingOne)
{
    const int clerk = AddAccount(QStringLiteral("clerk"), QStringLiteral("1"), RightsText({}));
    // Each spelling is tried twice, as a new account and as a new login for the clerk, because
    // both ways store a login.
    for (const LookAlike& c : kLookAlikes) {
        SCOPED_TRACE(c.name);
        const QString typed = QString::fromUtf16(c.typed);
        int account = 0;
        EXPECT_EQ(AddAccount(Db(), 1, {typed, {}, QStringLiteral("x"), {}, {}}, account), AccountOutcome::DuplicateLogin);
        EXPECT_EQ(account, 0);
        EXPECT_EQ(ModifyAccount(Db(), 1, clerk, {typed, {}, {}, {}, {}}), AccountOutcome::DuplicateLogin);
    }
    // Account 1 and the clerk: none of the attempts left a row behind.
    EXPECT_EQ(backoffice::Count(QStringLiteral("tbl_system_zhm")), 2);
    EXPECT_EQ(g_mainGlobal.GetSystemUserName(clerk), QStringLiteral("clerk"));
    // Nothing visible left is no login at all.
    int account = 0;
    // A zero width space, a blank and an ideographic space all drop out, and the empty rest is
    // refused with an outcome of its own instead of being compared with other logins.
    EXPECT_EQ(AddAccount(Db(), 1, {QString::fromUtf16(u"\u200B \u3000"), {}, QStringLiteral("x"), {}, {}}, account),
              AccountOutcome::EmptyLogin);
    // Nor are marks without a letter to sit on.
    EXPECT_EQ(AddAccount(Db(), 1, {QString::fromUtf16(u"\u0301\u0308\U00016FE4"), {}, QStringLiteral("x"), {}, {}},
                         account),
              AccountOutcome::EmptyLogin);
}

TEST_P(UserAccountsTest, NewLoginsAreStoredNormalisedAndLogInHowEverTheyAreTyped)
{
    int account = 0;
    ASSERT_EQ(AddAccount(Db(), 1,
                         {QString::fromUtf16(u" \uFF37ang\u200BLi "), QStringLiteral("王丽"), QStringLiteral("pw"), {}, {}},
                         account),
              AccountOutcome::Saved);
    // The full-width W became a plain one, the zero width space and the outer blanks are gone, and
    // upper and lower case are kept as typed.
    EXPECT_EQ(g_mainGlobal.GetSystemUserName(account), QStringLiteral("WangLi"));
    for (const char16_t* typed : {u"WangLi", u"wangli", u" WANG LI", u"\uFF57\uFF41\uFF4E\uFF47\uFF4C\uFF49"}) {
        // Reset before each try, so the number found afterwards was set by this login and not left
        // from the one before.
        g_mainGlobal.m_nzhindex = 0;
        EXPECT_EQ(g_mainGlobal.LogInUser(QString::fromUtf16(typed), QStringLiteral("pw"), 0), 1);
        EXPECT_EQ(g_mainGlobal.m_nzhindex, account);
    }
    // A rename is stored normalised too.
    g_mainGlobal.m_nzhindex = 1;
    // The ideographic space between the two parts drops out, which gives "WangLi2". The actor is
    // passed as account 1, apart from the session set just above.
    ASSERT_EQ(ModifyAccount(Db(), 1, account, {QString::fromUtf16(u"Wang\u3000Li2"), {}, {}, {}, {}}),
              AccountOutcome::Saved);
    EXPECT_EQ(g_mainGlobal.GetSystemUserName(account), QStringLiteral("WangLi2"));
}

TEST_P(UserAccountsTest, LoginsStoredBeforeNormalisationKeepWorking)
{
    // Written by an older installation: a blank inside, and one that now reads like admin.
    const int spaced = AddAccount(QStringLiteral("wang li"), QStringLiteral("w"), RightsText({}));
    const int lookalike = AddAccount(QStringLiteral("ad min"), QStringLiteral("a"), RightsText({}));
    // The stored spelling comes first, with case and a blank at the end ignored: "AD MIN " reaches
    // the account stored as "ad min", while "admin" reaches account 1. "wangli" matches no stored
    // login directly and finds "wang li" once blanks are dropped. The differing passwords make a
    // mix-up of the two fail.
    for (const auto& [typed, password, account] :
         {std::tuple{"wang li", "w", spaced}, std::tuple{"WANG LI", "w", spaced}, std::tuple{"wangli", "w", spaced},
          std::tuple{"ad min", "a", lookalike}, std::tuple{"AD MIN ", "a", lookalike}, std::tuple{"admin", "7305", 1}}) {
        g_mainGlobal.m_nzhindex = 0;
        EXPECT_EQ(g_mainGlobal.LogInUser(QString::fromUtf8(typed), QString::fromUtf8(password), 0), 1) << typed;
        EXPECT_EQ(g_mainGlobal.m_nzhindex, account) << typed;
    }
    g_mainGlobal.m_nzhindex = 1;
    // Its name and password still change while its login stays as stored.
    EXPECT_EQ(ModifyAccount(Db(), 1, lookalike, {QStringLiteral("ad min"), QStringLiteral("新名"), QStringLiteral("b"), {}, {}}),
              AccountOutcome::Saved);
    EXPECT_EQ(g_mainGlobal.GetSystemUserName(lookalike), QStringLiteral("ad min"));
    EXPECT_TRUE(platform::VerifyPassword(QStringLiteral("b"), StoredPassword(lookalike)));
    // Touching its login makes it a new login, which must not read like admin.
    EXPECT_EQ(ModifyAccount(Db(), 1, lookalike, {QStringLiteral("Ad min"), {}, {}, {}, {}}), AccountOutcome::DuplicateLogin);
    // "Ad min" differs from the stored login by one capital letter, which is enough to count as a
    // new login; the old one stays.
    EXPECT_EQ(g_mainGlobal.GetSystemUserName(lookalike), QStringLiteral("ad min"));
}

// One account change as the functions the pages call make it.
struct ChangePath {
    const char* name;
    const char* logged; // %1 the target's login
    // Without a login argument, unlike TakeoverPath: the paths write the login "clerk" themselves,
    // so the target has to be the account of that name.
    std::function<AccountOutcome(CADODatabase&, int actor, int target)> attempt;
};

// These attempts are refused because the actor may not manage users, so a password or a rename is
// logged with wording other than in TakeoverPaths.
const std::vector<ChangePath>& ChangePaths()
{
    // The order counts in the last loop of the test, where all the paths work on one target: the
    // rename makes it "clerk2", the telephone path sets "clerk" again, and the deletion has to
    // come last.
    static const std::vector<ChangePath> paths{
        {"create", "越权添加用户newcomer，已拒绝",
         [](CADODatabase& db, int actor, int) {
             int account = 0;
             // The target plays no part here, and the new number is dropped because the tests look
             // at the outcome and the number of accounts.
             return AddAccount(db, actor, {QStringLiteral("newcomer"), {}, QStringLiteral("n"), {}, {}}, account);
         }},
        {"password", "越权修改用户%1的信息，已拒绝",
         [](CADODatabase& db, int actor, int target) {
             return ModifyAccount(db, actor, target, {QStringLiteral("clerk"), QStringLiteral("clerk"), QStringLiteral("taken"), {}, {}});
         }},
        {"rename", "越权修改用户%1的信息，已拒绝",
         [](CADODatabase& db, int actor, int target) {
             return ModifyAccount(db, actor, target, {QStringLiteral("clerk2"), QStringLiteral("clerk"), {}, {}, {}});
         }},
        {"telephone", "越权修改用户%1的信息，已拒绝",
         [](CADODatabase& db, int actor, int target) {
             return ModifyAccount(db, actor, target, {QStringLiteral("clerk"), QStringLiteral("clerk"), {}, QStringLiteral("139"), {}});
         }},
        {"rights", "越权设置用户%1的权限，已拒绝",
         [](CADODatabase& db, int actor, int target) { return StoreRights(db, actor, target, LoadRights(db), {5}); }},
        {"delete", "越权删除用户%1，已拒绝",
         [](CADODatabase& db, int actor, int target) { return DeleteAccounts(db, actor, {target}); }},
    };
    return paths;
}

TEST_P(UserAccountsTest, EveryChangeReadsTheActorsRightsAtThatMoment)
{
    const int target = AddAccount(QStringLiteral("clerk"), QStringLiteral("c"), RightsText({}));
    // Taken once before the loops. The same clerk is the target of all the refused attempts, so a
    // change by any of them also shows in the later rounds.
    const QString clerkBefore = Holdings(target).join(QLatin1Char('|'));
    struct Actor {
        const char* name;
        QString rightsNow; // what the database holds when the change is made
        bool deleted;
    };
    // Three ways to lose the right: 42 is missing from the text, the text is empty, or the account
    // itself is gone. In the last case the rights text is not used.
    for (const Actor& actor : {Actor{"rightTakenAway", RightsText({5, 43}), false},
                               Actor{"rightsCleared", QString(), false}, Actor{"accountDeleted", RightsText({5, 42}), true}}) {
        // Zero means that an account has to be made. The first two cases keep one manager for all
        // the paths; the deleted one is set back to 0 after each path, so each path gets a new
        // account with a login of its own.
        int manager = 0;
        for (const ChangePath& path : ChangePaths()) {
            SCOPED_TRACE(std::string(actor.name) + "/" + path.name);
            // The page was opened while the actor held 用户管理.
            if (!manager)
                manager = AddAccount(QStringLiteral("m%1%2").arg(actor.name, path.name), QStringLiteral("1"), {});
            // Gives the right back before each path, since the round before took it away.
            SaveRights(Db(), manager, RightsText({5, 42, 43}));
            // Shows that the actor could manage the target a moment ago, so the refusal below
            // comes from the change made in between.
            ASSERT_TRUE(MayManage(Db(), manager, target));
            if (actor.deleted)
                CADORecordset(&Db()).Execute(QStringLiteral("delete from tbl_system_zhm where nzhindex=?"), {manager});
            else
                SaveRights(Db(), manager, actor.rightsNow);
            // Counted after the actor itself may have been deleted, so the comparison covers the
            // attempt alone.
            const int accounts = backoffice::Count(QStringLiteral("tbl_system_zhm"));
            // The clerk holds no rights and so cannot outrank the actor, which leaves the lacking
            // 42 as the reason.
            EXPECT_EQ(path.attempt(Db(), manager, target), AccountOutcome::NoRight);
            EXPECT_EQ(backoffice::Count(QStringLiteral("tbl_system_zhm")), accounts);
            EXPECT_EQ(Holdings(target).join(QLatin1Char('|')), clerkBefore);
            // Holdings leaves the name out, so it is checked here. The account was made with its
            // login as its name.
            EXPECT_EQ(backoffice::Column(QStringLiteral("select strName from tbl_system_zhm where nzhindex=?"), {target}),
                      QStringList{QStringLiteral("clerk")});
            // replace is used instead of arg because the text for "create" has no %1, and arg
            // would warn about the missing place.
            const QString logged = QString::fromUtf8(path.logged).replace(QStringLiteral("%1"), QStringLiteral("clerk"));
            // The row carries the actor's number even when that account no longer exists.
            EXPECT_EQ(LastLog(), (QStringList{QString::number(manager), logged}));
            EXPECT_FALSE(MayManage(Db(), manager, target));
            EXPECT_FALSE(HoldsUserManagement(Db(), manager));
            if (actor.deleted)
                manager = 0;
        }
    }
    // Given back, the same changes go through.
    const int manager = AddAccount(QStringLiteral("restored"), QStringLiteral("1"), RightsText({5, 43}));
    // The same account gains 42 after it was made without it, so a state remembered from its
    // creation would fail the changes below.
    SaveRights(Db(), manager, RightsText({5, 42, 43}));
    for (const ChangePath& path : ChangePaths()) {
        SCOPED_TRACE(path.name);
        EXPECT_EQ(path.attempt(Db(), manager, target), AccountOutcome::Saved);
    }
}

TEST_P(UserAccountsTest, APageLeftOpenStopsChangingAccountsOnceItsRightIsTakenAway)
{
    const int manager = AddAccount(QStringLiteral("manager"), QStringLiteral("1"), RightsText({5, 42}));
    const int clerk = AddAccount(QStringLiteral("clerk"), QStringLiteral("c"), RightsText({}));
    g_mainGlobal.m_nzhindex = manager;
    platform::ModalScript dialogs;
    CDlgYhgl page;
    testsupport::AwaitOpeningReads(page);
    // The dialog is opened alongside the page while the right is still held, so its own save is
    // tested below without the page's check in front of it.
    CDlgSystemQxset rights;
    rights.m_nAccount = clerk;
    rights.OnInitDialog();
    testsupport::AwaitOpeningReads(rights);
    const QStringList before = Holdings(clerk);

    // Another desk takes 用户管理 away while both stay open.
    SaveRights(Db(), manager, RightsText({5}));
    const QString refused = QStringLiteral("没有用户管理权限");

    page.List()->setCurrentItem(Row(page.List(), QStringLiteral("clerk")));
    page.OnModify();
    // Enabled by hand, whatever state OnModify left it in, so that the save really carries a
    // password to refuse.
    page.Edit(1010)->setEnabled(true);
    page.Edit(1010)->setText(QStringLiteral("taken"));
    page.OnSave();
    testsupport::AwaitOpeningReads(page);
    EXPECT_EQ(Texts().back(), refused);
    EXPECT_EQ(LastLog(), (QStringList{QString::number(manager), QStringLiteral("越权修改用户clerk的信息，已拒绝")}));
    page.OnCancelEdit();

    page.OnAdd();
    page.Edit(1015)->setText(QStringLiteral("newcomer"));
    page.OnSave();
    testsupport::AwaitOpeningReads(page);
    EXPECT_EQ(Texts().back(), refused);
    EXPECT_EQ(LastLog(), (QStringList{QString::number(manager), QStringLiteral("越权添加用户newcomer，已拒绝")}));
    page.OnCancelEdit();

    page.List()->setCurrentItem(Row(page.List(), QStringLiteral("clerk")));
    page.OnSetRights();
    EXPECT_EQ(Texts().back(), refused);
    // The refusal comes before the dialog is run, as it does for an account that holds more.
    EXPECT_EQ(dialogs.Count(QStringLiteral("CDlgSystemQxset")), 0);
    EXPECT_EQ(LastLog(), (QStringList{QString::number(manager), QStringLiteral("越权设置用户clerk的权限，已拒绝")}));

    // Right 5 is one the manager still holds, so the refusal is due to the lost 42 and not to the
    // right being granted.
    rights.ItemOf(5)->setCheckState(0, Qt::Checked);
    rights.OnSave();
    EXPECT_EQ(Texts().back(), refused);
    EXPECT_EQ(rights.result(), QDialog::Rejected);

    Row(page.List(), QStringLiteral("clerk"))->setCheckState(0, Qt::Checked);
    m_office.Boxes().Answer(IDYES);
    page.OnDelete();
    EXPECT_EQ(Texts().back(), refused);
    EXPECT_EQ(LastLog(), (QStringList{QString::number(manager), QStringLiteral("越权删除用户clerk，已拒绝")}));

    EXPECT_EQ(Holdings(clerk), before);
    // Account 1, the manager and the clerk: the attempts on the page and in the dialog added no
    // account and removed none.
    EXPECT_EQ(backoffice::Count(QStringLiteral("tbl_system_zhm")), 3);
    EXPECT_EQ(page.List()->topLevelItemCount(), 3);
}

TEST_P(UserAccountsTest, EveryRefusedChangeOfAccountOneIsLogged)
{
    const int manager = AddAccount(QStringLiteral("manager"), QStringLiteral("1"), RightsText({5, 42}));
    const QStringList adminBefore = Holdings(1);
    struct Path {
        const char* name;
        int actor;
        const char* logged;
        // Receives a page that is already open. The three page paths use it; the others leave it
        // alone and call a function or a dialog directly.
        std::function<void(CDlgYhgl&)> attempt;
    };
    const auto selectAdmin = [](CDlgYhgl& page) { page.List()->setCurrentItem(Row(page.List(), QStringLiteral("admin"))); };
    // The same act has the same log text whether it comes from the page, the dialog or the
    // function, so the log does not depend on the way taken.
    const Path paths[] = {
        {"pageModify", manager, "越权修改用户admin的信息，已拒绝",
         [&](CDlgYhgl& page) {
             selectAdmin(page);
             page.OnModify();
             // The page refuses before it goes into editing, so the entry is written although
             // nothing was ever saved.
             EXPECT_EQ(page.m_nMode, 0);
         }},
        {"pageSetRights", manager, "越权设置用户admin的权限，已拒绝",
         [&](CDlgYhgl& page) {
             selectAdmin(page);
             page.OnSetRights();
         }},
        {"pageDelete", manager, "越权删除用户admin，已拒绝",
         [&](CDlgYhgl& page) {
             Row(page.List(), QStringLiteral("admin"))->setCheckState(0, Qt::Checked);
             m_office.Boxes().Answer(IDYES);
             page.OnDelete();
             // Admin and the manager are both still listed.
             EXPECT_EQ(page.List()->topLevelItemCount(), 2);
         }},
        {"rightsFunction", manager, "越权设置用户admin的权限，已拒绝",
         [&](CDlgYhgl&) { EXPECT_EQ(StoreRights(Db(), manager, 1, LoadRights(Db()), {5}), AccountOutcome::AdministratorOnly); }},
        {"rightsDialog", manager, "越权设置用户admin的权限，已拒绝",
         [&](CDlgYhgl&) {
             // Made directly, so the page's check does not come first and the dialog has to refuse
             // by itself.
             CDlgSystemQxset dialog;
             dialog.m_nAccount = 1;
             dialog.OnInitDialog();
             testsupport::AwaitOpeningReads(dialog);
             dialog.OnSave();
             EXPECT_EQ(dialog.result(), QDialog::Rejected);
         }},
        {"modifyFunction", manager, "越权修改用户admin的信息，已拒绝",
         [&](CDlgYhgl&) {
             EXPECT_EQ(ModifyAccount(Db(), manager, 1, {QStringLiteral("admin"), {}, QStringLiteral("mine"), {}, {}}),
                       AccountOutcome::AdministratorOnly);
         }},
        {"deleteFunction", manager, "越权删除用户admin，已拒绝",
         [&](CDlgYhgl&) { EXPECT_EQ(DeleteAccounts(Db(), manager, {1}), AccountOutcome::Saved); }},
    };
    platform::ModalScript dialogs;
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        // Set before the page is made, as the page acts as this account.
        g_mainGlobal.m_nzhindex = path.actor;
        CDlgYhgl page;
        testsupport::AwaitOpeningReads(page);
        // Counted once the page is open, so that opening it is not taken for the attempt.
        const int rows = backoffice::Count(QStringLiteral("tbl_system_logm"));
        path.attempt(page);
        // Exactly one row. A page that refuses and then still called the function beneath it, each
        // writing an entry, would fail here.
        EXPECT_EQ(backoffice::Count(QStringLiteral("tbl_system_logm")), rows + 1);
        EXPECT_EQ(LastLog(), (QStringList{QString::number(path.actor), QString::fromUtf8(path.logged)}));
        EXPECT_EQ(Holdings(1), adminBefore);
    }
    // The dialog on its own path was driven by calling its handlers and was not run as a modal
    // dialog, so the count stays 0 even so.
    EXPECT_EQ(dialogs.Count(QStringLiteral("CDlgSystemQxset")), 0);
}

// The administrator oversteps no right: what account 1 cannot have done to
// itself is told and not logged as "越权", and its permitted changes are
// logged as the changes they are.
TEST_P(UserAccountsTest, TheAdministratorsOwnAttemptsAreNoRefusals)
{
    const int clerk = AddAccount(QStringLiteral("clerk"), QStringLiteral("1"), RightsText({5}));
    const QStringList adminBefore = Holdings(1);
    g_mainGlobal.m_nzhindex = 1;
    platform::ModalScript dialogs;
    // Runs the query at each call, so it gives the state at that moment. The percent sign is bound
    // as part of the value and matches whatever follows the two characters.
    const auto refusals = [&] {
        return Column(QStringLiteral("select strsj from tbl_system_logm where strsj like ? order by nrzsy"),
                      {QStringLiteral("越权%")});
    };
    {
        // Rights of account 1 from the users page: told, nothing else.
        CDlgYhgl page;
        testsupport::AwaitOpeningReads(page);
        page.List()->setCurrentItem(Row(page.List(), QStringLiteral("admin")));
        const int rows = backoffice::Count(QStringLiteral("tbl_system_logm"));
        // Emptied so that the comparison below covers the boxes of this one attempt and shows that
        // there was exactly one.
        m_office.Boxes().Clear();
        page.OnSetRights();
        EXPECT_EQ(Texts(), QStringList{QStringLiteral("该用户不能设置权限！")});
        // The number of rows must stay the same, whereas the same click by a manager adds one.
        EXPECT_EQ(backoffice::Count(QStringLiteral("tbl_system_logm")), rows);
        EXPECT_EQ(dialogs.Count(QStringLiteral("CDlgSystemQxset")), 0);
    }
    // The same through the rights function and the rights dialog.
    EXPECT_EQ(StoreRights(Db(), 1, 1, LoadRights(Db()), {5}), AccountOutcome::AdministratorOnly);
    {
        CDlgSystemQxset dialog;
        dialog.m_nAccount = 1;
        dialog.OnInitDialog();
        testsupport::AwaitOpeningReads(dialog);
        dialog.OnSave();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    // Covers the attempt on the page, the function and the dialog together.
    EXPECT_EQ(Holdings(1), adminBefore);
    // Ticking account 1 among those to delete skips it; the others go and are logged.
    {
        CDlgYhgl page;
        testsupport::AwaitOpeningReads(page);
        Row(page.List(), QStringLiteral("admin"))->setCheckState(0, Qt::Checked);
        Row(page.List(), QStringLiteral("clerk"))->setCheckState(0, Qt::Checked);
        m_office.Boxes().Answer(IDYES);
        page.OnDelete();
        EXPECT_EQ(page.List()->topLevelItemCount(), 1);
    }
    EXPECT_TRUE(Holdings(clerk).isEmpty());
    // The newest entry is the clerk's deletion, so ticking account 1 as well left nothing after
    // it.
    EXPECT_EQ(LastLog(), (QStringList{QStringLiteral("1"), QStringLiteral("删除用户，该用户的用户名为：clerk")}));
    // A manager making this same call gets a refusal logged; for account 1 itself, the check at
    // the end must find none.
    EXPECT_EQ(DeleteAccounts(Db(), 1, {1}), AccountOutcome::Saved);
    // Its own details it may change, and that is logged as a change.
    {
        CDlgYhgl page;
        testsupport::AwaitOpeningReads(page);
        page.List()->setCurrentItem(Row(page.List(), QStringLiteral("admin")));
        page.OnModify();
        page.findChild<QLineEdit*>(QStringLiteral("1016"))->setText(QStringLiteral("店长"));
        page.OnSave();
        testsupport::AwaitOpeningReads(page);
    }
    EXPECT_EQ(LastLog(), (QStringList{QStringLiteral("1"), QStringLiteral("更新用户admin的信息")}));
    // Only the name was changed, and Holdings does not contain it, so the login, hash and rights
    // must read as at the start.
    EXPECT_EQ(Holdings(1), adminBefore);
    // Looks over the log of the whole test at once; if it fails, the entries found are printed
    // with the message.
    EXPECT_TRUE(refusals().isEmpty()) << refusals().join(u'\n').toStdString();
}

// Runs each test once for each engine. The lambda supplies the last part of the test's name, for
// which GoogleTest demands a text that is not empty and differs from engine to engine.
INSTANTIATE_TEST_SUITE_P(Engines, UserAccountsTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

} // namespace
