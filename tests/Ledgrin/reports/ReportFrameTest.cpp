// The report page frame on a page of fixed rows: the business day it opens
// on, the keys that never close it, the chart hand-off, the export cells,
// the printed pages (page starts, footers, the maker lines on the last page,
// a row taller than a page) and the print layout cycle of 打印设置.

#include "ReportsFixture.h"

#include <reports/DlgDybbTbfx.h>
#include <reports/DlgSystemPrintSet.h>
#include <reports/ReportPage.h>

#include <Varnik/Global.h>

#include <platform/ExcelExport.h>
#include <platform/LongTask.h>
#include <platform/ModalRunner.h>
#include <platform/PrintFrame.h>
#include <platform/RowList.h>

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using namespace reportstest;
using reports::ReportRows;

// One row of the business day table. now and shiftStart go in and begin and end are what must come
// out; shiftStart stays raw text so that a badly written one can be fed in. name becomes part of
// the test's name, so it must be unique and hold only characters googletest accepts there.
struct ShiftCase {
    const char* name;
    const char* now;
    const char* shiftStart;
    const char* begin;
    const char* end;
};

class BusinessDayCase : public ::testing::TestWithParam<ShiftCase> {};

// The period is half a comparison and half an addition: the start time is laid on the day of now,
// moved back one day if that lies after now, and the end is the same time one day later.
TEST_P(BusinessDayCase, RunsFromTheLatestStartNotAfterNow)
{
    const ShiftCase& c = GetParam();
    const reports::Period day = reports::BusinessDay(At(c.now), QString::fromLatin1(c.shiftStart));
    EXPECT_EQ(day.begin, At(c.begin));
    EXPECT_EQ(day.end, At(c.end));
}

// The first two rows sit one second apart around the start: 08:59:59 still belongs to the day
// begun on the 9th, while 09:00:00 exactly opens the 10th. In the third row 09:15 is before 09:30
// but after 09:00, so the expected begin on the 9th at 09:30 shows that "9:30:00" was understood
// and not replaced by the nine o'clock fallback that "abc" gets.
INSTANTIATE_TEST_SUITE_P(
    ReportFrame, BusinessDayCase,
    ::testing::Values(ShiftCase{"oneSecondBeforeTheStart", "2026-05-10 08:59:59", "09:00:00", "2026-05-09 09:00:00",
                                "2026-05-10 09:00:00"},
                      ShiftCase{"atTheStart", "2026-05-10 09:00:00", "09:00:00", "2026-05-10 09:00:00",
                                "2026-05-11 09:00:00"},
                      ShiftCase{"startWithoutLeadingZero", "2026-05-10 09:15:00", "9:30:00", "2026-05-09 09:30:00",
                                "2026-05-10 09:30:00"},
                      ShiftCase{"startInNoKnownFormUsesNine", "2026-05-10 10:00:00", "abc", "2026-05-10 09:00:00",
                                "2026-05-11 09:00:00"}),
    [](const ::testing::TestParamInfo<ShiftCase>& info) { return std::string(info.param.name); });

// At 15:00 the current business day began at 09:00 on the 10th, so the previous one is the 24
// hours up to that moment, with no gap or overlap between the two.
TEST(BusinessDay, ThePreviousBusinessDayEndsWhereTheCurrentOneBegins)
{
    const reports::Period day = reports::PreviousBusinessDay(At("2026-05-10 15:00:00"), QStringLiteral("09:00:00"));
    EXPECT_EQ(day.begin, At("2026-05-09 09:00:00"));
    EXPECT_EQ(day.end, At("2026-05-10 09:00:00"));
}

