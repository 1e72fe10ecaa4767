/*
 * Looks a member up by number in the member database, then, as a separate second step, the grade
 * whose id the first step stored.
 */
#include "CheckoutMember.h"

#include <Tablor/ADORecordset.h>

namespace checkout {

// False covers both a query that did not open and a number with no row; out is then left
// untouched.
bool ReadMember(CADODatabase& member, const QString& number, CheckoutMember& out)
{
    CADORecordset rs(&member);
    if (!rs.Open(QStringLiteral("select * from tbl_Member_Manage where strMemberNumber=?"), {number}) || rs.IsEOF())
        return false;
    // Drops grade values of a member read earlier into out; number must not refer to out.number,
    // which is reset here before being copied.
    out = CheckoutMember();
    out.id = rs.FieldInt(QStringLiteral("nMemberID"));
    out.number = number;
    out.name = rs.FieldString(QStringLiteral("strMemberName"));
    out.remain = rs.FieldFloat(QStringLiteral("fRemainMoney"));
    out.points = rs.FieldFloat(QStringLiteral("fIntegral"));
    out.virtualValue = rs.FieldFloat(QStringLiteral("fxncz"));
    out.salesPerson = rs.FieldString(QStringLiteral("strxsry"));
    out.gradeId = rs.FieldInt(QStringLiteral("iMemberGradeID"));
    return true;
}

// Call after ReadMember, which fills gradeId; with no matching row, out stays unchanged.
void ReadMemberGrade(CADODatabase& member, CheckoutMember& out)
{
    CADORecordset grades(&member);
    if (grades.Open(QStringLiteral("select * from tbl_MemberGrade_Manage where nMemberGradeID=?"), {out.gradeId})
        && !grades.IsEOF()) {
        out.gradeFound = true;
        out.gradeName = grades.FieldString(QStringLiteral("strMemberGradeName"));
        out.gradeDiscount = grades.FieldFloat(QStringLiteral("fDiscount"));
        out.gradeAllDiscount = grades.FieldInt(QStringLiteral("nQbzk"));
    }
}

} // namespace checkout
