/*
 * Turns front desk tables into rows of display text for lists, receipts and Excel sheets, adding
 * up money in whole cents. The functions that return a whole list give an empty or shorter one
 * when a statement is refused, while the paged readers throw, so a failed page is not taken for
 * the end. Paged readers go on from the key of the last row read instead of counting an offset, so
 * each statement must sort by the key it compares. BillQueryPages holds that key and the running
 * sums between calls: Next and Rest move both forward, and Total shows the bills given so far.
 */
#include "FrontDeskQueries.h"

#include <bills/BillReceipts.h>

#include <common/Codes.h>
#include <common/KeyLookups.h>
#include <common/NameLookups.h>
#include <common/Numbering.h>
#include <rooms/RoomReports.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/AdoError.h>
#include <Tablor/LikePattern.h>
#include <Tablor/ADORecordset.h>

#include <Varnik/QueryResult.h>

#include <platform/DateTime.h>
#include <platform/ExcelExport.h>
#include <platform/Money.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>

namespace bills {

namespace {

QString Money(double value)
{
    return money::Format(value);
}

QString Time(const QDateTime& moment)
{
    return platform::FormatDateTime(moment);
}

// Sums in whole cents, one per column.
template <size_t N>
struct Totals {
    // The braces start every column at zero, so a list without rows totals to 0 and not to
    // garbage.
    std::array<qint64, N> cents{};
    // Each value becomes cents before it is added, so binary fractions cannot pile up: 0.10 and
    // 0.20 are added as 10 and 20 and give exactly 30.
    void Add(size_t column, double value) { cents[column] += money::ToCents(value); }
    QString Text(size_t column) const { return Money(money::FromCents(cents[column])); }
};

// The rows a list's read takes at a time behind its first page, where it
// reads on by the list's key: a page is quick to finish when the result is
// let go.
constexpr int kRestPageRows = 2000;

// The clause that keeps one page of a statement's rows; nothing without a limit.
QString Page(QVariantList& params, int offset, int limit)
{
    // A limit of 0 or less means the whole list, and then nothing is bound either, so the number
    // of parameters still matches the placeholders.
    if (limit <= 0)
        return QString();
    // The values are appended to the end of the list, so this clause has to be the last part of
    // the statement that carries a placeholder. A negative offset counts as 0.
    params << limit << std::max(0, offset);
    return QStringLiteral(" limit ? offset ?");
}

} // namespace

QueryPeriod CurrentBusinessDay(const QDateTime& now, const QString& shiftStart)
{
    const lobbix::Period day = lobbix::BusinessDayAt(now, shiftStart);
    return {day.start, day.end};
}

// Moves both ends of the current business day back one calendar day and keeps their clock times: 2
// May 08:00 to 3 May 08:00 becomes 1 May 08:00 to 2 May 08:00.
QueryPeriod PreviousBusinessDay(const QDateTime& now, const QString& shiftStart)
{
    const lobbix::Period day = lobbix::BusinessDayAt(now, shiftStart);
    return {day.start.addDays(-1), day.end.addDays(-1)};
}

// Gives the display name of a stored state number. A number outside the listed states falls
// through the switch and gives an empty text instead of an error.
QString BillStateName(int state, bool withOpen)
{
    using lobbix::BillState;
    switch (static_cast<BillState>(state)) {
    // Lists that hold closed bills only pass false, and an open bill would then show a blank
    // state.
    case BillState::Open: return withOpen ? QStringLiteral("开单") : QString();
    case BillState::Settled: return QStringLiteral("结账");
    case BillState::OnAccount: return QStringLiteral("挂账");
    case BillState::Free: return QStringLiteral("免单");
    case BillState::Void: return QStringLiteral("退单");
    }
    return QString();
}

namespace {

// Takes three parameters in this order: start, end, venue kind. ReadSettledBills appends a further
// condition to it, so the order clause is kept apart and added last.
const QString kSettledBillsSelect =
    QStringLiteral("SELECT * FROM tbl_jz_kdjl where dtjzsj>=? and dtjzsj<=? and nzdzt>0 and nxtlbIndex=?");
// With the venue kind fixed by the condition, the order is in effect close time, then bill number.
// ReadSettledBills continues by exactly this pair; changing the order here means changing its
// condition too.
const QString kSettledBillsOrder = QStringLiteral(" order by nxtlbIndex,dtjzsj,strkdh");

// Builds one display row from the current record; the order of the cells is the list's column
// order. SettledBills and ReadSettledBills share it, so a bill looks the same whichever of them
// read it.
QStringList SettledBillRow(CADORecordset& rs)
{
    return {rs.FieldString(QStringLiteral("strkdh")), Time(rs.FieldODT(QStringLiteral("dtjzsj"))),
            Money(rs.FieldFloat(QStringLiteral("fjzje"))), Money(rs.FieldFloat(QStringLiteral("fzk"))),
            Money(rs.FieldFloat(QStringLiteral("ffkje"))), Money(rs.FieldFloat(QStringLiteral("fxszr"))),
            Money(rs.FieldFloat(QStringLiteral("fxj"))), Money(rs.FieldFloat(QStringLiteral("fdjq"))),
            Money(rs.FieldFloat(QStringLiteral("fhyk"))), Money(rs.FieldFloat(QStringLiteral("fyhk"))),
            rs.FieldString(QStringLiteral("strdlzh")), BillStateName(rs.FieldInt(QStringLiteral("nzdzt")), false)};
}

// The place of column `name` in the rows of `rs` (names compared in any case).
int ColumnIndex(CADORecordset& rs, const QString& name)
{
    // Walks the columns once per call, so callers look a place up before their loop and then read
    // each row by number.
    for (int column = 0; column < rs.FieldCount(); ++column)
        if (rs.FieldName(column).compare(name, Qt::CaseInsensitive) == 0)
            return column;
    // A missing column ends the read here, before a wrong place could be used as the key the list
    // continues from.
    throw CAdoError(QStringLiteral("查询结果没有列 %1。").arg(name));
}

// Opens `rs` on a statement of a list's result, forward only for the rest
// behind its first page. Inside the read's snapshot a failure throws; a
// refusal that did not is no end of the rows either.
void OpenForResult(CADORecordset& rs, const QString& sql, const QVariantList& params, bool rest)
{
    // The first page is opened as an ordinary recordset; only the unbounded rest is read forward
    // only, where rows are passed once and never revisited.
    const bool opened = rest ? rs.OpenForwardOnly(sql, params, CADORecordset::ForwardRead::Alone) != 0
                             : rs.Open(sql, params) != 0;
    if (!opened)
        throw CAdoError(QStringLiteral("查询语句执行失败。"));
}

} // namespace

// Returns one page, or the whole period with a limit of 0. A refused statement gives an empty
// list, which the caller cannot tell from a period without bills.
std::vector<QStringList> SettledBills(CADODatabase& db, const QDateTime& start, const QDateTime& end, int venueKind,
                                      int offset, int limit)
{
    std::vector<QStringList> rows;
    CADORecordset rs(&db);
    QVariantList params{start, end, venueKind};
    if (!rs.Open(kSettledBillsSelect + kSettledBillsOrder + Page(params, offset, limit), params))
        return rows;
    for (; !rs.IsEOF(); rs.MoveNext())
        rows.push_back(SettledBillRow(rs));
    return rows;
}

// Reads the same list as SettledBills in two steps, handing each row to `rows`: a first page of
// `pageRows` bills, then everything after it in one forward read. A statement that fails throws
// instead of ending the list early.
void ReadSettledBills(CADODatabase& db, const QDateTime& start, const QDateTime& end, int venueKind, int pageRows,
                      varnik::ResultRows& rows)
{
    // The last bill shown by its close time and number exactly as stored
    // (a close time may carry a fraction of a second), so the rest starts
    // right after it.
    QVariant lastClosed;
    QVariant lastBill;
    int read = 0;
    {
        // The block closes the first page's recordset before the page is reported and before the
        // second statement opens.
        CADORecordset rs(&db);
        QVariantList params{start, end, venueKind};
        // OpenForResult takes the list by reference, so it sees the limit and offset that Page
        // appends while the arguments are being built.
        OpenForResult(rs, kSettledBillsSelect + kSettledBillsOrder + Page(params, 0, pageRows), params, false);
        const int closed = ColumnIndex(rs, QStringLiteral("dtjzsj"));
        const int bill = ColumnIndex(rs, QStringLiteral("strkdh"));
        for (; !rs.IsEOF(); rs.MoveNext(), ++read) {
            rows.Add({SettledBillRow(rs), 0});
            // Kept as the raw field value, not the formatted text of the row: a close time that
            // lost its fraction would make the next statement repeat or skip bills.
            lastClosed = rs.FieldValue(closed);
            lastBill = rs.FieldValue(bill);
        }
    }
    // Reported even when the page is empty, so the receiver learns that the first page is finished
    // in every case that does not throw.
    rows.FirstPageRead();
    // A short page means the period is exhausted. A page that is exactly full may also be the
    // last; the second statement then simply finds nothing.
    if (read < pageRows)
        return;
    // The bills after the last one shown in the list's order (close time,
    // then number, the key), from its close time on.
    CADORecordset rest(&db);
    // Together with the start bound set to the last close time, the extra condition means "after
    // the last bill shown". If that was bill 105 closed at 10:00, bill 106 at 10:00 passes by its
    // number and bill 104 at 10:01 by its time, while 104 at 10:00 is left out as already shown.
    // The last close time is therefore bound twice.
    OpenForResult(rest, kSettledBillsSelect + QStringLiteral(" and (dtjzsj>? or strkdh>?)") + kSettledBillsOrder,
                  {lastClosed, end, venueKind, lastClosed, lastBill}, true);
    for (; !rest.IsEOF(); rest.MoveNext())
        rows.Add({SettledBillRow(rest), 0});
}

// Lists the bills on account whose number starts with `prefix`. The period is compared with
// dtjzsj, but the rows are sorted by dtkdsj, so the time in the second cell need not rise down the
// list.
std::vector<QStringList> OnAccountBills(CADODatabase& db, const QDateTime& start, const QDateTime& end, int venueKind,
                                        const QString& prefix)
{
    std::vector<QStringList> rows;
    CADORecordset rs(&db);
    // The doubled backslash is one backslash in the SQL; it names the escape character for
    // wildcards inside the typed prefix.
    if (!rs.Open(QStringLiteral("SELECT * FROM tbl_jz_kdjl where dtjzsj>=? and dtjzsj<=? and nzdzt=? "
                                "and nxtlbIndex=? and strkdh like ? escape '\\' order by dtkdsj,strkdh"),
                 {start, end, lobbix::Value(lobbix::BillState::OnAccount), venueKind, tablor::LikePrefix(prefix)}))
        return rows;
    for (; !rs.IsEOF(); rs.MoveNext())
        rows.push_back({rs.FieldString(QStringLiteral("strkdh")), Time(rs.FieldODT(QStringLiteral("dtjzsj"))),
                        Money(rs.FieldFloat(QStringLiteral("fjzje"))), rs.FieldString(QStringLiteral("strdlzh")),
                        Time(rs.FieldODT(QStringLiteral("dtkdsj")))});
    return rows;
}

// Lists the payment records of a period, for one cashier or for all when `cashier` is empty, and
// ends with a "汇总" row. That row is there even when nothing was found or the statement was
// refused, with zero sums.
std::vector<QStringList> CashierPayments(CADODatabase& db, const QDateTime& start, const QDateTime& end,
                                         int venueKind, const QString& cashier)
{
    std::vector<QStringList> rows;
    Totals<7> totals;
    QString sql = QStringLiteral("SELECT * FROM tbl_jz_skjl where dtjzsj>=? and dtjzsj<=? and nxtlbIndex=?");
    QVariantList params{start, end, venueKind};
    // The condition and its value are added together, after the three fixed ones, so that
    // placeholders and parameters stay in step.
    if (!cashier.isEmpty()) {
        sql += QStringLiteral(" and strdlzh=?");
        params << cashier;
    }
    sql += QStringLiteral(" order by nskjlsy");
    CADORecordset rs(&db);
    // The place in this array is both the cell after the time and login and the column in
    // `totals`. A new amount needs the array, the size of Totals and the loop for the total row
    // changed together.
    static const char* const kAmounts[] = {"ffkje", "fxj", "fdjq", "fyhk", "fhyk", "fySq", "fysqwc"};
    if (rs.Open(sql, params)) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QStringList row{Time(rs.FieldODT(QStringLiteral("dtjzsj"))), rs.FieldString(QStringLiteral("strdlzh"))};
            for (size_t i = 0; i < std::size(kAmounts); ++i) {
                const double value = rs.FieldFloat(QString::fromLatin1(kAmounts[i]));
                row << Money(value);
                totals.Add(i, value);
            }
            rows.push_back(row);
        }
    }
    // The empty second cell stands under the login, so that the sums line up with the amounts
    // above.
    QStringList total{QStringLiteral("汇总"), QString()};
    for (size_t i = 0; i < 7; ++i)
        total << totals.Text(i);
    rows.push_back(total);
    return rows;
}

