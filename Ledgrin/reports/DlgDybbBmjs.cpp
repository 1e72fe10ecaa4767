/*
 * Describes the department settlement report and supplies its query, leaving the table, export and
 * print to CReportPage. PageSpec is handed over during construction; the constructor then adds the
 * department list to the filter row. QueryRead packs the current period and department into a
 * function that reads the rows from whatever database it is given.
 */
#include <reports/DlgDybbBmjs.h>

#include <reports/ReportFilters.h>
#include <reports/SalesQueries.h>

#include <Varnik/Global.h>

#include <QComboBox>

using namespace reports;

namespace {

// A free function, because the base constructor needs the result before this class's own members
// exist.
ReportPageSpec PageSpec()
{
    ReportPageSpec spec;
    spec.dialogId = 157;
    spec.columns = {{QStringLiteral("项目名称"), 200}, {QStringLiteral("价格"), 100}, {QStringLiteral("数目"), 100},
                    {QStringLiteral("折扣"), 100},     {QStringLiteral("小计"), 100}, {QStringLiteral("时间"), 140},
                    {QStringLiteral("技师"), 100},     {QStringLiteral("赠送"), 100}, {QStringLiteral("账号"), 100},
                    {QStringLiteral("系统"), 100},     {QStringLiteral("部门"), 100}};
    spec.exportTitle = QStringLiteral("'部门结算表");
    spec.exportPeriodLine = false;
    spec.exportHeaders = {QStringLiteral("项目名称"), QStringLiteral("价格"), QStringLiteral("数目"),
                          QStringLiteral("折扣"),     QStringLiteral("小计"), QStringLiteral("时间"),
                          QStringLiteral("技师"),     QStringLiteral("赠送"), QStringLiteral("账号"),
                          QStringLiteral("系统"),     QStringLiteral("部门")};
    // Positions in columns: 项目名称, 时间, 技师 and 账号.
    spec.textColumns = {0, 5, 6, 8};
    spec.printTitle = QStringLiteral("部门结算表");
    spec.landscape = true;
    // The middle numbers are shares that add up to 1 (0.13 + 0.15 + 9 x 0.08), so widening one
    // column means narrowing another; the last number is the position in columns.
    spec.printColumns = {{QStringLiteral("项目名称"), 0.13, 0}, {QStringLiteral("价格"), 0.08, 1},
                         {QStringLiteral("数目"), 0.08, 2},     {QStringLiteral("折扣"), 0.08, 3},
                         {QStringLiteral("小计"), 0.08, 4},     {QStringLiteral("时间"), 0.15, 5},
                         {QStringLiteral("技师"), 0.08, 6},     {QStringLiteral("赠送"), 0.08, 7},
                         {QStringLiteral("账号"), 0.08, 8},     {QStringLiteral("系统"), 0.08, 9},
                         {QStringLiteral("部门"), 0.08, 10}};
    return spec;
}

} // namespace

CDlgDybbBmjs::CDlgDybbBmjs(const ReportContext& context, QWidget* parent)
    : CReportPage(context, PageSpec(), parent)
{
    m_cmbDepartment = DepartmentCombo(this, FilterRow(), MainGlobal());
}

RowsRead CDlgDybbBmjs::QueryRead()
{
    // Captures copies and not the page, so later changes to the filters do not alter a read
    // already prepared.
    return [begin = m_dtBegin, end = m_dtEnd, department = SelectedDepartment(m_cmbDepartment)](CADODatabase& db) {
        return DepartmentSettlement(db, begin, end, department);
    };
}
