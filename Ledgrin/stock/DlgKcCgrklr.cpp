/*
 * Takes the price and quantity of a purchase move. The members are shown by the constructor and
 * read back by OK, which accepts only when both texts pass. ReadPrice may fill the price later,
 * while the operator is already typing, so the edit's modified flag decides whose price stays.
 */
#include <stock/DlgKcCgrklr.h>

#include <stock/StockMoves.h>
#include <stock/StockQueries.h>

#include <Varnik/OpeningRead.h>

#include <platform/DialogControls.h>
#include <platform/EditInput.h>
#include <platform/Money.h>
#include <platform/OpeningReadControls.h>

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CDlgKcCgrklr::CDlgKcCgrklr(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("191"));
    setWindowTitle(QStringLiteral("采购信息录入"));
    m_editPrice = platform::NumberedEdit(this, 1032);
    m_editQuantity = platform::NumberedEdit(this, 1037);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("价格"), m_editPrice);
    form->addRow(QStringLiteral("数量"), m_editQuantity);
    const platform::OkCancelRow row = platform::MakeOkCancelRow(this, QStringLiteral("确定"), QStringLiteral("放弃"));
    connect(row.ok, &QPushButton::clicked, this, &CDlgKcCgrklr::OnOK);
    connect(row.cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(row.layout);
    UpdateData(false);
}

bool CDlgKcCgrklr::UpdateData(bool save)
{
    if (!save) {
        m_editPrice->setText(money::Format(m_fPrice));
        m_editQuantity->setText(stock::Quantity(m_fQuantity, false));
        return true;
    }
    // Both texts go into locals and the members change only after both pass: a good price of 12.50
    // beside a refused quantity leaves m_fPrice alone. A refused price ends the check before the
    // quantity is read, so one text is refused at a time.
    double price = m_fPrice;
    double quantity = m_fQuantity;
    // A purchase price is money paid to the supplier: never negative.
    if (!platform::ReadAmountEdit(m_editPrice, money::kPaymentField, price)
        || !platform::ReadAmountEdit(m_editQuantity, money::kQuantityField, quantity))
        return false;
    m_fPrice = price;
    m_fQuantity = quantity;
    return true;
}

void CDlgKcCgrklr::ReadPrice(CGlobal* global, int itemId)
{
    // Set, not cleared: a clear counts as typed.
    m_editPrice->setText(QString());
    // The read gets only the item number; the edits and m_fPrice are touched in the two callbacks.
    // setText resets the modified flag and typing sets it, which is why the edit is emptied with
    // setText before the read starts.
    varnik::ReadOnOpening<double>(
        m_editPrice, global, [itemId](CADODatabase& db) { return stock::PurchasePrice(db, itemId); },
        [this](double price) {
            // A price typed meanwhile is the operator's.
            if (m_editPrice->isModified())
                return;
            m_fPrice = price;
            m_editPrice->setText(money::Format(price));
            // Selected again because setText drops the selection made at show; the next key then
            // replaces the whole price.
            if (m_editPrice->hasFocus())
                m_editPrice->selectAll();
        },
        [this](const QString& failure) {
            m_editPrice->setPlaceholderText(platform::ReadFailedEntryText());
            m_editPrice->setToolTip(failure);
        });
}

void CDlgKcCgrklr::OnOK()
{
    if (UpdateData(true))
        accept();
}

void CDlgKcCgrklr::showEvent(QShowEvent* event)
{
    m_editPrice->setFocus();
    m_editPrice->selectAll();
    QDialog::showEvent(event);
}
