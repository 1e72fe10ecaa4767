#include "RoomCheckoutSettlement.h"

#include <rooms/RoomCheckoutBill.h>
#include <rooms/RoomCheckoutTotals.h>

#include <tags/BillItem.h>
#include <tags/CheckoutMember.h>

#include <common/BillLock.h>
#include <common/Codes.h>
#include <common/ColumnSizes.h>
#include <devices/Ic4442Card.h>

#include <common/AmountChecks.h>
#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Varnik/TwoDatabasePosting.h>
#include <common/MemberMoneyPosting.h>

#include <platform/Gbk.h>
#include <platform/Money.h>

#include <cmath>

namespace roomcheckout {

namespace {

using lobbix::BillState;
using lobbix::LineKind;
using lobbix::NumberState;
using lobbix::UsageState;
using lobbix::Value;

// Declared sizes (GBK bytes) of the texts the settlement writes.
constexpr int kRemarkBytes = columnsize::kBillRemark;
constexpr int kRoomBytes = 50;         // tbl_jz_bkxfb.strbhname
constexpr int kOperatorBytes = 50;     // strdlzh
constexpr int kDepartmentBytes = 100;  // tbl_jz_bkxfb.strbmmc

// Ends the work of a transaction with nothing written.
struct Refusal {
    RoomCheckoutOutcome outcome;
};

double Cents(double amount)
{
    return money::RoundCents(amount);
}

using lobbix::WithinAmount;
using money::InField;
using tablor::Execute;

bool AmountsValid(const RoomCheckoutInput& input)
{
    if (!InField(input.cash, CashField()))
        return false;
    for (double payment : {input.card, input.preAuth, input.memberPay, input.allowance})
        if (!InField(payment, money::kPaymentField))
            return false;
    // Computed by the dialog, so checked here: the total (it is also the
    // points the member earns) and what was paid within an amount field,
    // each room charge's price, quantity and amount too.
    for (double amount : {input.total, input.paidBefore, input.paidPreAuth})
        if (!InField(amount, money::kPaymentField))
            return false;
    for (const RoomChargePosting& charge : input.roomCharges)
        if (!charge.item || !WithinAmount(charge.item->m_fPrice)
            || !InField(charge.item->m_fQuantity, money::kQuantityField)
            || !WithinAmount(charge.item->m_fPrice * charge.item->m_fQuantity))
            return false;
    return true;
}

RoomCheckoutPayments Payments(const RoomCheckoutInput& input)
{
    RoomCheckoutPayments payments;
    payments.paidBefore = input.paidBefore;
    payments.cash = input.cash;
    payments.card = input.card;
    payments.preAuth = input.preAuth;
    payments.allowance = input.allowance;
    payments.member = input.memberPay;
    return payments;
}

// Walk-in and group guests leave only with a balanced bill; the other guest
// kinds may leave an amount open.
bool MustBalance(int guestKind)
{
    return guestKind == 0 || guestKind == 1;
}

bool BillOpen(CADODatabase& db, const QString& billNo)
{
    CADORecordset rs(&db);
    rs.Open(QStringLiteral("select nzdzt from tbl_jz_kdjl where strkdh=?"), {billNo});
    return !rs.IsEOF() && rs.FieldInt(0) == Value(BillState::Open);
}

void CheckLinesUnchanged(CADODatabase& db, const RoomCheckoutInput& input)
{
    if (lobbix::ReadLinesStamp(db, input.billNo) != input.lineStamp)
        throw Refusal{RoomCheckoutOutcome::NewLines};
}

// The header first, and only while the bill is open, so the row is held
// from here on: of two workstations settling at once the second waits,
// then finds nothing to change and is told the bill is settled.
void WriteHeader(CADODatabase& db, const RoomCheckoutInput& input)
{
    const double paidNow = RoomCheckoutTotals::PaidNow(Payments(input));
    const double kept = KeptDeposit(input);
    const long changed = Execute(
        db,
        // A header whose amounts were never written holds NULL there.
        QStringLiteral("update tbl_jz_kdjl set fjzje=?,fxszr=?,ffkje=coalesce(ffkje,0)+?,fxj=coalesce(fxj,0)+?,"
                       "fyhk=coalesce(fyhk,0)+?,dtjzsj=?,nzhindex=?,strdlzh=?,fySq=coalesce(fySq,0)+?,"
                       "fhyk=coalesce(fhyk,0)+?,fTgfp=?,strbz=?,nzdzt=?,nwtyj=?,fyj=? where strkdh=? and nzdzt=?"),
        {Cents(input.total), Cents(input.allowance), paidNow, Cents(input.cash), Cents(input.card), input.now,
         input.account, input.operatorName, Cents(input.preAuth), Cents(input.memberPay), input.invoice ? 1 : 0,
         input.remark, Value(BillState::Settled), money::IsPositive(kept) ? 1 : 0, kept, input.billNo,
         Value(BillState::Open)});
    if (changed != 1)
        throw Refusal{RoomCheckoutOutcome::NotOpen};
}

void FreeRoomsAndCloseUsage(CADODatabase& db, const RoomCheckoutInput& input)
{
    Execute(db, QStringLiteral("update tbl_base_bhsz set nbhzt=?,strkdh='' where strkdh=?"),
            {Value(input.needsCleaning ? NumberState::Dirty : NumberState::Vacant), input.billNo});
    // Rooms that left earlier keep their own time.
    Execute(db, QStringLiteral("update tbl_jz_kdbhsyb set nztbz=?,dtjssj=? where strkdh=? and nztbz=?"),
            {Value(UsageState::Left), input.now, input.billNo, Value(UsageState::InUse)});
}

void WritePaymentRecord(CADODatabase& db, const RoomCheckoutInput& input)
{
    // A kept deposit has not left the drawer yet.
    const double kept = KeptDeposit(input);
    const double paidNow = RoomCheckoutTotals::PaidNow(Payments(input));
    CADORecordset rs(&db);
    rs.Open(QStringLiteral("select * from tbl_jz_skjl where nskjlsy=NULL"));
    rs.AddNew();
    rs.SetField(QStringLiteral("nlxbh"), input.venueKind);
    rs.SetField(QStringLiteral("strczlx"), QString::fromUtf16(lobbix::PaymentKind::FrontDesk));
    rs.SetField(QStringLiteral("ffkje"), Cents(paidNow + kept));
    rs.SetField(QStringLiteral("fxj"), Cents(input.cash + kept));
    rs.SetField(QStringLiteral("fdjq"), 0.0);
    rs.SetField(QStringLiteral("fyhk"), Cents(input.card));
    rs.SetField(QStringLiteral("strdjh"), QString());
    rs.SetField(QStringLiteral("dtjzsj"), input.now);
    rs.SetField(QStringLiteral("nzhindex"), input.account);
    rs.SetField(QStringLiteral("strdlzh"), input.operatorName);
    rs.SetField(QStringLiteral("nxtlbIndex"), input.venueKind);
    rs.SetField(QStringLiteral("fhyk"), Cents(input.memberPay));
    rs.SetField(QStringLiteral("fkh"), input.memberNo);
    // The pre-authorisation held until now is released and completed.
    rs.SetField(QStringLiteral("fySq"), -Cents(input.paidPreAuth));
    rs.SetField(QStringLiteral("fysqwc"), Cents(input.paidPreAuth + input.preAuth));
    rs.Update();
}

void PostRoomCharges(CADODatabase& db, const RoomCheckoutInput& input)
{
    for (const RoomChargePosting& charge : input.roomCharges) {
        const CBillItem& item = *charge.item;
        Execute(db,
                QStringLiteral("insert into tbl_jz_bkxfb (nlxbh, strbhname, strkdh, nbhIndex, nxfxmIndex, strxfxmname, "
                               "njsIndex, strjsbh, fjg, fsm, dtjlsj, nzs, nzhindex, strdlzh, strbz, nxtlbIndex, "
                               "strbmmc, nybdz, strxsbh, fxstcje, nxfIndex, fxfzkl, nbjrzdxf) "
                               "values (0, ?, ?, ?, 0, ?, 0, '', ?, ?, ?, ?, ?, ?, '', ?, ?, ?, '', 0, 0, 1, 0)"),
                {platform::CutGbk(item.m_strNumber, kRoomBytes), input.billNo, charge.roomIndex,
                 platform::CutGbk(item.m_strName, 50), item.m_fPrice, item.m_fQuantity, input.now,
                 Value(LineKind::Normal), input.account, platform::CutGbk(input.operatorName, kOperatorBytes),
                 input.venueKind, platform::CutGbk(item.m_strDept, kDepartmentBytes), item.m_nNoDiscount});
    }
}

// Holds the bill's rooms as the night audit does before it posts a room's
// rent: an audit posting now finishes first and its lines are counted
// next; one that comes later finds the room freed and posts nothing.
void HoldRooms(CADODatabase& db, const RoomCheckoutInput& input)
{
    Execute(db, QStringLiteral("update tbl_base_bhsz set nbhzt=nbhzt where strkdh=?"), {input.billNo});
}

// Everything the bill's side of the settlement writes to the main database.
void WriteBill(CADODatabase& main, const RoomCheckoutInput& input)
{
    // The lock first; a payment taken since the bill was loaded counts as a change.
    const lobbix::HeldBill held = lobbix::LockBillAsLoaded(main, input.billNo, input.paidBefore);
    if (held != lobbix::HeldBill::Open)
        throw Refusal{held == lobbix::HeldBill::NotOpen ? RoomCheckoutOutcome::NotOpen : RoomCheckoutOutcome::NewLines};
    WriteHeader(main, input);
    HoldRooms(main, input);
    CheckLinesUnchanged(main, input);
    FreeRoomsAndCloseUsage(main, input);
    WritePaymentRecord(main, input);
    PostRoomCharges(main, input);
}

// The member's records: the stored-value movement when money was taken,
// and the member's consumption of the bill.
void WriteMemberRecords(CADODatabase& member, const RoomCheckoutInput& input, const CheckoutMember& row,
                        PostingRows& rows, double& remainAfter)
{
    const double taken = Cents(input.memberPay);
    {
        CADORecordset rs(&member);
        rs.Open(QStringLiteral("select fRemainMoney from tbl_Member_Manage where strMemberNumber=?"), {input.memberNo});
        remainAfter = rs.IsEOF() ? Cents(row.remain - taken) : Cents(rs.FieldFloat(0));
    }
    checkout::WriteMemberCheckoutRows(member, row, taken, remainAfter, Cents(input.total - input.allowance),
                                      {input.now, input.account, input.operatorName, input.venueName}, rows);
}

RoomCheckoutResult FromException(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Refusal& refusal) {
        return {refusal.outcome, QString()};
    } catch (const CAdoError& error) {
        return {RoomCheckoutOutcome::Failed, error.Description()};
    } catch (const std::exception& error) {
        return {RoomCheckoutOutcome::Failed, QString::fromLocal8Bit(error.what())};
    }
}

RoomCheckoutResult SettleWithMember(CADODatabase& main, CADODatabase& member, const RoomCheckoutInput& input,
                                    const CheckoutMember& row)
{
    const double taken = Cents(input.memberPay);
    double remainAfter = row.remain;

    TwoDatabasePostingSteps steps;
    steps.key = SettlementKey(input.billNo);
    steps.movement = {input.memberNo, -taken, Cents(input.total), 0.0};
    steps.writeMemberRows = [&](CADODatabase& db, PostingRows& rows) {
        WriteMemberRecords(db, input, row, rows, remainAfter);
    };
    if (input.icCard) {
        // The card carries the balance too: rewritten once the member's side
        // holds, put back when the settlement is undone.
        const float balanceBefore = input.icCard->m_fBalance;
        steps.afterMemberCommit = [&] {
            input.icCard->m_fBalance = static_cast<float>(remainAfter);
            if (!input.icCard->WriteCard())
                throw Refusal{RoomCheckoutOutcome::CardWriteFailed};
        };
        steps.afterUndo = [&, balanceBefore] {
            input.icCard->m_fBalance = balanceBefore;
            input.icCard->WriteCard();
        };
    }
    steps.writeMain = [&](CADODatabase& db) { WriteBill(db, input); };

    TwoDatabasePosting posting(main, member);
    const PostingResult posted = posting.Post(steps);
    switch (posted.outcome) {
    case PostingOutcome::Posted: return {RoomCheckoutOutcome::Settled, QString()};
    case PostingOutcome::AlreadyPosted:
    case PostingOutcome::TakenOver: return {RoomCheckoutOutcome::NotOpen, QString()};
    case PostingOutcome::MemberMissing: return {RoomCheckoutOutcome::MemberMissing, QString()};
    case PostingOutcome::InsufficientBalance: return {RoomCheckoutOutcome::InsufficientBalance, QString()};
    case PostingOutcome::UndoShortfall:
    case PostingOutcome::Failed: break;
    }
    RoomCheckoutResult result = FromException(lobbix::FailureOf(posted));
    result.memberSidePending = posted.leftPending;
    return result;
}

} // namespace

