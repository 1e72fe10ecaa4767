/*
 * Reads the states of rooms and numbers from the database and changes them. A screen fill takes
 * its tiles from LoadTiles and passes them to PictureCodes for the present or to StatesAt for a
 * chosen moment. Both run separate selects for each tile, so a fill belongs inside
 * ReadAtOneMoment, or its tiles could show different moments. Apply makes a change between the
 * states that FromState and ToState give. Failed reads leave as exceptions, while Apply turns a
 * CAdoError into an outcome.
 */
#include "RoomStates.h"

#include <rooms/RoomOperationLog.h>

#include <common/BillLock.h>
#include <common/Codes.h>
#include <common/ColumnSizes.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>

#include <platform/DateTime.h>
#include <platform/Gbk.h>

#include <QPoint>

#include <unordered_map>

namespace roomstate {

namespace {

using lobbix::NumberState;
using lobbix::UsageState;
using lobbix::Value;

// The reason is cut to this many bytes, not characters; a Chinese character takes two bytes in
// GBK.
constexpr int kReasonBytes = columnsize::kNumberDescription;
constexpr int kOpenReservation = 0;

// The rows of `sql`; a read that fails throws.
std::unique_ptr<CADORecordset> Read(CADODatabase& db, const QString& sql, const QVariantList& params)
{
    return std::unique_ptr<CADORecordset>(db.Query(sql, params));
}

// Whether `sql` finds a row.
bool Found(CADODatabase& db, const QString& sql, const QVariantList& params)
{
    return !Read(db, sql, params)->IsEOF();
}

// `code` of each tile's number.
std::unordered_map<int, int> ForEachTile(const std::vector<std::unique_ptr<CRoomTileItem>>& tiles,
                                         const std::function<int(int nbhIndex)>& code)
{
    std::unordered_map<int, int> codes;
    codes.reserve(tiles.size());
    for (const auto& tile : tiles)
        codes.emplace(tile->nbhIndex, code(tile->nbhIndex));
    return codes;
}

} // namespace

void ReadAtOneMoment(CADODatabase& db, const std::function<void()>& read)
{
    lobbix::ReadAtOneMomentOrFail(db, read, lobbix::StatesReadFailedText);
}

std::vector<std::unique_ptr<CRoomTileItem>> LoadTiles(CADODatabase& db, int venueKind, int typeFilter,
                                                      int stateFilter)
{
    // Each optional condition adds its placeholder and its parameter together, because the two
    // must stay in the same order. With typeFilter 3 and stateFilter -1 there are two of each.
    QString sql = QStringLiteral("select nbhIndex, strbhname, nbhzt from tbl_base_bhsz where nxtlbIndex=?");
    QVariantList params{venueKind};
    if (typeFilter != -1) {
        sql += QStringLiteral(" and nlxbh=?");
        params << typeFilter;
    }
    if (stateFilter != -1) {
        sql += QStringLiteral(" and nbhzt=?");
        params << stateFilter;
    }
    sql += QStringLiteral(" order by strbhname, nbhIndex");
    std::vector<std::unique_ptr<CRoomTileItem>> tiles;
    const std::unique_ptr<CADORecordset> rs = Read(db, sql, params);
    for (; !rs->IsEOF(); rs->MoveNext())
        tiles.push_back(std::make_unique<CRoomTileItem>(rs->FieldInt(0), rs->FieldString(1), rs->FieldInt(2), 0));
    return tiles;
}

std::vector<QPoint> ArrangeTiles(int count, int clientWidth)
{
    std::vector<QPoint> positions;
    int x = 5;
    int y = 5;
    for (int i = 0; i < count; ++i) {
        // A tile fits while x + 53 does not pass the width. At width 200 tiles go to x 5, 65 and
        // 125; the next, at 185, would reach 238 and so opens a new row at (5, 75).
        if (x + 53 > clientWidth) {
            y += 70;
            x = 5;
        }
        positions.emplace_back(x, y);
        x += 60;
    }
    return positions;
}

int FromState(RoomStateCommand command)
{
    switch (command) {
    case RoomStateCommand::RepairDone: return Value(NumberState::Repair);
    case RoomStateCommand::CleanDone: return Value(NumberState::Dirty);
    // NeedRepair and SetDirty both start from vacant, so an occupied number can be put into
    // neither state.
    default: return Value(NumberState::Vacant);
    }
}

int ToState(RoomStateCommand command)
{
    switch (command) {
    case RoomStateCommand::NeedRepair: return Value(NumberState::Repair);
    case RoomStateCommand::SetDirty: return Value(NumberState::Dirty);
    default: return Value(NumberState::Vacant);
    }
}

QString Question(RoomStateCommand command)
{
    switch (command) {
    case RoomStateCommand::RepairDone: return QStringLiteral("维修是否完成");
    case RoomStateCommand::SetDirty: return QStringLiteral("是否设置为脏房");
    case RoomStateCommand::CleanDone: return QStringLiteral("清洁是否完成");
    default: return QString();
    }
}

QString LogText(RoomStateCommand command, const QString& name)
{
    switch (command) {
    case RoomStateCommand::NeedRepair: return QStringLiteral("%1设置为维修房").arg(name);
    case RoomStateCommand::RepairDone: return QStringLiteral("%1设置为维修完成").arg(name);
    case RoomStateCommand::SetDirty: return QStringLiteral("%1设置为脏房房").arg(name);
    case RoomStateCommand::CleanDone: return QStringLiteral("%1设置为清洁完毕").arg(name);
    }
    return QString();
}

RoomStateOutcome Apply(CADODatabase& db, RoomStateCommand command, int nbhIndex, const QString& name,
                       const QString& reason, int account, const QDateTime& now, QString* failure)
{
    RoomStateOutcome outcome = RoomStateOutcome::Changed;
    try {
        db.RunInTransaction([&] {
            CADORecordset rs(&db);
            long changed = 0;
            // The where clause carries the state check, so check and change are one statement and
            // no other workstation can get in between. Only this command writes strms; the others
            // leave the text stored there as it is.
            if (command == RoomStateCommand::NeedRepair)
                rs.Execute(QStringLiteral("update tbl_base_bhsz set nbhzt=?,strms=? where nbhIndex=? and nbhzt=?"),
                           {ToState(command), platform::CutGbk(reason, kReasonBytes), nbhIndex, FromState(command)},
                           &changed);
            else
                rs.Execute(QStringLiteral("update tbl_base_bhsz set nbhzt=? where nbhIndex=? and nbhzt=?"),
                           {ToState(command), nbhIndex, FromState(command)}, &changed);
            // No row changed means the number is missing or has left the starting state. The
            // return leaves just the lambda, before the log line; the caller learns of it through
            // the captured outcome.
            if (changed != 1) {
                outcome = RoomStateOutcome::NotAllowed;
                return;
            }
            // Written inside the transaction, so a CAdoError here also undoes the state change.
            roomlog::Write(db, account, now, LogText(command, name));
        });
    } catch (const CAdoError& error) {
        if (failure)
            *failure = error.Description();
        return RoomStateOutcome::Failed;
    }
    return outcome;
}

int PictureCode(CADODatabase& db, int venueKind, int nbhIndex, const QDateTime& workstationNow)
{
    const std::unique_ptr<CADORecordset> number =
        Read(db, QStringLiteral("select nbhzt, strkdh from tbl_base_bhsz where nxtlbIndex=? and nbhIndex=?"),
             {venueKind, nbhIndex});
    if (number->IsEOF())
        return roompicture::kVacant;
    const int state = number->FieldInt(0);
    const QString billNo = number->FieldString(1);
    switch (static_cast<NumberState>(state)) {
    case NumberState::Vacant:
        if (Found(db,
                  QStringLiteral("select nydsy from tbl_yd_ydb where nxtlbIndex=? and nbhIndex=? and dtblsj>? "
                                 "and nzt=?"),
                  {venueKind, nbhIndex, workstationNow, kOpenReservation}))
            return roompicture::kReserved;
        return roompicture::kVacant;
    case NumberState::Occupied: {
        const std::unique_ptr<CADORecordset> bill =
            Read(db, QStringLiteral("select nlblx from tbl_jz_kdjl where strkdh=?"), {billNo});
        // An occupied number whose bill is not found shows as a walk-in guest, not as vacant.
        if (bill->IsEOF())
            return roompicture::kWalkIn;
        // nlblx has its own numbering and cannot be passed on as a picture code: 1 is a group here
        // but reserved among the codes. Values outside 0 to 4 count as own use.
        switch (bill->FieldInt(0)) {
        case 0: return roompicture::kWalkIn;
        case 1: return roompicture::kGroup;
        case 2: return roompicture::kContract;
        case 3: return roompicture::kLongStay;
        case 4: return roompicture::kSigned;
        default: return roompicture::kOwnUse;
        }
    }
    case NumberState::Repair:
        return roompicture::kRepair;
    case NumberState::Dirty:
        return roompicture::kDirty;
    }
    // Reached when nbhzt holds a value that none of the cases above covers.
    return roompicture::kVacant;
}

std::unordered_map<int, int> PictureCodes(CADODatabase& db, int venueKind,
                                          const std::vector<std::unique_ptr<CRoomTileItem>>& tiles,
                                          const QDateTime& workstationNow)
{
    // A repair or dirty tile costs one select, a vacant or occupied one two, so 100 vacant rooms
    // take 200.
    return ForEachTile(tiles, [&](int nbhIndex) { return PictureCode(db, venueKind, nbhIndex, workstationNow); });
}

int StateAt(CADODatabase& db, int venueKind, int nbhIndex, const QDateTime& moment)
{
    const std::unique_ptr<CADORecordset> number = Read(
        db, QStringLiteral("select nbhzt from tbl_base_bhsz where nxtlbIndex=? and nbhIndex=?"), {venueKind, nbhIndex});
    if (number->IsEOF())
        return roompicture::kVacant;
    // Tested first, so neither a guest nor a reservation overrides repair. The stored occupied and
    // dirty states are not used: a dirty room without a matching stay or reservation comes out
    // vacant.
    if (number->FieldInt(0) == Value(NumberState::Repair))
        return roompicture::kRepair;
    // The departure is compared with >, the reservation below with >=. At the moment 12:00 a stay
    // planned to end at 12:00 no longer occupies the room, while a reservation held until 12:00
    // still claims it. When both match, the guest wins.
    if (Found(db, QStringLiteral("select nkdbhsysy from tbl_jz_kdbhsyb where nbhIndex=? and dtjssj>? and nztbz=?"),
              {nbhIndex, moment, Value(UsageState::InUse)}))
        return roompicture::kGroup;
    if (Found(db, QStringLiteral("select nydsy from tbl_yd_ydb where nbhIndex=? and dtblsj>=? and nzt=?"),
              {nbhIndex, moment, kOpenReservation}))
        return roompicture::kReserved;
    return roompicture::kVacant;
}

std::unordered_map<int, int> StatesAt(CADODatabase& db, int venueKind,
                                      const std::vector<std::unique_ptr<CRoomTileItem>>& tiles,
                                      const QDateTime& moment)
{
    return ForEachTile(tiles, [&](int nbhIndex) { return StateAt(db, venueKind, nbhIndex, moment); });
}

} // namespace roomstate
