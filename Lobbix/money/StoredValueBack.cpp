#include "StoredValueBack.h"

#include <common/Codes.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>

#include <platform/DateTime.h>
#include <platform/Gbk.h>
#include <platform/Money.h>

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

namespace lobbix {

namespace {

constexpr int kLogTextBytes = 2056; // tbl_system_logm.strsj
constexpr int kDepositPointsMemberBytes = 100; // tbl_jz_DepositPoints.strMemberNumber

void WriteLogLine(CADODatabase& main, int account, const QDateTime& now, const QString& text)
{
    tablor::Execute(main, QStringLiteral("insert into tbl_system_logm (nzhindex,Datecz,strsj) values (?,?,?)"),
                    {account, platform::FormatDateTime(now), platform::CutGbk(text, kLogTextBytes)});
}

// The refund names the bill's member whole. Nothing goes back to a member
// that is gone or cannot be told; a settlement hands it back in cash
// instead (`inCash`).
void FindRefundMember(CADODatabase* member, StoredValueRefund& refund, bool inCash)
{
    if (refund.member.isEmpty() || !member || !member->IsOpen())
        return;
    const BillMember found = FindBillMember(*member, refund.member);
    if (found.found == BillMember::Found::Whole) {
        refund.member = found.number;
        return;
    }
    if (inCash) {
        refund.goneInCash = refund.amount;
        refund.goneMember = found.found == BillMember::Found::Gone ? refund.member : QString();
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

BillMember FindBillMember(CADODatabase& member, const QString& named, int columnBytes)
{
    BillMember found;
    found.number = named;
    if (named.isEmpty())
        return found;
    bool whole = false;
    {
        const std::unique_ptr<CADORecordset> rs(member.Query(
            QStringLiteral("select fRemainMoney from tbl_Member_Manage where strMemberNumber=?"), {named}));
        if (rs && !rs->IsEOF()) {
            whole = true;
            found.remain = money::RoundCents(rs->FieldFloat(0));
        }
    }
    // A longer number was cut at a character's end, one or two bytes short
    // of the column at most; a shorter text was never cut.
    if (platform::GbkLength(named) < columnBytes - 1) {
        found.found = whole ? BillMember::Found::Whole : BillMember::Found::Gone;
        return found;
    }
    // Cut numbers: a text that is a member's whole number while a longer
    // number is cut to it could be either member's, as the member delete
    // check holds.
    const std::unique_ptr<CADORecordset> rs(
        member.Query(QStringLiteral("select strMemberNumber, fRemainMoney from tbl_Member_Manage "
                                    "where substr(strMemberNumber,1,?)=?"),
                     {int(named.toUcs4().size()), named}));
    int longer = 0;
    for (; rs && !rs->IsEOF(); rs->MoveNext()) {
        const QString number = rs->FieldString(0);
        if (number == named || platform::CutGbk(number, columnBytes) != named)
            continue;
        if (++longer == 1 && !whole) {
            found.number = number;
            found.remain = money::RoundCents(rs->FieldFloat(1));
        }
    }
    const int matches = (whole ? 1 : 0) + longer;
    if (matches == 1) {
        found.found = BillMember::Found::Whole;
        return found;
    }
    found.number = named;
    found.remain = 0.0;
    found.found = matches > 1 ? BillMember::Found::Uncertain : BillMember::Found::Gone;
    return found;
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
            const BillMember found = FindBillMember(*member, held.member);
            switch (found.found) {
            case BillMember::Found::Whole:
                out.member = found.number;
                out.memberRemain = found.remain;
                break;
            case BillMember::Found::Gone: out.memberGone = true; break;
            // Not guessed: told as a member no record tells, and handed back in cash.
            case BillMember::Found::Uncertain:
                out.member.clear();
                out.memberUncertain = true;
                break;
            }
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
        FindRefundMember(member, refund, true);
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
        FindRefundMember(member, refund, true);
    } catch (const CAdoError& failure) {
        error = failure.Description();
        return false;
    }
    return true;
}

bool StoredValueMemberGoneSinceShown(const StoredValueRefund& refund, const QString& shownMember)
{
    // The screen shows the member whole; the refund names a gone one as the bill holds it.
    return money::IsPositive(refund.goneInCash) && !shownMember.isEmpty() && !refund.goneMember.isEmpty()
           && platform::CutGbk(shownMember, columnsize::kBillMember)
                  == platform::CutGbk(refund.goneMember, columnsize::kBillMember);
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

size_t EntryOf(std::vector<DepositPoints>& earned, const QString& member)
{
    for (size_t i = 0; i < earned.size(); ++i)
        if (earned[i].member == member)
            return i;
    earned.push_back({member, 0.0, 0.0});
    return earned.size() - 1;
}

// `named` as a member's whole number: the one FindBillMember finds for a
// text that may have been cut to its column; empty when it could be
// several members'; else `named` itself.
QString WholeNumber(CADODatabase* member, const QString& named, int columnBytes)
{
    if (!member || !member->IsOpen() || named.isEmpty() || platform::GbkLength(named) < columnBytes - 1)
        return named;
    const BillMember found = FindBillMember(*member, named, columnBytes);
    switch (found.found) {
    case BillMember::Found::Whole: return found.number;
    case BillMember::Found::Uncertain: return QString();
    case BillMember::Found::Gone: break;
    }
    return named;
}

// Cents of each member (a whole number, empty for one no record tells), in
// the order the members came.
using MemberCents = std::vector<std::pair<QString, qint64>>;

qint64& CentsOf(MemberCents& list, const QString& member)
{
    for (auto& [name, cents] : list)
        if (name == member)
            return cents;
    list.emplace_back(member, 0);
    return list.back().second;
}

// A bill's header as its deposits left it: each deposit wrote its time and
// operator there, as on its takings row, so the last one's are there.
struct DepositsHeader {
    QDateTime opened;        // dtkdsj
    QDateTime lastDeposit;   // dtjzsj
    QString operatorName;    // strdlzh
    int venueKind = 0;       // nxtlbIndex
    qint64 cashAndCards = 0; // fxj + fyhk, in cents
};

bool ReadDepositsHeader(CADODatabase& main, const QString& billNo, DepositsHeader& header)
{
    const std::unique_ptr<CADORecordset> rs(
        main.Query(QStringLiteral("select dtkdsj, dtjzsj, strdlzh, nxtlbIndex, coalesce(fxj,0)+coalesce(fyhk,0) "
                                  "from tbl_jz_kdjl where strkdh=?"),
                   {billNo}));
    if (!rs || rs->IsEOF())
        return false;
    header = {rs->FieldODT(0), rs->FieldODT(1), rs->FieldString(2), rs->FieldInt(3),
              money::ToCents(rs->FieldFloat(4))};
    // A header without its opening time: its last deposit's second alone.
    if (!header.opened.isValid() || header.opened > header.lastDeposit)
        header.opened = header.lastDeposit;
    return header.lastDeposit.isValid();
}

// The cash and cards of the front desk's takings rows of the last deposit's
// second and operator, as its member's when every one names that member
// (the bill's own row could be any of them); none otherwise.
MemberCents LastDepositCash(CADODatabase& main, CADODatabase* member, const DepositsHeader& header)
{
    const std::unique_ptr<CADORecordset> rs(
        main.Query(QStringLiteral("select fkh, coalesce(fxj,0)+coalesce(fyhk,0) from tbl_jz_skjl "
                                  "where dtjzsj=? and strdlzh=? and strczlx=? and nxtlbIndex=?"),
                   {header.lastDeposit, header.operatorName, QString::fromUtf16(PaymentKind::FrontDesk),
                    header.venueKind}));
    QString named;
    qint64 paid = 0;
    for (; rs && !rs->IsEOF(); rs->MoveNext()) {
        const QString rowMember = rs->FieldString(0);
        if (rowMember.isEmpty() || (!named.isEmpty() && rowMember != named))
            return {};
        named = rowMember;
        paid += money::ToCents(rs->FieldFloat(1));
    }
    if (named.isEmpty() || paid <= 0)
        return {};
    return {{WholeNumber(member, named, columnsize::kBillMember), paid}};
}

// The cash and cards of the front desk's takings rows that name a member,
// of the bill's venue kind, from the bill's opening to its last deposit,
// by member: the deposits of the bill are among them. Rows at the time and
// operator of another bill's header are that bill's (its settlement, its
// last deposit) and are left out.
MemberCents MembersTakingsOfBillsLife(CADODatabase& main, CADODatabase* member, const QString& billNo,
                                      const DepositsHeader& header)
{
    std::set<std::pair<QString, QString>> otherBills;
    {
        const std::unique_ptr<CADORecordset> rs(
            main.Query(QStringLiteral("select dtjzsj, strdlzh from tbl_jz_kdjl where dtjzsj>=? and dtjzsj<=? "
                                      "and strkdh<>?"),
                       {header.opened, header.lastDeposit, billNo}));
        for (; rs && !rs->IsEOF(); rs->MoveNext())
            otherBills.emplace(platform::FormatDateTime(rs->FieldODT(0)), rs->FieldString(1));
    }
    const std::unique_ptr<CADORecordset> rs(
        main.Query(QStringLiteral("select fkh, dtjzsj, strdlzh, coalesce(fxj,0)+coalesce(fyhk,0) from tbl_jz_skjl "
                                  "where dtjzsj>=? and dtjzsj<=? and strczlx=? and nxtlbIndex=? and fkh<>'' "
                                  "order by nskjlsy"),
                   {header.opened, header.lastDeposit, QString::fromUtf16(PaymentKind::FrontDesk),
                    header.venueKind}));
    MemberCents paid;
    for (; rs && !rs->IsEOF(); rs->MoveNext()) {
        const qint64 cents = money::ToCents(rs->FieldFloat(3));
        if (cents <= 0
            || otherBills.count({platform::FormatDateTime(rs->FieldODT(1)), rs->FieldString(2)}) > 0)
            continue;
        CentsOf(paid, WholeNumber(member, rs->FieldString(0), columnsize::kBillMember)) += cents;
    }
    return paid;
}

// The cash and cards of the deposits whose points were kept, on every bill
// open in the bill's life (whose takings rows may be among its), by member.
MemberCents KeptDepositsCashOfBillsLife(CADODatabase& main, CADODatabase* member, const DepositsHeader& header)
{
    const std::unique_ptr<CADORecordset> rs(
        main.Query(QStringLiteral("select d.strMemberNumber, sum(d.fIntegral-coalesce(d.fStoredIntegral,0)) "
                                  "from tbl_jz_kdjl k, tbl_jz_DepositPoints d where k.dtjzsj>=? and k.dtkdsj<=? "
                                  "and d.strkdh=k.strkdh group by d.strMemberNumber"),
                   {header.opened, header.lastDeposit}));
    MemberCents kept;
    for (; rs && !rs->IsEOF(); rs->MoveNext())
        CentsOf(kept, WholeNumber(member, rs->FieldString(0), kDepositPointsMemberBytes)) +=
            money::ToCents(rs->FieldFloat(1));
    return kept;
}

// The cash and cards of the bill's deposits taken before their points were
// kept, by member: `beforeKept` of what the bill holds is theirs (or of
// deposits that named no member). Takings rows name no bill: what the
// members' rows of the bill's life paid, less the deposits kept on the
// bills open then, is of deposits of before, this bill's or another's
// open then. When it comes to no more than `beforeKept`, each member's
// share is its rows'; otherwise only the last deposit's rows tell one.
MemberCents DepositsBeforeKept(CADODatabase& main, CADODatabase* member, const QString& billNo,
                               const DepositsHeader& header, qint64 beforeKept)
{
    MemberCents paid = MembersTakingsOfBillsLife(main, member, billNo, header);
    if (paid.empty())
        return paid;
    MemberCents kept = KeptDepositsCashOfBillsLife(main, member, header);
    qint64 total = 0;
    for (auto& [name, cents] : paid) {
        cents = std::max<qint64>(0, cents - CentsOf(kept, name));
        total += cents;
    }
    if (total <= beforeKept)
        return paid;
    MemberCents last = LastDepositCash(main, member, header);
    for (auto& [name, cents] : last)
        cents = std::min(cents, CentsOf(paid, name));
    return last;
}

} // namespace

std::vector<DepositPoints> ReadDepositPoints(CADODatabase& main, CADODatabase* member, const QString& billNo,
                                             const PaidBefore& held)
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
    // The cash and cards of the kept deposits; a row that did not tell its
    // stored part counts as all of them.
    qint64 keptCash = 0;
    for (; rs && !rs->IsEOF(); rs->MoveNext()) {
        const size_t i = EntryOf(earned, WholeNumber(member, rs->FieldString(0), kDepositPointsMemberBytes));
        unknown.resize(earned.size(), 0);
        earned[i].points = money::FromCents(ToCents(earned[i].points) + ToCents(rs->FieldFloat(1)));
        earned[i].stored = money::FromCents(ToCents(earned[i].stored) + ToCents(rs->FieldFloat(2)));
        unknown[i] += ToCents(rs->FieldFloat(3));
        storedKnown += ToCents(rs->FieldFloat(2));
        keptCash += ToCents(rs->FieldFloat(1)) - ToCents(rs->FieldFloat(2));
    }
    // The bill's stored value is its member's, and earned a point a unit:
    // what no row tells is of deposits taken before, or in rows that did not
    // tell their stored part.
    if (!held.member.isEmpty()) {
        const QString storedMember = WholeNumber(member, held.member, columnsize::kBillMember);
        const qint64 untold = std::max<qint64>(0, ToCents(StoredDepositPoints(held.storedValue)) - storedKnown);
        if (untold > 0) {
            qint64 inRows = 0;
            for (size_t i = 0; i < earned.size(); ++i)
                if (earned[i].member == storedMember)
                    inRows = std::min(unknown[i], untold);
            DepositPoints& entry = earned[EntryOf(earned, storedMember)];
            entry.stored = money::FromCents(ToCents(entry.stored) + untold);
            entry.points = money::FromCents(ToCents(entry.points) + untold - inRows);
        }
    }
    // Cash and cards of deposits taken before their points were kept: what
    // the bill holds beyond the kept deposits', each member's at most what
    // its own deposits paid.
    DepositsHeader header;
    if (ReadDepositsHeader(main, billNo, header) && header.cashAndCards > keptCash) {
        qint64 left = header.cashAndCards - keptCash;
        for (const auto& [name, cents] : DepositsBeforeKept(main, member, billNo, header, left)) {
            const qint64 share = std::min(cents, left);
            if (share <= 0)
                continue;
            left -= share;
            DepositPoints& entry = earned[EntryOf(earned, name)];
            entry.points = money::FromCents(ToCents(entry.points) + share);
        }
    }
    return earned;
}

QString DepositPointsMember(const std::vector<DepositPoints>& earned, CADODatabase* member)
{
    for (const DepositPoints& entry : earned)
        if (!entry.member.isEmpty() && money::IsPositive(entry.points) && !MemberGone(member, entry.member))
            return entry.member;
    return QString();
}

double DepositPointsDue(StoredValueRefund& refund, const std::vector<DepositPoints>& earned, const QString& member,
                        double handedBack)
{
    using money::ToCents;
    refund.otherPoints.clear();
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
        else if (share > 0 && !entry->member.isEmpty())
            refund.otherPoints.push_back({entry->member, money::FromCents(share), 0.0, false});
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

void TakeOtherMembersPoints(StoredValueRefund& refund, MoneyPostingSteps& steps)
{
    steps.pointsBack.clear();
    for (const StoredValueRefund::OtherPoints& other : refund.otherPoints)
        steps.pointsBack.push_back({other.member, other.due});
    steps.pointsTaken = [&refund](const std::vector<PointsTaken>& taken) {
        for (size_t i = 0; i < taken.size() && i < refund.otherPoints.size(); ++i) {
            refund.otherPoints[i].taken = taken[i].taken;
            refund.otherPoints[i].gone = taken[i].memberGone;
        }
    };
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
    for (const StoredValueRefund::OtherPoints& other : refund.otherPoints) {
        if (other.gone)
            WriteLogLine(main, account, now, DepositPointsNotBackLogLine(billNo, other.member, other.due));
        else if (money::CompareCents(other.taken, other.due) < 0)
            WriteLogLine(main, account, now, PointsShortLogLine(other.member, other.due, other.taken));
    }
}

} // namespace lobbix
