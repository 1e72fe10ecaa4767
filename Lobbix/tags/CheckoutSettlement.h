#pragma once
// The postings that end a number-mode checkout: one number leaving a bill,
// and the settlement of the whole bill as paid, on account, free or void.
// Widget-free. Every check comes before the first write, and a refusal
// writes nothing.
//
// The main database's rows are written in one transaction. A bill paid by a
// member (stored value, points, the member's records) touches the member
// database too and goes through the two-database posting (Varnik's
// TwoDatabasePosting) under the key "checkout:<bill number>": the member's
// side commits first and is undone when the bill's side does not happen, a
// settlement interrupted between the two is finished or undone by the next
// settlement of the bill, and a bill once settled is never charged again.
// Without a member the main transaction records that key. The dialog's
// press series binds a press to what it settles (SettlementContent) and
// looks the bill's key up after a press whose outcome was not known.

#include <common/AfterPosting.h>
#include <common/BillLock.h>
#include <common/PaymentCheck.h>

#include <money/MemberMoney.h>
#include <Varnik/PressSeries.h>

#include <Tablor/AdoError.h>

#include <QDateTime>
#include <QString>

#include <optional>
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

// Declared size of tbl_jz_kdjl.strbz in GBK bytes: the remark is cut there.
inline constexpr int kCheckoutRemarkBytes = 1000;

struct CheckoutSettlementInput {
    QString billNo;
    int kind = CheckoutSettle;     // CheckoutKind
    bool needsCleaning = false;    // "需要清洁": freed numbers become dirty
    QString remark;                // "备注"
    QString memberNo;              // "会员编号"; empty without a member
    // The member the cashier was shown the bill's stored value going back
    // to; empty when none. Found gone by a settlement that would give it
    // back, it is refused (StoredValueMemberGone) so the cashier is told
    // before anything is written that it goes back in cash.
    QString storedValueBackTo;
    double discountRate = 1.0;     // "折扣"
    double toSettle = 0.0;         // "结算金额"
    double paid = 0.0;             // "已交"
    double allowance = 0.0;        // "折让"
    double cash = 0.0;             // "现金支付"
    double voucher = 0.0;          // "代金券支付"
    double storedValue = 0.0;      // "储值卡支付"
    double creditCard = 0.0;       // "信用卡支付"
    double change = 0.0;           // "找零"
    lobbix::LinesStamp lineStamp; // tbl_jz_bkxfb rows as loaded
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
    NonCashOverpaid,     // settle: allowance, voucher, stored value and bank card exceed what is owed
    RefundAbovePaid,     // settle: more change than the cash and what was paid before
    InvalidAmount,       // an amount or rate outside what its field accepts
    MemberMissing,       // settle: the member number matches no member
    InsufficientBalance, // settle: the card payment is above the balance
    NewLines,            // the bill's lines changed since the load
    NotOpen,             // the bill is no longer open (settled or merged elsewhere)
    IllegalCard,         // IC card of another system or another member
    CardWriteFailed,     // the IC card could not be rewritten
    // settle: stored value paid on the bill goes back to its member, and
    // another member is on the checkout
    StoredValueOfAnotherMember,
    // the member of storedValueBackTo (`message`) is gone since the bill was
    // loaded: its stored value would go back in cash
    StoredValueMemberGone,
    Failed,              // a database error; `message` holds its text
};

struct SettlementResult {
    SettlementOutcome outcome = SettlementOutcome::Failed;
    QString message;
    // With Failed: the member's side of the settlement could not be undone
    // yet; the next settlement of the bill finishes or undoes it.
    bool memberSidePending = false;
    // Settled: what went back to the stored value of `storedValueMember`.
    double storedValueBack = 0.0;
    QString storedValueMember = {};
    // Settled: the cash handed back now, the change of a paid bill or the
    // stored value of a gone member handed back by a free or void one.
    double cashBack = 0.0;
    // How the press ended, for its press series, under the bill's key.
    PressEnd press = {};
};

