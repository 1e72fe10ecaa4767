/*
 * Checks a typed password against a stored hash and ends in acceptance only when the two match.
 * Confirm is the static way in: it returns at once when the hash is empty, otherwise it builds the
 * dialog on the stack, hands over the hash and runs it modally. OnOK makes the check, and a
 * mismatch leaves the dialog open for another try.
 */
#include "DlgSrkl.h"

#include <platform/DialogControls.h>
#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>
#include <platform/PasswordHash.h>

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CDlgSrkl::CDlgSrkl(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("256"));
    setWindowTitle(QStringLiteral("输入口令"));
    m_editPassword = platform::NumberedEdit(this, 1241);
    m_editPassword->setEchoMode(QLineEdit::Password);
    const platform::OkCancelRow buttons = platform::MakeOkCancelRow(this, QStringLiteral("确定"), QStringLiteral("放弃"));
    connect(buttons.ok, &QPushButton::clicked, this, &CDlgSrkl::OnOK);
    connect(buttons.cancel, &QPushButton::clicked, this, &CDlgSrkl::OnCancel);
    new platform::DialogKeys(this, [this] { OnOK(); }, [this] { OnCancel(); });

    auto* field = new QGridLayout;
    field->addWidget(new QLabel(QStringLiteral("口令"), this), 0, 0);
    field->addWidget(m_editPassword, 0, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(field);
    layout->addLayout(buttons.layout);
    setMinimumWidth(240);
}

bool CDlgSrkl::UpdateData(bool save)
{
    if (save)
        m_strPassword = m_editPassword->text();
    else
        m_editPassword->setText(m_strPassword);
    return true;
}

void CDlgSrkl::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_initialised)
        OnInitDialog();
}

void CDlgSrkl::OnInitDialog()
{
    // The flag limits this to the first show, so a later show event does not pull the focus back.
    m_initialised = true;
    m_editPassword->setFocus();
}

void CDlgSrkl::OnOK()
{
    UpdateData(true);
    // m_strExpected has to be set before the dialog runs, as Confirm does. The typed text goes to
    // VerifyPassword rather than being compared with the hash directly.
    if (!platform::VerifyPassword(m_strPassword, m_strExpected)) {
        MessageBox(this, QStringLiteral("验证口令不正确"), QStringLiteral("提示"), MB_OK);
        return;
    }
    accept();
}

void CDlgSrkl::OnCancel()
{
    reject();
}

bool CDlgSrkl::Confirm(QWidget* parent, const QString& storedHash)
{
    if (storedHash.isEmpty())
        return true;
    CDlgSrkl prompt(parent);
    prompt.m_strExpected = storedHash;
    return RunModal(prompt) == IDOK;
}
