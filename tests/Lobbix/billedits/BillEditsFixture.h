#pragma once
// The sample hand-tag venue with bills checked in through the check-in
// dialog, and the rows that hang off a bill (lines, technician services,
// returned lines, kitchen dispatch rows) written as their screens write them.

#include "../tags/CheckoutFixture.h"

#include <billedits/BillEdits.h>

namespace billeditstest {

using testsupport::Engine;

class BillEditInstallation : public checkouttest::CheckoutInstallation {
public:
    int NumberId(const QString& number)
    {
        return Count(QStringLiteral("select nbhIndex from tbl_base_bhsz where strbhname=? and nxtlbIndex=2"), {number});
    }
    QString BillOf(const QString& number)
    {
        CADORecordset rs(Db());
        rs.Open(QStringLiteral("select strkdh from tbl_base_bhsz where strbhname=? and nxtlbIndex=2"), {number});
        return rs.IsEOF() ? QString() : rs.FieldString(0);
    }
    // The usage record of the number in use on its bill.
    int RecordOf(const QString& number)
    {
        return Count(QStringLiteral("select nkdbhsysy from tbl_jz_kdbhsyb where strbhname=? and nztbz=0 "
                                    "order by nkdbhsysy desc"),
                     {number});
    }
    // A line of the number on the bill, with a kitchen dispatch row, a
    // technician service and a returned line beside it; the line's id.
    int AddNumberLine(const QString& bill, const QString& number, double price)
    {
        const int id = NumberId(number);
        Run(QStringLiteral("insert into tbl_jz_bkxfb (nlxbh, strbhname, strkdh, nbhIndex, nxfxmIndex, strxfxmname, "
                           "njsIndex, strjsbh, fjg, fsm, dtjlsj, nzs, nzhindex, strdlzh, strbz, nxtlbIndex) "
                           "values (0, ?, ?, ?, 0, '茶', 0, '', ?, 1, ?, 0, 1, 'admin', '', 2)"),
            {number, bill, id, price, tablor::ServerClockNow()});
        const int line = Count(QStringLiteral("select max(nxfjlsy) from tbl_jz_bkxfb"));
        Run(QStringLiteral("insert into tbl_dy_dydl (nxtlbIndex, strbhname, nxfjlsy, strxfxmname, fsm, dtjlsj, ndyzt, "
                           "strkdh) values (2, ?, ?, '茶', 1, ?, 0, ?)"),
            {number, line, tablor::ServerClockNow(), bill});
        Run(QStringLiteral("insert into tbl_js_jssz (njsIndex, strjsbh, nxfxmIndex, strxfxmname, fJg, nxfjlsy, strkdh, "
                           "nbhIndex, strbhname, DateSzsj, DateJssj, nszzt) values (1, 'J1', 0, '按摩', 0, ?, ?, ?, ?, ?, ?, 1)"),
            {line, bill, id, number, tablor::ServerClockNow(), tablor::ServerClockNow()});
        Run(QStringLiteral("insert into tbl_jz_xfthlb (nlxbh, strbhname, strkdh, nbhIndex, nxfxmIndex, "
                           "strxfxmname, njsIndex, strjsbh, fjg, fsm, dtjlsj, nzhindex, strdlzh, nxtlbIndex) "
                           "values (0, ?, ?, ?, 0, '茶', 0, '', 1, 1, ?, 1, 'admin', 2)"),
            {number, bill, id, tablor::ServerClockNow()});
        return line;
    }
    int RowCount(const char* table, const QString& bill)
    {
        return Count(QStringLiteral("select count(*) from %1 where strkdh=?").arg(QLatin1String(table)), {bill});
    }
    QStringList LogLines()
    {
        return Rows(QStringLiteral("select strsj from tbl_system_logm order by nrzsy"));
    }
};

} // namespace billeditstest
