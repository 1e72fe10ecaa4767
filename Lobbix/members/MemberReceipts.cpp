/*
 * Builds the printed text of the member slips, one list entry per line from top to bottom, out of
 * receipt structs the caller has already filled. Nothing is calculated or looked up here:
 * balances, uses left and times are printed as handed in, so they must be final before the call.
 * Sums share one formatter and times another, which keeps the slips alike.
 */
#include "MemberReceipts.h"

#include <platform/DateTime.h>
#include <platform/Money.h>

namespace members {

namespace {

QString Dashes(int count)
{
    return QString(count, QLatin1Char('-'));
}

QString Amount(double value)
{
    return money::Format(value);
}

} // namespace

// The new balance need not be the current one plus the amount paid, because the grade's ratio
// decides what is credited: with 50.00 on the card, 100.00 paid and a ratio of 1.2 the caller
// passes 170.00 as balance.
QStringList RechargeVoucherLines(const RechargeVoucher& voucher)
{
    return {QStringLiteral("会员卡冲值凭证"),
            Dashes(39),
            QStringLiteral("会员号:") + voucher.number,
            QStringLiteral("姓名:") + voucher.name,
            QStringLiteral("当前金额:") + Amount(voucher.current),
            QStringLiteral("现金冲值:") + Amount(voucher.cash),
            QStringLiteral("信用卡冲值:") + Amount(voucher.creditCard),
            QStringLiteral("冲值金额:") + Amount(voucher.amount),
            QStringLiteral("余额:") + Amount(voucher.balance),
            Dashes(39),
            QStringLiteral("请当面核对金额"),
            QStringLiteral("客人签署 GUEST'S SIGNATURE："),
            Dashes(33),
            QStringLiteral("操作员：") + voucher.operatorName,
            QStringLiteral("打印时间:") + platform::FormatDateTime(voucher.printTime)};
}

QStringList ConsumptionVoucherLines(const ConsumptionVoucher& voucher)
{
    return {QStringLiteral("会员卡消费凭证"),
            Dashes(33),
            QStringLiteral("姓    名:") + voucher.name,
            QStringLiteral("No.   :") + voucher.number,
            QStringLiteral("消费金额:") + Amount(voucher.amount),
            QStringLiteral("消费后余额:") + Amount(voucher.balanceAfter),
            Dashes(39),
            QStringLiteral("请当面核对金额"),
            QStringLiteral("客人签署 GUEST'S SIGNATURE："),
            Dashes(39),
            QStringLiteral("操作员  ：") + voucher.operatorName,
            QStringLiteral("打印时间:") + platform::FormatDateTime(voucher.printTime)};
}

// Here `uses` is the count added and `usesLeft` already includes it: 10 added to 4 left prints 10
// and 14.
QStringList CountTopUpLines(const CountCardReceipt& receipt)
{
    return {QStringLiteral("次卡充值"),
            QStringLiteral("卡号:") + receipt.number,
            QStringLiteral("姓名:") + receipt.name,
            QStringLiteral("本次充值次数:%1").arg(receipt.uses),
            QStringLiteral("剩余次数:%1").arg(receipt.usesLeft),
            QStringLiteral("现金:") + Amount(receipt.cash),
            QStringLiteral("信用卡:") + Amount(receipt.creditCard),
            QStringLiteral("备注:") + receipt.note,
            QStringLiteral("充值时间:") + platform::FormatDateTime(receipt.time)};
}

// Takes the same struct as the top-up, but `uses` now means the count taken: 3 taken from 10
// prints 3 and 7. The cash and credit card fields are not read, so they may stay at 0.
QStringList CountUseLines(const CountCardReceipt& receipt)
{
    return {QStringLiteral("次卡消费"),
            QStringLiteral("卡号:") + receipt.number,
            QStringLiteral("姓名:") + receipt.name,
            QStringLiteral("备注:") + receipt.note,
            QStringLiteral("本次消费:%1次").arg(receipt.uses),
            QStringLiteral("剩余次数:%1次").arg(receipt.usesLeft),
            QStringLiteral("消费时间:") + platform::FormatDateTime(receipt.time)};
}

QStringList MonthTopUpLines(const MonthCardReceipt& receipt)
{
    return {QStringLiteral("月卡充值"),
            QStringLiteral("卡号:") + receipt.number,
            QStringLiteral("姓名:") + receipt.name,
            QStringLiteral("充值月份:") + receipt.paidMonth,
            QStringLiteral("现金:") + Amount(receipt.cash),
            QStringLiteral("信用卡:") + Amount(receipt.creditCard),
            QStringLiteral("充值时间:") + platform::FormatDateTime(receipt.time)};
}

// The paid month and the sums are not read for a use and can be left unset.
QStringList MonthUseLines(const MonthCardReceipt& receipt)
{
    return {QStringLiteral("月卡消费"),
            QStringLiteral("卡号:") + receipt.number,
            QStringLiteral("姓名:") + receipt.name,
            QStringLiteral("消费时间:") + platform::FormatDateTime(receipt.time)};
}

} // namespace members
