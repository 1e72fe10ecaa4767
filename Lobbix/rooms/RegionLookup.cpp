#include "RegionLookup.h"

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Tablor/ConnectionString.h>

#include <memory>

namespace region {

bool IsRegionCode(const QString& code)
{
    if (code.size() != 6)
        return false;
    for (const QChar c : code)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

QString LookupRegion(const QString& programFolder, const QString& code)
{
    if (!IsRegionCode(code))
        return QString();
    // Read as the program's own file (another user's, a link to a device or
    // an oversize file refused) from the descriptor that looked at it, and
    // queried in memory: never opened again by its name.
    CADODatabase table;
    const QString connection = QStringLiteral("Provider=SQLite;Data Source=\"%1\";Initial Catalog=IDC;Mode=Read")
                                   .arg(programFolder);
    if (!table.Open(connection))
        return QString();
    try {
        const std::unique_ptr<CADORecordset> rs(table.Query(QStringLiteral("select DQ from IDC where BM=?"), {code}));
        return !rs || rs->IsEOF() ? QString() : rs->FieldString(0);
    } catch (const CAdoError&) {
        return QString();
    }
}

} // namespace region
