#pragma once
// The settlement of a guest-room bill at checkout (结账): the rooms freed,
// their usage rows closed, the bill header settled, one payment record, the
// room charges computed now posted as bill lines, and, for a bill that
// carries a member, the member's stored value and points. Widget-free.
//
// Every check comes before the first write: the amounts, the bill's lines
// unchanged since it was loaded, the balance of a walk-in or group guest,
// and the member (the row, the stored value, the IC card). A refusal writes
// nothing and leaves the bill open. The main database's rows are written in
// one transaction that only settles a bill still open. A bill with a member
// goes through the two-database posting (Varnik's TwoDatabasePosting) under
// the key "roomcheckout:<bill number>": the member's side commits first and
// is undone when the bill's side does not happen, and a bill once settled is
// never charged again. Without a member the main transaction records that
// key. The dialog's press series binds a press to what it settles
// (SettlementContent) and looks the bill's key up after a press whose
// outcome was not known.
//
// A deposit kept for the guest (未退押金) stays in the drawer until it is
// refunded: the settlement's payment record leaves the kept amount out, and
// the refund (RoomDeposits) books it when the money is handed over. Only
// money owed back to the guest is kept; a payment made now is always booked
// now, so the takings never wait for a refund of money that was received.
// With the deposit kept no cash leaves the drawer at the checkout: all of
// the refund's cash part is kept, whether the cashier typed it in "现金"
// below 0 (as the suite has it) or left "现金" at 0; the part that goes
// back to stored value is credited at once.

#include <common/AfterPosting.h>
#include <common/BillLock.h>
#include <common/PaymentCheck.h>
#include <money/MemberMoney.h>
#include <Varnik/PressSeries.h>
#include <platform/AmountParser.h>

#include <QDateTime>
#include <QString>

#include <vector>

class CADODatabase;
class CBillItem;
class CIc4442Card;

// A room charge computed at checkout, posted as a bill line.
struct RoomChargePosting {
    const CBillItem* item = nullptr;
    int roomIndex = 0; // nbhIndex of its room, so reports by room count it
};

struct RoomCheckoutInput {
    QString billNo;
    int guestKind = 0;          // GuestKind of the radio group
    bool needsCleaning = false; // "需要清洁": freed rooms become dirty
    bool invoice = false;       // "提供发票"
    bool depositKept = false;   // "未退押金"
    QString remark;             // "备注"
    QString memberNo;           // fkh of the bill; empty without a member
    // The member the cashier was shown the bill's stored value going back
    // to; empty when none. Found gone by the settlement, it is refused
    // (StoredValueMemberGone) so the cashier is told before anything is
    // written that it goes back in cash.
    QString storedValueBackTo;
    double total = 0.0;         // "合计", rounded
    double allowance = 0.0;     // "折让"
    double paidBefore = 0.0;    // ffkje when the bill was loaded
    double paidPreAuth = 0.0;   // fySq when the bill was loaded
    double cash = 0.0;          // "现金", below 0 when money goes back
    double card = 0.0;          // "POS"
    double preAuth = 0.0;       // "预授权"
    double memberPay = 0.0;     // "会员卡"
    lobbix::LinesStamp lineStamp; // tbl_jz_bkxfb rows as loaded
    std::vector<RoomChargePosting> roomCharges; // the kind 0 rows in list order
    int venueKind = 0;
    QString venueName;
    int account = 0;            // nzhindex
    QString operatorName;       // strdlzh; empty: the account's login name, read by the settlement
    QDateTime now;              // the one time the settlement writes
    // The member's IC card when the venue uses IC cards (HYKLB 1), else null.
    CIc4442Card* icCard = nullptr;
    int memberCardCode = 0;     // HYXTLB
};

enum class RoomCheckoutOutcome {
    Settled,
    NewLines,            // lines were added to the bill since it was loaded
    Unbalanced,          // a walk-in or group bill whose balance is not 0
    NonCashOverpaid,     // allowance, POS, pre-authorisation and stored value exceed what is owed
    RefundAbovePaid,     // more cash goes back than was paid before
    InvalidAmount,       // an amount outside what its field accepts
    MemberMissing,       // stored value to take, but no member with the bill's number
    InsufficientBalance, // the stored value does not cover the member payment
    IllegalCard,         // IC card of another system or another member
    CardWriteFailed,     // the IC card could not be rewritten
    NotOpen,             // the bill is no longer open (settled elsewhere)
    // stored value paid on the bill goes back to its member (`message`),
    // and another member is on the bill
    StoredValueOfAnotherMember,
    // the member of storedValueBackTo (`message`) is gone since the bill was
    // loaded: its stored value would go back in cash
    StoredValueMemberGone,
    Failed,              // a database error; `message` holds its text
};

