/*
 * Lays one business day out as numbered slots and works out which reservation shows in each slot
 * of each number. PlannerLayout does the time arithmetic; FindSlotHolders tests every reservation
 * read against the layout's probe times and fills a grid in the order of the given numbers.
 * ReserveSlot and CancelSlotReservation change the table but not such a grid, so a caller must run
 * FindSlotHolders again to see the effect. Both refuse a slot that ended before now prior to any
 * database access.
 */
#include "ReservationPlanner.h"

#include <common/Codes.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Varnik/Global.h>

#include <platform/TimeOfDay.h>

#include <map>

namespace planner {

int SlotMinutesOf(int setting)
{
    return setting < 1 ? kFallbackSlotMinutes : setting;
}

QDateTime DayStartOf(const QDate& day, const QString& shiftStart)
{
    QTime start = platform::ParseTimeOfDay(shiftStart);
    if (!start.isValid())
        start = QTime(0, 0);
    return QDateTime(day, start);
}

PlannerLayout::PlannerLayout(const QDateTime& dayStart, int slotMinutes)
    : m_dayStart(dayStart)
    , m_slotMinutes(SlotMinutesOf(slotMinutes))
{
    // The division rounds down, and a rest adds one more slot. For 25 minutes, 57 slots cover 1425
    // of 1440 minutes, so there are 58; for 2000 minutes the quotient 0 becomes 1.
    m_slotCount = kMinutesPerDay / m_slotMinutes;
    if (m_slotCount * m_slotMinutes < kMinutesPerDay)
        ++m_slotCount;
}

QDateTime PlannerLayout::SlotStart(int slot) const
{
    // Slot 1 starts at the day start, hence the minus one: with 30 minutes from 09:00, slot 3
    // starts at 10:00. The 64-bit factor keeps the product from overflowing int for long slots.
    return m_dayStart.addSecs(qint64(slot - 1) * m_slotMinutes * 60);
}

QDateTime PlannerLayout::SlotEnd(int slot) const
{
    return m_dayStart.addSecs(qint64(slot) * m_slotMinutes * 60);
}

QDateTime PlannerLayout::Probe(int slot) const
{
    // Integer division drops the half minute: 25 minutes put the probe 12 minutes after the start,
    // 30 minutes put it 15 after. A slot of 1 minute is probed at its very start.
    return SlotStart(slot).addSecs(qint64(m_slotMinutes / 2) * 60);
}

QString PlannerLayout::SlotLabel(int slot) const
{
    // Only the clock times are kept, so a slot across midnight reads like "23:45-00:15" with no
    // sign of the date change.
    const QTime start = SlotStart(slot).time();
    const QTime end = SlotEnd(slot).time();
    return QString::asprintf("%02d:%02d-%02d:%02d", start.hour(), start.minute(), end.hour(), end.minute());
}

std::vector<PlannerNumber> PlannerNumbers(CADODatabase& db, int venueKind)
{
    std::vector<PlannerNumber> numbers;
    CADORecordset rs(&db);
    // The id as last sort key keeps the column order stable when type and name are equal. A failed
    // read returns an empty list, as does a venue kind without numbers.
    if (!rs.Open(QStringLiteral("select * from tbl_base_bhsz where nxtlbIndex=? order by nlxbh,strbhname,nbhIndex"),
                 {venueKind}))
        return numbers;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        numbers.push_back({rs.FieldInt(QStringLiteral("nbhIndex")), rs.FieldString(QStringLiteral("strbhname")),
                           rs.FieldString(QStringLiteral("strBm"))});
    }
    return numbers;
}

bool LoadPlannerNumber(CADODatabase& db, int id, PlannerNumber& number)
{
    CADORecordset rs(&db);
    if (!rs.Open(QStringLiteral("select * from tbl_base_bhsz where nbhIndex=?"), {id}) || rs.IsEOF())
        return false;
    number = {id, rs.FieldString(QStringLiteral("strbhname")), rs.FieldString(QStringLiteral("strBm"))};
    return true;
}

