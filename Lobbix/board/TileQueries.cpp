/*
 * Reads what the board's tiles show, along two routes. ReadTiles fetches a whole venue kind
 * through ReadTilesOnce, matches the result sets in memory and strips each tile down to the texts
 * of its state; ReadTile takes one number, gets its state through ReadStateInputs and then calls
 * the getter for that state. Both leave the choice of state to TileStateCalculator, so the flags
 * must be filled before the texts are chosen. The conditions are written out in both routes, so a
 * change to one has to be matched in the other. Reservations are checked against the workstation
 * clock, services against the server clock.
 */
#include "TileQueries.h"

#include <common/BillLock.h>
#include <common/Codes.h>
#include <common/KeyLookups.h>
#include <Tablor/ADORecordset.h>

#include <platform/Clock.h>

#include <algorithm>

// The connection is kept as a bare pointer and not released here, so it must outlive this object.
// Either clock may be empty; both are tested before use, since calling an empty std::function
// throws.
TileQueries::TileQueries(CADODatabase* database, int venueKind, Clock serverClock, Clock workstationClock)
    : m_database(database)
    , m_venueKind(venueKind)
    , m_serverClock(std::move(serverClock))
    , m_workstationClock(std::move(workstationClock))
{
}

QDateTime TileQueries::WorkstationNow() const
{
    return m_workstationClock ? m_workstationClock() : platform::WorkstationNow();
}

// Fills in the flags that GetTileState will look at for the number's state: reservations for a
// vacant number, usage and bill for an occupied one, nothing further for the others. Flags that
// are not reached keep the values data came with, so callers pass a fresh TileData.
void TileQueries::ReadStateInputs(int nbhIndex, TileData& data)
{
    CADORecordset rs(m_database);
    if (!rs.Open(QStringLiteral("SELECT * FROM tbl_base_bhsz where nxtlbIndex=? and nbhIndex=?"),
                 {m_venueKind, nbhIndex}) ||
        rs.IsEOF()) {
        data.numberFound = false;
        return;
    }
    data.numberFound = true;
    data.nbhzt = rs.FieldInt(QStringLiteral("nbhzt"));
    const QString billNumber = rs.FieldString(QStringLiteral("strkdh"));

    if (data.nbhzt == 0) {
        CADORecordset reservation(m_database);
        data.reservationInForce =
            reservation.Open(QStringLiteral("SELECT * FROM tbl_yd_ydb where nxtlbIndex=? and nbhIndex=? and nzt=0 "
                                            "and dtblsj>?"),
                             {m_venueKind, nbhIndex, WorkstationNow()}) &&
            !reservation.IsEOF();
    } else if (data.nbhzt == 1) {
        CADORecordset usage(m_database);
        data.hourlyUsage = usage.Open(QStringLiteral("SELECT * FROM tbl_jz_kdbhsyb where strkdh=? and nbhIndex=? "
                                                     "and nztbz=0 and nfs=-1"),
                                      {billNumber, nbhIndex}) &&
                           !usage.IsEOF();
        // An hourly row settles the state by itself, so the bill is read only without one;
        // ReadTilesOnce clears billFound to match.
        if (!data.hourlyUsage) {
            CADORecordset bill(m_database);
            data.billFound = bill.Open(QStringLiteral("SELECT * FROM tbl_jz_kdjl where strkdh=?"), {billNumber}) &&
                             !bill.IsEOF();
            if (data.billFound)
                data.nlblx = bill.FieldInt(QStringLiteral("nlblx"));
        }
    }
}

std::unordered_map<int, TileData> TileQueries::ReadTiles()
{
    std::unordered_map<int, TileData> tiles;
    lobbix::ReadAtOneMomentOrFail(*m_database, [&] { tiles = ReadTilesOnce(); }, lobbix::StatesReadFailedText);
    return tiles;
}

