#include <customers/MemberQueries.h>

#include <Tablor/ADORecordset.h>

namespace customers {

namespace {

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

// The birthday of `birthday` in `year`: 29 February is 28 February in a
// year without it.
QDate BirthdayIn(const QDate& birthday, int year)
{
    if (birthday.month() == 2 && birthday.day() == 29 && !QDate::isLeapYear(year))
        return QDate(year, 2, 28);
    return QDate(year, birthday.month(), birthday.day());
}

} // namespace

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

std::vector<MemberRow> MembersOfGrade(CADODatabase& db, int grade)
{
    std::vector<MemberRow> members;
    CADORecordset rs(&db);
    const bool open = grade != 0
                          ? rs.Open(QStringLiteral("select * from tbl_Member_Manage where iMemberGradeID=? order by "
                                                   "nMemberID"),
                                    {grade})
                          : rs.Open(QStringLiteral("select * from tbl_Member_Manage order by nMemberID"));
    if (open)
        for (; !rs.IsEOF(); rs.MoveNext())
            members.push_back(ReadMember(rs));
    return members;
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

std::vector<MemberRow> MembersWithBirthdayWithin(CADODatabase& db, const QDate& today, int days)
{
    std::vector<MemberRow> members;
    CADORecordset rs(&db);
    if (!rs.Open(QStringLiteral("select * from tbl_Member_Manage where dtAddTime is not null order by nMemberID")))
        return members;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        MemberRow row = ReadMember(rs);
        if (row.birthday.isValid() && BirthdayWithin(row.birthday.date(), today, days))
            members.push_back(std::move(row));
    }
    return members;
}

} // namespace customers
