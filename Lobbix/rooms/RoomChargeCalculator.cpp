/*
 * Turns a stay into price and quantity lines still to be billed. Charge first drops stays within
 * the free minutes, then hands the rest to one of three methods by rate mode. The 24-hour and
 * by-night methods build a quantity in days, add overtime to it or as an hourly line, and let
 * AddUnpostedDays take off the rent already on the bill; the hourly method never looks at posted
 * days. The calculator keeps only its settings, so the overtime answer is carried from room to
 * room by the OvertimeQuestion the caller passes in.
 */
#include "RoomChargeCalculator.h"

#include <common/LobbixApp.h>

#include <platform/DateTime.h>
#include <platform/TimeOfDay.h>

#include <cmath>

RoomChargeSettings RoomChargeSettings::FromApp(const CLobbixApp& app, bool* valid)
{
    RoomChargeSettings settings;
    const QTime shiftStart = platform::ParseTimeOfDay(app.m_strShiftStart);
    const QTime checkoutTime = platform::ParseTimeOfDay(app.m_strCheckoutTime);
    // Each time falls back on its own: an unreadable shift start leaves its default but still
    // takes a readable checkout time, while `valid` needs both.
    if (shiftStart.isValid())
        settings.shiftStart = shiftStart;
    if (checkoutTime.isValid())
        settings.checkoutTime = checkoutTime;
    if (valid)
        *valid = shiftStart.isValid() && checkoutTime.isValid();
    settings.freeMinutes = app.m_nCssj;
    settings.overtimeHourly = app.m_nCssj1;
    settings.overtimeHalfDay = app.m_nCssj2;
    settings.overtimeWholeDay = app.m_nCssj3;
    settings.overtimePrice = app.m_fCsjg;
    settings.earlyExtension = app.m_nNextMin;
    settings.noEarlyExtension = app.m_nNoXwjz;
    settings.askOvertime = app.m_nCstxgn;
    settings.hourlyRoomHours = app.m_nHourlyRoomHours;
    return settings;
}

OvertimeQuestion::OvertimeQuestion(bool settingAsks, std::function<bool()> ask)
    : m_settingAsks(settingAsks)
    , m_ask(std::move(ask))
{
}

bool OvertimeQuestion::Consult()
{
    if (!m_settingAsks) {
        m_asked = true;
        m_add = true;
        return true;
    }
    if (!m_asked) {
        // With no callback the answer is No. The answer is marked as given only after the callback
        // returns, so one that throws leaves the question open.
        m_add = m_ask ? m_ask() : false;
        m_asked = true;
    }
    return m_add;
}

RoomChargeCalculator::RoomChargeCalculator(const RoomChargeSettings& settings)
    : m_settings(settings)
{
}

qint64 RoomChargeCalculator::Minutes(const QDateTime& from, const QDateTime& to)
{
    return platform::DateTimeSpan::Between(from, to).WholeMinutes();
}

std::vector<RoomChargeLine> RoomChargeCalculator::Charge(const RoomStay& stay, OvertimeQuestion& question,
                                                         const PostedDay& posted) const
{
    const qint64 minutes = Minutes(stay.start, stay.end);
    // The limit itself is still free: with 5 free minutes, a stay of 5 minutes costs nothing and
    // one of 6 is charged. An end before the start gives a negative count and is free too.
    if (minutes <= m_settings.freeMinutes)
        return {};
    switch (stay.rateMode) {
    case roomrate::kTwentyFourHour:
        return ChargeTwentyFourHour(stay, minutes, question, posted);
    case roomrate::kHourly:
        return ChargeHourly(stay, minutes, question);
    default:
        return ChargeByNight(stay, question, posted);
    }
}

void RoomChargeCalculator::AddUnpostedDays(const RoomStay& stay, double quantity, int daysToCheck,
                                           const PostedDay& posted, std::vector<RoomChargeLine>& lines) const
{
    int postedDays = 0;
    for (int day = 0; day < daysToCheck; ++day)
        if (posted && posted(stay.start.addDays(day)))
            ++postedDays;
    // Only the rest is billed: 2.5 days with 2 posted leaves a line of 0.5. An empty `posted`
    // counts no day as posted.
    if (postedDays < quantity)
        lines.push_back({stay.price, quantity - postedDays});
}

