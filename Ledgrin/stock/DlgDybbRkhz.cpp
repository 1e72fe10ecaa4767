/*
 * Describes the stock-in summary page to the shared frame and supplies its rows for a period. Each
 * row sets the purchase value beside the value at the settlement price, and the chart plots those
 * two subtotals. Choosing a system refills the type list; QueryRead copies the period and both
 * filters into a closure that calls stock::StockInSummary.
 */
#include <stock/DlgDybbRkhz.h>

#include <stock/StockFilters.h>
#include <stock/StockQueries.h>

#include <reports/ReportFilters.h>

#include <Varnik/Global.h>

#include <QComboBox>

using namespace reports;

namespace {

ReportPageSpec PageSpec()
{
    ReportPageSpec spec;
    spec.dialogId = 183;
    spec.columns = {{QStringLiteral("项目名称"), 200}, {QStringLiteral("数目"), 100},
                    {QStringLiteral("采购单价"), 100}, {QStringLiteral("采购小计"), 100},
                    {QStringLiteral("标量单价"), 100}, {QStringLiteral("标量小计"), 100}};
    spec.chart = true;
    // Columns are counted from 0, so 3 is 采购小计 and 5 is 标量小计; inserting a list column before them
    // means changing these numbers and those in printColumns.
    spec.series = {{QStringLiteral("采购小计"), 1096, 3}, {QStringLiteral("标量小计"), 1097, 5}};
    spec.chartTitle = QStringLiteral("入库汇总分析表(%1至%2)");
    spec.exportTitle = QStringLiteral("'入库汇总表");
    // The captions follow the list's column order, though column 1 is called 数量 here and 数目 in the
    // list and print.
    spec.exportHeaders = {QStringLiteral("项目名称"), QStringLiteral("数量"),     QStringLiteral("采购单价"),
                          QStringLiteral("采购小计"), QStringLiteral("标量单价"), QStringLiteral("标量小计")};
    spec.textColumns = {0};
    spec.printTitle = QStringLiteral("入库汇总表");
    // The shares add up to 1: 0.25 for the name and five times 0.15.
    spec.printColumns = {{QStringLiteral("项目名称"), 0.25, 0}, {QStringLiteral("数目"), 0.15, 1},
                         {QStringLiteral("采购单价"), 0.15, 2}, {QStringLiteral("采购小计"), 0.15, 3},
                         {QStringLiteral("标量单价"), 0.15, 4}, {QStringLiteral("标量小计"), 0.15, 5}};
    return spec;
}

} // namespace

CDlgDybbRkhz::CDlgDybbRkhz(const ReportContext& context, QWidget* parent)
    : CReportPage(context, PageSpec(), parent)
{
    m_cmbSystem = SystemCombo(this, FilterRow(), MainGlobal());
    m_cmbType = TypeCombo(this, FilterRow());
    // The -1 stands for all types, as in OnSystemChanged and QueryRead; the three must agree.
    stock::FillStockTypes(m_cmbType, MainGlobal(), 0, -1);
    connect(m_cmbSystem, &QComboBox::activated, this, &CDlgDybbRkhz::OnSystemChanged);
}

void CDlgDybbRkhz::OnSystemChanged()
{
    stock::FillStockTypes(m_cmbType, MainGlobal(),
                          SelectedData(m_cmbSystem, 0), -1);
}

RowsRead CDlgDybbRkhz::QueryRead()
{
    // Copies rather than references are captured, so the read depends neither on the controls nor
    // on the page's period members.
    return [begin = m_dtBegin, end = m_dtEnd,
            filter = stock::StockFilter{SelectedData(m_cmbSystem, 0), SelectedData(m_cmbType, -1)}](CADODatabase& db) {
        return stock::StockInSummary(db, begin, end, filter);
    };
}

void CDlgDybbRkhz::OnReportBeginPrint(QPainter* painter, CPrintInfo* info)
{
    CReportPage::OnReportBeginPrint(painter, info);
    // The base call comes first so that these fonts have the last word; 120 and 100 are 12 pt and
    // 10 pt.
    m_lfTable = PrintFont(QStringLiteral("宋体"), 120);
    m_lfText = PrintFont(QStringLiteral("宋体"), 100);
}
