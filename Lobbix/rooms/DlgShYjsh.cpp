#include "DlgShYjsh.h"

#include <rooms/NightAuditRun.h>
#include <rooms/RoomDialogs.h>

#include <common/AppContext.h>
#include <common/LobbixApp.h>

#include <Tablor/ADODatabase.h>
#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/Clock.h>
#include <platform/DateTime.h>
#include <platform/DialogControls.h>
#include <platform/MessageBox.h>
#include <platform/OpeningRead.h>
#include <platform/OpeningReadControls.h>
#include <platform/Reporting.h>
#include <platform/RowList.h>

#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using namespace roomdialogs;

namespace {

constexpr int kBillNumberColumnIndex = 2;
constexpr int kBillNumberColumn = 120;
// Room for the item view's margins on both sides of a cell's text.
constexpr int kCellMargins = 16;
const QString kWidestBillNumber = QStringLiteral("0000000000000000");
// How often the audit's progress is shown.
constexpr int kProgressMilliseconds = 100;
// How long a dialog that goes mid-audit waits for the audit to stop between
// rooms: the room under way, and a bill held elsewhere that it waits for
// (two seconds). Past it the audit ends behind, as abandoned work.
constexpr int kStopWaitMilliseconds = 5000;

} // namespace

CDlgShYjsh::CDlgShYjsh(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("280"));
    setWindowTitle(QStringLiteral("夜间审核"));

    m_editCutoff = new QDateTimeEdit(this);
    m_editCutoff->setObjectName(QStringLiteral("1293"));
    m_editCutoff->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    m_list = platform::NumberedRowList(this, 1292,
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
    m_progress = new QLabel(this);
    m_progress->setObjectName(QStringLiteral("AuditProgress"));
    m_progress->setTextFormat(Qt::PlainText);
    m_progress->hide();
    top->addWidget(m_progress);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons.layout);
    // A bill number has 16 digits; 120 pixels cut it in the system's font.
    m_list->setColumnWidth(kBillNumberColumnIndex,
                           std::max(kBillNumberColumn, m_list->fontMetrics().horizontalAdvance(kWidestBillNumber) +
                                                           kCellMargins));
    resize(860, 420);

    m_ok = buttons.ok;
    connect(buttons.ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::reject);
    new platform::DialogKeys(this, [this] { accept(); }, [this] { reject(); });
    m_progressTimer = new QTimer(this);
    m_progressTimer->setInterval(kProgressMilliseconds);
    connect(m_progressTimer, &QTimer::timeout, this, &CDlgShYjsh::ShowProgress);
    ReadCutoff();
}

CDlgShYjsh::~CDlgShYjsh()
{
    if (!AuditRunning())
        return;
    // The desk or the program goes mid-audit: the room under way is posted
    // whole or not at all, and none after it.
    m_run->Cancel();
    m_run->WaitForRelease(kStopWaitMilliseconds);
}

void CDlgShYjsh::ReadCutoff()
{
    if (!g_memberGlobal.GetConnection()->IsOpen()) {
        ShowCutoff(platform::WorkstationNow());
        return;
    }
    m_editCutoff->setEnabled(false);
    m_editCutoff->setSpecialValueText(QStringLiteral("读取中…"));
    m_editCutoff->setDateTime(m_editCutoff->minimumDateTime());
    // The edit is the read's own target: the audit's run is the dialog's.
    varnik::ReadOnOpening<QDateTime>(
        m_editCutoff, &g_memberGlobal, [](CADODatabase& db) { return CGlobal::ReadServerDate(db); },
        [this](QDateTime now) { ShowCutoff(now); },
        [this](const QString& failure) {
            // No time stands in for the server's; the audit reads it itself
            // before it posts, and tells its own failure.
            m_editCutoff->setSpecialValueText(platform::ReadFailedEntryText());
            m_editCutoff->setToolTip(failure);
        });
}

