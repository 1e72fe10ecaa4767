// Accounts and rights on both engines: unique logins, passwords only ever
// set as hashes, account 1 changed only by itself, rights that the granter
// does not hold kept as they were, rights texts covering all 92 rights.

#include "../BackOfficeFixture.h"

#include <system/UserAccounts.h>

#include <Tablor/AdoError.h>

#include <platform/PasswordHash.h>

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

    backoffice::BackOffice m_office{GetParam()};
};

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
    EXPECT_EQ(ModifyAccount(Db(), 1, 1, {QStringLiteral("boss"), QStringLiteral("管理员"), {}, {}, {}}),
              AccountOutcome::Saved);
    EXPECT_EQ(g_mainGlobal.GetSystemUserName(1), QStringLiteral("admin"));
}

TEST_P(UserAccountsTest, AccountOneIsNeverDeleted)
{
    const int clerk = AddAccount(QStringLiteral("clerk"), QStringLiteral("1"), RightsText({}));
    EXPECT_FALSE(DeleteAccount(Db(), 1));
    EXPECT_TRUE(DeleteAccount(Db(), clerk));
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
