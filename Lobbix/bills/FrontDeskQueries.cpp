#include "FrontDeskQueries.h"

#include <bills/BillReceipts.h>

#include <common/Codes.h>
#include <common/NameLookups.h>
#include <common/Numbering.h>
#include <rooms/RoomReports.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/LikePattern.h>
#include <Tablor/ADORecordset.h>

#include <platform/DateTime.h>
#include <platform/Money.h>

#include <algorithm>
#include <array>
#include <map>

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
    std::array<qint64, N> cents{};
    void Add(size_t column, double value) { cents[column] += money::ToCents(value); }
    QString Text(size_t column) const { return Money(money::FromCents(cents[column])); }
};

double LineSum(CADODatabase& db, const QString& condition, const QVariantList& params)
{
    CADORecordset rs(&db);
    qint64 cents = 0;
    if (rs.Open(QStringLiteral("select fjg,fsm from tbl_jz_bkxfb where dtjlsj>=? and dtjlsj<? and strkdh=? "
                               "and strbhname=? and nxtlbIndex=? and ")
                    + condition + QStringLiteral(" order by nxfjlsy"),
                params))
        for (; !rs.IsEOF(); rs.MoveNext())
            cents += money::ToCents(rs.FieldFloat(0) * rs.FieldFloat(1));
    return money::FromCents(cents);
}


} // namespace

QueryPeriod CurrentBusinessDay(const QDateTime& now, const QString& shiftStart)
{
    const lobbix::Period day = lobbix::BusinessDayAt(now, shiftStart);
    return {day.start, day.end};
}

QueryPeriod PreviousBusinessDay(const QDateTime& now, const QString& shiftStart)
{
    const lobbix::Period day = lobbix::BusinessDayAt(now, shiftStart);
    return {day.start.addDays(-1), day.end.addDays(-1)};
}

QString BillStateName(int state, bool withOpen)
{
    using lobbix::BillState;
    switch (static_cast<BillState>(state)) {
    case BillState::Open: return withOpen ? QStringLiteral("开单") : QString();
    case BillState::Settled: return QStringLiteral("结账");
    case BillState::OnAccount: return QStringLiteral("挂账");
    case BillState::Free: return QStringLiteral("免单");
    case BillState::Void: return QStringLiteral("退单");
    }
    return QString();
}

std::vector<QStringList> SettledBills(CADODatabase& db, const QDateTime& start, const QDateTime& end, int venueKind)
{
    std::vector<QStringList> rows;
    CADORecordset rs(&db);
    if (!rs.Open(QStringLiteral("SELECT * FROM tbl_jz_kdjl where dtjzsj>=? and dtjzsj<=? and nzdzt>0 "
                                "and nxtlbIndex=? order by nxtlbIndex,dtjzsj,strkdh"),
                 {start, end, venueKind}))
        return rows;
    for (; !rs.IsEOF(); rs.MoveNext())
        rows.push_back({rs.FieldString(QStringLiteral("strkdh")), Time(rs.FieldODT(QStringLiteral("dtjzsj"))),
                        Money(rs.FieldFloat(QStringLiteral("fjzje"))), Money(rs.FieldFloat(QStringLiteral("fzk"))),
                        Money(rs.FieldFloat(QStringLiteral("ffkje"))), Money(rs.FieldFloat(QStringLiteral("fxszr"))),
                        Money(rs.FieldFloat(QStringLiteral("fxj"))), Money(rs.FieldFloat(QStringLiteral("fdjq"))),
                        Money(rs.FieldFloat(QStringLiteral("fhyk"))), Money(rs.FieldFloat(QStringLiteral("fyhk"))),
                        rs.FieldString(QStringLiteral("strdlzh")),
                        BillStateName(rs.FieldInt(QStringLiteral("nzdzt")), false)});
    return rows;
}

