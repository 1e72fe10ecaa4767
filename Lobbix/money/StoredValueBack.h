#pragma once
// Stored value paid in on a bill and going back to its member: whose it is,
// whether that member is still there, the points that go back with it and
// the operation log's lines of what could not go back. Shared by the
// checkouts (rooms, numbers, on-account bills) and by free and void bills.
// Widget-free.
//
// A bill's stored value goes back to the member it came from. When that
// member's record is gone, the settlement still settles: what would have
// gone back to stored value is handed back in cash, as for any deposit, the
// cashier is told before settling and the operation log keeps one line.
// When no member can be told at all (bills whose deposits named none, or
// whose deposit's takings rows could be another member's, or whose number
// cut by an older version could be several members'), it is counted as
// cash from the start; the cashier is told and the operation log keeps one
// line.
//
// A bill names its member as its column (fkh, 50 bytes) holds the number.
// Older versions cut a longer number there; such a bill's member is the one
// member whose number, cut to the column, is what the bill holds
// (FindBillMember, the one way every reader looks it up, matching as the
// member delete check does).

#include <common/BillLock.h>
#include <common/ColumnSizes.h>
#include <common/PaymentCheck.h>
#include <money/MemberMoney.h>

#include <QDateTime>
#include <QString>

#include <vector>

class CADODatabase;

