#pragma once
// One table of payments every checkout settles or refuses alike: what the
// bill comes to, what was paid before (in cash, from member 80001's stored
// value, as a pre-authorisation hold), and what is handed over now. An
// accepted settlement gives back to stored value the part of a refund that
// came from there, whether or not the cashier typed it as cash handed
// back, and no cash leaves the drawer for it; every other refund leaves the
// drawer. When 80001 is gone by the settlement, nothing goes back to stored
// value: the cashier hands it back in cash, as for any deposit.

#include <platform/Money.h>

#include <QString>

namespace settlementcases {

struct SettlementCase {
    const char* name;
    double total;         // what the bill comes to
    double depositCash;   // paid before, in cash
    double depositStored; // paid before, from 80001's stored value
    double hold;          // a pre-authorisation held (rooms only)
    double allowance;     // money that is no cash, taken now
    double card;
    double stored;
    double preAuth;       // completed now (rooms only)
    double cash;          // below 0: handed back
    bool accepted;        // else: money that is no cash above the bill
    double storedBack;    // accepted: what goes back to the stored value
    double drawer;        // accepted: what the drawer keeps (below 0: what leaves it)
    bool memberGone = false; // 80001 is deleted after the deposits

    double PaidBefore() const { return money::RoundCents(depositCash + depositStored + hold); }
    // What the drawer keeps of the settlement (below 0: what leaves it).
    double DrawerCash() const { return drawer; }
    // The stored value the settlement's payment record counts.
    double StoredTaken() const { return money::RoundCents(stored - storedBack); }
    bool PaidBeforeInCashOnly() const { return depositStored == 0 && hold == 0; }
    // Accepted: the cash handed back, as the takings book it.
    double CashBack() const { return drawer < 0 ? -drawer : 0.0; }
    // Accepted: the "现金" a room checkout settles with. Cash typed back
    // beyond what leaves the drawer (a part of it goes back to stored
    // value) is set to the cash part, which the drawer pays.
    double CashPart() const { return cash < 0 && drawer > cash ? drawer : cash; }
    bool RoomsOnly() const { return hold != 0 || preAuth != 0; }
};

inline const SettlementCase kSettlementCases[] = {
    // Balanced settlements that give back only what was paid in.
    {"posPaysTheCashDepositGoesBack", 440, 500, 0, 0, 0, 440, 0, 0, -500, true, 0, -500},
    {"allowanceAndTheRestOfTheDeposit", 440, 500, 0, 0, 20, 0, 0, 0, -80, true, 0, -80},
    {"allowanceOnASmallerDeposit", 440, 430, 0, 0, 20, 0, 0, 0, -10, true, 0, -10},
    {"depositHandedBack", 440, 500, 0, 0, 0, 0, 0, 0, -60, true, 0, -60},
    {"allowanceAndCash", 440, 0, 0, 0, 20, 0, 0, 0, 420, true, 0, 420},
    {"storedValueNowTheCashDepositBack", 440, 500, 0, 0, 0, 0, 40, 0, -100, true, 0, -100},
    {"posExactly", 440, 0, 0, 0, 0, 440, 0, 0, 0, true, 0, 0},
    // Money that is no cash above the bill would be paid out as cash.
    {"posAboveTheBill", 440, 0, 0, 0, 0, 460, 0, 0, -20, false, 0, 0},
    {"holdCompletedAboveTheBill", 440, 0, 0, 500, 0, 0, 0, 450, -510, false, 0, 0},
    {"storedValueAboveTheBill", 10, 0, 0, 0, 0, 0, 20, 0, -10, false, 0, 0},
    // Stored value paid before goes back where it came from.
    {"storedDepositBackToItsMember", 10, 0, 20, 0, 0, 0, 0, 0, -10, true, 10, 0},
    {"cashDepositBackBeforeStored", 10, 20, 20, 0, 0, 0, 0, 0, -30, true, 10, -20},
    {"storedDepositBackWhilePosPays", 440, 0, 500, 0, 0, 440, 0, 0, -500, true, 500, 0},
    {"storedDepositUsedWhole", 440, 0, 440, 0, 0, 0, 0, 0, 0, true, 0, 0},
    {"storedDepositAndStoredNow", 100, 0, 80, 0, 0, 0, 50, 0, -30, true, 30, 0},
    // ... with no cash typed for it: only cash is typed as cash.
    {"storedDepositBackWithNoCashTyped", 10, 0, 20, 0, 0, 0, 0, 0, 0, true, 10, 0},
    {"storedDeposit1000On476", 476, 0, 1000, 0, 0, 0, 0, 0, 0, true, 524, 0},
    {"cashDepositBackStoredWithNoCashTyped", 10, 20, 20, 0, 0, 0, 0, 0, -20, true, 10, -20},
    {"cashAndStoredDepositsOnFive", 5, 30, 20, 0, 0, 0, 0, 0, -30, true, 15, -30},
    // The member is gone: the stored value goes back in cash.
    {"storedDepositOfAGoneMemberInCash", 10, 0, 20, 0, 0, 0, 0, 0, -10, true, 0, -10, true},
    {"cashAndStoredDepositsOfAGoneMember", 10, 20, 20, 0, 0, 0, 0, 0, -30, true, 0, -30, true},
    // Cash typed back beyond the cash part: the drawer pays the cash part
    // alone, the rest goes back to stored value.
    {"cashTenStoredTwentyTypedTwenty", 10, 10, 20, 0, 0, 0, 0, 0, -20, true, 10, -10},
    {"cashTenStoredTwentyTypedFifteen", 10, 10, 20, 0, 0, 0, 0, 0, -15, true, 10, -10},
    {"storedDeposit1000On476Typed524", 476, 0, 1000, 0, 0, 0, 0, 0, -524, true, 524, 0},
};

inline std::string CaseName(const SettlementCase& c)
{
    return c.name;
}

} // namespace settlementcases
