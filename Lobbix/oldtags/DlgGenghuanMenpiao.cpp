/*
 * Lets the caller's user choose one bath-fee type from a list read at the first show. The caller
 * sets m_nBathFeeType beforehand, the fill callback selects that type and turns OK on, and OnOK
 * writes the choice back to the same member.
 */
#include "DlgGenghuanMenpiao.h"

#include <common/AppContext.h>

#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/DialogControls.h>
#include <platform/OpeningReadControls.h>

#include <QComboBox>
#include <QGridLayout>
#include <QShowEvent>
#include <QLabel>
#include <QPushButton>

CDlgGenghuanMenpiao::CDlgGenghuanMenpiao(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("166"));
    setWindowTitle(QStringLiteral("更换浴资"));
    m_combo = platform::NumberedDropList(this, 1017);
    const platform::OkCancelRow buttons = platform::MakeOkCancelRow(this, QStringLiteral("确定"), QStringLiteral("放弃"));
    m_btnOk = buttons.ok;
    connect(buttons.ok, &QPushButton::clicked, this, &CDlgGenghuanMenpiao::OnOK);
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::reject);
    new platform::DialogKeys(this, [this] { OnOK(); }, [this] { reject(); });
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("浴资类型"), this), 0, 0);
    layout->addWidget(m_combo, 0, 1);
    layout->addLayout(buttons.layout, 1, 0, 1, 2);
}

void CDlgGenghuanMenpiao::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_initialised)
        OnInitDialog();
}

void CDlgGenghuanMenpiao::OnInitDialog()
{
    // Set first, so that a later show does not read the list again.
    m_initialised = true;
    m_combo->clear();
    // OK hands back the type chosen among those read: it waits for them.
    m_btnOk->setEnabled(false);
    platform::FillComboWhenRead(
        m_combo,
        varnik::OpeningRows(&g_mainGlobal,
                            QStringLiteral("SELECT nmenpiaoid,strName FROM tbl_Base_menpiao order by nmenpiaoid"), {},
                            {QStringLiteral("strName")}, QStringLiteral("nmenpiaoid")),
        [this] {
            // findData gives -1 when the preset type is not among the rows; the combo then keeps
            // the selection it has.
            const int preset = m_combo->findData(m_nBathFeeType);
            if (preset >= 0)
                m_combo->setCurrentIndex(preset);
            m_btnOk->setEnabled(true);
        });
}

void CDlgGenghuanMenpiao::OnOK()
{
    // Enter reaches OnOK through DialogKeys without the button, so the button's state is tested
    // here too.
    if (!m_btnOk->isEnabled())
        return;
    // An empty combo has index -1, and the caller gets -1 instead of a type id.
    m_nBathFeeType = m_combo->currentIndex() >= 0 ? m_combo->currentData().toInt() : -1;
    accept();
}
