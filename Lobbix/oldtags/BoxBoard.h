#pragma once
// The private-room status board of the older private-room tables
// (tbl_TollStation, tbl_Type, tbl_numberset, tbl_numberset_use,
// tbl_numberset_yuding), without widgets: the stations and types to choose
// from, the rooms of a type with their state and times, the badge a tile
// shows at a moment, and where each tile sits. Reads only.

#include <QDateTime>
#include <QPoint>
#include <QString>

#include <utility>
#include <vector>

#include <platform/Clock.h>

class CADODatabase;

// One room number of the board.
struct CBoxInfo {
    virtual ~CBoxInfo() = default;

    int m_nNumberId = 0;        // nnumberid
    int m_nTypeId = 0;          // nTypeID
    QString m_strNumberName;    // strnumbername: the tile's caption
    int m_nState = 0;           // nstate: 0 free, 1 in use, 2 blocked, 3 reserved
    QString m_strTagNo;         // strshoupaihao; the reserving guest for state 3
    QString m_strPlace;         // strweizhi
    QString m_strIP;            // strIP
    QString m_strUseId;         // strbxsylb: the use row (state 1) or reservation (state 3)
    int m_nChargeKind = 0;      // njfeileixing of the use row
    double m_fRate = 0;         // fjifeibiaozhun
    double m_fOvernight = 0;    // fguoye
    QString m_strOvernightTime; // GuoyeTime
    QDateTime m_dtFrom = platform::WorkstationNow();
    QDateTime m_dtTo = platform::WorkstationNow();
};

// The badge of a tile.
enum class BoxBadge {
    None,     // state 0 and any unknown state
    InUse,    // state 1 (bitmap 286)
    DueSoon,  // state 1 whose booked end is at most five minutes away or past (287)
    Blocked,  // state 2 (159)
    Reserved, // state 3 (285)
};

namespace boxboard {

// Id and name of each toll station, in key order.
std::vector<std::pair<int, QString>> Stations(CADODatabase& main);
// Id and name of each room type of the station, in key order.
std::vector<std::pair<int, QString>> Types(CADODatabase& main, int stationId);
// The rooms of the type by name, with their use or reservation times; a
// room in state 1 or 3 without its row keeps the times it was made with.
std::vector<CBoxInfo> Rooms(CADODatabase& main, int typeId);

// The badge of a room at `now`.
BoxBadge BadgeOf(const CBoxInfo& room, const QDateTime& now);

// Top-left corners of `count` tiles of 60 x 66 laid out from (5, 5), 63
// apart, wrapping to a new row 70 lower when a tile would end beyond `width`.
std::vector<QPoint> TilePositions(int count, int width);

} // namespace boxboard
