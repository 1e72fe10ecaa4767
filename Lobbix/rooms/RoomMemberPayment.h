#pragma once
// The part of a room advance paid from a member's stored value (the
// check-in and the deposit dialog): the checks that come before anything is
// written, then the posting through the two-database posting, which takes
// the amount from the member, records the "消费" movement and the member's
// consumption row, rewrites an IC card and writes the bill's rows, all or
// nothing. Widget-free.

#include <tags/CheckoutMember.h>

#include <QDateTime>
#include <QString>

#include <functional>

class CADODatabase;
class CIc4442Card;

struct RoomMemberPayment {
    QString memberNo;
    double amount = 0.0;     // taken from the stored value; above 0
    QString venueName;       // strdm
    int account = 0;         // nUserID
    QString operatorName;    // strdlzh
    QDateTime now;
    CIc4442Card* icCard = nullptr; // the member's IC card, or null
    int memberCardCode = 0;  // HYXTLB
};

enum class MemberPaymentOutcome {
    Posted,
    AlreadyPosted,       // the key was posted before; nothing moved now
    MemberMissing,
    InsufficientBalance,
    IllegalCard,
    CardWriteFailed,
    Refused,             // writeMain refused with a RoomPostingRefusal
    Failed,              // a database error; `message` holds its text
};

struct MemberPaymentResult {
    MemberPaymentOutcome outcome = MemberPaymentOutcome::Failed;
    int refusal = 0;          // Refused: the code writeMain refused with
    QString message;
    bool memberSidePending = false;
};

// Thrown by a writeMain step to refuse the posting with a code of the
// caller's own; nothing of the posting stays.
struct RoomPostingRefusal {
    int code = 0;
};

namespace roommember {

// The checks before any write: the member exists, the stored value covers
// the amount, and an IC card (when given) is read and carries the venue's
// code and the member's number. `row` receives the member. Posted means
// the payment may go ahead.
MemberPaymentOutcome CheckPayment(CADODatabase* member, const RoomMemberPayment& payment, CheckoutMember& row);

// Resolves an earlier attempt of `key` before anything is checked (the
// member's other half-done postings are resolved by the posting itself).
// True when `key` is posted already. A data error passes to the caller.
bool RecoverEarlierAttempts(CADODatabase& main, CADODatabase& member, const QString& key);

// Posts the payment under `key` with the bill's rows written by
// `writeMain` in the main transaction. Resolves earlier attempts first
// (AlreadyPosted when `key` is posted already), then runs CheckPayment.
MemberPaymentResult Post(CADODatabase& main, CADODatabase* member, const QString& key,
                         const RoomMemberPayment& payment, const std::function<void(CADODatabase&)>& writeMain);

} // namespace roommember
