#pragma once
// Bill numbers, receipt serials and door-card serials of the front desk,
// without widgets. The three database counters are shared by every
// workstation; a number is taken with one atomic statement inside a
// transaction, so two workstations never receive the same one.

#include <QDateTime>
#include <QString>

class CADODatabase;

namespace lobbix {

// The span one counter row counts: [start, end).
struct Period {
    QDateTime start;
    QDateTime end;
};

// The business day that holds `now`, for a shift start "HH:MM:SS"
// (JIAOBAN): from today at that time of day when now is at or after it,
// else from the day before, for one day. A shift start that is no valid
// time of day counts as midnight.
Period BusinessDayAt(const QDateTime& now, const QString& shiftStart);

// The calendar year that holds `now`: January 1 00:00:00 to the next one.
Period CalendarYearAt(const QDateTime& now);

// The clock hour that holds `now`: HH:00:00 to the next hour.
Period ClockHourAt(const QDateTime& now);

// Counter tables of the main database.
inline constexpr const char* kBillCounterTable = "tbl_jz_kdhscb";
inline constexpr const char* kReceiptCounterTable = "tbl_jz_lshScb";
inline constexpr const char* kDoorCardCounterTable = "tbl_jz_mkxhScb";
// The checkout serials of the earlier hand-tag bills, per business day.
inline constexpr const char* kCheckoutSerialCounterTable = "tbl_jz_jzxhScb";

// Takes the next number of the counter row of `venueKind` whose dtrq lies
// in [period.start, period.end) of `table` (one of the tables above),
// creating the row with number 1 taken when there is none. Runs as one
// transaction, or as a savepoint of the caller's. Throws CAdoError when
// the counter cannot be read or written; never hands out a number then.
int TakeCounterNumber(CADODatabase& database, const char* table, const Period& period, int venueKind);

// "%04d%02d%02d%02d%06d": the business day's start date, the venue kind
// and the number.
QString FormatBillNumber(const QDate& businessDay, int venueKind, int number);
// "L%04d%02d%08d": the year, the venue kind and the number.
QString FormatReceiptSerial(int year, int venueKind, int number);

// The next bill number of the business day at `now`; throws as TakeCounterNumber.
QString TakeBillNumber(CADODatabase& database, const QDateTime& now, const QString& shiftStart, int venueKind);
// The next receipt serial of the year of `now`; throws as TakeCounterNumber.
QString TakeReceiptSerial(CADODatabase& database, const QDateTime& now, int venueKind);

// The door-card serial of the n-th card of an hour: 1, 2, ..., 63, 0, 1, ...
int DoorCardSerialOf(int number);

// The next door-card serial of the clock hour of `now`, shared by every
// workstation of the installation (the lock reads the serial, so two cards
// of one hour must not get the same one from two desks); throws as
// TakeCounterNumber.
int TakeDoorCardSerial(CADODatabase& database, const QDateTime& now, int venueKind);

} // namespace lobbix
