// Accounts and rights on both engines: unique logins, passwords only ever
// set as hashes, account 1 changed only by itself, rights that the granter
// does not hold kept as they were, rights texts covering all 92 rights, and
// no account taking over one that holds a right it lacks, on every path.

#include "../BackOfficeFixture.h"

#include <system/DlgSystemQxset.h>
#include <system/DlgYhgl.h>
#include <system/UserAccounts.h>

#include <Tablor/AdoError.h>

#include <platform/ModalRunner.h>
#include <platform/PasswordHash.h>

#include <QLineEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using backoffice::AddAccount;
using backoffice::Column;
using backoffice::RightsText;

class UserAccountsTest : public ::testing::TestWithParam<testsupport::Engine> {
protected:
    void SetUp() override
    {
        if (!m_office.Available())
            GTEST_SKIP();
    }
    CADODatabase& Db() { return *g_mainGlobal.GetConnection(); }
    QString StoredPassword(int account)
    {
        const QStringList values = Column(QStringLiteral("select strdlkl from tbl_system_zhm where nzhindex=?"), {account});
        return values.isEmpty() ? QString() : values[0];
    }

    // The account and text of the newest log row.
    QStringList LastLog()
    {
        CADORecordset rs(&Db());
        if (!rs.Open(QStringLiteral("select nzhindex,strsj from tbl_system_logm order by nrzsy desc limit 1")) || rs.IsEOF())
            return {};
        return {rs.FieldString(QStringLiteral("nzhindex")), rs.FieldString(QStringLiteral("strsj"))};
    }
    // What a takeover could change: login, password hash and rights; empty once deleted.
    QStringList Holdings(int account)
    {
        CADORecordset rs(&Db());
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
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            if (list->topLevelItem(i)->text(0) == login)
                return list->topLevelItem(i);
        }
        return nullptr;
    }

    backoffice::BackOffice m_office{GetParam()};
};

// One way of taking an account over, as the functions the pages call offer it.
struct TakeoverPath {
    const char* name;
    const char* logged; // the refusal's log text, %1 the account's login
    std::function<AccountOutcome(CADODatabase&, int actor, int account, const QString& login)> attempt;
};

