#pragma once
// The checkout of a bill of the earlier hand-tag model, without widgets:
// the member discounts written to the bill's rows when a member card is
// read, and the posting that settles the bill (paid, on account, free or
// void), gives it its checkout serial, records the cashier's takings and
// lets its tags leave.
//
// Every check comes before the first write, and the main database's rows
// are written in one transaction, so a refusal writes nothing (not even a
// serial). The serial of the business day comes from the shared counter
// table with one atomic statement, so two desks never hand out the same
// one. A paid checkout by a member (stored value, points) also moves the
// member's row of the member database and goes through the two-database
// posting under the key "oldcheckout:<bill id>", so a retry never charges
// the member twice; a checkout that takes no money records its press's key
// (the dialog's press series, made of what it settles) instead.

#include <common/AfterPosting.h>
#include <common/PaymentCheck.h>
#include <money/MemberMoney.h>
#include <Varnik/PressSeries.h>

#include <QDateTime>
#include <QString>
#include <QStringList>

class CADODatabase;
struct CheckoutMember;

namespace oldtags {

// Values of the radio group "结账", "挂账", "免费", "退单".
enum class TagCheckoutMode : int {
    Settle = 0,
    OnAccount = 1,
    Free = 2,
    Void = 3,
};

struct TagCheckoutInput {
    QString billId;            // strKaiDanID
    int mode = 0;              // TagCheckoutMode
    QString remark;            // "备注"
    QString docNo;             // "单据号"
    QString memberNumber;      // the member read from the card; empty without one
    double settleAmount = 0;   // "结算金额"
    double cash = 0;           // "现金支付": tendered
    double voucher = 0;        // "代金券支付"
    double storedValue = 0;    // "储值卡支付"
    double creditCard = 0;     // "信用卡支付"
    double shownTotal = 0;     // the total the dialog showed ("共计金额")
    // The bill is settled by this command (false: a tag leaves on a bill
    // another tag pays for).
    bool settle = true;
    // 0: every tag still in leaves; else only this tag (单个结账).
    int leavingTag = 0;
    int account = 0;           // CGlobal::m_nzhindex
    QString operatorName;      // the member records' operator; empty: the account's, read by the checkout
    QString venueName;
    QDateTime now;             // server time of the command
    QString shiftStart;        // CLobbixApp::m_strShiftStart
    // The press's key (PressSeries) of a checkout that takes no
    // money; empty: none kept. A paid checkout keeps its bill's key.
    QString key;
};

enum class TagCheckoutOutcome {
    Done,
    InvalidCash,          // "现金金额不正确"
    InvalidVoucher,       // "代金券金额不正确"
    InvalidStoredValue,   // "储值卡金额不正确"
    InvalidCreditCard,    // "信用卡金额不正确"
    InvalidSettleAmount,  // "结算金额不正确"
    LinesChanged,         // the bill's total moved by more than 1.0 since it was shown
    Underpaid,            // "支付金额小于结算金额，不能结账"
    NonCashOverpaid,      // vouchers, stored value and credit card exceed the amount
    RefundAbovePaid,      // more change than the cash handed over
    InsufficientBalance,  // "会员卡余额不足，不能支付" (also with no member read)
    NotOpen,              // the bill was checked out already (or is gone)
    Failed,               // a database error; `message` holds its text
};

struct TagCheckoutResult {
    TagCheckoutOutcome outcome = TagCheckoutOutcome::Failed;
    QString message;
    int serial = 0;          // the bill's checkout serial (settling commands)
    QStringList leftTags{};  // names of the tags that left, for the shoe ticket
    // With Failed: the member's side could not be given up yet; the next
    // checkout of the bill finishes or undoes it.
    bool memberSidePending = false;
    // How the press ended, for its press series, under the key recorded.
    PressEnd press = {};
};

// The idempotency key of a bill's paid checkout (its money, its member
// side): a bill is paid once.
QString TagCheckoutKey(const QString& billId);

// What a checkout posts, for its press's key: the bill, the command and
// every typed value.
PressContent TagCheckoutContent(const TagCheckoutInput& input);
// "账单…已经结账，不需要重新结账。"
PostingThatStands TagCheckoutThatStands(const TagCheckoutInput& input);

// The cash kept of a paid checkout: the tendered cash less the change;
// 0 when the other payments alone exceed the amount.
double CashKept(const TagCheckoutInput& input);

// The checkout's payment as the shared payment check reads it: the change
// is what the payments exceed the amount by.
lobbix::SettlementPayment PaymentOf(const TagCheckoutInput& input);

// Points a paid checkout earns by the global discount's point rule (the
// first row of tbl_Global_Discount): fjifenRate x the amount when njifen
// is 1, else 0.
double EarnedPoints(CADODatabase& main, double settleAmount);

// Writes the discount factors of `member` to the bill's rows: every line
// with an item takes the item's discount of the member's grade and every
// tag row the grade's discount; a member whose stored value is above 1.0
// pays full price (factor 1.0 everywhere). Throws CAdoError on a data error.
void ApplyMemberDiscounts(CADODatabase& main, const QString& billId, const CheckoutMember& member);

// Checks out the bill by input.mode (or, with settle false, only lets the
// tag leave). Nothing is written unless the outcome is Done. `member` may
// be null when the member database is not open; a stored-value payment is
// then refused for lack of balance.
TagCheckoutResult CheckOutTagBill(CADODatabase& main, CADODatabase* member, const TagCheckoutInput& input);

} // namespace oldtags
