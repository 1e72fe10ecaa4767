#pragma once
// The one rule of every writer of an open bill: inside its own transaction
// it first takes the bill's lock (the header row of tbl_jz_kdjl) and then
// checks that the bill is still open, before it adds, moves or changes a
// line or a payment. A settlement takes the same lock before it counts the
// lines, so a line either lands before the count (and the settlement sees
// the lines changed) or is refused because the bill is settled.

#include <common/Codes.h>
#include <common/PaymentCheck.h>

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

#include <utility>
#include <vector>

class CAdoError;
class CADODatabase;
class CADORecordset;

namespace lobbix {

// The text a writer without a screen text of its own refuses with.
inline const QString kBillSettledText = QStringLiteral("该账单已经结账");

// The operator's text of a bill whose state could not be read: the request
// to try again, then `reason`, the data layer's words. A failed read is
// never an answer: such a bill is neither open, settled, changed nor gone.
QString BillReadFailedText(const QString& reason);
// The same for room states (the board's tiles, the room-status screens).
QString StatesReadFailedText(const QString& reason);
// `error`, a failed read of a bill, as BillReadFailedText tells it; its
// code and whether it may be retried stay.
CAdoError BillReadFailure(const CAdoError& error);

// Runs `read` as of one moment (a read snapshot) in which a read that
// fails throws; the failure is thrown with `failedText` of its words, its
// code and whether it may be retried kept, so what was read in part is
// never taken for the whole.
void ReadAtOneMomentOrFail(CADODatabase& db, const std::function<void()>& read,
                           QString (*failedText)(const QString& reason));

// Runs `read`, the reads of one bill's load, as ReadAtOneMomentOrFail does,
// the failure told as BillReadFailure.
void ReadBillAtOneMoment(CADODatabase& db, const std::function<void()>& read);

// The state (nzdzt) of `billNo` as it stands, read without its lock (a
// check before a posting, which checks again under the lock); -1 when
// there is no such bill. Throws BillReadFailure when the read fails.
int ReadBillState(CADODatabase& db, const QString& billNo);
// ReadBillState is `state`.
bool BillIsIn(CADODatabase& db, const QString& billNo, BillState state = BillState::Open);

// Holds the header row of `billNo` until the caller's transaction ends and
// tells whether the bill is open (nzdzt 0). False for a bill that is
// settled, on account, free, void or missing: the caller writes nothing.
// Throws CAdoError outside a transaction.
bool LockOpenBill(CADODatabase& db, const QString& billNo);

// LockOpenBill for a writer that must not wait for another workstation
// holding the bill (the night audit, which holds other bills meanwhile): then
// it throws at once a CAdoError that tablor::IsLockNotAvailable tells, and
// the caller rolls back its transaction or savepoint.
bool LockOpenBillNoWait(CADODatabase& db, const QString& billNo);

enum class HeldBill {
    Open,             // open, its payments as the settlement loaded them
    NotOpen,          // settled, on account, free, void or missing
    PaymentsChanged,  // open, but a payment (a deposit) reached it since it was loaded
};
// LockOpenBill for a settlement loaded when the header's paid amount (ffkje)
// was `paidAsLoaded`: a deposit taken meanwhile must be counted first, or
// the guest would pay it twice.
HeldBill LockBillAsLoaded(CADODatabase& db, const QString& billNo, double paidAsLoaded);

// What a bill was paid before, as a settlement counts it: the whole and the
// part of it that came from a member's stored value, with that member.
struct PaidBefore {
    double paid = 0.0;        // ffkje
    double storedValue = 0.0; // fhyk
    // Whose stored value it is: fkh, or for a bill whose deposits were
    // taken before the header named the member, the one member the takings
    // rows of its last deposit's second and operator name; empty when none
    // can be told.
    QString member;
};

// The bill's header as it stands; zeros for a bill that is not there.
// Throws CAdoError on a data error.
PaidBefore ReadPaidBefore(CADODatabase& db, const QString& billNo);

// What a settlement gives back to stored value, to whom, and the bill's
// payments it was worked out from (held to them by LockBillAsLoaded).
struct StoredValueRefund {
    double amount = 0.0;
    QString member;
    PaidBefore asLoaded;
    // Of what was paid before, what the refund counted as stored value that
    // goes back (the payment's storedBefore); 0 when all of it counts as cash.
    double storedBefore = 0.0;
    // What would have gone back to stored value and is handed back in cash
    // instead: the member it came from (goneMember) is gone, or none can be
    // told (goneMember empty).
    double goneInCash = 0.0;
    QString goneMember;
    // The points that go back with the deposits handed back, from
    // `pointsMember`, and what of them the member no longer had (0 unless
    // the posting's check worked them out).
    double points = 0.0;
    double pointsMissing = 0.0;
    QString pointsMember;
    // Points other members' deposits earned on money handed back, taken back
    // from them by the same posting: what was due, what the posting took
    // (never below the member's 0), and whether the member was gone.
    struct OtherPoints {
        QString member;
        double due = 0.0;
        double taken = 0.0;
        bool gone = false;
    };
    std::vector<OtherPoints> otherPoints;
};

// The refund to stored value of `payment` (paidBefore as the settlement
// loaded it) on the bill as it stands: the stored value paid before goes
// back to the member it came from; when no member can be told it is
// counted as cash (goneInCash). Throws CAdoError on a data error.
StoredValueRefund StoredValueRefundOf(CADODatabase& db, const QString& billNo, SettlementPayment payment);

// StoredValueRefundOf for a settlement, on `db` when it is open (else
// nothing goes back and the payments are those loaded). False with the
// error's text in `error` when the bill could not be read.
bool ReadStoredValueRefund(CADODatabase& db, const QString& billNo, const SettlementPayment& payment,
                           StoredValueRefund& refund, QString& error);

// True when `refund` would credit stored value to another member than
// `settlementMember`, the member settling the bill.
bool RefundsToAnotherMember(const StoredValueRefund& refund, const QString& settlementMember);

// True when `memberNo` paying `storedValue` on a bill already holding
// another member's stored value, or stored value no member can be told
// of: a bill's stored value is one member's, so that what it does not use
// goes back to that member.
bool StoredValueOfAnotherMember(const PaidBefore& held, double storedValue, const QString& memberNo);

// True when the stored value of two bills (`first`, `second`) brought
// together would not be one member's: both hold stored value, and not
// both of one member that can be told.
bool StoredValuesOfTwoMembers(const PaidBefore& first, const PaidBefore& second);

// LockBillAsLoaded for a bill in `state` whose payments were `asLoaded`:
// PaymentsChanged also when the stored-value part or its member moved.
HeldBill LockBillAsLoaded(CADODatabase& db, const QString& billNo, const PaidBefore& asLoaded,
                          BillState state = BillState::Open);

// The same for several bills (a transfer, a merge), taken in one order on
// every workstation so two writers never wait for each other crosswise.
// True only when every one of them is open.
bool LockOpenBills(CADODatabase& db, const QStringList& billNos);

// The same for the bills a select of bill numbers names (`billNumbers`, a
// select of one column of a table that does not grow, with its values),
// set-based: the numbers of those that are open.
QStringList LockOpenBillsIn(CADODatabase& db, const QString& billNumbers, const QVariantList& params);

// Holds the header row of `billNo` whatever its state and returns the state
// (nzdzt), or -1 when the bill does not exist. For the writers that act on a
// bill in another state (re-opening a settled bill).
int LockBill(CADODatabase& db, const QString& billNo);

// The earlier hand-tag model's bill: holds its header row of
// tbl_Guest_KaiDan_Record until the transaction ends and returns bjiezhang
// (1: checked out), or -1 when the bill has no header.
int LockTagBill(CADODatabase& db, const QString& billId);

// What a settlement saw of a bill's lines: their number and an
// order-independent digest of each line's key, quantity, price, discount and
// kind.
// A count alone misses a line leaving while another arrives.
struct LinesStamp {
    int count = 0;
    quint64 digest = 0;
    // Adds the current row of a read of tbl_jz_bkxfb (nxfjlsy, fsm, fjg, fxfzkl, nzs, nbjrzdxf).
    void Add(CADORecordset& row);
    bool operator==(const LinesStamp& other) const { return count == other.count && digest == other.digest; }
    bool operator!=(const LinesStamp& other) const { return !(*this == other); }
};
// The stamp of every line the bill holds now. Throws BillReadFailure when
// the lines cannot be read, never a stamp of no lines.
LinesStamp ReadLinesStamp(CADODatabase& db, const QString& billNo);

// A settled bill's numbers (or rooms) freed, dirty with `needsCleaning`,
// and its open usage rows closed at `now`; rows closed earlier keep their
// own end time. Inside the caller's transaction.
void FreeBillNumbers(CADODatabase& db, const QString& billNo, bool needsCleaning, const QDateTime& now);

} // namespace lobbix
