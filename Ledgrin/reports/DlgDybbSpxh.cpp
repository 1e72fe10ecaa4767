/*
 * Describes the goods consumption report and supplies its query, filtered by venue kind and
 * consumption type. The two lists depend on each other: choosing a venue kind refills the type
 * list for that kind. QueryRead then copies both selections and the period into the function that
 * reads the rows.
 */
#include <reports/DlgDybbSpxh.h>

#include <reports/ReportFilters.h>
#include <reports/SalesQueries.h>

#include <Varnik/Global.h>

#include <QComboBox>

using namespace reports;

namespace {

ReportPageSpec PageSpec()
{
    ReportPageSpec spec;
    spec.dialogId = 144;
    spec.columns = {{QStringLiteral("项目名称"), 200}, {QStringLiteral("价格"), 100}, {QStringLiteral("数目"), 100},
                    {QStringLiteral("折扣"), 100},     {QStringLiteral("小计"), 100}, {QStringLiteral("时间"), 140},
                    {QStringLiteral("技师"), 100},     {QStringLiteral("赠送"), 100}, {QStringLiteral("账号"), 100},
                    {QStringLiteral("系统"), 100},     {QStringLiteral("编号"), 100}, {QStringLiteral("账单号"), 100},
                    {QStringLiteral("备注"), 100}};
    spec.exportTitle = QStringLiteral("'商品消耗");
    spec.exportPeriodLine = false;
    // Export and print take the first ten columns; 编号, 账单号 and 备注 appear in columns alone.
    spec.exportHeaders = {QStringLiteral("项目名称"), QStringLiteral("价格"), QStringLiteral("数目"),
                          QStringLiteral("折扣"),     QStringLiteral("小计"), QStringLiteral("时间"),
                          QStringLiteral("技师"),     QStringLiteral("赠送"), QStringLiteral("账号"),
                          QStringLiteral("系统")};
    spec.textColumns = {0, 3, 4, 5, 6, 8};
    spec.printTitle = QStringLiteral("商品消耗表");
    spec.landscape = true;
    // Shares add up to 1, so a further column has to take its width from these.
    spec.printColumns = {{QStringLiteral("项目名称"), 0.22, 0}, {QStringLiteral("价格"), 0.08, 1},
                         {QStringLiteral("数目"), 0.08, 2},     {QStringLiteral("折扣"), 0.08, 3},
                         {QStringLiteral("小计"), 0.08, 4},     {QStringLiteral("时间"), 0.12, 5},
                         {QStringLiteral("技师"), 0.08, 6},     {QStringLiteral("赠送"), 0.08, 7},
                         {QStringLiteral("账号"), 0.1, 8},      {QStringLiteral("系统"), 0.08, 9}};
    return spec;
}

} // namespace

CDlgDybbSpxh::CDlgDybbSpxh(const ReportContext& context, QWidget* parent)
    : CReportPage(context, PageSpec(), parent)
{
    m_cmbSystem = SystemCombo(this, FilterRow(), MainGlobal());
    m_cmbType = TypeCombo(this, FilterRow());
    // Kind 0 matches the value OnSelchangeSystem passes when no venue kind is selected.
    FillTypeCombo(m_cmbType, MainGlobal(), 0);
    // activated comes from the user's choice alone; code that sets the list itself must call
    // OnSelchangeSystem afterwards.
    connect(m_cmbSystem, &QComboBox::activated, this, &CDlgDybbSpxh::OnSelchangeSystem);
}

void CDlgDybbSpxh::OnSelchangeSystem()
{
    FillTypeCombo(m_cmbType, MainGlobal(), SelectedData(m_cmbSystem, 0));
}

RowsRead CDlgDybbSpxh::QueryRead()
{
    return [begin = m_dtBegin, end = m_dtEnd,
            filter = GoodsFilter{SelectedData(m_cmbSystem, 0), SelectedData(m_cmbType, -1)}](CADODatabase& db) {
        return GoodsDetail(db, begin, end, filter);
    };
}
