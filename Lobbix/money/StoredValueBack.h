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

class CADODatabase;

namespace lobbix {

// The stored value a bill holds, as a checkout shows it before settling.
struct BillStoredValue {
    double amount = 0.0;     // fhyk
    QString member;          // PaidBefore::member; empty when none can be told
    bool memberGone = false; // the member database is open and holds no such member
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
// back to the member it came from; when none can be told or the member is
// gone it stays on the bill, as cash deposits do. False with the error's
// text when a database could not be read.
bool ReadWholeRefund(CADODatabase& main, CADODatabase* member, const QString& billNo, StoredValueRefund& refund,
                     QString& error);

// The points a number-mode deposit earned on `storedValue` paid from stored
// value: one a unit, as the deposit credits them.
double StoredDepositPoints(double storedValue);

// The points going back with the refund: `due` (what the stored value going
// back earned when it was paid in), never more than the member's `held`
// points and the `earnedNow` the same posting credits, so they never go
// below 0. Sets refund.points and refund.pointsMissing.
void TakePointsBack(StoredValueRefund& refund, double due, double held, double earnedNow);

// In the caller's transaction of the main database: the operation log's
// lines of the refund of bill `billNo` (stored value of a gone or unknown
// member handed back in cash, points that were not there to go back), at
// `now` by `account`.
void LogRefund(CADODatabase& main, const QString& billNo, const StoredValueRefund& refund, int account,
               const QDateTime& now);

} // namespace lobbix