// A page that lists what the test gives it.
class FixedPage : public reports::CReportPage {
public:
    FixedPage(const reports::ReportContext& context, reports::ReportPageSpec spec)
        : CReportPage(context, std::move(spec))
    {
    }
    // What the next query will return. Filling it shows nothing by itself: a test has to call
    // OnQuery afterwards.
    ReportRows rows;

protected:
    // The returned read owns a copy of rows taken when it was built, so it needs neither the page
    // nor the database, and a later change to rows is seen only by the next query.
    reports::RowsRead QueryRead() override
    {
        return [rows = rows](CADODatabase&) { return rows; };
    }
};

// A spec whose captions differ on purpose between uses: column 1 is 数目 in the list and in print
// but 数量 in the export and as a series, so a test can tell which set of captions was used.
reports::ReportPageSpec ChartSpec()
{
    reports::ReportPageSpec spec;
    spec.dialogId = 900;
    spec.columns = {{QStringLiteral("项目"), 200}, {QStringLiteral("数目"), 100}, {QStringLiteral("金额"), 100}};
    spec.chart = true;
    // Each series has its name, the id its check box is found by in SeriesBox, and the index of
    // the column its values come from: 1097 charts column 2, the amounts.
    spec.series = {{QStringLiteral("数量"), 1096, 1}, {QStringLiteral("金额"), 1097, 2}};
    spec.chartTitle = QStringLiteral("测试分析表(%1至%2)");
    // The leading apostrophe does not reach the sheet: the export test expects the title cell
    // without it.
    spec.exportTitle = QStringLiteral("'测试表");
    spec.exportHeaders = {QStringLiteral("项目"), QStringLiteral("数量"), QStringLiteral("金额")};
    // Columns 0 and 2 are exported as text, which leaves column 1 as the one numeric column.
    spec.textColumns = {0, 2};
    spec.printTitle = QStringLiteral("测试表");
    // Each print column has a caption, its fraction of the width and the index of the row cell it
    // prints. The fractions add up to 1.
    spec.printColumns = {{QStringLiteral("项目"), 0.5, 0}, {QStringLiteral("数目"), 0.25, 1},
                         {QStringLiteral("金额"), 0.25, 2}};
    return spec;
}

class ReportFrame : public ::testing::Test {
protected:
    // Skipping here also skips the test body, so the bodies may use m_page without a null check.
    // The page is made only once the installation exists, because it is built from its context.
    void SetUp() override
    {
        if (!m_inst.Make(Engine::SQLite))
            GTEST_SKIP() << "no database";
        m_page = std::make_unique<FixedPage>(m_inst.Context(), ChartSpec());
        // Two detail rows and their total, 62.00 + 25.00 = 87.00. The total row has an empty count
        // and carries 0 where the detail rows carry 1 and 2.
        m_page->rows = {{{QStringLiteral("啤酒"), QStringLiteral("7.00"), QStringLiteral("62.00")}, 1},
                        {{QStringLiteral("可乐"), QStringLiteral("5.00"), QStringLiteral("25.00")}, 2},
                        {{QStringLiteral("汇总"), QString(), QStringLiteral("87.00")}, 0}};
    }
    // The order matters: members are destroyed last to first, so the page goes before the
    // installation whose context it was given.
    ReportsInstallation m_inst;
    std::unique_ptr<FixedPage> m_page;
    platform::MessageBoxScript m_boxes;
};

// SetUp has already filled rows, so a row count of 0 shows that opening the page does not run the
// query.
TEST_F(ReportFrame, OpensOnTheBusinessDayOfTheWorkstationClockWithAnEmptyList)
{
    EXPECT_EQ(m_page->m_dtBegin, At("2026-05-10 09:00:00"));
    EXPECT_EQ(m_page->m_dtEnd, At("2026-05-11 09:00:00"));
    EXPECT_EQ(m_page->List()->RowCount(), 0);
    EXPECT_TRUE(m_page->SeriesBox(1096)->isChecked());
}

TEST_F(ReportFrame, EnterAndEscapeNeitherCloseNorHideThePage)
{
    // A widget that was never shown is not visible, so without this the check at the end would
    // fail whatever the keys did.
    m_page->show();
    QTest::keyClick(m_page.get(), Qt::Key_Return);
    QTest::keyClick(m_page.get(), Qt::Key_Escape);
    EXPECT_TRUE(m_page->isVisible());
}

