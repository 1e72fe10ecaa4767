#include "MemberMoney.h"

#include <money/MemberMoneyPosting.h>
#include <common/AppContext.h>
#include <common/ColumnSizes.h>
#include <common/NameLookups.h>
#include <devices/Ic4442Card.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Tablor/BusyWait.h>
#include <Varnik/Global.h>

#include <platform/Gbk.h>
#include <platform/Money.h>

#include <QStringList>

#include <algorithm>
#include <exception>
#include <optional>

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

// Another workstation still runs a posting of the same event: nothing written.
MoneyPostingResult StillRunningElsewhere()
{
    MoneyPostingResult result;
    result.end = MoneyEnd::Failed;
    result.message = PostingRunningText();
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

// Puts a line in front of what the operator is told.
void AddLine(MoneyPostingResult& result, const QString& line)
{
    if (!line.isEmpty())
        result.message = result.message.isEmpty() ? line : line + QStringLiteral("\n") + result.message;
}

// The key was posted by an earlier press: what stands, as `stands` says.
MoneyPostingResult PostedBefore(const PostingThatStands& stands)
{
    MoneyPostingResult result = Ended(MoneyEnd::AlreadyPosted);
    if (!stands.kind.isEmpty())
        result.message = PostingStandsText(stands);
    return result;
}

// One transaction of one database under its key (Varnik's PostKeyed), as
// the shared posting's result: found posted by an earlier press, what
// stands is told.
MoneyPostingResult PostKeyedResult(CADODatabase& db, KeyPlace place, const QString& key,
                                   const PostingThatStands& stands, const MemberMovement& moved,
                                   const std::function<void()>& write)
{
    const KeyedPosting posted = PostKeyed(db, place, key, moved, write);
    switch (posted.end) {
    case KeyedPosting::End::Posted: return Ended(MoneyEnd::Posted);
    case KeyedPosting::End::AlreadyPosted: return PostedBefore(stands);
    case KeyedPosting::End::Failed: break;
    }
    MoneyPostingResult failed = FailureResult(posted.failure);
    if (!posted.text.isEmpty())
        failed.message = posted.text;
    failed.outcomeUnknown = posted.outcomeUnknown;
    return failed;
}

// The main side alone, in one transaction, its key recorded first with its money.
MoneyPostingResult PostMainOnly(CADODatabase& main, const MoneyPostingSteps& steps)
{
    return PostKeyedResult(main, KeyPlace::Main, steps.key, steps.stands, MemberMovement(),
                           [&] { steps.writeMain(main); });
}

} // namespace

PressEnd EndOf(const MoneyPostingResult& result)
{
    PressEnd end;
    end.place = result.place;
    if (result.end == MoneyEnd::Posted)
        end.fate = PressFate::Posted;
    else if (result.end == MoneyEnd::AlreadyPosted)
        end.fate = PressFate::AlreadyPosted;
    else if (result.outcomeUnknown)
        end.fate = PressFate::Unknown;
    return end;
}

bool BillCanNameMember(const QString& memberNo)
{
    return platform::GbkLength(memberNo) <= columnsize::kBillMember;
}

QString BillCannotNameMemberText()
{
    return QStringLiteral("会员编号超过%1个字节，账单上记不下，不能在账单上使用该会员")
        .arg(columnsize::kBillMember);
}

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

