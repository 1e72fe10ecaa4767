#pragma once
// The member lists of the customer centre, without widgets: the grades,
// the members of a grade, and the members whose birthday comes within a
// number of days. Birthdays are compared by month and day in code, the
// same on both engines: the next birthday on or after today counts, into
// the next year when this year's has passed, and a birthday on 29 February
// falls on 28 February in a year without that day.

#include <QDate>
#include <QDateTime>
#include <QString>

#include <utility>
#include <vector>

#include <pages/PagedRows.h>

class CADODatabase;
class CADORecordset;

namespace customers {

struct MemberGrade {
    int id = 0;
    QString name;
};
// Every grade by key.
std::vector<MemberGrade> MemberGrades(CADODatabase& db);

struct MemberRow {
    QString name;
    QString number;
    double balance = 0.0;
    QDateTime birthday; // invalid when not recorded
    QString mobile;
};

// A member row of a list (the columns the pagers below read).
MemberRow ReadMember(CADORecordset& rs);

// The members of grade `grade` (0: all) a page at a time, by key
// (descending: newest first); the photo is never read.
CKeysetPager MembersOfGradePager(CADODatabase& db, int grade, bool descending);

// The date of the first birthday on or after `today` of someone born on
// `birthday`.
QDate NextBirthday(const QDate& birthday, const QDate& today);
// True when that birthday is at most `days` days after `today` (0: today).
bool BirthdayWithin(const QDate& birthday, const QDate& today, int days);

// The members whose birthday's month and day fall within `days` days of
// `today`, a page at a time by key: candidates, each still to be decided
// by BirthdayWithin.
CKeysetPager BirthdayCandidatesPager(CADODatabase& db, const QDate& today, int days, bool descending);
// The members with a recorded birthday within `days` days of `today`, by key.
std::vector<MemberRow> MembersWithBirthdayWithin(CADODatabase& db, const QDate& today, int days);

} // namespace customers
