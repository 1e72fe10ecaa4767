#pragma once
// The night audit's posting, without widgets: for every occupied guest room
// the days of room rent due by its open usage row's rate mode, the days
// whose "房费" line the bill already holds, and a line for each day still
// missing. What is due is read for all rooms at once; each room with rent
// to post then posts it in a transaction (or savepoint) of its own, which
// holds the room's bill and reads the room's stay and rent days again under
// it. So a room that fails leaves nothing half-written and is reported by
// name while the others post, a room checked out meanwhile is left alone,
// and no day's rent is posted twice. One audit runs at a time on the whole
// installation: a second waits for the first to finish and then finds its
// lines.
//
// The audit never waits for a bill while it holds other rooms' bills: a
// bill another workstation holds is passed over at once, and the rooms
// passed over are tried again at the end, each alone, waiting a little for
// its bill. A room whose bill is still held then is reported by name and
// written to the operation log; the next audit posts it. A database held
// whole (SQLite's write lock, which holds no bill in particular) is waited
// for as every posting waits for it; held past that, the rooms left are
// not posted and the audit says once that the database is busy.
//
// An audit asked to stop (NightAuditInput::stopRequested) stops between
// rooms: the room under way is posted whole, or not at all, and no room is
// started after it; the next audit posts what it left. A connection lost
// while it posts ends it the same way, and it tells how many rooms' rent it
// saved before.
//
// What an audit posts is the room-nights it finds missing under its lock,
// and its press is keyed by them (NightAuditInput::press): one night's
// audit never answers for the next's, and whatever its press answers is
// told.

#include <rooms/RoomStayTimes.h>

#include <Varnik/PressSeries.h>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class CADODatabase;

// One audited room as the audit's list shows it.
struct NightAuditRow {
    QDateTime start;     // dtkssj of the open usage row
    QString billNo;
    QString room;
    double price = 0.0;  // fjg
    double due = 0.0;    // "应过房租总数"
    double already = 0.0; // "已过数量"
    double posted = 0.0; // "本次过租数量"
};

struct NightAuditInput {
    int venueKind = 0;
    roomstay::DayTimes dayTimes;
    int account = 0;          // nzhindex of the lines
    QString operatorName;     // strdlzh; empty: the account's login name
    // The server time, read once per audit.
    std::function<QDateTime()> now;
    // How long a room passed over is waited for at the end, holding nothing
    // else.
    int lockWaitMilliseconds = 2000;
    // How long each of the audit's transactions waits to begin while the
    // database itself is held: SQLite's write lock, which other desks take
    // for every posting. None: as long as every posting waits
    // (tablor::DatabaseBusyWait), so the audit waits its turn as they do.
    std::optional<int> beginWaitMilliseconds;
    // Looked at before each room and while the audit waits for another to
    // end; once it says true no further room is posted. None: never.
    std::function<bool()> stopRequested;
    // Told on the audit's thread how many of the rooms it lists have been
    // audited and of how many: first once what is due is read, then as
    // rooms are done, a room passed over when its retry at the end is.
    // Never less than told before.
    std::function<void(int done, int rooms)> progress;
    // The audit's press (PressSeries::Press), made once the audit has read
    // under its lock which room-nights it is to post: it is given them as
    // its content (`nights`), the audit's instant, and `post`, which posts
    // them under the key it is given, each transaction recording a key of
    // its own made of it ("<key>:<n>"), and tells how the posting ended. An
    // answer that comes before the posting is told (NightAuditResult), and
    // the audit goes on where the answer lets it: an earlier audit's
    // room-nights found standing are not posted again, the others are. None:
    // the rent is posted with no key. The audit needs no key to be taken
    // once: it reads the rent each room holds under the room's bill before
    // it posts, so an audit repeated after a lost answer posts only the days
    // still missing.
    std::function<PressAnswer(const PressContent& nights, const QDateTime& now,
                              const std::function<PressEnd(const QString& key)>& post)>
        press;
};

// A room whose rent could not be posted: nothing was written for it.
struct NightAuditFailure {
    QString room;
    QString billNo;
    QString message; // the database error
};

struct NightAuditResult {
    // The rooms audited; a room that failed or stayed held is listed with
    // nothing posted.
    std::vector<NightAuditRow> rows;
    std::vector<NightAuditFailure> failedRooms;
    // Rooms whose bill another workstation held through the audit, with
    // kBusyText: nothing was written for them, the next audit posts them.
    std::vector<NightAuditFailure> busyRooms;
    // The database itself was held by another connection past the wait for
    // it: the rooms not posted for that are listed with nothing posted, in
    // neither list above; the next audit posts them.
    bool databaseBusy = false;
    // The audit stopped before it had audited every room (stopRequested):
    // the rooms it did not reach are listed with nothing posted, in no list
    // above and not in `failure`; the next audit posts them. Stopped while
    // it waited for another audit to end, it lists no room.
    bool stopped = false;
    // What the audit's press told of earlier audits whose outcome was not
    // known (found standing beside this one, or not kept), in order: for
    // the operator before anything else. A press that kept the audit from
    // posting is told in `failure`.
    QStringList told;
    // What to tell the operator, empty when everything due was posted: the
    // press's answer that kept the audit from posting (the rooms listed with
    // nothing posted); the error that ended it, before any room or once the
    // connection was lost (the rooms not posted for that listed with nothing
    // posted, in no list above), with how many rooms' rent it saved before;
    // tablor::DatabaseBusyText() once when the database was held; and one
    // line per room that failed or whose bill stayed held.
    QString failure;
};

namespace nightaudit {

// The session lock an audit holds while it runs.
inline const QString kAuditLockName = QStringLiteral("night audit");

// Why a room whose bill another workstation held was not posted.
inline const QString kBusyText = QStringLiteral("账单正被其他工作站使用，下次夜间审核时过账");

// The cut-off date the audit dialog shows: today's checkout time (the day
// before's when now is before the business day's start), one day later once
// the overtime of `cssj3` minutes has passed.
QDateTime CutoffDate(const QDateTime& now, const roomstay::DayTimes& times, int cssj3);

// Audits every occupied room of venue kind 1; any other venue kind, or day
// times that cannot be read, audit nothing. A room whose bill has no open
// usage row for it, a room that is not charged and a room whose bill was
// settled before its rent was posted are not listed. Waits while another
// connection audits. The rooms left held are written to the operation log
// of `input.account` in one line.
NightAuditResult PostRoomRent(CADODatabase& main, const NightAuditInput& input);

} // namespace nightaudit
