#pragma once
// The board's reads and computations without widgets: the tiles of a venue
// kind under the filters, their placement, the statistics text, the type
// filter's entries and the lines of a tile's bill.

#include "RoomTileItem.h"

#include <QDateTime>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <vector>

class CADODatabase;

// One entry of a filter combo: its text and item data (-1 for "all").
struct BoardFilterEntry {
    QString text;
    int data = -1;
};

class BoardQueries {
public:
    // Reads through `database` for the numbers of `venueKind`.
    BoardQueries(CADODatabase* database, int venueKind);

    // The tile query for a type and a state filter (-1: no condition), and
    // its bound values.
    static QString TileSql(int typeFilter, int stateFilter);
    static QVariantList TileParams(int venueKind, int typeFilter, int stateFilter);

    // Every number of the venue kind that passes the filters, by type and
    // then by name.
    std::vector<std::unique_ptr<CRoomTileItem>> LoadTiles(int typeFilter, int stateFilter);

    // The type filter: "全部类型" (-1), then each type of the venue kind.
    std::vector<BoardFilterEntry> TypeFilterEntries();
    // The state filter: "全部" (-1), "可用" (0), "使用" (1), "故障" (2).
    static std::vector<BoardFilterEntry> StateFilterEntries();

    // Vacant numbers of one type of the venue kind; 0 when none.
    int CountVacantOfType(int nlxbh);
    // Numbers of the venue kind in one NumberState.
    int CountInState(int nbhzt);
    // Usage rows of the venue kind started in [from, to).
    int CountGuests(const QDateTime& from, const QDateTime& to);

    // The statistics text for the server time `now` and the shift start
    // (JIAOBAN, "hh:mm:ss"), lines ended by "\r\n".
    QString BuildStatistics(const QDateTime& now, const QString& shiftStart);

    // The rows of the bill-line list for a number: empty unless the number
    // is occupied in this venue kind; all lines of its bill (every number on
    // it), by number and time. Nine texts per row in column order.
    std::vector<QStringList> BillLines(int nbhIndex);

    // Tile positions for the types of the tiles in list order and the
    // width of the list's client area: rows 70 apart, 60 across, each type
    // starting a new block 85 lower.
    static std::vector<QPoint> ArrangeTiles(const std::vector<int>& types, int clientWidth);

private:
    CADODatabase* m_database;
    int m_venueKind;
};
