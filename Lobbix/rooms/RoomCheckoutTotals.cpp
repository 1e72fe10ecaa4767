/*
 * Values bill lines and payments by turning each amount into whole cents, adding the integers and
 * converting back to a double at the end. Compute feeds on LineValue, while the two Balance
 * overloads share one formula and differ in the money they count as handed over, PaidNow or
 * NetPaidNow. Nothing is stored between calls.
 */
#include "RoomCheckoutTotals.h"

#include <tags/BillItem.h>
#include <tags/CheckoutTotals.h>

#include <platform/Money.h>

#include <algorithm>

using money::FromCents;
using money::ToCents;

double RoomCheckoutTotals::LineValue(const CBillItem& line)
{
    // Rounding happens per line, before any adding. Two lines of 1.11 x 1 x 0.6 count 0.67 each,
    // 1.34 together, where rounding their sum would give 1.33.
    return money::RoundCents(line.m_fPrice * line.m_fQuantity * line.m_fDiscount);
}

RoomCheckoutAmounts RoomCheckoutTotals::Compute(const std::vector<const CBillItem*>& lines, int roundingMode)
{
    qint64 roomCharges = 0;
    qint64 consumption = 0;
    for (const CBillItem* line : lines) {
        if (!line)
            continue;
        if (line->m_nKind == BillItemTimeCharge)
            roomCharges += ToCents(LineValue(*line));
        else if (line->m_nKind == BillItemMinimumGroup || line->m_nKind == BillItemOutsideMinimum)
            consumption += ToCents(LineValue(*line));
    }
    RoomCheckoutAmounts amounts;
    amounts.roomCharge = FromCents(roomCharges);
    amounts.consumption = FromCents(consumption);
    // The mode touches the total alone, so the total can differ from roomCharge plus consumption.
    amounts.total = CheckoutTotals::ApplyRounding(FromCents(roomCharges + consumption), roundingMode);
    return amounts;
}

double RoomCheckoutTotals::Balance(double total, const RoomCheckoutPayments& payments)
{
    return FromCents(ToCents(total) - ToCents(payments.paidBefore) - ToCents(payments.allowance)
                     - ToCents(PaidNow(payments)));
}

double RoomCheckoutTotals::PaidNow(const RoomCheckoutPayments& payments)
{
    return FromCents(ToCents(payments.cash) + ToCents(payments.card) + ToCents(payments.preAuth)
                     + ToCents(payments.member));
}

double RoomCheckoutTotals::NetPaidNow(const RoomCheckoutPayments& payments, const lobbix::PaymentRefund& refund)
{
    // Cash below 0 counts as 0 because refund.inCash already carries the money going out. Cash -30
    // with inCash 30 nets -30, not -60.
    const qint64 cashTaken = std::max<qint64>(0, ToCents(payments.cash));
    return FromCents(cashTaken - ToCents(refund.inCash) + ToCents(payments.card) + ToCents(payments.preAuth)
                     + ToCents(payments.member) - ToCents(refund.toStoredValue));
}

double RoomCheckoutTotals::Balance(double total, const RoomCheckoutPayments& payments,
                                   const lobbix::PaymentRefund& refund)
{
    return FromCents(ToCents(total) - ToCents(payments.paidBefore) - ToCents(payments.allowance)
                     - ToCents(NetPaidNow(payments, refund)));
}
