/*
 * Takes one recharge for the member the base dialog has looked up. TakeMember proposes the
 * amounts, ReadBalancedAmounts reads and checks them, and OnRecharge posts them through
 * PressChange. OnPrintVoucher prints the same amounts and locks them, and OnModify opens them
 * again. m_bVoucherPrinted ties these together: while it is set, OnCancel and reject lead to the
 * recharge instead of closing.
 */
#include "DlgMemcz.h"

#include "MemberReceipts.h"
#include "MemberRecords.h"
#include "MemberScreens.h"

#include <common/AppContext.h>

#include <Tablor/AdoError.h>
#include <Varnik/Global.h>

#include <platform/MessageBox.h>
#include <platform/Money.h>

#include <QLineEdit>
#include <QPushButton>

CDlgMemcz::CDlgMemcz(QWidget* parent)
    : CMemberLookupDialog(parent, 136, QStringLiteral("会员冲值"), {1014, "编号", 1023, "姓名", 1048, "读取"},
                          QStringLiteral("recharge"))
{
    AddShown("积分", 1019, &m_fIntegral);
    AddShown("当前金额", 1037, &m_fCurrent);
    m_editAmount = AddTyped("冲值金额", 1035, &m_fAmount, money::kPaymentField, Opens::WithMember);
    m_editCash = AddTyped("现金", 1001, &m_fCash, money::kPaymentField, Opens::WithMember);
    m_editCredit = AddTyped("信用卡", 1036, &m_fCredit, money::kPaymentField, Opens::WithMember);
    const std::vector<QPushButton*> buttons = AddActionRow(
        {{1011, QStringLiteral("冲值")}, {1012, QStringLiteral("修改")}, {1047, QStringLiteral("打印")}});
    connect(buttons[0], &QPushButton::clicked, this, &CDlgMemcz::OnRecharge);
    connect(buttons[1], &QPushButton::clicked, this, &CDlgMemcz::OnModify);
    connect(buttons[2], &QPushButton::clicked, this, &CDlgMemcz::OnPrintVoucher);
    resize(360, 300);
    UpdateData(false);
}

bool CDlgMemcz::TakeMember(const members::MemberCardState& member)
{
    m_fIntegral = member.points;
    m_fCurrent = member.remain;
    members::MemberGrade grade;
    // A grade that is not read leaves m_fAmount as it stood. The cash takes the same figure and
    // the credit card 0, so the proposal balances from the start.
    if (members::ReadGrade(*g_memberGlobal.GetConnection(), member.gradeId, grade))
        m_fAmount = money::RoundCents(grade.rechargeAmount);
    m_fCash = m_fAmount;
    m_fCredit = 0.0;
    return true;
}

bool CDlgMemcz::ReadBalancedAmounts()
{
    if (!UpdateData(true))
        return false;
    // Compared in whole cents, because sums of doubles can miss by a tiny fraction: 60.10 in cash
    // and 39.90 by card are 6010 + 3990 = 10000, which matches 100.00.
    if (money::ToCents(m_fCash) + money::ToCents(m_fCredit) != money::ToCents(m_fAmount)) {
        MessageBox(this, QStringLiteral("冲值金额不平衡！"), QStringLiteral("提示"), MB_OK);
        return false;
    }
    return true;
}

void CDlgMemcz::OpenAmounts(bool open)
{
    for (QLineEdit* edit : {m_editAmount, m_editCash, m_editCredit})
        edit->setEnabled(open);
}

void CDlgMemcz::OnRecharge()
{
    members::RechargeInput input;
    if (!MemberLoaded() || !ReadBalancedAmounts() || !Address(input))
        return;
    input.amount = m_fAmount;
    input.cash = m_fCash;
    input.creditCard = m_fCredit;
    members::MemberResult result;
    const Change change = PressChange(
        members::RechargeContent(input), members::RechargeThatStands(input),
        [&](const QString& key) {
            // The key is handed over only when the press runs, so it joins the input here, after
            // the content text was made from the same input without it.
            input.key = key;
            return members::Recharge(*g_mainGlobal.GetConnection(), *g_memberGlobal.GetConnection(), input);
        },
        result);
    // Nothing is cleared when the recharge was not posted: the amounts and the voucher mark stay,
    // and the dialog remains open for another press.
    if (change == Change::NotPosted)
        return;
    m_strNumber.clear();
    m_strName.clear();
    m_fIntegral = m_fCurrent = m_fAmount = m_fCash = m_fCredit = 0.0;
    m_bVoucherPrinted = 0;
    UpdateData(false);
    EnableControls(false);
    // done() closes without passing through reject(), which would lead back to OnCancel.
    done(IDOK);
}

void CDlgMemcz::OnPrintVoucher()
{
    if (!MemberLoaded() || !ReadBalancedAmounts())
        return;
    // A voucher is printed only for a recharge that can follow it.
    double ratio = 0.0;
    members::MemberResult refused;
    try {
        refused.outcome = members::RechargeRatio(*g_memberGlobal.GetConnection(), m_strNumber, ratio);
    } catch (const CAdoError& error) {
        MessageBox(this, PrintReadFailedText(error.Description()), QStringLiteral("错误"), MB_OK | MB_ICONERROR);
        return;
    }
    if (refused.outcome != members::MemberOutcome::Done) {
        members::ShowOutcome(this, refused);
        return;
    }
    // The voucher names its operator: read for it, or nothing is printed.
    members::MemberDesk desk;
    if (!members::TakePrintDesk(this, desk))
        return;
    const std::optional<QString> cashier = PrintOperatorName(this);
    if (!cashier)
        return;
    desk.operatorName = *cashier;
    auto voucher = MemberReceipt<members::RechargeVoucher>(desk);
    voucher.current = m_fCurrent;
    voucher.cash = m_fCash;
    voucher.creditCard = m_fCredit;
    voucher.amount = m_fAmount;
    // The balance the guest will have: at a ratio of 1.2, an amount of 100 on a current 50 gives
    // 120 + 50 = 170.
    voucher.balance = members::CreditedAmount(ratio, m_fAmount) + m_fCurrent;
    if (!members::PrintReceipt(this, members::RechargeVoucherLines(voucher)))
        return;
    // Set only after the print succeeded, so a failed print still lets the dialog be closed
    // without a recharge.
    m_bVoucherPrinted = 1;
    OpenAmounts(false);
}

void CDlgMemcz::OnModify()
{
    if (!MemberLoaded())
        return;
    // The voucher mark is left set: even with the amounts open again, leaving goes through the
    // recharge. A failed log entry is told but does not lock them again.
    OpenAmounts(true);
    QString failure;
    if (!g_mainGlobal.WriteSystemLog(QStringLiteral("修改冲值信息,编号%1,姓名%2").arg(m_strNumber, m_strName), &failure))
        MessageBox(this, CGlobal::LogNotWrittenText(QStringLiteral("冲值信息已可修改"), failure), QStringLiteral("提示"),
                   MB_OK);
}

void CDlgMemcz::OnCancel()
{
    if (m_bVoucherPrinted) {
        // A printed voucher is followed by its recharge.
        OnRecharge();
        return;
    }
    // The base class is named outright, as this class's own reject() calls OnCancel and the two
    // would call each other without end.
    QDialog::reject();
}

void CDlgMemcz::reject()
{
    OnCancel();
}
