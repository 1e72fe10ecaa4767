/*
 * Builds the text of the registration slip as a list of lines, from values the caller has already
 * formatted. The heading and the number rows share SlipRow, which keeps their columns aligned.
 */
#include "CheckInSlip.h"

#include <tags/CheckoutVoucher.h>

namespace checkin {

namespace {

QString SlipRow(const QString& number, const QString& mode, const QString& price, const QString& kind)
{
    // The widths add up to 32, inside the rule of 39 dashes that frames the table.
    return checkout::VoucherRow({{number, 10}, {mode, 6}, {price, 8}, {kind, 8}});
}

} // namespace

QStringList SlipLines(const CheckInSlipData& data)
{
    const QString rule = QString(39, QLatin1Char('-'));
    QStringList lines;
    lines << QStringLiteral("来宾登记");
    lines << QStringLiteral("账单号:%1").arg(data.billNo);
    lines << rule;
    lines << SlipRow(QStringLiteral("牌号"), QStringLiteral("包夜"), QStringLiteral("单价"), QStringLiteral("类型"));
    for (const CheckInSlipNumber& number : data.numbers) {
        const QString mode = number.timingMode == 0 ? QStringLiteral("计时") : QStringLiteral("包夜");
        // Price and type stay empty under their headings, as CheckInSlipNumber carries neither.
        lines << SlipRow(number.number, mode, QString(), QString());
    }
    lines << rule;
    lines << QStringLiteral("请当面核对金额");
    lines << QStringLiteral("客人签署 GUEST'S SIGNATURE：");
    lines << QString(33, QLatin1Char('-'));
    lines << QStringLiteral("操作员：%1").arg(data.operatorName);
    lines << QStringLiteral("打印时间:%1").arg(data.printTime);
    return lines;
}

} // namespace checkin
