/*
 * Totals one operator's takings over a period, prints them on one page and opens the other room
 * reports. The constructor builds the controls and starts a read of the clock, which fills in the
 * first period. OnQuery reads the totals in the background, while OnPrint reads them again through
 * ShowTotals before it opens a preview. Both store the result in the same members, which
 * UpdateData shows and DrawPage draws. The report buttons either run a dialog directly or go
 * through the registry held in m_dialogs.
 */
#include "DlgKfcxPrintReport.h"

#include <rooms/DlgKfCzl.h>
#include <rooms/DlgKfFtb.h>
#include <rooms/DlgKfKrtjbb.h>
#include <rooms/DlgKfbkyqldqd.h>
#include <rooms/RoomReportControls.h>
#include <rooms/RoomReports.h>

#include <common/AppContext.h>
#include <common/FrameDialogs.h>
#include <common/LobbixApp.h>
#include <common/Numbering.h>

#include <Tablor/AdoError.h>
#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/Clock.h>
#include <platform/DateTime.h>
#include <platform/DialogControls.h>
#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>
#include <platform/Money.h>
#include <platform/PressReadNotice.h>
#include <platform/PrintFrame.h>

#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// These strings are the keys of the dialog registry. SetDialogs asks for them and the two slots
// open by them, so both sides must use the same constants.
const QString kDailyReport = QStringLiteral("CDlgKfrbb");
const QString kBirthdayReport = QStringLiteral("CDlgZdkrSrbb");

QDateTime ServerNow()
{
    QDateTime now = platform::WorkstationNow();
    g_memberGlobal.GetServerDate(now);
    return now;
}

// The dialog lives on the stack without a parent, so it and its controls are gone when the modal
// run returns.
template <class Dialog>
void RunReport()
{
    Dialog dialog(nullptr);
    RunModal(dialog);
}

} // namespace

