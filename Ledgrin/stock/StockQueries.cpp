#include <stock/StockQueries.h>

#include <stock/StockMoves.h>

#include <reports/SalesQueries.h>

#include <Tablor/ADORecordset.h>

#include <platform/Money.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <utility>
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
    QString name{};
    std::vector<std::pair<int, double>> moves{}; // class, quantity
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

// The row after a run of one item's moves, and the last row.
ReportRow RunSubtotal(double value)
{
    QStringList cells(8);
    cells[0] = QStringLiteral("单项小计");
    cells[3] = Amount(value);
    return {cells, 0, true};
}

ReportRow GrandTotal(double value)
{
    QStringList cells(8);
    cells[0] = QStringLiteral("合计");
    cells[3] = Amount(value);
    return {cells, 0, true};
}

QString WholeOrCents(double value)
{
    const double rounded = std::round(value);
    // Whole numbers as integers, the common case, without the general formatter.
    if (std::abs(rounded) < 1e15)
        return QString::number(qint64(rounded));
    return QString::number(rounded, 'f', 0);
}

} // namespace

QString Quantity(double value, bool wholeQuantities)
{
    return wholeQuantities ? WholeOrCents(value) : Amount(value);
}

ReportRows StockMovements(CADODatabase& db, const QDateTime& begin, const QDateTime& end, const StockFilter& filter,
                          int moveClass, bool wholeQuantities)
{
    StockMovementPages pages(db, begin, end, filter, moveClass, wholeQuantities);
    return reports::AllRows(pages);
}

namespace {

// " and col=?" for a key value; a missing value reads as 0.
QString KeyCondition(const char* column, int value, QVariantList& params)
{
    params << value;
    return value == 0 ? QStringLiteral(" and (%1=? or %1 is null)").arg(QLatin1String(column))
                      : QStringLiteral(" and %1=?").arg(QLatin1String(column));
}

// The columns of a move the list reads, in the order it reads them: a
// read-through reads every cell by its place. The list's order comes first,
// as the read-through orders by it (a missing venue kind, type or item reads
// as 0 either way): PostgreSQL's sort then finds each key at a fixed place
// in its rows instead of walking past the texts, three times faster.
const QString& MoveColumns()
{
    static const QString columns =
        QStringLiteral("coalesce(nxtlbIndex,0), coalesce(nxfIndex,0), coalesce(nxfxmIndex,0), dtsj, nkcbdIndex, fsl, "
                       "strxfxmname, nczlx, strdlzh");
    return columns;
}
enum : int { kMoveVenueKind, kMoveType, kMoveItem, kMoveTime, kMoveKey, kMoveQuantity, kMoveName, kMoveText, kMoveLogin };

} // namespace

StockMovementPages::StockMovementPages(CADODatabase& db, const QDateTime& begin, const QDateTime& end,
                                       const StockFilter& filter, int moveClass, bool wholeQuantities, int pageRows)
    : GroupedRowPages(pageRows)
    , m_db(&db)
    , m_wholeQuantities(wholeQuantities)
    , m_where(QStringLiteral(" where dtsj>=? and dtsj<=? and nczlxi=?"))
    , m_params{begin, end, moveClass}
{
    m_where += FilterConditions(filter, -1, m_params);
    m_venueNames = reports::VenueKindNames(db);
    m_prices = PurchasePrices(db);
    // The groups and their sizes; their values are those of the moves the
    // pages give.
    CADORecordset rs(&db);
    if (rs.Open(QStringLiteral("select coalesce(nxtlbIndex,0), coalesce(nxfIndex,0), coalesce(nxfxmIndex,0), "
                               "count(*) from tbl_kc_bdb%1 group by coalesce(nxtlbIndex,0), "
                               "coalesce(nxfIndex,0), coalesce(nxfxmIndex,0)")
                    .arg(m_where),
                m_params))
        for (; !rs.IsEOF(); rs.MoveNext()) {
            Group group;
            group.venueKind = rs.FieldInt(0);
            group.type = rs.FieldInt(1);
            group.item = rs.FieldInt(2);
            group.moves = rs.FieldInt(3);
            m_groups.push_back(group);
        }
    std::sort(m_groups.begin(), m_groups.end(), [](const Group& a, const Group& b) {
        return std::tie(a.venueKind, a.type, a.item) < std::tie(b.venueKind, b.type, b.item);
    });
    // A run of one item goes on across a change of kind or type, so its
    // subtotal follows the last group of the run.
    for (size_t i = 0; i < m_groups.size(); ++i)
        m_groups[i].endsRun = i + 1 == m_groups.size() || m_groups[i + 1].item != m_groups[i].item;
}

