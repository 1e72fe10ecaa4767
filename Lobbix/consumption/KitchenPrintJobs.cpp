/*
 * Writes and reads the print rows through the connection the caller passes, so they join the
 * transaction it has open. A dispatch row and its job are tied by the job key alone:
 * DispatchRow::jobKey must equal PrintJob::key. Tastes and dispatch rows hang on the posted line's
 * id, which must be known before they are written.
 */
#include "KitchenPrintJobs.h"

#include <common/AppContext.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Varnik/Global.h>

namespace kitchen {

QString NewJobKey()
{
    return g_mainGlobal.Afx_GetGUIDStr();
}

void WriteDispatchRow(CADODatabase& db, const DispatchRow& row)
{
    CADORecordset rs(&db);
    // A comparison with NULL is never true in standard SQL, so this opens an empty recordset that
    // serves only to add a row.
    rs.Open(QStringLiteral("select * from tbl_dy_dydl where ndydlsy=NULL"));
    rs.AddNew();
    rs.SetField(QStringLiteral("nxtlbIndex"), row.venueKind);
    rs.SetField(QStringLiteral("strbhname"), row.number);
    rs.SetField(QStringLiteral("nxfjlsy"), row.lineId);
    rs.SetField(QStringLiteral("strxfxmname"), row.itemName);
    rs.SetField(QStringLiteral("fsm"), row.quantity);
    rs.SetField(QStringLiteral("dtjlsj"), row.orderTime);
    rs.SetField(QStringLiteral("ndyzt"), row.addedOrder);
    rs.SetField(QStringLiteral("ndyjbh"), row.printer);
    rs.SetField(QStringLiteral("strkdh"), row.billNo);
    rs.SetField(QStringLiteral("nscjl"), static_cast<int>(DispatchState::Waiting));
    rs.SetField(QStringLiteral("datesc"), row.orderTime);
    rs.SetField(QStringLiteral("strcpdyh"), row.jobKey);
    rs.SetField(QStringLiteral("ncddy"), 0);
    rs.Update();
}

void WriteTastes(CADODatabase& db, int lineId, const QStringList& tastes)
{
    // Each taste gets its own row, inserted in list order; ReadTastes sorts by nddkwsy, which is
    // left for the database to fill.
    for (const QString& taste : tastes) {
        CADORecordset rs(&db);
        rs.Open(QStringLiteral("select * from tbl_dy_ddkwb where nddkwsy=NULL"));
        rs.AddNew();
        rs.SetField(QStringLiteral("nxfjlsy"), lineId);
        rs.SetField(QStringLiteral("strxfkw"), taste);
        rs.Update();
    }
}

void WriteJob(CADODatabase& db, const PrintJob& job)
{
    CADORecordset rs(&db);
    rs.Open(QStringLiteral("select * from tbl_print_dyxh where nxcpdysy=NULL"));
    rs.AddNew();
    rs.SetField(QStringLiteral("strcpdyh"), job.key);
    rs.SetField(QStringLiteral("strkdh"), job.billNo);
    rs.SetField(QStringLiteral("strbhname"), job.number);
    rs.SetField(QStringLiteral("strbz"), job.remark);
    // Stored as the enum's number, for example 3 for a return, so those values must stay fixed.
    rs.SetField(QStringLiteral("nzt"), static_cast<int>(job.kind));
    rs.SetField(QStringLiteral("strdlzh"), job.login);
    rs.Update();
}

long RekeyDispatchRows(CADODatabase& db, int lineId, const QString& key)
{
    CADORecordset rs(&db);
    // Stays 0 when no row matches, as for a line whose item has no printer. Only the key changes;
    // nscjl keeps its value.
    long changed = 0;
    rs.Execute(QStringLiteral("update tbl_dy_dydl set strcpdyh=? where nxfjlsy=?"), {key, lineId}, &changed);
    return changed;
}

QStringList ReadTastes(CADODatabase& db, int lineId)
{
    QStringList tastes;
    CADORecordset rs(&db);
    if (!rs.Open(QStringLiteral("select * from tbl_dy_ddkwb where nxfjlsy=? order by nddkwsy"), {lineId}))
        return tastes;
    for (; !rs.IsEOF(); rs.MoveNext())
        tastes << rs.FieldString(QStringLiteral("strxfkw"));
    return tastes;
}

} // namespace kitchen