const std::vector<TakeoverPath>& TakeoverPaths()
{
    static const std::vector<TakeoverPath> paths{
        {"password", "越权修改用户%1的登陆帐号或口令，已拒绝",
         [](CADODatabase& db, int actor, int account, const QString& login) {
             return ModifyAccount(db, actor, account, {login, QStringLiteral("名"), QStringLiteral("taken"), {}, {}});
         }},
        {"login", "越权修改用户%1的登陆帐号或口令，已拒绝",
         [](CADODatabase& db, int actor, int account, const QString& login) {
             return ModifyAccount(db, actor, account, {login + QStringLiteral("x"), QStringLiteral("名"), {}, {}, {}});
         }},
        {"rights", "越权设置用户%1的权限，已拒绝",
         [](CADODatabase& db, int actor, int account, const QString&) {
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
    for (const TakeoverPath& path : TakeoverPaths()) {
        SCOPED_TRACE(path.name);
        const QString suffix = QString::fromLatin1(path.name);
        const int boss = AddAccount(QStringLiteral("boss") + suffix, QStringLiteral("b"), RightsText({5, 42, 45, 78, 86}));
        const QStringList before = Holdings(boss);
        EXPECT_EQ(path.attempt(Db(), manager, boss, QStringLiteral("boss") + suffix), AccountOutcome::Outranked);
        EXPECT_EQ(Holdings(boss), before);
        EXPECT_EQ(LastLog(), (QStringList{QString::number(manager),
                                          QString::fromUtf8(path.logged).arg(QStringLiteral("boss") + suffix)}));

        // The same attempt on an account holding no more than the manager goes through, as by account 1.
        int peers = 0;
        for (const auto& [actor, rights] : {std::pair{manager, RightsText({42})}, std::pair{manager, RightsText({5, 42})},
                                            std::pair{1, RightsText({5, 42, 45, 78, 86})}}) {
            const QString login = QStringLiteral("peer%1%2").arg(suffix).arg(++peers);
            const int peer = AddAccount(login, QStringLiteral("p"), rights);
            const QStringList held = Holdings(peer);
            EXPECT_EQ(path.attempt(Db(), actor, peer, login), AccountOutcome::Saved) << login.toStdString();
            EXPECT_NE(Holdings(peer), held) << login.toStdString();
        }
    }
}

TEST_P(UserAccountsTest, TheNameAndTelephonesOfAnAccountHoldingMoreMayStillChange)
{
    const int manager = AddAccount(QStringLiteral("manager"), QStringLiteral("1"), RightsText({5, 42}));
    const int boss = AddAccount(QStringLiteral("boss"), QStringLiteral("b"), RightsText({5, 42, 78}));
    const QStringList before = Holdings(boss);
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
    EXPECT_EQ(DeleteAccounts(Db(), manager, {1, first, boss, second}, &refused), AccountOutcome::Outranked);
    EXPECT_EQ(refused, std::vector<int>{boss});
    EXPECT_EQ(backoffice::Count(QStringLiteral("tbl_system_zhm")), 5);
    EXPECT_EQ(LastLog(), (QStringList{QString::number(manager), QStringLiteral("越权删除用户boss，已拒绝")}));

    // A commit that fails leaves every ticked account in place.
    tablor::testing::FailCommit(1);
    EXPECT_EQ(DeleteAccounts(Db(), manager, {first, second}), AccountOutcome::Failed);
    tablor::testing::ClearFaults();
    EXPECT_EQ(backoffice::Count(QStringLiteral("tbl_system_zhm")), 5);

    EXPECT_EQ(DeleteAccounts(Db(), manager, {1, first, second}), AccountOutcome::Saved);
    EXPECT_EQ(backoffice::Count(QStringLiteral("tbl_system_zhm")), 3);
}

TEST_P(UserAccountsTest, ThePagesRefuseToTakeOverAnAccountHoldingMore)
{
    const int manager = AddAccount(QStringLiteral("manager"), QStringLiteral("1"), RightsText({5, 42}));
    const int boss = AddAccount(QStringLiteral("boss"), QStringLiteral("b"), RightsText({5, 42, 45, 78, 86}));
    const int clerk = AddAccount(QStringLiteral("clerk"), QStringLiteral("c"), RightsText({42}));
    g_mainGlobal.m_nzhindex = manager;
    const QStringList bossBefore = Holdings(boss);
    platform::ModalScript dialogs;
    CDlgYhgl page;

    // 修改: the login and password boxes stay locked; a password forced in anyway is refused.
    page.List()->setCurrentItem(Row(page.List(), QStringLiteral("boss")));
    page.OnModify();
    EXPECT_FALSE(page.Edit(1015)->isEnabled());
    EXPECT_FALSE(page.Edit(1010)->isEnabled());
    EXPECT_TRUE(page.Edit(1016)->isEnabled());
    page.Edit(1010)->setText(QStringLiteral("taken"));
    page.OnSave();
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
    EXPECT_EQ(page.List()->topLevelItemCount(), 4);
    EXPECT_EQ(backoffice::Count(QStringLiteral("tbl_system_zhm")), 4);
    EXPECT_EQ(LastLog(), (QStringList{QString::number(manager), QStringLiteral("越权删除用户boss，已拒绝")}));
    EXPECT_EQ(Holdings(boss), bossBefore);

    // The rights dialog checks again when it saves: the clerk was given 78 meanwhile.
    CDlgSystemQxset dialog;
    dialog.m_nAccount = clerk;
    dialog.OnInitDialog();
    SaveRights(Db(), clerk, RightsText({42, 78}));
    dialog.ItemOf(5)->setCheckState(0, Qt::Checked);
    dialog.OnSave();
    EXPECT_EQ(Texts().back(), QStringLiteral("该用户拥有您没有的权限，不能设置权限！"));
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(RightsOf(Db(), clerk), RightsText({42, 78}));
    EXPECT_EQ(LastLog(), (QStringList{QString::number(manager), QStringLiteral("越权设置用户clerk的权限，已拒绝")}));
}

TEST_P(UserAccountsTest, AddsAnAccountWithAHashedPasswordAndNoRights)
{
    int account = 0;
    ASSERT_EQ(AddAccount(Db(), {QStringLiteral("clerk"), QStringLiteral("王"), QStringLiteral("secret"),
                                QStringLiteral("139"), QStringLiteral("010")},
                         account),
              AccountOutcome::Saved);
    ASSERT_GT(account, 1);
    const QString stored = StoredPassword(account);
    EXPECT_NE(stored, QStringLiteral("secret"));
    EXPECT_TRUE(platform::VerifyPassword(QStringLiteral("secret"), stored));
    EXPECT_EQ(RightsOf(Db(), account), QString());
    EXPECT_FALSE(g_mainGlobal.GetUserPodedom(account, 42));
}

TEST_P(UserAccountsTest, LoginsStayUniqueAsTheLoginComparesThem)
{
    int account = 0;
    EXPECT_EQ(AddAccount(Db(), {QStringLiteral("Admin "), {}, QStringLiteral("x"), {}, {}}, account),
              AccountOutcome::DuplicateLogin);
    EXPECT_EQ(account, 0);
    const int clerk = AddAccount(QStringLiteral("clerk"), QStringLiteral("1"), RightsText({}));
    const int other = AddAccount(QStringLiteral("other"), QStringLiteral("1"), RightsText({}));
    EXPECT_EQ(ModifyAccount(Db(), 1, other, {QStringLiteral("CLERK"), {}, {}, {}, {}}),
              AccountOutcome::DuplicateLogin);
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
    EXPECT_TRUE(platform::VerifyPassword(QStringLiteral("7305"), StoredPassword(1)));
    EXPECT_EQ(LastLog(), (QStringList{QString::number(manager), QStringLiteral("越权修改用户admin的信息，已拒绝")}));
    EXPECT_EQ(ModifyAccount(Db(), 1, 1, {QStringLiteral("boss"), QStringLiteral("管理员"), {}, {}, {}}),
              AccountOutcome::Saved);
    EXPECT_EQ(g_mainGlobal.GetSystemUserName(1), QStringLiteral("admin"));
}

TEST_P(UserAccountsTest, AccountOneIsNeverDeleted)
{
    const int clerk = AddAccount(QStringLiteral("clerk"), QStringLiteral("1"), RightsText({}));
    EXPECT_EQ(DeleteAccounts(Db(), 1, {1}), AccountOutcome::Saved);
    EXPECT_EQ(backoffice::Count(QStringLiteral("tbl_system_zhm")), 2);
    EXPECT_EQ(DeleteAccounts(Db(), 1, {1, clerk}), AccountOutcome::Saved);
    EXPECT_EQ(backoffice::Count(QStringLiteral("tbl_system_zhm")), 1);
}

TEST_P(UserAccountsTest, RightsCoverTheWholeDictionaryAndKeepWhatTheGranterLacks)
{
    const std::vector<RightNode> rights = LoadRights(Db());
    ASSERT_EQ(rights.size(), 92u);
    EXPECT_EQ(RightsTextLength(rights), 92);
    // The target holds 43, which the granter lacks; the granter holds 5 and 42.
    const QString current = RightsText({43});
    const QString composed = ComposeRights(current, rights, {5, 43, 60},
                                           [](int right) { return right == 5 || right == 42 || right == 60; });
    EXPECT_EQ(composed.size(), 92);
    EXPECT_EQ(composed, RightsText({5, 43, 60}));
    const QString withdrawn = ComposeRights(composed, rights, {}, [](int right) { return right != 43; });
    EXPECT_EQ(withdrawn, RightsText({43}));
    // A short or missing text is filled to every right.
    EXPECT_EQ(ComposeRights(QStringLiteral("01"), rights, {3}, [](int) { return true; }), RightsText({3}));

    const int clerk = AddAccount(QStringLiteral("clerk"), QStringLiteral("1"), QString());
    SaveRights(Db(), clerk, composed);
    EXPECT_EQ(RightsOf(Db(), clerk), composed);
    EXPECT_TRUE(g_mainGlobal.GetUserPodedom(clerk, 60));
}

TEST_P(UserAccountsTest, AFailedInsertAddsNothing)
{
    tablor::testing::FailCommit(1);
    int account = 0;
    EXPECT_EQ(AddAccount(Db(), {QStringLiteral("clerk"), {}, QStringLiteral("1"), {}, {}}, account),
              AccountOutcome::Failed);
    tablor::testing::ClearFaults();
    EXPECT_EQ(account, 0);
    EXPECT_EQ(backoffice::Count(QStringLiteral("tbl_system_zhm")), 1);
    EXPECT_EQ(m_office.Boxes().Boxes().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Engines, UserAccountsTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

} // namespace
