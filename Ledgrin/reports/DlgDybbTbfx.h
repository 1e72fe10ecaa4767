#pragma once
// The chart dialog 图表分析: a report page hands it a table of numbers (row
// labels, series names, and the values as the list shows them, row by row
// and series by series) and the manager sees it as a bar, line or pie
// chart, copies it to the clipboard or prints it as a picture stretched
// over one landscape page.
//
// The caller fills m_strTitle and the three lists and runs the dialog; it
// reads nothing else. The pages never open it without a row and a series;
// a value missing from a short m_arrValues charts as 0.

#include <QDialog>
#include <QImage>
#include <QStringList>

class QChart;
class QChartView;
class QRadioButton;
class QPushButton;

class CDlgDybbTbfx : public QDialog {
    Q_OBJECT
public:
    explicit CDlgDybbTbfx(QWidget* parent = nullptr);
    ~CDlgDybbTbfx() override;

    int m_nChartType = 0; // 0 柱状图, 1 曲线图, 2 饼图
    QString m_strTitle;
    QStringList m_arrRowLabels;
    QStringList m_arrSeriesNames;
    QStringList m_arrValues;

    // The value of row r and series s as charted.
    float Value(int row, int series) const;
    // The chart as it is drawn now.
    QChart* Chart() const { return m_chart; }
    // The picture that copy and print take: the chart on a white plot area.
    QImage ChartPicture();

    void UpdateData(bool save);

public slots:
    // Draws the chart anew from the members and the chosen kind.
    void DrawChart();
    void OnCopyChart();
    void OnPrintChart();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QRadioButton* m_radioBar = nullptr;
    QRadioButton* m_radioLine = nullptr;
    QRadioButton* m_radioPie = nullptr;
    QPushButton* m_btnPrint = nullptr;
    QPushButton* m_btnCopy = nullptr;
    QChartView* m_chartView = nullptr;
    QChart* m_chart = nullptr;
    bool m_drawn = false;
};

// Prints `picture` stretched over the printable area of one landscape page
// in a document named "图象打印"; a print capture takes it as a PDF. False
// when the print dialog was cancelled.
bool PrintChartPicture(const QImage& picture, QWidget* owner);
