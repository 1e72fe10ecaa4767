#pragma once
// The aggregations behind the commission, returns, revenue and analysis
// pages, without widgets: sales commissions of the bill lines, returned
// lines, the bill headers of a period with their payment split, the bill
// detail, the revenue summed per business day, month or year, and the
// analysis sums. Values reach SQL bound; periods include both ends unless
// said otherwise.

#include <reports/ReportRows.h>

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QVariantList>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class CADODatabase;
class CADORecordset;
class CGlobal;

namespace reports {

// 销售提成: every line of the period with a commission (fxstcje above 0), of
// venue kind `venueKind` (0 all) and of salesperson code `salesperson`
// (none: all), by time; then "总计" with the sum of commission × quantity.
ReportRows SalesCommission(CADODatabase& db, const QDateTime& begin, const QDateTime& end, int venueKind,
                           const std::optional<QString>& salesperson);

// 销售员汇总: one row per salesperson of tbl_base_xsry (key order) with the
// commission of its code in the period; lines whose code names no
// salesperson (none included) are left out; then "总计".
ReportRows SalespersonSummary(CADODatabase& db, const QDateTime& begin, const QDateTime& end, int venueKind);

// 退货列表: the returned lines of the period by venue kind, item and time;
// then "汇总" with the sum of price × quantity.
ReportRows ReturnedItems(CADODatabase& db, const QDateTime& begin, const QDateTime& end);

// The bill states (nzdzt) and their texts.
QString BillStateText(int state);

// 营业收入: the bills of the period (their open time for state -1 all or 0
// open, their settle time for the other states), of venue kind
// `venueKind` (0 all) and state `state` (-1 all), by open time and then
// number, whichever time the period applies to (a settled bill without an
// open time first); nineteen columns, then "汇总". Bill rows carry no key;
// column 0 is the bill number.
ReportRows RevenueBills(CADODatabase& db, const QDateTime& begin, const QDateTime& end, int venueKind, int state);

// The same rows a page of `pageRows` bills at a time, each page read on
// from the last bill shown through the index of the open time; the 汇总
// row sums the bills given. On the settle time the bills whose open time
// lies outside the period (none, before it or after it) are found first,
// in one read of the period by the settle time's index, and read by their
// numbers; the pages walk only the open times of the period, so a page
// reads what it shows however long ago a bill of the period opened.
class RevenueBillPages : public ReportRowPages {
public:
    RevenueBillPages(CADODatabase& db, const QDateTime& begin, const QDateTime& end, int venueKind, int state,
                     int pageRows = 200);
    ReportRows Next() override;
    bool AtEnd() const override { return m_atEnd; }
    ReportRows Closing() override;
    std::unique_ptr<ReportRowPages> Clone() const override;
    void UseDatabase(CADODatabase& db) override { m_db = &db; }
    // Every bill from where these pages are, then the 汇总 row summed from
    // the bills read: on pages not read yet each run of bills through one
    // forward-only statement read a batch at a time, on pages read on
    // screen the rest a page at a time.
    std::unique_ptr<ReportRowStream> ReadThrough() const override;

    // The columns of a bill this list reads, in the order it reads them.
    static const QString& Columns();
    // The list row of the bill at `rs` (read through Columns()), with its
    // numbers joined by ";"; its amounts added to `sums` when given, the
    // 汇总 row's ten as ReadTotals sums them. `bill`: the row's bill cell
    // when the caller has read it already.
    static ReportRow Row(CADORecordset& rs, const QString& numbers, const QMap<int, QString>& venueNames,
                         double* sums = nullptr, const QString* bill = nullptr);

protected:
    void SetPageRows(int rows) override { m_pageRows = rows; }

private:
    class BillStream;
    // The bills are read in runs, in the list's order: on the settle time
    // those without an open time (by number), those opened before the
    // period, then those opened in it, then those opened after it (each by
    // open time and number). The runs outside the period are read by their
    // numbers, found with the totals.
    enum class Run { Unopened, Before, Inside, After, Done };