// Adds up one operator's payment records by means of payment. All sums are zero when the query
// gives no recordset or no rows.
OperatorTakings Takings(CADODatabase& db, const QDateTime& start, const QDateTime& end, const QString& login,
                        int venueKind)
{
    Totals<5> totals;
    // The query result is owned here and may be null, which the loop condition checks before each
    // use.
    const std::unique_ptr<CADORecordset> rs(
        db.Query(QStringLiteral("select ffkje,fxj,fdjq,fhyk,fyhk from tbl_jz_skjl where dtjzsj>=? and dtjzsj<=? "
                                "and strdlzh=? and nxtlbIndex=?"),
                 {start, end, login, venueKind}));
    for (; rs && !rs->IsEOF(); rs->MoveNext())
        for (size_t i = 0; i < 5; ++i)
            totals.Add(i, rs->FieldFloat(int(i)));
    return {money::FromCents(totals.cents[0]), money::FromCents(totals.cents[1]), money::FromCents(totals.cents[2]),
            money::FromCents(totals.cents[3]), money::FromCents(totals.cents[4])};
}

// Lays out the sums from Takings as text lines for the receipt printer. It only formats: the
// period and login are printed as given, so they have to be the ones the sums were computed with.
QStringList TakingsReceiptLines(const OperatorTakings& totals, const QDateTime& start, const QDateTime& end,
                                const QString& login, const QString& printTime)
{
    const QString separator(33, QLatin1Char('-'));
    const int width = ReceiptLineWidth(1);
    QStringList lines{QStringLiteral("营业报表"), separator, QStringLiteral("开始日期：%1").arg(Time(start)),
                      QStringLiteral("结束日期:%1").arg(Time(end)), separator};
    lines += ReceiptRow({{QStringLiteral("收款金额:") + Money(totals.received), 16, true},
                         {QStringLiteral("现金:") + Money(totals.cash), 16, true}},
                        width);
    lines += ReceiptRow({{QStringLiteral("代金券:") + Money(totals.voucher), 16, true},
                         {QStringLiteral("会员卡:") + Money(totals.memberCard), 16, true}},
                        width);
    lines += ReceiptRow({{QStringLiteral("银行卡:") + Money(totals.bankCard), 16, true}}, width);
    lines << separator << QStringLiteral("操作员：%1").arg(login) << QStringLiteral("打印时间:%1").arg(printTime);
    return lines;
}

