#include "BillLock.h"

#include <common/Codes.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/RowLock.h>

#include <platform/Money.h>

#include <algorithm>
#include <memory>

namespace lobbix {

int LockBill(CADODatabase& db, const QString& billNo)
{
    const std::unique_ptr<CADORecordset> rs(
        tablor::QueryForUpdate(db, QStringLiteral("select strkdh, nzdzt from tbl_jz_kdjl where strkdh=?"), {billNo}));
    if (!rs || rs->IsEOF())
        return -1;
    return rs->FieldInt(QStringLiteral("nzdzt"));
}

bool LockOpenBill(CADODatabase& db, const QString& billNo)
{
    if (billNo.isEmpty())
        return false;
    return LockBill(db, billNo) == Value(BillState::Open);
}

HeldBill LockBillAsLoaded(CADODatabase& db, const QString& billNo, double paidAsLoaded)
{
    if (billNo.isEmpty())
        return HeldBill::NotOpen;
    const std::unique_ptr<CADORecordset> rs(tablor::QueryForUpdate(
        db, QStringLiteral("select strkdh, nzdzt, coalesce(ffkje,0) as paid from tbl_jz_kdjl where strkdh=?"), {billNo}));
    if (!rs || rs->IsEOF() || rs->FieldInt(QStringLiteral("nzdzt")) != Value(BillState::Open))
        return HeldBill::NotOpen;
    if (money::CompareCents(rs->FieldFloat(QStringLiteral("paid")), paidAsLoaded) != 0)
        return HeldBill::PaymentsChanged;
    return HeldBill::Open;
}

bool LockOpenBills(CADODatabase& db, const QStringList& billNos)
{
    QStringList ordered = billNos;
    ordered.removeDuplicates();
    std::sort(ordered.begin(), ordered.end());
    bool open = true;
    // Every lock is taken even after a closed one, so the order holds.
    for (const QString& billNo : ordered)
        open = LockOpenBill(db, billNo) && open;
    return open;
}

int LockTagBill(CADODatabase& db, const QString& billId)
{
    const std::unique_ptr<CADORecordset> rs(tablor::QueryForUpdate(db,
        QStringLiteral("select strKaiDanID, bjiezhang from tbl_Guest_KaiDan_Record where strKaiDanID=?"), {billId}));
    if (!rs || rs->IsEOF())
        return -1;
    return rs->FieldInt(QStringLiteral("bjiezhang"));
}

} // namespace lobbix
