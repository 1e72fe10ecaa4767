/*
 * Asks for a technician's number and the kind of call, and resolves the number to a database id.
 * OnOK copies the controls into the members, looks the number up and closes the dialog only when a
 * row is found, so m_nTechId matches m_strTechNo only after IDOK.
 */
#include "DlgSelEmploye.h"

#include <consumption/FrontDeskContext.h>

#include <common/ColumnSizes.h>

#include <Tablor/ADORecordset.h>

#include <platform/DialogControls.h>
#include <platform/MessageBox.h>

#include <QGridLayout>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

CDlgSelEmploye::CDlgSelEmploye(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("174"));
    setWindowTitle(QStringLiteral("填写技师编号"));
    m_editTechNo = platform::NumberedEdit(this, 1078);
    platform::LimitGbkBytes(m_editTechNo, columnsize::kTechnicianNumber);
    m_radioQueue = new QRadioButton(QStringLiteral("轮钟"), this);
    m_radioQueue->setObjectName(QStringLiteral("1334"));
    m_radioAsked = new QRadioButton(QStringLiteral("点钟"), this);
    m_radioAsked->setObjectName(QStringLiteral("1335"));
    const platform::OkCancelRow buttons = platform::MakeOkCancelRow(this, QStringLiteral("确定"), QStringLiteral("放弃"));
    connect(buttons.ok, &QPushButton::clicked, this, &CDlgSelEmploye::OnOK);
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::reject);
    new platform::DialogKeys(this, [this] { OnOK(); }, nullptr);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("技师编号："), this), 0, 0);
    grid->addWidget(m_editTechNo, 0, 1, 1, 2);
    grid->addWidget(m_radioQueue, 1, 1);
    grid->addWidget(m_radioAsked, 1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons.layout);
    setMinimumWidth(260);
    // With m_nCallKind at its default of 0 this checks 轮钟, so one of the two buttons is chosen
    // from the start.
    UpdateData(false);
}

void CDlgSelEmploye::UpdateData(bool save)
{
    if (save) {
        m_strTechNo = m_editTechNo->text();
        // Only 点钟 is tested; the two radio buttons share a parent and exclude each other, so
        // anything else counts as 0.
        m_nCallKind = m_radioAsked->isChecked() ? 1 : 0;
        return;
    }
    m_editTechNo->setText(m_strTechNo);
    (m_nCallKind == 1 ? m_radioAsked : m_radioQueue)->setChecked(true);
}

void CDlgSelEmploye::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_editTechNo->setFocus();
}

void CDlgSelEmploye::OnOK()
{
    UpdateData(true);
    CADORecordset rs(&frontdesk::MainDb());
    // The number is bound as a parameter, not pasted into the statement. Should several rows carry
    // the same number, the order makes the one with the lowest njsIndex the technician taken.
    rs.Open(QStringLiteral("SELECT * FROM tbl_base_jsgl where strjsbh=? order by njsIndex"), {m_strTechNo});
    if (rs.IsEOF()) {
        MessageBox(this, QStringLiteral("没有找到该员工"), frontdesk::kPrompt, MB_OK);
        return;
    }
    m_nTechId = rs.FieldInt(QStringLiteral("njsIndex"));
    accept();
}
