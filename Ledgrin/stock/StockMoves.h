#pragma once
// The five stock moves of the back office and what they write, without
// widgets: a move changes the item's stock count (fkcsl of tbl_base_xfxm)
// and adds one row to tbl_kc_bdb, both in one transaction with the key of
// its press (the page's press series, made of the move), so a failure
// leaves neither and a press after a lost answer finds the move.
//
// Sign rule of a move row, the contract with the stock reports: fsl counts
// in the direction of its class. In class 0 (stock in) a positive quantity
// adds to the stock, in class 1 (stock out) it takes from it. A return is a
// negative row of the class of the move it reverses: 采购退货 is a negative
// purchase, 商品回库 a negative issue.

#include <Varnik/PressSeries.h>

#include <QDateTime>
#include <QString>

class CADODatabase;

namespace stock {

// nczlxi of tbl_kc_bdb. The front desk writes RecipeConsumption; this
// library never does.
enum class StockMoveKind : int {
    StockIn = 0,
    StockOut = 1,
    RecipeConsumption = 2,
};

// The moves of the stock settings page.
enum class StockOperation {
    PurchaseIn,     // 采购入库
    PurchaseReturn, // 采购退货
    GoodsOut,       // 商品出库
    Scrap,          // 商品报废
    GoodsBack,      // 商品回库
};

// nczlx: the move's text.
QString OperationText(StockOperation operation);
StockMoveKind KindOf(StockOperation operation);
// True for the two moves that carry a purchase price.
bool TakesPrice(StockOperation operation);
// fsl for a typed quantity: negative for the two returns.
double SignedQuantity(StockOperation operation, double quantity);
// How much the stock count changes for a typed quantity.
double StockChange(StockOperation operation, double quantity);

struct StockMoveEntry {
    int itemId = 0;          // nxfxmIndex
    StockOperation operation = StockOperation::PurchaseIn;
    double quantity = 0.0;   // as typed, never negative
    double price = 0.0;      // the purchase moves only
    QString key{};           // the press's key (PressSeries); empty: none kept
};

// Who and when.
struct StockMoveDesk {
    int account = 0; // nUserid
    QString login;   // strdlzh; empty: the account's, read in the move's transaction
    QDateTime now;   // dtsj
};

enum class StockMoveOutcome {
    Done,
    InvalidQuantity, // not a quantity the quantity field takes
    InvalidPrice,    // not an amount the price field takes
    ItemMissing,     // the item is no longer there
    Failed,          // the database refused; nothing was written
};

struct StockMoveResult {
    StockMoveOutcome outcome = StockMoveOutcome::Failed;
    int moveId = 0;         // nkcbdIndex of the new row
    double stockAfter = 0.0; // fsysl as stored
    QString error;          // the database's text on Failed; on Done, what stands of an earlier press of the key
    // How the press ended, for its press series.
    PressEnd press = {};
};

// What a move posts, for its press's key: the item, the move, its quantity
// and price.
PressContent MoveContent(const StockMoveEntry& entry);
// "采购入库10.00已经保存，不需要重新保存。"
PostingThatStands MoveThatStands(const StockMoveEntry& entry);

// Posts one move. The stock count changes by a bound relative amount, the
// stock after the move is read back inside the same transaction (so a
// concurrent move never makes fsysl disagree with the count it left), and
// the new row is read back by its returned key. A quantity or price the
// amount parser would refuse posts nothing, and so does an operator's name
// that cannot be read (Failed).
StockMoveResult PostStockMove(CADODatabase& db, const StockMoveEntry& entry, const StockMoveDesk& desk);

// The item's settlement price fcgjg; 0 when there is no such item.
double PurchasePrice(CADODatabase& db, int itemId);

} // namespace stock
