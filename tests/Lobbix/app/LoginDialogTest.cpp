// The start-up login and the operator's password change, on a main database
// made by the schema procedure.

#include "MainDatabaseFixture.h"

#include <app/DlgCgpw.h>
#include <app/DlgLogin.h>

#include <platform/PasswordHash.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Works the login dialog and the password-change dialog the way an operator does: it fills edits
// found by their numeric object names, then calls the handler, clicks a button or presses a key.
// Each outcome is read from the dialog's result and visibility, the message boxes recorded by a
// MessageBoxScript, the account number in g_mainGlobal and the rows in the database.
// MainDatabaseFixture supplies that database with its administrator, and the password tests add a
// clerk who is already signed in. Failing statements are injected just before a handler runs and
// cleared before the database is read back.
QLineEdit* EditOf(QDialog& dialog, const char* id)
{
    return dialog.findChild<QLineEdit*>(QLatin1String(id));
}

// ---- Login ----

struct LoginCase {
    // Becomes the suffix of the generated test name, so it must be unique in the table and hold
    // only letters, digits and underscores.
    const char* name;
    const char* user;
    const char* password;
    // Selects the half of the checks that applies: true expects a closed dialog, a set account and
    // a stored last user; false expects an open dialog and neither of the two changed.
    bool accepted;
    const char* message; // empty when no box is expected
    // Compared only when message is not empty, so rows without a box leave it empty.
    const char* caption;
};

// WithParamInterface adds GetParam() without a second Test base, since the database fixture
// already brings one.
class LoginDialogTest : public MainDatabaseFixture, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(LoginDialogTest, LoginOutcome)
{
    const LoginCase& c = GetParam();
    // The clerk's stored password is empty, which lets one row log in by typing nothing and
    // another show that a single space is not the same as nothing.
    AddAccount(QStringLiteral("clerk"), QString());
    // Sets the account to 0 and remembers it in one step, so a refused login is compared with a
    // known value and not with one left by an earlier test.
    const int accountBefore = g_mainGlobal.m_nzhindex = 0;

    platform::MessageBoxScript boxes;
    CDlgLogin dialog;
    dialog.show();
    EditOf(dialog, "1003")->setText(QString::fromUtf8(c.user));
    EditOf(dialog, "1004")->setText(QString::fromUtf8(c.password));
    tablor::testing::ClearFaults();
    dialog.OnLogin();

    EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
    EXPECT_EQ(dialog.isVisible(), !c.accepted);
    if (c.message[0] == '\0') {
        EXPECT_TRUE(boxes.Boxes().empty());
    } else {
        // Must be an ASSERT: the lines below index the first box, which does not exist in an empty
        // list.
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, QString::fromUtf8(c.message));
        EXPECT_EQ(boxes.Boxes()[0].caption, QString::fromUtf8(c.caption));
    }
    if (c.accepted) {
        EXPECT_EQ(g_mainGlobal.m_nzhindex, AccountOf(QString::fromUtf8(c.user)));
        EXPECT_EQ(LastUser(), QString::fromUtf8(c.user));
    } else {
        EXPECT_EQ(g_mainGlobal.m_nzhindex, accountBefore);
        // A refused name must not be remembered, or the next start would propose it.
        EXPECT_EQ(LastUser(), QStringLiteral("<absent>"));
        // Focus goes back to the user name after every refusal in the table, a wrong password
        // included.
        EXPECT_EQ(dialog.focusWidget(), EditOf(dialog, "1003"));
    }
}

// The unknown-user text and the wrong-password text are distinct, and only the empty user name is
// captioned 提示. The row with quotes expects the unknown-user answer, which holds only if the whole
// text is compared as one name and not read as part of a condition.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoginDialogTest,
    ::testing::Values(LoginCase{"administrator", "admin", "7305", true, "", ""},
                      LoginCase{"emptyStoredPasswordTypedEmpty", "clerk", "", true, "", ""},
                      LoginCase{"wrongPassword", "admin", "7306", false, "口令错误，请重新输入", "错误"},
                      LoginCase{"trailingSpaceTyped", "clerk", " ", false, "口令错误，请重新输入", "错误"},
                      LoginCase{"unknownUser", "nobody", "7305", false, "没有该用户的信息", "错误"},
                      LoginCase{"quoteInNameIsData", "admin' or '1'='1", "7305", false, "没有该用户的信息", "错误"},
                      LoginCase{"emptyUser", "", "7305", false, "请输入登录用户！", "提示"}),
    [](const ::testing::TestParamInfo<LoginCase>& info) { return std::string(info.param.name); });

