/*
 * Computes the room reports as rows of texts or small totals, and writes cells to Excel. The
 * larger reports follow one path: read the main rows, collect their bill numbers without
 * duplicates, fetch the bills' details through lobbix::ForKeys into maps, and join the two in
 * memory while building the rows. Sums are kept as whole cents, and quantities as whole
 * hundredths, until they are turned into text. The functions share no state; each works from its
 * parameters and the database passed in.
 */
#include "RoomReports.h"

#include <rooms/RoomCheckoutBill.h>

#include <common/Codes.h>
#include <common/KeyLookups.h>
#include <common/NameLookups.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/LikePattern.h>
#include <Tablor/ADORecordset.h>

#include <platform/DateTime.h>
#include <platform/ExcelExport.h>
#include <platform/Money.h>
#include <platform/PlainText.h>

#include <map>
#include <memory>
#include <optional>
#include <tuple>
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

// Takes a percentage, not a fraction: 62.5 gives "出租率:62.50%".
QString Rate(double percent)
{
    return QStringLiteral("出租率:%1%").arg(QString::number(percent, 'f', 2));
}

// A failed read and an empty result both count as 0, so the caller cannot tell them apart.
int Count(CADODatabase& db, const QString& sql, const QVariantList& params)
{
    CADORecordset rs(&db);
    if (!rs.Open(sql, params) || rs.IsEOF())
        return 0;
    return rs.FieldInt(0);
}

} // namespace

// Each column is summed in cents over the account's records, so adding many amounts does not
// drift. Both ends of the period are included. Without a result set the four totals are 0.
CashierTotals Cashier(CADODatabase& db, const QDateTime& start, const QDateTime& end, const QString& login,
                      int venueKind)
{
    qint64 cash = 0;
    qint64 card = 0;
    qint64 preAuth = 0;
    qint64 completed = 0;
    const std::unique_ptr<CADORecordset> rs(
        db.Query(QStringLiteral("select fxj, fyhk, fySq, fysqwc from tbl_jz_skjl where dtjzsj>=? and dtjzsj<=? "
                                "and strdlzh=? and nxtlbIndex=? order by nskjlsy"),
                 {start, end, login, venueKind}));
    for (; rs && !rs->IsEOF(); rs->MoveNext()) {
        cash += ToCents(rs->FieldFloat(0));
        card += ToCents(rs->FieldFloat(1));
        preAuth += ToCents(rs->FieldFloat(2));
        completed += ToCents(rs->FieldFloat(3));
    }
    return {FromCents(cash), FromCents(card), FromCents(preAuth), FromCents(completed)};
}

