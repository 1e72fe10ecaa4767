#include <reports/ReportRows.h>

#include <platform/Money.h>

#include <QDateTime>

namespace reports {

QString Amount(double value)
{
    return money::Format(value);
}

QString Moment(const QDateTime& value)
{
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace reports
