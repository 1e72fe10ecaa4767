#include "CheckoutTotals.h"

#include "BillItem.h"

#include <cmath>

namespace {

// Amounts are summed in whole cents, so totals and comparisons are exact.
qint64 Cents(double amount)
{
    return std::llround(amount * 100.0);
}

double FromCents(qint64 cents)
{
    return static_cast<double>(cents) / 100.0;
}

} // namespace

double CheckoutTotals::RoundCents(double amount)
{
    return FromCents(Cents(amount));
}

double CheckoutTotals::EffectiveFactor(const CBillItem& line, double discountRate, int gradeAllDiscount)
{
    if (line.m_nNoDiscount != 0 && gradeAllDiscount == 0)
        return line.m_fDiscount;
    return discountRate * line.m_fDiscount;
}

double CheckoutTotals::LineAmount(const CBillItem& line, double factor)
{
    return RoundCents(line.m_fPrice * line.m_fQuantity * factor);
}

double CheckoutTotals::GrossTotal(const std::vector<const CBillItem*>& lines)
{
    qint64 total = 0;
    for (const CBillItem* line : lines) {
        if (!line)
            continue;
        if (line->m_nKind == BillItemTimeCharge || line->m_nKind == BillItemMinimumGroup
            || line->m_nKind == BillItemOutsideMinimum)
            total += Cents(line->m_fPrice * line->m_fQuantity);
    }
    return FromCents(total);
}

CheckoutTotalsResult CheckoutTotals::Compute(const std::vector<const CBillItem*>& lines,
                                             const CheckoutTotalsInput& input)
{
    qint64 timeCharges = 0;
    qint64 minimumGroup = 0;
    qint64 outside = 0;
    for (const CBillItem* line : lines) {
        if (!line)
            continue;
        const qint64 amount =
            Cents(LineAmount(*line, EffectiveFactor(*line, input.discountRate, input.gradeAllDiscount)));
        if (line->m_nKind == BillItemTimeCharge)
            timeCharges += amount;
        else if (line->m_nKind == BillItemMinimumGroup)
            minimumGroup += amount;
        else if (line->m_nKind == BillItemOutsideMinimum)
            outside += amount;
    }

    CheckoutTotalsResult result;
    result.roomFee = FromCents(timeCharges);
    const qint64 minimum = Cents(input.minimumCharge);
    if (minimum > 0 && minimumGroup < minimum) {
        result.minimumApplies = true;
        result.minAdjust = FromCents(minimum - minimumGroup);
        minimumGroup = minimum;
    }
    result.toSettle = ApplyRounding(FromCents(timeCharges + minimumGroup + outside), input.roundingMode);
    return result;
}

double CheckoutTotals::ApplyRounding(double amount, int mode)
{
    const qint64 cents = Cents(amount);
    if (mode == 0)
        return FromCents(cents);
    const qint64 whole = cents / 100;           // toward zero
    const qint64 fraction = cents - whole * 100; // never positive for a negative amount
    if (mode == 1)
        return static_cast<double>(whole);
    if (mode == 2)
        return static_cast<double>(fraction >= 50 ? whole + 1 : whole);
    return static_cast<double>(fraction > 0 ? whole + 1 : whole);
}

double CheckoutTotals::Change(const CheckoutPayments& payments, double toSettle)
{
    const qint64 handed = Cents(payments.allowance) + Cents(payments.cash) + Cents(payments.voucher)
                          + Cents(payments.storedValue) + Cents(payments.creditCard) + Cents(payments.paid);
    return FromCents(handed - Cents(toSettle));
}
