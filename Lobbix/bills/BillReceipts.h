#pragma once
// Receipt-printer lines of the settled-bill screens: the reprint of a
// re-opened bill ("前台收款凭证") and the voucher of an on-account settlement
// ("前台挂账账单结账凭证"), each in the narrow layout (printType 1, 34-byte
// lines) or a wide one (any other printType, 52-byte lines). Widget-free:
// the printer adds its own head and foot.
//
// Table rows place their cells at fixed byte columns. A name is cut at a
// character boundary to its column; an amount is never cut: a cell too long
// for its column takes the room it needs, and a row that would then run
// past the printer's line is printed as the name on one line and the
// numbers on the next. Deliberately unlike the suite, which cut an amount to
// its column (12345.50 printed as 12345.): a receipt the guest checks and
// signs must never show an amount other than the one charged.

#include <QString>
#include <QStringList>

#include <vector>

class CBillItem;

namespace bills {

// The printer mode of a print type: 1 narrow, 2 wide, else the value itself.
int ReceiptPrinterMode(int printType);
// Bytes a receipt line of the print type holds: 34 narrow, else 52.
int ReceiptLineWidth(int printType);

struct ReceiptCell {
    QString text;
    int width = 0;
    bool amount = false; // never cut
};

// The lines of one table row (one, or two when the amounts overflow).
QStringList ReceiptRow(const std::vector<ReceiptCell>& cells, int lineWidth);

// The reprint of a re-opened bill, as the re-settle dialog holds it.
struct ReprintData {
    int printType = 1;
    QString billNo;
    QString numberList;                  // "A01;A02;"
    std::vector<const CBillItem*> lines; // list order; kinds 2, 5 and 3
    double paid = 0.0;
    double allowance = 0.0;
    double cash = 0.0;
    double voucher = 0.0;
    double storedValue = 0.0;
    double bankCard = 0.0;
    QString remark;
    QString cashier;   // the operator who prints
    QString openTime;  // dtkdsj
    QString printTime; // "%Y-%m-%d %H:%M:%S"
};

QStringList ReprintLines(const ReprintData& data);

// The voucher of an on-account settlement, printed before it is settled.
struct OnAccountVoucherData {
    int printType = 1;
    QString billNo;
    QString numberList;
    std::vector<const CBillItem*> lines;
    double listTotal = 0.0;   // "合计"
    double rate = 0.0;        // "折扣"
    double minCharge = 0.0;   // "最低消费额"
    double minAdjust = 0.0;   // "最低消费调整"
    double amountDue = 0.0;   // "结算金额"
    double cash = 0.0;
    double voucher = 0.0;
    double bankCard = 0.0;
    double storedValue = 0.0;
    double allowance = 0.0;
    double change = 0.0;          // cash only
    double storedValueBack = 0.0; // what goes back to stored value, not cash
    QString storedValueMember;    // whose stored value it goes back to
    bool hasMember = false;
    QString memberName;
    double memberPoints = 0.0; // fIntegral before this settlement
    double memberRemain = 0.0; // fRemainMoney before this settlement
    QString cashier;
    QString printTime;
};

QStringList OnAccountVoucherLines(const OnAccountVoucherData& data);

} // namespace bills
