#pragma once
// The aggregations behind the sales report pages, without widgets: each
// reads the bill lines (tbl_jz_bkxfb), payment records (tbl_jz_skjl) or
// returned lines of a period through bound values and gives the page's
// list rows, detail rows first, subtotal and total rows where the page has
// them. Periods include both ends unless said otherwise. Rows come in one
// order on every engine: texts are ordered by their characters, ties by
// the record key.
//
// Line kinds (nzs): 0 bought, 1 gift, 3 free; other kinds count only where
// a report says so.

#include <reports/ReportRows.h>

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QVariantList>

#include <vector>

class CADODatabase;

namespace reports {

// The filters of the goods pages: venue kind 0 all, consumption type -1 all
// (0 is the time and room charges, which belong to no type).
struct GoodsFilter {
    int venueKind = 0;
    int consumptionType = -1;
};

// 部门汇总: one row per item name of the period (of department `department`,
// empty for all): name, price (of the item's latest line), quantity, amount
// and its split into paid, discount, gift and free; then "汇总".
ReportRows DepartmentSummary(CADODatabase& db, const QDateTime& begin, const QDateTime& end,
                             const QString& department);

// 企业部门汇总: one row per department of tbl_js_bmb (in key order) with the
// amount, paid, discount, gift and free of its lines; then "汇总".
ReportRows CompanyDepartmentSummary(CADODatabase& db, const QDateTime& begin, const QDateTime& end);

// 技师提成: every technician line of [begin, end) whose technician number
// begins with `numberPrefix` (in any case), by number, 点钟 flag and item, with the
// commission at the technician's present rate; then "合计".
ReportRows TechnicianCommission(CADODatabase& db, const QDateTime& begin, const QDateTime& end,
                                const QString& numberPrefix);

// 商品消耗汇总: one row per item name: name, quantity, price, amount, paid,
// discount, gift, free; then "汇总".
ReportRows GoodsSummary(CADODatabase& db, const QDateTime& begin, const QDateTime& end, const GoodsFilter& filter);

// 商品消耗: the bought, then the gift, then the free lines, each ordered by
// venue kind and item, a "单项汇总" after every run of one item and "汇总"
// at the end; thirteen columns.
ReportRows GoodsDetail(CADODatabase& db, const QDateTime& begin, const QDateTime& end, const GoodsFilter& filter);

// 收银查询: the payment records of the period (of login `login`, empty for
// all; of venue kind `venueKind`, 0 for all) by venue kind and cashier, a
// "单项汇总" after every run of one cashier (records without a cashier form
// a run of their own) and "合计"; record rows carry nskjlsy.
ReportRows CashierRecords(CADODatabase& db, const QDateTime& begin, const QDateTime& end, const QString& login,
                          int venueKind);

// The same rows a page of `pageRows` records at a time: the runs are found
// in one grouped statement, each run's 单项汇总 and the 合计 summed from
// the records the pages gave.
class CashierRecordPages : public GroupedRowPages {
public:
    CashierRecordPages(CADODatabase& db, const QDateTime& begin, const QDateTime& end, const QString& login,
                       int venueKind, int pageRows = 200);
    ReportRows Closing() override;
    std::unique_ptr<ReportRowPages> Clone() const override;
    void UseDatabase(CADODatabase& db) override { m_db = &db; }
    // Every record of the period through one forward-only statement in
    // the list's order, each run's 单项汇总 after its last record, then
    // 合计, the runs and their sums those of the records read (of the
    // moment of the read, not of the pages); once pages have been read,
    // the rest goes on a page at a time.
    std::unique_ptr<ReportRowStream> ReadThrough() const override;

protected:
    size_t GroupCount() const override { return m_runs.size(); }
    ReportRows ReadGroup(size_t group, bool fromStart, int limit) override;
    ReportRows CloseGroup(size_t group) override;

private:
    class RecordStream;
    // The list row of the record at `rs`; its amounts added to `sums` when given.
    // `login`: the row's login cell when the caller has read it already.
    ReportRow Row(CADORecordset& rs, double* sums = nullptr, const QString* login = nullptr);
    struct Run {
        int venueKind = 0;
        QString login;
        double sums[7] = {}; // of the records given
    };
    CADODatabase* m_db;
    QString m_where;
    QVariantList m_params;
    QMap<int, QString> m_venueNames;
    std::vector<Run> m_runs;
    qint64 m_lastKey = 0;
};

// 部门结算: the bought, gift and free lines (of `department`, empty for all)
// by department, venue kind, item and time, a "单项汇总" after every run of
// one item and "汇总"; eleven columns.
ReportRows DepartmentSettlement(CADODatabase& db, const QDateTime& begin, const QDateTime& end,
                                const QString& department);

// The names of the venue kinds (tbl_dic_xtlb).
QMap<int, QString> VenueKindNames(CADODatabase& db);

} // namespace reports
