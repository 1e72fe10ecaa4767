/*
 * Fills a main and a member database with an invented but repeatable history of a venue, its size
 * given by a HistoryShape. Generate brings both schemas up to date, then writes each database in
 * one transaction: base data, settled bills and present guests in the main one, members and their
 * card payments in the other. Most rows are made inside the engine, by inserts that select from a
 * number series, with Dialect supplying each engine's spelling. Later inserts read what earlier
 * ones wrote (stays, then lines, then headers, then payments), so their order matters. Bill
 * numbers and times come from one arithmetic in both databases, which is how their rows match.
 * Upgrade and SetStatistics work on databases that already exist.
 */
#include "VenueHistory.h"

#include <Schemore/SchemaProcedure.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>

#include <QDateTime>

#include <memory>

namespace venuehistory {

namespace {

using tablor::Provider;

// The few expressions the engines spell differently; everything else is
// the suite's common SQL. Values are bound; `?` comes typed where
// PostgreSQL cannot infer the type from the context.
class Dialect {
public:
    explicit Dialect(bool postgres)
        : m_postgres(postgres)
    {
    }

    bool Postgres() const { return m_postgres; }
    // Each use puts one more placeholder into the text, and placeholders are filled by position,
    // so an expression used three times needs its value three times in the parameter list. The
    // cast also keeps `/` and `%` in whole numbers on PostgreSQL.
    QString Int() const { return m_postgres ? QStringLiteral("?::integer") : QStringLiteral("?"); }
    // Rows i = 0 .. (bound count - 1), as a table "g" with column i.
    QString Series() const
    {
        // Takes one bound value, the count: 3 gives i = 0, 1, 2. A count of 0 gives no row on
        // PostgreSQL but still row 0 on SQLite, whose recursion starts with an unconditional
        // select, so a caller that may have nothing to write has to return first, as
        // SettledHistory and Guests do.
        return m_postgres ? QStringLiteral("(select generate_series(0, ?::integer - 1) as i) g")
                          : QStringLiteral("(with recursive s(i) as (select 0 union all select i + 1 from s "
                                           "where i + 1 < ?) select i from s) g");
    }
    // A bound start time plus `seconds` (an integer expression).
    QString TimePlus(const QString& seconds) const
    {
        // Binds the start time first, then whatever `seconds` holds. The seconds must not be
        // negative: SQLite's modifier already begins with a plus sign, and "+-5 seconds" would
        // give null.
        return m_postgres ? QStringLiteral("(?::timestamp + (%1) * interval '1 second')").arg(seconds)
                          : QStringLiteral("datetime(?, '+' || (%1) || ' seconds')").arg(seconds);
    }
    // A time column plus `seconds` (an integer expression).
    QString ColumnPlus(const QString& column, const QString& seconds) const
    {
        // Adds no placeholder of its own, unlike TimePlus, so it asks for no further entry in the
        // parameter list.
        return m_postgres ? QStringLiteral("(%1 + (%2) * interval '1 second')").arg(column, seconds)
                          : QStringLiteral("datetime(%1, '+' || (%2) || ' seconds')").arg(column, seconds);
    }
    // The bill number of day `day` (integer expression, days after a bound
    // start date) and number `seq` of that day.
    QString BillNumber(const QString& day, const QString& seq) const
    {
        // Binds the start date first, then the values inside `day` and `seq`. Start 2026-03-01,
        // day 2, number 7 gives 2026030301000007. It must agree with the free function BillNumber
        // below. Numbers need to stay within six digits: PostgreSQL's lpad cuts a longer text,
        // while printf keeps it.
        return m_postgres
            ? QStringLiteral("(to_char(?::date + (%1), 'YYYYMMDD') || '01' || lpad((%2)::text, 6, '0'))").arg(day, seq)
            : QStringLiteral("(strftime('%Y%m%d', ?, '+' || (%1) || ' days') || '01' || printf('%06d', %2))")
                  .arg(day, seq);
    }
    // `value` (integer expression) as text padded with zeros to `width`.
    QString Padded(const QString& value, int width) const
    {
        // lpad cuts a value longer than `width`, printf does not, so the engines agree only up to
        // that width. The SQLite text holds a percent sign of its own, so insert it with a single
        // arg call together with the other parts; a later arg call could take it for a marker.
        return m_postgres ? QStringLiteral("lpad((%1)::text, %2, '0')").arg(value).arg(width)
                          : QStringLiteral("printf('%0") + QString::number(width) + QStringLiteral("d', ") + value
                + QLatin1Char(')');
    }

private:
    bool m_postgres;
};

// The same form SQLite's datetime() returns, so bound and computed times are stored alike and sort
// as text in order of time.
QString Stamp(const QDateTime& moment)
{
    return moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString Day(const QDate& day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

// Seconds after a day's 10:00 at which bill `seq` (expression) opens: the
// day's bills spread over twelve hours.
QString OpenOffset(const QString& day, const QString& seq, const QString& perDay)
{
    // Placeholders come in the order day, seq, perDay. Day 1, number 2 of 4 a day: 86400 + 86400 /
    // 4 = 108000 seconds, thirty hours after the first 10:00, so 16:00 the next day. The last bill
    // of a day opens at 22:00. On PostgreSQL the product seq * 43200 has to fit 32 bits, which
    // holds up to 49,710 bills a day.
    return QStringLiteral("(%1) * 86400 + ((%2) * 43200) / %3").arg(day, seq, perDay);
}

constexpr int kStaySeconds = 72000; // a stay of twenty hours: settled the next morning

// Writes the main database. Call BaseData, SettledHistory and Guests in this order: the second
// joins the rooms and items of the first, and the third numbers its bills after the second's. The
// caller opens and commits the transaction, and must keep the database and the shape alive, since
// only references are held.
class Writer {
public:
    Writer(CADODatabase& db, const HistoryShape& shape)
        : m_db(db)
        , m_shape(shape)
        , m_sql(db.ProviderKind() == Provider::PostgreSQL)
        , m_start(shape.today.addDays(-shape.days))
    {
    }

    // `params` holds one value for each question mark, in the order they stand in the finished
    // text, not in the order of the arg calls.
    void Run(const QString& sql, const QVariantList& params = {})
    {
        CADORecordset rs(&m_db);
        rs.Execute(sql, params);
    }

    // Expects empty tables. The numbers of rooms, items, types and groups are left to the
    // database, and later statements count on them starting at 1 in insert order: they pick a room
    // by nbhIndex and an item by nxfxmIndex through a remainder plus 1.
    void BaseData()
    {
        Run(QStringLiteral("insert into tbl_dic_xtlb (nxtlbIndex, strxtlbname) values (?, ?)"),
            {kVenueKind, QStringLiteral("客房")});
        Run(QStringLiteral("insert into tbl_js_bmb (strbmbh, strbmmc) values (?, ?)"),
            {QStringLiteral("01"), QStringLiteral("客房部")});
        const char* types[kRoomTypes] = {"标准间", "豪华间", "商务间", "套房", "总统套房"};
        for (int type = 0; type < kRoomTypes; ++type)
            Run(QStringLiteral("insert into tbl_base_leixing (strlxname, nxtlbIndex) values (?, ?)"),
                {QString::fromUtf8(types[type]), kVenueKind});
        // The order matters: the items below refer to the first group as nxfIndex 1 and to the
        // second as 2.
        for (const char* kind : {"酒水", "食品"})
            Run(QStringLiteral("insert into tbl_base_xflx (strxflxName, nxtlbIndex) values (?, ?)"),
                {QString::fromUtf8(kind), kVenueKind});
        // Item 7, for instance, gets the number "007", the price 10 + 14 = 24 and, being odd,
        // group 2 with the name "食品".
        for (int item = 1; item <= kItems; ++item)
            Run(QStringLiteral("insert into tbl_base_xfxm (strxfxmname, strxmjp, strxmbh, nxfIndex, strxflxName, "
                               "nxtlbIndex, nxyjs, fjg, nsfkc, fkcsl, strbmmc) values (?, ?, ?, ?, ?, ?, 0, ?, 1, 1000, ?)"),
                {QStringLiteral("商品%1").arg(item), QStringLiteral("sp%1").arg(item),
                 QStringLiteral("%1").arg(item, 3, 10, QLatin1Char('0')), 1 + item % 2,
                 QString::fromUtf8(item % 2 ? "食品" : "酒水"), kVenueKind, 10.0 + 2 * item,
                 QStringLiteral("客房部")});
        // Rooms 1 .. rooms, their type cycling; prices by type.
        Run(QStringLiteral("insert into tbl_base_bhsz (strbhname, nlxbh, fxsjg, fytjg, fysk, strlc, stredrs, strms, "
                           "nbhzt, strkdh, nxtlbIndex, strbmmc, strMsbh, strXmmc) "
                           "select %1, g.i % 5 + 1, 30, 168 + 50 * (g.i % 5), 88, '', '2', '', 0, '', ?, ?, '', ? "
                           "from %2 order by g.i")
                .arg(RoomNameExpression(), m_sql.Series()),
            {kVenueKind, QStringLiteral("客房部"), QStringLiteral("房费"), m_shape.rooms});
    }

    // Settled bills of the past days: stays, lines, headers, payments, the
    // log and stock moves derived from them, and reservations.
    void SettledHistory()
    {
        const int bills = m_shape.days * m_shape.billsPerDay;
        // Without bills the series would still give one row on SQLite, and a count of 0 bills a
        // day would be a divisor below.
        if (bills <= 0)
            return;
        // Stands for one placeholder at each use. The number of a bill therefore needs the start
        // date and two counts, and each of its times a stamp and three counts, as the list of the
        // first insert shows.
        const QString perDay = m_sql.Int();
        // Whole-number division: with 10 bills a day, g.i = 25 falls on day 2 and, by the next
        // line, is number 25 % 10 + 1 = 6 of it.
        const QString day = QStringLiteral("g.i / ") + perDay;
        const QString seq = QStringLiteral("g.i % ") + perDay + QStringLiteral(" + 1");
        const QDateTime base(m_start, QTime(10, 0));
        // One stay per bill, room i % rooms.
        Run(QStringLiteral("insert into tbl_jz_kdbhsyb (nlxbh, strkdh, nbhIndex, strbhname, dtkssj, dtjssj, nbossbz, "
                           "nztbz, nxtlbIndex, strname, strzjhm, fjg, nfs, nddrs, strLxdh) "
                           "select r.nlxbh, %1, r.nbhIndex, r.strbhname, %2, %3, 1, 1, ?, ?, %4, r.fytjg, r.nlxbh, 1, '' "
                           "from %5 join tbl_base_bhsz r on r.nbhIndex = g.i % %6 + 1")
                .arg(m_sql.BillNumber(day, seq), m_sql.TimePlus(OpenOffset(day, seq, perDay)),
                     m_sql.TimePlus(OpenOffset(day, seq, perDay) + QStringLiteral(" + ") + QString::number(kStaySeconds)),
                     QStringLiteral("'3301' || ") + m_sql.Padded(QStringLiteral("g.i % 100000"), 14), m_sql.Series(),
                     m_sql.Int()),
            {Day(m_start), m_shape.billsPerDay, m_shape.billsPerDay, Stamp(base), m_shape.billsPerDay,
             m_shape.billsPerDay, m_shape.billsPerDay, Stamp(base), m_shape.billsPerDay, m_shape.billsPerDay,
             m_shape.billsPerDay, kVenueKind, QStringLiteral("客人"), bills, m_shape.rooms});
        // Has to run between the stays and the headers: the headers take their totals from these
        // lines through an inner join, so a stay without lines gets no header, and then no payment
        // or log row either.
        Lines(QStringLiteral("nztbz = 1"));
        // Headers from their stays and lines; then one payment per bill.
        Run(QStringLiteral("insert into tbl_jz_kdjl (strkdh, dtkdsj, nzdzt, nlxbh, fzk, strzkyy, fjcfy, fjzje, fxszr, "
                           "ffkje, fxj, fdjq, fhyk, fkh, fyhk, strdjh, dtjzsj, nzhindex, strdlzh, strywy, strydr, strbz, "
                           "nxtlbIndex, fyj, ndycs, nlblx, fySq, fTgfp, nxydwsy, nwtyj) "
                           "select s.strkdh, s.dtkssj, 1, s.nlxbh, 1, '', 0, t.total, 0, t.total, t.total, 0, 0, '', 0, "
                           "'', s.dtjssj, 1, 'admin', '', '', '', s.nxtlbIndex, 0, 1, 0, 0, 0, 0, 0 "
                           "from tbl_jz_kdbhsyb s join (select strkdh, sum(fjg * fsm) as total from tbl_jz_bkxfb "
                           "group by strkdh) t on t.strkdh = s.strkdh where s.nztbz = 1"));
        // Amounts and settle time are copied from the settled headers, so bill and payment agree.
        // The bill number goes into strdjh.
        Run(QStringLiteral("insert into tbl_jz_skjl (nlxbh, strczlx, ffkje, fxj, fdjq, fhyk, fkh, fyhk, strdjh, dtjzsj, "
                           "nzhindex, strdlzh, strbz, nxtlbIndex, fySq, fysqwc) "
                           "select nlxbh, ?, ffkje, fxj, 0, 0, '', 0, strkdh, dtjzsj, 1, 'admin', '', nxtlbIndex, 0, 0 "
                           "from tbl_jz_kdjl where nzdzt = 1"),
            {QStringLiteral("结账")});
        Run(QStringLiteral("insert into tbl_system_logm (nzhindex, Datecz, strsj) "
                           "select 1, dtjzsj, ? || strkdh from tbl_jz_kdjl where nzdzt = 1"),
            {QStringLiteral("结账 ")});
        // Each item line becomes one stock move with the same quantity and time. Room charges
        // carry item number 0 and are left out.
        Run(QStringLiteral("insert into tbl_kc_bdb (nxfxmIndex, strxfxmname, nxfIndex, nxtlbIndex, nczlx, fsl, fsysl, "
                           "dtsj, nUserid, nczlxi, fcgjg, strdlzh) "
                           "select nxfxmIndex, strxfxmname, nxfIndex, nxtlbIndex, ?, fsm, 0, dtjlsj, 1, 1, 0, 'admin' "
                           "from tbl_jz_bkxfb where nxfxmIndex > 0"),
            {QStringLiteral("销售")});
        // Now and then a line taken back (one item line in about a hundred).
        Run(QStringLiteral("insert into tbl_jz_xfthlb (nlxbh, strbhname, strkdh, nbhIndex, nxfxmIndex, strxfxmname, "
                           "njsIndex, strjsbh, fjg, fsm, dtjlsj, nzhindex, strdlzh, nxtlbIndex) "
                           "select nlxbh, strbhname, strkdh, nbhIndex, nxfxmIndex, strxfxmname, 0, '', fjg, 1, dtjlsj, 1, "
                           "'admin', nxtlbIndex from tbl_jz_bkxfb where nxfxmIndex > 0 and nxfjlsy % 97 = 0"));
        // Five reservations a day, taken up on arrival.
        Run(QStringLiteral("insert into tbl_yd_ydb (dtydsj, dtblsj, nbhIndex, strbhname, strydr, nzt, nxtlbIndex, "
                           "strlxfs, strdlzh, nxydwsy, strxydw, nkrlx, DateKssj) "
                           "select %1, %2, r.nbhIndex, r.strbhname, ?, 1, ?, '', 'admin', 0, '', 0, %2 "
                           "from %3 join tbl_base_bhsz r on r.nbhIndex = (g.i * 7) % %4 + 1")
                .arg(m_sql.TimePlus(QStringLiteral("(g.i / 5) * 86400")),
                     m_sql.TimePlus(QStringLiteral("(g.i / 5) * 86400 + 14400")), m_sql.Series(), m_sql.Int()),
            {Stamp(base), Stamp(base), QStringLiteral("预订人"), kVenueKind, Stamp(base), m_shape.days * 5,
             m_shape.rooms});
    }

    // Today's guests: the first occupied rooms checked in yesterday at 14:00,
    // due out today at 12:00, the first night charged.
    void Guests()
    {
        const int occupied = m_shape.Occupied();
        // The series would give SQLite one guest even for a count of 0.
        if (occupied <= 0)
            return;
        const QDate yesterday = m_shape.today.addDays(-1);
        const QDateTime arrival(yesterday, QTime(14, 0));
        // Guests take the numbers after yesterday's settled bills: with 40 bills a day the first
        // guest has number 41. Without the added count they would share numbers with bills already
        // written for that day.
        const QString seq = QStringLiteral("g.i + 1 + ") + m_sql.Int();
        // Here the start date is yesterday itself, so the day offset is 0. The 79200 seconds are
        // 22 hours, from 14:00 to 12:00 today. nztbz = 0 marks these stays as open, and the
        // statements below find them by it.
        Run(QStringLiteral("insert into tbl_jz_kdbhsyb (nlxbh, strkdh, nbhIndex, strbhname, dtkssj, dtjssj, nbossbz, "
                           "nztbz, nxtlbIndex, strname, strzjhm, fjg, nfs, nddrs, strLxdh) "
                           "select r.nlxbh, %1, r.nbhIndex, r.strbhname, %2, %3, 1, 0, ?, ?, '', r.fytjg, r.nlxbh, 1, '' "
                           "from %4 join tbl_base_bhsz r on r.nbhIndex = g.i + 1")
                .arg(m_sql.BillNumber(QStringLiteral("0"), seq), m_sql.TimePlus(QStringLiteral("0")),
                     m_sql.TimePlus(QStringLiteral("79200")), m_sql.Series()),
            {Day(yesterday), m_shape.billsPerDay, Stamp(arrival), Stamp(arrival), kVenueKind,
             QStringLiteral("住客"), occupied});
        // The limit of 1 leaves only the room charge, and no items.
        Lines(QStringLiteral("nztbz = 0"), 1);
        // The open header has no settle flag and no total yet, only 500 paid in advance, entered
        // both as payment and as deposit (fyj). SettledHistory has already run, so its payment and
        // log inserts do not see these rows.
        Run(QStringLiteral("insert into tbl_jz_kdjl (strkdh, dtkdsj, nzdzt, nlxbh, fzk, strzkyy, fjcfy, fjzje, fxszr, "
                           "ffkje, fxj, fdjq, fhyk, fkh, fyhk, strdjh, dtjzsj, nzhindex, strdlzh, strywy, strydr, strbz, "
                           "nxtlbIndex, fyj, ndycs, nlblx, fySq, fTgfp, nxydwsy, nwtyj) "
                           "select strkdh, dtkssj, 0, nlxbh, 1, '', 0, 0, 0, 500, 500, 0, 0, '', 0, '', dtkssj, 1, "
                           "'admin', '', '', '', nxtlbIndex, 500, 0, 0, 0, 0, 0, 0 from tbl_jz_kdbhsyb where nztbz = 0"));
        // Each room's open bill by its number (a look-up of its stay would
        // read every stay of the history once per room).
        Run(QStringLiteral("update tbl_base_bhsz set nbhzt = 1, strkdh = %1 where nbhIndex <= ?")
                .arg(m_sql.BillNumber(QStringLiteral("0"), QStringLiteral("nbhIndex + ") + m_sql.Int())),
            {Day(yesterday), m_shape.billsPerDay, occupied});
    }

private:
    // The SQL twin of RoomName: g.i = 0 is room 8001. A change to one needs the same change to the
    // other.
    QString RoomNameExpression() const { return QStringLiteral("cast(8001 + g.i as varchar(20))"); }

    // The lines of the stays that match `stays`: the night's room charge at
    // the stay's start, then items every half hour (at most `limit` lines).
    void Lines(const QString& stays, int limit = -1)
    {
        // A negative limit means none; otherwise the smaller of the two counts holds, so a shape
        // without lines writes none for guests either.
        const int lines = limit < 0 ? m_shape.linesPerBill : std::min(limit, m_shape.linesPerBill);
        if (lines <= 0)
            return;
        // One line for each matching stay, with item number 0 and quantity 1, at the price of the
        // stay. `stays` is put behind "s.", so it must begin with a column of the stay table.
        Run(QStringLiteral("insert into tbl_jz_bkxfb (nlxbh, strbhname, strkdh, nbhIndex, nxfxmIndex, strxfxmname, "
                           "njsIndex, strjsbh, fjg, fsm, dtjlsj, nzs, nzhindex, strdlzh, strbz, nxtlbIndex, strbmmc, "
                           "nybdz, strxsbh, fxstcje, fxfzkl, nxfIndex, nbjrzdxf, nDz) "
                           "select s.nlxbh, s.strbhname, s.strkdh, s.nbhIndex, 0, ?, 0, '', s.fjg, 1, s.dtkssj, 0, 1, "
                           "'admin', '', s.nxtlbIndex, ?, 0, '', 0, 1, 0, 0, 0 from tbl_jz_kdbhsyb s where s.%1")
                .arg(stays),
            {QStringLiteral("房费"), QStringLiteral("客房部")});
        // The room charge was the only line asked for. Going on would hand the series a count of
        // 0, which still gives one row on SQLite.
        if (lines < 2)
            return;
        // Each stay is crossed with the series. At g.i = 1 the line comes 3600 seconds after the
        // start with quantity 2. The item is (stay number + g.i) % kItems + 1, so neighbouring
        // stays begin with different items and sales spread over the whole list. Six lines a bill
        // are one room charge and five of these.
        Run(QStringLiteral("insert into tbl_jz_bkxfb (nlxbh, strbhname, strkdh, nbhIndex, nxfxmIndex, strxfxmname, "
                           "njsIndex, strjsbh, fjg, fsm, dtjlsj, nzs, nzhindex, strdlzh, strbz, nxtlbIndex, strbmmc, "
                           "nybdz, strxsbh, fxstcje, fxfzkl, nxfIndex, nbjrzdxf, nDz) "
                           "select s.nlxbh, s.strbhname, s.strkdh, s.nbhIndex, x.nxfxmIndex, x.strxfxmname, 0, '', "
                           "x.fjg, 1 + g.i % 2, %1, 0, 1, 'admin', '', s.nxtlbIndex, x.strbmmc, 0, '', 0, 1, x.nxfIndex, "
                           "0, 0 from tbl_jz_kdbhsyb s cross join %2 join tbl_base_xfxm x on "
                           "x.nxfxmIndex = (s.nkdbhsysy + g.i) % %3 + 1 where s.%4")
                .arg(m_sql.ColumnPlus(QStringLiteral("s.dtkssj"), QStringLiteral("(g.i + 1) * 1800")), m_sql.Series(),
                     QString::number(kItems), stays),
            {lines - 1});
    }

    CADODatabase& m_db;
    const HistoryShape& m_shape;
    Dialect m_sql;
    // Day 0 of the history; the last day is yesterday. With 30 days and today 2026-06-30 it runs
    // from 2026-05-31 to 2026-06-29.
    QDate m_start;
};

// Members, and the movements and consumption of every tenth bill paid by
// member card (keyed by the bill number, as the two-database posting keys them).
void MemberHistory(CADODatabase& db, const HistoryShape& shape)
{
    const Dialect sql(db.ProviderKind() == Provider::PostgreSQL);
    const auto run = [&](const QString& text, const QVariantList& params) {
        CADORecordset rs(&db);
        rs.Execute(text, params);
    };
    const char* grades[kMemberGrades] = {"普通卡", "银卡", "金卡"};
    // The grades come first because the members below refer to them as g.i % 3 + 1. The discount
    // factor falls by 0.05 a grade: 1.0, 0.95, 0.9.
    for (int grade = 0; grade < kMemberGrades; ++grade)
        run(QStringLiteral("insert into tbl_MemberGrade_Manage (strMemberGradeName, fChuzhijine, fDiscount, "
                           "fzheduibili, nQbzk) values (?, ?, ?, 1, 0)"),
            {QString::fromUtf8(grades[grade]), 1000.0 * (grade + 1), 1.0 - 0.05 * grade});
    // The day before the first bill, so no member pays before having joined.
    const QDateTime joined(shape.today.addDays(-shape.days - 1), QTime(9, 0));
    // The first row is member M0000001, matching MemberNumber(1). The join time stands four times
    // in the finished text, so its stamp is bound four times.
    run(QStringLiteral("insert into tbl_Member_Manage (strMemberNumber, strMemberPassword, strMemberName, strMemberJP, "
                       "strMemberSex, dtAddTime, strmobphone, strLinkPhone, fIntegral, fRemainMoney, iMemberGradeID, "
                       "strCardNumber, strBeiZhu, jiarudatetime, strxsry, fxncz, nyxcs, Dateyxks, Dateyxjs, strccbz) "
                       "select 'M' || %1, '', ? || %1, 'hy' || %1, ?, %2, '138' || %3, '', 0, 5000, g.i % 3 + 1, "
                       "'C' || %1, '', %2, '', 0, 0, %2, %2, '' from %4")
            .arg(sql.Padded(QStringLiteral("g.i + 1"), 7), sql.TimePlus(QStringLiteral("0")),
                 sql.Padded(QStringLiteral("g.i + 1"), 8), sql.Series()),
        {QStringLiteral("会员"), QStringLiteral("男"), Stamp(joined), Stamp(joined), Stamp(joined), Stamp(joined),
         shape.members});
    const int bills = shape.days * shape.billsPerDay;
    // Also keeps an empty member table from becoming a divisor of 0 in the joins below.
    if (bills < 10 || shape.members <= 0)
        return;
    // Bill 10 * g.i: its day, number and settle time, as the main history has them.
    const QString bill = QStringLiteral("(g.i * 10)");
    const QString perDay = sql.Int();
    // With 12 bills a day, g.i = 3 is bill 30: day 30 / 12 = 2 and number 30 % 12 + 1 = 7.
    const QString day = bill + QStringLiteral(" / ") + perDay;
    const QString seq = bill + QStringLiteral(" % ") + perDay + QStringLiteral(" + 1");
    // The same expression as the end of a stay in SettledHistory. Change both together, or the
    // member rows no longer carry the settle time of their bill.
    const QString settle = sql.TimePlus(OpenOffset(day, seq, perDay) + QStringLiteral(" + ") + QString::number(kStaySeconds));
    const QDateTime base(shape.today.addDays(-shape.days), QTime(10, 0));
    // The values for one use of `settle`: the stamp, then the count for day, number and divisor.
    // The next list serves one use of the bill number.
    const QVariantList settleParams{Stamp(base), shape.billsPerDay, shape.billsPerDay, shape.billsPerDay};
    const QVariantList billParams{Day(base.date()), shape.billsPerDay, shape.billsPerDay};
    // (bills + 9) / 10 rounds up: 25 bills give 3 rows, for bills 0, 10 and 20. The time stands
    // before the bill number in this text, so its values come first too.
    run(QStringLiteral("insert into tbl_Member_Consume_Record (nMemberID, strMemberNumber, strMemberName, strcz, "
                       "fChangeMoney, fRemainMoney, dtConsumeTime, nUserID, strdlzh, strdm, bguazhang, fxianjin, "
                       "fxinyongka) select m.nMemberID, m.strMemberNumber, ? || m.strMemberNumber, ?, -100, 4900, %1, "
                       "1, 'admin', %2, 0, 0, 0 from %3 join tbl_Member_Manage m on m.nMemberID = g.i % %4 + 1")
            .arg(settle, sql.BillNumber(day, seq), sql.Series(), sql.Int()),
        QVariantList{QStringLiteral("会员"), QStringLiteral("消费")} + settleParams + billParams
            + QVariantList{(bills + 9) / 10, shape.members});
    // Pairs the same bills with the same members as above. Here the bill number stands before the
    // time, hence the two value lists in the opposite order.
    run(QStringLiteral("insert into tbl_member_xfb (nMemberID, strMemberNumber, strMemberName, strdm, strxsry, Datexf, "
                       "fxfje) select m.nMemberID, m.strMemberNumber, m.strMemberName, %1, '', %2, 100 "
                       "from %3 join tbl_Member_Manage m on m.nMemberID = g.i % %4 + 1")
            .arg(sql.BillNumber(day, seq), settle, sql.Series(), sql.Int()),
        billParams + settleParams + QVariantList{(bills + 9) / 10, shape.members});
}

// Runs the schema procedure for one of the two databases. On failure, `error` gathers each failed
// step with its text.
bool Prepare(const QString& connection, bool main, QString& error, bool* changed = nullptr, bool statistics = false)
{
    schemore::PrepareReport report;
    schemore::PrepareOptions options;
    options.compact = false;
    options.statistics = statistics;
    const bool prepared = main ? schemore::PrepareMainDatabase(connection, report, options)
                               : schemore::PrepareMemberDatabase(connection, report, options);
    // Set before success is checked, so the caller learns of changes even when a later step
    // failed.
    if (changed)
        *changed = !report.changes.isEmpty();
    if (prepared)
        return true;
    error = QStringLiteral("schema procedure failed");
    for (const auto& failure : report.failures)
        error += QStringLiteral("; ") + failure.step + QStringLiteral(": ") + failure.error;
    return false;
}

void Analyze(CADODatabase& db)
{
    // PostgreSQL's autovacuum keeps statistics on a live server; SQLite keeps
    // none unless asked, as an installation's file has none.
    if (db.ProviderKind() == Provider::PostgreSQL) {
        CADORecordset rs(&db);
        rs.Execute(QStringLiteral("analyze"));
    }
}

} // namespace

// Counts from 0: room 0 is 8001, the room with nbhIndex 1.
QString RoomName(int room)
{
    return QString::number(8001 + room);
}

// Lets callers name a generated bill without a query. Numbers of a day start at 1, and the result
// has to match Dialect::BillNumber.
QString BillNumber(const QDate& day, int seq)
{
    return day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("01") + QStringLiteral("%1").arg(seq, 6, 10, QLatin1Char('0'));
}

// Counts from 1, unlike RoomName.
QString MemberNumber(int member)
{
    return QStringLiteral("M%1").arg(member, 7, 10, QLatin1Char('0'));
}

// Room counts from 0. With 40 bills a day, room 0 has number 41 of yesterday, as Guests wrote it;
// this names a bill only for the rooms occupied there.
QString OpenBillNumber(const HistoryShape& shape, int room)
{
    return BillNumber(shape.today.addDays(-1), shape.billsPerDay + room + 1);
}

QString SqliteConnection(const QString& folder, const QString& catalogue)
{
    return schemore::BuildConnectionString(QStringLiteral("SQLite"), folder, catalogue, QString(), QString());
}

bool Upgrade(const QString& mainConnection, const QString& memberConnection, QString& error)
{
    // The main database goes first, and a failure there returns before the member database is
    // touched.
    for (const auto& [connection, main] : {std::pair{mainConnection, true}, std::pair{memberConnection, false}}) {
        bool changed = false;
        if (!Prepare(connection, main, error, &changed))
            return false;
        CADODatabase db;
        try {
            // Fresh statistics are taken only when the procedure changed something; otherwise the
            // database is not opened here at all.
            if (changed && db.Open(connection))
                Analyze(db);
        } catch (const CAdoError& failure) {
            error = failure.Description();
            return false;
        }
    }
    return true;
}

bool SetStatistics(const QString& mainConnection, const QString& memberConnection, SqliteStatistics statistics,
                   QString& error)
{
    for (const auto& [connection, main] : {std::pair{mainConnection, true}, std::pair{memberConnection, false}}) {
        CADODatabase db;
        if (!db.Open(connection)) {
            error = QStringLiteral("cannot open the database");
            return false;
        }
        // The statistics table dropped below is SQLite's own, so a PostgreSQL database is left as
        // it is.
        if (db.ProviderKind() != Provider::SQLite)
            continue;
        try {
            // Dropped first: the table made anew tells every open connection
            // to read the statistics again (rows written alone do not).
            CADORecordset rs(&db);
            rs.Execute(QStringLiteral("drop table if exists sqlite_stat1"));
        } catch (const CAdoError& failure) {
            error = failure.Description();
            return false;
        }
        // Closed before the procedure below works on the same file through the connection text.
        db.Close();
        // The drop alone leaves the database without statistics; only Analysed goes on to have
        // them made anew.
        if (statistics == SqliteStatistics::Analysed && !Prepare(connection, main, error, nullptr, true))
            return false;
    }
    return true;
}

// Meant for databases without data, since the base rows are inserted unconditionally and later
// joins expect numbering from 1. The databases are committed one after the other: a failure in the
// member part leaves the main history written.
bool Generate(const QString& mainConnection, const QString& memberConnection, const HistoryShape& shape,
              QString& error)
{
    if (!Prepare(mainConnection, true, error) || !Prepare(memberConnection, false, error))
        return false;
    try {
        CADODatabase main;
        if (!main.Open(mainConnection)) {
            error = QStringLiteral("cannot open the main database");
            return false;
        }
        // One transaction for the entire history spares a commit after each statement, and keeps a
        // half-written one from being committed.
        main.BeginTrans();
        Writer writer(main, shape);
        writer.BaseData();
        writer.SettledHistory();
        writer.Guests();
        main.CommitTrans();
        // After the commit, when the tables have their final size. On SQLite this does nothing, so
        // plans there are made without statistics until SetStatistics asks for them.
        Analyze(main);
        CADODatabase member;
        if (!member.Open(memberConnection)) {
            error = QStringLiteral("cannot open the member database");
            return false;
        }
        member.BeginTrans();
        MemberHistory(member, shape);
        member.CommitTrans();
        Analyze(member);
    } catch (const CAdoError& failure) {
        error = failure.Description();
        return false;
    }
    return true;
}

} // namespace venuehistory
