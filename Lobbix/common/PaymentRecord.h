#pragma once
// One row of the cashier's takings (tbl_jz_skjl), as every posting that
// takes money writes it. Widget-free.

#include <QDateTime>
#include <QString>

#include <optional>

class CADODatabase;

namespace lobbix {

struct PaymentRecord {
    const char16_t* kind = nullptr;        // strczlx: a PaymentKind
    int venueKind = 0;                     // nlxbh and nxtlbIndex
    int account = 0;                       // nzhindex
    QString operatorName;                  // strdlzh
    QDateTime time;                        // dtjzsj
    double total = 0.0;                    // ffkje
    double cash = 0.0;                     // fxj
    double storedValue = 0.0;              // fhyk
    QString memberNo;                      // fkh
    double creditCard = 0.0;               // fyhk
    // The columns not every posting writes; an empty one stays unwritten.
    std::optional<double> voucher = {};       // fdjq
    std::optional<QString> docNo = {};        // strdjh
    std::optional<QString> remark = {};       // strbz
    std::optional<double> preAuth = {};       // fySq
    std::optional<double> preAuthDone = {}; // fysqwc
};

// Inserts the record in the caller's transaction; amounts are rounded to
// cents. A data error throws CAdoError.
void WritePaymentRecord(CADODatabase& db, const PaymentRecord& record);

} // namespace lobbix
