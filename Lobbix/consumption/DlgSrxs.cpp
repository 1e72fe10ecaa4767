/*
 * Asks for a salesperson's number and accepts it only if the database has a row for it. OnOK first
 * refuses an empty number, then runs the lookup; either refusal leaves the dialog open with the
 * text still in the edit.
 */
#include "DlgSrxs.h"

#include <consumption/FrontDeskContext.h>

#include <common/ColumnSizes.h>

#include <Tablor/ADORecordset.h>

#include <platform/DialogControls.h>
#include <platform/MessageBox.h>

#include <QHBoxLayout>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CDlgSrxs::CDlgSrxs(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("235"));
    setWindowTitle(QStringLiteral("输入销售"));
    m_editSalesNo = platform::NumberedEdit(this, 1204);
    platform::LimitGbkBytes(m_editSalesNo, columnsize::kSalesNumber);
    const platform::OkCancelRow buttons = platform::MakeOkCancelRow(this, QStringLiteral("确定"), QStringLiteral("放弃"));
    connect(buttons.ok, &QPushButton::clicked, this, &CDlgSrxs::OnOK);
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::reject);
    new platform::DialogKeys(this, [this] { OnOK(); }, nullptr);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("销售编号"), this));
    row->addWidget(m_editSalesNo);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons.layout);
    setMinimumWidth(260);
}

void CDlgSrxs::UpdateData(bool save)
{
    if (save)
        m_strSalesNo = m_editSalesNo->text();
    else
        m_editSalesNo->setText(m_strSalesNo);
}

void CDlgSrxs::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_editSalesNo->setFocus();
}

void CDlgSrxs::OnOK()
{
    UpdateData(true);
    // An empty number is caught before the query, so the user is asked to enter one instead of
    // being told that it does not exist.
    if (m_strSalesNo.isEmpty()) {
        MessageBox(this, QStringLiteral("请输入销售人员编号"), frontdesk::kPrompt, MB_OK);
        return;
    }
    CADORecordset rs(&frontdesk::MainDb());
    rs.Open(QStringLiteral("SELECT * FROM tbl_base_xsry where strxsbh=?"), {m_strSalesNo});
    // Only the existence of a row matters here; nothing is read from it, and the opener gets the
    // number alone through m_strSalesNo.
    if (rs.IsEOF()) {
        MessageBox(this, QStringLiteral("没有该销售人员编号"), frontdesk::kPrompt, MB_OK);
        return;
    }
    accept();
}
