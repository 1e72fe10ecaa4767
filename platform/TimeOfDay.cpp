/*
 * Splits the text by a pattern and leaves the range check to QTime.
 */
#include <platform/TimeOfDay.h>

#include <QRegularExpression>

namespace platform {

QTime ParseTimeOfDay(const QString& text)
{
    static const QRegularExpression form(QStringLiteral(R"(^(\d{1,2}):(\d{2})(?::(\d{2}))?$)"));
    const QRegularExpressionMatch match = form.match(text.trimmed());
    if (!match.hasMatch())
        return QTime();
    // A missing seconds group captures nothing: "18:00" gives 18, 0, 0.
    const int seconds = match.capturedLength(3) > 0 ? match.captured(3).toInt() : 0;
    return QTime(match.captured(1).toInt(), match.captured(2).toInt(), seconds);
}

} // namespace platform
