/*
 * Builds the rows of the sales lists by two routes. The lists over bill lines read a whole period
 * into memory through ReadLines, then group, sort and sum it in C++ and append subtotal and total
 * rows as they go. The cashier list is read in pages: the constructor finds the runs of venue kind
 * and cashier, ReadGroup reads a run's records on from the last key and adds them to the run's
 * sums, and CloseGroup and Closing turn those sums into rows. Read from its start in one go, the
 * same list comes from RecordStream instead, whose single ordered statement has to keep the order,
 * columns and sums of the pages.
 */
#include <reports/SalesQueries.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>

namespace reports {

namespace {

const QString kAllDepartments; // empty: no department condition

// One line of a bill as ReadLines fills it. Price × quantity is the gross; factor is the share of
// it that is paid, applied to bought lines alone. Kind 0 is bought, 1 a gift and 3 free, and the
// sums and lists below depend on these numbers.
struct BillLine {
    qint64 key = 0;
    QString name;
    double price = 0.0;
    double quantity = 0.0;
    double factor = 1.0;
    QDateTime time;
    QString technician;
    int technicianIndex = 0;
    int kind = 0;
    QString login;
    int venueKind = 0;
    QString number;
    QString bill;
    QString remark;
    QString department;
    int called = 0; // nDz
};

// The lines of the period with the conditions given (each "and col=?" with
// its value), in key order.
std::vector<BillLine> ReadLines(CADODatabase& db, const QDateTime& begin, const QDateTime& end, bool endIncluded,
                                const QString& conditions, QVariantList params)
{
    // An excluded end lets two adjoining periods share a boundary without a line at that moment
    // counting in both.
    QString sql = QStringLiteral("select * from tbl_jz_bkxfb where dtjlsj>=? and dtjlsj%1?")
                      .arg(endIncluded ? QStringLiteral("<=") : QStringLiteral("<"));
    // The callers' stable sorts keep this key order for lines that tie, so it is part of the order
    // the lists show.
    sql += conditions + QStringLiteral(" order by nxfjlsy");
    // The two period placeholders stand before those of `conditions`, so the period's values go in
    // front of the given ones: end first, then begin before it, which leaves begin, end, then the
    // rest.
    params.prepend(end);
    params.prepend(begin);
    std::vector<BillLine> lines;
    CADORecordset rs(&db);
    // A statement that fails gives no lines, and the callers then still make their last row, with
    // zero sums.
    if (!rs.Open(sql, params))
        return lines;
    while (!rs.IsEOF()) {
        BillLine line;
        line.key = rs.FieldInt(QStringLiteral("nxfjlsy"));
        line.name = rs.FieldString(QStringLiteral("strxfxmname"));
        line.price = rs.FieldFloat(QStringLiteral("fjg"));
        line.quantity = rs.FieldFloat(QStringLiteral("fsm"));
        line.factor = rs.FieldFloat(QStringLiteral("fxfzkl"));
        line.time = rs.FieldODT(QStringLiteral("dtjlsj"));
        line.technician = rs.FieldString(QStringLiteral("strjsbh"));
        line.technicianIndex = rs.FieldInt(QStringLiteral("njsIndex"));
        line.kind = rs.FieldInt(QStringLiteral("nzs"));
        line.login = rs.FieldString(QStringLiteral("strdlzh"));
        line.venueKind = rs.FieldInt(QStringLiteral("nxtlbIndex"));
        line.number = rs.FieldString(QStringLiteral("strbhname"));
        line.bill = rs.FieldString(QStringLiteral("strkdh"));
        line.remark = rs.FieldString(QStringLiteral("strbz"));
        line.department = rs.FieldString(QStringLiteral("strbmmc"));
        line.called = rs.FieldInt(QStringLiteral("nDz"));
        lines.push_back(std::move(line));
        rs.MoveNext();
    }
    return lines;
}

// Returns the text and appends its values to `params` in the same order, so the two must be used
// together. Venue kind 0 and consumption type -1 mean no condition. Consumption type 0 is a real
// choice, and through coalesce it also finds the lines whose type is null.
QString GoodsConditions(const GoodsFilter& filter, QVariantList& params)
{
    QString conditions;
    if (filter.venueKind != 0) {
        conditions += QStringLiteral(" and coalesce(nxtlbIndex,0)=?");
        params << filter.venueKind;
    }
    if (filter.consumptionType != -1) {
        conditions += QStringLiteral(" and coalesce(nxfIndex,0)=?");
        params << filter.consumptionType;
    }
    return conditions;
}

// The five sums of an amount split: gross of every kind, then paid and
// discount of the bought lines, gift and free.
struct Split {
    double quantity = 0.0;
    double amount = 0.0;
    double paid = 0.0;
    double discount = 0.0;
    double gift = 0.0;
    double free = 0.0;
    double price = 0.0;
    QDateTime priceTime;
    // Below zero as long as no line has been added, so the first line sets the price whatever its
    // time. Later ones replace it only when newer, or when of the same time with a higher key.
    qint64 priceKey = -1;

