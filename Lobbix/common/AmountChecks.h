#pragma once
// Checks a posting makes of the amounts it computed itself (totals, change,
// line amounts), beside the typed ones the amount parser has passed.

#include <platform/AmountParser.h>
#include <platform/Money.h>

#include <cmath>
#include <initializer_list>

namespace lobbix {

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
