/*
 * Reads and locks bill headers so that a posting acts on the bill it was worked out from. The
 * plain reads take no lock and serve loading and early checks; the Lock functions use
 * QueryForUpdate and belong in the caller's transaction, ahead of its writes. A settlement keeps
 * the PaidBefore and LinesStamp it loaded, and compares them with the bill again once the header
 * is held. FreeBillNumbers then releases the rooms in that same transaction.
 */
#include "BillLock.h"

#include <common/KeyLookups.h>

#include <common/Codes.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/RowLock.h>

#include <platform/Money.h>

#include <algorithm>
#include <memory>

namespace lobbix {

namespace {

const QString kBillHeader = QStringLiteral("select strkdh, nzdzt from tbl_jz_kdjl where strkdh=?");

// The state of the held header, or -1 when the read found none.
int StateOf(const std::unique_ptr<CADORecordset>& rs)
{
    // Because a missing header gives -1, comparing the result with BillState::Open is false for it
    // and callers need no separate test.
    if (!rs || rs->IsEOF())
        return -1;
    return rs->FieldInt(QStringLiteral("nzdzt"));
}

} // namespace

QString BillReadFailedText(const QString& reason)
{
    return QStringLiteral("读取账单状态失败，请重试") + (reason.isEmpty() ? QString() : QLatin1Char('\n') + reason);
}

QString StatesReadFailedText(const QString& reason)
{
    return QStringLiteral("读取房态失败，请重试") + (reason.isEmpty() ? QString() : QLatin1Char('\n') + reason);
}

CAdoError BillReadFailure(const CAdoError& error)
{
    return CAdoError(BillReadFailedText(error.Description()), error.SqlState(), error.IsRetryable());
}

void ReadAtOneMomentOrFail(CADODatabase& db, const std::function<void()>& read,
                           QString (*failedText)(const QString& reason))
{
    try {
        const tablor::ReadSnapshot snapshot(db);
        // The snapshot reports a failed start through Failure() instead of throwing. Rethrowing it
        // inside the try gives it the same wording as a failed read, and `read` does not run
        // without its snapshot.
        if (const CAdoError* failure = snapshot.Failure())
            throw *failure;
        read();
    } catch (const CAdoError& error) {
        throw CAdoError(failedText(error.Description()), error.SqlState(), error.IsRetryable());
    }
}

void ReadBillAtOneMoment(CADODatabase& db, const std::function<void()>& read)
{
    ReadAtOneMomentOrFail(db, read, BillReadFailedText);
}

int ReadBillState(CADODatabase& db, const QString& billNo)
{
    try {
        return StateOf(std::unique_ptr<CADORecordset>(
            db.Query(QStringLiteral("select nzdzt from tbl_jz_kdjl where strkdh=?"), {billNo})));
    } catch (const CAdoError& error) {
        throw BillReadFailure(error);
    }
}

bool BillIsIn(CADODatabase& db, const QString& billNo, BillState state)
{
    return ReadBillState(db, billNo) == Value(state);
}

int LockBill(CADODatabase& db, const QString& billNo)
{
    return StateOf(std::unique_ptr<CADORecordset>(tablor::QueryForUpdate(db, kBillHeader, {billNo})));
}

bool LockOpenBill(CADODatabase& db, const QString& billNo)
{
    if (billNo.isEmpty())
        return false;
    return LockBill(db, billNo) == Value(BillState::Open);
}

bool LockOpenBillNoWait(CADODatabase& db, const QString& billNo)
{
    if (billNo.isEmpty())
        return false;
    return StateOf(std::unique_ptr<CADORecordset>(tablor::QueryForUpdateNoWait(db, kBillHeader, {billNo})))
           == Value(BillState::Open);
}

HeldBill LockBillAsLoaded(CADODatabase& db, const QString& billNo, double paidAsLoaded)
{
    if (billNo.isEmpty())
        return HeldBill::NotOpen;
    const std::unique_ptr<CADORecordset> rs(tablor::QueryForUpdate(
        db, QStringLiteral("select strkdh, nzdzt, coalesce(ffkje,0) as paid from tbl_jz_kdjl where strkdh=?"), {billNo}));
    if (!rs || rs->IsEOF() || rs->FieldInt(QStringLiteral("nzdzt")) != Value(BillState::Open))
        return HeldBill::NotOpen;
    // Compared in cents, so floating-point noise does not count as a change. Loaded at 100.00, a
    // further deposit of 50.00 makes the header 150.00 and the answer PaymentsChanged.
    if (money::CompareCents(rs->FieldFloat(QStringLiteral("paid")), paidAsLoaded) != 0)
        return HeldBill::PaymentsChanged;
    return HeldBill::Open;
}

namespace {

// The member the takings rows of a bill's last deposit name: a deposit
// writes its takings row and the bill's dtjzsj and strdlzh with one time
// and one operator. Only when every row of that second and operator names
// one member, and one of them paid stored value, can the bill's stored
// value be told as that member's; a row naming no member or another one
// could be the bill's own deposit as well. Empty otherwise.
QString DepositTakingsMember(CADODatabase& db, const QDateTime& depositTime, const QString& operatorName)
{
    // Without a deposit time there is no second to search for, so no member can be told.
    if (!depositTime.isValid())
        return QString();
    const std::unique_ptr<CADORecordset> rs(db.Query(
        QStringLiteral("select fkh, coalesce(fhyk,0) from tbl_jz_skjl where dtjzsj=? and strdlzh=?"),
        {depositTime, operatorName}));
    QString member;
    bool storedValue = false;
    // One unnamed row or a second member ends the search with no answer. Rows (M1, 0) and (M1, 50)
    // give M1; (M1, 50) and (M2, 0) give empty; (M1, 0) alone gives empty too, since no stored
    // value was paid.
    for (; rs && !rs->IsEOF(); rs->MoveNext()) {
        const QString named = rs->FieldString(0);
        if (named.isEmpty() || (!member.isEmpty() && named != member))
            return QString();
        member = named;
        storedValue = storedValue || money::IsPositive(rs->FieldFloat(1));
    }
    return storedValue ? member : QString();
}

PaidBefore PaidBeforeOf(CADODatabase& db, CADORecordset& rs)
{
    PaidBefore held{money::RoundCents(rs.FieldFloat(QStringLiteral("paid"))),
                    money::RoundCents(rs.FieldFloat(QStringLiteral("stored"))), rs.FieldString(QStringLiteral("fkh"))};
    // Deposits taken before the header named the member.
    if (held.member.isEmpty() && money::IsPositive(held.storedValue))
        held.member = DepositTakingsMember(db, rs.FieldODT(QStringLiteral("dtjzsj")),
                                           rs.FieldString(QStringLiteral("strdlzh")));
    return held;
}

// Shared by the unlocked and the locking read, so PaidBeforeOf finds the same columns in both.
// dtjzsj and strdlzh are there for its fallback to the takings rows; dropping them would break
// bills whose header names no member.
const QString kPaidBeforeColumns =
    QStringLiteral("select strkdh, nzdzt, coalesce(ffkje,0) as paid, coalesce(fhyk,0) as stored, fkh, dtjzsj, strdlzh "
                   "from tbl_jz_kdjl where strkdh=?");

} // namespace

PaidBefore ReadPaidBefore(CADODatabase& db, const QString& billNo)
{
    const std::unique_ptr<CADORecordset> rs(db.Query(kPaidBeforeColumns, {billNo}));
    if (!rs || rs->IsEOF())
        return {};
    return PaidBeforeOf(db, *rs);
}

StoredValueRefund StoredValueRefundOf(CADODatabase& db, const QString& billNo, SettlementPayment payment)
{
    StoredValueRefund refund;
    const PaidBefore held = ReadPaidBefore(db, billNo);
    // The paid amount is the one the settlement loaded, not the one just read. If a deposit
    // arrived in between, the later LockBillAsLoaded sees the difference and answers
    // PaymentsChanged; taking held.paid here would hide it.
    refund.asLoaded = {payment.paidBefore, held.storedValue, held.member};
    refund.member = held.member;
    // `payment` is a copy, so the caller's stays as it was. RefundOf needs storedBefore to tell
    // how much of the refund goes back to stored value.
    payment.storedBefore = held.storedValue;
    if (!refund.member.isEmpty()) {
        refund.storedBefore = held.storedValue;
        refund.amount = RefundOf(payment).toStoredValue;
    } else if (money::IsPositive(held.storedValue)) {
        // No member can be told: what would go back to stored value is handed back in cash.
        refund.goneInCash = RefundOf(payment).toStoredValue;
    }
    return refund;
}

bool ReadStoredValueRefund(CADODatabase& db, const QString& billNo, const SettlementPayment& payment,
                           StoredValueRefund& refund, QString& error)
{
    refund = {};
    // Set before the read so that a closed database still leaves the loaded amount in asLoaded.
    // When the read throws, the assignment below does not happen, and the refund holds just this
    // amount.
    refund.asLoaded.paid = payment.paidBefore;
    try {
        if (db.IsOpen())
            refund = StoredValueRefundOf(db, billNo, payment);
    } catch (const CAdoError& failure) {
        error = failure.Description();
        return false;
    }
    return true;
}

bool RefundsToAnotherMember(const StoredValueRefund& refund, const QString& settlementMember)
{
    // A settlement without a member is no conflict, so an empty settlementMember gives false.
    return money::IsPositive(refund.amount) && !settlementMember.isEmpty() && settlementMember != refund.member;
}

bool StoredValueOfAnotherMember(const PaidBefore& held, double storedValue, const QString& memberNo)
{
    // An empty held.member differs from any real memberNo, which is how stored value of unknown
    // origin is refused as well.
    return money::IsPositive(storedValue) && !money::IsZero(held.storedValue) && held.member != memberNo;
}

bool StoredValuesOfTwoMembers(const PaidBefore& first, const PaidBefore& second)
{
    // Two empty names would compare equal, so first.member is tested for being empty; if just the
    // second is empty, the inequality catches it.
    return !money::IsZero(first.storedValue) && !money::IsZero(second.storedValue)
           && (first.member.isEmpty() || first.member != second.member);
}

HeldBill LockBillAsLoaded(CADODatabase& db, const QString& billNo, const PaidBefore& asLoaded, BillState state)
{
    if (billNo.isEmpty())
        return HeldBill::NotOpen;
    const std::unique_ptr<CADORecordset> rs(tablor::QueryForUpdate(db, kPaidBeforeColumns, {billNo}));
    if (!rs || rs->IsEOF() || rs->FieldInt(QStringLiteral("nzdzt")) != Value(state))
        return HeldBill::NotOpen;
    const PaidBefore held = PaidBeforeOf(db, *rs);
    // The member counts only while the bill holds stored value: a header that merely gains or
    // loses a name with 0.00 stored is not a changed payment.
    if (!money::SameCents(held.paid, asLoaded.paid) || !money::SameCents(held.storedValue, asLoaded.storedValue)
        || (!money::IsZero(held.storedValue) && held.member != asLoaded.member))
        return HeldBill::PaymentsChanged;
    return HeldBill::Open;
}

bool LockOpenBills(CADODatabase& db, const QStringList& billNos)
{
    QStringList ordered = billNos;
    // Sorting makes the lock order independent of the caller's list: B2, B1, B2 is locked as B1,
    // then B2. An empty number stays in the list and makes the whole answer false, because
    // LockOpenBill refuses it.
    ordered.removeDuplicates();
    std::sort(ordered.begin(), ordered.end());
    bool open = true;
    // Every lock is taken even after a closed one, so the order holds.
    for (const QString& billNo : ordered)
        open = LockOpenBill(db, billNo) && open;
    return open;
}

QStringList LockOpenBillsIn(CADODatabase& db, const QString& billNumbers, const QVariantList& params)
{
    // The numbers first, then their headers by number: each look-up searches
    // the bills' key however many bills there are. Ordered like
    // LockOpenBills, so the rows are taken in the same order.
    QStringList numbers;
    {
        // The inner block closes this recordset before the locking query starts; only the
        // collected numbers are carried over.
        CADORecordset rs(&db);
        if (!rs.Open(billNumbers, params))
            return {};
        for (; !rs.IsEOF(); rs.MoveNext())
            numbers << rs.FieldString(0);
    }
    numbers.removeDuplicates();
    numbers.removeAll(QString());
    std::sort(numbers.begin(), numbers.end());
    QStringList open;
    // Headers are locked whatever their state, and the state is judged on the locked row. Unlike
    // LockOpenBills, a settled bill does not fail the call; it is just absent from the result.
    ForKeysForUpdate(db, QStringLiteral("select strkdh, nzdzt from tbl_jz_kdjl where strkdh in (%1) order by strkdh"),
                     {}, numbers, [&](CADORecordset& rs) {
                         if (rs.FieldInt(QStringLiteral("nzdzt")) == Value(BillState::Open))
                             open << rs.FieldString(QStringLiteral("strkdh"));
                     });
    return open;
}

int LockTagBill(CADODatabase& db, const QString& billId)
{
    const std::unique_ptr<CADORecordset> rs(tablor::QueryForUpdate(db,
        QStringLiteral("select strKaiDanID, bjiezhang from tbl_Guest_KaiDan_Record where strKaiDanID=?"), {billId}));
    if (!rs || rs->IsEOF())
        return -1;
    return rs->FieldInt(QStringLiteral("bjiezhang"));
}

void LinesStamp::Add(CADORecordset& row)
{
    // splitmix64 of each field, summed: the order rows come in does not matter.
    const auto mix = [](quint64 x) {
        x += 0x9e3779b97f4a7c15ULL;
        x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
        x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
        return x ^ (x >> 31);
    };
    // The key goes in first, so a line replaced by an identical one under a new key still changes
    // the stamp. Each later field is mixed into the running hash, which makes equal values in
    // different fields count differently.
    quint64 h = mix(quint64(row.FieldInt(QStringLiteral("nxfjlsy"))));
    // Fractions are scaled to whole numbers before hashing, so tiny floating-point differences
    // vanish: quantity 1.5 becomes 1500, price 12.50 becomes 1250 cents, and discount 0.85 becomes
    // 8500.
    h = mix(h ^ quint64(qRound64(row.FieldFloat(QStringLiteral("fsm")) * 1000.0)));
    h = mix(h ^ quint64(money::ToCents(row.FieldFloat(QStringLiteral("fjg")))));
    h = mix(h ^ quint64(qRound64(row.FieldFloat(QStringLiteral("fxfzkl")) * 10000.0)));
    // A gift or a line moved out of the minimum charge changes what is due.
    h = mix(h ^ quint64(row.FieldInt(QStringLiteral("nzs"))));
    h = mix(h ^ quint64(row.FieldInt(QStringLiteral("nbjrzdxf"))));
    ++count;
    // The unsigned sum wraps on overflow, which is harmless because stamps are only compared for
    // equality.
    digest += h;
}

LinesStamp ReadLinesStamp(CADODatabase& db, const QString& billNo)
{
    // A bill without lines gives count 0 and digest 0, a valid stamp that equals another empty
    // one.
    LinesStamp stamp;
    try {
        const std::unique_ptr<CADORecordset> rs(db.Query(
            QStringLiteral("select nxfjlsy, fsm, fjg, fxfzkl, nzs, nbjrzdxf from tbl_jz_bkxfb where strkdh=?"), {billNo}));
        for (; rs && !rs->IsEOF(); rs->MoveNext())
            stamp.Add(*rs);
    } catch (const CAdoError& error) {
        throw BillReadFailure(error);
    }
    return stamp;
}

void FreeBillNumbers(CADODatabase& db, const QString& billNo, bool needsCleaning, const QDateTime& now)
{
    // Numbers are found by the bill number they carry, and this update clears it, so a repeated
    // call finds none of them and cannot reset a room that has since been given to another bill.
    // The usage rows keep their bill number and are matched by state instead.
    tablor::Execute(db, QStringLiteral("update tbl_base_bhsz set nbhzt=?,strkdh='' where strkdh=?"),
                    {Value(needsCleaning ? NumberState::Dirty : NumberState::Vacant), billNo});
    tablor::Execute(db, QStringLiteral("update tbl_jz_kdbhsyb set nztbz=?,dtjssj=? where strkdh=? and nztbz=?"),
                    {Value(UsageState::Left), now, billNo, Value(UsageState::InUse)});
}

} // namespace lobbix
