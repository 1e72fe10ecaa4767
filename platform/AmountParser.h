#pragma once
// The one reader of every amount, rate and quantity an operator types. A
// text is taken only when it is a plain decimal number ("12", "12.5",
// ".5", "-3" where negatives are allowed) inside the range of its field and
// with no more decimals than the field keeps; anything else (letters,
// "nan", "inf", exponents, thousands separators, an empty text, too many
// decimals, a value out of range) is refused with the text to show. A
// refused value is never converted to cents, so no rounding ever sees it.
//
// The ranges below are the suite's fields; a screen picks the one that
// matches the column it fills and what the value moves.

#include <platform/PlatformExport.h>

#include <QString>

#include <cmath>

namespace money {

// What a field accepts.
struct AmountField {
    double minimum = 0.0;
    double maximum = 0.0;
    int decimals = 2; // most digits after the point (trailing zeros not counted)
};

// Whether `value` is a number inside what `field` accepts (decimals aside):
// what a posting checks again of the amounts the parser gave it.
inline bool InField(double value, const AmountField& field)
{
    return std::isfinite(value) && value >= field.minimum && value <= field.maximum;
}

// The largest amount any money field accepts: eight whole digits, far
// below what a double holds to the cent, so sums of many stay exact.
inline constexpr double kLargestTypedAmount = 99999999.99;

// Payments and allowances (cash, vouchers, stored value, bank cards, the
// allowance, deposits, recharges): money that moves one way only, so never
// negative.
inline constexpr AmountField kPaymentField{0.0, kLargestTypedAmount, 2};
// Discount rates and line factors: 1 is the full price, 0.9 is 10 % off,
// 0 free; a rate below 0 would pay the guest and one above 1 is no discount.
// Six decimals, as many as a rate shows with.
inline constexpr AmountField kRateField{0.0, 1.0, 6};
// Quantities and counts of items: not negative (returns are their own
// command), two decimals as the bill lines keep them.
inline constexpr AmountField kQuantityField{0.0, 99999.99, 2};

struct ParsedAmount {
    bool ok = false;
    double value = 0.0;   // the number typed, when ok
    QString refusal;      // what to tell the operator, when not ok
};

// Reads `text` (blanks around it ignored) for `field`.
PLATFORM_CORE_EXPORT ParsedAmount ParseAmount(const QString& text, const AmountField& field);

// The refusal a value that was not typed (carried on a line, computed)
// gets from `field`: the parser's refusal of its shortest decimal text,
// empty when it would be taken.
PLATFORM_CORE_EXPORT QString AmountRefusal(double value, const AmountField& field);

// The refusal texts, for tests and screens that word their own.
PLATFORM_CORE_EXPORT QString NotANumberText();
PLATFORM_CORE_EXPORT QString OutOfRangeText(const AmountField& field);
PLATFORM_CORE_EXPORT QString TooManyDecimalsText(const AmountField& field);

} // namespace money
