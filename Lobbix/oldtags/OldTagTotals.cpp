/*
 * Works out what a bill costs. ComputeBillTotal reads the tag stays and consumption lines, adds
 * the bath fees to the consumption total, applies the global discount to that sum and rounds last.
 * The Read functions do the database access, while the arithmetic functions take plain values and
 * can be used without a database. TakeCheckoutSerial stands apart and draws a number from a
 * counter.
 */
#include "OldTagTotals.h"

#include "OldTagQueries.h"

#include <common/Numbering.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>


#include <cmath>
#include <map>

namespace oldtags {

int BathFeeDays(const QDateTime& start, const QDateTime& end)
{
    // An end before the start, or an invalid time, for which secsTo gives 0, still counts as one
    // day. A stay of 25 hours is 90000 seconds, so 1 + 1 = 2 days.
    const qint64 seconds = start.secsTo(end);
    return int(seconds > 0 ? seconds / 86400 : 0) + 1;
}

double BathFeeOf(const TagStay& stay, const QDateTime& now)
{
    const int days = BathFeeDays(stay.start, stay.left ? stay.stop : now);
    // Two days at 30 with a member factor of 0.9 cost 54.
    return days * stay.price * stay.memberFactor;
}

double ConsumptionTotal(const std::vector<ConsumeLine>& lines)
{
    struct NumberSum {
        double value = 0;
        double minimum = 0;
        bool hasMinimum = false;
    };
    std::map<QString, NumberSum> numbers;
    for (const ConsumeLine& line : lines) {
        NumberSum& sum = numbers[line.number];
        sum.value += line.value;
        // The minimum grows with each line of the number, and all its lines count towards reaching
        // it. Two lines worth 30 and 40, each with minimum 50 and count 1, give 70 against 100, so
        // 100 is charged.
        sum.minimum += line.minimumPerUnit * line.count;
        // Without this flag, a number that has no minimum and a negative value would be raised to
        // 0 below.
        if (line.minimumPerUnit != 0)
            sum.hasMinimum = true;
    }
    double total = 0;
    for (const auto& [number, sum] : numbers)
        total += sum.hasMinimum && sum.value < sum.minimum ? sum.minimum : sum.value;
    return total;
}

double ApplyGlobalDiscount(double total, bool on, double rate)
{
    // Written as a negated range so that a NaN rate is refused too. The rate is the share still
    // paid: 0.8 turns 200 into 160, and 0 makes the bill free.
    if (!on || !(rate >= 0.0 && rate <= 1.0))
        return total;
    return total * rate;
}

double RoundToWholeUnits(double total)
{
    // Counted in cents, so 57.50 computed as 57.4999... is still a half.
    const long long cents = std::llround(total * 100.0);
    // Division and remainder both truncate towards zero, so negative totals mirror positive ones:
    // 5750 cents give 57, 5751 give 58 and -5751 give -58.
    long long units = cents / 100;
    const long long rest = cents % 100;
    if (rest > 50)
        ++units;
    else if (rest < -50)
        --units;
    return double(units);
}

std::vector<TagStay> ReadStays(CADODatabase& main, const QString& billId)
{
    std::vector<TagStay> stays;
    CADORecordset rs(&main);
    // The left join keeps a tag whose ticket type is gone; an inner join would drop its stay from
    // the bill.
    rs.Open(QStringLiteral("SELECT b.*, coalesce(m.fdanjia,0) as fprice FROM tbl_Guest_KaiDan_bxlist b left join "
                           "tbl_Base_menpiao m on m.nmenpiaoid=b.nmenpiaoid WHERE b.strKaiDanID=? order by b.ikdspsyID"),
            {billId});
    for (; !rs.IsEOF(); rs.MoveNext()) {
        TagStay stay;
        stay.tagId = rs.FieldInt(QStringLiteral("ishoupaiid"));
        stay.ticketType = rs.FieldInt(QStringLiteral("nmenpiaoid"));
        stay.price = rs.FieldFloat(QStringLiteral("fprice"));
        stay.start = rs.FieldODT(QStringLiteral("dtKaiDanTime"));
        stay.stop = rs.FieldODT(QStringLiteral("dtStopTime"));
        stay.left = rs.FieldInt(QStringLiteral("nstop")) != 0;
        stay.memberFactor = rs.FieldFloat(QStringLiteral("fhuiyuanzhekou"));
        stays.push_back(stay);
    }
    return stays;
}

std::vector<ConsumeLine> ReadLines(CADODatabase& main, const QString& billId)
{
    std::vector<ConsumeLine> lines;
    CADORecordset rs(&main);
    rs.Open(QStringLiteral("SELECT * FROM tbl_Guest_ConsumeList WHERE strKaiDanbxID=? order by dtRecordTime, strG_CL_ID"),
            {billId});
    for (; !rs.IsEOF(); rs.MoveNext()) {
        ConsumeLine line;
        line.number = rs.FieldString(QStringLiteral("strnumbername"));
        line.count = rs.FieldFloat(QStringLiteral("fCount"));
        line.minimumPerUnit = rs.FieldFloat(QStringLiteral("fzuidixiaofei"));
        line.value = LineValue(rs.FieldFloat(QStringLiteral("fUnitPrice")), rs.FieldFloat(QStringLiteral("fspzhkou")),
                               line.count, rs.FieldFloat(QStringLiteral("fhuiyuanzhekou")));
        lines.push_back(line);
    }
    return lines;
}

void ReadGlobalDiscount(CADODatabase& main, bool& on, double& rate)
{
    // Set before the query, so an empty table means no discount and no earlier value of the caller
    // survives.
    on = false;
    rate = 1.0;
    CADORecordset rs(&main);
    rs.Open(QStringLiteral("SELECT * FROM tbl_Global_Discount order by nGlobalID"));
    if (rs.IsEOF())
        return;
    on = rs.FieldInt(QStringLiteral("nIsGlobalOpen")) != 0;
    rate = rs.FieldFloat(QStringLiteral("fGD_Rate"));
}

BillTotal ComputeBillTotal(CADODatabase& main, const QString& billId, const QDateTime& now)
{
    BillTotal result;
    for (const TagStay& stay : ReadStays(main, billId))
        result.bathFees += BathFeeOf(stay, now);
    bool on = false;
    double rate = 1.0;
    ReadGlobalDiscount(main, on, rate);
    // The discount covers bath fees and consumption alike and comes before rounding: (54 + 100) x
    // 0.9 = 138.6 becomes 139. result.bathFees itself stays undiscounted and unrounded.
    const double total = ApplyGlobalDiscount(result.bathFees + ConsumptionTotal(ReadLines(main, billId)), on, rate);
    result.total = RoundToWholeUnits(total);
    return result;
}

int TakeCheckoutSerial(CADODatabase& main, const QDateTime& now, const QString& shiftStart)
{
    // Takes the number and does not just look it up, so a second call for the same checkout would
    // use up another.
    return lobbix::TakeCounterNumber(main, lobbix::kCheckoutSerialCounterTable,
                                     lobbix::BusinessDayAt(now, shiftStart), 0);
}

} // namespace oldtags
