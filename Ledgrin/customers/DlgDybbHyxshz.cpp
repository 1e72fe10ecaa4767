/*
 * Sets out the members' spending per salesperson as a two-column page and leaves charting, export
 * and printing to the base class. QueryRead returns a function that asks SpendingSummary for
 * salesperson groups, or an empty read when the context has no member Global.
 */
#include <customers/DlgDybbHyxshz.h>

#include <customers/MemberReports.h>

using namespace reports;
using namespace customers;

namespace {

ReportPageSpec PageSpec()
{
    ReportPageSpec spec;
    spec.dialogId = 180;
    spec.columns = {{QStringLiteral("销售人员"), 160}, {QStringLiteral("消费金额"), 140}};
    spec.chart = true;
    spec.series = {{QStringLiteral("会员销售"), 0, 1}};
    spec.chartTitle = QStringLiteral("会员销售汇总分析表(%1至%2)");
    spec.exportTitle = QStringLiteral("'会员销售汇总表");
    spec.exportPeriodLine = false;
    spec.exportHeaders = {QStringLiteral("销售人员"), QStringLiteral("销售金额")};
    spec.textColumns = {0};
    spec.printTitle = QStringLiteral("会员销售汇总表");
    // The widths are shares that add up to 1; the last number is the list column printed, counted
    // from 0.
    spec.printColumns = {{QStringLiteral("销售人员"), 0.5, 0}, {QStringLiteral("销售金额"), 0.5, 1}};
    return spec;
}

} // namespace

CDlgDybbHyxshz::CDlgDybbHyxshz(const CustomerContext& context, QWidget* parent)
    : CReportPage(context.report, PageSpec(), parent)
    , m_customers(context)
{
}

RowsRead CDlgDybbHyxshz::QueryRead()
{
    if (!m_customers.memberGlobal)
        return {};
    return [begin = m_dtBegin, end = m_dtEnd](CADODatabase& db) {
        return SpendingSummary(db, begin, end, SpendingGroup::Salesperson);
    };
}
