#include <reports/ReportRows.h>

#include <platform/Money.h>

#include <QDateTime>

namespace reports {

ReportRows AllRows(ReportRowPages& pages)
{
    ReportRows rows;
    while (!pages.AtEnd()) {
        ReportRows next = pages.Next();
        if (next.empty())
            break;
        rows.insert(rows.end(), std::make_move_iterator(next.begin()), std::make_move_iterator(next.end()));
    }
    ReportRows closing = pages.Closing();
    rows.insert(rows.end(), closing.begin(), closing.end());
    return rows;
}

QString Amount(double value)
{
    return money::Format(value);
}

QString Moment(const QDateTime& value)
{
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace reports
