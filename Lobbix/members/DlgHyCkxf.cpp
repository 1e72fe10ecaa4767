/*
 * Takes uses off a member's count card and prints a receipt. The base dialog looks up the member
 * and passes the card to TakeMember, which asks for the password before filling the fields. OnOK
 * then checks the balance, posts the use through PressChange and prints only when this press was
 * booked.
 */
#include "DlgHyCkxf.h"

#include "DlgSrkl.h"
#include "MemberReceipts.h"
#include "MemberRecords.h"
#include "MemberScreens.h"

#include <common/AppContext.h>
#include <common/ColumnSizes.h>

#include <Varnik/Global.h>

#include <platform/DialogControls.h>
#include <platform/MessageBox.h>

#include <QPushButton>

CDlgHyCkxf::CDlgHyCkxf(QWidget* parent)
    : CMemberLookupDialog(parent, 305, QStringLiteral("次卡消费"), kUseCard, QStringLiteral("countuse"))
{
    AddShown("剩余次数：", 1376, &m_nLeft);
    AddTyped("本次消费：", 1377, &m_nTake, members::kUsesTakenField, Opens::Always);
    platform::LimitGbkBytes(AddTyped("备    注：", 1076, &m_strNote, Opens::Always), columnsize::kCountCardNote);
    connect(AddAction(1, QStringLiteral("保存")), &QPushButton::clicked, this, &CDlgHyCkxf::OnOK);
    resize(340, 220);
    UpdateData(false);
}

bool CDlgHyCkxf::TakeMember(const members::MemberCardState& member)
{
    // Nothing is copied before the password is confirmed, so a refusal leaves the fields as they
    // were.
    if (!CDlgSrkl::Confirm(this, member.storedPassword))
        return false;
    m_nLeft = member.uses;
    m_strNote = member.note;
    return true;
}

void CDlgHyCkxf::OnOK()
{
    if (!MemberLoaded())
        return;
    // This refuses an empty card before the typed values are read.
    if (m_nLeft <= 0) {
        MessageBox(this, QStringLiteral("次数不够"), QStringLiteral("提示"), MB_OK);
        return;
    }
    members::CountUseInput input;
    if (!UpdateData(true) || !Address(input))
        return;
    input.uses = m_nTake;
    members::MemberResult result;
    const Change change = PressChange(
        members::CountUseContent(input), members::CountUseThatStands(input),
        [&](const QString& key) {
            input.key = key;
            return members::UseCount(*g_mainGlobal.GetConnection(), *g_memberGlobal.GetConnection(), input);
        },
        result);
    if (change == Change::NotPosted)
        return;
    // The use was already booked by an earlier press, so the dialog ends without a receipt.
    if (change == Change::Stands) {
        done(IDOK);
        return;
    }
    auto receipt = MemberReceipt<members::CountCardReceipt>(input.desk);
    receipt.note = m_strNote;
    receipt.uses = m_nTake;
    // The balance comes from the posting, since m_nLeft was read when the member was loaded.
    receipt.usesLeft = result.usesAfter;
    members::PrintReceipt(this, members::CountUseLines(receipt));
    done(IDOK);
}
