/*
 * Settles one recharge that was put on account: it loads the record in the background, takes cash
 * and credit card amounts, posts them and prints a receipt. The first show runs OnInitDialog,
 * which keeps the button and the payment fields off until the record has arrived and m_loaded is
 * set. OnOK then copies the edits into the members, posts through m_presses, and decides by the
 * answer and then by the result whether to stay open, close, or go on to the receipt. When the
 * record turns out to be gone or already settled, m_bRecordGone tells the opener.
 */
#include "DlgCzgzjz.h"

#include "OnAccountRecharge.h"

#include <common/AfterPosting.h>
#include <common/AppContext.h>
#include <common/LobbixApp.h>
#include <devices/LPTCtrlEx.h>

#include <Tablor/AdoError.h>
#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/Clock.h>
#include <platform/DialogControls.h>
#include <platform/EditInput.h>
#include <platform/MessageBox.h>
#include <platform/Money.h>
#include <platform/OpeningLoadNotice.h>

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include <utility>

namespace {

const QString kCaption = QStringLiteral("提示");

// The connection is fetched at each call, not kept. The opening read does not use it but works on
// the databases handed to it.
CADODatabase& Main()
{
    return *g_mainGlobal.GetConnection();
}

CADODatabase& Member()
{
    return *g_memberGlobal.GetConnection();
}

} // namespace

CDlgCzgzjz::CDlgCzgzjz(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("181"));
    setWindowTitle(QStringLiteral("冲值挂帐结帐"));
    m_editMember = platform::NumberedEdit(this, 1003);
    m_editMember->setReadOnly(true);
    m_editAmount = platform::NumberedEdit(this, 1002);
    m_editAmount->setReadOnly(true);
    m_editCash = platform::NumberedEdit(this, 1087);
    m_editCredit = platform::NumberedEdit(this, 1036);
    const platform::OkCancelRow buttons = platform::MakeOkCancelRow(this, QStringLiteral("确定"), QStringLiteral("放弃"));
    connect(buttons.ok, &QPushButton::clicked, this, &CDlgCzgzjz::OnOK);
    m_btnOk = buttons.ok;
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::reject);
    new platform::DialogKeys(this, [this] { OnOK(); }, [this] { reject(); });
    // 确定 settles: only a click or Enter on the button itself does.
    new platform::SettlementKeyboard(this, nullptr);

    auto* layout = new QGridLayout(this);
    const std::pair<const char*, QLineEdit*> rows[] = {
        {"会员", m_editMember}, {"冲值金额", m_editAmount}, {"现金", m_editCash}, {"信用卡", m_editCredit}};
    int row = 0;
    for (const auto& [caption, edit] : rows) {
        layout->addWidget(new QLabel(QString::fromUtf8(caption), this), row, 0);
        layout->addWidget(edit, row, 1);
        ++row;
    }
    layout->addLayout(buttons.layout, row, 0, 1, 2);
    m_notice = new platform::OpeningLoadNotice(this);
    layout->addWidget(m_notice, row + 1, 0, 1, 2);
    resize(300, 200);
    UpdateData(false);
}

void CDlgCzgzjz::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_initialised)
        OnInitDialog();
}

void CDlgCzgzjz::EndDialog(int code)
{
    // exec() starts its loop after the dialog shows: ending it from there
    // has to wait for the loop.
    if (isVisible())
        QMetaObject::invokeMethod(this, [this, code] { done(code); }, Qt::QueuedConnection);
    else
        done(code);
}

QString CDlgCzgzjz::GetMemberName(int memberId)
{
    return oldtags::MemberNameOf(Member(), memberId);
}

QString CDlgCzgzjz::GetMemberNumber(int memberId)
{
    return oldtags::MemberNumberOf(Member(), memberId);
}

QString CDlgCzgzjz::GetLoginName(int userId)
{
    return oldtags::LoginNameOf(Main(), userId);
}

