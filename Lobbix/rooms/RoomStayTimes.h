#pragma once
// The times of a guest-room stay, without widgets: the expected departure a
// rate mode gives, the later departure of an early arrival, the charge
// units of a stay (the estimate of the check-in and of the deposit dialog)
// and the days of rent the night audit finds due. The business day starts
// at JIAOBAN and rooms charged per night end at jiezhang; both are read
// from their setting texts once and refused when unreadable.

#include <rooms/RoomRegItem.h>

#include <QDateTime>
#include <QString>
#include <QTime>

#include <vector>

class CLobbixApp;

namespace roomstay {

// JIAOBAN and jiezhang as times of day.
struct DayTimes {
    QTime shiftStart;   // JIAOBAN
    QTime checkoutTime; // jiezhang
    bool IsValid() const { return shiftStart.isValid() && checkoutTime.isValid(); }
};

// Reads the two setting texts ("09:00:00", also "9:00"); the result is not
// valid when either is in no known form.
DayTimes ReadDayTimes(const QString& shiftStart, const QString& checkoutTime);
// The application's JIAOBAN and jiezhang.
DayTimes DayTimesOf(const CLobbixApp& app);
// What to tell the operator when the settings cannot be read.
QString DayTimesRefusal(const QString& shiftStart, const QString& checkoutTime);

// The date of `moment` at the time of day `time`.
QDateTime AtTimeOfDay(const QDateTime& moment, const QTime& time);

// The checkout cut-off a per-night stay beginning at `moment` counts from:
// the date of `moment` at jiezhang, one day earlier when `moment` is before
// that date's JIAOBAN (a guest arriving before the business day began
// belongs to the previous night).
QDateTime FirstCutoff(const QDateTime& moment, const DayTimes& times);

// The length of an hourly room in hours: the setting SyZdfsc, or 1 when it
// holds less than 1 (a room of no length would divide by zero).
int HourlyRoomHours(int setting);

// The expected departure of a stay checked in at `checkIn` for `days`:
// a 24-hour room days x 24 hours later, an hourly room after its length,
// a room charged per night at the cut-off `days` nights on.
QDateTime ExpectedDeparture(int rateMode, const QDateTime& checkIn, int days, int hourlyRoomHours,
                            const DayTimes& times);

// The departure a room gets when it is added: the expected departure, made
// `nextMin` minutes later for a per-night room whose guest arrived before
// JIAOBAN and stays less than a day, unless `noExtension` (NoXwjz) is set.
QDateTime RoomDeparture(int rateMode, const QDateTime& checkIn, const QDateTime& expected, int nextMin,
                        int noExtension, const DayTimes& times);

// The charge units of a stay from `start` to `end`: whole days of a 24-hour
// room (one more beyond 30 minutes), started lengths of an hourly room,
// nights from the first cut-off for a per-night room. May be 0 or below for
// an end that is not after the start.
qint64 ChargeUnits(int rateMode, const QDateTime& start, const QDateTime& end, int hourlyRoomHours,
                   const DayTimes& times);

// The estimated room charges of a registration: units x price of every room
// that is charged, summed in cents.
double EstimateRoomCharges(const std::vector<CRoomRegItem>& rooms, int hourlyRoomHours, const DayTimes& times);

// The days of room rent due at `now` for a stay that began at `start`:
// none for an hourly room; else the started days since the check-in (24-hour
// rooms) or since the first cut-off (per-night rooms). 0 or less when none.
qint64 DueDays(int rateMode, const QDateTime& start, const QDateTime& now, const DayTimes& times);

// The stamp of day `day` (from 0) of a stay: its check-in time plus that
// many days, as the room-rent line of the day carries it.
QDateTime DayStamp(const QDateTime& start, int day);

} // namespace roomstay
