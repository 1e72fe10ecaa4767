/*
 * Turns one usage record into priced bill lines. Compute picks the end of the stay, wraps the
 * record in a StayCharge and lets the segment count choose a Charge function; that function
 * switches on the timing mode and appends its lines in order, with the service fee last.
 * Quantities run from Minutes through the count methods, which round by the grace minutes unless
 * exact minutes are asked for, and then through WithMinimum. Segment and window texts must pass
 * ReadTimes before a charge uses them. The calculator holds only settings; the state of one charge
 * lives in the local StayCharge.
 */
#include "TimeChargeCalculator.h"

#include "BillItem.h"

#include <common/LobbixApp.h>

#include <common/Codes.h>

#include <Tablor/ADORecordset.h>
#include <platform/DateTime.h>
#include <platform/TimeOfDay.h>

#include <QTime>

#include <array>
#include <cmath>

namespace {

// Whether a line applies the minimum quantity.
enum class Minimum { Never, Always, WhenToTheMinute };

QDateTime Earlier(const QDateTime& a, const QDateTime& b)
{
    return a < b ? a : b;
}

} // namespace

UsageTariff UsageTariff::FromRecordset(CADORecordset& rs)
{
    UsageTariff r;
    // Assigns the base part alone, so the tariff is filled by the shared reader and the fields of
    // the stay are left to the lines below.
    static_cast<NumberTariff&>(r) = tariff::ReadFromUsage(rs);
    r.dtkssj = rs.FieldODT(QStringLiteral("dtkssj"));
    r.dtjssj = rs.FieldODT(QStringLiteral("dtjssj"));
    r.nztbz = rs.FieldInt(QStringLiteral("nztbz"));
    r.nfs = rs.FieldInt(QStringLiteral("nfs"));
    r.strbhname = rs.FieldString(QStringLiteral("strbhname"));
    return r;
}

TimeChargeSettings TimeChargeSettings::FromApp(const CLobbixApp& app)
{
    // Filled by position: grace minutes first, then the whole-unit switch. Both members are int,
    // so swapped values would still compile.
    return {app.m_nCssj, app.m_nJzoneh};
}

// The line's `time` is not passed on; whoever shows it has to take it from the line itself.
void TimeChargeLine::FillBillItem(CBillItem& item) const
{
    item.m_nId = 0;
    item.m_strName = name;
    item.m_fPrice = price;
    item.m_fQuantity = quantity;
    item.m_fDiscount = discount;
    item.m_nNoDiscount = noDiscount;
    item.m_nKind = BillItemTimeCharge;
    item.m_strNumber = number;
    item.m_strDept = dept;
}

TimeChargeCalculator::TimeChargeCalculator(const TimeChargeSettings& settings)
    : m_settings(settings)
{
}

QDateTime TimeChargeCalculator::EndOf(const UsageTariff& record, const QDateTime& now)
{
    // An exempt record uses its stored end even while still in use. That end then matters only for
    // the service fee, since Compute makes no time lines for it.
    return record.nbjsbjf == 0 && record.nztbz == Value(lobbix::UsageState::InUse) ? now : record.dtjssj;
}

qint64 TimeChargeCalculator::Minutes(const QDateTime& a, const QDateTime& b)
{
    return platform::DateTimeSpan::Between(a, b).WholeMinutes();
}

// Splits the stay into whole units and a remainder, and the remainder decides the last step. With
// 60-minute units and 5 grace minutes, 65 minutes count 1, 66 to 95 count 1.5 and 96 count 2. With
// nJzoneh set there is no half step, so 66 minutes already count 2. Both comparisons are strict: a
// remainder equal to the limit stays on the lower step.
double TimeChargeCalculator::UnitCount(double minutes, double unitMinutes) const
{
    const double n = std::trunc(minutes / unitMinutes);
    const double r = minutes - unitMinutes * n;
    const int grace = m_settings.nCssj;
    if (m_settings.nJzoneh != 0)
        return r > grace ? n + 1 : n;
    if (r > unitMinutes / 2 + grace)
        return n + 1;
    if (r > grace)
        return n + 0.5;
    return n;
}

double TimeChargeCalculator::HourCount(qint64 minutes, int nfzjs) const
{
    // Exact minutes bypass grace and steps alike: 75 minutes are 1.25 hours here, but 1.5 through
    // UnitCount with 5 grace minutes.
    if (nfzjs != 0)
        return minutes / 60.0;
    return UnitCount(double(minutes), 60.0);
}

