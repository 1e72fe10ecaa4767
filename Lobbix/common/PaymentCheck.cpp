#include "PaymentCheck.h"

#include <platform/Money.h>

#include <algorithm>

namespace lobbix {

namespace {

// What leaves the drawer for this bill, net of the cash taken now.
qint64 HandedBackCents(const SettlementPayment& payment)
{
    return money::ToCents(payment.change) - money::ToCents(payment.cash);
}

} // namespace

PaymentCheck CheckPayment(const SettlementPayment& payment)
{
    using money::ToCents;
    if (ToCents(payment.nonCash) > std::max<qint64>(0, ToCents(payment.owed)))
        return PaymentCheck::NonCashAboveOwed;
    if (HandedBackCents(payment) > std::max<qint64>(0, ToCents(payment.paidBefore)))
        return PaymentCheck::RefundAbovePaid;
    return PaymentCheck::Accepted;
}

PaymentRefund RefundOf(const SettlementPayment& payment)
{
    using money::ToCents;
    const qint64 refund = std::max<qint64>(0, HandedBackCents(payment));
    const qint64 paidBefore = std::max<qint64>(0, ToCents(payment.paidBefore));
    const qint64 stored = std::clamp<qint64>(ToCents(payment.storedBefore), 0, paidBefore);
    // Cash, cards and pre-authorisation paid before are given back first.
    const qint64 toStored = std::clamp<qint64>(refund - (paidBefore - stored), 0, stored);
    return {money::FromCents(toStored), money::FromCents(refund - toStored)};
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

QString StoredValueRefundText(double amount, const QString& memberNo)
{
    if (!money::IsPositive(amount))
        return QString();
    return QStringLiteral("%1元退回会员%2的储值卡，不退现金").arg(money::Format(amount), memberNo);
}

QString StoredValueOfAnotherMemberText(const QString& memberNo)
{
    return QStringLiteral("该账单已有会员%1的储值卡付款，不能使用其他会员").arg(memberNo);
}

} // namespace lobbix