    // Splits the gross by kind. A line of 50 × 2 with factor 0.75 has a gross of 100: bought, it
    // adds 75 to paid and 25 to discount; as a gift it adds the whole 100 to gift, its factor
    // ignored. A line of another kind than 0, 1 and 3 counts in quantity and amount alone.
    void Add(const BillLine& line)
    {
        const double gross = line.price * line.quantity;
        quantity += line.quantity;
        amount += gross;
        if (line.kind == 0) {
            paid += gross * line.factor;
            discount += gross * (1.0 - line.factor);
        } else if (line.kind == 1) {
            gift += gross;
        } else if (line.kind == 3) {
            free += gross;
        }
        // The price shown is the one of the item's latest line.
        if (priceKey < 0 || std::tie(line.time, line.key) > std::tie(priceTime, priceKey)) {
            price = line.price;
            priceTime = line.time;
            priceKey = line.key;
        }
    }
};

// Groups by the exact item name, so lines of one item at different prices end up in one Split. The
// map also sets the order of the rows: names by their UTF-16 code units, not by the collation of
// the database.
std::map<QString, Split> SplitByName(const std::vector<BillLine>& lines)
{
    std::map<QString, Split> items;
    for (const BillLine& line : lines)
        items[line.name].Add(line);
    return items;
}

// Whatever is neither 0 nor 1 reads as free; the lists that use this pass only lines of kind 0, 1
// or 3.
QString KindText(int kind)
{
    if (kind == 0)
        return QStringLiteral("购买");
    if (kind == 1)
        return QStringLiteral("赠送");
    return QStringLiteral("免单");
}

// A run of lines closed by a "单项汇总" row whenever the grouping text
// changes from one line to the next.
template <class Line, class KeyOf, class RowOf, class SubtotalOf>
void AppendRuns(ReportRows& rows, const std::vector<Line>& lines, KeyOf keyOf, RowOf rowOf, SubtotalOf subtotalOf)
{
    // The loop runs one step past the last line so that the last run is closed like the others.
    // For names A, A, B it gives A, A, subtotal of [0, 2), B, subtotal of [2, 3). Without lines
    // the test `i > start` fails at once and nothing is added.
    size_t start = 0;
    for (size_t i = 0; i <= lines.size(); ++i) {
        // Only neighbours are compared, so the lines must come sorted; a name that returns after
        // another one starts a new run with its own subtotal.
        const bool runEnds = i == lines.size() || (i > start && keyOf(lines[i]) != keyOf(lines[start]));
        if (runEnds && i > start) {
            rows.push_back(subtotalOf(start, i));
            start = i;
        }
        if (i < lines.size())
            rows.push_back(rowOf(lines[i]));
    }
}

} // namespace

// Names by venue kind index. When the table cannot be read the map is empty, and the lists show an
// empty venue name.
QMap<int, QString> VenueKindNames(CADODatabase& db)
{
    QMap<int, QString> names;
    CADORecordset rs(&db);
    if (!rs.Open(QStringLiteral("select * from tbl_dic_xtlb order by nxtlbIndex")))
        return names;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const int kind = rs.FieldInt(QStringLiteral("nxtlbIndex"));
        // When an index occurs twice, the row read first keeps its name.
        if (!names.contains(kind))
            names.insert(kind, rs.FieldString(QStringLiteral("strxtlbname")));
    }
    return names;
}

