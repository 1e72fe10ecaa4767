#pragma once
// The month card's validity window after a paid month, without widgets. A
// window runs from the first instant of validity to the end of validity;
// every top-up writes both as the first day of a month at 00:00:00.

#include <QDateTime>
#include <QString>

namespace members {

// Which month the guest pays for: the present month (本月) or the next (下月).
enum class PaidMonth : int {
    ThisMonth = 0,
    NextMonth = 1,
};

struct MonthCardTopUp {
    QDate paidMonth;  // the first day of the month paid for
    QDateTime from;   // Dateyxks to write
    QDateTime to;     // Dateyxjs to write
    // "%04d-%02d" of the month paid for, as the history row and the receipt keep it.
    QString PaidMonthText() const;
};

// The window after paying for `choice` at `now`, given the window as it
// stands (a NULL column reads as the data layer's default date):
// - this month: the window becomes this month;
// - next month: it becomes the next month, and starts this month instead
//   when the window in force holds `now` (both ends excluded);
// - the end never moves back: an end later than the new one stays, taken
//   up to the first of a month when it is no first of a month.
MonthCardTopUp ComputeMonthCardTopUp(const QDateTime& now, PaidMonth choice, const QDateTime& validFrom,
                                     const QDateTime& validTo);

// True when the window holds `now`, both ends included (a use is accepted then).
bool WindowHolds(const QDateTime& validFrom, const QDateTime& validTo, const QDateTime& now);

// True when the window is a month card the member still holds at `now`:
// more than one instant (a new member's window is none) and ending at `now`
// or later (a use is accepted up to its end; a month paid ahead counts).
bool MonthCardHeld(const QDateTime& validFrom, const QDateTime& validTo, const QDateTime& now);

// "%s至%s" of the window's two dates as "%Y-%m-%d".
QString WindowText(const QDateTime& validFrom, const QDateTime& validTo);

} // namespace members