ReportRow StockMovementPages::Row(CADORecordset& rs, double price, double* quantities)
{
    const double quantity = rs.FieldFloat(kMoveQuantity);
    if (quantities)
        *quantities += quantity;
    const QString time = reports::Moment(rs, kMoveTime, &m_lastTime);
    m_lastKey = rs.FieldInt(kMoveKey);
    QStringList cells;
    cells.reserve(8);
    cells << reports::Text(rs, kMoveName) << Quantity(quantity, m_wholeQuantities) << Amount(price)
          << Amount(price * quantity) << time << reports::Text(rs, kMoveText) << reports::Text(rs, kMoveLogin)
          << m_venueNames.value(rs.FieldInt(kMoveVenueKind));
    return {cells, m_lastKey};
}

bool StockMovementPages::ReadWholeGroups(size_t first, int limit)
{
    // Groups of a known item, whole, as many as the page holds: one
    // statement for a page of small groups instead of one a group.
    std::map<std::tuple<int, int, int>, size_t> wanted;
    std::set<int> items;
    QVariantList params = m_params;
    QStringList marks;
    qint64 rows = 0;
    for (size_t i = first; i < m_groups.size() && m_groups[i].item != 0 && rows + m_groups[i].moves < limit; ++i) {
        const Group& group = m_groups[i];
        rows += group.moves;
        wanted.emplace(std::make_tuple(group.venueKind, group.type, group.item), i);
        if (items.insert(group.item).second) {
            params << group.item;
            marks << QStringLiteral("?");
        }
    }
    if (wanted.size() < 2)
        return false;
    CADORecordset rs(m_db);
    reports::OpenPageOrFail(rs,
                            QStringLiteral("SELECT %1 FROM tbl_kc_bdb%2 and nxfxmIndex in (%3) order by dtsj,nkcbdIndex")
                                .arg(MoveColumns(), m_where, marks.join(QLatin1Char(','))),
                            params);
    for (const auto& entry : wanted)
        m_read[entry.second];
    for (; !rs.IsEOF(); rs.MoveNext()) {
        // Moves of these items under another kind or type belong to groups read later.
        const auto it = wanted.find(
            std::make_tuple(rs.FieldInt(kMoveVenueKind), rs.FieldInt(kMoveType), rs.FieldInt(kMoveItem)));
        if (it == wanted.end())
            continue;
        ReadAhead& group = m_read[it->second];
        group.rows.push_back(Row(rs, PriceOf(m_prices, m_groups[it->second].item), &group.quantity));
        group.lastTime = m_lastTime;
        group.lastKey = m_lastKey;
    }
    return true;
}

ReportRows StockMovementPages::ReadGroup(size_t index, bool fromStart, int limit)
{
    if (fromStart && (m_read.count(index) || ReadWholeGroups(index, limit))) {
        const auto it = m_read.find(index);
        ReportRows rows = std::move(it->second.rows);
        m_groups[index].quantity += it->second.quantity;
        // Where the group goes on, should moves have come since it was counted.
        m_lastTime = it->second.lastTime;
        m_lastKey = it->second.lastKey;
        m_read.erase(it);
        return rows;
    }
    Group& group = m_groups[index];
    QVariantList params = m_params;
    QString sql = QStringLiteral("SELECT %1 FROM tbl_kc_bdb").arg(MoveColumns()) + m_where;
    sql += KeyCondition("nxtlbIndex", group.venueKind, params);
    sql += KeyCondition("nxfIndex", group.type, params);
    sql += KeyCondition("nxfxmIndex", group.item, params);
    if (!fromStart) {
        // The index range starts at the last time read, not at the period's
        // start: a page reads its own rows, not the pages before it.
        params[0] = m_lastTime;
        sql += QStringLiteral(" and (dtsj>? or (dtsj=? and nkcbdIndex>?))");
        params << m_lastTime << m_lastTime << m_lastKey;
    }
    sql += QStringLiteral(" order by dtsj,nkcbdIndex limit ?");
    params << limit;
    ReportRows rows;
    CADORecordset rs(m_db);
    reports::OpenPageOrFail(rs, sql, params);
    const double price = PriceOf(m_prices, group.item);
    for (; !rs.IsEOF(); rs.MoveNext())
        rows.push_back(Row(rs, price, &group.quantity));
    return rows;
}

