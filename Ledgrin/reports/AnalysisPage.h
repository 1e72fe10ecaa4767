#pragma once
// What the two analysis pages of the 数据分析 folder share: up to four
// periods side by side (check boxes 1045-1048, start pickers 1049, 1051,
// 1053, 1055 and end pickers 1050, 1052, 1054, 1056, all on the current
// business day, periods 1 and 2 chosen), the 系统 list, a bar chart of
// their own that 分析 fills, and 打印 / 复制 of that chart as the chart
// dialog does them. A period is half-open: its end is excluded.
//
// These pages have no report list, export or print protocol: the host
// shows them as plain QWidgets and forwards no printing to them.

#include <reports/ReportContext.h>

#include <QDateTime>
#include <QImage>
#include <QWidget>

#include <vector>

class QChart;
class QChartView;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace reports {

class CAnalysisPage : public QWidget {
    Q_OBJECT
public:
    CAnalysisPage(const ReportContext& context, int dialogId, QWidget* parent = nullptr);

    struct ChosenPeriod {
        QString label; // "时间1" .. "时间4"
        QDateTime start;
        QDateTime end;
    };
    // The chosen periods, in box order.
    std::vector<ChosenPeriod> ChosenPeriods() const;
    QCheckBox* PeriodBox(int period) const { return m_periodBoxes[period - 1]; }
    void SetPeriod(int period, const QDateTime& start, const QDateTime& end);
    QChart* Chart() const { return m_chart; }
    QComboBox* SystemList() const { return m_cmbSystem; }

public slots:
    virtual void OnAnalyse() = 0;
    void OnPrintChart();
    void OnCopyChart();

protected:
    // Draws a bar chart: one category per period, one bar set per series;
    // values[s][p] is series s in period p.
    void DrawBars(const QString& valueTitle, const QStringList& series, const QStringList& periods,
                  const std::vector<std::vector<double>>& values);
    QImage ChartPicture();
    void keyPressEvent(QKeyEvent* event) override;

    ReportContext m_context;
    QComboBox* m_cmbSystem = nullptr;
    QHBoxLayout* m_periodRow = nullptr; // where a page adds its own controls
    QVBoxLayout* m_layout = nullptr;

private:
    QCheckBox* m_periodBoxes[4] = {};
    QDateTimeEdit* m_starts[4] = {};
    QDateTimeEdit* m_ends[4] = {};
    QChart* m_chart = nullptr;
    QChartView* m_chartView = nullptr;
};

} // namespace reports
