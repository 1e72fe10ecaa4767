/*
 * Decides whether a room's stay can be extended and moves its planned end. Check and Extend share
 * Find, which follows the room's bill number to its first usage row in use. Extend calls Find
 * twice in one transaction: the first pass learns which bill to lock, the second, under that lock,
 * confirms that the bill and row are still the room's. Refusals come back through the outcome,
 * while a data error is caught and becomes Failed.
 */
#include "ExtendStay.h"

#include <rooms/RoomChargeCalculator.h>

#include <common/BillLock.h>
#include <common/Codes.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>

namespace extendstay {

namespace {

using lobbix::NumberState;
using lobbix::UsageState;
using lobbix::Value;

struct OpenStay {
    QString billNo;
    int key = 0;
    QDateTime end;
};

// Extended here means that the room passed the checks, not that anything was changed; stay is
// filled in only then.
ExtendStayOutcome Find(CADODatabase& db, int venueKind, const QString& room, OpenStay& stay)
{
    CADORecordset rs(&db);
    if (!rs.Open(QStringLiteral("select nbhzt, strkdh from tbl_base_bhsz where nxtlbIndex=? and strbhname=?"),
                 {venueKind, room})
        || rs.IsEOF())
        return ExtendStayOutcome::NoRoom;
    if (rs.FieldInt(0) != Value(NumberState::Occupied))
        return ExtendStayOutcome::NotInUse;
    // Taken out before rs is opened again, since the second query replaces the row it comes from.
    const QString billNo = rs.FieldString(1);
    if (!rs.Open(QStringLiteral("select nkdbhsysy, nfs, dtjssj from tbl_jz_kdbhsyb where nxtlbIndex=? and "
                                "strbhname=? and strkdh=? and nztbz=? order by nkdbhsysy"),
                 {venueKind, room, billNo, Value(UsageState::InUse)})
        || rs.IsEOF())
        return ExtendStayOutcome::NotInUse;
    if (rs.FieldInt(1) == roomrate::kHourly)
        return ExtendStayOutcome::Hourly;
    stay.billNo = billNo;
    stay.key = rs.FieldInt(0);
    stay.end = rs.FieldODT(2);
    return ExtendStayOutcome::Extended;
}

} // namespace

// 3650 is ten years of 365 days. Extend does not test the range itself, so its caller applies this
// field first.
const money::AmountField& DaysField()
{
    static const money::AmountField field{-3650, 3650, 0};
    return field;
}

ExtendStayOutcome Check(CADODatabase& db, int venueKind, const QString& room)
{
    OpenStay stay;
    return Find(db, venueKind, room, stay);
}

ExtendStayOutcome Extend(CADODatabase& db, int venueKind, const QString& room, int days, QString* failure)
{
    ExtendStayOutcome outcome = ExtendStayOutcome::Failed;
    try {
        db.RunInTransaction([&] {
            OpenStay stay;
            outcome = Find(db, venueKind, room, stay);
            if (outcome != ExtendStayOutcome::Extended)
                return;
            // Under the bill's lock the room is looked at again: its bill may
            // have been settled, or the room moved, meanwhile.
            if (!lobbix::LockOpenBill(db, stay.billNo)) {
                outcome = ExtendStayOutcome::NotInUse;
                return;
            }
            OpenStay held;
            outcome = Find(db, venueKind, room, held);
            if (outcome != ExtendStayOutcome::Extended)
                return;
            // A room vacated and let again passes Find with another bill or usage row. The lock
            // held is on the old bill, so the new stay is left alone.
            if (held.billNo != stay.billNo || held.key != stay.key) {
                outcome = ExtendStayOutcome::NotInUse;
                return;
            }
            CADORecordset rs(&db);
            long changed = 0;
            rs.Execute(QStringLiteral("update tbl_jz_kdbhsyb set dtjssj=? where nkdbhsysy=? and nztbz=?"),
                       {stay.end.addDays(days), stay.key, Value(UsageState::InUse)}, &changed);
            // The where clause tests the state once more; no row changed means the usage row is no
            // longer in use.
            if (changed != 1)
                outcome = ExtendStayOutcome::NotInUse;
        });
    } catch (const CAdoError& error) {
        if (failure)
            *failure = error.Description();
        return ExtendStayOutcome::Failed;
    }
    return outcome;
}

} // namespace extendstay
