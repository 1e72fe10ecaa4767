#pragma once
// The graphic planner's model, without widgets: one business day cut into
// time slots of YDsc minutes from the day-start time, the numbers of the
// venue kind as columns, which reservation holds each slot of each number,
// and the slot dialog's reserve and cancel.
//
// A reservation holds a slot when it is reserved (ReservationState
// Reserved), starts strictly before the slot's probe time (its start plus
// half a slot, rounded down to whole minutes) and is held strictly after
// it. When several do, the one with the smallest id shows.

#include <QDate>
#include <QDateTime>
#include <QString>

#include <vector>

class CADODatabase;
class CGlobal;

namespace planner {

// The slot length used when the setting is below 1 minute, which could lay
// out no slots.
inline constexpr int kFallbackSlotMinutes = 30;
inline constexpr int kMinutesPerDay = 1440;

// The slot length the planner lays out for the setting YDsc: the setting,
// or kFallbackSlotMinutes when it is below 1.
int SlotMinutesOf(int setting);

// The start of the business day of `day`: that date at the day-start time
// `shiftStart` (JIAOBAN); midnight when the text is no time of day, as the
// bill numbers count it.
QDateTime DayStartOf(const QDate& day, const QString& shiftStart);

// The slots of one day. Slot numbers run from 1, as the grid's rows.
class PlannerLayout {
public:
    PlannerLayout() = default;
    // `slotMinutes` below 1 lays out as kFallbackSlotMinutes.
    PlannerLayout(const QDateTime& dayStart, int slotMinutes);

    int SlotMinutes() const { return m_slotMinutes; }
    // 1440 / slot length, rounded up: 48 for 30 minutes, 58 for 25, 1 for
    // 1440 or more.
    int SlotCount() const { return m_slotCount; }
    const QDateTime& DayStart() const { return m_dayStart; }
    // Moves the day; the slot length and count stay.
    void SetDayStart(const QDateTime& dayStart) { m_dayStart = dayStart; }

    QDateTime SlotStart(int slot) const;
    // The slot's start plus one slot length; the last slot may end after the
    // next day's start.
    QDateTime SlotEnd(int slot) const;
    // The moment a reservation must cover for the slot to be held.
    QDateTime Probe(int slot) const;
    // "%02d:%02d-%02d:%02d" of the slot's start and end ("09:00-09:30").
    QString SlotLabel(int slot) const;

private:
    QDateTime m_dayStart;
    int m_slotMinutes = kFallbackSlotMinutes;
    int m_slotCount = kMinutesPerDay / kFallbackSlotMinutes;
};

// A number shown as a planner column.
struct PlannerNumber {
    int id = 0;      // nbhIndex
    QString name;    // strbhname
    QString alias;   // strBm
    // The column heading: the alias, or the name when there is none.
    QString Heading() const { return alias.isEmpty() ? name : alias; }
};

// The numbers of the venue kind ordered by type, then by name.
std::vector<PlannerNumber> PlannerNumbers(CADODatabase& db, int venueKind);

// Reads number `id` into `number`; false when there is none.
bool LoadPlannerNumber(CADODatabase& db, int id, PlannerNumber& number);

// Who holds a slot: reservation 0 and an empty name when nobody does.
struct SlotHolder {
    int reservationId = 0;
    QString reserver;
};

// The holders of every slot of every number: holders[slot - 1][column - 1],
// columns in the order of `numbers`. One read for the whole day; a failed
// read has shown its message and leaves every slot free.
std::vector<std::vector<SlotHolder>> FindSlotHolders(CADODatabase& db, const PlannerLayout& layout,
                                                     const std::vector<PlannerNumber>& numbers);

// The slot dialog's save.
enum class SlotOutcome {
    Saved,
    HistoryRefused,  // the slot ended before now: "不能修改历史预订记录"
    ReserverMissing, // "请输入联系人"
    Failed,          // a database error; `message` holds its text
};

struct SlotResult {
    SlotOutcome outcome = SlotOutcome::Failed;
    // Failed: the error's text. Saved: empty, or what the desk is told
    // about a log line that could not be written.
    QString message;
};

// A free slot to reserve.
struct SlotReservation {
    int numberId = 0;
    QString number;   // strbhname
    QString reserver; // strydr
    QString contact;  // strlxfs
    QDateTime start;
    QDateTime end;
};

// Reserves exactly the slot for a walk-in guest of the venue kind, entered
// at `now` by `account`, its login name read with the save. Nothing is
// written unless Saved.
SlotResult ReserveSlot(CADODatabase& db, const SlotReservation& slot, int venueKind, const QDateTime& now,
                       int account);

// Cancels the reservation `reservationId` as a whole, keeping the reserver
// and contact as the dialog shows them, and writes the operation log
// "取消预订台号:<number>" through `log` (a line that could not be written
// leaves the cancellation Saved, with `message` saying so). Refused when
// `slotEnd` lies before `now`. A reservation deleted meanwhile is not
// recreated.
SlotResult CancelSlotReservation(CADODatabase& db, CGlobal& log, int reservationId, const QString& number,
                                 const QString& reserver, const QString& contact, const QDateTime& slotEnd,
                                 const QDateTime& now);

} // namespace planner