void CDlgShYjsh::ShowCutoff(const QDateTime& now)
{
    const CLobbixApp* app = App();
    const roomstay::DayTimes times = app ? roomstay::DayTimesOf(*app) : roomstay::DayTimes{};
    m_dtCutoffDate = times.IsValid() ? nightaudit::CutoffDate(now, times, app->m_nCssj3) : now;
    m_editCutoff->setSpecialValueText(QString());
    m_editCutoff->setToolTip(QString());
    m_editCutoff->setDateTime(m_dtCutoffDate);
    m_editCutoff->setEnabled(true);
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
    if (AuditRunning())
        return;
    m_list->Rows()->Clear();
    CLobbixApp* app = App();
    if (!app) {
        Tell({}, false);
        return;
    }
    nightaudit::AuditJob job;
    job.connection = g_mainGlobal.ConnectionString();
    job.input.venueKind = app->m_nVenueKind;
    job.input.dayTimes = roomstay::DayTimesOf(*app);
    job.input.account = g_mainGlobal.m_nzhindex;
    if (!job.input.dayTimes.IsValid()) {
        Tell({roomstay::DayTimesRefusal(app->m_strShiftStart, app->m_strCheckoutTime)}, false);
        return;
    }
    m_run = std::make_shared<nightaudit::AuditRun>(std::move(job));
    m_closeWhenStopped = false;
    m_ok->setEnabled(false);
    m_progressTimer->start();
    ShowProgress();
    m_progress->show();
    platform::ShowOpeningRead(this, m_run, [this](const platform::RowResult&) { ShowAudit(); });
}

bool CDlgShYjsh::AuditRunning() const
{
    return m_progressTimer->isActive();
}

QString CDlgShYjsh::ProgressText() const
{
    if (!AuditRunning())
        return QString();
    if (m_run->StopRequested())
        return QStringLiteral("正在停止夜间审核……");
    if (m_run->Rooms() <= 0)
        return QStringLiteral("正在夜间审核……");
    return QStringLiteral("正在夜间审核：已审核%1间客房，共%2间").arg(m_run->Done()).arg(m_run->Rooms());
}

void CDlgShYjsh::ShowProgress()
{
    m_progress->setText(ProgressText());
}

void CDlgShYjsh::ShowAudit()
{
    m_progressTimer->stop();
    m_progress->hide();
    m_ok->setEnabled(true);
    const nightaudit::AuditEnd& end = m_run->End();
    m_result = end.result;
    if (m_closeWhenStopped) {
        QDialog::done(m_closeResult);
        return;
    }
    // A view over the audit's rows: what is on screen is read as it shows.
    const std::shared_ptr<const platform::RowResult> rows = m_run->ListRows();
    m_list->Rows()->SetResult(rows);
    m_list->Rows()->ShowResultRows(rows->Count());
    // What the press found of an earlier audit comes first; what the data
    // layer reported is told as it would have been on this thread
    // (unattended, with the rest); then what kept rent back.
    QStringList told;
    if (!m_result.told.isEmpty())
        told << m_result.told.join(QLatin1Char('\n'));
    if (m_bUnattended)
        told << end.reported;
    else
        for (const QString& text : end.reported)
            platform::ReportError(text);
    if (!m_result.failure.isEmpty())
        told << QStringLiteral("房租没有过账：\n") + m_result.failure;
    Tell(told, end.reported.isEmpty() && m_result.failure.isEmpty());
}

void CDlgShYjsh::done(int result)
{
    if (!AuditRunning()) {
        QDialog::done(result);
        return;
    }
    // 确定 takes the list, which is not shown yet.
    if (result == QDialog::Accepted)
        return;
    m_closeWhenStopped = true;
    m_closeResult = result;
    m_run->Cancel();
    ShowProgress();
}

void CDlgShYjsh::Tell(const QStringList& texts, bool completed)
{
    if (m_bUnattended) {
        if (m_auditEnded)
            m_auditEnded(texts, completed);
        else
            for (const QString& text : texts)
                platform::Report(text, kPrompt);
        return;
    }
    for (const QString& text : texts)
        MessageBox(this, text, kPrompt, MB_OK);
}

int CDlgShYjsh::RowCount() const
{
    return m_list->RowCount();
}

QString CDlgShYjsh::RowText(int row, int column) const
{
    return m_list->Text(row, column);
}
