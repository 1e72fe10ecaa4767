/*
 * Decides whether a payment is acceptable, splits its refund between stored value and the drawer,
 * and words the results for cashier, receipt and log. Amounts are turned into whole cents before
 * they are compared or subtracted, so binary fractions cannot tip a limit. CheckPayment comes
 * first: the refund functions assume an accepted payment and do not check it again. RefundOf makes
 * the split, and DrawerCash builds on its cash part.
 */
#include "PaymentCheck.h"

#include <platform/Money.h>

#include <algorithm>

namespace lobbix {

namespace {

// What leaves the drawer for this bill, net of the cash taken now.
qint64 HandedBackCents(const SettlementPayment& payment)
{
    // Below 0 when the guest pays in on balance: cash 100 with change 30 gives -70.00. Cash of -50
    // without change gives 50.00 handed back.
    return money::ToCents(payment.change) - money::ToCents(payment.cash);
}

} // namespace

PaymentCheck CheckPayment(const SettlementPayment& payment)
{
    using money::ToCents;
    // A bill below 0 counts as 0 here, so it admits no money that is not cash. With 80 owed, a
    // voucher of 100 is refused even without change.
    if (ToCents(payment.nonCash) > std::max<qint64>(0, ToCents(payment.owed)))
        return PaymentCheck::NonCashAboveOwed;
    if (HandedBackCents(payment) > std::max<qint64>(0, ToCents(payment.paidBefore)))
        return PaymentCheck::RefundAbovePaid;
    return PaymentCheck::Accepted;
}

PaymentRefund RefundOf(const SettlementPayment& payment)
{
    using money::ToCents;
    // Cash taken on balance counts as nothing handed back, which also keeps the refund from going
    // below 0 when the bill is not yet covered.
    const qint64 handedBack = std::max<qint64>(0, HandedBackCents(payment));
    const qint64 paidBefore = std::max<qint64>(0, ToCents(payment.paidBefore));
    // Paid in beyond the bill before anything is handed back; cash taken now
    // is not counted, so it never turns into stored value.
    const qint64 overpaid = paidBefore + ToCents(payment.nonCash) - ToCents(payment.owed);
    // Example: owed 100, paid before 300 of which 200 stored, change 200. Both figures are 200, so
    // the refund is 200.
    const qint64 refund = std::max(handedBack, overpaid);
    const qint64 stored = std::clamp<qint64>(ToCents(payment.storedBefore), 0, paidBefore);
    // Cash, cards and pre-authorisation paid before are given back first.
    const qint64 toStored = std::clamp<qint64>(refund - (paidBefore - stored), 0, stored);
    // The cash is capped by what was really handed back: the example gives 100, but with change 0
    // it gives 0 while 100 still goes to stored value.
    return {money::FromCents(toStored), money::FromCents(std::min(handedBack, refund - toStored))};
}

double PaidBeforeHandedBack(const SettlementPayment& payment)
{
    using money::ToCents;
    const qint64 paidBefore = std::max<qint64>(0, ToCents(payment.paidBefore));
    const qint64 overpaid = paidBefore + ToCents(payment.nonCash) - ToCents(payment.owed);
    // The upper limit matters for a bill below 0: owed -10 with 50 paid before makes 60 overpaid,
    // cut to 50.
    return money::FromCents(std::clamp<qint64>(std::max(HandedBackCents(payment), overpaid), 0, paidBefore));
}

double DrawerCash(const SettlementPayment& payment)
{
    using money::ToCents;
    // Stops at 0 because money handed back is already in the refund's cash and would otherwise be
    // subtracted twice. Change 200 in the example above RefundOf's split gives 0 - 100 = -100.
    const qint64 taken = std::max<qint64>(0, ToCents(payment.cash) - ToCents(payment.change));
    return money::FromCents(taken - ToCents(RefundOf(payment).inCash));
}

QString PaymentRefusalText(PaymentCheck check)
{
    switch (check) {
    case PaymentCheck::Accepted: return QString();
    case PaymentCheck::NonCashAboveOwed:
        return QStringLiteral("折让、代金券、储值卡和信用卡支付超过应付金额，不能找零");
    case PaymentCheck::RefundAbovePaid: return QStringLiteral("退还的现金超过已交金额，不能结账");
    }
    return QString();
}

QString StoredValueRefundText(double amount, const QString& memberNo, double cash, double kept)
{
    // Tested first, so a kept deposit or cash alone yields no text here.
    if (!money::IsPositive(amount))
        return QString();
    // A kept deposit is named before the plain cash split, with any cash put in front of it.
    if (money::IsPositive(kept))
        return money::IsPositive(cash)
                   ? QStringLiteral("现金退 %1 元，").arg(money::Format(cash)) + KeptDepositText(kept, amount, memberNo)
                   : KeptDepositText(kept, amount, memberNo);
    if (money::IsPositive(cash))
        return CashAndStoredValueBackText(cash, amount, memberNo);
    return QStringLiteral("%1元退回会员%2的储值卡，不退现金").arg(money::Format(amount), memberNo);
}

QString CashAndStoredValueBackText(double cash, double stored, const QString& memberNo)
{
    return QStringLiteral("现金退 %1 元，%2 元退回会员%3的储值卡")
        .arg(money::Format(cash), money::Format(stored), memberNo);
}

QString KeptDepositText(double kept, double stored, const QString& memberNo)
{
    // Filled in before the second part is appended, so that part's own %1 and %2 start afresh.
    const QString text = QStringLiteral("押金 %1 元未退").arg(money::Format(kept));
    if (!money::IsPositive(stored))
        return text;
    return text + QStringLiteral("，%1 元退回会员%2的储值卡").arg(money::Format(stored), memberNo);
}

QString StoredValueCardNeededText(const QString& memberNo)
{
    return QStringLiteral("非法卡，退回储值卡需要会员%1的卡").arg(memberNo);
}

QString StoredValueOfAnotherMemberText(const QString& memberNo)
{
    if (memberNo.isEmpty())
        return QStringLiteral("该账单已有储值卡付款，没有记录是哪位会员的，不能使用其他会员的储值卡");
    return QStringLiteral("该账单已有会员%1的储值卡付款，不能使用其他会员").arg(memberNo);
}

QString StoredValueBackLine(double amount, const QString& memberNo)
{
    return QStringLiteral("退回储值卡:%1 会员%2").arg(money::Format(amount), memberNo);
}

QString StoredValueMemberGoneText(const QString& memberNo, double storedValue)
{
    return QStringLiteral("账单上有会员%1的储值卡付款%2元，该会员已不存在，未用部分将退还现金")
        .arg(memberNo, money::Format(storedValue));
}

QString StoredValueMemberGoneLogLine(const QString& billNo, const QString& memberNo, double amount)
{
    return QStringLiteral("账单%1的储值卡付款会员%2已不存在，%3元退还现金")
        .arg(billNo, memberNo, money::Format(amount));
}

QString StoredValueMemberUnknownText(double storedValue)
{
    return QStringLiteral("账单上有储值卡付款%1元，没有记录是哪位会员的，未用部分将退还现金")
        .arg(money::Format(storedValue));
}

QString StoredValueMemberUnknownLogLine(const QString& billNo, double amount)
{
    return QStringLiteral("账单%1的储值卡付款没有记录是哪位会员的，%2元退还现金").arg(billNo, money::Format(amount));
}

QString StoredValueBackQuestion(const QString& kind, double amount, const QString& memberNo)
{
    // The placeholders follow the sentence, not the parameters: member, amount, then kind.
    return QStringLiteral("该账单有会员%1的储值卡付款%2元，%3后退回该会员的储值卡，是否继续？")
        .arg(memberNo, money::Format(amount), kind);
}

QString PointsShortLogLine(const QString& memberNo, double due, double taken)
{
    return QStringLiteral("会员%1的积分不足，储值卡退款应扣回积分%2，实扣%3")
        .arg(memberNo, money::Format(due), money::Format(taken));
}

} // namespace lobbix
