/*
 * Asks for a login name and password and passes them to g_mainGlobal, which decides whether to
 * accept them. The constructor proposes the name saved in the per-user profile, and a successful
 * login saves the name used. The login button calls OnLogin directly, while Enter goes through
 * OnOK, which moves the focus first. A refusal leaves the dialog open for another try.
 */
#include "DlgLogin.h"

#include "AboutDlg.h"
#include <common/AppContext.h>
#include <common/ColumnSizes.h>

#include <Varnik/Global.h>

#include <platform/DialogControls.h>
#include <platform/MessageBox.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

namespace {

// The front desk's per-user profile, section "system".
QSettings FrontDeskProfile()
{
    // QSettings can be neither copied nor moved. Returning the temporary directly relies on the
    // guaranteed elision of C++17; returning a named local would not compile.
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Lobbix"),
                     QStringLiteral("Lobbix"));
}

const QString kLastUserKey = QStringLiteral("system/lastuser");

} // namespace

CDlgLogin::CDlgLogin(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("130"));
    setWindowTitle(QStringLiteral("用户登录"));
    setWindowIcon(QIcon(CAboutDlg::ProgramIcon()));

    m_editUser = platform::NumberedEdit(this, 1003);
    platform::LimitGbkBytes(m_editUser, columnsize::kLoginName);
    m_editPassword = platform::NumberedEdit(this, 1004);
    m_editPassword->setEchoMode(QLineEdit::Password);

    const platform::ButtonRow buttons =
        platform::MakeButtonRow(this, {{1001, QStringLiteral("登录")}, {1002, QStringLiteral("放弃")}});
    m_btnLogin = buttons.Button(1001);
    m_btnCancel = buttons.Button(1002);
    connect(m_btnLogin, &QPushButton::clicked, this, &CDlgLogin::OnLogin);
    connect(m_btnCancel, &QPushButton::clicked, this, &CDlgLogin::OnCancel);
    new platform::DialogKeys(this, [this] { OnOK(); }, [this] { OnCancel(); });

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("用户"), this), 0, 0);
    fields->addWidget(m_editUser, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("口令"), this), 1, 0);
    fields->addWidget(m_editPassword, 1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons.layout);
    setMinimumWidth(260);

    // Has to come last, because it fills and focuses the edits created above.
    OnInitDialog();
}

bool CDlgLogin::UpdateData(bool save)
{
    if (save) {
        m_strUser = m_editUser->text();
        m_strPassword = m_editPassword->text();
    } else {
        m_editUser->setText(m_strUser);
        m_editPassword->setText(m_strPassword);
    }
    return true;
}

void CDlgLogin::OnInitDialog()
{
    // Without a saved name the value is an empty string, so no name is proposed.
    m_strUser = FrontDeskProfile().value(kLastUserKey).toString();
    UpdateData(false);
    FirstField()->setFocus();
}

QLineEdit* CDlgLogin::FirstField() const
{
    return platform::LoginFirstField(m_editUser, m_editPassword);
}

void CDlgLogin::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the first show places the focus; showing the dialog again leaves it where it was.
    if (!m_initialised) {
        m_initialised = true;
        FirstField()->setFocus();
    }
}

void CDlgLogin::OnOK()
{
    // The focus leaves the edit before the login starts; OnLogin returns it to the user name when
    // the login does not succeed.
    m_btnLogin->setFocus();
    OnLogin();
}

void CDlgLogin::OnLogin()
{
    UpdateData(true);
    // Only the name is checked here. The password goes to LogInUser as typed, even when empty.
    if (m_strUser.isEmpty()) {
        MessageBox(this, QStringLiteral("请输入登录用户！"), QStringLiteral("提示"), MB_OK);
        m_editUser->setFocus();
        return;
    }
    // LogInUser has told the user why when it refuses.
    if (!g_mainGlobal.LogInUser(m_strUser, m_strPassword, 0)) {
        m_editUser->setFocus();
        return;
    }
    // Reached only after a successful login, so a mistyped name that was refused does not replace
    // the saved one.
    QSettings profile = FrontDeskProfile();
    profile.setValue(kLastUserKey, m_strUser);
    profile.sync();
    accept();
}

void CDlgLogin::OnCancel()
{
    reject();
}
