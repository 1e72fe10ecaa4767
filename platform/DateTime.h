#pragma once
// Dates and times in the forms the suite writes and reads, and spans of
// whole days, hours and minutes between two moments.

#include <platform/PlatformExport.h>

#include <QDateTime>
#include <QString>

namespace platform {

// "%Y-%m-%d %H:%M:%S", the form of every business time the suite stores.
PLATFORM_CORE_EXPORT QString FormatDateTime(const QDateTime& moment);
// "%Y-%m-%d", the form of dates in queries.
PLATFORM_CORE_EXPORT QString FormatDate(const QDateTime& moment);

// strftime-style formatting as the suite writes it: %Y %y %m %d %H %I %M %S
// %p %j %a %A %b %B %% (and the same with '#', which drops leading zeros).
// An invalid moment formats as an empty text.
PLATFORM_CORE_EXPORT QString FormatStrftime(const QDateTime& moment, const QString& format);

// Reads "yyyy-MM-dd HH:mm:ss" and its relatives: 'T' or blank between date
// and time, '/' between date parts, one-digit parts, missing seconds or
// time, fractions of a second. Anything else gives an invalid QDateTime.
PLATFORM_CORE_EXPORT QDateTime ParseDateTime(const QString& text);

// Lets the C library read the system's time zone once. With TZ unset it
// looks at /etc/localtime again on every local-time conversion, which makes
// each local QDateTime cost a file-system call; naming that file in TZ keeps
// the zone while the program runs. Call once at start-up, before other
// threads; a TZ that is already set is left alone.
PLATFORM_CORE_EXPORT void CacheLocalTimeZone();

// An automation date (days since 1899-12-30, the fraction the time of day)
// to a moment and back, to the second.
PLATFORM_CORE_EXPORT QDateTime FromOleDate(double value);
PLATFORM_CORE_EXPORT double ToOleDate(const QDateTime& moment);

// The span between two moments, to the second.
class PLATFORM_CORE_EXPORT DateTimeSpan {
public:
    DateTimeSpan() = default;
    explicit DateTimeSpan(qint64 seconds)
        : m_seconds(seconds)
    {
    }
    DateTimeSpan(int days, int hours, int minutes, int seconds);
    // to - from.
    static DateTimeSpan Between(const QDateTime& from, const QDateTime& to);

    // Whole units of the span, truncated toward zero.
    qint64 GetDays() const { return m_seconds / 86400; }
    // The hours, minutes and seconds left over after the larger units.
    int GetHours() const { return static_cast<int>((m_seconds / 3600) % 24); }
    int GetMinutes() const { return static_cast<int>((m_seconds / 60) % 60); }
    int GetSeconds() const { return static_cast<int>(m_seconds % 60); }

    // The whole span in one unit, with fractions.
    double GetTotalDays() const { return m_seconds / 86400.0; }
    double GetTotalHours() const { return m_seconds / 3600.0; }
    double GetTotalMinutes() const { return m_seconds / 60.0; }
    qint64 GetTotalSeconds() const { return m_seconds; }

    // Whole hours and whole minutes of the span, truncated toward zero.
    qint64 WholeHours() const { return m_seconds / 3600; }
    qint64 WholeMinutes() const { return m_seconds / 60; }

    bool operator==(const DateTimeSpan&) const = default;
    auto operator<=>(const DateTimeSpan&) const = default;

private:
    qint64 m_seconds = 0;
};

PLATFORM_CORE_EXPORT QDateTime operator+(const QDateTime& moment, const DateTimeSpan& span);
PLATFORM_CORE_EXPORT QDateTime operator-(const QDateTime& moment, const DateTimeSpan& span);

} // namespace platform
