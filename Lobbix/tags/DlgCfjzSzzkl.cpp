#include "DlgCfjzSzzkl.h"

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

    m_editRate = new QLineEdit(this);
    m_editRate->setObjectName(QStringLiteral("1230"));
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("放弃"), this);
    cancel->setObjectName(QStringLiteral("2"));
    connect(ok, &QPushButton::clicked, this, &CDlgCfjzSzzkl::OnOK);
    connect(cancel, &QPushButton::clicked, this, &CDlgCfjzSzzkl::OnCancel);

    auto* rate = new QHBoxLayout;
    rate->addWidget(new QLabel(QStringLiteral("折扣率"), this));
    rate->addWidget(m_editRate);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(rate);
    layout->addLayout(buttons);
    setMinimumWidth(240);
}

bool CDlgCfjzSzzkl::UpdateData(bool save)
{
    if (save)
        return platform::ReadAmountEdit(m_editRate, money::kRateField, m_fRate);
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
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CDlgCfjzSzzkl::OnOK()
{
    if (!UpdateData(true))
        return;
    accept();
}

void CDlgCfjzSzzkl::OnCancel()
{
    reject();
}
