#pragma once
// One line of the operation log (tbl_system_logm) written inside the
// caller's transaction, so a change and its log line are kept or undone
// together. The same row CGlobal::WriteSystemLog writes.

#include <QDateTime>
#include <QString>

class CADODatabase;

namespace roomlog {

// Inserts the line for `account` at `now`; the text is cut to its column.
// Lets CAdoError pass, so a failure ends the caller's transaction.
void Write(CADODatabase& db, int account, const QDateTime& now, const QString& text);

} // namespace roomlog
