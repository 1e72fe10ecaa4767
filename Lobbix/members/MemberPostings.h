#pragma once
// What the member screens write, without widgets. Every check comes before
// the first write and a refusal writes nothing; the dialogs move values in
// and map the outcome to its message (MemberOutcomeText).
//
// Money a member pays or receives that is also booked in the main database
// (a recharge with its payment record, a payment from the card, a count or
// month card paid for) goes through the shared member-money posting
// (money/MemberMoney); member-only changes (uses taken, a month-card use,
// points redeemed, a virtual grant, a member's record) through its change
// of the member database alone, which keeps the key in the member journal.
// Each runs under the key its dialog's press series makes of what it posts
// (the XxxContent functions below), so pressing the button again after a
// lost answer finds the first press and never moves anything twice, and a
// press of other content is another posting. Member-only changes resolve
// the member's half-done postings first and are relative updates guarded
// by what must still hold, in one transaction of the member database. Two
// workstations serving one card at once therefore never overwrite each
// other, and no balance, count or points go below zero.
//
// With IC cards (medium 1) the card in the reader is read and checked
// against the member before anything is written. A card that carries
// balance and points is rewritten as the last step before the commit that
// decides the posting, and put back when that commit does not happen.

#include "MonthCardWindow.h"

#include <money/MemberMoney.h>
#include <Varnik/PressSeries.h>

#include <QDateTime>
#include <QString>

#include <vector>

class CADODatabase;
class CIc4442Card;

