#include "RoomMemberPayment.h"

#include <platform/Money.h>

namespace roommember {

lobbix::MoneyPostingSteps AdvanceSteps(const QString& key, const RoomMemberPayment& payment)
{
    // Only a part actually paid from the stored value touches the member.
    const double amount = money::IsPositive(payment.amount) ? money::RoundCents(payment.amount) : 0.0;
    lobbix::MoneyPostingSteps steps;
    steps.key = key;
    steps.completedKeyAnswers = true;
    steps.memberNo = amount > 0.0 ? payment.memberNo : QString();
    steps.movement = {QString(), -amount, 0.0, 0.0};
    steps.card = {payment.icCard, payment.memberCardCode, false, false};
    const checkout::MemberRowsSource source{payment.now, payment.account, payment.operatorName, payment.venueName};
    steps.writeMemberRows = [amount, source](CADODatabase& db, const CheckoutMember& row,
                                             const lobbix::MemberAfter& after, PostingRows& rows) {
        checkout::WriteMemberMovement(db, row, QStringLiteral("消费"), amount, after.remain, source, rows);
        checkout::WriteMemberConsumption(db, row, nullptr, source, rows);
    };
    return steps;
}

QString FailureText(const lobbix::MoneyPostingResult& result)
{
    if (result.end == lobbix::MoneyEnd::TakenOver)
        return QStringLiteral("另一台电脑正在处理同一笔款项，请稍后查看账单");
    return result.message;
}

} // namespace roommember
