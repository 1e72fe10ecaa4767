#include "RoomReports.h"

#include <rooms/RoomCheckoutBill.h>

#include <common/Codes.h>
#include <common/NameLookups.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/LikePattern.h>
#include <Tablor/ADORecordset.h>

#include <platform/DateTime.h>
#include <platform/ExcelExport.h>
#include <platform/Money.h>

#include <utility>

namespace roomreport {

namespace {

using lobbix::NumberState;
using lobbix::Value;
using money::FromCents;
using money::ToCents;

QString Money(double value)
{
    return money::Format(value);
}

QString Time(const QDateTime& moment)
{
    return platform::FormatDateTime(moment);
}

QString Rate(double percent)
{
    return QStringLiteral("出租率:%1%").arg(QString::number(percent, 'f', 2));
}

int Count(CADODatabase& db, const QString& sql, const QVariantList& params)
{
    CADORecordset rs(&db);
    if (!rs.Open(sql, params) || rs.IsEOF())
        return 0;
    return rs.FieldInt(0);
}

} // namespace

CashierTotals Cashier(CADODatabase& db, const QDateTime& start, const QDateTime& end, const QString& login,
                      int venueKind)
{
    qint64 cash = 0;
    qint64 card = 0;
    qint64 preAuth = 0;
    qint64 completed = 0;
    CADORecordset rs(&db);
    if (rs.Open(QStringLiteral("select fxj, fyhk, fySq, fysqwc from tbl_jz_skjl where dtjzsj>=? and dtjzsj<=? "
                               "and strdlzh=? and nxtlbIndex=? order by nskjlsy"),
                {start, end, login, venueKind})) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            cash += ToCents(rs.FieldFloat(0));
            card += ToCents(rs.FieldFloat(1));
            preAuth += ToCents(rs.FieldFloat(2));
            completed += ToCents(rs.FieldFloat(3));
        }
    }
    return {FromCents(cash), FromCents(card), FromCents(preAuth), FromCents(completed)};
}

std::vector<QStringList> ExpectedDepartures(CADODatabase& db, int venueKind, const QDateTime& workstationNow)
{
    std::vector<QStringList> rows;
    CADORecordset rooms(&db);
    if (!rooms.Open(QStringLiteral("select strbhname, strkdh from tbl_base_bhsz where nbhzt=? and nxtlbIndex=? "
                                   "order by strbhname, nbhIndex"),
                    {Value(NumberState::Occupied), venueKind}))
        return rows;
    CADORecordset rs(&db);
    for (; !rooms.IsEOF(); rooms.MoveNext()) {
        const QString room = rooms.FieldString(0);
        const QString billNo = rooms.FieldString(1);
        QString guest;
        QString phone;
        QDateTime arrival = workstationNow;
        QDateTime departure = workstationNow;
        double advance = 0.0;
        int guestKind = 0;
        if (rs.Open(QStringLiteral("select ffkje, nlblx from tbl_jz_kdjl where strkdh=?"), {billNo}) && !rs.IsEOF()) {
            advance = rs.FieldFloat(0);
            guestKind = rs.FieldInt(1);
        }
        if (rs.Open(QStringLiteral("select strname, strLxdh, dtkssj, dtjssj from tbl_jz_kdbhsyb where strkdh=? and "
                                   "strbhname=? order by nkdbhsysy"),
                    {billNo, room})
            && !rs.IsEOF()) {
            guest = rs.FieldString(0);
            phone = rs.FieldString(1);
            arrival = rs.FieldODT(2);
            departure = rs.FieldODT(3);
        }
        // What the guest owes so far: every normal line of the bill at its value.
        qint64 consumption = 0;
        if (rs.Open(QStringLiteral("select fjg, fsm, fxfzkl from tbl_jz_bkxfb where strkdh=? and nzs=0"), {billNo}))
            for (; !rs.IsEOF(); rs.MoveNext())
                consumption += ToCents(rs.FieldFloat(0) * rs.FieldFloat(1) * rs.FieldFloat(2));
        rows.push_back({room, guest, Time(arrival), Time(departure), Money(advance),
                        Money(FromCents(ToCents(advance) - consumption)), lobbix::GuestTypeName(venueKind, guestKind),
                        phone});
    }
    return rows;
}

int PeriodDays(const QDateTime& start, const QDateTime& end)
{
    const qint64 seconds = start.secsTo(end);
    if (seconds <= 0)
        return 0;
    return std::max<qint64>(1, seconds / 86400);
}

double OccupancyRate(double roomNights, int availableRooms, int days)
{
    if (availableRooms <= 0 || days <= 0)
        return 0.0;
    return roomNights / (double(availableRooms) * days) * 100.0;
}

