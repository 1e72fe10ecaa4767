// Every printing page of the back office, printed with the longest value
// each of its columns holds, prints every text whole: no bill number,
// time or amount is clipped by its column or the edge of the paper.

#include "../BackOfficeFixture.h"

#include <PrintRecorder.h>

#include <app/BuiltPages.h>
#include <app/LauncherTable.h>
#include <pages/PageRegistry.h>
#include <reports/ReportPage.h>

#include <TestSupport.h>

#include <platform/RowList.h>

#include <QPrinter>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

// Runs `check` on every report page that prints, its list emptied first;
// returns how many pages it ran on.
int ForEachPrintingPage(const std::function<void(reports::CReportPage&, platform::RowListView&)>& check)
{
    CPageRegistry registry;
    RegisterBuiltPages(registry);
    QWidget host;
    int pages = 0;
    for (const LauncherFolder& folder : LauncherFolders()) {
        for (const LauncherItem& item : folder.items) {
            std::unique_ptr<QWidget> widget(registry.Create(folder.kind, item.code, &host));
            auto* page = qobject_cast<reports::CReportPage*>(widget.get());
            if (!page || !page->PrintsReport())
                continue;
            SCOPED_TRACE(item.caption.toStdString());
            platform::RowListView* list = page->List();
            list->Rows()->Clear();
            check(*page, *list);
            ++pages;
        }
    }
    return pages;
}

// What the page prints, drawn into `recorder`.
void RecordPrint(reports::CReportPage& page, testsupport::PrintRecorder& recorder)
{
    page.PreparePrint();
    reports::PrintReport(page, recorder, recorder.PageRect(), recorder.Resolution(),
                         [&recorder] { recorder.NewPage(); });
}

TEST(PrintLayoutsFit, EveryReportPagePrintsItsLongestValuesWhole)
{
    backoffice::BackOffice office;
    if (!office.Available())
        GTEST_SKIP();
    const int printed = ForEachPrintingPage([](reports::CReportPage& page, platform::RowListView& list) {
        QStringList longest;
        for (int column = 0; column < list.Rows()->ColumnCount(); ++column)
            longest << testsupport::LongestPrintValue(list.Rows()->Header(column));
        for (int row = 0; row < 3; ++row)
            list.Rows()->AppendRows({{longest, 0}});
        testsupport::PrintRecorder recorder(page.PrintLandscape());
        RecordPrint(page, recorder);
        EXPECT_TRUE(recorder.CutTexts().isEmpty()) << recorder.CutTexts().join(QLatin1Char('\n')).toStdString();
        // The values were printed at all: the widest one reached the paper.
        bool anyValue = false;
        for (const QString& value : longest)
            anyValue = anyValue || recorder.HasText(value);
        EXPECT_TRUE(anyValue);
    });
    EXPECT_GE(printed, 20);
}

// The headings of every printing page are broken only between words, even
// in a column whose share of the paper is narrower than its heading: no
// line of a heading is a piece of it (账单 over 状态).
TEST(PrintLayoutsFit, EveryReportPageWrapsItsHeadingsOnlyBetweenWords)
{
    backoffice::BackOffice office;
    if (!office.Available())
        GTEST_SKIP();
    const int printed = ForEachPrintingPage([](reports::CReportPage& page, platform::RowListView& list) {
        // Short values, so each column is as narrow as its share of the
        // paper, with no Chinese text that could pass for a piece of a heading.
        QStringList headings;
        QStringList values;
        for (int column = 0; column < list.Rows()->ColumnCount(); ++column) {
            headings << list.Rows()->Header(column).simplified();
            values << QStringLiteral("1");
        }
        for (int row = 0; row < 3; ++row)
            list.Rows()->AppendRows({{values, 0}});
        testsupport::PrintRecorder recorder(page.PrintLandscape());
        RecordPrint(page, recorder);
        for (const testsupport::DrawnText& drawn : recorder.Texts()) {
            const QString line = drawn.text.trimmed();
            // A heading of its own ("金额" beside "提成金额") is whole.
            if (line.isEmpty() || headings.contains(line))
                continue;
            for (const QString& heading : headings) {
                if (!heading.contains(QLatin1Char(' '))) {
                    EXPECT_FALSE(heading != line && heading.contains(line))
                        << "'" << heading.toStdString() << "' broken at '" << line.toStdString() << "'";
                }
            }
        }
    });
    EXPECT_GE(printed, 20);
}

// Every printing page printed to a PDF with numbers of the real length
// (the front desk's bill numbers, older ones and room numbers with a letter
// in front) and its longest amounts: each such value that reached the paper
// comes back whole from the PDF's text, as pdftotext reads it.
TEST(PrintLayoutsFit, EveryReportPageKeepsItsNumbersAndAmountsWholeInThePdf)
{
    backoffice::BackOffice office;
    if (!office.Available())
        GTEST_SKIP();
    QTemporaryDir folder;
    // Per kind of column, the values its rows hold, one a row.
    const QStringList numbers = {QStringLiteral("2026121101000001"), QStringLiteral("K000000000000002"),
                                 QStringLiteral("A01")};
    int files = 0;
    const int printed = ForEachPrintingPage([&](reports::CReportPage& page, platform::RowListView& list) {
        QSet<QString> wanted;
        for (int row = 0; row < numbers.size(); ++row) {
            QStringList values;
            for (int column = 0; column < list.Rows()->ColumnCount(); ++column) {
                const QString longest = testsupport::LongestPrintValue(list.Rows()->Header(column));
                // Numbers in the bill-number form take each form in turn.
                const bool number = longest.size() == 16 && longest.at(0).isDigit();
                values << (number ? numbers[row] : longest);
                if (number || longest.startsWith(QLatin1Char('-')))
                    wanted << values.back();
            }
            list.Rows()->AppendRows({{values, 0}});
        }
        // What reached the paper whole: the columns the page prints.
        testsupport::PrintRecorder recorder(page.PrintLandscape());
        RecordPrint(page, recorder);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageOrientation(page.PrintLandscape() ? QPageLayout::Landscape : QPageLayout::Portrait);
        const QString path = folder.filePath(QStringLiteral("page-%1.pdf").arg(files++));
        printer.setOutputFileName(path);
        page.PreparePrint();
        reports::PrintReport(page, printer);
        const QString text = testsupport::PdfText(path);
        int checked = 0;
        for (const QString& value : wanted) {
            if (!recorder.HasText(value))
                continue;
            ++checked;
            EXPECT_TRUE(text.contains(value)) << value.toStdString() << "\n" << text.toStdString();
        }
        EXPECT_GT(checked, 0);
    });
    EXPECT_GE(printed, 20);
}

} // namespace
