#pragma once
// The part of a room advance paid from a member's stored value (the
// check-in and the deposit dialog), as steps of the shared member-money
// posting (tags/MemberMoney): the amount taken from the stored value, the
// "消费" movement and the member's consumption row (no amount: an advance
// is no consumption yet), an IC card rewritten with the balance. The
// caller adds the bill's rows. Widget-free.

#include <tags/MemberMoney.h>

#include <QDateTime>
#include <QString>

class CIc4442Card;

struct RoomMemberPayment {
    QString memberNo;        // empty, or an amount of 0: no member side
    double amount = 0.0;     // taken from the stored value
    QString venueName;       // strdm
    int account = 0;         // nUserID
    QString operatorName;    // strdlzh
    QDateTime now;
    CIc4442Card* icCard = nullptr; // the member's IC card, or null
    int memberCardCode = 0;  // HYXTLB
};

namespace roommember {

// The steps of the advance under `key`, without the bill's rows. A key
// posted before answers AlreadyPosted before anything is checked.
lobbix::MoneyPostingSteps AdvanceSteps(const QString& key, const RoomMemberPayment& payment);

// The text of a failed posting: the data error, or that another
// workstation took the same payment over.
QString FailureText(const lobbix::MoneyPostingResult& result);

} // namespace roommember
