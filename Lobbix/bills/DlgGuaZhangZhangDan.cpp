/*
 * Lists the bills put on account in a period and hands a chosen one on to settlement. The
 * constructor presets the current business day, 查询 copies the fields into the members and starts a
 * read with them, and 结账 and 导出 then work from the rows on the screen, not from a new query. Those
 * rows can be older than the database, so settling asks for the bill's state again before it opens
 * CDlgYgzdJeiZhang.
 */
#include "DlgGuaZhangZhangDan.h"

#include <bills/BillsDesk.h>
#include <bills/DlgYgzdJeiZhang.h>
#include <bills/FrontDeskQueries.h>

#include <common/AppContext.h>
#include <common/BillLock.h>
#include <common/Codes.h>
#include <common/ColumnSizes.h>
#include <common/LobbixApp.h>
#include <rooms/RoomReportControls.h>

#include <Tablor/ADORecordset.h>
#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>
#include <Varnik/QueryResult.h>

#include <platform/DialogControls.h>
#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>
#include <platform/PressReadNotice.h>

#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

CDlgGuaZhangZhangDan::CDlgGuaZhangZhangDan(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("178"));
    setWindowTitle(QStringLiteral("挂账账单"));
    const CLobbixApp* app = bills::Desk();
    // Without an application object the shift start passed on is an empty string. Both ends must
    // be in the members before the UpdateData(false) that closes this constructor, which writes
    // them into the fields.
    const bills::QueryPeriod day =
        bills::CurrentBusinessDay(bills::WorkstationNow(), app ? app->m_strShiftStart : QString());
    m_dtStart = day.start;
    m_dtEnd = day.end;
    m_start = platform::NumberedDateTime(this, 1053);
    m_end = platform::NumberedDateTime(this, 1054);
    m_editPrefix = platform::NumberedEdit(this, 1085);
    // The limit counts GBK bytes, not characters: a Chinese character takes two of them, an ASCII
    // digit one.
    platform::LimitGbkBytes(m_editPrefix, columnsize::kBillNumber);
    m_list = platform::NumberedList(this, 1056,
                                    {{QStringLiteral("账单"), 200}, {QStringLiteral("结账时间"), 140},
                                     {QStringLiteral("金额"), 140}, {QStringLiteral("开单人"), 100},
                                     {QStringLiteral("开单时间"), 140}});
    const platform::ButtonRow buttons = platform::MakeButtonRow(
        this, {{1045, QStringLiteral("查询")}, {1007, QStringLiteral("结账")}, {1008, QStringLiteral("导出")}});
    connect(buttons.Button(1045), &QPushButton::clicked, this, &CDlgGuaZhangZhangDan::OnQuery);
    connect(buttons.Button(1007), &QPushButton::clicked, this, &CDlgGuaZhangZhangDan::OnSettle);
    connect(buttons.Button(1008), &QPushButton::clicked, this, &CDlgGuaZhangZhangDan::OnExport);
    m_reading = new platform::PressReadNotice(this, buttons.Button(1045), {buttons.Button(1007), buttons.Button(1008)});
    auto* top = new QHBoxLayout;
    top->addWidget(m_start);
    top->addWidget(m_end);
    top->addWidget(new QLabel(QStringLiteral("账单号"), this));
    top->addWidget(m_editPrefix);
    top->addLayout(buttons.layout, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_reading);
    layout->addWidget(m_list, 1);
    resize(800, 520);
    UpdateData(false);
}

// With true the fields go into the members, with false the members overwrite the fields, so
// calling it with false drops whatever was edited since the last save.
void CDlgGuaZhangZhangDan::UpdateData(bool save)
{
    if (save) {
        m_dtStart = m_start->dateTime();
        m_dtEnd = m_end->dateTime();
        m_strBillPrefix = m_editPrefix->text();
    } else {
        m_start->setDateTime(m_dtStart);
        m_end->setDateTime(m_dtEnd);
        m_editPrefix->setText(m_strBillPrefix);
    }
}

void CDlgGuaZhangZhangDan::OnQuery()
{
    UpdateData(true);
    // The lambda owns copies of the period, venue kind and prefix, taken at the press. Changing
    // the fields or members while the read runs therefore cannot alter its query.
    m_reading->FillList(m_list, varnik::OpeningTexts(
                                    &g_mainGlobal,
                                    [start = m_dtStart, end = m_dtEnd, kind = bills::VenueKind(),
                                     prefix = m_strBillPrefix](CADODatabase& db) {
                                        return bills::OnAccountBills(db, start, end, kind, prefix);
                                    },
                                    varnik::PeriodReadSize(m_dtStart, m_dtEnd)));
}

void CDlgGuaZhangZhangDan::OnSettle()
{
    const int row = roomreport::SelectionMark(m_list);
    if (row < 0) {
        MessageBox(this, QStringLiteral("请选择账单"), QStringLiteral("提示"), MB_OK);
        return;
    }
    // Column 0 carries the bill number, so the column order set in the constructor matters here.
    const QString billNo = m_list->topLevelItem(row)->text(0);
    try {
        // The row may have been read before another desk settled the bill. If the check itself
        // throws, the bill is not opened either, as its state is then unknown.
        if (!lobbix::BillIsIn(*g_mainGlobal.GetConnection(), billNo, lobbix::BillState::OnAccount)) {
            MessageBox(this, QStringLiteral("该帐单已经结帐"), QStringLiteral("提示"), MB_OK);
            return;
        }
    } catch (const CAdoError& error) {
        MessageBox(this, error.Description(), QStringLiteral("提示"), MB_OK);
        return;
    }
    CDlgYgzdJeiZhang dlg(nullptr);
    // The number must be set before RunModal, because the dialog copies it and starts loading when
    // it is first shown.
    dlg.m_strBillNoArg = billNo;
    RunModal(dlg);
}

void CDlgGuaZhangZhangDan::OnExport()
{
    // The closing index list counts columns from 0 and leaves out 2, 金额. Moving a column means
    // changing the headings and these indices together.
    bills::ExportRows(QStringLiteral("C1"), QStringLiteral("'系统挂账表"),
                      {QStringLiteral("账单"), QStringLiteral("结账时间"), QStringLiteral("金额"),
                       QStringLiteral("开单人"), QStringLiteral("开单时间")},
                      roomreport::ListRows(m_list), {0, 1, 3, 4});
}

void CDlgGuaZhangZhangDan::OnOK()
{
}

// Enter that reaches the dialog ends in the empty OnOK, so QDialog cannot press a default button
// for it. Other keys keep their usual meaning, such as Escape closing the dialog.
void CDlgGuaZhangZhangDan::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnOK();
        return;
    }
    QDialog::keyPressEvent(event);
}
