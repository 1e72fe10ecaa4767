/*
 * Finds the open bill of an occupied room, loads its rooms and lines, and writes a changed
 * registration back. Reading runs from the room's row to its bill number, and from that number to
 * the header, the usage rows and the consumption lines; ReadOpenRoomBill chains these steps and
 * stops when the lookup does not end in Loaded. The estimate works on rows already loaded and
 * takes no database. Writing hands a callback and the press's key to lobbix::PostMemberMoney,
 * whose end is then translated into a ChangeOutcome.
 */
#include "RoomRegistration.h"

#include <common/BillLock.h>
#include <common/Codes.h>
#include <common/NameLookups.h>
#include <common/ColumnSizes.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>

#include <platform/Gbk.h>
#include <platform/Money.h>

#include <map>

namespace roomreg {

using lobbix::BillState;
using lobbix::LineKind;
using lobbix::NumberState;
using lobbix::Value;

// The room's row supplies the bill number, and a second read accepts that bill only while it is
// open. The header is filled after both checks have passed, so with any result but Loaded the
// caller's header keeps what it held.
RoomBillLookup FindOpenBill(CADODatabase& main, const QString& room, int venueKind, RoomBillHeader& header)
{
    CADORecordset rooms(&main);
    if (!rooms.Open(QStringLiteral("select * from tbl_base_bhsz where strbhname=? and nbhzt=? and nxtlbIndex=?"),
                    {room, Value(NumberState::Occupied), venueKind}))
        return RoomBillLookup::Failed;
    if (rooms.IsEOF())
        return RoomBillLookup::NoRoom;
    const QString billNo = rooms.FieldString(QStringLiteral("strkdh"));
    CADORecordset bill(&main);
    if (!bill.Open(QStringLiteral("select * from tbl_jz_kdjl where strkdh=? and nzdzt=?"),
                   {billNo, Value(BillState::Open)}))
        return RoomBillLookup::Failed;
    if (bill.IsEOF())
        return RoomBillLookup::BillClosed;
    header.billNo = billNo;
    header.remark = bill.FieldString(QStringLiteral("strbz"));
    header.guestKind = bill.FieldInt(QStringLiteral("nlblx"));
    header.paid = money::RoundCents(bill.FieldFloat(QStringLiteral("ffkje")));
    header.memberNo = bill.FieldString(QStringLiteral("fkh"));
    header.companyId = bill.FieldInt(QStringLiteral("nxydwsy"));
    return RoomBillLookup::Loaded;
}

// The query does not filter on nztbz, so rooms whose guest has left come along with those in use.
// A read that cannot be opened gives an empty list, which looks the same as a bill without usage
// rows.
std::vector<CRoomRegItem> LoadRooms(CADODatabase& main, const QString& billNo)
{
    std::vector<CRoomRegItem> rooms;
    CADORecordset rs(&main);
    if (!rs.Open(QStringLiteral("select * from tbl_jz_kdbhsyb where strkdh=? order by nkdbhsysy"), {billNo}))
        return rooms;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        CRoomRegItem room;
        room.m_nUsageId = rs.FieldInt(QStringLiteral("nkdbhsysy"));
        room.m_nRoomIndex = rs.FieldInt(QStringLiteral("nbhIndex"));
        room.m_strRoomNo = rs.FieldString(QStringLiteral("strbhname"));
        room.m_fPrice = money::RoundCents(rs.FieldFloat(QStringLiteral("fjg")));
        room.m_dtStart = rs.FieldODT(QStringLiteral("dtkssj"));
        room.m_dtEnd = rs.FieldODT(QStringLiteral("dtjssj"));
        room.m_nRateMode = rs.FieldInt(QStringLiteral("nfs"));
        room.m_bNoCharge = rs.FieldInt(QStringLiteral("nbjsbjf"));
        room.m_nPersons = rs.FieldInt(QStringLiteral("nddrs"));
        room.m_strDeptName = rs.FieldString(QStringLiteral("strbmmc"));
        room.m_strGuestName = rs.FieldString(QStringLiteral("strname"));
        room.m_strIdType = rs.FieldString(QStringLiteral("strzjlx"));
        room.m_strIdNumber = rs.FieldString(QStringLiteral("strzjhm"));
        room.m_strAddress = rs.FieldString(QStringLiteral("strJtzz"));
        rooms.push_back(room);
    }
    return rooms;
}

// Gifts are loaded too and keep their mark in m_nGift; EstimateBill leaves them out later. Price
// and quantity stay unrounded here, because the estimate rounds their product.
std::vector<CConsumeLineItem> LoadLines(CADODatabase& main, const QString& billNo)
{
    std::vector<CConsumeLineItem> lines;
    CADORecordset rs(&main);
    if (!rs.Open(QStringLiteral("select * from tbl_jz_bkxfb where strkdh=? and strxfxmname<>? order by nxfjlsy"),
                 {billNo, QStringLiteral("房费")}))
        return lines;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        CConsumeLineItem line;
        line.m_nLineId = rs.FieldInt(QStringLiteral("nxfjlsy"));
        line.m_strName = rs.FieldString(QStringLiteral("strxfxmname"));
        line.m_fPrice = rs.FieldFloat(QStringLiteral("fjg"));
        line.m_fQuantity = rs.FieldFloat(QStringLiteral("fsm"));
        line.m_nGift = rs.FieldInt(QStringLiteral("nzs"));
        lines.push_back(line);
    }
    return lines;
}