std::unordered_map<int, TileData> TileQueries::ReadTilesOnce()
{
    std::unordered_map<int, TileData> tiles;
    const bool rooms = Is(m_venueKind, lobbix::VenueKind::GuestRooms);
    const int occupied = lobbix::Value(lobbix::NumberState::Occupied);

    // The numbers with their type and, when occupied, their bill header.
    struct Header {
        double paid = 0.0;
        // Kept so that a room can refuse the payment of a bill from another venue kind, as
        // GetOccupiedRoomInfo does in its statement.
        int venueKind = 0;
    };
    std::unordered_map<int, Header> headers;
    std::unordered_map<int, QString> bills;
    CADORecordset rs(m_database);
    // The left join keeps a number whose type row is missing, where an inner join would drop its
    // tile from the board.
    if (!rs.Open(QStringLiteral("select tbl_base_bhsz.nbhIndex, tbl_base_bhsz.strbhname, tbl_base_bhsz.nbhzt, "
                                "tbl_base_bhsz.strkdh, tbl_base_bhsz.fytjg, tbl_base_bhsz.strBm, "
                                "tbl_base_leixing.strlxname from tbl_base_bhsz "
                                "left join tbl_base_leixing on tbl_base_leixing.nlxbh=tbl_base_bhsz.nlxbh "
                                "and tbl_base_leixing.nxtlbIndex=tbl_base_bhsz.nxtlbIndex "
                                "where tbl_base_bhsz.nxtlbIndex=?"),
                 {m_venueKind}))
        return tiles;
    // ADO reports -1 when it cannot tell the record count; turned into size_t that would be a huge
    // reservation, so it is raised to 0 and the maps just grow.
    const std::size_t numbers = std::max(0, rs.GetRecordCount());
    tiles.reserve(numbers);
    headers.reserve(numbers);
    bills.reserve(numbers);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const int index = rs.FieldInt(0);
        // Should the join give a number more than once, its first row stands and the repeats are
        // skipped.
        const auto [tile, added] = tiles.try_emplace(index);
        if (!added)
            continue;
        TileData& data = tile->second;
        data.nbhIndex = index;
        data.strbhname = rs.FieldString(1);
        data.numberFound = true;
        data.nbhzt = rs.FieldInt(2);
        if (data.nbhzt == occupied)
            bills[index] = rs.FieldString(3);
        if (rooms) {
            data.allDayPrice = rs.FieldFloat(4);
            data.typeName = rs.FieldString(6);
        } else {
            data.alias = rs.FieldString(5);
        }
    }

    // The occupied numbers' bill headers: every open bill in one statement,
    // which reads the index of open bills alone at any age of the venue;
    // then, by their numbers, the few bills an occupied number still names
    // that are no longer open.
    {
        struct Found {
            int nlblx = 0;
            Header header;
        };
        std::unordered_map<QString, Found> found;
        found.reserve(numbers);
        // Both statements must list the same columns in the same order, because keep reads them by
        // position. A bill number already present keeps its first row.
        const auto keep = [&found](CADORecordset& bill) {
            found.try_emplace(bill.FieldString(0), Found{bill.FieldInt(1), {bill.FieldFloat(2), bill.FieldInt(3)}});
        };
        if (rs.Open(QStringLiteral("select strkdh, nlblx, ffkje, nxtlbIndex from tbl_jz_kdjl where nzdzt=0")))
            for (; !rs.IsEOF(); rs.MoveNext())
                keep(rs);
        QStringList closed;
        for (const auto& [index, billNo] : bills)
            if (!found.count(billNo))
                closed << billNo;
        // Several numbers can name one bill: if numbers 7 and 8 both name the same closed bill, it
        // is asked for once.
        closed.removeDuplicates();
        lobbix::ForKeys(*m_database,
                        QStringLiteral("select strkdh, nlblx, ffkje, nxtlbIndex from tbl_jz_kdjl where strkdh in (%1)"),
                        {}, closed, keep);
        // A bill number found by neither statement leaves billFound false, and an occupied number
        // without hourly use then shows as walk-in.
        for (const auto& [index, billNo] : bills) {
            const auto bill = found.find(billNo);
            if (bill == found.end())
                continue;
            TileData& data = tiles[index];
            data.billFound = true;
            data.nlblx = bill->second.nlblx;
            headers[index] = bill->second.header;
        }
    }

    // The open usage rows (the stays in use, through their index), those of
    // an occupied number's own bill kept: any hourly one marks the number,
    // and the texts come from its first row by key.
    if (rs.Open(QStringLiteral("select nkdbhsysy, nbhIndex, strkdh, nfs, strname, fjg, dtkssj, nxtlbIndex "
                               "from tbl_jz_kdbhsyb where nztbz=0"))) {
        // Holds the smallest nkdbhsysy taken so far for each number, because the statement sets no
        // order for its rows.
        std::unordered_map<int, int> firstKey;
        firstKey.reserve(numbers);
        for (; !rs.IsEOF(); rs.MoveNext()) {
            const int index = rs.FieldInt(1);
            const auto bill = bills.find(index);
            // Another open row for the same number may belong to a different bill; it must affect
            // neither the hourly flag nor the texts.
            if (bill == bills.end() || bill->second != rs.FieldString(2))
                continue;
            TileData& data = tiles[index];
            // Tested before the venue kind and key checks, since ReadStateInputs too accepts an
            // hourly row of any venue kind and any position.
            if (rs.FieldInt(3) == -1)
                data.hourlyUsage = true;
            // A room reads the usage row of its own venue kind, a number any.
            if (rooms && rs.FieldInt(7) != m_venueKind)
                continue;
            const int key = rs.FieldInt(0);
            const auto [first, inserted] = firstKey.try_emplace(index, key);
            // With keys 12, 9 and 15 in that order, 12 is inserted, 9 replaces it along with the
            // texts and 15 is passed over.
            if (!inserted && first->second <= key)
                continue;
            first->second = key;
            if (rooms) {
                data.guestName = rs.FieldString(4);
                data.price = rs.FieldFloat(5);
            } else {
                const QTime start = rs.FieldODT(6).time();
                data.startTime = QString::asprintf("%02d:%02d", start.hour(), start.minute());
            }
        }
    }
    // This has to wait until the usage rows are through, as hourlyUsage is not final before. The
    // amount paid is still taken for an hourly number, although its bill no longer counts for the
    // state.
    for (auto& [index, data] : tiles) {
        if (data.hourlyUsage)
            data.billFound = false; // an hourly room's header is not read
        const auto header = headers.find(index);
        if (header != headers.end() && (!rooms || header->second.venueKind == m_venueKind))
            data.amountPaid = header->second.paid;
    }

    // The reservations in force, the earliest first.
    if (rs.Open(QStringLiteral("select nbhIndex, strydr, strxydw, nkrlx from tbl_yd_ydb where nxtlbIndex=? and nzt=0 "
                               "and dtblsj>? order by DateKssj, nydsy"),
                {m_venueKind, WorkstationNow()})) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            const auto tile = tiles.find(rs.FieldInt(0));
            // The rows come sorted by DateKssj, so the flag set by the first one makes later ones
            // for that number be skipped. Numbers of any state are marked here; the flag is
            // dropped further down unless the number is vacant.
            if (tile == tiles.end() || tile->second.reservationInForce)
                continue;
            TileData& data = tile->second;
            data.reservationInForce = true;
            data.reserver = rs.FieldString(1);
            data.reservationSecond = rs.FieldFloat(3) == 0 ? QString() : rs.FieldString(2);
            if (!rooms)
                data.reservationSecond = data.alias;
        }
    }

    if (!rooms) {
        // Taken once, so that one refresh judges all services against the same moment.
        const QDateTime now = m_serverClock ? m_serverClock() : platform::WorkstationNow();
        std::unordered_map<int, QDateTime> services;
        if (rs.Open(QStringLiteral("select nbhIndex, DateJssj from tbl_js_jssz where nszzt<>0 and nbhIndex in "
                                   "(select nbhIndex from tbl_base_bhsz where nxtlbIndex=?) order by nszsy"),
                    {m_venueKind}))
            for (; !rs.IsEOF(); rs.MoveNext())
                services.try_emplace(rs.FieldInt(0), rs.FieldODT(1));
        for (auto& [index, data] : tiles) {
            const auto service = services.find(index);
            data.serviceState = service == services.end()
                                    ? TileStateCalculator::GetServiceState(false, QDateTime(), now)
                                    : TileStateCalculator::GetServiceState(true, service->second, now);
        }
    }

    // Each tile keeps only the texts its state shows, as ReadTile gives them.
    for (auto& [index, data] : tiles) {
        // The state must be worked out before data is overwritten at the end of the loop. Building
        // a fresh TileData means that a field not copied here falls back to its default, so a new
        // field of TileData has to be added to this list to reach the board.
        const TileState state = TileStateCalculator::GetTileState(data);
        TileData shown;
        shown.nbhIndex = data.nbhIndex;
        shown.strbhname = data.strbhname;
        shown.numberFound = data.numberFound;
        shown.nbhzt = data.nbhzt;
        shown.reservationInForce = data.nbhzt == 0 && data.reservationInForce;
        shown.hourlyUsage = data.hourlyUsage;
        shown.billFound = data.billFound;
        shown.nlblx = data.billFound ? data.nlblx : 0;
        shown.serviceState = data.serviceState;
        switch (state) {
        case TileReserved:
            shown.reserver = data.reserver;
            shown.reservationSecond = data.reservationSecond;
            break;
        // Rooms left alias unread and numbers left type and price unread, so one case serves both
        // kinds.
        case TileVacant:
            shown.typeName = data.typeName;
            shown.allDayPrice = data.allDayPrice;
            shown.alias = data.alias;
            break;
        case TileRepair:
        case TileDirty:
            shown.alias = data.alias;
            break;
        default:
            shown.guestName = data.guestName;
            shown.price = data.price;
            shown.amountPaid = data.amountPaid;
            shown.alias = data.alias;
            shown.startTime = data.startTime;
            break;
        }
        data = std::move(shown);
    }
    return tiles;
}