namespace {

// The guest query's statement for the texts given, in stay order; with
// `afterStay` above 0 only the stays after it.
QString GuestStaysStatement(QVariantList& params, int venueKind, int mode, const QString& name,
                            const QString& idNumber, const QString& room, qint64 afterStay)
{
    // Mode 0 limits the list to stays still in use; any other mode lists them all. The state is
    // the first placeholder, so it must be bound before the venue kind.
    QString sql = mode == 0 ? QStringLiteral("SELECT * FROM tbl_jz_kdbhsyb where nztbz=? and nxtlbIndex=?")
                            : QStringLiteral("SELECT * FROM tbl_jz_kdbhsyb where nxtlbIndex=?");
    if (mode == 0)
        params << lobbix::Value(lobbix::UsageState::InUse);
    params << venueKind;
    const std::pair<const char*, QString> filters[] = {{"strname", name}, {"strzjhm", idNumber}, {"strbhname", room}};
    for (const auto& [column, text] : filters) {
        // An empty text adds no condition at all, so stays whose column is NULL remain in the
        // list; a LIKE comparison would drop them.
        if (text.isEmpty())
            continue;
        // The column name comes from the fixed array above, while the typed text is bound as a
        // value. With a name and a room given, this adds two conditions joined by "and".
        sql += QStringLiteral(" and %1 like ? escape '\\'").arg(QString::fromLatin1(column));
        params << tablor::LikePrefix(text);
    }
    // Zero stands for "no stay read yet": GuestStays and the first page of ReadGuestStays pass it
    // and start from the beginning.
    if (afterStay > 0) {
        sql += QStringLiteral(" and nkdbhsysy>?");
        params << afterStay;
    }
    return sql + QStringLiteral(" order by nkdbhsysy");
}

QStringList GuestStayRow(CADORecordset& rs)
{
    return {rs.FieldString(QStringLiteral("strname")), rs.FieldString(QStringLiteral("strzjlx")),
            rs.FieldString(QStringLiteral("strzjhm")), rs.FieldString(QStringLiteral("strJtzz")),
            rs.FieldString(QStringLiteral("strbhname")), Time(rs.FieldODT(QStringLiteral("dtkssj"))),
            Time(rs.FieldODT(QStringLiteral("dtjssj")))};
}

} // namespace