CDlgKfcxPrintReport::CDlgKfcxPrintReport(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("260"));
    setWindowTitle(QStringLiteral("打印报表"));
    m_start = platform::NumberedDateTime(this, 1053);
    m_end = platform::NumberedDateTime(this, 1054);
    m_editCash = platform::NumberedEdit(this, 1140);
    m_editCard = platform::NumberedEdit(this, 1269);
    m_editPreAuth = platform::NumberedEdit(this, 1141);
    m_editPreAuthCompleted = platform::NumberedEdit(this, 1270);
    // The sums are results, not input: UpdateData(true) does not read them back.
    for (QLineEdit* edit : {m_editCash, m_editCard, m_editPreAuth, m_editPreAuthCompleted})
        edit->setReadOnly(true);

    QPushButton* query = platform::NumberedButton(this, 1079, QStringLiteral("查询"));
    QPushButton* print = platform::NumberedButton(this, 1047, QStringLiteral("打印"));
    connect(query, &QPushButton::clicked, this, &CDlgKfcxPrintReport::OnQuery);
    connect(print, &QPushButton::clicked, this, &CDlgKfcxPrintReport::OnPrint);
    m_reading = new platform::PressReadNotice(this, query, {print});

    auto* period = new QGridLayout;
    period->addWidget(new QLabel(QStringLiteral("开始时间:"), this), 0, 0);
    period->addWidget(m_start, 0, 1);
    period->addWidget(query, 0, 2);
    period->addWidget(new QLabel(QStringLiteral("结束时间"), this), 1, 0);
    period->addWidget(m_end, 1, 1);
    period->addWidget(print, 1, 2);

    auto* sums = new QGridLayout;
    sums->addWidget(new QLabel(QStringLiteral("现金"), this), 0, 0);
    sums->addWidget(m_editCash, 0, 1);
    sums->addWidget(new QLabel(QStringLiteral("POS"), this), 0, 2);
    sums->addWidget(m_editCard, 0, 3);
    sums->addWidget(new QLabel(QStringLiteral("预授权"), this), 1, 0);
    sums->addWidget(m_editPreAuth, 1, 1);
    sums->addWidget(new QLabel(QStringLiteral("预授权完成"), this), 1, 2);
    sums->addWidget(m_editPreAuthCompleted, 1, 3);

    struct ReportButton {
        int id;
        const char* caption;
        void (CDlgKfcxPrintReport::*handler)();
    };
    // The order of this table sets the place of each button, four to a row, whatever its id: the
    // fifth entry has cell 4 and so starts row 1. A new report needs an entry here and a slot
    // without arguments.
    const ReportButton reports[] = {
        {1048, "预期离店清单", &CDlgKfcxPrintReport::OnExpectedDepartures},
        {1049, "日报表", &CDlgKfcxPrintReport::OnDailyReport},
        {1050, "生日客人报表", &CDlgKfcxPrintReport::OnBirthdayReport},
        {1052, "出租率", &CDlgKfcxPrintReport::OnOccupancy},
        {1051, "房态表", &CDlgKfcxPrintReport::OnRoomStatusTable},
        {1055, "客人统计报表", &CDlgKfcxPrintReport::OnGuestStatistics},
    };
    auto* buttons = new QGridLayout;
    int cell = 0;
    for (const ReportButton& report : reports) {
        QPushButton* button = platform::NumberedButton(this, report.id, QString::fromUtf8(report.caption));
        connect(button, &QPushButton::clicked, this, report.handler);
        buttons->addWidget(button, cell / 4, cell % 4);
        ++cell;
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(period);
    layout->addLayout(sums);
    layout->addWidget(m_reading);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    setFixedSize(sizeHint().expandedTo(QSize(460, 240)));
    // Must follow the loop above: SetDialogs looks up buttons 1049 and 1050 and uses them without
    // a null check.
    SetDialogs(nullptr);
    UpdateData(false);
    new platform::DialogKeys(this, [this] { OnOK(); }, nullptr);
    // The period starts as the business day of the desk's clock: 查询 and 打印 wait for it.
    ReadOpeningTime(this, {m_start, m_end, query, print}, [this](const QDateTime& now) {
        const CLobbixApp* app = AfxGetLobbixApp();
        // The period is the business day that contains the clock's time, worked out from the
        // configured shift start. Members and edits are set together, so they agree before the
        // first query.
        const lobbix::Period day = lobbix::BusinessDayAt(now, app ? app->m_strShiftStart : QString());
        m_dtStart = day.start;
        m_dtEnd = day.end;
        m_start->setDateTime(m_dtStart);
        m_end->setDateTime(m_dtEnd);
    });
}

void CDlgKfcxPrintReport::SetDialogs(FrameDialogs* dialogs)
{
    // Null selects the standard registry, so m_dialogs is set from the constructor on and the
    // report slots can use it unchecked. The two buttons are judged anew at each call, since
    // another registry may have other openers.
    m_dialogs = dialogs ? dialogs : &FrameDialogs::Standard();
    Button(1049)->setEnabled(m_dialogs->IsAvailable(kDailyReport));
    Button(1050)->setEnabled(m_dialogs->IsAvailable(kBirthdayReport));
}

QPushButton* CDlgKfcxPrintReport::Button(int id) const
{
    // Finds the button by its object name, the id in decimal digits. An id that no button carries
    // gives null.
    return findChild<QPushButton*>(QString::number(id));
}

void CDlgKfcxPrintReport::UpdateData(bool save)
{
    // Saving takes just the period. Showing writes the period and all four sums, so the sums must
    // be in their members before UpdateData(false) is called.
    if (save) {
        m_dtStart = m_start->dateTime();
        m_dtEnd = m_end->dateTime();
        return;
    }
    m_start->setDateTime(m_dtStart);
    m_end->setDateTime(m_dtEnd);
    m_editCash->setText(money::Format(m_fCash));
    m_editCard->setText(money::Format(m_fCard));
    m_editPreAuth->setText(money::Format(m_fPreAuth));
    m_editPreAuthCompleted->setText(money::Format(m_fPreAuthCompleted));
}