struct RoomCheckoutResult {
    RoomCheckoutOutcome outcome = RoomCheckoutOutcome::Failed;
    QString message;
    // With Failed: the member's side could not be undone yet; the next
    // settlement of the bill finishes or undoes it.
    bool memberSidePending = false;
    // Settled: what went back to the stored value of `storedValueMember`.
    double storedValueBack = 0.0;
    QString storedValueMember = {};
    // Settled: the cash handed back to the guest now, as the takings book it.
    double cashBack = 0.0;
    // Settled: the deposit kept for the guest (未退押金), paid at 退押金.
    double depositKept = 0.0;
    // How the press ended, for its press series, under the bill's key.
    PressEnd press = {};
};

// What a settlement does with the money at the counter.
struct RoomCheckoutCash {
    double cash = 0.0;          // the drawer's cash now: taken, or below 0 handed out
    double kept = 0.0;          // owed back in cash and kept for the guest (未退押金)
    double toStoredValue = 0.0; // credited back to the member's stored value
};

namespace roomcheckout {

// The field of "现金": the one payment that may be below 0, the money given
// back to a guest who paid more in advance than the bill comes to.
const money::AmountField& CashField();

// The idempotency key of the settlement of a bill.
QString SettlementKey(const QString& billNo);

// What a settlement posts, for its press's key: the bill as loaded, every
// choice and amount of the dialog, and the room charges it posts.
PressContent SettlementContent(const RoomCheckoutInput& input);
// "账单…已经结账，不需要重新结账。": what stands once the bill is settled.
PostingThatStands SettlementThatStands(const QString& billNo);

// The deposit the settlement records as kept for the guest: the cash part
// of the money owed back to the guest (cash -100 keeps 100); 0 when not
// kept or when the guest pays rather than gets money back (nothing is then
// marked owed). Deliberately unlike the suite, which stored the negated
// payment whatever its sign: a guest who paid would be listed as owed a
// refund of it. The part that goes back to stored value is credited at
// once. `refund` is RefundOf the settlement's payment.
double KeptDeposit(const RoomCheckoutInput& input, const lobbix::PaymentRefund& refund);

// The "现金" the settlement works with: as typed, or, with the deposit kept
// and nothing typed, the cash owed back to the guest (below 0), which the
// settlement then keeps. `storedBefore` is the part of what was paid
// before that goes back to stored value.
double SettlementCash(const RoomCheckoutInput& input, double storedBefore);

// The drawer's cash, the deposit kept and the stored value going back of
// the settlement of `input`, with `storedBefore` as for SettlementCash.
RoomCheckoutCash CashOf(const RoomCheckoutInput& input, double storedBefore);

// The settlement's payment as the shared payment check reads it: cash
// below 0 is money handed back (SettlementCash); `storedBefore` is the part
// of what was paid before that came from stored value and goes back there.
lobbix::SettlementPayment PaymentOf(const RoomCheckoutInput& input, double storedBefore = 0.0);

// The "现金" the settlement takes: what the cashier typed, or, when the
// typed refund is more than leaves the drawer because part of it goes back
// to stored value (`storedBefore` of what was paid before), the cash part
// alone; with the deposit kept, 0 in place of a refund of money owed back
// in cash, which stays in the drawer. A payment the shared check refuses
// keeps what was typed.
double CashPart(const RoomCheckoutInput& input, double storedBefore);

// "平衡" of the input with `storedBefore` of what was paid before going back
// to stored value: 0 when the bill balances, the stored value going back
// needing no cash typed for it.
double BalanceOf(const RoomCheckoutInput& input, double storedBefore);

// Settles the bill. Nothing is written unless the result is Settled.
// `member` may be null when the member database is not open.
RoomCheckoutResult SettleBill(CADODatabase& main, CADODatabase* member, const RoomCheckoutInput& input);

} // namespace roomcheckout
