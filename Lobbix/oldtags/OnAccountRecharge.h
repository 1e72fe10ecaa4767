#pragma once
// Member recharges of the earlier model that were put on account
// (tbl_Member_Consume_Record.bguazhang = 1), without widgets: the list of
// the open ones, the record the settlement dialog shows, the settlement
// that takes them in cash and by credit card, and the lines of its
// receipt. The records live in the member database; the cashier's takings
// (tbl_Charge_UserSkjl) in the main database.
//
// A settlement moves no member money and must work for a member that no
// longer exists, so it does not go through the two-database posting (which
// needs a member row and moves its balance). It is made crash-safe this way:
//
// * Decision. The main transaction inserts the takings row together with a
//   decision row in tbl_jz_Posting whose token names the record
//   ("onaccount-recharge:<id>", unique). Its commit is the moment the
//   settlement happens. The decision keeps what the record must receive:
//   the time in dtDecided, and "<attempt>;<account>;<cash cents>;<credit
//   cents>" in strPostingKey, the attempt being a new GUID of this try.
// * One winner. Of two workstations settling one record, only one decision
//   can be inserted; the other's transaction finds it (or fails on the key)
//   and writes nothing: SettledElsewhere. A commit reported as failed that
//   happened all the same is recognised by its attempt.
// * Completion. After the main commit the record is marked settled
//   (bguazhang = 0 with time, account, cash and credit) by an update that
//   only acts while bguazhang is still 1. When that does not happen (a
//   failure, or the program stopped between the two commits), the next
//   list or settlement of the record completes it from the decision. So a
//   record never ends settled without its takings row, and a takings row
//   never stays without its record settled.

#include <common/AfterPosting.h>
#include <money/MemberMoney.h>
#include <Varnik/PressSeries.h>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

class CADODatabase;

namespace oldtags {

// One open on-account recharge as the list shows it.
struct OnAccountRechargeRow {
    int recordId = 0;    // nMCR_RecordID
    QDateTime time;      // dtConsumeTime
    QString memberName;  // empty when the member is gone
    double amount = 0.0; // fChangeMoney
};

// Completes the settlements left half-done, then lists the records still
// on account, the newest record first. Throws CAdoError on a data error.
std::vector<OnAccountRechargeRow> OpenOnAccountRecharges(CADODatabase& main, CADODatabase& member);

// A record as the settlement dialog reads it.
struct OnAccountRecord {
    bool found = false;     // false: no such record (any more)
    bool onAccount = false; // still to be settled
    int memberId = 0;
    QString memberName;     // empty when the member is gone
    double amount = 0.0;    // fChangeMoney
};

// Completes a half-done settlement of the record first. Throws CAdoError.
OnAccountRecord ReadOnAccountRecharge(CADODatabase& main, CADODatabase& member, int recordId);

// Look-ups returning an empty text when there is no row or the read fails.
QString MemberNameOf(CADODatabase& member, int memberId);
QString MemberNumberOf(CADODatabase& member, int memberId);
// The login name of an account as the earlier tables keep it (tbl_System_User).
QString LoginNameOf(CADODatabase& main, int userId);

// The decision token of the settlement of a record.
QString OnAccountSettlementToken(int recordId);

// Marks the record settled from its committed decision when that was not
// done yet. True when it marked it now. Throws CAdoError.
bool CompleteDecidedSettlement(CADODatabase& main, CADODatabase& member, int recordId);

enum class RechargeSettlementOutcome {
    Done,
    InvalidAmount,    // a part is no amount a payment field accepts (negative, too large)
    Unbalanced,       // cash and credit do not add up to the amount: "请填写冲值明细"
    Vanished,         // the record is gone
    SettledElsewhere, // settled already, at another workstation or before
    Failed,           // a database error; `message` holds its text
};

struct RechargeSettlementInput {
    int recordId = 0;
    double cash = 0.0;   // 现金
    double credit = 0.0; // 信用卡
    int account = 0;     // CGlobal::m_nzhindex of the main context
    QDateTime now;       // server time of the settlement
    // The press's key (PressSeries), recorded with the decision;
    // empty: none kept.
    QString key;
};

struct RechargeSettlementResult {
    RechargeSettlementOutcome outcome = RechargeSettlementOutcome::Failed;
    QString message;
    double amount = 0.0; // Done: the amount settled
    QString operatorName; // Done: the login name of the account that settled, read before it
    // Done: the takings are recorded but the record could not be marked
    // yet; the next list or settlement does it.
    bool recordPending = false;
    // How the press ended, for its press series: Failed with the commit's
    // answer lost and not readable again is not known.
    PressEnd press = {};
};

// What a settlement posts, for its press's key: the record and its parts.
PressContent RechargeSettlementContent(const RechargeSettlementInput& input);

// Settles the record: every check before the first write, nothing written
// unless the outcome is Done. Who settles is read with the checks on
// `main`: the desk's account (tbl_system_zhm), as every posting reads it,
// and the name the receipt gives it (tbl_System_User); an account gone
// from either is refused (Failed, CGlobal::OperatorGoneText()), and a read
// that fails is Failed with its text. Never throws.
RechargeSettlementResult SettleOnAccountRecharge(CADODatabase& main, CADODatabase& member,
                                                 const RechargeSettlementInput& input);

// The message a dialog shows for a refusal or failure; empty for Done and
// Vanished (the dialog closes without one).
QString RechargeSettlementText(const RechargeSettlementResult& result);

// What the receipt of a settlement shows.
struct OnAccountRechargeReceipt {
    bool recordFound = false; // the record was found again after the settlement
    QString memberNumber;
    QString memberName;
    double cash = 0.0;
    double credit = 0.0;
    double amount = 0.0;
    QString operatorName;
    QDateTime printTime;      // the settlement's server time
};

// Reads the receipt of a settlement that was Done (`settled`): the record
// found again and its member's number and name (each empty when its row is
// gone); the operator is the one the settlement read. A read that fails
// throws CAdoError: nothing is to be printed then, and the settlement
// stands.
OnAccountRechargeReceipt ReadOnAccountReceipt(CADODatabase& member, const RechargeSettlementInput& input,
                                              const RechargeSettlementResult& settled);

// The lines between the receipt printer's titles and footers.
QStringList OnAccountRechargeReceiptLines(const OnAccountRechargeReceipt& receipt);

} // namespace oldtags