TileState TileQueries::GetTileState(int nbhIndex)
{
    TileData data;
    ReadStateInputs(nbhIndex, data);
    return TileStateCalculator::GetTileState(data);
}

// The state comes first because it picks the getter; a getter writes only into the fields it is
// passed, and the rest of data keeps its defaults.
TileData TileQueries::ReadTile(int nbhIndex, const QString& strbhname)
{
    TileData data;
    data.nbhIndex = nbhIndex;
    data.strbhname = strbhname;
    ReadStateInputs(nbhIndex, data);
    const TileState state = TileStateCalculator::GetTileState(data);

    if (Is(m_venueKind, lobbix::VenueKind::GuestRooms)) {
        switch (state) {
        case TileReserved:
            GetReservationInfo(nbhIndex, data.reserver, data.reservationSecond);
            break;
        case TileVacant:
            GetVacantRoomInfo(nbhIndex, data.typeName, data.allDayPrice);
            break;
        case TileRepair:
        case TileDirty:
            break;
        default:
            GetOccupiedRoomInfo(nbhIndex, data.guestName, data.price, data.amountPaid);
            break;
        }
        return data;
    }

    switch (state) {
    case TileReserved:
        GetReservationInfo(nbhIndex, data.reserver, data.reservationSecond);
        break;
    case TileRepair:
    case TileDirty:
    case TileVacant:
        GetNumberAlias(nbhIndex, data.alias);
        break;
    default:
        GetOccupiedNumberInfo(nbhIndex, data.alias, data.amountPaid, data.startTime);
        break;
    }
    data.serviceState = GetServiceState(nbhIndex);
    return data;
}