namespace members {

enum class MemberOutcome {
    Done,
    MemberMissing,       // no member with that number (any more)
    InvalidAmount,       // an amount, count or rate outside what its field accepts
    Unbalanced,          // recharge: cash and credit card do not add up to the amount
    NoGradeRatio,        // recharge: the member's grade credits nothing per unit paid
    InsufficientBalance, // the stored value does not cover it
    NotEnoughUses,       // count card: fewer uses left than taken
    NotEnoughPoints,     // redemption: fewer whole points than redeemed
    InvalidPoints,       // redemption: not a whole number of points above 0
    DuplicateNumber,     // member record: the number belongs to another member
    NumberTooLong,       // member record: a new number longer than a bill can name
    CardReadFailed,      // IC card could not be read
    IllegalCard,         // IC card of another system or another member
    CardWriteFailed,     // IC card could not be rewritten
    TakenOver,           // the event was given up by another workstation; nothing of it stays
    Failed,              // a database error; `message` holds its text
};

struct MemberResult {
    MemberOutcome outcome = MemberOutcome::Failed;
    QString message;
    // Failed: the member's side could not be given up yet; pressing the
    // button again (the same event) finishes or undoes it.
    bool pending = false;
    // Done: the member as the change left it, for the receipt.
    double remainAfter = 0.0;
    double pointsAfter = 0.0;
    int usesAfter = 0;
    MonthCardTopUp window;  // month-card top-up
    int membersCredited = 0; // virtual grant
    // How the press ended, for its press series.
    PressEnd press = {};
};

// The message a dialog shows for a refusal or failure (caption "提示"),
// and with Done what the operator must still be told (a member left with
// a posting whose undo is not covered); empty when nothing.
QString MemberOutcomeText(const MemberResult& result);

// Who serves and where, and when.
struct MemberDesk {
    int account = 0;       // nzhindex / nUserID
    // Login name of the account; empty: each posting reads it for the
    // account on the main database before it writes anything, and a read
    // that fails refuses it (lobbix::PostingOperator).
    QString operatorName;
    int venueKind = 0;
    QString venueName;
    QDateTime now;         // the one server time the change writes
};

// The IC card of a venue with IC member cards (medium 1); null card otherwise.
struct MemberIcCard {
    CIc4442Card* card = nullptr;
    int code = 0; // HYXTLB: the system code every card of the installation carries
};

// A new idempotency key for one event of `kind` ("recharge", "memberpay",
// "counttopup", "monthtopup").
QString NewPostingKey(const QString& kind);

// Reads the card in the reader and checks it: Done when it is this
// installation's card of `memberNo`; CardReadFailed or IllegalCard.
MemberOutcome CheckIcCard(CIc4442Card& card, int code, const QString& memberNo);

// ---- Stored value -------------------------------------------------------

// The recharge ratio (fzheduibili) of the grade of `memberNo`: Done, or
// MemberMissing when there is no such member, NoGradeRatio when its grade
// has no row or the ratio is no number above 0. A read that fails throws
// CAdoError, nothing shown.
MemberOutcome RechargeRatio(CADODatabase& member, const QString& memberNo, double& ratio);
// What a recharge of `amount` credits at `ratio`, rounded to cents.
double CreditedAmount(double ratio, double amount);

struct RechargeInput {
    QString key;
    QString memberNo;
    double amount = 0.0; // 冲值金额: paid
    double cash = 0.0;
    double creditCard = 0.0;
    MemberDesk desk;
    MemberIcCard ic;
};
// Credits the amount times the grade's ratio; books the movement ("冲值",
// the amount paid) and the payment record ("会员卡冲值").
MemberResult Recharge(CADODatabase& main, CADODatabase& member, const RechargeInput& input);

struct CardPaymentInput {
    QString key;
    QString memberNo;
    double amount = 0.0; // above 0, at most the balance
    MemberDesk desk;
    MemberIcCard ic;
};
// Takes the amount from the stored value and the virtual value and adds it
// to the points; books the movement ("消费"), the consumption and the
// payment record ("会员卡消费").
MemberResult PayFromCard(CADODatabase& main, CADODatabase& member, const CardPaymentInput& input);

// ---- Count and month cards ---------------------------------------------

// Largest count of uses one top-up or use takes.
inline constexpr int kLargestUseCount = 99999;

struct CountTopUpInput {
    QString key;
    QString memberNo;
    int uses = 0;          // 0 or more
    double cash = 0.0;
    double creditCard = 0.0;
    QString note;          // strccbz, written back
    MemberDesk desk;
    MemberIcCard ic;       // compared, never written
};
MemberResult TopUpCount(CADODatabase& main, CADODatabase& member, const CountTopUpInput& input);

struct CountUseInput {
    QString key;           // the press's key; empty: none kept
    QString memberNo;
    int uses = 1;          // 1 or more, at most what is left
    MemberDesk desk;
    MemberIcCard ic;       // compared, never written
};
// The member's half-done postings are resolved first.
MemberResult UseCount(CADODatabase& main, CADODatabase& member, const CountUseInput& input);
// As above without the main database: nothing is resolved first.
MemberResult UseCount(CADODatabase& member, const CountUseInput& input);

struct MonthTopUpInput {
    QString key;
    QString memberNo;
    PaidMonth choice = PaidMonth::ThisMonth;
    double cash = 0.0;
    double creditCard = 0.0;
    MemberDesk desk;
    MemberIcCard ic;       // compared, never written
};
// Moves the window from the one the member holds at the moment of the
// posting, once the posting is decided, so a top-up on another workstation
// in between is kept and a top-up that fails moves nothing.
MemberResult TopUpMonth(CADODatabase& main, CADODatabase& member, const MonthTopUpInput& input);

struct MonthUseInput {
    QString key;           // the press's key; empty: none kept
    QString memberNo;
    MemberDesk desk;
    MemberIcCard ic;       // compared, never written
};
// The member's half-done postings are resolved first, so a window not yet decided is not used.
MemberResult UseMonth(CADODatabase& main, CADODatabase& member, const MonthUseInput& input);

// ---- Points and virtual value -------------------------------------------

struct RedemptionInput {
    QString key;         // the press's key; empty: none kept
    QString memberNo;
    double points = 0.0; // a whole number above 0
    QString remark;
    MemberDesk desk;
};
// Takes the points off (the fraction of the member's points stays) and
// records the redemption, after the member's half-done postings are resolved.
MemberResult RedeemPoints(CADODatabase& main, CADODatabase& member, const RedemptionInput& input);

struct VirtualGrantInput {
    QString key;                // the press's key; empty: none kept
    std::vector<int> memberIds; // nMemberID of the ticked members
    double amount = 0.0;        // V: 0 or more
    MemberDesk desk;
};
// Every listed member's virtual value becomes V: the balance changes by V
// less what is left of the last grant (a negative rest counts as 0), and
// each change is logged. All members or none; a member gone is skipped. A
// grant that would take a balance below 0 is refused (InsufficientBalance,
// `message` the member's number). The operator's name is read on `main`.
MemberResult GrantVirtualValue(CADODatabase& main, CADODatabase& member, const VirtualGrantInput& input);

// ---- What each press posts ------------------------------------------------

// What a change posts, for its press's key (PressSeries), and what
// stands once it is posted, as a later press that finds it tells it.
PressContent RechargeContent(const RechargeInput& input);
PostingThatStands RechargeThatStands(const RechargeInput& input);
PressContent CardPaymentContent(const CardPaymentInput& input);
PostingThatStands CardPaymentThatStands(const CardPaymentInput& input);
PressContent CountTopUpContent(const CountTopUpInput& input);
PostingThatStands CountTopUpThatStands(const CountTopUpInput& input);
PressContent CountUseContent(const CountUseInput& input);
PostingThatStands CountUseThatStands(const CountUseInput& input);
PressContent MonthTopUpContent(const MonthTopUpInput& input);
PostingThatStands MonthTopUpThatStands(const MonthTopUpInput& input);
PressContent MonthUseContent(const MonthUseInput& input);
PostingThatStands MonthUseThatStands(const MonthUseInput& input);
PressContent RedemptionContent(const RedemptionInput& input);
PostingThatStands RedemptionThatStands(const RedemptionInput& input);
PressContent VirtualGrantContent(const VirtualGrantInput& input);
PostingThatStands VirtualGrantThatStands(const VirtualGrantInput& input);

} // namespace members
