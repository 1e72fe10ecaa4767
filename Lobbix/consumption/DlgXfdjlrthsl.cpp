/*
 * Asks for one quantity, opening with m_fInitial and returning the accepted number in m_fQuantity.
 * It is read with the quantity field's rules, and a refused text leaves the dialog open.
 */
#include "DlgXfdjlrthsl.h"

#include <platform/AmountParser.h>
#include <platform/DialogControls.h>
#include <platform/EditInput.h>

#include <QHBoxLayout>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CDlgXfdjlrthsl::CDlgXfdjlrthsl(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("251"));
    setWindowTitle(QStringLiteral("录入数量"));
    m_edit = platform::NumberedEdit(this, 1111);
    const platform::OkCancelRow buttons = platform::MakeOkCancelRow(this, QStringLiteral("确定"), QStringLiteral("放弃"));
    connect(buttons.ok, &QPushButton::clicked, this, &CDlgXfdjlrthsl::OnOK);
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::reject);
    new platform::DialogKeys(this, [this] { OnOK(); }, nullptr);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("数量"), this));
    row->addWidget(m_edit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons.layout);
    setMinimumWidth(240);
}

bool CDlgXfdjlrthsl::UpdateData(bool save)
{
    if (save)
        return platform::ReadAmountEdit(m_edit, money::kQuantityField, m_fQuantity);
    // Shown with two decimals: 3 appears as 3.00.
    m_edit->setText(QString::number(m_fQuantity, 'f', 2));
    return true;
}

void CDlgXfdjlrthsl::OnInitDialog()
{
    m_initialised = true;
    // Must come before UpdateData(false), which shows m_fQuantity. A caller therefore presets
    // m_fInitial; a value put into m_fQuantity before opening is overwritten here.
    m_fQuantity = m_fInitial;
    UpdateData(false);
    m_edit->setFocus();
    m_edit->selectAll();
}

void CDlgXfdjlrthsl::showEvent(QShowEvent* event)
{
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CDlgXfdjlrthsl::OnOK()
{
    // A call before the first show loads the initial quantity into the edit, so that quantity is
    // what gets confirmed.
    if (!m_initialised)
        OnInitDialog();
    if (!UpdateData(true))
        return;
    accept();
}
