/*
 * Loads and stores the SMS gateway's login row. Saving tries the update first and inserts only
 * when that reports no changed row, both inside one transaction, and turns a database error into
 * an outcome.
 */
#include <customers/GatewaySettings.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>

namespace customers {

std::optional<GatewaySettings> ReadGatewaySettings(CADODatabase& db)
{
    CADORecordset rs(&db);
    if (!rs.Open(QStringLiteral("select * from tbl_MemberGrade_dxzhsz order by ndxzhsy")) || rs.IsEOF())
        return std::nullopt;
    GatewaySettings settings;
    settings.server = rs.FieldString(QStringLiteral("strfwqip"));
    settings.port = rs.FieldInt(QStringLiteral("ndk"));
    settings.account = rs.FieldString(QStringLiteral("strzh"));
    settings.password = rs.FieldString(QStringLiteral("strkl"));
    return settings;
}

SaveGatewayOutcome SaveGatewaySettings(CADODatabase& db, const GatewaySettings& settings)
{
    // One list serves both statements, so its order must match the column order of the update and
    // of the insert alike.
    const QVariantList values{settings.server, settings.port, settings.account, settings.password};
    try {
        db.RunInTransaction([&] {
            CADORecordset rs(&db);
            long changed = 0;
            // There is no where clause: every row the table holds gets the values, so the row that
            // ReadGatewaySettings takes first has them too.
            rs.Execute(QStringLiteral("update tbl_MemberGrade_dxzhsz set strfwqip=?,ndk=?,strzh=?,strkl=?"), values,
                       &changed);
            // The schema tool seeds the row; a table emptied since gets it back.
            if (changed == 0)
                rs.Execute(QStringLiteral("insert into tbl_MemberGrade_dxzhsz (strfwqip,ndk,strzh,strkl) values "
                                          "(?,?,?,?)"),
                           values);
        });
    } catch (const CAdoError&) {
        // The provider's text is not passed on: it may quote the values.
        return SaveGatewayOutcome::Failed;
    }
    return SaveGatewayOutcome::Saved;
}

} // namespace customers
