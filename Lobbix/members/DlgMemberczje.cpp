/*
 * Asks for one amount in a small form. The constructor puts the proposed m_fAmount into the edit
 * through UpdateData(false); OnOK reads the edit back through UpdateData(true) and accepts only if
 * that succeeds, so an accepted dialog leaves the typed amount in m_fAmount.
 */
#include "DlgMemberczje.h"

#include <platform/DialogControls.h>
#include <platform/EditInput.h>
#include <platform/Money.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CDlgMemberczje::CDlgMemberczje(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("284"));
    setWindowTitle(QStringLiteral("请输入虚拟金额"));
    m_editAmount = platform::NumberedEdit(this, 1000);
    const platform::OkCancelRow buttons = platform::MakeOkCancelRow(this, QStringLiteral("确认"), QStringLiteral("放弃"));
    connect(buttons.ok, &QPushButton::clicked, this, &CDlgMemberczje::OnOK);
    connect(buttons.cancel, &QPushButton::clicked, this, &CDlgMemberczje::OnCancel);
    new platform::DialogKeys(this, [this] { OnOK(); }, [this] { OnCancel(); });
    auto* amount = new QHBoxLayout;
    amount->addWidget(new QLabel(QStringLiteral("金额"), this));
    amount->addWidget(m_editAmount);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(amount);
    layout->addLayout(buttons.layout);
    setMinimumWidth(240);
    UpdateData(false);
}

bool CDlgMemberczje::UpdateData(bool save)
{
    if (save)
        return platform::ReadAmountEdit(m_editAmount, money::kPaymentField, m_fAmount);
    // Called at the end of the constructor, so the edit opens with the initial 60.0; an m_fAmount
    // set afterwards shows only after another UpdateData(false).
    m_editAmount->setText(money::Format(m_fAmount));
    return true;
}

void CDlgMemberczje::OnOK()
{
    if (UpdateData(true))
        accept();
}

void CDlgMemberczje::OnCancel()
{
    reject();
}
