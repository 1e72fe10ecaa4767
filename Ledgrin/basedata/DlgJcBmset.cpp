/*
 * Describes the department page as data, one table, one text field and a two-column list, and
 * hands it to CBaseDataPage, adding no behaviour of its own.
 */
#include "DlgJcBmset.h"

using namespace basedata;

namespace {

PageSetup Setup()
{
    PageSetup s;
    s.idd = 156;
    s.title = QStringLiteral("部门设置");
    s.table = QStringLiteral("tbl_js_bmb");
    s.key = QStringLiteral("nbmsy");
    s.listId = 1061;
    // 序号 names no table field; only 部门 is tied to one, strbmmc.
    s.listColumns = {{QStringLiteral("序号"), 100, QString()}, {QStringLiteral("部门"), 280, QStringLiteral("strbmmc")}};
    s.fields = {TextField(1062, QStringLiteral("部门名称"), QStringLiteral("strbmmc"), 100, QStringLiteral("请录入部门"))};
    s.listQuery = QStringLiteral("select * from tbl_js_bmb order by nbmsy");
    s.insertValues = {{QStringLiteral("strbmbh"), QString()}};
    s.deleteLog = QStringLiteral("删除结算部门设置");
    s.updateLog = QStringLiteral("更新结算部门设置");
    s.renumberAfterDelete = true;
    return s;
}

} // namespace

CDlgJcBmset::CDlgJcBmset(QWidget* parent)
    : CBaseDataPage(Setup(), parent)
{
}
