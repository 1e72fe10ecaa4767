/*
 * Asks for a member number and password and closes as accepted only when the member database
 * confirms the pair. UpdateData copies the typed text into the members, which OnOK tests and the
 * caller can read afterwards. A refusal shows a message and leaves the dialog open for another
 * try.
 */
#include "DlgHyjzsr.h"

#include <common/AppContext.h>

#include <Tablor/ADORecordset.h>
#include <Varnik/Global.h>

#include <platform/DialogControls.h>
#include <platform/EditInput.h>
#include <platform/MessageBox.h>
#include <platform/PasswordHash.h>

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CDlgHyjzsr::CDlgHyjzsr(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("253"));
    setWindowTitle(QStringLiteral("会员认证"));

    m_editCardNo = platform::NumberedEdit(this, 1102);
    m_editPassword = platform::NumberedEdit(this, 1028);
    m_editPassword->setEchoMode(QLineEdit::Password);
    // tbl_Member_Manage.strMemberNumber holds 100 GBK bytes.
    platform::LimitGbkBytes(m_editCardNo, 100);

    const platform::OkCancelRow buttons = platform::MakeOkCancelRow(this, QStringLiteral("确认"), QStringLiteral("放弃"));
    connect(buttons.ok, &QPushButton::clicked, this, &CDlgHyjzsr::OnOK);
    connect(buttons.cancel, &QPushButton::clicked, this, &CDlgHyjzsr::OnCancel);
    new platform::DialogKeys(this, [this] { OnOK(); }, [this] { OnCancel(); });

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("会员卡号"), this), 0, 0);
    fields->addWidget(m_editCardNo, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("会员密码"), this), 1, 0);
    fields->addWidget(m_editPassword, 1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons.layout);
    resize(260, 120);
}

bool CDlgHyjzsr::UpdateData(bool save)
{
    if (save) {
        m_strCardNo = m_editCardNo->text();
        m_strPassword = m_editPassword->text();
    } else {
        m_editCardNo->setText(m_strCardNo);
        m_editPassword->setText(m_strPassword);
    }
    return true;
}

void CDlgHyjzsr::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the first show initialises; a later show keeps what was typed instead of writing the
    // members back over it.
    if (!m_initialised)
        OnInitDialog();
}

void CDlgHyjzsr::OnInitDialog()
{
    m_initialised = true;
    UpdateData(false);
    m_editCardNo->setFocus();
}

// Static, so it works from its arguments alone. A query that fails to open gives false, and OnOK
// then shows the same message as for a wrong password.
bool CDlgHyjzsr::Authenticate(const QString& cardNo, const QString& password)
{
    CADORecordset rs(g_memberGlobal.GetConnection());
    // A NULL password column authenticates nobody.
    if (!rs.Open(QStringLiteral("select strMemberPassword from tbl_Member_Manage "
                                "where strMemberNumber=? and strMemberPassword is not null"),
                 {cardNo}))
        return false;
    // The number is not assumed unique: if several rows carry it, they are tried in turn until one
    // matches. No row at all ends in false.
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const QString stored = rs.FieldString(0);
        if (stored.isEmpty() ? password.isEmpty() : platform::VerifyPassword(password, stored))
            return true;
    }
    return false;
}

void CDlgHyjzsr::OnOK()
{
    // The members are refreshed first because both tests below read them, not the edits. An empty
    // number is refused before any query runs.
    UpdateData(true);
    if (m_strCardNo.isEmpty()) {
        MessageBox(this, QStringLiteral("请输入卡号"), QStringLiteral("提示"), MB_OK);
        return;
    }
    if (!Authenticate(m_strCardNo, m_strPassword)) {
        MessageBox(this, QStringLiteral("认证信息不正确"), QStringLiteral("提示"), MB_OK);
        return;
    }
    UpdateData(true);
    accept();
}

void CDlgHyjzsr::OnCancel()
{
    reject();
}
