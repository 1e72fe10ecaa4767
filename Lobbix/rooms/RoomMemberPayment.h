#pragma once
// The part of a room advance paid from a member's stored value (the
// check-in and the deposit dialog), as steps of the shared member-money
// posting (money/MemberMoney): the amount taken from the stored value, the
// "消费" movement and the member's consumption row (no amount: an advance
// is no consumption yet), an IC card rewritten with the balance. The
// caller adds the bill's rows. Widget-free.

#include <money/MemberMoney.h>

#include <platform/Money.h>

#include <QString>

class CIc4442Card;

namespace roommember {

// The steps of an advance of `amount` (0: no member side) from the stored
// value of `memberNo` under `key`. A key posted before answers
// AlreadyPosted before anything is checked.
lobbix::MoneyPostingSteps AdvanceSteps(const QString& key, const QString& memberNo, double amount,
                                       const lobbix::MoneyCard& card,
                                       const std::function<checkout::MemberRowsSource()>& source);

// The same for a check-in or deposit `input` (its memberNo, memberCard,
// icCard, memberCardCode, account, operatorName, now and venueName), which
// outlives the posting: its operator name is read by the posting before it
// writes (MoneyPostingSteps::postedBy).
template <class Input>
lobbix::MoneyPostingSteps AdvanceSteps(const QString& key, Input& input)
{
    const double amount = money::IsPositive(input.memberCard) ? money::RoundCents(input.memberCard) : 0.0;
    lobbix::MoneyPostingSteps steps =
        AdvanceSteps(key, input.memberNo, amount, {input.icCard, input.memberCardCode, false, false}, [&input] {
            return checkout::MemberRowsSource{input.now, input.account, input.operatorName, input.venueName};
        });
    // The bill names the member, whatever part the stored value pays.
    steps.billMember = input.memberNo;
    steps.postedBy = {&input.operatorName, input.account};
    return steps;
}

// The text of a failed posting: the data error, or what another
// workstation's posting of the same payment left (still running, or this
// one given up).
QString FailureText(const lobbix::MoneyPostingResult& result);

} // namespace roommember