// Lists each occupied room with its guest, times, advance, balance, guest kind and phone. The
// rooms are read first, and three look-ups by bill number then supply the rest. A room that finds
// no match in them still gets its row, with the defaults set below.
std::vector<QStringList> ExpectedDepartures(CADODatabase& db, int venueKind, const QDateTime& workstationNow)
{
    std::vector<QStringList> rows;
    const QVariantList occupiedParams{Value(NumberState::Occupied), venueKind};

    struct Room {
        QString name;
        QString billNo;
        double advance = 0.0;
        int guestKind = 0;
    };
    std::vector<Room> rooms;
    CADORecordset rs(&db);
    if (!rs.Open(QStringLiteral("select strbhname, strkdh from tbl_base_bhsz where nbhzt=? and nxtlbIndex=? "
                                "order by strbhname, nbhIndex"),
                 occupiedParams))
        return rows;
    // The occupied rooms' bills, for the look-ups below by their numbers.
    QStringList occupiedBills;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        rooms.push_back({rs.FieldString(0), rs.FieldString(1)});
        occupiedBills << rooms.back().billNo;
    }
    // Several rooms can stand on one bill, so its number is kept once for the look-ups.
    occupiedBills.removeDuplicates();

    // A room whose bill has no header keeps advance 0 and guest kind 0.
    std::map<QString, std::pair<double, int>> headers;
    lobbix::ForKeys(db, QStringLiteral("select strkdh, ffkje, nlblx from tbl_jz_kdjl where strkdh in (%1)"), {},
                    occupiedBills, [&](CADORecordset& header) {
                        headers.try_emplace(header.FieldString(0), header.FieldFloat(1), header.FieldInt(2));
                    });
    for (Room& room : rooms)
        if (const auto header = headers.find(room.billNo); header != headers.end())
            std::tie(room.advance, room.guestKind) = header->second;

    // The first usage row of each bill and room.
    struct Usage {
        QString guest;
        QString phone;
        QDateTime arrival;
        QDateTime departure;
    };
    std::map<std::pair<QString, QString>, Usage> usages;
    lobbix::ForKeys(db,
                    QStringLiteral("select strkdh, strbhname, strname, strLxdh, dtkssj, dtjssj from tbl_jz_kdbhsyb "
                                   "where strkdh in (%1) order by nkdbhsysy"),
                    {}, occupiedBills, [&](CADORecordset& usage) {
                        // try_emplace keeps the entry that is already there, so with the rows
                        // sorted by nkdbhsysy the earliest usage row of a bill and room wins.
                        usages.try_emplace(std::make_pair(usage.FieldString(0), usage.FieldString(1)),
                                           Usage{usage.FieldString(2), usage.FieldString(3), usage.FieldODT(4),
                                                 usage.FieldODT(5)});
                    });

    // What each guest owes so far: every normal line of the bill at its value.
    std::map<QString, qint64> consumption;
    lobbix::ForKeys(db,
                    QStringLiteral("select strkdh, fjg, fsm, fxfzkl from tbl_jz_bkxfb where nzs=0 and strkdh in (%1) "
                                   "order by nxfjlsy"),
                    {}, occupiedBills, [&](CADORecordset& line) {
                        // Each line is rounded to cents before it is added: a price of 50.00, a
                        // quantity of 2 and a factor fxfzkl of 0.9 add 9000.
                        consumption[line.FieldString(0)] +=
                            ToCents(line.FieldFloat(1) * line.FieldFloat(2) * line.FieldFloat(3));
                    });

    for (const Room& room : rooms) {
        // A room without a usage row shows the workstation's time as both arrival and departure,
        // and no guest or phone.
        Usage usage{QString(), QString(), workstationNow, workstationNow};
        if (const auto found = usages.find({room.billNo, room.name}); found != usages.end())
            usage = found->second;
        // Advance and consumption belong to the bill, so rooms that share a bill show the same
        // balance. An advance of 500.00 with 380.00 spent leaves 120.00; the balance turns
        // negative once more is spent than was paid.
        const auto owed = consumption.find(room.billNo);
        const qint64 spent = owed == consumption.end() ? 0 : owed->second;
        rows.push_back({room.name, usage.guest, Time(usage.arrival), Time(usage.departure), Money(room.advance),
                        Money(FromCents(ToCents(room.advance) - spent)),
                        lobbix::GuestTypeName(venueKind, room.guestKind), usage.phone});
    }
    return rows;
}

// Counts whole periods of 86400 seconds and drops the rest, but gives at least 1 for any positive
// span: 1 hour and 47 hours are 1 day, 48 hours are 2. An empty or reversed period gives 0, which
// OccupancyRate answers with a rate of 0.
int PeriodDays(const QDateTime& start, const QDateTime& end)
{
    const qint64 seconds = start.secsTo(end);
    if (seconds <= 0)
        return 0;
    return std::max<qint64>(1, seconds / 86400);
}

// The share of the nights on offer that were sold, in percent: 42 nights in 20 rooms over 3 days
// are 42 / 60, so 70. The check keeps a type without rooms, or a period without days, from
// dividing by zero.
double OccupancyRate(double roomNights, int availableRooms, int days)
{
    if (availableRooms <= 0 || days <= 0)
        return 0.0;
    return roomNights / (double(availableRooms) * days) * 100.0;
}

