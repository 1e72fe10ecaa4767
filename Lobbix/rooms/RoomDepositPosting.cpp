/*
 * Takes an advance on an open bill by describing it as posting steps and handing them to
 * PostMemberMoney. PostDeposit rejects unusable input first, then supplies two callbacks: one that
 * looks at the bill's stored value and one, WriteDeposit, that changes the bill and adds the
 * payment record. A callback stops the posting through lobbix::Refuse, and the end of the posting
 * is then translated into a RoomDepositResult. AdvanceOf gives the same sum to the zero test, the
 * bill update, the payment record and the text about a deposit that stands.
 */
#include "RoomDepositPosting.h"

#include <rooms/RoomMemberPayment.h>

#include <common/BillLock.h>
#include <common/AmountChecks.h>
#include <common/Codes.h>
#include <common/PaymentRecord.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Varnik/TwoDatabasePosting.h>

#include <platform/AmountParser.h>
#include <platform/Money.h>

#include <QUuid>

#include <memory>

namespace roomdeposit {

namespace {

using lobbix::BillState;
using lobbix::Value;


// Lock, read, update, record, in that order: the stored value is judged after the lock was
// obtained, and the record is reached only once the bill row has changed. The code after each
// Refuse counts on it not returning.
void WriteDeposit(CADODatabase& db, const RoomDepositInput& input)
{
    if (!lobbix::LockOpenBill(db, input.billNo))
        lobbix::Refuse(RoomDepositOutcome::BillClosed);
    // The bill's stored value stays one member's: its checkout gives back
    // to that member what the bill does not use.
    const lobbix::PaidBefore held = lobbix::ReadPaidBefore(db, input.billNo);
    if (lobbix::StoredValueOfAnotherMember(held, input.memberCard, input.memberNo))
        lobbix::Refuse(RoomDepositOutcome::StoredValueOfAnotherMember, held.member);
    // Stored value already on the bill keeps its member, even one only its
    // deposit's takings rows name.
    const QString billMember = !money::IsZero(held.storedValue) ? held.member : input.memberNo;
    const double advance = AdvanceOf(input);
    const double total = money::RoundCents(input.total);
    // The balance counts what the bill holds now, whatever other deposits
    // were taken since the dialog loaded it.
    CADORecordset rs(&db);
    long changed = 0;
    // Payments are added to the columns, while fjzje and fkh are replaced. In standard SQL the
    // right-hand sides read the row as it was, so the fyj term has to add the advance itself. With
    // ffkje 300, an advance of 200 and an estimate of 450, ffkje becomes 500 and fyj 50.
    rs.Execute(QStringLiteral("update tbl_jz_kdjl set fjzje=?, ffkje=coalesce(ffkje,0)+?, fhyk=coalesce(fhyk,0)+?, "
                              "fkh=?, fxj=coalesce(fxj,0)+?, fyhk=coalesce(fyhk,0)+?, fySq=coalesce(fySq,0)+?, "
                              "fyj=coalesce(ffkje,0)+?-? where strkdh=? and nzdzt=?"),
               {total, advance, money::RoundCents(input.memberCard), billMember, money::RoundCents(input.cash),
                money::RoundCents(input.bankCard), money::RoundCents(input.preAuth), advance, total, input.billNo,
                Value(BillState::Open)},
               &changed);
    // No matching row means the bill is not there or not open any more. Refusing here keeps a
    // payment record from being written for a bill that did not take the money.
    if (changed != 1)
        lobbix::Refuse(RoomDepositOutcome::BillClosed);

    // The values are matched by position and several are plain doubles, so swapping two would
    // still compile. The record carries this advance, not the bill's running sum.
    lobbix::WritePaymentRecord(db, {lobbix::PaymentKind::RoomAdvance, input.venueKind, input.account,
                                    input.operatorName, input.now, advance, input.cash, input.memberCard,
                                    input.memberNo, input.bankCard, {}, {}, {}, input.preAuth, 0.0});
}

// For answers given before any posting starts: press and memberSidePending keep their defaults.
RoomDepositResult Outcome(RoomDepositOutcome outcome, const QString& message = QString())
{
    RoomDepositResult result;
    result.outcome = outcome;
    result.message = message;
    return result;
}

} // namespace

QString NewPostingKey(const QString& billNo)
{
    // Both parts go in with a single arg call, so a percent sign in the bill number is not taken
    // for a placeholder. Each call yields a new key, so calling again for a retry would not match
    // the first attempt.
    return QStringLiteral("roomdeposit:%1:%2").arg(billNo, QUuid::createUuid().toString(QUuid::Id128));
}

PressContent DepositContent(const RoomDepositInput& input)
{
    // Time, operator, account and venue are left out on purpose of comparison: two presses with
    // the same bill, amounts and member give equal content even though `now` has moved on.
    return PressContent()
        .Text("bill", input.billNo)
        .Amount("total", input.total)
        .Amount("cash", input.cash)
        .Amount("card", input.bankCard)
        .Amount("preAuth", input.preAuth)
        .Amount("stored", input.memberCard)
        .Text("member", input.memberNo);
}

PostingThatStands DepositThatStands(const RoomDepositInput& input)
{
    return {QStringLiteral("押金"), QStringLiteral("收取"), AdvanceOf(input), input.billNo};
}

double AdvanceOf(const RoomDepositInput& input)
{
    return money::FromCents(money::ToCents(input.cash) + money::ToCents(input.bankCard) + money::ToCents(input.preAuth)
                            + money::ToCents(input.memberCard));
}

RoomDepositResult PostDeposit(CADODatabase& main, CADODatabase* member, const RoomDepositInput& given)
{
    // The estimate becomes the bill's amount due: within its field as the parts are.
    if (!lobbix::AllInField({given.cash, given.bankCard, given.preAuth, given.memberCard, given.total})
        || given.billNo.isEmpty() || (given.memberNo.isEmpty() && !money::IsZero(given.memberCard)))
        return Outcome(RoomDepositOutcome::InvalidAmount);
    // A changed estimate alone is not saved: with no advance the bill's amount due stays as it
    // was.
    if (money::IsZero(AdvanceOf(given)))
        return Outcome(RoomDepositOutcome::NothingToPost);

    // The callbacks capture this copy by reference, so it has to live until PostMemberMoney has
    // returned.
    RoomDepositInput input = given;
    lobbix::MoneyPostingSteps steps = roommember::AdvanceSteps(input.postingKey, input);
    steps.stands = DepositThatStands(input);
    // This look at the bill takes no lock. WriteDeposit repeats the test after LockOpenBill,
    // because another deposit can reach the bill between the two.
    steps.check = [&](const CheckoutMember*) {
        const lobbix::PaidBefore held = lobbix::ReadPaidBefore(main, input.billNo);
        if (lobbix::StoredValueOfAnotherMember(held, input.memberCard, input.memberNo))
            lobbix::Refuse(RoomDepositOutcome::StoredValueOfAnotherMember, held.member);
    };
    steps.writeMain = [&](CADODatabase& db) { WriteDeposit(db, input); };
    const lobbix::MoneyPostingResult posted = lobbix::PostMemberMoney(main, member, steps);
    // The entries are matched by position, so their order must follow the ends MoneyOutcomes
    // expects. BillClosed and StoredValueOfAnotherMember have no entry here; they are raised
    // through Refuse.
    static const lobbix::MoneyOutcomes<RoomDepositOutcome> outcomes{
        RoomDepositOutcome::Saved,         RoomDepositOutcome::Saved,               RoomDepositOutcome::Failed,
        RoomDepositOutcome::MemberMissing, RoomDepositOutcome::InsufficientBalance, RoomDepositOutcome::IllegalCard,
        RoomDepositOutcome::IllegalCard,   RoomDepositOutcome::CardWriteFailed,     RoomDepositOutcome::Failed};
    RoomDepositResult result = lobbix::ResultOf<RoomDepositResult>(posted, outcomes);
    // Set after ResultOf, which builds the whole result; the text assigned here replaces any
    // message it put there.
    result.message = roommember::FailureText(posted);
    result.press = lobbix::EndOf(posted);
    return result;
}

} // namespace roomdeposit
