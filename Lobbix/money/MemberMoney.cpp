#include "MemberMoney.h"

#include <money/MemberMoneyPosting.h>
#include <devices/Ic4442Card.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>

#include <platform/Money.h>

#include <algorithm>
#include <exception>

namespace lobbix {

namespace {

// The IC card refused the rewrite.
struct CardWriteFailure {};

MoneyPostingResult Ended(MoneyEnd end)
{
    MoneyPostingResult result;
    result.end = end;
    return result;
}

// Adds the lines of the attempts left pending for a shortfall to what the operator is told.
void AddShortfalls(MoneyPostingResult& result, const std::vector<PostingShortfall>& shortfalls)
{
    for (const PostingShortfall& shortfall : shortfalls) {
        const QString line = ShortfallText(shortfall);
        if (result.message.contains(line))
            continue;
        result.message += (result.message.isEmpty() ? QString() : QStringLiteral("\n")) + line;
        result.shortfalls.push_back(shortfall);
    }
}

// The card in the reader must be the member's. The values it held are kept
// so that a posting given up after the rewrite puts them back.
MoneyEnd CheckCard(const MoneyCard& card, const QString& memberNo, float& balance, float& points)
{
    if (!card.card)
        return MoneyEnd::Posted;
    const bool read = card.card->ReadCard();
    if (!read && card.readMustSucceed)
        return MoneyEnd::CardReadFailed;
    // Otherwise the read's own result is not consulted: the comparisons decide.
    if (card.card->m_nCardCode != card.code || card.card->m_strCardNo != memberNo)
        return MoneyEnd::IllegalCard;
    balance = card.card->m_fBalance;
    points = card.card->m_fPoints;
    return MoneyEnd::Posted;
}

// The main side alone, in one transaction.
MoneyPostingResult PostMainOnly(CADODatabase& main, const MoneyPostingSteps& steps)
{
    try {
        main.RunInTransaction([&] { steps.writeMain(main); });
    } catch (...) {
        return FailureResult(std::current_exception());
    }
    return Ended(MoneyEnd::Posted);
}

} // namespace

MoneyPostingResult FailureResult(const std::exception_ptr& failure)
{
    MoneyPostingResult result;
    try {
        std::rethrow_exception(failure);
    } catch (const PostingRefusal& refusal) {
        result.end = MoneyEnd::Refused;
        result.refusal = refusal.code;
        result.message = refusal.message;
    } catch (const CardWriteFailure&) {
        result.end = MoneyEnd::CardWriteFailed;
    } catch (const CAdoError& error) {
        result.message = error.Description();
    } catch (const std::exception& error) {
        result.message = QString::fromLocal8Bit(error.what());
    }
    return result;
}

bool ReadMemberAfter(CADODatabase& db, const QString& memberNo, MemberAfter& after)
{
    CADORecordset rs(&db);
    rs.Open(QStringLiteral("select fRemainMoney,fIntegral,nyxcs from tbl_Member_Manage where strMemberNumber=?"),
            {memberNo});
    if (rs.IsEOF())
        return false;
    after.remain = money::RoundCents(rs.FieldFloat(0));
    after.points = rs.FieldFloat(1);
    after.uses = rs.FieldInt(2);
    return true;
}

MoneyEnd CheckMemberCard(const MoneyCard& card, const QString& memberNo)
{
    float balance = 0.0f;
    float points = 0.0f;
    return CheckCard(card, memberNo, balance, points);
}

MoneyPostingResult PostMemberMoney(CADODatabase& main, CADODatabase* member, const MoneyPostingSteps& steps)
{
    const bool memberOpen = member && member->IsOpen();
    MoneyPostingResult result;
    CheckoutMember row;
    bool withMember = !steps.memberNo.isEmpty();
    try {
        // An attempt of this event left half-done still holds the member's
        // money: resolved before the balance is compared, whatever this
        // attempt is.
        if (memberOpen && !steps.key.isEmpty()) {
            TwoDatabasePosting posting(main, *member);
            posting.Recover(steps.key);
            if (steps.completedKeyAnswers && posting.JournalState(steps.key) == TwoDatabasePosting::Completed)
                return Ended(MoneyEnd::AlreadyPosted);
        }
        if (steps.checkFirst)
            steps.checkFirst();
        if (withMember && (!memberOpen || !checkout::ReadMember(*member, steps.memberNo, row))) {
            if (!steps.memberOptional)
                return Ended(MoneyEnd::MemberMissing);
            withMember = false;
        }
        if (withMember && money::CompareCents(-steps.movement.storedValue, row.remain) > 0)
            return Ended(MoneyEnd::InsufficientBalance);
        if (steps.check)
            steps.check(withMember ? &row : nullptr);
    } catch (...) {
        return FailureResult(std::current_exception());
    }
    if (!withMember)
        return PostMainOnly(main, steps);

    float cardBalance = 0.0f;
    float cardPoints = 0.0f;
    const MoneyEnd card = CheckCard(steps.card, steps.memberNo, cardBalance, cardPoints);
    if (card != MoneyEnd::Posted)
        return Ended(card);

    result.withMember = true;
    result.member = row;
    TwoDatabasePostingSteps posting;
    posting.key = steps.key;
    posting.movement = steps.movement;
    posting.movement.memberNumber = steps.memberNo;
    posting.writeMemberRows = [&](CADODatabase& db, PostingRows& rows) {
        MemberAfter& after = result.after;
        if (!ReadMemberAfter(db, steps.memberNo, after))
            after = {money::RoundCents(row.remain + std::min(0.0, posting.movement.storedValue)), row.points, 0};
        // The credits come on completion; the records and the card show what the posting leaves.
        after.remain = money::RoundCents(after.remain + std::max(0.0, posting.movement.storedValue));
        after.points += std::max(0.0, posting.movement.points);
        after.uses += std::max(0, posting.movement.uses);
        if (steps.writeMemberRows)
            steps.writeMemberRows(db, row, after, rows);
    };
    posting.writeMain = steps.writeMain;
    bool cardWritten = false;
    if (CIc4442Card* ic = steps.card.rewrite ? steps.card.card : nullptr) {
        posting.beforeDecision = [&, ic] {
            ic->m_fBalance = static_cast<float>(result.after.remain);
            if (steps.card.withPoints)
                ic->m_fPoints = static_cast<float>(result.after.points);
            if (!ic->WriteCard())
                throw CardWriteFailure{};
            cardWritten = true;
        };
        posting.afterUndo = [&, ic] {
            if (!cardWritten)
                return;
            ic->m_fBalance = cardBalance;
            ic->m_fPoints = cardPoints;
            ic->WriteCard();
        };
    }

    const PostingResult posted = TwoDatabasePosting(main, *member).Post(posting);
    switch (posted.outcome) {
    case PostingOutcome::Posted: result.end = MoneyEnd::Posted; break;
    case PostingOutcome::AlreadyPosted:
        result.end = MoneyEnd::AlreadyPosted;
        try {
            ReadMemberAfter(*member, steps.memberNo, result.after);
        } catch (const CAdoError&) {
        }
        break;
    case PostingOutcome::TakenOver: result.end = MoneyEnd::TakenOver; break;
    case PostingOutcome::MemberMissing: result.end = MoneyEnd::MemberMissing; break;
    case PostingOutcome::InsufficientBalance: result.end = MoneyEnd::InsufficientBalance; break;
    case PostingOutcome::UndoShortfall:
    case PostingOutcome::Failed: {
        MoneyPostingResult failed = FailureResult(FailureOf(posted));
        failed.memberSidePending = posted.leftPending;
        failed.withMember = true;
        failed.member = row;
        result = failed;
        break;
    }
    }
    AddShortfalls(result, posted.shortfalls);
    return result;
}

MoneyPostingResult ChangeMember(CADODatabase* main, CADODatabase& member, const QString& memberNo,
                                const MoneyCard& card,
                                const std::function<void(CADODatabase& db, const CheckoutMember& before)>& write)
{
    std::vector<PostingShortfall> shortfalls;
    MoneyPostingResult result;
    try {
        // The member's half-done postings first: a credit undecided until
        // now must not be used, and one that stops for a shortfall is told.
        if (main)
            shortfalls = TwoDatabasePosting(*main, member).RecoverMember(memberNo);
        CheckoutMember row;
        if (!checkout::ReadMember(member, memberNo, row)) {
            result = Ended(MoneyEnd::MemberMissing);
        } else {
            MoneyCard mustRead = card;
            mustRead.readMustSucceed = true;
            const MoneyEnd checked = CheckMemberCard(mustRead, memberNo);
            if (checked != MoneyEnd::Posted) {
                result = Ended(checked);
            } else {
                result.withMember = true;
                result.member = row;
                member.RunInTransaction([&] {
                    write(member, row);
                    ReadMemberAfter(member, memberNo, result.after);
                });
                result.end = MoneyEnd::Posted;
            }
        }
    } catch (...) {
        const MoneyPostingResult failed = FailureResult(std::current_exception());
        result.end = failed.end;
        result.refusal = failed.refusal;
        result.message = failed.message;
    }
    AddShortfalls(result, shortfalls);
    return result;
}

} // namespace lobbix
