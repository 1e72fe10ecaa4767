/*
 * Posts stock moves and holds the rules for their signs. PostStockMove checks and rounds the
 * figures, then changes the item's count and adds the move row inside the body given to PostKeyed,
 * and at last turns the way the posting ended into an outcome for the page and a fate for the
 * press series. The body refuses a move by throwing, so that the count and the row are undone
 * together.
 */
#include <stock/StockMoves.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Varnik/Global.h>

#include <platform/AmountParser.h>
#include <platform/Gbk.h>
#include <platform/Money.h>

#include <cmath>

namespace stock {

namespace {

constexpr int kNameBytes = 50;
constexpr int kLoginBytes = 50;

StockMoveResult Outcome(StockMoveOutcome outcome)
{
    StockMoveResult result;
    result.outcome = outcome;
    return result;
}

// The move refused inside its transaction: nothing of it stays.
struct MoveRefused {
    StockMoveOutcome outcome;
};

// Infinities and NaN are refused first; both bounds of the field are allowed values.
bool Within(double value, const money::AmountField& field)
{
    return std::isfinite(value) && value >= field.minimum && value <= field.maximum;
}

} // namespace

QString OperationText(StockOperation operation)
{
    switch (operation) {
    case StockOperation::PurchaseIn:
        return QStringLiteral("采购入库");
    case StockOperation::PurchaseReturn:
        return QStringLiteral("采购退货");
    case StockOperation::GoodsOut:
        return QStringLiteral("商品出库");
    case StockOperation::Scrap:
        return QStringLiteral("商品报废");
    case StockOperation::GoodsBack:
        return QStringLiteral("商品回库");
    }
    return QString();
}

// The class decides both the sign of the stock change and whether a price is taken, so a new
// operation has to be placed here first; one not named here counts as stock out.
StockMoveKind KindOf(StockOperation operation)
{
    return operation == StockOperation::PurchaseIn || operation == StockOperation::PurchaseReturn
               ? StockMoveKind::StockIn
               : StockMoveKind::StockOut;
}

bool TakesPrice(StockOperation operation)
{
    return KindOf(operation) == StockMoveKind::StockIn;
}

double SignedQuantity(StockOperation operation, double quantity)
{
    return operation == StockOperation::PurchaseReturn || operation == StockOperation::GoodsBack ? -quantity
                                                                                                 : quantity;
}

// Class 1 counts against the stock, so its sign is turned once more. For a quantity of 3: purchase
// in +3, purchase return -3, goods out and scrap -3, and goods back, whose row holds -3, gives +3.
double StockChange(StockOperation operation, double quantity)
{
    const double signedQuantity = SignedQuantity(operation, quantity);
    return KindOf(operation) == StockMoveKind::StockIn ? signedQuantity : -signedQuantity;
}

// Built from the figures as entered, before PostStockMove rounds them, and with the entry's price
// even for a move that takes none.
PressContent MoveContent(const StockMoveEntry& entry)
{
    return PressContent()
        .Count("item", entry.itemId)
        .Count("operation", static_cast<int>(entry.operation))
        .Amount("quantity", entry.quantity)
        .Amount("price", entry.price);
}

PostingThatStands MoveThatStands(const StockMoveEntry& entry)
{
    PostingThatStands stands{OperationText(entry.operation), QStringLiteral("保存"), 0.0, QString()};
    stands.what = OperationText(entry.operation) + money::Format(entry.quantity);
    return stands;
}

StockMoveResult PostStockMove(CADODatabase& db, const StockMoveEntry& entry, const StockMoveDesk& desk)
{
    if (!Within(entry.quantity, money::kQuantityField))
        return Outcome(StockMoveOutcome::InvalidQuantity);
    const bool priced = TakesPrice(entry.operation);
    if (priced && !Within(entry.price, money::kPaymentField))
        return Outcome(StockMoveOutcome::InvalidPrice);
    // Rounded before the sign is applied, so the count and the row use the same figure. A move
    // that takes no price stores 0, whatever the entry holds.
    const double quantity = money::RoundCents(entry.quantity);
    const double price = priced ? money::RoundCents(entry.price) : 0.0;
    const double change = StockChange(entry.operation, quantity);

    StockMoveResult result = Outcome(StockMoveOutcome::Done);
    const KeyedPosting posted = PostKeyed(db, KeyPlace::Main, entry.key, MemberMovement(), [&] {
        const QString login = desk.login.isEmpty() ? CGlobal::ReadOperatorName(db, desk.account) : desk.login;
        CADORecordset item(&db);
        item.Open(QStringLiteral("select strxfxmname, nxfIndex, nxtlbIndex from tbl_base_xfxm where nxfxmIndex=?"),
                  {entry.itemId});
        if (item.IsEOF())
            throw MoveRefused{StockMoveOutcome::ItemMissing};
        const QString name = item.FieldString(QStringLiteral("strxfxmname"));
        const int typeId = item.FieldInt(QStringLiteral("nxfIndex"));
        const int venueKind = item.FieldInt(QStringLiteral("nxtlbIndex"));

        CADORecordset update(&db);
        long changed = 0;
        update.Execute(QStringLiteral("update tbl_base_xfxm set fkcsl=fkcsl+? where nxfxmIndex=?"),
                       {change, entry.itemId}, &changed);
        // The item can be deleted between the read above and this update; without the check a row
        // would be added for a count that never changed.
        if (changed != 1)
            throw MoveRefused{StockMoveOutcome::ItemMissing};
        CADORecordset after(&db);
        after.Open(QStringLiteral("select fkcsl from tbl_base_xfxm where nxfxmIndex=?"), {entry.itemId});
        if (after.IsEOF())
            throw MoveRefused{StockMoveOutcome::ItemMissing};
        const double stockAfter = after.FieldFloat(QStringLiteral("fkcsl"));

        CADORecordset rs(&db);
        // A comparison with NULL matches no row, so this opens an empty recordset with the table's
        // columns, only to add to it.
        rs.Open(QStringLiteral("select * from tbl_kc_bdb where nkcbdIndex=NULL"));
        rs.AddNew();
        rs.SetField(QStringLiteral("nxfxmIndex"), entry.itemId);
        // The limit counts GBK bytes, not characters: 50 bytes hold 25 Chinese characters.
        rs.SetField(QStringLiteral("strxfxmname"), platform::CutGbk(name, kNameBytes));
        rs.SetField(QStringLiteral("nxfIndex"), typeId);
        rs.SetField(QStringLiteral("nxtlbIndex"), venueKind);
        rs.SetField(QStringLiteral("nczlx"), OperationText(entry.operation));
        // The sign of the row's class, not the change of the count: goods out of 5 stores 5 here
        // while fkcsl went down by 5.
        rs.SetField(QStringLiteral("fsl"), SignedQuantity(entry.operation, quantity));
        rs.SetField(QStringLiteral("fsysl"), stockAfter);
        rs.SetField(QStringLiteral("dtsj"), desk.now);
        rs.SetField(QStringLiteral("nUserid"), desk.account);
        rs.SetField(QStringLiteral("nczlxi"), static_cast<int>(KindOf(entry.operation)));
        rs.SetField(QStringLiteral("fcgjg"), price);
        rs.SetField(QStringLiteral("strdlzh"), platform::CutGbk(login, kLoginBytes));
        rs.Update();
        // The key is read from the recordset after Update, once the row has been written.
        const int moveId = rs.FieldInt(QStringLiteral("nkcbdIndex"));

        CADORecordset stored(&db);
        stored.Open(QStringLiteral("select nkcbdIndex, fsysl from tbl_kc_bdb where nkcbdIndex=?"), {moveId});
        if (stored.IsEOF())
            throw CAdoError(QStringLiteral("the new stock move row is not there"));
        // Filled in before the posting has ended, so a failure after this point has to clear both
        // again, as the end of the function does.
        result.moveId = moveId;
        result.stockAfter = stored.FieldFloat(QStringLiteral("fsysl"));
    });
    result.press.place = KeyPlace::Main;
    switch (posted.end) {
    case KeyedPosting::End::Posted: result.press.fate = PressFate::Posted; return result;
    // Moved by an earlier press of the key: `error` tells what stands.
    case KeyedPosting::End::AlreadyPosted:
        // The outcome stays Done, since the move stands; callers tell it from a new posting by the
        // fate and the text.
        result.press.fate = PressFate::AlreadyPosted;
        result.error = PostingStandsText(MoveThatStands(entry));
        return result;
    case KeyedPosting::End::Failed: break;
    }
    result.press.fate = posted.outcomeUnknown ? PressFate::Unknown : PressFate::NotPosted;
    result.outcome = StockMoveOutcome::Failed;
    result.error = posted.text;
    // The exception is thrown again only to learn its type. A refusal replaces the outcome and
    // drops the text, a CAdoError keeps the text of the posting, and another standard exception
    // gives its own. The fate set above stays in each case.
    try {
        std::rethrow_exception(posted.failure);
    } catch (const MoveRefused& refused) {
        result.outcome = refused.outcome;
        result.error.clear();
    } catch (const CAdoError&) {
    } catch (const std::exception& error) {
        result.error = QString::fromLocal8Bit(error.what());
    } catch (...) {
    }
    // The body may have set these before the posting failed; a failed move must not show a row
    // number or a stock.
    result.moveId = 0;
    result.stockAfter = 0.0;
    return result;
}

// The price comes from the item, not from its moves, and PostStockMove leaves it alone: a purchase
// at another price changes only the move row. A result of 0 can also be a stored price of 0.
double PurchasePrice(CADODatabase& db, int itemId)
{
    CADORecordset rs(&db);
    if (!rs.Open(QStringLiteral("select fcgjg from tbl_base_xfxm where nxfxmIndex=?"), {itemId}) || rs.IsEOF())
        return 0.0;
    return rs.FieldFloat(QStringLiteral("fcgjg"));
}

} // namespace stock