std::vector<QStringList> OnAccountBills(CADODatabase& db, const QDateTime& start, const QDateTime& end, int venueKind,
                                        const QString& prefix)
{
    std::vector<QStringList> rows;
    CADORecordset rs(&db);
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

std::vector<QStringList> CashierPayments(CADODatabase& db, const QDateTime& start, const QDateTime& end,
                                         int venueKind, const QString& cashier)
{
    std::vector<QStringList> rows;
    Totals<7> totals;
    QString sql = QStringLiteral("SELECT * FROM tbl_jz_skjl where dtjzsj>=? and dtjzsj<=? and nxtlbIndex=?");
    QVariantList params{start, end, venueKind};
    if (!cashier.isEmpty()) {
        sql += QStringLiteral(" and strdlzh=?");
        params << cashier;
    }
    sql += QStringLiteral(" order by nskjlsy");
    CADORecordset rs(&db);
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
    QStringList total{QStringLiteral("汇总"), QString()};
    for (size_t i = 0; i < 7; ++i)
        total << totals.Text(i);
    rows.push_back(total);
    return rows;
}

OperatorTakings Takings(CADODatabase& db, const QDateTime& start, const QDateTime& end, const QString& login,
                        int venueKind)
{
    Totals<5> totals;
    CADORecordset rs(&db);
    if (rs.Open(QStringLiteral("select ffkje,fxj,fdjq,fhyk,fyhk from tbl_jz_skjl where dtjzsj>=? and dtjzsj<=? "
                               "and strdlzh=? and nxtlbIndex=?"),
                {start, end, login, venueKind}))
        for (; !rs.IsEOF(); rs.MoveNext())
            for (size_t i = 0; i < 5; ++i)
                totals.Add(i, rs.FieldFloat(int(i)));
    return {money::FromCents(totals.cents[0]), money::FromCents(totals.cents[1]), money::FromCents(totals.cents[2]),
            money::FromCents(totals.cents[3]), money::FromCents(totals.cents[4])};
}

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

std::vector<QStringList> GuestStays(CADODatabase& db, int venueKind, int mode, const QString& name,
                                    const QString& idNumber, const QString& room)
{
    QString sql = mode == 0 ? QStringLiteral("SELECT * FROM tbl_jz_kdbhsyb where nztbz=? and nxtlbIndex=?")
                            : QStringLiteral("SELECT * FROM tbl_jz_kdbhsyb where nxtlbIndex=?");
    QVariantList params;
    if (mode == 0)
        params << lobbix::Value(lobbix::UsageState::InUse);
    params << venueKind;
    const std::pair<const char*, QString> filters[] = {{"strname", name}, {"strzjhm", idNumber}, {"strbhname", room}};
    for (const auto& [column, text] : filters) {
        if (text.isEmpty())
            continue;
        sql += QStringLiteral(" and %1 like ? escape '\\'").arg(QString::fromLatin1(column));
        params << tablor::LikePrefix(text);
    }
    sql += QStringLiteral(" order by nkdbhsysy");
    std::vector<QStringList> rows;
    CADORecordset rs(&db);
    if (!rs.Open(sql, params))
        return rows;
    for (; !rs.IsEOF(); rs.MoveNext())
        rows.push_back({rs.FieldString(QStringLiteral("strname")), rs.FieldString(QStringLiteral("strzjlx")),
                        rs.FieldString(QStringLiteral("strzjhm")), rs.FieldString(QStringLiteral("strJtzz")),
                        rs.FieldString(QStringLiteral("strbhname")), Time(rs.FieldODT(QStringLiteral("dtkssj"))),
                        Time(rs.FieldODT(QStringLiteral("dtjssj")))});
    return rows;
}

std::vector<QStringList> BillQuery(CADODatabase& db, const QDateTime& start, const QDateTime& end, int venueKind)
{
    std::vector<QStringList> rows;
    Totals<8> totals;
    CADORecordset rs(&db);
    if (rs.Open(QStringLiteral("SELECT * FROM tbl_jz_kdjl where dtjzsj>=? and dtjzsj<=? and nxtlbIndex=? "
                               "order by strkdh"),
                {start, end, venueKind})) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            const int state = rs.FieldInt(QStringLiteral("nzdzt"));
            const bool open = state == lobbix::Value(lobbix::BillState::Open);
            const double preAuth = rs.FieldFloat(QStringLiteral("fySq"));
            QStringList row{rs.FieldString(QStringLiteral("strkdh")), Time(rs.FieldODT(QStringLiteral("dtjzsj"))),
                            Money(rs.FieldFloat(QStringLiteral("fjzje"))), Money(rs.FieldFloat(QStringLiteral("fzk")))};
            static const char* const kSummed[] = {"ffkje", "fxszr", "fxj", "fdjq", "fhyk", "fyhk"};
            for (size_t i = 0; i < std::size(kSummed); ++i) {
                const double value = rs.FieldFloat(QString::fromLatin1(kSummed[i]));
                row << Money(value);
                totals.Add(i, value);
            }
            row << Money(open ? preAuth : 0.0) << Money(open ? 0.0 : preAuth);
            totals.Add(open ? 6 : 7, preAuth);
            row << rs.FieldString(QStringLiteral("strdlzh")) << BillStateName(state, true);
            rows.push_back(row);
        }
    }
    QStringList total{QStringLiteral("汇总"), QString(), QString(), QString()};
    for (size_t i = 0; i < 8; ++i)
        total << totals.Text(i);
    total << QString() << QString();
    rows.push_back(total);
    return rows;
}

