#include "MemberPostings.h"

#include <tags/CheckoutMember.h>

#include <common/Codes.h>
#include <common/ColumnSizes.h>
#include <devices/Ic4442Card.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Varnik/TwoDatabasePosting.h>
#include <common/MemberMoneyPosting.h>

#include <platform/AmountParser.h>
#include <platform/Gbk.h>
#include <platform/Money.h>

#include <QUuid>

#include <algorithm>
#include <cmath>
#include <memory>

namespace members {

namespace {



// Ends the work of a transaction with nothing written.
struct Refusal {
    MemberOutcome outcome;
    QString message;
};

using money::InField;
using tablor::Execute;

bool ValidPayment(double amount)
{
    return InField(amount, money::kPaymentField);
}

MemberResult Outcome(MemberOutcome outcome, const QString& message = QString())
{
    MemberResult result;
    result.outcome = outcome;
    result.message = message;
    return result;
}

MemberResult FromException(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Refusal& refusal) {
        return Outcome(refusal.outcome, refusal.message);
    } catch (const CAdoError& error) {
        return Outcome(MemberOutcome::Failed, error.Description());
    } catch (const std::exception& error) {
        return Outcome(MemberOutcome::Failed, QString::fromLocal8Bit(error.what()));
    }
}

// The member's balance, points and uses as the transaction sees them.
void ReadAfter(CADODatabase& member, const QString& memberNo, MemberResult& result)
{
    CADORecordset rs(&member);
    rs.Open(QStringLiteral("select fRemainMoney,fIntegral,nyxcs from tbl_Member_Manage where strMemberNumber=?"),
            {memberNo});
    if (rs.IsEOF())
        throw Refusal{MemberOutcome::MemberMissing, QString()};
    result.remainAfter = money::RoundCents(rs.FieldFloat(0));
    result.pointsAfter = rs.FieldFloat(1);
    result.usesAfter = rs.FieldInt(2);
}

// As ReadAfter, with the credits of `movement` added: the posting gives
// them once it is decided, and the records and the card show the balance,
// points and uses the posting leaves.
void ReadAfterPosting(CADODatabase& member, const MemberMovement& movement, MemberResult& result)
{
    ReadAfter(member, movement.memberNumber, result);
    result.remainAfter = money::RoundCents(result.remainAfter + std::max(0.0, movement.storedValue));
    result.pointsAfter += std::max(0.0, movement.points);
    result.usesAfter += std::max(0, movement.uses);
}

int InsertedKey(CADORecordset& rs, const QString& keyColumn)
{
    return rs.FieldInt(keyColumn);
}

void WriteMovementRecord(CADODatabase& member, const CheckoutMember& row, const QString& kind, double amount,
                         double remainAfter, const MemberDesk& desk, PostingRows& rows)
{
    CADORecordset record(&member);
    record.Open(QStringLiteral("select * from tbl_Member_Consume_Record where nMCR_RecordID=NULL"));
    record.AddNew();
    record.SetField(QStringLiteral("nMemberID"), row.id);
    record.SetField(QStringLiteral("strMemberNumber"), row.number);
    record.SetField(QStringLiteral("strMemberName"), row.name);
    record.SetField(QStringLiteral("strcz"), kind);
    record.SetField(QStringLiteral("fChangeMoney"), money::RoundCents(amount));
    record.SetField(QStringLiteral("fRemainMoney"), remainAfter);
    record.SetField(QStringLiteral("dtConsumeTime"), desk.now);
    record.SetField(QStringLiteral("nUserID"), desk.account);
    record.SetField(QStringLiteral("strdlzh"), desk.operatorName);
    record.SetField(QStringLiteral("strdm"), desk.venueName);
    record.Update();
    rows.Add(QStringLiteral("tbl_Member_Consume_Record"), QStringLiteral("nMCR_RecordID"),
             InsertedKey(record, QStringLiteral("nMCR_RecordID")));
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

void WritePaymentRow(CADODatabase& main, const PaymentRow& payment, const MemberDesk& desk)
{
    CADORecordset rs(&main);
    rs.Open(QStringLiteral("select * from tbl_jz_skjl where nskjlsy=NULL"));
    rs.AddNew();
    rs.SetField(QStringLiteral("nlxbh"), desk.venueKind);
    rs.SetField(QStringLiteral("strczlx"), QString::fromUtf16(payment.kind));
    rs.SetField(QStringLiteral("ffkje"), money::RoundCents(payment.total));
    rs.SetField(QStringLiteral("fxj"), money::RoundCents(payment.cash));
    rs.SetField(QStringLiteral("fdjq"), 0.0);
    rs.SetField(QStringLiteral("fhyk"), money::RoundCents(payment.card));
    rs.SetField(QStringLiteral("fkh"), payment.cardNo);
    rs.SetField(QStringLiteral("fyhk"), money::RoundCents(payment.creditCard));
    rs.SetField(QStringLiteral("strdjh"), QString());
    rs.SetField(QStringLiteral("dtjzsj"), desk.now);
    rs.SetField(QStringLiteral("nzhindex"), desk.account);
    rs.SetField(QStringLiteral("strdlzh"), desk.operatorName);
    rs.SetField(QStringLiteral("strbz"), QString());
    rs.SetField(QStringLiteral("nxtlbIndex"), desk.venueKind);
    rs.Update();
}

// The two-database posting with the outcome mapped; `result` keeps what
// the member rows saw.
MemberResult Post(CADODatabase& main, CADODatabase& member, const TwoDatabasePostingSteps& steps,
                  MemberResult& result)
{
    TwoDatabasePosting posting(main, member);
    const PostingResult posted = posting.Post(steps);
    switch (posted.outcome) {
    case PostingOutcome::Posted:
        result.outcome = MemberOutcome::Done;
        return result;
    case PostingOutcome::AlreadyPosted: {
        // An earlier press of the same event went through: nothing moved now.
        MemberResult done = result;
        done.outcome = MemberOutcome::Done;
        try {
            ReadAfter(member, steps.movement.memberNumber, done);
        } catch (...) {
        }
        return done;
    }
    case PostingOutcome::TakenOver: return Outcome(MemberOutcome::TakenOver);
    case PostingOutcome::MemberMissing: return Outcome(MemberOutcome::MemberMissing);
    case PostingOutcome::InsufficientBalance: return Outcome(MemberOutcome::InsufficientBalance);
    case PostingOutcome::UndoShortfall:
    case PostingOutcome::Failed: break;
    }
    MemberResult failed = FromException(lobbix::FailureOf(posted));
    failed.pending = posted.leftPending;
    return failed;
}

// Rewrites the card with the member's balance and points once the member's
// side holds, and puts it back when the posting is given up.
void RewriteCardOnPosting(TwoDatabasePostingSteps& steps, const MemberIcCard& ic, const CheckoutMember& before,
                          const MemberResult& after)
{
    if (!ic.card)
        return;
    CIc4442Card* card = ic.card;
    steps.afterMemberCommit = [card, &after] {
        card->m_fBalance = static_cast<float>(after.remainAfter);
        card->m_fPoints = static_cast<float>(after.pointsAfter);
        if (!card->WriteCard())
            throw Refusal{MemberOutcome::CardWriteFailed, QString()};
    };
    steps.afterUndo = [card, before] {
        card->m_fBalance = static_cast<float>(before.remain);
        card->m_fPoints = static_cast<float>(before.points);
        card->WriteCard();
    };
}

// Reads the member; the IC card in the reader must be that member's.
MemberOutcome ReadMemberAndCard(CADODatabase& member, const QString& memberNo, const MemberIcCard& ic,
                                CheckoutMember& row)
{
    if (!checkout::ReadMember(member, memberNo, row))
        return MemberOutcome::MemberMissing;
    if (ic.card)
        return CheckIcCard(*ic.card, ic.code, memberNo);
    return MemberOutcome::Done;
}

} // namespace

QString MemberOutcomeText(const MemberResult& result)
{
    switch (result.outcome) {
    case MemberOutcome::Done: return QString();
    case MemberOutcome::MemberMissing: return QStringLiteral("没有该会员的信息");
    case MemberOutcome::InvalidAmount: return QStringLiteral("金额不正确");
    case MemberOutcome::Unbalanced: return QStringLiteral("冲值金额不平衡！");
    case MemberOutcome::NoGradeRatio: return QStringLiteral("该会员级别没有折兑比例，不能冲值");
    case MemberOutcome::InsufficientBalance:
        return result.message.isEmpty() ? QStringLiteral("储值金额不足")
                                        : QStringLiteral("储值金额不足：") + result.message;
    case MemberOutcome::NotEnoughUses: return QStringLiteral("次数不够");
    case MemberOutcome::NotEnoughPoints: return QStringLiteral("积分不足，不能换取。");
    case MemberOutcome::InvalidPoints: return QStringLiteral("请录入正确的换取积分");
    case MemberOutcome::DuplicateNumber: return QStringLiteral("已有该编号名，请重新填写！");
    case MemberOutcome::CardReadFailed: return QStringLiteral("读卡失败");
    case MemberOutcome::IllegalCard: return QStringLiteral("非法卡");
    case MemberOutcome::CardWriteFailed: return QStringLiteral("写卡失败");
    case MemberOutcome::TakenOver: return QStringLiteral("该操作已被另一台工作站撤销，没有记账，请重新操作");
    case MemberOutcome::Failed:
        return result.pending
                   ? result.message + QStringLiteral("\n会员的金额没有撤销，再次确认时将自动处理，不会重复记账。")
                   : result.message;
    }
    return result.message;
}

QString NewPostingKey(const QString& kind)
{
    return kind + QLatin1Char(':') + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

MemberOutcome CheckIcCard(CIc4442Card& card, int code, const QString& memberNo)
{
    if (!card.ReadCard())
        return MemberOutcome::CardReadFailed;
    if (card.m_nCardCode != code || card.m_strCardNo != memberNo)
        return MemberOutcome::IllegalCard;
    return MemberOutcome::Done;
}

bool RechargeRatio(CADODatabase& member, const QString& memberNo, double& ratio)
{
    CheckoutMember row;
    if (!checkout::ReadMember(member, memberNo, row))
        return false;
    CADORecordset grade(&member);
    if (!grade.Open(QStringLiteral("select fzheduibili from tbl_MemberGrade_Manage where nMemberGradeID=?"),
                    {row.gradeId})
        || grade.IsEOF())
        return false;
    ratio = grade.FieldFloat(0);
    return std::isfinite(ratio) && ratio > 0.0 && ratio <= 1000.0;
}

double CreditedAmount(double ratio, double amount)
{
    return money::RoundCents(ratio * amount);
}

MemberResult Recharge(CADODatabase& main, CADODatabase& member, const RechargeInput& input)
{
    if (!ValidPayment(input.amount) || !ValidPayment(input.cash) || !ValidPayment(input.creditCard))
        return Outcome(MemberOutcome::InvalidAmount);
    if (money::ToCents(input.cash) + money::ToCents(input.creditCard) != money::ToCents(input.amount))
        return Outcome(MemberOutcome::Unbalanced);
    CheckoutMember row;
    if (!checkout::ReadMember(member, input.memberNo, row))
        return Outcome(MemberOutcome::MemberMissing);
    double ratio = 0.0;
    if (!RechargeRatio(member, input.memberNo, ratio))
        return Outcome(MemberOutcome::NoGradeRatio);
    if (input.ic.card) {
        const MemberOutcome card = CheckIcCard(*input.ic.card, input.ic.code, input.memberNo);
        if (card != MemberOutcome::Done)
            return Outcome(card);
    }
    const double credited = CreditedAmount(ratio, input.amount);
    // The ratio may multiply the amount paid beyond what a balance holds.
    if (!ValidPayment(credited))
        return Outcome(MemberOutcome::InvalidAmount);

    MemberResult result;
    TwoDatabasePostingSteps steps;
    steps.key = input.key;
    steps.movement.memberNumber = input.memberNo;
    steps.movement.storedValue = credited;
    steps.writeMemberRows = [&](CADODatabase& db, PostingRows& rows) {
        ReadAfterPosting(db, steps.movement, result);
        WriteMovementRecord(db, row, QStringLiteral("冲值"), input.amount, result.remainAfter, input.desk, rows);
    };
    RewriteCardOnPosting(steps, input.ic, row, result);
    steps.writeMain = [&](CADODatabase& db) {
        WritePaymentRow(db, {lobbix::PaymentKind::MemberRecharge, input.amount, input.cash, 0.0, QString(),
                             input.creditCard},
                        input.desk);
    };
    return Post(main, member, steps, result);
}

MemberResult PayFromCard(CADODatabase& main, CADODatabase& member, const CardPaymentInput& input)
{
    if (!ValidPayment(input.amount) || !money::IsPositive(input.amount))
        return Outcome(MemberOutcome::InvalidAmount);
    CheckoutMember row;
    if (!checkout::ReadMember(member, input.memberNo, row))
        return Outcome(MemberOutcome::MemberMissing);
    if (money::CompareCents(input.amount, row.remain) > 0)
        return Outcome(MemberOutcome::InsufficientBalance);
    if (input.ic.card) {
        const MemberOutcome card = CheckIcCard(*input.ic.card, input.ic.code, input.memberNo);
        if (card != MemberOutcome::Done)
            return Outcome(card);
    }
    const double amount = money::RoundCents(input.amount);

    MemberResult result;
    TwoDatabasePostingSteps steps;
    steps.key = input.key;
    // The posting takes it only while the balance covers it.
    steps.movement = {input.memberNo, -amount, amount, -amount};
    steps.writeMemberRows = [&](CADODatabase& db, PostingRows& rows) {
        ReadAfterPosting(db, steps.movement, result);
        checkout::WriteMemberCheckoutRows(
            db, row, amount, result.remainAfter, amount,
            {input.desk.now, input.desk.account, input.desk.operatorName, input.desk.venueName}, rows);
    };
    RewriteCardOnPosting(steps, input.ic, row, result);
    steps.writeMain = [&](CADODatabase& db) {
        WritePaymentRow(db, {lobbix::PaymentKind::MemberConsumption, amount, 0.0, amount, input.memberNo, 0.0},
                        input.desk);
    };
    return Post(main, member, steps, result);
}

MemberResult TopUpCount(CADODatabase& main, CADODatabase& member, const CountTopUpInput& input)
{
    if (input.uses < 0 || input.uses > kLargestUseCount || !ValidPayment(input.cash)
        || !ValidPayment(input.creditCard))
        return Outcome(MemberOutcome::InvalidAmount);
    CheckoutMember row;
    const MemberOutcome found = ReadMemberAndCard(member, input.memberNo, input.ic, row);
    if (found != MemberOutcome::Done)
        return Outcome(found);
    const double paid = money::RoundCents(input.cash + input.creditCard);
    if (!ValidPayment(paid))
        return Outcome(MemberOutcome::InvalidAmount);

    MemberResult result;
    TwoDatabasePostingSteps steps;
    steps.key = input.key;
    steps.movement.memberNumber = input.memberNo;
    steps.movement.uses = input.uses;
    steps.writeMemberRows = [&](CADODatabase& db, PostingRows& rows) {
        Execute(db, QStringLiteral("update tbl_Member_Manage set strccbz=? where strMemberNumber=?"),
                {platform::CutGbk(input.note, columnsize::kCountCardNote), input.memberNo});
        ReadAfterPosting(db, steps.movement, result);
        CADORecordset history(&db);
        history.Open(QStringLiteral("select * from tbl_hy_csczjl where nncsczjl=NULL"));
        history.AddNew();
        history.SetField(QStringLiteral("nczcs"), input.uses);
        history.SetField(QStringLiteral("fczje"), paid);
        history.SetField(QStringLiteral("Dateczsj"), input.desk.now);
        history.SetField(QStringLiteral("strczr"), input.desk.operatorName);
        history.SetField(QStringLiteral("nMemberID"), row.id);
        history.Update();
        rows.Add(QStringLiteral("tbl_hy_csczjl"), QStringLiteral("nncsczjl"),
                 InsertedKey(history, QStringLiteral("nncsczjl")));
    };
    steps.writeMain = [&](CADODatabase& db) {
        WritePaymentRow(db, {lobbix::PaymentKind::MemberRecharge, paid, input.cash, 0.0, QString(), input.creditCard},
                        input.desk);
    };
    return Post(main, member, steps, result);
}

MemberResult UseCount(CADODatabase& member, const CountUseInput& input)
{
    if (input.uses < 1 || input.uses > kLargestUseCount)
        return Outcome(MemberOutcome::InvalidAmount);
    CheckoutMember row;
    const MemberOutcome found = ReadMemberAndCard(member, input.memberNo, input.ic, row);
    if (found != MemberOutcome::Done)
        return Outcome(found);
    MemberResult result;
    try {
        member.RunInTransaction([&] {
            // Taken only while that many uses are left.
            if (Execute(member,
                        QStringLiteral("update tbl_Member_Manage set nyxcs=nyxcs-? where strMemberNumber=? "
                                       "and nyxcs>=?"),
                        {input.uses, input.memberNo, input.uses})
                < 1)
                throw Refusal{MemberOutcome::NotEnoughUses, QString()};
            ReadAfter(member, input.memberNo, result);
            CADORecordset history(&member);
            history.Open(QStringLiteral("select * from tbl_hy_csxfjl where ncsxfjl=NULL"));
            history.AddNew();
            history.SetField(QStringLiteral("DateXfsj"), input.desk.now);
            history.SetField(QStringLiteral("nsycs"), result.usesAfter);
            history.SetField(QStringLiteral("strczr"), input.desk.operatorName);
            history.SetField(QStringLiteral("nMemberID"), row.id);
            history.Update();
        });
    } catch (...) {
        MemberResult failed = FromException(std::current_exception());
        if (failed.outcome == MemberOutcome::NotEnoughUses && !checkout::ReadMember(member, input.memberNo, row))
            failed.outcome = MemberOutcome::MemberMissing;
        return failed;
    }
    result.outcome = MemberOutcome::Done;
    return result;
}

MemberResult TopUpMonth(CADODatabase& main, CADODatabase& member, const MonthTopUpInput& input)
{
    if (!ValidPayment(input.cash) || !ValidPayment(input.creditCard))
        return Outcome(MemberOutcome::InvalidAmount);
    CheckoutMember row;
    const MemberOutcome found = ReadMemberAndCard(member, input.memberNo, input.ic, row);
    if (found != MemberOutcome::Done)
        return Outcome(found);
    const double paid = money::RoundCents(input.cash + input.creditCard);
    if (!ValidPayment(paid))
        return Outcome(MemberOutcome::InvalidAmount);

    MemberResult result;
    MonthCardTopUp window;
    TwoDatabasePostingSteps steps;
    steps.key = input.key;
    steps.movement.memberNumber = input.memberNo;
    steps.movement.moveWindow = [&](QDateTime& from, QDateTime& to) {
        window = ComputeMonthCardTopUp(input.desk.now, input.choice, from, to);
        from = window.from;
        to = window.to;
    };
    steps.writeMemberRows = [&](CADODatabase& db, PostingRows& rows) {
        CADORecordset history(&db);
        history.Open(QStringLiteral("select * from tbl_hy_ykczjl where nykczjl=NULL"));
        history.AddNew();
        history.SetField(QStringLiteral("strykczyf"), window.PaidMonthText());
        history.SetField(QStringLiteral("fczje"), paid);
        history.SetField(QStringLiteral("DateCzsj"), input.desk.now);
        history.SetField(QStringLiteral("strCzr"), input.desk.operatorName);
        history.SetField(QStringLiteral("nMemberID"), row.id);
        history.Update();
        rows.Add(QStringLiteral("tbl_hy_ykczjl"), QStringLiteral("nykczjl"),
                 InsertedKey(history, QStringLiteral("nykczjl")));
    };
    steps.writeMain = [&](CADODatabase& db) {
        WritePaymentRow(db, {lobbix::PaymentKind::MemberRecharge, paid, input.cash, 0.0, QString(), input.creditCard},
                        input.desk);
    };
    MemberResult posted = Post(main, member, steps, result);
    if (posted.outcome == MemberOutcome::Done)
        posted.window = window;
    return posted;
}

MemberResult UseMonth(CADODatabase& member, const MonthUseInput& input)
{
    CheckoutMember row;
    const MemberOutcome found = ReadMemberAndCard(member, input.memberNo, input.ic, row);
    if (found != MemberOutcome::Done)
        return Outcome(found);
    try {
        member.RunInTransaction([&] {
            CADORecordset history(&member);
            history.Open(QStringLiteral("select * from tbl_hy_ykxfjl where nYkxfjl=NULL"));
            history.AddNew();
            history.SetField(QStringLiteral("Datexfsj"), input.desk.now);
            history.SetField(QStringLiteral("strCzr"), input.desk.operatorName);
            history.SetField(QStringLiteral("nMemberID"), row.id);
            history.Update();
        });
    } catch (...) {
        return FromException(std::current_exception());
    }
    return Outcome(MemberOutcome::Done);
}

MemberResult RedeemPoints(CADODatabase& member, const RedemptionInput& input)
{
    const double points = input.points;
    if (!std::isfinite(points) || points < 1.0 || points != std::floor(points) || points > 99999999.0)
        return Outcome(MemberOutcome::InvalidPoints);
    CheckoutMember row;
    if (!checkout::ReadMember(member, input.memberNo, row))
        return Outcome(MemberOutcome::MemberMissing);
    MemberResult result;
    try {
        member.RunInTransaction([&] {
            // Only while the whole points cover it; the fraction stays the member's.
            if (Execute(member,
                        QStringLiteral("update tbl_Member_Manage set fIntegral=fIntegral-? where strMemberNumber=? "
                                       "and fIntegral>=?"),
                        {points, input.memberNo, points})
                < 1)
                throw Refusal{MemberOutcome::NotEnoughPoints, QString()};
            ReadAfter(member, input.memberNo, result);
            CADORecordset record(&member);
            record.Open(QStringLiteral("select * from tbl_MemberGrade_jflq where njflqsy=NULL"));
            record.AddNew();
            record.SetField(QStringLiteral("nMemberID"), row.id);
            record.SetField(QStringLiteral("strMemberNumber"), input.memberNo);
            record.SetField(QStringLiteral("strMemberName"), row.name);
            record.SetField(QStringLiteral("nlqjf"), int(points));
            record.SetField(QStringLiteral("strbz"), platform::CutGbk(input.remark, columnsize::kRedemptionRemark));
            record.SetField(QStringLiteral("dtConsumeTime"), input.desk.now);
            record.SetField(QStringLiteral("strdlzh"), input.desk.operatorName);
            record.SetField(QStringLiteral("nUserID"), input.desk.account);
            record.SetField(QStringLiteral("strdm"), input.desk.venueName);
            record.Update();
        });
    } catch (...) {
        MemberResult failed = FromException(std::current_exception());
        if (failed.outcome == MemberOutcome::NotEnoughPoints && !checkout::ReadMember(member, input.memberNo, row))
            failed.outcome = MemberOutcome::MemberMissing;
        return failed;
    }
    result.outcome = MemberOutcome::Done;
    return result;
}

MemberResult GrantVirtualValue(CADODatabase& member, const VirtualGrantInput& input)
{
    if (!ValidPayment(input.amount))
        return Outcome(MemberOutcome::InvalidAmount);
    const double granted = money::RoundCents(input.amount);
    MemberResult result;
    try {
        member.RunInTransaction([&] {
            result.membersCredited = 0;
            for (int id : input.memberIds) {
                if (id <= 0)
                    continue;
                // Holds the row, so the rest read below is the one replaced.
                if (Execute(member, QStringLiteral("update tbl_Member_Manage set fxncz=fxncz where nMemberID=?"), {id})
                    < 1)
                    continue;
                CADORecordset rs(&member);
                rs.Open(QStringLiteral("select strMemberNumber,strMemberName,fRemainMoney,fxncz "
                                       "from tbl_Member_Manage where nMemberID=?"),
                        {id});
                if (rs.IsEOF())
                    continue;
                const QString number = rs.FieldString(0);
                const QString name = rs.FieldString(1);
                const double remain = rs.FieldFloat(2);
                const double rest = rs.FieldFloat(3);
                const double left = std::isfinite(rest) && rest > 0.0 ? rest : 0.0;
                const double change = money::RoundCents(granted - left);
                if (money::IsNegative(remain + change))
                    throw Refusal{MemberOutcome::InsufficientBalance, number};
                Execute(member,
                        QStringLiteral("update tbl_Member_Manage set fRemainMoney=coalesce(fRemainMoney,0)+?,fxncz=? "
                                       "where nMemberID=?"),
                        {change, granted, id});
                CADORecordset log(&member);
                log.Open(QStringLiteral("select * from tbl_member_xnczjl where nxnczsy=NULL"));
                log.AddNew();
                log.SetField(QStringLiteral("nMemberID"), id);
                log.SetField(QStringLiteral("strMemberName"), name);
                log.SetField(QStringLiteral("fxnczje"), change);
                log.SetField(QStringLiteral("strdlzh"), input.desk.operatorName);
                log.SetField(QStringLiteral("dtczsj"), input.desk.now);
                log.Update();
                ++result.membersCredited;
            }
        });
    } catch (...) {
        return FromException(std::current_exception());
    }
    result.outcome = MemberOutcome::Done;
    return result;
}

} // namespace members
