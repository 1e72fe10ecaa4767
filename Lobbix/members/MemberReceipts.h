#pragma once
// The lines of the member receipts, between the printer's titles and
// footers (CLPTCtrlEx). Widget-free, so the tests read them as printed.

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace members {

struct RechargeVoucher {
    QString number, name;
    double current = 0.0;   // 当前金额: the balance before
    double cash = 0.0, creditCard = 0.0, amount = 0.0;
    double balance = 0.0;   // 余额: what the recharge leaves
    QString operatorName;
    QDateTime printTime;
};
// "会员卡冲值凭证", for the guest to sign before the recharge.
QStringList RechargeVoucherLines(const RechargeVoucher& voucher);

struct ConsumptionVoucher {
    QString number, name;
    double amount = 0.0;
    double balanceAfter = 0.0; // 消费后余额
    QString operatorName;
    QDateTime printTime;
};
// "会员卡消费凭证".
QStringList ConsumptionVoucherLines(const ConsumptionVoucher& voucher);

struct CountCardReceipt {
    QString number, name, note;
    int uses = 0;      // added, or taken
    int usesLeft = 0;  // after the top-up or use
    double cash = 0.0, creditCard = 0.0;
    QDateTime time;
};
// "次卡充值" and "次卡消费".
QStringList CountTopUpLines(const CountCardReceipt& receipt);
QStringList CountUseLines(const CountCardReceipt& receipt);

struct MonthCardReceipt {
    QString number, name;
    QString paidMonth; // "%04d-%02d"
    double cash = 0.0, creditCard = 0.0;
    QDateTime time;
};
// "月卡充值" and "月卡消费".
QStringList MonthTopUpLines(const MonthCardReceipt& receipt);
QStringList MonthUseLines(const MonthCardReceipt& receipt);

} // namespace members
