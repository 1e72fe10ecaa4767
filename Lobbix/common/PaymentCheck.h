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
    double inCash = 0.0;        // handed out of the drawer
};

// The refund of an accepted `payment` (change less the cash taken now, when
// above 0): it comes out of the money paid in before, cash and cards first,
// and whatever of it exceeds them came from stored value and goes back there.
PaymentRefund RefundOf(const SettlementPayment& payment);

// `check` as a posting's own outcome: `accepted`, `nonCash` or `refund`.
template <class Outcome>
Outcome PaymentOutcome(PaymentCheck check, Outcome accepted, Outcome nonCash, Outcome refund)
{
    return check == PaymentCheck::Accepted ? accepted : check == PaymentCheck::NonCashAboveOwed ? nonCash : refund;
}

// What the cashier is told of a refusal; empty for Accepted.
QString PaymentRefusalText(PaymentCheck check);

// What the cashier is told after a settlement that credited `amount` back
// to member `memberNo`'s stored value; empty when nothing was.
QString StoredValueRefundText(double amount, const QString& memberNo);

// What the cashier is told when the bill's stored value is member
// `memberNo`'s and another member pays or settles it.
QString StoredValueOfAnotherMemberText(const QString& memberNo);

} // namespace lobbix