// One row per item, over the lines of one department, or of all of them when `department` is
// empty. The end of the period is included.
ReportRows DepartmentSummary(CADODatabase& db, const QDateTime& begin, const QDateTime& end, const QString& department)
{
    QVariantList params;
    QString conditions;
    if (!department.isEmpty()) {
        conditions = QStringLiteral(" and strbmmc=?");
        params << department;
    }
    ReportRows rows;
    // Only the five amounts of this Split are added up; its quantity and price stay unused, and
    // the last row leaves those two cells blank.
    Split total;
    for (const auto& [name, split] : SplitByName(ReadLines(db, begin, end, true, conditions, params))) {
        rows.push_back({{name, Amount(split.price), Amount(split.quantity), Amount(split.amount), Amount(split.paid),
                         Amount(split.discount), Amount(split.gift), Amount(split.free)}});
        total.amount += split.amount;
        total.paid += split.paid;
        total.discount += split.discount;
        total.gift += split.gift;
        total.free += split.free;
    }
    rows.push_back({{QStringLiteral("汇总"), QString(), QString(), Amount(total.amount), Amount(total.paid),
                     Amount(total.discount), Amount(total.gift), Amount(total.free)}});
    return rows;
}

// Reads the period once and deals the lines out by department name, instead of running a statement
// for each department. The department table decides which rows appear and in what order; lines
// under a name it does not hold reach neither a row nor the total.
ReportRows CompanyDepartmentSummary(CADODatabase& db, const QDateTime& begin, const QDateTime& end)
{
    QStringList departments;
    {
        CADORecordset rs(&db);
        if (rs.Open(QStringLiteral("select * from tbl_js_bmb order by nbmsy")))
            for (; !rs.IsEOF(); rs.MoveNext())
                departments << rs.FieldString(QStringLiteral("strbmmc"));
    }
    std::map<QString, Split> byDepartment;
    for (const BillLine& line : ReadLines(db, begin, end, true, QString(), {}))
        byDepartment[line.department].Add(line);
    ReportRows rows;
    Split total;
    for (const QString& department : departments) {
        const auto found = byDepartment.find(department);
        // A department without lines still gets its row, with zeros.
        const Split split = found == byDepartment.end() ? Split{} : found->second;
        rows.push_back({{department, Amount(split.amount), Amount(split.paid), Amount(split.discount),
                         Amount(split.gift), Amount(split.free)}});
        total.amount += split.amount;
        total.paid += split.paid;
        total.discount += split.discount;
        total.gift += split.gift;
        total.free += split.free;
    }
    rows.push_back({{QStringLiteral("汇总"), Amount(total.amount), Amount(total.paid), Amount(total.discount),
                     Amount(total.gift), Amount(total.free)}});
    return rows;
}

