#pragma once
// The postings that end a number-mode checkout: one number leaving a bill,
// and the settlement of the whole bill as paid, on account, free or void.
// Widget-free. Every check comes before the first write; the rows of the
// main database are written in one transaction and a member's rows in one
// transaction on the member database, committed together at the end, so a
// refusal or a failure leaves the bill open and unchanged.

#include <QDateTime>
#include <QString>

#include <vector>

class CADODatabase;
class CBillItem;
class CIc4442Card;

// Values of the radio group "结账", "挂账", "免费", "退单".
enum CheckoutKind {
    CheckoutSettle = 0,
    CheckoutOnAccount = 1,
    CheckoutFree = 2,
    CheckoutVoid = 3,
};

// A bill line with the factor it is priced at (CheckoutTotals::EffectiveFactor).
struct SettlementLine {
    const CBillItem* item = nullptr;
    double factor = 1.0;
};

struct CheckoutSettlementInput {
    QString billNo;
    int kind = CheckoutSettle;     // CheckoutKind
    bool needsCleaning = false;    // "需要清洁": freed numbers become dirty
    QString remark;                // "备注"
    QString memberNo;              // "会员编号"; empty without a member
    double discountRate = 1.0;     // "折扣"
    double toSettle = 0.0;         // "结算金额"
    double paid = 0.0;             // "已交"
    double allowance = 0.0;        // "折让"
    double cash = 0.0;             // "现金支付"
    double voucher = 0.0;          // "代金券支付"
    double storedValue = 0.0;      // "储值卡支付"
    double creditCard = 0.0;       // "信用卡支付"
    double change = 0.0;           // "找零"
    int lineCount = 0;             // tbl_jz_bkxfb rows loaded with the bill
    std::vector<SettlementLine> lines; // the bill list in list order
    int venueKind = 0;
    QString venueName;
    int account = 0;               // nzhindex
    QString operatorName;          // strdlzh; empty: the account's login name
    QDateTime now;                 // the one time the command writes
    // The member's IC card when the venue uses IC cards (medium 1), else null.
    CIc4442Card* icCard = nullptr;
    int memberCardCode = 0;        // HYXTLB
};

enum class SettlementOutcome {
    Settled,
    Unbalanced,          // settle: the change is below 0
    MemberMissing,       // settle: the member number matches no member
    InsufficientBalance, // settle: the card payment is above the balance
    NewLines,            // the bill's lines changed since the load
    NotOpen,             // the bill is no longer open (settled elsewhere)
    IllegalCard,         // IC card of another system or another member
    CardWriteFailed,     // the IC card could not be rewritten
    Failed,              // a database error; `message` holds its text
};

struct SettlementResult {
    SettlementOutcome outcome = SettlementOutcome::Failed;
    QString message;
};

namespace checkout {

// Settles the bill by input.kind. Nothing is written unless the result is
// Settled. `member` may be null when no member is given.
SettlementResult SettleBill(CADODatabase& main, CADODatabase* member, const CheckoutSettlementInput& input);

// Lets one number of the bill leave: closes its open usage record at `now`
// and frees it (dirty with needsCleaning). Settled when written; NotOpen
// when the number has no open record on the bill any more.
SettlementResult CheckoutSingleNumber(CADODatabase& main, const QString& number, int venueKind,
                                      const QString& billNo, bool needsCleaning, const QDateTime& now);

// Points a paid settlement earns: the cash kept (never below 0), the bank
// card and the stored value; vouchers, allowance and prepaid earn none.
double EarnedPoints(const CheckoutSettlementInput& input);

} // namespace checkout
