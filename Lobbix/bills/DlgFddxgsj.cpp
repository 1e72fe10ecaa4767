/*
 * Lets one line's price and quantity be edited as text and hands them back as checked amounts. The
 * members go into the fields on show and come back only through OnOK, which accepts the dialog
 * when both parse.
 */
#include "DlgFddxgsj.h"

#include <platform/DialogControls.h>
#include <platform/EditInput.h>
#include <platform/Money.h>

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CDlgFddxgsj::CDlgFddxgsj(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("291"));
    setWindowTitle(QStringLiteral("数据修改"));
    m_editName = platform::NumberedEdit(this, 1103);
    m_editName->setReadOnly(true);
    m_editPrice = platform::NumberedEdit(this, 1318);
    m_editQty = platform::NumberedEdit(this, 1111);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("项目"), m_editName);
    form->addRow(QStringLiteral("单价"), m_editPrice);
    form->addRow(QStringLiteral("数量"), m_editQty);
    const platform::OkCancelRow row = platform::MakeOkCancelRow(this, QStringLiteral("确定"), QStringLiteral("放弃"));
    connect(row.ok, &QPushButton::clicked, this, &CDlgFddxgsj::OnOK);
    connect(row.cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(row.layout);
}

bool CDlgFddxgsj::UpdateData(bool save)
{
    if (!save) {
        m_editName->setText(m_strName);
        m_editPrice->setText(money::Format(m_fPrice));
        m_editQty->setText(money::Format(m_fQty));
        return true;
    }
    // Both amounts are read into locals first, so a price of 12 accepted next to a refused
    // quantity leaves both members as they were.
    double price = m_fPrice;
    double quantity = m_fQty;
    if (!platform::ReadAmountEdit(m_editPrice, money::kPaymentField, price)
        || !platform::ReadAmountEdit(m_editQty, money::kQuantityField, quantity))
        return false;
    m_fPrice = price;
    m_fQty = quantity;
    return true;
}

void CDlgFddxgsj::OnOK()
{
    // A refused amount keeps the dialog open for another try.
    if (UpdateData(true))
        accept();
}

void CDlgFddxgsj::showEvent(QShowEvent* event)
{
    // The fields are filled on show, not in the constructor, because the caller sets the members
    // in between.
    UpdateData(false);
    m_editPrice->setFocus();
    QDialog::showEvent(event);
}