// Lists each technician line with its commission: price × quantity × the technician's rate, the
// factor left out. A line of 200 × 1 at a rate of 0.3 gives 60. Unlike the other lists here, the
// end of the period is excluded.
ReportRows TechnicianCommission(CADODatabase& db, const QDateTime& begin, const QDateTime& end,
                                const QString& numberPrefix)
{
    // Rates by technician number. emplace keeps the first entry, so if a number occurs twice the
    // one with the lowest njsIndex counts.
    std::map<QString, double> rates;
    {
        CADORecordset rs(&db);
        if (rs.Open(QStringLiteral("select * from tbl_base_jsgl order by njsIndex")))
            for (; !rs.IsEOF(); rs.MoveNext())
                rates.emplace(rs.FieldString(QStringLiteral("strjsbh")), rs.FieldFloat(QStringLiteral("ftcbl")));
    }
    // The prefix is compared as a value, not a pattern (a typed % or _ is a
    // character), and without regard to case, as the venue's SQL Server did:
    // "a" finds A01 on both engines.
    QString conditions = QStringLiteral(" and njsIndex>0");
    QVariantList params;
    if (!numberPrefix.isEmpty()) {
        conditions += QStringLiteral(" and upper(substr(strjsbh,1,?))=upper(?)");
        // The length is bound first and the text second, as the placeholders stand in the
        // condition.
        params << int(numberPrefix.size()) << numberPrefix;
    }
    std::vector<BillLine> lines = ReadLines(db, begin, end, false, conditions, params);
    // By technician, then the lines not called before those called, then by item; lines equal in
    // all three stay in key order.
    std::stable_sort(lines.begin(), lines.end(), [](const BillLine& a, const BillLine& b) {
        return std::tie(a.technician, a.called, a.name) < std::tie(b.technician, b.called, b.name);
    });
    ReportRows rows;
    double total = 0.0;
    for (const BillLine& line : lines) {
        const auto rate = rates.find(line.technician);
        // A technician without a rate earns 0, but the line is still listed.
        const double commission = line.price * line.quantity * (rate == rates.end() ? 0.0 : rate->second);
        total += commission;
        rows.push_back({{line.technician, Moment(line.time), line.name, Amount(line.price), Amount(line.quantity),
                         Amount(line.price * line.quantity), Amount(commission),
                         line.called != 0 ? QStringLiteral("是") : QStringLiteral("否")},
                        line.key});
    }
    rows.push_back({{QStringLiteral("合计"), QString(), QString(), QString(), QString(), QString(), Amount(total),
                     QString()}});
    return rows;
}

// The same sums per item as DepartmentSummary, but chosen by venue kind and consumption type, and
// with quantity ahead of price in the cells. The blank cells of the last row cover both columns,
// so its amounts start at the fourth cell in either list.
ReportRows GoodsSummary(CADODatabase& db, const QDateTime& begin, const QDateTime& end, const GoodsFilter& filter)
{
    QVariantList params;
    const QString conditions = GoodsConditions(filter, params);
    ReportRows rows;
    Split total;
    for (const auto& [name, split] : SplitByName(ReadLines(db, begin, end, true, conditions, params))) {
        rows.push_back({{name, Amount(split.quantity), Amount(split.price), Amount(split.amount), Amount(split.paid),
                         Amount(split.discount), Amount(split.gift), Amount(split.free)}});
        total.amount += split.amount;
        total.paid += split.paid;
        total.discount += split.discount;
        total.gift += split.gift;
        total.free += split.free;
    }
    rows.push_back({{QStringLiteral("汇总"), QString(), QString(), Amount(total.amount), Amount(total.paid),
                     Amount(total.discount), Amount(total.gift), Amount(total.free)}});
    return rows;
}

