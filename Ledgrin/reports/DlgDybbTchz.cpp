/*
 * Sets up a sales commission page with a venue-kind filter and a salesperson filter. The
 * constructor builds both combos and has the salesperson list filled from a database read behind a
 * fixed first entry. QueryRead turns the choices of the moment into a closure that runs
 * SalesCommission on the connection it is given; it holds copies, so a later change of the filters
 * does not reach it.
 */
#include <reports/DlgDybbTchz.h>

#include <reports/ReportFilters.h>
#include <reports/RevenueQueries.h>

#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/OpeningReadControls.h>
#include <platform/PlainText.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

using namespace reports;

namespace {

ReportPageSpec PageSpec()
{
    ReportPageSpec spec;
    spec.dialogId = 169;
    spec.columns = {{QStringLiteral("项目名称"), 200}, {QStringLiteral("销售人员"), 120}, {QStringLiteral("时间"), 120},
                    {QStringLiteral("金额"), 80},      {QStringLiteral("数量"), 80},      {QStringLiteral("小计"), 80}};
    spec.exportTitle = QStringLiteral("'销售提成表");
    spec.exportHeaders = {QStringLiteral("项目名称"), QStringLiteral("销售人员"), QStringLiteral("时间"),
                          QStringLiteral("金额"),     QStringLiteral("数量"),     QStringLiteral("小计")};
    spec.textColumns = {0, 1, 2};
    spec.printTitle = QStringLiteral("销售提成表");
    // The width shares add up to 1: 0.2 + 5 × 0.16.
    spec.printColumns = {{QStringLiteral("项目名称"), 0.2, 0}, {QStringLiteral("销售人员"), 0.16, 1},
                         {QStringLiteral("时间"), 0.16, 2},     {QStringLiteral("金额"), 0.16, 3},
                         {QStringLiteral("数量"), 0.16, 4},     {QStringLiteral("小计"), 0.16, 5}};
    return spec;
}

} // namespace

CDlgDybbTchz::CDlgDybbTchz(const ReportContext& context, QWidget* parent)
    : CReportPage(context, PageSpec(), parent)
{
    m_cmbSystem = SystemCombo(this, FilterRow(), MainGlobal());
    m_cmbSalesperson = platform::NumberedDropList(this, 1009);
    FilterRow()->addWidget(new QLabel(QStringLiteral("销售"), this));
    FilterRow()->addWidget(m_cmbSalesperson);
    // This entry has to stay first, because QueryRead takes index 0 as no restriction.
    m_cmbSalesperson->addItem(QStringLiteral("全部"), 0);
    m_cmbSalesperson->setCurrentIndex(0);
    const QString sql = QStringLiteral("select * from tbl_base_xsry order by nxsryIndex");
    platform::FillComboWhenRead(
        m_cmbSalesperson,
        varnik::OpeningRows(MainGlobal(), sql, {}, {QStringLiteral("strxsbh")}, QStringLiteral("nxsryIndex")));
}

RowsRead CDlgDybbTchz::QueryRead()
{
    // Stays without a value at index 0, and at -1 when nothing is selected. This keeps "everyone"
    // apart from a salesperson whose text is empty.
    std::optional<QString> salesperson;
    if (m_cmbSalesperson->currentIndex() > 0)
        salesperson = platform::CurrentWholeText(m_cmbSalesperson);
    return [begin = m_dtBegin, end = m_dtEnd, kind = SelectedData(m_cmbSystem, 0), salesperson](CADODatabase& db) {
        return SalesCommission(db, begin, end, kind, salesperson);
    };
}
