/*
 * Builds the controls the analysis pages share and draws, copies and prints their bar chart. A
 * derived page supplies OnAnalyse, which can take the ticked periods from ChosenPeriods and hand
 * its figures to DrawBars; that rebuilds the one chart from nothing. Copy and print both go
 * through ChartPicture, which renders the chart as it stands, so they show the last drawing and
 * run no analysis themselves.
 */
#include <reports/AnalysisPage.h>

#include <reports/DlgDybbTbfx.h>
#include <reports/ReportFilters.h>

#include <Varnik/Global.h>

#include <platform/DialogControls.h>
#include <platform/PlainText.h>

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QValueAxis>

#include <reports/ValueAxisScale.h>
#include <QVBoxLayout>

namespace reports {

namespace {

QDateTimeEdit* Picker(QWidget* parent, int id, const QDateTime& value)
{
    auto* picker = new QDateTimeEdit(value, parent);
    picker->setObjectName(QString::number(id));
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return picker;
}

} // namespace

CAnalysisPage::CAnalysisPage(const ReportContext& context, int dialogId, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QString::number(dialogId));
    // Every period starts out as this same business day, until the user or SetPeriod changes it.
    const Period day = BusinessDay(m_context.Now(), m_context.shiftStart);

    auto* top = new QHBoxLayout;
    m_cmbSystem = SystemCombo(this, top, m_context.mainGlobal);
    top->addStretch(1);
    QPushButton* analyse = platform::NumberedButton(this, 1058, QStringLiteral("分析"));
    QPushButton* print = platform::NumberedButton(this, 1059, QStringLiteral("打印"));
    QPushButton* copy = platform::NumberedButton(this, 1062, QStringLiteral("复制"));
    top->addWidget(analyse);
    top->addWidget(print);
    top->addWidget(copy);

    auto* periods = new QGridLayout;
    // Box numbers run on by one while start and end pickers alternate: k = 2 gives box 1047 with
    // pickers 1053 and 1054.
    for (int k = 0; k < 4; ++k) {
        m_periodBoxes[k] = platform::NumberedCheck(this, 1045 + k, QStringLiteral("时间段%1").arg(k + 1));
        m_periodBoxes[k]->setChecked(k < 2);
        m_starts[k] = Picker(this, 1049 + 2 * k, day.begin);
        m_ends[k] = Picker(this, 1050 + 2 * k, day.end);
        periods->addWidget(m_periodBoxes[k], k, 0);
        periods->addWidget(new QLabel(QStringLiteral("开始"), this), k, 1);
        periods->addWidget(m_starts[k], k, 2);
        periods->addWidget(new QLabel(QStringLiteral("结束"), this), k, 3);
        periods->addWidget(m_ends[k], k, 4);
    }
    m_periodRow = new QHBoxLayout;
    m_periodRow->addLayout(periods);

    m_chart = new QChart;
    m_chart->setBackgroundBrush(Qt::white);
    // The chart was made without a parent; the view takes ownership of it.
    m_chartView = new QChartView(m_chart, this);
    m_chartView->setObjectName(QStringLiteral("1044"));

    m_layout = new QVBoxLayout(this);
    m_layout->addLayout(top);
    m_layout->addLayout(m_periodRow);
    m_layout->addWidget(m_chartView, 1);

    // OnAnalyse is pure virtual here, but the connection resolves it at the click, when the
    // derived page is complete.
    connect(analyse, &QPushButton::clicked, this, &CAnalysisPage::OnAnalyse);
    connect(print, &QPushButton::clicked, this, &CAnalysisPage::OnPrintChart);
    connect(copy, &QPushButton::clicked, this, &CAnalysisPage::OnCopyChart);
}

void CAnalysisPage::keyPressEvent(QKeyEvent* event)
{
    // Returning leaves the event accepted, so the key stops here; QWidget's own handler would let
    // it travel on to the parent.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape)
        return;
    QWidget::keyPressEvent(event);
}

