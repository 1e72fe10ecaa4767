/*
 * Describes the printer page as a PageSetup and passes it to CBaseDataPage, which runs it.
 * Printers are listed per system, in the order of their key ndyjsy.
 */
#include "Dlgjcdyjset.h"

using namespace basedata;

namespace {

PageSetup Setup()
{
    PageSetup s;
    s.idd = 170;
    s.title = QStringLiteral("打印服务器");
    s.table = QStringLiteral("tbl_dic_dyfwq");
    s.key = QStringLiteral("ndyjsy");
    s.listId = 1076;
    s.listColumns = {{QStringLiteral("编号"), 80, QStringLiteral("ndyjbh"), FieldKind::Integer},
                     {QStringLiteral("打印机"), 140, QStringLiteral("strdyjmc")},
                     {QStringLiteral("端口号"), 100, QStringLiteral("strDkh")},
                     {QStringLiteral("驱动"), 140, QStringLiteral("strDriver")},
                     {QStringLiteral("设备"), 140, QStringLiteral("strDevice")},
                     {QStringLiteral("输出"), 140, QStringLiteral("strOutput")}};
    // The number typed here is ndyjbh, an ordinary column; rows are identified by ndyjsy, so
    // changing the number still edits the same printer. Of the texts only the name has a prompt
    // for being empty.
    s.fields = {IntegerField(1073, QStringLiteral("打印机编号"), QStringLiteral("ndyjbh")),
                TextField(1074, QStringLiteral("打印机名称"), QStringLiteral("strdyjmc"), 50, QStringLiteral("请录入打印机")),
                TextField(1075, QStringLiteral("端口"), QStringLiteral("strDkh"), 50),
                TextField(1077, QStringLiteral("驱动"), QStringLiteral("strDriver"), 50),
                TextField(1078, QStringLiteral("设备"), QStringLiteral("strDevice"), 50),
                TextField(1079, QStringLiteral("输出"), QStringLiteral("strOutput"), 50)};
    s.listQuery = QStringLiteral("select * from tbl_dic_dyfwq where nxtlbIndex =? order by ndyjsy");
    // The list query has one parameter, the system, so it depends on this combo being there to
    // supply it.
    s.systemCombo = true;
    return s;
}

} // namespace

CDlgjcdyjset::CDlgjcdyjset(QWidget* parent)
    : CBaseDataPage(Setup(), parent)
{
}
