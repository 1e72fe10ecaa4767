#include <reports/RevenueQueries.h>

#include <reports/SalesQueries.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Varnik/Global.h>

#include <platform/Reporting.h>

#include <algorithm>
#include <array>
#include <map>
#include <tuple>

namespace reports {

namespace {

// " and nxtlbIndex=? and nzdzt=?" as a venue kind (0 all) and a bill state
// (-1 all) ask, with their values.
void AppendKindAndState(QString& sql, QVariantList& params, int venueKind, int state)
{
    if (venueKind != 0) {
        sql += QStringLiteral(" and nxtlbIndex=?");
        params << venueKind;
    }
    if (state != -1) {
        sql += QStringLiteral(" and nzdzt=?");
        params << state;
    }
}

} // namespace

ReportRows SalesCommission(CADODatabase& db, const QDateTime& begin, const QDateTime& end, int venueKind,
                           const std::optional<QString>& salesperson)
{
    QString sql = QStringLiteral("select * from tbl_jz_bkxfb where dtjlsj>=? and dtjlsj<=? and fxstcje>0.0");
    QVariantList params{begin, end};
    if (venueKind != 0) {
        sql += QStringLiteral(" and nxtlbIndex=?");
        params << venueKind;
    }
    if (salesperson) {
        sql += QStringLiteral(" and strxsbh=?");
        params << *salesperson;
    }
    sql += QStringLiteral(" order by dtjlsj,nxfjlsy");
    ReportRows rows;
    double total = 0.0;
    CADORecordset rs(&db);
    if (rs.Open(sql, params))
        for (; !rs.IsEOF(); rs.MoveNext()) {
            const double commission = rs.FieldFloat(QStringLiteral("fxstcje"));
            const double quantity = rs.FieldFloat(QStringLiteral("fsm"));
            total += commission * quantity;
            rows.push_back({{rs.FieldString(QStringLiteral("strxfxmname")), rs.FieldString(QStringLiteral("strxsbh")),
                             Moment(rs.FieldODT(QStringLiteral("dtjlsj"))), Amount(commission), Amount(quantity),
                             Amount(commission * quantity)},
                            rs.FieldInt(QStringLiteral("nxfjlsy"))});
        }
    rows.push_back({{QStringLiteral("总计"), QString(), QString(), QString(), QString(), Amount(total)}});
    return rows;
}

ReportRows SalespersonSummary(CADODatabase& db, const QDateTime& begin, const QDateTime& end, int venueKind)
{
    // The commission of every code in the period, in one grouped statement.
    std::map<QString, double> byCode;
    {
        QString sql = QStringLiteral("select strxsbh, sum(fxstcje*fsm) as fxstcze from tbl_jz_bkxfb where dtjlsj>=? and "
                                     "dtjlsj<=? and fxstcje>0.0 and strxsbh is not null");
        QVariantList params{begin, end};
        if (venueKind != 0) {
            sql += QStringLiteral(" and nxtlbIndex=?");
            params << venueKind;
        }
        CADORecordset rs(&db);
        if (rs.Open(sql + QStringLiteral(" group by strxsbh"), params))
            for (; !rs.IsEOF(); rs.MoveNext())
                byCode[rs.FieldString(QStringLiteral("strxsbh"))] += rs.FieldFloat(QStringLiteral("fxstcze"));
    }
    // Only the salespersons of the base data are listed and totalled: lines
    // whose code names none of them count nowhere on this page.
    ReportRows rows;
    double total = 0.0;
    CADORecordset rs(&db);
    if (rs.Open(QStringLiteral("select * from tbl_base_xsry order by nxsryIndex")))
        for (; !rs.IsEOF(); rs.MoveNext()) {
            const QString code = rs.FieldString(QStringLiteral("strxsbh"));
            const auto found = byCode.find(code);
            const double amount = found == byCode.end() ? 0.0 : found->second;
            total += amount;
            rows.push_back({{code, Amount(amount)}, rs.FieldInt(QStringLiteral("nxsryIndex"))});
        }
    rows.push_back({{QStringLiteral("总计"), Amount(total)}});
    return rows;
}

ReportRows ReturnedItems(CADODatabase& db, const QDateTime& begin, const QDateTime& end)
{
    struct Returned {
        qint64 key;
        int venueKind;
        QString name;
        QDateTime time;
        QStringList cells;
        double value;
    };
    std::vector<Returned> lines;
    {
        CADORecordset rs(&db);
        if (rs.Open(QStringLiteral("select * from tbl_jz_xfthlb where dtjlsj>=? and dtjlsj<=? order by nxfjlsy"),
                    {begin, end}))
            for (; !rs.IsEOF(); rs.MoveNext()) {
                Returned line;
                line.key = rs.FieldInt(QStringLiteral("nxfjlsy"));
                line.venueKind = rs.FieldInt(QStringLiteral("nxtlbIndex"));
                line.name = rs.FieldString(QStringLiteral("strxfxmname"));
                line.time = rs.FieldODT(QStringLiteral("dtjlsj"));
                const double price = rs.FieldFloat(QStringLiteral("fjg"));
                const double quantity = rs.FieldFloat(QStringLiteral("fsm"));
                line.value = price * quantity;
                line.cells = {rs.FieldString(QStringLiteral("strkdh")), line.name, Amount(price), Amount(quantity),
                              Amount(line.value), Moment(line.time), rs.FieldString(QStringLiteral("strjsbh")),
                              rs.FieldString(QStringLiteral("strdlzh"))};
                lines.push_back(line);
            }
    }
    std::stable_sort(lines.begin(), lines.end(), [](const Returned& a, const Returned& b) {
        return std::tie(a.venueKind, a.name, a.time) < std::tie(b.venueKind, b.name, b.time);
    });
    const QMap<int, QString> venueNames = VenueKindNames(db);
    ReportRows rows;
    double total = 0.0;
    for (Returned& line : lines) {
        total += line.value;
        line.cells << venueNames.value(line.venueKind);
        rows.push_back({line.cells, line.key});
    }
    QStringList last(9);
    last[0] = QStringLiteral("汇总");
    last[4] = Amount(total);
    rows.push_back({last});
    return rows;
}

QString BillStateText(int state)
{
    switch (state) {
    case 0:
        return QStringLiteral("开单");
    case 1:
        return QStringLiteral("结账");
    case 2:
        return QStringLiteral("挂账");
    case 3:
        return QStringLiteral("免单");
    case 4:
        return QStringLiteral("退单");
    default:
        return QString::number(state);
    }
}

RevenueBillPages::RevenueBillPages(CADODatabase& db, const QDateTime& begin, const QDateTime& end, int venueKind,
                                   int state, int pageRows)
    : m_db(&db)
    , m_pageRows(pageRows > 0 ? pageRows : 200)
    , m_bySettleTime(state != -1 && state != 0)
    , m_begin(begin)
    , m_end(end)
{
    AppendKindAndState(m_filter, m_filterParams, venueKind, state);
    m_venueNames = VenueKindNames(db);
    if (m_bySettleTime)
        m_run = Run::Unopened;
}

std::unique_ptr<ReportRowPages> RevenueBillPages::Clone() const
{
    return std::make_unique<RevenueBillPages>(*this);
}

const QString& RevenueBillPages::Columns()
{
    static const QString columns = QStringLiteral(
        "strkdh, dtkdsj, dtjzsj, fzk, ffkje, fxszr, fxj, fdjq, fhyk, fyhk, nzdzt, fySq, strdlzh, nxtlbIndex, fyj, "
        "nwtyj, fjzje, strbz");
    return columns;
}

ReportRow RevenueBillPages::Row(CADORecordset& rs, const QString& numbers, const QMap<int, QString>& venueNames,
                                double* sums, const QString* bill)
{
    // Every cell by its place in Columns(): a list of a year makes millions.
    enum : int { kBill = 0, kOpened = 1, kSettled = 2, kFirstAmount = 3, kState = 10, kPreAuth = 11, kUser = 12,
                 kVenueKind = 13, kDeposit = 14, kDepositHeld = 15, kTotal = 16, kNote = 17 };
    QStringList cells;
    cells.reserve(19);
    cells << (bill ? TrimEnd(*bill) : Text(rs, kBill)) << Moment(rs, kOpened) << Moment(rs, kSettled) << numbers;
    // fzk, then ffkje, fxszr, fxj, fdjq, fhyk, fyhk: the first six sums.
    for (int column = kFirstAmount; column < kFirstAmount + 7; ++column) {
        const double amount = rs.FieldFloat(column);
        if (sums && column > kFirstAmount)
            sums[column - kFirstAmount - 1] += amount;
        cells << Amount(amount);
    }
    const int billState = rs.FieldInt(kState);
    const double preAuth = rs.FieldFloat(kPreAuth);
    cells << Amount(billState == 0 ? preAuth : 0.0) << Amount(billState == 0 ? 0.0 : preAuth);
    cells << Text(rs, kUser) << BillStateText(billState) << venueNames.value(rs.FieldInt(kVenueKind));
    const double deposit = rs.FieldFloat(kDeposit);
    const bool depositHeld = rs.FieldInt(kDepositHeld) != 0;
    if (billState == 0)
        cells << Amount(deposit);
    else if (depositHeld)
        cells << Amount(deposit) + QStringLiteral("未退");
    else
        cells << Amount(0.0);
    const double total = rs.FieldFloat(kTotal);
    cells << Amount(total) << Text(rs, kNote);
    if (sums) {
        // As ReadTotals sums them: a bill without a state is no open bill.
        const bool open = billState == 0 && rs.FieldValue(kState).isValid();
        sums[open ? 6 : 7] += preAuth;
        if (open || depositHeld)
            sums[8] += deposit;
        sums[9] += total;
    }
    return {cells};
}

void RevenueBillPages::ReadTotals()
{
    if (m_totalsRead)
        return;
    m_totalsRead = true;
    const QString sums = QStringLiteral(
        "coalesce(sum(ffkje),0), coalesce(sum(fxszr),0), coalesce(sum(fxj),0), coalesce(sum(fdjq),0), "
        "coalesce(sum(fhyk),0), coalesce(sum(fyhk),0), coalesce(sum(case when nzdzt=0 then fySq else 0 end),0), "
        "coalesce(sum(case when nzdzt=0 then 0 else fySq end),0), "
        "coalesce(sum(case when nzdzt=0 or nwtyj<>0 then fyj else 0 end),0), coalesce(sum(fjzje),0)");
    CADORecordset rs(m_db);
    if (!m_bySettleTime) {
        // The sums of every bill of the query, in one statement.
        if (rs.Open(QStringLiteral("select %1 from tbl_jz_kdjl where dtkdsj>=? and dtkdsj<=?").arg(sums) + m_filter,
                    QVariantList{m_begin, m_end} + m_filterParams)
            && !rs.IsEOF())
            for (int i = 0; i < 10; ++i)
                m_sums[i] = rs.FieldFloat(i);
        return;
    }
    // One read of the period: the bills opened in it summed in one group,
    // and each bill whose open time is not in it (none, before it or after
    // it) in a group of its own, in the list's order: few (those open
    // across the period's start or end), however long ago one of them
    // opened. The open time is tested in an expression, so no plan walks
    // its index from the oldest one.
    const QString inside = QStringLiteral("dtkdsj>=? and dtkdsj<=?");
    if (rs.Open(QStringLiteral("select case when %1 then null else strkdh end, case when %1 then null else dtkdsj end, "
                               "%2 from tbl_jz_kdjl where dtjzsj>=? and dtjzsj<=?")
                        .arg(inside, sums)
                    + m_filter + QStringLiteral(" group by 1, 2 order by 2, 1"),
                QVariantList{m_begin, m_end, m_begin, m_end, m_begin, m_end} + m_filterParams))
        for (; !rs.IsEOF(); rs.MoveNext()) {
            for (int i = 0; i < 10; ++i)
                m_sums[i] += rs.FieldFloat(2 + i);
            if (rs.FieldValue(0).isValid()) // else the bills opened in the period
                AddBillOutside(rs);
        }
    if (!m_started && m_run == Run::Unopened && m_unopenedBills.isEmpty())
        NextRun();
}

void RevenueBillPages::AddBillOutside(CADORecordset& rs)
{
    const QString bill = rs.FieldString(0);
    if (!rs.FieldValue(1).isValid())
        m_unopenedBills << bill;
    else if (rs.FieldODT(1) < m_begin)
        m_billsBefore << bill;
    else
        m_billsAfter << bill;
}

void RevenueBillPages::ReadBillsOutside()
{
    if (m_outsideRead)
        return;
    // Along the settle time's index: few bills open across the period's
    // start or end, however long ago one of them opened.
    CADORecordset rs(m_db);
    OpenPageOrFail(rs,
                   QStringLiteral("select strkdh, dtkdsj from tbl_jz_kdjl where dtjzsj>=? and dtjzsj<=?") + m_filter
                       + QStringLiteral(" and (dtkdsj is null or dtkdsj<? or dtkdsj>?) order by dtkdsj, strkdh"),
                   QVariantList{m_begin, m_end} + m_filterParams + QVariantList{m_begin, m_end});
    for (; !rs.IsEOF(); rs.MoveNext())
        AddBillOutside(rs);
    m_outsideRead = true;
    if (!m_started && m_run == Run::Unopened && m_unopenedBills.isEmpty())
        NextRun();
}

void RevenueBillPages::ReadBillsOutsideWhole(std::vector<HeldBill> (&held)[3])
{
    // Their numbers first, one part for each kind of open time, so that
    // both times bound an index range: the period's range of the index of
    // the settle time, the open time and the number, read alone, or where
    // fewer bills opened before the period than in it, the older bills'
    // range of the open time's index. Either way only the bills open
    // across the period's start or end are read from the table.
    m_unopenedBills.clear();
    m_billsBefore.clear();
    m_billsAfter.clear();
    QStringList bills;
    {
        QString parts;
        QVariantList params;
        const char* const opened[] = {"dtkdsj is null", "dtkdsj<?", "dtkdsj>?"};
        for (int part = 0; part < 3; ++part) {
            if (part > 0)
                parts += QStringLiteral(" union all ");
            parts += QStringLiteral("select strkdh, dtkdsj from tbl_jz_kdjl where dtjzsj>=? and dtjzsj<=? and ")
                     + QLatin1String(opened[part]);
            params << m_begin << m_end;
            if (part > 0)
                params << (part == 1 ? m_begin : m_end);
        }
        CADORecordset rs(m_db);
        OpenPageOrFail(rs,
                       QStringLiteral("select strkdh from (%1) o order by case when dtkdsj is null then 0 else 1 "
                                      "end, dtkdsj, strkdh")
                           .arg(parts),
                       params);
        for (; !rs.IsEOF(); rs.MoveNext())
            bills << rs.FieldString(0);
    }
    // Then the bills with their numbers, a run of them at a time, in the
    // list's order: those without an open time, before the period, after it.
    // The stays are named by the bills too, so that they are read through
    // their index by bill whatever join the planner picks.
    for (qsizetype first = 0; first < bills.size(); first += kReadThroughRows) {
        QStringList marks;
        QVariantList chosen;
        for (const QString& bill : bills.mid(first, kReadThroughRows)) {
            marks << QStringLiteral("?");
            chosen << bill;
        }
        const QString list = marks.join(u',');
        CADORecordset rs(m_db);
        OpenPageOrFail(rs,
                       QStringLiteral("select b.*, s.strbhname from (select %1 from tbl_jz_kdjl where strkdh in "
                                      "(%2)%3) b left join tbl_jz_kdbhsyb s on s.strkdh=b.strkdh and s.strkdh in "
                                      "(%2) order by case when b.dtkdsj is null then 0 else 1 end, b.dtkdsj, "
                                      "b.strkdh, s.nkdbhsysy")
                           .arg(Columns(), list, m_filter),
                       chosen + m_filterParams + chosen);
        while (!rs.IsEOF()) {
            const int run = !rs.FieldValue(1).isValid() ? 0 : rs.FieldODT(1) < m_begin ? 1 : 2;
            AddBillOutside(rs);
            HeldBill bill;
            ReportRows rows = ReadBillsWithNumbers(rs, 1, bill.sums);
            bill.row = std::move(rows.front());
            held[run].push_back(std::move(bill));
        }
    }
    m_outsideRead = true;
    if (m_run == Run::Unopened && m_unopenedBills.isEmpty())
        NextRun();
}

const QStringList* RevenueBillPages::RunBills() const
{
    switch (m_run) {
    case Run::Unopened: return &m_unopenedBills;
    case Run::Before: return &m_billsBefore;
    case Run::After: return &m_billsAfter;
    default: return nullptr;
    }
}

void RevenueBillPages::NextRun()
{
    m_started = false;
    m_nextBill = 0;
    if (!m_bySettleTime)
        m_run = Run::Done;
    // The next run; one read by numbers only when it has bills.
    while (m_run != Run::Done) {
        m_run = static_cast<Run>(static_cast<int>(m_run) + 1);
        const QStringList* bills = RunBills();
        if (!bills || !bills->isEmpty())
            break;
    }
    m_atEnd = m_run == Run::Done;
}

QString RevenueBillPages::RunStatement(QVariantList& params, bool limit, bool numbers) const
{
    // The next bills after the last one read, in (open time, number)
    // order: the index range starts at the last open time read, so a page
    // reads its own rows and not the pages before it.
    QString sql = QStringLiteral("select %1 from tbl_jz_kdjl where dtkdsj>=? and dtkdsj<=?").arg(Columns());
    params << (m_started ? QVariant(m_lastTime) : QVariant(m_begin)) << m_end;
    if (m_bySettleTime) {
        sql += QStringLiteral(" and dtjzsj>=? and dtjzsj<=?");
        params << m_begin << m_end;
    }
    if (m_started) {
        sql += QStringLiteral(" and (dtkdsj>? or strkdh>?)");
        params << m_lastTime << m_lastBill;
    }
    sql += m_filter;
    params << m_filterParams;
    if (numbers) {
        // Each bill's numbers come with it, read in the same pass: a bill
        // once for each of its numbers, in the order they were written.
        return QStringLiteral("select b.*, s.strbhname from (%1) b left join tbl_jz_kdbhsyb s on s.strkdh=b.strkdh "
                              "order by b.dtkdsj,b.strkdh,s.nkdbhsysy")
            .arg(sql);
    }
    sql += QStringLiteral(" order by dtkdsj,strkdh");
    if (limit)
        sql += QStringLiteral(" limit ?");
    return sql;
}

ReportRows RevenueBillPages::ReadNumberedBills(int limit, double* sums)
{
    const QStringList& bills = *RunBills();
    const QStringList chosen = bills.mid(m_nextBill, limit);
    m_nextBill += chosen.size();
    ReportRows rows;
    QStringList marks;
    QVariantList params;
    for (const QString& bill : chosen) {
        marks << QStringLiteral("?");
        params << bill;
    }
    CADORecordset rs(m_db);
    if (!chosen.isEmpty()) {
        OpenPageOrFail(rs,
                       QStringLiteral("select %1 from tbl_jz_kdjl where strkdh in (%2) order by %3")
                           .arg(Columns(), marks.join(u','),
                                m_run == Run::Unopened ? QStringLiteral("strkdh") : QStringLiteral("dtkdsj,strkdh")),
                       params);
        rows = ReadBills(rs, limit, sums);
    }
    if (m_nextBill >= bills.size())
        NextRun();
    return rows;
}

ReportRows RevenueBillPages::ReadBills(CADORecordset& rs, int limit, double* sums)
{
    ReportRows rows;
    for (; static_cast<int>(rows.size()) < limit && !rs.IsEOF(); rs.MoveNext()) {
        rows.push_back(Row(rs, QString(), m_venueNames, sums));
        // As stored, where the list shows dtkdsj to the second and the number trimmed.
        m_lastTime = rs.FieldString(1);
        m_lastBill = rs.FieldString(0);
        m_started = true;
    }
    return rows;
}

ReportRows RevenueBillPages::ReadBillsWithNumbers(CADORecordset& rs, int limit, double* sums)
{
    ReportRows rows;
    ReadBillsWithNumbers(rs, limit, rows, sums);
    return rows;
}

void RevenueBillPages::ReadBillsWithNumbers(CADORecordset& rs, int limit, ReportRows& rows, double* sums)
{
    // The numbers (the last column) of a bill are on its rows, which come
    // one after another; the first of them gives the bill's columns.
    enum : int { kBill = 0 };
    const int numberColumn = rs.FieldCount() - 1;
    // At its size at once: a growing batch makes the heap gather every
    // small block the rows before it freed, again at each step.
    const size_t end = rows.size() + size_t(std::max(limit, 0));
    rows.reserve(end);
    QString bill; // of the row at `rs`, once read for the row before
    bool billRead = false;
    while (rows.size() < end && !rs.IsEOF()) {
        if (!billRead)
            bill = rs.FieldString(kBill);
        ReportRow row = Row(rs, QString(), m_venueNames, sums, &bill);
        QString numbers;
        for (;;) {
            const QString number = rs.FieldString(numberColumn);
            if (!numbers.isEmpty())
                numbers += u';';
            numbers += number;
            rs.MoveNext();
            billRead = !rs.IsEOF();
            if (!billRead)
                break;
            QString next = rs.FieldString(kBill);
            if (next != bill) {
                bill = std::move(next);
                break;
            }
        }
        row.cells[3] = numbers;
        rows.push_back(std::move(row));
    }
}

void RevenueBillPages::FillNumbers(ReportRows& rows) const
{
    if (rows.empty())
        return;
    // The numbers of these bills, in the order they were written.
    QStringList marks;
    QVariantList bills;
    for (const ReportRow& row : rows) {
        marks << QStringLiteral("?");
        bills << row.cells[0];
    }
    QHash<QString, QString> numbers;
    CADORecordset stays(m_db);
    if (stays.Open(QStringLiteral("select strkdh, strbhname from tbl_jz_kdbhsyb where strkdh in (%1) order by "
                                  "nkdbhsysy")
                       .arg(marks.join(u',')),
                   bills))
        for (; !stays.IsEOF(); stays.MoveNext()) {
            QString& text = numbers[stays.FieldString(0)];
            if (!text.isEmpty())
                text += u';';
            text += stays.FieldString(1);
        }
    for (ReportRow& row : rows) {
        const auto found = numbers.constFind(row.cells[0]);
        if (found != numbers.constEnd())
            row.cells[3] = *found;
    }
}

ReportRows RevenueBillPages::Next()
{
    m_paged = true;
    if (m_bySettleTime)
        ReadBillsOutside();
    // Added to the 汇总 once the whole page is read.
    double sums[10] = {};
    ReportRows rows;
    while (!m_atEnd && static_cast<int>(rows.size()) < m_pageRows) {
        const int limit = m_pageRows - static_cast<int>(rows.size());
        if (RunBills()) {
            ReportRows read = ReadNumberedBills(limit, sums);
            rows.insert(rows.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
            continue;
        }
        QVariantList params;
        const QString sql = RunStatement(params, true);
        params << limit;
        CADORecordset rs(m_db);
        OpenPageOrFail(rs, sql, params);
        ReportRows read = ReadBills(rs, limit, sums);
        const bool runEnded = static_cast<int>(read.size()) < limit;
        rows.insert(rows.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
        if (runEnded)
            NextRun();
    }
    FillNumbers(rows);
    for (int i = 0; i < 10; ++i)
        m_sums[i] += sums[i];
    return rows;
}

// The bills opened in the period through one forward-only statement, a
// batch of bills at a time with their numbers, those outside it by their
// numbers, then the 汇总 row. From the first bill the 汇总 is summed from
// the bills as they are read, and on the settle time the bills outside
// the period are found by themselves: no second read of the period for
// the sums.
class RevenueBillPages::BillStream : public ReportRowStream {
public:
    explicit BillStream(const RevenueBillPages& pages)
        : m_pages(pages)
        , m_rs(pages.m_db)
        , m_summing(!pages.m_totalsRead && !pages.m_started && !pages.m_atEnd
                    && pages.m_run == (pages.m_bySettleTime ? Run::Unopened : Run::Inside))
        , m_holding(m_summing && pages.m_bySettleTime)
    {
        if (!m_summing)
            m_pages.ReadTotals();
        else if (m_holding)
            m_pages.ReadBillsOutsideWhole(m_held);
    }

    bool Next(ReportRow& row) override
    {
        double* sums = m_summing ? m_sums : nullptr;
        while (m_next >= m_rows.size()) {
            m_rows.clear();
            m_next = 0;
            if (m_pages.m_atEnd) {
                if (m_closed)
                    return false;
                m_closed = true;
                if (m_summing) {
                    std::copy(std::begin(m_sums), std::end(m_sums), std::begin(m_pages.m_sums));
                    m_pages.m_totalsRead = true;
                }
                m_rows = m_pages.Closing();
                continue;
            }
            if (m_pages.RunBills() && m_holding) {
                // Read whole with the first row; summed here, in the list's order.
                std::vector<HeldBill>& held = m_held[m_pages.m_run == Run::Unopened ? 0
                                                     : m_pages.m_run == Run::Before ? 1
                                                                                    : 2];
                m_rows.reserve(held.size());
                for (HeldBill& bill : held) {
                    for (int i = 0; i < 10; ++i)
                        m_sums[i] += bill.sums[i];
                    m_rows.push_back(std::move(bill.row));
                }
                held.clear();
                m_pages.NextRun();
                continue;
            }
            if (m_pages.RunBills()) {
                m_rows = m_pages.ReadNumberedBills(kReadThroughRows, sums);
                m_pages.FillNumbers(m_rows);
                continue;
            }
            if (!m_rs.IsOpen()) {
                // Nothing else runs on the connection until its last row.
                QVariantList params;
                const QString sql = m_pages.RunStatement(params, false, true);
                OpenForwardOrFail(m_rs, sql, params, CADORecordset::ForwardRead::Alone);
            }
            // Into the batch's own room: a new one each time makes the heap
            // gather the blocks the last batch's cells freed.
            m_pages.ReadBillsWithNumbers(m_rs, kReadThroughRows, m_rows, sums);
            if (m_rs.IsEOF()) {
                m_rs.Close();
                m_pages.NextRun();
            }
        }
        row = std::move(m_rows[m_next++]);
        return true;
    }

private:
    RevenueBillPages m_pages;
    CADORecordset m_rs;
    bool m_summing;         // the 汇总 is summed from the bills read
    bool m_holding;         // the bills outside the period are read whole first
    std::vector<HeldBill> m_held[3]; // ... by run: without an open time, before, after
    double m_sums[10] = {}; // of the bills read so, as ReadTotals sums them
    ReportRows m_rows;
    size_t m_next = 0;
    bool m_closed = false;
};

std::unique_ptr<ReportRowStream> RevenueBillPages::ReadThrough() const
{
    // Pages read on screen go on a page at a time, their 汇总 summing the
    // bills they gave with the rest.
    if (m_paged)
        return ReportRowPages::ReadThrough();
    return std::make_unique<BillStream>(*this);
}

ReportRows RevenueBillPages::Closing()
{
    QStringList last(19);
    last[0] = QStringLiteral("汇总");
    const int columns[] = {5, 6, 7, 8, 9, 10, 11, 12, 16, 17};
    for (int i = 0; i < 10; ++i)
        last[columns[i]] = Amount(m_sums[i]);
    return {{last, 0, true}};
}

ReportRows RevenueBills(CADODatabase& db, const QDateTime& begin, const QDateTime& end, int venueKind, int state)
{
    RevenueBillPages pages(db, begin, end, venueKind, state);
    return AllRows(pages);
}

ReportRows BillDetail(CADODatabase& db, const QString& billNumber)
{
    struct Detail {
        qint64 key;
        QString number;
        QDateTime time;
        QStringList cells;
    };
    std::vector<Detail> lines;
    CADORecordset rs(&db);
    if (rs.Open(QStringLiteral("select * from tbl_jz_bkxfb where strkdh=? order by nxfjlsy"), {billNumber}))
        for (; !rs.IsEOF(); rs.MoveNext()) {
            Detail line;
            line.key = rs.FieldInt(QStringLiteral("nxfjlsy"));
            line.number = rs.FieldString(QStringLiteral("strbhname"));
            line.time = rs.FieldODT(QStringLiteral("dtjlsj"));
            line.cells = {rs.FieldString(QStringLiteral("strxfxmname")), Amount(rs.FieldFloat(QStringLiteral("fjg"))),
                          Amount(rs.FieldFloat(QStringLiteral("fsm"))), Moment(line.time), line.number,
                          rs.FieldString(QStringLiteral("strdlzh"))};
            lines.push_back(line);
        }
    std::stable_sort(lines.begin(), lines.end(), [](const Detail& a, const Detail& b) {
        return std::tie(a.number, a.time) < std::tie(b.number, b.time);
    });
    ReportRows rows;
    for (const Detail& line : lines)
        rows.push_back({line.cells, line.key});
    return rows;
}

DeleteBillOutcome DeleteBill(CGlobal& global, const QString& billNumber)
{
    CADODatabase* db = global.GetConnection();
    DeleteBillOutcome outcome = DeleteBillOutcome::Deleted;
    try {
        db->RunInTransaction([&] {
            outcome = DeleteBillOutcome::Deleted;
            CADORecordset rs(db);
            long affected = 0;
            rs.Execute(QStringLiteral("delete from tbl_jz_kdjl where strkdh=?"), {billNumber}, &affected);
            if (affected == 0) {
                outcome = DeleteBillOutcome::NotFound;
                return;
            }
            for (const char* table : {"tbl_jz_bkxfb", "tbl_jz_xfthlb", "tbl_jz_kdbhsyb"})
                rs.Execute(QStringLiteral("delete from %1 where strkdh=?").arg(QString::fromLatin1(table)),
                           {billNumber});
            if (!global.WriteSystemLog(QStringLiteral("删除账单%1").arg(billNumber)))
                throw CAdoError(QStringLiteral("删除账单%1").arg(billNumber));
        });
    } catch (const CAdoError& error) {
        platform::ReportError(error.Description());
        return DeleteBillOutcome::Failed;
    }
    return outcome;
}

std::vector<RevenueWindow> RevenueWindows(PeriodKind kind, const QDate& begin, const QDate& end,
                                          const QTime& shiftStart)
{
    std::vector<RevenueWindow> windows;
    QDate start, bound;
    switch (kind) {
    case PeriodKind::Day:
        start = begin;
        bound = end.addDays(1);
        break;
    case PeriodKind::Month:
        start = QDate(begin.year(), begin.month(), 1);
        bound = QDate(end.year(), end.month(), 1).addMonths(1);
        break;
    case PeriodKind::Year:
        start = QDate(begin.year(), 1, 1);
        bound = QDate(end.year() + 1, 1, 1);
        break;
    }
    while (start < bound) {
        QDate next;
        QString key;
        if (kind == PeriodKind::Day) {
            next = start.addDays(1);
            key = QString::asprintf("%04d%02d%02d", start.year(), start.month(), start.day());
        } else if (kind == PeriodKind::Month) {
            next = start.addMonths(1);
            key = QString::asprintf("%04d%02d", start.year(), start.month());
        } else {
            next = start.addYears(1);
            key = QString::asprintf("%04d", start.year());
        }
        windows.push_back({key, QDateTime(start, shiftStart), QDateTime(next, shiftStart)});
        start = next;
    }
    return windows;
}

ReportRows RevenueSummary(CADODatabase& db, const std::vector<RevenueWindow>& windows, int venueKind, int state,
                          const RevenueProgress& progress)
{
    const int count = static_cast<int>(windows.size());
    std::vector<std::array<double, 9>> sums(windows.size(), std::array<double, 9>{});
    if (count > 0) {
        // One grouped read of the whole period: per calendar date, the bills
        // before the shift start apart from those after it, so each group
        // lies in one business day and so in one window.
        const QTime shiftStart = windows.front().start.time();
        const QString dateText = QStringLiteral("substr(cast(dtjzsj as varchar(19)),1,10)");
        const QString early =
            QStringLiteral("case when substr(cast(dtjzsj as varchar(19)),12,8)<? then 1 else 0 end");
        QString sql = QStringLiteral(
                          "select %1 as strrq, %2 as nqt, coalesce(sum(ffkje),0), coalesce(sum(fxszr),0), "
                          "coalesce(sum(fxj),0), coalesce(sum(fdjq),0), coalesce(sum(fhyk),0), coalesce(sum(fyhk),0), "
                          "coalesce(sum(case when nzdzt=0 then fySq else 0 end),0), "
                          "coalesce(sum(case when nzdzt=0 then 0 else fySq end),0), coalesce(sum(fjzje),0) "
                          "from tbl_jz_kdjl where dtjzsj>=? and dtjzsj<?")
                          .arg(dateText, early);
        QVariantList params{shiftStart.toString(QStringLiteral("HH:mm:ss")), windows.front().start,
                            windows.back().end};
        AppendKindAndState(sql, params, venueKind, state);
        sql += QStringLiteral(" group by 1, 2");
        CADORecordset rs(&db);
        if (rs.Open(sql, params))
            for (; !rs.IsEOF(); rs.MoveNext()) {
                const QDate date = QDate::fromString(rs.FieldString(0), QStringLiteral("yyyy-MM-dd"));
                if (!date.isValid())
                    continue;
                // A moment of the group's business day.
                QDateTime moment(date, shiftStart);
                if (rs.FieldInt(1) != 0)
                    moment = moment.addSecs(-1);
                const auto window = std::upper_bound(windows.begin(), windows.end(), moment,
                                                     [](const QDateTime& at, const RevenueWindow& w) {
                                                         return at < w.start;
                                                     });
                if (window == windows.begin())
                    continue;
                const size_t w = static_cast<size_t>(window - windows.begin()) - 1;
                if (moment >= windows[w].end)
                    continue;
                for (int i = 0; i < 9; ++i)
                    sums[w][static_cast<size_t>(i)] += rs.FieldFloat(2 + i);
            }
    }
    ReportRows rows;
    double totals[9] = {};
    for (int w = 0; w < count; ++w) {
        QStringList cells{windows[static_cast<size_t>(w)].key};
        for (int i = 0; i < 9; ++i) {
            const double value = sums[static_cast<size_t>(w)][static_cast<size_t>(i)];
            totals[i] += value;
            cells << Amount(value);
        }
        rows.push_back({cells});
        if (progress && !progress(w + 1, count))
            break;
    }
    QStringList last{QStringLiteral("汇总")};
    for (double total : totals)
        last << Amount(total);
    rows.push_back({last});
    return rows;
}

std::vector<std::map<int, double>> SettledRevenueByKind(CADODatabase& db, const std::vector<TimeSpan>& periods)
{
    std::vector<std::map<int, double>> revenue(periods.size());
    if (periods.empty())
        return revenue;
    // One grouped read per period, all in one statement: each reads its
    // own range of the settle time's index, and a bill in two periods
    // that overlap counts in both.
    QStringList parts;
    QVariantList params;
    for (size_t p = 0; p < periods.size(); ++p) {
        parts << QStringLiteral("select %1 as nsd, nxtlbIndex, coalesce(sum(ffkje),0) as ffkje from tbl_jz_kdjl "
                                "where dtjzsj>=? and dtjzsj<? group by nxtlbIndex")
                     .arg(p);
        params << periods[p].start << periods[p].end;
    }
    CADORecordset rs(&db);
    if (!rs.Open(parts.join(QStringLiteral(" union all ")), params))
        return revenue;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const size_t p = static_cast<size_t>(rs.FieldInt(0));
        const int kind = rs.FieldInt(1);
        const double value = rs.FieldFloat(2);
        if (p >= periods.size())
            continue;
        revenue[p][0] += value;
        if (kind != 0)
            revenue[p][kind] += value;
    }
    return revenue;
}

std::vector<std::map<QString, ItemSales>> ItemSalesByPeriod(CADODatabase& db, const std::vector<TimeSpan>& periods,
                                                            const QStringList& names)
{
    std::vector<std::map<QString, ItemSales>> sales(periods.size());
    if (periods.empty() || names.isEmpty())
        return sales;
    // One grouped read per period, all in one statement, each from the
    // index of the lines by item name and time (which holds price and
    // quantity too).
    QStringList marks;
    for (qsizetype i = 0; i < names.size(); ++i)
        marks << QStringLiteral("?");
    QStringList parts;
    QVariantList params;
    for (size_t p = 0; p < periods.size(); ++p) {
        parts << QStringLiteral("select %1 as nsd, strxfxmname, coalesce(sum(fsm),0) as fsm, coalesce(sum(fjg*fsm),0) "
                                "as fxjsl from tbl_jz_bkxfb where strxfxmname in (%2) and dtjlsj>=? and dtjlsj<? "
                                "group by strxfxmname")
                     .arg(p)
                     .arg(marks.join(u','));
        for (const QString& name : names)
            params << name;
        params << periods[p].start << periods[p].end;
    }
    CADORecordset rs(&db);
    if (!rs.Open(parts.join(QStringLiteral(" union all ")), params))
        return sales;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const size_t p = static_cast<size_t>(rs.FieldInt(0));
        if (p >= periods.size())
            continue;
        ItemSales& item = sales[p][rs.FieldString(1)];
        item.quantity += rs.FieldFloat(2);
        item.amount += rs.FieldFloat(3);
    }
    return sales;
}

} // namespace reports
