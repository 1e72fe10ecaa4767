/*
 * Lists the closed bills of a chosen period with a total row, and exports them. A query captures
 * the period and venue kind in a varnik::QueryResult whose reader is ReadBillQuery, and the pager
 * draws its rows from that result. An export reads the same result to its end, so it follows the
 * last query and not the date fields as they stand now.
 */
#include "DlgGkZdcx.h"

#include <bills/BillsDesk.h>
#include <bills/FrontDeskQueries.h>

#include <common/AppContext.h>
#include <common/LobbixApp.h>
#include <rooms/RoomReportControls.h>

#include <Varnik/Global.h>
#include <Varnik/QueryResult.h>
#include <Varnik/ResultReader.h>

#include <Tablor/ADODatabase.h>

#include <platform/DialogControls.h>
#include <platform/LongTask.h>
#include <platform/MessageBox.h>
#include <platform/ResultList.h>
#include <platform/RowList.h>

#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

namespace {

// The bill query as one result, read through `db` inside its snapshot: the
// first page, then the rest, then "汇总" summed from the bills read.
void ReadBillQuery(CADODatabase& db, const QDateTime& start, const QDateTime& end, int venueKind,
                   varnik::ResultRows& rows)
{
    // One object serves all the reads, because Total sums the bills that came through Next and
    // Rest; it is therefore asked for last.
    bills::BillQueryPages pages(start, end, venueKind);
    size_t read = 0;
    for (QStringList& row : pages.Next(db, roomreport::kListPage)) {
        rows.Add({std::move(row), 0});
        ++read;
    }
    // A list that fits in its first page shows "汇总" with it.
    if (read < size_t(roomreport::kListPage)) {
        // With a page of, say, 50 and 30 bills, the total joins the first page. With exactly 50,
        // read is not below the page size, so Rest still runs, even if it adds nothing, and the
        // total comes after it.
        rows.Add({pages.Total(), 0});
        rows.FirstPageRead();
        return;
    }
    rows.FirstPageRead();
    // The rest in one statement, in the first page's snapshot.
    pages.Rest(db, [&rows](QStringList&& row) { rows.Add({std::move(row), 0}); });
    rows.Add({pages.Total(), 0});
}

} // namespace

CDlgGkZdcx::CDlgGkZdcx(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("164"));
    setWindowTitle(QStringLiteral("顾客账单查询"));
    const CLobbixApp* app = bills::Desk();
    // The period starts as the current business day, worked out from the shift start; without an
    // application object an empty shift start is passed.
    const bills::QueryPeriod day =
        bills::CurrentBusinessDay(bills::WorkstationNow(), app ? app->m_strShiftStart : QString());
    m_dtStart = day.start;
    m_dtEnd = day.end;
    m_start = platform::NumberedDateTime(this, 1053);
    m_end = platform::NumberedDateTime(this, 1054);
    m_list = platform::NumberedRowList(
        this, 1056,
        {{QStringLiteral("账单号"), 200}, {QStringLiteral("结账时间"), 140}, {QStringLiteral("结账金额"), 0},
         {QStringLiteral("折扣"), 100}, {QStringLiteral("付款金额"), 100}, {QStringLiteral("销售折让"), 100},
         {QStringLiteral("现金"), 100}, {QStringLiteral("代金券"), 100}, {QStringLiteral("会员卡"), 100},
         {QStringLiteral("银行卡"), 100}, {QStringLiteral("预授权"), 100}, {QStringLiteral("预授权完成"), 100},
         {QStringLiteral("账号"), 100}, {QStringLiteral("账单状态"), 100}});
    m_pager = new platform::ResultList(m_list, roomreport::kListPage);
    const platform::ButtonRow buttons =
        platform::MakeButtonRow(this, {{1045, QStringLiteral("查询")}, {1046, QStringLiteral("导出")}});
    connect(buttons.Button(1045), &QPushButton::clicked, this, &CDlgGkZdcx::OnQuery);
    connect(buttons.Button(1046), &QPushButton::clicked, this, &CDlgGkZdcx::OnExport);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("开始时间:"), this));
    top->addWidget(m_start);
    top->addWidget(new QLabel(QStringLiteral("结束时间"), this));
    top->addWidget(m_end);
    top->addLayout(buttons.layout, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_list, 1);
    resize(1000, 560);
    UpdateData(false);
}

