#include "DlgShYjsh.h"

#include <rooms/RoomDialogs.h>

#include <common/AppContext.h>
#include <common/LobbixApp.h>

#include <Tablor/AdoError.h>
#include <Tablor/PlannerStatistics.h>
#include <Varnik/Global.h>

#include <platform/Clock.h>
#include <platform/DateTime.h>
#include <platform/DialogControls.h>
#include <platform/MessageBox.h>
#include <platform/Money.h>
#include <platform/Reporting.h>

#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace roomdialogs;

namespace {

constexpr int kBillNumberColumnIndex = 2;
constexpr int kBillNumberColumn = 120;
// Room for the item view's margins on both sides of a cell's text.
constexpr int kCellMargins = 16;
const QString kWidestBillNumber = QStringLiteral("0000000000000000");

} // namespace

CDlgShYjsh::CDlgShYjsh(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("280"));
    setWindowTitle(QStringLiteral("夜间审核"));

    const CLobbixApp* app = App();
    QDateTime now;
    try {
        now = ServerTime();
    } catch (const CAdoError&) {
        // The cut-off shown follows the workstation's clock, kept in step
        // with the server; the audit reads the server's time itself before
        // it posts, and tells its failure.
        now = platform::WorkstationNow();
    }
    const roomstay::DayTimes times = app ? roomstay::DayTimesOf(*app) : roomstay::DayTimes{};
    m_dtCutoffDate = times.IsValid() ? nightaudit::CutoffDate(now, times, app->m_nCssj3) : now;

    m_editCutoff = new QDateTimeEdit(this);
    m_editCutoff->setObjectName(QStringLiteral("1293"));
    m_editCutoff->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    m_editCutoff->setDateTime(m_dtCutoffDate);
    m_list = platform::NumberedList(this, 1292,
                                    {{QStringLiteral("序号"), 60},
                                     {QStringLiteral("房租生效时间"), 140},
                                     {QStringLiteral("账单号"), kBillNumberColumn},
                                     {QStringLiteral("房间"), 80},
                                     {QStringLiteral("房价"), 80},
                                     {QStringLiteral("应过房租总数"), 80},
                                     {QStringLiteral("已过数量"), 80},
                                     {QStringLiteral("本次过租数量"), 80}});
    const platform::OkCancelRow buttons = platform::MakeOkCancelRow(this, QStringLiteral("确定"), QStringLiteral("关闭"));
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("截止日期"), this));
    top->addWidget(m_editCutoff);
    top->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons.layout);
    // A bill number has 16 digits; 120 pixels cut it in the system's font.
    m_list->setColumnWidth(kBillNumberColumnIndex,
                           std::max(kBillNumberColumn, m_list->fontMetrics().horizontalAdvance(kWidestBillNumber) +
                                                           kCellMargins));
    resize(860, 420);

    connect(buttons.ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::reject);
    new platform::DialogKeys(this, [this] { accept(); }, [this] { reject(); });
}

void CDlgShYjsh::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_initialised)
        OnInitDialog();
}

void CDlgShYjsh::OnInitDialog()
{
    if (m_initialised)
        return;
    m_initialised = true;
    PostRoomRent();
}

void CDlgShYjsh::PostRoomRent()
{
    m_list->clear();
    CLobbixApp* app = App();
    if (!app)
        return;
    NightAuditInput input;
    input.venueKind = app->m_nVenueKind;
    input.dayTimes = roomstay::DayTimesOf(*app);
    input.account = g_mainGlobal.m_nzhindex;
    input.now = [] { return ServerTime(); };
    if (!input.dayTimes.IsValid()) {
        TellFailure(roomstay::DayTimesRefusal(app->m_strShiftStart, app->m_strCheckoutTime));
        return;
    }
    // The audit reads the rent each room holds before it posts: it is never
    // left not known, and one repeated posts only the days still missing.
    CADODatabase& main = *g_mainGlobal.GetConnection();
    PostingThatStands stands{QStringLiteral("房租"), QStringLiteral("过账"), 0.0, QString()};
    stands.what = QStringLiteral("夜间审核的房租");
    m_presses.Press(&main, nullptr,
                    PressContent().Text("press", QStringLiteral("audit")).Count("venueKind", input.venueKind),
                    stands, [&](const QString& key) {
                        input.key = key;
                        m_result = nightaudit::PostRoomRent(main, input);
                        return PressEnd{PressFate::Posted};
                    });
    // The audit is the desk's daily wait, and the day's rows are in: the
    // planner's statistics follow them here (a refusal waits for the next).
    tablor::RefreshPlannerStatistics(*g_mainGlobal.GetConnection());
    int number = 0;
    for (const NightAuditRow& audited : m_result.rows) {
        auto* row = new QTreeWidgetItem(m_list);
        row->setText(0, QString::number(number++));
        row->setText(1, platform::FormatDateTime(audited.start));
        row->setText(2, audited.billNo);
        row->setText(3, audited.room);
        row->setText(4, money::Format(audited.price));
        row->setText(5, QString::asprintf("%.02f", audited.due));
        row->setText(6, QString::asprintf("%.02f", audited.already));
        row->setText(7, QString::asprintf("%.02f", audited.posted));
    }
    if (!m_result.failure.isEmpty())
        TellFailure(QStringLiteral("房租没有过账：\n") + m_result.failure);
}

void CDlgShYjsh::TellFailure(const QString& text)
{
    if (m_bUnattended)
        platform::Report(text, kPrompt);
    else
        MessageBox(this, text, kPrompt, MB_OK);
}

int CDlgShYjsh::RowCount() const
{
    return m_list->topLevelItemCount();
}

QString CDlgShYjsh::RowText(int row, int column) const
{
    const QTreeWidgetItem* item = m_list->topLevelItem(row);
    return item ? item->text(column) : QString();
}