using LoginDialog = MainDatabaseFixture;

TEST_F(LoginDialog, ShowsCaptionControlsAndHidesPassword)
{
    CDlgLogin dialog;
    EXPECT_EQ(dialog.objectName(), QStringLiteral("130"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("用户登录"));
    EXPECT_FALSE(dialog.windowIcon().isNull());
    EXPECT_EQ(EditOf(dialog, "1004")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("1001"))->text(), QStringLiteral("登录"));
    EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("1002"))->text(), QStringLiteral("放弃"));
}

TEST_F(LoginDialog, EmptyUserNeverReachesTheDatabase)
{
    platform::MessageBoxScript boxes;
    CDlgLogin dialog;
    EditOf(dialog, "1004")->setText(QStringLiteral("7305"));
    // Placed after the constructor so that the count checked below speaks for OnLogin alone.
    tablor::testing::ClearFaults();
    dialog.OnLogin();
    EXPECT_EQ(tablor::testing::StatementsRun(), 0);
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{QStringLiteral("请输入登录用户！")});
}

// The first dialog lives in its own block and is destroyed before the second is built, so the
// proposed name can only come from what the successful login stored.
TEST_F(LoginDialog, NextStartProposesTheLastUserWithFocusOnPassword)
{
    {
        CDlgLogin first;
        first.show();
        EXPECT_EQ(EditOf(first, "1003")->text(), QString());
        // A first start proposes no user: the clerk types the name first.
        EXPECT_EQ(first.focusWidget(), EditOf(first, "1003"));
        EditOf(first, "1003")->setText(QStringLiteral("admin"));
        EditOf(first, "1004")->setText(QStringLiteral("7305"));
        first.OnLogin();
        ASSERT_EQ(first.result(), QDialog::Accepted);
    }
    CDlgLogin next;
    next.show();
    EXPECT_EQ(next.m_strUser, QStringLiteral("admin"));
    EXPECT_EQ(EditOf(next, "1003")->text(), QStringLiteral("admin"));
    // Only the name is carried over; the password has to be typed at each start.
    EXPECT_EQ(EditOf(next, "1004")->text(), QString());
    EXPECT_EQ(next.focusWidget(), EditOf(next, "1004"));
}

