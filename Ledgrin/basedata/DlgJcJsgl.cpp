/*
 * Configures the technician page: the table, the list, the entry fields and the log texts go into
 * one PageSetup, and CBaseDataPage does the work with it.
 */
#include "DlgJcJsgl.h"

using namespace basedata;

namespace {

// A free function because it runs as the argument of the base constructor, before the page's own
// members exist. The unnamed namespace keeps it apart from the Setup of other pages.
PageSetup Setup()
{
    PageSetup s;
    s.idd = 133;
    s.title = QStringLiteral("技师管理");
    s.table = QStringLiteral("tbl_base_jsgl");
    s.key = QStringLiteral("njsIndex");
    s.listId = 1006;
    s.listColumns = {{QStringLiteral("编号"), 100, QStringLiteral("strjsbh")},
                     {QStringLiteral("姓名"), 120, QStringLiteral("strjsName")},
                     {QStringLiteral("性别"), 80, QStringLiteral("strSex")},
                     {QStringLiteral("电话"), 100, QStringLiteral("strlxdh")},
                     {QStringLiteral("提成比例"), 80, QStringLiteral("ftcbl"), FieldKind::Amount}};
    // Only 编号 and 姓名 carry a text asking for an entry. 服务项目 is edited here but has no list column.
    s.fields = {TextField(1001, QStringLiteral("编号"), QStringLiteral("strjsbh"), 20, QStringLiteral("请录入编号")),
                TextField(1002, QStringLiteral("姓名"), QStringLiteral("strjsName"), 50, QStringLiteral("请录入姓名")),
                TextField(1003, QStringLiteral("性别"), QStringLiteral("strSex"), 10),
                TextField(1004, QStringLiteral("电话"), QStringLiteral("strlxdh"), 40),
                // The commission is the line's amount times this rate.
                AmountEditField(1005, QStringLiteral("提成比例"), QStringLiteral("ftcbl"), money::kRateField),
                TextField(1007, QStringLiteral("服务项目"), QStringLiteral("strFwxm"), 50)};
    s.listQuery = QStringLiteral("select * from tbl_base_jsgl order by njsIndex");
    // Neither column has an entry field on the page, so a new technician gets 0 in both from here.
    s.insertValues = {{QStringLiteral("njszt"), 0}, {QStringLiteral("njsds"), 0}};
    s.deleteLog = QStringLiteral("删除技师设置");
    s.updateLog = QStringLiteral("更新技师设置");
    return s;
}

} // namespace

CDlgJcJsgl::CDlgJcJsgl(QWidget* parent)
    : CBaseDataPage(Setup(), parent)
{
}
