#include "TileQueries.h"

#include <common/Codes.h>
#include <Tablor/ADORecordset.h>

#include <platform/Clock.h>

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
        if (!data.hourlyUsage) {
            CADORecordset bill(m_database);
            data.billFound = bill.Open(QStringLiteral("SELECT * FROM tbl_jz_kdjl where strkdh=?"), {billNumber}) &&
                             !bill.IsEOF();
            if (data.billFound)
                data.nlblx = bill.FieldInt(QStringLiteral("nlblx"));
        }
    }
}

TileState TileQueries::GetTileState(int nbhIndex)
{
    TileData data;
    ReadStateInputs(nbhIndex, data);
    return TileStateCalculator::GetTileState(data);
}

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
    allDayPrice = number.FieldFloat(QStringLiteral("fytjg"));
    const int type = number.FieldInt(QStringLiteral("nlxbh"));

    CADORecordset kind(m_database);
    if (kind.Open(QStringLiteral("SELECT * FROM tbl_base_leixing where nxtlbIndex=? and nlxbh=?"),
                  {m_venueKind, type}) &&
        !kind.IsEOF())
        typeName = kind.FieldString(QStringLiteral("strlxname"));
}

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
        const QTime start = usage.FieldODT(QStringLiteral("dtkssj")).time();
        startTime = QString::asprintf("%02d:%02d", start.hour(), start.minute());
    }
}

int TileQueries::GetServiceState(int nbhIndex)
{
    const QDateTime now = m_serverClock ? m_serverClock() : platform::WorkstationNow();
    CADORecordset service(m_database);
    if (!service.Open(QStringLiteral("select * from tbl_js_jssz where nbhIndex=? and nszzt<>0"), {nbhIndex}) ||
        service.IsEOF())
        return TileStateCalculator::GetServiceState(false, QDateTime(), now);
    return TileStateCalculator::GetServiceState(true, service.FieldODT(QStringLiteral("DateJssj")), now);
}
