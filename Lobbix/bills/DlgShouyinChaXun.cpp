/*
 * Lists payment records for a period, optionally for one login name, and exports what is listed.
 * The constructor presets the current business day; 查询 saves the fields to the members and starts
 * a read with copies of them, and 导出 sends out the rows then standing in the list without querying
 * again.
 */
#include "DlgShouyinChaXun.h"

#include <bills/BillsDesk.h>
#include <bills/FrontDeskQueries.h>

#include <common/AppContext.h>
#include <common/ColumnSizes.h>
#include <common/LobbixApp.h>
#include <rooms/RoomReportControls.h>

#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>
#include <Varnik/QueryResult.h>

#include <platform/DialogControls.h>
#include <platform/PressReadNotice.h>

#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

CDlgShouyinChaXun::CDlgShouyinChaXun(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("161"));
    setWindowTitle(QStringLiteral("收银查询"));
    const CLobbixApp* app = bills::Desk();
    // The period is worked out at once from the workstation's time, so the dialog opens with its
    // fields filled and needs no read for them. An absent application object gives an empty shift
    // start.
    const bills::QueryPeriod day =
        bills::CurrentBusinessDay(bills::WorkstationNow(), app ? app->m_strShiftStart : QString());
    m_dtStart = day.start;
    m_dtEnd = day.end;
    m_start = platform::NumberedDateTime(this, 1053);
    m_end = platform::NumberedDateTime(this, 1054);
    m_editOperator = platform::NumberedEdit(this, 1116);
    // Login names are limited in GBK bytes, where a Chinese character counts as two, so fewer
    // Chinese characters than Latin letters fit.
    platform::LimitGbkBytes(m_editOperator, columnsize::kLoginName);
    m_list = platform::NumberedList(
        this, 1055,
        {{QStringLiteral("收款时间"), 140}, {QStringLiteral("收银员"), 120}, {QStringLiteral("收款金额"), 100},
         {QStringLiteral("现金"), 80}, {QStringLiteral("代金券"), 80}, {QStringLiteral("信用卡"), 80},
         {QStringLiteral("会员卡"), 80}, {QStringLiteral("预授权"), 80}, {QStringLiteral("预授权完成"), 100}});
    const platform::ButtonRow buttons =
        platform::MakeButtonRow(this, {{1045, QStringLiteral("查询")}, {1046, QStringLiteral("导出")}});
    connect(buttons.Button(1045), &QPushButton::clicked, this, &CDlgShouyinChaXun::OnQuery);
    connect(buttons.Button(1046), &QPushButton::clicked, this, &CDlgShouyinChaXun::OnExport);
    m_reading = new platform::PressReadNotice(this, buttons.Button(1045), {buttons.Button(1046)});
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("开始时间"), this));
    top->addWidget(m_start);
    top->addWidget(new QLabel(QStringLiteral("结束时间"), this));
    top->addWidget(m_end);
    top->addWidget(new QLabel(QStringLiteral("登录号"), this));
    top->addWidget(m_editOperator);
    top->addLayout(buttons.layout, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_reading);
    layout->addWidget(m_list, 1);
    resize(1000, 560);
    UpdateData(false);
}

// Saving must come before a query, as the query is built from the members and not from the fields.
// The other direction overwrites edits that were not saved.
void CDlgShouyinChaXun::UpdateData(bool save)
{
    if (save) {
        m_dtStart = m_start->dateTime();
        m_dtEnd = m_end->dateTime();
        m_strOperator = m_editOperator->text();
    } else {
        m_start->setDateTime(m_dtStart);
        m_end->setDateTime(m_dtEnd);
        m_editOperator->setText(m_strOperator);
    }
}

void CDlgShouyinChaXun::OnQuery()
{
    UpdateData(true);
    // The read works on its own copies of the period, venue kind and login name, so typing another
    // name while it runs affects the next query only.
    m_reading->FillList(m_list, varnik::OpeningTexts(
                                    &g_mainGlobal,
                                    [start = m_dtStart, end = m_dtEnd, kind = bills::VenueKind(),
                                     cashier = m_strOperator](CADODatabase& db) {
                                        return bills::CashierPayments(db, start, end, kind, cashier);
                                    },
                                    varnik::PeriodReadSize(m_dtStart, m_dtEnd)));
}

void CDlgShouyinChaXun::OnExport()
{
    // Headings and indices both follow the list's column order: 0 and 1 are 收款时间 and 收银员, and the
    // amounts from column 2 on are not named there.
    bills::ExportRows(QStringLiteral("C1"), QStringLiteral("'收银查询"),
                      {QStringLiteral("收款时间"), QStringLiteral("收银员"), QStringLiteral("收款金额"),
                       QStringLiteral("现金"), QStringLiteral("代金券"), QStringLiteral("信用卡"),
                       QStringLiteral("会员卡"), QStringLiteral("预授权"), QStringLiteral("预授权完成")},
                      roomreport::ListRows(m_list), {0, 1});
}

void CDlgShouyinChaXun::OnOK()
{
}

// Enter goes to the empty OnOK and stops there, which keeps QDialog from treating it as a press on
// a default button.
void CDlgShouyinChaXun::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnOK();
        return;
    }
    QDialog::keyPressEvent(event);
}
