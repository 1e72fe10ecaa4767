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

#include <QPrinter>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QWidget>

#include <memory>

#include <gtest/gtest.h>

namespace {

TEST(PrintLayoutsFit, EveryReportPagePrintsItsLongestValuesWhole)
{
    backoffice::BackOffice office;
    if (!office.Available())
        GTEST_SKIP();
    CPageRegistry registry;
    RegisterBuiltPages(registry);
    QWidget host;
    int printed = 0;
    for (const LauncherFolder& folder : LauncherFolders()) {
        for (const LauncherItem& item : folder.items) {
            std::unique_ptr<QWidget> widget(registry.Create(folder.kind, item.code, &host));
            auto* page = qobject_cast<reports::CReportPage*>(widget.get());
            if (!page || !page->PrintsReport())
                continue;
            SCOPED_TRACE(item.caption.toStdString());
            QTreeWidget* list = page->List();
            list->clear();
            QStringList longest;
            for (int column = 0; column < list->columnCount(); ++column)
                longest << testsupport::LongestPrintValue(list->headerItem()->text(column));
            for (int row = 0; row < 3; ++row)
                list->addTopLevelItem(new QTreeWidgetItem(longest));
            page->PreparePrint();
            testsupport::PrintRecorder recorder(page->PrintLandscape());
            reports::PrintReport(*page, recorder, recorder.PageRect(), recorder.Resolution(),
                                 [&recorder] { recorder.NewPage(); });
            EXPECT_TRUE(recorder.CutTexts().isEmpty()) << recorder.CutTexts().join(QLatin1Char('\n')).toStdString();
            // The values were printed at all: the widest one reached the paper.
            bool anyValue = false;
            for (const QString& value : longest)
                anyValue = anyValue || recorder.HasText(value);
            EXPECT_TRUE(anyValue);
            ++printed;
        }
    }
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
    CPageRegistry registry;
    RegisterBuiltPages(registry);
    QWidget host;
    int printed = 0;
    for (const LauncherFolder& folder : LauncherFolders()) {
        for (const LauncherItem& item : folder.items) {
            std::unique_ptr<QWidget> widget(registry.Create(folder.kind, item.code, &host));
            auto* page = qobject_cast<reports::CReportPage*>(widget.get());
            if (!page || !page->PrintsReport())
                continue;
            SCOPED_TRACE(item.caption.toStdString());
            QTreeWidget* list = page->List();
            list->clear();
            // Short values, so each column is as narrow as its share of the
            // paper, with no Chinese text that could pass for a piece of a heading.
            QStringList headings;
            QStringList values;
            for (int column = 0; column < list->columnCount(); ++column) {
                headings << list->headerItem()->text(column).simplified();
                values << QStringLiteral("1");
            }
            for (int row = 0; row < 3; ++row)
                list->addTopLevelItem(new QTreeWidgetItem(values));
            page->PreparePrint();
            testsupport::PrintRecorder recorder(page->PrintLandscape());
            reports::PrintReport(*page, recorder, recorder.PageRect(), recorder.Resolution(),
                                 [&recorder] { recorder.NewPage(); });
            for (const testsupport::DrawnText& drawn : recorder.Texts()) {
                const QString line = drawn.text.trimmed();
                // A heading of its own ("金额" beside "提成金额") is whole.
                if (line.isEmpty() || headings.contains(line))
                    continue;
                for (const QString& heading : headings) {
                    if (!heading.contains(QLatin1Char(' ')))
                        EXPECT_FALSE(heading != line && heading.contains(line))
                            << "'" << heading.toStdString() << "' broken at '" << line.toStdString() << "'";
                }
            }
            ++printed;
        }
    }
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
    CPageRegistry registry;
    RegisterBuiltPages(registry);
    QWidget host;
    QTemporaryDir folder;
    // Per kind of column, the values its rows hold, one a row.
    const QStringList numbers = {QStringLiteral("2026121101000001"), QStringLiteral("K000000000000002"),
                                 QStringLiteral("A01")};
    int printed = 0;
    for (const LauncherFolder& launcherFolder : LauncherFolders()) {
        for (const LauncherItem& item : launcherFolder.items) {
            std::unique_ptr<QWidget> widget(registry.Create(launcherFolder.kind, item.code, &host));
            auto* page = qobject_cast<reports::CReportPage*>(widget.get());
            if (!page || !page->PrintsReport())
                continue;
            SCOPED_TRACE(item.caption.toStdString());
            QTreeWidget* list = page->List();
            list->clear();
            QSet<QString> wanted;
            for (int row = 0; row < numbers.size(); ++row) {
                QStringList values;
                for (int column = 0; column < list->columnCount(); ++column) {
                    const QString longest = testsupport::LongestPrintValue(list->headerItem()->text(column));
                    // Numbers in the bill-number form take each form in turn.
                    const bool number = longest.size() == 16 && longest.at(0).isDigit();
                    values << (number ? numbers[row] : longest);
                    if (number || longest.startsWith(QLatin1Char('-')))
                        wanted << values.back();
                }
                list->addTopLevelItem(new QTreeWidgetItem(values));
            }
            page->PreparePrint();
            // What reached the paper whole: the columns the page prints.
            testsupport::PrintRecorder recorder(page->PrintLandscape());
            reports::PrintReport(*page, recorder, recorder.PageRect(), recorder.Resolution(),
                                 [&recorder] { recorder.NewPage(); });
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setPageOrientation(page->PrintLandscape() ? QPageLayout::Landscape : QPageLayout::Portrait);
            const QString path = folder.filePath(QStringLiteral("page-%1.pdf").arg(printed));
            printer.setOutputFileName(path);
            page->PreparePrint();
            reports::PrintReport(*page, printer);
            const QString text = testsupport::PdfText(path);
            int checked = 0;
            for (const QString& value : wanted) {
                if (!recorder.HasText(value))
                    continue;
                ++checked;
                EXPECT_TRUE(text.contains(value)) << value.toStdString() << "\n" << text.toStdString();
            }
            EXPECT_GT(checked, 0);
            ++printed;
        }
    }
    EXPECT_GE(printed, 20);
}

} // namespace
