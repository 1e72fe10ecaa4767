#pragma once
// The postings of the consumption entry on an open bill: the order's new
// lines with their kitchen rows and stock moves, and the rush, return,
// transfer and kind change of a posted line. Widget-free. Every check
// comes before the first write; each posting writes in one transaction,
// so a failure leaves nothing half-written; a new line is known by the
// identity its own insert returned. The order, the return, the transfer and
// the kind change are postings of the main database alone
// (lobbix::PostMemberMoney): the key their press gives is recorded in
// their transaction, and a lost answer to their commit is read again from it.

#include <consumption/OrderItem.h>

#include <money/MemberMoney.h>
#include <Varnik/PressSeries.h>

#include <platform/AmountParser.h>

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class CADODatabase;

// The open bill of an occupied number.
struct OpenNumber {
    int numberId = 0;     // nbhIndex
    QString billNo;       // strkdh
    int printCount = 0;   // ndycs of the bill
    bool held = false;    // found by HoldOpenNumber: the bill's lock is held
};

// Who posts, when, where.
struct PostingContext {
    int venueKind = 0;
    int account = 0;      // nzhindex
    QString login;        // strdlzh; empty: the account's, read by the posting (WithLogin)
    QDateTime now;        // the one time the posting writes
};

enum class ConsumptionOutcome {
    Posted,
    NotOccupied,    // "该编号已经结帐"
    NoBill,         // "该账单已经结帐"
    Printed,        // the bill was printed and the account may not add to it
    RoomCharge,     // a "房费" line cannot be returned
    NotPosted,      // the line is not on the bill yet
    LineGone,       // the line left the bill meanwhile (returned or moved elsewhere)
    InvalidAmount,  // a quantity or price that would move money the wrong way
    AlreadyPosted,  // an earlier press of the same posting stands (`message` tells it): nothing posted now
    Failed,         // a database error; see message
};

struct ConsumptionResult {
    ConsumptionOutcome outcome = ConsumptionOutcome::Failed;
    QString message;
    // How the press ended, for its press series (a lost answer not read
    // again: PressFate::Unknown).
    PressEnd press = {};
};

