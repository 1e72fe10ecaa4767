/*
 * Describes the member spending totals to the shared report page as data and supplies its rows,
 * one per member with number, name and amount. QueryRead hands back a function that does the
 * reading, not the rows themselves. OnMakeChart replaces the base version so that the checked rows
 * reach the chart dialog labelled by name.
 */
#include <customers/DlgDybbHyxfhz.h>

#include <customers/MemberReports.h>

#include <reports/DlgDybbTbfx.h>

#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>
#include <platform/RowList.h>


using namespace reports;
using namespace customers;

namespace {

ReportPageSpec PageSpec()
{
    ReportPageSpec spec;
    spec.dialogId = 181;
    spec.columns = {{QStringLiteral("会员编号"), 160}, {QStringLiteral("会员姓名"), 100},
                    {QStringLiteral("消费金额"), 140}};
    spec.chart = true;
    spec.series = {{QStringLiteral("消费金额"), 0, 2}};
    spec.chartTitle = QStringLiteral("会员消费汇总分析表(%1至%2)");
    spec.exportTitle = QStringLiteral("'会员消费汇总表");
    spec.exportPeriodLine = false;
    spec.exportHeaders = {QStringLiteral("会员编号"), QStringLiteral("会员姓名"), QStringLiteral("消费金额")};
    spec.textColumns = {0, 1};
    spec.printTitle = QStringLiteral("会员消费汇总表");
    spec.printColumns = {{QStringLiteral("会员编号"), 0.3, 0}, {QStringLiteral("会员姓名"), 0.4, 1},
                         {QStringLiteral("消费金额"), 0.3, 2}};
    return spec;
}

} // namespace

CDlgDybbHyxfhz::CDlgDybbHyxfhz(const CustomerContext& context, QWidget* parent)
    : CReportPage(context.report, PageSpec(), parent)
    , m_customers(context)
{
}

RowsRead CDlgDybbHyxfhz::QueryRead()
{
    if (!m_customers.memberGlobal)
        return {};
    // Begin and end are copied into the function, so it reads the period as it stood when
    // QueryRead ran, whatever the page's dates become later.
    return [begin = m_dtBegin, end = m_dtEnd](CADODatabase& db) {
        return SpendingSummary(db, begin, end, SpendingGroup::Member);
    };
}

void CDlgDybbHyxfhz::OnMakeChart()
{
    // The members are charted by name (column 1), not by number.
    UpdateData(true);
    QStringList labels, values;
    // Label and value are appended together, so entry i of both lists is the same member: checked
    // rows (001, A, 50) and (002, B, 30) give A, B and 50, 30.
    if (!ForEachCheckedRow([&](const QStringList& cells) {
            labels << cells.value(1);
            values << cells.value(2);
        }))
        return;
    if (labels.isEmpty()) {
        ::MessageBox(this, QStringLiteral("请选择需要分析的项"), QStringLiteral("提示"), MB_OK);
        return;
    }
    CDlgDybbTbfx dialog;
    dialog.m_strTitle = ChartTitle();
    dialog.m_arrRowLabels = labels;
    dialog.m_arrSeriesNames = {QStringLiteral("消费金额")};
    dialog.m_arrValues = values;
    RunModal(dialog);
}
