#include <stock/StockQueries.h>

#include <stock/StockMoves.h>

#include <reports/SalesQueries.h>

#include <Tablor/ADORecordset.h>

#include <platform/Money.h>

#include <algorithm>
#include <cmath>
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

// The items with a move of `classes` in the period that passes the filter.
std::vector<int> ItemsMoved(CADODatabase& db, const QString& classes, const QDateTime& begin, const QDateTime& end,
                            const StockFilter& filter, int noType)
{
    QVariantList params{begin, end};
    const QString conditions = FilterConditions(filter, noType, params);
    std::vector<int> items;
    CADORecordset rs(&db);
    if (!rs.Open(QStringLiteral("SELECT nxfxmIndex FROM tbl_kc_bdb where %1dtsj>=? and dtsj<=?%2 group by nxfxmIndex "
                                "order by nxfxmIndex")
                     .arg(classes, conditions),
                 params))
        return items;
    for (; !rs.IsEOF(); rs.MoveNext())
        items.push_back(rs.FieldInt(0));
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
                price = PurchasePrice(db, item);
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
    ReportRows rows;
    for (int item : ItemsMoved(db, QString(), begin, end, typed, 0)) {
        QVariantList params{begin, end, item};
        const QString conditions = FilterConditions(typed, 0, params);
        QString name;
        double in = 0.0, out = 0.0, recipe = 0.0;
        CADORecordset rs(&db);
        if (rs.Open(QStringLiteral("SELECT * FROM tbl_kc_bdb where dtsj>=? and dtsj<=? and nxfxmIndex=?%1 "
                                   "order by nkcbdIndex")
                        .arg(conditions),
                    params)) {
            for (; !rs.IsEOF(); rs.MoveNext()) {
                name = rs.FieldString(QStringLiteral("strxfxmname"));
                const double quantity = rs.FieldFloat(QStringLiteral("fsl"));
                switch (rs.FieldInt(QStringLiteral("nczlxi"))) {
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
            }
        }
        rows.push_back({{name, QString(), Amount(in), Amount(out), Amount(recipe), QString()}, item});
    }
    // Every item went in at the top of the list.
    std::reverse(rows.begin(), rows.end());
    return rows;
}

ReportRows StockInSummary(CADODatabase& db, const QDateTime& begin, const QDateTime& end, const StockFilter& filter)
{
    ReportRows rows;
    double purchaseTotal = 0.0, standardTotal = 0.0;
    for (int item : ItemsMoved(db, QStringLiteral("nczlxi=0 and "), begin, end, filter, -1)) {
        QVariantList params{begin, end, item};
        const QString conditions = FilterConditions(filter, -1, params);
        QString name;
        double quantity = 0.0, lastPrice = 0.0, purchaseValue = 0.0;
        CADORecordset rs(&db);
        if (rs.Open(QStringLiteral("SELECT * FROM tbl_kc_bdb where nczlxi=0 and dtsj>=? and dtsj<=? and nxfxmIndex=?%1 "
                                   "order by nkcbdIndex")
                        .arg(conditions),
                    params)) {
            for (; !rs.IsEOF(); rs.MoveNext()) {
                name = rs.FieldString(QStringLiteral("strxfxmname"));
                lastPrice = rs.FieldFloat(QStringLiteral("fcgjg"));
                const double moved = rs.FieldFloat(QStringLiteral("fsl"));
                quantity += moved;
                purchaseValue += moved * lastPrice;
            }
        }
        const double price = PurchasePrice(db, item);
        rows.push_back({{name, Amount(quantity), Amount(lastPrice), Amount(purchaseValue), Amount(price),
                         Amount(price * quantity)},
                        item});
        purchaseTotal += purchaseValue;
        standardTotal += price * quantity;
    }
    rows.push_back({{QStringLiteral("汇总"), QString(), QString(), Amount(purchaseTotal), QString(),
                     Amount(standardTotal)},
                    0});
    return rows;
}

ReportRows StockOutSummary(CADODatabase& db, const QDateTime& begin, const QDateTime& end, const StockFilter& filter)
{
    ReportRows rows;
    double issuedTotal = 0.0, recipeTotal = 0.0;
    for (int item : ItemsMoved(db, QStringLiteral("(nczlxi=1 or nczlxi=2) and "), begin, end, filter, -1)) {
        const double price = PurchasePrice(db, item);
        QString name;
        double issued = 0.0, recipe = 0.0;
        CADORecordset rs(&db);
        if (rs.Open(QStringLiteral("SELECT * FROM tbl_kc_bdb where (nczlxi=1 or nczlxi=2) and dtsj>=? and dtsj<=? "
                                   "and nxfxmIndex=? order by nkcbdIndex"),
                    {begin, end, item})) {
            for (; !rs.IsEOF(); rs.MoveNext()) {
                name = rs.FieldString(QStringLiteral("strxfxmname"));
                const double quantity = rs.FieldFloat(QStringLiteral("fsl"));
                if (rs.FieldInt(QStringLiteral("nczlxi")) == static_cast<int>(StockMoveKind::StockOut))
                    issued += quantity;
                else
                    recipe += quantity;
            }
        }
        rows.push_back({{name, Amount(price), Amount(issued), Amount(price * issued), Amount(recipe),
                         Amount(price * recipe)},
                        item});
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
