/*
 * Asks for one discount rate: the first show copies m_fRate into the edit, and OK copies the edit
 * back through UpdateData and closes only when the text was accepted, so the caller reads m_fRate
 * after IDOK.
 */
#include "DlgCfjzSzzkl.h"

#include <platform/DialogControls.h>
#include <platform/EditInput.h>
#include <platform/AmountParser.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

CDlgCfjzSzzkl::CDlgCfjzSzzkl(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("252"));
    setWindowTitle(QStringLiteral("设置折扣率"));

    m_editRate = platform::NumberedEdit(this, 1230);
    const platform::OkCancelRow buttons = platform::MakeOkCancelRow(this, QStringLiteral("确定"), QStringLiteral("放弃"));
    connect(buttons.ok, &QPushButton::clicked, this, &CDlgCfjzSzzkl::OnOK);
    connect(buttons.cancel, &QPushButton::clicked, this, &CDlgCfjzSzzkl::OnCancel);
    new platform::DialogKeys(this, [this] { OnOK(); }, [this] { OnCancel(); });

    auto* rate = new QHBoxLayout;
    rate->addWidget(new QLabel(QStringLiteral("折扣率"), this));
    rate->addWidget(m_editRate);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(rate);
    layout->addLayout(buttons.layout);
    setMinimumWidth(240);
}

bool CDlgCfjzSzzkl::UpdateData(bool save)
{
    if (save)
        return platform::ReadAmountEdit(m_editRate, money::kRateField, m_fRate);
    // Six significant digits without trailing zeros: 1.0 shows as 1 and 0.85 as 0.85.
    m_editRate->setText(QString::number(m_fRate, 'g', 6));
    return true;
}

void CDlgCfjzSzzkl::OnInitDialog()
{
    m_initialised = true;
    UpdateData(false);
    m_editRate->setFocus();
    m_editRate->selectAll();
}

void CDlgCfjzSzzkl::showEvent(QShowEvent* event)
{
    // Later shows skip the set-up, so what was typed is not overwritten by m_fRate.
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CDlgCfjzSzzkl::OnOK()
{
    // Nothing is closed on a refusal; the clerk corrects the text in the same edit.
    if (!UpdateData(true))
        return;
    accept();
}

void CDlgCfjzSzzkl::OnCancel()
{
    reject();
}