double TimeChargeCalculator::DayCount(qint64 minutes) const
{
    // The half step applies to days too: with 5 grace minutes, a remainder of 6 to 725 minutes
    // adds half a day and a longer one a whole day.
    return UnitCount(double(minutes), 1440.0);
}

double TimeChargeCalculator::PeriodCount(qint64 minutes, double hours) const
{
    // Keeps a zero length from becoming a zero divisor in UnitCount. Written as a negation so that
    // a NaN length lands here as well.
    if (!(hours > 0.0))
        return minutes > m_settings.nCssj ? 1.0 : 0.0;
    return UnitCount(double(minutes), 60.0 * hours);
}

double TimeChargeCalculator::FiveMinuteCount(qint64 minutes)
{
    // The limit is fixed and does not follow nCssj: 5 minutes give 0, 6 give 1.
    return minutes > 5 ? 1.0 : 0.0;
}

QDateTime TimeChargeCalculator::BilledEnd(const QDateTime& start, double quantity)
{
    const double whole = std::trunc(quantity);
    // Works in seconds: 2.5 hours from 10:00 add 7200 and then 1800 seconds, which ends at 12:30.
    QDateTime end = start.addSecs(static_cast<qint64>(whole) * 3600);
    if (quantity != whole)
        end = end.addSecs(30 * 60);
    return end;
}

QDateTime TimeChargeCalculator::FlatEnd(const QDateTime& start, double hours)
{
    return start.addSecs(static_cast<qint64>(std::trunc(hours)) * 3600);
}

QDateTime TimeChargeCalculator::OnDayOf(const QDateTime& day, const QTime& time)
{
    QDateTime moment = day;
    // QDateTime::setTime turns an invalid time into midnight without complaint, so times read from
    // text must be checked first, as ReadTimes does for Compute.
    moment.setTime(time);
    return moment;
}

namespace {

// The charge of one stay while its lines are made: the record, when the
// stay began and when it is charged to, and the lines so far.
class StayCharge {
public:
    // Keeps references to the calculator and the record, so both must outlive this object; the
    // start and end of the stay are copied.
    StayCharge(const TimeChargeCalculator& calculator, const UsageTariff& record, const QString& lineName,
               const QDateTime& stayEnd)
        : record(record)
        , stayStart(record.dtkssj)
        , stayEnd(stayEnd)
        , m_calculator(calculator)
        , m_lineName(lineName)
    {
    }

    const UsageTariff& record;
    const QDateTime stayStart;
    const QDateTime stayEnd;
    std::vector<TimeChargeLine> lines;

    // A stored value that matches no named mode ends up in the `default` branch of whichever
    // Charge function runs.
    lobbix::TimingMode Mode() const { return static_cast<lobbix::TimingMode>(record.nfs); }

    // A line of `quantity` units at `price`; `shownTime` fills "时间".
    void Add(double price, double quantity, const QDateTime& shownTime)
    {
        TimeChargeLine line;
        line.name = m_lineName;
        line.price = price;
        line.quantity = quantity;
        line.time = shownTime;
        line.discount = record.fbjzkl;
        line.noDiscount = record.nbjybdz;
        line.number = record.strbhname;
        line.dept = record.strbmmc;
        lines.push_back(line);
    }

    // `quantity` raised to the record's minimum quantity when the rule applies.
    double WithMinimum(double quantity, Minimum rule) const
    {
        // The minimum is compared in the unit of the quantity, be it hours, days or flats. With
        // nzdsj 2, a count of 1.5 becomes 2 and 2.5 stays; a stay within the grace minutes,
        // counted as 0, is raised to 2 as well.
        const bool applies = rule == Minimum::Always || (rule == Minimum::WhenToTheMinute && record.nfzjs != 0);
        return applies && record.nzdsj > quantity ? static_cast<double>(record.nzdsj) : quantity;
    }

