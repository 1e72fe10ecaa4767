#pragma once
// The lines of a checkout voucher on the receipt printer, in the narrow
// (printType 1), wide (2) and plain (any other) layouts, for the four
// checkout kinds. Widget-free: the printer adds its own head and foot.

#include <QString>
#include <QStringList>

#include <vector>

class CBillItem;

struct CheckoutVoucherData {
    int printType = 1;          // kflbdjprint.ini [SYSTEM] printType
    int kind = 0;               // CheckoutKind
    QString billNo;
    QString numberList;         // "A01;A02;"
    std::vector<const CBillItem*> lines; // the bill list in list order
    double total = 0.0;         // "合计"
    double discountRate = 0.0;  // "折扣"
    double toSettle = 0.0;      // "结算金额"
    double minCharge = 0.0;     // "最低消费额"
    double minAdjust = 0.0;     // "最低消费调整"
    double cash = 0.0;
    double voucher = 0.0;
    double storedValue = 0.0;
    double creditCard = 0.0;
    double allowance = 0.0;
    double change = 0.0;          // cash only; free or void: the cash handed back
    double storedValueBack = 0.0; // what goes back to stored value, not cash
    QString storedValueMember;    // whose stored value it goes back to
    bool hasMember = false;     // "会员编号：" not empty
    QString memberName;
    double memberPoints = 0.0;  // fIntegral as stored
    double memberRemain = 0.0;  // fRemainMoney minus "储值卡支付"
    QString cashier;
    int printNumber = 1;        // the print count before this voucher plus 1
    QString remark;
    QString openTime;
    QString printTime;
};

namespace checkout {

// The printer mode of a print type: 1 narrow, 2 wide, else the value itself.
int VoucherPrinterMode(int printType);

// The voucher's lines in print order.
QStringList VoucherLines(const CheckoutVoucherData& data);

// A table row: each cell's text padded with blanks and cut to its width in
// GBK bytes (whole characters only), so every cell starts at its byte.
struct VoucherCell {
    QString text;
    int width = 0;
};
QString VoucherRow(const std::vector<VoucherCell>& cells);

} // namespace checkout
