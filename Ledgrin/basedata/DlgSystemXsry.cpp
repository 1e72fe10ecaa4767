/*
 * Describes the sales staff page as a PageSetup and passes it to CBaseDataPage, which runs it. The
 * list query takes no parameter, so one list serves all systems.
 */
#include "DlgSystemXsry.h"

using namespace basedata;

namespace {

PageSetup Setup()
{
    PageSetup s;
    s.idd = 168;
    s.title = QStringLiteral("销售人员");
    s.table = QStringLiteral("tbl_base_xsry");
    s.key = QStringLiteral("nxsryIndex");
    s.listId = 1072;
    s.listColumns = {{QStringLiteral("编号"), 100, QStringLiteral("strxsbh")},
                     {QStringLiteral("姓名"), 200, QStringLiteral("strxsName")},
                     {QStringLiteral("电话"), 140, QStringLiteral("strlxdh")}};
    // Number and name carry a text to show when they are empty; the phone has none, so it may be
    // left out.
    s.fields = {TextField(1001, QStringLiteral("编号"), QStringLiteral("strxsbh"), 20, QStringLiteral("请录入编号")),
                TextField(1002, QStringLiteral("姓名"), QStringLiteral("strxsName"), 50, QStringLiteral("请录入姓名")),
                TextField(1004, QStringLiteral("电话"), QStringLiteral("strlxdh"), 40)};
    s.listQuery = QStringLiteral("select * from tbl_base_xsry order by nxsryIndex");
    s.deleteLog = QStringLiteral("删除销售部门设置");
    return s;
}

} // namespace

CDlgSystemXsry::CDlgSystemXsry(QWidget* parent)
    : CBaseDataPage(Setup(), parent)
{
}