// Builds one table of four columns from three parts: the fee lines by room type with subtotals and
// a total, then the hourly rooms, then the very short stays. The last two parts appear with their
// headings only when they have rows. The recordset rs is opened anew for each part, so the rows of
// one read must be used up before the next.
std::vector<QStringList> Occupancy(CADODatabase& db, int venueKind, const QDateTime& start, const QDateTime& end,
                                   int graceMinutes, OwnUseNights ownUse)
{
    std::vector<QStringList> rows;
    const int days = PeriodDays(start, end);
    // Holds the repair state itself; the queries compare with <>, which leaves those rooms out of
    // the count.
    const int notRepair = Value(NumberState::Repair);
    int houseRooms = Count(db, QStringLiteral("select count(*) as icount from tbl_base_bhsz where nxtlbIndex=? and nbhzt<>?"),
                           {venueKind, notRepair});
    // With no countable room the house is taken as one room, so the total line still computes a
    // rate instead of the 0 that OccupancyRate gives for no rooms.
    if (houseRooms == 0)
        houseRooms = 1;

    struct RoomType {
        int type = 0;
        QString name;
        int available = 0;
        std::vector<QStringList> lines;
        // A quantity of 1.5 is held as 150, so half units add up exactly.
        qint64 nights = 0; // quantities in hundredths
        qint64 takings = 0;
    };
    std::vector<RoomType> types;
    // Maps a type number to its place in types. Places are used rather than pointers because the
    // vector may move its elements while it grows.
    std::map<int, size_t> typeAt;
    CADORecordset rs(&db);
    if (rs.Open(QStringLiteral("select tbl_base_leixing.nlxbh, tbl_base_leixing.strlxname, "
                               "(select count(*) from tbl_base_bhsz where tbl_base_bhsz.nxtlbIndex=? "
                               "and tbl_base_bhsz.nbhzt<>? and tbl_base_bhsz.nlxbh=tbl_base_leixing.nlxbh) "
                               "from tbl_base_leixing where tbl_base_leixing.nxtlbIndex=? order by tbl_base_leixing.nlxbh"),
                {venueKind, notRepair, venueKind}))
        for (; !rs.IsEOF(); rs.MoveNext()) {
            // The place is taken before push_back, when the size is still the index of the element
            // about to be added.
            typeAt.emplace(rs.FieldInt(0), types.size());
            types.push_back({rs.FieldInt(0), rs.FieldString(1), rs.FieldInt(2), {}, 0, 0});
        }

    // The period's room-fee lines of every type at once; a line belongs to
    // the type its room has now. Then the guest kind of their bills, by number.
    struct FeeLine {
        size_t type = 0;
        QString room;
        QString billNo;
        double price = 0.0;
        double quantity = 0.0;
    };
    std::vector<FeeLine> feeLines;
    QStringList feeBills;
    // The period includes its start but not its end, so a line on the border of two adjoining
    // periods is counted once. Sorting by type and price gives the order of the detail lines under
    // each subtotal.
    if (rs.Open(QStringLiteral("select tbl_base_bhsz.nlxbh, tbl_jz_bkxfb.strbhname, tbl_jz_bkxfb.fjg, tbl_jz_bkxfb.fsm, "
                               "tbl_jz_bkxfb.strkdh from tbl_jz_bkxfb "
                               "join tbl_base_bhsz on tbl_jz_bkxfb.nbhIndex=tbl_base_bhsz.nbhIndex "
                               "where tbl_jz_bkxfb.dtjlsj>=? and tbl_jz_bkxfb.dtjlsj<? and tbl_jz_bkxfb.strxfxmname=? "
                               "order by tbl_base_bhsz.nlxbh, tbl_jz_bkxfb.fjg, tbl_jz_bkxfb.nxfjlsy"),
                {start, end, roomcheckout::RoomChargeName()})) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            // A line whose room type was not read above has no group and is left out of the lines,
            // nights and takings alike.
            const auto at = typeAt.find(rs.FieldInt(0));
            if (at == typeAt.end())
                continue;
            feeLines.push_back({at->second, rs.FieldString(1), rs.FieldString(4), rs.FieldFloat(2), rs.FieldFloat(3)});
            feeBills << feeLines.back().billNo;
        }
    }
    feeBills.removeDuplicates();
    // Filled before the lines are summed, because the guest kind decides whether a line's nights
    // count.
    std::map<QString, int> guestKinds;
    lobbix::ForKeys(db, QStringLiteral("select strkdh, nlblx from tbl_jz_kdjl where strkdh in (%1)"), {}, feeBills,
                    [&](CADORecordset& bill) { guestKinds.try_emplace(bill.FieldString(0), bill.FieldInt(1)); });
    for (const FeeLine& line : feeLines) {
        RoomType& type = types[line.type];
        const qint64 amount = ToCents(line.price * line.quantity);
        type.lines.push_back({line.room, Money(line.price), Money(line.quantity), Money(FromCents(amount))});
        // A room the house uses itself sells nothing: its takings stay,
        // its nights are not occupancy.
        const auto kind = guestKinds.find(line.billNo);
        // A bill that was not found counts as an ordinary one, so its nights stay in the
        // occupancy.
        const bool ownUseLine = kind != guestKinds.end() && Is(kind->second, lobbix::GuestKind::OwnUse);
        if (!(ownUseLine && ownUse == OwnUseNights::LeftOut))
            type.nights += ToCents(line.quantity);
        type.takings += amount;
    }

    qint64 houseNights = 0;
    qint64 houseTakings = 0;
    // Each type's detail lines come first and its subtotal closes them. A type without fee lines
    // still gets a subtotal row of zeros.
    for (const RoomType& type : types) {
        rows.insert(rows.end(), type.lines.begin(), type.lines.end());
        houseNights += type.nights;
        houseTakings += type.takings;
        rows.push_back({QStringLiteral("%1小计").arg(type.name),
                        Rate(OccupancyRate(FromCents(type.nights), type.available, days)),
                        Money(FromCents(type.nights)), Money(FromCents(type.takings))});
    }

    // Nights can be 0 while takings are not, when the only lines are own use and those nights are
    // left out, so the average is written as 0.00 without dividing. Otherwise cents over
    // hundredths of a night give the average price directly: 76000 / 200 is 380.00 for two nights
    // that took 760.00.
    if (houseNights == 0)
        rows.push_back({QStringLiteral("合计"), Rate(0.0), Money(0.0), QStringLiteral("%1/0.00").arg(Money(FromCents(houseTakings)))});
    else
        rows.push_back({QStringLiteral("合计"), Rate(OccupancyRate(FromCents(houseNights), houseRooms, days)),
                        Money(FromCents(houseNights)),
                        QStringLiteral("%1/%2").arg(Money(FromCents(houseTakings)),
                                                    Money(double(houseTakings) / double(houseNights)))});

    // Selects the stays by their start and the hourly rate mode -1. Testing for an empty result in
    // the condition keeps the two heading rows away when there are none. The apostrophe put before
    // time and price is Excel's mark for a cell to be kept as text.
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

    // Stays ended within the grace minutes of their start, with the operator
    // of their bills, by number.
    struct ShortStay {
        QString room;
        QDateTime arrival;
        QDateTime end;
        QString billNo;
    };
    std::vector<ShortStay> shortStays;
    QStringList shortBills;
    if (rs.Open(QStringLiteral("select strbhname, dtkssj, dtjssj, strkdh from tbl_jz_kdbhsyb "
                               "where dtkssj>=? and dtkssj<? and nxtlbIndex=? order by nkdbhsysy"),
                {start, end, venueKind}))
        for (; !rs.IsEOF(); rs.MoveNext()) {
            const QDateTime arrival = rs.FieldODT(1);
            const QDateTime stayEnd = rs.FieldODT(2);
            // The limit is one minute beyond the grace time and is itself included. With 10 grace
            // minutes and an arrival at 12:00:00, an end at 12:11:00 is listed and one at 12:11:01
            // is not. The cast makes the multiplication run in 64 bits.
            if (stayEnd > arrival.addSecs(qint64(graceMinutes + 1) * 60))
                continue;
            shortStays.push_back({rs.FieldString(0), arrival, stayEnd, rs.FieldString(3)});
            shortBills << shortStays.back().billNo;
        }
    shortBills.removeDuplicates();
    std::map<QString, QString> operators;
    lobbix::ForKeys(db, QStringLiteral("select strkdh, strdlzh from tbl_jz_kdjl where strkdh in (%1)"), {}, shortBills,
                    [&](CADORecordset& bill) { operators.try_emplace(bill.FieldString(0), bill.FieldString(1)); });
    if (!shortStays.empty()) {
        rows.push_back({QStringLiteral("开房异常表"), QString(), QString(), QString()});
        rows.push_back({QStringLiteral("房号"), QStringLiteral("开房时间"), QStringLiteral("结束时间"),
                        QStringLiteral("操作人")});
    }
    // A stay whose bill has no header is still listed, with an empty operator.
    for (const ShortStay& stay : shortStays) {
        const auto name = operators.find(stay.billNo);
        rows.push_back({stay.room, QStringLiteral("'") + Time(stay.arrival), QStringLiteral("'") + Time(stay.end),
                        name == operators.end() ? QString() : name->second});
    }
    return rows;
}

