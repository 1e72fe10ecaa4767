#include "RegionLookup.h"

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Tablor/ConnectionString.h>

#include <platform/ProgramFiles.h>

#include <QDir>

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
    // A link to a device or an oversize file is refused before the engine opens it.
    if (platform::CheckProgramFile(QDir(programFolder).filePath(QStringLiteral("IDC.db")), platform::kRegionDataFileLimit)
        != platform::FileState::Usable)
        return QString();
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