TEST_F(LoginDialog, EnterInThePasswordLogsIn)
{
    CDlgLogin dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EditOf(dialog, "1003")->setText(QStringLiteral("admin"));
    EditOf(dialog, "1004")->setText(QStringLiteral("7305"));
    // The key goes to the edit itself and OnLogin is not called here, so this covers the route
    // from Return to the login.
    QTest::keyClick(EditOf(dialog, "1004"), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(g_mainGlobal.m_nzhindex, m_admin);
}

// Each way out gets a fresh dialog in its own block, so no result or text carries over from the
// one before.
TEST_F(LoginDialog, CancelEscapeAndCloseBoxChangeNothing)
{
    platform::MessageBoxScript boxes;
    {
        CDlgLogin dialog;
        dialog.show();
        EditOf(dialog, "1003")->setText(QStringLiteral("admin"));
        EditOf(dialog, "1004")->setText(QStringLiteral("7305"));
        dialog.findChild<QPushButton*>(QStringLiteral("1002"))->click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        // A QDialog's result starts at 0, the same value as Rejected, so it is the visibility that
        // shows the button closed the dialog.
        EXPECT_FALSE(dialog.isVisible());
    }
    {
        CDlgLogin dialog;
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EditOf(dialog, "1003")->setText(QStringLiteral("admin"));
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_FALSE(dialog.isVisible());
    }
    {
        CDlgLogin dialog;
        dialog.show();
        EXPECT_TRUE(dialog.close());
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    // Checked once after all three ways out, since a change made by any of them would still show
    // here.
    EXPECT_EQ(g_mainGlobal.m_nzhindex, 0);
    EXPECT_EQ(LastUser(), QStringLiteral("<absent>"));
    EXPECT_TRUE(boxes.Boxes().empty());
}

// ---- Password change ----

class PasswordChange : public MainDatabaseFixture {
protected:
    // Adds the clerk with the password old-pw and signs them in by setting the account number
    // directly, without going through the login.
    void SetUp() override
    {
        MainDatabaseFixture::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be asked
        // for here before the database is used.
        if (HasFatalFailure())
            return;
        m_clerk = AddAccount(QStringLiteral("clerk"), QStringLiteral("old-pw"));
        ASSERT_GT(m_clerk, 0);
        g_mainGlobal.m_nzhindex = m_clerk;
        // Read after the account exists; later checks compare the stored text with this copy to
        // show that nothing was written.
        m_storedBefore = StoredPassword(m_clerk);
    }

    void Type(CDlgCgpw& dialog, const QString& oldPassword, const QString& newPassword, const QString& confirm)
    {
        EditOf(dialog, "1098")->setText(oldPassword);
        EditOf(dialog, "1099")->setText(newPassword);
        EditOf(dialog, "1100")->setText(confirm);
    }

    // Nothing stored, nothing logged, the dialog still open with its text.
    void ExpectUnchanged(CDlgCgpw& dialog)
    {
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(StoredPassword(m_clerk), m_storedBefore);
        EXPECT_TRUE(LogRows().isEmpty());
        // Holds only for callers that typed a non-empty new password. Every caller does, down to
        // the row that types just "a".
        EXPECT_FALSE(EditOf(dialog, "1099")->text().isEmpty());
    }

    int m_clerk = 0;
    QString m_storedBefore;
};

TEST_F(PasswordChange, ShowsCaptionAndThreePasswordEditsWithFocusOnTheOldOne)
{
    CDlgCgpw dialog;
    dialog.show();
    EXPECT_EQ(dialog.objectName(), QStringLiteral("183"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("修改口令"));
    for (const char* id : {"1098", "1099", "1100"})
        EXPECT_EQ(EditOf(dialog, id)->echoMode(), QLineEdit::Password) << id;
    EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("1"))->text(), QStringLiteral("确定"));
    EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("2"))->text(), QStringLiteral("放弃"));
    EXPECT_EQ(dialog.focusWidget(), EditOf(dialog, "1098"));
}

// The new password contains a quote, so it must reach the database and come back through the login
// as plain data.
TEST_F(PasswordChange, StoresTheNewPasswordHashedAndLogsOnce)
{
    platform::MessageBoxScript boxes;
    CDlgCgpw dialog;
    dialog.show();
    Type(dialog, QStringLiteral("old-pw"), QStringLiteral("new'pw"), QStringLiteral("new'pw"));
    dialog.OnOK();

    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(boxes.Boxes().empty());
    const QString stored = StoredPassword(m_clerk);
    EXPECT_TRUE(platform::IsPasswordHash(stored));
    EXPECT_TRUE(platform::VerifyPassword(QStringLiteral("new'pw"), stored));
    EXPECT_FALSE(platform::VerifyPassword(QStringLiteral("old-pw"), stored));
    // One row of the form account|text: for account number 2 it would read 2|修改密码.
    EXPECT_EQ(LogRows(), QStringList{QStringLiteral("%1|修改密码").arg(m_clerk)});
    // After a successful change neither the edits nor the dialog's string members may still hold a
    // password.
    for (const char* id : {"1098", "1099", "1100"})
        EXPECT_TRUE(EditOf(dialog, id)->text().isEmpty()) << id;
    EXPECT_TRUE(dialog.m_strOldPassword.isEmpty() && dialog.m_strNewPassword.isEmpty()
                && dialog.m_strConfirmPassword.isEmpty());

    // The administrator's password is not touched, and the login takes the new one.
    EXPECT_TRUE(platform::VerifyPassword(QStringLiteral("7305"), StoredPassword(m_admin)));
    EXPECT_EQ(g_mainGlobal.LogInUser(QStringLiteral("clerk"), QStringLiteral("new'pw"), 0), 1);
}

