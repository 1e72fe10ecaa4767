/*
 * Sets up the base history query for count-card uses, passing it the headings, the SQL for a
 * period with both ends included, the export title and the cell function.
 */
#include "DlgHycxCkxf.h"

#include <Tablor/ADORecordset.h>

#include <platform/DateTime.h>
#include <platform/Money.h>

CDlgHycxCkxf::CDlgHycxCkxf(QWidget* parent)
    : CMemberHistoryQuery(parent, 309, QStringLiteral("次卡消费查询"),
                          {{QStringLiteral("会员编号"), 120}, {QStringLiteral("会员姓名"), 160}, {QStringLiteral("消费时间"), 140}, {QStringLiteral("剩余次数"), 80}, {QStringLiteral("操作人"), 100}},
                          QStringLiteral("SELECT * FROM tbl_hy_csxfjl where DateXfsj>=? and DateXfsj<=? order by ncsxfjl"),
                          QStringLiteral("次卡消费记录"), &CDlgHycxCkxf::Cells)
{
}

// Gives the three columns after the member's number and name, in the order of the headings. The
// uses left come from the record itself, so each row shows the count stored with that use, not the
// card's present one.
QStringList CDlgHycxCkxf::Cells(CADORecordset& rs)
{
    return {platform::FormatDateTime(rs.FieldODT(QStringLiteral("DateXfsj"))), QString::number(rs.FieldInt(QStringLiteral("nsycs"))),
            rs.FieldString(QStringLiteral("strczr"))};
}
