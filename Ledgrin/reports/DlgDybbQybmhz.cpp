/*
 * Describes the department summary report, with its chart, export and print, and supplies its
 * query. It adds no filter of its own, so the period held by the base page is all that QueryRead
 * passes on.
 */
#include <reports/DlgDybbQybmhz.h>

#include <reports/SalesQueries.h>

#include <Varnik/Global.h>

using namespace reports;

namespace {

ReportPageSpec PageSpec()
{
    ReportPageSpec spec;
    spec.dialogId = 175;
    spec.columns = {{QStringLiteral("部门"), 200}, {QStringLiteral("金额"), 100}, {QStringLiteral("实收"), 100},
                    {QStringLiteral("优惠"), 100}, {QStringLiteral("赠送"), 100}, {QStringLiteral("免单"), 100}};
    spec.chart = true;
    // The last number is the position in columns, so the five series are the amount columns 1 to
    // 5; column 0 holds the department. Moving a column means changing these and printColumns
    // together.
    spec.series = {{QStringLiteral("金额"), 1097, 1}, {QStringLiteral("实收"), 1099, 2},
                   {QStringLiteral("优惠"), 1100, 3}, {QStringLiteral("赠送"), 1101, 4},
                   {QStringLiteral("免单"), 1102, 5}};
    spec.chartTitle = QStringLiteral("企业部门分析表(%1至%2)");
    spec.exportTitleCell = QStringLiteral("B1");
    spec.exportTitle = QStringLiteral("'企业部门汇总表");
    spec.exportHeaders = {QStringLiteral("部门"), QStringLiteral("金额"), QStringLiteral("实收"),
                          QStringLiteral("优惠"), QStringLiteral("赠送"), QStringLiteral("免单")};
    spec.textColumns = {0};
    spec.printTitle = QStringLiteral("企业部门汇总表");
    // Shares add up to 1: 0.2 and five times 0.16.
    spec.printColumns = {{QStringLiteral("部门"), 0.2, 0},  {QStringLiteral("金额"), 0.16, 1},
                         {QStringLiteral("实收"), 0.16, 2}, {QStringLiteral("优惠"), 0.16, 3},
                         {QStringLiteral("赠送"), 0.16, 4}, {QStringLiteral("免单"), 0.16, 5}};
    return spec;
}

} // namespace

CDlgDybbQybmhz::CDlgDybbQybmhz(const ReportContext& context, QWidget* parent)
    : CReportPage(context, PageSpec(), parent)
{
}

RowsRead CDlgDybbQybmhz::QueryRead()
{
    // The period is copied when the function is made, so a later change of the dates needs a new
    // QueryRead.
    return [begin = m_dtBegin, end = m_dtEnd](CADODatabase& db) { return CompanyDepartmentSummary(db, begin, end); };
}