// There is no minimum length: empty new and confirmation texts match each other, and the account
// can then log in with an empty password.
TEST_F(PasswordChange, EmptyNewPasswordIsAcceptedAndStored)
{
    platform::MessageBoxScript boxes;
    CDlgCgpw dialog;
    dialog.show();
    Type(dialog, QStringLiteral("old-pw"), QString(), QString());
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(platform::VerifyPassword(QString(), StoredPassword(m_clerk)));
    EXPECT_EQ(g_mainGlobal.LogInUser(QStringLiteral("clerk"), QString(), 0), 1);
}

struct RefusedChange {
    const char* name;
    const char* oldPassword;
    const char* newPassword;
    const char* confirm;
    const char* message;
};

// Inherits the signed-in clerk, so every row starts from the stored password old-pw.
class PasswordChangeRefused : public PasswordChange, public ::testing::WithParamInterface<RefusedChange> {};

TEST_P(PasswordChangeRefused, StaysOpenWithItsMessage)
{
    const RefusedChange& c = GetParam();
    platform::MessageBoxScript boxes;
    CDlgCgpw dialog;
    dialog.show();
    Type(dialog, QString::fromUtf8(c.oldPassword), QString::fromUtf8(c.newPassword), QString::fromUtf8(c.confirm));
    dialog.OnOK();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, QString::fromUtf8(c.message));
    // The caption is the same for every refusal, which is why the rows do not carry it.
    EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("提示"));
    ExpectUnchanged(dialog);
}

// The order of the checks is fixed by the row with old password "wrong" and the texts "a" and "b":
// both checks would fail, and the message is the one for the mismatch. The confirmation is
// compared with case, so new-pw and NEW-PW differ.
INSTANTIATE_TEST_SUITE_P(
    Cases, PasswordChangeRefused,
    ::testing::Values(
        RefusedChange{"confirmationDiffers", "old-pw", "new-pw", "new-pX", "验证口令不一致，不能修改口令。"},
        RefusedChange{"confirmationDiffersInCase", "old-pw", "new-pw", "NEW-PW", "验证口令不一致，不能修改口令。"},
        RefusedChange{"mismatchCheckedBeforeOldPassword", "wrong", "a", "b", "验证口令不一致，不能修改口令。"},
        RefusedChange{"wrongOldPassword", "old-pX", "new-pw", "new-pw", "通过口令不正确，不能修改口令。"},
        RefusedChange{"emptyOldPassword", "", "new-pw", "new-pw", "通过口令不正确，不能修改口令。"},
        RefusedChange{"oldPasswordIsNotSql", "' or '1'='1", "new-pw", "new-pw", "通过口令不正确，不能修改口令。"}),
    [](const ::testing::TestParamInfo<RefusedChange>& info) { return std::string(info.param.name); });

TEST_F(PasswordChange, OldPasswordOfAnotherAccountDoesNotCount)
{
    platform::MessageBoxScript boxes;
    CDlgCgpw dialog;
    dialog.show();
    // 7305 is the administrator's password, while the clerk is signed in. The old password must be
    // checked against the signed-in account only.
    Type(dialog, QStringLiteral("7305"), QStringLiteral("new-pw"), QStringLiteral("new-pw"));
    dialog.OnOK();
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{QStringLiteral("通过口令不正确，不能修改口令。")});
    ExpectUnchanged(dialog);
}

