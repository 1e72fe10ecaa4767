/*
 * Asks for one quantity: the caller passes the present value in, the edit shows it, and OnOK
 * parses the text into the public m_fQuantity before the dialog closes.
 */
#include "DlgJcSlsz.h"

#include "BaseDataPage.h"

#include <platform/DialogControls.h>
#include <platform/EditInput.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CDlgJcSlsz::CDlgJcSlsz(double quantity, QWidget* parent)
    : QDialog(parent)
    , m_fQuantity(quantity)
{
    setObjectName(QStringLiteral("189"));
    setWindowTitle(QStringLiteral("数量设置"));
    m_editQuantity = platform::NumberedEdit(this, 1037);
    m_editQuantity->setText(basedata::FloatText(quantity));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("数量"), this));
    row->addWidget(m_editQuantity, 1);
    const platform::OkCancelRow buttons = platform::MakeOkCancelRow(this, QStringLiteral("确定"), QStringLiteral("放弃"));
    connect(buttons.ok, &QPushButton::clicked, this, &CDlgJcSlsz::OnOK);
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons.layout);
}

void CDlgJcSlsz::OnOK()
{
    // The parser writes straight into m_fQuantity, so accept comes after it. 0.125 fits the field
    // with its three decimals; -1 is below the range and leaves the dialog open.
    if (!platform::ReadAmountEdit(m_editQuantity, basedata::kRecipeQuantityField, m_fQuantity))
        return;
    accept();
}
