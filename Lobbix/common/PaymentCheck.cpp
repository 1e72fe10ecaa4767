#include "PaymentCheck.h"

#include <platform/Money.h>

#include <algorithm>

namespace lobbix {

PaymentCheck CheckPayment(const SettlementPayment& payment)
{
    using money::ToCents;
    const qint64 paidBefore = ToCents(payment.paidBefore);
    const qint64 owed = std::max<qint64>(0, ToCents(payment.owed) - paidBefore);
    if (ToCents(payment.nonCash) > owed)
        return PaymentCheck::NonCashAboveOwed;
    // What leaves the drawer for this bill, net of the cash taken now.
    const qint64 handedBack = ToCents(payment.change) - ToCents(payment.cash);
    if (handedBack > std::max<qint64>(0, paidBefore))
        return PaymentCheck::RefundAbovePaid;
    return PaymentCheck::Accepted;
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

} // namespace lobbix