TEST_F(PasswordChange, FailedCheckQueryReadsAsWrongOldPassword)
{
    platform::MessageBoxScript boxes;
    CDlgCgpw dialog;
    dialog.show();
    Type(dialog, QStringLiteral("old-pw"), QStringLiteral("new-pw"), QStringLiteral("new-pw"));
    // Armed after the dialog is built and filled, so statement 1 is the old-password check run by
    // OnOK.
    tablor::testing::FailStatement(1);
    dialog.OnOK();
    // Cleared before ExpectUnchanged, which queries the database itself.
    tablor::testing::ClearFaults();
    ASSERT_EQ(boxes.Boxes().size(), 2u); // the provider's text, then the dialog's
    EXPECT_EQ(boxes.Boxes()[1].text, QStringLiteral("通过口令不正确，不能修改口令。"));
    ExpectUnchanged(dialog);
}

TEST_F(PasswordChange, FailedUpdateIsReportedAndNotTakenForSuccess)
{
    platform::MessageBoxScript boxes;
    CDlgCgpw dialog;
    dialog.show();
    Type(dialog, QStringLiteral("old-pw"), QStringLiteral("new-pw"), QStringLiteral("new-pw"));
    tablor::testing::FailStatement(2); // the check passes, the update fails
    dialog.OnOK();
    tablor::testing::ClearFaults();
    ASSERT_EQ(boxes.Boxes().size(), 1u); // the provider's text
    // Keeps a failed update apart from a failed check, which would show this text.
    EXPECT_NE(boxes.Boxes()[0].text, QStringLiteral("通过口令不正确，不能修改口令。"));
    // In the suite's words, the engine's text below as the detail.
    const QStringList parts = boxes.Boxes()[0].text.split(QStringLiteral("\n\n"));
    // An ASSERT because parts[1] is read below; the text must split at the blank line into exactly
    // a summary and a detail.
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0], QStringLiteral("修改口令失败。"));
    EXPECT_TRUE(parts[1].startsWith(QStringLiteral("Injected fault"))) << parts[1].toStdString();
    EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("提示"));
    ExpectUnchanged(dialog);
    EXPECT_TRUE(platform::VerifyPassword(QStringLiteral("old-pw"), StoredPassword(m_clerk)));
}

TEST_F(PasswordChange, EnterOnCancelCancelsAndEnterElsewhereConfirms)
{
    platform::MessageBoxScript boxes;
    {
        CDlgCgpw dialog;
        dialog.show();
        // Keyboard focus takes effect only in an active window, and the setFocus below depends on
        // it.
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        Type(dialog, QStringLiteral("old-pw"), QStringLiteral("new-pw"), QStringLiteral("new-pw"));
        auto* cancel = dialog.findChild<QPushButton*>(QStringLiteral("2"));
        // All three edits hold a valid change, so only the focused button decides that Return
        // rejects here.
        cancel->setFocus();
        QTest::keyClick(cancel, Qt::Key_Return);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        // The second half types old-pw again and relies on this half having stored nothing.
        EXPECT_EQ(StoredPassword(m_clerk), m_storedBefore);
    }
    CDlgCgpw dialog;
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    Type(dialog, QStringLiteral("old-pw"), QStringLiteral("new-pw"), QStringLiteral("new-pw"));
    QTest::keyClick(EditOf(dialog, "1100"), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(LoginDialog, LoginNameHoldsNoMoreThanItsColumn)
{
    CDlgLogin dialog;
    EditOf(dialog, "1003")->setText(QString(40, QChar(0x7528))); // 用 x 40: 80 bytes
    // Of 80 bytes 50 remain, which is 25 characters at two bytes each. A limit of 50 counted in
    // characters would have let all 40 through.
    EXPECT_EQ(EditOf(dialog, "1003")->text(), QString(25, QChar(0x7528)));
}

TEST_F(PasswordChange, CancelChangesNothing)
{
    platform::MessageBoxScript boxes;
    CDlgCgpw dialog;
    dialog.show();
    // A change that OnOK would accept, so the unchanged password below is due to the cancel button
    // and not to a refusal.
    Type(dialog, QStringLiteral("old-pw"), QStringLiteral("new-pw"), QStringLiteral("new-pw"));
    dialog.findChild<QPushButton*>(QStringLiteral("2"))->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(StoredPassword(m_clerk), m_storedBefore);
    EXPECT_TRUE(LogRows().isEmpty());
    EXPECT_TRUE(boxes.Boxes().empty());
}

} // namespace
