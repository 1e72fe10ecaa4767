/*
 * Shows a room occupancy report for a chosen period and exports what is listed. A query copies the
 * period from the fields, reads on another thread and fills the list through the read notice,
 * whose callback then records the period that was listed. The export takes its rows from the list
 * and its heading from that recorded period, so the two belong together even when the fields have
 * been changed since.
 */
#include "DlgKfCzl.h"

#include <rooms/RoomReportControls.h>
#include <rooms/RoomReports.h>

#include <common/AppContext.h>
#include <common/LobbixApp.h>
#include <common/Numbering.h>

#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>
#include <Varnik/QueryResult.h>

#include <platform/Clock.h>
#include <platform/DateTime.h>
#include <platform/DialogControls.h>
#include <platform/PressReadNotice.h>

#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

CDlgKfCzl::CDlgKfCzl(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("317"));
    setWindowTitle(QStringLiteral("出租率"));
    // The current business day by the workstation's clock.
    const CLobbixApp* app = AfxGetLobbixApp();
    const lobbix::Period day =
        lobbix::BusinessDayAt(platform::WorkstationNow(), app ? app->m_strShiftStart : QString());
    // Both pairs start out equal, so an export made before any query has a period to put in its
    // heading.
    m_dtStart = m_dtListedStart = day.start;
    m_dtEnd = m_dtListedEnd = day.end;

    m_start = platform::NumberedDateTime(this, 1053);
    m_end = platform::NumberedDateTime(this, 1054);
    m_list = platform::NumberedList(this, 1388,
                                    {{QStringLiteral("房号"), 160},
                                     {QStringLiteral("单价"), 140},
                                     {QStringLiteral("数量"), 140},
                                     {QStringLiteral("小计"), 140}});
    const platform::ButtonRow buttons =
        platform::MakeButtonRow(this, {{1079, QStringLiteral("查询")}, {1107, QStringLiteral("导出")}});
    connect(buttons.Button(1079), &QPushButton::clicked, this, &CDlgKfCzl::OnQuery);
    connect(buttons.Button(1107), &QPushButton::clicked, this, &CDlgKfCzl::OnExport);
    m_reading = new platform::PressReadNotice(this, buttons.Button(1079), {buttons.Button(1107)});
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("开始时间:"), this));
    top->addWidget(m_start);
    top->addWidget(new QLabel(QStringLiteral("结束时间"), this));
    top->addWidget(m_end);
    top->addLayout(buttons.layout, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_reading);
    layout->addWidget(m_list, 1);
    resize(720, 560);
    // Needs the two date fields built and the members set, as it copies the default period into
    // them.
    UpdateData(false);
    new platform::DialogKeys(this, [this] { OnOK(); }, nullptr);
}

void CDlgKfCzl::UpdateData(bool save)
{
    if (save) {
        m_dtStart = m_start->dateTime();
        m_dtEnd = m_end->dateTime();
        return;
    }
    m_start->setDateTime(m_dtStart);
    m_end->setDateTime(m_dtEnd);
}

void CDlgKfCzl::OnQuery()
{
    UpdateData(true);
    const CLobbixApp* app = AfxGetLobbixApp();
    // Kind, period and grace are captured by value because the read runs off this thread while the
    // members can change. Without an application object the kind falls back to 0 and the grace to
    // 5.
    m_reading->FillList(m_list,
                        varnik::OpeningTexts(
                            &g_mainGlobal,
                            [kind = app ? app->m_nVenueKind : 0, start = m_dtStart, end = m_dtEnd,
                             grace = app ? app->m_nCssj : 5](CADODatabase& db) {
                                return roomreport::Occupancy(db, kind, start, end, grace);
                            },
                            varnik::PeriodReadSize(m_dtStart, m_dtEnd)),
                        {}, [this, start = m_dtStart, end = m_dtEnd] {
                            // These are the copies taken at the press, not the fields as they
                            // stand when the read ends. If Monday was queried and the fields are
                            // then set to Tuesday, the export still says Monday.
                            m_dtListedStart = start;
                            m_dtListedEnd = end;
                        });
}

void CDlgKfCzl::OnExport()
{
    std::vector<roomreport::ExportCell> cells{
        {QStringLiteral("C1"), QStringLiteral("'房间出租率表")},
        {QStringLiteral("A2"), QStringLiteral("时间段:%1至%2")
                                   .arg(platform::FormatDateTime(m_dtListedStart),
                                        platform::FormatDateTime(m_dtListedEnd))},
        {QStringLiteral("A4"), QStringLiteral("房间号")},
        {QStringLiteral("B4"), QStringLiteral("单价")},
        {QStringLiteral("C4"), QStringLiteral("数量")},
        {QStringLiteral("D4"), QStringLiteral("小计")},
    };
    const std::vector<QStringList> rows = roomreport::ListRows(m_list);
    for (size_t row = 0; row < rows.size(); ++row)
        for (int column = 0; column < 4; ++column)
            cells.push_back({roomreport::Column(column) + QString::number(row + 5),
                             (column == 0 ? QStringLiteral("'") : QString()) + rows[row].value(column)});
    roomreport::ExportToExcel(cells);
}

// Left empty on purpose of the key handling: QDialog::accept here would close the report.
void CDlgKfCzl::OnOK()
{
}

