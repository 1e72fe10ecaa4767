#include "OnAccountSettlement.h"

#include <tags/BillItem.h>
#include <money/CheckoutMember.h>

#include <common/ColumnSizes.h>
#include <common/BillLock.h>
#include <common/Codes.h>
#include <common/PaymentRecord.h>

#include <common/AmountChecks.h>
#include <money/MemberMoney.h>
#include <money/StoredValueBack.h>
#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>

#include <platform/AmountParser.h>
#include <platform/Gbk.h>
#include <platform/Money.h>
#include <platform/Reporting.h>

#include <algorithm>
#include <cmath>

namespace bills {

namespace {


using lobbix::BillState;
using lobbix::UsageState;
using lobbix::Value;


using lobbix::WithinAmount;
using money::InField;
using tablor::Execute;
using lobbix::Cents;

bool AmountsValid(const OnAccountInput& input)
{
    if (!lobbix::AllInField({input.allowance, input.cash, input.voucher, input.storedValue, input.bankCard}))
        return false;
    if (!InField(input.rate, money::kRateField))
        return false;
    // Computed by the dialog, so checked here: due and paid before within
    // what an amount field holds, the change within that either way.
    if (!lobbix::AllInField({input.amountDue, input.paidBefore}))
        return false;
    if (!WithinAmount(input.change))
        return false;
    for (const SettlementLine& line : input.lines)
        if (!line.item || !money::IsFiniteAmount(line.factor))
            return false;
    return true;
}

using StoredValueBack = lobbix::StoredValueRefund;

void WriteBill(CADODatabase& db, const OnAccountInput& input, const StoredValueBack& back)
{
    // What was paid before is the bill's own, as the lock holds it: a
    // settlement given another figure changes nothing.
    const lobbix::HeldBill held = lobbix::LockBillAsLoaded(db, input.billNo, back.asLoaded, BillState::OnAccount);
    if (held == lobbix::HeldBill::PaymentsChanged)
        lobbix::Refuse(OnAccountOutcome::NewLines);
    // What goes back to stored value is no cash of the drawer.
    const double cashKept = Cents(input.cash - input.change + back.amount);
    const double stored = Cents(input.storedValue - back.amount);
    const long changed =
        Execute(db,
                QStringLiteral("update tbl_jz_kdjl set nzdzt=?,fzk=?,fjzje=?,ffkje=coalesce(ffkje,0)+?,"
                               "fxszr=coalesce(fxszr,0)+?,fxj=coalesce(fxj,0)+?,fdjq=coalesce(fdjq,0)+?,"
                               "fhyk=coalesce(fhyk,0)+?,fyhk=coalesce(fyhk,0)+?,dtjzsj=?,strdlzh=? "
                               "where strkdh=? and nzdzt=?"),
                {Value(BillState::Settled), input.rate, Cents(input.amountDue), Cents(input.amountDue - input.paidBefore),
                 Cents(input.allowance), cashKept, Cents(input.voucher), stored, Cents(input.bankCard), input.now,
                 input.operatorName, input.billNo, Value(BillState::OnAccount)});
    if (changed != 1) {
        CADORecordset rs(&db);
        rs.Open(QStringLiteral("select strkdh from tbl_jz_kdjl where strkdh=?"), {input.billNo});
        lobbix::Refuse(rs.IsEOF() ? OnAccountOutcome::BillMissing : OnAccountOutcome::NotOnAccount);
    }
    if (lobbix::ReadLinesStamp(db, input.billNo) != input.lineStamp)
        lobbix::Refuse(OnAccountOutcome::NewLines);
    // Rows closed earlier keep their own end time.
    Execute(db, QStringLiteral("update tbl_jz_kdbhsyb set nztbz=?,dtjssj=? where strkdh=? and nztbz=?"),
            {Value(UsageState::Left), input.now, input.billNo, Value(UsageState::InUse)});

    // ffkje: what the bill still owed, the allowance included, as the
    // header's ffkje grows: the cashier query and the takings receipt read it.
    lobbix::WritePaymentRecord(
        db, {.kind = lobbix::PaymentKind::FrontDesk, .venueKind = input.venueKind, .account = input.account,
             .operatorName = input.operatorName, .time = input.now, .total = input.amountDue - input.paidBefore,
             .cash = cashKept, .storedValue = stored,
             .memberNo = money::IsPositive(back.amount) ? back.member : input.memberNo,
             .creditCard = input.bankCard, .voucher = input.voucher,
             .docNo = platform::CutGbk(input.docNo, columnsize::kDocumentNumber), .remark = QString()});

    for (const SettlementLine& line : input.lines)
        if (line.item->m_nKind == BillItemMinimumGroup || line.item->m_nKind == BillItemOutsideMinimum)
            Execute(db, QStringLiteral("update tbl_jz_bkxfb set fxfzkl=? where nxfjlsy=? and strkdh=?"),
                    {line.factor, line.item->m_nId, input.billNo});
    lobbix::LogRefund(db, input.billNo, back, input.account, input.now);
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
    try {
        bill.lineStamp = lobbix::ReadLinesStamp(main, billNo);
    } catch (const CAdoError& error) {
        // Told as any read of the bill's lines is; its settlement reads them again.
        platform::ReportError(error.Description());
    }
    return bill;
}

QString OnAccountKey(const QString& billNo)
{
    return QStringLiteral("onaccount:") + billNo;
}

PressContent OnAccountContent(const OnAccountInput& input)
{
    PressContent content;
    content.Text("bill", input.billNo)
        .Count("lines", input.lineStamp.count)
        .Text("stamp", QString::number(input.lineStamp.digest))
        .Text("member", input.memberNo)
        .Text("backTo", input.storedValueBackTo)
        .Amount("rate", input.rate)
        .Amount("due", input.amountDue)
        .Amount("paidBefore", input.paidBefore)
        .Amount("allowance", input.allowance)
        .Amount("cash", input.cash)
        .Amount("voucher", input.voucher)
        .Amount("stored", input.storedValue)
        .Amount("card", input.bankCard)
        .Amount("change", input.change)
        .Text("document", input.docNo);
    checkout::AddSettledLines(content, input.lines);
    return content;
}

PostingThatStands OnAccountThatStands(const QString& billNo)
{
    return checkout::SettlementThatStands(billNo);
}

lobbix::SettlementPayment PaymentOf(const OnAccountInput& input, double storedBefore)
{
    return {.owed = input.amountDue, .paidBefore = input.paidBefore, .cash = input.cash, .change = input.change,
            .nonCash = money::FromCents(money::ToCents(input.allowance) + money::ToCents(input.voucher)
                                        + money::ToCents(input.storedValue) + money::ToCents(input.bankCard)),
            .storedBefore = storedBefore};
}

double OnAccountPoints(const OnAccountInput& input)
{
    // Deposits handed back paid nothing of the bill; what is paid now and
    // kept earns as a deposit would.
    const qint64 kept = money::ToCents(input.amountDue) - money::ToCents(input.allowance)
                        - money::ToCents(input.voucher) - money::ToCents(input.paidBefore)
                        + money::ToCents(lobbix::PaidBeforeHandedBack(PaymentOf(input)));
    return money::FromCents(std::max<qint64>(0, kept));
}

namespace {

// How the shared posting's ends read here.
using O = OnAccountOutcome;
const lobbix::MoneyOutcomes<O> kOutcomes{O::Settled, O::NotOnAccount, O::Failed, O::MemberMissing,
    O::InsufficientBalance, O::IllegalCard, O::IllegalCard, O::CardWriteFailed, O::Failed};

} // namespace

OnAccountResult SettleOnAccount(CADODatabase& main, CADODatabase* member, const OnAccountInput& given)
{
    OnAccountInput input = given;
    if (!AmountsValid(input))
        return {OnAccountOutcome::InvalidAmount, QString()};
    if (money::IsNegative(input.change))
        return {OnAccountOutcome::Unbalanced, QString()};
    // The change is what was handed over less what was owed, to the cent.
    if (!lobbix::ChangeIsHandedLessOwed(input.change, {input.allowance, input.cash, input.voucher, input.storedValue,
                                                       input.bankCard, input.paidBefore},
                                        input.amountDue))
        return {OnAccountOutcome::Unbalanced, QString()};
    if (input.memberNo.isEmpty() && money::IsPositive(input.storedValue))
        return {OnAccountOutcome::MemberRequired, QString()};

    // What goes back to stored value, worked out from the bill as it stands
    // and held to it under the bill's lock; the stored value of a member
    // who is gone is handed back in cash.
    StoredValueBack back;
    QString error;
    if (!lobbix::ReadSettlementRefund(main, member, input.billNo, PaymentOf(input), back, error))
        return {OnAccountOutcome::Failed, error};
    if (lobbix::StoredValueMemberGoneSinceShown(back, input.storedValueBackTo))
        return {OnAccountOutcome::StoredValueMemberGone, back.goneMember};
    const bool refundsStoredValue = money::IsPositive(back.amount);
    if (lobbix::RefundsToAnotherMember(back, input.memberNo))
        return {OnAccountOutcome::StoredValueOfAnotherMember, back.member};

    // The deposits handed back take back the points they earned.
    const double handedBack = lobbix::PaidBeforeHandedBack(PaymentOf(input));
    std::vector<lobbix::DepositPoints> depositPoints;
    try {
        if (money::IsPositive(handedBack))
            depositPoints = lobbix::ReadDepositPoints(main, member, input.billNo, back.asLoaded);
    } catch (const CAdoError& failure) {
        return {OnAccountOutcome::Failed, failure.Description()};
    }
    const double card = Cents(input.storedValue);
    const double moved = Cents(back.amount - card);
    const double earned = OnAccountPoints(input);
    lobbix::MoneyPostingSteps steps;
    steps.key = OnAccountKey(input.billNo);
    steps.postedBy = {&input.operatorName, input.account};
    steps.memberNo = refundsStoredValue ? back.member : input.memberNo;
    // Without a member of its own the settlement takes the points of the
    // deposits it hands back from the members they went to, and only them:
    // the first still there carries the posting.
    bool pointsOnly = false;
    if (steps.memberNo.isEmpty()) {
        try {
            steps.memberNo = lobbix::DepositPointsMember(depositPoints, member);
        } catch (const CAdoError& failure) {
            return {OnAccountOutcome::Failed, failure.Description()};
        }
        pointsOnly = steps.memberOptional = !steps.memberNo.isEmpty();
    }
    steps.movement = {QString(), moved, earned, moved};
    // The IC card follows the stored value whenever it moves, as on every
    // other path that moves it.
    if (!money::IsZero(moved))
        steps.card = {input.icCard, input.memberCardCode};
    steps.check = [&](const CheckoutMember* row) {
        // Money that is no cash never comes back as change.
        const O paid = lobbix::PaymentOutcome(lobbix::CheckPayment(PaymentOf(input)), O::Settled, O::NonCashOverpaid,
                                              O::RefundAbovePaid);
        if (paid != O::Settled)
            lobbix::Refuse(paid);
        if (row) {
            const double due = lobbix::DepositPointsDue(back, depositPoints, row->number, handedBack);
            lobbix::TakePointsBack(back, row->number, due, row->points, earned);
            steps.movement.points = Cents(earned - back.points);
            // The other members' deposits handed back take their points back too.
            lobbix::TakeOtherMembersPoints(back, steps);
        }
    };
    steps.writeMemberRows = [&](CADODatabase& db, const CheckoutMember& row, const lobbix::MemberAfter& after,
                                PostingRows& rows) {
        const checkout::MemberRowsSource source{input.now, input.account, input.operatorName, input.venueName};
        if (!pointsOnly)
            checkout::WriteMemberCheckoutRows(db, row, card, Cents(after.remain - back.amount),
                                              Cents(input.amountDue - input.allowance), source, rows);
        checkout::WriteMemberRefundRow(db, row, back.amount, after.remain, source, rows);
    };
    steps.writeMain = [&](CADODatabase& db) { WriteBill(db, input, back); };
    const lobbix::MoneyPostingResult posted = lobbix::PostMemberMoney(main, member, steps);
    OnAccountResult result = lobbix::ResultOf<OnAccountResult>(posted, kOutcomes);
    result.press = lobbix::EndOf(posted);
    result.press.key = steps.key;
    // The card refused is not the card of the member the stored value goes back to.
    if (result.outcome == OnAccountOutcome::IllegalCard && refundsStoredValue)
        result.message = back.member;
    if (result.outcome == OnAccountOutcome::Settled) {
        result.cashBack = std::max(0.0, Cents(input.change - back.amount));
        if (refundsStoredValue) {
            result.storedValueBack = back.amount;
            result.storedValueMember = back.member;
        }
    }
    return result;
}

} // namespace bills
