#pragma once
// The one rule every settlement keeps for how a bill is paid, whatever the
// checkout: money handed back to the guest (cash below 0, or change) is at
// most what the guest paid before (deposits, part payments); stored value,
// bank cards, vouchers, the allowance and pre-authorisation together are
// at most what is still owed; so change only ever comes out of cash or a
// deposit, never out of money that is no cash. Widget-free; each posting
// asks it before its first write, and its dialog shows the same refusal.

#include <QString>

namespace lobbix {

// What a settlement is given against a bill.
struct SettlementPayment {
    double owed = 0.0;       // what the bill comes to now
    double paidBefore = 0.0; // paid on the bill before: deposits, part payments
    double cash = 0.0;       // cash handed over now; below 0 when money goes back
    double change = 0.0;     // change given back out of the cash and the deposits
    double nonCash = 0.0;    // allowance, vouchers, stored value, bank card and pre-authorisation together
};

enum class PaymentCheck {
    Accepted,
    NonCashAboveOwed, // the money that is no cash exceeds what is owed
    RefundAbovePaid,  // more goes back to the guest than the guest paid before
};

// Checks `payment` to the cent. NonCashAboveOwed is reported before
// RefundAbovePaid when both hold.
PaymentCheck CheckPayment(const SettlementPayment& payment);

// `check` as a posting's own outcome: `accepted`, `nonCash` or `refund`.
template <class Outcome>
Outcome PaymentOutcome(PaymentCheck check, Outcome accepted, Outcome nonCash, Outcome refund)
{
    return check == PaymentCheck::Accepted ? accepted : check == PaymentCheck::NonCashAboveOwed ? nonCash : refund;
}

// What the cashier is told of a refusal; empty for Accepted.
QString PaymentRefusalText(PaymentCheck check);

} // namespace lobbix
