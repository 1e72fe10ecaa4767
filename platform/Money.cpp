#include <platform/Money.h>
#include <platform/MoneyWhole.h>

#include <cmath>

namespace money {

namespace {

constexpr qint64 kLargestExactCents = qint64(1) << 53;

} // namespace

qint64 ToCents(double amount)
{
    if (std::isnan(amount))
        return 0;
    const double cents = amount * 100.0;
    if (cents >= double(kLargestExactCents))
        return kLargestExactCents;
    if (cents <= -double(kLargestExactCents))
        return -kLargestExactCents;
    return std::llround(cents);
}

double FromCents(qint64 cents)
{
    return static_cast<double>(cents) / 100.0;
}

double RoundCents(double amount)
{
    // Adding 0.0 turns a rounded -0.0 into 0.0.
    return FromCents(ToCents(amount)) + 0.0;
}

int CompareCents(double a, double b)
{
    const qint64 left = ToCents(a);
    const qint64 right = ToCents(b);
    return left < right ? -1 : (left > right ? 1 : 0);
}

QString Format(double amount)
{
    return QString::asprintf("%.02f", RoundCents(amount));
}

QString FormatWhole(double amount)
{
    // Whole cents first, so 2.4999999 computed for 2.50 still gives 3.
    const qint64 cents = ToCents(amount);
    const qint64 whole = (cents >= 0 ? cents + 50 : cents - 50) / 100;
    return QString::number(whole);
}

} // namespace money