std::vector<QStringList> Occupancy(CADODatabase& db, int venueKind, const QDateTime& start, const QDateTime& end,
                                   int graceMinutes)
{
    std::vector<QStringList> rows;
    const int days = PeriodDays(start, end);
    const int notRepair = Value(NumberState::Repair);
    int houseRooms = Count(db, QStringLiteral("select count(*) as icount from tbl_base_bhsz where nxtlbIndex=? and nbhzt<>?"),
                           {venueKind, notRepair});
    if (houseRooms == 0)
        houseRooms = 1;

    std::vector<std::pair<int, QString>> types;
    {
        CADORecordset rs(&db);
        if (rs.Open(QStringLiteral("select nlxbh, strlxname from tbl_base_leixing where nxtlbIndex=? order by nlxbh"),
                    {venueKind}))
            for (; !rs.IsEOF(); rs.MoveNext())
                types.emplace_back(rs.FieldInt(0), rs.FieldString(1));
    }

    qint64 houseNights = 0; // quantities in hundredths
    qint64 houseTakings = 0;
    CADORecordset rs(&db);
    for (const auto& [type, name] : types) {
        const int available = Count(db,
                                    QStringLiteral("select count(*) as icount from tbl_base_bhsz where nxtlbIndex=? "
                                                   "and nbhzt<>? and nlxbh=?"),
                                    {venueKind, notRepair, type});
        qint64 nights = 0;
        qint64 takings = 0;
        // A line belongs to the type its room has now.
        if (rs.Open(QStringLiteral("select tbl_jz_bkxfb.strbhname, tbl_jz_bkxfb.fjg, tbl_jz_bkxfb.fsm "
                                   "from tbl_jz_bkxfb, tbl_base_bhsz where tbl_jz_bkxfb.nbhIndex=tbl_base_bhsz.nbhIndex "
                                   "and tbl_base_bhsz.nlxbh=? and tbl_jz_bkxfb.dtjlsj>=? and tbl_jz_bkxfb.dtjlsj<? "
                                   "and tbl_jz_bkxfb.strxfxmname=? "
                                   "order by tbl_jz_bkxfb.fjg, tbl_jz_bkxfb.nxfjlsy"),
                    {type, start, end, roomcheckout::RoomChargeName()})) {
            for (; !rs.IsEOF(); rs.MoveNext()) {
                const double price = rs.FieldFloat(1);
                const double quantity = rs.FieldFloat(2);
                const qint64 amount = ToCents(price * quantity);
                rows.push_back({rs.FieldString(0), Money(price), Money(quantity), Money(FromCents(amount))});
                nights += ToCents(quantity);
                takings += amount;
            }
        }
        houseNights += nights;
        houseTakings += takings;
        rows.push_back({QStringLiteral("%1小计").arg(name), Rate(OccupancyRate(FromCents(nights), available, days)),
                        Money(FromCents(nights)), Money(FromCents(takings))});
    }

    if (houseNights == 0)
        rows.push_back({QStringLiteral("合计"), Rate(0.0), Money(0.0), QStringLiteral("%1/0.00").arg(Money(FromCents(houseTakings)))});
    else
        rows.push_back({QStringLiteral("合计"), Rate(OccupancyRate(FromCents(houseNights), houseRooms, days)),
                        Money(FromCents(houseNights)),
                        QStringLiteral("%1/%2").arg(Money(FromCents(houseTakings)),
                                                    Money(double(houseTakings) / double(houseNights)))});

    if (rs.Open(QStringLiteral("select strbhname, dtkssj, fjg from tbl_jz_kdbhsyb where dtkssj>=? and dtkssj<? and "
                               "nxtlbIndex=? and nfs=-1 order by nkdbhsysy"),
                {start, end, venueKind})
        && !rs.IsEOF()) {
        rows.push_back({QStringLiteral("钟点房"), QString(), QString(), QString()});
        rows.push_back({QStringLiteral("房号"), QStringLiteral("开房时间"), QStringLiteral("单价"), QString()});
        for (; !rs.IsEOF(); rs.MoveNext())
            rows.push_back({rs.FieldString(0), QStringLiteral("'") + Time(rs.FieldODT(1)),
                            QStringLiteral("'") + Money(rs.FieldFloat(2)), QString()});
    }

    if (rs.Open(QStringLiteral("select strbhname, dtkssj, dtjssj, strkdh from tbl_jz_kdbhsyb where dtkssj>=? and "
                               "dtkssj<? and nxtlbIndex=? order by nkdbhsysy"),
                {start, end, venueKind})) {
        bool heading = false;
        CADORecordset bills(&db);
        for (; !rs.IsEOF(); rs.MoveNext()) {
            const QDateTime arrival = rs.FieldODT(1);
            const QDateTime stayEnd = rs.FieldODT(2);
            if (stayEnd > arrival.addSecs(qint64(graceMinutes + 1) * 60))
                continue;
            if (!heading) {
                rows.push_back({QStringLiteral("开房异常表"), QString(), QString(), QString()});
                rows.push_back({QStringLiteral("房号"), QStringLiteral("开房时间"), QStringLiteral("结束时间"),
                                QStringLiteral("操作人")});
                heading = true;
            }
            QString operatorName;
            if (bills.Open(QStringLiteral("select strdlzh from tbl_jz_kdjl where strkdh=?"), {rs.FieldString(3)})
                && !bills.IsEOF())
                operatorName = bills.FieldString(0);
            rows.push_back({rs.FieldString(0), QStringLiteral("'") + Time(arrival), QStringLiteral("'") + Time(stayEnd),
                            operatorName});
        }
    }
    return rows;
}

