#include <reports/DlgSjfxyysr.h>

#include <reports/RevenueQueries.h>

#include <pages/BackgroundRead.h>

#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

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
    QStringList labels;
    std::vector<TimeSpan> spans;
    for (const ChosenPeriod& period : ChosenPeriods()) {
        labels << period.label;
        spans.push_back({period.start, period.end});
    }
    std::vector<std::map<int, double>> revenue(spans.size());
    std::vector<platform::TextRow> kindsRead;
    // The figures of long periods are read off the UI thread; cancelled,
    // or failed (told in a box), the chart stays as it was. The venue kinds
    // are read with them: the list above may not have been read yet.
    if (ReadOffUiThread(this, QStringLiteral("正在分析……"), m_context.mainGlobal, QStringLiteral("分析"),
                        [&](CADODatabase& db, platform::LongTask&) {
                            kindsRead = varnik::ReadRows(
                                db, QStringLiteral("select * from tbl_dic_xtlb order by nxtlbIndex"), {},
                                {QStringLiteral("strxtlbname")}, QStringLiteral("nxtlbIndex"));
                            revenue = SettledRevenueByKind(db, spans);
                        })
        != ReadOutcome::Finished)
        return;
    QStringList series{QStringLiteral("所有系统")};
    std::vector<int> kinds{0};
    for (const platform::TextRow& kind : kindsRead) {
        series << kind.cells.value(0);
        kinds.push_back(int(kind.key));
    }
    std::vector<std::vector<double>> values(kinds.size());
    for (const std::map<int, double>& period : revenue)
        for (size_t j = 0; j < kinds.size(); ++j) {
            const auto found = period.find(kinds[j]);
            values[j].push_back(found == period.end() ? 0.0 : found->second);
        }
    DrawBars(QStringLiteral("营业收入"), series, labels, values);
}
