/*
 * Takes a payment from a member's stored value. TakeMember accepts the member after the password
 * and keeps the balance as loaded. OnOK reads the amount, books it through PressChange and closes;
 * it prints nothing. OnPrint is a separate path that makes a voucher from the amount typed and the
 * loaded balance without booking anything.
 */
#include "DlgMemXiaofei.h"

#include "DlgSrkl.h"
#include "MemberReceipts.h"
#include "MemberRecords.h"
#include "MemberScreens.h"

#include <common/AppContext.h>

#include <Varnik/Global.h>

#include <platform/EditInput.h>
#include <platform/MessageBox.h>
#include <platform/Money.h>

#include <QLineEdit>
#include <QPushButton>

CDlgMemXiaofei::CDlgMemXiaofei(QWidget* parent)
    : CMemberLookupDialog(parent, 170, QStringLiteral("会员消费"), kUseCard, QStringLiteral("memberpay"))
{
    NameEdit()->setReadOnly(true);
    AddShown("卡上余额：", 1063, &m_fBalance)->setReadOnly(true);
    // The edit is kept because OnOK reads the amount straight from it with its own limits, not
    // through UpdateData.
    m_editAmount = AddTyped("消费金额", 1059, &m_fAmount, money::kPaymentField, Opens::Always);
    const std::vector<QPushButton*> buttons =
        AddActionRow({{1, QStringLiteral("保存")}, {1047, QStringLiteral("打印")}});
    // The buttons come back in the order they were listed: 0 is 保存, 1 is 打印.
    connect(buttons[0], &QPushButton::clicked, this, &CDlgMemXiaofei::OnOK);
    connect(buttons[1], &QPushButton::clicked, this, &CDlgMemXiaofei::OnPrint);
    resize(340, 200);
    UpdateData(false);
}

bool CDlgMemXiaofei::TakeMember(const members::MemberCardState& member)
{
    if (!CDlgSrkl::Confirm(this, member.storedPassword))
        return false;
    m_fBalance = member.remain;
    // The amount typed for an earlier member must not be charged to this one.
    m_fAmount = 0.0;
    return true;
}

void CDlgMemXiaofei::OnOK()
{
    if (!MemberLoaded())
        return;
    double amount = 0.0;
    // The amount is checked against kCardPaymentField, not the kPaymentField the edit was made
    // with. m_fAmount is set after the check has passed, so a refused entry leaves it as it was.
    if (!platform::ReadAmountEdit(m_editAmount, members::kCardPaymentField, amount))
        return;
    m_fAmount = amount;
    members::CardPaymentInput input;
    if (!Address(input))
        return;
    input.amount = m_fAmount;
    members::MemberResult result;
    const Change change = PressChange(
        members::CardPaymentContent(input), members::CardPaymentThatStands(input),
        [&](const QString& key) {
            input.key = key;
            return members::PayFromCard(*g_mainGlobal.GetConnection(), *g_memberGlobal.GetConnection(), input);
        },
        result);
    // A change not posted leaves the dialog open with the member still loaded. A new change and
    // one that already stands both go on to close it.
    if (change == Change::NotPosted)
        return;
    UpdateData(false);
    EnableControls(false);
    done(IDOK);
}

void CDlgMemXiaofei::OnPrint()
{
    if (!MemberLoaded() || !UpdateData(true))
        return;
    // The voucher names its operator: read for it, or nothing is printed.
    members::MemberDesk desk;
    if (!members::TakePrintDesk(this, desk))
        return;
    const std::optional<QString> cashier = PrintOperatorName(this);
    if (!cashier)
        return;
    // Must be set before MemberReceipt is given the desk, as the voucher takes its operator from
    // there.
    desk.operatorName = *cashier;
    auto voucher = MemberReceipt<members::ConsumptionVoucher>(desk);
    voucher.amount = m_fAmount;
    // Worked out from the balance read when the member was loaded, not read again: 200.00 loaded
    // and 35.50 typed print 164.50.
    voucher.balanceAfter = m_fBalance - m_fAmount;
    members::PrintReceipt(this, members::ConsumptionVoucherLines(voucher));
}