TEST_F(ReportFrame, TheChartGetsTheCheckedRowsAndTheTickedSeries)
{
    m_page->OnQuery();
    // Rows are checked by their index in the list, so the list has to be showing them first.
    testsupport::ShowFirstPages(m_page);
    // Indexes count from 0: 1 and 2 are 可乐 and the total row, which can be charted like a detail
    // row. With series 1096 unticked only column 2 is left, giving 25.00 and 87.00.
    m_page->SetRowChecked(1, true);
    m_page->SetRowChecked(2, true);
    m_page->SeriesBox(1096)->setChecked(false);
    platform::ModalScript modal;
    QStringList labels, names, values;
    QString title;
    // Runs in place of the modal chart dialog. The members are copied out because the dialog is
    // only lent to the handler, and the checks come after OnMakeChart has returned.
    modal.On<CDlgDybbTbfx>([&](CDlgDybbTbfx& chart) {
        labels = chart.m_arrRowLabels;
        names = chart.m_arrSeriesNames;
        values = chart.m_arrValues;
        title = chart.m_strTitle;
        return IDCANCEL;
    });
    m_page->OnMakeChart();
    EXPECT_EQ(labels, QStringList({QStringLiteral("可乐"), QStringLiteral("汇总")}));
    EXPECT_EQ(names, QStringList({QStringLiteral("金额")}));
    EXPECT_EQ(values, QStringList({QStringLiteral("25.00"), QStringLiteral("87.00")}));
    EXPECT_EQ(title, QStringLiteral("测试分析表(2026-05-10 09:00:00至2026-05-11 09:00:00)"));
}

TEST_F(ReportFrame, SelectAllChartsEveryRowOfTheResultNotOnlyThoseShown)
{
    // More rows than the list's first page, closed by a total row.
    const int detail = reports::CReportPage::kPageRows + 50;
    m_page->rows.clear();
    for (int i = 1; i <= detail; ++i)
        m_page->rows.push_back({{QStringLiteral("项目%1").arg(i), QString::number(i), QStringLiteral("1.00")}, i});
    m_page->rows.push_back({{QStringLiteral("汇总"), QString(), QString::number(detail)}, 0});
    m_page->OnQuery();
    testsupport::ShowFirstPages(m_page);
    // The read is finished here, yet the list still holds only its first page. That is the state
    // 全选 has to cope with: rows that belong to the result but have no line in the list.
    m_page->WaitForQueryRead();
    ASSERT_EQ(m_page->List()->RowCount(), reports::CReportPage::kPageRows);
    m_page->OnSelectAll();
    // A row shown and unchecked after 全选 stays out.
    m_page->SetRowChecked(0, false);
    platform::ModalScript modal;
    QStringList labels, values;
    modal.On<CDlgDybbTbfx>([&](CDlgDybbTbfx& chart) {
        labels = chart.m_arrRowLabels;
        values = chart.m_arrValues;
        return IDCANCEL;
    });
    m_page->OnMakeChart();
    ASSERT_EQ(labels.size(), detail);
    EXPECT_EQ(labels.front(), QStringLiteral("项目2"));
    // The first row not shown follows the shown rows left checked.
    EXPECT_EQ(labels[reports::CReportPage::kPageRows - 1], QStringLiteral("项目201"));
    EXPECT_EQ(labels.back(), QStringLiteral("汇总"));
    EXPECT_EQ(values.size(), 2 * detail);

    // A new 查询 starts with nothing checked, its later rows too.
    m_page->OnQuery();
    testsupport::ShowFirstPages(m_page);
    m_page->WaitForQueryRead();
    // Brings the later rows into the list. Had the earlier 全选 outlived the new query, they would
    // arrive checked and the chart would open again.
    m_page->FetchAll();
    m_page->OnMakeChart();
    // The script counts over the whole test, so 1 means that only the first OnMakeChart opened the
    // chart; the second ended in the message box.
    EXPECT_EQ(modal.Count(QStringLiteral("CDlgDybbTbfx")), 1);
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].text, QStringLiteral("请选择需要分析的项"));
}

