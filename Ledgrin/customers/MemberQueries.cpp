#include <customers/MemberQueries.h>

#include <reports/ReportRows.h>

#include <Tablor/ADORecordset.h>
#include <Varnik/OpeningRead.h>
#include <Varnik/QueryResult.h>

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
    row.key = rs.FieldInt(QStringLiteral("nMemberID"));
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
    // A list not read is told as such, never shown empty.
    varnik::OpenOrFail(rs, QStringLiteral("select * from tbl_MemberGrade_Manage order by nMemberGradeID"));
    for (; !rs.IsEOF(); rs.MoveNext())
        grades.push_back({rs.FieldInt(QStringLiteral("nMemberGradeID")),
                          rs.FieldString(QStringLiteral("strMemberGradeName"))});
    return grades;
}

MemberSelection MembersOfGrade(int grade)
{
    if (grade != 0)
        return {kMemberListSelect + QStringLiteral(" where iMemberGradeID=?"), {grade}};
    return {kMemberListSelect + QStringLiteral(" where 1=1"), {}};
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

std::optional<MemberSelection> BirthdayCandidates(const QDate& today, int days)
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
        return std::nullopt;
    return MemberSelection{kMemberListSelect
                               + QStringLiteral(" where dtAddTime is not null and "
                                                "substr(cast(dtAddTime as varchar(19)),6,5) in (%1)")
                                     .arg(marks.join(QStringLiteral(","))),
                           params};
}

void ReadMemberList(CADODatabase& db, const MemberSelection& selection, const MemberCells& cells,
                    varnik::ResultRows& rows, int pageRows)
{
    qint64 lastKey = 0;
    bool started = false;
    bool atEnd = false;
    int listed = 0;
    const auto add = [&](CADORecordset& rs) {
        const MemberRow member = ReadMember(rs);
        lastKey = member.key;
        started = true;
        QStringList texts = cells(member);
        if (texts.isEmpty())
            return;
        rows.Add({std::move(texts), member.key});
        ++listed;
    };
    // The first page with the statements the list has always shown it with.
    CADORecordset page(&db);
    while (!atEnd && listed < pageRows) {
        QString sql = selection.statement;
        QVariantList params = selection.params;
        if (started) {
            sql += QStringLiteral(" and nMemberID<?");
            params << lastKey;
        }
        sql += QStringLiteral(" order by nMemberID desc limit ?");
        params << pageRows;
        reports::OpenPageOrFail(page, sql, params);
        atEnd = page.GetRecordCount() < pageRows;
        for (; !page.IsEOF(); page.MoveNext())
            add(page);
    }
    page.Close();
    rows.FirstPageRead();
    if (atEnd)
        return;
    // The rest in one statement, as a cursor: a list let go while it is
    // read (a new 查询, the page closed) stops it at once, where a read sent
    // whole is first cancelled on the server while the window waits.
    CADORecordset rest(&db);
    reports::OpenForwardOrFail(rest,
                               selection.statement + QStringLiteral(" and nMemberID<? order by nMemberID desc"),
                               selection.params + QVariantList{lastKey});
    for (; !rest.IsEOF(); rest.MoveNext())
        add(rest);
}

void ForEachMember(CADODatabase& db, const MemberSelection& selection, bool newestFirst,
                   const std::function<bool(const MemberRow& member)>& take)
{
    CADORecordset rs(&db);
    reports::OpenForwardOrFail(rs,
                               selection.statement + QStringLiteral(" order by nMemberID")
                                   + (newestFirst ? QStringLiteral(" desc") : QString()),
                               selection.params, CADORecordset::ForwardRead::Alone);
    for (; !rs.IsEOF(); rs.MoveNext())
        if (!take(ReadMember(rs)))
            return;
}

std::vector<MemberRow> MembersWithBirthdayWithin(CADODatabase& db, const QDate& today, int days)
{
    std::vector<MemberRow> members;
    const std::optional<MemberSelection> candidates = BirthdayCandidates(today, days);
    if (!candidates)
        return members;
    ForEachMember(db, *candidates, false, [&](const MemberRow& row) {
        if (row.birthday.isValid() && BirthdayWithin(row.birthday.date(), today, days))
            members.push_back(row);
        return true;
    });
    return members;
}

} // namespace customers