    // Hours of the timed portion from `from` to `to`.
    double Hours(const QDateTime& from, const QDateTime& to, Minimum rule = Minimum::Never) const
    {
        return WithMinimum(m_calculator.HourCount(TimeChargeCalculator::Minutes(from, to), record.nfzjs), rule);
    }
    // Days of the whole stay.
    double Days(Minimum rule = Minimum::Never) const
    {
        return WithMinimum(m_calculator.DayCount(StayMinutes()), rule);
    }
    // Flats of `flatHours` in the whole stay.
    double Periods(double flatHours, Minimum rule = Minimum::Never) const
    {
        return WithMinimum(m_calculator.PeriodCount(StayMinutes(), flatHours), rule);
    }
    // 1 for a stay within its first flat day of more than five minutes.
    double FirstDayFlat(Minimum rule = Minimum::Never) const
    {
        return WithMinimum(TimeChargeCalculator::FiveMinuteCount(StayMinutes()), rule);
    }
    qint64 StayMinutes() const { return TimeChargeCalculator::Minutes(stayStart, stayEnd); }

    // The stay's first portion, timed at `price` up to the start of the next
    // segment. A stay that ends before that start is charged whole (minimum
    // by `shortRule`); otherwise the portion up to the start is charged
    // (minimum by `portionRule`) and `billedEnd` tells where the charged part
    // ends. True when the stay runs on past the billed end.
    bool TimedUntilNextSegment(double price, const QDateTime& nextSegmentStart, Minimum shortRule,
                               Minimum portionRule, QDateTime& billedEnd)
    {
        // `billedEnd` is left unset on this path, so callers may use it only after a true result.
        if (stayEnd < nextSegmentStart) {
            Add(price, Hours(stayStart, stayEnd, shortRule), stayStart);
            return false;
        }
        // The rounded quantity, not the segment start, decides where the next price begins, so no
        // minute already paid for is charged again. With 5 grace minutes and the next start at
        // 18:00, a stay from 16:50 has 70 minutes, counted as 1.5 hours, and the next price runs
        // from 18:20. From 16:57 the 63 minutes count 1 hour, and the next price runs from 17:57.
        const double quantity = Hours(stayStart, nextSegmentStart, portionRule);
        Add(price, quantity, stayStart);
        billedEnd = TimeChargeCalculator::BilledEnd(stayStart, quantity);
        return stayEnd > billedEnd;
    }

private:
    const TimeChargeCalculator& m_calculator;
    QString m_lineName;
};

// The segment starts of a tariff set on the calendar day of `moment` and,
// when `moment` lies before the first of them, all moved a day earlier, so
// that `moment` falls in one of the day's segments.
template <std::size_t N>
std::array<QDateTime, N> SegmentStartsAround(const QDateTime& moment, const std::array<QTime, N>& times)
{
    std::array<QDateTime, N> starts;
    for (std::size_t k = 0; k < N; ++k)
        starts[k] = TimeChargeCalculator::OnDayOf(moment, times[k]);
    // With starts at 08:00 and 20:00, a moment at 02:00 belongs to the segment that began at 20:00
    // the evening before. Moving all starts together keeps their order, and callers can rely on
    // starts[0] not being after the moment. The times must be given in ascending order.
    if (moment < starts[0]) {
        for (QDateTime& start : starts)
            start = start.addDays(-1);
    }
    return starts;
}

void ChargeWithoutSegments(StayCharge& c)
{
    const UsageTariff& r = c.record;
    switch (c.Mode()) {
    case lobbix::TimingMode::Timed:
        c.Add(r.fwyjg, c.Hours(c.stayStart, c.stayEnd, Minimum::Always), c.stayStart);
        return;
    case lobbix::TimingMode::AllDayFlat:
        c.Add(r.fjg, c.Days(Minimum::Always), c.stayStart);
        return;
    default: {
        // A day's flat, then timed hours after the first day.
        const QDateTime firstDayEnd = c.stayStart.addDays(1);
        // A stay of exactly 24 hours still counts as within the first day and gets no hourly line.
        if (firstDayEnd < c.stayEnd) {
            c.Add(r.fjg, 1.0, c.stayStart);
            c.Add(r.fdysdbdhjs, c.Hours(firstDayEnd, c.stayEnd), c.stayStart);
        } else {
            c.Add(r.fjg, c.FirstDayFlat(), c.stayStart);
        }
        return;
    }
    }
}

// One segment: `segmentStart` is the first start of the segment at or
// after the stay's start; it ends a flat or a first day early.
void ChargeOneSegment(StayCharge& c, const QTime& startOfDay)
{
    const UsageTariff& r = c.record;
    QDateTime segmentStart = TimeChargeCalculator::OnDayOf(c.stayStart, startOfDay);
    // The start has already passed on the day of arrival, so the next one is tomorrow's: arriving
    // at 22:00 with a start at 06:00 gives 06:00 the next morning.
    if (c.stayStart > segmentStart)
        segmentStart = segmentStart.addDays(1);

    switch (c.Mode()) {
    case lobbix::TimingMode::Timed:
        c.Add(r.fwyjg, c.Hours(c.stayStart, c.stayEnd, Minimum::Always), c.stayStart);
        return;
    case lobbix::TimingMode::AllDayFlat:
        c.Add(r.fjg, c.Days(), c.stayStart);
        return;
    case lobbix::TimingMode::AllDayFlatThenTimed: {
        // The flat lasts 24 hours at most and stops at the segment start. Arriving at 22:00 with a
        // start at 06:00 and leaving at 09:00 costs the flat plus 3 hours.
        const QDateTime flatDayEnd = Earlier(c.stayStart.addDays(1), segmentStart);
        if (flatDayEnd < c.stayEnd) {
            c.Add(r.fjg, 1.0, c.stayStart);
            c.Add(r.fdysdbdhjs, c.Hours(flatDayEnd, c.stayEnd), flatDayEnd);
        } else {
            c.Add(r.fjg, c.FirstDayFlat(Minimum::Always), c.stayStart);
        }
        return;
    }
    case lobbix::TimingMode::FlatPerSegment:
        c.Add(r.fbtjg, c.Periods(r.fdysdbdsc, Minimum::Always), c.stayStart);
        return;
    default: {
        // Takes FlatThenTimed and every mode not named above. A 3-hour flat from 04:00 with a
        // segment start at 06:00 ends at 06:00, not at 07:00.
        const QDateTime flatEnd = Earlier(TimeChargeCalculator::FlatEnd(c.stayStart, r.fdysdbdsc), segmentStart);
        if (flatEnd < c.stayEnd) {
            c.Add(r.fbtjg, 1.0, c.stayStart);
            c.Add(r.fdysdbdhjs, c.Hours(flatEnd, c.stayEnd), c.stayStart);
        } else {
            // A stay inside the flat can pay part of it: with a 3-hour flat, 5 grace minutes, half
            // steps and no minimum, 60 minutes count 0.5 and 100 minutes count 1.
            c.Add(r.fbtjg, c.Periods(r.fdysdbdsc, Minimum::Always), c.stayStart);
        }
        return;
    }
    }
}

// A day's flat, then the hours after the first day at the price (of
// `pricesAfter`) of the segment the first day ends in; a stay within its
// first day pays the flat once it is longer than five minutes.
template <std::size_t N>
void ChargeAllDayThenTimed(StayCharge& c, const std::array<QTime, N>& times, const std::array<double, N>& pricesAfter)
{
    const QDateTime firstDayEnd = c.stayStart.addDays(1);
    if (!(firstDayEnd < c.stayEnd)) {
        c.Add(c.record.fjg, c.FirstDayFlat(), c.stayStart);
        return;
    }
    c.Add(c.record.fjg, 1.0, c.stayStart);
    const std::array<QDateTime, N> starts = SegmentStartsAround(firstDayEnd, times);
    // SegmentStartsAround guarantees that firstDayEnd is not before starts[0], so when the loop
    // finds no match it lies in the last segment and this price stands. The loop stops at N - 1
    // because the last segment has no following start in the array to compare with.
    double price = pricesAfter[N - 1];
    for (std::size_t k = 0; k + 1 < N; ++k) {
        if (starts[k] <= firstDayEnd && firstDayEnd < starts[k + 1]) {
            price = pricesAfter[k];
            break;
        }
    }
    // One line covers everything after the first day at that single price, even when the stay runs
    // on into another segment.
    c.Add(price, c.Hours(firstDayEnd, c.stayEnd), firstDayEnd);
}

void ChargeTwoSegments(StayCharge& c, const std::array<QTime, 2>& times)
{
    const UsageTariff& r = c.record;
    const std::array<QDateTime, 2> starts = SegmentStartsAround(c.stayStart, times);
    const QDateTime& firstStart = starts[0];
    const QDateTime& secondStart = starts[1];
    const QDateTime nextFirstStart = firstStart.addDays(1);
    const QDateTime nextSecondStart = secondStart.addDays(1);
    // The stay cannot begin before firstStart here, so false means the second segment, which lasts
    // until nextFirstStart.
    const bool inFirstSegment = firstStart <= c.stayStart && c.stayStart < secondStart;
    QDateTime billedEnd;

    switch (c.Mode()) {
    case lobbix::TimingMode::Timed:
        if (inFirstSegment) {
            // At most two lines: the first segment up to its billed end, then the whole rest at
            // the price of the other segment.
            if (c.TimedUntilNextSegment(r.fwyjg, secondStart, Minimum::Always, Minimum::WhenToTheMinute, billedEnd))
                c.Add(r.fdesdjs, c.Hours(billedEnd, c.stayEnd), billedEnd);
        } else if (c.TimedUntilNextSegment(r.fdesdjs, nextFirstStart, Minimum::WhenToTheMinute,
                                           Minimum::WhenToTheMinute, billedEnd)) {
            c.Add(r.fwyjg, c.Hours(billedEnd, c.stayEnd), billedEnd);
        }
        return;
    case lobbix::TimingMode::AllDayFlat:
        c.Add(r.fjg, c.Days(), c.stayStart);
        return;
    case lobbix::TimingMode::AllDayFlatThenTimed:
        ChargeAllDayThenTimed<2>(c, times, {r.fdysdbdhjs, r.fdesdbdhjs});
        return;
    case lobbix::TimingMode::FlatPerSegment:
        // The segment the stay begins in sets both price and flat length for the whole stay; later
        // segment starts play no part.
        if (inFirstSegment)
            c.Add(r.fbtjg, c.Periods(r.fdysdbdsc), c.stayStart);
        else
            c.Add(r.fdesdbd, c.Periods(r.fdesdbdsc), c.stayStart);
        return;
    case lobbix::TimingMode::FlatThenTimed: {
        const QDateTime nextSegmentStart = inFirstSegment ? secondStart : nextFirstStart;
        // The flat is cut at the next segment start. With starts at 08:00 and 18:00, a 4-hour flat
        // taken at 16:00 ends at 18:00.
        const QDateTime flatEnd = Earlier(
            TimeChargeCalculator::FlatEnd(c.stayStart, inFirstSegment ? r.fdysdbdsc : r.fdesdbdsc), nextSegmentStart);
        // The full flat is due however short the stay is; neither grace nor half steps apply.
        c.Add(inFirstSegment ? r.fbtjg : r.fdesdbd, 1.0, c.stayStart);
        if (c.stayEnd > flatEnd) {
            const double withinSegment = inFirstSegment ? r.fdysdbdhjs : r.fdesdbdhjs;
            const double inNextSegment = inFirstSegment ? r.fdesdbdhjs : r.fdysdbdhjs;
            // A flat that ended before the boundary leaves the rest at the hourly price of its own
            // segment; one cut at the boundary hands over to the next segment's price.
            c.Add(flatEnd < nextSegmentStart ? withinSegment : inNextSegment, c.Hours(flatEnd, c.stayEnd), flatEnd);
        }
        return;
    }
    default:
        // Timed up to the next segment, then that segment's flat, then its hourly price.
        if (inFirstSegment) {
            if (c.TimedUntilNextSegment(r.fwyjg, secondStart, Minimum::WhenToTheMinute, Minimum::WhenToTheMinute,
                                        billedEnd)) {
                c.Add(r.fdesdbd, 1.0, billedEnd);
                // The flat runs from the billed end, not from the segment start: after timed hours
                // billed to 18:20, a 3-hour flat lasts until 21:20, unless the first segment
                // starts again earlier.
                const QDateTime flatEnd =
                    Earlier(TimeChargeCalculator::FlatEnd(billedEnd, r.fdesdbdsc), nextFirstStart);
                if (c.stayEnd > flatEnd)
                    c.Add(r.fdesdbdhjs, c.Hours(flatEnd, c.stayEnd), flatEnd);
            }
        } else if (c.TimedUntilNextSegment(r.fdesdjs, nextFirstStart, Minimum::Never, Minimum::Always, billedEnd)) {
            c.Add(r.fbtjg, 1.0, billedEnd);
            // This flat belongs to the following first segment, so the second segment's start
            // after that one is its limit.
            const QDateTime flatEnd = Earlier(TimeChargeCalculator::FlatEnd(billedEnd, r.fdysdbdsc), nextSecondStart);
            if (c.stayEnd > flatEnd)
                c.Add(r.fdysdbdhjs, c.Hours(flatEnd, c.stayEnd), flatEnd);
        }
        return;
    }
}

void ChargeThreeSegments(StayCharge& c, const std::array<QTime, 3>& times)
{
    const UsageTariff& r = c.record;
    const std::array<QDateTime, 3> starts = SegmentStartsAround(c.stayStart, times);
    // The price and length arrays are indexed by segment, so that k and next can pick from them
    // without a branch for each segment.
    const std::array<double, 3> timedPrice = {r.fwyjg, r.fdesdjs, r.fdssdjs};
    const std::array<double, 3> flatPrice = {r.fbtjg, r.fdesdbd, r.fdssdbd};
    const std::array<double, 3> flatHours = {r.fdysdbdsc, r.fdesdbdsc, r.fdssdbdsc};
    // The start of the segment after segment k, and of the one after that.
    const std::array<QDateTime, 3> nextSegmentStart = {starts[1], starts[2], starts[0].addDays(1)};
    const std::array<QDateTime, 3> secondNextSegmentStart = {starts[2], starts[0].addDays(1), starts[1].addDays(1)};
    // The last value also covers the hours after midnight: with starts at 08:00, 14:00 and 20:00,
    // a stay from 02:00 gets yesterday's starts and k = 2. Its next segment is then 0, starting at
    // 08:00 today, and the one after that starts at 14:00.
    const int k = starts[0] <= c.stayStart && c.stayStart < starts[1]   ? 0
                  : starts[1] <= c.stayStart && c.stayStart < starts[2] ? 1
                                                                        : 2;
    const int next = (k + 1) % 3;
    QDateTime billedEnd;

    switch (c.Mode()) {
    case lobbix::TimingMode::Timed:
        if (c.TimedUntilNextSegment(timedPrice[k], nextSegmentStart[k], Minimum::Always, Minimum::Always, billedEnd))
            c.Add(timedPrice[next], c.Hours(billedEnd, c.stayEnd), billedEnd);
        return;
    case lobbix::TimingMode::AllDayFlat:
        c.Add(r.fjg, c.Days(), c.stayStart);
        return;
    case lobbix::TimingMode::AllDayFlatThenTimed:
        ChargeAllDayThenTimed<3>(c, times, timedPrice);
        return;
    case lobbix::TimingMode::FlatPerSegment:
    case lobbix::TimingMode::FlatThenTimed: {
        // With three segments both flat modes are charged alike: one flat, cut at the next segment
        // start, then hours.
        const QDateTime flatEnd =
            Earlier(TimeChargeCalculator::FlatEnd(c.stayStart, flatHours[k]), nextSegmentStart[k]);
        c.Add(flatPrice[k], 1.0, c.stayStart);
        if (c.stayEnd > flatEnd)
            c.Add(flatEnd < nextSegmentStart[k] ? timedPrice[k] : timedPrice[next], c.Hours(flatEnd, c.stayEnd),
                  flatEnd);
        return;
    }
    default:
        if (c.TimedUntilNextSegment(timedPrice[k], nextSegmentStart[k], Minimum::WhenToTheMinute,
                                    Minimum::WhenToTheMinute, billedEnd)) {
            c.Add(flatPrice[next], 1.0, billedEnd);
            // The flat is that of the next segment, so it may last until the segment after that
            // begins, not just to nextSegmentStart[k].
            const QDateTime flatEnd =
                Earlier(TimeChargeCalculator::FlatEnd(billedEnd, flatHours[next]), secondNextSegmentStart[k]);
            if (c.stayEnd > flatEnd)
                c.Add(timedPrice[next], c.Hours(flatEnd, c.stayEnd), flatEnd);
        }
        return;
    }
}

// The timed service fee: the part of the stay inside the fee window of the
// calendar day the stay ends on; a stay still there when the window closes
// pays the whole window.
void ChargeServiceFee(StayCharge& c, const TimeChargeCalculator& calculator, const QTime& windowStartTime,
                      const QTime& windowEndTime)
{
    const UsageTariff& r = c.record;
    QDateTime windowStart = TimeChargeCalculator::OnDayOf(c.stayEnd, windowStartTime);
    // Both ends of the window are set on the day the stay ends, so a stay over several days pays
    // for that last day's window only.
    const QDateTime windowEnd = TimeChargeCalculator::OnDayOf(c.stayEnd, windowEndTime);
    if (c.stayStart > windowEnd)
        return;
    // Hours before arrival are not charged: with a window from 20:00 to 23:00, a stay from 21:00
    // to 22:00 pays for 1 hour.
    if (windowStart < c.stayStart)
        windowStart = c.stayStart;
    if (c.stayEnd < windowStart)
        return;
    // Built by hand instead of through Add, because name and price differ from the time lines. The
    // minimum quantity is not applied, and a count of 0 within the grace minutes still gives a
    // line.
    TimeChargeLine fee;
    fee.name = QStringLiteral("%1附加服务费").arg(r.strbhname);
    fee.price = r.fjsfwfjs;
    fee.quantity =
        calculator.HourCount(TimeChargeCalculator::Minutes(windowStart, Earlier(c.stayEnd, windowEnd)), r.nfzjs);
    fee.time = c.stayStart;
    fee.discount = r.fbjzkl;
    fee.noDiscount = r.nbjybdz;
    fee.number = r.strbhname;
    fee.dept = r.strbmmc;
    c.lines.push_back(fee);
}

// Reads the time texts; false (with the texts that are no time of day
// added to `unreadable`) when any of them cannot be read.
template <std::size_t N>
bool ReadTimes(const std::array<const QString*, N>& texts, std::array<QTime, N>& times, QStringList* unreadable)
{
    bool ok = true;
    for (std::size_t k = 0; k < N; ++k) {
        // The loop goes on after a failure, so that `unreadable` receives every bad text in one
        // pass.
        times[k] = platform::ParseTimeOfDay(*texts[k]);
        if (!times[k].isValid()) {
            ok = false;
            if (unreadable)
                unreadable->append(*texts[k]);
        }
    }
    return ok;
}

} // namespace

