/*
 * Describes one editable phrase list over tbl_base_kwsd (its columns, its single edit field and
 * its query) as a PageSetup and passes it to CBaseDataPage, so the class adds no behaviour of its
 * own.
 */
#include "Dlgjckwcyy.h"

using namespace basedata;

namespace {

PageSetup Setup()
{
    PageSetup s;
    s.idd = 171;
    s.title = QStringLiteral("口味常用语");
    s.table = QStringLiteral("tbl_base_kwsd");
    s.key = QStringLiteral("nkwsy");
    s.listId = 1077;
    s.listColumns = {{QStringLiteral("序号"), 80, QString()}, {QStringLiteral("常用语"), 660, QStringLiteral("strkwyy")}};
    s.fields = {TextField(1078, QStringLiteral("口味常用语"), QStringLiteral("strkwyy"), 100, QStringLiteral("请录入常用语"))};
    s.listQuery = QStringLiteral("select * from tbl_base_kwsd order by nkwsy");
    return s;
}

} // namespace

CDlgjckwcyy::CDlgjckwcyy(QWidget* parent)
    : CBaseDataPage(Setup(), parent)
{
}
