#include "BusinessDataClearing.h"

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>

#include <platform/TimeOfDay.h>

namespace {

// The bills a clearing removes: settled in any way, on or before the day.
const QString kClosedBills = QStringLiteral("select strkdh from tbl_jz_kdjl where nzdzt<>0 and dtjzsj<=?");

struct BillRowTable {
    const char* table;
    const char* timeColumn;
};

// The tables whose rows belong to a bill through strkdh.
const BillRowTable kBillRows[] = {
    {"tbl_jz_bkxfb", "dtjlsj"},
    {"tbl_jz_kdbhsyb", "dtjssj"},
    {"tbl_jz_xfthlb", "dtjlsj"},
    {"tbl_js_jssz", "DateSzsj"},
};

} // namespace

QDate BusinessDateOf(const QDateTime& moment, const QString& shiftStart)
{
    QTime start = platform::ParseTimeOfDay(shiftStart);
    if (!start.isValid())
        start = QTime(0, 0, 0);
    return moment.time() < start ? moment.date().addDays(-1) : moment.date();
}

ClearingOutcome ClearBusinessData(CADODatabase& db, const QDate& day, const QDateTime& now,
                                  const QString& shiftStart)
{
    if (day >= BusinessDateOf(now, shiftStart))
        return ClearingOutcome::CurrentBusinessDay;
    const QDateTime end(day, QTime(23, 59, 59));
    db.RunInTransaction([&] {
        CADORecordset rs(&db);
        for (const BillRowTable& rows : kBillRows)
            rs.Execute(QStringLiteral("delete from %1 where strkdh in (%2)").arg(QLatin1String(rows.table), kClosedBills),
                       {end});
        // The points a cleared bill's deposits earned go with it.
        rs.Execute(QStringLiteral("delete from tbl_jz_DepositPoints where strkdh in (%1)").arg(kClosedBills), {end});
        rs.Execute(QStringLiteral("delete from tbl_jz_kdjl where nzdzt<>0 and dtjzsj<=?"), {end});
        // Rows of no remaining bill (a bill cleared earlier, or none at all).
        for (const BillRowTable& rows : kBillRows)
            rs.Execute(QStringLiteral("delete from %1 where %2<=? and (strkdh is null or strkdh not in "
                                      "(select strkdh from tbl_jz_kdjl))")
                           .arg(QLatin1String(rows.table), QLatin1String(rows.timeColumn)),
                       {end});
        // Points of no remaining bill: they carry no time of their own.
        rs.Execute(QStringLiteral("delete from tbl_jz_DepositPoints where strkdh is null or strkdh not in "
                                  "(select strkdh from tbl_jz_kdjl)"));
        // Payments, except those that name a bill still open.
        rs.Execute(QStringLiteral("delete from tbl_jz_skjl where dtjzsj<=? and (strdjh is null or strdjh not in "
                                  "(select strkdh from tbl_jz_kdjl where nzdzt=0))"),
                   {end});
        rs.Execute(QStringLiteral("delete from tbl_kc_bdb where dtsj<=?"), {end});
    });
    return ClearingOutcome::Cleared;
}
