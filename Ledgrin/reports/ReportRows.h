#pragma once
// The rows a report query gives its page: the texts of each list row as
// the page shows them, and the record key a row carries (0 on subtotal and
// total rows). Amounts are summed in double and shown with "%.02f".

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

namespace reports {

struct ReportRow {
    QStringList cells;
    qint64 key = 0;
};
using ReportRows = std::vector<ReportRow>;

// An amount as every list shows it ("%.02f", rounded to cents).
QString Amount(double value);
// A date-time as the lists show it ("yyyy-MM-dd HH:mm:ss").
QString Moment(const QDateTime& value);

} // namespace reports
