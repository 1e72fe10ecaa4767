/*
 * Converts moments to and from stored texts and automation day numbers, to the second. The common
 * text forms take hand-written paths, with Qt's formatter or a regular expression behind them for
 * the rest. Failure shows in the result and not as an exception: an invalid moment gives an empty
 * text or the number 0, and an unreadable text gives an invalid moment.
 */
#include <platform/DateTime.h>

#include <QRegularExpression>

#include <cmath>
#include <ctime>

namespace platform {

namespace {

const QDateTime kOleEpoch(QDate(1899, 12, 30), QTime(0, 0, 0));

// Indexed by dayOfWeek() - 1, as Qt counts Monday as 1.
const char* const kDayNames[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
const char* const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

QString Number(int value, int width, bool padded)
{
    return padded ? QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0')) : QString::number(value);
}

} // namespace

QString FormatDateTime(const QDateTime& moment)
{
    if (!moment.isValid())
        return {};
    // Lists show a moment in every row: the digits go straight into the
    // text, without a format to parse (years outside 1 to 9999 take Qt's).
    const QDate date = moment.date();
    const QTime time = moment.time();
    if (date.year() < 1 || date.year() > 9999)
        return moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    char16_t text[19];
    // Fills the field from its right end, so leading zeros come by themselves: value 7 with width
    // 2 puts '7', then '0'. The value must fit the width.
    const auto put = [&text](int at, int value, int width) {
        for (int i = at + width - 1; i >= at; --i, value /= 10)
            text[i] = char16_t(u'0' + value % 10);
    };
    put(0, date.year(), 4);
    text[4] = u'-';
    put(5, date.month(), 2);
    text[7] = u'-';
    put(8, date.day(), 2);
    text[10] = u' ';
    put(11, time.hour(), 2);
    text[13] = u':';
    put(14, time.minute(), 2);
    text[16] = u':';
    put(17, time.second(), 2);
    // The buffer has no terminator, so the length is passed.
    return QString(reinterpret_cast<const QChar*>(text), 19);
}

QString FormatDate(const QDateTime& moment)
{
    return moment.isValid() ? moment.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

QString FormatStrftime(const QDateTime& moment, const QString& format)
{
    if (!moment.isValid())
        return {};
    const QDate date = moment.date();
    const QTime time = moment.time();
    QString out;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        // A '%' at the very end has no specifier after it and is copied as it stands.
        if (c != QLatin1Char('%') || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        QChar spec = format[++i];
        bool padded = true;
        // In March "%m" gives "03" and "%#m" gives "3".
        if (spec == QLatin1Char('#') && i + 1 < format.size()) {
            padded = false;
            spec = format[++i];
        }
        switch (spec.unicode()) {
        case 'Y': out += QString::number(date.year()); break;
        case 'y': out += Number(date.year() % 100, 2, padded); break;
        case 'm': out += Number(date.month(), 2, padded); break;
        case 'd': out += Number(date.day(), 2, padded); break;
        case 'H': out += Number(time.hour(), 2, padded); break;
        // Hours 0 and 12 both show as 12, and hour 13 shows as 1.
        case 'I': out += Number(time.hour() % 12 == 0 ? 12 : time.hour() % 12, 2, padded); break;
        case 'M': out += Number(time.minute(), 2, padded); break;
        case 'S': out += Number(time.second(), 2, padded); break;
        case 'p': out += time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"); break;
        case 'j': out += Number(date.dayOfYear(), 3, padded); break;
        case 'A': out += QLatin1String(kDayNames[date.dayOfWeek() - 1]); break;
        case 'a': out += QLatin1String(kDayNames[date.dayOfWeek() - 1]).left(3); break;
        case 'B': out += QLatin1String(kMonthNames[date.month() - 1]); break;
        case 'b': out += QLatin1String(kMonthNames[date.month() - 1]).left(3); break;
        case '%': out += QLatin1Char('%'); break;
        default:
            out += QLatin1Char('%');
            out += spec;
            break;
        }
    }
    return out;
}

namespace {

// "yyyy-MM-dd HH:mm:ss" and "yyyy-MM-dd", the stored forms, read by position.
bool ParseStoredForm(const QString& text, QDateTime& out)
{
    // False means the text has another form and ParseDateTime() should try its pattern. True with
    // an invalid `out` means the form fits but the moment does not exist, as in "2023-02-30", and
    // the pattern is not tried.
    const qsizetype length = text.size();
    // This length check is what lets the code below read fixed positions without testing bounds.
    if (length != 19 && length != 10)
        return false;
    const QChar* c = text.constData();
    auto digits = [c](int at, int count, int& value) {
        value = 0;
        for (int i = at; i < at + count; ++i) {
            const char16_t u = c[i].unicode();
            if (u < '0' || u > '9')
                return false;
            value = value * 10 + (u - '0');
        }
        return true;
    };
    int year, month, day, hour = 0, minute = 0, second = 0;
    if (!digits(0, 4, year) || c[4] != QLatin1Char('-') || !digits(5, 2, month) || c[7] != QLatin1Char('-')
        || !digits(8, 2, day))
        return false;
    if (length == 19
        && (c[10] != QLatin1Char(' ') || !digits(11, 2, hour) || c[13] != QLatin1Char(':') || !digits(14, 2, minute)
            || c[16] != QLatin1Char(':') || !digits(17, 2, second)))
        return false;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    out = date.isValid() && time.isValid() ? QDateTime(date, time) : QDateTime();
    return true;
}

} // namespace

QDateTime ParseDateTime(const QString& text)
{
    QDateTime stored;
    if (ParseStoredForm(text, stored))
        return stored;
    // A zone suffix such as "+08:00" or "Z" is matched but not captured: the clock time is taken
    // as local time, unchanged.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\s*(\d{4})[-/](\d{1,2})[-/](\d{1,2})(?:[ T]+(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.\d+)?)?)?\s*(?:[+-]\d{2}(?::?\d{2})?|Z)?\s*$)"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return {};
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    // A group that took no part is empty and toInt() makes 0 of it, so "2024-3-5" becomes midnight
    // and "2024-3-5 7:30" gets second 0.
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

void CacheLocalTimeZone()
{
    if (qEnvironmentVariableIsSet("TZ"))
        return;
    // The C library's own name for "the system's zone, from this file"; Qt
    // reads it as the system zone too.
    qputenv("TZ", ":/etc/localtime");
    tzset();
}

QDateTime FromOleDate(double value)
{
    // NaN would pass the size comparison, hence isfinite(). The limit also keeps the cast to
    // qint64 below in range.
    if (!std::isfinite(value) || std::fabs(value) > 2958466.0)
        return {};
    // The fraction is the time of day even for days before the epoch.
    const double days = std::trunc(value);
    // -1.25 splits into day -1 and 0.25, which is 06:00 on 1899-12-29, where plain arithmetic
    // would give 18:00 on 1899-12-28.
    const double fraction = std::fabs(value - days);
    // Rounded, because a binary fraction can fall just short of the second it stands for.
    qint64 seconds = std::llround(fraction * 86400.0);
    QDateTime day = kOleEpoch.addDays(static_cast<qint64>(days));
    return day.addSecs(seconds);
}

double ToOleDate(const QDateTime& moment)
{
    if (!moment.isValid())
        return 0.0;
    const qint64 days = kOleEpoch.date().daysTo(moment.date());
    const double fraction = QTime(0, 0).secsTo(moment.time()) / 86400.0;
    // Before the epoch the fraction is subtracted: 06:00 on 1899-12-29 gives -1.25, which
    // FromOleDate() reads back.
    return days >= 0 ? days + fraction : days - fraction;
}

// The parts are widened before multiplying, since 86400 times a 32-bit int overflows from 24856
// days on.
DateTimeSpan::DateTimeSpan(int days, int hours, int minutes, int seconds)
    : m_seconds(qint64(days) * 86400 + qint64(hours) * 3600 + qint64(minutes) * 60 + seconds)
{
}

DateTimeSpan DateTimeSpan::Between(const QDateTime& from, const QDateTime& to)
{
    return DateTimeSpan(from.secsTo(to));
}

QDateTime operator+(const QDateTime& moment, const DateTimeSpan& span)
{
    return moment.addSecs(span.GetTotalSeconds());
}

QDateTime operator-(const QDateTime& moment, const DateTimeSpan& span)
{
    return moment.addSecs(-span.GetTotalSeconds());
}

} // namespace platform
