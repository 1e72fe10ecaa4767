#include <stock/StockQueries.h>

#include <stock/StockMoves.h>

#include <reports/SalesQueries.h>

#include <Tablor/ADORecordset.h>

#include <platform/Money.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

using reports::Amount;
using reports::ReportRow;
using reports::ReportRows;

namespace stock {

namespace {

// " and nxtlbIndex=? and nxfIndex=?" as the filter asks.
QString FilterConditions(const StockFilter& filter, int noType, QVariantList& params)
{
    QString conditions;
    if (filter.venueKind != 0) {
        conditions += QStringLiteral(" and nxtlbIndex=?");
        params << filter.venueKind;
    }
    if (filter.consumptionType != noType) {
        conditions += QStringLiteral(" and nxfIndex=?");
        params << filter.consumptionType;
    }
    return conditions;
}

// The settlement price fcgjg of every item, read once for a whole report.
std::map<int, double> PurchasePrices(CADODatabase& db)
{
    std::map<int, double> prices;
    CADORecordset rs(&db);
    if (rs.Open(QStringLiteral("select nxfxmIndex, fcgjg from tbl_base_xfxm")))
        for (; !rs.IsEOF(); rs.MoveNext())
            prices[rs.FieldInt(0)] = rs.FieldFloat(1);
    return prices;
}

double PriceOf(const std::map<int, double>& prices, int item)
{
    const auto found = prices.find(item);
    return found == prices.end() ? 0.0 : found->second;
}

// The moves of one item, as a report folds them.
struct ItemMoves {
    int item = 0;
    QString name;
    std::vector<std::pair<int, double>> moves; // class, quantity
    double lastPrice = 0.0;
    double purchaseValue = 0.0;
};

// The moves of `sql` (ordered by item, then key) folded per item, in item order.
std::vector<ItemMoves> MovesPerItem(CADODatabase& db, const QString& sql, const QVariantList& params)
{
    std::vector<ItemMoves> items;
    CADORecordset rs(&db);
    if (!rs.Open(sql, params))
        return items;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const int item = rs.FieldInt(QStringLiteral("nxfxmIndex"));
        if (items.empty() || items.back().item != item)
            items.push_back({item});
        ItemMoves& moves = items.back();
        moves.name = rs.FieldString(QStringLiteral("strxfxmname"));
        const double quantity = rs.FieldFloat(QStringLiteral("fsl"));
        moves.moves.emplace_back(rs.FieldInt(QStringLiteral("nczlxi")), quantity);
        moves.lastPrice = rs.FieldFloat(QStringLiteral("fcgjg"));
        moves.purchaseValue += quantity * moves.lastPrice;
    }
    return items;
}

QString WholeOrCents(double value)
{
    const double rounded = std::round(value);
    return QString::number(rounded == 0.0 ? 0.0 : rounded, 'f', 0);
}

} // namespace

QString Quantity(double value, bool wholeQuantities)
{
    return wholeQuantities ? WholeOrCents(value) : Amount(value);
}

ReportRows StockMovements(CADODatabase& db, const QDateTime& begin, const QDateTime& end, const StockFilter& filter,
                          int moveClass, bool wholeQuantities)
{
    QVariantList params{begin, end, moveClass};
    const QString conditions = FilterConditions(filter, -1, params);
    const QMap<int, QString> venueNames = reports::VenueKindNames(db);
    ReportRows rows;
    double subtotal = 0.0;
    double total = 0.0;
    int previousItem = 0;
    bool any = false;
    const std::map<int, double> prices = PurchasePrices(db);
    auto closeItem = [&] {
        QStringList cells(8);
        cells[0] = QStringLiteral("单项小计");
        cells[3] = Amount(subtotal);
        rows.push_back({cells, 0});
        subtotal = 0.0;
    };
    CADORecordset rs(&db);
    if (rs.Open(QStringLiteral("SELECT * FROM tbl_kc_bdb where dtsj>=? and dtsj<=? and nczlxi=?%1 "
                               "order by nxtlbIndex,nxfIndex,nxfxmIndex,dtsj,nkcbdIndex")
                    .arg(conditions),
                params)) {
        double price = 0.0;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            const int item = rs.FieldInt(QStringLiteral("nxfxmIndex"));
            if (!any || item != previousItem) {
                if (any)
                    closeItem();
                previousItem = item;
                price = PriceOf(prices, item);
            }
            any = true;
            const double quantity = rs.FieldFloat(QStringLiteral("fsl"));
            const double value = price * quantity;
            rows.push_back({{rs.FieldString(QStringLiteral("strxfxmname")), Quantity(quantity, wholeQuantities),
                             Amount(price), Amount(value), reports::Moment(rs.FieldODT(QStringLiteral("dtsj"))),
                             rs.FieldString(QStringLiteral("nczlx")), rs.FieldString(QStringLiteral("strdlzh")),
                             venueNames.value(rs.FieldInt(QStringLiteral("nxtlbIndex")))},
                            rs.FieldInt(QStringLiteral("nkcbdIndex"))});
            subtotal += value;
            total += value;
        }
    }
    if (any)
        closeItem();
    QStringList cells(8);
    cells[0] = QStringLiteral("合计");
    cells[3] = Amount(total);
    rows.push_back({cells, 0});
    return rows;
}

