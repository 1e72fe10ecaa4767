#pragma once
// Settlement of a bill an earlier checkout put on account: loading the
// bill with its minimum charge and what was paid on it, and the posting
// that settles it. Widget-free; the amounts come from CheckoutTotals, the
// member from CheckoutMember, as in the checkout.
//
// Every check comes before the first write. The main database's rows (the
// header, the usage rows, the payment record, the line factors) are
// written in one transaction that changes the header only while it is
// still on account (nzdzt=2 in the WHERE clause, the rows changed
// counted), so a bill is settled once even from two workstations. The
// settlement records the key "onaccount:<bill number>" with its rows; a
// member payment (stored value, points, the member's records) goes through
// the two-database posting under it. The dialog's press series binds a
// press to what it settles (OnAccountContent) and looks the bill's key up
// after a press whose outcome was not known.

#include <common/AfterPosting.h>
#include <common/BillLock.h>
#include <common/PaymentCheck.h>
#include <bills/ClosedBill.h>
#include <money/MemberMoney.h>
#include <Varnik/PressSeries.h>
#include <tags/CheckoutSettlement.h>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

class CADODatabase;
class CIc4442Card;

namespace bills {

struct OnAccountBill {
    bool found = false;       // the header exists
    int state = 0;            // nzdzt
    double paidBefore = 0.0;  // ffkje "已交"
    double minimum = 0.0;     // persons x minimum charge over every usage row
    lobbix::LinesStamp lineStamp; // tbl_jz_bkxfb rows as loaded
    QStringList numbers;      // tree texts
    QString numberList;       // "A01;A02;"
    std::vector<ClosedBillLine> lines; // kinds 2, 5, then 3
};

OnAccountBill LoadOnAccountBill(CADODatabase& main, const QString& billNo);

struct OnAccountInput {
    QString billNo;
    QString memberNo;          // empty without a member
    // The member the cashier was shown the bill's stored value going back
    // to; empty when none. Found gone by the settlement, it is refused
    // (StoredValueMemberGone) so the cashier is told before anything is
    // written that it goes back in cash.
    QString storedValueBackTo;
    double rate = 1.0;         // "折扣"
    double amountDue = 0.0;    // "结算金额"
    double paidBefore = 0.0;   // "已交"
    double allowance = 0.0;    // "折让"
    double cash = 0.0;         // "现金支付"
    double voucher = 0.0;      // "代金券支付"
    double storedValue = 0.0;  // "储值卡支付"
    double bankCard = 0.0;     // "信用卡支付"
    double change = 0.0;       // "找零"
    QString docNo;             // "单据号"
    lobbix::LinesStamp lineStamp; // tbl_jz_bkxfb rows as loaded
    std::vector<SettlementLine> lines; // bought lines with their effective factors
    int venueKind = 0;
    QString venueName;
    int account = 0;
    QString operatorName;      // strdlzh; empty: the account's login name, read by the settlement
    QDateTime now;
    // The member's IC card when the venue uses IC cards, else null: written
    // whenever the settlement moves the member's stored value.
    CIc4442Card* icCard = nullptr;
    int memberCardCode = 0;        // HYXTLB
};

enum class OnAccountOutcome {
    Settled,
    Unbalanced,          // the change is below 0
    NonCashOverpaid,     // allowance, vouchers, stored value and card exceed what is owed
    RefundAbovePaid,     // more change than the cash and what was paid before
    InvalidAmount,       // an amount or rate outside its field
    MemberRequired,      // a stored-value payment without an identified member
    MemberMissing,       // the member number matches no member
    InsufficientBalance, // the stored-value payment is above the balance
    BillMissing,         // the header is gone
    NotOnAccount,        // the bill is no longer on account (settled elsewhere)
    NewLines,            // the bill's lines or payments changed since the load
    // IC card of another system or another member; when stored value goes
    // back, `message` names the member whose card it needs
    IllegalCard,
    CardWriteFailed,     // the IC card could not be rewritten
    // stored value paid on the bill goes back to its member (`message`), and
    // another member is on the settlement
    StoredValueOfAnotherMember,
    // the member of storedValueBackTo (`message`) is gone since the bill was
    // loaded: its stored value would go back in cash
    StoredValueMemberGone,
    Failed,              // a database error; `message` holds its text
};

struct OnAccountResult {
    OnAccountOutcome outcome = OnAccountOutcome::Failed;
    QString message;
    bool memberSidePending = false;
    // Settled: what went back to the stored value of `storedValueMember`.
    double storedValueBack = 0.0;
    QString storedValueMember = {};
    // Settled: the change handed back in cash.
    double cashBack = 0.0;
    // How the press ended, for its press series, under the bill's key.
    PressEnd press = {};
};

// The key of the settlement of an on-account bill.
QString OnAccountKey(const QString& billNo);

// What a settlement posts, for its press's key: the bill as loaded, the
// member, every amount and the lines' factors.
PressContent OnAccountContent(const OnAccountInput& input);
// "账单…已经结账，不需要重新结账。": what stands once the bill is settled.
PostingThatStands OnAccountThatStands(const QString& billNo);

// Points the settlement earns: the money paid now that the bill keeps (cash
// less the change given out of it, card and stored value), never below 0, as
// a deposit of it would have earned.
double OnAccountPoints(const OnAccountInput& input);

// The settlement's payment as the shared payment check reads it;
// `storedBefore` is the part of what was paid before that came from stored value.
lobbix::SettlementPayment PaymentOf(const OnAccountInput& input, double storedBefore = 0.0);

// Settles the bill. Nothing is written unless the result is Settled.
OnAccountResult SettleOnAccount(CADODatabase& main, CADODatabase* member, const OnAccountInput& input);

} // namespace bills
