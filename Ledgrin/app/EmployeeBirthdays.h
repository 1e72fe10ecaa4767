#pragma once
// Today's employee birthdays, as start-up looks for them: the month and
// day of birth are characters 11 to 14 (counted from 1) of the
// identity-card number, which tbl_base_ygxxb keeps in strjtdz.

#include <QDate>
#include <QString>

#include <vector>

class CADODatabase;

// "%02d%02d" of the date's month and day, for example "0307".
QString BirthdayText(const QDate& date);
// nygsyid of every employee whose card number carries `dayText` at
// characters 11 to 14, in employee-number order. A failed query has shown
// its message and gives none.
std::vector<int> EmployeesWithBirthday(CADODatabase& db, const QString& dayText);