bool CDlgCzgzjz::UpdateData(bool save)
{
    if (!save) {
        m_editMember->setText(m_strMemberName);
        m_editAmount->setText(money::Format(m_fAmount));
        m_editCash->setText(money::Format(m_fCash));
        m_editCredit->setText(money::Format(m_fCredit));
        return true;
    }
    // Both amounts are parsed into locals first, so a refused credit amount leaves m_fCash as it
    // was too. A refused cash amount stops the check there, and the credit edit is not parsed.
    double cash = m_fCash;
    double credit = m_fCredit;
    if (!platform::ReadAmountEdit(m_editCash, money::kPaymentField, cash, kCaption)
        || !platform::ReadAmountEdit(m_editCredit, money::kPaymentField, credit, kCaption))
        return false;
    m_fCash = cash;
    m_fCredit = credit;
    return true;
}

void CDlgCzgzjz::OnInitDialog()
{
    // Set before the read starts, so a further show event does not start a second one.
    m_initialised = true;
    for (QWidget* control : std::initializer_list<QWidget*>{m_btnOk, m_editCash, m_editCredit})
        control->setEnabled(false);
    m_notice->Loading();
    // Copied so that the background read does not touch the dialog's members.
    const int recordId = m_nRecordId;
    varnik::LoadOnOpening<oldtags::OnAccountRecord>(
        m_notice, &g_mainGlobal, &g_memberGlobal,
        [recordId](varnik::OpeningDatabases& db) {
            return oldtags::ReadOnAccountRecharge(db.Main(), db.Member(), recordId);
        },
        [this](oldtags::OnAccountRecord record) {
            m_notice->Loaded();
            // A record not found closes the dialog without a message; one already settled is
            // announced first. Both tell the opener through m_bRecordGone that its list is out of
            // date.
            if (!record.found) {
                m_bRecordGone = true;
                EndDialog(QDialog::Rejected);
                return;
            }
            if (!record.onAccount) {
                m_bRecordGone = true;
                MessageBox(this, QStringLiteral("该账单已经结帐"), kCaption, MB_OK);
                EndDialog(QDialog::Rejected);
                return;
            }
            m_strMemberName = record.memberName;
            m_fAmount = record.amount;
            // The whole amount is proposed as cash: a recharge of 500 opens with 500 cash and 0
            // credit. To split it the clerk enters, say, 300 and 200; both fields have to be
            // changed, since neither is recalculated from the other.
            m_fCash = record.amount;
            m_fCredit = 0.0;
            UpdateData(false);
            m_loaded = true;
            for (QWidget* control : std::initializer_list<QWidget*>{m_btnOk, m_editCash, m_editCredit})
                control->setEnabled(true);
            // The clerk starts with the payment, typing over what it shows.
            platform::FocusForTyping(m_editCash);
        },
        [this](const CAdoError& failure) {
            const QString text =
                varnik::OpeningFailureText(failure) + QLatin1Char('\n') + QStringLiteral("请稍后重新打开。");
            m_notice->Failed(text);
            MessageBox(this, text, QStringLiteral("错误"), MB_OK);
            EndDialog(QDialog::Rejected);
        });
}

