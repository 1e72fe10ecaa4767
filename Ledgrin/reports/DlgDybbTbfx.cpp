/*
 * Draws a table of text values as a bar, line or pie chart and copies or prints the result as a
 * picture. The first show draws the chart, and a click on a kind button draws it anew: DrawChart
 * settles the kind through UpdateData, empties the chart and fills it from the caller's lists
 * through Value. The lists therefore have to be filled before the dialog is shown. Copy and print
 * both go through ChartPicture, which turns the plot area white, and set it to grey afterwards.
 * PrintChartPicture needs only an image and an owner window, so it also works without this dialog.
 */
#include <reports/DlgDybbTbfx.h>
#include <reports/ReportContext.h>

#include <platform/PdfTextLayer.h>
#include <platform/PlainText.h>
#include <platform/PrintFrame.h>

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineSeries>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QValueAxis>

#include <reports/ValueAxisScale.h>
#include <QVBoxLayout>

namespace {

const QColor kPlotWhite(255, 255, 255);
const QColor kPlotGrey(192, 192, 192);

// Qt Charts draws every title, axis label, legend name and slice label as
// HTML; the names come from the report's rows (items, rooms, departments).
QString ChartText(const QString& text)
{
    return platform::EscapeForRichText(text);
}

QStringList ChartTexts(const QStringList& texts)
{
    QStringList escaped;
    for (const QString& text : texts)
        escaped << ChartText(text);
    return escaped;
}

QRadioButton* NumberedRadio(QWidget* parent, int id, const QString& caption)
{
    auto* radio = new QRadioButton(caption, parent);
    radio->setObjectName(QString::number(id));
    return radio;
}

} // namespace

CDlgDybbTbfx::CDlgDybbTbfx(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("176"));
    setWindowTitle(QStringLiteral("图表分析"));
    resize(870, 614);

    m_radioBar = NumberedRadio(this, 1127, QStringLiteral("柱状图"));
    m_radioLine = NumberedRadio(this, 1128, QStringLiteral("曲线图"));
    m_radioPie = NumberedRadio(this, 1129, QStringLiteral("饼图"));
    // The group makes the three buttons exclusive, and its ids equal the values of m_nChartType.
    auto* kinds = new QButtonGroup(this);
    kinds->addButton(m_radioBar, 0);
    kinds->addButton(m_radioLine, 1);
    kinds->addButton(m_radioPie, 2);
    m_btnPrint = new QPushButton(QStringLiteral("打印"), this);
    m_btnPrint->setObjectName(QStringLiteral("1059"));
    // A push button in a QDialog is auto-default, so with the focus on it Enter would click it.
    // Together with keyPressEvent this keeps Enter without effect on the buttons and the dialog.
    m_btnPrint->setAutoDefault(false);
    m_btnCopy = new QPushButton(QStringLiteral("复制"), this);
    m_btnCopy->setObjectName(QStringLiteral("1062"));
    m_btnCopy->setAutoDefault(false);

    m_chart = new QChart;
    m_chart->setBackgroundBrush(kPlotWhite);
    m_chart->setPlotAreaBackgroundVisible(true);
    // The view takes ownership of the chart, so the destructor has nothing to delete.
    m_chartView = new QChartView(m_chart, this);
    m_chartView->setObjectName(QStringLiteral("1044"));
    m_chartView->setRenderHint(QPainter::Antialiasing);

    auto* top = new QHBoxLayout;
    top->addSpacing(50);
    top->addWidget(m_radioBar);
    top->addWidget(m_radioLine);
    top->addWidget(m_radioPie);
    top->addStretch(1);
    top->addWidget(m_btnPrint);
    top->addWidget(m_btnCopy);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_chartView, 1);

    // clicked comes from the user and not from setChecked, so UpdateData can set the buttons
    // without starting another drawing.
    connect(m_radioBar, &QRadioButton::clicked, this, &CDlgDybbTbfx::DrawChart);
    connect(m_radioLine, &QRadioButton::clicked, this, &CDlgDybbTbfx::DrawChart);
    connect(m_radioPie, &QRadioButton::clicked, this, &CDlgDybbTbfx::DrawChart);
    connect(m_btnPrint, &QPushButton::clicked, this, &CDlgDybbTbfx::OnPrintChart);
    connect(m_btnCopy, &QPushButton::clicked, this, &CDlgDybbTbfx::OnCopyChart);
}

CDlgDybbTbfx::~CDlgDybbTbfx() = default;

