#pragma once
// The lines of the registration slip of a number-mode check-in, beside the
// checkout's voucher (CheckoutVoucher). Widget-free: the receipt printer
// adds its own head and foot.

#include <QString>
#include <QStringList>

#include <vector>

struct CheckInSlipNumber {
    QString number;
    int timingMode = 0; // TimingMode: 0 prints "计时", any other "包夜"
};

struct CheckInSlipData {
    QString billNo;     // empty until the check-in is saved
    std::vector<CheckInSlipNumber> numbers; // in list order
    QString operatorName;
    QString printTime;  // "yyyy-MM-dd HH:mm:ss"
};

namespace checkin {

// The slip's lines in print order: title, bill number, the numbers in
// fixed columns of 10, 6, 8 and 8 bytes, the signature lines, operator and
// print time.
QStringList SlipLines(const CheckInSlipData& data);

} // namespace checkin
