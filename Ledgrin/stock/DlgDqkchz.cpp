/*
 * Describes the current-stock page to the shared report frame and supplies its rows. PageSpec
 * fixes the columns, chart, export and print layout; the constructor drops the period controls and
 * adds a system and a type filter. Choosing a system refills the type list for it. QueryRead
 * copies both choices into a closure, which calls stock::CurrentStock on the connection it is
 * handed.
 */
#include <stock/DlgDqkchz.h>

#include <stock/StockFilters.h>
#include <stock/StockQueries.h>

#include <reports/ReportFilters.h>

#include <Varnik/Global.h>

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>

using namespace reports;

namespace {

ReportPageSpec PageSpec()
{
    ReportPageSpec spec;
    spec.dialogId = 184;
    spec.columns = {{QStringLiteral("项目名称"), 200}, {QStringLiteral("数目"), 100}, {QStringLiteral("单价"), 100},
                    {QStringLiteral("金额"), 100}};
    spec.chart = true;
    // The last number is the list column plotted, counted from 0: 1 is 数目 and 3 is 金额, although
    // the series carry other captions.
    spec.series = {{QStringLiteral("数量"), 1096, 1}, {QStringLiteral("小计"), 1097, 3}};
    spec.chartTitle = QStringLiteral("当前库存汇总分析表");
    spec.exportTitle = QStringLiteral("'当前库存汇总表");
    spec.exportPeriodLine = false;
    spec.exportHeaders = {QStringLiteral("项目名称"), QStringLiteral("数量"), QStringLiteral("单价"),
                          QStringLiteral("小计")};
    spec.textColumns = {0};
    spec.printTitle = QStringLiteral("当前库存汇总表");
    spec.printPeriodLine = false;
    spec.printTitleGap = 260;
    // The shares of the print width add up to 1 (0.4 + 3 × 0.2), so widening one column means
    // narrowing another; the last number is the list column.
    spec.printColumns = {{QStringLiteral("项目名称"), 0.4, 0}, {QStringLiteral("数目"), 0.2, 1},
                         {QStringLiteral("单价"), 0.2, 2},     {QStringLiteral("小计"), 0.2, 3}};
    return spec;
}

} // namespace

CDlgDqkchz::CDlgDqkchz(const ReportContext& context, QWidget* parent)
    : CReportPage(context, PageSpec(), parent)
{
    // The page values the stock of the moment: no period.
    BeginPicker()->hide();
    EndPicker()->hide();
    // The captions are matched by their exact text, so renaming them in the frame would leave them
    // showing here without their pickers.
    for (QLabel* label : findChildren<QLabel*>())
        if (label->text() == QStringLiteral("开始") || label->text() == QStringLiteral("结束"))
            label->hide();
    m_cmbSystem = SystemCombo(this, FilterRow(), MainGlobal());
    m_cmbType = TypeCombo(this, FilterRow());
    // The -1 stands for all types and must agree with the refill in OnSystemChanged and the
    // fallback in QueryRead.
    stock::FillStockTypes(m_cmbType, MainGlobal(), 0, -1);
    connect(m_cmbSystem, &QComboBox::activated, this, &CDlgDqkchz::OnSystemChanged);
}

void CDlgDqkchz::OnSystemChanged()
{
    stock::FillStockTypes(m_cmbType, MainGlobal(),
                          SelectedData(m_cmbSystem, 0), -1);
}

RowsRead CDlgDqkchz::QueryRead()
{
    return [filter = stock::StockFilter{SelectedData(m_cmbSystem, 0), SelectedData(m_cmbType, -1)}](
               CADODatabase& db) { return stock::CurrentStock(db, filter); };
}

QString CDlgDqkchz::ChartTitle() const
{
    // The title has no %1 and %2 places for a period, so it is given as it stands.
    return Spec().chartTitle;
}

void CDlgDqkchz::OnReportBeginPrint(QPainter* painter, CPrintInfo* info)
{
    CReportPage::OnReportBeginPrint(painter, info);
    // Set after the base call so that these fonts replace the frame's; sizes are in tenths of a
    // point, 120 being 12 pt.
    m_lfTable = PrintFont(QStringLiteral("宋体"), 120);
    m_lfText = PrintFont(QStringLiteral("宋体"), 100);
}
