/*
 * Lets the user change one price: the caller sets m_fPrice, the first show puts it into the edit,
 * and OnOK reads it back and accepts if the text is a valid amount.
 */
#include "DlgXfdjlrjg.h"

#include <platform/AmountParser.h>
#include <platform/DialogControls.h>
#include <platform/EditInput.h>

#include <QHBoxLayout>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CDlgXfdjlrjg::CDlgXfdjlrjg(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("287"));
    setWindowTitle(QStringLiteral("录入单价"));
    m_edit = platform::NumberedEdit(this, 1318);
    const platform::OkCancelRow buttons = platform::MakeOkCancelRow(this, QStringLiteral("确定"), QStringLiteral("放弃"));
    connect(buttons.ok, &QPushButton::clicked, this, &CDlgXfdjlrjg::OnOK);
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::reject);
    new platform::DialogKeys(this, [this] { OnOK(); }, nullptr);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("单价"), this));
    row->addWidget(m_edit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons.layout);
    setMinimumWidth(240);
}

bool CDlgXfdjlrjg::UpdateData(bool save)
{
    if (save)
        return platform::ReadAmountEdit(m_edit, money::kPaymentField, m_fPrice);
    // Two decimals are shown, so 12.5 appears as 12.50.
    m_edit->setText(QString::number(m_fPrice, 'f', 2));
    return true;
}

void CDlgXfdjlrjg::OnInitDialog()
{
    m_initialised = true;
    UpdateData(false);
    m_edit->setFocus();
    // With the old price selected, the first digit typed replaces it.
    m_edit->selectAll();
}

void CDlgXfdjlrjg::showEvent(QShowEvent* event)
{
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CDlgXfdjlrjg::OnOK()
{
    // If OnOK is called before the dialog has been shown, the edit has not yet received m_fPrice.
    // Loading it first confirms the preset price instead of reading an edit that was not filled.
    if (!m_initialised)
        OnInitDialog();
    if (!UpdateData(true))
        return;
    accept();
}
