#pragma once
// The part payment on an open number-mode bill, "预收押金" of the checkout:
// the amounts are added to the bill's paid amount and payment columns, a
// "前台收银" payment record is written and the bill stays open; with a
// member on the checkout, the stored-value part is taken from the member's
// stored value and virtual value and the points grow by what the guest
// paid (vouchers earn none); the bill keeps what they grew by, so that they
// go back with the deposit when its checkout hands it back. Widget-free.
//
// Only the deposit is recorded: the bill's consumption is the member's
// when the bill is settled, not now. Every check comes before the first
// write; a bill no longer open takes no deposit. Without a member the main
// database's rows are one transaction that records the deposit's key; with
// one, both databases go through the two-database posting under it. The
// key is its press's (the dialog's press series, made of what the deposit
// takes), so pressing again after a failure or a lost answer never takes it
// twice: a press that finds it taken says it stands and prints no receipt. An IC card is checked before anything is written and
// rewritten once the member's side holds (put back when the posting is
// given up). The receipt is printed by the caller after the deposit is
// taken, from what the deposit then reads for it (the bill's numbers, its
// 台号) and under the number it then takes from the bill's print count as a
// voucher's is taken (TakeVoucherPrintNumber), all within the posting's
// busy bound; a bill merged into another meanwhile has neither, and its
// receipt is not printed.

#include <tags/CheckoutSettlement.h>

#include <common/AfterPosting.h>
#include <money/MemberMoney.h>
#include <Varnik/PressSeries.h>

#include <QDateTime>
#include <QString>
#include <QStringList>

class CADODatabase;
class CIc4442Card;

struct DepositInput {
    QString key;               // the press's key (PressSeries); empty: none kept
    QString billNo;
    // A usage record of the bill as loaded (nkdbhsysy); 0: none. A bill
    // merged away before the receipt is found in the bill it now belongs to.
    int usageKey = 0;
    QString memberNo;          // empty without a member
    double cash = 0.0;         // "现金支付"
    double voucher = 0.0;      // "代金券支付"
    double storedValue = 0.0;  // "储值卡支付"
    double creditCard = 0.0;   // "信用卡支付"
    QString remark;            // "备注": the bill's remark
    int venueKind = 0;
    QString venueName;
    int account = 0;
    QString operatorName;      // strdlzh; empty: the account's login name, read by the deposit
    QDateTime now;
    CIc4442Card* icCard = nullptr; // with IC member cards (medium 1)
    int memberCardCode = 0;        // HYXTLB
};

enum class DepositOutcome {
    Taken,
    InvalidAmount,       // an amount outside the payment field
    MemberMissing,       // the member on the checkout is gone
    InsufficientBalance, // the stored-value part is above the balance
    NotOpen,             // the bill is no longer open
    CardReadFailed,
    IllegalCard,         // IC card of another system or another member
    CardWriteFailed,
    TakenOver,           // given up by another workstation; nothing of it stays
    // stored value of another member is on the bill (`message`: that member)
    StoredValueOfAnotherMember,
    Failed,              // a database error; `message` holds its text
};

struct DepositResult {
    DepositOutcome outcome = DepositOutcome::Failed;
    QString message;
    bool pending = false;      // Failed: the member's side waits for the next press
    // The member before the deposit, for the receipt.
    QString memberName;
    double memberPoints = 0.0;
    double memberRemain = 0.0;
    // Taken: the login name the deposit recorded, the receipt's cashier.
    QString operatorName;
    // Taken: the receipt's 台号, read after the deposit stood.
    QString receiptNumbers;
    // Taken: the receipt's number (not taken when its 台号 could not be read).
    checkout::VoucherPrintNumber receiptNumber;
    // Taken: why the receipt is not to be printed, as the desk is told it
    // (the deposit stands, then what did not happen: lobbix::ReceiptNotPrintedText,
    // the bill merged away, or the deposit taken by an earlier press of its
    // key); empty when it is to be printed.
    QString receiptFailure;
    // How the press ended, for its press series.
    PressEnd press = {};
};

// The sum of the payment parts (the allowance is no payment).
double DepositSum(const DepositInput& input);

namespace checkout {

// The deposit of `input` once it stands, for what the desk is told after it.
PostingThatStands DepositThatStands(const DepositInput& input);

// A new key for one deposit, for a deposit taken with no press series.
QString NewDepositKey();

// What a deposit takes, for its press's key: the bill, the member, each
// payment part and the remark it writes.
PressContent DepositContent(const DepositInput& input);

// Takes the deposit. `member` may be null when the member database is not
// open; a deposit with a member is then MemberMissing.
DepositResult TakeDeposit(CADODatabase& main, CADODatabase* member, const DepositInput& input);

struct DepositReceipt {
    QString billNo;
    QString numbers;        // every number ever on the bill, each followed by ";"
    double cash = 0.0, voucher = 0.0, storedValue = 0.0, creditCard = 0.0;
    bool hasMember = false;
    QString memberName;
    double memberPoints = 0.0; // before the deposit
    double memberRemain = 0.0; // before the deposit
    QString cashier;
    int printNumber = 1;       // the bill's print count with this receipt
    QString remark;
    QString openTime;          // "%Y-%m-%d %H:%M:%S"
    QDateTime printTime;
};

// "前台押金收取凭证" between the printer's titles and footers.
QStringList DepositReceiptLines(const DepositReceipt& receipt);

} // namespace checkout