// Reads the lines once and lists them in three blocks: bought, gifts, free. Lines of another kind
// appear in no block and so not in the total either.
ReportRows GoodsDetail(CADODatabase& db, const QDateTime& begin, const QDateTime& end, const GoodsFilter& filter)
{
    QVariantList params;
    const QString conditions = GoodsConditions(filter, params);
    const std::vector<BillLine> all = ReadLines(db, begin, end, true, conditions, params);
    const QMap<int, QString> venueNames = VenueKindNames(db);
    ReportRows rows;
    double grandTotal = 0.0;
    for (int kind : {0, 1, 3}) {
        std::vector<BillLine> lines;
        std::copy_if(all.begin(), all.end(), std::back_inserter(lines),
                     [kind](const BillLine& line) { return line.kind == kind; });
        std::stable_sort(lines.begin(), lines.end(), [kind](const BillLine& a, const BillLine& b) {
            // Bought lines also sort by price, which brings the lines of an item sold at the same
            // price together. The runs are still cut by name, so all these prices share one
            // subtotal.
            if (kind == 0)
                return std::tie(a.venueKind, a.name, a.price, a.time) < std::tie(b.venueKind, b.name, b.price, b.time);
            return std::tie(a.venueKind, a.name, a.time) < std::tie(b.venueKind, b.name, b.time);
        });
        // What a line counts for in its own row, the subtotal and the total. A bought line of 80 ×
        // 2 with factor 0.5 counts 80, the same line as a gift counts the full 160, although its
        // factor is shown in the row.
        auto value = [kind](const BillLine& line) {
            return kind == 0 ? line.price * line.quantity * line.factor : line.price * line.quantity;
        };
        AppendRuns(
            rows, lines, [](const BillLine& line) { return line.name; },
            [&](const BillLine& line) {
                // The total grows as the rows are made, which is right because AppendRuns makes
                // one row for each line. It takes in gifts and free lines as well as bought ones.
                grandTotal += value(line);
                return ReportRow{{line.name, Amount(line.price), Amount(line.quantity), Amount(line.factor),
                                  Amount(value(line)), Moment(line.time), line.technician, KindText(line.kind),
                                  line.login, venueNames.value(line.venueKind), line.number, line.bill, line.remark},
                                 line.key};
            },
            [&](size_t from, size_t to) {
                // `from` and `to` are places in `lines`, `to` excluded, so this must be the very
                // vector handed to AppendRuns.
                double quantity = 0.0, sum = 0.0;
                for (size_t i = from; i < to; ++i) {
                    quantity += lines[i].quantity;
                    sum += value(lines[i]);
                }
                // As many cells as a line's row has; 2 and 4 put the sums under the quantity and
                // value columns.
                QStringList cells(13);
                cells[0] = QStringLiteral("单项汇总");
                cells[2] = Amount(quantity);
                cells[4] = Amount(sum);
                return ReportRow{cells, 0};
            });
    }
    QStringList cells(13);
    cells[0] = QStringLiteral("汇总");
    cells[4] = Amount(grandTotal);
    rows.push_back({cells, 0});
    return rows;
}

namespace {

const char* const kPaymentAmounts[7] = {"ffkje", "fxj", "fdjq", "fyhk", "fhyk", "fySq", "fysqwc"};

// The login as the list orders the runs: by its characters, a missing one
// as none.
QString LoginOrder(const CADODatabase& db)
{
    return db.CharacterOrder(QStringLiteral("coalesce(strdlzh,'')"));
}

// The columns of a record the list reads, the amounts in the order of
// kPaymentAmounts: a read-through reads every cell by its place. The
// read-through's order keys are the columns themselves, the fixed-width ones
// first: PostgreSQL's sort then finds each key at a fixed place in its rows
// instead of walking past the texts, twice as fast.
QString RecordColumns(const CADODatabase& db)
{
    return QStringLiteral("coalesce(nxtlbIndex,0), nskjlsy, dtjzsj, ffkje, fxj, fdjq, fyhk, fhyk, fySq, fysqwc, ") +
           LoginOrder(db);
}
// Places in the select list of RecordColumns, to be changed together with it: the seven amounts
// take 3 to 9, which puts the login at 10. A column added or moved there without this would fill
// the cells from the wrong fields.
enum : int { kRecordVenueKind, kRecordKey, kRecordTime, kRecordFirstAmount, kRecordLogin = kRecordFirstAmount + 7 };

// The ten cells shared by records, subtotals and the total, which keeps their amounts in the same
// columns. `values` must hold seven amounts.
QStringList PaymentCells(const QString& first, const QString& second, const double* values, const QString& last)
{
    QStringList cells;
    cells.reserve(10);
    cells << first << second;
    for (int i = 0; i < 7; ++i)
        cells << Amount(values[i]);
    cells << last;
    return cells;
}

// The row after a run's records, and the last row.
ReportRow RunSubtotal(const double* sums)
{
    return {PaymentCells(QString(), QStringLiteral("单项汇总"), sums, QString()), 0, true};
}

ReportRow GrandTotal(const double* totals)
{
    return {PaymentCells(QString(), QStringLiteral("合计"), totals, QString()), 0, true};
}

// Cashiers by their characters (code points), as the server orders them
// through CADODatabase::CharacterOrder.
bool CharactersBefore(const QString& a, const QString& b)
{
    // QString's own comparison goes by UTF-16 units and would differ beyond the basic plane:
    // U+20000 starts with the unit D840 and would sort before U+FF01, while by code point it comes
    // after it.
    return a.toUcs4() < b.toUcs4();
}

} // namespace

