/*
 * Sets up the base history query for month-card top-ups, passing it the headings, the SQL for a
 * period with both ends included, the export title and the cell function.
 */
#include "DlgHycxykcz.h"

#include <Tablor/ADORecordset.h>

#include <platform/DateTime.h>
#include <platform/Money.h>

CDlgHycxykcz::CDlgHycxykcz(QWidget* parent)
    : CMemberHistoryQuery(parent, 308, QStringLiteral("月卡充值查询"),
                          {{QStringLiteral("会员编号"), 120}, {QStringLiteral("会员姓名"), 160}, {QStringLiteral("充值月份"), 80}, {QStringLiteral("充值金额"), 80}, {QStringLiteral("充值时间"), 140}, {QStringLiteral("操作人"), 100}},
                          QStringLiteral("SELECT * FROM tbl_hy_ykczjl where DateCzsj>=? and DateCzsj<=? order by nykczjl"),
                          QStringLiteral("月卡充值记录"), &CDlgHycxykcz::Cells)
{
}

// Gives the four columns after the member's number and name, in the order of the headings. The
// paid month is stored as text and shown as it stands, while the amount and the time are formatted
// here.
QStringList CDlgHycxykcz::Cells(CADORecordset& rs)
{
    return {rs.FieldString(QStringLiteral("strykczyf")), money::Format(rs.FieldFloat(QStringLiteral("fczje"))),
            platform::FormatDateTime(rs.FieldODT(QStringLiteral("DateCzsj"))), rs.FieldString(QStringLiteral("strCzr"))};
}
