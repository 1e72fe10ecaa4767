/*
 * Carries one number between a member and its edit. The constructor shows the preset, and OK reads
 * the text back through UpdateData and closes only when it was taken. A caller that changes
 * m_fQuantity after construction must call UpdateData(false), or the edit keeps the old figure and
 * OK reads that one back.
 */
#include <stock/DlgJcLrsl.h>

#include <stock/StockQueries.h>

#include <platform/DialogControls.h>
#include <platform/EditInput.h>

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CDlgJcLrsl::CDlgJcLrsl(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("139"));
    setWindowTitle(QStringLiteral("录入数量"));
    m_editQuantity = platform::NumberedEdit(this, 1037);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("数量"), m_editQuantity);
    const platform::OkCancelRow row = platform::MakeOkCancelRow(this, QStringLiteral("确定"), QStringLiteral("放弃"));
    connect(row.ok, &QPushButton::clicked, this, &CDlgJcLrsl::OnOK);
    connect(row.cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(row.layout);
    UpdateData(false);
}

bool CDlgJcLrsl::UpdateData(bool save)
{
    if (!save) {
        m_editQuantity->setText(stock::Quantity(m_fQuantity, false));
        return true;
    }
    // Parsed into a local, so a refused text leaves m_fQuantity as it was.
    double quantity = m_fQuantity;
    if (!platform::ReadAmountEdit(m_editQuantity, money::kQuantityField, quantity))
        return false;
    m_fQuantity = quantity;
    return true;
}

void CDlgJcLrsl::OnOK()
{
    if (UpdateData(true))
        accept();
}

void CDlgJcLrsl::showEvent(QShowEvent* event)
{
    m_editQuantity->setFocus();
    m_editQuantity->selectAll();
    QDialog::showEvent(event);
}
