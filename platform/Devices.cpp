/*
 * Turns a COM or LPT name into a Linux device path with the number stepped down by one: "com3:"
 * gives /dev/ttyS2 and "LPT1" gives /dev/lp0.
 */
#include <platform/Devices.h>

#include <QRegularExpression>

namespace platform {

QString MapDeviceName(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.startsWith(QLatin1Char('/')))
        return trimmed;
    static const QRegularExpression pattern(QStringLiteral(R"(^(COM|LPT)(\d{1,3}):?$)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const auto match = pattern.match(trimmed);
    if (!match.hasMatch())
        return {};
    const int number = match.captured(2).toInt();
    // Number 0 is refused, as it would give a device numbered -1.
    if (number < 1)
        return {};
    const bool serial = match.captured(1).compare(QLatin1String("COM"), Qt::CaseInsensitive) == 0;
    return QStringLiteral("/dev/%1%2").arg(serial ? QStringLiteral("ttyS") : QStringLiteral("lp")).arg(number - 1);
}

} // namespace platform
