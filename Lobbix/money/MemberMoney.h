#pragma once
// The one shape of every front-desk posting that moves a member's money:
// the checkouts (numbers, rooms, on-account bills, hand tags), shop sales,
// deposits and room advances paid from stored value, recharges, count and
// month cards, card payments, uses and redemptions. A path brings its rows
// and its checks; reading the member, the balance, the IC card, recovery
// of half-done postings, the two-database posting (Varnik's
// TwoDatabasePosting) and the mapping of what went wrong live here.
// Widget-free.
//
// Order of a posting: an earlier attempt of the key is resolved; the path's
// first checks run; the member is read; a payment from the stored value
// must be covered; the path's other checks run; the IC card in the reader
// must be the member's, and a card marked to be rewritten (an attempt that
// wrote it was given up elsewhere) is brought back to the database before
// anything else. Nothing is written before all of them pass. Then the member side, the main side
// with the IC card rewritten as its last step before the commit, and the
// credits once the posting is decided. Without a member side the main
// side is one transaction of the main database, which records the key with
// the money (Varnik's RecordPostingKey) before its rows.
//
// A posting is taken once, whatever answer was lost. A lost answer to the
// commit is read again from the key (or the member's journal) on a session
// opened anew; when that cannot be read either, the press ends with its
// outcome not known (outcomeUnknown), and its press series keeps it
// written down on the workstation: the next press of the kind looks it up
// first (Varnik/PressSeries.h). A second posting of a key kept before
// fails on the key's unique row and answers AlreadyPosted with what stands
// (PostingStandsText of the press that posted).
//
// Every press that posts (money, a bill line, stock, a member's stored
// value, uses, points or month card) takes one of three roads, each keeping
// its key in the same transaction as its rows (KeyPlace): PostMemberMoney
// with a member side (both databases), PostMemberMoney without one (the
// main database alone), ChangeMember (the member database alone). A dialog
// makes the key from what the press posts and looks an earlier press up
// before it posts through its PressSeries (Varnik/PressSeries.h).

#include <money/CheckoutMember.h>

#include <common/AfterPosting.h>

#include <Varnik/PressSeries.h>
#include <Varnik/TwoDatabasePosting.h>

#include <QString>

#include <functional>
#include <vector>

class CADODatabase;
class CIc4442Card;

