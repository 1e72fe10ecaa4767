/*
 * Shows the desk operator's takings of a period as read-only totals and prints them as a receipt.
 * The constructor starts with the current business day; OnQuery takes the period from the
 * controls, reads the totals and puts them in the members and the edits. OnPrint does not use
 * those totals: it reads them again for the period on screen, so it needs no query before it. Both
 * go through bills::Takings with the account's login name and the venue kind.
 */
#include "DlgCxPrintReport.h"

#include <bills/BillsDesk.h>

#include <common/AppContext.h>
#include <common/LobbixApp.h>
#include <devices/LPTCtrlEx.h>
#include <rooms/RoomReportControls.h>

#include <Tablor/AdoError.h>
#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/DateTime.h>
#include <platform/DialogControls.h>
#include <platform/MessageBox.h>
#include <platform/Money.h>
#include <platform/PressReadNotice.h>

#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CDlgCxPrintReport::CDlgCxPrintReport(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("223"));
    setWindowTitle(QStringLiteral("报表打印"));
    const CLobbixApp* app = bills::Desk();
    const bills::QueryPeriod day =
        bills::CurrentBusinessDay(bills::WorkstationNow(), app ? app->m_strShiftStart : QString());
    m_dtStart = day.start;
    m_dtEnd = day.end;
    m_start = platform::NumberedDateTime(this, 1053);
    m_end = platform::NumberedDateTime(this, 1054);
    m_editReceived = platform::NumberedEdit(this, 1062);
    m_editCash = platform::NumberedEdit(this, 1140);
    m_editVoucher = platform::NumberedEdit(this, 1141);
    m_editMemberCard = platform::NumberedEdit(this, 1181);
    m_editBankCard = platform::NumberedEdit(this, 1123);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("开始时间:"), m_start);
    form->addRow(QStringLiteral("结束时间"), m_end);
    const std::pair<const char16_t*, QLineEdit*> totals[] = {
        {u"收款金额", m_editReceived}, {u"现金", m_editCash},   {u"代金券", m_editVoucher},
        {u"会员卡", m_editMemberCard}, {u"银行卡", m_editBankCard}};
    for (const auto& [label, edit] : totals) {
        edit->setReadOnly(true);
        form->addRow(QString::fromUtf16(label), edit);
    }
    const platform::ButtonRow buttons =
        platform::MakeButtonRow(this, {{1079, QStringLiteral("查询")}, {1047, QStringLiteral("打印")}});
    connect(buttons.Button(1079), &QPushButton::clicked, this, &CDlgCxPrintReport::OnQuery);
    connect(buttons.Button(1047), &QPushButton::clicked, this, &CDlgCxPrintReport::OnPrint);
    // The print button is handed over beside the query button, so a print cannot start while a
    // query is still being read.
    m_reading = new platform::PressReadNotice(this, buttons.Button(1079), {buttons.Button(1047)});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_reading);
    layout->addLayout(buttons.layout);
    // Shows the period and zero totals at once; no takings are read until a button is pressed.
    UpdateData(false);
}

// Saving copies only the period, since the totals cannot be edited. The other direction writes the
// period and all five totals, so code that sets the members has to call it with false to show
// them.
void CDlgCxPrintReport::UpdateData(bool save)
{
    if (save) {
        m_dtStart = m_start->dateTime();
        m_dtEnd = m_end->dateTime();
        return;
    }
    m_start->setDateTime(m_dtStart);
    m_end->setDateTime(m_dtEnd);
    m_editReceived->setText(money::Format(m_fTotalReceived));
    m_editCash->setText(money::Format(m_fTotalCash));
    m_editVoucher->setText(money::Format(m_fTotalVoucher));
    m_editMemberCard->setText(money::Format(m_fTotalMemberCard));
    m_editBankCard->setText(money::Format(m_fTotalBankCard));
}

