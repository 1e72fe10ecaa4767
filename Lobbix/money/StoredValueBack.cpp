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
        if (money::IsPositive(held.storedValue) && member && member->IsOpen() && !held.member.isEmpty()) {
            const std::unique_ptr<CADORecordset> rs(member->Query(
                QStringLiteral("select fRemainMoney from tbl_Member_Manage where strMemberNumber=?"), {held.member}));
            out.memberGone = rs && rs->IsEOF();
            if (rs && !rs->IsEOF())
                out.memberRemain = rs->FieldFloat(0);
        }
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
        DropGoneMember(member, refund, true);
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

void RecordDepositPoints(CADODatabase& main, const QString& billNo, const QString& memberNo, double points)
{
    if (memberNo.isEmpty() || !money::IsPositive(points))
        return;
    tablor::Execute(main,
                    QStringLiteral("insert into tbl_jz_DepositPoints (strkdh, strMemberNumber, fIntegral) "
                                   "values (?, ?, ?)"),
                    {billNo, memberNo, money::RoundCents(points)});
}

std::vector<DepositPoints> ReadDepositPoints(CADODatabase& main, const QString& billNo, const PaidBefore& held)
{
    std::vector<DepositPoints> earned;
    const std::unique_ptr<CADORecordset> rs(
        main.Query(QStringLiteral("select strMemberNumber, sum(fIntegral) from tbl_jz_DepositPoints where strkdh=? "
                                  "group by strMemberNumber order by min(nDepositPointsID)"),
                   {billNo}));
    for (; rs && !rs->IsEOF(); rs->MoveNext())
        earned.push_back({rs->FieldString(0), money::RoundCents(rs->FieldFloat(1))});
    if (earned.empty() && !held.member.isEmpty() && money::IsPositive(held.storedValue))
        earned.push_back({held.member, StoredDepositPoints(held.storedValue)});
    return earned;
}

QString DepositPointsMember(const std::vector<DepositPoints>& earned)
{
    for (const DepositPoints& entry : earned)
        if (money::IsPositive(entry.points))
            return entry.member;
    return QString();
}

double DepositPointsDue(StoredValueRefund& refund, const std::vector<DepositPoints>& earned, const QString& member,
                        double handedBack)
{
    using money::ToCents;
    refund.pointsNotBack.clear();
    qint64 left = std::max<qint64>(0, ToCents(handedBack));
    qint64 due = 0;
    if (!member.isEmpty())
        for (const DepositPoints& entry : earned)
            if (entry.member == member)
                due = std::min(left, std::max<qint64>(0, ToCents(entry.points)));
    left -= due;
    for (const DepositPoints& entry : earned) {
        if (entry.member == member)
            continue;
        const qint64 share = std::min(left, std::max<qint64>(0, ToCents(entry.points)));
        if (share > 0)
            refund.pointsNotBack.emplace_back(entry.member, money::FromCents(share));
        left -= share;
    }
    return money::FromCents(due);
}

void TakePointsBack(StoredValueRefund& refund, const QString& member, double due, double held, double earnedNow)
{
    using money::ToCents;
    const qint64 owed = std::max<qint64>(0, ToCents(due));
    const qint64 there = std::max<qint64>(0, ToCents(held) + std::max<qint64>(0, ToCents(earnedNow)));
    const qint64 taken = std::min(owed, there);
    refund.points = money::FromCents(taken);
    refund.pointsMissing = money::FromCents(owed - taken);
    refund.pointsMember = member;
}

QString DepositPointsNotBackLogLine(const QString& billNo, const QString& memberNo, double points)
{
    return QStringLiteral("账单%1退还的押金中，会员%2的积分%3没有扣回").arg(billNo, memberNo, money::Format(points));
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
                     PointsShortLogLine(refund.pointsMember, money::RoundCents(refund.points + refund.pointsMissing),
                                        refund.points));
    for (const auto& [member, points] : refund.pointsNotBack)
        WriteLogLine(main, account, now, DepositPointsNotBackLogLine(billNo, member, points));
}

} // namespace lobbix
