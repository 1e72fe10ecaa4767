/*
 * Keeps the journal of stock moves and the stock count as separate steps. PostRecipeMoves derives
 * rows from an item or its recipe and hands them to WriteMove, while TakeStock alone changes fkcsl
 * and writes no row. A caller that wants a row to show the stock left therefore runs TakeStock
 * first and copies the two values it returns into the move. Nothing here begins or commits a
 * transaction.
 */
#include "StockMoves.h"

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>

#include <vector>

namespace stock {

void WriteMove(CADODatabase& db, const StockMove& move, const StockMoveContext& context)
{
    CADORecordset rs(&db);
    // In standard SQL a comparison with NULL is never true, so this fetches no rows and only
    // supplies the columns that AddNew fills.
    rs.Open(QStringLiteral("select * from tbl_kc_bdb where nkcbdIndex=NULL"));
    rs.AddNew();
    rs.SetField(QStringLiteral("nxfxmIndex"), move.itemId);
    rs.SetField(QStringLiteral("strxfxmname"), move.name);
    rs.SetField(QStringLiteral("nxfIndex"), move.typeId);
    rs.SetField(QStringLiteral("nxtlbIndex"), move.venueKind);
    rs.SetField(QStringLiteral("nczlx"), move.kindText);
    rs.SetField(QStringLiteral("fsl"), move.quantity);
    rs.SetField(QStringLiteral("fsysl"), move.remaining);
    rs.SetField(QStringLiteral("dtsj"), context.now);
    rs.SetField(QStringLiteral("nUserid"), context.account);
    rs.SetField(QStringLiteral("nczlxi"), static_cast<int>(move.kind));
    rs.SetField(QStringLiteral("fcgjg"), 0.0);
    if (!context.login.isEmpty())
        rs.SetField(QStringLiteral("strdlzh"), context.login);
    rs.Update();
}

void PostRecipeMoves(CADODatabase& db, int itemId, double quantity, const StockMoveContext& context)
{
    // Rows are gathered first and written after the block has ended both recordsets, so the whole
    // recipe is read before the first insert.
    std::vector<StockMove> moves;
    {
        CADORecordset item(&db);
        if (!item.Open(QStringLiteral("select * from tbl_base_xfxm where nxfxmIndex=?"), {itemId}) || item.IsEOF())
            return;
        if (item.FieldInt(QStringLiteral("nsfkc")) != 0) {
            moves.push_back({itemId, item.FieldString(QStringLiteral("strxfxmname")),
                             item.FieldInt(QStringLiteral("nxfIndex")), item.FieldInt(QStringLiteral("nxtlbIndex")),
                             kRecipeOut, StockMoveKind::RecipeConsumption, quantity, 0.0});
        } else {
            CADORecordset recipe(&db);
            recipe.Open(QStringLiteral("select * from tbl_base_dejsb where nxfxmsy=? order by nxfxmdesy"), {itemId});
            // With fylyl 0.5 and a quantity of 3 the row says 1.5; a return of -3 gives -1.5. An
            // item without recipe lines leaves the list empty and writes nothing.
            for (; !recipe.IsEOF(); recipe.MoveNext())
                moves.push_back({recipe.FieldInt(QStringLiteral("nylxmsy")), recipe.FieldString(QStringLiteral("strxfxmname")),
                                 recipe.FieldInt(QStringLiteral("nxfIndex")), recipe.FieldInt(QStringLiteral("nxtlbIndex")),
                                 kRecipeOut, StockMoveKind::RecipeConsumption,
                                 recipe.FieldFloat(QStringLiteral("fylyl")) * quantity, 0.0});
        }
    }
    for (const StockMove& move : moves)
        WriteMove(db, move, context);
}

bool TakeStock(CADODatabase& db, int itemId, double quantity, double& remaining, int& typeId)
{
    CADORecordset rs(&db);
    long changed = 0;
    // The stock-item test sits in the update itself, so test and change cannot drift apart. A
    // stock of 10 becomes 7 for a quantity of 3 and 13 for -3.
    rs.Execute(QStringLiteral("update tbl_base_xfxm set fkcsl=fkcsl-? where nxfxmIndex=? and nsfkc<>0"),
               {quantity, itemId}, &changed);
    // Zero rows means a missing item or one whose nsfkc is 0; remaining and typeId then keep the
    // caller's values.
    if (changed != 1)
        return false;
    CADORecordset item(&db);
    item.Open(QStringLiteral("select fkcsl, nxfIndex from tbl_base_xfxm where nxfxmIndex=?"), {itemId});
    if (item.IsEOF())
        return false;
    remaining = item.FieldFloat(QStringLiteral("fkcsl"));
    typeId = item.FieldInt(QStringLiteral("nxfIndex"));
    return true;
}

} // namespace stock
