#pragma once
// The rows through which orders reach the kitchen and the bar: one print
// job per order, rush or return (tbl_print_dyxh), one dispatch row per
// posted line whose item has a printer (tbl_dy_dydl) and the tastes of a
// line (tbl_dy_ddkwb), in the formats the print server reads. Widget-free;
// callers run these inside their posting's transaction.

#include <QDateTime>
#include <QString>
#include <QStringList>

class CADODatabase;

// Job kinds (nzt of tbl_print_dyxh).
enum class PrintJobKind : int {
    NewOrder = 0,
    AddedOrder = 1,
    Rush = 2,
    Return = 3,
};

// DispatchState: nscjl of tbl_dy_dydl.
enum class DispatchState : int {
    Waiting = 0,
    Dispatched = 1,
    Returned = 2,
};

struct DispatchRow {
    int venueKind = 0;      // nxtlbIndex
    QString number;         // strbhname
    int lineId = 0;         // nxfjlsy
    QString itemName;       // strxfxmname
    double quantity = 0.0;  // fsm
    QDateTime orderTime;    // dtjlsj and datesc
    int addedOrder = 0;     // ndyzt: 1 with 加菜
    int printer = 0;        // ndyjbh
    QString billNo;         // strkdh
    QString jobKey;         // strcpdyh
};

struct PrintJob {
    QString key;            // strcpdyh
    QString billNo;         // strkdh
    QString number;         // strbhname
    QString remark;         // strbz
    PrintJobKind kind = PrintJobKind::NewOrder;
    QString login;          // strdlzh
};

namespace kitchen {

// A new job key: 32 lowercase hexadecimal digits.
QString NewJobKey();

void WriteDispatchRow(CADODatabase& db, const DispatchRow& row);
// One taste row per text, in order.
void WriteTastes(CADODatabase& db, int lineId, const QStringList& tastes);
void WriteJob(CADODatabase& db, const PrintJob& job);
// Points the dispatch rows of a line at another job; how many there were.
long RekeyDispatchRows(CADODatabase& db, int lineId, const QString& key);
// The tastes of a line, in the order they were chosen.
QStringList ReadTastes(CADODatabase& db, int lineId);

} // namespace kitchen
