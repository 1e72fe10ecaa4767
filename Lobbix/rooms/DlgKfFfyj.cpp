/*
 * Lists bills by their room deposit state and refunds the deposit of a selected one. The query
 * takes the bill number prefix and the state filter and fills the list off the window's thread. A
 * refund first checks the bill, then goes through the press series, whose callback judges the
 * check, asks the operator, reads the time and books the refund. What the callback learns comes
 * back through local variables, and the messages are shown once the series has answered.
 */
#include "DlgKfFfyj.h"

#include <rooms/RoomDeposits.h>
#include <rooms/RoomReportControls.h>

#include <common/AppContext.h>
#include <common/ColumnSizes.h>
#include <common/LobbixApp.h>

#include <Tablor/ADORecordset.h>
#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/Clock.h>
#include <platform/DialogControls.h>
#include <platform/MessageBox.h>
#include <platform/Money.h>
#include <platform/PressReadNotice.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <optional>

namespace {

const QString kPrompt = QStringLiteral("提示");
// Position of the bill number among the list's columns, counted from 0. OnRefund reads the bill to
// refund from it, so it has to move along with the column order set up in the constructor.
constexpr int kBillColumn = 1;

} // namespace

CDlgKfFfyj::CDlgKfFfyj(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("318"));
    setWindowTitle(QStringLiteral("房费押金"));
    m_editBillNo = platform::NumberedEdit(this, 1085);
    platform::LimitGbkBytes(m_editBillNo, columnsize::kBillNumber);
    m_state = platform::NumberedDropList(this, 1397);
    // The number kept with each entry is what OnQuery reads: 0 asks for deposits not yet returned,
    // 1 for returned ones. The entries' order and wording can change without touching the query.
    m_state->addItem(QStringLiteral("未退还"), 0);
    m_state->addItem(QStringLiteral("已退还"), 1);
    m_state->setCurrentIndex(0);
    m_list = platform::NumberedList(this, 1393,
                                    {{QStringLiteral("序号"), 40},
                                     {QStringLiteral("帐单号"), 140},
                                     {QStringLiteral("操作时间"), 140},
                                     {QStringLiteral("操作人"), 100},
                                     {QStringLiteral("押金状态"), 100},
                                     {QStringLiteral("押金金额"), 80},
                                     {QStringLiteral("备注"), 160}});
    const platform::ButtonRow buttons =
        platform::MakeButtonRow(this, {{1079, QStringLiteral("查询")}, {1396, QStringLiteral("退还押金")}});
    connect(buttons.Button(1079), &QPushButton::clicked, this, &CDlgKfFfyj::OnQuery);
    connect(buttons.Button(1396), &QPushButton::clicked, this, &CDlgKfFfyj::OnRefund);
    m_reading = new platform::PressReadNotice(this, buttons.Button(1079), {buttons.Button(1396)});
    // The row test keeps a double click without a selected row quiet; OnRefund would answer it
    // with a request to select a bill.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (roomreport::SelectionMark(m_list) >= 0)
            OnRefund();
    });
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("帐单号"), this));
    top->addWidget(m_editBillNo);
    top->addWidget(new QLabel(QStringLiteral("押金状态"), this));
    top->addWidget(m_state);
    top->addLayout(buttons.layout, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_reading);
    layout->addWidget(m_list, 1);
    resize(820, 520);
    new platform::DialogKeys(this, [this] { OnOK(); }, nullptr);
}

void CDlgKfFfyj::UpdateData(bool save)
{
    if (save)
        m_strBillNo = m_editBillNo->text();
    else
        m_editBillNo->setText(m_strBillNo);
}

void CDlgKfFfyj::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_initialised) {
        m_initialised = true;
        m_editBillNo->setFocus();
    }
}

void CDlgKfFfyj::OnQuery()
{
    UpdateData(true);
    // The filter is read here, while the captures are set up on the window's thread, because Qt
    // widgets must not be touched from the thread that runs the read.
    m_reading->FillList(m_list, varnik::OpeningTexts(&g_mainGlobal, [kind = CurrentVenueKind(), prefix = m_strBillNo,
                                                                     returned = m_state->currentData().toInt() != 0](
                                                                        CADODatabase& db) {
                            return roomdeposit::Bills(db, kind, prefix, returned);
                        }));
}

void CDlgKfFfyj::OnRefund()
{
    const int row = roomreport::SelectionMark(m_list);
    if (row < 0) {
        MessageBox(this, QStringLiteral("请选择帐单"), kPrompt, MB_OK);
        return;
    }
    const QString billNo = m_list->topLevelItem(row)->text(kBillColumn);
    CADODatabase& db = *g_mainGlobal.GetConnection();
    double amount = 0.0;
    // Words for the two refusals a check can give. Other outcomes pass without a message, so a
    // refund that went through is not announced from here.
    const auto tell = [this](DepositRefundOutcome outcome) {
        if (outcome == DepositRefundOutcome::NotSettled)
            MessageBox(this, QStringLiteral("该帐单为非结帐状态"), kPrompt, MB_OK);
        else if (outcome == DepositRefundOutcome::AlreadyReturned)
            MessageBox(this, QStringLiteral("该帐单已退押金"), kPrompt, MB_OK);
    };
    DepositRefundOutcome check = DepositRefundOutcome::Failed;
    try {
        // Gives both the verdict and the amount; the amount is used in the question below and to
        // describe the refund the series may look for. A database error ends the press before the
        // series is involved.
        check = roomdeposit::Check(db, billNo, &amount);
    } catch (const CAdoError& error) {
        MessageBox(this, error.Description(), kPrompt, MB_OK);
        return;
    }
    // An earlier press whose outcome is not known is looked up before the
    // bill's deposit is judged: its own refund may be what changed it.
    std::optional<DepositRefundOutcome> outcome;
    QString failure;
    const PressAnswer answer = m_presses.Press(
        &db, nullptr, roomdeposit::RefundContent(billNo), roomdeposit::RefundThatStands(billNo, amount),
        [&](const QString& key) {
            // The verdict is handed out through outcome and told after the series returns. The
            // blank PressEnd goes back because nothing was booked.
            if (check != DepositRefundOutcome::Refundable) {
                outcome = check;
                return PressEnd{};
            }
            QDateTime now;
            // The order matters: the time is read after the operator has said yes, so a question
            // left open for ten minutes does not date the refund ten minutes early. A no, or a
            // time that cannot be read, leaves outcome unset.
            if (MessageBox(this, QStringLiteral("帐单%1的押金%2元，是否退还？").arg(billNo, money::Format(amount)),
                           kPrompt, MB_YESNO)
                    != IDYES
                || !ReadStepTime(this, now, MemberServerTime))
                return PressEnd{};
            PressEnd press;
            // The key ties the booking to this press, and press carries its end back to the
            // series; the failure text stays here for the message below.
            outcome = roomdeposit::Refund(db, billNo, CurrentVenueKind(), g_mainGlobal.m_nzhindex, QString(), now,
                                          &failure, key, &press);
            return press;
        });
    if (!answer.told.isEmpty())
        MessageBox(this, answer.told, kPrompt, MB_OK);
    // Unset means no verdict was reached: the operator declined, the time could not be read, or
    // the series answered without running the callback. Whatever there was to say has been shown
    // from the answer.
    if (!outcome)
        return;
    // Only a failure has a text of its own, filled in by Refund; the other outcomes go to the
    // fixed wording.
    if (*outcome == DepositRefundOutcome::Failed)
        MessageBox(this, failure, kPrompt, MB_OK);
    else
        tell(*outcome);
}

void CDlgKfFfyj::OnOK()
{
}

