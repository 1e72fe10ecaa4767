/*
 * Appends one payment row to tbl_jz_skjl from a filled-in record. Amounts are rounded to cents on
 * the way in, and optional parts are written only when present. No transaction is opened here, so
 * grouping this row with other writes is up to the caller.
 */
#include "PaymentRecord.h"

#include <Tablor/ADORecordset.h>

#include <platform/Money.h>

namespace lobbix {

void WritePaymentRecord(CADODatabase& db, const PaymentRecord& record)
{
    CADORecordset rs(&db);
    // In standard SQL a comparison with NULL is true for no row, so this brings the columns
    // without loading existing payments.
    rs.Open(QStringLiteral("select * from tbl_jz_skjl where nskjlsy=NULL"));
    rs.AddNew();
    rs.SetField(QStringLiteral("nlxbh"), record.venueKind);
    // Reads up to the terminating zero, which the kind text must have.
    rs.SetField(QStringLiteral("strczlx"), QString::fromUtf16(record.kind));
    rs.SetField(QStringLiteral("ffkje"), money::RoundCents(record.total));
    rs.SetField(QStringLiteral("fxj"), money::RoundCents(record.cash));
    rs.SetField(QStringLiteral("fhyk"), money::RoundCents(record.storedValue));
    rs.SetField(QStringLiteral("fkh"), record.memberNo);
    rs.SetField(QStringLiteral("fyhk"), money::RoundCents(record.creditCard));
    rs.SetField(QStringLiteral("dtjzsj"), record.time);
    rs.SetField(QStringLiteral("nzhindex"), record.account);
    rs.SetField(QStringLiteral("strdlzh"), record.operatorName);
    rs.SetField(QStringLiteral("nxtlbIndex"), record.venueKind);
    // An absent optional leaves its column unset, which differs from writing 0 or an empty text.
    if (record.voucher)
        rs.SetField(QStringLiteral("fdjq"), money::RoundCents(*record.voucher));
    if (record.docNo)
        rs.SetField(QStringLiteral("strdjh"), *record.docNo);
    if (record.remark)
        rs.SetField(QStringLiteral("strbz"), *record.remark);
    if (record.preAuth)
        rs.SetField(QStringLiteral("fySq"), money::RoundCents(*record.preAuth));
    if (record.preAuthDone)
        rs.SetField(QStringLiteral("fysqwc"), money::RoundCents(*record.preAuthDone));
    // The fields set above are stored by this call, so new ones belong before it.
    rs.Update();
}

} // namespace lobbix
