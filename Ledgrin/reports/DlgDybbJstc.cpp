/*
 * Describes the technician commission report and adds one filter, the technician number. The typed
 * text travels from the edit field to m_strJsbh in UpdateData(true), and QueryRead takes it from
 * there, so UpdateData has to run before the query is built.
 */
#include <reports/DlgDybbJstc.h>

#include <reports/SalesQueries.h>

#include <Varnik/Global.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

using namespace reports;

namespace {

ReportPageSpec PageSpec()
{
    ReportPageSpec spec;
    spec.dialogId = 140;
    spec.columns = {{QStringLiteral("技师编号"), 80}, {QStringLiteral("时间"), 140},    {QStringLiteral("项目"), 120},
                    {QStringLiteral("单价"), 80},     {QStringLiteral("数量"), 80},     {QStringLiteral("金额"), 80},
                    {QStringLiteral("提成金额"), 80}, {QStringLiteral("点钟"), 80}};
    spec.exportTitleCell = QStringLiteral("C1");
    spec.exportTitle = QStringLiteral("'技师提成表");
    spec.exportPeriodLine = false;
    spec.exportHeaders = {QStringLiteral("技师编号"), QStringLiteral("时间"), QStringLiteral("项目"),
                          QStringLiteral("单价"),     QStringLiteral("数量"), QStringLiteral("金额"),
                          QStringLiteral("提成金额"), QStringLiteral("点钟")};
    spec.textColumns = {0, 1};
    spec.printTitle = QStringLiteral("技师提成表");
    // Shares of the width add up to 1: two columns of 0.2 and six of 0.1.
    spec.printColumns = {{QStringLiteral("技师编号"), 0.1, 0}, {QStringLiteral("时间"), 0.2, 1},
                         {QStringLiteral("项目"), 0.2, 2},     {QStringLiteral("单价"), 0.1, 3},
                         {QStringLiteral("数量"), 0.1, 4},     {QStringLiteral("金额"), 0.1, 5},
                         {QStringLiteral("提成金额"), 0.1, 6}, {QStringLiteral("点钟"), 0.1, 7}};
    return spec;
}

} // namespace

CDlgDybbJstc::CDlgDybbJstc(const ReportContext& context, QWidget* parent)
    : CReportPage(context, PageSpec(), parent)
{
    m_editJsbh = platform::NumberedEdit(this, 1040);
    // Counted in GBK bytes, 20 is room for 20 digits or 10 Chinese characters.
    platform::LimitGbkBytes(m_editJsbh, 20);
    FilterRow()->addWidget(new QLabel(QStringLiteral("技师编号"), this));
    FilterRow()->addWidget(m_editJsbh);
}

void CDlgDybbJstc::UpdateData(bool save)
{
    // The base page moves its own fields in the same direction first.
    CReportPage::UpdateData(save);
    // The field is null until the constructor body makes it; a call before that must stop here.
    if (!m_editJsbh)
        return;
    if (save)
        m_strJsbh = m_editJsbh->text();
    else
        m_editJsbh->setText(m_strJsbh);
}

RowsRead CDlgDybbJstc::QueryRead()
{
    // Reads the member and not the field: text typed since the last UpdateData(true) has no
    // effect.
    return [begin = m_dtBegin, end = m_dtEnd, technician = m_strJsbh](CADODatabase& db) {
        return TechnicianCommission(db, begin, end, technician);
    };
}
