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
// whose deposit's takings rows could be another member's), it is counted as
// cash from the start; the cashier is told and the operation log keeps one
// line.

#include <common/BillLock.h>
#include <common/PaymentCheck.h>

#include <QDateTime>
#include <QString>

#include <vector>

class CADODatabase;

namespace lobbix {

// The stored value a bill holds, as a checkout shows it before settling.
struct BillStoredValue {
    double amount = 0.0;     // fhyk
    QString member;          // PaidBefore::member; empty when none can be told
    bool memberGone = false; // the member database is open and holds no such member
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
// database: a member that is gone gets nothing back to stored value, and
// the refund's goneInCash and goneMember say what is handed back in cash
// instead. False with the error's text when a database could not be read.
bool ReadSettlementRefund(CADODatabase& main, CADODatabase* member, const QString& billNo,
                          const SettlementPayment& payment, StoredValueRefund& refund, QString& error);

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
    QString member;
    double points = 0.0;
    // Of `points`, those its stored value earned; the rest its cash and cards.
    double stored = 0.0;
};

// In the caller's transaction of the main database: a deposit on bill
// `billNo` earned `points` for member `memberNo`, `storedPoints` of them
// on stored value; nothing is kept for no member or no points.
void RecordDepositPoints(CADODatabase& main, const QString& billNo, const QString& memberNo, double points,
                         double storedPoints);

// The points bill `billNo`'s deposits earned, one entry a member in the
// order of its first deposit. Deposits taken before their points were kept
// count what their money earned as a deposit earns it: the bill's stored
// value (`held`) for its member, and the cash and cards of a bill none of
// whose deposits kept points for the one member its last deposit's
// takings rows name (never more than the bill holds in cash and cards).
// Throws CAdoError on a data error.
std::vector<DepositPoints> ReadDepositPoints(CADODatabase& main, const QString& billNo, const PaidBefore& held);

// The member whose deposits earned points on the bill, for a settlement
// that moves no money of a member of its own but hands deposits back: the
// first of `earned`; empty when none earned any.
QString DepositPointsMember(const std::vector<DepositPoints>& earned);

// The points going back with `handedBack` of the bill's deposits handed back
// (to stored value, in cash or to a card), each member's with its own
// deposits: of the money handed back, what was stored value (refund.amount
// and refund.goneInCash) takes back what stored value earned, the rest what
// cash and cards earned; each member's at most what its deposits earned,
// and all of them together at most one point a unit handed back, `member`
// (the posting's) first. Returns `member`'s; sets refund.pointsNotBack to
// the other members' shares.
double DepositPointsDue(StoredValueRefund& refund, const std::vector<DepositPoints>& earned, const QString& member,
                        double handedBack);

// The points going back from `member` with the refund: `due` (what the
// deposits handed back earned), never more than the member's `held` points
// and the `earnedNow` the same posting credits, so they never go below 0.
// Sets refund.points, refund.pointsMissing and refund.pointsMember.
void TakePointsBack(StoredValueRefund& refund, const QString& member, double due, double held, double earnedNow);

// The operation log's line of points `points` of member `memberNo` that
// deposits handed back by the settlement of bill `billNo` had earned and that
// stayed with the member.
QString DepositPointsNotBackLogLine(const QString& billNo, const QString& memberNo, double points);

// In the caller's transaction of the main database: the operation log's
// lines of the refund of bill `billNo` (stored value of a gone or unknown
// member handed back in cash, points that were not there to go back, other
// members' points that stay), at `now` by `account`.
void LogRefund(CADODatabase& main, const QString& billNo, const StoredValueRefund& refund, int account,
               const QDateTime& now);

} // namespace lobbix
