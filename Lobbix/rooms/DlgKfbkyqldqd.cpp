/*
 * Shows the expected departures of the guests in a list and copies that list to Excel. The first
 * show runs OnInitDialog, which starts a database read and keeps 导出 off until its rows are in the
 * list. OnExport makes no second query for the rows: it takes them from the list, so the sheet
 * matches what the operator sees.
 */
#include "DlgKfbkyqldqd.h"

#include <rooms/RoomReportControls.h>
#include <rooms/RoomReports.h>

#include <common/AppContext.h>
#include <common/LobbixApp.h>

#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/Clock.h>
#include <platform/DateTime.h>
#include <platform/DialogControls.h>
#include <platform/OpeningReadControls.h>

#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

CDlgKfbkyqldqd::CDlgKfbkyqldqd(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("261"));
    setWindowTitle(QStringLiteral("宾客预期离店清单"));
    m_list = platform::NumberedList(this, 1271,
                                    {{QStringLiteral("房号"), 100},
                                     {QStringLiteral("宾客姓名"), 160},
                                     {QStringLiteral("入住时间"), 140},
                                     {QStringLiteral("登记离店时间"), 140},
                                     {QStringLiteral("预付款金额"), 80},
                                     {QStringLiteral("所剩金额"), 80},
                                     {QStringLiteral("来宾类型"), 80},
                                     {QStringLiteral("联系电话"), 120}});
    const platform::ButtonRow buttons = platform::MakeButtonRow(this, {{1107, QStringLiteral("导出")}});
    m_btnExport = buttons.Button(1107);
    connect(buttons.Button(1107), &QPushButton::clicked, this, &CDlgKfbkyqldqd::OnExport);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons.layout);
    layout->addWidget(m_list, 1);
    resize(960, 620);
    new platform::DialogKeys(this, [this] { OnOK(); }, nullptr);
}

void CDlgKfbkyqldqd::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_initialised)
        OnInitDialog();
}

void CDlgKfbkyqldqd::OnInitDialog()
{
    if (m_initialised)
        return;
    m_initialised = true;
    const CLobbixApp* app = AfxGetLobbixApp();
    // 导出 copies the list: it waits for its rows.
    m_btnExport->setEnabled(false);
    platform::FillListWhenRead(
        m_list,
        std::make_shared<varnik::OpeningResult>(
            &g_mainGlobal, [venueKind = app ? app->m_nVenueKind : 0,
                            now = platform::WorkstationNow()](CADODatabase& db, varnik::ResultRows& rows) {
                for (QStringList& row : roomreport::ExpectedDepartures(db, venueKind, now))
                    rows.Add({std::move(row), 0});
            }),
        {}, [this] { m_btnExport->setEnabled(true); });
}

void CDlgKfbkyqldqd::OnExport()
{
    // The slot is public and can be called without the button, so it checks for itself that the
    // rows have arrived.
    if (!m_btnExport->isEnabled())
        return;
    // The workstation's time is the starting value handed to GetServerDate; the export goes on
    // whatever that call returns.
    QDateTime now = platform::WorkstationNow();
    g_memberGlobal.GetServerDate(now);
    std::vector<roomreport::ExportCell> cells{
        {QStringLiteral("C2"), QStringLiteral("'宾客预期离店清单")},
        {QStringLiteral("A3"), QStringLiteral("导出时间:%1").arg(platform::FormatDateTime(now))},
    };
    const char* const headings[] = {"房号", "宾客姓名", "入住时间", "登记离店时间", "预付款金额", "所剩金额", "来宾类型", "联系电话"};
    for (int column = 0; column < 8; ++column)
        cells.push_back({roomreport::Column(column) + QStringLiteral("4"), QString::fromUtf8(headings[column])});
    const std::vector<QStringList> rows = roomreport::ListRows(m_list);
    // Headings stand in sheet row 4, so list row 0 goes to row 5 and list row 9 to row 14. The
    // first four columns get a leading apostrophe, which makes Excel keep them as text: a room
    // number such as 0301 keeps its zero. A row with fewer than eight values gives empty cells.
    for (size_t row = 0; row < rows.size(); ++row)
        for (int column = 0; column < 8; ++column)
            cells.push_back({roomreport::Column(column) + QString::number(row + 5),
                             (column < 4 ? QStringLiteral("'") : QString()) + rows[row].value(column)});
    roomreport::ExportToExcel(cells);
}

// Empty, so the key handler set up in the constructor does not accept or close the dialog through
// it.
void CDlgKfbkyqldqd::OnOK()
{
}