namespace checkout {

// The key of the settlement of a bill whose press gives none.
QString SettlementKey(const QString& billNo);

// What a settlement posts, for its press's key: the bill as loaded, its
// kind, the member, every amount, the remark and the lines' factors.
PressContent SettlementContent(const CheckoutSettlementInput& input);
// "账单…已经结账，不需要重新结账。": what stands once the bill is settled.
PostingThatStands SettlementThatStands(const QString& billNo);
// Adds the lines a settlement settles, each at its factor, to its press's
// content.
void AddSettledLines(PressContent& content, const std::vector<SettlementLine>& lines);

// Settles the bill by input.kind. Nothing is written unless the result is
// Settled. `member` may be null when the member database is not open; a
// member settlement then reports MemberMissing.
SettlementResult SettleBill(CADODatabase& main, CADODatabase* member, const CheckoutSettlementInput& input);

// Lets one number of the bill leave: closes its open usage record at `now`
// and frees it (dirty with needsCleaning). Settled when written; NotOpen
// when the number has no open record on the bill any more.
SettlementResult CheckoutSingleNumber(CADODatabase& main, const QString& number, int venueKind,
                                      const QString& billNo, bool needsCleaning, const QDateTime& now);

// Points a paid settlement earns: what the guest really paid now and the
// bill keeps, the due less the allowance, the vouchers and the prepaid part
// the bill keeps, whatever medium the payment came from (never below 0), as
// a deposit of it would have earned.
double EarnedPoints(const CheckoutSettlementInput& input);

// The settlement's payment as the shared payment check reads it;
// `storedBefore` is the part of what was paid before that came from stored value.
lobbix::SettlementPayment PaymentOf(const CheckoutSettlementInput& input, double storedBefore = 0.0);

// The checks of a paid settlement that need no database, in the order the
// cashier is told: the amounts, the balance, the payment rule. Settled when
// they pass.
SettlementOutcome CheckSettlementPayment(const CheckoutSettlementInput& input);

// True when the allowance, vouchers, stored value and bank card together
// exceed what is still owed (the due less the prepaid part): the change
// would then be paid out of the drawer for money that is no cash.
bool NonCashOverpaid(const CheckoutSettlementInput& input);

// The number of a voucher or deposit receipt of the bill about to be
// printed, taken first.
struct VoucherPrintNumber {
    bool counted = false; // the bill's header counted it: `number` is its print count now
    int number = 0;
    // Why it could not be taken, as the desk is told it before a checkout
    // ("凭证没有打印：..."): "打印次数不能记下" with the reason when nothing was
    // counted, PrintCountUnknownText when the commit's answer was lost,
    // BillGoneText when the bill has no header (merged into another).
    // Empty only when it was taken.
    QString failure;
    // With a failure: the bill has no header any more; nothing was counted.
    bool billGone = false;
    // With a failure: the answer to the count's commit was lost, so the
    // count may have been kept (else nothing was counted), and the error,
    // for a receipt of money already kept to tell in its own words.
    bool countUnknown = false;
    std::optional<CAdoError> error;
};

// Takes the number of the bill's next voucher or deposit receipt (they
// share one count): its print count (ndycs) one up, in a transaction of
// its own, before anything is printed. A count that cannot be written (the
// database busy past its bound, a failure) or may have been (a session
// lost at the commit) comes back as `failure`, so nothing is printed and no
// number is ever printed twice, by this desk or another.
VoucherPrintNumber TakeVoucherPrintNumber(CADODatabase& main, const QString& billNo);

// What the desk is told when the commit of a print number lost its answer:
// it is not known whether the number was counted.
QString PrintCountUnknownText();

// A receipt of `billNo` not printed because the bill is no longer there:
// "凭证没有打印：账单…已经并入账单…。" when `mergedInto` (the bill that holds
// its numbers now) could be read, else that it is gone, likely merged.
QString BillGoneText(const QString& billNo, const QString& mergedInto = QString());

// Gives back `number`, taken for a voucher the printer did not take, unless
// a later print has taken the next one meanwhile. False when it could not
// be given back: the count then stays one up, a number left out, never one
// repeated.
bool ReturnVoucherPrintNumber(CADODatabase& main, const QString& billNo, int number);

} // namespace checkout
