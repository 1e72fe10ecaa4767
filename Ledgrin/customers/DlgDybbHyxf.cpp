/*
 * Defines the member transactions report: PageSpec describes the columns on screen, in the export
 * and in print, and CReportPage is built from it. The constructor adds grade and venue filters to
 * the page's filter row. QueryRead takes the current period and filter choices and returns a
 * function that fetches the rows through CardTransactions. The three column lists must stay in the
 * same order, since columns are referred to by position.
 */
#include <customers/DlgDybbHyxf.h>

#include <customers/MemberFilters.h>
#include <customers/MemberReports.h>

using namespace reports;
using namespace customers;

namespace {

ReportPageSpec PageSpec()
{
    ReportPageSpec spec;
    spec.dialogId = 147;
    spec.columns = {{QStringLiteral("姓名"), 200}, {QStringLiteral("编号"), 100}, {QStringLiteral("操作"), 100},
                    {QStringLiteral("金额"), 100}, {QStringLiteral("余额"), 100}, {QStringLiteral("时间"), 140},
                    {QStringLiteral("账号"), 100}, {QStringLiteral("店名"), 100}};
    spec.exportTitle = QStringLiteral("'会员消费表");
    spec.exportPeriodLine = false;
    spec.exportHeaders = {QStringLiteral("姓名"), QStringLiteral("卡号"), QStringLiteral("操作"),
                          QStringLiteral("金额"), QStringLiteral("余额"), QStringLiteral("时间"),
                          QStringLiteral("账号"), QStringLiteral("店名")};
    // Positions count from 0, so these are the card number and the time.
    spec.textColumns = {1, 5};
    spec.printTitle = QStringLiteral("会员消费表");
    // The second value is the column's share of the width, the eight adding up to 1; the third is
    // its position in spec.columns. A column moved there needs its position changed here too.
    spec.printColumns = {{QStringLiteral("姓名"), 0.15, 0}, {QStringLiteral("编号"), 0.15, 1},
                         {QStringLiteral("操作"), 0.1, 2},  {QStringLiteral("金额"), 0.1, 3},
                         {QStringLiteral("余额"), 0.1, 4},  {QStringLiteral("时间"), 0.2, 5},
                         {QStringLiteral("账号"), 0.1, 6},  {QStringLiteral("店名"), 0.1, 7}};
    return spec;
}

} // namespace

CDlgDybbHyxf::CDlgDybbHyxf(const CustomerContext& context, QWidget* parent)
    : CReportPage(context.report, PageSpec(), parent)
    , m_customers(context)
{
    m_cmbGrade = GradeFilter(this, FilterRow(), m_customers.memberGlobal);
    m_cmbVenue = VenueFilter(this, FilterRow(), m_customers.memberGlobal);
}

RowsRead CDlgDybbHyxf::QueryRead()
{
    // Without a member context there is nothing to query, so an empty RowsRead is returned.
    if (!m_customers.memberGlobal)
        return {};
    // The dates and filter choices are copied now, and the function captures neither the page nor
    // its widgets, so later changes on the page do not affect a read already under way.
    return [begin = m_dtBegin, end = m_dtEnd, grade = SelectedGrade(m_cmbGrade),
            venue = SelectedVenue(m_cmbVenue)](CADODatabase& db) {
        return CardTransactions(db, begin, end, grade, venue);
    };
}