ReportRows StockMovementPages::CloseGroup(size_t index)
{
    // Valued as the read-through values a group: its item's price times
    // the net quantity of the moves given.
    const Group& group = m_groups[index];
    m_runValue += PriceOf(m_prices, group.item) * group.quantity;
    if (!group.endsRun)
        return {};
    m_total += m_runValue;
    return {RunSubtotal(std::exchange(m_runValue, 0.0))};
}

std::unique_ptr<reports::ReportRowPages> StockMovementPages::Clone() const
{
    return std::make_unique<StockMovementPages>(*this);
}

// The moves of the period in the list's order, read once (a group's moves
// through the index of its item would walk every item's moves of the
// period on the engines' plans, once for each group), each group valued,
// each run's subtotal and the total summed, from the moves as they are
// read at the prices of that moment: the rows and their sums are of one
// moment, and a group new since the pages were counted is among them.
class StockMovementPages::MoveStream : public reports::ReportRowStream {
public:
    explicit MoveStream(const StockMovementPages& pages)
        : m_pages(pages)
        , m_rs(pages.m_db)
    {
    }

    bool Next(ReportRow& row) override
    {
        if (!m_rs.IsOpen())
            Open();
        while (!m_rs.IsEOF()) {
            const Key key = ReadKey();
            if (m_inGroup && key != m_group) {
                const bool runEnds = std::get<kItem>(key) != std::get<kItem>(m_group);
                CloseGroup();
                if (runEnds)
                    return CloseRun(row);
            }
            if (!m_inGroup) {
                m_inGroup = true;
                m_group = key;
                m_price = PriceOf(m_pages.m_prices, std::get<kItem>(key));
            }
            row = m_pages.Row(m_rs, m_price, &m_quantity);
            m_rs.MoveNext();
            return true;
        }
        if (m_inGroup) {
            CloseGroup();
            return CloseRun(row);
        }
        if (m_closed)
            return false;
        m_closed = true;
        row = GrandTotal(m_total);
        return true;
    }

private:
    using Key = std::tuple<int, int, int>;
    enum : int { kVenueKind, kType, kItem }; // in a Key
    void Open()
    {
        // The prices of the moment the moves are read in, read first: nothing
        // else runs on the connection until the last move is read.
        m_pages.m_prices = PurchasePrices(*m_pages.m_db);
        reports::OpenForwardOrFail(m_rs,
                                   QStringLiteral("SELECT %1 FROM tbl_kc_bdb%2 order by coalesce(nxtlbIndex,0), "
                                                  "coalesce(nxfIndex,0), coalesce(nxfxmIndex,0), dtsj, nkcbdIndex")
                                       .arg(MoveColumns(), m_pages.m_where),
                                   m_pages.m_params, CADORecordset::ForwardRead::Alone);
    }
    // A missing venue kind, type or item reads as 0, as the server orders it.
    Key ReadKey()
    {
        return std::make_tuple(m_rs.FieldInt(kMoveVenueKind), m_rs.FieldInt(kMoveType), m_rs.FieldInt(kMoveItem));
    }
    // A group is valued as the pages value it: its item's price times its
    // net quantity.
    void CloseGroup()
    {
        m_runValue += m_price * std::exchange(m_quantity, 0.0);
        m_inGroup = false;
    }
    bool CloseRun(ReportRow& row)
    {
        m_total += m_runValue;
        row = RunSubtotal(std::exchange(m_runValue, 0.0));
        return true;
    }

    StockMovementPages m_pages;
    CADORecordset m_rs;
    bool m_inGroup = false;
    Key m_group;
    double m_price = 0.0;    // of the group's item
    double m_quantity = 0.0; // of the group read
    double m_runValue = 0.0; // of the run's groups closed
    double m_total = 0.0;    // of the runs closed
    bool m_closed = false;
};

std::unique_ptr<reports::ReportRowStream> StockMovementPages::ReadThrough() const
{
    if (!AtStart())
        return GroupedRowPages::ReadThrough();
    return std::make_unique<MoveStream>(*this);
}

ReportRows StockMovementPages::Closing()
{
    return {GrandTotal(m_total)};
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