void ReadPostingOperator(CADODatabase* main, const PostingOperator& postedBy)
{
    if (postedBy.name && postedBy.name->isEmpty() && main)
        *postedBy.name = OperatorNameOf(*main, postedBy.account, QString());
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

MoneyEnd FollowDatabase(CADODatabase* main, CADODatabase& member, CIc4442Card& card, const QString& memberNo,
                        QString& line)
{
    line.clear();
    const CardRewriteMark mark = ReadCardRewriteMark(member, memberNo);
    MemberAfter held;
    if (!ReadMemberAfter(member, memberNo, held)) {
        if (mark.newest != 0)
            ClearCardRewriteMark(member, memberNo, mark.newest);
        return MoneyEnd::Posted;
    }
    const double cardBalance = card.m_fBalance;
    const double cardPoints = card.m_fPoints;
    // A card a given-up attempt wrote must agree in balance and points; any
    // other card in its balance (not every path writes its points), so a
    // card a posting left behind is found at its next read, marked or not.
    const bool differs = !money::SameCents(cardBalance, held.remain)
                         || (mark.newest != 0 && !money::SameCents(cardPoints, held.points));
    if (differs) {
        card.m_fBalance = static_cast<float>(held.remain);
        card.m_fPoints = static_cast<float>(held.points);
        if (!card.WriteCard()) {
            card.m_fBalance = static_cast<float>(cardBalance);
            card.m_fPoints = static_cast<float>(cardPoints);
            return MoneyEnd::CardWriteFailed;
        }
        line = QStringLiteral("会员%1的IC卡与数据库不符（卡上余额%2、积分%3），已按数据库改写为余额%4、积分%5。")
                   .arg(memberNo, money::Format(cardBalance), money::Format(cardPoints), money::Format(held.remain),
                        money::Format(held.points));
        if (main && main->IsOpen()) {
            try {
                tablor::Execute(*main,
                                QStringLiteral("insert into tbl_system_logm (nzhindex,Datecz,strsj) "
                                               "values (?,GetDate(),?)"),
                                {g_mainGlobal.m_nzhindex, line});
            } catch (const CAdoError&) {
                // The operator is still told; the card is right either way.
            }
        }
    }
    if (mark.newest != 0)
        ClearCardRewriteMark(member, memberNo, mark.newest);
    return MoneyEnd::Posted;
}

QString ReadMemberCard(CADODatabase* main, CADODatabase* member, CIc4442Card& card, const QString& memberNo)
{
    if (!member || !member->IsOpen())
        return QString();
    std::vector<PostingShortfall> shortfalls;
    MoneyEnd followed = MoneyEnd::Posted;
    QString line;
    try {
        if (main && main->IsOpen())
            shortfalls = TwoDatabasePosting(*main, *member).RecoverPending(memberNo);
        followed = FollowDatabase(main, *member, card, memberNo, line);
    } catch (const CAdoError&) {
        // The mark stays; the member's next posting compares the card again.
    }
    QStringList told;
    if (followed == MoneyEnd::CardWriteFailed)
        told << QStringLiteral("写卡失败");
    if (!line.isEmpty())
        told << line;
    const QString pending = ShortfallsText(shortfalls);
    if (!pending.isEmpty())
        told << pending;
    return told.join(QLatin1Char('\n'));
}

MoneyPostingResult PostMemberMoney(CADODatabase& main, CADODatabase* member, const MoneyPostingSteps& steps)
{
    // A database held elsewhere refuses the whole posting once, within one
    // busy bound, however many transactions it runs.
    const tablor::BusyBoundScope bound;
    const bool memberOpen = member && member->IsOpen();
    MoneyPostingResult result;
    CheckoutMember row;
    bool withMember = !steps.memberNo.isEmpty();
    // A bill that kept a cut number would not find its member again when
    // it is settled or its stored value goes back.
    if (!BillCanNameMember(steps.billMember)) {
        result.message = BillCannotNameMemberText();
        return result;
    }
    try {
        // An attempt of this event left half-done still holds the member's
        // money: resolved before the balance is compared, whatever this
        // attempt is. One another workstation runs is waited for.
        if (memberOpen && !steps.key.isEmpty()) {
            TwoDatabasePosting posting(main, *member);
            if (!posting.Recover(steps.key))
                return StillRunningElsewhere();
            if (steps.completedKeyAnswers && posting.JournalState(steps.key) == TwoDatabasePosting::Completed)
                return PostedBefore(steps.stands);
        }
        if (steps.checkFirst)
            steps.checkFirst();
        // A read that fails is no member missing: it fails the posting, told once.
        if (withMember && (!memberOpen || !checkout::FindMember(*member, steps.memberNo, row))) {
            if (!steps.memberOptional)
                return Ended(MoneyEnd::MemberMissing);
            withMember = false;
        }
        if (withMember && money::CompareCents(-steps.movement.storedValue, row.remain) > 0)
            return Ended(MoneyEnd::InsufficientBalance);
        if (steps.check)
            steps.check(withMember ? &row : nullptr);
        // Who posts, once every check has passed and before anything of
        // the posting is written: a name that cannot be read refuses it.
        ReadPostingOperator(&main, steps.postedBy);
    } catch (...) {
        return FailureResult(std::current_exception());
    }
    if (!withMember)
        return PostMainOnly(main, steps);

    // The member's attempts abandoned elsewhere are given up before the
    // card is read, so a card one of them wrote is marked by now.
    std::vector<PostingShortfall> swept;
    if (steps.card.card)
        swept = TwoDatabasePosting(main, *member).RecoverPending(steps.memberNo);
    float cardBalance = 0.0f;
    float cardPoints = 0.0f;
    const MoneyEnd card = CheckCard(steps.card, steps.memberNo, cardBalance, cardPoints);
    if (card != MoneyEnd::Posted) {
        MoneyPostingResult refused = Ended(card);
        AddShortfalls(refused, swept);
        return refused;
    }
    QString cardLine;
    if (steps.card.card) {
        MoneyPostingResult stopped;
        try {
            stopped.end = FollowDatabase(&main, *member, *steps.card.card, steps.memberNo, cardLine);
        } catch (...) {
            stopped = FailureResult(std::current_exception());
        }
        if (stopped.end != MoneyEnd::Posted) {
            AddShortfalls(stopped, swept);
            return stopped;
        }
        // What the card holds now is what a given-up posting puts back.
        cardBalance = steps.card.card->m_fBalance;
        cardPoints = steps.card.card->m_fPoints;
    }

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
    posting.pointsBack = steps.pointsBack;
    posting.pointsTaken = steps.pointsTaken;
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
            if (ic->WriteCard())
                return;
            // Still holding what the posting gave it: the next read rewrites it.
            try {
                MarkCardForRewrite(*member, steps.memberNo, steps.key, result.after.remain,
                                   steps.card.withPoints ? result.after.points : double(cardPoints));
            } catch (...) {
            }
        };
        posting.cardValues = [&](double& remain, double& points) {
            remain = result.after.remain;
            points = steps.card.withPoints ? result.after.points : double(cardPoints);
            return true;
        };
    }

    const PostingResult posted = TwoDatabasePosting(main, *member).Post(posting);
    switch (posted.outcome) {
    case PostingOutcome::Posted: result.end = MoneyEnd::Posted; break;
    case PostingOutcome::AlreadyPosted:
        result.end = MoneyEnd::AlreadyPosted;
        result.message = PostedBefore(steps.stands).message;
        try {
            ReadMemberAfter(*member, steps.memberNo, result.after);
        } catch (const CAdoError&) {
        }
        break;
    case PostingOutcome::TakenOver:
        result.end = MoneyEnd::TakenOver;
        result.message = PostingTakenOverText();
        break;
    case PostingOutcome::Running: {
        const MoneyPostingResult running = StillRunningElsewhere();
        result.end = running.end;
        result.message = running.message;
        break;
    }
    case PostingOutcome::MemberMissing: result.end = MoneyEnd::MemberMissing; break;
    case PostingOutcome::InsufficientBalance: {
        // A member deleted while the posting waited for its row covers nothing either.
        MemberAfter still;
        bool there = true;
        try {
            there = ReadMemberAfter(*member, steps.memberNo, still);
        } catch (const CAdoError&) {
        }
        result.end = there ? MoneyEnd::InsufficientBalance : MoneyEnd::MemberMissing;
        break;
    }
    case PostingOutcome::UndoShortfall:
    case PostingOutcome::Failed: {
        MoneyPostingResult failed = FailureResult(FailureOf(posted));
        failed.memberSidePending = posted.leftPending;
        // The member's side is held for the next settlement: a lost session
        // did not leave nothing kept.
        if (posted.leftPending && failed.message == tablor::ConnectionLostText())
            failed.message = ConnectionLostPendingText();
        // Whether the bill's side was kept is decided later (the member's
        // side held) or could not be read: the next press looks it up first.
        failed.outcomeUnknown =
            posted.leftPending || failed.message == tablor::ConnectionLostOutcomeUnknownText();
        failed.withMember = true;
        failed.member = row;
        result = failed;
        break;
    }
    }
    AddShortfalls(result, swept);
    AddShortfalls(result, posted.shortfalls);
    AddLine(result, cardLine);
    result.place = KeyPlace::Both;
    return result;
}