std::vector<RoomChargeLine> RoomChargeCalculator::ChargeTwentyFourHour(const RoomStay& stay, qint64 minutes,
                                                                       OvertimeQuestion& question,
                                                                       const PostedDay& posted) const
{
    std::vector<RoomChargeLine> lines;
    const qint64 days = std::max<qint64>(1, minutes / 1440);
    double quantity = double(days);
    // Negative for a stay shorter than one day.
    const qint64 remainder = minutes - days * 1440;
    // The limits are tried from the largest down and each must be exceeded. By default 1700
    // minutes are 1 day and 260 over, which is above 180 but not 300, so 1.5 days if overtime is
    // agreed.
    if (remainder > m_settings.overtimeWholeDay) {
        quantity += 1;
    } else if (remainder > m_settings.overtimeHalfDay) {
        if (question.Consult())
            quantity += 0.5;
    } else if (remainder > m_settings.overtimeHourly) {
        if (question.Consult()) {
            // Begun hours are dropped here: 179 minutes over give 2 hours.
            const qint64 hours = remainder / 60;
            if (hours > 0)
                lines.push_back({m_settings.overtimePrice, double(hours)});
        }
    }
    // Rounding up also checks the day a half belongs to: for 1.5 days two are checked, and if both
    // are posted nothing is left to bill.
    AddUnpostedDays(stay, quantity, int(std::ceil(quantity)), posted, lines);
    return lines;
}

std::vector<RoomChargeLine> RoomChargeCalculator::ChargeHourly(const RoomStay& stay, qint64 minutes,
                                                               OvertimeQuestion& question) const
{
    std::vector<RoomChargeLine> lines{{stay.price, 1.0}};
    // Consulted for every hourly stay, also one within its period.
    const bool add = question.Consult();
    const qint64 period = qint64(m_settings.hourlyRoomHours) * 60;
    if (add && minutes > period) {
        const qint64 over = minutes - period;
        if (over > m_settings.freeMinutes) {
            // Begun hours count in full, unlike in the other modes: with a one-hour period and 5
            // free minutes, 65 minutes add nothing, 66 add 1 hour and 121 add 2.
            const qint64 hours = (over + 59) / 60;
            if (hours > 0)
                lines.push_back({m_settings.overtimePrice, double(hours)});
        }
    }
    return lines;
}

std::vector<RoomChargeLine> RoomChargeCalculator::ChargeByNight(const RoomStay& stay, OvertimeQuestion& question,
                                                                const PostedDay& posted) const
{
    std::vector<RoomChargeLine> lines;
    const QDate arrivalDate = stay.start.date();
    bool early = stay.start < QDateTime(arrivalDate, m_settings.shiftStart);

    // Nights are counted between check-out times: an early arrival's first
    // night is the one before its arrival date.
    const QDateTime firstCutOff = QDateTime(arrivalDate, m_settings.checkoutTime).addDays(early ? -1 : 0);
    QDateTime lastCutOff(stay.end.date(), m_settings.checkoutTime);
    // Arriving at 08:00 on the 10th and leaving on the 11th counts from noon on the 9th to noon on
    // the 11th, 2 nights; arriving at 10:00 gives 1.
    const qint64 nights = Minutes(firstCutOff, lastCutOff) / 1440;
    double quantity = double(nights);

    // An early arrival staying at most one night may leave later.
    early = early && nights <= 1 && m_settings.noEarlyExtension != 1;
    // The nights are already counted, so this only delays overtime: arriving at 08:00 and leaving
    // at 15:00 the same day is measured against 16:00 and has none.
    if (early)
        lastCutOff = lastCutOff.addSecs(qint64(m_settings.earlyExtension) * 60);

    qint64 over = Minutes(lastCutOff, stay.end);
    if (over > m_settings.overtimeWholeDay) {
        quantity += 1;
    } else if (over > m_settings.overtimeHalfDay) {
        if (question.Consult())
            quantity += 0.5;
    } else if (over > m_settings.overtimeHourly) {
        if (question.Consult()) {
            // A guest who arrived on the check-out day pays no hourly overtime.
            if (!early && arrivalDate == stay.end.date())
                over = 0;
            const qint64 hours = over / 60;
            if (hours > 0)
                lines.push_back({m_settings.overtimePrice, double(hours)});
        }
    }
    // A same-day stay that is not early counts 0 nights, or 0.5 with a half day added, and still
    // owes one night.
    if (quantity < 1)
        quantity = 1;
    // Rounding down leaves the half day out of the check: 1.5 nights with the first posted still
    // bill 0.5.
    AddUnpostedDays(stay, quantity, int(std::floor(quantity)), posted, lines);
    return lines;
}
