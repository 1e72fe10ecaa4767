#include "CheckoutDeposit.h"

#include <money/CheckoutMember.h>
#include <tags/CheckoutBill.h>
#include <tags/CheckoutSettlement.h>

#include <common/AfterPosting.h>
#include <common/BillLock.h>
#include <common/AmountChecks.h>
#include <common/Codes.h>
#include <common/PaymentRecord.h>
#include <devices/Ic4442Card.h>

#include <money/MemberMoney.h>
#include <money/StoredValueBack.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/BusyWait.h>

#include <platform/AmountParser.h>
#include <platform/DateTime.h>
#include <platform/Gbk.h>
#include <platform/Money.h>

#include <QUuid>

#include <cmath>

namespace {



using tablor::Execute;
using lobbix::Cents;


DepositResult Outcome(DepositOutcome outcome, const QString& message = QString())
{
    DepositResult result;
    result.outcome = outcome;
    result.message = message;
    return result;
}

// The bill's side: its header (only while it is open), the payment record,
// and the `points` the deposit earns its member, so that they go back with
// it when the bill hands it back.
void WriteBill(CADODatabase& main, const DepositInput& input, double points)
{
    if (!lobbix::LockOpenBill(main, input.billNo))
        lobbix::Refuse(DepositOutcome::NotOpen);
    // The bill names the member its stored value came from, so its
    // settlement gives back to that member what the bill does not use.
    const lobbix::PaidBefore held = lobbix::ReadPaidBefore(main, input.billNo);
    if (lobbix::StoredValueOfAnotherMember(held, input.storedValue, input.memberNo))
        lobbix::Refuse(DepositOutcome::StoredValueOfAnotherMember, held.member);
    const bool stored = money::IsPositive(input.storedValue);
    const long changed = Execute(
        main,
        QStringLiteral("update tbl_jz_kdjl set ffkje=coalesce(ffkje,0)+?,fxj=coalesce(fxj,0)+?,"
                       "fdjq=coalesce(fdjq,0)+?,fhyk=coalesce(fhyk,0)+?,fyhk=coalesce(fyhk,0)+?,dtjzsj=?,strdlzh=?,"
                       "strbz=?,fkh=? where strkdh=? and nzdzt=?"),
        {Cents(DepositSum(input)), Cents(input.cash), Cents(input.voucher), Cents(input.storedValue),
         Cents(input.creditCard), input.now, input.operatorName, platform::CutGbk(input.remark, kCheckoutRemarkBytes),
         stored ? input.memberNo : held.member, input.billNo, lobbix::Value(lobbix::BillState::Open)});
    if (changed != 1)
        lobbix::Refuse(DepositOutcome::NotOpen);
    lobbix::WritePaymentRecord(main, {.kind = lobbix::PaymentKind::FrontDesk, .venueKind = input.venueKind,
                                      .account = input.account, .operatorName = input.operatorName,
                                      .time = input.now, .total = DepositSum(input), .cash = input.cash,
                                      .storedValue = input.storedValue, .memberNo = input.memberNo,
                                      .creditCard = input.creditCard, .voucher = input.voucher,
                                      .docNo = QString(), .remark = QString()});
    lobbix::RecordDepositPoints(main, input.billNo, input.memberNo, points,
                                lobbix::StoredDepositPoints(input.storedValue));
}

} // namespace

double DepositSum(const DepositInput& input)
{
    return money::FromCents(money::ToCents(input.cash) + money::ToCents(input.voucher)
                            + money::ToCents(input.storedValue) + money::ToCents(input.creditCard));
}

