#pragma once
// Changes to bills of the earlier hand-tag model, without widgets: moving
// a tag with its lines to a new bill (split), putting a free tag in place
// of one in use (swap), merging the bill of one tag into the bill of
// another, and changing how a checked-out bill was settled.
//
// Each edit makes its checks and writes in one transaction, so a refusal
// or a failure leaves the bills as they were. The transaction records the
// key its press gives (its dialog's press series, made of what the edit
// writes), so a press after a lost answer finds it.

#include <common/AfterPosting.h>
#include <money/MemberMoney.h>
#include <Varnik/PressSeries.h>

#include <QDateTime>
#include <QString>

class CADODatabase;

namespace oldtags {

enum class BillEditOutcome {
    Done,
    LastTag,          // "该帐单已不能分拆"
    BossCannotLeave,  // "账单中已经有人走了，此人为BOSS，不能分拆账单。"
    SplitSettled,     // "账单已经结帐，不能分拆。"
    OldTagNotInUse,   // "该手牌还没有启用"
    NewTagNotFree,    // "该手牌不可用"
    SwapSettled,      // "账单已经结帐，不能更换手牌。"
    CheaperTag,       // "第二种手牌单价低于第一种手牌，不能更换。"
    Tag1NotInUse,     // "该牌号还没有启用"
    Tag2NotInUse,     // "该牌号还没有启用"
    SameBill,         // "两张牌号已在同一张帐单上"
    Bill1Settled,     // "第一张账单已经结帐"
    Bill2Settled,     // "第二张账单已经结帐"
    Underpaid,        // "支付金额不足"
    InvalidAmount,    // an amount outside what its field accepts
    NotCheckedOut,    // the bill is still open: its settlement cannot be changed
    MemberPaid,       // a member paid from stored value: it cannot become on account or free
    StoredValueMoved, // the stored-value part differs from what the member paid
    Failed,           // a database error; `message` holds its text
};

struct BillEditResult {
    BillEditOutcome outcome = BillEditOutcome::Failed;
    QString message;
    // How the press ended, for its press series.
    PressEnd press = {};
};

// Moves `tagId` with its lines from `billId` to `newBillId`, creating that
// bill (with the id given) when it does not exist yet. The tag keeps its
// BOSS mark.
BillEditResult MoveTagToBill(CADODatabase& main, const QString& billId, int tagId, const QString& newBillId,
                             int account, const QDateTime& now, const QString& key = QString());

// Puts the free tag `newTag` in place of the tag in use `oldTag` on its
// open bill; the tag row takes the new tag's own bath-fee type. A tag of a
// cheaper type is refused.
BillEditResult SwapTag(CADODatabase& main, const QString& oldTag, const QString& newTag,
                       const QString& key = QString());

// Merges the bill of tag 2 into the bill of tag 1: tags (losing their BOSS
// mark) and lines move, bill 2's remark is added to bill 1's, and bill 2's
// header goes.
BillEditResult MergeTagBills(CADODatabase& main, const QString& tag1, const QString& tag2,
                             const QString& key = QString());

// The settlement of a checked-out bill as the change dialog edits it.
struct SettlementChange {
    QString billId;
    int mode = -1;            // 0 结账, 1 挂账, 2 免费; another value writes nothing
    QString remark;
    double settleAmount = 0;
    double cash = 0;
    double voucher = 0;
    double storedValue = 0;
    double creditCard = 0;
    QDateTime now;            // the takings' time when the bill has no header
    QString key;              // the press's key (PressSeries); empty: none kept
};

// Rewrites the bill's header and the cashier's takings row the checkout
// wrote (found by its time and cashier). The member's stored value is not
// moved by a change, so a bill paid from it keeps that part as it was and
// cannot become on account or free.
BillEditResult ChangeSettlement(CADODatabase& main, const SettlementChange& change);

// What each edit writes, for its press's key (the `key` of the edits
// above), and what stands once it is written.
PressContent SplitContent(const QString& billId, int tagId, const QString& newBillId);
// A bill of these tags has no number the desk knows: a split names each
// bill by a tag it holds ("手牌A01从手牌A02的账单分到新账单"), the new one by
// a tag moved to it before (`newBillTag`; empty: none yet).
PostingThatStands SplitThatStands(const QString& stayingTag, const QString& tagName, const QString& newBillTag);
PressContent SwapContent(const QString& oldTag, const QString& newTag);
PostingThatStands SwapThatStands(const QString& oldTag, const QString& newTag);
PressContent MergeContent(const QString& tag1, const QString& tag2);
PostingThatStands MergeThatStands(const QString& tag1, const QString& tag2);
PressContent ChangeContent(const SettlementChange& change);
PostingThatStands ChangeThatStands(const SettlementChange& change);

// "%04d%02d%02d%06d": the start date of the business day of the bill's
// checkout serial and the serial; a bill without one is given the next
// serial of the business day at `now`, with `key` (none when empty)
// recorded in the same transaction. Throws CAdoError on a data error.
QString SerialText(CADODatabase& main, const QString& billId, const QDateTime& now, const QString& shiftStart,
                   const QString& key = QString());

// What a serial taken for a bill posts, for its press's key: the bill.
PressContent SerialContent(const QString& billId);

// SerialText as an opening takes it, through `serials` (one press series
// of the opening's kind, held by whatever outlives the window): a bill
// given its serial by an earlier opening whose answer was lost is found
// (the key looked up first), never given a second one. A commit whose
// answer is lost is read again by its key on the same connection; when
// that cannot be read the press's outcome stays not known and the next
// opening looks it up. Throws CAdoError when the serial cannot be had,
// told in the system's words (the earlier outcome still not known
// included).
QString TakeSerialOnce(CADODatabase& main, PressSeries& serials, const QString& billId,
                       const QDateTime& now, const QString& shiftStart);

// What 结账修改 shows of a checked-out bill as it opens.
struct ChangeDialogData {
    QString serialText;    // empty when it could not be had
    QString serialFailure; // why not, the data layer's words; empty when it was had
    bool headerFound = false;
    int state = 0;         // nJieZhangState
    double bathFee = 0;    // fmenpiao
    double settleAmount = 0;
    QString remark;
    double cash = 0;       // the parts of a paid bill (state 1); 0 otherwise
    double voucher = 0;
    double storedValue = 0;
    double creditCard = 0;
    double total = 0;      // ChangeDialogTotal
};

// Reads it through `main`, the serial taken by TakeSerialOnce at the
// server's time when the bill has none; a serial that cannot be had (nor
// the server's time) is told in `serialFailure` and the rest is read all
// the same, as of one moment. Throws CAdoError (BillReadFailure) when the
// rest cannot be read.
ChangeDialogData LoadChangeDialog(CADODatabase& main, PressSeries& serials, const QString& billId,
                                  const QString& shiftStart);

// Bath fee (fmenpiao of the header) plus the lines with their numbers'
// minimum charges, without the global discount or rounding.
double ChangeDialogTotal(CADODatabase& main, const QString& billId, double bathFee);

} // namespace oldtags
