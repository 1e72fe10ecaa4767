/*
 * Describes the stock movement report to the shared frame and supplies its rows in pages rather
 * than as one finished list. The constructor adds three filters: system, type and kind of move;
 * choosing a system refills the types. RowPages copies the period, the filters and the quantity
 * format into a maker, which builds a stock::StockMovementPages on whatever connection it is
 * given.
 */
#include <stock/DlgDybbKcbb.h>

#include <stock/StockFilters.h>
#include <stock/StockQueries.h>

#include <reports/ReportFilters.h>

#include <platform/DialogControls.h>

#include <Varnik/Global.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

using namespace reports;

namespace {

ReportPageSpec PageSpec()
{
    ReportPageSpec spec;
    spec.dialogId = 145;
    spec.columns = {{QStringLiteral("项目名称"), 140}, {QStringLiteral("数量"), 60},   {QStringLiteral("价格"), 60},
                    {QStringLiteral("小计"), 70},      {QStringLiteral("时间"), 140}, {QStringLiteral("操作"), 80},
                    {QStringLiteral("操作人"), 80},    {QStringLiteral("系统"), 80}};
    // Only the export's period line is switched off here; the printed report keeps the spec's
    // default for its own.
    spec.exportTitle = QStringLiteral("'库存报表");
    spec.exportPeriodLine = false;
    spec.exportHeaders = {QStringLiteral("项目名称"), QStringLiteral("数量"), QStringLiteral("价格"),
                          QStringLiteral("小计"),     QStringLiteral("时间"), QStringLiteral("操作"),
                          QStringLiteral("操作人"),   QStringLiteral("系统")};
    // Columns 1 to 3 (quantity, price, subtotal) are left out because they hold figures; the name,
    // time, operation, operator and system are text.
    spec.textColumns = {0, 4, 5, 6, 7};
    spec.printTitle = QStringLiteral("库存报表");
    // The eight shares add up to 1: two columns of 0.2 and six of 0.1. A new column needs its
    // share taken from the others.
    spec.printColumns = {{QStringLiteral("项目名称"), 0.2, 0}, {QStringLiteral("数量"), 0.1, 1},
                         {QStringLiteral("价格"), 0.1, 2},     {QStringLiteral("小计"), 0.1, 3},
                         {QStringLiteral("时间"), 0.2, 4},     {QStringLiteral("操作"), 0.1, 5},
                         {QStringLiteral("操作人"), 0.1, 6},   {QStringLiteral("系统"), 0.1, 7}};
    return spec;
}

} // namespace

CDlgDybbKcbb::CDlgDybbKcbb(const ReportContext& context, bool wholeQuantities, QWidget* parent)
    : CReportPage(context, PageSpec(), parent)
    , m_bWholeQuantities(wholeQuantities)
{
    m_cmbSystem = SystemCombo(this, FilterRow(), MainGlobal());
    m_cmbType = TypeCombo(this, FilterRow());
    // Starts with the types for system 0. The -1 is the value for all types, the same one used in
    // OnSystemChanged and RowPages.
    stock::FillStockTypes(m_cmbType, MainGlobal(), 0, -1);
    m_cmbKind = platform::NumberedDropList(this, 1112);
    // The item data, not the position or the caption, is what RowPages passes on as the kind of
    // move, so these numbers must stay in step with what StockMovementPages expects.
    m_cmbKind->addItem(QStringLiteral("商品入库"), 0);
    m_cmbKind->addItem(QStringLiteral("商品出库"), 1);
    m_cmbKind->addItem(QStringLiteral("标量出库"), 2);
    m_cmbKind->setCurrentIndex(0);
    FilterRow()->addWidget(new QLabel(QStringLiteral("操作"), this));
    FilterRow()->addWidget(m_cmbKind);
    connect(m_cmbSystem, &QComboBox::activated, this, &CDlgDybbKcbb::OnSystemChanged);
}

void CDlgDybbKcbb::OnSystemChanged()
{
    stock::FillStockTypes(m_cmbType, MainGlobal(),
                          SelectedData(m_cmbSystem, 0), -1);
}

RowPagesMaker CDlgDybbKcbb::RowPages()
{
    // Everything is captured by value, so a maker already handed out keeps its period and filters
    // when the user changes the controls afterwards.
    return [begin = m_dtBegin, end = m_dtEnd,
            filter = stock::StockFilter{SelectedData(m_cmbSystem, 0), SelectedData(m_cmbType, -1)},
            kind = SelectedData(m_cmbKind, 0),
            whole = m_bWholeQuantities](CADODatabase& db) -> std::unique_ptr<ReportRowPages> {
        return std::make_unique<stock::StockMovementPages>(db, begin, end, filter, kind, whole);
    };
}
