/*
 * Reads the stations, room types and rooms of the board from the main database and works out which
 * badge a room gets and where its tile goes. A caller walks down a chain: a station's id selects
 * its types, a type's id selects its rooms, and the rooms then go through BadgeOf and
 * TilePositions for drawing. Nothing is kept between calls; only ids and CBoxInfo values link
 * them.
 */
#include "BoxBoard.h"

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>

namespace boxboard {

namespace {

constexpr int kInUse = 1;
constexpr int kBlocked = 2;
constexpr int kReserved = 3;

// Collects an id and a name from each row in the order the rows come, so the ORDER BY in the
// caller's SQL decides the order of the list. No rows gives an empty vector.
std::vector<std::pair<int, QString>> Pairs(CADODatabase& main, const QString& sql, const QVariantList& params,
                                           const QString& id, const QString& name)
{
    std::vector<std::pair<int, QString>> pairs;
    CADORecordset rs(&main);
    rs.Open(sql, params);
    for (; !rs.IsEOF(); rs.MoveNext())
        pairs.emplace_back(rs.FieldInt(id), rs.FieldString(name));
    return pairs;
}

} // namespace

std::vector<std::pair<int, QString>> Stations(CADODatabase& main)
{
    return Pairs(main, QStringLiteral("SELECT * FROM tbl_TollStation order by nTollStationID"), {},
                 QStringLiteral("nTollStationID"), QStringLiteral("strTollStationName"));
}

std::vector<std::pair<int, QString>> Types(CADODatabase& main, int stationId)
{
    return Pairs(main, QStringLiteral("SELECT * FROM tbl_Type where nTollStationID=? order by nTypeID"), {stationId},
                 QStringLiteral("nTypeID"), QStringLiteral("strTypeName"));
}

std::vector<CBoxInfo> Rooms(CADODatabase& main, int typeId)
{
    std::vector<CBoxInfo> rooms;
    CADORecordset rs(&main);
    rs.Open(QStringLiteral("SELECT tbl_numberset.* FROM tbl_numberset,tbl_Type WHERE tbl_numberset.nTypeID=tbl_Type.nTypeID "
                           "and tbl_Type.nTypeID=? order by tbl_numberset.strnumbername"),
            {typeId});
    for (; !rs.IsEOF(); rs.MoveNext()) {
        CBoxInfo room;
        room.m_nNumberId = rs.FieldInt(QStringLiteral("nnumberid"));
        room.m_nTypeId = rs.FieldInt(QStringLiteral("nTypeID"));
        room.m_strNumberName = rs.FieldString(QStringLiteral("strnumbername"));
        room.m_nState = rs.FieldInt(QStringLiteral("nstate"));
        room.m_strTagNo = rs.FieldString(QStringLiteral("strshoupaihao"));
        room.m_strPlace = rs.FieldString(QStringLiteral("strweizhi"));
        room.m_strIP = rs.FieldString(QStringLiteral("strIP"));
        room.m_strUseId = rs.FieldString(QStringLiteral("strbxsylb"));
        room.m_fRate = rs.FieldFloat(QStringLiteral("fjifeibiaozhun"));
        room.m_fOvernight = rs.FieldFloat(QStringLiteral("fguoye"));
        room.m_strOvernightTime = rs.FieldString(QStringLiteral("GuoyeTime"));
        // strbxsylb is the key of a different table depending on the state: a use row for state 1,
        // a reservation for state 3. The other states need no second query.
        if (room.m_nState == kInUse) {
            CADORecordset use(&main);
            use.Open(QStringLiteral("select * from tbl_numberset_use where strbxsylb=?"), {room.m_strUseId});
            if (!use.IsEOF()) {
                room.m_nChargeKind = use.FieldInt(QStringLiteral("njfeileixing"));
                room.m_dtFrom = use.FieldODT(QStringLiteral("timekaishi"));
                room.m_dtTo = use.FieldODT(QStringLiteral("timejieshu"));
            }
        } else if (room.m_nState == kReserved) {
            CADORecordset reservation(&main);
            reservation.Open(QStringLiteral("select * from tbl_numberset_yuding where bxydid=?"), {room.m_strUseId});
            if (!reservation.IsEOF()) {
                room.m_strTagNo = reservation.FieldString(QStringLiteral("strkhxm"));
                room.m_dtFrom = reservation.FieldODT(QStringLiteral("TimeDengji"));
                room.m_dtTo = reservation.FieldODT(QStringLiteral("Timebaoliu"));
            }
        }
        rooms.push_back(room);
    }
    return rooms;
}

BoxBadge BadgeOf(const CBoxInfo& room, const QDateTime& now)
{
    switch (room.m_nState) {
    case kInUse:
        // The limit is inclusive: at 20:00 an end of 20:05:00 is DueSoon and one of 20:05:01 is
        // still InUse. A room in use without a use row has its construction time as its end and so
        // shows as DueSoon.
        return room.m_dtTo <= now.addSecs(5 * 60) ? BoxBadge::DueSoon : BoxBadge::InUse;
    case kBlocked:
        return BoxBadge::Blocked;
    case kReserved:
        return BoxBadge::Reserved;
    default:
        return BoxBadge::None;
    }
}

std::vector<QPoint> TilePositions(int count, int width)
{
    std::vector<QPoint> positions;
    int x = 5;
    int y = 5;
    for (int i = 0; i < count; ++i) {
        // A tile may touch the right edge: at width 254 the tiles start at 5, 68, 131 and 194, the
        // fourth ends exactly at 254, and the fifth, at 257, wraps to (5, 75).
        if (x + 60 > width) {
            y += 70;
            x = 5;
        }
        positions.emplace_back(x, y);
        x += 63;
    }
    return positions;
}

} // namespace boxboard
