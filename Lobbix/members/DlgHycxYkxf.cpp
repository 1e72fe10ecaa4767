/*
 * Sets up the base history query for month-card uses, passing it the headings, the SQL for a
 * period with both ends included, the export title and the cell function.
 */
#include "DlgHycxYkxf.h"

#include <Tablor/ADORecordset.h>

#include <platform/DateTime.h>
#include <platform/Money.h>

CDlgHycxYkxf::CDlgHycxYkxf(QWidget* parent)
    : CMemberHistoryQuery(parent, 310, QStringLiteral("月卡消费查询"),
                          {{QStringLiteral("会员编号"), 120}, {QStringLiteral("会员姓名"), 160}, {QStringLiteral("消费时间"), 140}, {QStringLiteral("操作人"), 100}},
                          QStringLiteral("SELECT * FROM tbl_hy_ykxfjl where Datexfsj>=? and Datexfsj<=? order by nYkxfjl"),
                          QStringLiteral("月卡消费记录"), &CDlgHycxYkxf::Cells)
{
}

// Gives the two columns after the member's number and name: the time, then the operator. A heading
// added in the constructor needs its cell here at the same place.
QStringList CDlgHycxYkxf::Cells(CADORecordset& rs)
{
    return {platform::FormatDateTime(rs.FieldODT(QStringLiteral("Datexfsj"))), rs.FieldString(QStringLiteral("strCzr"))};
}
