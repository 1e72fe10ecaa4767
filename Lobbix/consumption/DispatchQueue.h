#pragma once
// The kitchen dispatch queue without widgets: the dispatch rows since a
// time or of one number's open bill, and marking one row dispatched.

#include <QDateTime>
#include <QString>

#include <vector>

class CADODatabase;

struct DispatchListRow {
    int id = 0;               // ndydlsy
    QString jobKey;           // strcpdyh
    QString number;           // strbhname
    QString itemName;         // strxfxmname
    double quantity = 0.0;    // fsm
    QDateTime orderTime;      // dtjlsj
    int state = 0;            // nscjl
    QDateTime dispatchTime;   // datesc
};

enum class DispatchListOutcome {
    Listed,
    NotOccupied, // "该编号已经结帐"
    NoBill,      // "该账单已经结帐"
};

namespace dispatch {

// The list text of a dispatch state: "等待", "已出", any other "退单".
QString StateText(int state);

// Without a number: the rows ordered at or after `start`, of every number
// and venue kind; with one: every row of the number's open bill. `state`
// -1 lists every state. Oldest first. Throws lobbix::BillReadFailure when
// the number's bill cannot be read.
DispatchListOutcome ListRows(CADODatabase& db, const QDateTime& start, const QString& number, int venueKind, int state,
                             std::vector<DispatchListRow>& rows);

// Marks the row dispatched at `now`; false when the row is gone.
bool Dispatch(CADODatabase& db, int id, const QDateTime& now);

} // namespace dispatch
