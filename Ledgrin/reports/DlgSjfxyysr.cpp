#include <reports/DlgSjfxyysr.h>

#include <reports/RevenueQueries.h>

#include <pages/BackgroundRead.h>

#include <Varnik/Global.h>

#include <QComboBox>

using namespace reports;

CDlgSjfxyysr::CDlgSjfxyysr(const ReportContext& context, QWidget* parent)
    : CAnalysisPage(context, 148, parent)
{
    // Every venue kind is charted; the list only names them.
    m_cmbSystem->setEnabled(false);
}

void CDlgSjfxyysr::OnAnalyse()
{
    QStringList series;
    std::vector<int> kinds;
    for (int i = 0; i < m_cmbSystem->count(); ++i) {
        series << m_cmbSystem->itemText(i);
        kinds.push_back(m_cmbSystem->itemData(i).toInt());
    }
    QStringList labels;
    std::vector<TimeSpan> spans;
    for (const ChosenPeriod& period : ChosenPeriods()) {
        labels << period.label;
        spans.push_back({period.start, period.end});
    }
    std::vector<std::map<int, double>> revenue(spans.size());
    // The figures of long periods are read off the UI thread; cancelled,
    // or failed (told in a box), the chart stays as it was.
    if (ReadOffUiThread(this, QStringLiteral("正在分析……"), m_context.mainGlobal, QStringLiteral("分析"),
                        [&](CADODatabase& db, platform::LongTask&) { revenue = SettledRevenueByKind(db, spans); })
        != ReadOutcome::Finished)
        return;
    std::vector<std::vector<double>> values(kinds.size());
    for (const std::map<int, double>& period : revenue)
        for (size_t j = 0; j < kinds.size(); ++j) {
            const auto found = period.find(kinds[j]);
            values[j].push_back(found == period.end() ? 0.0 : found->second);
        }
    DrawBars(QStringLiteral("营业收入"), series, labels, values);
}
