/*
 * Lists rows of tbl_dy_dydl and stamps one of them. ListRows builds a single parameterised query,
 * chosen by whether a number is given, and turns each record into a DispatchListRow. The id of
 * such a row is what Dispatch takes to mark it, and StateText turns its state into display text.
 */
#include "DispatchQueue.h"

#include <consumption/ConsumptionPosting.h>
#include <consumption/KitchenPrintJobs.h>

#include <Tablor/ADORecordset.h>

namespace dispatch {

QString StateText(int state)
{
    switch (static_cast<DispatchState>(state)) {
    case DispatchState::Waiting: return QStringLiteral("等待");
    case DispatchState::Dispatched: return QStringLiteral("已出");
    default: return QStringLiteral("退单");
    }
}

DispatchListOutcome ListRows(CADODatabase& db, const QDateTime& start, const QString& number, int venueKind, int state,
                             std::vector<DispatchListRow>& rows)
{
    rows.clear();
    QString sql;
    QVariantList params;
    if (number.isEmpty()) {
        sql = QStringLiteral("select * from tbl_dy_dydl where dtjlsj>=?");
        params << start;
    } else {
        // The number is first resolved to its open bill, and the rows are then matched by bill
        // number, so those of another bill are left out.
        OpenNumber open;
        switch (consumption::FindOpenNumber(db, number, venueKind, open)) {
        case ConsumptionOutcome::NotOccupied: return DispatchListOutcome::NotOccupied;
        case ConsumptionOutcome::NoBill: return DispatchListOutcome::NoBill;
        default: break;
        }
        sql = QStringLiteral("select * from tbl_dy_dydl where strkdh=?");
        params << open.billNo;
    }
    // Both queries above already hold a where condition, so this one can be joined with "and"; its
    // parameter follows theirs because the marks are bound by position.
    if (state != -1) {
        sql += QStringLiteral(" and nscjl=?");
        params << state;
    }
    sql += QStringLiteral(" order by ndydlsy");
    CADORecordset rs(&db);
    if (!rs.Open(sql, params))
        return DispatchListOutcome::Listed;
    for (; !rs.IsEOF(); rs.MoveNext())
        rows.push_back({rs.FieldInt(QStringLiteral("ndydlsy")), rs.FieldString(QStringLiteral("strcpdyh")),
                        rs.FieldString(QStringLiteral("strbhname")), rs.FieldString(QStringLiteral("strxfxmname")),
                        rs.FieldFloat(QStringLiteral("fsm")), rs.FieldODT(QStringLiteral("dtjlsj")),
                        rs.FieldInt(QStringLiteral("nscjl")), rs.FieldODT(QStringLiteral("datesc"))});
    return DispatchListOutcome::Listed;
}

bool Dispatch(CADODatabase& db, int id, const QDateTime& now)
{
    CADORecordset rs(&db);
    long changed = 0;
    rs.Execute(QStringLiteral("update tbl_dy_dydl set nscjl=?,datesc=? where ndydlsy=?"),
               {static_cast<int>(DispatchState::Dispatched), now, id}, &changed);
    // An id that matches no row changes 0 and gives false.
    return changed == 1;
}

} // namespace dispatch
