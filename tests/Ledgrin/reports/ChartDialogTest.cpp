// The chart dialog: values read from the list texts, the three chart kinds
// over the same data, copy and print of the picture, names from the rows
// shown as text.

#include <reports/DlgDybbTbfx.h>
#include <reports/ReportContext.h>

#include <OutsideText.h>
#include <TestSupport.h>

#include <platform/PrintFrame.h>

#include <QApplication>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QClipboard>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLineSeries>
#include <QPieSeries>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Checks the chart dialog from its parts to its picture: how a number is read from a list text,
// how the flat list of values is spread over bars, lines and pies, and how names are drawn.
// LeadingValue tests the number reading alone. ChartDialog fills the dialog's public fields and
// calls DrawChart() before each test, so a test that changes a field has to draw again.
// ChartHostileName shows a dialog of its own, because it examines the text items laid out in the
// scene.
struct ValueText {
    // Becomes part of the test's name, so it may hold letters, digits and underscores only, and no
    // two cases may share it.
    const char* name;
    const char* text;
    float value;
};

class LeadingValue : public ::testing::TestWithParam<ValueText> {};

TEST_P(LeadingValue, IsTheNumberTheTextBeginsWith)
{
    // An exact comparison: the expected values are floats too, so both sides carry the same
    // rounding.
    EXPECT_EQ(reports::LeadingFloat(QString::fromUtf8(GetParam().text)), GetParam().value);
}

// From 8388608 to 16777216 neighbouring floats are 1 apart, so 9876543.21 becomes 9876543. Words
// for no number or infinity, and numbers beyond a float's range, count as 0, which keeps them off
// the chart's axis.
INSTANTIATE_TEST_SUITE_P(
    ChartDialog, LeadingValue,
    ::testing::Values(ValueText{"plainAmount", "86.50", 86.5f}, ValueText{"trailingLetters", "12.5abc", 12.5f},
                      ValueText{"empty", "", 0.0f}, ValueText{"letters", "abc", 0.0f},
                      ValueText{"singlePrecision", "9876543.21", 9876543.0f},
                      ValueText{"leadingBlanksAndSign", "  -3.25", -3.25f}, ValueText{"exponent", "1.5e2x", 150.0f},
                      ValueText{"notANumberWord", "nan", 0.0f}, ValueText{"infinityWord", "inf", 0.0f},
                      ValueText{"beyondAFloat", "1e60", 0.0f}, ValueText{"withUnit", "50.00未退", 50.0f}),
    [](const ::testing::TestParamInfo<ValueText>& info) { return std::string(info.param.name); });

class ChartDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dialog.m_strTitle = QStringLiteral("部门项目分析表(2026-05-10 09:00:00至2026-05-11 09:00:00)");
        m_dialog.m_arrRowLabels = {QStringLiteral("啤酒"), QStringLiteral("可乐")};
        m_dialog.m_arrSeriesNames = {QStringLiteral("数量"), QStringLiteral("金额")};
        // Row by row, with one value per series: value s of row r stands at r * 2 + s. 啤酒 has 7
        // and 62, 可乐 has 5 and 25.
        m_dialog.m_arrValues = {QStringLiteral("7.00"), QStringLiteral("62.00"), QStringLiteral("5.00"),
                                QStringLiteral("25.00")};
        m_dialog.DrawChart();
    }
    CDlgDybbTbfx m_dialog;
};

TEST_F(ChartDialog, OpensAsABarChartWithASetPerSeriesAndTheRowsAsCategories)
{
    QChart* chart = m_dialog.Chart();
    EXPECT_EQ(chart->title(), m_dialog.m_strTitle);
    ASSERT_EQ(chart->series().size(), 1);
    auto* bars = qobject_cast<QBarSeries*>(chart->series().front());
    ASSERT_NE(bars, nullptr);
    ASSERT_EQ(bars->count(), 2);
    EXPECT_EQ(bars->barSets()[0]->label(), QStringLiteral("数量"));
    // Set 0, category 1 is the quantity of 可乐, index 2 of the values; the line below reads index
    // 1, the amount of 啤酒.
    EXPECT_EQ(bars->barSets()[0]->at(1), 5.0);
    EXPECT_EQ(bars->barSets()[1]->at(0), 62.0);
    EXPECT_TRUE(bars->isLabelsVisible());
    EXPECT_TRUE(chart->legend()->isVisible());
}

TEST_F(ChartDialog, AnotherKindRedrawsTheSameData)
{
    m_dialog.findChild<QRadioButton*>(QStringLiteral("1129"))->click();
    EXPECT_EQ(m_dialog.m_nChartType, 2);
    // The same pointer is used again after the second click, so changing the kind must replace the
    // series inside this chart and not the chart itself.
    QChart* chart = m_dialog.Chart();
    ASSERT_EQ(chart->series().size(), 2); // a pie per row
    auto* pie = qobject_cast<QPieSeries*>(chart->series()[1]);
    ASSERT_NE(pie, nullptr);
    EXPECT_EQ(pie->name(), QStringLiteral("可乐"));
    // The slices of a pie are the series of its row: index 1 * 2 + 1 = 3 holds 25.
    EXPECT_EQ(pie->slices()[1]->value(), 25.0);

    m_dialog.findChild<QRadioButton*>(QStringLiteral("1128"))->click();
    EXPECT_EQ(m_dialog.m_nChartType, 1);
    ASSERT_EQ(chart->series().size(), 2); // a line per series
    auto* line = qobject_cast<QLineSeries*>(chart->series()[1]);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->name(), QStringLiteral("金额"));
    EXPECT_EQ(line->at(1).y(), 25.0);
    EXPECT_EQ(chart->title(), m_dialog.m_strTitle);
}

