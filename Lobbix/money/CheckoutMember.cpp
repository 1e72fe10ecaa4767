/*
 * Reads a member and its grade for a checkout and writes the history rows that a checkout or
 * refund leaves in the member database. A lookup by number fills the member, whose grade id then
 * drives the grade lookup, and the same structure later supplies the id, number and name put on
 * the rows. The row writers note each new row's table, key column and id in the caller's
 * PostingRows. They leave the member's own balance alone: the balance after the change is passed
 * in and recorded as given. An earlier attempt that stopped between the two databases can be
 * settled by its key.
 */
#include "CheckoutMember.h"

#include <money/MemberMoneyPosting.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Varnik/TwoDatabasePosting.h>

#include <platform/Money.h>

#include <memory>

namespace checkout {

namespace {

const QString kMemberSelect = QStringLiteral("select * from tbl_Member_Manage where strMemberNumber=?");

void TakeMemberRow(CADORecordset& rs, const QString& number, CheckoutMember& out)
{
    // The reset clears grade details left from a member read earlier into the same structure, so
    // ReadMemberGrade has to run after this and not before.
    out = CheckoutMember();
    out.id = rs.FieldInt(QStringLiteral("nMemberID"));
    out.number = number;
    out.name = rs.FieldString(QStringLiteral("strMemberName"));
    out.remain = rs.FieldFloat(QStringLiteral("fRemainMoney"));
    out.points = rs.FieldFloat(QStringLiteral("fIntegral"));
    out.virtualValue = rs.FieldFloat(QStringLiteral("fxncz"));
    out.salesPerson = rs.FieldString(QStringLiteral("strxsry"));
    out.gradeId = rs.FieldInt(QStringLiteral("iMemberGradeID"));
}

} // namespace

bool ReadMember(CADODatabase& member, const QString& number, CheckoutMember& out)
{
    CADORecordset rs(&member);
    // A query that does not open and a number without a row give the same false, and `out` then
    // keeps its previous content.
    if (!rs.Open(kMemberSelect, {number}) || rs.IsEOF())
        return false;
    TakeMemberRow(rs, number, out);
    return true;
}

bool FindMember(CADODatabase& member, const QString& number, CheckoutMember& out)
{
    const std::unique_ptr<CADORecordset> rs(member.Query(kMemberSelect, {number}));
    if (!rs || rs->IsEOF())
        return false;
    TakeMemberRow(*rs, number, out);
    return true;
}

bool ResolveHalfDoneAttempt(CADODatabase& main, CADODatabase* member, const QString& key, QString& error)
{
    // Without an open member database no recovery is tried, and the caller may go on.
    if (!member || !member->IsOpen())
        return true;
    try {
        // A false from Recover is reported as a posting still running, and a data error by its own
        // description; both stop the caller with `error` set.
        if (!TwoDatabasePosting(main, *member).Recover(key)) {
            error = PostingRunningText();
            return false;
        }
    } catch (const CAdoError& failure) {
        error = failure.Description();
        return false;
    }
    return true;
}

void ReadMemberGrade(CADODatabase& member, CheckoutMember& out)
{
    CADORecordset grades(&member);
    // The grade id must already be in `out`. When no row matches, the grade fields stay as they
    // were.
    if (grades.Open(QStringLiteral("select * from tbl_MemberGrade_Manage where nMemberGradeID=?"), {out.gradeId})
        && !grades.IsEOF()) {
        out.gradeFound = true;
        out.gradeName = grades.FieldString(QStringLiteral("strMemberGradeName"));
        out.gradeDiscount = grades.FieldFloat(QStringLiteral("fDiscount"));
        out.gradeAllDiscount = grades.FieldInt(QStringLiteral("nQbzk"));
    }
}

void WriteMemberMovement(CADODatabase& member, const CheckoutMember& row, const QString& kind, double amount,
                         double remainAfter, const MemberRowsSource& source, PostingRows& rows)
{
    CADORecordset record(&member);
    // In standard SQL a comparison with NULL is true for no row, so this opens an empty recordset
    // that serves only to add one.
    record.Open(QStringLiteral("select * from tbl_Member_Consume_Record where nMCR_RecordID=NULL"));
    record.AddNew();
    record.SetField(QStringLiteral("nMemberID"), row.id);
    record.SetField(QStringLiteral("strMemberNumber"), row.number);
    record.SetField(QStringLiteral("strMemberName"), row.name);
    record.SetField(QStringLiteral("strcz"), kind);
    // The amount is rounded to cents here, but the balance is stored as passed. Callers pass
    // positive amounts for spending and refunds alike; the kind text tells them apart.
    record.SetField(QStringLiteral("fChangeMoney"), money::RoundCents(amount));
    record.SetField(QStringLiteral("fRemainMoney"), remainAfter);
    record.SetField(QStringLiteral("dtConsumeTime"), source.now);
    record.SetField(QStringLiteral("nUserID"), source.account);
    record.SetField(QStringLiteral("strdlzh"), source.operatorName);
    record.SetField(QStringLiteral("strdm"), source.venueName);
    record.Update();
    // The id is read after Update, once the new row has been written.
    rows.Add(QStringLiteral("tbl_Member_Consume_Record"), QStringLiteral("nMCR_RecordID"),
             record.FieldInt(QStringLiteral("nMCR_RecordID")));
}

void WriteMemberConsumption(CADODatabase& member, const CheckoutMember& row, const double* consumed,
                            const MemberRowsSource& source, PostingRows& rows)
{
    CADORecordset consumption(&member);
    consumption.Open(QStringLiteral("select * from tbl_member_xfb where nxfjlsy=NULL"));
    consumption.AddNew();
    consumption.SetField(QStringLiteral("nMemberID"), row.id);
    consumption.SetField(QStringLiteral("strMemberNumber"), row.number);
    consumption.SetField(QStringLiteral("strMemberName"), row.name);
    consumption.SetField(QStringLiteral("strdm"), source.venueName);
    // A null `consumed` leaves the salesperson empty and the amount column unset, which differs
    // from a consumption of 0.
    consumption.SetField(QStringLiteral("strxsry"), consumed ? row.salesPerson : QString());
    consumption.SetField(QStringLiteral("Datexf"), source.now);
    if (consumed)
        consumption.SetField(QStringLiteral("fxfje"), *consumed);
    consumption.Update();
    rows.Add(QStringLiteral("tbl_member_xfb"), QStringLiteral("nxfjlsy"), consumption.FieldInt(QStringLiteral("nxfjlsy")));
}

void WriteMemberCheckoutRows(CADODatabase& member, const CheckoutMember& row, double taken, double remainAfter,
                             double consumed, const MemberRowsSource& source, PostingRows& rows)
{
    // A bill of 120 with 50 taken from the card writes a movement of 50 and a consumption of 120;
    // with nothing taken, only the consumption row is written.
    if (taken > 0)
        WriteMemberMovement(member, row, QStringLiteral("消费"), taken, remainAfter, source, rows);
    WriteMemberConsumption(member, row, &consumed, source, rows);
}

void WriteMemberRefundRow(CADODatabase& member, const CheckoutMember& row, double refunded, double remainAfter,
                          const MemberRowsSource& source, PostingRows& rows)
{
    // A refund of 0 writes nothing, and no refund adds a consumption row.
    if (refunded > 0)
        WriteMemberMovement(member, row, kStoredValueRefundKind, refunded, remainAfter, source, rows);
}

} // namespace checkout
