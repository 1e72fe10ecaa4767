/*
 * Builds the order voucher's text: heading, one row for each order line, a total and the signing
 * foot. The rows share one column layout through a small helper, and the total is summed alongside
 * them.
 */
#include "OrderVoucher.h"

#include <tags/CheckoutVoucher.h>

#include <platform/Money.h>

namespace consumption {

QStringList OrderVoucherLines(const QString& number, const QString& billNo, const std::vector<const COrderItem*>& lines,
                              const QString& login, const QString& printTime)
{
    auto row = [](const QString& a, const QString& b, const QString& c, const QString& d) {
        return checkout::VoucherRow({{a, 12}, {b, 6}, {c, 6}, {d, 6}});
    };
    const QString separator(39, u'-');
    QStringList out{QStringLiteral("客人点菜凭证"), QStringLiteral("编号:%1").arg(number),
                    QStringLiteral("账单号:%1").arg(billNo), separator,
                    row(QStringLiteral("项目"), QStringLiteral("小计"), QStringLiteral("单价"), QStringLiteral("数量"))};
    qint64 total = 0;
    for (const COrderItem* line : lines) {
        const double subtotal = line->m_fPrice * line->m_fQuantity;
        // Subtotals are added as whole cents, so no binary fractions build up: 12.50 x 3 adds
        // 3750, 8.00 x 1 adds 800, and the total prints from 4550.
        total += money::ToCents(subtotal);
        out << row(line->m_strName, money::Format(subtotal), money::Format(line->m_fPrice),
                   money::Format(line->m_fQuantity));
    }
    out << separator << QStringLiteral("合计：%1").arg(money::Format(money::FromCents(total)))
        << QStringLiteral("请当面核对金额") << QStringLiteral("客人签署 GUEST'S SIGNATURE：") << QString(33, u'-')
        << QStringLiteral("操作员：%1").arg(login) << QStringLiteral("打印时间:%1").arg(printTime);
    return out;
}

} // namespace consumption
