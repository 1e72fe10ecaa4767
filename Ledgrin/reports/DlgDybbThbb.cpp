/*
 * Sets up a page of returned items that adds no filter of its own: PageSpec describes the list,
 * export and print columns, and the period is the only input to the query.
 */
#include <reports/DlgDybbThbb.h>

#include <reports/RevenueQueries.h>

#include <Varnik/Global.h>

using namespace reports;

namespace {

ReportPageSpec PageSpec()
{
    ReportPageSpec spec;
    spec.dialogId = 160;
    spec.period = DefaultPeriod::PreviousBusinessDay;
    spec.columns = {{QStringLiteral("账单号"), 200}, {QStringLiteral("项目名称"), 200}, {QStringLiteral("价格"), 100},
                    {QStringLiteral("数目"), 100},   {QStringLiteral("小计"), 100},     {QStringLiteral("时间"), 140},
                    {QStringLiteral("技师"), 100},   {QStringLiteral("账号"), 100},     {QStringLiteral("系统"), 100}};
    spec.exportTitle = QStringLiteral("'退货列表");
    spec.exportPeriodLine = false;
    spec.exportHeaders = {QStringLiteral("账单号"), QStringLiteral("项目名称"), QStringLiteral("价格"),
                          QStringLiteral("数目"),   QStringLiteral("小计"),     QStringLiteral("时间"),
                          QStringLiteral("技师"),   QStringLiteral("账号"),     QStringLiteral("系统")};
    spec.textColumns = {0, 5, 6, 8};
    spec.printTitle = QStringLiteral("商品退货表");
    // The width shares add up to 1: 2 × 0.15 + 5 × 0.08 + 0.2 + 0.1.
    spec.printColumns = {{QStringLiteral("账单号"), 0.15, 0}, {QStringLiteral("项目名称"), 0.15, 1},
                         {QStringLiteral("价格"), 0.08, 2},   {QStringLiteral("数目"), 0.08, 3},
                         {QStringLiteral("小计"), 0.08, 4},   {QStringLiteral("时间"), 0.2, 5},
                         {QStringLiteral("技师"), 0.08, 6},   {QStringLiteral("账号"), 0.08, 7},
                         {QStringLiteral("系统"), 0.1, 8}};
    return spec;
}

} // namespace

CDlgDybbThbb::CDlgDybbThbb(const ReportContext& context, QWidget* parent)
    : CReportPage(context, PageSpec(), parent)
{
}

RowsRead CDlgDybbThbb::QueryRead()
{
    // The closure copies the two times instead of holding the page, so it can run later on the
    // connection it is given without touching a member, and a period changed meanwhile does not
    // affect it.
    return [begin = m_dtBegin, end = m_dtEnd](CADODatabase& db) { return ReturnedItems(db, begin, end); };
}
