#pragma once
// Clearing old business data, without widgets: whole closed bills (header,
// consumption and returned lines, numbers used, technician services, the
// points their deposits earned) whose settlement is on or before the chosen
// day, the payments, stock moves and rows of no remaining bill dated up to
// then, all in one transaction. Rows of an open bill are never touched, and
// a day inside the current business day (or later) is refused.

#include <QDate>
#include <QDateTime>
#include <QString>

class CADODatabase;

// The business day a moment belongs to: the calendar day when the moment
// is at or after the shift start ("09:00:00"), the day before otherwise.
QDate BusinessDateOf(const QDateTime& moment, const QString& shiftStart);

enum class ClearingOutcome {
    Cleared,
    CurrentBusinessDay, // "不能清空当前营业日的营业数据。"
};

// Clears the business data up to `day` 23:59:59. `now` is the server's
// time. Throws CAdoError when a statement fails; nothing is deleted then.
ClearingOutcome ClearBusinessData(CADODatabase& db, const QDate& day, const QDateTime& now,
                                  const QString& shiftStart);
