#pragma once
// The one rule every settlement keeps for how a bill is paid, whatever the
// checkout: the money that is no cash taken now (stored value, bank cards,
// vouchers, the allowance and pre-authorisation completed now) together is
// at most what the bill comes to, and money handed back to the guest (cash
// below 0, or change) is at most what the guest paid before (deposits, part
// payments). So change and refunds only ever come out of what the guest
// paid in, never out of money that is no cash taken now. Of a refund, the
// part paid in from a member's stored value goes back to that stored value,
// not to the drawer. Widget-free; each posting asks it before its first
// write, and its dialog shows the same refusal.

#include <QString>

namespace lobbix {

// What a settlement is given against a bill.
struct SettlementPayment {
    double owed = 0.0;       // what the bill comes to, before deposits and part payments
    double paidBefore = 0.0; // paid on the bill before: deposits, part payments
    double cash = 0.0;       // cash handed over now; below 0 when money goes back
    double change = 0.0;     // change given back out of the cash and the deposits
    double nonCash = 0.0;    // allowance, vouchers, stored value, bank card and pre-authorisation together
    double storedBefore = 0.0; // of paidBefore, what came from a member's stored value
};

enum class PaymentCheck {
    Accepted,
    NonCashAboveOwed, // the money that is no cash exceeds what the bill comes to
    RefundAbovePaid,  // more goes back to the guest than the guest paid before
};

// Checks `payment` to the cent. NonCashAboveOwed is reported before
// RefundAbovePaid when both hold.
PaymentCheck CheckPayment(const SettlementPayment& payment);

// What goes back to the guest, and where it goes.
struct PaymentRefund {
    double toStoredValue = 0.0; // credited back to the member's stored value
    double inCash = 0.0;        // handed out of the drawer, net of the cash taken now
};

// The refund of an accepted `payment`: what was paid in beyond the bill
// (paid before and the money that is no cash, less what is owed), or the
// money handed back (change less the cash taken now) when that is more. It
// comes out of the money paid in before, cash and cards first, and whatever
// of it exceeds them came from stored value and goes back there, whether or
// not the cashier typed it as cash handed back. What leaves the drawer is
// at most the money handed back.
PaymentRefund RefundOf(const SettlementPayment& payment);

// What of the money paid before goes back to the guest with an accepted
// `payment`, to stored value or out of the drawer: the refund RefundOf
// splits, at most what was paid before.
double PaidBeforeHandedBack(const SettlementPayment& payment);

// The cash the drawer keeps of an accepted `payment` (below 0: what leaves
// it): the cash taken less the change, less the cash of its refund. The part
// going back to stored value is no cash of the drawer.
double DrawerCash(const SettlementPayment& payment);

// `check` as a posting's own outcome: `accepted`, `nonCash` or `refund`.
template <class Outcome>
Outcome PaymentOutcome(PaymentCheck check, Outcome accepted, Outcome nonCash, Outcome refund)
{
    return check == PaymentCheck::Accepted ? accepted : check == PaymentCheck::NonCashAboveOwed ? nonCash : refund;
}

// What the cashier is told of a refusal; empty for Accepted.
QString PaymentRefusalText(PaymentCheck check);

// What the cashier is told after a settlement that credited `amount` back
// to member `memberNo`'s stored value, handed `cash` back in cash and kept
// `kept` as the guest's deposit (未退押金); empty when nothing went back to
// stored value. With cash handed back or a deposit kept it names the parts
// (CashAndStoredValueBackText, KeptDepositText), else that no cash goes back.
QString StoredValueRefundText(double amount, const QString& memberNo, double cash = 0.0, double kept = 0.0);

// A refund of which `kept` stays in the drawer as the guest's deposit (未退
// 押金, paid at 退押金) and `stored` goes back to member `memberNo`'s stored
// value: "押金 <kept> 元未退，<stored> 元退回会员<number>的储值卡", or
// "押金 <kept> 元未退" without stored value.
QString KeptDepositText(double kept, double stored, const QString& memberNo);

// The two parts of a refund of which `stored` goes back to member
// `memberNo`'s stored value and `cash` leaves the drawer:
// "现金退 <cash> 元，<stored> 元退回会员<number>的储值卡".
QString CashAndStoredValueBackText(double cash, double stored, const QString& memberNo);

// What the cashier is told when the IC card in the reader is not the card
// of member `memberNo`, whose stored value goes back.
QString StoredValueCardNeededText(const QString& memberNo);

// What the cashier is told when the bill's stored value is member
// `memberNo`'s and another member pays or settles it; with no member
// (a bill whose stored value names none), that it cannot be told whose.
QString StoredValueOfAnotherMemberText(const QString& memberNo);

// The line of a receipt or bill for `amount` going back to member
// `memberNo`'s stored value: "退回储值卡:<amount> 会员<number>".
QString StoredValueBackLine(double amount, const QString& memberNo);

// What the cashier is told before settling a bill whose stored value came
// from member `memberNo`, whose record is gone: what the bill does not use
// is handed back in cash.
QString StoredValueMemberGoneText(const QString& memberNo, double storedValue);

// The operation log's line of a settlement of bill `billNo` that handed
// `amount` of stored value of the gone member `memberNo` back in cash.
QString StoredValueMemberGoneLogLine(const QString& billNo, const QString& memberNo, double amount);

// What the cashier is told before settling a bill holding `storedValue` of
// stored value whose member cannot be told: what the bill does not use is
// handed back in cash.
QString StoredValueMemberUnknownText(double storedValue);

// The operation log's line of a settlement of bill `billNo` that handed
// `amount` of stored value whose member could not be told back in cash.
QString StoredValueMemberUnknownLogLine(const QString& billNo, double amount);

// What the cashier is asked before a bill holding `amount` of member
// `memberNo`'s stored value is made free (免费) or void (退单) by `kind`.
QString StoredValueBackQuestion(const QString& kind, double amount, const QString& memberNo);

// The operation log's line of points of member `memberNo` that should have
// gone back with stored value (`due`) but were not there: `taken` went back.
QString PointsShortLogLine(const QString& memberNo, double due, double taken);

} // namespace lobbix