void CDlgKfcxPrintReport::OnQuery()
{
    // No period until the desk's clock is read.
    if (!m_start->isEnabled())
        return;
    UpdateData(true);
    // The account's own takings: its name is part of the query's read, and
    // a read that fails shows no totals, never those of a blank name.
    struct Query {
        roomreport::CashierTotals totals;
        QString failure; // why a statement failed
    };
    // Clears the edits but not the members, which keep the totals last read. Printing does not
    // depend on them, because ShowTotals reads new ones first.
    const auto noTotals = [this] {
        for (QLineEdit* edit : {m_editCash, m_editCard, m_editPreAuth, m_editPreAuthCompleted})
            edit->clear();
    };
    const CLobbixApp* app = AfxGetLobbixApp();
    varnik::ReadOnPress<Query>(
        m_reading, &g_mainGlobal,
        [start = m_dtStart, end = m_dtEnd, account = g_mainGlobal.m_nzhindex,
         kind = app ? app->m_nVenueKind : 0](CADODatabase& db) {
            Query query;
            try {
                query.totals = roomreport::Cashier(db, start, end, CGlobal::ReadOperatorName(db, account), kind);
            } catch (const CAdoError& error) {
                query.failure = error.Description();
            }
            return query;
        },
        [this, noTotals](Query query) {
            // A failed statement leaves the totals at their defaults, so this must be tested
            // before they are copied; otherwise the failure would look like a period without
            // takings.
            if (!query.failure.isEmpty()) {
                noTotals();
                MessageBox(this, QueryReadFailedText(query.failure), QStringLiteral("错误"), MB_OK | MB_ICONERROR);
                return;
            }
            m_fCash = query.totals.cash;
            m_fCard = query.totals.card;
            m_fPreAuth = query.totals.preAuth;
            m_fPreAuthCompleted = query.totals.preAuthCompleted;
            // Also writes the queried period back to the edits, so the sums stand beside the
            // period they belong to even if it was edited during the read.
            UpdateData(false);
        },
        [noTotals](const QString&) { noTotals(); });
}

void CDlgKfcxPrintReport::ShowTotals(const QString& operatorName)
{
    // Takes the period from the edits as they are now, so a print needs no query before it.
    UpdateData(true);
    const CLobbixApp* app = AfxGetLobbixApp();
    // Reads on the main connection and returns when the totals are there. If it throws, the four
    // sums and their edits are still the old ones.
    const roomreport::CashierTotals totals = roomreport::Cashier(*g_mainGlobal.GetConnection(), m_dtStart, m_dtEnd,
                                                                 operatorName, app ? app->m_nVenueKind : 0);
    m_fCash = totals.cash;
    m_fCard = totals.card;
    m_fPreAuth = totals.preAuth;
    m_fPreAuthCompleted = totals.preAuthCompleted;
    UpdateData(false);
}

void CDlgKfcxPrintReport::OnPrint()
{
    if (!m_start->isEnabled())
        return;
    // The takings printed are the account's own: none without its name.
    const std::optional<QString> operatorName = PrintOperatorName(this);
    if (!operatorName)
        return;
    // Kept in a member because DrawPage runs later, from the preview, when the local name is gone.
    m_printOperator = *operatorName;
    try {
        ShowTotals(m_printOperator);
    } catch (const CAdoError& error) {
        MessageBox(this, PrintReadFailedText(error.Description()), QStringLiteral("错误"), MB_OK | MB_ICONERROR);
        return;
    }
    // The time is read once here rather than while drawing, so that repainting the preview does
    // not change it. A false result ends the print before a frame exists.
    if (!ReadPrintTime(this, m_printTime, ServerNow))
        return;
    // Always a preview; it closes with the dialog, whose figures it draws.
    auto* frame = new CMainPrintFrame(&CDlgKfcxPrintReport::DrawPageCallback, window(), this, 0, 0,
                                      QStringLiteral("报表打印"));
    frame->ShowWindow(SW_SHOW);
    frame->UpdateWindow();
}

