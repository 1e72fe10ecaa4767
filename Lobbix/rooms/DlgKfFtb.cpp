/*
 * Lists the current state of the rooms, exports the list and prints the table with its counts. A
 * query stamps the time, reads on another thread and delivers two things: rows for the list and a
 * whole table kept in m_table. The export works from the list, whereas printing works from
 * m_table, so both have to be renewed by the same read. Printing runs through a frame that calls
 * back into the dialog to draw the page.
 */
#include "DlgKfFtb.h"

#include <rooms/RoomReportControls.h>

#include <common/AppContext.h>
#include <common/LobbixApp.h>

#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/Clock.h>
#include <platform/DateTime.h>
#include <platform/DialogControls.h>
#include <platform/PressReadNotice.h>
#include <platform/PrintFrame.h>
#include <platform/Profile.h>

#include <QDateTimeEdit>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const CLobbixApp* App()
{
    return AfxGetLobbixApp();
}

} // namespace

CDlgKfFtb::CDlgKfFtb(QWidget* parent)
    : QDialog(parent)
    , m_dtTime(platform::WorkstationNow())
{
    setObjectName(QStringLiteral("316"));
    setWindowTitle(QStringLiteral("房态表"));
    m_time = platform::NumberedDateTime(this, 1328);
    // The field just displays the time of the last query, or of opening before the first one. The
    // report covers the present state, so there is no time to choose.
    m_time->setEnabled(false);
    m_time->setDateTime(m_dtTime);
    m_list = platform::NumberedList(this, 1391,
                                    {{QStringLiteral("序号"), 80}, {QStringLiteral("房间号"), 100},
                                     {QStringLiteral("状态"), 210}});
    const platform::ButtonRow buttons = platform::MakeButtonRow(
        this, {{1079, QStringLiteral("查询")}, {1013, QStringLiteral("导出")}, {1014, QStringLiteral("打印")}});
    connect(buttons.Button(1079), &QPushButton::clicked, this, &CDlgKfFtb::OnQuery);
    connect(buttons.Button(1013), &QPushButton::clicked, this, &CDlgKfFtb::OnExport);
    connect(buttons.Button(1014), &QPushButton::clicked, this, &CDlgKfFtb::OnPrint);
    m_reading = new platform::PressReadNotice(this, buttons.Button(1079), {buttons.Button(1013), buttons.Button(1014)});
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("时间"), this));
    top->addWidget(m_time);
    top->addLayout(buttons.layout, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_reading);
    layout->addWidget(m_list, 1);
    resize(470, 580);
    new platform::DialogKeys(this, [this] { OnOK(); }, nullptr);
}

void CDlgKfFtb::OnQuery()
{
    // Stamped at the press, before the read starts; the export heading uses this same value.
    m_dtTime = platform::WorkstationNow();
    m_time->setDateTime(m_dtTime);
    const CLobbixApp* app = App();
    // The counts come with the rows: written by the read's thread before
    // its end, taken on this thread after it.
    auto table = std::make_shared<roomreport::RoomStatusTable>();
    // The table is shared by the read and by the callbacks, so it lives until the last of them is
    // done with it. m_table itself is not touched by the reading thread. On success the table is
    // moved into it; on failure it is cleared, so that a later print does not show the counts of
    // an earlier query as current.
    m_reading->FillList(m_list,
                        std::make_shared<varnik::OpeningResult>(
                            &g_mainGlobal,
                            [table, kind = app ? app->m_nVenueKind : 0](CADODatabase& db, varnik::ResultRows& rows) {
                                *table = roomreport::RoomStatus(db, kind);
                                // The rows are copied into the list's result and also stay in the
                                // table, which the printout needs in full.
                                for (const QStringList& row : table->rows)
                                    rows.Add({row});
                            }),
                        {}, [this, table] { m_table = std::move(*table); },
                        [this](const QString&) { m_table = {}; });
}

