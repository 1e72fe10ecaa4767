/*
 * Finds employees by the month and day inside their card number, in a broad query followed by an
 * exact check.
 */
#include "EmployeeBirthdays.h"

#include <Tablor/ADORecordset.h>

QString BirthdayText(const QDate& date)
{
    return QStringLiteral("%1%2").arg(date.month(), 2, 10, QLatin1Char('0')).arg(date.day(), 2, 10, QLatin1Char('0'));
}

std::vector<int> EmployeesWithBirthday(CADODatabase& db, const QString& dayText)
{
    std::vector<int> ids;
    CADORecordset rs(&db);
    if (!rs.Open(QStringLiteral("select * from tbl_base_ygxxb where strjtdz like ? order by stryggh, nygsyid"),
                 {QStringLiteral("%") + dayText + QStringLiteral("%")}))
        return ids;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        // The query matches the digits anywhere in the number; mid counts from 0, so this accepts
        // them only at characters 11 to 14.
        if (rs.FieldString(QStringLiteral("strjtdz")).mid(10, 4) == dayText)
            ids.push_back(rs.FieldInt(QStringLiteral("nygsyid")));
    }
    return ids;
}