// Goes through the pages, so the conditions, the order and the sums are defined in one place.
ReportRows CashierRecords(CADODatabase& db, const QDateTime& begin, const QDateTime& end, const QString& login,
                          int venueKind)
{
    CashierRecordPages pages(db, begin, end, login, venueKind);
    return AllRows(pages);
}

// `m_where` and `m_params` are built side by side, one value for each placeholder in order, and
// are reused by every later statement, which adds its own conditions and values after them.
CashierRecordPages::CashierRecordPages(CADODatabase& db, const QDateTime& begin, const QDateTime& end,
                                       const QString& login, int venueKind, int pageRows)
    : GroupedRowPages(pageRows)
    , m_db(&db)
    , m_where(QStringLiteral(" where dtjzsj>=? and dtjzsj<=?"))
    , m_params{begin, end}
{
    if (!login.isEmpty()) {
        m_where += QStringLiteral(" and strdlzh=?");
        m_params << login;
    }
    // No coalesce is needed here: the kind asked for is never 0, and a null index equals no value.
    if (venueKind != 0) {
        m_where += QStringLiteral(" and nxtlbIndex=?");
        m_params << venueKind;
    }
    m_venueNames = VenueKindNames(db);
    // A run is one venue kind and cashier (a missing one reads as none);
    // its sums are those of the records the pages give.
    CADORecordset rs(&db);
    if (rs.Open(QStringLiteral("select coalesce(nxtlbIndex,0), coalesce(strdlzh,'') from tbl_jz_skjl%1 "
                               "group by coalesce(nxtlbIndex,0), coalesce(strdlzh,'')")
                    .arg(m_where),
                m_params))
        for (; !rs.IsEOF(); rs.MoveNext()) {
            Run run;
            run.venueKind = rs.FieldInt(0);
            run.login = rs.FieldString(1);
            m_runs.push_back(run);
        }
    // Runs by venue kind, then cashier by characters, on every engine.
    std::sort(m_runs.begin(), m_runs.end(), [](const Run& a, const Run& b) {
        // Has to match the order by of RecordStream, or the list read in one go would show its
        // runs in another order than the pages.
        return a.venueKind != b.venueKind ? a.venueKind < b.venueKind : CharactersBefore(a.login, b.login);
    });
}

// Reads up to `limit` records of one run in key order. Going on from the last key rather than by
// an offset means that, after key 5120, the next page asks for keys above 5120, and rows added or
// deleted before it shift nothing. `m_lastKey` must therefore be from this same run when
// `fromStart` is false.
ReportRows CashierRecordPages::ReadGroup(size_t group, bool fromStart, int limit)
{
    Run& run = m_runs[group];
    QString sql = QStringLiteral("select %1 from tbl_jz_skjl").arg(RecordColumns(*m_db)) + m_where;
    QVariantList params = m_params;
    // The constructor grouped null with 0, so the run of kind 0 must ask for both, or its records
    // without a venue kind would be missed. The empty login below is treated the same way.
    if (run.venueKind == 0)
        sql += QStringLiteral(" and (nxtlbIndex=? or nxtlbIndex is null)");
    else
        sql += QStringLiteral(" and nxtlbIndex=?");
    params << run.venueKind;
    if (run.login.isEmpty())
        sql += QStringLiteral(" and (strdlzh=? or strdlzh is null)");
    else
        sql += QStringLiteral(" and strdlzh=?");
    params << run.login;
    if (!fromStart) {
        sql += QStringLiteral(" and nskjlsy>?");
        params << m_lastKey;
    }
    sql += QStringLiteral(" order by nskjlsy limit ?");
    params << limit;
    ReportRows rows;
    CADORecordset rs(m_db);
    OpenPageOrFail(rs, sql, params);
    // Each record read is added to the run's sums, so a record is to be read once; a second read
    // would count it twice in the subtotal and the total.
    for (; !rs.IsEOF(); rs.MoveNext())
        rows.push_back(Row(rs, run.sums));
    return rows;
}

