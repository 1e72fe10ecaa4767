#pragma once
// A value of an outside server's column kept exactly as its driver gave it,
// where the suite's own types would round it: a decimal's digits ("8.10"),
// a single-precision number's shortest digits ("8.1"), a date-time's whole
// fraction of a second. The readers see a number, or a date-time to the
// millisecond; bound to a statement it goes over in the column's own type,
// so a row read can always be found again by what was read.

#include <Tablor/TablorExport.h>

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QVariant>

namespace tablor {

struct TABLOR_EXPORT ExactValue {
    enum class Kind : quint8 { Decimal, Real, DateTime };

    Kind kind = Kind::Decimal;
    // Decimal, Real: digits with an optional sign and point, as given (a
    // Real's are the fewest that read back as the same single-precision
    // number). DateTime: "yyyy-MM-dd HH:mm:ss.f" with one to nine digits
    // of fraction.
    QString text;

    // Decimal and Real: the number, NaN when the text is none.
    double Number() const;
    // DateTime: the moment to the millisecond, the rest of the fraction
    // cut off (as the readers give it); invalid when the text is none.
    QDateTime Moment() const;
    // DateTime: the fraction of its second in nanoseconds.
    quint32 Nanoseconds() const;

    bool operator==(const ExactValue& other) const = default;
};

// The value as the readers see it: a double for a Decimal or Real, a
// QDateTime for a DateTime; any other value as it is.
TABLOR_EXPORT QVariant PlainValue(const QVariant& value);
// Whether `value` holds an ExactValue, and a pointer to it (nullptr when not).
TABLOR_EXPORT const ExactValue* AsExactValue(const QVariant& value);

} // namespace tablor

Q_DECLARE_METATYPE(tablor::ExactValue)