void CDlgKfcxPrintReport::DrawPageCallback(QPainter* painter, CPrintInfo*, int, void* owner)
{
    // The owner comes back as an untyped pointer and must be the QWidget handed to the frame. The
    // qobject_cast gives null for a null pointer or a widget of another class, and then nothing is
    // drawn.
    auto* dialog = qobject_cast<CDlgKfcxPrintReport*>(static_cast<QWidget*>(owner));
    if (dialog && painter)
        dialog->DrawPage(*painter);
}

void CDlgKfcxPrintReport::DrawPage(QPainter& painter)
{
    const CLobbixApp* app = AfxGetLobbixApp();
    painter.save();
    painter.setPen(Qt::black);
    painter.setFont(PrintPointFont(QStringLiteral("宋体"), 100));
    // The corners are given as left, top, right and bottom. Vertical centring and a single line
    // are added to whichever horizontal alignment is passed.
    const auto text = [&](int left, int top, int right, int bottom, const QString& value, int align = Qt::AlignLeft) {
        DrawFittedText(painter, QRect(QPoint(left, top), QPoint(right, bottom)), align | Qt::AlignVCenter | Qt::TextSingleLine,
                         value);
    };
    text(100, 50, 1200, 80, QStringLiteral("%1[收银报表]").arg(app ? app->m_strVenueName : QString()),
         Qt::AlignHCenter);
    text(160, 100, 710, 150, QStringLiteral("开始:%1").arg(platform::FormatDateTime(m_dtStart)));
    text(710, 100, 1260, 150, QStringLiteral("结束:%1").arg(platform::FormatDateTime(m_dtEnd)));
    // Three horizontal and five vertical lines make two rows of label, amount, label, amount. The
    // texts start 10 units right of their line: the line at 310 is followed by the cash amount at
    // 320. Moving a line means moving the texts beside it.
    for (int y : {150, 200, 250})
        painter.drawLine(160, y, 1260, y);
    for (int x : {160, 310, 630, 780, 1260})
        painter.drawLine(x, 150, x, 250);
    text(170, 160, 310, 200, QStringLiteral("现金"));
    text(320, 160, 630, 200, money::Format(m_fCash));
    text(640, 160, 780, 200, QStringLiteral("POS"));
    text(790, 160, 1260, 210, money::Format(m_fCard));
    text(170, 210, 310, 250, QStringLiteral("预授权"));
    text(320, 210, 630, 250, money::Format(m_fPreAuth));
    text(640, 210, 780, 250, QStringLiteral("预授权完成"));
    text(790, 210, 1260, 250, money::Format(m_fPreAuthCompleted));
    text(160, 260, 450, 310, QStringLiteral("值班经理:"));
    text(460, 260, 690, 310, QStringLiteral("操作员:%1").arg(m_printOperator));
    text(700, 260, 1260, 310, QStringLiteral("打印时间:%1").arg(platform::FormatDateTime(m_printTime)));
    // Gives the caller back its own pen and font, as they were before the save above.
    painter.restore();
}

void CDlgKfcxPrintReport::OnExpectedDepartures()
{
    RunReport<CDlgKfbkyqldqd>();
}

void CDlgKfcxPrintReport::OnDailyReport()
{
    // Goes through the registry by name, so this code needs no header of the report's dialog.
    m_dialogs->Open(kDailyReport);
}

void CDlgKfcxPrintReport::OnBirthdayReport()
{
    m_dialogs->Open(kBirthdayReport);
}

void CDlgKfcxPrintReport::OnRoomStatusTable()
{
    RunReport<CDlgKfFtb>();
}

void CDlgKfcxPrintReport::OnOccupancy()
{
    RunReport<CDlgKfCzl>();
}

void CDlgKfcxPrintReport::OnGuestStatistics()
{
    RunReport<CDlgKfKrtjbb>();
}

// Empty, so a confirming key does not close the dialog through this slot.
void CDlgKfcxPrintReport::OnOK()
{
}

