/*
 * Checks a guest-room check-in and writes it as one posting. PostRoomCheckIn runs the checks in
 * order, cheap refusals before any write, and hands WriteBill to PostMemberMoney as the
 * main-database step. WriteBill then writes the header, occupies each room with its usage row, and
 * adds a payment record if money was taken. The rows are tied together by the bill number, and the
 * amounts by AdvanceOf, which header and payment both use. PostingKey, CheckInContent and
 * CheckInThatStands give the press handling its key, its content and its wording.
 */
#include "RoomCheckInPosting.h"

#include <rooms/RoomMemberPayment.h>

#include <common/AmountChecks.h>
#include <common/Codes.h>
#include <common/PaymentRecord.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Varnik/TwoDatabasePosting.h>

#include <platform/AmountParser.h>
#include <platform/Money.h>

#include <QStringList>

#include <memory>

namespace roomcheckin {

namespace {

using lobbix::BillState;
using lobbix::GuestKind;
using lobbix::NumberState;
using lobbix::UsageState;
using lobbix::Value;

// The venue kind is part of the match, so a vacant room of the same name in another venue kind
// does not count.
const QString kVacancyQuery =
    QStringLiteral("select * from tbl_base_bhsz where strbhname=? and nbhzt=? and nxtlbIndex=?");


void WriteHeader(CADODatabase& db, const RoomCheckInInput& input)
{
    // AdvanceOf also supplies the payment record's total, so the header and that record cannot
    // disagree by a cent.
    const double advance = AdvanceOf(input);
    CADORecordset rs(&db);
    // In standard SQL a comparison with NULL is true for no row, so this opens an empty recordset
    // that serves only as the target of AddNew.
    rs.Open(QStringLiteral("select * from tbl_jz_kdjl where strkdh=NULL"));
    rs.AddNew();
    rs.SetField(QStringLiteral("strkdh"), input.billNo);
    rs.SetField(QStringLiteral("dtkdsj"), input.now);
    rs.SetField(QStringLiteral("nzdzt"), Value(BillState::Open));
    rs.SetField(QStringLiteral("nlxbh"), 0);
    rs.SetField(QStringLiteral("fzk"), 1.0);
    rs.SetField(QStringLiteral("strzkyy"), QStringLiteral(""));
    rs.SetField(QStringLiteral("fjcfy"), 0.0);
    rs.SetField(QStringLiteral("fjzje"), money::RoundCents(input.total));
    rs.SetField(QStringLiteral("fxszr"), 0.0);
    rs.SetField(QStringLiteral("ffkje"), advance);
    rs.SetField(QStringLiteral("fxj"), money::RoundCents(input.cash));
    rs.SetField(QStringLiteral("fdjq"), 0.0);
    rs.SetField(QStringLiteral("fhyk"), money::RoundCents(input.memberCard));
    rs.SetField(QStringLiteral("fkh"), input.memberNo);
    rs.SetField(QStringLiteral("fyhk"), money::RoundCents(input.bankCard));
    rs.SetField(QStringLiteral("strdjh"), QStringLiteral(""));
    rs.SetField(QStringLiteral("dtjzsj"), input.now);
    rs.SetField(QStringLiteral("nzhindex"), input.account);
    rs.SetField(QStringLiteral("strdlzh"), input.operatorName);
    rs.SetField(QStringLiteral("strywy"), QStringLiteral(""));
    rs.SetField(QStringLiteral("strydr"), QStringLiteral(""));
    rs.SetField(QStringLiteral("strbz"), input.remark);
    rs.SetField(QStringLiteral("nxtlbIndex"), input.venueKind);
    // The advance less the estimated charges. With an advance of 500 and an estimate of 380 it is
    // 120; with an advance of 300 it is -80, so readers must expect a negative value.
    rs.SetField(QStringLiteral("fyj"), money::RoundCents(advance - input.total));
    rs.SetField(QStringLiteral("ndycs"), 0);
    rs.SetField(QStringLiteral("nlblx"), input.guestKind);
    rs.SetField(QStringLiteral("fySq"), money::RoundCents(input.preAuth));
    rs.SetField(QStringLiteral("nxydwsy"), input.companyId);
    rs.Update();
}

void OccupyRoom(CADODatabase& db, const RoomCheckInInput& input, const CRoomRegItem& room)
{
    // Taken only while still vacant: two workstations cannot both occupy
    // one room, whatever the engine's isolation.
    CADORecordset rs(&db);
    // Starts at 0, so a count that is never filled in reads as a room not taken.
    long taken = 0;
    rs.Execute(QStringLiteral("update tbl_base_bhsz set nbhzt=?, strkdh=? where nbhIndex=? and nbhzt=? and "
                              "nxtlbIndex=?"),
               {Value(NumberState::Occupied), input.billNo, room.m_nRoomIndex, Value(NumberState::Vacant),
                input.venueKind},
               &taken);
    // The vacancy test and the change are one statement, so the row count is the verdict. It also
    // catches a room listed twice on one bill: both entries pass CheckRoomsVacant, but the second
    // update finds the room already occupied and changes 0 rows. WriteBill tests no result, so it
    // relies on Refuse not returning.
    if (taken != 1)
        // Another workstation occupied it after it was tested.
        lobbix::Refuse(RoomCheckInOutcome::RoomUnavailable, room.m_strRoomNo);
}

void WriteUsageRow(CADODatabase& db, const RoomCheckInInput& input, const CRoomRegItem& room)
{
    // The checkout charges the room from this row: the start, price (fjg) and rate mode (nfs) feed
    // its calculation, and nbjsbjf other than 0 leaves the room without a charge. The end written
    // here is the one given at check-in; the checkout uses it only once the row is marked as left.
    CADORecordset rs(&db);
    rs.Open(QStringLiteral("select * from tbl_jz_kdbhsyb where nkdbhsysy=NULL"));
    rs.AddNew();
    rs.SetField(QStringLiteral("nlxbh"), 1);
    rs.SetField(QStringLiteral("strkdh"), input.billNo);
    rs.SetField(QStringLiteral("nbhIndex"), room.m_nRoomIndex);
    rs.SetField(QStringLiteral("strbhname"), room.m_strRoomNo);
    rs.SetField(QStringLiteral("dtkssj"), room.m_dtStart);
    rs.SetField(QStringLiteral("dtjssj"), room.m_dtEnd);
    rs.SetField(QStringLiteral("nbossbz"), 0);
    rs.SetField(QStringLiteral("nztbz"), Value(UsageState::InUse));
    rs.SetField(QStringLiteral("nxtlbIndex"), input.venueKind);
    rs.SetField(QStringLiteral("strname"), room.m_strGuestName);
    rs.SetField(QStringLiteral("strzjhm"), room.m_strIdNumber);
    rs.SetField(QStringLiteral("fjg"), money::RoundCents(room.m_fPrice));
    rs.SetField(QStringLiteral("nfs"), room.m_nRateMode);
    rs.SetField(QStringLiteral("nbjsbjf"), room.m_bNoCharge);
    rs.SetField(QStringLiteral("strzjlx"), room.m_strIdType);
    rs.SetField(QStringLiteral("nddrs"), room.m_nPersons);
    rs.SetField(QStringLiteral("strbmmc"), room.m_strDeptName);
    rs.SetField(QStringLiteral("strJtzz"), room.m_strAddress);
    rs.SetField(QStringLiteral("strLxdh"), room.m_strPhone);
    rs.Update();
}

void WritePayment(CADODatabase& db, const RoomCheckInInput& input)
{
    // The total is computed from the same four parts that are passed beside it, and the time is
    // the header's own, so record and bill match.
    lobbix::WritePaymentRecord(
        db, {.kind = lobbix::PaymentKind::RoomAdvance, .venueKind = input.venueKind, .account = input.account,
             .operatorName = input.operatorName, .time = input.now, .total = AdvanceOf(input), .cash = input.cash,
             .storedValue = input.memberCard, .memberNo = input.memberNo, .creditCard = input.bankCard,
             .preAuth = input.preAuth, .preAuthDone = 0.0});
}

// Everything the bill's side writes to the main database.
void WriteBill(CADODatabase& db, const RoomCheckInInput& input)
{
    // The steps share one database handle and report trouble by leaving the function, not by a
    // return value. A refusal at the third room therefore comes after the rows of the first two
    // were written, and it is the surrounding transaction that has to take them back.
    WriteHeader(db, input);
    for (const CRoomRegItem& room : input.rooms) {
        OccupyRoom(db, input, room);
        WriteUsageRow(db, input, room);
    }
    // Each part is tested by itself, so a check-in without any advance leaves a header with zero
    // amounts and no payment record.
    if (!money::IsZero(input.cash) || !money::IsZero(input.bankCard) || !money::IsZero(input.preAuth)
        || !money::IsZero(input.memberCard))
        WritePayment(db, input);
}

RoomCheckInResult Outcome(RoomCheckInOutcome outcome, const QString& text = QString())
{
    // The text has two meanings: the room's number for RoomUnavailable, a message for any other
    // outcome. The press fields stay at their defaults, so a result returned straight from here
    // carries no key.
    RoomCheckInResult result;
    result.outcome = outcome;
    if (outcome == RoomCheckInOutcome::RoomUnavailable)
        result.room = text;
    else
        result.message = text;
    return result;
}

} // namespace

QString PostingKey(const QString& billNo)
{
    // Built from the bill number alone, so a second attempt at the same bill gives the same key
    // and can be recognised as a repeat.
    return QStringLiteral("roomcheckin:") + billNo;
}

PressContent CheckInContent(const RoomCheckInInput& input)
{
    // The posting time `now` is left out on purpose of comparison: the same form pressed a minute
    // later gives equal content. Rooms are added in list order, so the same rooms in another order
    // give different content. A new input that changes what is posted belongs here too.
    PressContent content;
    content.Text("bill", input.billNo);
    for (const CRoomRegItem& room : input.rooms)
        content.Count("room", room.m_nRoomIndex)
            .Text("name", room.m_strRoomNo)
            .Amount("price", room.m_fPrice)
            .Text("start", room.m_dtStart.toString(Qt::ISODate))
            .Text("end", room.m_dtEnd.toString(Qt::ISODate))
            .Count("mode", room.m_nRateMode)
            .Count("noCharge", room.m_bNoCharge)
            .Count("persons", room.m_nPersons)
            .Text("department", room.m_strDeptName)
            .Text("guest", room.m_strGuestName)
            .Text("idType", room.m_strIdType)
            .Text("id", room.m_strIdNumber)
            .Text("address", room.m_strAddress)
            .Text("phone", room.m_strPhone);
    return content.Count("guestKind", input.guestKind)
        .Count("company", input.companyId)
        .Text("remark", input.remark)
        .Amount("total", input.total)
        .Amount("cash", input.cash)
        .Amount("card", input.bankCard)
        .Amount("preAuth", input.preAuth)
        .Amount("stored", input.memberCard)
        .Text("member", input.memberNo);
}

PostingThatStands CheckInThatStands(const RoomCheckInInput& input)
{
    // Joins the room numbers into one phrase: rooms 101 and 102 give "房间101、102".
    QStringList rooms;
    for (const CRoomRegItem& room : input.rooms)
        rooms << room.m_strRoomNo;
    PostingThatStands stands{QStringLiteral("开房"), QStringLiteral("开房"), 0.0, input.billNo};
    stands.what = QStringLiteral("房间%1").arg(rooms.join(QStringLiteral("、")));
    return stands;
}

double AdvanceOf(const RoomCheckInInput& input)
{
    // Adds in cents, so binary fractions do not build up: 0.10 and 0.20 become 10 + 20 = 30 cents,
    // giving 0.30.
    return money::FromCents(money::ToCents(input.cash) + money::ToCents(input.bankCard) + money::ToCents(input.preAuth)
                            + money::ToCents(input.memberCard));
}

RoomCheckInResult CheckRoomsVacant(CADODatabase& main, const std::vector<CRoomRegItem>& rooms, int venueKind)
{
    // Stops at the first room that fails. Saved means here that no room objects, not that anything
    // was written, and an empty list gives it too, which is why PostRoomCheckIn tests for one
    // beforehand. The answer can be out of date by the time of the write; OccupyRoom tests again.
    for (const CRoomRegItem& room : rooms) {
        CADORecordset rs(&main);
        if (!rs.Open(kVacancyQuery, {room.m_strRoomNo, Value(NumberState::Vacant), venueKind}))
            return Outcome(RoomCheckInOutcome::Failed);
        if (rs.IsEOF())
            return Outcome(RoomCheckInOutcome::RoomUnavailable, room.m_strRoomNo);
    }
    return Outcome(RoomCheckInOutcome::Saved);
}

RoomCheckInResult PostRoomCheckIn(CADODatabase& main, CADODatabase* member, const RoomCheckInInput& given)
{
    if (given.rooms.empty())
        return Outcome(RoomCheckInOutcome::NothingListed);
    RoomCheckInResult vacant = CheckRoomsVacant(main, given.rooms, given.venueKind);
    if (vacant.outcome != RoomCheckInOutcome::Saved)
        return vacant;
    // Company number 0 stands for none, which these two guest kinds may not have.
    if ((Is(given.guestKind, GuestKind::Contract) || Is(given.guestKind, GuestKind::Signed)) && given.companyId == 0)
        return Outcome(RoomCheckInOutcome::CompanyMissing);
    // The estimate and the prices within their fields as the advance's parts
    // are: the prices become the room charges the checkout bills.
    if (!lobbix::AllInField({given.cash, given.bankCard, given.preAuth, given.memberCard, given.total})
        || given.billNo.isEmpty())
        return Outcome(RoomCheckInOutcome::InvalidAmount);
    // Prices are checked apart from the advance, since one price too large for its field is
    // refused even when all paid amounts fit.
    for (const CRoomRegItem& room : given.rooms)
        if (!money::InField(room.m_fPrice, money::kPaymentField))
            return Outcome(RoomCheckInOutcome::InvalidAmount);
    // A stored-value part needs the member it is taken from.
    if (given.memberNo.isEmpty() && !money::IsZero(given.memberCard))
        return Outcome(RoomCheckInOutcome::InvalidAmount);

    // The writeMain lambda captures this copy by reference, so it has to live until
    // PostMemberMoney has returned.
    RoomCheckInInput input = given;
    lobbix::MoneyPostingSteps steps = roommember::AdvanceSteps(PostingKey(input.billNo), input);
    steps.writeMain = [&](CADODatabase& db) { WriteBill(db, input); };
    const lobbix::MoneyPostingResult posted = lobbix::PostMemberMoney(main, member, steps);
    // Matched by position to the fields of MoneyOutcomes, so the order matters. Two entries map to
    // Saved and two to IllegalCard, because the caller need not tell those cases apart.
    static const lobbix::MoneyOutcomes<RoomCheckInOutcome> outcomes{
        RoomCheckInOutcome::Saved,         RoomCheckInOutcome::Saved,               RoomCheckInOutcome::Failed,
        RoomCheckInOutcome::MemberMissing, RoomCheckInOutcome::InsufficientBalance, RoomCheckInOutcome::IllegalCard,
        RoomCheckInOutcome::IllegalCard,   RoomCheckInOutcome::CardWriteFailed,     RoomCheckInOutcome::Failed};
    // Outcome files the text by the mapped outcome, so for RoomUnavailable it ends up in `room`
    // instead of `message`.
    RoomCheckInResult result = Outcome(lobbix::OutcomeOf(posted, outcomes), roommember::FailureText(posted));
    result.memberSidePending = posted.memberSidePending;
    result.press = lobbix::EndOf(posted);
    result.press.key = steps.key;
    return result;
}

} // namespace roomcheckin
