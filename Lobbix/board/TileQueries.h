#pragma once
// The database reads behind the board's tiles: their states and the texts
// and name colours those states show. The board reads every tile at once
// when it refreshes and paints from what it read; the one-tile reads serve
// a click on a tile.

#include "TileState.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <unordered_map>

class CADODatabase;

class TileQueries {
public:
    using Clock = std::function<QDateTime()>;

    // Reads through `database` (the main context's connection) for the
    // numbers of `venueKind`. `serverClock` gives the server time (the
    // member context's); `workstationClock` the workstation's, its clock
    // when left empty.
    TileQueries(CADODatabase* database, int venueKind, Clock serverClock, Clock workstationClock = Clock());

    // Everything one paint of the tile needs: the state and the texts that
    // state shows; the service state for numbers only.
    TileData ReadTile(int nbhIndex, const QString& strbhname);

    // ReadTile of every number of the venue kind, by nbhIndex, in a few
    // statements whatever the number of tiles, all as of one moment. A read
    // that fails throws CAdoError as lobbix::StatesReadFailedText tells it:
    // what was read in part is never taken for the board.
    std::unordered_map<int, TileData> ReadTiles();

    // The state of a number as the tile paints it.
    TileState GetTileState(int nbhIndex);

    // The outputs keep what the caller passed when nothing is found.
    // Occupied room: guest name and price of its open usage row, amount paid on the bill.
    void GetOccupiedRoomInfo(int nbhIndex, QString& guestName, double& price, double& amountPaid);
    // Vacant room: type name and all-day price.
    void GetVacantRoomInfo(int nbhIndex, QString& typeName, double& allDayPrice);
    // The earliest reservation in force: reserver and company (empty for a
    // reservation without a contract guest kind); numbers show their alias
    // in place of the company.
    void GetReservationInfo(int nbhIndex, QString& reserver, QString& second);
    // A number's alias; rooms have none.
    void GetNumberAlias(int nbhIndex, QString& alias);
    // Occupied number: alias, amount paid on the bill and start time "hh:mm".
    void GetOccupiedNumberInfo(int nbhIndex, QString& alias, double& amountPaid, QString& startTime);
    // Technician service on a number: 0 none, 1 running, 2 ending within
    // five minutes, 3 overdue.
    int GetServiceState(int nbhIndex);

private:
    // ReadTiles' reads, inside its read snapshot.
    std::unordered_map<int, TileData> ReadTilesOnce();
    // Fills the state inputs of `data`.
    void ReadStateInputs(int nbhIndex, TileData& data);
    QDateTime WorkstationNow() const;

    CADODatabase* m_database;
    int m_venueKind;
    Clock m_serverClock;
    Clock m_workstationClock;
};
