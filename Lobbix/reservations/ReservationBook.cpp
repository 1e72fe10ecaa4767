/*
 * Reads and changes reservations in tbl_yd_ydb for the list and entry dialogs. Rows become
 * Reservation values through ReadReservation, while SaveReservation checks an entry and writes it
 * through WriteEntryFields, the same for new and existing rows. Saving looks up the number and
 * writes the row in one transaction; a state change is a single update statement. Both take the
 * moment and the account from the caller, and turn a thrown CAdoError into a Failed result with
 * its text.
 */
#include "ReservationBook.h"

#include <common/Codes.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Varnik/Global.h>

namespace reservation {

namespace {

// Reads the row the recordset stands on without moving it, so callers must have ruled out the end
// of the set first.
Reservation ReadReservation(CADORecordset& rs)
{
    Reservation r;
    r.id = rs.FieldInt(QStringLiteral("nydsy"));
    r.entered = rs.FieldODT(QStringLiteral("dtydsj"));
    r.holdStart = rs.FieldODT(QStringLiteral("DateKssj"));
    r.holdEnd = rs.FieldODT(QStringLiteral("dtblsj"));
    r.numberId = rs.FieldInt(QStringLiteral("nbhIndex"));
    r.number = rs.FieldString(QStringLiteral("strbhname"));
    r.reserver = rs.FieldString(QStringLiteral("strydr"));
    r.contact = rs.FieldString(QStringLiteral("strlxfs"));
    r.state = rs.FieldInt(QStringLiteral("nzt"));
    r.venueKind = rs.FieldInt(QStringLiteral("nxtlbIndex"));
    r.login = rs.FieldString(QStringLiteral("strdlzh"));
    r.guestKind = rs.FieldInt(QStringLiteral("nkrlx"));
    r.companyId = rs.FieldInt(QStringLiteral("nxydwsy"));
    r.companyName = rs.FieldString(QStringLiteral("strxydw"));
    return r;
}

// The fields an entry writes on a new and on an existing reservation.
void WriteEntryFields(CADORecordset& rs, const ReservationEntry& entry, int numberId, const QDateTime& now,
                      const QString& login)
{
    // The entry time is overwritten on an edit too. State and venue kind are left out here because
    // SaveReservation sets them for new rows alone; adding them would let an edit reset them.
    rs.SetField(QStringLiteral("dtydsj"), now);
    rs.SetField(QStringLiteral("dtblsj"), entry.holdEnd);
    // The id comes from the lookup of the typed number, so id and name in the row refer to the
    // same number.
    rs.SetField(QStringLiteral("nbhIndex"), numberId);
    rs.SetField(QStringLiteral("strbhname"), entry.number);
    rs.SetField(QStringLiteral("strydr"), entry.reserver);
    rs.SetField(QStringLiteral("strlxfs"), entry.contact);
    rs.SetField(QStringLiteral("strdlzh"), login);
    rs.SetField(QStringLiteral("nxydwsy"), double(entry.companyId));
    rs.SetField(QStringLiteral("strxydw"), entry.companyName);
    rs.SetField(QStringLiteral("nkrlx"), double(entry.guestKind));
    rs.SetField(QStringLiteral("DateKssj"), entry.holdStart);
}

} // namespace

QString StateText(int state)
{
    switch (state) {
    case lobbix::Value(lobbix::ReservationState::Reserved): return QStringLiteral("预定");
    case lobbix::Value(lobbix::ReservationState::CheckedIn): return QStringLiteral("入住");
    default: return QStringLiteral("取消预定");
    }
}

std::vector<Reservation> ListReservations(CADODatabase& db, int venueKind, const QDate& from, const QDate& to,
                                          bool* ok)
{
    std::vector<Reservation> list;
    CADORecordset rs(&db);
    // Only the hold end is compared with the range. With both dates 3 May, a hold ending 3 May
    // 18:00 is listed, while one from 3 May 22:00 to 4 May 00:30 is not.
    const QDateTime after(from, QTime(0, 0, 0));
    const QDateTime before(to, QTime(23, 59, 59));
    const bool opened = rs.Open(QStringLiteral("select * from tbl_yd_ydb where nxtlbIndex=? and dtblsj>? and "
                                               "dtblsj<? order by strbhname,dtblsj,nydsy"),
                                {venueKind, after, before});
    // A failed read and an empty range both return an empty list; this flag is how a caller tells
    // them apart.
    if (ok)
        *ok = opened;
    if (!opened)
        return list;
    for (; !rs.IsEOF(); rs.MoveNext())
        list.push_back(ReadReservation(rs));
    return list;
}

bool LoadReservation(CADODatabase& db, int id, Reservation& reservation)
{
    CADORecordset rs(&db);
    // Returns before the assignment, so the caller's reservation keeps its old content when
    // nothing was read.
    if (!rs.Open(QStringLiteral("select * from tbl_yd_ydb where nydsy=?"), {id}) || rs.IsEOF())
        return false;
    reservation = ReadReservation(rs);
    return true;
}

bool IsEditable(CADODatabase& db, int id)
{
    CADORecordset rs(&db);
    // The state is part of the query, so a missing reservation, one in another state and a failed
    // read all come out as not editable.
    return rs.Open(QStringLiteral("select * from tbl_yd_ydb where nydsy=? and nzt=?"),
                   {id, lobbix::Value(lobbix::ReservationState::Reserved)}) &&
           !rs.IsEOF();
}

ReservationSaveResult SaveReservation(CADODatabase& db, const ReservationEntry& entry, int venueKind,
                                      const QDateTime& now, int account)
{
    ReservationSaveResult result;
    // Needs no database, so it is settled before a transaction starts. The text is not trimmed: a
    // number of blanks passes here and goes on to the lookup.
    if (entry.number.isEmpty()) {
        result.outcome = ReservationSaveOutcome::NumberMissing;
        return result;
    }
    try {
        db.RunInTransaction([&] {
            // Back to the Failed default, so the result reflects this run of the block alone.
            result = {};
            const QString login = CGlobal::ReadOperatorName(db, account);
            CADORecordset number(&db);
            // The name must exist within the given venue kind; the same name under another kind
            // does not count.
            number.Open(QStringLiteral("select * from tbl_base_bhsz where nxtlbIndex=? and strbhname=?"),
                        {venueKind, entry.number});
            if (number.IsEOF()) {
                result.outcome = ReservationSaveOutcome::NumberUnknown;
                // Leaves the lambda, not SaveReservation: the refusal is already in result, and no
                // row has been touched yet.
                return;
            }
            const int numberId = number.FieldInt(QStringLiteral("nbhIndex"));
            // A hold end equal to now still passes; one second earlier is refused.
            if (entry.holdEnd < now) {
                result.outcome = ReservationSaveOutcome::HoldEndPassed;
                return;
            }
            CADORecordset rs(&db);
            if (entry.id < 1) {
                // A comparison with NULL matches no row, so this opens an empty set that has the
                // table's columns, ready for AddNew.
                rs.Open(QStringLiteral("select * from tbl_yd_ydb where nydsy=NULL"));
                rs.AddNew();
                WriteEntryFields(rs, entry, numberId, now, login);
                rs.SetField(QStringLiteral("nzt"), lobbix::Value(lobbix::ReservationState::Reserved));
                rs.SetField(QStringLiteral("nxtlbIndex"), venueKind);
                rs.Update();
                // The new row's id is not set by this code, so it is read back after Update.
                result.id = rs.FieldInt(QStringLiteral("nydsy"));
            } else {
                rs.Open(QStringLiteral("select * from tbl_yd_ydb where nydsy=?"), {entry.id});
                if (rs.IsEOF()) {
                    result.outcome = ReservationSaveOutcome::ReservationGone;
                    return;
                }
                WriteEntryFields(rs, entry, numberId, now, login);
                rs.Update();
                result.id = entry.id;
            }
            result.outcome = ReservationSaveOutcome::Saved;
        });
    } catch (const CAdoError& error) {
        // Drops whatever the block had set: an error raised after Saved was assigned must not be
        // reported as a saved reservation with an id.
        result = {};
        result.message = error.Description();
    }
    return result;
}

StateChangeResult SetReservationState(CADODatabase& db, int id, int state, const QDateTime& now, int account)
{
    StateChangeResult result;
    try {
        // Comes before the update, so an error while reading the name reaches the catch with the
        // row unchanged.
        const QString login = CGlobal::ReadOperatorName(db, account);
        CADORecordset rs(&db);
        long changed = 0;
        rs.Execute(QStringLiteral("update tbl_yd_ydb set nzt=?, dtydsj=?, strdlzh=? where nydsy=?"),
                   {state, now, login, id}, &changed);
        // The count of updated rows tells whether the reservation still exists, without a separate
        // read beforehand.
        result.outcome = changed > 0 ? StateChangeOutcome::Changed : StateChangeOutcome::ReservationGone;
    } catch (const CAdoError& error) {
        result.message = error.Description();
    }
    return result;
}

} // namespace reservation