namespace lobbix {

// A path's own refusal, thrown by its checks or its rows: `code` is the
// value of the path's outcome. Nothing of the posting stays.
struct PostingRefusal {
    int code = 0;
    QString message;
};

template <class Outcome>
[[noreturn]] void Refuse(Outcome outcome, const QString& message = QString())
{
    throw PostingRefusal{static_cast<int>(outcome), message};
}

// How a member-money posting ended, before a path names it.
enum class MoneyEnd {
    Posted,              // written (both sides, or the main side alone)
    AlreadyPosted,       // the key was posted before; nothing moved now (`message`: what stands)
    TakenOver,           // another workstation gave the attempt up; nothing of it stays
    MemberMissing,       // no member with that number (or no member database)
    InsufficientBalance, // the stored value does not cover the payment
    CardReadFailed,      // the IC card could not be read
    IllegalCard,         // IC card of another system or another member
    CardWriteFailed,     // the IC card could not be rewritten; nothing posted
    Refused,             // the path refused: `refusal`, `message`
    Failed,              // a data error: `message`
};

// The member's IC card (venues with IC member cards), else a null card.
struct MoneyCard {
    CIc4442Card* card = nullptr;
    int code = 0;                 // HYXTLB
    bool readMustSucceed = false; // an unreadable card is CardReadFailed, not IllegalCard
    bool withPoints = true;       // the card's points are rewritten too
    bool rewrite = true;          // false: compared only, never written
};

// The member as the posting leaves it: read in the member transaction,
// with the credits that come on completion added.
struct MemberAfter {
    double remain = 0.0;
    double points = 0.0;
    int uses = 0;
};

// The operator a posting's rows record. `name` is the path's own field:
// when it is empty, the login name of `account` is read into it on the
// main connection once the path's checks have passed and before the
// posting writes anything (OperatorNameOf), so a read that fails refuses
// the posting with nothing written, told once, and no row is written with
// a name the read did not give. A null `name`: the path records no
// operator.
struct PostingOperator {
    QString* name = nullptr;
    int account = 0;
};

struct MoneyPostingSteps {
    QString key;            // the event's idempotency key
    QString memberNo;       // empty: no member side
    // Without the member's row (or database) the posting goes on without a
    // member side instead of being refused MemberMissing.
    bool memberOptional = false;
    // A key completed before answers AlreadyPosted before any check.
    bool completedKeyAnswers = false;
    // The member the bill's header will name (its fkh), whose stored value
    // on the bill goes back to that member and who settles it; empty when
    // the posting names none. A number the column cannot hold whole is
    // refused (Failed, with BillCannotNameMemberText) before anything is
    // read or written.
    QString billMember;
    PostingOperator postedBy;
    MemberMovement movement; // its memberNumber is memberNo
    MoneyCard card;
    // What the posting takes, as a later press of the key that finds it
    // posted tells it (the message of AlreadyPosted). Optional: without a
    // kind, AlreadyPosted has no message.
    PostingThatStands stands;
    // The path's checks that come before the member is read. Optional.
    std::function<void()> checkFirst;
    // The path's checks before anything is written; `member` is null
    // without a member side. Refuse() to stop. It may still complete
    // `movement` with a figure it reads. Optional.
    std::function<void(const CheckoutMember* member)> check;
    // The member's records inside the member transaction. Optional.
    std::function<void(CADODatabase& db, const CheckoutMember& before, const MemberAfter& after, PostingRows& rows)>
        writeMemberRows;
    // Points taken back in the same posting from other members than
    // memberNo (their deposits handed back), each at most what it holds, none
    // from one who is gone; `check` may fill them. pointsTaken is told in
    // the member transaction what was taken. Both optional; without a
    // member side nothing is taken.
    std::vector<PointsBack> pointsBack;
    std::function<void(const std::vector<PointsTaken>& taken)> pointsTaken;
    // The business rows inside the main transaction.
    std::function<void(CADODatabase& main)> writeMain;
};

struct MoneyPostingResult {
    MoneyEnd end = MoneyEnd::Failed;
    int refusal = 0;  // Refused: the path's outcome value
    // Failed or Refused: the text; at any end the lines of the member's
    // attempts left pending for a shortfall follow (ShortfallsText).
    QString message;
    // Failed: the member side could not be given up yet; the next posting
    // of the key finishes or undoes it.
    bool memberSidePending = false;
    // Failed: whether the posting was kept is not known (its commit's
    // answer was lost and could not be read again); the next press of the
    // kind looks it up first.
    bool outcomeUnknown = false;
    std::vector<PostingShortfall> shortfalls;
    bool withMember = false;
    CheckoutMember member; // as read before the posting
    MemberAfter after;     // Posted, AlreadyPosted: as the posting left the member
    KeyPlace place = KeyPlace::Main; // where the posting keeps its key
};

// How a posting's press ended, for its press series.
PressEnd EndOf(const MoneyPostingResult& result);

// Whether a bill's member column (fkh) holds `memberNo` whole.
bool BillCanNameMember(const QString& memberNo);
// The operator's text of a posting refused because the bill would name a
// member whose number it cannot hold whole.
QString BillCannotNameMemberText();

// Posts the steps. Never throws.
MoneyPostingResult PostMemberMoney(CADODatabase& main, CADODatabase* member, const MoneyPostingSteps& steps);

// A change of the member database alone: its key and what it writes.
struct MemberChangeSteps {
    // The press's key (PressSeries::KeyOf); empty: none is kept.
    QString key;
    // The member changed: its half-done postings are resolved first (not
    // without the main database), it is read, and its IC card compared (it
    // must be readable; it is never written). Empty: a change of several
    // members, or of a member not there yet, with none of that.
    QString memberNo;
    MoneyCard card;
    PostingOperator postedBy;
    // What the change moves of the member (stored value, points, uses),
    // kept with its key. Optional.
    MemberMovement moved;
    // What a later press that finds the key posted tells. Optional.
    PostingThatStands stands;
    // The change, in the member transaction after its key; `before` is the
    // member as read (null without memberNo). Refuse() to stop.
    std::function<void(CADODatabase& db, const CheckoutMember* before)> write;
};

// A change of the member database alone (a count or month-card use, a
// redemption, a member's record, a virtual grant): the checks of `steps`,
// the operator's name read (on `main`; without it only a name given
// stands), then the key (RecordMemberPostingKey) and `write` in one member
// transaction; `after` is read at its end. A lost answer to its commit is
// read again from the key, as PostMemberMoney does. Never throws.
MoneyPostingResult ChangeMember(CADODatabase* main, CADODatabase& member, const MemberChangeSteps& steps);

// Reads the operator's name into `postedBy.name` when it is empty, on
// `main` (nothing without it), as PostMemberMoney does before it writes:
// for a posting of the path's own shape. A failed read throws CAdoError.
void ReadPostingOperator(CADODatabase* main, const PostingOperator& postedBy);

// The member's balance, points and uses as `db` sees them now; false when
// the member is gone.
bool ReadMemberAfter(CADODatabase& db, const QString& memberNo, MemberAfter& after);

// Reads the IC card and compares it with the member: Posted when it is
// this installation's card of `memberNo`, else CardReadFailed (with
// readMustSucceed) or IllegalCard.
MoneyEnd CheckMemberCard(const MoneyCard& card, const QString& memberNo);

// The card in the reader was just read as `memberNo`'s. Its balance (and,
// when the member's card is marked to be rewritten, its points) is compared
// with the database, and a card that disagrees is rewritten from it, balance
// and points: `line` is then the operator's line, also written to the
// operation log of `main` (when given). Posted, or CardWriteFailed when the
// rewrite failed (a mark stays). A data error passes to the caller.
MoneyEnd FollowDatabase(CADODatabase* main, CADODatabase& member, CIc4442Card& card, const QString& memberNo,
                        QString& line);

// A dialog's read of a member's IC card: the member's half-done postings
// that no live workstation runs are resolved first, then FollowDatabase.
// Returns what the operator must be told: the card's line, "写卡失败"
// when it had to be rewritten and could not be, a shortfall left pending;
// empty when nothing. Never throws.
QString ReadMemberCard(CADODatabase* main, CADODatabase* member, CIc4442Card& card, const QString& memberNo);

// The one mapping of what a posting's step threw (a PostingRefusal, a
// data error), for a member change that is no posting of its own.
MoneyPostingResult FailureResult(const std::exception_ptr& failure);

// The names a path gives the ends.
template <class Outcome>
struct MoneyOutcomes {
    Outcome posted;
    Outcome alreadyPosted;
    Outcome takenOver;
    Outcome memberMissing;
    Outcome insufficientBalance;
    Outcome cardReadFailed;
    Outcome illegalCard;
    Outcome cardWriteFailed;
    Outcome failed;
};

template <class Outcome>
Outcome OutcomeOf(const MoneyPostingResult& result, const MoneyOutcomes<Outcome>& names)
{
    switch (result.end) {
    case MoneyEnd::Posted: return names.posted;
    case MoneyEnd::AlreadyPosted: return names.alreadyPosted;
    case MoneyEnd::TakenOver: return names.takenOver;
    case MoneyEnd::MemberMissing: return names.memberMissing;
    case MoneyEnd::InsufficientBalance: return names.insufficientBalance;
    case MoneyEnd::CardReadFailed: return names.cardReadFailed;
    case MoneyEnd::IllegalCard: return names.illegalCard;
    case MoneyEnd::CardWriteFailed: return names.cardWriteFailed;
    case MoneyEnd::Refused: return static_cast<Outcome>(result.refusal);
    case MoneyEnd::Failed: break;
    }
    return names.failed;
}

// A path's result of the usual form (outcome, message, memberSidePending).
template <class Result, class Outcome>
Result ResultOf(const MoneyPostingResult& result, const MoneyOutcomes<Outcome>& names)
{
    Result mapped;
    mapped.outcome = OutcomeOf(result, names);
    mapped.message = result.message;
    mapped.memberSidePending = result.memberSidePending;
    return mapped;
}

} // namespace lobbix
