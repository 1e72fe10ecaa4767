/*
 * Replaces the stored password hash of the logged-in account. OnOK first compares the two new
 * entries, then verifies the old password against the account's row, and only then hashes and
 * stores the new one. Each of these steps that fails shows a message and leaves the dialog open.
 * After the update the entries are cleared, the change is logged and the dialog closes.
 */
#include "DlgCgpw.h"

#include <common/AppContext.h>

#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Varnik/Global.h>

#include <platform/DialogControls.h>
#include <platform/MessageBox.h>
#include <platform/PasswordHash.h>

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kPrompt = QStringLiteral("提示");
const QString kChangeFailed = QStringLiteral("修改口令失败。");

QLineEdit* PasswordEdit(int id, QWidget* parent)
{
    QLineEdit* edit = platform::NumberedEdit(parent, id);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

} // namespace

CDlgCgpw::CDlgCgpw(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("183"));
    setWindowTitle(QStringLiteral("修改口令"));

    m_editOld = PasswordEdit(1098, this);
    m_editNew = PasswordEdit(1099, this);
    m_editConfirm = PasswordEdit(1100, this);

    const platform::OkCancelRow buttons = platform::MakeOkCancelRow(this, QStringLiteral("确定"), QStringLiteral("放弃"));
    connect(buttons.ok, &QPushButton::clicked, this, &CDlgCgpw::OnOK);
    connect(buttons.cancel, &QPushButton::clicked, this, &CDlgCgpw::OnCancel);
    new platform::DialogKeys(this, [this] { OnOK(); }, [this] { OnCancel(); });

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("通过口令"), this), 0, 0);
    fields->addWidget(m_editOld, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("新 口 令"), this), 1, 0);
    fields->addWidget(m_editNew, 1, 1);
    fields->addWidget(new QLabel(QStringLiteral("验证口令"), this), 2, 0);
    fields->addWidget(m_editConfirm, 2, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons.layout);
    setMinimumWidth(260);

    m_editOld->setFocus();
}

bool CDlgCgpw::UpdateData(bool save)
{
    if (save) {
        m_strOldPassword = m_editOld->text();
        m_strNewPassword = m_editNew->text();
        m_strConfirmPassword = m_editConfirm->text();
    } else {
        m_editOld->setText(m_strOldPassword);
        m_editNew->setText(m_strNewPassword);
        m_editConfirm->setText(m_strConfirmPassword);
    }
    return true;
}

void CDlgCgpw::OnOK()
{
    UpdateData(true);
    // The comparison is exact: case and spaces count, since neither entry is trimmed.
    if (m_strNewPassword != m_strConfirmPassword) {
        MessageBox(this, QStringLiteral("验证口令不一致，不能修改口令。"), kPrompt, MB_OK);
        return;
    }

    // Read once, so the check of the old password and the update below address the same row.
    const int account = g_mainGlobal.m_nzhindex;
    {
        // A failed query has shown its message and counts as a wrong password.
        CADORecordset rs(g_mainGlobal.GetConnection());
        // The tests run left to right, so the hash is read only when there is a row. An account
        // that no longer exists gets the same answer as a wrong password. The surrounding block
        // ends the recordset's life before the update uses the connection.
        if (!rs.Open(QStringLiteral("select * from tbl_system_zhm where nzhindex=?"), {account}) || rs.IsEOF()
            || !platform::VerifyPassword(m_strOldPassword, rs.FieldString(QStringLiteral("strdlkl")))) {
            MessageBox(this, QStringLiteral("通过口令不正确，不能修改口令。"), kPrompt, MB_OK);
            return;
        }
    }

    const QString hash = CGlobal::AccountPasswordHash(m_strNewPassword);
    // An empty result counts as a failure; without this test the empty text would replace the
    // stored hash.
    if (hash.isEmpty()) {
        MessageBox(this, kChangeFailed, kPrompt, MB_OK);
        return;
    }
    // A failed update says so in the suite's words, the engine's text
    // following as the detail; the old password stays, so the dialog stays
    // open and nothing is logged.
    try {
        CADORecordset update(g_mainGlobal.GetConnection());
        update.Execute(QStringLiteral("update tbl_system_zhm set strdlkl=? where nzhindex=?"), {hash, account});
    } catch (const CAdoError& error) {
        MessageBox(this, kChangeFailed + QStringLiteral("\n\n") + error.Description(), kPrompt, MB_OK);
        return;
    }

    // The members are emptied first and then copied to the edits, so neither still holds the typed
    // passwords when the caller gets the dialog back.
    m_strOldPassword.clear();
    m_strNewPassword.clear();
    m_strConfirmPassword.clear();
    UpdateData(false);
    QString failure;
    // The new password is already stored here, so a failed log entry is only reported and the
    // dialog still closes with OK.
    if (!g_mainGlobal.WriteSystemLog(QStringLiteral("修改密码"), &failure))
        MessageBox(this, CGlobal::LogNotWrittenText(QStringLiteral("密码已修改"), failure), kPrompt, MB_OK);
    accept();
}

void CDlgCgpw::OnCancel()
{
    reject();
}
