#include "OnAccountSettlement.h"

#include <tags/BillItem.h>
#include <tags/CheckoutMember.h>

#include <common/ColumnSizes.h>
#include <common/BillLock.h>
#include <common/Codes.h>

#include <common/AmountChecks.h>
#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Varnik/TwoDatabasePosting.h>
#include <common/MemberMoneyPosting.h>

#include <platform/AmountParser.h>
#include <platform/Gbk.h>
#include <platform/Money.h>

#include <algorithm>
#include <cmath>

namespace bills {

namespace {

using lobbix::BillState;
using lobbix::UsageState;
using lobbix::Value;

struct Refusal {
    OnAccountOutcome outcome;
};

double Cents(double amount)
{
    return money::RoundCents(amount);
}

using lobbix::WithinAmount;
using money::InField;
using tablor::Execute;

bool AmountsValid(const OnAccountInput& input)
{
    for (double payment : {input.allowance, input.cash, input.voucher, input.storedValue, input.bankCard})
        if (!InField(payment, money::kPaymentField))
            return false;
    if (!InField(input.rate, money::kRateField))
        return false;
    // Computed by the dialog, so checked here: due and paid before within
    // what an amount field holds, the change within that either way.
    for (double amount : {input.amountDue, input.paidBefore})
        if (!InField(amount, money::kPaymentField))
            return false;
    if (!WithinAmount(input.change))
        return false;
    for (const SettlementLine& line : input.lines)
        if (!line.item || !money::IsFiniteAmount(line.factor))
            return false;
    return true;
}

bool NonCashOverpaid(const OnAccountInput& input)
{
    const qint64 owed = std::max<qint64>(0, money::ToCents(input.amountDue) - money::ToCents(input.paidBefore));
    const qint64 nonCash = money::ToCents(input.allowance) + money::ToCents(input.voucher)
                           + money::ToCents(input.storedValue) + money::ToCents(input.bankCard);
    return nonCash > owed;
}

void WriteBill(CADODatabase& db, const OnAccountInput& input)
{
    lobbix::LockBill(db, input.billNo);
    const double cashKept = Cents(input.cash - input.change);
    const long changed =
        Execute(db,
                QStringLiteral("update tbl_jz_kdjl set nzdzt=?,fzk=?,fjzje=?,ffkje=coalesce(ffkje,0)+?,"
                               "fxszr=coalesce(fxszr,0)+?,fxj=coalesce(fxj,0)+?,fdjq=coalesce(fdjq,0)+?,"
                               "fhyk=coalesce(fhyk,0)+?,fyhk=coalesce(fyhk,0)+?,dtjzsj=?,strdlzh=? "
                               "where strkdh=? and nzdzt=?"),
                {Value(BillState::Settled), input.rate, Cents(input.amountDue), Cents(input.amountDue - input.paidBefore),
                 Cents(input.allowance), cashKept, Cents(input.voucher), Cents(input.storedValue),
                 Cents(input.bankCard), input.now, input.operatorName, input.billNo, Value(BillState::OnAccount)});
    if (changed != 1) {
        CADORecordset rs(&db);
        rs.Open(QStringLiteral("select strkdh from tbl_jz_kdjl where strkdh=?"), {input.billNo});
        throw Refusal{rs.IsEOF() ? OnAccountOutcome::BillMissing : OnAccountOutcome::NotOnAccount};
    }
    if (lobbix::ReadLinesStamp(db, input.billNo) != input.lineStamp)
        throw Refusal{OnAccountOutcome::NewLines};
    // Rows closed earlier keep their own end time.
    Execute(db, QStringLiteral("update tbl_jz_kdbhsyb set nztbz=?,dtjssj=? where strkdh=? and nztbz=?"),
            {Value(UsageState::Left), input.now, input.billNo, Value(UsageState::InUse)});

    CADORecordset rs(&db);
    rs.Open(QStringLiteral("select * from tbl_jz_skjl where nskjlsy=NULL"));
    rs.AddNew();
    rs.SetField(QStringLiteral("nlxbh"), input.venueKind);
    rs.SetField(QStringLiteral("strczlx"), QString::fromUtf16(lobbix::PaymentKind::FrontDesk));
    // What the bill still owed, the allowance included, as the header's
    // ffkje grows: the cashier query and the takings receipt read it.
    rs.SetField(QStringLiteral("ffkje"), Cents(input.amountDue - input.paidBefore));
    rs.SetField(QStringLiteral("fxj"), cashKept);
    rs.SetField(QStringLiteral("fdjq"), Cents(input.voucher));
    rs.SetField(QStringLiteral("fhyk"), Cents(input.storedValue));
    rs.SetField(QStringLiteral("fkh"), input.memberNo);
    rs.SetField(QStringLiteral("fyhk"), Cents(input.bankCard));
    rs.SetField(QStringLiteral("strdjh"), platform::CutGbk(input.docNo, columnsize::kDocumentNumber));
    rs.SetField(QStringLiteral("dtjzsj"), input.now);
    rs.SetField(QStringLiteral("nzhindex"), input.account);
    rs.SetField(QStringLiteral("strdlzh"), input.operatorName);
    rs.SetField(QStringLiteral("strbz"), QString());
    rs.SetField(QStringLiteral("nxtlbIndex"), input.venueKind);
    rs.Update();

    for (const SettlementLine& line : input.lines)
        if (line.item->m_nKind == BillItemMinimumGroup || line.item->m_nKind == BillItemOutsideMinimum)
            Execute(db, QStringLiteral("update tbl_jz_bkxfb set fxfzkl=? where nxfjlsy=? and strkdh=?"),
                    {line.factor, line.item->m_nId, input.billNo});
}

void WriteMemberRecords(CADODatabase& member, const OnAccountInput& input, const CheckoutMember& row,
                        PostingRows& rows)
{
    const double card = Cents(input.storedValue);
    double remainAfter = Cents(row.remain - card);
    if (card > 0) {
        CADORecordset rs(&member);
        rs.Open(QStringLiteral("select fRemainMoney from tbl_Member_Manage where strMemberNumber=?"), {input.memberNo});
        if (!rs.IsEOF())
            remainAfter = Cents(rs.FieldFloat(0));
    }
    checkout::WriteMemberCheckoutRows(member, row, card, remainAfter, Cents(input.amountDue - input.allowance),
                                      {input.now, input.account, input.operatorName, input.venueName}, rows);
}

OnAccountResult FromException(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Refusal& refusal) {
        return {refusal.outcome, QString()};
    } catch (const CAdoError& error) {
        return {OnAccountOutcome::Failed, error.Description()};
    } catch (const std::exception& error) {
        return {OnAccountOutcome::Failed, QString::fromLocal8Bit(error.what())};
    }
}

} // namespace