void CAnalysisPage::SetPeriod(int period, const QDateTime& start, const QDateTime& end)
{
    // Periods count from 1 to 4; another number would index outside the arrays. The check box is
    // left alone, so setting a period does not choose it.
    m_starts[period - 1]->setDateTime(start);
    m_ends[period - 1]->setDateTime(end);
}

std::vector<CAnalysisPage::ChosenPeriod> CAnalysisPage::ChosenPeriods() const
{
    std::vector<ChosenPeriod> chosen;
    // Labels keep the box number: boxes 2 and 4 alone give 时间2 and 时间4. With no box ticked the
    // list is empty.
    for (int k = 0; k < 4; ++k)
        if (m_periodBoxes[k]->isChecked())
            chosen.push_back({QStringLiteral("时间%1").arg(k + 1), m_starts[k]->dateTime(), m_ends[k]->dateTime()});
    return chosen;
}

void CAnalysisPage::DrawBars(const QString& valueTitle, const QStringList& series, const QStringList& periods,
                             const std::vector<std::vector<double>>& values)
{
    // Removing the series does not remove the axes, so these are taken off separately; otherwise
    // each drawing would add another pair to the chart.
    m_chart->removeAllSeries();
    for (QAbstractAxis* axis : m_chart->axes())
        m_chart->removeAxis(axis);
    m_chart->setTitle(QStringLiteral("营业收入分析"));
    m_chart->legend()->setVisible(true);
    // Qt Charts draws these texts as HTML; the series are named after items.
    auto* categories = new QBarCategoryAxis;
    for (const QString& period : periods)
        categories->append(platform::EscapeForRichText(period));
    categories->setTitleText(QStringLiteral("时间"));
    auto* axis = new QValueAxis;
    axis->setTitleText(valueTitle);
    m_chart->addAxis(categories, Qt::AlignBottom);
    m_chart->addAxis(axis, Qt::AlignLeft);
    auto* bars = new QBarSeries;
    // Starts at zero, so a chart without positive values gets the range 0 to 1 below; a highest
    // value of 500 asks for 0 to 550.
    double high = 0.0;
    for (int s = 0; s < series.size(); ++s) {
        auto* set = new QBarSet(platform::EscapeForRichText(series[s]));
        // values needs a row for every series, in the same order, with one figure per period.
        for (double value : values[static_cast<size_t>(s)]) {
            set->append(value);
            high = std::max(high, value);
        }
        bars->append(set);
    }
    bars->setLabelsVisible(true);
    bars->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    // The series and both axes must belong to the chart before they can be attached to each other.
    m_chart->addSeries(bars);
    bars->attachAxis(categories);
    bars->attachAxis(axis);
    // Room above the highest bar for its label, then round ticks.
    ApplyValueAxisScale(*axis, NiceValueAxis(0.0, high > 0.0 ? high * 1.1 : 1.0));
}

QImage CAnalysisPage::ChartPicture()
{
    m_chart->setPlotAreaBackgroundVisible(true);
    m_chart->setPlotAreaBackgroundBrush(Qt::white);
    // Width and height are raised separately: a view of 640 x 600 gives a picture of 800 x 600.
    const QSize size = m_chartView->size().expandedTo(QSize(800, 500));
    QImage picture(size, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, and render keeps the aspect ratio, so it may leave
    // margins uncovered.
    picture.fill(Qt::white);
    {
        // The inner block ends the painter before the picture is handed on.
        QPainter painter(&picture);
        m_chartView->render(&painter, QRectF(QPointF(0, 0), size));
    }
    QApplication::clipboard()->setImage(picture);
    // White was for the picture only; on screen the plot area is grey from here on.
    m_chart->setPlotAreaBackgroundBrush(QColor(192, 192, 192));
    return picture;
}

void CAnalysisPage::OnCopyChart()
{
    ChartPicture();
}

void CAnalysisPage::OnPrintChart()
{
    // Taking the picture also puts it on the clipboard, so printing replaces what was there.
    PrintChartPicture(ChartPicture(), this);
}

} // namespace reports
