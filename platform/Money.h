#pragma once
// Amounts of money as the suite keeps them: doubles in memory and in the
// database, rounded to whole cents whenever they are stored, compared or
// totalled, and shown with "%.02f". Every piece of code that rounds,
// compares or shows an amount goes through here, so there is one rounding
// rule (half away from zero) and one display form.
//
// Sums are made in whole cents (qint64), so a total of many lines is exact.
// Cent conversion is defined for every double: values beyond
// kLargestExactAmount (and NaN) never come from the amount parser, and are
// clamped (NaN counts as 0) rather than left to undefined behaviour.

#include <cmath>
#include <platform/PlatformExport.h>

#include <QString>
#include <QtGlobal>

namespace money {

// The largest amount whose cents a double holds exactly (2^53 cents).
inline constexpr double kLargestExactAmount = 90071992547409.91;

// Whether a computed amount is a number that cents hold exactly.
inline bool IsFiniteAmount(double amount)
{
    return std::isfinite(amount) && std::fabs(amount) <= kLargestExactAmount;
}

// Whole cents of an amount, half a cent away from zero. Values beyond
// +/-kLargestExactAmount give the limit; NaN gives 0.
PLATFORM_CORE_EXPORT qint64 ToCents(double amount);
// An amount of whole cents.
PLATFORM_CORE_EXPORT double FromCents(qint64 cents);
// The amount rounded to whole cents (never -0.00).
PLATFORM_CORE_EXPORT double RoundCents(double amount);

// -1, 0 or 1 as a is below, equal to or above b, compared in whole cents.
PLATFORM_CORE_EXPORT int CompareCents(double a, double b);
// True when both round to the same cents.
inline bool SameCents(double a, double b) { return CompareCents(a, b) == 0; }
// True when the amount is below 0 once rounded to cents (-0.004 is not).
inline bool IsNegative(double amount) { return ToCents(amount) < 0; }
// True when the amount is above 0 once rounded to cents.
inline bool IsPositive(double amount) { return ToCents(amount) > 0; }
// True when the amount rounds to 0.00.
inline bool IsZero(double amount) { return ToCents(amount) == 0; }

// The amount as the suite shows and prints it: "%.02f" of the amount
// rounded to cents ("12.50", "-3.00", "0.00" also for -0.001).
PLATFORM_CORE_EXPORT QString Format(double amount);

} // namespace money
