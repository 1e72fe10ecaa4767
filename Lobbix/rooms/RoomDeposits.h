#pragma once
// The room deposits still owed to guests after checkout (未退押金) and their
// refund. Widget-free.
//
// A refund clears the bill's deposit and books the money handed over as a
// payment record "退还押金" of the refunding operator, in one transaction;
// the bill keeps the operator who settled it. The checkout left the kept
// deposit out of its own payment record (RoomCheckoutSettlement), so the
// drawer counts the money once, when it leaves. The refund's transaction
// records the key its press gives (the dialog's press series, made of the
// bill), so a press after a lost answer finds it.

#include <common/AfterPosting.h>
#include <money/MemberMoney.h>
#include <Varnik/PressSeries.h>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

class CADODatabase;

enum class DepositRefundOutcome {
    Refundable,     // Check: the deposit can be refunded
    Refunded,
    NoBill,         // no bill with that number (told nothing)
    NotSettled,     // "该帐单为非结帐状态"
    AlreadyReturned,// "该帐单已退押金"
    Failed,         // a database error
};

namespace roomdeposit {

// Settled bills of the venue kind whose number begins with `billPrefix`
// (as typed: '%' and '_' are plain characters), deposit owed (`returned` false) or not:
// 序号 (from 0), 帐单号, 操作时间, 操作人, 押金状态, 押金金额, 备注 (empty).
std::vector<QStringList> Bills(CADODatabase& db, int venueKind, const QString& billPrefix, bool returned);

// Whether the deposit of `billNo` can be refunded, with its amount. Throws
// lobbix::BillReadFailure when the bill cannot be read.
DepositRefundOutcome Check(CADODatabase& db, const QString& billNo, double* amount = nullptr);

// Refunds the deposit of `billNo`: checks again, clears nwtyj and fyj of a
// settled bill whose deposit is still owed, and adds the payment record
// "退还押金" (the amount paid out in cash, the bill number as its document
// number) for `account`, as `operatorName` (empty: the account's login
// name, read in the refund's transaction before it writes; a name that
// cannot be read is Failed). Nothing is written unless the result is
// Refunded. The transaction records `key` (empty: none); `press` receives
// how the press ended.
DepositRefundOutcome Refund(CADODatabase& db, const QString& billNo, int venueKind, int account,
                            const QString& operatorName, const QDateTime& now, QString* failure = nullptr,
                            const QString& key = QString(), PressEnd* press = nullptr);

// What a refund posts, for its press's key: the bill whose deposit it
// refunds (the amount is the bill's, and gone from it once refunded).
PressContent RefundContent(const QString& billNo);
// "押金…元已经退还，记在账单…上，不需要重新退还。"
PostingThatStands RefundThatStands(const QString& billNo, double amount);

} // namespace roomdeposit
