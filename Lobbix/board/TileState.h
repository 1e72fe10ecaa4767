#pragma once
// What a board tile shows, worked out from the database values of one room or
// number, without widgets: its state, its fill or picture, and its texts with
// the bands they are drawn in. TilePainter draws the result.

#include <common/Codes.h>

#include <QColor>
#include <QDateTime>
#include <QRect>
#include <QString>

#include <vector>

// The state a tile is painted in; the values are the ones the board's
// double-click tests as well.
enum TileState {
    TileOwnUse = 0,
    TileReserved = 1,
    TileContract = 2,
    TileRepair = 3,
    TileGroup = 4,
    TileWalkIn = 5,
    TileDirty = 6,
    TileSigned = 7,
    TileVacant = 8,
    TileLongStay = 9,
    TileHourly = 10,
};

// Everything one paint of a tile reads from the database. The defaults are
// what a query that finds nothing leaves: a number without its row paints as
// vacant with empty texts.
struct TileData {
    int nbhIndex = 0;
    QString strbhname;

    // State inputs.
    bool stateRead = true;           // false: the board's read failed; the tile shows its name alone
    bool numberFound = false;        // the number's tbl_base_bhsz row exists
    int nbhzt = 0;                   // its NumberState
    bool reservationInForce = false; // a tbl_yd_ydb row, nzt 0, dtblsj after the workstation time
    bool hourlyUsage = false;        // the number's open usage row has nfs -1
    bool billFound = false;          // the bill header (tbl_jz_kdjl) exists
    int nlblx = 0;                   // the bill's guest kind

    // Texts of an occupied room.
    QString guestName;
    double price = 0.0;
    double amountPaid = 0.0;
    // Texts of a vacant room.
    QString typeName;
    double allDayPrice = 0.0;
    // Texts of a reservation: the company (rooms) or the number's alias (numbers).
    QString reserver;
    QString reservationSecond;
    // Texts of a number.
    QString alias;
    QString startTime; // "hh:mm"

    // Technician service on the number: 0 none, 1 running, 2 ending within
    // five minutes, 3 overdue (colours the name of a number).
    int serviceState = 0;
};

// The picture a tile shows instead of a fill.
enum class TilePicture { None, Repair, Dirty };

// One text of a tile: drawn centred on one line in `band`, with an ellipsis
// when it does not fit.
struct TileText {
    QString text;
    QRect band;
    QColor colour;
};

// How one tile looks, in the coordinates of the composed tile (0, 0 at its
// top-left corner).
struct TileLook {
    TileState state = TileVacant;
    bool hasFill = false;
    QColor fill;
    QRect fillRect;
    TilePicture picture = TilePicture::None;
    QPoint picturePos;  // top-left corner of the picture
    QRect pictureClip;  // the copy area the picture is clipped to
    std::vector<TileText> texts; // the name line last
};

class TileStateCalculator {
public:
    // The state a tile paints in. A missing number row, or a NumberState
    // outside 0 to 3, gives TileVacant; an occupied number without its bill
    // header gives TileWalkIn; an hourly usage row wins over the guest kind.
    static TileState GetTileState(const TileData& data);

    // Technician service state from the row of tbl_js_jssz (found or not)
    // and the server time: 0 without a row, 3 once `plannedEnd` has passed,
    // 2 within its last five minutes, else 1.
    static int GetServiceState(bool serviceFound, const QDateTime& plannedEnd, const QDateTime& serverNow);

    // The name colour of a number for a service state (black for 0 and
    // anything unknown).
    static QColor ServiceStateColour(int serviceState);

    // The look of a tile of `venueKind` composed in a w x h item rectangle
    // (w already trimmed by the right-edge setting).
    static TileLook Compose(const TileData& data, int venueKind, int w, int h);

    // The text band of a line between `top` and `bottom` of a tile w wide.
    static QRect Band(int w, int top, int bottom);
};
