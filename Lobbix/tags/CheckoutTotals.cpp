/*
 * Prices bill lines and derives the due and the change. Compute takes each line through
 * EffectiveFactor and LineAmount, sums by kind, lifts one group to the minimum charge and rounds
 * the sum last. GrossTotal and Change stand apart from that path. Nothing is kept between calls.
 */
#include "CheckoutTotals.h"

#include "BillItem.h"

#include <common/Codes.h>

#include <platform/Money.h>

using money::FromCents;
using money::ToCents;

double CheckoutTotals::EffectiveFactor(const CBillItem& line, double discountRate, int gradeAllDiscount)
{
    // At rate 0.8 and own factor 0.9, an exempt line keeps 0.9; the others get 0.72.
    if (line.m_nNoDiscount != 0 && gradeAllDiscount == 0)
        return line.m_fDiscount;
    return discountRate * line.m_fDiscount;
}

double CheckoutTotals::LineAmount(const CBillItem& line, double factor)
{
    return money::RoundCents(line.m_fPrice * line.m_fQuantity * factor);
}

double CheckoutTotals::GrossTotal(const std::vector<const CBillItem*>& lines)
{
    qint64 total = 0;
    for (const CBillItem* line : lines) {
        if (!line)
            continue;
        if (line->m_nKind == BillItemTimeCharge || line->m_nKind == BillItemMinimumGroup
            || line->m_nKind == BillItemOutsideMinimum)
            total += ToCents(line->m_fPrice * line->m_fQuantity);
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
        // Cents are fixed per line before summing, so the subtotals add up exactly.
        const qint64 amount =
            ToCents(LineAmount(*line, EffectiveFactor(*line, input.discountRate, input.gradeAllDiscount)));
        if (line->m_nKind == BillItemTimeCharge)
            timeCharges += amount;
        else if (line->m_nKind == BillItemMinimumGroup)
            minimumGroup += amount;
        else if (line->m_nKind == BillItemOutsideMinimum)
            outside += amount;
    }

    CheckoutTotalsResult result;
    result.roomFee = FromCents(timeCharges);
    const qint64 minimum = ToCents(input.minimumCharge);
    // Tested after discounts: a group of 80 under a minimum of 100 gives an adjustment of 20. With
    // no such lines the whole minimum is owed.
    if (minimum > 0 && minimumGroup < minimum) {
        result.minimumApplies = true;
        result.minAdjust = FromCents(minimum - minimumGroup);
        minimumGroup = minimum;
    }
    // Only the final sum is rounded, so roomFee keeps its cents.
    result.toSettle = ApplyRounding(FromCents(timeCharges + minimumGroup + outside), input.roundingMode);
    return result;
}

double CheckoutTotals::ApplyRounding(double amount, int mode)
{
    const qint64 cents = ToCents(amount);
    if (mode == Value(lobbix::RoundingMode::Keep))
        return FromCents(cents);
    const qint64 whole = cents / 100;           // toward zero
    // For -1.60, whole is -1 and fraction -60, so both rounding-up branches below return -1.
    const qint64 fraction = cents - whole * 100; // never positive for a negative amount
    if (mode == Value(lobbix::RoundingMode::Truncate))
        return static_cast<double>(whole);
    if (mode == Value(lobbix::RoundingMode::HalfUp))
        return static_cast<double>(fraction >= 50 ? whole + 1 : whole);
    // 12.01 becomes 13; 12.00 stays 12.
    return static_cast<double>(fraction > 0 ? whole + 1 : whole);
}

double CheckoutTotals::Change(const CheckoutPayments& payments, double toSettle)
{
    const qint64 handed = ToCents(payments.allowance) + ToCents(payments.cash) + ToCents(payments.voucher)
                          + ToCents(payments.storedValue) + ToCents(payments.creditCard) + ToCents(payments.paid);
    // Handing over 100 against a due of 88.50 gives 11.50.
    return FromCents(handed - ToCents(toSettle));
}
