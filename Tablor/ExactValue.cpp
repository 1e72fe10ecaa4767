/*
 * Turns the exact text of a column value into the number or date-time that readers work with. The
 * text stays the only source: each conversion parses it anew and reports a failure as NaN or an
 * invalid date-time, without throwing. PlainValue picks the conversion by the value's kind.
 */
#include <Tablor/ExactValue.h>

#include <cmath>
#include <limits>

namespace tablor {

namespace {

// Other code sees the value through QVariant's own conversions too: its
// text where a backend binds a value as text, its number where one asks
// for a double.
[[maybe_unused]] const bool g_converters = [] {
    QMetaType::registerConverter<ExactValue, QString>([](const ExactValue& value) { return value.text; });
    QMetaType::registerConverter<ExactValue, double>([](const ExactValue& value) { return value.Number(); });
    return true;
}();

} // namespace

double ExactValue::Number() const
{
    if (kind == Kind::DateTime)
        return std::numeric_limits<double>::quiet_NaN();
    bool ok = false;
    const double number = text.trimmed().toDouble(&ok);
    return ok ? number : std::numeric_limits<double>::quiet_NaN();
}

QDateTime ExactValue::Moment() const
{
    if (kind != Kind::DateTime || text.size() < 19)
        return QDateTime();
    const QDateTime whole = QDateTime::fromString(text.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!whole.isValid())
        return QDateTime();
    // The whole-number division cuts off instead of rounding, so ".9999999" gives 999 ms and never
    // moves into the next second.
    return whole.addMSecs(Nanoseconds() / 1000000u);
}

quint32 ExactValue::Nanoseconds() const
{
    if (kind != Kind::DateTime || text.size() < 21 || text[19] != QLatin1Char('.'))
        return 0;
    quint32 nanoseconds = 0;
    // Nine rounds always run, and missing digits count as zero: ".5" gives 500000000. The largest
    // result, 999999999, fits in 32 bits.
    for (int digit = 0; digit < 9; ++digit) {
        const qsizetype at = 20 + digit;
        const int value = at < text.size() && text[at].isDigit() ? text[at].digitValue() : 0;
        nanoseconds = nanoseconds * 10 + quint32(value);
    }
    return nanoseconds;
}

const ExactValue* AsExactValue(const QVariant& value)
{
    if (value.metaType() != QMetaType::fromType<ExactValue>())
        return nullptr;
    // The pointer leads into the variant's own data, so it must not be used after that variant is
    // changed or destroyed.
    return static_cast<const ExactValue*>(value.constData());
}

QVariant PlainValue(const QVariant& value)
{
    const ExactValue* exact = AsExactValue(value);
    if (!exact)
        return value;
    if (exact->kind == ExactValue::Kind::DateTime)
        return QVariant(exact->Moment());
    return QVariant(exact->Number());
}

} // namespace tablor