const money::AmountField& CashField()
{
    static const money::AmountField field{-money::kLargestTypedAmount, money::kLargestTypedAmount, 2};
    return field;
}

QString SettlementKey(const QString& billNo)
{
    return QStringLiteral("roomcheckout:") + billNo;
}

double KeptDeposit(const RoomCheckoutInput& input)
{
    if (!input.depositKept)
        return 0.0;
    // Only money owed back can stay in the drawer for the guest; what the
    // guest hands over now is taken now.
    const double paidNow = RoomCheckoutTotals::PaidNow(Payments(input));
    return money::IsNegative(paidNow) ? Cents(-paidNow) : 0.0;
}

RoomCheckoutResult SettleBill(CADODatabase& main, CADODatabase* member, const RoomCheckoutInput& given)
{
    RoomCheckoutInput input = given;
    input.remark = platform::CutGbk(input.remark, kRemarkBytes);

    // Checks in the order the cashier is told: the amounts, a bill settled
    // elsewhere meanwhile, lines added meanwhile, the balance, then the member.
    if (!AmountsValid(input))
        return {RoomCheckoutOutcome::InvalidAmount, QString()};
    try {
        if (!BillOpen(main, input.billNo)) {
            // A member settlement of the bill left half-done is finished.
            if (member && member->IsOpen())
                TwoDatabasePosting(main, *member).Recover(SettlementKey(input.billNo));
            return {RoomCheckoutOutcome::NotOpen, QString()};
        }
        CheckLinesUnchanged(main, input);
    } catch (const Refusal& refusal) {
        return {refusal.outcome, QString()};
    } catch (const CAdoError& error) {
        return {RoomCheckoutOutcome::Failed, error.Description()};
    }
    if (MustBalance(input.guestKind) && !money::IsZero(RoomCheckoutTotals::Balance(input.total, Payments(input))))
        return {RoomCheckoutOutcome::Unbalanced, QString()};

    CheckoutMember row;
    bool withMember = false;
    if (!input.memberNo.isEmpty()) {
        withMember = member && member->IsOpen() && checkout::ReadMember(*member, input.memberNo, row);
        // A number without its member pays nothing from stored value and
        // earns nothing; stored value to take needs the member.
        if (!withMember && money::IsPositive(input.memberPay))
            return {RoomCheckoutOutcome::MemberMissing, QString()};
    } else if (money::IsPositive(input.memberPay)) {
        return {RoomCheckoutOutcome::MemberMissing, QString()};
    }
    if (withMember) {
        if (money::CompareCents(input.memberPay, row.remain) > 0)
            return {RoomCheckoutOutcome::InsufficientBalance, QString()};
        if (input.icCard) {
            // The read's own result is not consulted: the comparisons decide.
            input.icCard->ReadCard();
            if (input.icCard->m_nCardCode != input.memberCardCode || input.icCard->m_strCardNo != input.memberNo)
                return {RoomCheckoutOutcome::IllegalCard, QString()};
        }
    }

    try {
        if (withMember)
            return SettleWithMember(main, *member, input, row);
        // A member settlement of this bill left half-done is finished or
        // undone first.
        if (member && member->IsOpen()) {
            TwoDatabasePosting posting(main, *member);
            posting.Recover(SettlementKey(input.billNo));
        }
        main.RunInTransaction([&] { WriteBill(main, input); });
    } catch (const Refusal& refusal) {
        return {refusal.outcome, QString()};
    } catch (const CAdoError& error) {
        return {RoomCheckoutOutcome::Failed, error.Description()};
    }
    return {RoomCheckoutOutcome::Settled, QString()};
}

} // namespace roomcheckout
