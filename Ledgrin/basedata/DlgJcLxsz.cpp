/*
 * Describes the types page as data for the shared base-data page: Setup fills a PageSetup with the
 * table, the form, the list query and the rules for deleting, and the constructor hands it to
 * CBaseDataPage.
 */
#include "DlgJcLxsz.h"

#include "NumberRules.h"

using namespace basedata;

namespace {

PageSetup Setup()
{
    PageSetup s;
    s.idd = 134;
    s.title = QStringLiteral("类型设置");
    s.table = QStringLiteral("tbl_base_leixing");
    s.key = QStringLiteral("nlxbh");
    s.listId = 1010;
    s.listColumns = {{QStringLiteral("序号"), 80, QString()}, {QStringLiteral("类型"), 400, QStringLiteral("strlxname")}};
    s.fields = {TextField(1009, QStringLiteral("名    称"), QStringLiteral("strlxname"), 50, QStringLiteral("请录入名称"))};
    s.listQuery = QStringLiteral("select * from tbl_base_leixing where nxtlbIndex=? order by nlxbh");
    s.systemCombo = true;
    s.systemOnUpdate = true;
    s.dependentDeletes = {QStringLiteral("delete from tbl_base_bhsz where nlxbh =?")};
    // An empty text raises no objection to the delete. With the type's numbers 101 and 102 busy
    // the text is 该类型的编号101、102正在使用，不能删除.
    s.deleteRefusal = [](CADODatabase& db, int key) {
        const QStringList busy = NumbersInUse(db, QStringLiteral("nlxbh=?"), {key});
        return busy.isEmpty() ? QString()
                              : QStringLiteral("该类型的编号%1正在使用，不能删除").arg(busy.join(QStringLiteral("、")));
    };
    s.deleteLog = QStringLiteral("删除类型设置");
    s.updateLog = QStringLiteral("修改类型设置设置");
    return s;
}

} // namespace

CDlgJcLxsz::CDlgJcLxsz(QWidget* parent)
    : CBaseDataPage(Setup(), parent)
{
}