OnAccountBill LoadOnAccountBill(CADODatabase& main, const QString& billNo)
{
    OnAccountBill bill;
    ClosedBill closed = LoadClosedBill(main, billNo, GiftLines::AllOther);
    bill.found = closed.found;
    bill.state = closed.state;
    bill.paidBefore = closed.split.paid;
    bill.numbers = closed.numbers;
    bill.numberList = closed.numberList;
    bill.lines = std::move(closed.lines);
    qint64 minimum = 0;
    CADORecordset rs(&main);
    if (rs.Open(QStringLiteral("select nddrs,fzdxf from tbl_jz_kdbhsyb where strkdh=? order by nkdbhsysy"), {billNo}))
        for (; !rs.IsEOF(); rs.MoveNext())
            minimum += money::ToCents(rs.FieldInt(0) * rs.FieldFloat(1));
    bill.minimum = money::FromCents(minimum);
    bill.lineStamp = lobbix::ReadLinesStamp(main, billNo);
    return bill;
}

QString OnAccountKey(const QString& billNo)
{
    return QStringLiteral("onaccount:") + billNo;
}

double OnAccountPoints(const OnAccountInput& input)
{
    const qint64 kept = money::ToCents(input.cash) - money::ToCents(input.change) + money::ToCents(input.bankCard)
                        + money::ToCents(input.storedValue);
    return money::FromCents(std::max<qint64>(0, kept));
}

OnAccountResult SettleOnAccount(CADODatabase& main, CADODatabase* member, const OnAccountInput& input)
{
    if (!AmountsValid(input))
        return {OnAccountOutcome::InvalidAmount, QString()};
    if (money::IsNegative(input.change))
        return {OnAccountOutcome::Unbalanced, QString()};
    // The change is what was handed over less what was owed, to the cent.
    if (!lobbix::ChangeIsHandedLessOwed(input.change, {input.allowance, input.cash, input.voucher, input.storedValue,
                                                       input.bankCard, input.paidBefore},
                                        input.amountDue))
        return {OnAccountOutcome::Unbalanced, QString()};
    const bool withMember = !input.memberNo.isEmpty();
    if (!withMember && money::IsPositive(input.storedValue))
        return {OnAccountOutcome::MemberRequired, QString()};
    CheckoutMember row;
    if (withMember) {
        QString error;
        if (!checkout::ResolveHalfDoneAttempt(main, member, OnAccountKey(input.billNo), error))
            return {OnAccountOutcome::Failed, error};
        if (!member || !checkout::ReadMember(*member, input.memberNo, row))
            return {OnAccountOutcome::MemberMissing, QString()};
        if (money::CompareCents(input.storedValue, row.remain) > 0)
            return {OnAccountOutcome::InsufficientBalance, QString()};
    }
    if (NonCashOverpaid(input))
        return {OnAccountOutcome::NonCashOverpaid, QString()};

    if (withMember) {
        const double card = Cents(input.storedValue);
        TwoDatabasePostingSteps steps;
        steps.key = OnAccountKey(input.billNo);
        steps.movement = {input.memberNo, -card, OnAccountPoints(input), -card};
        steps.writeMemberRows = [&](CADODatabase& db, PostingRows& rows) { WriteMemberRecords(db, input, row, rows); };
        steps.writeMain = [&](CADODatabase& db) { WriteBill(db, input); };
        TwoDatabasePosting posting(main, *member);
        const PostingResult posted = posting.Post(steps);
        switch (posted.outcome) {
        case PostingOutcome::Posted: return {OnAccountOutcome::Settled, QString()};
        case PostingOutcome::AlreadyPosted:
        case PostingOutcome::TakenOver: return {OnAccountOutcome::NotOnAccount, QString()};
        case PostingOutcome::MemberMissing: return {OnAccountOutcome::MemberMissing, QString()};
        case PostingOutcome::InsufficientBalance: return {OnAccountOutcome::InsufficientBalance, QString()};
        case PostingOutcome::UndoShortfall:
        case PostingOutcome::Failed: break;
        }
        OnAccountResult result = FromException(lobbix::FailureOf(posted));
        result.memberSidePending = posted.leftPending;
        return result;
    }
    try {
        // A member settlement of this bill left half-done is finished or undone first.
        if (member && member->IsOpen())
            TwoDatabasePosting(main, *member).Recover(OnAccountKey(input.billNo));
        main.RunInTransaction([&] { WriteBill(main, input); });
    } catch (const Refusal& refusal) {
        return {refusal.outcome, QString()};
    } catch (const CAdoError& error) {
        return {OnAccountOutcome::Failed, error.Description()};
    }
    return {OnAccountOutcome::Settled, QString()};
}

} // namespace bills
