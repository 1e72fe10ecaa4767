#pragma once
// The aggregations behind the stock report pages, without widgets. Each
// reads the stock move rows (tbl_kc_bdb) of a period, both ends included,
// or the items' stock counts, through bound values, and gives the page's
// list rows. Move rows are summed by class (nczlxi) with their signed
// quantities, so returns lower the sums of the class they reverse. Items
// come in key order on every engine; within an item, rows in key order
// (the last row read is the latest).

#include <reports/ReportRows.h>

#include <QDateTime>
#include <QMap>
#include <QVariantList>

#include <map>
#include <vector>

class CADODatabase;
class CADORecordset;

namespace stock {

// Venue kind 0 and consumption type -1 are no filter.
struct StockFilter {
    int venueKind = 0;
    int consumptionType = -1;
};

// A stock quantity: whole numbers when `wholeQuantities` (KCXSW 0), else
// two decimals.
QString Quantity(double value, bool wholeQuantities);

// 库存报表: the moves of class `moveClass` by venue kind, type, item and
// time, each valued at the item's present settlement price, a "单项小计"
// after every run of one item and "合计" last (also when nothing matched).
// Eight columns; move rows carry nkcbdIndex.
reports::ReportRows StockMovements(CADODatabase& db, const QDateTime& begin, const QDateTime& end,
                                   const StockFilter& filter, int moveClass, bool wholeQuantities);

// The same rows a page of `pageRows` moves at a time: the groups are found
// in one grouped statement, the subtotals and the total summed from the
// moves the pages gave.
class StockMovementPages : public reports::GroupedRowPages {
public:
    StockMovementPages(CADODatabase& db, const QDateTime& begin, const QDateTime& end, const StockFilter& filter,
                       int moveClass, bool wholeQuantities, int pageRows = 200);
    reports::ReportRows Closing() override;
    std::unique_ptr<reports::ReportRowPages> Clone() const override;
    void UseDatabase(CADODatabase& db) override { m_db = &db; }
    // Every move of the period through one forward-only statement in the
    // list's order, each run's subtotal after its last move, then "合计",
    // the groups and their values those of the moves read at the prices
    // read with them (of the moment of the read, not of the pages); once
    // pages have been read, the rest goes on a page at a time.
    std::unique_ptr<reports::ReportRowStream> ReadThrough() const override;

protected:
    size_t GroupCount() const override { return m_groups.size(); }
    reports::ReportRows ReadGroup(size_t group, bool fromStart, int limit) override;
    reports::ReportRows CloseGroup(size_t group) override;

private:
    class MoveStream;
    // The moves of one venue kind, type and item.
    struct Group {
        int venueKind = 0;
        int type = 0;
        int item = 0;
        bool endsRun = true; // the next group is of another item
        qint64 moves = 0;
        double quantity = 0.0; // net, of the moves given
    };
    // The list row of the move at `rs`; its quantity added to `quantities` when given.
    reports::ReportRow Row(CADORecordset& rs, double price, double* quantities = nullptr);
    // Reads the whole groups from `first` on that fit in `limit` rows
    // together, in one statement, into m_read; false when there are not two.
    bool ReadWholeGroups(size_t first, int limit);

    CADODatabase* m_db;
    bool m_wholeQuantities;
    QString m_where;
    QVariantList m_params;
    QMap<int, QString> m_venueNames;
    std::map<int, double> m_prices;
    std::vector<Group> m_groups;
    double m_runValue = 0.0; // of the current run's groups closed
    double m_total = 0.0;    // of the runs closed
    QString m_lastTime; // as stored (a fraction of a second included), and bound as that text
    qint64 m_lastKey = 0;
    struct ReadAhead {
        reports::ReportRows rows;
        double quantity = 0.0; // net, of `rows`
        QString lastTime;
        qint64 lastKey = 0;
    };
    std::map<size_t, ReadAhead> m_read; // whole groups read ahead
};

// 库存汇总: one row per item with moves in the period (the filter's type
// -1 or 0 is no filter), highest item key first: name (of its latest move),
// empty, stock in, stock out, recipe consumption, empty. No total row.
reports::ReportRows StockSummary(CADODatabase& db, const QDateTime& begin, const QDateTime& end,
                                 const StockFilter& filter);

// 入库汇总: one row per item with class 0 moves: name, net quantity, the
// latest purchase price, the value at the rows' own prices, the present
// settlement price, the value at that price; then "汇总".
reports::ReportRows StockInSummary(CADODatabase& db, const QDateTime& begin, const QDateTime& end,
                                   const StockFilter& filter);

// 出库汇总: one row per item with class 1 or 2 moves passing the filter:
// name, present settlement price, net issue, its value, recipe
// consumption, its value; then "汇总". Once an item passes, all its class 1
// and 2 moves of the period count.
reports::ReportRows StockOutSummary(CADODatabase& db, const QDateTime& begin, const QDateTime& end,
                                    const StockFilter& filter);

// 当前库存汇总: every item (of the filter) by venue kind, type and key:
// name, stock, settlement price, their product; then "汇总" with the total
// value.
reports::ReportRows CurrentStock(CADODatabase& db, const StockFilter& filter);

} // namespace stock
