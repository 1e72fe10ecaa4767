#include <reports/RevenueQueries.h>

#include <reports/SalesQueries.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Varnik/Global.h>

#include <platform/Reporting.h>

#include <algorithm>
#include <map>
#include <tuple>

namespace reports {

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
    // The commission of every code in the period, in one pass.
    std::map<QString, double> byCode;
    {
        QString sql = QStringLiteral("select * from tbl_jz_bkxfb where dtjlsj>=? and dtjlsj<=? and fxstcje>0.0");
        QVariantList params{begin, end};
        if (venueKind != 0) {
            sql += QStringLiteral(" and nxtlbIndex=?");
            params << venueKind;
        }
        CADORecordset rs(&db);
        if (rs.Open(sql + QStringLiteral(" order by nxfjlsy"), params))
            for (; !rs.IsEOF(); rs.MoveNext())
                byCode[rs.FieldString(QStringLiteral("strxsbh"))] +=
                    rs.FieldFloat(QStringLiteral("fxstcje")) * rs.FieldFloat(QStringLiteral("fsm"));
    }
    ReportRows rows;
    double total = 0.0;
    bool emptyCodeListed = false;
    CADORecordset rs(&db);
    if (rs.Open(QStringLiteral("select * from tbl_base_xsry order by nxsryIndex")))
        for (; !rs.IsEOF(); rs.MoveNext()) {
            const QString code = rs.FieldString(QStringLiteral("strxsbh"));
            const auto found = byCode.find(code);
            const double amount = found == byCode.end() ? 0.0 : found->second;
            emptyCodeListed = emptyCodeListed || code.isEmpty();
            total += amount;
            rows.push_back({{code, Amount(amount)}, rs.FieldInt(QStringLiteral("nxsryIndex"))});
        }
    // Commission lines without a salesperson form a row of their own.
    const auto unassigned = byCode.find(QString());
    if (!emptyCodeListed && unassigned != byCode.end()) {
        total += unassigned->second;
        rows.push_back({{QString(), Amount(unassigned->second)}, 0});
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

ReportRows RevenueBills(CADODatabase& db, const QDateTime& begin, const QDateTime& end, int venueKind, int state)
{
    const bool byOpenTime = state == -1 || state == 0;
    QString sql = byOpenTime ? QStringLiteral("select * from tbl_jz_kdjl where dtkdsj>=? and dtkdsj<=?")
                             : QStringLiteral("select * from tbl_jz_kdjl where dtjzsj>=? and dtjzsj<=?");
    QVariantList params{begin, end};
    if (venueKind != 0) {
        sql += QStringLiteral(" and nxtlbIndex=?");
        params << venueKind;
    }
    if (state != -1) {
        sql += QStringLiteral(" and nzdzt=?");
        params << state;
    }
    sql += QStringLiteral(" order by dtkdsj,strkdh");
    const QMap<int, QString> venueNames = VenueKindNames(db);
    // The numbers of every bill, in the order they were written.
    std::map<QString, QString> numbers;
    {
        CADORecordset rs(&db);
        if (rs.Open(QStringLiteral("select strkdh, strbhname from tbl_jz_kdbhsyb order by nkdbhsysy")))
            for (; !rs.IsEOF(); rs.MoveNext()) {
                QString& text = numbers[rs.FieldString(0)];
                if (!text.isEmpty())
                    text += u';';
                text += rs.FieldString(1);
            }
    }
    ReportRows rows;
    double sums[19] = {};
    CADORecordset rs(&db);
    if (rs.Open(sql, params))
        for (; !rs.IsEOF(); rs.MoveNext()) {
            const QString bill = rs.FieldString(QStringLiteral("strkdh"));
            const int billState = rs.FieldInt(QStringLiteral("nzdzt"));
            const double preAuth = rs.FieldFloat(QStringLiteral("fySq"));
            const double deposit = rs.FieldFloat(QStringLiteral("fyj"));
            const bool depositHeld = rs.FieldInt(QStringLiteral("nwtyj")) != 0;
            QString depositText = Amount(0.0);
            if (billState == 0) {
                depositText = Amount(deposit);
                sums[16] += deposit;
            } else if (depositHeld) {
                depositText = Amount(deposit) + QStringLiteral("未退");
                sums[16] += deposit;
            }
            const double amounts[6] = {rs.FieldFloat(QStringLiteral("ffkje")), rs.FieldFloat(QStringLiteral("fxszr")),
                                       rs.FieldFloat(QStringLiteral("fxj")),   rs.FieldFloat(QStringLiteral("fdjq")),
                                       rs.FieldFloat(QStringLiteral("fhyk")),  rs.FieldFloat(QStringLiteral("fyhk"))};
            QStringList cells{bill, Moment(rs.FieldODT(QStringLiteral("dtkdsj"))),
                              Moment(rs.FieldODT(QStringLiteral("dtjzsj"))),
                              numbers.count(bill) ? numbers[bill] : QString(),
                              Amount(rs.FieldFloat(QStringLiteral("fzk")))};
            for (int i = 0; i < 6; ++i) {
                cells << Amount(amounts[i]);
                sums[5 + i] += amounts[i];
            }
            cells << Amount(billState == 0 ? preAuth : 0.0) << Amount(billState == 0 ? 0.0 : preAuth);
            sums[billState == 0 ? 11 : 12] += preAuth;
            const double settled = rs.FieldFloat(QStringLiteral("fjzje"));
            sums[17] += settled;
            cells << rs.FieldString(QStringLiteral("strdlzh")) << BillStateText(billState)
                  << venueNames.value(rs.FieldInt(QStringLiteral("nxtlbIndex"))) << depositText << Amount(settled)
                  << rs.FieldString(QStringLiteral("strbz"));
            rows.push_back({cells});
        }
    QStringList last(19);
    last[0] = QStringLiteral("汇总");
    for (int column : {5, 6, 7, 8, 9, 10, 11, 12, 16, 17})
        last[column] = Amount(sums[column]);
    rows.push_back({last});
    return rows;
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
    QString sql = QStringLiteral(
        "select coalesce(sum(ffkje),0), coalesce(sum(fxszr),0), coalesce(sum(fxj),0), coalesce(sum(fdjq),0), "
        "coalesce(sum(fhyk),0), coalesce(sum(fyhk),0), coalesce(sum(case when nzdzt=0 then fySq else 0 end),0), "
        "coalesce(sum(case when nzdzt=0 then 0 else fySq end),0), coalesce(sum(fjzje),0) "
        "from tbl_jz_kdjl where dtjzsj>=? and dtjzsj<?");
    QVariantList filters;
    if (venueKind != 0) {
        sql += QStringLiteral(" and nxtlbIndex=?");
        filters << venueKind;
    }
    if (state != -1) {
        sql += QStringLiteral(" and nzdzt=?");
        filters << state;
    }
    ReportRows rows;
    double totals[9] = {};
    const int count = static_cast<int>(windows.size());
    for (int w = 0; w < count; ++w) {
        const RevenueWindow& window = windows[static_cast<size_t>(w)];
        QStringList cells{window.key};
        double sums[9] = {};
        CADORecordset rs(&db);
        if (rs.Open(sql, QVariantList{window.start, window.end} + filters) && !rs.IsEOF())
            for (int i = 0; i < 9; ++i)
                sums[i] = rs.FieldFloat(i);
        for (int i = 0; i < 9; ++i) {
            totals[i] += sums[i];
            cells << Amount(sums[i]);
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

double SettledRevenue(CADODatabase& db, const QDateTime& start, const QDateTime& end, int venueKind)
{
    QString sql = QStringLiteral("select coalesce(sum(ffkje),0) from tbl_jz_kdjl where dtjzsj>=? and dtjzsj<?");
    QVariantList params{start, end};
    if (venueKind != 0) {
        sql += QStringLiteral(" and nxtlbIndex=?");
        params << venueKind;
    }
    CADORecordset rs(&db);
    if (!rs.Open(sql, params) || rs.IsEOF())
        return 0.0;
    return rs.FieldFloat(0);
}

ItemSales ItemSalesIn(CADODatabase& db, const QDateTime& start, const QDateTime& end, const QString& name)
{
    CADORecordset rs(&db);
    if (!rs.Open(QStringLiteral("select coalesce(sum(fsm),0), coalesce(sum(fjg*fsm),0) from tbl_jz_bkxfb "
                                "where dtjlsj>=? and dtjlsj<? and strxfxmname=?"),
                 {start, end, name})
        || rs.IsEOF())
        return {};
    return {rs.FieldFloat(0), rs.FieldFloat(1)};
}

} // namespace reports
