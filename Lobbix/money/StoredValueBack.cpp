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

void RecordDepositPoints(CADODatabase& main, const QString& billNo, const QString& memberNo, double points,
                         double storedPoints)
{
    if (memberNo.isEmpty() || !money::IsPositive(points))
        return;
    tablor::Execute(main,
                    QStringLiteral("insert into tbl_jz_DepositPoints (strkdh, strMemberNumber, fIntegral, "
                                   "fStoredIntegral) values (?, ?, ?, ?)"),
                    {billNo, memberNo, money::RoundCents(points),
                     money::RoundCents(std::clamp(storedPoints, 0.0, points))});
}

namespace {

// The cash and cards of a bill's last deposit, when every takings row of
// its second and operator names one member (the bill's own row could be
// any of them); 0 otherwise. A deposit writes its takings row and the
// bill's dtjzsj and strdlzh with one time and one operator.
double LastDepositCashOf(CADODatabase& main, const QString& billNo, QString& member)
{
    member.clear();
    const std::unique_ptr<CADORecordset> header(
        main.Query(QStringLiteral("select coalesce(fxj,0)+coalesce(fyhk,0), dtjzsj, strdlzh from tbl_jz_kdjl "
                                  "where strkdh=?"),
                   {billNo}));
    if (!header || header->IsEOF() || !header->FieldODT(1).isValid())
        return 0.0;
    const qint64 held = money::ToCents(header->FieldFloat(0));
    const std::unique_ptr<CADORecordset> rs(
        main.Query(QStringLiteral("select fkh, coalesce(fxj,0)+coalesce(fyhk,0) from tbl_jz_skjl "
                                  "where dtjzsj=? and strdlzh=?"),
                   {header->FieldODT(1), header->FieldString(2)}));
    qint64 paid = 0;
    for (; rs && !rs->IsEOF(); rs->MoveNext()) {
        const QString named = rs->FieldString(0);
        if (named.isEmpty() || (!member.isEmpty() && named != member)) {
            member.clear();
            return 0.0;
        }
        member = named;
        paid += money::ToCents(rs->FieldFloat(1));
    }
    return money::FromCents(std::clamp<qint64>(paid, 0, std::max<qint64>(0, held)));
}

DepositPoints& EntryOf(std::vector<DepositPoints>& earned, const QString& member)
{
    for (DepositPoints& entry : earned)
        if (entry.member == member)
            return entry;
    earned.push_back({member, 0.0, 0.0});
    return earned.back();
}

} // namespace

std::vector<DepositPoints> ReadDepositPoints(CADODatabase& main, const QString& billNo, const PaidBefore& held)
{
    using money::ToCents;
    std::vector<DepositPoints> earned;
    // Rows kept before the stored part was are told apart as `unknown`.
    std::vector<qint64> unknown;
    const std::unique_ptr<CADORecordset> rs(main.Query(
        QStringLiteral("select strMemberNumber, sum(fIntegral), sum(coalesce(fStoredIntegral,0)), "
                       "sum(case when fStoredIntegral is null then fIntegral else 0 end) from tbl_jz_DepositPoints "
                       "where strkdh=? group by strMemberNumber order by min(nDepositPointsID)"),
        {billNo}));
    qint64 storedKnown = 0;
    for (; rs && !rs->IsEOF(); rs->MoveNext()) {
        earned.push_back(
            {rs->FieldString(0), money::RoundCents(rs->FieldFloat(1)), money::RoundCents(rs->FieldFloat(2))});
        unknown.push_back(ToCents(rs->FieldFloat(3)));
        storedKnown += ToCents(earned.back().stored);
    }
    const bool keptAny = !earned.empty();
    // The bill's stored value is its member's, and earned a point a unit:
    // what no row tells is of deposits taken before, or in rows that did not
    // tell their stored part.
    if (!held.member.isEmpty()) {
        const qint64 untold = std::max<qint64>(0, ToCents(StoredDepositPoints(held.storedValue)) - storedKnown);
        if (untold > 0) {
            qint64 inRows = 0;
            for (size_t i = 0; i < earned.size(); ++i)
                if (earned[i].member == held.member)
                    inRows = std::min(unknown[i], untold);
            DepositPoints& entry = EntryOf(earned, held.member);
            entry.stored = money::FromCents(ToCents(entry.stored) + untold);
            entry.points = money::FromCents(ToCents(entry.points) + untold - inRows);
        }
    }
    // Cash and cards of deposits taken before: only the last one is known.
    if (!keptAny) {
        QString member;
        const double cash = LastDepositCashOf(main, billNo, member);
        if (!member.isEmpty() && money::IsPositive(cash)) {
            DepositPoints& entry = EntryOf(earned, member);
            entry.points = money::FromCents(ToCents(entry.points) + ToCents(cash));
        }
    }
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
    const qint64 back = std::max<qint64>(0, ToCents(handedBack));
    // What went back of stored value, to its member or in cash.
    qint64 storedLeft = std::clamp<qint64>(ToCents(refund.amount) + ToCents(refund.goneInCash), 0, back);
    qint64 cashLeft = back - storedLeft;
    // The posting's member first, then the others in the order of their deposits.
    std::vector<const DepositPoints*> order;
    for (const DepositPoints& entry : earned)
        if (!member.isEmpty() && entry.member == member)
            order.push_back(&entry);
    for (const DepositPoints& entry : earned)
        if (member.isEmpty() || entry.member != member)
            order.push_back(&entry);
    qint64 due = 0;
    for (const DepositPoints* entry : order) {
        const qint64 points = std::max<qint64>(0, ToCents(entry->points));
        const qint64 stored = std::clamp<qint64>(ToCents(entry->stored), 0, points);
        const qint64 fromStored = std::min(storedLeft, stored);
        const qint64 fromCash = std::min(cashLeft, points - stored);
        storedLeft -= fromStored;
        cashLeft -= fromCash;
        const qint64 share = fromStored + fromCash;
        if (!member.isEmpty() && entry->member == member)
            due += share;
        else if (share > 0)
            refund.pointsNotBack.emplace_back(entry->member, money::FromCents(share));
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