    // Reads the sums of the 汇总 row once; on the settle time, in the same
    // statement, also the numbers of the bills opened outside the period,
    // and where the runs begin.
    void ReadTotals();
    // The bill numbers of the current run when it is read by them, else null.
    const QStringList* RunBills() const;
    // The statement of the bills of the period opened in it from the first
    // after the last one read, in order; `limit` adds a bound value. With
    // `numbers` each bill comes once for each of its numbers (once, with
    // none, when it has none), the number last (ReadBillsWithNumbers).
    QString RunStatement(QVariantList& params, bool limit, bool numbers = false) const;
    // A bill of a run read whole: its list row, with what it adds to each
    // of the 汇总 row's sums.
    struct HeldBill {
        ReportRow row;
        double sums[10] = {};
    };
    // On the settle time, for the screen's pages: the bills opened outside
    // the period, without the sums, and where the runs begin.
    void ReadBillsOutside();
    // On the settle time, for a read through: the bills opened outside the
    // period (none, before it or after it), found from the index of the
    // settle time, the open time and the number (or the open time's, where
    // fewer bills opened before the period than in it), then read with
    // their numbers; each into `held` (Run::Unopened, Before, After at 0, 1,
    // 2), in the list's order; and where the runs begin.
    void ReadBillsOutsideWhole(std::vector<HeldBill> (&held)[3]);
    // The bill at `rs` (number, open time) added to the run of bills
    // outside the period it belongs to.
    void AddBillOutside(CADORecordset& rs);
    // Up to `limit` bills of `rs` from its current row, their numbers still
    // to come; remembers the last one read; adds their amounts to `sums`
    // when given.
    ReportRows ReadBills(CADORecordset& rs, int limit, double* sums = nullptr);
    // The same from a statement read with `numbers` (the number last),
    // each bill with its numbers joined by ";", its statement read on
    // rather than the last bill remembered; adds each bill's amounts to
    // `sums` when given.
    ReportRows ReadBillsWithNumbers(CADORecordset& rs, int limit, double* sums = nullptr);
    // The same appended to `rows`, whose room is used again.
    void ReadBillsWithNumbers(CADORecordset& rs, int limit, ReportRows& rows, double* sums = nullptr);
    // The next bills, at most `limit`, of a run read by numbers; moves on
    // to the next run after its last.
    ReportRows ReadNumberedBills(int limit, double* sums = nullptr);
    // Fills in the numbers (column 3) of the bills of `rows`, in one statement.
    void FillNumbers(ReportRows& rows) const;
    // Moves on to the next run with bills.
    void NextRun();

    CADODatabase* m_db;
    int m_pageRows;
    bool m_bySettleTime; // the period applies to dtjzsj, else to dtkdsj
    QDateTime m_begin;
    QDateTime m_end;
    QString m_filter; // venue kind and state
    QVariantList m_filterParams;
    QMap<int, QString> m_venueNames;
    bool m_totalsRead = false;
    bool m_paged = false;       // Next has been called
    bool m_outsideRead = false; // the bills opened outside the period are known
    double m_sums[10] = {};     // of the 汇总 row
    QStringList m_unopenedBills; // on the settle time: bills without an open time,
    QStringList m_billsBefore;   // those opened before the period,
    QStringList m_billsAfter;    // and after it, in the list's order
    qsizetype m_nextBill = 0;    // of the current run read by numbers
    Run m_run = Run::Inside;
    bool m_started = false; // a bill of the current run has been read
    bool m_atEnd = false;
    QString m_lastTime; // dtkdsj as stored (a fraction of a second included), and bound as that text
    QString m_lastBill; // as stored
};

// 账单明细: the lines of one bill by number and time.
ReportRows BillDetail(CADODatabase& db, const QString& billNumber);

enum class DeleteBillOutcome { Deleted, NotFound, Failed };
// Deletes a bill with its lines, returned lines and usage rows in one
// transaction and logs its number ("删除账单%s"); nothing is deleted or
// logged when any step fails. Payment records carry no bill number and
// stay.
DeleteBillOutcome DeleteBill(CGlobal& global, const QString& billNumber);

enum class PeriodKind { Day = 0, Month = 1, Year = 2 };

// The windows of a revenue summary: from the day, month or year of `begin`
// to the one of `end`, each starting at the business-day start; the key
// text of each ("%04d%02d%02d", "%04d%02d", "%04d").
struct RevenueWindow {
    QString key;
    QDateTime start;
    QDateTime end; // excluded: a bill settled at the boundary counts once
};
std::vector<RevenueWindow> RevenueWindows(PeriodKind kind, const QDate& begin, const QDate& end,
                                          const QTime& shiftStart);

// The nine sums of one window: 付款金额, 销售折让, 现金, 代金券, 会员卡, 银行卡,
// 预授权 (open bills), 预授完成 (the others), 结账金额.
struct RevenueSums {
    double values[9] = {};
};

// Told after each window; returning false stops the summary early.
using RevenueProgress = std::function<bool(int done, int total)>;

// 营业收入汇总: one row per window (every window, also without bills) with
// the sums of the bills settled in it, of venue kind `venueKind` (0 all)
// and state `state` (-1 all); then "汇总". The windows are those
// RevenueWindows makes: contiguous, each starting at the shift start. The
// bills are read in one grouped statement; `progress` is told as the rows
// are made. Stopped early: the rows so far.
ReportRows RevenueSummary(CADODatabase& db, const std::vector<RevenueWindow>& windows, int venueKind, int state,
                          const RevenueProgress& progress = {});

// A half-open period [start, end).
struct TimeSpan {
    QDateTime start;
    QDateTime end;
};

// Revenue (ffkje) of the bills settled in each period, per venue kind, key
// 0 holding all kinds; one statement for every period and kind. Result p
// belongs to periods[p]; a kind without bills is absent.
std::vector<std::map<int, double>> SettledRevenueByKind(CADODatabase& db, const std::vector<TimeSpan>& periods);

// Quantity and sales amount (price × quantity, no discount) of the lines of
// each named item recorded in each period; one statement for every period
// and item. Result p belongs to periods[p]; an item without lines is absent.
struct ItemSales {
    double quantity = 0.0;
    double amount = 0.0;
};
std::vector<std::map<QString, ItemSales>> ItemSalesByPeriod(CADODatabase& db, const std::vector<TimeSpan>& periods,
                                                            const QStringList& names);

} // namespace reports
