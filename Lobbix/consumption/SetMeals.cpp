/*
 * Reads and writes set meals and their item lines. The two tables are joined by ntcbsy, so a meal
 * must be saved and its identity known before lines are added to it. Save turns database errors
 * into an outcome, while the other functions let them pass to the caller.
 */
#include "SetMeals.h"

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>

#include <cmath>

namespace setmeal {

std::vector<SetMeal> List(CADODatabase& db, int venueKind)
{
    std::vector<SetMeal> meals;
    CADORecordset rs(&db);
    // A query that does not open gives the same empty list as a venue kind without set meals.
    if (!rs.Open(QStringLiteral("SELECT * FROM tbl_tc_tcb where nxtlbIndex=? order by ntcbsy"), {venueKind}))
        return meals;
    for (; !rs.IsEOF(); rs.MoveNext())
        meals.push_back({rs.FieldInt(QStringLiteral("ntcbsy")), rs.FieldString(QStringLiteral("strtcmc")),
                         rs.FieldFloat(QStringLiteral("ftcjg"))});
    return meals;
}

bool Read(CADODatabase& db, int id, SetMeal& out)
{
    CADORecordset rs(&db);
    if (!rs.Open(QStringLiteral("select * from tbl_tc_tcb where ntcbsy=?"), {id}) || rs.IsEOF())
        return false;
    out = {id, rs.FieldString(QStringLiteral("strtcmc")), rs.FieldFloat(QStringLiteral("ftcjg"))};
    return true;
}

SetMealOutcome Save(CADODatabase& db, int id, const QString& name, double price, int venueKind, int* savedId)
{
    // isfinite turns away NaN, which the comparison with 0.0 alone would let through; a price of
    // 0.00 is allowed.
    if (!std::isfinite(price) || price < 0.0)
        return SetMealOutcome::InvalidPrice;
    try {
        CADORecordset rs(&db);
        if (id < 1) {
            rs.Open(QStringLiteral("select * from tbl_tc_tcb where ntcbsy=NULL"));
            rs.AddNew();
            rs.SetField(QStringLiteral("strtcmc"), name);
            rs.SetField(QStringLiteral("ftcjg"), price);
            // Set on insert only, like the venue kind; the update below leaves both columns as
            // they are.
            rs.SetField(QStringLiteral("nybdz"), 1);
            rs.SetField(QStringLiteral("nxtlbIndex"), venueKind);
            rs.Update();
            if (savedId)
                *savedId = rs.FieldInt(QStringLiteral("ntcbsy"));
            return SetMealOutcome::Saved;
        }
        long changed = 0;
        rs.Execute(QStringLiteral("update tbl_tc_tcb set strtcmc=?,ftcjg=? where ntcbsy=?"), {name, price, id}, &changed);
        // No row changed means the meal is gone; savedId is left untouched then.
        if (changed != 1)
            return SetMealOutcome::Missing;
        if (savedId)
            *savedId = id;
    } catch (const CAdoError&) {
        return SetMealOutcome::Failed;
    }
    return SetMealOutcome::Saved;
}

void Delete(CADODatabase& db, int id)
{
    // The lines go before their meal inside one transaction, so a failure leaves neither lines
    // without a meal nor a meal stripped of its lines.
    db.RunInTransaction([&] {
        CADORecordset rs(&db);
        rs.Execute(QStringLiteral("delete from tbl_tc_tcxmb where ntcbsy=?"), {id});
        rs.Execute(QStringLiteral("delete from tbl_tc_tcb where ntcbsy=?"), {id});
    });
}

std::vector<SetMealLine> Lines(CADODatabase& db, int setMealId)
{
    std::vector<SetMealLine> lines;
    CADORecordset rs(&db);
    if (!rs.Open(QStringLiteral("SELECT * FROM tbl_tc_tcxmb where ntcbsy=? order by ntcxmsy"), {setMealId}))
        return lines;
    for (; !rs.IsEOF(); rs.MoveNext())
        lines.push_back({rs.FieldInt(QStringLiteral("ntcxmsy")), rs.FieldInt(QStringLiteral("nxfxmIndex")),
                         rs.FieldString(QStringLiteral("strxfxmname"))});
    return lines;
}

int AddLine(CADODatabase& db, int setMealId, int itemId)
{
    // The name is copied into the line, so renaming the item later leaves existing lines as they
    // are. The block closes the lookup before the insert starts.
    QString name;
    {
        CADORecordset item(&db);
        if (item.Open(QStringLiteral("SELECT * FROM tbl_base_xfxm where nxfxmIndex=?"), {itemId}) && !item.IsEOF())
            name = item.FieldString(QStringLiteral("strxfxmname"));
    }
    CADORecordset rs(&db);
    rs.Open(QStringLiteral("select * from tbl_tc_tcxmb where ntcxmsy=NULL"));
    rs.AddNew();
    rs.SetField(QStringLiteral("nxfxmIndex"), itemId);
    rs.SetField(QStringLiteral("strxfxmname"), name);
    rs.SetField(QStringLiteral("ntcbsy"), setMealId);
    rs.Update();
    return rs.FieldInt(QStringLiteral("ntcxmsy"));
}

} // namespace setmeal
