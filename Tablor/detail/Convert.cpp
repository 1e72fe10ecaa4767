#include <Tablor/detail/Convert.h>

#include <Tablor/ExactValue.h>

#include <platform/DateTime.h>

#include <cfenv>
#include <cmath>
#include <limits>

namespace tablor {

namespace {

bool IsNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

// `out` is written even when the text is refused, so callers must go by the return value.
// Surrounding spaces are allowed; infinities and NaN are not.
bool ParseNumber(const QString& text, double& out)
{
    bool ok = false;
    out = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(out);
}

} // namespace

bool ToDouble(const QVariant& value, double& out)
{
    if (AsExactValue(value))
        return ToDouble(PlainValue(value), out);
    if (IsNumber(value)) {
        out = value.typeId() == QMetaType::Bool ? (value.toBool() ? 1.0 : 0.0) : value.toDouble();
        return true;
    }
    switch (value.typeId()) {
    case QMetaType::QString: return ParseNumber(value.toString(), out);
    case QMetaType::QDateTime:
        out = platform::ToOleDate(value.toDateTime());
        return true;
    default: return false;
    }
}

bool ToInt(const QVariant& value, int& out)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
        out = value.toInt();
        return true;
    case QMetaType::LongLong:
    case QMetaType::Long:
    // Types that can be wider than int are checked as whole numbers, without a detour through
    // double.
    case QMetaType::UInt: {
        const qlonglong number = value.toLongLong();
        if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
            return false;
        out = static_cast<int>(number);
        return true;
    }
    case QMetaType::Bool:
        out = value.toBool() ? 1 : 0;
        return true;
    default: break;
    }
    // Everything else, texts and dates included, goes through double. With the default rounding
    // mode 2.5 gives 2 and 3.5 gives 4.
    double number = 0.0;
    if (!ToDouble(value, number))
        return false;
    // Automation rounds halves to even.
    const double rounded = std::nearbyint(number);
    // The check follows the rounding: 2147483647.4 rounds down and fits, while 2147483647.5 rounds
    // to 2147483648 and is refused.
    if (rounded < std::numeric_limits<int>::min() || rounded > std::numeric_limits<int>::max())
        return false;
    out = static_cast<int>(rounded);
    return true;
}

bool ToText(const QVariant& value, QString& out)
{
    // An outside server's exact value reads as the number or date-time it is.
    if (AsExactValue(value))
        return ToText(PlainValue(value), out);
    switch (value.typeId()) {
    case QMetaType::QString: out = value.toString(); return true;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        // Whole numbers below 1e15 are written without point or exponent, so 3.0 reads "3". Others
        // get 15 significant digits, which turns 0.1 + 0.2 into "0.3"; 1e15 itself reads "1e+15".
        if (std::fabs(number) < 1e15 && number == std::trunc(number))
            out = QString::number(static_cast<qlonglong>(number));
        else
            out = QString::number(number, 'g', 15);
        return true;
    }
    case QMetaType::QDateTime: out = platform::FormatDateTime(value.toDateTime()); return true;
    case QMetaType::Bool: out = value.toBool() ? QStringLiteral("True") : QStringLiteral("False"); return true;
    case QMetaType::QByteArray: return false;
    default:
        if (IsNumber(value)) {
            out = QString::number(value.toLongLong());
            return true;
        }
        // A type without a case of its own counts as converted even if its text comes out empty.
        out = value.toString();
        return true;
    }
}

bool ToBool(const QVariant& value, bool& out)
{
    if (AsExactValue(value))
        return ToBool(PlainValue(value), out);
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
            out = true;
            return true;
        }
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
            out = false;
            return true;
        }
    }
    double number = 0.0;
    if (value.typeId() == QMetaType::QDateTime || !ToDouble(value, number))
        return false;
    out = number != 0.0;
    return true;
}

bool ToDate(const QVariant& value, QDateTime& out)
{
    if (AsExactValue(value))
        return ToDate(PlainValue(value), out);
    switch (value.typeId()) {
    case QMetaType::QDateTime: out = value.toDateTime(); return out.isValid();
    case QMetaType::QDate: out = value.toDate().startOfDay(); return out.isValid();
    // A text is read as a date only; one that does not parse is not tried as a day number.
    case QMetaType::QString: out = platform::ParseDateTime(value.toString()); return out.isValid();
    default: break;
    }
    double number = 0.0;
    if (value.typeId() == QMetaType::Bool || !ToDouble(value, number))
        return false;
    out = platform::FromOleDate(number);
    return out.isValid();
}

bool SameValue(const QVariant& a, const QVariant& b)
{
    const bool aNull = a.isNull() || !a.isValid();
    const bool bNull = b.isNull() || !b.isValid();
    // Two nulls are the same value, and a null differs from everything else, an empty text
    // included.
    if (aNull || bNull)
        return aNull == bNull;
    const ExactValue* exactA = AsExactValue(a);
    const ExactValue* exactB = AsExactValue(b);
    // Compared before PlainValue is applied, so that the nanoseconds take part.
    if (exactA && exactB && exactA->kind == ExactValue::Kind::DateTime && exactB->kind == ExactValue::Kind::DateTime)
        return exactA->Moment() == exactB->Moment() && exactA->Nanoseconds() == exactB->Nanoseconds();
    if (exactA || exactB)
        return SameValue(PlainValue(a), PlainValue(b));
    if (a.typeId() == QMetaType::QDateTime || b.typeId() == QMetaType::QDateTime) {
        QDateTime left, right;
        return ToDate(a, left) && ToDate(b, right) && left == right;
    }
    // Numeric types mix freely here: 1, 1.0 and true are all the same.
    if (IsNumber(a) && IsNumber(b))
        return a.toDouble() == b.toDouble();
    if (a.typeId() == QMetaType::QByteArray || b.typeId() == QMetaType::QByteArray)
        return a.typeId() == b.typeId() && a.toByteArray() == b.toByteArray();
    if (a.typeId() == b.typeId())
        return a == b;
    // Mixed types left over compare by their text, so the number 5 matches "5" but not "5.0".
    QString left, right;
    return ToText(a, left) && ToText(b, right) && left == right;
}

// Only the sign of the result has meaning, as the text comparison may return values other than -1
// and 1. Nulls sort before everything else.
int CompareValues(const QVariant& a, const QVariant& b)
{
    const bool aNull = a.isNull() || !a.isValid();
    const bool bNull = b.isNull() || !b.isValid();
    if (aNull || bNull)
        return aNull == bNull ? 0 : (aNull ? -1 : 1);
    if (AsExactValue(a) || AsExactValue(b))
        return CompareValues(PlainValue(a), PlainValue(b));
    if (a.typeId() == QMetaType::QDateTime || b.typeId() == QMetaType::QDateTime) {
        QDateTime left, right;
        // A side that is no date does not end the comparison; it falls through to the rules below.
        if (ToDate(a, left) && ToDate(b, right))
            return left < right ? -1 : (right < left ? 1 : 0);
    }
    double left = 0.0, right = 0.0;
    // One real number is enough to compare by value: 9 sorts before "10", and 5 equals "5.0". Two
    // texts skip this, so "10" sorts before "9".
    if ((IsNumber(a) || IsNumber(b)) && ToDouble(a, left) && ToDouble(b, right))
        return left < right ? -1 : (right < left ? 1 : 0);
    QString leftText, rightText;
    ToText(a, leftText);
    ToText(b, rightText);
    // Case is ignored, so "abc" and "ABC" compare as 0 here although SameValue tells them apart.
    return leftText.compare(rightText, Qt::CaseInsensitive);
}

} // namespace tablor
