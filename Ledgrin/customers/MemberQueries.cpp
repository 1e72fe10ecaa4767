#include <customers/MemberQueries.h>

#include <Tablor/ADORecordset.h>

#include <algorithm>

namespace customers {

namespace {

// The columns a member list shows, never the photo.
const QString kMemberListSelect = QStringLiteral(
    "select nMemberID, strMemberName, strMemberNumber, fRemainMoney, dtAddTime, strmobphone from tbl_Member_Manage");

// The birthday of `birthday` in `year`: 29 February is 28 February in a
// year without it.
QDate BirthdayIn(const QDate& birthday, int year)
{
    if (birthday.month() == 2 && birthday.day() == 29 && !QDate::isLeapYear(year))
        return QDate(year, 2, 28);
    return QDate(year, birthday.month(), birthday.day());
}

} // namespace

MemberRow ReadMember(CADORecordset& rs)
{
    MemberRow row;
    row.name = rs.FieldString(QStringLiteral("strMemberName"));
    row.number = rs.FieldString(QStringLiteral("strMemberNumber"));
    row.balance = rs.FieldFloat(QStringLiteral("fRemainMoney"));
    const QDateTime birthday = rs.FieldODT(QStringLiteral("dtAddTime"));
    if (birthday != CADORecordset::DefaultDate())
        row.birthday = birthday;
    row.mobile = rs.FieldString(QStringLiteral("strmobphone"));
    return row;
}

std::vector<MemberGrade> MemberGrades(CADODatabase& db)
{
    std::vector<MemberGrade> grades;
    CADORecordset rs(&db);
    if (rs.Open(QStringLiteral("select * from tbl_MemberGrade_Manage order by nMemberGradeID")))
        for (; !rs.IsEOF(); rs.MoveNext())
            grades.push_back({rs.FieldInt(QStringLiteral("nMemberGradeID")),
                              rs.FieldString(QStringLiteral("strMemberGradeName"))});
    return grades;
}

CKeysetPager MembersOfGradePager(CADODatabase& db, int grade, bool descending)
{
    if (grade != 0)
        return CKeysetPager(&db, kMemberListSelect + QStringLiteral(" where iMemberGradeID=?"), {grade},
                            QStringLiteral("nMemberID"), descending);
    return CKeysetPager(&db, kMemberListSelect + QStringLiteral(" where 1=1"), {}, QStringLiteral("nMemberID"),
                        descending);
}

QDate NextBirthday(const QDate& birthday, const QDate& today)
{
    const QDate thisYear = BirthdayIn(birthday, today.year());
    return thisYear >= today ? thisYear : BirthdayIn(birthday, today.year() + 1);
}

bool BirthdayWithin(const QDate& birthday, const QDate& today, int days)
{
    if (!birthday.isValid() || !today.isValid())
        return false;
    return today.daysTo(NextBirthday(birthday, today)) <= days;
}

CKeysetPager BirthdayCandidatesPager(CADODatabase& db, const QDate& today, int days, bool descending)
{
    // The month and day of every date in reach; the birthdays that move to
    // 28 February in a year without 29 February as well. BirthdayWithin
    // then decides each candidate.
    QStringList marks;
    QVariantList params;
    for (int d = 0; today.isValid() && d <= std::max(days, 0); ++d) {
        const QDate date = today.addDays(d);
        marks << QStringLiteral("?");
        params << date.toString(QStringLiteral("MM-dd"));
        if (date.month() == 2 && date.day() == 28 && !QDate::isLeapYear(date.year())) {
            marks << QStringLiteral("?");
            params << QStringLiteral("02-29");
        }
    }
    if (marks.isEmpty())
        return CKeysetPager();
    return CKeysetPager(&db,
                        kMemberListSelect
                            + QStringLiteral(" where dtAddTime is not null and "
                                             "substr(cast(dtAddTime as varchar(19)),6,5) in (%1)")
                                  .arg(marks.join(QStringLiteral(","))),
                        params, QStringLiteral("nMemberID"), descending);
}

std::vector<MemberRow> MembersWithBirthdayWithin(CADODatabase& db, const QDate& today, int days)
{
    std::vector<MemberRow> members;
    CKeysetPager pager = BirthdayCandidatesPager(db, today, days, false);
    CADORecordset rs(&db);
    while (pager.NextPage(rs))
        for (; !rs.IsEOF(); rs.MoveNext()) {
            MemberRow row = ReadMember(rs);
            if (row.birthday.isValid() && BirthdayWithin(row.birthday.date(), today, days))
                members.push_back(std::move(row));
        }
    return members;
}

} // namespace customers
