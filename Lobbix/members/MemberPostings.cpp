/*
 * Carries out the member desk's postings: recharges, payments from the card, count and month
 * cards, points redemption and virtual value. A posting checks its input, fills a steps object
 * with the key, operator and callbacks, and hands it to lobbix::PostMemberMoney, where a payment
 * row is written to the main database, or to lobbix::ChangeMember, where this code writes member
 * rows alone. The callbacks do the SQL and end a posting early through lobbix::Refuse. They hold
 * references to locals of the posting function, so they must run before it returns. FromPosting
 * turns the end into a MemberResult, which MemberOutcomeText words for the screen. The content and
 * stands functions describe the same inputs as comparable fields and as readable text.
 */
#include "MemberPostings.h"

#include <money/CheckoutMember.h>

#include <common/Codes.h>
#include <common/PaymentRecord.h>
#include <common/ColumnSizes.h>
#include <devices/Ic4442Card.h>

#include <money/MemberMoney.h>
#include <money/MemberMoneyPosting.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>

#include <platform/AmountParser.h>
#include <platform/Gbk.h>
#include <platform/Money.h>

#include <QUuid>

#include <algorithm>
#include <cmath>
#include <memory>

namespace members {

namespace {

using money::InField;
using tablor::Execute;

// Checks the range of the payment field and nothing more. A caller that needs an amount above zero
// has to test that as well, as PayFromCard does.
bool ValidPayment(double amount)
{
    return InField(amount, money::kPaymentField);
}

// For refusals decided before a posting starts: pending, balances and the other fields keep their
// defaults.
MemberResult Outcome(MemberOutcome outcome, const QString& message = QString())
{
    MemberResult result;
    result.outcome = outcome;
    result.message = message;
    return result;
}

// How the shared posting's ends read for the member screens.
const lobbix::MoneyOutcomes<MemberOutcome> kOutcomes{
    MemberOutcome::Done,          MemberOutcome::Done,                MemberOutcome::TakenOver,
    MemberOutcome::MemberMissing, MemberOutcome::InsufficientBalance, MemberOutcome::CardReadFailed,
    MemberOutcome::IllegalCard,   MemberOutcome::CardWriteFailed,     MemberOutcome::Failed};

// The screens' result of a posting: the member as it left them when done.
MemberResult FromPosting(const lobbix::MoneyPostingResult& posted)
{
    // The shared table kOutcomes does the translation, so an end reads the same whichever posting
    // produced it.
    MemberResult result = Outcome(lobbix::OutcomeOf(posted, kOutcomes), posted.message);
    // Copied for refusals too, because MemberOutcomeText adds its hint on the strength of this
    // flag.
    result.pending = posted.memberSidePending;
    result.press = lobbix::EndOf(posted);
    // Without Done the balances stay at their defaults and must not be shown as the member's.
    if (result.outcome == MemberOutcome::Done) {
        result.remainAfter = posted.after.remain;
        result.pointsAfter = posted.after.points;
        result.usesAfter = posted.after.uses;
    }
    return result;
}

// The desk's operator, read by the posting when the desk names none.
lobbix::PostingOperator PostedBy(MemberDesk& desk)
{
    // Hands out a pointer into the desk, so the desk must outlive the posting. This is why the
    // posting functions copy their const input into a local first and use that copy's desk from
    // then on.
    return {&desk.operatorName, desk.account};
}

// Called inside the row-writing callbacks and not ahead of the posting, so the rows carry the
// operator name as it stands in the desk at that moment.
checkout::MemberRowsSource SourceOf(const MemberDesk& desk)
{
    return {desk.now, desk.account, desk.operatorName, desk.venueName};
}

// rewrite is true for the postings that change the stored value, Recharge and PayFromCard, and
// false for count and month cards, whose numbers are kept in the member table.
lobbix::MoneyCard CardOf(const MemberIcCard& ic, bool rewrite)
{
    return {ic.card, ic.code, true, true, rewrite};
}

// One payment record of the main database.
struct PaymentRow {
    const char16_t* kind = nullptr; // PaymentKind
    double total = 0.0;             // ffkje
    double cash = 0.0;              // fxj
    double card = 0.0;              // fhyk
    QString cardNo;                 // fkh
    double creditCard = 0.0;        // fyhk
};

// The last three fields of the shared record have no counterpart in PaymentRow and go in as zero
// and empty text.
void WritePaymentRow(CADODatabase& main, const PaymentRow& payment, const MemberDesk& desk)
{
    lobbix::WritePaymentRecord(main, {payment.kind, desk.venueKind, desk.account, desk.operatorName, desk.now,
                                      payment.total, payment.cash, payment.card, payment.cardNo, payment.creditCard,
                                      0.0, QString(), QString()});
}

// The text of the outcome itself.
QString OwnOutcomeText(const MemberResult& result);

} // namespace

// Puts the hint about an unreversed amount after the outcome's own text. It tells the operator
// that confirming again settles the matter without booking twice, so it must not appear on a
// posting that is done.
QString MemberOutcomeText(const MemberResult& result)
{
    const QString text = OwnOutcomeText(result);
    // A refusal after the member's side was written whose give-up failed holds it too.
    if (!result.pending || result.outcome == MemberOutcome::Done)
        return text;
    return text + QStringLiteral("\n会员的金额没有撤销，再次确认时将自动处理，不会重复记账。");
}

namespace {

QString OwnOutcomeText(const MemberResult& result)
{
    // There is no default branch, which lets the compiler warn when a new outcome has no text. The
    // return after the switch covers a value outside the enumeration.
    switch (result.outcome) {
    case MemberOutcome::Done: return result.message;
    case MemberOutcome::MemberMissing: return QStringLiteral("没有该会员的信息");
    case MemberOutcome::InvalidAmount: return QStringLiteral("金额不正确");
    case MemberOutcome::Unbalanced: return QStringLiteral("冲值金额不平衡！");
    case MemberOutcome::NoGradeRatio: return QStringLiteral("该会员级别没有折兑比例，不能冲值");
    // GrantVirtualValue works on many members and passes the number of the one whose balance falls
    // short; that number is appended here.
    case MemberOutcome::InsufficientBalance:
        return result.message.isEmpty() ? QStringLiteral("储值金额不足")
                                        : QStringLiteral("储值金额不足：") + result.message;
    case MemberOutcome::NotEnoughUses: return QStringLiteral("次数不够");
    case MemberOutcome::NotEnoughPoints: return QStringLiteral("积分不足，不能换取。");
    case MemberOutcome::InvalidPoints: return QStringLiteral("请录入正确的换取积分");
    case MemberOutcome::DuplicateNumber: return QStringLiteral("已有该编号名，请重新填写！");
    // The limit counts bytes, not characters: a Chinese character takes two bytes in GBK.
    case MemberOutcome::NumberTooLong:
        return QStringLiteral("会员编号不能超过%1个字节，请重新填写！").arg(columnsize::kBillMember);
    case MemberOutcome::CardReadFailed: return QStringLiteral("读卡失败");
    case MemberOutcome::IllegalCard: return QStringLiteral("非法卡");
    case MemberOutcome::CardWriteFailed: return QStringLiteral("写卡失败");
    case MemberOutcome::TakenOver: return lobbix::PostingTakenOverText();
    case MemberOutcome::Failed: return result.message;
    }
    return result.message;
}

} // namespace

// Joins the kind and a random UUID with a colon. Two calls give two different keys, so repeating a
// press under its earlier key means keeping that key and not calling this again.
QString NewPostingKey(const QString& kind)
{
    return kind + QLatin1Char(':') + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Checks the card without a posting. The end is put into an otherwise empty posting result so that
// kOutcomes translates it, and a bad card reads the same here as in the postings below.
MemberOutcome CheckIcCard(CIc4442Card& card, int code, const QString& memberNo)
{
    lobbix::MoneyPostingResult checked;
    checked.end = lobbix::CheckMemberCard({&card, code, true, true, false}, memberNo);
    return lobbix::OutcomeOf(checked, kOutcomes);
}

namespace {

// The recharge ratio of grade `gradeId`; false when the grade has no row or
// the ratio is no number above 0. A read that fails throws CAdoError: it is
// no grade without a ratio.
bool GradeRechargeRatio(CADODatabase& member, int gradeId, double& ratio)
{
    // The unique_ptr frees the recordset on every way out, including a throw from the field read.
    const std::unique_ptr<CADORecordset> grade(
        member.Query(QStringLiteral("select fzheduibili from tbl_MemberGrade_Manage where nMemberGradeID=?"),
                     {gradeId}));
    if (!grade || grade->IsEOF())
        return false;
    ratio = grade->FieldFloat(0);
    // A ratio above 1000 counts as none too. The number has already been stored in ratio when this
    // returns false, so a caller must look at the return value before using it.
    return std::isfinite(ratio) && ratio > 0.0 && ratio <= 1000.0;
}

} // namespace

// Tells a missing member apart from a grade without a usable ratio. Recharge does not depend on an
// earlier call: it reads the ratio again during the posting, as the grade may have changed in
// between.
MemberOutcome RechargeRatio(CADODatabase& member, const QString& memberNo, double& ratio)
{
    CheckoutMember row;
    if (!checkout::FindMember(member, memberNo, row))
        return MemberOutcome::MemberMissing;
    return GradeRechargeRatio(member, row.gradeId, ratio) ? MemberOutcome::Done : MemberOutcome::NoGradeRatio;
}

// Rounds the product to whole cents: a ratio of 1.2 on 33.33 gives 39.996, credited as 40.00.
double CreditedAmount(double ratio, double amount)
{
    return money::RoundCents(ratio * amount);
}

MemberResult Recharge(CADODatabase& main, CADODatabase& member, const RechargeInput& given)
{
    // A local copy, because PostedBy needs a desk that can be written to.
    RechargeInput input = given;
    if (!ValidPayment(input.amount) || !ValidPayment(input.cash) || !ValidPayment(input.creditCard))
        return Outcome(MemberOutcome::InvalidAmount);
    // Compared in whole cents, since sums of doubles such as 0.1 + 0.2 do not equal 0.3 exactly.
    // Paying 100.00 as 60.00 in cash and 40.00 by credit card balances.
    if (money::ToCents(input.cash) + money::ToCents(input.creditCard) != money::ToCents(input.amount))
        return Outcome(MemberOutcome::Unbalanced);

    // Credits the amount paid times the grade's ratio.
    lobbix::MoneyPostingSteps steps;
    steps.key = input.key;
    steps.memberNo = input.memberNo;
    steps.postedBy = PostedBy(input.desk);
    steps.card = CardOf(input.ic, true);
    // Sets the movement on the same steps object the posting works from, so the check has to run
    // before the movement is applied. The lines after a Refuse rely on it not returning.
    steps.check = [&](const CheckoutMember* row) {
        // The grade of the member as the posting read it: a member deleted
        // since is told gone by the posting, not as a grade without a ratio.
        double ratio = 0.0;
        if (!GradeRechargeRatio(member, row->gradeId, ratio))
            lobbix::Refuse(MemberOutcome::NoGradeRatio);
        // With a ratio of 1.2, a payment of 500.00 credits 600.00.
        steps.movement.storedValue = CreditedAmount(ratio, input.amount);
        // The ratio may multiply the amount paid beyond what a balance holds.
        if (!ValidPayment(steps.movement.storedValue))
            lobbix::Refuse(MemberOutcome::InvalidAmount);
    };
    // The history row takes the amount paid while after.remain already holds the credited value:
    // 500.00 paid at 1.2 is logged as 500.00 beside a balance that rose by 600.00.
    steps.writeMemberRows = [&](CADODatabase& db, const CheckoutMember& row, const lobbix::MemberAfter& after,
                                PostingRows& rows) {
        checkout::WriteMemberMovement(db, row, QStringLiteral("冲值"), input.amount, after.remain, SourceOf(input.desk),
                                      rows);
    };
    // The main database books the money received, split into cash and credit card, and not the
    // credited value. The card amount is 0, as nothing is taken from a member's balance.
    steps.writeMain = [&](CADODatabase& db) {
        WritePaymentRow(db, {lobbix::PaymentKind::MemberRecharge, input.amount, input.cash, 0.0, QString(),
                             input.creditCard},
                        input.desk);
    };
    steps.stands = RechargeThatStands(input);
    return FromPosting(lobbix::PostMemberMoney(main, &member, steps));
}

MemberResult PayFromCard(CADODatabase& main, CADODatabase& member, const CardPaymentInput& given)
{
    CardPaymentInput input = given;
    // Zero is refused here, unlike for the cash and credit card parts of a top-up, either of which
    // may be nothing.
    if (!ValidPayment(input.amount) || !money::IsPositive(input.amount))
        return Outcome(MemberOutcome::InvalidAmount);
    // Rounded once, so that the movement, the member rows and the payment row carry the same
    // number of cents.
    const double amount = money::RoundCents(input.amount);

    // From the stored and the virtual value, taken only while the balance
    // covers it; the amount is earned as points.
    lobbix::MoneyPostingSteps steps;
    steps.key = input.key;
    steps.memberNo = input.memberNo;
    steps.postedBy = PostedBy(input.desk);
    // A payment of 50.00 gives -50, 50 and -50. The middle number is the points, the one that goes
    // up.
    steps.movement = {QString(), -amount, amount, -amount};
    steps.card = CardOf(input.ic, true);
    steps.writeMemberRows = [&](CADODatabase& db, const CheckoutMember& row, const lobbix::MemberAfter& after,
                                PostingRows& rows) {
        checkout::WriteMemberCheckoutRows(db, row, amount, after.remain, amount, SourceOf(input.desk), rows);
    };
    steps.writeMain = [&](CADODatabase& db) {
        // The whole sum is booked as paid by member card, under the member's number, with no cash
        // or credit card part.
        WritePaymentRow(db, {lobbix::PaymentKind::MemberConsumption, amount, 0.0, amount, input.memberNo, 0.0},
                        input.desk);
    };
    steps.stands = CardPaymentThatStands(input);
    return FromPosting(lobbix::PostMemberMoney(main, &member, steps));
}

MemberResult TopUpCount(CADODatabase& main, CADODatabase& member, const CountTopUpInput& given)
{
    CountTopUpInput input = given;
    // A count of 0 passes, so a payment or a new note can be posted without adding uses. Negative
    // counts are refused; uses are taken through UseCount.
    if (input.uses < 0 || input.uses > kLargestUseCount || !ValidPayment(input.cash)
        || !ValidPayment(input.creditCard))
        return Outcome(MemberOutcome::InvalidAmount);
    const double paid = money::RoundCents(input.cash + input.creditCard);
    // Two parts that each fit the payment field can add up to more than it holds, so the sum is
    // tested again.
    if (!ValidPayment(paid))
        return Outcome(MemberOutcome::InvalidAmount);

    lobbix::MoneyPostingSteps steps;
    steps.key = input.key;
    steps.memberNo = input.memberNo;
    steps.postedBy = PostedBy(input.desk);
    steps.movement.uses = input.uses;
    steps.card = CardOf(input.ic, false);
    steps.writeMemberRows = [&](CADODatabase& db, const CheckoutMember& row, const lobbix::MemberAfter&,
                                PostingRows& rows) {
        // Replaces the member's note at each top-up, so an empty note clears the earlier one. The
        // text is cut to the column's width as counted in GBK.
        Execute(db, QStringLiteral("update tbl_Member_Manage set strccbz=? where strMemberNumber=?"),
                {platform::CutGbk(input.note, columnsize::kCountCardNote), input.memberNo});
        CADORecordset history(&db);
        // In standard SQL a comparison with NULL is true for no row, so this opens an empty
        // recordset that knows the table's columns and serves just to append. The other history
        // tables here are opened the same way.
        history.Open(QStringLiteral("select * from tbl_hy_csczjl where nncsczjl=NULL"));
        history.AddNew();
        history.SetField(QStringLiteral("nczcs"), input.uses);
        history.SetField(QStringLiteral("fczje"), paid);
        history.SetField(QStringLiteral("Dateczsj"), input.desk.now);
        history.SetField(QStringLiteral("strczr"), input.desk.operatorName);
        history.SetField(QStringLiteral("nMemberID"), row.id);
        history.Update();
        // The new row's number can be read once Update has stored the row. It is handed to the
        // posting with the table and key column, so the row can be found again as part of this
        // posting.
        rows.Add(QStringLiteral("tbl_hy_csczjl"), QStringLiteral("nncsczjl"),
                 history.FieldInt(QStringLiteral("nncsczjl")));
    };
    steps.writeMain = [&](CADODatabase& db) {
        // Count and month top-ups go under the same payment kind as a recharge, so the kind alone
        // does not tell them apart in the main database.
        WritePaymentRow(db, {lobbix::PaymentKind::MemberRecharge, paid, input.cash, 0.0, QString(), input.creditCard},
                        input.desk);
    };
    steps.stands = CountTopUpThatStands(input);
    return FromPosting(lobbix::PostMemberMoney(main, &member, steps));
}

namespace {

// Shared by both UseCount overloads; main is null when the caller gave no main database.
MemberResult TakeUses(CADODatabase* main, CADODatabase& member, const CountUseInput& given)
{
    CountUseInput input = given;
    // At least one use must be taken. Zero would log a use that never happened, and a negative
    // number would add uses through the subtraction below.
    if (input.uses < 1 || input.uses > kLargestUseCount)
        return Outcome(MemberOutcome::InvalidAmount);
    lobbix::MemberChangeSteps steps;
    steps.key = input.key;
    steps.memberNo = input.memberNo;
    steps.card = CardOf(input.ic, false);
    steps.postedBy = PostedBy(input.desk);
    // States the change for the posting, -3 when three uses are taken, while the update in write
    // does the subtraction. The two must agree.
    steps.moved.uses = -input.uses;
    steps.stands = CountUseThatStands(input);
    steps.write = [&](CADODatabase& db, const CheckoutMember* before) {
            // Test and subtraction are one statement, so two desks taking uses at the same time
            // cannot both pass on an old count. With 2 uses left and 3 asked for, no row matches
            // and the posting is refused.
            const CheckoutMember& row = *before;
            // Taken only while that many uses are left.
            if (Execute(db,
                        QStringLiteral("update tbl_Member_Manage set nyxcs=nyxcs-? where strMemberNumber=? "
                                       "and nyxcs>=?"),
                        {input.uses, input.memberNo, input.uses})
                < 1)
                lobbix::Refuse(MemberOutcome::NotEnoughUses);
            // Read after the update, because the history row stores the uses left: taking 3 from
            // 10 logs 7.
            lobbix::MemberAfter after;
            lobbix::ReadMemberAfter(db, input.memberNo, after);
            CADORecordset history(&db);
            history.Open(QStringLiteral("select * from tbl_hy_csxfjl where ncsxfjl=NULL"));
            history.AddNew();
            history.SetField(QStringLiteral("DateXfsj"), input.desk.now);
            history.SetField(QStringLiteral("nsycs"), after.uses);
            history.SetField(QStringLiteral("strczr"), input.desk.operatorName);
            history.SetField(QStringLiteral("nMemberID"), row.id);
            history.Update();
        };
    MemberResult result = FromPosting(lobbix::ChangeMember(main, member, steps));
    // The update also matches no row when the member is gone, and that arrives here as too few
    // uses. A second look at the member tells the two cases apart.
    CheckoutMember row;
    if (result.outcome == MemberOutcome::NotEnoughUses && !checkout::ReadMember(member, input.memberNo, row))
        result.outcome = MemberOutcome::MemberMissing;
    return result;
}

// Logs a visit on a month card. Nothing is subtracted, so moved stays at its default and the
// history row is what write leaves behind.
MemberResult TakeMonthUse(CADODatabase* main, CADODatabase& member, const MonthUseInput& given)
{
    MonthUseInput input = given;
    lobbix::MemberChangeSteps steps;
    steps.key = input.key;
    steps.memberNo = input.memberNo;
    steps.card = CardOf(input.ic, false);
    steps.postedBy = PostedBy(input.desk);
    steps.stands = MonthUseThatStands(input);
    steps.write = [&](CADODatabase& db, const CheckoutMember* row) {
        CADORecordset history(&db);
        history.Open(QStringLiteral("select * from tbl_hy_ykxfjl where nYkxfjl=NULL"));
        history.AddNew();
        history.SetField(QStringLiteral("Datexfsj"), input.desk.now);
        history.SetField(QStringLiteral("strCzr"), input.desk.operatorName);
        history.SetField(QStringLiteral("nMemberID"), row->id);
        history.Update();
    };
    return FromPosting(lobbix::ChangeMember(main, member, steps));
}

MemberResult Redeem(CADODatabase* main, CADODatabase& member, const RedemptionInput& given)
{
    RedemptionInput input = given;
    const double points = input.points;
    // Whole points from 1 to 99999999: 0.5 and 12.5 are both refused. The upper limit also keeps
    // the conversion to int below within range.
    if (!std::isfinite(points) || points < 1.0 || points != std::floor(points) || points > 99999999.0)
        return Outcome(MemberOutcome::InvalidPoints);
    // No card is set, so a redemption goes by the member number alone.
    lobbix::MemberChangeSteps steps;
    steps.key = input.key;
    steps.memberNo = input.memberNo;
    steps.postedBy = PostedBy(input.desk);
    steps.moved.points = -points;
    steps.stands = RedemptionThatStands(input);
    steps.write = [&](CADODatabase& db, const CheckoutMember* before) {
            // Of 100.75 points, 100 can be redeemed and 0.75 stays, while 101 matches no row and
            // is refused. Having the test inside the update keeps two redemptions at once from
            // spending the same points.
            const CheckoutMember& row = *before;
            // Only while the whole points cover it; the fraction stays the member's.
            if (Execute(db,
                        QStringLiteral("update tbl_Member_Manage set fIntegral=fIntegral-? where strMemberNumber=? "
                                       "and fIntegral>=?"),
                        {points, input.memberNo, points})
                < 1)
                lobbix::Refuse(MemberOutcome::NotEnoughPoints);
            CADORecordset record(&db);
            record.Open(QStringLiteral("select * from tbl_MemberGrade_jflq where njflqsy=NULL"));
            record.AddNew();
            record.SetField(QStringLiteral("nMemberID"), row.id);
            record.SetField(QStringLiteral("strMemberNumber"), input.memberNo);
            // The name is taken from the member as read before the change, so the record keeps it
            // even if the member is renamed later.
            record.SetField(QStringLiteral("strMemberName"), row.name);
            record.SetField(QStringLiteral("nlqjf"), int(points));
            record.SetField(QStringLiteral("strbz"), platform::CutGbk(input.remark, columnsize::kRedemptionRemark));
            record.SetField(QStringLiteral("dtConsumeTime"), input.desk.now);
            record.SetField(QStringLiteral("strdlzh"), input.desk.operatorName);
            record.SetField(QStringLiteral("nUserID"), input.desk.account);
            record.SetField(QStringLiteral("strdm"), input.desk.venueName);
            record.Update();
        };
    MemberResult result = FromPosting(lobbix::ChangeMember(main, member, steps));
    CheckoutMember row;
    // As in TakeUses, a missing member also leaves the update without a row and is told apart
    // here.
    if (result.outcome == MemberOutcome::NotEnoughPoints && !checkout::ReadMember(member, input.memberNo, row))
        result.outcome = MemberOutcome::MemberMissing;
    return result;
}

} // namespace

MemberResult UseCount(CADODatabase& main, CADODatabase& member, const CountUseInput& input)
{
    return TakeUses(&main, member, input);
}

// For callers without a main database: the posting gets a null pointer in its place.
MemberResult UseCount(CADODatabase& member, const CountUseInput& input)
{
    return TakeUses(nullptr, member, input);
}

MemberResult TopUpMonth(CADODatabase& main, CADODatabase& member, const MonthTopUpInput& given)
{
    MonthTopUpInput input = given;
    if (!ValidPayment(input.cash) || !ValidPayment(input.creditCard))
        return Outcome(MemberOutcome::InvalidAmount);
    // The sum is rounded first and then tested, as two valid parts may together exceed the payment
    // field.
    const double paid = money::RoundCents(input.cash + input.creditCard);
    if (!ValidPayment(paid))
        return Outcome(MemberOutcome::InvalidAmount);

    // The window moves from the one standing at the posting, once the
    // posting is decided.
    MonthCardTopUp window;
    lobbix::MoneyPostingSteps steps;
    steps.key = input.key;
    steps.memberNo = input.memberNo;
    steps.postedBy = PostedBy(input.desk);
    steps.card = CardOf(input.ic, false);
    // Gets the window standing at the posting and replaces both ends in place. The result is kept
    // in the local window too, so this has to run before writeMemberRows, which reads the paid
    // month from it.
    steps.movement.moveWindow = [&](QDateTime& from, QDateTime& to) {
        window = ComputeMonthCardTopUp(input.desk.now, input.choice, from, to);
        from = window.from;
        to = window.to;
    };
    steps.writeMemberRows = [&](CADODatabase& db, const CheckoutMember& row, const lobbix::MemberAfter&,
                                PostingRows& rows) {
        CADORecordset history(&db);
        history.Open(QStringLiteral("select * from tbl_hy_ykczjl where nykczjl=NULL"));
        history.AddNew();
        // Logs the month this top-up paid for, from the window worked out in moveWindow, so the
        // history agrees with the dates on the member.
        history.SetField(QStringLiteral("strykczyf"), window.PaidMonthText());
        history.SetField(QStringLiteral("fczje"), paid);
        history.SetField(QStringLiteral("DateCzsj"), input.desk.now);
        history.SetField(QStringLiteral("strCzr"), input.desk.operatorName);
        history.SetField(QStringLiteral("nMemberID"), row.id);
        history.Update();
        rows.Add(QStringLiteral("tbl_hy_ykczjl"), QStringLiteral("nykczjl"),
                 history.FieldInt(QStringLiteral("nykczjl")));
    };
    steps.writeMain = [&](CADODatabase& db) {
        WritePaymentRow(db, {lobbix::PaymentKind::MemberRecharge, paid, input.cash, 0.0, QString(), input.creditCard},
                        input.desk);
    };
    steps.stands = MonthTopUpThatStands(input);
    MemberResult posted = FromPosting(lobbix::PostMemberMoney(main, &member, steps));
    // The window is handed on just for a posting that is done. After any other end it may be empty
    // or hold dates that do not stand.
    if (posted.outcome == MemberOutcome::Done)
        posted.window = window;
    return posted;
}

MemberResult UseMonth(CADODatabase& main, CADODatabase& member, const MonthUseInput& input)
{
    return TakeMonthUse(&main, member, input);
}

MemberResult RedeemPoints(CADODatabase& main, CADODatabase& member, const RedemptionInput& input)
{
    return Redeem(&main, member, input);
}

// Sets the virtual value of the chosen members to the granted amount instead of adding to it. What
// is left of an earlier grant is replaced, and the balance, which includes the virtual part, moves
// by the difference.
MemberResult GrantVirtualValue(CADODatabase& main, CADODatabase& member, const VirtualGrantInput& given)
{
    if (!ValidPayment(given.amount))
        return Outcome(MemberOutcome::InvalidAmount);
    VirtualGrantInput input = given;
    const double granted = money::RoundCents(input.amount);
    int credited = 0;
    // memberNo and card are left unset, because the posting covers a list of members and write
    // finds them by id.
    lobbix::MemberChangeSteps steps;
    steps.key = input.key;
    steps.postedBy = PostedBy(input.desk);
    steps.stands = VirtualGrantThatStands(input);
    steps.write = [&](CADODatabase& db, const CheckoutMember*) {
        // Starts from zero inside the callback, so that running it again would not count members
        // twice.
        credited = 0;
        for (int id : input.memberIds) {
            // Ids that are not positive, and ids without a row, are passed over without failing
            // the grant; they do not count as credited.
            if (id <= 0)
                continue;
            // Holds the row, so the rest read below is the one replaced.
            if (Execute(db, QStringLiteral("update tbl_Member_Manage set fxncz=fxncz where nMemberID=?"), {id}) < 1)
                continue;
            CADORecordset rs(&db);
            rs.Open(QStringLiteral("select strMemberNumber,strMemberName,fRemainMoney,fxncz "
                                   "from tbl_Member_Manage where nMemberID=?"),
                    {id});
            if (rs.IsEOF())
                continue;
            const QString number = rs.FieldString(0);
            const QString name = rs.FieldString(1);
            const double remain = rs.FieldFloat(2);
            const double rest = rs.FieldFloat(3);
            // A rest that is negative or not a finite number counts as nothing left, so it cannot
            // distort the change.
            const double left = std::isfinite(rest) && rest > 0.0 ? rest : 0.0;
            // Granting 50.00 to a member with 20.00 left and a balance of 120.00 gives a change of
            // 30.00 and a balance of 150.00. An id listed twice finds 50.00 left the second time
            // and changes nothing, though it is logged and counted again.
            const double change = money::RoundCents(granted - left);
            // A smaller grant lowers the balance: granting 20.00 over a rest of 40.00 is a change
            // of -20.00, which a balance of 10.00 cannot bear. The refusal ends the whole grant,
            // not just this member's part, and names the member.
            if (money::IsNegative(remain + change))
                lobbix::Refuse(MemberOutcome::InsufficientBalance, number);
            // coalesce is needed because NULL plus a number is NULL in SQL, which would lose the
            // grant for a member whose balance was never set.
            Execute(db,
                    QStringLiteral("update tbl_Member_Manage set fRemainMoney=coalesce(fRemainMoney,0)+?,fxncz=? "
                                   "where nMemberID=?"),
                    {change, granted, id});
            CADORecordset log(&db);
            log.Open(QStringLiteral("select * from tbl_member_xnczjl where nxnczsy=NULL"));
            log.AddNew();
            log.SetField(QStringLiteral("nMemberID"), id);
            log.SetField(QStringLiteral("strMemberName"), name);
            // Logs the change and not the granted amount, so the entry can be zero or negative.
            log.SetField(QStringLiteral("fxnczje"), change);
            log.SetField(QStringLiteral("strdlzh"), input.desk.operatorName);
            log.SetField(QStringLiteral("dtczsj"), input.desk.now);
            log.Update();
            ++credited;
        }
    };
    MemberResult result = FromPosting(lobbix::ChangeMember(&main, member, steps));
    if (result.outcome == MemberOutcome::Done)
        result.membersCredited = credited;
    return result;
}

// Leaves out the key, the desk and the card, so the same recharge entered twice gives the same
// content. The press name comes first and keeps it apart from a top-up of another sort with equal
// sums.
PressContent RechargeContent(const RechargeInput& input)
{
    return PressContent()
        .Text("press", QStringLiteral("recharge"))
        .Text("member", input.memberNo)
        .Amount("amount", input.amount)
        .Amount("cash", input.cash)
        .Amount("creditCard", input.creditCard);
}

// Shows the money collected, not the value credited: 500.00 paid at a ratio of 1.2 appears as
// 500.00.
PostingThatStands RechargeThatStands(const RechargeInput& input)
{
    PostingThatStands stands{QStringLiteral("会员冲值"), QStringLiteral("收取"), money::RoundCents(input.amount),
                             QString()};
    stands.whose = QStringLiteral("会员") + input.memberNo;
    return stands;
}

PressContent CardPaymentContent(const CardPaymentInput& input)
{
    return PressContent()
        .Text("press", QStringLiteral("memberpay"))
        .Text("member", input.memberNo)
        .Amount("amount", input.amount);
}

// The sum is rounded as in PayFromCard, so the text shows the amount that was taken from the card.
PostingThatStands CardPaymentThatStands(const CardPaymentInput& input)
{
    PostingThatStands stands{QStringLiteral("会员卡消费"), QStringLiteral("扣除"), money::RoundCents(input.amount),
                             QString()};
    stands.whose = QStringLiteral("会员") + input.memberNo;
    return stands;
}

// The note belongs to the content because the posting stores it: the same top-up with another note
// is a different press. It is taken in full here, before the cut to the column width.
PressContent CountTopUpContent(const CountTopUpInput& input)
{
    return PressContent()
        .Text("press", QStringLiteral("counttopup"))
        .Text("member", input.memberNo)
        .Count("uses", input.uses)
        .Amount("cash", input.cash)
        .Amount("creditCard", input.creditCard)
        .Text("note", input.note);
}

PostingThatStands CountTopUpThatStands(const CountTopUpInput& input)
{
    const double paid = money::RoundCents(input.cash + input.creditCard);
    PostingThatStands stands{QStringLiteral("次卡充值"), QStringLiteral("收取"), paid, QString()};
    // Names both the uses and the money: 10 uses for 60.00 in cash and 40.00 by credit card read
    // as 10 uses and 100 yuan.
    stands.what = QStringLiteral("次卡充值%1次、%2元").arg(input.uses).arg(money::Format(paid));
    stands.whose = QStringLiteral("会员") + input.memberNo;
    return stands;
}

PressContent CountUseContent(const CountUseInput& input)
{
    return PressContent()
        .Text("press", QStringLiteral("countuse"))
        .Text("member", input.memberNo)
        .Count("uses", input.uses);
}

// No money changes hands, so the sum is 0 and the text in what says whose uses were taken and how
// many.
PostingThatStands CountUseThatStands(const CountUseInput& input)
{
    PostingThatStands stands{QStringLiteral("次卡消费"), QStringLiteral("记账"), 0.0, QString()};
    stands.what = QStringLiteral("会员%1的次卡消费%2次").arg(input.memberNo).arg(input.uses);
    return stands;
}

// The month choice goes in as its enumeration number, so reordering that enumeration would change
// the content of an otherwise equal press.
PressContent MonthTopUpContent(const MonthTopUpInput& input)
{
    return PressContent()
        .Text("press", QStringLiteral("monthtopup"))
        .Text("member", input.memberNo)
        .Count("month", int(input.choice))
        .Amount("cash", input.cash)
        .Amount("creditCard", input.creditCard);
}

PostingThatStands MonthTopUpThatStands(const MonthTopUpInput& input)
{
    // Adds and rounds the two parts as TopUpMonth does, so the sum shown matches the payment
    // booked.
    PostingThatStands stands{QStringLiteral("月卡充值"), QStringLiteral("收取"),
                             money::RoundCents(input.cash + input.creditCard), QString()};
    stands.whose = QStringLiteral("会员") + input.memberNo;
    return stands;
}

PressContent MonthUseContent(const MonthUseInput& input)
{
    return PressContent().Text("press", QStringLiteral("monthuse")).Text("member", input.memberNo);
}

// A visit has neither a sum nor a count, so the member number is what identifies it in the text.
PostingThatStands MonthUseThatStands(const MonthUseInput& input)
{
    PostingThatStands stands{QStringLiteral("月卡消费"), QStringLiteral("记账"), 0.0, QString()};
    stands.what = QStringLiteral("会员%1的月卡消费").arg(input.memberNo);
    return stands;
}

// The remark counts as part of the press, since it is written to the redemption record.
PressContent RedemptionContent(const RedemptionInput& input)
{
    return PressContent()
        .Text("press", QStringLiteral("redeem"))
        .Text("member", input.memberNo)
        .Amount("points", input.points)
        .Text("remark", input.remark);
}

PostingThatStands RedemptionThatStands(const RedemptionInput& input)
{
    PostingThatStands stands{QStringLiteral("积分兑换"), QStringLiteral("兑换"), 0.0, QString()};
    // The fixed format with no decimals writes 1500000 in full, where the default format would
    // give 1.5e+06. Both values go in through one arg call, so a percent sign in the member number
    // is not taken for a placeholder.
    stands.what = QStringLiteral("会员%1的积分%2分").arg(input.memberNo, QString::number(input.points, 'f', 0));
    return stands;
}

PressContent VirtualGrantContent(const VirtualGrantInput& input)
{
    PressContent content;
    content.Text("press", QStringLiteral("virtual")).Amount("amount", input.amount);
    // Sorts a copy, so choosing members 7, 3, 5 gives the same content as 3, 5, 7 and the caller's
    // list keeps its order. An id listed twice stays twice.
    std::vector<int> ids = input.memberIds;
    std::sort(ids.begin(), ids.end());
    for (int id : ids)
        content.Count("member", id);
    return content;
}

PostingThatStands VirtualGrantThatStands(const VirtualGrantInput& input)
{
    PostingThatStands stands{QStringLiteral("虚拟储值"), QStringLiteral("发放"), 0.0, QString()};
    // Counts the ids chosen, including those GrantVirtualValue passes over, so it can be higher
    // than membersCredited.
    stands.what = QStringLiteral("虚拟储值%1元（%2位会员）")
                      .arg(money::Format(money::RoundCents(input.amount)))
                      .arg(input.memberIds.size());
    return stands;
}

} // namespace members