TEST_F(ChartDialog, ValuesMissingFromAShortListChartAsZero)
{
    // One value for two rows and two series leaves indexes 1 to 3 without a text; the last of them
    // is checked.
    m_dialog.m_arrValues = {QStringLiteral("7.00")};
    m_dialog.DrawChart();
    auto* bars = qobject_cast<QBarSeries*>(m_dialog.Chart()->series().front());
    ASSERT_NE(bars, nullptr);
    EXPECT_EQ(bars->barSets()[1]->at(1), 0.0);
}

TEST_F(ChartDialog, EnterLeavesItOpen)
{
    m_dialog.show();
    // A QDialog by default lets Return press its default button, which could close the chart;
    // Escape still must.
    QTest::keyClick(&m_dialog, Qt::Key_Return);
    EXPECT_TRUE(m_dialog.isVisible());
    QTest::keyClick(&m_dialog, Qt::Key_Escape);
    EXPECT_FALSE(m_dialog.isVisible());
}

TEST_F(ChartDialog, CopyPutsThePictureOnTheClipboardAndLeavesTheGreyPlotArea)
{
    m_dialog.OnCopyChart();
    EXPECT_FALSE(QApplication::clipboard()->image().isNull());
    // Looked at after the copy, so that a background changed for the picture cannot stay behind on
    // the screen.
    EXPECT_EQ(m_dialog.Chart()->plotAreaBackgroundBrush().color(), QColor(192, 192, 192));
}

TEST_F(ChartDialog, PrintMakesOneLandscapePage)
{
    QTemporaryDir folder;
    platform::PrintCapture capture(folder.path());
    m_dialog.OnPrintChart();
    ASSERT_EQ(capture.Jobs().size(), 1u);
    // The job bears this fixed title, not the title of the chart.
    EXPECT_EQ(capture.Jobs()[0].title, QStringLiteral("图象打印"));
    EXPECT_EQ(testsupport::PdfPageCount(capture.Jobs()[0].pdfPath), 1);
}

// Qt Charts draws its texts as HTML; item and room names in the rows, the
// series and the title are drawn as the text they are, in every kind of
// chart, and the file a name gives as an image is never opened.
class ChartHostileName : public ::testing::TestWithParam<testsupport::Hostile> {};

TEST_P(ChartHostileName, IsDrawnAsTextInEveryKind)
{
    testsupport::FileOpenTrap trap;
    // If the trap could not notice an opened file, the last check would pass without proving
    // anything.
    ASSERT_TRUE(trap.Ready());
    const QString name = testsupport::HostileText(GetParam(), trap);
    CDlgDybbTbfx dialog;
    dialog.m_strTitle = name;
    // The name stands in the title, as a row and as a series at once, so it is drawn whichever of
    // them a kind shows as categories, legend or pie names.
    dialog.m_arrRowLabels = {name, QStringLiteral("可乐")};
    dialog.m_arrSeriesNames = {name, QStringLiteral("金额")};
    dialog.m_arrValues = {QStringLiteral("7.00"), QStringLiteral("62.00"), QStringLiteral("5.00"),
                          QStringLiteral("25.00")};
    dialog.show();
    for (const char* kind : {"1127", "1128", "1129"}) {
        dialog.findChild<QRadioButton*>(QString::fromLatin1(kind))->click();
        // Lets the redraw and layout run, so that the scene holds the texts of the kind just
        // chosen.
        QCoreApplication::processEvents();
        ASSERT_FALSE(dialog.ChartPicture().isNull());
        QStringList texts;
        for (QGraphicsItem* item : dialog.Chart()->scene()->items()) {
            // Graphics items are not all QObjects, so a dynamic_cast picks out the text items.
            auto* text = dynamic_cast<QGraphicsTextItem*>(item);
            if (!text || !text->isVisible() || text->toPlainText().isEmpty())
                continue;
            texts << text->toPlainText();
            // Markup taken as HTML, such as an image or line breaks, would make the item far
            // taller than a line of text.
            EXPECT_LT(text->boundingRect().height(), 100.0) << kind << ": " << text->toPlainText().toStdString();
        }
        // Interpreted tags would be missing from the plain text, so finding the whole name shows
        // that it was drawn literally.
        EXPECT_TRUE(texts.contains(name)) << kind << ": " << texts.join(QLatin1Char('|')).toStdString();
    }
    EXPECT_FALSE(trap.Opened());
}

INSTANTIATE_TEST_SUITE_P(Names, ChartHostileName, ::testing::ValuesIn(testsupport::AllHostileNames()),
                         [](const auto& info) { return testsupport::HostileName(info.param); });

} // namespace