// Returns one page by offset, or all matches with a limit of 0; a refused statement gives an empty
// list. ReadGuestStays reads the same rows by key and throws instead.
std::vector<QStringList> GuestStays(CADODatabase& db, int venueKind, int mode, const QString& name,
                                    const QString& idNumber, const QString& room, int offset, int limit)
{
    QVariantList params;
    QString sql = GuestStaysStatement(params, venueKind, mode, name, idNumber, room, 0);
    sql += Page(params, offset, limit);
    std::vector<QStringList> rows;
    CADORecordset rs(&db);
    if (!rs.Open(sql, params))
        return rows;
    for (; !rs.IsEOF(); rs.MoveNext())
        rows.push_back(GuestStayRow(rs));
    return rows;
}

void ReadGuestStays(CADODatabase& db, int venueKind, int mode, const QString& name, const QString& idNumber,
                    const QString& room, int pageRows, varnik::ResultRows& rows)
{
    // The first page with the list's own statement, then pages after the
    // last stay read, in its key's order.
    qint64 lastStay = 0;
    int page = pageRows;
    // With a first page of 50 that comes back full and ends at stay 812, the next round asks for
    // up to 2000 stays above 812. The size changes only after the first round, and each round
    // closes its recordset before the next one opens.
    for (bool first = true;; first = false, page = kRestPageRows) {
        QVariantList params;
        QString sql = GuestStaysStatement(params, venueKind, mode, name, idNumber, room, lastStay);
        sql += Page(params, 0, page);
        CADORecordset rs(&db);
        OpenForResult(rs, sql, params, false);
        int read = 0;
        for (; !rs.IsEOF(); rs.MoveNext(), ++read) {
            // The key is taken from every row, so after the loop it is that of the last row read,
            // and it also travels with the row to the receiver.
            lastStay = rs.FieldInt(QStringLiteral("nkdbhsysy"));
            rows.Add({GuestStayRow(rs), lastStay});
        }
        if (first)
            rows.FirstPageRead();
        // Compared with the size asked for in this round, not with the first page's. A full last
        // page costs one more statement, which returns no rows and ends the loop.
        if (read < page)
            return;
    }
}

