#include "NightAudit.h"

#include <common/BillLock.h>
#include <common/NameLookups.h>
#include <common/Codes.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>

#include <platform/Money.h>

#include <platform/DateTime.h>

#include <algorithm>
#include <memory>
#include <set>
#include <tuple>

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

using tablor::Execute;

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

// A room-rent line already held: bill, room and the stamp of its day.
using RentDay = std::tuple<QString, QString, QString>;

// Audits every occupied room in one transaction; the rooms listed, in name
// order.
std::vector<NightAuditRow> AuditRooms(CADODatabase& db, const NightAuditInput& input, const QString& operatorName,
                                      const QDateTime& now)
{
    std::vector<NightAuditRow> rows;
    // One audit at a time: a second one waits here and then finds this
    // one's lines.
    db.HoldTransactionLock(QStringLiteral("night audit"));
    const QVariantList occupied{Value(NumberState::Occupied), input.venueKind};
    // The bills' locks before the rooms' rows, in the order every writer of
    // a bill takes them, so rent never lands on a bill settled meanwhile.
    std::set<QString> openBills;
    for (const QString& billNo : lobbix::LockOpenBillsIn(
             db, QStringLiteral("select strkdh from tbl_base_bhsz where nbhzt=? and nxtlbIndex=?"), occupied))
        openBills.insert(billNo);
    // Holds the occupied rooms' rows until the commit, so none is checked
    // out or moved while its rent is posted.
    Execute(db, QStringLiteral("update tbl_base_bhsz set nbhzt=nbhzt where nbhzt=? and nxtlbIndex=?"), occupied);

    // What is due: every occupied room with its open usage rows, first row
    // of each room first.
    CADORecordset rs(&db);
    rs.Open(QStringLiteral("select tbl_base_bhsz.nbhIndex, tbl_base_bhsz.strbhname, tbl_base_bhsz.strkdh, "
                           "tbl_base_bhsz.strbmmc, tbl_jz_kdbhsyb.dtkssj, tbl_jz_kdbhsyb.fjg, tbl_jz_kdbhsyb.nfs, "
                           "tbl_jz_kdbhsyb.nbjsbjf from tbl_base_bhsz join tbl_jz_kdbhsyb "
                           "on tbl_jz_kdbhsyb.strkdh=tbl_base_bhsz.strkdh "
                           "and tbl_jz_kdbhsyb.strbhname=tbl_base_bhsz.strbhname and tbl_jz_kdbhsyb.nztbz=? "
                           "where tbl_base_bhsz.nbhzt=? and tbl_base_bhsz.nxtlbIndex=? "
                           "order by tbl_base_bhsz.strbhname, tbl_base_bhsz.nbhIndex, tbl_jz_kdbhsyb.nkdbhsysy"),
            QVariantList{Value(UsageState::InUse)} + occupied);
    struct Due {
        OccupiedRoom room;
        QDateTime start;
        double price = 0.0;
        int rateMode = 0;
        bool charged = true;
    };
    std::vector<Due> dues;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const int index = rs.FieldInt(0);
        if (!dues.empty() && dues.back().room.index == index)
            continue; // the room's first open usage row decides
        dues.push_back({{index, rs.FieldString(1), rs.FieldString(2), rs.FieldString(3)}, rs.FieldODT(4),
                        money::RoundCents(rs.FieldFloat(5)), rs.FieldInt(6), rs.FieldInt(7) == 0});
    }

    // The rent days these bills already hold. A day is stamped at or after
    // its stay's start, so the earliest start bounds the lines to read
    // (through the lines' time, whatever the number of rooms); a stay
    // without a start bounds nothing.
    QDateTime earliest = dues.empty() ? QDateTime() : dues.front().start;
    for (const Due& due : dues)
        earliest = due.start.isValid() && earliest.isValid() ? std::min(earliest, due.start) : QDateTime();
    if (!earliest.isValid())
        earliest = QDateTime(QDate(1900, 1, 1), QTime(0, 0));
    std::set<RentDay> held;
    rs.Open(QStringLiteral("select strkdh, strbhname, dtjlsj from tbl_jz_bkxfb where strxfxmname=? and dtjlsj>=? "
                           "and strkdh in (select strkdh from tbl_base_bhsz where nbhzt=? and nxtlbIndex=?)"),
            QVariantList{QStringLiteral("房费"), earliest} + occupied);
    for (; !rs.IsEOF(); rs.MoveNext())
        held.emplace(rs.FieldString(0), rs.FieldString(1), platform::FormatDateTime(rs.FieldODT(2)));

    for (const Due& due : dues) {
        if (!due.charged)
            continue;
        // A room occupied after the bills were locked takes its bill's lock now.
        if (!openBills.count(due.room.billNo)) {
            if (!lobbix::LockOpenBill(db, due.room.billNo))
                continue;
            openBills.insert(due.room.billNo);
        }
        NightAuditRow row;
        row.start = due.start;
        row.billNo = due.room.billNo;
        row.room = due.room.name;
        row.price = due.price;
        const qint64 days = roomstay::DueDays(due.rateMode, due.start, now, input.dayTimes);
        row.due = double(std::max<qint64>(0, days));
        for (qint64 day = 0; day < days; ++day) {
            const QDateTime stamp = roomstay::DayStamp(due.start, int(day));
            if (!held.emplace(row.billNo, row.room, platform::FormatDateTime(stamp)).second) {
                row.already += 1;
                continue;
            }
            PostRentLine(db, input, due.room, row.price, stamp, operatorName);
            row.posted += 1;
        }
        rows.push_back(row);
    }
    return rows;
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

    try {
        const QString operatorName = lobbix::OperatorNameOf(main, input.account, input.operatorName);
        // One instant for every room, so all are audited against the same cut-off.
        const QDateTime now = input.now();
        main.RunInTransaction([&] { result.rows = AuditRooms(main, input, operatorName, now); });
    } catch (const CAdoError& error) {
        result.rows.clear();
        result.failure = error.Description();
    }
    return result;
}

} // namespace nightaudit
