/*
 * Sets up a report page from a table of columns, chart series and print widths, and supplies its
 * query. The base page works from that specification; what this class adds is the department
 * filter and the read that uses it.
 */
#include <reports/DlgDybbbmhz.h>

#include <reports/ReportFilters.h>
#include <reports/SalesQueries.h>

#include <Varnik/Global.h>

#include <QComboBox>

using namespace reports;

namespace {

ReportPageSpec PageSpec()
{
    ReportPageSpec spec;
    spec.dialogId = 173;
    spec.columns = {{QStringLiteral("项目名称"), 200}, {QStringLiteral("价格"), 100}, {QStringLiteral("数目"), 100},
                    {QStringLiteral("金额"), 100},     {QStringLiteral("实收"), 100}, {QStringLiteral("优惠"), 100},
                    {QStringLiteral("赠送"), 100},     {QStringLiteral("免单"), 100}};
    spec.chart = true;
    // The last number of each series is the zero-based list column it charts: 2 is 数目, 7 is 免单.
    // 价格, column 1, has no series.
    spec.series = {{QStringLiteral("数量"), 1096, 2}, {QStringLiteral("金额"), 1097, 3},
                   {QStringLiteral("实收"), 1099, 4}, {QStringLiteral("优惠"), 1100, 5},
                   {QStringLiteral("赠送"), 1101, 6}, {QStringLiteral("免单"), 1102, 7}};
    spec.chartTitle = QStringLiteral("部门项目分析表(%1至%2)");
    spec.exportTitleCell = QStringLiteral("C1");
    spec.exportTitle = QStringLiteral("'部门汇总表");
    spec.exportHeaders = {QStringLiteral("项目名称"), QStringLiteral("价格"), QStringLiteral("数目"),
                          QStringLiteral("金额"),     QStringLiteral("实收"), QStringLiteral("优惠"),
                          QStringLiteral("赠送"),     QStringLiteral("免单")};
    spec.textColumns = {0, 3, 4, 5, 6, 7};
    spec.printTitle = QStringLiteral("部门汇总表");
    // Each entry ends with its list column; the widths, 0.3 and seven times 0.1, fill the line
    // exactly.
    spec.printColumns = {{QStringLiteral("项目名称"), 0.3, 0}, {QStringLiteral("价格"), 0.1, 1},
                         {QStringLiteral("数目"), 0.1, 2},     {QStringLiteral("金额"), 0.1, 3},
                         {QStringLiteral("实收"), 0.1, 4},     {QStringLiteral("优惠"), 0.1, 5},
                         {QStringLiteral("赠送"), 0.1, 6},     {QStringLiteral("免单"), 0.1, 7}};
    return spec;
}

} // namespace

CDlgDybbbmhz::CDlgDybbbmhz(const ReportContext& context, QWidget* parent)
    : CReportPage(context, PageSpec(), parent)
{
    m_cmbDepartment = DepartmentCombo(this, FilterRow(), MainGlobal());
}

// Period and department are copied now, so the returned read works on the connection it is given
// without touching the page's controls.
RowsRead CDlgDybbbmhz::QueryRead()
{
    return [begin = m_dtBegin, end = m_dtEnd, department = SelectedDepartment(m_cmbDepartment)](CADODatabase& db) {
        return DepartmentSummary(db, begin, end, department);
    };
}
