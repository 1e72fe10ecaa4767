/*
 * Finds where a hand tag is and which tags belong to a remark, and adds up registrations and money
 * over a time range, all with select statements. TagLocation and GuessedPlace first find the row
 * of the tag in use, then hand its id, name and bill to PlaceOf, which picks the place. The
 * statistics take a range that excludes its start and includes its end, so neighbouring days from
 * StatisticsDayOf neither overlap nor leave a gap. Money is summed in single precision.
 */
#include "OldTagQueries.h"

#include <Tablor/ADODatabase.h>
#include <Tablor/LikePattern.h>
#include <Tablor/ADORecordset.h>

#include <platform/TimeOfDay.h>

namespace oldtags {

namespace {

constexpr int kTagInUse = 1; // TagState

// Tries three sources from weakest to strongest, each overwriting the one before: the default
// text, the number on the tag's latest consumption line of this bill, and the tbl_numberset row
// that carries the tag's name. Swapping the two queries would let an old line hide the number the
// tag holds now.
QString PlaceOf(CADODatabase& main, int tagId, const QString& tagName, const QString& billId)
{
    QString place = QStringLiteral("冲凉");
    {
        CADORecordset rs(&main);
        // The newest line comes first, with strG_CL_ID settling equal times, so reading one row is
        // enough.
        rs.Open(QStringLiteral("SELECT * from tbl_Guest_ConsumeList where strKaiDanbxID=? and ishoupaiid=? "
                               "order by dtRecordTime desc, strG_CL_ID desc"),
                {billId, tagId});
        if (!rs.IsEOF())
            place = rs.FieldString(QStringLiteral("strnumbername"));
    }
    CADORecordset rs(&main);
    rs.Open(QStringLiteral("SELECT * from tbl_numberset where strshoupaihao=? order by nnumberid"), {tagName});
    if (!rs.IsEOF())
        place = rs.FieldString(QStringLiteral("strnumbername"));
    return place;
}

double Sum(CADODatabase& main, const QString& sql, const QVariantList& params)
{
    // Adds in float, which keeps about seven digits; switching to double could change the figures
    // shown.
    float total = 0;
    CADORecordset rs(&main);
    rs.Open(sql, params);
    for (; !rs.IsEOF(); rs.MoveNext())
        total += static_cast<float>(rs.FieldFloat(QStringLiteral("fjiesuanjine")));
    return total;
}

} // namespace

QString NotFoundText()
{
    return QStringLiteral("没有找到");
}

double LineValue(double unitPrice, double itemFactor, double count, double memberFactor)
{
    // Each product is rounded to float before the next factor, so reordering the factors can alter
    // the last digits. For example 50 x 0.8 x 2 x 0.9 goes 40, 80, 72.
    float value = static_cast<float>(unitPrice);
    value *= static_cast<float>(itemFactor);
    value *= static_cast<float>(count);
    value *= static_cast<float>(memberFactor);
    return value;
}

QString TagsByRemark(CADODatabase& main, const QString& remark)
{
    QString billId;
    {
        CADORecordset rs(&main);
        // Several open bills may match; the lowest strKaiDanID wins. The escape clause has to name
        // the same character that LikeContains uses in its pattern.
        rs.Open(QStringLiteral("SELECT * from tbl_Guest_KaiDan_Record where strBeiZhu like ? escape '\\' "
                               "and bjiezhang=0 order by strKaiDanID"),
                {tablor::LikeContains(remark)});
        if (rs.IsEOF())
            return NotFoundText();
        billId = rs.FieldString(QStringLiteral("strKaiDanID"));
    }
    // Stays empty when the bill is found but has no tag in use, which is a different answer from
    // NotFoundText.
    QString tags;
    CADORecordset rs(&main);
    rs.Open(QStringLiteral("SELECT * from tbl_Base_ShouPai where strSpkaidanhao=? and nSpstate=? order by ishoupaiid"),
            {billId, kTagInUse});
    for (; !rs.IsEOF(); rs.MoveNext())
        tags += rs.FieldString(QStringLiteral("strSpName")) + QStringLiteral(";");
    return tags;
}

QString TagLocation(CADODatabase& main, const QString& tagName)
{
    CADORecordset rs(&main);
    rs.Open(QStringLiteral("SELECT * from tbl_Base_ShouPai where strSpName=? and nSpstate=? order by ishoupaiid"),
            {tagName, kTagInUse});
    if (rs.IsEOF())
        return NotFoundText();
    return PlaceOf(main, rs.FieldInt(QStringLiteral("ishoupaiid")), tagName,
                   rs.FieldString(QStringLiteral("strSpkaidanhao")));
}

QString GuessedPlace(CADODatabase& main, int tagId)
{
    CADORecordset rs(&main);
    // The row is needed for more than the state check: PlaceOf matches consumption lines by tag id
    // and bill, but tbl_numberset by tag name.
    rs.Open(QStringLiteral("SELECT * from tbl_Base_ShouPai where ishoupaiid=? and nSpstate=?"), {tagId, kTagInUse});
    if (rs.IsEOF())
        return NotFoundText();
    return PlaceOf(main, tagId, rs.FieldString(QStringLiteral("strSpName")),
                   rs.FieldString(QStringLiteral("strSpkaidanhao")));
}

QString TagName(CADODatabase& main, int tagId)
{
    CADORecordset rs(&main);
    // There is no filter on nSpstate, so old lines still get the name of a tag that is no longer
    // in use.
    rs.Open(QStringLiteral("select * from tbl_Base_ShouPai where ishoupaiid=?"), {tagId});
    return rs.IsEOF() ? QString() : rs.FieldString(QStringLiteral("strSpName"));
}

StatisticsDay StatisticsDayOf(const QDate& date, const QString& shiftStart)
{
    QTime start = platform::ParseTimeOfDay(shiftStart);
    // A shift start that cannot be parsed makes the day run from midnight to midnight.
    if (!start.isValid())
        start = QTime(0, 0);
    // With a start of 08:00:00 the 5th runs from 08:00 on the 5th to 08:00 on the 6th; a record at
    // exactly 08:00 on the 5th counts for the 4th.
    const QDateTime after(date, start);
    return {after, after.addDays(1)};
}

QString EntranceCounts(CADODatabase& main, const QDateTime& after, const QDateTime& upTo)
{
    QString text;
    CADORecordset types(&main);
    types.Open(QStringLiteral("Select * from tbl_Base_menpiao order by nmenpiaoid"));
    for (; !types.IsEOF(); types.MoveNext()) {
        CADORecordset count(&main);
        // Counting per type keeps a type without registrations in the text as 0. A registration
        // whose type has no row in tbl_Base_menpiao appears in no entry.
        count.Open(QStringLiteral("Select count(*) as ncount from tbl_Guest_KaiDan_bxlist where nmenpiaoid=? and "
                                  "dtKaiDanTime>? and dtKaiDanTime<=?"),
                   {types.FieldInt(QStringLiteral("nmenpiaoid")), after, upTo});
        const int n = count.IsEOF() ? 0 : count.FieldInt(QStringLiteral("ncount"));
        text += QStringLiteral("%1:%2人;").arg(types.FieldString(QStringLiteral("strName"))).arg(n);
    }
    return text;
}

ConsumptionSums ConsumptionOf(CADODatabase& main, const QDateTime& after, const QDateTime& upTo)
{
    ConsumptionSums sums;
    {
        float total = 0;
        CADORecordset rs(&main);
        // The left join with coalesce keeps a registration whose ticket type is gone and prices it
        // at 0. The price is added once per registration, without the days and member factor that
        // BathFeeOf applies.
        rs.Open(QStringLiteral("Select b.nmenpiaoid, coalesce(m.fdanjia,0) as fdanjia from tbl_Guest_KaiDan_bxlist b left join tbl_Base_menpiao m "
                               "on m.nmenpiaoid=b.nmenpiaoid where b.dtKaiDanTime>? and b.dtKaiDanTime<=? "
                               "order by b.ikdspsyID"),
                {after, upTo});
        for (; !rs.IsEOF(); rs.MoveNext())
            total += static_cast<float>(rs.FieldFloat(QStringLiteral("fdanjia")));
        sums.bathFees = total;
    }
    {
        float total = 0;
        CADORecordset rs(&main);
        rs.Open(QStringLiteral("Select * from tbl_Guest_ConsumeList where dtRecordTime>? and dtRecordTime<=? "
                               "order by strG_CL_ID"),
                {after, upTo});
        for (; !rs.IsEOF(); rs.MoveNext())
            total += static_cast<float>(LineValue(rs.FieldFloat(QStringLiteral("fUnitPrice")),
                                                  rs.FieldFloat(QStringLiteral("fspzhkou")),
                                                  rs.FieldFloat(QStringLiteral("fCount")),
                                                  rs.FieldFloat(QStringLiteral("fhuiyuanzhekou"))));
        sums.consumption = total;
    }
    // Bills are picked by the time they were closed, so a bill's amount can fall on a later day
    // than its bath fees and lines. nJieZhangState then separates the three sums.
    const QString closed = QStringLiteral("Select * from tbl_Guest_KaiDan_Record where dtStopTime>? and dtStopTime<=? "
                                          "and nJieZhangState=?");
    sums.settled = Sum(main, closed, {after, upTo, 1});
    sums.onAccount = Sum(main, closed, {after, upTo, 2});
    sums.free = Sum(main, closed, {after, upTo, 3});
    return sums;
}

} // namespace oldtags