// Follows the number to its bill and reads three tables in turn: the occupied number gives strkdh,
// which then selects the open usage row and the bill header, both within this venue kind. Each
// output is written only when its row is found, so a missing bill leaves amountPaid alone while
// name and price are still set.
void TileQueries::GetOccupiedRoomInfo(int nbhIndex, QString& guestName, double& price, double& amountPaid)
{
    QString billNumber;
    CADORecordset number(m_database);
    if (number.Open(QStringLiteral("SELECT * FROM tbl_base_bhsz where nxtlbIndex=? and nbhIndex=? and nbhzt=1"),
                    {m_venueKind, nbhIndex}) &&
        !number.IsEOF())
        billNumber = number.FieldString(QStringLiteral("strkdh"));

    CADORecordset usage(m_database);
    if (usage.Open(QStringLiteral("SELECT * FROM tbl_jz_kdbhsyb where nxtlbIndex=? and nbhIndex=? and nztbz=0 "
                                  "and strkdh=?"),
                   {m_venueKind, nbhIndex, billNumber}) &&
        !usage.IsEOF()) {
        guestName = usage.FieldString(QStringLiteral("strname"));
        price = usage.FieldFloat(QStringLiteral("fjg"));
    }

    CADORecordset bill(m_database);
    if (bill.Open(QStringLiteral("SELECT * FROM tbl_jz_kdjl where nxtlbIndex=? and strkdh=?"),
                  {m_venueKind, billNumber}) &&
        !bill.IsEOF())
        amountPaid = bill.FieldFloat(QStringLiteral("ffkje"));
}

void TileQueries::GetVacantRoomInfo(int nbhIndex, QString& typeName, double& allDayPrice)
{
    CADORecordset number(m_database);
    if (!number.Open(QStringLiteral("SELECT * FROM tbl_base_bhsz where nxtlbIndex=? and nbhIndex=?"),
                     {m_venueKind, nbhIndex}) ||
        number.IsEOF())
        return;
    // The price is set before the type is looked up, so it stands even when the type row is
    // missing. Types are matched on the venue kind as well, as in the join of ReadTilesOnce.
    allDayPrice = number.FieldFloat(QStringLiteral("fytjg"));
    const int type = number.FieldInt(QStringLiteral("nlxbh"));

    CADORecordset kind(m_database);
    if (kind.Open(QStringLiteral("SELECT * FROM tbl_base_leixing where nxtlbIndex=? and nlxbh=?"),
                  {m_venueKind, type}) &&
        !kind.IsEOF())
        typeName = kind.FieldString(QStringLiteral("strlxname"));
}