// Makes the list row of the current record and adds its amounts to `sums` when given. The cells
// are read by place, so `rs` must have been opened with RecordColumns. `login` spares a second
// read of that cell when the caller already has it; its end is trimmed for display only.
ReportRow CashierRecordPages::Row(CADORecordset& rs, double* sums, const QString* login)
{
    double amounts[7] = {};
    for (int i = 0; i < 7; ++i) {
        amounts[i] = rs.FieldFloat(kRecordFirstAmount + i);
        if (sums)
            sums[i] += amounts[i];
    }
    // Remembered as the point from which ReadGroup continues.
    m_lastKey = rs.FieldInt(kRecordKey);
    return {PaymentCells(Moment(rs, kRecordTime), login ? TrimEnd(*login) : Text(rs, kRecordLogin), amounts,
                         m_venueNames.value(rs.FieldInt(kRecordVenueKind))),
            m_lastKey};
}

// The records of the period in the list's order, read once (a statement a
// run would walk the period once for each cashier), each run's 单项汇总
// and the 合计 summed from the records as they are read: the rows and
// their sums are of one moment, and a run new since the pages were counted
// is among them. The server orders the cashiers by their characters, as
// the pages order their runs.
class CashierRecordPages::RecordStream : public ReportRowStream {
public:
    explicit RecordStream(const CashierRecordPages& pages)
        : m_pages(pages)
        , m_rs(pages.m_db)
    {
    }

    // Gives one row a call. With two records of run A and one of B the calls give A, A, subtotal,
    // B, subtotal, total, and then false. A period without records gives the total alone, all
    // zeros.
    bool Next(ReportRow& row) override
    {
        // The statement is opened by the first call, not by the constructor, so making a stream
        // does not yet occupy the connection.
        if (!m_rs.IsOpen())
            Open();
        if (!m_rs.IsEOF()) {
            // The run's venue kind and cashier as the server grouped them,
            // a missing one as none.
            const int venueKind = m_rs.FieldInt(kRecordVenueKind);
            const QString login = m_rs.FieldString(kRecordLogin);
            // The recordset stays on the new run's first record while the old run is closed. The
            // next call finds that record again, with `m_inRun` now false, and starts the new run
            // with it.
            if (m_inRun && (venueKind != m_venueKind || login != m_login))
                return CloseRun(row);
            m_inRun = true;
            m_venueKind = venueKind;
            m_login = login;
            row = m_pages.Row(m_rs, m_sums, &m_login);
            m_rs.MoveNext();
            return true;
        }
        if (m_inRun)
            return CloseRun(row);
        if (m_closed)
            return false;
        // Set before the total is given, so that it comes once and the following call ends the
        // stream.
        m_closed = true;
        row = GrandTotal(m_totals);
        return true;
    }

private:
    // Nothing else runs on the connection until the last record is read.
    void Open()
    {
        // The venue kind and login are ordered by the same expressions that are selected, so equal
        // values arrive together and Next can tell a new run by comparing with the previous
        // record. The key comes last, as in ReadGroup.
        OpenForwardOrFail(m_rs,
                          QStringLiteral("select %1 from tbl_jz_skjl%2 order by coalesce(nxtlbIndex,0), %3, nskjlsy")
                              .arg(RecordColumns(*m_pages.m_db), m_pages.m_where, LoginOrder(*m_pages.m_db)),
                          m_pages.m_params, CADORecordset::ForwardRead::Alone);
    }
    // The 单项汇总 of the run read last into `row`.
    bool CloseRun(ReportRow& row)
    {
        row = RunSubtotal(m_sums);
        // Moves the run's sums into the totals and sets them back to zero in one step; without the
        // reset the next subtotal would include this run.
        for (int i = 0; i < 7; ++i)
            m_totals[i] += std::exchange(m_sums[i], 0.0);
        m_inRun = false;
        return true;
    }

