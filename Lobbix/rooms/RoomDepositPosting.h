#pragma once
// A further advance on the open bill of a guest room (the deposit dialog):
// the amounts are added to the bill header, the estimate replaces its
// amount due and its deposit balance is set, and one "客房预收款" payment
// record is written; a part paid from a member's stored value goes through
// the two-database posting under the deposit's own key. Widget-free; every
// check comes before the first write, and only an open bill takes a
// deposit (a bill settled meanwhile on another workstation refuses it).
// The key is its press's (the dialog's press series, made of what the
// deposit takes), recorded with the rows.

#include <common/AfterPosting.h>
#include <money/MemberMoney.h>
#include <Varnik/PressSeries.h>

#include <QDateTime>
#include <QString>

class CADODatabase;
class CIc4442Card;

struct RoomDepositInput {
    QString billNo;
    QString postingKey;      // the press's key (PressSeries); empty: none kept
    double total = 0.0;      // "合计": the estimate, the bill's new amount due
    double cash = 0.0;       // "现金"
    double bankCard = 0.0;   // "POS"
    double preAuth = 0.0;    // "预授权"
    double memberCard = 0.0; // "会员卡"
    QString memberNo;        // the member known to the dialog; empty when none
    int venueKind = 0;
    QString venueName;
    int account = 0;
    QString operatorName;    // empty: the account's login name
    QDateTime now;
    CIc4442Card* icCard = nullptr;
    int memberCardCode = 0;
};

enum class RoomDepositOutcome {
    Saved,
    NothingToPost,       // the advance is 0: nothing written
    InvalidAmount,
    BillClosed,          // the bill is no longer open: "该账单已经结帐"
    MemberMissing,
    InsufficientBalance, // "储值金额不足"
    IllegalCard,         // "非法卡"
    CardWriteFailed,     // "写卡失败"
    // stored value of another member is on the bill (`message`: that member)
    StoredValueOfAnotherMember,
    Failed,              // a database error; `message` holds its text
};

struct RoomDepositResult {
    RoomDepositOutcome outcome = RoomDepositOutcome::Failed;
    // Saved: what the desk is told after it (a deposit an earlier press of
    // the key took, a member's posting left pending); else why it failed.
    QString message;
    bool memberSidePending = false;
    // How the press ended, for its press series.
    PressEnd press = {};
};

namespace roomdeposit {

// A key for one deposit on `billNo` taken with no press series:
// "roomdeposit:<bill>:<unique part>".
QString NewPostingKey(const QString& billNo);

// What a deposit takes, for its press's key: the bill, the estimate, the
// advance's parts and its member.
PressContent DepositContent(const RoomDepositInput& input);
// "押金…元已经收取，记在账单…上，不需要重新收取。"
PostingThatStands DepositThatStands(const RoomDepositInput& input);

// The advance of the four parts, in cents.
double AdvanceOf(const RoomDepositInput& input);

// Posts the deposit. Nothing is written and nobody is charged unless the
// result is Saved.
RoomDepositResult PostDeposit(CADODatabase& main, CADODatabase* member, const RoomDepositInput& input);

} // namespace roomdeposit
