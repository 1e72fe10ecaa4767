#pragma once
// The room reports without widgets: the cashier's takings of a period, the
// expected departures, the occupancy rate by room type with the hourly
// stays and the stays that ended within the free minutes, the guest
// statistics, and the room-status table. Each gives the texts of its list
// rows as the dialogs show them; sums are made in whole cents.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

class CADODatabase;

namespace roomreport {

// ---- Cashier report -------------------------------------------------------------

struct CashierTotals {
    double cash = 0.0;             // fxj
    double card = 0.0;             // fyhk
    double preAuth = 0.0;          // fySq
    double preAuthCompleted = 0.0; // fysqwc
};

// The payment records the operator `login` booked in the venue kind from
// `start` to `end`, both ends included. A failed read throws CAdoError: no
// totals.
CashierTotals Cashier(CADODatabase& db, const QDateTime& start, const QDateTime& end, const QString& login,
                      int venueKind);

// ---- Expected departures --------------------------------------------------------

// One row per occupied room, in name order: 房号, 宾客姓名, 入住时间, 登记离店时间,
// 预付款金额, 所剩金额, 来宾类型, 联系电话. The advance and what is left of it
// are the whole bill's; a room without its usage row shows `workstationNow`
// as both times.
std::vector<QStringList> ExpectedDepartures(CADODatabase& db, int venueKind, const QDateTime& workstationNow);

// ---- Occupancy rate -------------------------------------------------------------

// Whole days of a period: at least one for a period shorter than a day, 0
// for a period that is empty or ends before it starts (its rates show 0).
int PeriodDays(const QDateTime& start, const QDateTime& end);

// Room-nights over available rooms and days, in percent; 0 when there is
// no room or no day to divide by.
double OccupancyRate(double roomNights, int availableRooms, int days);

// The rows of the occupancy report (房号, 单价, 数量, 小计): per room type its
// room-charge lines of [start, end) by price and a subtotal with its rate,
// the house's total, then the hourly stays and the stays that ended within
// `graceMinutes` (+1) of their start ("开房异常表"), each with two heading rows.
// The room-fee lines of 自用 bills always count in the takings; `ownUse`
// says whether they count in the quantities behind the rates.
enum class OwnUseNights { Counted, LeftOut };
std::vector<QStringList> Occupancy(CADODatabase& db, int venueKind, const QDateTime& start, const QDateTime& end,
                                   int graceMinutes, OwnUseNights ownUse = OwnUseNights::Counted);

// ---- Guest statistics -----------------------------------------------------------

// Guests (identity-document numbers) with at least `threshold` stays
// arriving in [start, end] under a name that begins with `namePrefix`: 序号
// (from 0), 姓名, 证件号码, 家庭地址, 联系电话 of the latest stay, 入住次数.
std::vector<QStringList> GuestStatistics(CADODatabase& db, int venueKind, const QDateTime& start,
                                         const QDateTime& end, int threshold, const QString& namePrefix);

// ---- Room-status table ----------------------------------------------------------

struct RoomStatusTable {
    std::vector<QStringList> rows; // 序号, 房间号, 状态; the last one the counts
    int occupied = 0;
    int repair = 0;
    int dirty = 0;
    int vacant = 0;
    // The names of each state's rooms, each followed by ";", a line break
    // and nine blanks after every tenth.
    QString occupiedNames;
    QString repairNames;
    QString dirtyNames;
    QString vacantNames;
};

// Every room of the venue kind by state (vacant first), type and name.
RoomStatusTable RoomStatus(CADODatabase& db, int venueKind);

// The text the room-status print shows below its title.
QString RoomStatusPrintText(const RoomStatusTable& table);

// ---- Export -----------------------------------------------------------------------

// One cell of an export: its A1 name and its text.
struct ExportCell {
    QString cell;
    QString text;
};

// Writes the cells into a new worksheet of a new workbook of a visible
// spreadsheet, one by one, and leaves it open and unsaved.
void ExportToExcel(const std::vector<ExportCell>& cells);

// The column letter of a zero-based column (0 "A").
QString Column(int index);

} // namespace roomreport