namespace checkout {

QString NewDepositKey()
{
    return QStringLiteral("deposit:") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

namespace {

// How the shared posting's ends read here.
using O = DepositOutcome;
const lobbix::MoneyOutcomes<O> kOutcomes{O::Taken, O::Taken, O::TakenOver, O::MemberMissing,
    O::InsufficientBalance, O::CardReadFailed, O::IllegalCard, O::CardWriteFailed, O::Failed};

// Once the deposit stands: what its receipt prints is read first, then its
// number is taken in a transaction of its own as a voucher's (counted
// whether or not it prints). A step that fails leaves the receipt unprinted
// and says so after what stands.
void TakeReceipt(CADODatabase& main, const DepositInput& input, DepositResult& result)
{
    const PostingThatStands deposit = DepositThatStands(input);
    // A bill merged into another since the deposit has neither numbers nor
    // a count of its own: the deposit stands on it, in the bill that holds
    // its numbers now (when that can be read), and nothing prints.
    const auto billGone = [&] {
        QString into;
        try {
            if (input.usageKey > 0)
                into = BillOfUsageRecord(main, input.usageKey);
        } catch (const CAdoError&) {
        }
        result.receiptFailure = PostingStandsText(deposit) + QLatin1Char('\n') + BillGoneText(input.billNo, into);
    };
    try {
        result.receiptNumbers = NumberList(main, input.billNo);
    } catch (const CAdoError& error) {
        result.receiptFailure = lobbix::ReceiptNotPrintedText(deposit, lobbix::ReceiptNotPrinted::ValueNotRead, error,
                                                              QStringLiteral("台号"));
        return;
    }
    if (result.receiptNumbers.isEmpty()) {
        billGone();
        return;
    }
    result.receiptNumber = TakeVoucherPrintNumber(main, input.billNo);
    const VoucherPrintNumber& taken = result.receiptNumber;
    if (taken.billGone)
        billGone();
    else if (taken.error)
        result.receiptFailure = lobbix::ReceiptNotPrintedText(
            deposit, taken.countUnknown ? lobbix::ReceiptNotPrinted::CountUnknown : lobbix::ReceiptNotPrinted::NotCounted,
            *taken.error);
}

} // namespace

PostingThatStands DepositThatStands(const DepositInput& input)
{
    return {QStringLiteral("押金"), QStringLiteral("收取"), DepositSum(input), input.billNo};
}

PressContent DepositContent(const DepositInput& input)
{
    return PressContent()
        .Text("press", QStringLiteral("deposit"))
        .Text("bill", input.billNo)
        .Text("member", input.memberNo)
        .Amount("cash", input.cash)
        .Amount("voucher", input.voucher)
        .Amount("stored", input.storedValue)
        .Amount("card", input.creditCard)
        .Text("remark", input.remark);
}

DepositResult TakeDeposit(CADODatabase& main, CADODatabase* member, const DepositInput& given)
{
    // The receipt's read and number wait no longer than the deposit itself may.
    const tablor::BusyBoundScope bound;
    DepositInput input = given;
    if (!lobbix::AllInField({input.cash, input.voucher, input.storedValue, input.creditCard}))
        return Outcome(DepositOutcome::InvalidAmount);
    // Stored value needs a member to come from.
    if (input.memberNo.isEmpty() && money::IsPositive(input.storedValue))
        return Outcome(DepositOutcome::MemberMissing);

    // The stored-value part comes from stored and virtual value; what the
    // guest paid (vouchers aside) earns points.
    const double card = Cents(input.storedValue);
    lobbix::MoneyPostingSteps steps;
    steps.key = input.key;
    steps.memberNo = input.memberNo;
    steps.postedBy = {&input.operatorName, input.account};
    // The bill names the member its stored value came from.
    if (money::IsPositive(input.storedValue))
        steps.billMember = input.memberNo;
    // Stored value earns its points as StoredDepositPoints says; the bill
    // keeps what the deposit earned, so that they go back with it when it is
    // handed back.
    const double points = Cents(input.cash + input.creditCard + lobbix::StoredDepositPoints(input.storedValue));
    steps.movement = {QString(), -card, points, -card};
    steps.card = {input.icCard, input.memberCardCode, true, true};
    steps.stands = DepositThatStands(input);
    steps.check = [&](const CheckoutMember*) {
        if (!lobbix::BillIsIn(main, input.billNo))
            lobbix::Refuse(DepositOutcome::NotOpen);
        const lobbix::PaidBefore held = lobbix::ReadPaidBefore(main, input.billNo);
        if (lobbix::StoredValueOfAnotherMember(held, input.storedValue, input.memberNo))
            lobbix::Refuse(DepositOutcome::StoredValueOfAnotherMember, held.member);
    };
    steps.writeMemberRows = [&](CADODatabase& db, const CheckoutMember& row, const lobbix::MemberAfter& after,
                                PostingRows& rows) {
        if (card > 0)
            WriteMemberMovement(db, row, QStringLiteral("消费"), card, after.remain,
                                {input.now, input.account, input.operatorName, input.venueName}, rows);
    };
    steps.writeMain = [&](CADODatabase& db) { WriteBill(db, input, points); };
    const lobbix::MoneyPostingResult posted = lobbix::PostMemberMoney(main, member, steps);
    DepositResult result = Outcome(lobbix::OutcomeOf(posted, kOutcomes), posted.message);
    result.press = lobbix::EndOf(posted);
    result.pending = posted.memberSidePending;
    result.memberName = posted.member.name;
    result.memberPoints = posted.member.points;
    result.memberRemain = posted.member.remain;
    result.operatorName = input.operatorName;
    if (posted.end == lobbix::MoneyEnd::AlreadyPosted) {
        // Taken by an earlier press of the key whose answer was lost: told
        // as it stands, and its receipt is not printed now.
        result.message.clear();
        result.receiptFailure = posted.message + QLatin1Char('\n')
                                + lobbix::EarlierPressNotPrintedText(QStringLiteral("凭证"), steps.stands);
        return result;
    }
    if (result.outcome == DepositOutcome::Taken)
        TakeReceipt(main, input, result);
    return result;
}

QStringList DepositReceiptLines(const DepositReceipt& receipt)
{
    const QString rule(31, QLatin1Char('-'));
    QStringList lines{QStringLiteral("前台押金收取凭证"), QStringLiteral("账单号:") + receipt.billNo,
                      QStringLiteral("台号:") + receipt.numbers, rule,
                      QStringLiteral("合计:") + money::Format(money::FromCents(
                          money::ToCents(receipt.cash) + money::ToCents(receipt.voucher)
                          + money::ToCents(receipt.storedValue) + money::ToCents(receipt.creditCard)))};
    const std::pair<const char*, double> parts[] = {{"现金:", receipt.cash},
                                                    {"代金券:", receipt.voucher},
                                                    {"会员卡:", receipt.storedValue},
                                                    {"银行卡:", receipt.creditCard}};
    for (const auto& [caption, amount] : parts)
        if (!money::IsZero(amount))
            lines << QString::fromUtf8(caption) + money::Format(amount);
    if (receipt.hasMember) {
        lines << rule << QStringLiteral("持卡人:") + receipt.memberName
              << QStringLiteral("积分:%1   储值金额:%2")
                     .arg(money::Format(receipt.memberPoints), money::Format(receipt.memberRemain));
    }
    lines << rule << QStringLiteral("请当面核对金额") << QStringLiteral("客人签署 GUEST'S SIGNATURE：") << rule
          << QStringLiteral("收银员：") + receipt.cashier << QStringLiteral("打印次数：%1").arg(receipt.printNumber);
    if (!receipt.remark.isEmpty())
        lines << receipt.remark;
    lines << QStringLiteral("开单时间:") + receipt.openTime
          << QStringLiteral("打印时间:") + platform::FormatDateTime(receipt.printTime);
    return lines;
}

} // namespace checkout
