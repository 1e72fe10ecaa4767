#include <reports/DlgSjfxyysr.h>

#include <reports/RevenueQueries.h>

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
    const std::vector<ChosenPeriod> periods = ChosenPeriods();
    QStringList labels;
    std::vector<std::vector<double>> values(kinds.size());
    for (const ChosenPeriod& period : periods) {
        labels << period.label;
        for (size_t j = 0; j < kinds.size(); ++j)
            values[j].push_back(m_context.mainGlobal ? SettledRevenue(*m_context.mainGlobal->GetConnection(),
                                                                      period.start, period.end, kinds[j])
                                                     : 0.0);
    }
    DrawBars(QStringLiteral("营业收入"), series, labels, values);
}
