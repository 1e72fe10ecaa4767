/*
 * Moves an open bill from one number to another inside a single posting. Change fills in the
 * posting steps and hands them to PostMemberMoney, whose callback reads both numbers, swaps their
 * states, carries the usage row and the bill's lines over and logs the move. The two NumberRow
 * values are declared outside the callback, so the bill number read there is still at hand when
 * the result is built. A refusal inside the callback comes back as a code in the posting result
 * and is turned into a ChangeNumberOutcome again.
 */
#include "ChangeNumberPosting.h"

#include <rooms/RoomOperationLog.h>

#include <Varnik/NumberTariff.h>

#include <common/BillLock.h>
#include <common/Codes.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>

#include <platform/Gbk.h>

#include <vector>

namespace changenumber {

namespace {

using lobbix::NumberState;
using lobbix::UsageState;
using lobbix::Value;

constexpr int kLineRemarkBytes = 200; // tbl_jz_bkxfb.strbz


using tablor::Execute;

struct NumberRow {
    int index = 0;      // nbhIndex
    QString name;       // strbhname
    QString billNo;     // strkdh
    int type = 0;       // nlxbh
    NumberTariff tariff;
};

// Finds a number by name, venue kind and the state it must be in; a number in another state counts
// as not found. Should several rows match, the lowest nbhIndex wins. On false, row keeps what it
// held before.
bool ReadNumber(CADODatabase& db, const QString& name, int venueKind, NumberState state, NumberRow& row)
{
    CADORecordset rs(&db);
    rs.Open(QStringLiteral("select * from tbl_base_bhsz where strbhname=? and nbhzt=? and nxtlbIndex=? "
                           "order by nbhIndex"),
            {name, Value(state), venueKind});
    if (rs.IsEOF())
        return false;
    row.index = rs.FieldInt(QStringLiteral("nbhIndex"));
    row.name = rs.FieldString(QStringLiteral("strbhname"));
    row.billNo = rs.FieldString(QStringLiteral("strkdh"));
    row.type = rs.FieldInt(QStringLiteral("nlxbh"));
    row.tariff = tariff::ReadFromNumber(rs);
    return true;
}

// The bill's usage row on the old number: the one still in use, else the
// latest; false when the bill has none there.
void MoveUsage(CADODatabase& db, const ChangeNumberInput& input, const NumberRow& from, const NumberRow& to)
{
    CADORecordset rs(&db);
    // The first row is the only one used, so the sort decides which usage row moves when the bill
    // has several on this number.
    rs.Open(QStringLiteral("select * from tbl_jz_kdbhsyb where strkdh=? and nbhIndex=? "
                           "order by nztbz, nkdbhsysy desc"),
            {from.billNo, from.index});
    if (rs.IsEOF())
        return;
    const bool rooms = Is(input.venueKind, lobbix::VenueKind::GuestRooms);
    if (input.recharge && !rooms) {
        // The old row covers the time up to the change, a new one starts now.
        CADORecordset added(&db);
        // A comparison with NULL matches no row in standard SQL, so this opens an empty recordset
        // with the table's columns, used only to add to.
        added.Open(QStringLiteral("select * from tbl_jz_kdbhsyb where nkdbhsysy=NULL"));
        added.AddNew();
        added.SetField(QStringLiteral("nlxbh"), to.type);
        added.SetField(QStringLiteral("strkdh"), rs.FieldString(QStringLiteral("strkdh")));
        added.SetField(QStringLiteral("nbhIndex"), to.index);
        added.SetField(QStringLiteral("strbhname"), to.name);
        added.SetField(QStringLiteral("dtkssj"), input.now);
        // Start and end both begin at the time of the change; the old row gets the same time as
        // its end below, so the two periods meet without gap or overlap.
        added.SetField(QStringLiteral("dtjssj"), input.now);
        added.SetField(QStringLiteral("nbossbz"), rs.FieldInt(QStringLiteral("nbossbz")));
        added.SetField(QStringLiteral("nztbz"), Value(UsageState::InUse));
        added.SetField(QStringLiteral("nxtlbIndex"), rs.FieldInt(QStringLiteral("nxtlbIndex")));
        added.SetField(QStringLiteral("strname"), rs.FieldString(QStringLiteral("strname")));
        added.SetField(QStringLiteral("strzjhm"), rs.FieldString(QStringLiteral("strzjhm")));
        added.SetField(QStringLiteral("nfs"), rs.FieldInt(QStringLiteral("nfs")));
        tariff::WriteToUsage(added, to.tariff);
        added.SetField(QStringLiteral("nddrs"), rs.FieldInt(QStringLiteral("nddrs")));
        added.Update();
        rs.SetField(QStringLiteral("dtjssj"), input.now);
        rs.SetField(QStringLiteral("nztbz"), Value(UsageState::Left));
        rs.Update();
        return;
    }
    // The same row continues on the new number; a room keeps its price.
    if (!rooms)
        tariff::WriteToUsage(rs, to.tariff);
    rs.SetField(QStringLiteral("nbhIndex"), to.index);
    rs.SetField(QStringLiteral("strbhname"), to.name);
    rs.Update();
}

// Every line of the bill booked on the old number moves, its remark
// followed by "<old name>转" (cut to the column).
void MoveLines(CADODatabase& db, const NumberRow& from, const NumberRow& to)
{
    struct Line {
        int id;
        QString remark;
    };
    // The lines are collected first and the recordset is closed before the updates, which change
    // the very columns its query filters on.
    std::vector<Line> lines;
    {
        CADORecordset rs(&db);
        rs.Open(QStringLiteral("select nxfjlsy, strbz from tbl_jz_bkxfb where strkdh=? and nbhIndex=? and strbhname=? "
                               "order by nxfjlsy"),
                {from.billNo, from.index, from.name});
        for (; !rs.IsEOF(); rs.MoveNext())
            lines.push_back({rs.FieldInt(0), rs.FieldString(1)});
    }
    // With the old number 201 this is "201转", 5 bytes in GBK, so a remark of up to 195 bytes keeps
    // the whole suffix within the 200.
    const QString moved = QStringLiteral("%1转").arg(from.name);
    for (const Line& line : lines)
        Execute(db, QStringLiteral("update tbl_jz_bkxfb set nbhIndex=?,strbhname=?,strbz=? where nxfjlsy=?"),
                {to.index, to.name, platform::CutGbk(line.remark + moved, kLineRemarkBytes), line.id});
}

} // namespace

PressContent ChangeContent(const ChangeNumberInput& input)
{
    // The time and the account are left out, so pressing again for the same change gives the same
    // content, while switching recharge on or off gives a different one.
    return PressContent()
        .Text("current", input.current)
        .Text("target", input.target)
        .Count("venueKind", input.venueKind)
        .Count("recharge", input.recharge ? 1 : 0);
}

PostingThatStands ChangeThatStands(const ChangeNumberInput& input)
{
    PostingThatStands stands{QStringLiteral("更换"), QStringLiteral("办理"), 0.0, QString()};
    stands.what = QStringLiteral("%1换%2").arg(input.current, input.target);
    return stands;
}

ChangeNumberResult Change(CADODatabase& main, const ChangeNumberInput& input)
{
    if (input.current.isEmpty())
        return {ChangeNumberOutcome::CurrentEmpty, QString(), QString()};
    if (input.target.isEmpty())
        return {ChangeNumberOutcome::TargetEmpty, QString(), QString()};
    NumberRow from;
    NumberRow to;
    lobbix::MoneyPostingSteps steps;
    steps.key = input.key;
    steps.stands = ChangeThatStands(input);
    // Refuse has to leave the callback at once: the statements after each call rely on the check
    // having passed.
    steps.writeMain = [&](CADODatabase&) {
        if (!ReadNumber(main, input.current, input.venueKind, NumberState::Occupied, from))
            lobbix::Refuse(ChangeNumberOutcome::CurrentNotInUse);
        // The number is read again under its bill's lock: the bill may
        // have been settled meanwhile.
        if (!lobbix::LockOpenBill(main, from.billNo)
            || !ReadNumber(main, input.current, input.venueKind, NumberState::Occupied, from))
            lobbix::Refuse(ChangeNumberOutcome::CurrentNotInUse);
        // The target is read while the old number is still occupied, so a target equal to the
        // current number is not found as vacant and is refused.
        if (!ReadNumber(main, input.target, input.venueKind, NumberState::Vacant, to))
            lobbix::Refuse(ChangeNumberOutcome::TargetNotUsable);
        // Each number changes only from the state it was read in.
        if (Execute(main,
                    QStringLiteral("update tbl_base_bhsz set nbhzt=?,strkdh='' where nbhIndex=? and nbhzt=? "
                                   "and strkdh=?"),
                    {Value(NumberState::Vacant), from.index, Value(NumberState::Occupied), from.billNo})
            != 1)
            lobbix::Refuse(ChangeNumberOutcome::CurrentNotInUse);
        // A count other than 1 means the target stopped being vacant after it was read; the
        // refusal then also covers the freeing of the old number above, as both belong to one
        // transaction.
        if (Execute(main, QStringLiteral("update tbl_base_bhsz set nbhzt=?,strkdh=? where nbhIndex=? and nbhzt=?"),
                    {Value(NumberState::Occupied), from.billNo, to.index, Value(NumberState::Vacant)})
            != 1)
            lobbix::Refuse(ChangeNumberOutcome::TargetNotUsable);
        MoveUsage(main, input, from, to);
        MoveLines(main, from, to);
        roomlog::Write(main, input.account, input.now,
                       QStringLiteral("%1转%2,帐单号%3").arg(input.current, input.target, from.billNo));
    };
    const lobbix::MoneyPostingResult posted = lobbix::PostMemberMoney(main, nullptr, steps);
    ChangeNumberResult result{ChangeNumberOutcome::Failed, posted.message, QString(), lobbix::EndOf(posted)};
    switch (posted.end) {
    case lobbix::MoneyEnd::Posted:
        result.outcome = ChangeNumberOutcome::Changed;
        // The callback filled from during this posting. For AlreadyPosted, billNo stays empty.
        result.billNo = from.billNo;
        break;
    // Changed by an earlier press of the key: `message` tells what stands.
    case lobbix::MoneyEnd::AlreadyPosted: result.outcome = ChangeNumberOutcome::Changed; break;
    case lobbix::MoneyEnd::Refused: result.outcome = static_cast<ChangeNumberOutcome>(posted.refusal); break;
    default: break;
    }
    return result;
}

} // namespace changenumber
