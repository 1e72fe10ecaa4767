#pragma once
// Conversions of stored values as the readers apply them: numbers round to
// even, texts are parsed, dates come from text, automation day numbers or
// date values. Each returns false when the value cannot be converted.

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace tablor {

bool ToInt(const QVariant& value, int& out);
bool ToDouble(const QVariant& value, double& out);
bool ToText(const QVariant& value, QString& out);
bool ToBool(const QVariant& value, bool& out);
bool ToDate(const QVariant& value, QDateTime& out);

// Whether two stored values are the same (numbers by value, dates by moment).
bool SameValue(const QVariant& a, const QVariant& b);
// Orders two values for sorting and filtering: NULL first, numbers by value,
// dates by moment, texts without regard to case. Negative, 0 or positive.
int CompareValues(const QVariant& a, const QVariant& b);

} // namespace tablor
