#pragma once
// Deposits guests leave at the front desk apart from any bill
// (tbl_cz_yjgl), with the payment record each take and each refund writes
// (tbl_jz_skjl, "收取押金" and "退还押金"). Widget-free. A take and a refund
// each write in one transaction under the key their press gives (the
// dialog's press series, made of what the press posts), through the shared
// posting (money/MemberMoney), so pressing again after a lost answer finds
// it instead of posting it twice; a refund changes the deposit only while
// it is still held (nZt=0 in the WHERE clause, the rows changed counted),
// so a deposit is refunded once even from two workstations.

#include <common/AfterPosting.h>
#include <money/MemberMoney.h>
#include <Varnik/PressSeries.h>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

class CADODatabase;

namespace bills {

struct DepositEntry {
    QString room;
    QString guestName;
    QString idNumber;
    double amount = 0.0;
    QString remark;
    // The press's key (PressSeries); empty: none is kept.
    QString key{};
};

enum class DepositOutcome {
    Done,
    InvalidAmount,   // not a positive amount of the payment field
    AlreadyRefunded, // missing, or refunded already
    AlreadyTaken,    // an earlier press of the key posted it (`message`: what stands); nothing posted now
    Failed,          // a database error; `message` holds its text
};

struct DepositResult {
    DepositOutcome outcome = DepositOutcome::Failed;
    QString message;
    QString operatorName; // Done: the login name the rows record
    // How the press ended, for its press series.
    PressEnd press = {};
};

struct DepositDesk {
    int venueKind = 0;
    int account = 0;
    // Empty: the account's login name, read in the transaction before
    // anything is written; a name that cannot be read is Failed.
    QString operatorName;
    QDateTime now;
};

// A take of `amount` once it stands, for what the desk is told of it.
PostingThatStands DepositThatStands(double amount, const QString& room = QString());
// A refund of `amount` once it stands.
PostingThatStands RefundThatStands(double amount, const QString& room = QString());

// What a take posts, for its press's key: every field of the entry.
PressContent TakeContent(const DepositEntry& entry);
// What a refund posts: the deposit and its amount as the desk was shown it.
PressContent RefundContent(int depositId, double amount);

DepositResult TakeDeposit(CADODatabase& main, const DepositEntry& entry, const DepositDesk& desk);

// Refunds the held deposit `depositId` under `key` (empty: none kept);
// `stands` is what a later press that finds the key posted tells.
DepositResult RefundDeposit(CADODatabase& main, int depositId, const DepositDesk& desk, const QString& key = {},
                            const PostingThatStands& stands = {});

// The deposits of a state (0 held, 1 refunded), newest first: 房号, 姓名,
// 证件, 押金, 时间, 备注, 状态, 账号, with each row's nyjsy in `ids`; then the
// "合计" row (id 0).
std::vector<QStringList> DepositList(CADODatabase& main, int state, std::vector<int>& ids);

} // namespace bills
