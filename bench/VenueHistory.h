#pragma once
// A venue's history, generated: both databases made by the schema tool's
// own procedure, a guest-room venue's base data (room types, rooms, items,
// members), then days of settled bills with their stays, lines, payments,
// log rows, stock moves, reservations and member movements, and today's
// guests in their rooms. Set-based inserts on either engine, so a year takes
// seconds. Used by the benches and by the query-plan guard of the tests.

#include <QDate>
#include <QString>

namespace venuehistory {

struct HistoryShape {
    int days = 365;        // business days of settled history, ending yesterday
    int billsPerDay = 300; // each with one stay and one payment
    int linesPerBill = 5;  // the first is the night's room charge
    int rooms = 500;       // guest rooms of venue kind 1
    int members = 1000;
    int occupiedRooms = -1; // rooms holding a guest today (checked in yesterday); -1: every room
    QDate today = QDate(2026, 1, 1);

    int Occupied() const { return occupiedRooms < 0 || occupiedRooms > rooms ? rooms : occupiedRooms; }
};

// A small venue for the tests: two weeks of 40 bills a day with 4 lines
// each, 30 rooms of which 20 are occupied today, 60 members.
inline HistoryShape SmallHistory(const QDate& today)
{
    HistoryShape shape;
    shape.days = 14;
    shape.billsPerDay = 40;
    shape.linesPerBill = 4;
    shape.rooms = 30;
    shape.occupiedRooms = 20;
    shape.members = 60;
    shape.today = today;
    return shape;
}

// A venue for the plan guard of the tests: two months of 100 bills a day,
// large enough that PostgreSQL, with its own costs after ANALYZE, reads a
// growing table whole only where no index serves (on a smaller one a whole
// read is rightly the cheaper plan); the rooms as SmallHistory's.
inline HistoryShape PlanHistory(const QDate& today)
{
    HistoryShape shape = SmallHistory(today);
    shape.days = 60;
    shape.billsPerDay = 100;
    return shape;
}

inline constexpr int kVenueKind = 1;
inline constexpr int kRoomTypes = 5;
inline constexpr int kItems = 20;
inline constexpr int kMemberGrades = 3;

// Room r (0-based) as the board names it.
QString RoomName(int room);
// The bill number of the seq-th bill (1-based) of a business day, as the
// front desk numbers them.
QString BillNumber(const QDate& day, int seq);
// Member m (1-based).
QString MemberNumber(int member);
// The open bill of occupied room r today.
QString OpenBillNumber(const HistoryShape& shape, int room);

// Makes (or adopts) the two databases with the schema procedure and writes
// the history into them. The main database must hold no bills yet. False
// with `error` on failure.
bool Generate(const QString& mainConnection, const QString& memberConnection, const HistoryShape& shape,
              QString& error);

// Brings two databases made before up to the shipped schema (the upgrade an
// installation gets: new indexes among it, but not the statistics, which
// SetStatistics decides) and, on PostgreSQL, analyses them again when that
// changed anything. False with `error` on failure.
bool Upgrade(const QString& mainConnection, const QString& memberConnection, QString& error);

// The planner's statistics of a venue's SQLite files: none, as a file has
// them that no one analysed (the generator and Upgrade gather none), or
// those the schema tool gathers when it upgrades a database.
enum class SqliteStatistics { None, Analysed };

// Gives both SQLite databases of a venue the statistics `statistics` says,
// so that every connection open on them plans by them from its next
// statement; nothing on PostgreSQL, whose venues are analysed. False with
// `error` on failure.
bool SetStatistics(const QString& mainConnection, const QString& memberConnection, SqliteStatistics statistics,
                   QString& error);

// Folder-based SQLite connection strings "main" and "member" in `folder`.
QString SqliteConnection(const QString& folder, const QString& catalogue);

} // namespace venuehistory