MoneyPostingResult ChangeMember(CADODatabase* main, CADODatabase& member, const MemberChangeSteps& steps)
{
    std::vector<PostingShortfall> shortfalls;
    MoneyPostingResult result;
    result.place = KeyPlace::Member;
    CheckoutMember row;
    const bool oneMember = !steps.memberNo.isEmpty();
    try {
        if (oneMember) {
            // The member's half-done postings first: a credit undecided until
            // now must not be used, and one that stops for a shortfall is told.
            if (main)
                shortfalls = TwoDatabasePosting(*main, member).RecoverMember(steps.memberNo);
            if (!checkout::FindMember(member, steps.memberNo, row)) {
                result.end = MoneyEnd::MemberMissing;
                AddShortfalls(result, shortfalls);
                return result;
            }
            MoneyCard mustRead = steps.card;
            mustRead.readMustSucceed = true;
            MoneyEnd checked = CheckMemberCard(mustRead, steps.memberNo);
            QString cardLine;
            if (checked == MoneyEnd::Posted && steps.card.card)
                checked = FollowDatabase(main, member, *steps.card.card, steps.memberNo, cardLine);
            AddLine(result, cardLine);
            if (checked != MoneyEnd::Posted) {
                result.end = checked;
                AddShortfalls(result, shortfalls);
                return result;
            }
        }
        ReadPostingOperator(main, steps.postedBy);
    } catch (...) {
        const MoneyPostingResult failed = FailureResult(std::current_exception());
        result.end = failed.end;
        result.refusal = failed.refusal;
        // The card line, when the card was rewritten before the failure, stays in front.
        result.message = result.message.isEmpty() ? failed.message
                         : failed.message.isEmpty() ? result.message
                                                    : result.message + QStringLiteral("\n") + failed.message;
        AddShortfalls(result, shortfalls);
        return result;
    }

    MemberMovement moved = steps.moved;
    moved.memberNumber = steps.memberNo;
    MemberAfter after;
    MoneyPostingResult posted = PostKeyedResult(member, KeyPlace::Member, steps.key, steps.stands, moved, [&] {
        steps.write(member, oneMember ? &row : nullptr);
        if (oneMember)
            ReadMemberAfter(member, steps.memberNo, after);
    });
    posted.place = KeyPlace::Member;
    if (oneMember) {
        posted.withMember = true;
        posted.member = row;
        if (posted.end == MoneyEnd::Posted) {
            posted.after = after;
        } else if (posted.end == MoneyEnd::AlreadyPosted) {
            // Posted by an earlier press: the member as it stands.
            try {
                ReadMemberAfter(member, steps.memberNo, posted.after);
            } catch (const CAdoError&) {
            }
        }
    }
    if (!result.message.isEmpty())
        AddLine(posted, result.message);
    AddShortfalls(posted, shortfalls);
    return posted;
}

} // namespace lobbix
