#pragma once
// Checks a posting makes of the amounts it computed itself (totals, change,
// line amounts), beside the typed ones the amount parser has passed.

#include <platform/AmountParser.h>
#include <platform/Money.h>

#include <cmath>
#include <initializer_list>

namespace lobbix {

// An amount rounded to cents, as a posting writes it.
inline double Cents(double amount)
{
    return money::RoundCents(amount);
}

// Every amount within `field` (finite, inside its range).
inline bool AllInField(std::initializer_list<double> amounts, const money::AmountField& field = money::kPaymentField)
{
    for (const double amount : amounts)
        if (!money::InField(amount, field))
            return false;
    return true;
}

// Finite and no larger either way than the largest amount a field holds.
inline bool WithinAmount(double amount)
{
    return std::isfinite(amount) && std::fabs(amount) <= money::kLargestTypedAmount;
}

// Whether `change` is what was handed over (every payment, what was paid
// before included) less `toSettle`, to the cent, as the checkout dialogs
// compute it.
inline bool ChangeIsHandedLessOwed(double change, std::initializer_list<double> handed, double toSettle)
{
    qint64 cents = 0;
    for (const double amount : handed)
        cents += money::ToCents(amount);
    return money::ToCents(change) == cents - money::ToCents(toSettle);
}

} // namespace lobbix
