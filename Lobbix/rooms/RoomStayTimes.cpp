/*
 * Works out departures, charge units and due days from a stay's moments, its rate mode and the two
 * setting times. The functions keep no state; what they need comes in as arguments. For per-night
 * rooms the departure, the units and the due days start from FirstCutoff, so they agree on where
 * the first night begins, while 24-hour and hourly rooms count from the check-in itself. The day
 * times are used here without a validity test, so a caller checks DayTimes::IsValid first.
 */
#include "RoomStayTimes.h"

#include <common/Codes.h>
#include <common/LobbixApp.h>

#include <platform/DateTime.h>
#include <platform/Money.h>
#include <platform/TimeOfDay.h>

#include <QTimeZone>

namespace roomstay {

using lobbix::RoomRateMode;

DayTimes ReadDayTimes(const QString& shiftStart, const QString& checkoutTime)
{
    return {platform::ParseTimeOfDay(shiftStart), platform::ParseTimeOfDay(checkoutTime)};
}

DayTimes DayTimesOf(const CLobbixApp& app)
{
    return ReadDayTimes(app.m_strShiftStart, app.m_strCheckoutTime);
}

QString DayTimesRefusal(const QString& shiftStart, const QString& checkoutTime)
{
    return QStringLiteral("系统设置中的交班时间\"%1\"或结账时间\"%2\"无法识别，请先改正").arg(shiftStart, checkoutTime);
}

QDateTime AtTimeOfDay(const QDateTime& moment, const QTime& time)
{
    return QDateTime(moment.date(), time, moment.timeZone());
}

QDateTime FirstCutoff(const QDateTime& moment, const DayTimes& times)
{
    const QDateTime cutoff = AtTimeOfDay(moment, times.checkoutTime);
    // The comparison is strict. With JIAOBAN 09:00 and jiezhang 12:00, an arrival at 08:00 on the
    // 5th counts from 12:00 on the 4th, one at exactly 09:00 from 12:00 on the 5th.
    if (moment < AtTimeOfDay(moment, times.shiftStart))
        return cutoff.addDays(-1);
    return cutoff;
}

int HourlyRoomHours(int setting)
{
    return setting < 1 ? 1 : setting;
}

QDateTime ExpectedDeparture(int rateMode, const QDateTime& checkIn, int days, int hourlyRoomHours,
                            const DayTimes& times)
{
    // The product is widened to qint64 first, as an int of seconds would overflow beyond 24855
    // days.
    if (Is(rateMode, RoomRateMode::TwentyFourHours))
        return checkIn.addSecs(qint64(days) * 24 * 3600);
    if (Is(rateMode, RoomRateMode::Hourly))
        return checkIn.addSecs(qint64(HourlyRoomHours(hourlyRoomHours)) * 3600);
    // With the cut-off at 12:00 and JIAOBAN at 09:00, one day from 08:00 on the 5th ends at 12:00
    // on the 5th, from 10:00 at 12:00 on the 6th.
    return FirstCutoff(checkIn, times).addSecs(qint64(days) * 24 * 3600);
}

QDateTime RoomDeparture(int rateMode, const QDateTime& checkIn, const QDateTime& expected, int nextMin,
                        int noExtension, const DayTimes& times)
{
    if (Is(rateMode, RoomRateMode::TwentyFourHours) || Is(rateMode, RoomRateMode::Hourly))
        return expected;
    const platform::DateTimeSpan stay = platform::DateTimeSpan::Between(checkIn, expected);
    // Whole days and hours of the stay; its minutes do not count.
    const qint64 minutes = stay.GetDays() * 1440 + stay.GetHours() * 60;
    const bool early = checkIn < AtTimeOfDay(checkIn, times.shiftStart);
    // Arriving at 08:00 with a departure at 12:00 the same day gives 240 minutes, so a nextMin of
    // 60 moves the departure to 13:00.
    if (early && minutes < 1440 && noExtension == 0)
        return expected.addSecs(qint64(nextMin) * 60);
    return expected;
}

qint64 ChargeUnits(int rateMode, const QDateTime& start, const QDateTime& end, int hourlyRoomHours,
                   const DayTimes& times)
{
    if (Is(rateMode, RoomRateMode::TwentyFourHours)) {
        const platform::DateTimeSpan span = platform::DateTimeSpan::Between(start, end);
        const qint64 past = qint64(span.GetHours()) * 60 + span.GetMinutes();
        // One day and 30 minutes is 1 unit, one day and 31 minutes is 2.
        return span.GetDays() + (past > 30 ? 1 : 0);
    }
    if (Is(rateMode, RoomRateMode::Hourly)) {
        const platform::DateTimeSpan span = platform::DateTimeSpan::Between(start, end);
        // Minutes are dropped before the rounding up: with a length of 4, a stay of 4:59 is 4
        // hours and 1 unit, 5:00 is 2 units.
        const qint64 hours = span.GetDays() * 24 + span.GetHours();
        const qint64 length = HourlyRoomHours(hourlyRoomHours);
        // Rounded up; a negative count is already rounded up by the division.
        return hours > 0 ? (hours + length - 1) / length : hours / length;
    }
    return platform::DateTimeSpan::Between(FirstCutoff(start, times), end).GetDays();
}

double EstimateRoomCharges(const std::vector<CRoomRegItem>& rooms, int hourlyRoomHours, const DayTimes& times)
{
    qint64 cents = 0;
    for (const CRoomRegItem& room : rooms) {
        if (room.m_bNoCharge != 0)
            continue;
        const qint64 units = ChargeUnits(room.m_nRateMode, room.m_dtStart, room.m_dtEnd, hourlyRoomHours, times);
        // The price becomes whole cents before it is multiplied, so the sum gathers no binary
        // fractions.
        cents += units * money::ToCents(room.m_fPrice);
    }
    return money::FromCents(cents);
}

qint64 DueDays(int rateMode, const QDateTime& start, const QDateTime& now, const DayTimes& times)
{
    if (Is(rateMode, RoomRateMode::Hourly))
        return 0;
    const QDateTime base = Is(rateMode, RoomRateMode::TwentyFourHours) ? start : FirstCutoff(start, times);
    const qint64 minutes = platform::DateTimeSpan::Between(base, now).WholeMinutes();
    const qint64 due = minutes / 1440;
    // Exactly 1440 minutes is 1 day due, 1441 is 2. Before the base the division rounds toward
    // zero, so the result stays at 0 or below.
    return minutes > due * 1440 ? due + 1 : due;
}

QDateTime DayStamp(const QDateTime& start, int day)
{
    return start.addDays(day);
}

} // namespace roomstay
