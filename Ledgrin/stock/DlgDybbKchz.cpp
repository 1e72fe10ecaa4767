/*
 * Describes the stock summary page to the shared frame and supplies its rows for a period. The
 * list, chart and print take their figures from the row columns, while the export passes each row
 * through a function that works out the closing balance. Choosing a system refills the type list,
 * and QueryRead copies the period and both filters into a closure that calls stock::StockSummary.
 */
#include <stock/DlgDybbKchz.h>

#include <stock/StockFilters.h>
#include <stock/StockQueries.h>

#include <reports/ReportFilters.h>

#include <Varnik/Global.h>

#include <QComboBox>
#include <QPushButton>

using namespace reports;

namespace {

ReportPageSpec PageSpec()
{
    ReportPageSpec spec;
    spec.dialogId = 162;
    spec.columns = {{QStringLiteral("项目名称"), 200}, {QStringLiteral("本期转入"), 100},
                    {QStringLiteral("本期入库"), 100}, {QStringLiteral("本期出库"), 100},
                    {QStringLiteral("标量出库"), 100}, {QStringLiteral("本期结存"), 100}};
    spec.chart = true;
    // The last number of each series is its list column counted from 0: 2 came in, 3 went out and
    // 4 was consumed by recipe.
    spec.series = {{QStringLiteral("入库"), 1095, 2}, {QStringLiteral("出库"), 1096, 3},
                   {QStringLiteral("标量出库"), 1097, 4}};
    spec.chartTitle = QStringLiteral("库存分析表(%1至%2)");
    spec.exportTitle = QStringLiteral("'库存汇总表");
    spec.exportHeaders = {QStringLiteral("项目名称"), QStringLiteral("本期转入"), QStringLiteral("本期入库"),
                          QStringLiteral("本期出库"), QStringLiteral("标量出库"), QStringLiteral("本期结存")};
    spec.textColumns = {0};
    // Nothing is carried in; the closing balance is what came in, less what
    // went out and what recipes consumed. The sheet holds values only, so
    // the balance is written as its figure.
    spec.exportCells = [](const QStringList& cells) {
        // The list's own formatted figures (money::Format), not typed amounts.
        const double closing = cells.value(2).toDouble() - cells.value(3).toDouble() - cells.value(4).toDouble();
        return QStringList{cells.value(0), QStringLiteral("0"), cells.value(2), cells.value(3), cells.value(4),
                           Amount(closing)};
    };
    spec.printTitle = QStringLiteral("库存汇总表");
    // The shares add up to 1: 0.2 for the name and five times 0.16 for the figures.
    spec.printColumns = {{QStringLiteral("项目名称"), 0.2, 0},  {QStringLiteral("本期转入"), 0.16, 1},
                         {QStringLiteral("本期入库"), 0.16, 2}, {QStringLiteral("本期出库"), 0.16, 3},
                         {QStringLiteral("标量出库"), 0.16, 4}, {QStringLiteral("本期结存"), 0.16, 5}};
    return spec;
}

} // namespace

CDlgDybbKchz::CDlgDybbKchz(const ReportContext& context, QWidget* parent)
    : CReportPage(context, PageSpec(), parent)
{
    m_cmbSystem = SystemCombo(this, FilterRow(), MainGlobal());
    m_cmbType = TypeCombo(this, FilterRow());
    // Here 0 stands for all types, where the other stock report pages pass -1. The refill in
    // OnSystemChanged and the fallback in QueryRead use the same 0, and the three must change
    // together.
    stock::FillStockTypes(m_cmbType, MainGlobal(), 0, 0);
    // The page prints only when its host prints it.
    m_btnPrint->hide();
    connect(m_cmbSystem, &QComboBox::activated, this, &CDlgDybbKchz::OnSystemChanged);
}

void CDlgDybbKchz::OnSystemChanged()
{
    stock::FillStockTypes(m_cmbType, MainGlobal(),
                          SelectedData(m_cmbSystem, 0), 0);
}

RowsRead CDlgDybbKchz::QueryRead()
{
    // The period and the filters are copied when the closure is made, so later changes to the
    // controls do not alter a query already under way.
    return [begin = m_dtBegin, end = m_dtEnd,
            filter = stock::StockFilter{SelectedData(m_cmbSystem, 0), SelectedData(m_cmbType, 0)}](CADODatabase& db) {
        return stock::StockSummary(db, begin, end, filter);
    };
}