namespace consumption {

// The context with its operator's login name, read for its account on the
// posting's connection `db`, inside the posting's transaction before it
// writes, when the context names none (lobbix::OperatorNameOf). A read
// that fails throws CAdoError: the posting is refused with nothing written.
PostingContext WithLogin(CADODatabase& db, const PostingContext& context);

// The quantity of a new line: above 0 (a return is its own command), two
// decimals as the bill lines keep them.
inline constexpr money::AmountField kNewLineQuantityField{0.01, 99999.99, 2};

inline const QString kRoomChargeName = QStringLiteral("房费");

// `write` as one posting of the main database alone under `key` (none kept
// when empty): the key recorded first in its transaction, a lost answer to
// its commit read again from it (lobbix::PostMemberMoney). A refusal is
// lobbix::Refuse of the path's own outcome.
lobbix::MoneyPostingResult PostMainOnly(CADODatabase& db, const QString& key, const PostingThatStands& stands,
                                        const std::function<void()>& write);
// The consumption screens' result of such a posting.
ConsumptionResult ResultOf(const lobbix::MoneyPostingResult& posted);

// The open bill of `number` in the venue kind: NotOccupied, NoBill or
// Posted. Throws lobbix::BillReadFailure when the number or its bill
// cannot be read.
ConsumptionOutcome FindOpenNumber(CADODatabase& db, const QString& number, int venueKind, OpenNumber& out);
// FindOpenNumber inside the caller's transaction, then the bill lock
// (lobbix::LockOpenBill) and the number found again under it: Posted only
// while the bill is open and still the number's. Every posting that writes
// to a number's bill finds it this way. Throws outside a transaction.
ConsumptionOutcome HoldOpenNumber(CADODatabase& db, const QString& number, int venueKind, OpenNumber& out);
// The same for several numbers, their bills locked in one order.
// RequireHeld throws std::logic_error for a number found without the lock,
// so a posting that forgot it fails in its tests instead of racing a
// settlement.
ConsumptionOutcome HoldOpenNumbers(CADODatabase& db, const std::vector<QString>& numbers, int venueKind,
                                   std::vector<OpenNumber>& open);
void RequireHeld(const OpenNumber& open);
// Persons of the number on the bill (nddrs); 0 without a usage row.
int PersonsOf(CADODatabase& db, const QString& billNo, const QString& number);
// The number's lines of the bill, by identity, with their tastes.
std::vector<std::unique_ptr<COrderItem>> LoadLines(CADODatabase& db, const QString& number, const QString& billNo);

// What the operator is told of a quantity and price a new line may not
// carry; empty when it may: a quantity above 0 and a price not below 0,
// each inside its field with no more decimals than the field keeps, and
// their amount within what any amount field holds.
QString NewLineRefusal(double quantity, double price);
// True when NewLineRefusal has nothing to say.
bool ValidNewLine(double quantity, double price);

struct OrderInput {
    QString number;
    std::vector<const COrderItem*> lines; // the list in order; posted lines are skipped
    bool addedOrder = false;              // 加菜: job kind 1
    QString remark;                       // 备注 of the print job
    bool mayEditPrinted = false;          // right 67
    PostingContext context;
    QString key;                          // the press's key (PressSeries); empty: none kept
    PostingThatStands stands;     // what a later press finding the key posted tells
};
// Posts the new lines: bill lines, dispatch and taste rows of lines with a
// printer and one job for them, standard consumption, stock out; all of
// them in one transaction, however many.
ConsumptionResult PostOrder(CADODatabase& db, const OrderInput& input);
// What an order posts on `billNo`, for its press's key: the number, the
// bill, the job's kind and remark, and every field of each new line.
PressContent OrderContent(const OrderInput& input, const QString& billNo);
// What stands once the order is posted: "消费…元已经记账，记在账单…上，…":
// the amount of its new lines bought (gifts come to nothing).
PostingThatStands OrderThatStands(const OrderInput& input, const QString& billNo);

struct LineInput {
    QString number;
    int lineId = 0;
    QString name;                 // the line's name as listed
    QString remark;               // 备注 of a rush or return job
    bool mayEditPrinted = false;  // right 67
    PostingContext context;
    QString key{};                // a return's or transfer's press key; empty: none kept
    PostingThatStands stands{};
};
// 催菜: the line's dispatch rows move to a new rush job.
ConsumptionResult RushLine(CADODatabase& db, const LineInput& input);
// 退单: the line leaves the bill into the returned lines, a return job
// takes its dispatch rows when it has any, its standard consumption is
// reversed, a stock item's stock comes back, and the log says so.
ConsumptionResult ReturnLine(CADODatabase& db, const LineInput& input);
// 转单: the line, its dispatch rows and its technician service move to the
// target number's open bill. The taste rows follow the line by its identity.
ConsumptionResult TransferLine(CADODatabase& db, const LineInput& input, const QString& targetNumber);
// What a return, a transfer (to `targetNumber`) or a kind change (to
// `kind`) of a posted line posts, for its press's key, and what stands once
// it is posted.
PressContent ReturnContent(const LineInput& input);
PostingThatStands ReturnThatStands(const LineInput& input, const QString& billNo);
PressContent TransferContent(const LineInput& input, const QString& targetNumber);
PostingThatStands TransferThatStands(const LineInput& input, const QString& targetNumber);

struct LineKindInput {
    int lineId = 0;
    QString name;       // the line's name as listed
    int kind = 0;       // nzs: LineKind
    QString key;        // the press's key; empty: none kept
    PostingThatStands stands;
};
// 修改类型 of a posted line: its nzs, while its bill is open. NoBill when the
// bill is not open, LineGone when the line left it.
ConsumptionResult ChangeLineKind(CADODatabase& db, const LineKindInput& input);
PressContent LineKindContent(const LineKindInput& input);
PostingThatStands LineKindThatStands(const LineKindInput& input);

// The text an outcome is shown with (printed: `printedText`).
QString OutcomeText(const ConsumptionResult& result, const QString& printedText);

} // namespace consumption
