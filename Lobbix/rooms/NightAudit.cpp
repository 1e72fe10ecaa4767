#include "NightAudit.h"

#include <common/BillLock.h>
#include <common/Codes.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>

#include <platform/Money.h>

#include <memory>

namespace nightaudit {

namespace {

using lobbix::LineKind;
using lobbix::NumberState;
using lobbix::UsageState;
using lobbix::Value;

struct OccupiedRoom {
    int index = 0;
    QString name;
    QString billNo;
    QString department;
};

// The room left the audit's hands: checked out or moved since it was listed.
struct RoomGone {};

using tablor::Execute;

QString OperatorName(CADODatabase& main, const NightAuditInput& input)
{
    if (!input.operatorName.isEmpty())
        return input.operatorName;
    const std::unique_ptr<CADORecordset> rs(
        main.Query(QStringLiteral("select strdlzh from tbl_system_zhm where nzhindex=?"), {input.account}));
    return !rs || rs->IsEOF() ? QString() : rs->FieldString(0);
}

void PostRentLine(CADODatabase& db, const NightAuditInput& input, const OccupiedRoom& room, double price,
                  const QDateTime& stamp, const QString& operatorName)
{
    Execute(db,
            QStringLiteral("insert into tbl_jz_bkxfb (nlxbh, strbhname, strkdh, nbhIndex, nxfxmIndex, strxfxmname, "
                           "njsIndex, strjsbh, fjg, fsm, dtjlsj, nzs, nzhindex, strdlzh, strbz, nxtlbIndex, strbmmc, "
                           "nybdz, strxsbh, fxstcje, fxfzkl, nxfIndex, nbjrzdxf) "
                           "values (0, ?, ?, ?, 0, ?, 0, '', ?, 1, ?, ?, ?, ?, '', ?, ?, 0, '', 0, 1, 0, 0)"),
            {room.name, room.billNo, room.index, QStringLiteral("房费"), money::RoundCents(price), stamp,
             Value(LineKind::Normal), input.account, operatorName, input.venueKind, room.department});
}

// Audits one room in its own transaction; false when it is not listed.
bool AuditRoom(CADODatabase& db, const NightAuditInput& input, const OccupiedRoom& room,
               const QString& operatorName, NightAuditRow& row)
{
    bool listed = false;
    db.RunInTransaction([&] {
        listed = false;
        // The bill's lock first, as every writer of a bill takes it: rent
        // never lands on a bill settled meanwhile.
        if (!lobbix::LockOpenBill(db, room.billNo))
            throw RoomGone{};
        // Holds the room's row until the commit: a second audit of the room
        // waits here and then finds this one's lines.
        if (Execute(db,
                    QStringLiteral("update tbl_base_bhsz set nbhzt=nbhzt where nbhIndex=? and nbhzt=? and strkdh=?"),
                    {room.index, Value(NumberState::Occupied), room.billNo})
            != 1)
            throw RoomGone{};
        CADORecordset usage(&db);
        usage.Open(QStringLiteral("SELECT * FROM tbl_jz_kdbhsyb where strkdh=? and strbhname=? and nztbz=? "
                                  "order by nkdbhsysy"),
                   {room.billNo, room.name, Value(UsageState::InUse)});
        if (usage.IsEOF() || usage.FieldInt(QStringLiteral("nbjsbjf")) != 0)
            return;
        row = NightAuditRow();
        row.start = usage.FieldODT(QStringLiteral("dtkssj"));
        row.billNo = room.billNo;
        row.room = room.name;
        row.price = money::RoundCents(usage.FieldFloat(QStringLiteral("fjg")));
        const int rateMode = usage.FieldInt(QStringLiteral("nfs"));
        listed = true;

        const qint64 due = roomstay::DueDays(rateMode, row.start, input.now(), input.dayTimes);
        row.due = double(std::max<qint64>(0, due));
        for (qint64 day = 0; day < due; ++day) {
            const QDateTime stamp = roomstay::DayStamp(row.start, int(day));
            CADORecordset line(&db);
            line.Open(QStringLiteral("select count(*) from tbl_jz_bkxfb where strkdh=? and strbhname=? and dtjlsj=? "
                                     "and strxfxmname=?"),
                      {room.billNo, room.name, stamp, QStringLiteral("房费")});
            if (!line.IsEOF() && line.FieldInt(0) > 0) {
                row.already += 1;
                continue;
            }
            PostRentLine(db, input, room, row.price, stamp, operatorName);
            row.posted += 1;
        }
    });
    return listed;
}

} // namespace

QDateTime CutoffDate(const QDateTime& now, const roomstay::DayTimes& times, int cssj3)
{
    QDateTime cutoff = roomstay::AtTimeOfDay(now, times.checkoutTime);
    if (now < roomstay::AtTimeOfDay(now, times.shiftStart))
        cutoff = cutoff.addDays(-1);
    if (now > cutoff.addSecs(qint64(cssj3 / 60) * 3600 + qint64(cssj3 % 60) * 60))
        cutoff = cutoff.addDays(1);
    return cutoff;
}

NightAuditResult PostRoomRent(CADODatabase& main, const NightAuditInput& input)
{
    NightAuditResult result;
    if (!Is(input.venueKind, lobbix::VenueKind::GuestRooms) || !input.dayTimes.IsValid() || !input.now)
        return result;

    std::vector<OccupiedRoom> rooms;
    QString operatorName;
    try {
        operatorName = OperatorName(main, input);
        const std::unique_ptr<CADORecordset> rs(
            main.Query(QStringLiteral("SELECT * FROM tbl_base_bhsz where nbhzt=? and nxtlbIndex=? order by strbhname"),
                       {Value(NumberState::Occupied), input.venueKind}));
        for (; rs && !rs->IsEOF(); rs->MoveNext())
            rooms.push_back({rs->FieldInt(QStringLiteral("nbhIndex")), rs->FieldString(QStringLiteral("strbhname")),
                             rs->FieldString(QStringLiteral("strkdh")), rs->FieldString(QStringLiteral("strbmmc"))});
    } catch (const CAdoError& error) {
        result.failure = error.Description();
        return result;
    }

    for (const OccupiedRoom& room : rooms) {
        NightAuditRow row;
        try {
            if (AuditRoom(main, input, room, operatorName, row))
                result.rows.push_back(row);
        } catch (const RoomGone&) {
        } catch (const CAdoError& error) {
            if (result.failure.isEmpty())
                result.failure = error.Description();
        }
    }
    return result;
}

} // namespace nightaudit
