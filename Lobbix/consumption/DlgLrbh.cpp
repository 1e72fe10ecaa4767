/*
 * Turns a typed number into the open bill behind it and leaves the result in the public members
 * for the opener to read after IDOK. OnOK does the lookup and closes the dialog only when it
 * succeeds; a refusal or a database error is shown and the dialog stays open for another try.
 */
#include "DlgLrbh.h"

#include <consumption/ConsumptionPosting.h>
#include <consumption/FrontDeskContext.h>

#include <common/ColumnSizes.h>

#include <Tablor/AdoError.h>

#include <platform/DialogControls.h>
#include <platform/MessageBox.h>

#include <QHBoxLayout>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CDlgLrbh::CDlgLrbh(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("286"));
    setWindowTitle(QStringLiteral("录入编号"));
    m_editNumber = platform::NumberedEdit(this, 1317);
    platform::LimitGbkBytes(m_editNumber, columnsize::kNumberName);
    const platform::OkCancelRow buttons = platform::MakeOkCancelRow(this, QStringLiteral("确定"), QStringLiteral("放弃"));
    connect(buttons.ok, &QPushButton::clicked, this, &CDlgLrbh::OnOK);
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::reject);
    new platform::DialogKeys(this, [this] { OnOK(); }, nullptr);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("录入编号"), this));
    row->addWidget(m_editNumber);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons.layout);
    setMinimumWidth(240);
}

void CDlgLrbh::UpdateData(bool save)
{
    if (save)
        m_strNumber = m_editNumber->text();
    else
        m_editNumber->setText(m_strNumber);
}

void CDlgLrbh::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The edit gets the focus at each showing, so the number can be typed without a click.
    m_editNumber->setFocus();
}

void CDlgLrbh::OnOK()
{
    UpdateData(true);
    OpenNumber open;
    try {
        if (consumption::FindOpenNumber(frontdesk::MainDb(), m_strNumber, frontdesk::VenueKind(), open)
            == ConsumptionOutcome::NotOccupied) {
            MessageBox(this, QStringLiteral("该编号已经结帐"), frontdesk::kPrompt, MB_OK);
            return;
        }
    } catch (const CAdoError& error) {
        MessageBox(this, error.Description(), frontdesk::kPrompt, MB_OK);
        return;
    }
    // Reached only for an occupied number. After a refusal the id and the bill number keep their
    // earlier values while m_strNumber already holds the new text, so the three belong together
    // only after IDOK.
    m_nNumberId = open.numberId;
    m_strBillNo = open.billNo;
    accept();
}
