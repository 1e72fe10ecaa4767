#pragma once
// The night audit's posting, without widgets: for every occupied guest room
// the days of room rent due by its open usage row's rate mode, the days
// whose "房费" line the bill already holds, and a line for each day still
// missing. All rooms are audited in one transaction that first takes the
// audit's lock and the occupied rooms' rows, then reads what is due for all
// of them at once: two workstations auditing at once never post one room's
// rent for one day twice, and a room checked out before is left alone.

#include <rooms/RoomStayTimes.h>

#include <QDateTime>
#include <QString>

#include <functional>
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
};

struct NightAuditResult {
    std::vector<NightAuditRow> rows;
    // The database error that stopped the audit; nothing was posted then.
    QString failure;
};

namespace nightaudit {

// The cut-off date the audit dialog shows: today's checkout time (the day
// before's when now is before the business day's start), one day later once
// the overtime of `cssj3` minutes has passed.
QDateTime CutoffDate(const QDateTime& now, const roomstay::DayTimes& times, int cssj3);

// Audits every occupied room of venue kind 1; any other venue kind, or day
// times that cannot be read, audit nothing. A room whose bill has no open
// usage row for it, and a room that is not charged, are not listed.
NightAuditResult PostRoomRent(CADODatabase& main, const NightAuditInput& input);

} // namespace nightaudit
