/*
 * Shows the daily report of a period and prints or exports the rows it lists. The constructor asks
 * for the opening time, and until that answer has filled in the period the start field stays
 * disabled, which the three button handlers take as the sign to do nothing. 查询 fills the list and
 * records the period it was run for. 打印 and 导出 take their rows from the list without another
 * report query, and the print preview draws from a copy kept in m_printData, so it does not depend
 * on the list afterwards.
 */
#include "DlgKfrbb.h"

#include <bills/BillsDesk.h>
#include <bills/FrontDeskQueries.h>

#include <common/AppContext.h>
#include <common/LobbixApp.h>
#include <rooms/RoomReportControls.h>

#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>
#include <Varnik/QueryResult.h>

#include <platform/DateTime.h>
#include <platform/DialogControls.h>
#include <platform/PressReadNotice.h>
#include <platform/PrintFrame.h>

#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Gives one line such as 时间段:A至B, with both ends formatted alike, for the printed page and the
// spreadsheet.
QString PeriodText(const QDateTime& start, const QDateTime& end)
{
    return QStringLiteral("时间段:%1至%2").arg(platform::FormatDateTime(start), platform::FormatDateTime(end));
}

} // namespace

CDlgKfrbb::CDlgKfrbb(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("282"));
    setWindowTitle(QStringLiteral("日报表"));
    m_start = platform::NumberedDateTime(this, 1125);
    m_end = platform::NumberedDateTime(this, 1126);
    m_list = platform::NumberedList(
        this, 1303,
        {{QStringLiteral("序号"), 120}, {QStringLiteral("开单号"), 110}, {QStringLiteral("房号"), 60},
         {QStringLiteral("入住时间"), 80}, {QStringLiteral("姓名"), 120}, {QStringLiteral("押金"), 60},
         {QStringLiteral("房费"), 60}, {QStringLiteral("有价消费"), 60}, {QStringLiteral("其它消费"), 60},
         {QStringLiteral("小计"), 80}, {QStringLiteral("现金"), 60}, {QStringLiteral("POS"), 60},
         {QStringLiteral("预授完成"), 60}, {QStringLiteral("来宾类型"), 80}});
    const platform::ButtonRow buttons = platform::MakeButtonRow(
        this, {{1079, QStringLiteral("查询")}, {1013, QStringLiteral("打印")}, {1107, QStringLiteral("导出")}});
    connect(buttons.Button(1079), &QPushButton::clicked, this, &CDlgKfrbb::OnQuery);
    connect(buttons.Button(1013), &QPushButton::clicked, this, &CDlgKfrbb::OnPrint);
    connect(buttons.Button(1107), &QPushButton::clicked, this, &CDlgKfrbb::OnExport);
    m_reading = new platform::PressReadNotice(this, buttons.Button(1079), {buttons.Button(1013), buttons.Button(1107)});
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("开始时间"), this));
    top->addWidget(m_start);
    top->addWidget(new QLabel(QStringLiteral("结束时间"), this));
    top->addWidget(m_end);
    top->addLayout(buttons.layout, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_reading);
    layout->addWidget(m_list, 1);
    resize(1000, 600);
    // The period members are still null dates at this point; the callback below puts the real
    // period in and calls UpdateData again.
    UpdateData(false);
    // The period starts as the business day before the desk's clock's:
    // 查询, 打印 and 导出 wait for it.
    ReadOpeningTime(this, {m_start, m_end, buttons.Button(1079), buttons.Button(1013), buttons.Button(1107)},
                    [this](const QDateTime& now) {
                        // The application object is looked up when the answer arrives, not when
                        // the dialog is built. If there is none, the shift start passed on is
                        // empty.
                        const CLobbixApp* app = bills::Desk();
                        const bills::QueryPeriod day =
                            bills::PreviousBusinessDay(now, app ? app->m_strShiftStart : QString());
                        m_dtStart = day.start;
                        m_dtEnd = day.end;
                        // The queried period starts out equal to the default one, so an export
                        // made before the first 查询 has dates to write above its rows.
                        m_queriedStart = m_dtStart;
                        m_queriedEnd = m_dtEnd;
                        UpdateData(false);
                    });
}

// True reads the fields into the members, false writes them back. The members hold the period on
// the screen, which can differ from the queried one once a field has been edited.
void CDlgKfrbb::UpdateData(bool save)
{
    if (save) {
        m_dtStart = m_start->dateTime();
        m_dtEnd = m_end->dateTime();
    } else {
        m_start->setDateTime(m_dtStart);
        m_end->setDateTime(m_dtEnd);
    }
}

