/*
 * Changes the password of the account logged in at this desk. OnSave copies the boxes into the
 * members through UpdateData(true), and the checks and the update work on those copies. The two
 * new entries are compared first, then the old password is verified against the stored hash, and
 * last the new hash is written. A step that fails shows a message and returns before the boxes are
 * emptied. The log entry comes after the update, so it records a change already made.
 */
#include "DlgSystemGhkl.h"

#include <pages/LedgrinApp.h>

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

QLineEdit* PasswordEdit(QWidget* parent, int id)
{
    QLineEdit* edit = platform::NumberedEdit(parent, id);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

} // namespace

CDlgSystemGhkl::CDlgSystemGhkl(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("159"));
    setWindowTitle(QStringLiteral("更改口令"));
    m_editOld = PasswordEdit(this, 1002);
    m_editNew = PasswordEdit(this, 1003);
    m_editConfirm = PasswordEdit(this, 1004);
    const platform::ButtonRow buttons =
        platform::MakeButtonRow(this, {{1001, QStringLiteral("保存")}, {2, QStringLiteral("重置")}});
    connect(buttons.Button(1001), &QPushButton::clicked, this, &CDlgSystemGhkl::OnSave);
    connect(buttons.Button(2), &QPushButton::clicked, this, &CDlgSystemGhkl::OnCancel);

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("通过口令"), this), 0, 0);
    fields->addWidget(m_editOld, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("新 口 令"), this), 1, 0);
    fields->addWidget(m_editNew, 1, 1);
    fields->addWidget(new QLabel(QStringLiteral("验证口令"), this), 2, 0);
    fields->addWidget(m_editConfirm, 2, 1);
    auto* box = new QWidget(this);
    auto* inner = new QVBoxLayout(box);
    inner->addLayout(fields);
    inner->addLayout(buttons.layout);
    box->setFixedWidth(320);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box, 0, Qt::AlignHCenter | Qt::AlignTop);
    layout->addStretch(1);
    m_editOld->setFocus();
}

void CDlgSystemGhkl::UpdateData(bool save)
{
    if (save) {
        m_strOldPwd = m_editOld->text();
        m_strNewPwd = m_editNew->text();
        m_strConfirmPwd = m_editConfirm->text();
    } else {
        m_editOld->setText(m_strOldPwd);
        m_editNew->setText(m_strNewPwd);
        m_editConfirm->setText(m_strConfirmPwd);
    }
}

void CDlgSystemGhkl::OnSave()
{
    UpdateData(true);
    // Compared before any query, so a typing slip costs no database work.
    if (m_strNewPwd != m_strConfirmPwd) {
        MessageBox(this, QStringLiteral("验证口令不一致，不能修改口令。"), kPrompt, MB_OK);
        return;
    }
    // The account comes from the login and not from a box, so this page cannot be pointed at
    // another operator's row.
    const int account = g_mainGlobal.m_nzhindex;
    {
        // A failed query has shown its message and counts as a wrong password.
        CADORecordset rs(g_mainGlobal.GetConnection());
        // The order of the tests matters: IsEOF is asked after a successful Open, and strdlkl is
        // read when there is a row. A missing account thus gets the same answer as a wrong
        // password.
        if (!rs.Open(QStringLiteral("select * from tbl_system_zhm where nzhindex=?"), {account}) || rs.IsEOF()
            || !platform::VerifyPassword(m_strOldPwd, rs.FieldString(QStringLiteral("strdlkl")))) {
            MessageBox(this, QStringLiteral("通过口令不正确，不能修改口令。"), kPrompt, MB_OK);
            return;
        }
    }
    const QString hash = CGlobal::AccountPasswordHash(m_strNewPwd);
    try {
        // An empty hash means hashing failed. Throwing here takes the same path as a failing
        // update and keeps an empty strdlkl out of the table.
        if (hash.isEmpty())
            throw CAdoError(QStringLiteral("修改口令失败。"));
        CADORecordset update(g_mainGlobal.GetConnection());
        update.Execute(QStringLiteral("update tbl_system_zhm set strdlkl=? where nzhindex=?"), {hash, account});
    } catch (const CAdoError& error) {
        // The old password stays; the boxes keep their texts.
        MessageBox(this, error.Description(), kPrompt, MB_OK);
        return;
    }
    // The members are emptied first because UpdateData(false) copies them into the boxes; the
    // passwords are gone from the screen before the message opens.
    m_strOldPwd.clear();
    m_strNewPwd.clear();
    m_strConfirmPwd.clear();
    UpdateData(false);
    MessageBox(this, QStringLiteral("修改口令成功"), kPrompt, MB_OK);
    QString failure;
    // The new password is already stored here. A log that cannot be written is reported and undoes
    // nothing.
    if (!g_mainGlobal.WriteSystemLog(QStringLiteral("修改密码"), &failure))
        MessageBox(this, CGlobal::LogNotWrittenText(QStringLiteral("口令已修改"), failure), kPrompt, MB_OK);
}

void CDlgSystemGhkl::OnCancel()
{
    m_editOld->setFocus();
}