void CDlgGkZdcx::UpdateData(bool save)
{
    if (save) {
        m_dtStart = m_start->dateTime();
        m_dtEnd = m_end->dateTime();
    } else {
        m_start->setDateTime(m_dtStart);
        m_end->setDateTime(m_dtEnd);
    }
}

void CDlgGkZdcx::OnQuery()
{
    UpdateData(true);
    // The reader holds its own copies of the period and the venue kind, so later changes to the
    // date fields do not reach a read in progress.
    m_pager->Show(std::make_unique<varnik::QueryResult>(
        &g_mainGlobal, [start = m_dtStart, end = m_dtEnd, kind = bills::VenueKind()](CADODatabase& db,
                                                                                     varnik::ResultRows& rows) {
            ReadBillQuery(db, start, end, kind, rows);
        },
        varnik::PeriodReadSize(m_dtStart, m_dtEnd)));
}

void CDlgGkZdcx::OnExport()
{
    const QString title = QStringLiteral("'账单查询");
    const QStringList headings{QStringLiteral("账单号"), QStringLiteral("结账时间"), QStringLiteral("结账金额"),
                               QStringLiteral("折扣"), QStringLiteral("付款金额"), QStringLiteral("销售折让"),
                               QStringLiteral("现金"), QStringLiteral("代金券"), QStringLiteral("会员卡"),
                               QStringLiteral("银行卡"), QStringLiteral("预授权"), QStringLiteral("预售权完成"),
                               QStringLiteral("账号"), QStringLiteral("状态")};
    // Positions count from zero in the headings above: 0 is the bill number, 1 the settle time and
    // 12 the account.
    const std::vector<int> textColumns{0, 1, 12};
    const platform::RowResult* result = m_pager->Result();
    // Without a query result to read from, the rows the list itself holds are written directly.
    if (!result) {
        bills::ExportRows(QStringLiteral("C1"), title, headings, m_list->AllTexts(), textColumns);
        return;
    }
    // The workbook holds the whole result of the query, not only the pages
    // scrolled to, written off the window's thread as the result's read
    // gives its rows; a result that could not be read whole makes none.
    std::optional<CAdoError> failure;
    platform::RunLongTask(this, QStringLiteral("正在导出……"), [&](platform::LongTask& task) {
        // The reader gets the cancel test as well as the row callback, so a cancel can also be
        // noticed inside Next.
        varnik::ResultReader rows(*result, [&task] { return task.Cancelled(); });
        try {
            bills::ExportRows(
                QStringLiteral("C1"), title, headings,
                [&](QStringList& row) {
                    platform::TextRow next;
                    try {
                        // False ends the rows both at the end of the result and on a cancel. The
                        // cancel is tested first, so a cancelled task asks for no further row.
                        if (task.Cancelled() || !rows.Next(next))
                            return false;
                    } catch (const CAdoError&) {
                        // Cancelled before the workbook is let go: it leaves no file.
                        task.Cancel();
                        throw;
                    }
                    row = std::move(next.cells);
                    return true;
                },
                textColumns);
        } catch (const CAdoError& error) {
            // The error is only kept here: its message box belongs to the window and is shown
            // below, once the task is over.
            failure = error;
        }
    });
    if (failure)
        MessageBox(this, ReadFailureBoxText(QStringLiteral("导出"), *failure), ReadFailureCaption(),
                   MB_OK | MB_ICONERROR);
}

void CDlgGkZdcx::OnOK()
{
}

// Enter is taken here and leads to the empty OnOK; passed on, it would make QDialog click its
// default button.
void CDlgGkZdcx::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnOK();
        return;
    }
    QDialog::keyPressEvent(event);
}