// rateModeNames is filled in step with rooms, so the same index names the rate mode of that room.
// When no bill is loaded, the result carries the lookup's end and empty lists.
OpenRoomBill ReadOpenRoomBill(CADODatabase& main, const QString& room, int venueKind, bool withLines)
{
    OpenRoomBill bill;
    bill.found = FindOpenBill(main, room, venueKind, bill.header);
    if (bill.found != RoomBillLookup::Loaded)
        return bill;
    bill.rooms = LoadRooms(main, bill.header.billNo);
    // The venue kind's room types in one read, not one a room.
    std::map<int, QString> types;
    CADORecordset rs(&main);
    if (rs.Open(QStringLiteral("select nlxbh, strlxname from tbl_base_leixing where nxtlbIndex=?"), {venueKind}))
        for (; !rs.IsEOF(); rs.MoveNext())
            types[rs.FieldInt(0)] = rs.FieldString(1);
    for (const CRoomRegItem& usage : bill.rooms) {
        const auto type = types.find(usage.m_nRateMode);
        // The table read above serves modes that are room types. The negative modes, venue kind 0
        // and a type missing from the table go to RoomTypeName instead, so every room gets an
        // entry and the two lists stay equally long.
        bill.rateModeNames.push_back(usage.m_nRateMode < 0 || venueKind == 0 || type == types.end()
                                         ? lobbix::RoomTypeName(nullptr, venueKind, usage.m_nRateMode)
                                         : type->second);
    }
    if (withLines)
        bill.lines = LoadLines(main, bill.header.billNo);
    return bill;
}

// Adds in whole cents, so many lines cannot build up a floating-point error. Room charges of
// 380.00 give 38000, a line of 12.50 times 3 gives 3750, a gift gives nothing, and the sum 41750
// comes back as 417.50.
double EstimateBill(const std::vector<CRoomRegItem>& rooms, const std::vector<CConsumeLineItem>& lines,
                    int hourlyRoomHours, const roomstay::DayTimes& times)
{
    qint64 cents = money::ToCents(roomstay::EstimateRoomCharges(rooms, hourlyRoomHours, times));
    for (const CConsumeLineItem& line : lines)
        if (line.m_nGift == 0)
            cents += money::ToCents(line.m_fPrice * line.m_fQuantity);
    return money::FromCents(cents);
}

// The values go in as they stand in the change, before ChangeRegistration rounds the price and
// cuts the texts to their columns. The key itself is not part of the content.
PressContent ChangeContent(const RegistrationChange& change)
{
    return PressContent()
        .Count("usage", change.usageId)
        .Text("bill", change.billNo)
        .Amount("price", change.price)
        .Count("mode", change.rateMode)
        .Count("persons", change.persons)
        .Text("guest", change.guestName)
        .Text("id", change.idNumber)
        .Text("address", change.address)
        .Text("remark", change.remark);
}

// For room 8101 the text becomes "房间8101的登记修改", which replaces the general "登记" of the first line.
PostingThatStands ChangeThatStands(const RegistrationChange& change, const QString& room)
{
    PostingThatStands stands{QStringLiteral("登记"), QStringLiteral("保存"), 0.0, change.billNo};
    stands.what = QStringLiteral("房间%1的登记修改").arg(room);
    return stands;
}

// The callback does the writing while PostMemberMoney runs it, and both updates go to the main
// database. Locking the bill comes first, so the price cannot change under a settled bill.
ChangeOutcome ChangeRegistration(CADODatabase& main, const RegistrationChange& change, QString* message,
                                 PressEnd* press)
{
    lobbix::MoneyPostingSteps steps;
    steps.key = change.key;
    steps.writeMain = [&](CADODatabase&) {
        // The stay's price is what the checkout charges: not after its bill is settled.
        if (!lobbix::LockOpenBill(main, change.billNo))
            lobbix::Refuse(ChangeOutcome::RoomLeft);
        CADORecordset rs(&main);
        long changed = 0;
        rs.Execute(QStringLiteral("update tbl_jz_kdbhsyb set fjg=?, nfs=?, nddrs=?, strname=?, strzjhm=?, strJtzz=? "
                                  "where nkdbhsysy=? and strkdh=? and nztbz=?"),
                   {money::RoundCents(change.price), change.rateMode, change.persons,
                    platform::CutGbk(change.guestName, columnsize::kGuestName),
                    platform::CutGbk(change.idNumber, columnsize::kIdNumber),
                    platform::CutGbk(change.address, columnsize::kGuestAddress), change.usageId, change.billNo,
                    Value(lobbix::UsageState::InUse)},
                   &changed);
        // The condition names the row, its bill and the in-use state, so any count but 1 means the
        // room is no longer in use on this bill. This is checked before the remark is touched.
        if (changed != 1)
            lobbix::Refuse(ChangeOutcome::RoomLeft);
        // The remark belongs to the bill, so a change made from one room replaces it for the
        // bill's other rooms too.
        rs.Execute(QStringLiteral("update tbl_jz_kdjl set strbz=? where strkdh=? and nzdzt=?"),
                   {platform::CutGbk(change.remark, columnsize::kBillRemark), change.billNo, Value(BillState::Open)});
    };
    const lobbix::MoneyPostingResult posted = lobbix::PostMemberMoney(main, nullptr, steps);
    if (press)
        *press = lobbix::EndOf(posted);
    // A key that was already recorded counts as success, since the change stands from the earlier
    // press. A refusal brings back the ChangeOutcome given to Refuse, here RoomLeft. The message
    // is filled for the remaining ends only.
    switch (posted.end) {
    case lobbix::MoneyEnd::Posted:
    case lobbix::MoneyEnd::AlreadyPosted: return ChangeOutcome::Changed;
    case lobbix::MoneyEnd::Refused: return static_cast<ChangeOutcome>(posted.refusal);
    default: break;
    }
    if (message)
        *message = posted.message;
    return ChangeOutcome::Failed;
}

} // namespace roomreg
