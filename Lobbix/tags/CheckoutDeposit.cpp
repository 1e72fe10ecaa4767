#include "CheckoutDeposit.h"

#include <tags/CheckoutMember.h>
#include <tags/CheckoutSettlement.h>

#include <common/BillLock.h>
#include <common/Codes.h>
#include <devices/Ic4442Card.h>

#include <tags/MemberMoney.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>

#include <platform/AmountParser.h>
#include <platform/DateTime.h>
#include <platform/Gbk.h>
#include <platform/Money.h>

#include <QUuid>

#include <cmath>

namespace {

// How the shared posting's ends read here.
const lobbix::MoneyOutcomes<DepositOutcome>& Outcomes()
{
    static const lobbix::MoneyOutcomes<DepositOutcome> outcomes{
        DepositOutcome::Taken,         DepositOutcome::Taken,               DepositOutcome::TakenOver,
        DepositOutcome::MemberMissing, DepositOutcome::InsufficientBalance, DepositOutcome::CardReadFailed,
        DepositOutcome::IllegalCard,   DepositOutcome::CardWriteFailed,     DepositOutcome::Failed};
    return outcomes;
}

double Cents(double amount)
{
    return money::RoundCents(amount);
}

using tablor::Execute;

bool ValidPayment(double amount)
{
    return std::isfinite(amount) && amount >= money::kPaymentField.minimum && amount <= money::kPaymentField.maximum;
}

DepositResult Outcome(DepositOutcome outcome, const QString& message = QString())
{
    DepositResult result;
    result.outcome = outcome;
    result.message = message;
    return result;
}

// The bill's side: its header (only while it is open) and the payment record.
void WriteBill(CADODatabase& main, const DepositInput& input)
{
    if (!lobbix::LockOpenBill(main, input.billNo))
        lobbix::Refuse(DepositOutcome::NotOpen);
    const long changed = Execute(
        main,
        QStringLiteral("update tbl_jz_kdjl set ndycs=coalesce(ndycs,0)+1,ffkje=coalesce(ffkje,0)+?,fxj=coalesce(fxj,0)+?,"
                       "fdjq=coalesce(fdjq,0)+?,fhyk=coalesce(fhyk,0)+?,fyhk=coalesce(fyhk,0)+?,dtjzsj=?,strdlzh=?,"
                       "strbz=? where strkdh=? and nzdzt=?"),
        {Cents(DepositSum(input)), Cents(input.cash), Cents(input.voucher), Cents(input.storedValue),
         Cents(input.creditCard), input.now, input.operatorName, platform::CutGbk(input.remark, kCheckoutRemarkBytes),
         input.billNo, lobbix::Value(lobbix::BillState::Open)});
    if (changed != 1)
        lobbix::Refuse(DepositOutcome::NotOpen);
    CADORecordset rs(&main);
    rs.Open(QStringLiteral("select * from tbl_jz_skjl where nskjlsy=NULL"));
    rs.AddNew();
    rs.SetField(QStringLiteral("nlxbh"), input.venueKind);
    rs.SetField(QStringLiteral("strczlx"), QString::fromUtf16(lobbix::PaymentKind::FrontDesk));
    rs.SetField(QStringLiteral("ffkje"), Cents(DepositSum(input)));
    rs.SetField(QStringLiteral("fxj"), Cents(input.cash));
    rs.SetField(QStringLiteral("fdjq"), Cents(input.voucher));
    rs.SetField(QStringLiteral("fhyk"), Cents(input.storedValue));
    rs.SetField(QStringLiteral("fkh"), input.memberNo);
    rs.SetField(QStringLiteral("fyhk"), Cents(input.creditCard));
    rs.SetField(QStringLiteral("strdjh"), QString());
    rs.SetField(QStringLiteral("dtjzsj"), input.now);
    rs.SetField(QStringLiteral("nzhindex"), input.account);
    rs.SetField(QStringLiteral("strdlzh"), input.operatorName);
    rs.SetField(QStringLiteral("strbz"), QString());
    rs.SetField(QStringLiteral("nxtlbIndex"), input.venueKind);
    rs.Update();
}

bool BillOpen(CADODatabase& main, const QString& billNo)
{
    CADORecordset rs(&main);
    return rs.Open(QStringLiteral("select nzdzt from tbl_jz_kdjl where strkdh=?"), {billNo}) && !rs.IsEOF()
           && rs.FieldInt(0) == lobbix::Value(lobbix::BillState::Open);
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

DepositResult TakeDeposit(CADODatabase& main, CADODatabase* member, const DepositInput& input)
{
    for (double amount : {input.cash, input.voucher, input.storedValue, input.creditCard})
        if (!ValidPayment(amount))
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
    steps.movement = {QString(), -card, Cents(input.cash + input.creditCard + input.storedValue), -card};
    steps.card = {input.icCard, input.memberCardCode, true, true};
    steps.check = [&](const CheckoutMember*) {
        if (!BillOpen(main, input.billNo))
            lobbix::Refuse(DepositOutcome::NotOpen);
    };
    steps.writeMemberRows = [&](CADODatabase& db, const CheckoutMember& row, const lobbix::MemberAfter& after,
                                PostingRows& rows) {
        if (card > 0)
            WriteMemberMovement(db, row, QStringLiteral("消费"), card, after.remain,
                                {input.now, input.account, input.operatorName, input.venueName}, rows);
    };
    steps.writeMain = [&](CADODatabase& db) { WriteBill(db, input); };
    const lobbix::MoneyPostingResult posted = lobbix::PostMemberMoney(main, member, steps);
    DepositResult result = Outcome(lobbix::OutcomeOf(posted, Outcomes()), posted.message);
    result.pending = posted.memberSidePending;
    result.memberName = posted.member.name;
    result.memberPoints = posted.member.points;
    result.memberRemain = posted.member.remain;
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