void CDlgDybbTbfx::UpdateData(bool save)
{
    if (save) {
        // With no button checked the member keeps its value.
        if (m_radioBar->isChecked())
            m_nChartType = 0;
        else if (m_radioLine->isChecked())
            m_nChartType = 1;
        else if (m_radioPie->isChecked())
            m_nChartType = 2;
    } else {
        m_radioBar->setChecked(m_nChartType == 0);
        m_radioLine->setChecked(m_nChartType == 1);
        // A kind other than 0 and 1 selects the pie, matching the last branch of DrawChart: a
        // member of 7 draws a pie, and the next read of the buttons stores 2.
        m_radioPie->setChecked(m_nChartType != 0 && m_nChartType != 1);
    }
}

void CDlgDybbTbfx::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog can be shown more than once; only the first show draws by itself.
    if (!m_drawn) {
        UpdateData(false);
        DrawChart();
    }
}

void CDlgDybbTbfx::keyPressEvent(QKeyEvent* event)
{
    // Enter does not close the dialog; Esc does.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(event);
}

float CDlgDybbTbfx::Value(int row, int series) const
{
    // The values lie row by row. With 3 series, row 2 and series 1 give 2 × 3 + 1 = 7. Only the
    // final index is checked, so series has to stay below the number of names: with 3 series, row
    // 0 and series 3 would read the first value of row 1.
    const int index = row * static_cast<int>(m_arrSeriesNames.size()) + series;
    if (index < 0 || index >= m_arrValues.size())
        return 0.0f;
    return reports::LeadingFloat(m_arrValues[index]);
}

void CDlgDybbTbfx::DrawChart()
{
    // Before the first drawing the member holds the kind the caller asked for and is written to
    // the buttons. From then on the buttons decide, and a kind set only in the member is
    // overwritten here.
    if (m_drawn)
        UpdateData(true);
    else
        UpdateData(false);
    m_drawn = true;

    // The old series and axes go first, or every change of kind would add new ones on top of them.
    m_chart->removeAllSeries();
    for (QAbstractAxis* axis : m_chart->axes())
        m_chart->removeAxis(axis);
    m_chart->setTitle(ChartText(m_strTitle));
    m_chart->setBackgroundBrush(kPlotWhite);
    m_chart->legend()->setVisible(true);

    const int rows = static_cast<int>(m_arrRowLabels.size());
    const int seriesCount = static_cast<int>(m_arrSeriesNames.size());

    if (m_nChartType == 0 || m_nChartType == 1) {
        auto* categories = new QBarCategoryAxis;
        categories->append(ChartTexts(m_arrRowLabels));
        categories->setTitleText(QString());
        auto* values = new QValueAxis;
        values->setTitleText(QStringLiteral("统计"));
        // attachAxis works only with an axis and a series that already belong to the chart, so the
        // axes are added here and each series is added before it is attached.
        m_chart->addAxis(categories, Qt::AlignBottom);
        m_chart->addAxis(values, Qt::AlignLeft);
        // Starting both at 0 keeps the zero line in the range. The top handed to the scale is a
        // tenth of the span above the highest value: low -50 and high 200 give 220 + 5 = 225. If
        // all values are 0, the top is 1, so the axis never gets an empty range.
        double low = 0.0, high = 0.0;
        if (m_nChartType == 0) {
            auto* bars = new QBarSeries;
            for (int s = 0; s < seriesCount; ++s) {
                auto* set = new QBarSet(ChartText(m_arrSeriesNames[s]));
                for (int r = 0; r < rows; ++r) {
                    const double value = Value(r, s);
                    set->append(value);
                    low = std::min(low, value);
                    high = std::max(high, value);
                }
                bars->append(set);
            }
            bars->setLabelsVisible(true);
            bars->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
            m_chart->addSeries(bars);
            bars->attachAxis(categories);
            bars->attachAxis(values);
        } else {
            for (int s = 0; s < seriesCount; ++s) {
                auto* line = new QLineSeries;
                line->setName(ChartText(m_arrSeriesNames[s]));
                for (int r = 0; r < rows; ++r) {
                    const double value = Value(r, s);
                    // The category axis places its first label at x = 0 and the next at 1, so the
                    // row number puts the point over its own label.
                    line->append(r, value);
                    low = std::min(low, value);
                    high = std::max(high, value);
                }
                line->setPointsVisible(true);
                line->setPointLabelsVisible(true);
                // Qt Charts replaces @yPoint with the point's y value.
                line->setPointLabelsFormat(QStringLiteral("@yPoint"));
                m_chart->addSeries(line);
                line->attachAxis(categories);
                line->attachAxis(values);
            }
        }
        // Room above the highest bar for its label, then round ticks.
        reports::ApplyValueAxisScale(*values, reports::NiceValueAxis(low, high > low ? high * 1.1 - low * 0.1 : low + 1.0));
    } else {
        // One pie per row, side by side, a slice per series.
        for (int r = 0; r < rows; ++r) {
            auto* pie = new QPieSeries;
            pie->setName(ChartText(m_arrRowLabels[r]));
            for (int s = 0; s < seriesCount; ++s) {
                // A slice cannot have a negative size, so a negative value gets an empty slice
                // while the label below keeps the real number: -30 draws nothing but reads -30.
                QPieSlice* slice = pie->append(ChartText(m_arrSeriesNames[s]), std::max(0.0f, Value(r, s)));
                slice->setLabel(QStringLiteral("%1 %2").arg(ChartText(m_arrSeriesNames[s])).arg(double(Value(r, s))));
                slice->setLabelVisible(true);
            }
            // Each pie gets an equal strip and sits in its middle. Four rows give strips of 0.25,
            // centres at 0.125, 0.375, 0.625 and 0.875, and a size of 0.225; a single row is
            // centred at 0.5 and capped at 0.8.
            const double width = 1.0 / std::max(1, rows);
            pie->setHorizontalPosition(width * (r + 0.5));
            pie->setPieSize(std::min(0.8, width * 0.9));
            m_chart->addSeries(pie);
        }
    }
    m_chartView->update();
}