// The two refusals are met one after the other: first series are ticked but no row is checked,
// then all rows are checked but both series are unticked. Each gives one box, and the chart dialog
// opens for neither.
TEST_F(ReportFrame, NoChartWithoutACheckedRowOrWithoutASeries)
{
    m_page->OnQuery();
    platform::ModalScript modal;
    m_page->OnMakeChart();
    m_page->OnSelectAll();
    m_page->SeriesBox(1096)->setChecked(false);
    m_page->SeriesBox(1097)->setChecked(false);
    m_page->OnMakeChart();
    EXPECT_EQ(modal.Count(QStringLiteral("CDlgDybbTbfx")), 0);
    ASSERT_EQ(m_boxes.Boxes().size(), 2u);
    EXPECT_EQ(m_boxes.Boxes()[0].text, QStringLiteral("请选择需要分析的项"));
    EXPECT_EQ(m_boxes.Boxes()[0].caption, QStringLiteral("提示"));
}

// The sheet is laid out as title in row 1, period in row 3, captions in row 4 and data from row 5.
// Three rows therefore fill 5 to 7, and A8 must not exist.
TEST_F(ReportFrame, ExportWritesTitlePeriodCaptionsAndEveryRowWithTheTextColumnsAsText)
{
    m_page->OnQuery();
    QTemporaryDir folder;
    Sablune::ExportCapture capture(folder.path());
    m_page->OnExport();
    ASSERT_EQ(capture.Files().size(), 1u);
    const auto cells = testsupport::ReadXlsxSheet(capture.Files().front());
    EXPECT_EQ(cells.value(QStringLiteral("C1")).value, QStringLiteral("测试表"));
    EXPECT_EQ(cells.value(QStringLiteral("A3")).value,
              QStringLiteral("日期时段:2026-05-10 09:00:00至2026-05-11 09:00:00"));
    EXPECT_EQ(cells.value(QStringLiteral("B4")).value, QStringLiteral("数量"));
    EXPECT_EQ(cells.value(QStringLiteral("A5")).value, QStringLiteral("啤酒"));
    // Column B is not among the text columns and becomes a number; column C is, so its cells keep
    // their written form, and the total stays "87.00" and not 87.
    EXPECT_EQ(cells.value(QStringLiteral("B5")).kind, 'n');
    EXPECT_EQ(cells.value(QStringLiteral("C5")).kind, 's');
    EXPECT_EQ(cells.value(QStringLiteral("C7")).value, QStringLiteral("87.00"));
    EXPECT_FALSE(cells.contains(QStringLiteral("A8")));
}

