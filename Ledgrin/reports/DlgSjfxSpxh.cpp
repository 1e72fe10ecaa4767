/*
 * Charts quantity and sales amount of the checked items over the chosen periods. The constructor
 * starts filling the item list; OnAnalyse collects the checks, reads the figures off the UI thread
 * and reshapes them from one map per period into one value row per series.
 */
#include <reports/DlgSjfxSpxh.h>

#include <reports/RevenueQueries.h>

#include <pages/BackgroundRead.h>

#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/DialogControls.h>
#include <platform/MessageBox.h>
#include <platform/OpeningReadControls.h>

#include <QHBoxLayout>
#include <QTreeWidget>

using namespace reports;

CDlgSjfxSpxh::CDlgSjfxSpxh(const ReportContext& context, QWidget* parent)
    : CAnalysisPage(context, 150, parent)
{
    m_List = platform::NumberedList(this, 1060, {{QStringLiteral("项目"), 240}});
    m_periodRow->addWidget(m_List);
    // Each item gets a check state as it arrives, since Qt draws no check box for an item without
    // one.
    platform::FillListWhenRead(
        m_List,
        varnik::OpeningRows(m_context.mainGlobal, QStringLiteral("select * from tbl_base_xfxm order by nxfxmIndex"), {},
                            {QStringLiteral("strxfxmname")}, QStringLiteral("nxfxmIndex")),
        [](QTreeWidgetItem* item, const platform::TextRow&) { item->setCheckState(0, Qt::Unchecked); });
}

void CDlgSjfxSpxh::OnAnalyse()
{
    QStringList items;
    for (int r = 0; r < m_List->topLevelItemCount(); ++r)
        if (m_List->topLevelItem(r)->checkState(0) == Qt::Checked)
            items << m_List->topLevelItem(r)->text(0);
    if (items.isEmpty()) {
        ::MessageBox(this, QStringLiteral("请选择消费项目"), QStringLiteral("提示"), MB_OK);
        return;
    }
    // Two series per item, quantity then amount: with two items checked, the second (j = 1) owns
    // series 2 and 3. The indexes 2 * j and 2 * j + 1 below depend on this order.
    QStringList series;
    for (const QString& item : items)
        series << item + QStringLiteral("(数量)") << item + QStringLiteral("(销售额)");
    std::vector<std::vector<double>> values(static_cast<size_t>(series.size()));
    QStringList labels;
    std::vector<TimeSpan> spans;
    // Labels and spans grow together, so position i means the same period in both.
    for (const ChosenPeriod& period : ChosenPeriods()) {
        labels << period.label;
        spans.push_back({period.start, period.end});
    }
    std::vector<std::map<QString, ItemSales>> sales(spans.size());
    // The figures of long periods are read off the UI thread; cancelled,
    // or failed (told in a box), the chart stays as it was.
    if (ReadOffUiThread(this, QStringLiteral("正在分析……"), m_context.mainGlobal, QStringLiteral("分析"),
                        [&](CADODatabase& db, platform::LongTask&) { sales = ItemSalesByPeriod(db, spans, items); })
        != ReadOutcome::Finished)
        return;
    for (const std::map<QString, ItemSales>& period : sales)
        for (int j = 0; j < items.size(); ++j) {
            // An item missing from a period counts as zero; skipping it would shift its later
            // values under the wrong labels.
            const auto found = period.find(items[j]);
            const ItemSales item = found == period.end() ? ItemSales{} : found->second;
            values[static_cast<size_t>(2 * j)].push_back(item.quantity);
            values[static_cast<size_t>(2 * j + 1)].push_back(item.amount);
        }
    DrawBars(QStringLiteral("营业收入"), series, labels, values);
}