ReportRows StockSummary(CADODatabase& db, const QDateTime& begin, const QDateTime& end, const StockFilter& filter)
{
    // On this page the first 类型 entry carries 0.
    StockFilter typed = filter;
    if (typed.consumptionType == -1)
        typed.consumptionType = 0;
    QVariantList params{begin, end};
    const QString conditions = FilterConditions(typed, 0, params);
    ReportRows rows;
    const QString sql =
        QStringLiteral("SELECT * FROM tbl_kc_bdb where dtsj>=? and dtsj<=?%1 order by nxfxmIndex,nkcbdIndex");
    for (const ItemMoves& item : MovesPerItem(db, sql.arg(conditions), params)) {
        double in = 0.0, out = 0.0, recipe = 0.0;
        for (const auto& [moveClass, quantity] : item.moves)
            switch (moveClass) {
            case static_cast<int>(StockMoveKind::StockIn):
                in += quantity;
                break;
            case static_cast<int>(StockMoveKind::StockOut):
                out += quantity;
                break;
            default:
                recipe += quantity;
                break;
            }
        rows.push_back({{item.name, QString(), Amount(in), Amount(out), Amount(recipe), QString()}, item.item});
    }
    // Every item went in at the top of the list.
    std::reverse(rows.begin(), rows.end());
    return rows;
}

ReportRows StockInSummary(CADODatabase& db, const QDateTime& begin, const QDateTime& end, const StockFilter& filter)
{
    QVariantList params{begin, end};
    const QString conditions = FilterConditions(filter, -1, params);
    const std::map<int, double> prices = PurchasePrices(db);
    ReportRows rows;
    double purchaseTotal = 0.0, standardTotal = 0.0;
    for (const ItemMoves& item : MovesPerItem(db,
                                              QStringLiteral("SELECT * FROM tbl_kc_bdb where nczlxi=0 and dtsj>=? and "
                                                             "dtsj<=?%1 order by nxfxmIndex,nkcbdIndex")
                                                  .arg(conditions),
                                              params)) {
        double quantity = 0.0;
        for (const auto& move : item.moves)
            quantity += move.second;
        const double price = PriceOf(prices, item.item);
        rows.push_back({{item.name, Amount(quantity), Amount(item.lastPrice), Amount(item.purchaseValue),
                         Amount(price), Amount(price * quantity)},
                        item.item});
        purchaseTotal += item.purchaseValue;
        standardTotal += price * quantity;
    }
    rows.push_back({{QStringLiteral("汇总"), QString(), QString(), Amount(purchaseTotal), QString(),
                     Amount(standardTotal)},
                    0});
    return rows;
}

ReportRows StockOutSummary(CADODatabase& db, const QDateTime& begin, const QDateTime& end, const StockFilter& filter)
{
    // The filter chooses the items; each item then counts all its issues
    // and recipe moves of the period.
    QVariantList params{begin, end, begin, end};
    const QString conditions = FilterConditions(filter, -1, params);
    const std::map<int, double> prices = PurchasePrices(db);
    ReportRows rows;
    double issuedTotal = 0.0, recipeTotal = 0.0;
    const QString sql = QStringLiteral(
        "SELECT * FROM tbl_kc_bdb where (nczlxi=1 or nczlxi=2) and dtsj>=? and dtsj<=? and nxfxmIndex in "
        "(SELECT nxfxmIndex FROM tbl_kc_bdb where (nczlxi=1 or nczlxi=2) and dtsj>=? and dtsj<=?%1) "
        "order by nxfxmIndex,nkcbdIndex");
    for (const ItemMoves& item : MovesPerItem(db, sql.arg(conditions), params)) {
        const double price = PriceOf(prices, item.item);
        double issued = 0.0, recipe = 0.0;
        for (const auto& [moveClass, quantity] : item.moves) {
            if (moveClass == static_cast<int>(StockMoveKind::StockOut))
                issued += quantity;
            else
                recipe += quantity;
        }
        rows.push_back({{item.name, Amount(price), Amount(issued), Amount(price * issued), Amount(recipe),
                         Amount(price * recipe)},
                        item.item});
        issuedTotal += price * issued;
        recipeTotal += price * recipe;
    }
    rows.push_back(
        {{QStringLiteral("汇总"), QString(), QString(), Amount(issuedTotal), QString(), Amount(recipeTotal)}, 0});
    return rows;
}

ReportRows CurrentStock(CADODatabase& db, const StockFilter& filter)
{
    QVariantList params;
    QStringList conditions;
    if (filter.venueKind != 0) {
        conditions << QStringLiteral("nxtlbIndex=?");
        params << filter.venueKind;
    }
    if (filter.consumptionType != -1) {
        conditions << QStringLiteral("nxfIndex=?");
        params << filter.consumptionType;
    }
    QString sql = QStringLiteral("SELECT * FROM tbl_base_xfxm");
    if (!conditions.isEmpty())
        sql += QStringLiteral(" where ") + conditions.join(QStringLiteral(" and "));
    sql += QStringLiteral(" order by nxtlbIndex,nxfIndex,nxfxmIndex");
    ReportRows rows;
    double total = 0.0;
    CADORecordset rs(&db);
    if (rs.Open(sql, params)) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            const double quantity = rs.FieldFloat(QStringLiteral("fkcsl"));
            const double price = rs.FieldFloat(QStringLiteral("fcgjg"));
            rows.push_back({{rs.FieldString(QStringLiteral("strxfxmname")), Amount(quantity), Amount(price),
                             Amount(quantity * price)},
                            rs.FieldInt(QStringLiteral("nxfxmIndex"))});
            total += quantity * price;
        }
    }
    rows.push_back({{QStringLiteral("汇总"), QString(), QString(), Amount(total)}, 0});
    return rows;
}

} // namespace stock