std::vector<std::vector<SlotHolder>> FindSlotHolders(CADODatabase& db, const PlannerLayout& layout,
                                                     const std::vector<PlannerNumber>& numbers)
{
    const int slotCount = layout.SlotCount();
    // The full grid exists before anything is read, with id 0 in each cell, so the early returns
    // below hand back a grid of the expected size with all slots free.
    std::vector<std::vector<SlotHolder>> holders(size_t(slotCount), std::vector<SlotHolder>(numbers.size()));
    if (numbers.empty() || slotCount < 1)
        return holders;

    // A multimap, since nothing stops the caller from passing the same id twice; each of its
    // columns is then filled.
    std::multimap<int, size_t> columnsOf; // nbhIndex -> column index
    for (size_t c = 0; c < numbers.size(); ++c)
        columnsOf.emplace(numbers[c].id, c);

    // Only a reservation that covers some probe of the day can hold a slot.
    CADORecordset rs(&db);
    // The last probe bounds the start and the first probe bounds the end. The order by id matters
    // as well: the loop below lets the first holder of a cell win.
    if (!rs.Open(QStringLiteral("select * from tbl_yd_ydb where nzt=? and DateKssj<? and dtblsj>? order by nydsy"),
                 {lobbix::Value(lobbix::ReservationState::Reserved), layout.Probe(slotCount), layout.Probe(1)}))
        return holders;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const auto [first, last] = columnsOf.equal_range(rs.FieldInt(QStringLiteral("nbhIndex")));
        // The query does not filter by number, so reservations for numbers outside the shown
        // columns are dropped here.
        if (first == last)
            continue;
        const QDateTime start = rs.FieldODT(QStringLiteral("DateKssj"));
        const QDateTime end = rs.FieldODT(QStringLiteral("dtblsj"));
        const SlotHolder holder{rs.FieldInt(QStringLiteral("nydsy")), rs.FieldString(QStringLiteral("strydr"))};
        for (int slot = 1; slot <= slotCount; ++slot) {
            const QDateTime probe = layout.Probe(slot);
            // With 30-minute slots from 09:00, a hold from 09:10 to 10:00 covers the probes 09:15
            // and 09:45 and takes slots 1 and 2. One from 09:20 to 09:40 lies between two probes
            // and shows nowhere, though the query returns it.
            if (!(start < probe && end > probe))
                continue;
            for (auto it = first; it != last; ++it) {
                SlotHolder& cell = holders[size_t(slot - 1)][it->second];
                // The smallest id came first and keeps the slot.
                if (cell.reservationId == 0)
                    cell = holder;
            }
        }
    }
    return holders;
}

SlotResult ReserveSlot(CADODatabase& db, const SlotReservation& slot, int venueKind, const QDateTime& now,
                       int account)
{
    SlotResult result;
    // Compares the end, so a slot already running can still be reserved, as can one ending exactly
    // now.
    if (slot.end < now) {
        result.outcome = SlotOutcome::HistoryRefused;
        return result;
    }
    if (slot.reserver.isEmpty()) {
        result.outcome = SlotOutcome::ReserverMissing;
        return result;
    }
    try {
        db.RunInTransaction([&] {
            const QString login = CGlobal::ReadOperatorName(db, account);
            CADORecordset rs(&db);
            // Matches no row; the empty set serves to add one.
            rs.Open(QStringLiteral("select * from tbl_yd_ydb where nydsy=NULL"));
            rs.AddNew();
            rs.SetField(QStringLiteral("dtydsj"), now);
            rs.SetField(QStringLiteral("dtblsj"), slot.end);
            rs.SetField(QStringLiteral("nbhIndex"), slot.numberId);
            rs.SetField(QStringLiteral("strbhname"), slot.number);
            rs.SetField(QStringLiteral("strydr"), slot.reserver);
            rs.SetField(QStringLiteral("nzt"), lobbix::Value(lobbix::ReservationState::Reserved));
            rs.SetField(QStringLiteral("nxtlbIndex"), venueKind);
            rs.SetField(QStringLiteral("strlxfs"), slot.contact);
            rs.SetField(QStringLiteral("strdlzh"), login);
            rs.SetField(QStringLiteral("nxydwsy"), 0.0);
            rs.SetField(QStringLiteral("strxydw"), QStringLiteral(""));
            rs.SetField(QStringLiteral("nkrlx"), double(lobbix::Value(lobbix::ReservationGuestKind::WalkIn)));
            rs.SetField(QStringLiteral("DateKssj"), slot.start);
            rs.Update();
        });
        // Reached only when the transaction ended without throwing; otherwise the outcome stays at
        // its Failed default and the catch adds the text.
        result.outcome = SlotOutcome::Saved;
    } catch (const CAdoError& error) {
        result.message = error.Description();
    }
    return result;
}

SlotResult CancelSlotReservation(CADODatabase& db, CGlobal& log, int reservationId, const QString& number,
                                 const QString& reserver, const QString& contact, const QDateTime& slotEnd,
                                 const QDateTime& now)
{
    SlotResult result;
    // The slot clicked decides, not the whole reservation: at 10:00, a hold from 09:00 to 12:00 is
    // refused through its 09:00-09:30 slot but can be cancelled through 11:00-11:30.
    if (slotEnd < now) {
        result.outcome = SlotOutcome::HistoryRefused;
        return result;
    }
    long changed = 0;
    try {
        CADORecordset rs(&db);
        // Entry time, login and hold times stay as they were. The row remains in the table and
        // frees its slots because FindSlotHolders reads reserved rows alone.
        rs.Execute(QStringLiteral("update tbl_yd_ydb set strydr=?, strlxfs=?, nzt=? where nydsy=?"),
                   {reserver, contact, lobbix::Value(lobbix::ReservationState::Cancelled), reservationId}, &changed);
    } catch (const CAdoError& error) {
        result.message = error.Description();
        return result;
    }
    // A reservation deleted meanwhile leaves the slot free as asked; only a
    // cancellation that happened is logged.
    QString failure;
    // The update is done by now, so a log failure can add a message but not undo the cancellation.
    if (changed > 0 && !log.WriteSystemLog(QStringLiteral("取消预订台号:%1").arg(number), &failure))
        result.message = CGlobal::LogNotWrittenText(QStringLiteral("预订已取消"), failure);
    // Also set when no row was changed, in which case the message stays empty.
    result.outcome = SlotOutcome::Saved;
    return result;
}

} // namespace planner