namespace {

// A segment count outside 0 to 3 is charged as three segments.
int SegmentCountOf(const UsageTariff& record)
{
    // Compute then also needs all three start texts: a count of 5 with an unreadable third start
    // gives no time lines.
    return record.nsds >= 0 && record.nsds <= 3 ? record.nsds : 3;
}

} // namespace

QStringList TimeChargeCalculator::UnreadableTimes(const UsageTariff& rec)
{
    return tariff::UnreadableTimes(rec);
}

std::vector<TimeChargeLine> TimeChargeCalculator::Compute(const UsageTariff& rec, const QString& lineName,
                                                          const QDateTime& now, QStringList* unreadable) const
{
    StayCharge charge(*this, rec, lineName, EndOf(rec, now));

    // Exemption skips the time lines only; the fee below has its own switch.
    if (rec.nbjsbjf == 0) {
        const int segmentCount = SegmentCountOf(rec);
        if (segmentCount == 0) {
            ChargeWithoutSegments(charge);
        } else if (segmentCount == 1) {
            std::array<QTime, 1> times;
            if (ReadTimes<1>({&rec.strdysdks}, times, unreadable))
                ChargeOneSegment(charge, times[0]);
        } else if (segmentCount == 2) {
            std::array<QTime, 2> times;
            if (ReadTimes<2>({&rec.strdysdks, &rec.strdesdks}, times, unreadable))
                ChargeTwoSegments(charge, times);
        } else {
            std::array<QTime, 3> times;
            if (ReadTimes<3>({&rec.strdysdks, &rec.strdesdks, &rec.strdssdks}, times, unreadable))
                ChargeThreeSegments(charge, times);
        }
    }

    // The fee window is placed on the date of the stay's end, so a record without a valid start or
    // end gets no fee.
    if (rec.njsfwf == 1 && charge.stayStart.isValid() && charge.stayEnd.isValid()) {
        std::array<QTime, 2> window;
        if (ReadTimes<2>({&rec.strfwfsd, &rec.ffwfjssd}, window, unreadable))
            ChargeServiceFee(charge, *this, window[0], window[1]);
    }
    // A member of a local object is not moved implicitly on return; without std::move the vector
    // would be copied.
    return std::move(charge.lines);
}