// With no query run, the rows from SetUp must not be needed: the frame alone makes the page, and
// the period printed is the one the page opened on.
TEST_F(ReportFrame, APrintBeforeAnyQueryIsOnePageWithTitleHeaderMakerAndPageNumber)
{
    QTemporaryDir folder;
    platform::PrintCapture capture(folder.path());
    m_page->OnPrintReport();
    ASSERT_EQ(capture.Jobs().size(), 1u);
    const QString pdf = capture.Jobs()[0].pdfPath;
    EXPECT_EQ(testsupport::PdfPageCount(pdf), 1);
    const QString text = testsupport::PdfText(pdf);
    for (const char* expected : {"测试表", "时段:2026-05-10 09:00:00至2026-05-11 09:00:00", "数目", "制表人:admin",
                                 "制表日期:2026年05月11日", "第1页"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
}

// The maker (制表人) is read as part of the print: when that read fails the
// print fails with the one box a failed read of its rows gives, and leaves
// no file, never a page whose 制表人 is blank; the next print has it. On
// both engines.
class ReportMakerTest : public ::testing::TestWithParam<Engine> {
protected:
    // Unlike in ReportFrame the query runs here already, so each test starts with a row to print
    // and differs only in how the reading of the maker goes.
    void SetUp() override
    {
        if (!m_inst.Make(GetParam()))
            GTEST_SKIP() << "no database";
        m_page = std::make_unique<FixedPage>(m_inst.Context(), ChartSpec());
        m_page->rows = {{{QStringLiteral("啤酒"), QStringLiteral("7.00"), QStringLiteral("62.00")}, 1}};
        m_page->OnQuery();
    }
    ReportsInstallation m_inst;
    std::unique_ptr<FixedPage> m_page;
    platform::MessageBoxScript m_boxes;
};

TEST_P(ReportMakerTest, AMakerThatCannotBeReadFailsThePrintWithOneBoxAndNoFile)
{
    // The folder is declared outside the block so that it can still be listed once the capture is
    // gone. The end of the block also lifts the injected fault, without which the second print
    // would fail too.
    QTemporaryDir folder;
    {
        platform::PrintCapture capture(folder.path());
        const testsupport::FailingStatements makerRead(QStringLiteral("select strdlzh from tbl_system_zhm"));
        m_page->OnPrintReport();
    }
    // Hidden entries are listed as well, so a half-written or temporary file left behind would be
    // noticed.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    EXPECT_TRUE(m_boxes.Texts()[0].startsWith(QStringLiteral("打印失败：读取数据时出错。\nInjected fault")))
        << m_boxes.Texts()[0].toStdString();

    QTemporaryDir next;
    platform::PrintCapture capture(next.path());
    m_page->OnPrintReport();
    ASSERT_EQ(capture.Jobs().size(), 1u);
    EXPECT_TRUE(testsupport::PdfText(capture.Jobs()[0].pdfPath).contains(QStringLiteral("制表人:admin")));
    // Still the one box of the failed print: the second print added none.
    EXPECT_EQ(m_boxes.Texts().size(), 1u);
}

// 打印 while the program holds all the read connections it may (one,
// here) and another read holds it: the print waits for its maker off the
// window's thread, the window answering and its progress dialog saying that
// it waits, and 取消 ends it at once with no box and no file; once the
// connection is let go, the next print has its maker.
TEST_P(ReportMakerTest, CancelEndsAPrintWaitingForItsMakerWithNoBoxAndNoFile)
{
    const varnik::testing::ReadConnectionCap cap(1);
    QString error;
    // Takes the single connection the cap allows, so the print's own read has nothing to run on
    // until held is reset.
    CGlobal::ReadConnection held = m_inst.Global().TakeReadConnection(error);
    ASSERT_TRUE(held) << error.toStdString();
    QTemporaryDir folder;
    int ticks = 0;
    bool toldWaiting = false;
    QTimer window;
    // The timer belongs to the window's thread and fires only while events are handled there. Its
    // ticks during OnPrintReport are thus the proof that the window still answers.
    window.setInterval(5);
    QObject::connect(&window, &QTimer::timeout, [&ticks, &toldWaiting] {
        // Kept once true, because the dialog's text may have changed by a later tick. Cancel needs
        // at least 10 ticks, about 50 ms, and comes after 6000, about 30 seconds, even if the
        // waiting text never appeared, so the test then fails and does not hang.
        toldWaiting = toldWaiting || testsupport::LongTaskDialogText() == platform::LongTaskWaitingText();
        // Pressed once the dialog said it waits, or at last anyway.
        if (++ticks >= 10 && (toldWaiting || ticks >= 6000))
            testsupport::PressLongTaskCancel();
    });
    {
        platform::PrintCapture capture(folder.path());
        window.start();
        m_page->OnPrintReport();
        window.stop();
    }
    EXPECT_GE(ticks, 10) << "the window's thread stopped answering";
    EXPECT_TRUE(toldWaiting) << "the print's dialog did not say that it waits";
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    EXPECT_TRUE(m_boxes.Texts().empty());

    // Must come before the next print, which would otherwise wait for the same connection with
    // nobody pressing Cancel.
    held.reset();
    QTemporaryDir next;
    platform::PrintCapture capture(next.path());
    m_page->OnPrintReport();
    ASSERT_EQ(capture.Jobs().size(), 1u);
    EXPECT_TRUE(testsupport::PdfText(capture.Jobs()[0].pdfPath).contains(QStringLiteral("制表人:admin")));
    EXPECT_TRUE(m_boxes.Texts().empty());
}

// The maker's account removed while its manager is logged in: the print
// fails with one box and leaves no file, never a page whose 制表人 is blank.
TEST_P(ReportMakerTest, AMakerWhoseAccountIsGoneFailsThePrintWithOneBoxAndNoFile)
{
    // Only the database row goes; the running program still holds the index of the account it
    // logged in with, and the print looks the maker up by then in vain.
    m_inst.Run(QStringLiteral("delete from tbl_system_zhm where nzhindex=?"), {m_inst.Global().m_nzhindex});
    QTemporaryDir folder;
    {
        platform::PrintCapture capture(folder.path());
        m_page->OnPrintReport();
    }
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    // Comparing the whole list checks both the text and that there was exactly one box.
    EXPECT_EQ(m_boxes.Texts(), std::vector<QString>{QStringLiteral("打印失败：读取数据时出错。\n")
                                                    + CGlobal::OperatorGoneText()});
}

INSTANTIATE_TEST_SUITE_P(Engines, ReportMakerTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

// The count per name is what catches a row lost or printed twice at a page break.
TEST_F(ReportFrame, RowsRunOverPagesEachRowOnceWithTheMakerLinesOnTheLastPage)
{
    // Inserting before the last element keeps the total at the end and the new rows in rising
    // order. Names are padded to three digits so that none is part of another: 项目1 would also be
    // counted inside 项目10, 项目001 is found once.
    for (int i = 0; i < 150; ++i)
        m_page->rows.insert(m_page->rows.end() - 1,
                            {{QStringLiteral("项目%1").arg(i, 3, 10, QChar(u'0')), QStringLiteral("1.00"),
                              QStringLiteral("%1.00").arg(i)},
                             i + 10});
    m_page->OnQuery();
    QTemporaryDir folder;
    platform::PrintCapture capture(folder.path());
    m_page->OnPrintReport();
    ASSERT_EQ(capture.Jobs().size(), 1u);
    const QString pdf = capture.Jobs()[0].pdfPath;
    const int pages = testsupport::PdfPageCount(pdf);
    ASSERT_GE(pages, 2);
    const QString text = testsupport::PdfText(pdf);
    // The extracted text separates pages by form feeds. Empty parts are dropped because a feed
    // after the last page would otherwise count as one page more.
    const QStringList pageTexts = text.split(u'\f', Qt::SkipEmptyParts);
    ASSERT_EQ(pageTexts.size(), pages);
    for (int p = 0; p < pages; ++p) {
        EXPECT_TRUE(pageTexts[p].contains(QStringLiteral("第%1页").arg(p + 1)));
        // Compares in both directions: the maker line must be on the last page and must be missing
        // from each page before it.
        EXPECT_EQ(pageTexts[p].contains(QStringLiteral("制表人")), p == pages - 1);
    }
    for (int i = 0; i < 150; ++i)
        EXPECT_EQ(text.count(QStringLiteral("项目%1").arg(i, 3, 10, QChar(u'0'))), 1) << i;
    EXPECT_EQ(text.count(QStringLiteral("汇总")), 1);
}

// Two pages are expected: the tall row starts on the first and is cut at its end, not carried on,
// and the row after it goes on the second. A row that can never fit must not make the printing
// start new pages for ever.
TEST_F(ReportFrame, ARowTallerThanAPageIsPrintedClippedWhereItStartsAndPrintingEnds)
{
    m_page->rows = {{{QStringLiteral("长").repeated(6000), QStringLiteral("1.00"), QStringLiteral("2.00")}, 1},
                    {{QStringLiteral("末行"), QStringLiteral("1.00"), QStringLiteral("3.00")}, 2}};
    m_page->OnQuery();
    QTemporaryDir folder;
    platform::PrintCapture capture(folder.path());
    m_page->OnPrintReport();
    ASSERT_EQ(capture.Jobs().size(), 1u);
    const QString pdf = capture.Jobs()[0].pdfPath;
    EXPECT_EQ(testsupport::PdfPageCount(pdf), 2);
    EXPECT_TRUE(testsupport::PdfText(pdf).contains(QStringLiteral("末行")));
}

// A cell of two million characters, as a name another tool wrote straight
// into SQLite: the report prints as with a row taller than a page, laying
// out no more of the name than a page shows, and the list keeps it whole.
TEST_F(ReportFrame, ACellOfMillionsOfCharactersIsPrintedAsAPageOfIt)
{
    const QString name = QStringLiteral("长").repeated(2'000'000);
    m_page->rows = {{{name, QStringLiteral("1.00"), QStringLiteral("2.00")}, 1},
                    {{QStringLiteral("末行"), QStringLiteral("1.00"), QStringLiteral("3.00")}, 2}};
    m_page->OnQuery();
    QTemporaryDir folder;
    platform::PrintCapture capture(folder.path());
    m_page->OnPrintReport();
    ASSERT_EQ(capture.Jobs().size(), 1u);
    const QString pdf = capture.Jobs()[0].pdfPath;
    EXPECT_EQ(testsupport::PdfPageCount(pdf), 2);
    const QString text = testsupport::PdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("末行")));
    // A bound, not an exact count, since how many characters fit depends on the font. 100,000 is a
    // twentieth of the name, so laying it all out would be caught.
    EXPECT_LT(text.count(u'长'), 100'000);
}

// ---- print layout cycle ----------------------------------------------------------------

reports::ReportPageSpec LayoutSpec()
{
    reports::ReportPageSpec spec = ChartSpec();
    spec.chart = false;
    spec.layoutNo = 5;
    spec.layoutColumns = {{QStringLiteral("项目"), 0.5f}, {QStringLiteral("数量"), 0.25f}, {QStringLiteral("金额"), 0.25f}};
    return spec;
}

TEST_F(ReportFrame, SavedLayoutIsUsedByTheNextPageAndItsUncheckedColumnIsNotPrinted)
{
    auto page = std::make_unique<FixedPage>(m_inst.Context(), LayoutSpec());
    page->rows = m_page->rows;
    platform::ModalScript modal;
    modal.On<CDlgSystemPrintSet>([](CDlgSystemPrintSet& setup) {
        // The list has to be filled before its items can be reached; item 1 is the 数量 column.
        setup.FillList();
        setup.List()->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
        setup.m_nOrient = 1;
        // Passes the orientation just set on to the dialog's controls, so that they agree with the
        // member when OnOK runs.
        setup.UpdateData(false);
        setup.OnOK();
        return IDOK;
    });
    page->OnPrintSetup();
    EXPECT_TRUE(QFile::exists(PrintLayoutPath(m_inst.Folder(), 5)));

    // A second page made from the same spec, so the unticked column and the orientation can only
    // have come from the saved file.
    auto reopened = std::make_unique<FixedPage>(m_inst.Context(), LayoutSpec());
    reopened->rows = m_page->rows;
    EXPECT_EQ(reopened->Layout()->Column(1)->m_bPrint, 0);
    EXPECT_EQ(reopened->Layout()->m_nOrient, 1);
    reopened->OnQuery();
    QTemporaryDir folder;
    platform::PrintCapture capture(folder.path());
    reopened->OnPrintReport();
    // Orientation 1 prints upright. The amount column is still printed, while the caption of the
    // unticked column is nowhere in the text.
    EXPECT_FALSE(reopened->PrintLandscape());
    const QString text = testsupport::PdfText(capture.Jobs().at(0).pdfPath);
    EXPECT_TRUE(text.contains(QStringLiteral("62.00")));
    EXPECT_FALSE(text.contains(QStringLiteral("数量")));
}

TEST_F(ReportFrame, CancellingThePrintSetupUndoesAWidthEvenWithoutAFile)
{
    auto page = std::make_unique<FixedPage>(m_inst.Context(), LayoutSpec());
    platform::ModalScript modal;
    // Answers the width dialog that OnSetWidth opens from inside the setup dialog below. Returning
    // IDOK only when the dialog accepted keeps a refused width from passing as a good one.
    modal.On<CDlgSystemSetKd>([](CDlgSystemSetKd& width) {
        width.WidthEdit()->setText(QStringLiteral("0.4"));
        width.OnOK();
        return width.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    });
    float widthInDialog = 0.0f;
    modal.On<CDlgSystemPrintSet>([&](CDlgSystemPrintSet& setup) {
        setup.FillList();
        setup.List()->setCurrentItem(setup.List()->topLevelItem(0));
        setup.OnSetWidth();
        // Read before the cancel to show that the new width had really taken effect in the dialog.
        // Otherwise the 0.5 found afterwards would prove nothing about undoing. As no layout file
        // exists, the old width cannot come from reading one back.
        widthInDialog = setup.m_pLayout->Column(0)->m_fWidth;
        return IDCANCEL;
    });
    page->OnPrintSetup();
    EXPECT_EQ(widthInDialog, 0.4f);
    EXPECT_EQ(page->Layout()->Column(0)->m_fWidth, 0.5f);
    EXPECT_FALSE(QFile::exists(PrintLayoutPath(m_inst.Folder(), 5)));
}

// The text is refused as a whole: one box is shown, the dialog is not accepted and m_fWidth keeps
// the 0.2 it had.
TEST_F(ReportFrame, AWidthThatIsNoFractionIsRefusedAndTheWidthDialogStaysOpen)
{
    CDlgSystemSetKd width;
    width.m_fWidth = 0.2f;
    width.WidthEdit()->setText(QStringLiteral("abc"));
    width.OnOK();
    EXPECT_NE(width.result(), QDialog::Accepted);
    EXPECT_EQ(width.m_fWidth, 0.2f);
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
}

TEST_F(ReportFrame, SetWidthWithoutASelectedRowAsksForOne)
{
    // Declared before the dialog, which holds only a pointer to it, so that the layout outlives
    // its user.
    CPrintLayout layout;
    layout.AddColumn(QStringLiteral("项目"), 1.0f);
    CDlgSystemPrintSet setup;
    setup.m_pLayout = &layout;
    setup.FillList();
    setup.OnSetWidth();
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].text, QStringLiteral("请选择要设置宽度的项"));
}

TEST_F(ReportFrame, ADamagedLayoutFileLeavesTheDefaults)
{
    QFile file(PrintLayoutPath(m_inst.Folder(), 5));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The length is given because the data holds zero bytes; without it QByteArray would stop at
    // the first one and the file would be empty.
    file.write(QByteArray("\x00\x00\x00\x00\x01\x00\x00\x00\x03\x00\x00\x00\x01", 13));
    file.close();
    // The page reads its layout while it is being constructed, so the file must be written and
    // closed by now. The values expected are those of a page without a file: orientation 0 and the
    // width 0.5 from the spec.
    FixedPage page(m_inst.Context(), LayoutSpec());
    EXPECT_EQ(page.Layout()->m_nOrient, 0);
    EXPECT_EQ(page.Layout()->Column(0)->m_fWidth, 0.5f);
}

} // namespace
