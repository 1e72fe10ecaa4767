#include "RoomCheckoutSettlement.h"

#include <rooms/RoomCheckoutBill.h>
#include <rooms/RoomCheckoutTotals.h>

#include <tags/BillItem.h>
#include <money/CheckoutMember.h>

#include <common/BillLock.h>
#include <common/Codes.h>
#include <common/PaymentRecord.h>
#include <common/ColumnSizes.h>
#include <devices/Ic4442Card.h>

#include <common/AmountChecks.h>
#include <money/MemberMoney.h>
#include <money/StoredValueBack.h>
#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>

#include <platform/Gbk.h>
#include <platform/Money.h>

#include <algorithm>
#include <cmath>

namespace roomcheckout {

namespace {


using lobbix::BillState;
using lobbix::LineKind;
using lobbix::NumberState;
using lobbix::UsageState;
using lobbix::Value;

// Declared sizes (GBK bytes) of the texts the settlement writes.
constexpr int kRemarkBytes = columnsize::kBillRemark;
constexpr int kRoomBytes = 50;         // tbl_jz_bkxfb.strbhname
constexpr int kOperatorBytes = 50;     // strdlzh
constexpr int kDepartmentBytes = 100;  // tbl_jz_bkxfb.strbmmc


using lobbix::WithinAmount;
using money::InField;
using tablor::Execute;
using lobbix::Cents;

bool AmountsValid(const RoomCheckoutInput& input)
{
    if (!InField(input.cash, CashField()))
        return false;
    if (!lobbix::AllInField({input.card, input.preAuth, input.memberPay, input.allowance}))
        return false;
    // Computed by the dialog, so checked here: the total (it is also the
    // points the member earns) and what was paid within an amount field,
    // each room charge's price, quantity and amount too.
    if (!lobbix::AllInField({input.total, input.paidBefore, input.paidPreAuth}))
        return false;
    for (const RoomChargePosting& charge : input.roomCharges)
        if (!charge.item || !WithinAmount(charge.item->m_fPrice)
            || !InField(charge.item->m_fQuantity, money::kQuantityField)
            || !WithinAmount(charge.item->m_fPrice * charge.item->m_fQuantity))
            return false;
    return true;
}

RoomCheckoutPayments Payments(const RoomCheckoutInput& input)
{
    RoomCheckoutPayments payments;
    payments.paidBefore = input.paidBefore;
    payments.cash = input.cash;
    payments.card = input.card;
    payments.preAuth = input.preAuth;
    payments.allowance = input.allowance;
    payments.member = input.memberPay;
    return payments;
}

// Walk-in and group guests leave only with a balanced bill; the other guest
// kinds may leave an amount open.
bool MustBalance(int guestKind)
{
    return guestKind == 0 || guestKind == 1;
}

void CheckLinesUnchanged(CADODatabase& db, const RoomCheckoutInput& input)
{
    if (lobbix::ReadLinesStamp(db, input.billNo) != input.lineStamp)
        lobbix::Refuse(RoomCheckoutOutcome::NewLines);
}

using StoredValueBack = lobbix::StoredValueRefund;

// What the settlement writes of the money: the refund of its payment, with
// the part of what was paid before that goes back to stored value.
struct SettlementMoney {
    StoredValueBack back;
    lobbix::PaymentRefund refund;
    double drawer = 0.0; // the cash the drawer keeps (below 0: what leaves it)
    double netPaid = 0.0; // paid now net of what goes back
    double kept = 0.0;    // the deposit kept for the guest
};

SettlementMoney MoneyOf(const RoomCheckoutInput& input, const StoredValueBack& back)
{
    SettlementMoney paid;
    paid.back = back;
    const lobbix::SettlementPayment payment = PaymentOf(input, back.storedBefore);
    paid.refund = lobbix::RefundOf(payment);
    paid.drawer = lobbix::DrawerCash(payment);
    paid.netPaid = RoomCheckoutTotals::NetPaidNow(Payments(input), paid.refund);
    paid.kept = KeptDeposit(input, paid.refund);
    return paid;
}

// The header first, and only while the bill is open, so the row is held
// from here on: of two workstations settling at once the second waits,
// then finds nothing to change and is told the bill is settled. What goes
// back to stored value is no cash of the drawer.
void WriteHeader(CADODatabase& db, const RoomCheckoutInput& input, const SettlementMoney& paid)
{
    const long changed = Execute(
        db,
        // A header whose amounts were never written holds NULL there.
        QStringLiteral("update tbl_jz_kdjl set fjzje=?,fxszr=?,ffkje=coalesce(ffkje,0)+?,fxj=coalesce(fxj,0)+?,"
                       "fyhk=coalesce(fyhk,0)+?,dtjzsj=?,nzhindex=?,strdlzh=?,fySq=coalesce(fySq,0)+?,"
                       "fhyk=coalesce(fhyk,0)+?,fTgfp=?,strbz=?,nzdzt=?,nwtyj=?,fyj=? where strkdh=? and nzdzt=?"),
        {Cents(input.total), Cents(input.allowance), paid.netPaid, paid.drawer, Cents(input.card), input.now,
         input.account, input.operatorName, Cents(input.preAuth), Cents(input.memberPay - paid.back.amount),
         input.invoice ? 1 : 0, input.remark, Value(BillState::Settled), money::IsPositive(paid.kept) ? 1 : 0,
         paid.kept, input.billNo, Value(BillState::Open)});
    if (changed != 1)
        lobbix::Refuse(RoomCheckoutOutcome::NotOpen);
}

void WritePaymentRecord(CADODatabase& db, const RoomCheckoutInput& input, const SettlementMoney& paid)
{
    // A kept deposit has not left the drawer yet.
    // The pre-authorisation held until now is released and completed.
    lobbix::WritePaymentRecord(db, {.kind = lobbix::PaymentKind::FrontDesk, .venueKind = input.venueKind,
                                    .account = input.account, .operatorName = input.operatorName, .time = input.now,
                                    .total = paid.netPaid + paid.kept, .cash = Cents(paid.drawer + paid.kept),
                                    .storedValue = Cents(input.memberPay - paid.back.amount),
                                    .memberNo = money::IsPositive(paid.back.amount) ? paid.back.member : input.memberNo,
                                    .creditCard = input.card, .voucher = 0.0, .docNo = QString(),
                                    .preAuth = -input.paidPreAuth, .preAuthDone = input.paidPreAuth + input.preAuth});
}

void PostRoomCharges(CADODatabase& db, const RoomCheckoutInput& input)
{
    for (const RoomChargePosting& charge : input.roomCharges) {
        const CBillItem& item = *charge.item;
        Execute(db,
                QStringLiteral("insert into tbl_jz_bkxfb (nlxbh, strbhname, strkdh, nbhIndex, nxfxmIndex, strxfxmname, "
                               "njsIndex, strjsbh, fjg, fsm, dtjlsj, nzs, nzhindex, strdlzh, strbz, nxtlbIndex, "
                               "strbmmc, nybdz, strxsbh, fxstcje, nxfIndex, fxfzkl, nbjrzdxf) "
                               "values (0, ?, ?, ?, 0, ?, 0, '', ?, ?, ?, ?, ?, ?, '', ?, ?, ?, '', 0, 0, 1, 0)"),
                {platform::CutGbk(item.m_strNumber, kRoomBytes), input.billNo, charge.roomIndex,
                 platform::CutGbk(item.m_strName, 50), item.m_fPrice, item.m_fQuantity, input.now,
                 Value(LineKind::Normal), input.account, platform::CutGbk(input.operatorName, kOperatorBytes),
                 input.venueKind, platform::CutGbk(item.m_strDept, kDepartmentBytes), item.m_nNoDiscount});
    }
}

// Holds the bill's rooms as the night audit does before it posts a room's
// rent: an audit posting now finishes first and its lines are counted
// next; one that comes later finds the room freed and posts nothing.
void HoldRooms(CADODatabase& db, const RoomCheckoutInput& input)
{
    Execute(db, QStringLiteral("update tbl_base_bhsz set nbhzt=nbhzt where strkdh=?"), {input.billNo});
}

// Everything the bill's side of the settlement writes to the main database.
void WriteBill(CADODatabase& main, const RoomCheckoutInput& input, const SettlementMoney& paid)
{
    // The lock first; a payment taken since the bill was loaded counts as a
    // change, and so does one of stored value since the refund was worked out.
    const lobbix::HeldBill held = lobbix::LockBillAsLoaded(main, input.billNo, paid.back.asLoaded);
    if (held != lobbix::HeldBill::Open)
        lobbix::Refuse(held == lobbix::HeldBill::NotOpen ? RoomCheckoutOutcome::NotOpen
                                                         : RoomCheckoutOutcome::NewLines);
    WriteHeader(main, input, paid);
    HoldRooms(main, input);
    CheckLinesUnchanged(main, input);
    lobbix::FreeBillNumbers(main, input.billNo, input.needsCleaning, input.now);
    WritePaymentRecord(main, input, paid);
    PostRoomCharges(main, input);
    lobbix::LogRefund(main, input.billNo, paid.back, input.account, input.now);
}

} // namespace

const money::AmountField& CashField()
{
    static const money::AmountField field{-money::kLargestTypedAmount, money::kLargestTypedAmount, 2};
    return field;
}

QString SettlementKey(const QString& billNo)
{
    return QStringLiteral("roomcheckout:") + billNo;
}

PressContent SettlementContent(const RoomCheckoutInput& input)
{
    PressContent content;
    content.Text("bill", input.billNo)
        .Count("lines", input.lineStamp.count)
        .Text("stamp", QString::number(input.lineStamp.digest))
        .Count("guestKind", input.guestKind)
        .Count("cleaning", input.needsCleaning ? 1 : 0)
        .Count("invoice", input.invoice ? 1 : 0)
        .Count("depositKept", input.depositKept ? 1 : 0)
        .Text("remark", input.remark)
        .Text("member", input.memberNo)
        .Text("backTo", input.storedValueBackTo)
        .Amount("total", input.total)
        .Amount("allowance", input.allowance)
        .Amount("paidBefore", input.paidBefore)
        .Amount("paidPreAuth", input.paidPreAuth)
        .Amount("cash", input.cash)
        .Amount("card", input.card)
        .Amount("preAuth", input.preAuth)
        .Amount("stored", input.memberPay);
    for (const RoomChargePosting& charge : input.roomCharges)
        if (charge.item)
            content.Count("room", charge.roomIndex)
                .Text("name", charge.item->m_strName)
                .Amount("price", charge.item->m_fPrice)
                .Amount("quantity", charge.item->m_fQuantity);
    return content;
}

PostingThatStands SettlementThatStands(const QString& billNo)
{
    PostingThatStands stands{QStringLiteral("账单"), QStringLiteral("结账"), 0.0, QString()};
    stands.what = QStringLiteral("账单%1").arg(billNo);
    return stands;
}

namespace {

// How the shared posting's ends read here.
using O = RoomCheckoutOutcome;
const lobbix::MoneyOutcomes<O> kOutcomes{O::Settled, O::NotOpen, O::Failed, O::MemberMissing,
    O::InsufficientBalance, O::IllegalCard, O::IllegalCard, O::CardWriteFailed, O::Failed};

} // namespace

namespace {

lobbix::SettlementPayment PaymentWithCash(const RoomCheckoutInput& input, double cash, double storedBefore)
{
    return {.owed = input.total, .paidBefore = input.paidBefore, .cash = cash, .change = 0.0,
            .nonCash = money::FromCents(money::ToCents(input.allowance) + money::ToCents(input.card)
                                        + money::ToCents(input.preAuth) + money::ToCents(input.memberPay)),
            .storedBefore = storedBefore};
}

RoomCheckoutInput WithSettlementCash(const RoomCheckoutInput& input, double storedBefore)
{
    RoomCheckoutInput settled = input;
    settled.cash = SettlementCash(input, storedBefore);
    return settled;
}

} // namespace

double SettlementCash(const RoomCheckoutInput& input, double storedBefore)
{
    if (!input.depositKept || money::ToCents(input.cash) != 0)
        return input.cash;
    const lobbix::SettlementPayment nothingTyped = PaymentWithCash(input, 0.0, storedBefore);
    if (lobbix::CheckPayment(nothingTyped) != lobbix::PaymentCheck::Accepted)
        return input.cash;
    // Of what was paid before and goes back, what is no stored value.
    const qint64 owed = money::ToCents(lobbix::PaidBeforeHandedBack(nothingTyped))
                        - money::ToCents(lobbix::RefundOf(nothingTyped).toStoredValue);
    return owed > 0 ? money::FromCents(-owed) : input.cash;
}

lobbix::SettlementPayment PaymentOf(const RoomCheckoutInput& input, double storedBefore)
{
    return PaymentWithCash(input, SettlementCash(input, storedBefore), storedBefore);
}

double KeptDeposit(const RoomCheckoutInput& input, const lobbix::PaymentRefund& refund)
{
    // Only money owed back can stay in the drawer for the guest, and then
    // none of it leaves now; what the guest hands over now is taken now
    // (its refund has no cash part). Cash typed back for stored value that
    // goes back there is no money owed.
    return input.depositKept ? refund.inCash : 0.0;
}

RoomCheckoutCash CashOf(const RoomCheckoutInput& input, double storedBefore)
{
    const RoomCheckoutInput settled = WithSettlementCash(input, storedBefore);
    const lobbix::SettlementPayment payment = PaymentOf(settled, storedBefore);
    const lobbix::PaymentRefund refund = lobbix::RefundOf(payment);
    const double kept = KeptDeposit(settled, refund);
    return {money::FromCents(money::ToCents(lobbix::DrawerCash(payment)) + money::ToCents(kept)), kept,
            refund.toStoredValue};
}

double CashPart(const RoomCheckoutInput& input, double storedBefore)
{
    const lobbix::SettlementPayment payment = PaymentOf(input, storedBefore);
    if (lobbix::CheckPayment(payment) != lobbix::PaymentCheck::Accepted)
        return input.cash;
    // Kept, the money owed back stays in the drawer: none is handed out now.
    if (input.depositKept && money::IsNegative(input.cash)) {
        RoomCheckoutInput nothingTyped = input;
        nothingTyped.cash = 0.0;
        return money::IsNegative(SettlementCash(nothingTyped, storedBefore)) ? 0.0 : input.cash;
    }
    const qint64 inCash = money::ToCents(lobbix::RefundOf(payment).inCash);
    return -money::ToCents(input.cash) > inCash ? money::FromCents(-inCash) : input.cash;
}

double BalanceOf(const RoomCheckoutInput& input, double storedBefore)
{
    const RoomCheckoutInput settled = WithSettlementCash(input, storedBefore);
    return RoomCheckoutTotals::Balance(settled.total, Payments(settled),
                                       lobbix::RefundOf(PaymentOf(settled, storedBefore)));
}

RoomCheckoutResult SettleBill(CADODatabase& main, CADODatabase* member, const RoomCheckoutInput& given)
{
    RoomCheckoutInput input = given;
    input.remark = platform::CutGbk(input.remark, kRemarkBytes);

    // Checks in the order the cashier is told: the amounts, a bill settled
    // elsewhere meanwhile, lines added meanwhile, the balance, then the member.
    if (!AmountsValid(input))
        return {RoomCheckoutOutcome::InvalidAmount, QString()};

    // What goes back to stored value, worked out from the bill as it stands
    // and held to it under the bill's lock; the stored value of a member
    // who is gone is handed back in cash.
    StoredValueBack back;
    QString error;
    if (!lobbix::ReadSettlementRefund(main, member, input.billNo, PaymentOf(input), back, error))
        return {RoomCheckoutOutcome::Failed, error};
    if (lobbix::StoredValueMemberGoneSinceShown(back, input.storedValueBackTo))
        return {RoomCheckoutOutcome::StoredValueMemberGone, back.goneMember};
    const bool refundsStoredValue = money::IsPositive(back.amount);
    if (lobbix::RefundsToAnotherMember(back, input.memberNo))
        return {RoomCheckoutOutcome::StoredValueOfAnotherMember, back.member};
    // With the deposit kept and no cash typed, what is owed back in cash is kept.
    input.cash = SettlementCash(input, back.storedBefore);
    const SettlementMoney paid = MoneyOf(input, back);

    // A bill with a member takes the member's payment from the stored value
    // (less what goes back to it) and earns the total as points; the IC
    // card carries the balance only. A room advance earned no points, so
    // none go back with it.
    const double taken = Cents(input.memberPay);
    lobbix::MoneyPostingSteps steps;
    steps.key = SettlementKey(input.billNo);
    steps.postedBy = {&input.operatorName, input.account};
    steps.memberNo = refundsStoredValue ? back.member : input.memberNo;
    // A number without its member pays nothing from stored value and earns nothing.
    steps.memberOptional = true;
    steps.movement = {QString(), Cents(back.amount - taken), Cents(input.total), 0.0};
    steps.card = {input.icCard, input.memberCardCode, false, false};
    steps.checkFirst = [&] {
        if (!lobbix::BillIsIn(main, input.billNo))
            lobbix::Refuse(RoomCheckoutOutcome::NotOpen);
        CheckLinesUnchanged(main, input);
        if (MustBalance(input.guestKind)
            && !money::IsZero(RoomCheckoutTotals::Balance(input.total, Payments(input), paid.refund)))
            lobbix::Refuse(RoomCheckoutOutcome::Unbalanced);
        const O outcome = lobbix::PaymentOutcome(lobbix::CheckPayment(PaymentOf(input)), O::Settled,
                                                 O::NonCashOverpaid, O::RefundAbovePaid);
        if (outcome != O::Settled)
            lobbix::Refuse(outcome);
    };
    steps.check = [&](const CheckoutMember* row) {
        // Stored value to take or to give back needs the member.
        if (!row && (money::IsPositive(input.memberPay) || refundsStoredValue))
            lobbix::Refuse(RoomCheckoutOutcome::MemberMissing);
    };
    steps.writeMemberRows = [&](CADODatabase& db, const CheckoutMember& row, const lobbix::MemberAfter& after,
                                PostingRows& rows) {
        const checkout::MemberRowsSource source{input.now, input.account, input.operatorName, input.venueName};
        checkout::WriteMemberCheckoutRows(db, row, taken, Cents(after.remain - back.amount),
                                          Cents(input.total - input.allowance), source, rows);
        checkout::WriteMemberRefundRow(db, row, back.amount, after.remain, source, rows);
    };
    steps.writeMain = [&](CADODatabase& db) { WriteBill(db, input, paid); };
    const lobbix::MoneyPostingResult posted = lobbix::PostMemberMoney(main, member, steps);
    RoomCheckoutResult result = lobbix::ResultOf<RoomCheckoutResult>(posted, kOutcomes);
    result.press = lobbix::EndOf(posted);
    result.press.key = steps.key;
    if (result.outcome == RoomCheckoutOutcome::Settled) {
        // What leaves the drawer now; a deposit kept for the guest stays in it.
        result.cashBack = std::max(0.0, -money::RoundCents(paid.drawer + paid.kept));
        result.depositKept = paid.kept;
        if (refundsStoredValue) {
            result.storedValueBack = back.amount;
            result.storedValueMember = back.member;
        }
    }
    return result;
}

} // namespace roomcheckout