    // A copy, so the stream does not depend on the pages it was made from, and the last key that
    // Row sets is the copy's and not theirs. The database connection is still shared.
    CashierRecordPages m_pages;
    CADORecordset m_rs;
    bool m_inRun = false;
    int m_venueKind = 0;
    QString m_login;
    double m_sums[7] = {};   // of the run read
    double m_totals[7] = {}; // of the runs closed
    bool m_closed = false;
};

std::unique_ptr<ReportRowStream> CashierRecordPages::ReadThrough() const
{
    // RecordStream begins at the first record of the period, so pages that have already been read
    // in part take the base class's way through the rest.
    if (!AtStart())
        return GroupedRowPages::ReadThrough();
    return std::make_unique<RecordStream>(*this);
}

// The sums are gathered by ReadGroup, so they are complete only once the run's last page has been
// read.
ReportRows CashierRecordPages::CloseGroup(size_t group)
{
    return {RunSubtotal(m_runs[group].sums)};
}

// The copy takes along the runs, the sums so far and the last key.
std::unique_ptr<ReportRowPages> CashierRecordPages::Clone() const
{
    return std::make_unique<CashierRecordPages>(*this);
}

// Adds up the runs' sums rather than asking the database again, so the total agrees with the
// subtotals shown. Runs not read yet add nothing.
ReportRows CashierRecordPages::Closing()
{
    double totals[7] = {};
    for (const Run& run : m_runs)
        for (int i = 0; i < 7; ++i)
            totals[i] += run.sums[i];
    return {GrandTotal(totals)};
}

// Built like GoodsDetail, in blocks of bought, gift and free lines, but chosen and sorted by
// department, with the department as the last of eleven cells. An empty `department` takes all.
ReportRows DepartmentSettlement(CADODatabase& db, const QDateTime& begin, const QDateTime& end,
                                const QString& department)
{
    QVariantList params;
    QString conditions;
    if (!department.isEmpty()) {
        conditions = QStringLiteral(" and strbmmc=?");
        params << department;
    }
    const std::vector<BillLine> all = ReadLines(db, begin, end, true, conditions, params);
    const QMap<int, QString> venueNames = VenueKindNames(db);
    ReportRows rows;
    double grandTotal = 0.0;
    for (int kind : {0, 1, 3}) {
        std::vector<BillLine> lines;
        std::copy_if(all.begin(), all.end(), std::back_inserter(lines),
                     [kind](const BillLine& line) { return line.kind == kind; });
        // The department leads the order, but the runs below are cut by item name alone: a
        // subtotal closes a stretch of equal names, and an item can have several of them in one
        // block.
        std::stable_sort(lines.begin(), lines.end(), [](const BillLine& a, const BillLine& b) {
            return std::tie(a.department, a.venueKind, a.name, a.time)
                   < std::tie(b.department, b.venueKind, b.name, b.time);
        });
        // Bought lines count after their factor, gifts and free lines at full price, and all three
        // kinds flow into the last row's sum.
        auto value = [kind](const BillLine& line) {
            return kind == 0 ? line.price * line.quantity * line.factor : line.price * line.quantity;
        };
        AppendRuns(
            rows, lines, [](const BillLine& line) { return line.name; },
            [&](const BillLine& line) {
                grandTotal += value(line);
                return ReportRow{{line.name, Amount(line.price), Amount(line.quantity), Amount(line.factor),
                                  Amount(value(line)), Moment(line.time), line.technician, KindText(line.kind),
                                  line.login, venueNames.value(line.venueKind), line.department},
                                 line.key};
            },
            [&](size_t from, size_t to) {
                double quantity = 0.0, sum = 0.0;
                for (size_t i = from; i < to; ++i) {
                    quantity += lines[i].quantity;
                    sum += value(lines[i]);
                }
                // Eleven cells, as in the line rows above, with the sums under quantity and value.
                QStringList cells(11);
                cells[0] = QStringLiteral("单项汇总");
                cells[2] = Amount(quantity);
                cells[4] = Amount(sum);
                return ReportRow{cells, 0};
            });
    }
    QStringList cells(11);
    cells[0] = QStringLiteral("汇总");
    cells[4] = Amount(grandTotal);
    rows.push_back({cells, 0});
    return rows;
}

} // namespace reports
