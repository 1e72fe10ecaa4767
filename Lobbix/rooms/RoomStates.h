#pragma once
// The states of the rooms (and numbers) of a venue kind without widgets:
// the tiles of the room-status screens, the picture code a room shows, the
// state of a room at a chosen moment, and the four state changes of the
// room-status management (repair, back from repair, dirty, clean), each
// with its line of the operation log.

#include <board/RoomTileItem.h>

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class CADODatabase;

// The commands of the room-status management, by the state they start from.
enum class RoomStateCommand {
    NeedRepair, // 1013 "需要维修": vacant -> repair, with the reason
    RepairDone, // 1014 "维修完毕": repair -> vacant
    SetDirty,   // 1015 "设为脏房": vacant -> dirty
    CleanDone,  // 1016 "清洁完毕": dirty -> vacant
};

enum class RoomStateOutcome {
    Changed,
    NotAllowed, // the number is not (or no longer) in the state the command starts from
    Failed,     // a database error; nothing was written
};

// Picture codes of a room tile (the management screen) and states of a
// room at a moment (the analysis screen share 1, 3, 4 and 8).
namespace roompicture {
inline constexpr int kOwnUse = 0;
inline constexpr int kReserved = 1;
inline constexpr int kContract = 2;
inline constexpr int kRepair = 3;
inline constexpr int kGroup = 4;      // also "occupied" at a moment
inline constexpr int kWalkIn = 5;
inline constexpr int kDirty = 6;
inline constexpr int kSigned = 7;
inline constexpr int kVacant = 8;
inline constexpr int kLongStay = 9;
inline constexpr int kHourly = 10;
// A room whose state could not be read: drawn with no picture, never as
// vacant or as any state it may not be in.
inline constexpr int kUnknown = -1;
} // namespace roompicture

namespace roomstate {

// Runs `read`, the reads of one fill of a room-status screen, as of one
// moment (a read snapshot); a read that fails throws, as
// lobbix::StatesReadFailedText tells it, so a state that could not be read is
// never taken for one that was.
void ReadAtOneMoment(CADODatabase& db, const std::function<void()>& read);

// Every number of the venue kind, of one type and one NumberState (-1: any),
// in name order. Throws CAdoError when the read fails.
std::vector<std::unique_ptr<CRoomTileItem>> LoadTiles(CADODatabase& db, int venueKind, int typeFilter,
                                                      int stateFilter);

// Tile positions for `count` tiles in a list `clientWidth` wide: from (5, 5),
// 60 across, a new row 70 lower whenever x + 53 would pass the width.
std::vector<QPoint> ArrangeTiles(int count, int clientWidth);

// The state a command starts from and the state it leaves.
int FromState(RoomStateCommand command);
int ToState(RoomStateCommand command);
// The question asked before the change (empty for 需要维修, which asks for the reason).
QString Question(RoomStateCommand command);
// The log line of the change for a number.
QString LogText(RoomStateCommand command, const QString& name);

// Changes the number `nbhIndex` from the command's starting state: the state
// (and for 需要维修 the reason in strms) and the log line in one
// transaction. NotAllowed, with nothing written, when the number is not in
// that state any more (another workstation changed it).
RoomStateOutcome Apply(CADODatabase& db, RoomStateCommand command, int nbhIndex, const QString& name,
                       const QString& reason, int account, const QDateTime& now, QString* failure = nullptr);

// The picture code of a room as the database has it now: vacant (with an
// open reservation held beyond `workstationNow`: reserved), occupied by the
// guest kind of its bill, repair or dirty. Throws CAdoError when a read
// fails.
int PictureCode(CADODatabase& db, int venueKind, int nbhIndex, const QDateTime& workstationNow);
// PictureCode of each of `tiles`, by nbhIndex.
std::unordered_map<int, int> PictureCodes(CADODatabase& db, int venueKind,
                                          const std::vector<std::unique_ptr<CRoomTileItem>>& tiles,
                                          const QDateTime& workstationNow);

// The state of a room at `moment`: repair (whatever else), occupied when a
// guest still in has a planned departure after it, reserved when an open
// reservation is held until it or later, else vacant. Throws CAdoError when
// a read fails.
int StateAt(CADODatabase& db, int venueKind, int nbhIndex, const QDateTime& moment);
// StateAt of each of `tiles`, by nbhIndex.
std::unordered_map<int, int> StatesAt(CADODatabase& db, int venueKind,
                                      const std::vector<std::unique_ptr<CRoomTileItem>>& tiles,
                                      const QDateTime& moment);

} // namespace roomstate
