/*
 * Sets up a two-column report page with chart, export and print from one specification, and
 * supplies its query with the chosen venue kind.
 */
#include <reports/DlgXsryhz.h>

#include <reports/ReportFilters.h>
#include <reports/RevenueQueries.h>

#include <Tablor/ADORecordset.h>
#include <Varnik/Global.h>

#include <QComboBox>

using namespace reports;

namespace {

ReportPageSpec PageSpec()
{
    ReportPageSpec spec;
    spec.dialogId = 174;
    spec.columns = {{QStringLiteral("销售人员"), 200}, {QStringLiteral("金额"), 120}};
    spec.chart = true;
    // The last number is the list column charted, here 1 for 金额.
    spec.series = {{QStringLiteral("销售"), 0, 1}};
    spec.chartTitle = QStringLiteral("销售人员分析表(%1至%2)");
    spec.exportTitleCell = QStringLiteral("B1");
    spec.exportTitle = QStringLiteral("'销售提成汇总表");
    spec.exportHeaders = {QStringLiteral("销售人员"), QStringLiteral("金额")};
    spec.textColumns = {0};
    spec.printTitle = QStringLiteral("销售人员提成汇总表");
    spec.printColumns = {{QStringLiteral("销售人员"), 0.5, 0}, {QStringLiteral("金额"), 0.5, 1}};
    return spec;
}

} // namespace

CDlgXsryhz::CDlgXsryhz(const ReportContext& context, QWidget* parent)
    : CReportPage(context, PageSpec(), parent)
{
    m_cmbSystem = SystemCombo(this, FilterRow(), MainGlobal());
}

// The closure owns copies of the period and the kind, so it needs only the connection it is given
// and not the page; 0 is handed to SelectedData beside the combo.
RowsRead CDlgXsryhz::QueryRead()
{
    return [begin = m_dtBegin, end = m_dtEnd, kind = SelectedData(m_cmbSystem, 0)](CADODatabase& db) {
        return SalespersonSummary(db, begin, end, kind);
    };
}
