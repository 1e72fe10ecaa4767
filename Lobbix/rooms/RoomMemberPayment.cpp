#include "RoomMemberPayment.h"

#include <devices/Ic4442Card.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Varnik/TwoDatabasePosting.h>
#include <common/MemberMoneyPosting.h>

#include <platform/Money.h>

namespace roommember {

namespace {

struct CardWriteFailure {};


void WriteMemberRows(CADODatabase& member, const RoomMemberPayment& payment, const CheckoutMember& row,
                     PostingRows& rows, double& remainAfter)
{
    {
        CADORecordset rs(&member);
        rs.Open(QStringLiteral("select fRemainMoney from tbl_Member_Manage where strMemberNumber=?"),
                {payment.memberNo});
        remainAfter = rs.IsEOF() ? money::RoundCents(row.remain - payment.amount) : money::RoundCents(rs.FieldFloat(0));
    }
    CADORecordset record(&member);
    record.Open(QStringLiteral("select * from tbl_Member_Consume_Record where nMCR_RecordID=NULL"));
    record.AddNew();
    record.SetField(QStringLiteral("nMemberID"), row.id);
    record.SetField(QStringLiteral("strMemberNumber"), payment.memberNo);
    record.SetField(QStringLiteral("strMemberName"), row.name);
    record.SetField(QStringLiteral("strcz"), QStringLiteral("消费"));
    record.SetField(QStringLiteral("fChangeMoney"), money::RoundCents(payment.amount));
    record.SetField(QStringLiteral("fRemainMoney"), remainAfter);
    record.SetField(QStringLiteral("dtConsumeTime"), payment.now);
    record.SetField(QStringLiteral("nUserID"), payment.account);
    record.SetField(QStringLiteral("strdlzh"), payment.operatorName);
    record.SetField(QStringLiteral("strdm"), payment.venueName);
    record.Update();
    rows.Add(QStringLiteral("tbl_Member_Consume_Record"), QStringLiteral("nMCR_RecordID"),
             record.FieldInt(QStringLiteral("nMCR_RecordID")));

    // The amount itself is recorded in the movement only: an advance is no
    // consumption yet.
    CADORecordset consumption(&member);
    consumption.Open(QStringLiteral("select * from tbl_member_xfb where nxfjlsy=NULL"));
    consumption.AddNew();
    consumption.SetField(QStringLiteral("nMemberID"), row.id);
    consumption.SetField(QStringLiteral("strMemberNumber"), payment.memberNo);
    consumption.SetField(QStringLiteral("strMemberName"), row.name);
    consumption.SetField(QStringLiteral("strdm"), payment.venueName);
    consumption.SetField(QStringLiteral("strxsry"), QString());
    consumption.SetField(QStringLiteral("Datexf"), payment.now);
    consumption.Update();
    rows.Add(QStringLiteral("tbl_member_xfb"), QStringLiteral("nxfjlsy"), consumption.FieldInt(QStringLiteral("nxfjlsy")));
}

MemberPaymentResult FromFailure(const std::exception_ptr& failure)
{
    MemberPaymentResult result;
    try {
        std::rethrow_exception(failure);
    } catch (const RoomPostingRefusal& refusal) {
        result.outcome = MemberPaymentOutcome::Refused;
        result.refusal = refusal.code;
    } catch (const CardWriteFailure&) {
        result.outcome = MemberPaymentOutcome::CardWriteFailed;
    } catch (const CAdoError& error) {
        result.message = error.Description();
    } catch (const std::exception& error) {
        result.message = QString::fromLocal8Bit(error.what());
    }
    return result;
}

} // namespace

bool RecoverEarlierAttempts(CADODatabase& main, CADODatabase& member, const QString& key)
{
    TwoDatabasePosting posting(main, member);
    if (key.isEmpty())
        return false;
    posting.Recover(key);
    return posting.JournalState(key) == TwoDatabasePosting::Completed;
}

MemberPaymentOutcome CheckPayment(CADODatabase* member, const RoomMemberPayment& payment, CheckoutMember& row)
{
    if (!member || !member->IsOpen() || payment.memberNo.isEmpty()
        || !checkout::ReadMember(*member, payment.memberNo, row))
        return MemberPaymentOutcome::MemberMissing;
    if (money::CompareCents(payment.amount, row.remain) > 0)
        return MemberPaymentOutcome::InsufficientBalance;
    if (payment.icCard) {
        // The read's own result is not consulted: a card that could not be
        // read carries neither the code nor the number.
        payment.icCard->ReadCard();
        if (payment.icCard->m_nCardCode != payment.memberCardCode || payment.icCard->m_strCardNo != payment.memberNo)
            return MemberPaymentOutcome::IllegalCard;
    }
    return MemberPaymentOutcome::Posted;
}

MemberPaymentResult Post(CADODatabase& main, CADODatabase* member, const QString& key,
                         const RoomMemberPayment& payment, const std::function<void(CADODatabase&)>& writeMain)
{
    MemberPaymentResult result;
    // A balance taken by an attempt left half-done is given back (or the
    // attempt completed) before the balance is judged.
    if (member && member->IsOpen()) {
        try {
            if (RecoverEarlierAttempts(main, *member, key)) {
                result.outcome = MemberPaymentOutcome::AlreadyPosted;
                return result;
            }
        } catch (const CAdoError& error) {
            result.message = error.Description();
            return result;
        }
    }
    CheckoutMember row;
    result.outcome = CheckPayment(member, payment, row);
    if (result.outcome != MemberPaymentOutcome::Posted)
        return result;

    const double amount = money::RoundCents(payment.amount);
    double remainAfter = money::RoundCents(row.remain - amount);
    TwoDatabasePostingSteps steps;
    steps.key = key;
    steps.movement = {payment.memberNo, -amount, 0.0, 0.0};
    steps.writeMemberRows = [&](CADODatabase& db, PostingRows& rows) {
        WriteMemberRows(db, payment, row, rows, remainAfter);
    };
    if (payment.icCard) {
        // The card carries the balance too: rewritten once the member's
        // side holds, put back when the posting is given up.
        const float balanceBefore = payment.icCard->m_fBalance;
        steps.afterMemberCommit = [&] {
            payment.icCard->m_fBalance = static_cast<float>(remainAfter);
            if (!payment.icCard->WriteCard())
                throw CardWriteFailure{};
        };
        steps.afterUndo = [&payment, balanceBefore] {
            payment.icCard->m_fBalance = balanceBefore;
            payment.icCard->WriteCard();
        };
    }
    steps.writeMain = writeMain;

    TwoDatabasePosting posting(main, *member);
    const PostingResult posted = posting.Post(steps);
    switch (posted.outcome) {
    case PostingOutcome::Posted: result.outcome = MemberPaymentOutcome::Posted; return result;
    case PostingOutcome::AlreadyPosted: result.outcome = MemberPaymentOutcome::AlreadyPosted; return result;
    case PostingOutcome::MemberMissing: result.outcome = MemberPaymentOutcome::MemberMissing; return result;
    case PostingOutcome::InsufficientBalance: result.outcome = MemberPaymentOutcome::InsufficientBalance; return result;
    case PostingOutcome::TakenOver:
        result.outcome = MemberPaymentOutcome::Failed;
        result.message = QStringLiteral("另一台电脑正在处理同一笔款项，请稍后查看账单");
        return result;
    case PostingOutcome::UndoShortfall:
    case PostingOutcome::Failed: break;
    }
    result = FromFailure(lobbix::FailureOf(posted));
    result.memberSidePending = posted.leftPending;
    return result;
}

} // namespace roommember
