/*
 * Adds uses to a member's count card against cash and credit card payments and prints a receipt.
 * The base dialog looks up the member and TakeMember fills the fields from the card. OnTopUp reads
 * the entries, posts them through PressChange and, once booked, builds the receipt from the posted
 * amounts and the new balance.
 */
#include "DlgHyCscz.h"

#include "MemberReceipts.h"
#include "MemberRecords.h"
#include "MemberScreens.h"

#include <common/AppContext.h>
#include <common/ColumnSizes.h>

#include <Varnik/Global.h>

#include <platform/DialogControls.h>
#include <platform/MessageBox.h>
#include <platform/Money.h>

#include <QPushButton>

CDlgHyCscz::CDlgHyCscz(QWidget* parent)
    : CMemberLookupDialog(parent, 303, QStringLiteral("会员次数充值"), kTopUpCard, QStringLiteral("counttopup"))
{
    AddShown("当前次数", 1373, &m_nUses);
    AddTyped("充值次数", 1374, &m_nAdd, members::kUsesAddedField, Opens::WithMember);
    AddTyped("现    金", 1001, &m_fCash, money::kPaymentField, Opens::WithMember);
    AddTyped("信 用 卡", 1036, &m_fCredit, money::kPaymentField, Opens::WithMember);
    platform::LimitGbkBytes(AddTyped("备    注", 1076, &m_strNote, Opens::WithMember), columnsize::kCountCardNote);
    connect(AddAction(1011, QStringLiteral("冲值")), &QPushButton::clicked, this, &CDlgHyCscz::OnTopUp);
    resize(340, 280);
    UpdateData(false);
}

bool CDlgHyCscz::TakeMember(const members::MemberCardState& member)
{
    m_nUses = member.uses;
    m_strNote = member.note;
    // The entries are cleared for each member taken, so an amount typed for one member is not
    // posted to the next.
    m_nAdd = 0;
    m_fCash = m_fCredit = 0.0;
    return true;
}

void CDlgHyCscz::OnTopUp()
{
    members::CountTopUpInput input;
    // The order matters: the controls are read only with a member loaded, and the first step that
    // fails ends the top-up before anything is posted.
    if (!MemberLoaded() || !UpdateData(true) || !Address(input))
        return;
    input.uses = m_nAdd;
    input.cash = m_fCash;
    input.creditCard = m_fCredit;
    input.note = m_strNote;
    members::MemberResult result;
    const Change change = PressChange(
        members::CountTopUpContent(input), members::CountTopUpThatStands(input),
        [&](const QString& key) {
            input.key = key;
            return members::TopUpCount(*g_mainGlobal.GetConnection(), *g_memberGlobal.GetConnection(), input);
        },
        result);
    if (change == Change::NotPosted)
        return;
    // An earlier press already made this top-up, so the dialog ends with IDOK and prints nothing.
    if (change == Change::Stands) {
        EnableControls(false);
        done(IDOK);
        return;
    }
    auto receipt = MemberReceipt<members::CountCardReceipt>(input.desk);
    receipt.note = m_strNote;
    receipt.uses = m_nAdd;
    receipt.usesLeft = result.usesAfter;
    receipt.cash = m_fCash;
    receipt.creditCard = m_fCredit;
    // The two payments are added as doubles, so the sum is rounded to cents: 0.1 + 0.2 gives
    // slightly more than 0.3 before rounding.
    members::PrintReceipt(this, members::CountTopUpLines(receipt),
                          {QStringLiteral("次卡充值%1次，").arg(m_nAdd), QStringLiteral("收取"),
                           money::RoundCents(m_fCash + m_fCredit), QString()});
    EnableControls(false);
    done(IDOK);
}
