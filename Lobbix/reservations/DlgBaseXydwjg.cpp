/*
 * Edits one price and one rebate held in public members, which the caller sets before running the
 * dialog and reads back after OK. The first show copies them into the edits, and OK copies them
 * back only if both texts are accepted. Nothing here touches the database.
 */
#include "DlgBaseXydwjg.h"

#include <platform/AmountParser.h>
#include <platform/DialogControls.h>
#include <platform/EditInput.h>
#include <platform/Money.h>

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

CDlgBaseXydwjg::CDlgBaseXydwjg(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("293"));
    setWindowTitle(QStringLiteral("修改价格"));

    m_editPrice = platform::NumberedEdit(this, 1202);
    m_editRebate = platform::NumberedEdit(this, 1069);
    const platform::OkCancelRow buttons = platform::MakeOkCancelRow(this, QStringLiteral("确定"), QStringLiteral("放弃"));
    connect(buttons.ok, &QPushButton::clicked, this, &CDlgBaseXydwjg::OnOK);
    connect(buttons.cancel, &QPushButton::clicked, this, &CDlgBaseXydwjg::OnCancel);
    new platform::DialogKeys(this, [this] { OnOK(); }, [this] { OnCancel(); });

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("价格"), m_editPrice);
    fields->addRow(QStringLiteral("佣金"), m_editRebate);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons.layout);
    setMinimumWidth(260);
}

bool CDlgBaseXydwjg::UpdateData(bool save)
{
    if (!save) {
        m_editPrice->setText(money::Format(m_fPrice));
        m_editRebate->setText(money::Format(m_fRebate));
        return true;
    }
    // Agreed prices and rebates are money the company is charged or paid
    // back: never negative, in cents, as a payment is read.
    double price = m_fPrice;
    // The edits are read into locals that start from the current members.
    double rebate = m_fRebate;
    if (!platform::ReadAmountEdit(m_editPrice, money::kPaymentField, price))
        return false;
    if (!platform::ReadAmountEdit(m_editRebate, money::kPaymentField, rebate))
        return false;
    // Both members change together, after both reads have succeeded. With 200 and 10 held, a typed
    // price of 180 and a refused rebate, the function returns false and the price is still 200.
    m_fPrice = price;
    m_fRebate = rebate;
    return true;
}

void CDlgBaseXydwjg::OnInitDialog()
{
    // Marks the setup as done, so showing the dialog again does not overwrite typed text with the
    // members.
    m_initialised = true;
    UpdateData(false);
    m_editPrice->setFocus();
    m_editPrice->selectAll();
}

void CDlgBaseXydwjg::showEvent(QShowEvent* event)
{
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CDlgBaseXydwjg::OnOK()
{
    // After a refusal the dialog stays open with the typed texts for correction.
    if (!UpdateData(true))
        return;
    accept();
}

void CDlgBaseXydwjg::OnCancel()
{
    reject();
}
