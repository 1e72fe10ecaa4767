#include "StoredValueBack.h"

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>

#include <platform/DateTime.h>
#include <platform/Gbk.h>
#include <platform/Money.h>

#include <algorithm>
#include <memory>

namespace lobbix {

namespace {

constexpr int kLogTextBytes = 2056; // tbl_system_logm.strsj

void WriteLogLine(CADODatabase& main, int account, const QDateTime& now, const QString& text)
{
    tablor::Execute(main, QStringLiteral("insert into tbl_system_logm (nzhindex,Datecz,strsj) values (?,?,?)"),
                    {account, platform::FormatDateTime(now), platform::CutGbk(text, kLogTextBytes)});
}

// Nothing goes back to a member that is gone; a settlement hands it back
// in cash instead (`inCash`).
void DropGoneMember(CADODatabase* member, StoredValueRefund& refund, bool inCash)
{
    if (refund.member.isEmpty() || !MemberGone(member, refund.member))
        return;
    if (inCash) {
        refund.goneInCash = refund.amount;
        refund.goneMember = refund.member;
    }
    refund.amount = 0.0;
    refund.member.clear();
    refund.storedBefore = 0.0;
}

} // namespace

double BillStoredValue::Refundable() const
{
    return member.isEmpty() || memberGone ? 0.0 : amount;
}

bool BillStoredValue::MemberUnknown() const
{
    return member.isEmpty() && money::IsPositive(amount);
}

bool MemberGone(CADODatabase* member, const QString& memberNo)
{
    if (!member || !member->IsOpen() || memberNo.isEmpty())
        return false;
    const std::unique_ptr<CADORecordset> rs(
        member->Query(QStringLiteral("select count(*) from tbl_Member_Manage where strMemberNumber=?"), {memberNo}));
    return rs && !rs->IsEOF() && rs->FieldInt(0) == 0;
}

bool ReadBillStoredValue(CADODatabase& main, CADODatabase* member, const QString& billNo, BillStoredValue& out,
                         QString& error)
{
    out = {};
    try {
        const PaidBefore held = ReadPaidBefore(main, billNo);
        out.amount = held.storedValue;
        out.member = held.member;
        out.memberGone = money::IsPositive(held.storedValue) && MemberGone(member, held.member);
    } catch (const CAdoError& failure) {
        error = failure.Description();
        return false;
    }
    return true;
}

bool ReadSettlementRefund(CADODatabase& main, CADODatabase* member, const QString& billNo,
                          const SettlementPayment& payment, StoredValueRefund& refund, QString& error)
{
    if (!ReadStoredValueRefund(main, billNo, payment, refund, error))
        return false;
    try {
        DropGoneMember(member, refund, true);
    } catch (const CAdoError& failure) {
        error = failure.Description();
        return false;
    }
    return true;
}

bool ReadWholeRefund(CADODatabase& main, CADODatabase* member, const QString& billNo, StoredValueRefund& refund,
                     QString& error)
{
    refund = {};
    try {
        const PaidBefore held = ReadPaidBefore(main, billNo);
        refund.asLoaded = held;
        if (!held.member.isEmpty() && money::IsPositive(held.storedValue)) {
            refund.member = held.member;
            refund.amount = held.storedValue;
            refund.storedBefore = held.storedValue;
        }
        DropGoneMember(member, refund, false);
    } catch (const CAdoError& failure) {
        error = failure.Description();
        return false;
    }
    return true;
}

double StoredDepositPoints(double storedValue)
{
    return money::RoundCents(std::max(0.0, storedValue));
}

void TakePointsBack(StoredValueRefund& refund, double due, double held, double earnedNow)
{
    using money::ToCents;
    const qint64 owed = std::max<qint64>(0, ToCents(due));
    const qint64 there = std::max<qint64>(0, ToCents(held) + std::max<qint64>(0, ToCents(earnedNow)));
    const qint64 taken = std::min(owed, there);
    refund.points = money::FromCents(taken);
    refund.pointsMissing = money::FromCents(owed - taken);
}

void LogRefund(CADODatabase& main, const QString& billNo, const StoredValueRefund& refund, int account,
               const QDateTime& now)
{
    if (money::IsPositive(refund.goneInCash))
        WriteLogLine(main, account, now,
                     refund.goneMember.isEmpty()
                         ? StoredValueMemberUnknownLogLine(billNo, refund.goneInCash)
                         : StoredValueMemberGoneLogLine(billNo, refund.goneMember, refund.goneInCash));
    if (money::IsPositive(refund.pointsMissing))
        WriteLogLine(main, account, now,
                     PointsShortLogLine(refund.member, money::RoundCents(refund.points + refund.pointsMissing),
                                        refund.points));
}

} // namespace lobbix