namespace {

// The amounts "汇总" sums, after the bill number, settle time, 结账金额 and 折扣.
constexpr size_t kBillQuerySums = BillQueryPages::kSums;

// The row of the bill at `rs` in the bill query; its summed amounts added
// to `totals` when given.
QStringList BillQueryRow(CADORecordset& rs, Totals<kBillQuerySums>* totals)
{
    // Builds one row of the bill query and, when asked, adds its amounts to the sums. Cells and
    // sums are filled from the same array, so the two cannot disagree about a column.
    const int state = rs.FieldInt(QStringLiteral("nzdzt"));
    const bool open = state == lobbix::Value(lobbix::BillState::Open);
    const double preAuth = rs.FieldFloat(QStringLiteral("fySq"));
    // The bill number has to stay the first cell: BillQueryPages takes it from there as the key to
    // continue from.
    QStringList row{rs.FieldString(QStringLiteral("strkdh")), Time(rs.FieldODT(QStringLiteral("dtjzsj"))),
                    Money(rs.FieldFloat(QStringLiteral("fjzje"))), Money(rs.FieldFloat(QStringLiteral("fzk")))};
    static const char* const kSummed[] = {"ffkje", "fxszr", "fxj", "fdjq", "fhyk", "fyhk"};
    double amounts[kBillQuerySums] = {};
    size_t column = 0;
    for (const char* name : kSummed)
        amounts[column++] = rs.FieldFloat(QString::fromLatin1(name));
    // The pre-authorisation goes into one of two columns, depending on the state. An amount of 200
    // shows as 200 and 0 on an open bill and as 0 and 200 on any other; BillQueryTotal splits it
    // the same way in SQL.
    amounts[column++] = open ? preAuth : 0.0;
    amounts[column++] = open ? 0.0 : preAuth;
    for (size_t i = 0; i < kBillQuerySums; ++i) {
        row << Money(amounts[i]);
        if (totals)
            totals->Add(i, amounts[i]);
    }
    row << rs.FieldString(QStringLiteral("strdlzh")) << BillStateName(state, true);
    return row;
}

// There is no condition on the state, unlike in the settled list, so open bills within the period
// appear too and need the name that BillStateName gives with `withOpen` set.
const QString kBillQuerySelect = QStringLiteral("SELECT * FROM tbl_jz_kdjl where dtjzsj>=? and dtjzsj<=? and nxtlbIndex=?");

// The bills' order: their numbers compared by their characters, as SQLite
// and a client compare them. On PostgreSQL no index of the number holds this
// order (the key's follows the database's collation), so the planner reads
// the period through the settle time's index and sorts its bills, instead
// of walking every number from the oldest bill of the history for the first
// page. The desk's bill numbers are digits of one length, which every
// collation orders alike, so only numbers the engines ordered apart move.
QString BillOrder(const CADODatabase& db)
{
    return db.CharacterOrder(QStringLiteral("strkdh"));
}

// The bill query's statement: the period's bills after `lastBill` when
// given, in bill order.
QString BillQueryStatement(const CADODatabase& db, QVariantList& params, const QDateTime& start,
                           const QDateTime& end, int venueKind, const QString* lastBill)
{
    // Replaces whatever the caller's list held, so a caller adds its own values, such as a limit,
    // only after this call.
    params = {start, end, venueKind};
    QString sql = kBillQuerySelect;
    // A null pointer means "from the first bill"; it is a pointer so that no bill number has to
    // serve as that mark.
    if (lastBill) {
        // The comparison uses the same expression as the sort. If the two ordered numbers
        // differently, bills would be skipped or shown twice between pages.
        sql += QStringLiteral(" and %1>?").arg(BillOrder(db));
        params << *lastBill;
    }
    return sql + QStringLiteral(" order by ") + BillOrder(db);
}

// Up to `limit` bills after `lastBill` when given; throws when they cannot be read.
std::vector<QStringList> BillQueryPage(CADODatabase& db, const QDateTime& start, const QDateTime& end,
                                       int venueKind, const QString* lastBill, int limit,
                                       Totals<kBillQuerySums>* totals)
{
    QVariantList params;
    const QString sql =
        BillQueryStatement(db, params, start, end, venueKind, lastBill) + QStringLiteral(" limit ?");
    // The limit is always bound here, so 0 asks for no rows, whereas in BillQuery it asks for all
    // of them.
    params << limit;
    CADORecordset rs(&db);
    // A page that cannot be read is no end of the list.
    if (!rs.Open(sql, params))
        throw CAdoError(QStringLiteral("账单读取失败。"));
    std::vector<QStringList> rows;
    for (; !rs.IsEOF(); rs.MoveNext())
        rows.push_back(BillQueryRow(rs, totals));
    return rows;
}

// Every bill after `lastBill` when given, each to `take`; throws when the read fails.
qint64 ReadBillQueryRest(CADODatabase& db, const QDateTime& start, const QDateTime& end, int venueKind,
                         const QString* lastBill, const std::function<void(QStringList&&)>& take,
                         CADORecordset::ForwardRead read, Totals<kBillQuerySums>* totals)
{
    QVariantList params;
    const QString sql = BillQueryStatement(db, params, start, end, venueKind, lastBill);
    CADORecordset rs(&db);
    if (!rs.OpenForwardOnly(sql, params, read))
        throw CAdoError(QStringLiteral("账单读取失败。"));
    qint64 count = 0;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        // The row is built, and its amounts added to `totals`, before `take` runs.
        // BillQueryPages::Rest relies on this: its callback finds the current bill's amounts
        // already in the sums.
        take(BillQueryRow(rs, totals));
        ++count;
    }
    return count;
}

} // namespace

// Gives one page by offset, or the whole list followed by its "汇总" row when the limit is 0 or
// less.
std::vector<QStringList> BillQuery(CADODatabase& db, const QDateTime& start, const QDateTime& end, int venueKind,
                                   int offset, int limit)
{
    std::vector<QStringList> rows;
    CADORecordset rs(&db);
    QVariantList params;
    const QString sql = BillQueryStatement(db, params, start, end, venueKind, nullptr);
    if (rs.Open(sql + Page(params, offset, limit), params)) {
        for (; !rs.IsEOF(); rs.MoveNext())
            rows.push_back(BillQueryRow(rs, nullptr));
    }
    // A single page gets no total row, since a sum under part of the list would read as the sum of
    // that part.
    if (limit <= 0)
        rows.push_back(BillQueryTotal(db, start, end, venueKind));
    return rows;
}

