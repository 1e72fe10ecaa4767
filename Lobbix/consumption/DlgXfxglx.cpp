/*
 * Switches a line between bought and gift, held in m_nKind as 0 and 1. The radios show the kind on
 * opening, and OnOK turns the checked one back into the number before accepting; 放弃 leaves m_nKind
 * as it was.
 */
#include "DlgXfxglx.h"

#include <platform/DialogControls.h>

#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

CDlgXfxglx::CDlgXfxglx(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("292"));
    setWindowTitle(QStringLiteral("修改消费类型"));
    m_radioBought = new QRadioButton(QStringLiteral("购买"), this);
    m_radioBought->setObjectName(QStringLiteral("1331"));
    m_radioGift = new QRadioButton(QStringLiteral("赠送"), this);
    m_radioGift->setObjectName(QStringLiteral("1332"));
    const platform::OkCancelRow buttons = platform::MakeOkCancelRow(this, QStringLiteral("保存"), QStringLiteral("放弃"));
    connect(buttons.ok, &QPushButton::clicked, this, &CDlgXfxglx::OnOK);
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::reject);
    new platform::DialogKeys(this, [this] { OnOK(); }, nullptr);
    auto* radios = new QHBoxLayout;
    radios->addWidget(m_radioBought);
    radios->addWidget(m_radioGift);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(radios);
    layout->addLayout(buttons.layout);
    setMinimumWidth(220);
    UpdateData(false);
}

// Reading yields 0 or 1. Showing treats whatever is not 1 as bought, so a kind of 2 would appear
// as 购买 and be saved as 0.
void CDlgXfxglx::UpdateData(bool save)
{
    if (save)
        m_nKind = m_radioGift->isChecked() ? 1 : 0;
    else
        (m_nKind == 1 ? m_radioGift : m_radioBought)->setChecked(true);
}

void CDlgXfxglx::showEvent(QShowEvent* event)
{
    // The constructor showed the default kind; this repeats it for a value the caller set
    // afterwards. Later shows skip it and keep the radio the user picked.
    if (!m_shown)
        UpdateData(false);
    m_shown = true;
    QDialog::showEvent(event);
}

void CDlgXfxglx::OnOK()
{
    UpdateData(true);
    accept();
}
