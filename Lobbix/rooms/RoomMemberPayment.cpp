#include "RoomMemberPayment.h"

namespace roommember {

lobbix::MoneyPostingSteps AdvanceSteps(const QString& key, const QString& memberNo, double amount,
                                       const lobbix::MoneyCard& card,
                                       const std::function<checkout::MemberRowsSource()>& source)
{
    lobbix::MoneyPostingSteps steps;
    steps.key = key;
    steps.completedKeyAnswers = true;
    // Only a part actually paid from the stored value touches the member.
    steps.memberNo = amount > 0.0 ? memberNo : QString();
    steps.movement = {QString(), -amount, 0.0, 0.0};
    steps.card = card;
    steps.writeMemberRows = [amount, source](CADODatabase& db, const CheckoutMember& row,
                                             const lobbix::MemberAfter& after, PostingRows& rows) {
        const checkout::MemberRowsSource from = source();
        checkout::WriteMemberMovement(db, row, QStringLiteral("消费"), amount, after.remain, from, rows);
        checkout::WriteMemberConsumption(db, row, nullptr, from, rows);
    };
    return steps;
}

QString FailureText(const lobbix::MoneyPostingResult& result)
{
    // The shared posting names every end it does not leave to the path,
    // another workstation's included.
    return result.message;
}

} // namespace roommember