void CDlgKfFtb::OnExport()
{
    std::vector<roomreport::ExportCell> cells{
        {QStringLiteral("C1"), QStringLiteral("'当前房态表")},
        {QStringLiteral("A2"), QStringLiteral("时间:%1").arg(platform::FormatDateTime(m_dtTime))},
        {QStringLiteral("A4"), QStringLiteral("序号")},
        {QStringLiteral("B4"), QStringLiteral("房间号")},
        {QStringLiteral("C4"), QStringLiteral("状态")},
    };
    const std::vector<QStringList> rows = roomreport::ListRows(m_list);
    for (size_t row = 0; row < rows.size(); ++row) {
        const QString line = QString::number(row + 5);
        cells.push_back({QStringLiteral("A") + line, QStringLiteral("'") + rows[row].value(0)});
        cells.push_back({QStringLiteral("B") + line, QStringLiteral("'") + rows[row].value(1)});
        cells.push_back({QStringLiteral("C") + line, rows[row].value(2)});
    }
    roomreport::ExportToExcel(cells);
}

void CDlgKfFtb::OnPrint()
{
    const CLobbixApp* app = App();
    const QString path = (app ? app->m_strAppDir : QString()) + QStringLiteral("/kflbdjprint.ini");
    // Without the file or the entry the value is 0, which leads to printing without a preview.
    // Only an exact 1 opens the preview.
    if (GetPrivateProfileInt(QStringLiteral("SYSTEM"), QStringLiteral("preview"), 0, path) == 1) {
        // The dialog is passed along as owner and comes back as the callback's last argument, so
        // it has to outlive the drawing.
        auto* frame = new CMainPrintFrame(&CDlgKfFtb::DrawPageCallback, window(), this, 0, 1, QStringLiteral("房态表"));
        frame->ShowWindow(SW_SHOW);
        frame->UpdateWindow();
    } else {
        new CMainPrintFrame(&CDlgKfFtb::DrawPageCallback, window(), this, 1, 1);
    }
}

void CDlgKfFtb::DrawPageCallback(QPainter* painter, CPrintInfo* info, int, void* owner)
{
    // The plain pointer must become a QWidget before qobject_cast can check its class. A null
    // owner or a widget of another class gives null, and then nothing is drawn.
    auto* dialog = qobject_cast<CDlgKfFtb*>(static_cast<QWidget*>(owner));
    if (dialog && painter && info)
        dialog->DrawPage(*painter, *info);
}

void CDlgKfFtb::DrawPage(QPainter& painter, const CPrintInfo& info)
{
    const CLobbixApp* app = App();
    // Takes 50 units off each side, so a drawing area 800 wide leaves 700 for the text; the top is
    // then set to a fixed 50, whatever the area's own top is.
    QRect rect = info.m_rectDraw.adjusted(50, 0, -50, 0);
    rect.setTop(50);
    painter.save();
    painter.setPen(Qt::black);
    painter.setFont(PrintPointFont(QStringLiteral("宋体"), 180));
    DrawFittedText(painter, rect, Qt::AlignHCenter | Qt::AlignTop,
                     QStringLiteral("%1客房[房态表]").arg(app ? app->m_strVenueName : QString()));
    // Moves the top below the title by the height of one line. The metrics come from the painter's
    // current font, so this has to happen before the smaller font for the body is set.
    rect.setTop(rect.top() + QFontMetrics(painter.font()).boundingRect(QStringLiteral("高度")).height());
    painter.setFont(PrintPointFont(QStringLiteral("宋体"), 120));
    // Drawn from the kept table, not from the list, so it shows the last query that succeeded or
    // an empty table if there is none.
    QString text = roomreport::RoomStatusPrintText(m_table);
    // Reduces each line end to a single character, so that no carriage return is left in the text
    // handed to the painter.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    DrawFittedText(painter, rect, Qt::AlignLeft | Qt::AlignTop, text);
    painter.restore();
}

// Does nothing, so that the key handler set up in the constructor does not close the dialog.
void CDlgKfFtb::OnOK()
{
}