std::vector<QStringList> BillQueryFirstPage(CADODatabase& db, const QDateTime& start, const QDateTime& end,
                                            int venueKind, int limit)
{
    return BillQueryPage(db, start, end, venueKind, nullptr, limit, nullptr);
}

qint64 BillQueryRest(CADODatabase& db, const QDateTime& start, const QDateTime& end, int venueKind,
                     const QString& lastBill, const std::function<void(QStringList&&)>& take,
                     CADORecordset::ForwardRead read)
{
    return ReadBillQueryRest(db, start, end, venueKind, &lastBill, take, read, nullptr);
}

BillQueryPages::BillQueryPages(const QDateTime& start, const QDateTime& end, int venueKind)
    : m_start(start)
    , m_end(end)
    , m_venueKind(venueKind)
{
}

// Reads the next page and moves the position and sums on. Nothing in the object changes until the
// page has been read completely, so after an exception the same call can be repeated without
// counting a bill twice.
std::vector<QStringList> BillQueryPages::Next(CADODatabase& db, int limit)
{
    Totals<kBillQuerySums> sums;
    const std::vector<QStringList> rows =
        BillQueryPage(db, m_start, m_end, m_venueKind, m_started ? &m_lastBill : nullptr, limit, &sums);
    // An empty page leaves the position where it was, so a later call asks again for bills after
    // the same number.
    if (!rows.empty()) {
        m_started = true;
        m_lastBill = rows.back().front();
    }
    for (size_t i = 0; i < kBillQuerySums; ++i)
        m_cents[i] += sums.cents[i];
    return rows;
}

// Hands over all bills after the last one given and returns their count. The position moves with
// each bill, so Next or Rest can go on from there after a read that broke off.
qint64 BillQueryPages::Rest(CADODatabase& db, const std::function<void(QStringList&&)>& take,
                            CADORecordset::ForwardRead read)
{
    // Each bill counts in "汇总" once it is given, so a read cut off midway
    // leaves a total of the bills given.
    Totals<kBillQuerySums> sums;
    const auto given = [&](QStringList&& row) {
        // Copied before the row is moved into `take`, which may leave it empty. Position and sums
        // change only after `take` returns, so a bill whose `take` throws is not counted.
        QString number = row.front();
        take(std::move(row));
        m_started = true;
        m_lastBill = std::move(number);
        for (size_t i = 0; i < kBillQuerySums; ++i)
            m_cents[i] += sums.cents[i];
        // `sums` holds one bill at a time. Without clearing it, bills of 100 and 50 would add 100
        // and then 150 instead of 100 and then 50.
        sums.cents.fill(0);
    };
    // The callback overwrites m_lastBill while rows are still coming; that does not disturb the
    // read, because the number was put into the parameters before the first row.
    return ReadBillQueryRest(db, m_start, m_end, m_venueKind, m_started ? &m_lastBill : nullptr, given, read, &sums);
}

QStringList BillQueryPages::Total() const
{
    // Four leading cells and two trailing ones frame the sums, matching the layout of
    // BillQueryRow.
    QStringList total{QStringLiteral("汇总"), QString(), QString(), QString()};
    for (size_t i = 0; i < kBillQuerySums; ++i)
        total << Money(money::FromCents(m_cents[i]));
    total << QString() << QString();
    return total;
}

// Computes the "汇总" row in one statement without reading the bills, in the same layout as
// BillQueryPages::Total. A refused statement gives zeros.
QStringList BillQueryTotal(CADODatabase& db, const QDateTime& start, const QDateTime& end, int venueKind)
{
    // Amounts are stored in whole cents, so the database's sum is the sum
    // of the cents the list shows.
    QStringList total{QStringLiteral("汇总"), QString(), QString(), QString()};
    CADORecordset rs(&db);
    const int open = lobbix::Value(lobbix::BillState::Open);
    // The open state is bound twice and ahead of the period, because its two placeholders stand in
    // the select list, before the where clause.
    const bool summed =
        rs.Open(QStringLiteral("select sum(ffkje), sum(fxszr), sum(fxj), sum(fdjq), sum(fhyk), sum(fyhk), "
                               "sum(case when nzdzt=? then fySq else 0 end), "
                               "sum(case when nzdzt=? then 0 else fySq end) "
                               "from tbl_jz_kdjl where dtjzsj>=? and dtjzsj<=? and nxtlbIndex=?"),
                {open, open, start, end, venueKind})
        && !rs.IsEOF();
    for (int i = 0; i < 8; ++i)
        total << Money(summed ? money::FromCents(money::ToCents(rs.FieldFloat(i))) : 0.0);
    total << QString() << QString();
    return total;
}