namespace lobbix {

// The member a bill names, as looked up in the member database.
struct BillMember {
    enum class Found {
        Whole,     // the member is there; `number` is its number, whole
        Gone,      // no member has the number, nor a longer one cut to it
        Uncertain, // several members could be meant: longer numbers cut to
                   // it, beside one another or beside the number itself
    };
    Found found = Found::Gone;
    QString number;     // whole when found, else as the bill names it
    double remain = 0.0; // fRemainMoney when found
};

// The member a bill (or a row kept with it) names as `named`, a number its
// column of `columnBytes` GBK bytes holds: the one member whose number is
// `named` or, when `named` fills the column (an older version may have cut
// a longer number there), whose number cut to the column is `named`; more
// than one such member is Uncertain. A data error throws CAdoError.
BillMember FindBillMember(CADODatabase& member, const QString& named, int columnBytes = columnsize::kBillMember);

// The stored value a bill holds, as a checkout shows it before settling.
struct BillStoredValue {
    double amount = 0.0;     // fhyk
    QString member;          // PaidBefore::member, whole; empty when none can be told
    bool memberGone = false; // the member database is open and holds no such member
    // The bill's number, cut to its column by an older version, could be
    // several members': no member is told, and what goes back does so in cash.
    bool memberUncertain = false;
    double memberRemain = 0.0; // the member's balance (fRemainMoney) as read
    // What a settlement counts as stored value that may go back: 0 when it
    // is to be handed back in cash.
    double Refundable() const;
    // Stored value is on the bill and no member it came from can be told.
    bool MemberUnknown() const;
};

// The bill's stored value as it stands. False with the error's text in
// `error` when a database could not be read. Without an open member
// database a named member counts as there.
bool ReadBillStoredValue(CADODatabase& main, CADODatabase* member, const QString& billNo, BillStoredValue& out,
                         QString& error);

// True when the open member database `member` holds no member `memberNo`;
// false without one. A data error throws CAdoError.
bool MemberGone(CADODatabase* member, const QString& memberNo);

// ReadStoredValueRefund for a settlement that can read the member
// database: the refund names the bill's member whole; a member that is gone
// (or cannot be told) gets nothing back to stored value, and the refund's
// goneInCash and goneMember say what is handed back in cash instead. False
// with the error's text when a database could not be read.
bool ReadSettlementRefund(CADODatabase& main, CADODatabase* member, const QString& billNo,
                          const SettlementPayment& payment, StoredValueRefund& refund, QString& error);

// True when the stored value a screen showed going back to `shownMember`
// is handed back in cash by `refund` because that member is gone since.
bool StoredValueMemberGoneSinceShown(const StoredValueRefund& refund, const QString& shownMember);

// The refund of a bill made free or void: all of its stored value goes
// back to the member it came from; when none can be told it stays on the
// bill, as cash deposits do; when the member is gone it is handed back in
// cash (goneInCash), as the cashier was told on loading. False with the
// error's text when a database could not be read.
bool ReadWholeRefund(CADODatabase& main, CADODatabase* member, const QString& billNo, StoredValueRefund& refund,
                     QString& error);

// The points a number-mode deposit earned on `storedValue` paid from stored
// value: one a unit, as the deposit credits them.
double StoredDepositPoints(double storedValue);

// What a bill's deposits earned one member in points.
struct DepositPoints {
    QString member; // empty: a member no record tells, whose share takes no points back
    double points = 0.0;
    // Of `points`, those its stored value earned; the rest its cash and cards.
    double stored = 0.0;
};

// In the caller's transaction of the main database: a deposit on bill
// `billNo` earned `points` for member `memberNo`, `storedPoints` of them
// on stored value; nothing is kept for no member or no points.
void RecordDepositPoints(CADODatabase& main, const QString& billNo, const QString& memberNo, double points,
                         double storedPoints);

// The points bill `billNo`'s deposits earned, one entry a member (named
// whole, as FindBillMember finds it in `member` when open) in the order of
// its first deposit. Deposits taken before their points were kept count
// what their money earned as a deposit earns it: the bill's stored value
// (`held`) for its member, and the cash and cards the bill holds beyond its
// kept deposits' for the members whose takings rows of the bill's life
// paid them, each at most what its rows paid beyond its kept deposits on
// the bills open then (only the last deposit's member when those rows come
// to more than the bill holds). Throws CAdoError on a data error.
std::vector<DepositPoints> ReadDepositPoints(CADODatabase& main, CADODatabase* member, const QString& billNo,
                                             const PaidBefore& held);

// The member whose deposits earned points on the bill, for a settlement
// that moves no money of a member of its own but hands deposits back: the
// first of `earned` that the open member database `member` still holds;
// empty when none earned any. A data error throws CAdoError.
QString DepositPointsMember(const std::vector<DepositPoints>& earned, CADODatabase* member);

// The points going back with `handedBack` of the bill's deposits handed back
// (to stored value, in cash or to a card), each member's with its own
// deposits: of the money handed back, what was stored value (refund.amount
// and refund.goneInCash) takes back what stored value earned, the rest what
// cash and cards earned; each member's at most what its deposits earned,
// and all of them together at most one point a unit handed back, `member`
// (the posting's) first. Returns `member`'s; sets refund.otherPoints to the
// other members' shares.
double DepositPointsDue(StoredValueRefund& refund, const std::vector<DepositPoints>& earned, const QString& member,
                        double handedBack);

// The points going back from `member` with the refund: `due` (what the
// deposits handed back earned), never more than the member's `held` points
// and the `earnedNow` the same posting credits, so they never go below 0.
// Sets refund.points, refund.pointsMissing and refund.pointsMember.
void TakePointsBack(StoredValueRefund& refund, const QString& member, double due, double held, double earnedNow);

// Inside a path's check: the posting of `steps` takes the points of
// refund.otherPoints back from those members, and notes in `refund` what it
// took of each, for LogRefund. `refund` must outlive the posting.
void TakeOtherMembersPoints(StoredValueRefund& refund, MoneyPostingSteps& steps);

// The operation log's line of points `points` that member `memberNo`'s
// deposits handed back by the settlement of bill `billNo` had earned and
// that could not be taken back: the member is gone.
QString DepositPointsNotBackLogLine(const QString& billNo, const QString& memberNo, double points);

// In the caller's transaction of the main database: the operation log's
// lines of the refund of bill `billNo` (stored value of a gone or unknown
// member handed back in cash, points that were not there to go back, of the
// posting's member or of another, another member's points that stay because
// the member is gone), at `now` by `account`.
void LogRefund(CADODatabase& main, const QString& billNo, const StoredValueRefund& refund, int account,
               const QDateTime& now);

} // namespace lobbix