// Counts stays per document number in a single pass and lists the guests with at least threshold
// stays. It relies on the query's sorting: a changed number means the previous guest is complete.
// Rows come out in the order of the numbers, not of the stay counts.
std::vector<QStringList> GuestStatistics(CADODatabase& db, int venueKind, const QDateTime& start,
                                         const QDateTime& end, int threshold, const QString& namePrefix)
{
    std::vector<QStringList> rows;
    // The pattern is made for the backslash named as the escape sign in the query, so the two
    // belong together.
    const QString pattern = tablor::LikePrefix(namePrefix);
    // Every stay of the period at once, each guest's together and in key
    // order, so the last of a guest's rows gives the latest stay.
    CADORecordset rs(&db);
    if (!rs.Open(QStringLiteral("select strzjhm, strname, strJtzz, strLxdh from tbl_jz_kdbhsyb where dtkssj>=? and "
                                "dtkssj<=? and nxtlbIndex=? and strname like ? escape '\\' order by strzjhm, nkdbhsysy"),
                 {start, end, venueKind, pattern}))
        return rows;
    struct Guest {
        QString number;
        int stays = 0;
        QString name{};
        QString address{};
        QString phone{};
    };
    // The guest whose rows are being read; empty before the first one and after each closing.
    std::optional<Guest> guest;
    // Closes the current guest: writes the row if the threshold is reached and clears the guest
    // either way. Called without a guest it does nothing. Row numbers start at 0 and count listed
    // guests only.
    const auto list = [&] {
        if (guest && guest->stays >= threshold)
            rows.push_back({QString::number(rows.size()), guest->name, guest->number, guest->address, guest->phone,
                            QString::number(guest->stays)});
        guest.reset();
    };
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const QString number = rs.FieldString(0);
        // Stays without a document number are nobody's.
        if (number.isEmpty())
            continue;
        if (guest && guest->number != number)
            list();
        if (!guest)
            guest = Guest{number};
        ++guest->stays;
        // Overwritten by each further stay, so the row shows name, address and phone of the
        // guest's latest one.
        guest->name = rs.FieldString(1);
        guest->address = rs.FieldString(2);
        guest->phone = rs.FieldString(3);
    }
    // No later row closes the last guest, who would be missing from the list without this call.
    list();
    return rows;
}

