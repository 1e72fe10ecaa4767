#pragma once
// Stock moves (tbl_kc_bdb) and stock quantities (fkcsl of tbl_base_xfxm)
// as consumption, returns and the shop change them. Widget-free; callers
// run these inside their posting's transaction. An item counts as a stock
// item when its nsfkc is not 0, on posting and on return alike. Stock
// changes are relative updates, and the stock a move reports left is read
// after the update inside the same transaction, so two workstations never
// lose or misreport each other's change.

#include <QDateTime>
#include <QString>

class CADODatabase;

// StockMoveKind: nczlxi of tbl_kc_bdb.
enum class StockMoveKind : int {
    StockIn = 0,
    StockOut = 1,
    RecipeConsumption = 2,
};

// Who and when, for every move of one posting.
struct StockMoveContext {
    int account = 0;      // nUserid
    QString login;        // strdlzh; empty leaves the column's default
    QDateTime now;        // dtsj
    int venueKind = 0;    // the front desk's venue kind
};

struct StockMove {
    int itemId = 0;       // nxfxmIndex
    QString name;         // strxfxmname
    int typeId = 0;       // nxfIndex
    int venueKind = 0;    // nxtlbIndex
    QString kindText;     // nczlx: "商品出库", "定额出库", "退货", "销售"
    StockMoveKind kind = StockMoveKind::StockOut;
    double quantity = 0.0;  // fsl
    double remaining = 0.0; // fsysl
};

namespace stock {

inline const QString kStockOut = QStringLiteral("商品出库");
inline const QString kRecipeOut = QStringLiteral("定额出库");
inline const QString kReturned = QStringLiteral("退货");
inline const QString kSold = QStringLiteral("销售");

// Adds one move row; a data error passes to the caller.
void WriteMove(CADODatabase& db, const StockMove& move, const StockMoveContext& context);

// The standard consumption of `quantity` of an item (negative on a
// return): one "定额出库" row for a stock item itself, else one per recipe
// line of the item (fylyl x quantity each). No stock is changed; an item
// that does not exist writes nothing.
void PostRecipeMoves(CADODatabase& db, int itemId, double quantity, const StockMoveContext& context);

// Lowers the stock of a stock item by `quantity` (a negative quantity
// raises it). False, changing nothing, when the item is missing or not a
// stock item; else true with the stock left and the item's type.
bool TakeStock(CADODatabase& db, int itemId, double quantity, double& remaining, int& typeId);

} // namespace stock