void CDlgCxPrintReport::OnQuery()
{
    UpdateData(true);
    // The account's own takings: its name is part of the query's read, and
    // a read that fails shows no totals, never those of a blank name.
    struct Query {
        bills::OperatorTakings totals;
        QString failure; // why a statement failed
    };
    // Blanks the edits instead of writing zeros, so that a failed read cannot be taken for a
    // period without takings.
    const auto noTotals = [this] {
        for (QLineEdit* edit : {m_editReceived, m_editCash, m_editVoucher, m_editMemberCard, m_editBankCard})
            edit->clear();
    };
    // The period, account and venue kind are captured by value, so the read works with what was
    // set at the press and touches neither the widgets nor the dialog's members.
    varnik::ReadOnPress<Query>(
        m_reading, &g_mainGlobal,
        [start = m_dtStart, end = m_dtEnd, account = g_mainGlobal.m_nzhindex,
         kind = bills::VenueKind()](CADODatabase& db) {
            Query query;
            // A failed name lookup and a failed totals statement both end here. The error travels
            // back as text because a message box may be opened only on the window's thread.
            try {
                query.totals = bills::Takings(db, start, end, CGlobal::ReadOperatorName(db, account), kind);
            } catch (const CAdoError& error) {
                query.failure = error.Description();
            }
            return query;
        },
        [this, noTotals](Query query) {
            if (!query.failure.isEmpty()) {
                noTotals();
                MessageBox(this, QueryReadFailedText(query.failure), QStringLiteral("错误"), MB_OK | MB_ICONERROR);
                return;
            }
            m_fTotalReceived = query.totals.received;
            m_fTotalCash = query.totals.cash;
            m_fTotalVoucher = query.totals.voucher;
            m_fTotalMemberCard = query.totals.memberCard;
            m_fTotalBankCard = query.totals.bankCard;
            // This also writes back the period saved at the press, so dates changed during the
            // read return to those the totals belong to.
            UpdateData(false);
        },
        [noTotals](const QString&) { noTotals(); });
}

// Runs its reads one after another on the main connection: the name, the totals, the print time.
// The first that fails ends the press before the printer is used. The edits keep their figures, so
// the receipt can differ from them when takings came in since the query.
void CDlgCxPrintReport::OnPrint()
{
    UpdateData(true);
    // The takings printed are the account's own: none without its name.
    const std::optional<QString> operatorName = PrintOperatorName(this);
    if (!operatorName)
        return;
    const QString login = *operatorName;
    bills::OperatorTakings totals;
    try {
        totals = bills::Takings(*g_mainGlobal.GetConnection(), m_dtStart, m_dtEnd, login, bills::VenueKind());
    } catch (const CAdoError& error) {
        MessageBox(this, PrintReadFailedText(error.Description()), QStringLiteral("错误"), MB_OK | MB_ICONERROR);
        return;
    }
    QDateTime printTime;
    if (!ReadPrintTime(this, printTime, bills::ServerTime))
        return;
    CLPTCtrlEx printer(ReceiptPrinterSettingsOf(bills::Desk()));
    printer.m_nMode = 1;
    const QStringList lines = bills::TakingsReceiptLines(totals, m_dtStart, m_dtEnd, login,
                                                         platform::FormatDateTime(printTime));
    // Any answer but 1 counts as not printed. Nothing has been stored by then, so the operator can
    // simply press again.
    if (printer.PrintReceipt(lines) != 1)
        MessageBox(this, QStringLiteral("凭证没有打印出来，请检查打印机"), QStringLiteral("提示"), MB_OK);
}

// Does nothing, so Enter, which keyPressEvent sends here, leaves the dialog open.
void CDlgCxPrintReport::OnOK()
{
}

// QDialog would answer Enter by clicking its default button, so both Enter keys are caught first.
// Other keys go on to the base class, where Escape still closes the dialog.
void CDlgCxPrintReport::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnOK();
        return;
    }
    QDialog::keyPressEvent(event);
}
