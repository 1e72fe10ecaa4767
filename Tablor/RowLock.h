#pragma once
// Rows held for the rest of a transaction, on either engine.

#include <Tablor/TablorExport.h>

#include <QString>
#include <QVariantList>

class CADODatabase;
class CADORecordset;

namespace tablor {

// Opens `sql` (a select of one table's rows) on `database` and holds the rows
// it returns until the open transaction ends: another connection that asks
// for them waits for the commit or rollback and then reads them as left.
// PostgreSQL locks the rows ("for update"); SQLite's write transactions
// already hold the database's single write lock. The caller owns the
// recordset. Throws CAdoError without an open transaction; an engine error
// passes to the caller.
TABLOR_EXPORT CADORecordset* QueryForUpdate(CADODatabase& database, const QString& sql, const QVariantList& params);

} // namespace tablor
