/*
 * Lists single spending records by salesperson in six columns, with one page description for list,
 * export and print. QueryRead returns a function that calls SpendingDetail for the page's period,
 * grouped by salesperson.
 */
#include <customers/DlgDybbHyxsmx.h>

#include <customers/MemberReports.h>

using namespace reports;
using namespace customers;

namespace {

ReportPageSpec PageSpec()
{
    ReportPageSpec spec;
    spec.dialogId = 179;
    spec.columns = {{QStringLiteral("销售人员"), 160}, {QStringLiteral("会员编号"), 100},
                    {QStringLiteral("会员姓名"), 100}, {QStringLiteral("店名"), 100},
                    {QStringLiteral("消费时间"), 140}, {QStringLiteral("销售金额"), 140}};
    spec.exportTitle = QStringLiteral("'会员消费明细表");
    spec.exportPeriodLine = false;
    spec.exportHeaders = {QStringLiteral("销售人员"), QStringLiteral("会员编号"), QStringLiteral("会员姓名"),
                          QStringLiteral("店名"),     QStringLiteral("消费时间"), QStringLiteral("消费金额")};
    spec.textColumns = {0, 1, 2, 3, 4};
    spec.printTitle = QStringLiteral("会员消费明细表");
    // The shares add up to 1: 0.2 + 0.2 + 0.15 + 0.15 + 0.2 + 0.1. Another column needs its share
    // taken from these to keep that sum.
    spec.printColumns = {{QStringLiteral("销售人员"), 0.2, 0}, {QStringLiteral("会员编号"), 0.2, 1},
                         {QStringLiteral("会员姓名"), 0.15, 2}, {QStringLiteral("店名"), 0.15, 3},
                         {QStringLiteral("消费时间"), 0.2, 4},  {QStringLiteral("消费金额"), 0.1, 5}};
    return spec;
}

} // namespace

CDlgDybbHyxsmx::CDlgDybbHyxsmx(const CustomerContext& context, QWidget* parent)
    : CReportPage(context.report, PageSpec(), parent)
    , m_customers(context)
{
}

RowsRead CDlgDybbHyxsmx::QueryRead()
{
    if (!m_customers.memberGlobal)
        return {};
    // The dates are captured by value, so a later change of the period does not alter a read
    // already handed out.
    return [begin = m_dtBegin, end = m_dtEnd](CADODatabase& db) {
        return SpendingDetail(db, begin, end, SpendingGroup::Salesperson);
    };
}
