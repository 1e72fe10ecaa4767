#pragma once
// Reservations (tbl_yd_ydb) in list form, without widgets: the list of a
// hold-until range, one reservation, the entry's checks and save, and the
// state changes of the list page. The dialogs only move these values and
// map the outcomes to the suite's messages.

#include <QDate>
#include <QDateTime>
#include <QString>

#include <vector>

class CADODatabase;

namespace reservation {

// One row of tbl_yd_ydb.
struct Reservation {
    int id = 0;              // nydsy
    QDateTime entered;       // dtydsj 录入时间: the last entry or state change
    QDateTime holdStart;     // DateKssj 保留开始
    QDateTime holdEnd;       // dtblsj 保留结束
    int numberId = 0;        // nbhIndex
    QString number;          // strbhname
    QString reserver;        // strydr 预定人
    QString contact;         // strlxfs 联系方式
    int state = 0;           // nzt, ReservationState
    int venueKind = 0;       // nxtlbIndex
    QString login;           // strdlzh 账号
    int guestKind = 0;       // nkrlx, ReservationGuestKind
    int companyId = 0;       // nxydwsy
    QString companyName;     // strxydw
};

// The 状态 text of a state: "预定", "入住", "取消预定" for any other value.
QString StateText(int state);

// The reservations of the venue kind held until a moment strictly after
// `from` 00:00:00 and strictly before `to` 23:59:59, ordered by number and
// hold end. A failed read has shown its message (`*ok` false when given).
std::vector<Reservation> ListReservations(CADODatabase& db, int venueKind, const QDate& from, const QDate& to,
                                          bool* ok = nullptr);

// Reads reservation `id`; false when there is none.
bool LoadReservation(CADODatabase& db, int id, Reservation& reservation);

// True when reservation `id` exists and is still reserved (the only state
// that may be edited).
bool IsEditable(CADODatabase& db, int id);

// What the entry dialog saves.
struct ReservationEntry {
    int id = 0;          // 0: a new reservation
    QString number;      // 房号 / 编号 as typed
    QString reserver;
    QString contact;
    int guestKind = 0;   // ReservationGuestKind
    int companyId = 0;
    QString companyName;
    QDateTime holdStart;
    QDateTime holdEnd;
};

enum class ReservationSaveOutcome {
    Saved,
    NumberMissing,   // "请填写编号"
    NumberUnknown,   // "该编号不存在，请重新录入"
    HoldEndPassed,   // "保留时间不能小于当前时间"
    ReservationGone, // the reservation was deleted meanwhile
    Failed,          // a database error; `message` holds its text
};

struct ReservationSaveResult {
    ReservationSaveOutcome outcome = ReservationSaveOutcome::Failed;
    int id = 0; // Saved: the reservation's id
    QString message;
};

// Checks the entry in the suite's order (number typed, number of the venue
// kind, hold end not before `now`; the hold start is not checked) and
// writes it: a new reservation reserved for the venue kind, or the changed
// fields of an existing one (not its state nor its venue kind). `now` is
// the entry time; the login name of `account` is read with the save
// (CGlobal::ReadOperatorName), so a name that cannot be read saves nothing
// (Failed). Nothing is written unless the result is Saved.
ReservationSaveResult SaveReservation(CADODatabase& db, const ReservationEntry& entry, int venueKind,
                                      const QDateTime& now, int account);

enum class StateChangeOutcome {
    Changed,
    ReservationGone, // no such reservation: nothing written
    Failed,          // a database error; `message` holds its text
};

struct StateChangeResult {
    StateChangeOutcome outcome = StateChangeOutcome::Failed;
    QString message;
};

// Sets the reservation's state (from any state), its entry time to `now`
// and its login name to that of `account`, read first; nothing else
// changes, and nothing when the name cannot be read (Failed).
StateChangeResult SetReservationState(CADODatabase& db, int id, int state, const QDateTime& now, int account);

} // namespace reservation
