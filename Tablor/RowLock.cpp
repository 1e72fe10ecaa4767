#include "RowLock.h"

#include <Tablor/ADODatabase.h>
#include <Tablor/AdoError.h>

namespace tablor {

CADORecordset* QueryForUpdate(CADODatabase& database, const QString& sql, const QVariantList& params)
{
    if (!database.IsOpen())
        throw CAdoError(ObjectClosedText());
    if (database.TransactionDepth() == 0 || sql.isEmpty())
        throw CAdoError(BadArgumentText());
    if (database.ProviderKind() == Provider::PostgreSQL)
        return database.Query(sql + QStringLiteral(" for update"), params);
    return database.Query(sql, params);
}

} // namespace tablor
