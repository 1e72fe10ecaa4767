/*
 * Settles member recharges that were left on account, across a main and a member database that
 * cannot commit together. The main transaction comes first and writes a decision row, the takings
 * row and the press's key. The member record is then updated from that decision in a transaction
 * of its own. The decision row is the state both steps share: if the second step is missed,
 * listing or reading the record finds the row and repeats the update. The rest reads names for
 * display and builds the receipt from a finished settlement.
 */
#include "OnAccountRecharge.h"

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Varnik/Global.h>
#include <Varnik/TwoDatabasePosting.h>

#include <platform/AmountParser.h>
#include <platform/DateTime.h>
#include <platform/Money.h>

#include <QUuid>

#include <exception>
#include <memory>

namespace oldtags {

namespace {

// The record id follows this prefix, which keeps these tokens apart from others in tbl_jz_Posting.
// Rows already stored are found by this exact text, so changing it would hide their decisions.
const QString kTokenPrefix = QStringLiteral("onaccount-recharge:");

// Thrown inside the main transaction to leave it without a commit. It is neither a CAdoError nor a
// std::exception, so the handlers for database errors do not mistake it for one.
struct Refusal {
    RechargeSettlementOutcome outcome;
};

// Takes ownership of the recordset the query returns. Callers test the pointer as well as IsEOF
// before they read a field.
std::unique_ptr<CADORecordset> Read(CADODatabase& db, const QString& sql, const QVariantList& params)
{
    return std::unique_ptr<CADORecordset>(db.Query(sql, params));
}

// The first column of the row `sql` finds for `id`; empty when there is
// none. A read that fails throws CAdoError.
QString LookUpOrFail(CADODatabase& db, const QString& sql, int id)
{
    const std::unique_ptr<CADORecordset> rs = Read(db, sql, {id});
    return rs && !rs->IsEOF() ? rs->FieldString(0) : QString();
}

// For texts that are only shown: a failed read gives the same empty text as a missing row. Where
// the difference matters, the settlement and the receipt call LookUpOrFail instead.
QString LookUp(CADODatabase& db, const QString& sql, int id)
{
    try {
        return LookUpOrFail(db, sql, id);
    } catch (const CAdoError&) {
        return QString();
    }
}

// The two member selects run on the member database, the login name select on the main one. Each
// takes the id as its single parameter and returns its text in column 0.
const QString kMemberNameSelect = QStringLiteral("select strMemberName from tbl_Member_Manage where nMemberID=?");
const QString kMemberNumberSelect = QStringLiteral("select strMemberNumber from tbl_Member_Manage where nMemberID=?");
const QString kLoginNameSelect = QStringLiteral("select strLoginName from tbl_System_User where nUserID=?");

// What a committed decision says the record receives.
struct Decision {
    // Tells this try from every other one for the same record, even one with equal account and
    // amounts.
    QString attempt;
    int account = 0;
    qint64 cashCents = 0;
    qint64 creditCents = 0;
    // Kept in dtDecided, not in the key text, so a late completion writes the time of the
    // settlement and not that of the repair.
    QDateTime time;
};

// Attempt x, account 7, cash 50.00 and credit 30.00 give "x;7;5000;3000". ParseDecisionKey relies
// on this order and on the attempt holding no semicolon, which is true of a GUID.
QString DecisionKey(const Decision& decision)
{
    return QStringLiteral("%1;%2;%3;%4")
        .arg(decision.attempt)
        .arg(decision.account)
        .arg(decision.cashCents)
        .arg(decision.creditCents);
}

// Reverses DecisionKey. On false the decision may be partly filled already, so its content counts
// only on true.
bool ParseDecisionKey(const QString& key, Decision& decision)
{
    const QStringList parts = key.split(u';');
    // A key of another shape is refused here, before parts are indexed.
    if (parts.size() != 4)
        return false;
    bool accountOk = false, cashOk = false, creditOk = false;
    decision.attempt = parts[0];
    decision.account = parts[1].toInt(&accountOk);
    decision.cashCents = parts[2].toLongLong(&cashOk);
    decision.creditCents = parts[3].toLongLong(&creditOk);
    return accountOk && cashOk && creditOk;
}

// The committed decision of the record's settlement; false when there is
// none (or one this code did not write).
bool ReadDecision(CADODatabase& main, int recordId, Decision& decision)
{
    const std::unique_ptr<CADORecordset> rs =
        Read(main, QStringLiteral("select strPostingKey, nCommitted, dtDecided from tbl_jz_Posting where strPostingToken=?"),
             {OnAccountSettlementToken(recordId)});
    // A row whose nCommitted is not 1 is treated like no row, so nothing is completed from it.
    if (!rs || rs->IsEOF() || rs->FieldInt(1) != 1)
        return false;
    decision.time = rs->FieldODT(2);
    return ParseDecisionKey(rs->FieldString(0), decision);
}

// Marks the record settled as the decision says, while it is still on
// account, with its key in the member journal (once: the record changes
// once). True when it changed the record.
bool MarkSettled(CADODatabase& member, int recordId, const Decision& decision)
{
    // The update's row count decides everything here. The condition bguazhang=1 lets one caller
    // change the record; a repeat matches no row, leaves changed at 0 and writes no journal key.
    long changed = 0;
    member.RunInTransaction([&] {
        changed = tablor::Execute(member,
                                  QStringLiteral("update tbl_Member_Consume_Record set dtConsumeTime=?,nUserID=?,"
                                                 "fxianjin=?,fxinyongka=?,bguazhang=0 where nMCR_RecordID=? and "
                                                 "bguazhang=1"),
                                  {decision.time, decision.account, money::FromCents(decision.cashCents),
                                   money::FromCents(decision.creditCents), recordId});
        // Same transaction as the update, so the journal has the key exactly when the record was
        // changed. The movement is empty because a settlement changes no member balance.
        if (changed > 0)
            RecordMemberPostingKey(member, OnAccountSettlementToken(recordId), MemberMovement(QString(), 0, 0, 0));
    });
    return changed > 0;
}

// Checks one part by itself; whether both parts make up the amount is tested later, against the
// record.
bool PartValid(double amount)
{
    return money::InField(amount, money::kPaymentField);
}

// The takings row and the decision, in one main transaction with the
// press's key; `reachedCommit` tells whether a failure came at the commit.
void WriteMain(CADODatabase& main, const RechargeSettlementInput& input, const Decision& decision, bool& reachedCommit)
{
    main.RunInTransaction([&] {
        // Cleared on entry, so true means that this run of the body got through all its writes and
        // only the commit was left.
        reachedCommit = false;
        const QString token = OnAccountSettlementToken(input.recordId);
        {
            // The inner block releases the recordset before the inserts run on the same
            // connection. The count finds a settlement that is already visible; one that commits
            // between this read and our insert is stopped by the unique token instead.
            const std::unique_ptr<CADORecordset> rs =
                Read(main, QStringLiteral("select count(*) from tbl_jz_Posting where strPostingToken=?"), {token});
            if (rs && !rs->IsEOF() && rs->FieldInt(0) > 0)
                throw Refusal{RechargeSettlementOutcome::SettledElsewhere};
        }
        tablor::Execute(main,
                        QStringLiteral("insert into tbl_jz_Posting (strPostingToken, strPostingKey, nCommitted, "
                                       "dtDecided) values (?, ?, 1, ?)"),
                        {token, DecisionKey(decision), decision.time});
        // Cash goes to fxj and credit to fxyk, both converted back from the decision's cents, so
        // the takings row and the later member update carry the same amounts.
        tablor::Execute(main,
                        QStringLiteral("insert into tbl_Charge_UserSkjl (nUserID,Timesksj,fjiesuanjine,fxiaofeijine,"
                                       "nEmployeeID,fxj,fdjq,fxyk,strsjdh,fhyk,strhuiyuankakao) "
                                       "values (?,?,0.0,0.0,0,?,0.0,?,'',0.0,'')"),
                        {input.account, input.now, money::FromCents(decision.cashCents),
                         money::FromCents(decision.creditCents)});
        // Recorded in this transaction, so finding the key later proves that the takings and the
        // decision were committed too.
        if (!input.key.isEmpty())
            RecordPostingKey(main, input.key);
        reachedCommit = true;
    });
}

// Completes another settlement's record where it can; left to the next
// list when it cannot now.
void TryCompleteDecided(CADODatabase& main, CADODatabase& member, int recordId)
{
    try {
        CompleteDecidedSettlement(main, member, recordId);
    } catch (const CAdoError&) {
    }
}

// Builds the result for an ending without a settlement. The amount, the operator and the press's
// end keep their defaults.
RechargeSettlementResult Outcome(RechargeSettlementOutcome outcome, const QString& message = QString())
{
    RechargeSettlementResult result;
    result.outcome = outcome;
    result.message = message;
    return result;
}

} // namespace

// Built from the record and the two parts as entered; account and time are left out, so they do
// not make it a different content.
PressContent RechargeSettlementContent(const RechargeSettlementInput& input)
{
    return PressContent().Count("record", input.recordId).Amount("cash", input.cash).Amount("credit", input.credit);
}

// Record 42 gives "onaccount-recharge:42". The same token serves the decision row and the member
// journal.
QString OnAccountSettlementToken(int recordId)
{
    return kTokenPrefix + QString::number(recordId);
}

QString MemberNameOf(CADODatabase& member, int memberId)
{
    return LookUp(member, kMemberNameSelect, memberId);
}

QString MemberNumberOf(CADODatabase& member, int memberId)
{
    return LookUp(member, kMemberNumberSelect, memberId);
}

QString LoginNameOf(CADODatabase& main, int userId)
{
    return LookUp(main, kLoginNameSelect, userId);
}

// Can be called any number of times. False means either that there is no usable decision or that
// the record was no longer on account when the update ran.
bool CompleteDecidedSettlement(CADODatabase& main, CADODatabase& member, int recordId)
{
    Decision decision;
    if (!ReadDecision(main, recordId, decision))
        return false;
    return MarkSettled(member, recordId, decision);
}

// Listing also writes: each open record is checked for a decision, which costs a read in the main
// database per row.
std::vector<OnAccountRechargeRow> OpenOnAccountRecharges(CADODatabase& main, CADODatabase& member)
{
    std::vector<OnAccountRechargeRow> rows;
    const std::unique_ptr<CADORecordset> rs =
        Read(member, QStringLiteral("SELECT * FROM tbl_Member_Consume_Record where bguazhang=1 order by nMCR_RecordID desc"),
             {});
    for (; rs && !rs->IsEOF(); rs->MoveNext()) {
        OnAccountRechargeRow row;
        row.recordId = rs->FieldInt(QStringLiteral("nMCR_RecordID"));
        // Settled already, but the program stopped before the record was marked.
        if (CompleteDecidedSettlement(main, member, row.recordId))
            continue;
        row.time = rs->FieldODT(QStringLiteral("dtConsumeTime"));
        // A member whose row is gone, or whose name cannot be read, leaves the name empty and the
        // recharge stays in the list.
        row.memberName = MemberNameOf(member, rs->FieldInt(QStringLiteral("nMemberID")));
        row.amount = money::RoundCents(rs->FieldFloat(QStringLiteral("fChangeMoney")));
        rows.push_back(row);
    }
    return rows;
}

// The completion runs before the select, so a record settled halfway is read with onAccount
// already false. A missing row returns the default record with found false.
OnAccountRecord ReadOnAccountRecharge(CADODatabase& main, CADODatabase& member, int recordId)
{
    CompleteDecidedSettlement(main, member, recordId);
    OnAccountRecord record;
    const std::unique_ptr<CADORecordset> rs =
        Read(member, QStringLiteral("select * from tbl_Member_Consume_Record where nMCR_RecordID=?"), {recordId});
    if (!rs || rs->IsEOF())
        return record;
    record.found = true;
    record.onAccount = rs->FieldInt(QStringLiteral("bguazhang")) == 1;
    record.memberId = rs->FieldInt(QStringLiteral("nMemberID"));
    record.memberName = MemberNameOf(member, record.memberId);
    record.amount = money::RoundCents(rs->FieldFloat(QStringLiteral("fChangeMoney")));
    return record;
}

// Runs in a fixed order: check the parts, read the record and the operator, commit to main, then
// mark the member record. Up to the main commit a failure ends as a refusal or Failed; after it
// the outcome stays Done.
RechargeSettlementResult SettleOnAccountRecharge(CADODatabase& main, CADODatabase& member,
                                                 const RechargeSettlementInput& input)
{
    if (!PartValid(input.cash) || !PartValid(input.credit))
        return Outcome(RechargeSettlementOutcome::InvalidAmount);
    Decision decision;
    // New on each call, so a second try with the same input can still be told from the first.
    decision.attempt = QUuid::createUuid().toString(QUuid::WithoutBraces);
    decision.account = input.account;
    // Whole cents make the later sum exact: 50.00 and 30.00 become 5000 and 3000, which must equal
    // 8000 for an amount of 80.00.
    decision.cashCents = money::ToCents(input.cash);
    decision.creditCents = money::ToCents(input.credit);
    decision.time = input.now;

    RechargeSettlementResult result;
    try {
        const OnAccountRecord record = ReadOnAccountRecharge(main, member, input.recordId);
        if (!record.found)
            return Outcome(RechargeSettlementOutcome::Vanished);
        if (!record.onAccount)
            return Outcome(RechargeSettlementOutcome::SettledElsewhere);
        // The parts must make the amount to the cent; float sums are not compared.
        if (decision.cashCents + decision.creditCents != money::ToCents(record.amount))
            return Outcome(RechargeSettlementOutcome::Unbalanced);
        // Taken now because the receipt needs the amount the record had when it was checked.
        result.amount = record.amount;
        // Who settles, before anything of it is written: the desk's own
        // account, as every posting reads it, and the name the receipt
        // gives it; neither may be gone.
        CGlobal::ReadOperatorName(main, input.account);
        result.operatorName = LookUpOrFail(main, kLoginNameSelect, input.account);
        if (result.operatorName.trimmed().isEmpty())
            return Outcome(RechargeSettlementOutcome::Failed, CGlobal::OperatorGoneText());

        bool reachedCommit = false;
        try {
            WriteMain(main, input, decision, reachedCommit);
        } catch (const Refusal& refusal) {
            // The record may still be open if the winner stopped before marking it, so the
            // winner's decision is applied before reporting.
            TryCompleteDecided(main, member, input.recordId);
            return Outcome(refusal.outcome);
        } catch (const CAdoError& error) {
            // Another workstation's decision may have refused ours on the key,
            // or our commit happened although it was reported as failed: the
            // press's key, read again, says which.
            Decision found;
            bool decided = false;
            bool readable = true;
            try {
                // The press's key stands for our own commit, so our decision is taken as the one
                // found. Without a recorded key, the decision row shows whose attempt was stored.
                if (!input.key.isEmpty() && PostingKeyRecorded(main, input.key)) {
                    decided = true;
                    found = decision;
                } else {
                    decided = ReadDecision(main, input.recordId, found);
                }
            } catch (const CAdoError&) {
                readable = false;
            }
            // The commit's answer lost and not readable again: not known.
            if (!readable && reachedCommit && tablor::IsConnectionLost(error)) {
                // Reported apart from a plain failure, because the takings may have been committed
                // and the press must not count as one that posted nothing.
                RechargeSettlementResult unknown =
                    Outcome(RechargeSettlementOutcome::Failed, tablor::ConnectionLostOutcomeUnknownText());
                unknown.press.fate = PressFate::Unknown;
                return unknown;
            }
            // Nothing was decided, so the original database error goes on to the outer handler and
            // becomes Failed with its text.
            if (!decided)
                throw;
            // Equal attempts mean our commit took place despite the error, and control goes on to
            // Done. A different attempt belongs to another settlement.
            if (found.attempt != decision.attempt) {
                TryCompleteDecided(main, member, input.recordId);
                return Outcome(RechargeSettlementOutcome::SettledElsewhere);
            }
        }
    } catch (const CAdoError& error) {
        return Outcome(RechargeSettlementOutcome::Failed, error.Description());
    } catch (const std::exception& error) {
        return Outcome(RechargeSettlementOutcome::Failed, QString::fromLocal8Bit(error.what()));
    }

    // The settlement has happened; marking the record is left to the next
    // list or settlement when it fails now.
    result.outcome = RechargeSettlementOutcome::Done;
    result.press.fate = PressFate::Posted;
    // An error here must not turn the outcome into a failure, since the takings are committed; it
    // only sets recordPending.
    try {
        MarkSettled(member, input.recordId, decision);
    } catch (const CAdoError&) {
        result.recordPending = true;
    }
    return result;
}

// InvalidAmount and Unbalanced share one text, as both ask for the parts to be filled in again.
QString RechargeSettlementText(const RechargeSettlementResult& result)
{
    switch (result.outcome) {
    case RechargeSettlementOutcome::Done:
    case RechargeSettlementOutcome::Vanished: return QString();
    case RechargeSettlementOutcome::InvalidAmount:
    case RechargeSettlementOutcome::Unbalanced: return QStringLiteral("请填写冲值明细");
    case RechargeSettlementOutcome::SettledElsewhere: return QStringLiteral("该账单已经结帐");
    case RechargeSettlementOutcome::Failed: return result.message;
    }
    return result.message;
}

// The member is read afresh, while the parts come from the input and amount and operator from the
// result, so a record not yet marked prints the same figures.
OnAccountRechargeReceipt ReadOnAccountReceipt(CADODatabase& member, const RechargeSettlementInput& input,
                                              const RechargeSettlementResult& settled)
{
    OnAccountRechargeReceipt receipt;
    // A read that fails is no row gone: it fails the receipt, never prints
    // it without its member.
    const std::unique_ptr<CADORecordset> rs = Read(
        member, QStringLiteral("select * from tbl_Member_Consume_Record where nMCR_RecordID=?"), {input.recordId});
    if (rs && !rs->IsEOF()) {
        receipt.recordFound = true;
        const int memberId = rs->FieldInt(QStringLiteral("nMemberID"));
        receipt.memberNumber = LookUpOrFail(member, kMemberNumberSelect, memberId);
        receipt.memberName = LookUpOrFail(member, kMemberNameSelect, memberId);
    }
    receipt.cash = money::RoundCents(input.cash);
    receipt.credit = money::RoundCents(input.credit);
    receipt.amount = money::RoundCents(settled.amount);
    receipt.operatorName = settled.operatorName;
    receipt.printTime = input.now;
    return receipt;
}

// Without the record both member lines are left out instead of being printed empty; the other
// lines stay.
QStringList OnAccountRechargeReceiptLines(const OnAccountRechargeReceipt& receipt)
{
    QStringList lines{QStringLiteral("会员卡冲值挂账结账条")};
    if (receipt.recordFound)
        lines << QStringLiteral("会员号:") + receipt.memberNumber << QStringLiteral("姓名:") + receipt.memberName;
    lines << QStringLiteral("现金冲值:") + money::Format(receipt.cash)
          << QStringLiteral("信用卡冲值:") + money::Format(receipt.credit)
          << QStringLiteral("冲值金额:") + money::Format(receipt.amount) << QString(39, QLatin1Char('-'))
          << QStringLiteral("请当面核对金额") << QStringLiteral("客人签署 GUEST'S SIGNATURE：")
          << QString(33, QLatin1Char('-')) << QStringLiteral("操作员：") + receipt.operatorName
          << QStringLiteral("打印时间:") + platform::FormatDateTime(receipt.printTime);
    return lines;
}

} // namespace oldtags
