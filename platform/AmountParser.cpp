#include <platform/AmountParser.h>

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace money {

namespace {

// A bound as the operator reads it: "0", "1", "99999999.99".
QString Bound(double value, int decimals)
{
    QString text = QString::number(value, 'f', decimals);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

} // namespace

QString NotANumberText()
{
    return QStringLiteral("请输入一个数字。");
}

QString OutOfRangeText(const AmountField& field)
{
    return QStringLiteral("请输入一个介于%1和%2之间的数字。")
        .arg(Bound(field.minimum, field.decimals), Bound(field.maximum, field.decimals));
}

QString TooManyDecimalsText(const AmountField& field)
{
    return QStringLiteral("小数位数不能超过%1位。").arg(field.decimals);
}

ParsedAmount ParseAmount(const QString& text, const AmountField& field)
{
    static const QRegularExpression plainDecimal(QStringLiteral(R"(^([+-]?)(\d*)(?:\.(\d*))?$)"));
    ParsedAmount result;
    const QString trimmed = text.trimmed();
    const QRegularExpressionMatch match = plainDecimal.match(trimmed);
    if (!match.hasMatch() || (match.capturedLength(2) == 0 && match.capturedLength(3) == 0)) {
        result.refusal = NotANumberText();
        return result;
    }

    QString fraction = match.captured(3);
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    QString whole = match.captured(2);
    // The leading zeros go in one step: another system's figure may have
    // millions of them.
    qsizetype zeros = 0;
    while (zeros + 1 < whole.size() && whole.at(zeros) == QLatin1Char('0'))
        ++zeros;
    whole.remove(0, zeros);
    // More whole digits than the field's bound has is out of range without
    // converting the text (a 400-digit text would not fit a double).
    const double largest = std::max(std::fabs(field.minimum), std::fabs(field.maximum));
    if (whole.size() > Bound(largest, 0).size() + 1) {
        result.refusal = OutOfRangeText(field);
        return result;
    }

    bool ok = false;
    double value = QString(match.captured(1) + (whole.isEmpty() ? QStringLiteral("0") : whole) + QLatin1Char('.')
                           + (fraction.isEmpty() ? QStringLiteral("0") : fraction))
                       .toDouble(&ok);
    // A number too close to zero for a double ("0." and 323 zeros before
    // its digit) is still a number: it is judged as the smallest one of its
    // sign, whose decimals no field keeps.
    const bool belowOne = whole.isEmpty() || whole == QLatin1String("0");
    if (belowOne && !fraction.isEmpty() && (!ok || value == 0.0)) {
        value = std::numeric_limits<double>::denorm_min();
        if (match.captured(1) == QLatin1String("-"))
            value = -value;
    } else if (!ok || !std::isfinite(value)) {
        result.refusal = NotANumberText();
        return result;
    }
    if (value == 0.0)
        value = 0.0; // "-0" is 0
    if (value < field.minimum || value > field.maximum) {
        result.refusal = OutOfRangeText(field);
        return result;
    }
    if (fraction.size() > field.decimals) {
        result.refusal = TooManyDecimalsText(field);
        return result;
    }
    result.ok = true;
    result.value = value;
    return result;
}

QString AmountRefusal(double value, const AmountField& field)
{
    if (!std::isfinite(value))
        return NotANumberText();
    if (value < field.minimum || value > field.maximum)
        return OutOfRangeText(field);
    // The shortest text that reads back as the same double: 0.1 is "0.1",
    // 99999999.995 keeps its third decimal.
    return ParseAmount(QString::number(value, 'f', QLocale::FloatingPointShortest), field).refusal;
}

} // namespace money
