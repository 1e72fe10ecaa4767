#pragma once
// The night audit's posting, without widgets: for every occupied guest room
// the days of room rent due by its open usage row's rate mode, the days
// whose "房费" line the bill already holds, and a line for each day still
// missing. Each room is audited in a transaction of its own that first
// locks the room's row (an update that must find it still occupied on the
// same bill), so two workstations auditing at once, or an audit meeting a
// checkout, never post one room's rent for one day twice, and a room that
// has just been checked out is left alone.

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
    // The server time, read for each room.
    std::function<QDateTime()> now;
};

struct NightAuditResult {
    std::vector<NightAuditRow> rows;
    // The first database error of a room (its lines were not posted); the
    // rooms after it are audited all the same.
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
