/*
 * Sets up the base history query for count-card top-ups: the headings, the SQL, the export title
 * and the function that turns a record into cells. The two placeholders in the SQL are the start
 * and end of the period, both included.
 */
#include "DlgHycxCkcz.h"

#include <Tablor/ADORecordset.h>

#include <platform/DateTime.h>
#include <platform/Money.h>

CDlgHycxCkcz::CDlgHycxCkcz(QWidget* parent)
    : CMemberHistoryQuery(parent, 307, QStringLiteral("次卡充值查询"),
                          {{QStringLiteral("会员编号"), 120}, {QStringLiteral("会员姓名"), 160}, {QStringLiteral("充值次数"), 80}, {QStringLiteral("充值金额"), 80}, {QStringLiteral("充值时间"), 140}, {QStringLiteral("操作人"), 100}},
                          QStringLiteral("SELECT * FROM tbl_hy_csczjl where Dateczsj>=? and Dateczsj<=? order by nncsczjl"),
                          QStringLiteral("次卡充值记录"), &CDlgHycxCkcz::Cells)
{
}

// Gives the last four of the six columns; the member's number and name are not its work. The order
// must follow the headings in the constructor. Fields are read by name, so the table's own column
// order does not matter.
QStringList CDlgHycxCkcz::Cells(CADORecordset& rs)
{
    return {QString::number(rs.FieldInt(QStringLiteral("nczcs"))), money::Format(rs.FieldFloat(QStringLiteral("fczje"))),
            platform::FormatDateTime(rs.FieldODT(QStringLiteral("Dateczsj"))), rs.FieldString(QStringLiteral("strczr"))};
}