std::vector<QStringList> DailyReport(CADODatabase& db, int venueKind, const QDateTime& start, const QDateTime& end,
                                     int graceMinutes)
{
    std::vector<QStringList> rows;
    Totals<7> totals; // room fee, items, other, subtotal, cash, POS, pre-authorisation
    const QString roomFee = QStringLiteral("房费");

    QStringList rooms;
    {
        CADORecordset rs(&db);
        if (rs.Open(QStringLiteral("SELECT strbhname FROM tbl_jz_bkxfb where dtjlsj>=? and dtjlsj<? and nxtlbIndex=? "
                                   "group by strbhname order by strbhname"),
                    {start, end, venueKind}))
            for (; !rs.IsEOF(); rs.MoveNext())
                rooms << rs.FieldString(0);
    }
    for (const QString& room : rooms) {
        QStringList billNumbers;
        {
            CADORecordset rs(&db);
            if (rs.Open(QStringLiteral("SELECT strkdh FROM tbl_jz_bkxfb where dtjlsj>=? and dtjlsj<? and nxtlbIndex=? "
                                       "and strbhname=? group by strkdh order by strkdh"),
                        {start, end, venueKind, room}))
                for (; !rs.IsEOF(); rs.MoveNext())
                    billNumbers << rs.FieldString(0);
        }
        for (const QString& billNo : billNumbers) {
            QStringList row(14);
            row[0] = QString::number(rows.size());
            row[1] = billNo;
            row[2] = room;
            {
                CADORecordset rs(&db);
                if (rs.Open(QStringLiteral("SELECT dtkssj,strname FROM tbl_jz_kdbhsyb where strkdh=? and strbhname=? "
                                           "and nxtlbIndex=? order by nkdbhsysy"),
                            {billNo, room, venueKind})
                    && !rs.IsEOF()) {
                    row[3] = rs.FieldODT(0).toString(QStringLiteral("MM-dd HH:mm"));
                    row[4] = rs.FieldString(1);
                }
            }
            const QVariantList params{start, end, billNo, room, venueKind};
            const double fee = LineSum(db, QStringLiteral("strxfxmname=?"), QVariantList(params) << roomFee);
            const double items = LineSum(db, QStringLiteral("nxfxmIndex>0"), params);
            const double other =
                LineSum(db, QStringLiteral("nxfxmIndex<=0 and strxfxmname<>?"), QVariantList(params) << roomFee);
            const double subtotal = money::FromCents(money::ToCents(fee) + money::ToCents(items) + money::ToCents(other));
            row[6] = Money(fee);
            row[7] = Money(items);
            row[8] = Money(other);
            row[9] = Money(subtotal);
            totals.Add(0, fee);
            totals.Add(1, items);
            totals.Add(2, other);
            totals.Add(3, subtotal);
            CADORecordset header(&db);
            if (header.Open(QStringLiteral("SELECT * FROM tbl_jz_kdjl where strkdh=?"), {billNo}) && !header.IsEOF()) {
                row[5] = Money(header.FieldFloat(QStringLiteral("ffkje")));
                const int kind = header.FieldInt(QStringLiteral("nlblx"));
                // 签单 and 自用 bills are booked to no payment means.
                if (kind >= lobbix::Value(lobbix::GuestKind::Walkin) && kind <= lobbix::Value(lobbix::GuestKind::LongStay)) {
                    // Booked to the first payment means that covers it.
                    const std::pair<const char*, int> means[] = {{"fxj", 10}, {"fyhk", 11}, {"fySq", 12}};
                    for (const auto& [column, listColumn] : means) {
                        if (money::CompareCents(header.FieldFloat(QString::fromLatin1(column)), subtotal) >= 0) {
                            row[listColumn] = Money(subtotal);
                            totals.Add(size_t(listColumn - 6), subtotal);
                            break;
                        }
                    }
                }
                row[13] = lobbix::GuestTypeName(venueKind, kind);
            }
            rows.push_back(row);
        }
    }
    QStringList total(14);
    total[0] = QString::number(rows.size());
    total[1] = QStringLiteral("合计");
    for (size_t i = 0; i < 7; ++i)
        total[int(6 + i)] = totals.Text(i);
    rows.push_back(total);

    auto section = [&rows](const QStringList& cells) {
        QStringList row = cells;
        while (row.size() < 14)
            row << QString();
        rows.push_back(row);
    };
    section({QStringLiteral("出租率")});
    section({QStringLiteral("房号"), QStringLiteral("单价"), QStringLiteral("数量"), QStringLiteral("小计")});
    for (const QStringList& occupancy : roomreport::Occupancy(db, venueKind, start, end, graceMinutes))
        section(occupancy);
    return rows;
}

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
        for (int column = 0; column < headings.size(); ++column) {
            const bool text = std::find(textColumns.begin(), textColumns.end(), column) != textColumns.end();
            cells.push_back({roomreport::Column(column) + line,
                             (text ? QStringLiteral("'") : QString()) + rows[row].value(column)});
        }
    }
    roomreport::ExportToExcel(cells);
}

} // namespace bills
