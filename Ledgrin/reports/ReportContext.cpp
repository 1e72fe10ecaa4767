#include <reports/ReportContext.h>

#include <platform/TimeOfDay.h>

#include <QRegularExpression>

#include <cmath>

namespace reports {

QTime ShiftStartTime(const QString& shiftStart)
{
    // Deliberately unlike the suite, which took hour, minute and second from
    // fixed places and so read "9:30:00" as 09:00:00: the text means half
    // past nine, and every form a stored time is written in is read as such.
    const QTime time = platform::ParseTimeOfDay(shiftStart);
    return time.isValid() ? time : QTime(9, 0, 0);
}

Period BusinessDay(const QDateTime& now, const QString& shiftStart)
{
    const QDateTime boundary(now.date(), ShiftStartTime(shiftStart));
    if (now < boundary)
        return {boundary.addDays(-1), boundary};
    return {boundary, boundary.addDays(1)};
}

Period PreviousBusinessDay(const QDateTime& now, const QString& shiftStart)
{
    const Period day = BusinessDay(now, shiftStart);
    return {day.begin.addDays(-1), day.end.addDays(-1)};
}

float LeadingFloat(const QString& text)
{
    // Read without the process locale, and without "nan" or "inf", which
    // would make no bar.
    static const QRegularExpression number(
        QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?"));
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch())
        return 0.0f;
    const float value = static_cast<float>(match.captured(0).trimmed().toDouble());
    return std::isfinite(value) ? value : 0.0f;
}

} // namespace reports
