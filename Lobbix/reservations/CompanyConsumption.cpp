/*
 * Works out what contract companies' guests consumed in a period, from the bill lines in the
 * database. BuildConsumptionReport first reads the companies, then asks DiscountedCents twice for
 * each, once per kind, and adds the results to the totals. CompanyLines lists the lines behind one
 * such figure. Both go through OpenLines, so the report and the list select lines by the same
 * conditions.
 */
#include "CompanyConsumption.h"

#include <common/Codes.h>

#include <Tablor/ADORecordset.h>

#include <platform/Money.h>


namespace contract {

namespace {

const QString kRoomChargeItem = QStringLiteral("房费");

// The normal lines of the company's bills in [from, to); `kind` narrows them
// to room charges or the rest.
bool OpenLines(CADORecordset& rs, int companyId, const QDateTime& from, const QDateTime& to, ConsumptionKind kind)
{
    // Both variants end in one placeholder for the same item name, so the five values below fit
    // either query; their order has to follow the question marks.
    const QString narrow = kind == ConsumptionKind::RoomCharges
                               ? QStringLiteral(" and tbl_jz_bkxfb.strxfxmname=?")
                               : QStringLiteral(" and tbl_jz_bkxfb.strxfxmname<>?");
    return rs.Open(QStringLiteral("SELECT tbl_jz_bkxfb.* FROM tbl_jz_bkxfb,tbl_jz_kdjl where "
                                  "tbl_jz_bkxfb.strkdh=tbl_jz_kdjl.strkdh and tbl_jz_kdjl.nxydwsy=? and "
                                  "dtjlsj>=? and dtjlsj<? and nzs=?")
                       + narrow + QStringLiteral(" order by tbl_jz_bkxfb.nxfjlsy"),
                   {companyId, from, to, lobbix::Value(lobbix::LineKind::Normal), kRoomChargeItem});
}

// The report's figure of the lines of one kind: price x quantity x discount
// factor per line, in cents.
qint64 DiscountedCents(CADODatabase& db, int companyId, const QDateTime& from, const QDateTime& to,
                       ConsumptionKind kind)
{
    CADORecordset rs(&db);
    if (!OpenLines(rs, companyId, from, to, kind))
        return 0;
    qint64 cents = 0;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        // Each line is turned into cents before it is added, so the sum itself is exact. A price
        // of 80.00, quantity 2 and factor 0.9 add 14400.
        cents += money::ToCents(rs.FieldFloat(QStringLiteral("fjg")) * rs.FieldFloat(QStringLiteral("fsm")) *
                                rs.FieldFloat(QStringLiteral("fxfzkl")));
    }
    return cents;
}

} // namespace

lobbix::Period LastCompletedBusinessDay(const QDateTime& now, const QString& shiftStart)
{
    const lobbix::Period current = lobbix::BusinessDayAt(now, shiftStart);
    // If the current business day began on the 3rd at 06:00, the result runs from the 2nd at 06:00
    // to the 3rd at 06:00. The excluded end is the current day's start, so neighbouring periods
    // neither overlap nor leave a gap.
    return {current.start.addDays(-1), current.start};
}

CompanyConsumptionReport BuildConsumptionReport(CADODatabase& db, const QDateTime& from, const QDateTime& to,
                                                const QString& login)
{
    CompanyConsumptionReport report;
    CADORecordset rs(&db);
    const bool opened = login.isEmpty()
                            ? rs.Open(QStringLiteral("SELECT * FROM tbl_base_xydw order by nxydwsy"))
                            : rs.Open(QStringLiteral("SELECT * FROM tbl_base_xydw where strdlzh=? order by nxydwsy"),
                                      {login});
    // A failed read gives a report without rows and with zero totals, the same as a login that
    // entered no company.
    if (!opened)
        return report;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        CompanyConsumptionRow row;
        row.companyId = rs.FieldInt(QStringLiteral("nxydwsy"));
        row.agreementNumber = rs.FieldString(QStringLiteral("strxyh"));
        row.name = rs.FieldString(QStringLiteral("strxydw"));
        report.rows.push_back(row);
    }
    // The figures are filled in after the company list has been read to its end, so no line query
    // runs in the middle of that loop. The rows are taken by reference because the amounts are
    // stored in the report itself.
    for (CompanyConsumptionRow& row : report.rows) {
        row.roomCents = DiscountedCents(db, row.companyId, from, to, ConsumptionKind::RoomCharges);
        row.otherCents = DiscountedCents(db, row.companyId, from, to, ConsumptionKind::OtherConsumption);
        report.roomTotalCents += row.roomCents;
        report.otherTotalCents += row.otherCents;
    }
    return report;
}

qint64 ConsumptionLine::AmountCents() const
{
    // 12.50 x 3 gives 3750 here, while the report counts 3000 for the same line at a factor of
    // 0.8. The listed amounts therefore need not add up to the company's figure.
    return money::ToCents(price * quantity);
}

std::vector<ConsumptionLine> CompanyLines(CADODatabase& db, int companyId, const QDateTime& from,
                                          const QDateTime& to, ConsumptionKind kind)
{
    std::vector<ConsumptionLine> lines;
    CADORecordset rs(&db);
    // An empty list can mean a failed read as well as no lines in the period.
    if (!OpenLines(rs, companyId, from, to, kind))
        return lines;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        ConsumptionLine line;
        line.item = rs.FieldString(QStringLiteral("strxfxmname"));
        line.recorded = rs.FieldODT(QStringLiteral("dtjlsj"));
        line.price = rs.FieldFloat(QStringLiteral("fjg"));
        line.quantity = rs.FieldFloat(QStringLiteral("fsm"));
        lines.push_back(line);
    }
    return lines;
}

} // namespace contract
