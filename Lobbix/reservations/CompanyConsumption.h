#pragma once
// What the guests of each contract company spent in a period, without
// widgets: the report's room charges and other consumption per company
// with their totals, and the bill lines behind one company's figure.
//
// The lines counted are the normal lines (LineKind Normal; gifts and free
// lines are left out) of every bill of the company (bills of any state),
// recorded from the period's start inclusive to its end exclusive. Lines
// named "房费" are room charges, every other line is other consumption.
// Amounts are totalled in whole cents.

#include <common/Numbering.h>

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <vector>

class CADODatabase;

namespace contract {

// Which lines a figure counts.
enum class ConsumptionKind : int {
    RoomCharges = 0,      // lines named "房费"
    OtherConsumption = 1, // every other line
};

// The report's default period: the last business day completed at `now`
// for the day-start time `shiftStart` (JIAOBAN).
lobbix::Period LastCompletedBusinessDay(const QDateTime& now, const QString& shiftStart);

// One company's row of the report.
struct CompanyConsumptionRow {
    int companyId = 0;
    QString agreementNumber; // strxyh
    QString name;            // strxydw
    qint64 roomCents = 0;    // price x quantity x discount factor of the room-charge lines
    qint64 otherCents = 0;   // the same over the other lines
};

struct CompanyConsumptionReport {
    std::vector<CompanyConsumptionRow> rows; // every company, in the order of their ids
    qint64 roomTotalCents = 0;
    qint64 otherTotalCents = 0;
};

// The report for [from, to): every company entered by `login` (every
// company when it is empty), also those that spent nothing. A failed read
// has shown its message and leaves the figures short.
CompanyConsumptionReport BuildConsumptionReport(CADODatabase& db, const QDateTime& from, const QDateTime& to,
                                                const QString& login);

// One bill line of a company's list.
struct ConsumptionLine {
    QString item;        // strxfxmname
    QDateTime recorded;  // dtjlsj
    double price = 0.0;  // fjg
    double quantity = 0.0; // fsm
    // price x quantity rounded to cents: the list shows the line without
    // its discount factor.
    qint64 AmountCents() const;
};

// The lines of one company of `kind` recorded in [from, to), in the order
// of their ids.
std::vector<ConsumptionLine> CompanyLines(CADODatabase& db, int companyId, const QDateTime& from,
                                          const QDateTime& to, ConsumptionKind kind);

} // namespace contract
