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
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class CADODatabase;
class CADORecordset;

namespace varnik {
class ResultRows;
}

namespace customers {

struct MemberGrade {
    int id = 0;
    QString name;
};
// Every grade by key. Throws CAdoError when they cannot be read.
std::vector<MemberGrade> MemberGrades(CADODatabase& db);

struct MemberRow {
    qint64 key = 0; // nMemberID
    QString name;
    QString number;
    double balance = 0.0;
    QDateTime birthday; // invalid when not recorded
    QString mobile;
};

// A member row of a list (the columns the selections below read).
MemberRow ReadMember(CADORecordset& rs);

// Which members a list reads: a select of the list's columns (never the
// photo) that ends in its where clause, and its values, read by key.
struct MemberSelection {
    QString statement;
    QVariantList params;
};

// The members of grade `grade` (0: all).
MemberSelection MembersOfGrade(int grade);

// The date of the first birthday on or after `today` of someone born on
// `birthday`.
QDate NextBirthday(const QDate& birthday, const QDate& today);
// True when that birthday is at most `days` days after `today` (0: today).
bool BirthdayWithin(const QDate& birthday, const QDate& today, int days);

// The members whose birthday's month and day fall within `days` days of
// `today`: candidates, each still to be decided by BirthdayWithin. None
// when `today` is no date.
std::optional<MemberSelection> BirthdayCandidates(const QDate& today, int days);

// The texts of a list row of `member`; empty when the list leaves it out.
using MemberCells = std::function<QStringList(const MemberRow& member)>;

// Reads the list of `selection`, newest key first, into `rows` (the row's
// key: the member's): its first page as the list has always read it, whole
// pages of `pageRows` members by key until a page's worth is listed or none
// is left, then FirstPageRead, then the rest in one forward-only statement
// from after the last member read. A statement that fails throws CAdoError.
void ReadMemberList(CADODatabase& db, const MemberSelection& selection, const MemberCells& cells,
                    varnik::ResultRows& rows, int pageRows);

// Hands `take` every member of `selection` in key order (newest first when
// `newestFirst`) through one forward-only statement, until it returns false.
// A statement that fails throws CAdoError.
void ForEachMember(CADODatabase& db, const MemberSelection& selection, bool newestFirst,
                   const std::function<bool(const MemberRow& member)>& take);

// The members with a recorded birthday within `days` days of `today`, by key.
std::vector<MemberRow> MembersWithBirthdayWithin(CADODatabase& db, const QDate& today, int days);

} // namespace customers