void CDlgKfrbb::OnQuery()
{
    // No period until the desk's clock is read.
    if (!m_start->isEnabled())
        return;
    UpdateData(true);
    const CLobbixApp* app = bills::Desk();
    // The period, venue kind and cutoff are copied into the lambda at the press, so the read does
    // not touch the dialog or the application object. Without an application object the cutoff is
    // 5.
    m_reading->FillList(m_list,
                        varnik::OpeningTexts(
                            &g_mainGlobal,
                            [kind = bills::VenueKind(), start = m_dtStart, end = m_dtEnd,
                             cutoff = app ? app->m_nCssj : 5](CADODatabase& db) {
                                return bills::DailyReport(db, kind, start, end, cutoff);
                            },
                            varnik::PeriodReadSize(m_dtStart, m_dtEnd)),
                        {}, [this, start = m_dtStart, end = m_dtEnd] {
                            // The captured copies are stored, not m_dtStart and m_dtEnd, which may
                            // have moved on while the report was being read.
                            m_queriedStart = start;
                            m_queriedEnd = end;
                        });
}

void CDlgKfrbb::OnPrint()
{
    if (!m_start->isEnabled())
        return;
    UpdateData(true);
    const CLobbixApp* app = bills::Desk();
    // The data is gathered in a local variable and moved into m_printData only after the print
    // time and the operator name are known. A print given up at either step leaves the previous
    // data as it was.
    bills::DailyReportPrintData data;
    data.venueName = app ? app->m_strVenueName : QString();
    data.period = PeriodText(m_dtStart, m_dtEnd);
    data.rows = roomreport::ListRows(m_list);
    QDateTime printTime;
    if (!ReadPrintTime(this, printTime, bills::ServerTime))
        return;
    data.printTime = platform::FormatDateTime(printTime);
    // An absent value stops the print; an empty name is still a value and would go on.
    const std::optional<QString> operatorName = PrintOperatorName(this);
    if (!operatorName)
        return;
    data.operatorName = *operatorName;
    // After this move the local data must not be used. The member has to be filled before the
    // frame is made, since the page count below is taken from its rows and the callback draws from
    // it.
    m_printData = std::move(data);
    // The preview closes with this dialog; its pages draw from the copy.
    auto* frame = new CMainPrintFrame(&CDlgKfrbb::PrintPageCallback, window(), this, 0,
                                      bills::DailyReportPageCount(int(m_printData.rows.size())),
                                      QStringLiteral("客房日报表"));
    frame->ShowWindow(SW_SHOW);
    frame->UpdateWindow();
}

// A static function is used because the frame takes a plain function pointer; the dialog comes
// back through owner. That pointer must point to a QWidget, and qobject_cast then turns any widget
// other than this dialog into null, for which nothing is drawn.
void CDlgKfrbb::PrintPageCallback(QPainter* painter, CPrintInfo* info, int, void* owner)
{
    auto* dialog = qobject_cast<CDlgKfrbb*>(static_cast<QWidget*>(owner));
    if (dialog && painter && info)
        bills::DrawDailyReportPage(*painter, *info, dialog->m_printData);
}

void CDlgKfrbb::OnExport()
{
    if (!m_start->isEnabled())
        return;
    // The headings repeat the fourteen list columns in order. The indices 0 to 4 run from 序号 to
    // 姓名, and the last argument puts the queried period in cell A3, so edits made to the fields
    // since the query do not change it.
    bills::ExportRows(QStringLiteral("E1"), QStringLiteral("'客房日报表"),
                      {QStringLiteral("序号"), QStringLiteral("开单号"), QStringLiteral("房号"),
                       QStringLiteral("入住时间"), QStringLiteral("姓名"), QStringLiteral("押金"),
                       QStringLiteral("房费"), QStringLiteral("有价消费"), QStringLiteral("其它消费"),
                       QStringLiteral("小计"), QStringLiteral("现金"), QStringLiteral("POS"),
                       QStringLiteral("预授完成"), QStringLiteral("来宾类型")},
                      roomreport::ListRows(m_list), {0, 1, 2, 3, 4},
                      {{QStringLiteral("A3"), PeriodText(m_queriedStart, m_queriedEnd)}});
}

void CDlgKfrbb::OnOK()
{
}

// Enter is swallowed through the empty OnOK, so it neither closes the report nor triggers a
// default button; the remaining keys go to QDialog.
void CDlgKfrbb::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnOK();
        return;
    }
    QDialog::keyPressEvent(event);
}
