#pragma once
// The guest's order voucher "客人点菜凭证" on the receipt printer: every
// line the consumption entry lists, posted or not, with its subtotal.
// Widget-free; the printer adds its own head and foot.

#include <consumption/OrderItem.h>

#include <QString>
#include <QStringList>

#include <vector>

namespace consumption {

QStringList OrderVoucherLines(const QString& number, const QString& billNo, const std::vector<const COrderItem*>& lines,
                              const QString& login, const QString& printTime);

} // namespace consumption