// Builds the daily report in memory: first the period's lines are grouped by room and bill, then
// arrivals and bill headers are looked up for those bills, then the rows, the total and the
// occupancy section are written. Every row has 14 cells.
std::vector<QStringList> DailyReport(CADODatabase& db, int venueKind, const QDateTime& start, const QDateTime& end,
                                     int graceMinutes)
{
    std::vector<QStringList> rows;
    Totals<7> totals; // room fee, items, other, subtotal, cash, POS, pre-authorisation
    const QString roomFee = QStringLiteral("房费");

    // Each room and bill with its three sums, in room then bill order. A line
    // named 房费 that is also an item counts in both, as the sums are apart.
    struct BillOfRoom {
        QString room;
        QString billNo;
        // These three sums are in cents and become amounts again only when the row is written.
        qint64 fee = 0;
        qint64 items = 0;
        qint64 other = 0;
    };
    std::vector<BillOfRoom> billsOfRooms;
    {
        CADORecordset rs(&db);
        // The end of the period is excluded here, so a line recorded exactly at the change of day
        // belongs to the next day's report only.
        if (rs.Open(QStringLiteral("select strbhname, strkdh, fjg, fsm, "
                                   "case when strxfxmname=? then 1 else 0 end, "
                                   "case when nxfxmIndex>0 then 1 when nxfxmIndex<=0 and strxfxmname<>? then 2 "
                                   "else 0 end "
                                   "from tbl_jz_bkxfb where dtjlsj>=? and dtjlsj<? and nxtlbIndex=? "
                                   "order by strbhname, strkdh, nxfjlsy"),
                    {roomFee, roomFee, start, end, venueKind})) {
            for (; !rs.IsEOF(); rs.MoveNext()) {
                const QString room = rs.FieldString(0);
                const QString billNo = rs.FieldString(1);
                // Comparing with the last group is enough because the rows arrive sorted by room
                // and bill. Without that order one bill could be split over several rows.
                if (billsOfRooms.empty() || billsOfRooms.back().room != room || billsOfRooms.back().billNo != billNo)
                    billsOfRooms.push_back({room, billNo});
                BillOfRoom& bill = billsOfRooms.back();
                // Unit price times quantity is turned into cents line by line: 12.50 times 2 adds
                // 2500.
                const qint64 amount = money::ToCents(rs.FieldFloat(2) * rs.FieldFloat(3));
                if (rs.FieldInt(4) == 1)
                    bill.fee += amount;
                // 1 is an item and 2 another charge. A line named 房费 without an item index gets 0,
                // so it counts as room fee only and not under other charges as well.
                const int kind = rs.FieldInt(5);
                if (kind == 1)
                    bill.items += amount;
                else if (kind == 2)
                    bill.other += amount;
            }
        }
    }

    // The bills with lines in the period, for the look-ups below.
    QStringList periodBills;
    for (const BillOfRoom& bill : billsOfRooms)
        periodBills << bill.billNo;
    // A bill with lines in two rooms forms two groups, but needs looking up only once.
    periodBills.removeDuplicates();

    // The first usage row of each bill and room.
    std::map<std::pair<QString, QString>, std::pair<QDateTime, QString>> arrivals;
    lobbix::ForKeys(db,
                    QStringLiteral("select strkdh, strbhname, dtkssj, strname from tbl_jz_kdbhsyb where nxtlbIndex=? "
                                   "and strkdh in (%1) order by nkdbhsysy"),
                    {venueKind}, periodBills, [&](CADORecordset& rs) {
                        // try_emplace keeps the entry already there, and the rows come in usage
                        // order, so later stays of the same bill and room do not replace the
                        // first.
                        arrivals.try_emplace(std::make_pair(rs.FieldString(0), rs.FieldString(1)), rs.FieldODT(2),
                                             rs.FieldString(3));
                    });

    struct Header {
        double paid = 0.0; // ffkje
        int guestKind = 0;
        double means[3] = {}; // fxj, fyhk, fySq
    };
    std::map<QString, Header> headers;
    lobbix::ForKeys(db,
                    QStringLiteral("select strkdh, ffkje, nlblx, fxj, fyhk, fySq from tbl_jz_kdjl where strkdh in (%1)"),
                    {}, periodBills, [&](CADORecordset& rs) {
                        headers.try_emplace(rs.FieldString(0),
                                            Header{rs.FieldFloat(1),
                                                   rs.FieldInt(2),
                                                   {rs.FieldFloat(3), rs.FieldFloat(4), rs.FieldFloat(5)}});
                    });

    for (const BillOfRoom& bill : billsOfRooms) {
        QStringList row(14);
        // Numbers start at 0 and equal the rows written so far, so the total row, numbered the
        // same way, shows the count: three rows carry 0, 1 and 2, the total 3.
        row[0] = QString::number(rows.size());
        row[1] = bill.billNo;
        row[2] = bill.room;
        // Without a usage row the arrival time and guest name stay empty; the amounts are still
        // shown and totalled.
        if (const auto arrival = arrivals.find({bill.billNo, bill.room}); arrival != arrivals.end()) {
            row[3] = arrival->second.first.toString(QStringLiteral("MM-dd HH:mm"));
            row[4] = arrival->second.second;
        }
        const double fee = money::FromCents(bill.fee);
        const double items = money::FromCents(bill.items);
        const double other = money::FromCents(bill.other);
        const double subtotal = money::FromCents(bill.fee + bill.items + bill.other);
        row[6] = Money(fee);
        row[7] = Money(items);
        row[8] = Money(other);
        row[9] = Money(subtotal);
        totals.Add(0, fee);
        totals.Add(1, items);
        totals.Add(2, other);
        totals.Add(3, subtotal);
        // A bill without a header keeps empty cells for paid amount, payment means and guest type,
        // though its charges are already in the totals.
        if (const auto found = headers.find(bill.billNo); found != headers.end()) {
            const Header& header = found->second;
            // This is the amount of the whole bill, so it repeats on each of its rooms' rows, and
            // the total row leaves the column empty.
            row[5] = Money(header.paid);
            const int kind = header.guestKind;
            // 签单 and 自用 bills are booked to no payment means.
            if (kind >= lobbix::Value(lobbix::GuestKind::Walkin) && kind <= lobbix::Value(lobbix::GuestKind::LongStay)) {
                // Booked to the first payment means that covers it: cash, POS, pre-authorisation.
                for (int means = 0; means < 3; ++means) {
                    // With a subtotal of 300, cash of 100 and POS of 300, cash falls short and the
                    // whole 300 goes under POS. With cash of 200 and POS of 100 neither covers it
                    // alone, and unless the pre-authorisation does, all three cells stay empty.
                    if (money::CompareCents(header.means[means], subtotal) >= 0) {
                        row[10 + means] = Money(subtotal);
                        // Sum 4 + means belongs to cell 10 + means, in line with the total row
                        // below, which puts sum i into cell 6 + i.
                        totals.Add(size_t(4 + means), subtotal);
                        break;
                    }
                }
            }
            row[13] = lobbix::GuestTypeName(venueKind, kind);
        }
        rows.push_back(row);
    }
    QStringList total(14);
    total[0] = QString::number(rows.size());
    total[1] = QStringLiteral("合计");
    for (size_t i = 0; i < 7; ++i)
        total[int(6 + i)] = totals.Text(i);
    rows.push_back(total);

    // Pads the shorter rows of the occupancy section to 14 cells, so that code going through the
    // rows by column finds every cell.
    auto section = [&rows](const QStringList& cells) {
        QStringList row = cells;
        while (row.size() < 14)
            row << QString();
        rows.push_back(row);
    };
    section({QStringLiteral("出租率")});
    section({QStringLiteral("房号"), QStringLiteral("单价"), QStringLiteral("数量"), QStringLiteral("小计")});
    for (const QStringList& occupancy : roomreport::Occupancy(db, venueKind, start, end, graceMinutes,
                                                                       roomreport::OwnUseNights::LeftOut))
        section(occupancy);
    return rows;
}