QImage CDlgDybbTbfx::ChartPicture()
{
    // Taken on a white plot area; the plot area is grey afterwards.
    m_chart->setPlotAreaBackgroundBrush(kPlotWhite);
    // The picture is at least 800 by 500, each side on its own: a view of 600 by 700 is taken at
    // 800 by 700. The view itself is resized for this, since render draws it at its own size.
    const QSize size = m_chartView->size().expandedTo(QSize(800, 500));
    if (m_chartView->size() != size)
        m_chartView->resize(size);
    QImage picture(size, QImage::Format_RGB32);
    // A new QImage holds undefined pixels until it is filled.
    picture.fill(Qt::white);
    {
        // The inner scope ends the painter before the image is handed out.
        QPainter painter(&picture);
        m_chartView->render(&painter);
    }
    return picture;
}

void CDlgDybbTbfx::OnCopyChart()
{
    const QImage picture = ChartPicture();
    QApplication::clipboard()->setImage(picture);
    m_chart->setPlotAreaBackgroundBrush(kPlotGrey);
}

void CDlgDybbTbfx::OnPrintChart()
{
    const QImage picture = ChartPicture();
    // Printing also replaces the clipboard's content, even if the print dialog is then cancelled.
    QApplication::clipboard()->setImage(picture);
    m_chart->setPlotAreaBackgroundBrush(kPlotGrey);
    PrintChartPicture(picture, this);
}

bool PrintChartPicture(const QImage& picture, QWidget* owner)
{
    const QString title = QStringLiteral("图象打印");
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setDocName(title);
    // With an active capture no dialog appears; the page goes as a PDF to the path the capture
    // names.
    platform::PrintCapture* capture = platform::ActivePrintCapture();
    QString path;
    if (capture) {
        path = capture->NextPath();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
    } else {
        QPrintDialog dialog(&printer, owner);
        dialog.setMinMax(1, 256);
        if (dialog.exec() != QDialog::Accepted)
            return false;
    }
    // A PDF file is written as every file of the programs is, once whole.
    platform::PdfFileOutput file(printer);
    QPainter painter;
    // An unusable output is caught before the painter starts on it. Callers get false here too,
    // not only after a cancel.
    if (!file.Usable() || !painter.begin(&printer))
        return false;
    const QRect area = printer.pageRect(QPrinter::DevicePixel).toRect();
    // The painter's origin is the corner of the printable area, hence 0, 0. The picture is
    // stretched to fill it without keeping its proportions; a null picture leaves an empty page
    // and still counts as printed.
    if (!picture.isNull())
        painter.drawImage(QRect(0, 0, area.width(), area.height()), picture);
    // The painter has to end first, because Qt completes the PDF only then, and Finish needs the
    // complete file.
    painter.end();
    file.Finish();
    if (capture)
        capture->Record({title, true, true, 1, path});
    return true;
}
