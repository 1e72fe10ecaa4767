#pragma once
// The front desk's queries and reports over bills and payments, without
// widgets: each gives the texts of its list rows as the dialogs show them
// (amounts "%.02f", times "%Y-%m-%d %H:%M:%S"), totals summed in whole
// cents. Lists the suite fills "in the order returned" are ordered by the
// table's key, so both engines show the same order.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <Tablor/ADORecordset.h>

#include <array>
#include <functional>
#include <vector>

class CADODatabase;

namespace varnik {
class ResultRows;
}

namespace bills {

// The default period of the query dialogs: the business day of the
// workstation clock `now` for the shift start "HH:MM:SS", both ends shown.
struct QueryPeriod {
    QDateTime start;
    QDateTime end;
};
QueryPeriod CurrentBusinessDay(const QDateTime& now, const QString& shiftStart);

// The name of a BillState in the settled-bill list: 1 "结账", 2 "挂账",
// 3 "免单", 4 "退单"; in the bill query also 0 "开单"; any other value empty.
QString BillStateName(int state, bool withOpen);

// "反打单": bills of the venue kind closed in [start, end] (nzdzt > 0), by
// close time; twelve texts per row. With a `limit`, only that many rows from
// row `offset` on (a page of the list).
std::vector<QStringList> SettledBills(CADODatabase& db, const QDateTime& start, const QDateTime& end, int venueKind,
                                      int offset = 0, int limit = 0);
// The same list as one result, read through `db` inside its read snapshot:
// the first `pageRows` rows with the list's own statement, FirstPageRead,
// then the rest in one forward-only read after the last of them. A
// statement that fails throws CAdoError.
void ReadSettledBills(CADODatabase& db, const QDateTime& start, const QDateTime& end, int venueKind, int pageRows,
                      varnik::ResultRows& rows);

// "挂账账单": bills on account closed in [start, end] whose number begins with
// `prefix` (as typed; empty: every bill), by open time: 账单, 结账时间, 金额,
// 开单人, 开单时间.
std::vector<QStringList> OnAccountBills(CADODatabase& db, const QDateTime& start, const QDateTime& end, int venueKind,
                                        const QString& prefix);

// "收银查询": payment records of [start, end], of one cashier's login when
// given, then the "汇总" row; nine texts per row.
std::vector<QStringList> CashierPayments(CADODatabase& db, const QDateTime& start, const QDateTime& end,
                                         int venueKind, const QString& cashier);

// "报表打印": the operator's takings of [start, end]. A failed read throws
// CAdoError: no totals.
struct OperatorTakings {
    double received = 0.0;   // ffkje
    double cash = 0.0;       // fxj
    double voucher = 0.0;    // fdjq
    double memberCard = 0.0; // fhyk
    double bankCard = 0.0;   // fyhk
};
OperatorTakings Takings(CADODatabase& db, const QDateTime& start, const QDateTime& end, const QString& login,
                        int venueKind);

// The takings receipt "营业报表" (lines after the printer's head).
QStringList TakingsReceiptLines(const OperatorTakings& totals, const QDateTime& start, const QDateTime& end,
                                const QString& login, const QString& printTime);

// "客人查询" (mode 0: open stays) and "客史查询" (mode 1: every stay): usage rows
// whose guest name, identity number and number begin with the texts given
// (empty texts match all); seven texts per row. With a `limit`, only that
// many rows from row `offset` on (a page of the list).
std::vector<QStringList> GuestStays(CADODatabase& db, int venueKind, int mode, const QString& name,
                                    const QString& idNumber, const QString& room, int offset = 0, int limit = 0);
// The same list as one result, read through `db` inside its read
// snapshot: the first `pageRows` rows with the list's own statement,
// FirstPageRead, then the rest in pages after the last stay read, in the
// stays' order (their key). Each row carries its stay's key. A statement
// that fails throws CAdoError.
void ReadGuestStays(CADODatabase& db, int venueKind, int mode, const QString& name, const QString& idNumber,
                    const QString& room, int pageRows, varnik::ResultRows& rows);

// "账单查询": bills of the venue kind closed in [start, end], then "汇总";
// fourteen texts per row. With a `limit`, only that many bills from row
// `offset` on and no "汇总" (a page of the list). The bills come in number
// order, the numbers compared by their characters on every engine.
std::vector<QStringList> BillQuery(CADODatabase& db, const QDateTime& start, const QDateTime& end, int venueKind,
                                   int offset = 0, int limit = 0);

// The bill query's first page: up to `limit` bills of the venue kind
// settled in [start, end] in number order, as BillQuery gives them, without
// "汇总"; it costs the same at any age of the venue. Throws CAdoError when
// the page cannot be read (the data layer has shown why, or in a read
// snapshot thrown it).
std::vector<QStringList> BillQueryFirstPage(CADODatabase& db, const QDateTime& start, const QDateTime& end,
                                            int venueKind, int limit);

// The rest of the bill query after the bill numbered `lastBill` (the last
// one given, which is not given again), in the same order, read forward
// only in one statement; `take` gets each row as it is read. Gives the
// number of rows read. Throws CAdoError when the read fails, at its start or
// midway (the rows taken until then stay taken). Inside a read snapshot it
// reads that snapshot's moment, as the first page read in it does.
qint64 BillQueryRest(CADODatabase& db, const QDateTime& start, const QDateTime& end, int venueKind,
                     const QString& lastBill, const std::function<void(QStringList&&)>& take,
                     CADORecordset::ForwardRead read = CADORecordset::ForwardRead::AmongOthers);

// The bill query a page at a time: each page the bills after the last
// number given, in number order, and "汇总" summed from the bills given, so
// the list adds up whatever other desks settle while it is scrolled.
class BillQueryPages {
public:
    static constexpr size_t kSums = 8;
    BillQueryPages(const QDateTime& start, const QDateTime& end, int venueKind);
    // Up to `limit` bills after the last one given (the first page through
    // BillQueryFirstPage). Throws CAdoError when the page cannot be read
    // (the data layer has shown why); nothing moves.
    std::vector<QStringList> Next(CADODatabase& db, int limit);
    // Every bill after the last one given, through BillQueryRest, each to
    // `take` and into "汇总". Throws as BillQueryRest; the bills taken
    // before a failure stay given and summed.
    qint64 Rest(CADODatabase& db, const std::function<void(QStringList&&)>& take,
                CADORecordset::ForwardRead read = CADORecordset::ForwardRead::AmongOthers);
    // The "汇总" row of the bills given.
    QStringList Total() const;

private:
    QDateTime m_start;
    QDateTime m_end;
    int m_venueKind;
    bool m_started = false;
    QString m_lastBill;
    std::array<qint64, kSums> m_cents{}; // of the bills given
};

// The "汇总" row of the bill query, summed by the database over the period.
QStringList BillQueryTotal(CADODatabase& db, const QDateTime& start, const QDateTime& end, int venueKind);

// "日报表": one row per room and bill with lines in [start, end), the totals
// row and the occupancy section; fourteen texts per row.
std::vector<QStringList> DailyReport(CADODatabase& db, int venueKind, const QDateTime& start, const QDateTime& end,
                                     int graceMinutes);

// The default period of the daily report: the business day before the
// current one at server time `now`.
QueryPeriod PreviousBusinessDay(const QDateTime& now, const QString& shiftStart);

// Writes `rows` under a title and headings to a new spreadsheet: `title` in
// `titleCell`, headings in row 4 from A, row i in row i + 5; the columns in
// `textColumns` get a leading "'" so they stay text.
void ExportRows(const QString& titleCell, const QString& title, const QStringList& headings,
                const std::vector<QStringList>& rows, const std::vector<int>& textColumns,
                const std::vector<std::pair<QString, QString>>& extraCells = {});
// The same for rows given one at a time by `next` (false: none left), each
// written as it comes, in row order, so that a list of any length is never
// held whole. What `next` throws passes on: run as a long task's work, the
// task cancelled first, it leaves no file.
void ExportRows(const QString& titleCell, const QString& title, const QStringList& headings,
                const std::function<bool(QStringList& row)>& next, const std::vector<int>& textColumns);

} // namespace bills