// A reservation counts while dtblsj lies after the workstation's time; when the two are equal it
// no longer does.
void TileQueries::GetReservationInfo(int nbhIndex, QString& reserver, QString& second)
{
    CADORecordset reservation(m_database);
    if (reservation.Open(QStringLiteral("SELECT * FROM tbl_yd_ydb where nxtlbIndex=? and nbhIndex=? and nzt=0 "
                                        "and dtblsj>? order by DateKssj"),
                         {m_venueKind, nbhIndex, WorkstationNow()}) &&
        !reservation.IsEOF()) {
        reserver = reservation.FieldString(QStringLiteral("strydr"));
        second = reservation.FieldString(QStringLiteral("strxydw"));
        if (reservation.FieldFloat(QStringLiteral("nkrlx")) == 0)
            second.clear();
    }
    // From here on only numbers: the alias is written over the company, also when no reservation
    // was found.
    if (Is(m_venueKind, lobbix::VenueKind::GuestRooms))
        return;
    CADORecordset number(m_database);
    if (number.Open(QStringLiteral("SELECT * FROM tbl_base_bhsz where nxtlbIndex=? and nbhIndex=?"),
                    {m_venueKind, nbhIndex}) &&
        !number.IsEOF())
        second = number.FieldString(QStringLiteral("strBm"));
}

void TileQueries::GetNumberAlias(int nbhIndex, QString& alias)
{
    if (Is(m_venueKind, lobbix::VenueKind::GuestRooms))
        return;
    CADORecordset number(m_database);
    if (number.Open(QStringLiteral("SELECT * FROM tbl_base_bhsz where nxtlbIndex=? and nbhIndex=?"),
                    {m_venueKind, nbhIndex}) &&
        !number.IsEOF())
        alias = number.FieldString(QStringLiteral("strBm"));
}

// Unlike the room version this filters neither number, bill nor usage by venue kind, which is why
// ReadTilesOnce accepts bills and usage rows of any kind for numbers.
void TileQueries::GetOccupiedNumberInfo(int nbhIndex, QString& alias, double& amountPaid, QString& startTime)
{
    if (Is(m_venueKind, lobbix::VenueKind::GuestRooms))
        return;
    QString billNumber;
    CADORecordset number(m_database);
    if (number.Open(QStringLiteral("SELECT * FROM tbl_base_bhsz where nbhIndex=?"), {nbhIndex}) && !number.IsEOF()) {
        alias = number.FieldString(QStringLiteral("strBm"));
        billNumber = number.FieldString(QStringLiteral("strkdh"));
    }

    CADORecordset bill(m_database);
    if (bill.Open(QStringLiteral("SELECT * FROM tbl_jz_kdjl where strkdh=?"), {billNumber}) && !bill.IsEOF())
        amountPaid = bill.FieldFloat(QStringLiteral("ffkje"));

    CADORecordset usage(m_database);
    if (usage.Open(QStringLiteral("SELECT * FROM tbl_jz_kdbhsyb where strkdh=? and nbhIndex=? and nztbz=0"),
                   {billNumber, nbhIndex}) &&
        !usage.IsEOF()) {
        // Only the time of day is kept: a stay begun yesterday at 21:05 shows as 21:05.
        const QTime start = usage.FieldODT(QStringLiteral("dtkssj")).time();
        startTime = QString::asprintf("%02d:%02d", start.hour(), start.minute());
    }
}

// Without a server clock the workstation's time stands in. A planned end of 15:00 read at 14:57
// gives 2; with no matching row the result is 0.
int TileQueries::GetServiceState(int nbhIndex)
{
    const QDateTime now = m_serverClock ? m_serverClock() : platform::WorkstationNow();
    CADORecordset service(m_database);
    if (!service.Open(QStringLiteral("select * from tbl_js_jssz where nbhIndex=? and nszzt<>0"), {nbhIndex}) ||
        service.IsEOF())
        return TileStateCalculator::GetServiceState(false, QDateTime(), now);
    return TileStateCalculator::GetServiceState(true, service.FieldODT(QStringLiteral("DateJssj")), now);
}