namespace {

// The text an export writes in `column` of `row`: kept as text in the text columns.
QString ExportCellText(const QStringList& row, int column, const std::vector<int>& textColumns)
{
    // A leading apostrophe makes Excel keep the cell as text, so a long number or one with leading
    // zeros is not converted. A row shorter than the headings gives empty text instead of an index
    // error.
    const bool text = std::find(textColumns.begin(), textColumns.end(), column) != textColumns.end();
    return (text ? QStringLiteral("'") : QString()) + row.value(column);
}

} // namespace

void ExportRows(const QString& titleCell, const QString& title, const QStringList& headings,
                const std::vector<QStringList>& rows, const std::vector<int>& textColumns,
                const std::vector<std::pair<QString, QString>>& extraCells)
{
    std::vector<roomreport::ExportCell> cells{{titleCell, title}};
    for (const auto& [cell, text] : extraCells)
        cells.push_back({cell, text});
    for (int column = 0; column < headings.size(); ++column)
        cells.push_back({roomreport::Column(column) + QStringLiteral("4"), headings[column]});
    for (size_t row = 0; row < rows.size(); ++row) {
        const QString line = QString::number(row + 5);
        for (int column = 0; column < headings.size(); ++column)
            cells.push_back({roomreport::Column(column) + line, ExportCellText(rows[row], column, textColumns)});
    }
    roomreport::ExportToExcel(cells);
}

// Writes the same layout straight into Excel while `next` supplies the rows, so the list never has
// to be in memory as a whole. `next` fills the row and returns false when there are no more.
void ExportRows(const QString& titleCell, const QString& title, const QStringList& headings,
                const std::function<bool(QStringList& row)>& next, const std::vector<int>& textColumns)
{
    Sablune::Application application;
    // Without Excel it returns before `next` is ever called, so no row is consumed.
    if (!application.CreateDispatch(QStringLiteral("Excel.Application")))
        return;
    application.SetVisible(true);
    Sablune::Workbooks books = application.GetWorkbooks();
    Sablune::Workbook book = books.Add();
    Sablune::Worksheets sheets = book.GetWorksheets();
    Sablune::Worksheet sheet = sheets.Add();
    sheet.WriteRowsInOrder();
    const auto write = [&sheet](const QString& cell, const QString& text) {
        Sablune::Range range = sheet.GetRange(cell);
        range.SetValue(text);
        // Released after each cell, so that a long export does not hold on to one Excel object per
        // cell written.
        range.ReleaseDispatch();
    };
    write(titleCell, title);
    for (int column = 0; column < headings.size(); ++column)
        write(roomreport::Column(column) + QStringLiteral("4"), headings[column]);
    // The same list is passed to `next` every time, so `next` has to replace its cells rather than
    // append to them.
    QStringList row;
    for (int line = 5; next(row); ++line)
        for (int column = 0; column < headings.size(); ++column)
            write(roomreport::Column(column) + QString::number(line), ExportCellText(row, column, textColumns));
    // Objects are released from the innermost outwards. Nothing here saves the workbook or quits
    // Excel.
    sheet.ReleaseDispatch();
    sheets.ReleaseDispatch();
    book.ReleaseDispatch();
    books.ReleaseDispatch();
    application.ReleaseDispatch();
}

} // namespace bills
