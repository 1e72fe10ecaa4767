/*
 * Lists settled bills by the state of their deposit and pays an owed deposit back. Check decides
 * whether a bill qualifies and reads the amount; Refund calls it again inside its write callback,
 * then clears the bill's deposit and adds a negative payment record. The callback runs through
 * PostMemberMoney, whose end Refund turns into a DepositRefundOutcome. The flag nwtyj ties these
 * together: it filters the list, gates the refund and is what a refund switches over.
 */
#include "RoomDeposits.h"

#include <common/BillLock.h>
#include <common/Codes.h>
#include <common/NameLookups.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/LikePattern.h>
#include <Tablor/ADORecordset.h>

#include <platform/DateTime.h>
#include <platform/Money.h>

#include <memory>

namespace roomdeposit {

namespace {

using lobbix::BillState;
using lobbix::Value;

// Values of nwtyj. Check takes anything but kOwed as already returned, while Bills matches exactly
// one of the two, so a bill with a null flag shows in neither list.
constexpr int kOwed = 1;
constexpr int kNotOwed = 0;

} // namespace

std::vector<QStringList> Bills(CADODatabase& db, int venueKind, const QString& billPrefix, bool returned)
{
    std::vector<QStringList> rows;
    CADORecordset rs(&db);
    // The doubled backslash reaches the database as one, the escape character for the pattern from
    // LikePrefix. A failed open gives the same empty list as no match.
    if (!rs.Open(QStringLiteral("select strkdh, dtjzsj, strdlzh, nwtyj, fyj from tbl_jz_kdjl where strkdh like ? "
                                "escape '\\' and nzdzt=? and nxtlbIndex=? and nwtyj=? order by strkdh"),
                 {tablor::LikePrefix(billPrefix), Value(BillState::Settled), venueKind, returned ? kNotOwed : kOwed}))
        return rows;
    // Fields are read by their position in the select, so the two must change together. The
    // running number is the size before the row is added, hence 0 for the first.
    for (; !rs.IsEOF(); rs.MoveNext())
        rows.push_back({QString::number(rows.size()), rs.FieldString(0), platform::FormatDateTime(rs.FieldODT(1)),
                        rs.FieldString(2), rs.FieldInt(3) != 0 ? QStringLiteral("未退还") : QStringLiteral("已退还"),
                        money::Format(rs.FieldFloat(4)), QString()});
    return rows;
}

// The tests run from missing bill to unsettled to already returned, and the first that applies is
// the answer. `amount` is written only for Refundable; otherwise the caller's variable keeps its
// value.
DepositRefundOutcome Check(CADODatabase& db, const QString& billNo, double* amount)
{
    std::unique_ptr<CADORecordset> rs;
    try {
        rs.reset(db.Query(QStringLiteral("select nzdzt, nwtyj, fyj from tbl_jz_kdjl where strkdh=?"), {billNo}));
    } catch (const CAdoError& error) {
        // Gives callers one exception type for an unreadable bill, distinct from NoBill, which
        // means the query found nothing.
        throw lobbix::BillReadFailure(error);
    }
    if (!rs || rs->IsEOF())
        return DepositRefundOutcome::NoBill;
    if (rs->FieldInt(0) != Value(BillState::Settled))
        return DepositRefundOutcome::NotSettled;
    if (rs->FieldInt(1) != kOwed)
        return DepositRefundOutcome::AlreadyReturned;
    if (amount)
        *amount = money::RoundCents(rs->FieldFloat(2));
    return DepositRefundOutcome::Refundable;
}

PressContent RefundContent(const QString& billNo)
{
    // The word "refund" sets this apart from other content that names the same bill.
    return PressContent().Text("press", QStringLiteral("refund")).Text("bill", billNo);
}

PostingThatStands RefundThatStands(const QString& billNo, double amount)
{
    return {QStringLiteral("押金"), QStringLiteral("退还"), amount, billNo};
}

DepositRefundOutcome Refund(CADODatabase& db, const QString& billNo, int venueKind, int account,
                            const QString& operatorName, const QDateTime& now, QString* failure, const QString& key,
                            PressEnd* press)
{
    lobbix::MoneyPostingSteps steps;
    steps.key = key;
    // The callback ignores its parameter and works on the outer `db`, the same database handed to
    // PostMemberMoney below.
    steps.writeMain = [&](CADODatabase&) {
        const QString login = lobbix::OperatorNameOf(db, account, operatorName);
        double amount = 0.0;
        // The amount has to be read before the update, which sets fyj to 0.
        const DepositRefundOutcome check = Check(db, billNo, &amount);
        if (check != DepositRefundOutcome::Refundable)
            lobbix::Refuse(check);
        CADORecordset rs(&db);
        long changed = 0;
        // Only a deposit still owed on a settled bill; the bill keeps its operator.
        rs.Execute(QStringLiteral("update tbl_jz_kdjl set nwtyj=?,fyj=? where strkdh=? and nzdzt=? and nwtyj=?"),
                   {kNotOwed, 0.0, billNo, Value(BillState::Settled), kOwed}, &changed);
        // The where clause repeats the conditions of Check. If two desks refund the same bill and
        // the other one got there first, nwtyj is already 0, no row matches and no second payout
        // is recorded.
        if (changed != 1)
            lobbix::Refuse(DepositRefundOutcome::AlreadyReturned);
        // A comparison with NULL is not true for any row in standard SQL, so this opens an empty
        // recordset that serves only to add one.
        rs.Open(QStringLiteral("select * from tbl_jz_skjl where nskjlsy=NULL"));
        rs.AddNew();
        rs.SetField(QStringLiteral("nlxbh"), venueKind);
        rs.SetField(QStringLiteral("strczlx"), QString::fromUtf16(lobbix::PaymentKind::DepositReturned));
        // Money leaving the drawer is negative and wholly cash: a deposit of 150 gives -150 in
        // both ffkje and fxj, with the other payment parts at 0.
        rs.SetField(QStringLiteral("ffkje"), money::RoundCents(-amount));
        rs.SetField(QStringLiteral("fxj"), money::RoundCents(-amount));
        rs.SetField(QStringLiteral("fdjq"), 0.0);
        rs.SetField(QStringLiteral("fhyk"), 0.0);
        rs.SetField(QStringLiteral("fkh"), QString());
        rs.SetField(QStringLiteral("fyhk"), 0.0);
        rs.SetField(QStringLiteral("strdjh"), billNo);
        rs.SetField(QStringLiteral("dtjzsj"), now);
        rs.SetField(QStringLiteral("nzhindex"), account);
        rs.SetField(QStringLiteral("strdlzh"), login);
        rs.SetField(QStringLiteral("strbz"), QString());
        rs.SetField(QStringLiteral("nxtlbIndex"), venueKind);
        rs.SetField(QStringLiteral("fySq"), 0.0);
        rs.SetField(QStringLiteral("fysqwc"), 0.0);
        rs.Update();
    };
    // No member database is passed, as a refund moves cash only.
    const lobbix::MoneyPostingResult posted = lobbix::PostMemberMoney(db, nullptr, steps);
    // Filled before the switch, so the caller learns how the press ended on every path that
    // returns below.
    if (press)
        *press = lobbix::EndOf(posted);
    switch (posted.end) {
    case lobbix::MoneyEnd::Posted: return DepositRefundOutcome::Refunded;
    // Refunded by an earlier press of the key.
    case lobbix::MoneyEnd::AlreadyPosted: return DepositRefundOutcome::AlreadyReturned;
    // The refusal is the DepositRefundOutcome given to Refuse in the callback, so it is cast
    // straight back. `failure` stays untouched here; it is set only on the way to Failed.
    case lobbix::MoneyEnd::Refused: return static_cast<DepositRefundOutcome>(posted.refusal);
    default: break;
    }
    if (failure)
        *failure = posted.message;
    return DepositRefundOutcome::Failed;
}

} // namespace roomdeposit
