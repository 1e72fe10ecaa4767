/*
 * Lists the closed bills of a period and hands the chosen one to a re-settle dialog. The
 * constructor fills the period with the current business day, a query copies the editors into the
 * members and gives the pager a new result, and the list rows then serve as the bill choice:
 * column 0 holds the number passed on. The system log is written only after the re-settle dialog
 * has ended with IDOK.
 */
#include "DlgFdd.h"

#include <bills/BillsDesk.h>
#include <bills/DlgFddKf.h>
#include <bills/DlgFddcl.h>
#include <bills/FrontDeskQueries.h>

#include <common/AppContext.h>
#include <common/Codes.h>
#include <common/LobbixApp.h>
#include <rooms/RoomReportControls.h>

#include <Varnik/Global.h>
#include <Varnik/QueryResult.h>

#include <platform/DialogControls.h>
#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>
#include <platform/ResultList.h>
#include <platform/RowList.h>

#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CDlgFdd::CDlgFdd(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("221"));
    setWindowTitle(QStringLiteral("反打单"));
    // Without the desk app the shift start is empty, and the business day is worked out from the
    // workstation clock with that.
    const CLobbixApp* app = bills::Desk();
    const bills::QueryPeriod day =
        bills::CurrentBusinessDay(bills::WorkstationNow(), app ? app->m_strShiftStart : QString());
    m_dtStart = day.start;
    m_dtEnd = day.end;

    m_start = platform::NumberedDateTime(this, 1125);
    m_end = platform::NumberedDateTime(this, 1126);
    m_list = platform::NumberedRowList(
        this, 1044,
        {{QStringLiteral("账单号"), 200}, {QStringLiteral("结账时间"), 140}, {QStringLiteral("结账金额"), 0},
         {QStringLiteral("折扣"), 100}, {QStringLiteral("付款金额"), 100}, {QStringLiteral("销售折让"), 100},
         {QStringLiteral("现金"), 100}, {QStringLiteral("代金券"), 100}, {QStringLiteral("会员卡"), 100},
         {QStringLiteral("银行卡"), 100}, {QStringLiteral("账号"), 100}, {QStringLiteral("账单状态"), 100}});
    // The pager and the read in OnQuery share this page size, so change it for both or neither.
    m_pager = new platform::ResultList(m_list, roomreport::kListPage);
    connect(m_list, &platform::RowListView::rowDoubleClicked, this, [this] { OnDblclkList(); });
    const platform::ButtonRow buttons =
        platform::MakeButtonRow(this, {{1079, QStringLiteral("查询")}, {1080, QStringLiteral("修改")}});
    connect(buttons.Button(1079), &QPushButton::clicked, this, &CDlgFdd::OnQuery);
    connect(buttons.Button(1080), &QPushButton::clicked, this, &CDlgFdd::OnModify);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("开始"), this));
    top->addWidget(m_start);
    top->addWidget(new QLabel(QStringLiteral("结束"), this));
    top->addWidget(m_end);
    top->addLayout(buttons.layout, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_list, 1);
    resize(1000, 560);
    // Runs last because it writes the default period into the editors created above.
    UpdateData(false);
}

void CDlgFdd::UpdateData(bool save)
{
    if (save) {
        m_dtStart = m_start->dateTime();
        m_dtEnd = m_end->dateTime();
    } else {
        m_start->setDateTime(m_dtStart);
        m_end->setDateTime(m_dtEnd);
    }
}

void CDlgFdd::OnQuery()
{
    UpdateData(true);
    // The period and venue kind are captured by value, so editing the dates afterwards does not
    // change the result that later pages come from.
    m_pager->Show(std::make_unique<varnik::QueryResult>(
        &g_mainGlobal, [start = m_dtStart, end = m_dtEnd, kind = bills::VenueKind()](CADODatabase& db,
                                                                                     varnik::ResultRows& rows) {
            bills::ReadSettledBills(db, start, end, kind, roomreport::kListPage, rows);
        },
        varnik::PeriodReadSize(m_dtStart, m_dtEnd)));
}

void CDlgFdd::OnModify()
{
    // Rows from Shown() on are not bills: with 50 bills shown, row 50 is refused and rows 0 to 49
    // pass.
    const int row = m_list->SelectedRow();
    // The row that says the list is incomplete is no bill.
    if (row < 0 || row >= m_pager->Shown()) {
        MessageBox(this, QStringLiteral("请选择需要修改的账单"), QStringLiteral("提示"), MB_OK);
        return;
    }
    const QString billNo = m_list->Text(row, 0);
    // The dialogs find their bill by m_strKdh, so it has to be set before RunModal shows them.
    int result = IDCANCEL;
    if (lobbix::Is(bills::VenueKind(), lobbix::VenueKind::GuestRooms)) {
        CDlgFddKf dlg(nullptr);
        dlg.m_strKdh = billNo;
        result = RunModal(dlg);
    } else {
        CDlgFddcl dlg(nullptr);
        dlg.m_strKdh = billNo;
        result = RunModal(dlg);
    }
    if (result != IDOK)
        return;
    QString failure;
    // The bill is already saved here, so a failed log entry is only told and undoes nothing.
    if (!g_mainGlobal.WriteSystemLog(QStringLiteral("反打单%1").arg(billNo), &failure))
        MessageBox(this, CGlobal::LogNotWrittenText(QStringLiteral("账单已保存"), failure), QStringLiteral("提示"),
                   MB_OK);
}

// Repeats the row check of OnModify so that a double click on the notice row does nothing instead
// of bringing up the message.
void CDlgFdd::OnDblclkList()
{
    const int row = m_list->SelectedRow();
    if (row >= 0 && row < m_pager->Shown())
        OnModify();
}

void CDlgFdd::OnOK()
{
}

// Enter ends in the empty OnOK, so it neither closes the dialog nor presses a default button.
// Other keys, Esc among them, keep their QDialog handling.
void CDlgFdd::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnOK();
        return;
    }
    QDialog::keyPressEvent(event);
}
