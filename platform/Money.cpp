#include <platform/Money.h>
#include <platform/MoneyWhole.h>

#include <cmath>

namespace money {

namespace {

constexpr qint64 kLargestExactCents = qint64(1) << 53;

// Below this many cents an amount of whole cents, as a double, lies so
// close to its decimal value (within a thousandth of a cent) that "%.02f"
// prints exactly its cents' digits; beyond it printf decides.
constexpr qint64 kDigitsExactCents = qint64(1000000000000000); // 10^15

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
    // Lists show thousands of amounts: the digits of the cents are written
    // straight into the text, without a format string to parse.
    const qint64 cents = ToCents(amount);
    if (cents == 0)
        return QStringLiteral("0.00"); // the most common amount of all, shared
    if (cents >= kDigitsExactCents || cents <= -kDigitsExactCents)
        return QString::asprintf("%.02f", RoundCents(amount));
    char16_t text[24];
    char16_t* const end = text + sizeof text / sizeof text[0];
    char16_t* first = end;
    quint64 rest = static_cast<quint64>(cents < 0 ? -cents : cents);
    *--first = char16_t(u'0' + rest % 10);
    rest /= 10;
    *--first = char16_t(u'0' + rest % 10);
    rest /= 10;
    *--first = u'.';
    do {
        *--first = char16_t(u'0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (cents < 0)
        *--first = u'-';
    return QString(reinterpret_cast<const QChar*>(first), end - first);
}

QString FormatWhole(double amount)
{
    // Whole cents first, so 2.4999999 computed for 2.50 still gives 3.
    const qint64 cents = ToCents(amount);
    const qint64 whole = (cents >= 0 ? cents + 50 : cents - 50) / 100;
    return QString::number(whole);
}

} // namespace money
