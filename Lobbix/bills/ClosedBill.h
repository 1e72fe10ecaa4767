#pragma once
// A bill after its checkout, as the re-settle dialogs open it again: its
// numbers, its lines and the payment split of its header, and the two
// writes a re-settle makes (a line's price and quantity, the header's
// split). Widget-free.
//
// Every write makes its checks first and runs in one transaction of the
// main database; it changes a row only while the row still holds what was
// loaded (the loaded values are in the WHERE clause and the rows changed
// are counted), so of two workstations re-settling one bill the second is
// told the bill changed instead of overwriting the first. Each changed
// value is written to the operation log with its value before and after.
// A write records the key its press gives (the dialog's press series, made
// of what it writes) in its transaction, so a press after a lost answer
// finds it instead of being refused for a change that is its own.

#include <common/AfterPosting.h>
#include <money/MemberMoney.h>
#include <Varnik/PressSeries.h>
#include <tags/BillItem.h>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class CADODatabase;

namespace bills {

// One line of a closed bill with what the lists show beside the record.
struct ClosedBillLine {
    std::unique_ptr<CBillItem> item; // kind 2, 5 or 3 (BillItemKind)
    QString time;                    // dtjlsj, "%Y-%m-%d %H:%M:%S"
    QString operatorName;            // strdlzh of the line
};

// The payment split of a bill header.
struct PaymentSplit {
    double paid = 0.0;        // ffkje "付款金额"
    double allowance = 0.0;   // fxszr "销售折让"
    double cash = 0.0;        // fxj
    double voucher = 0.0;     // fdjq
    double storedValue = 0.0; // fhyk
    double bankCard = 0.0;    // fyhk
    double preAuth = 0.0;     // fySq
    int guestKind = 0;        // nlblx
    QString remark;           // strbz
};

struct ClosedBill {
    bool found = false;      // the header exists
    // Why the header could not be read (lobbix::BillReadFailedText); empty
    // when it was. Such a bill is not known to be gone.
    QString readFailure;
    int state = 0;           // nzdzt as loaded
    QString openTime;        // dtkdsj, "%Y-%m-%d %H:%M:%S"
    PaymentSplit split;
    // Tree texts of the bill's numbers: strbhname, with "(已走)" once left.
    QStringList numbers;
    // "A01;A02;": every number of the bill followed by ";".
    QString numberList;
    std::vector<ClosedBillLine> lines;
};

// Which gift lines a dialog lists: the number re-settle lists every line
// with nzs<>0, the room re-settle the gifts (nzs=1) only.
enum class GiftLines { AllOther, GiftsOnly };

// Loads the bill: numbers in the order of their key, then the lines counted
// toward the minimum charge, the lines outside it and the gifts, each by
// number and time. A missing header leaves found false and the split zero;
// one that cannot be read too, with readFailure, which is also reported.
ClosedBill LoadClosedBill(CADODatabase& main, const QString& billNo, GiftLines gifts);

// True when the allowance and the payment columns of the bill's re-settle
// dialog add up to the amount paid, to the cent. The room dialog counts the
// pre-authorisation; the number dialog neither shows nor edits it, so it is
// left out there and a split that adds up on screen is never refused.
bool Balances(const PaymentSplit& split, bool roomBill);

enum class ResettleOutcome {
    Saved,
    Unbalanced,       // the split does not add up
    InvalidAmount,    // an amount outside its field
    BillMissing,      // the header is gone
    ChangedElsewhere, // the header no longer holds what was loaded
    Failed,           // a database error; `message` holds its text
};

struct ResettleResult {
    ResettleOutcome outcome = ResettleOutcome::Failed;
    QString message;
    // How the press ended, for its press series.
    PressEnd press = {};
};

struct ResettleInput {
    QString billNo;
    int loadedState = 0;
    PaymentSplit loaded; // as the dialog loaded it
    PaymentSplit typed;  // as the operator leaves it
    // The room re-settle also writes the guest kind and the pre-authorisation;
    // the number re-settle the vouchers and the stored value.
    bool roomBill = false;
    int account = 0;
    QDateTime now;
    QString key{}; // the press's key (PressSeries); empty: none kept
};

// What a re-settle writes, for its press's key: the bill and its state,
// the split as loaded and as typed.
PressContent ResettleContent(const ResettleInput& input);
// "账单…的反打单修改已经保存，不需要重新保存。"
PostingThatStands ResettleThatStands(const QString& billNo);

// Writes the typed split to the header, with one log entry per changed value
// ("反打单%s,%s:%s->%s"). Nothing is written unless the result is Saved.
ResettleResult Resettle(CADODatabase& main, const ResettleInput& input);

struct LineEditInput {
    QString billNo;
    int lineId = 0;        // nxfjlsy
    QString name;          // for the log
    double oldPrice = 0.0; // as loaded
    double oldQuantity = 0.0;
    double price = 0.0;    // as typed
    double quantity = 0.0;
    int account = 0;
    QDateTime now;
    QString key{}; // the press's key (PressSeries); empty: none kept
};

// What a line edit writes, for its press's key: the line, its values as
// loaded and as typed.
PressContent LineEditContent(const LineEditInput& input);
// "消费记录…改为单价…、数量…已经保存，不需要重新保存。"
PostingThatStands LineEditThatStands(const LineEditInput& input);

// Stores a line's new unit price and quantity, logged with the old ones.
// BillMissing when the line is gone from the bill, ChangedElsewhere when it
// no longer holds the loaded values.
ResettleResult EditLine(CADODatabase& main, const LineEditInput& input);

} // namespace bills