// Sorts the rooms into four states in one pass, filling the table rows, the counters and the name
// texts together. If the read fails, the table still gets its summary row, with zeros.
RoomStatusTable RoomStatus(CADODatabase& db, int venueKind)
{
    RoomStatusTable table;
    const auto add = [](int& counter, QString& names, const QString& name) {
        ++counter;
        // The names are printed and shown in one text: each one cut.
        names += platform::DisplayText(name, platform::kDisplayLineLength, 1) + QLatin1Char(';');
        // Breaks the text after every tenth name of a state and indents the next line.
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
            // Any state other than the three above is counted as a dirty room, so the four
            // counters add up to the number of rooms listed.
            default:
                state = QStringLiteral("脏房");
                add(table.dirty, table.dirtyNames, name);
                break;
            }
            table.rows.push_back({QString::number(table.rows.size()), name, state});
        }
    }
    // The summary takes the next running number; numbering starts at 0, so with 30 rooms it is row
    // 30.
    table.rows.push_back({QString::number(table.rows.size()), QStringLiteral("统计"),
                          QStringLiteral("出租:%1;维修:%2;脏房:%3;空净房:%4")
                              .arg(table.occupied)
                              .arg(table.repair)
                              .arg(table.dirty)
                              .arg(table.vacant)});
    return table;
}

// Joins the four states into one text with a blank line between them, each with its count in
// brackets before its names. The arguments must keep the order of the numbered places.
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

// Turns an index from 0 into spreadsheet letters: 0 is A, 25 is Z, 26 is AA. There is no digit for
// zero in this numbering, hence the i - 1 in both steps. For 26, i starts at 27, gives A, goes on
// with 1 and gives another A. A negative index gives an empty name.
QString Column(int index)
{
    QString name;
    for (int i = index + 1; i > 0; i = (i - 1) / 26)
        name.prepend(QChar(u'A' + (i - 1) % 26));
    return name;
}

// Drives Excel through its automation interface: a new workbook gets an added sheet, and each text
// goes to the cell named beside it. Excel is made visible before the filling, and nothing here
// saves the book or quits the program, so it stays open for the user.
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
        // Every cell has its own range object, released within the loop so that they do not pile
        // up in a long export.
        range.ReleaseDispatch();
    }
    // Released from the inside out, the sheet first and the application last.
    sheet.ReleaseDispatch();
    sheets.ReleaseDispatch();
    book.ReleaseDispatch();
    books.ReleaseDispatch();
    application.ReleaseDispatch();
}

} // namespace roomreport