std::vector<QStringList> GuestStatistics(CADODatabase& db, int venueKind, const QDateTime& start,
                                         const QDateTime& end, int threshold, const QString& namePrefix)
{
    std::vector<QStringList> rows;
    const QString pattern = tablor::LikePrefix(namePrefix);
    QStringList guests;
    CADORecordset rs(&db);
    if (!rs.Open(QStringLiteral("select strzjhm from tbl_jz_kdbhsyb where dtkssj>=? and dtkssj<=? and nxtlbIndex=? "
                                "and strname like ? escape '\\' group by strzjhm order by strzjhm"),
                 {start, end, venueKind, pattern}))
        return rows;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const QString number = rs.FieldString(0);
        if (!number.isEmpty())
            guests << number;
    }
    for (const QString& number : guests) {
        int stays = 0;
        QString name;
        QString address;
        QString phone;
        if (rs.Open(QStringLiteral("select strname, strJtzz, strLxdh from tbl_jz_kdbhsyb where dtkssj>=? and "
                                   "dtkssj<=? and nxtlbIndex=? and strname like ? escape '\\' and strzjhm=? "
                                   "order by nkdbhsysy"),
                    {start, end, venueKind, pattern, number})) {
            for (; !rs.IsEOF(); rs.MoveNext()) {
                ++stays;
                name = rs.FieldString(0);
                address = rs.FieldString(1);
                phone = rs.FieldString(2);
            }
        }
        if (stays >= threshold)
            rows.push_back({QString::number(rows.size()), name, number, address, phone, QString::number(stays)});
    }
    return rows;
}

RoomStatusTable RoomStatus(CADODatabase& db, int venueKind)
{
    RoomStatusTable table;
    const auto add = [](int& counter, QString& names, const QString& name) {
        ++counter;
        names += name + QLatin1Char(';');
        if (counter % 10 == 0)
            names += QStringLiteral("\r\n         ");
    };
    CADORecordset rs(&db);
    if (rs.Open(QStringLiteral("select strbhname, nbhzt from tbl_base_bhsz where nxtlbIndex=? "
                               "order by nbhzt, nlxbh, strbhname, nbhIndex"),
                {venueKind})) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            const QString name = rs.FieldString(0);
            QString state;
            switch (static_cast<NumberState>(rs.FieldInt(1))) {
            case NumberState::Vacant:
                state = QStringLiteral("空净房");
                add(table.vacant, table.vacantNames, name);
                break;
            case NumberState::Occupied:
                state = QStringLiteral("出租");
                add(table.occupied, table.occupiedNames, name);
                break;
            case NumberState::Repair:
                state = QStringLiteral("维修");
                add(table.repair, table.repairNames, name);
                break;
            default:
                state = QStringLiteral("脏房");
                add(table.dirty, table.dirtyNames, name);
                break;
            }
            table.rows.push_back({QString::number(table.rows.size()), name, state});
        }
    }
    table.rows.push_back({QString::number(table.rows.size()), QStringLiteral("统计"),
                          QStringLiteral("出租:%1;维修:%2;脏房:%3;空净房:%4")
                              .arg(table.occupied)
                              .arg(table.repair)
                              .arg(table.dirty)
                              .arg(table.vacant)});
    return table;
}

QString RoomStatusPrintText(const RoomStatusTable& table)
{
    return QStringLiteral("空净房(%1):%2\r\n\r\n出租房(%3):%4\r\n\r\n维修房(%5):%6\r\n\r\n脏房(%7):%8")
        .arg(table.vacant)
        .arg(table.vacantNames)
        .arg(table.occupied)
        .arg(table.occupiedNames)
        .arg(table.repair)
        .arg(table.repairNames)
        .arg(table.dirty)
        .arg(table.dirtyNames);
}

QString Column(int index)
{
    QString name;
    for (int i = index + 1; i > 0; i = (i - 1) / 26)
        name.prepend(QChar(u'A' + (i - 1) % 26));
    return name;
}

void ExportToExcel(const std::vector<ExportCell>& cells)
{
    Sablune::Application application;
    application.CreateDispatch(QStringLiteral("Excel.Application"));
    application.SetVisible(true);
    Sablune::Workbooks books = application.GetWorkbooks();
    Sablune::Workbook book = books.Add();
    Sablune::Worksheets sheets = book.GetWorksheets();
    Sablune::Worksheet sheet = sheets.Add();
    for (const ExportCell& cell : cells) {
        Sablune::Range range = sheet.GetRange(cell.cell);
        range.SetValue(cell.text);
        range.ReleaseDispatch();
    }
    sheet.ReleaseDispatch();
    sheets.ReleaseDispatch();
    book.ReleaseDispatch();
    books.ReleaseDispatch();
    application.ReleaseDispatch();
}

} // namespace roomreport