void CDlgCzgzjz::OnOK()
{
    // OnOK is a public slot, so the disabled button alone would not keep a settlement from
    // starting before the record is there.
    if (!m_loaded || !UpdateData(true))
        return;
    oldtags::RechargeSettlementInput input;
    input.recordId = m_nRecordId;
    input.cash = m_fCash;
    input.credit = m_fCredit;
    input.account = g_mainGlobal.m_nzhindex;
    // When the time cannot be read, the method returns before the press is made, so nothing is
    // posted.
    if (!ReadStepTime(this, input.now, MainServerTime))
        return;

    using oldtags::RechargeSettlementOutcome;
    // The press callback alone fills this, so its outcome may be read only once answer.step says
    // Pressed. That is why the switch on the step comes before the one on the outcome.
    oldtags::RechargeSettlementResult result;
    PostingThatStands stands{QStringLiteral("冲值挂账"), QStringLiteral("结账"), m_fAmount, QString()};
    stands.whose = m_strMemberName;
    const PressAnswer answer =
        m_presses.Press(&Main(), nullptr, oldtags::RechargeSettlementContent(input), stands, [&](const QString& key) {
            input.key = key;
            result = oldtags::SettleOnAccountRecharge(Main(), Member(), input);
            return result.press;
        });
    switch (answer.step) {
    // Nothing was taken: the dialog stays as it is.
    case PressAnswer::Step::EarlierNotKnown:
    case PressAnswer::Step::SameNotTaken: MessageBox(this, answer.told, kCaption, MB_OK); return;
    // The settlement that stands ended the record; its receipt is not printed now.
    case PressAnswer::Step::EarlierStands:
    case PressAnswer::Step::ChangedNotTaken:
        MessageBox(this,
                   answer.told + QLatin1Char('\n') + lobbix::EarlierPressNotPrintedText(QStringLiteral("结账条"), stands),
                   kCaption, MB_OK);
        // Its record is marked settled now where it can be; else by the next list.
        try {
            // A database error here does not hold the dialog open: the earlier settlement already
            // stands, and the dialog closes as accepted with or without the mark.
            oldtags::CompleteDecidedSettlement(Main(), Member(), m_nRecordId);
        } catch (const CAdoError&) {
        }
        m_bRecordGone = true;
        accept();
        return;
    case PressAnswer::Step::Pressed: break;
    }
    if (!answer.told.isEmpty())
        MessageBox(this, answer.told, kCaption, MB_OK);
    // Done alone goes on to the receipt. A wrong or unbalanced payment and a failure keep the
    // dialog open for another try; a record that vanished or was settled elsewhere closes it as
    // cancelled, since nothing is left to settle.
    switch (result.outcome) {
    case RechargeSettlementOutcome::Done: break;
    case RechargeSettlementOutcome::InvalidAmount:
    case RechargeSettlementOutcome::Unbalanced:
        MessageBox(this, oldtags::RechargeSettlementText(result), kCaption, MB_OK);
        return;
    case RechargeSettlementOutcome::Vanished:
        m_bRecordGone = true;
        reject();
        return;
    case RechargeSettlementOutcome::SettledElsewhere:
        m_bRecordGone = true;
        MessageBox(this, oldtags::RechargeSettlementText(result), kCaption, MB_OK);
        reject();
        return;
    case RechargeSettlementOutcome::Failed:
        MessageBox(this, oldtags::RechargeSettlementText(result), QStringLiteral("错误"), MB_OK);
        return;
    }
    // The receipt is read whole before it prints; the settlement stands either way.
    const PostingThatStands settled{QStringLiteral("冲值挂账"), QStringLiteral("结账"), result.amount, QString()};
    QStringList lines;
    // An error while reading the receipt's values still ends in accept(): the opener sees a
    // settled recharge, and the clerk is told that the receipt was not printed.
    try {
        lines = oldtags::OnAccountRechargeReceiptLines(oldtags::ReadOnAccountReceipt(Member(), input, result));
    } catch (const CAdoError& error) {
        MessageBox(this,
                   lobbix::ReceiptNotPrintedText(settled, lobbix::ReceiptNotPrinted::ValueNotRead, error,
                                                 QStringLiteral("结账条的内容")),
                   kCaption, MB_OK);
        accept();
        return;
    }
    CLPTCtrlEx printer(ReceiptPrinterSettingsOf(AfxGetLobbixApp()));
    // An answer other than 1 is reported as a printer failure; the dialog still closes as
    // accepted.
    if (printer.PrintReceipt(lines) != 1)
        MessageBox(this, lobbix::ReceiptPrinterFailedText(settled), kCaption, MB_OK);
    accept();
}
