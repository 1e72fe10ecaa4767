// Sorting, virtual mode, text save and load, and the printed page count.

#include "GridFixture.h"

#include <platform/Fonts.h>
#include <platform/Gbk.h>
#include <platform/MessageBox.h>
#include <platform/PrintFrame.h>

#include <TestSupport.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

using GridDataTest = GridFixture;

// Reads one column from top to bottom and skips the fixed rows, so tests that built a header
// compare data rows only. With four rows and one of them fixed, the list holds rows 1 to 3.
QStringList Column(const CGridCtrl& grid, int col)
{
    QStringList texts;
    for (int row = grid.GetFixedRowCount(); row < grid.GetRowCount(); ++row)
        texts << grid.GetItemText(row, col);
    return texts;
}

// Each key gets a companion text in column 2 and its own row height, so a sort that moved only the
// key column, or left the heights behind, would show up.
TEST_F(GridDataTest, SortMovesWholeRowsWithTheirHeights)
{
    Build(5, 3);
    const QStringList keys {QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("a")};
    for (int i = 0; i < 4; ++i) {
        grid.SetItemText(i + 1, 1, keys[i]);
        grid.SetItemText(i + 1, 2, QStringLiteral("row of ") + keys[i]);
        // The heights become b 20, a 21, c 22 and a 23. The two equal keys may come out in either
        // order, so only the heights of b and c, now in rows 3 and 4, are checked below.
        grid.SetRowHeight(i + 1, 20 + i);
    }
    EXPECT_TRUE(grid.SortTextItems(1, true));
    EXPECT_EQ(Column(grid, 1), QStringList({"a", "a", "b", "c"}));
    EXPECT_EQ(Column(grid, 2), QStringList({"row of a", "row of a", "row of b", "row of c"}));
    EXPECT_EQ(grid.GetRowHeight(3), 20); // b's row kept its height
    EXPECT_EQ(grid.GetRowHeight(4), 22);
    EXPECT_EQ(grid.GetSortColumn(), 1);

    EXPECT_TRUE(grid.SortTextItems(1, false));
    EXPECT_EQ(Column(grid, 1), QStringList({"c", "b", "a", "a"}));
    // Every cell knows its grid and still sits in the selection map's terms.
    EXPECT_EQ(grid.GetCell(1, 2)->GetText(), QStringLiteral("row of c"));
}

// The same three texts are sorted twice. By value 9 comes before 10 and 100, but as text "10" and
// "100" come before "9" because the first characters decide.
TEST_F(GridDataTest, NumberComparisonOrdersNineBeforeTen)
{
    Build(4, 2);
    grid.SetItemText(1, 1, QStringLiteral("10"));
    grid.SetItemText(2, 1, QStringLiteral("9"));
    grid.SetItemText(3, 1, QStringLiteral("100"));
    grid.SortItems(&CGridCtrl::CompareCellNumbers, 1, true);
    EXPECT_EQ(Column(grid, 1), QStringList({"9", "10", "100"}));
    grid.SortTextItems(1, true);
    EXPECT_EQ(Column(grid, 1), QStringList({"10", "100", "9"}));
}

TEST_F(GridDataTest, TextComparisonFollowsTheGbkOrderOfChineseTexts)
{
    Build(4, 2);
    grid.SetItemText(1, 1, QStringLiteral("张"));
    grid.SetItemText(2, 1, QStringLiteral("李"));
    grid.SetItemText(3, 1, QStringLiteral("b"));
    grid.SortTextItems(1, true);
    // 李 is C0EE and 张 D5C5 in GBK, the other way round in Unicode.
    EXPECT_EQ(Column(grid, 1), QStringList({"b", "李", "张"}));
}

// Build(2, 2) leaves one row under the header, so there is nothing to order. SortTextItems then
// answers false and the cell keeps its text.
TEST_F(GridDataTest, SortNeedsTwoRows)
{
    Build(2, 2);
    grid.SetItemText(1, 1, QStringLiteral("only"));
    EXPECT_FALSE(grid.SortTextItems(1, true));
    EXPECT_FALSE(grid.SortTextItems(5, true));
    EXPECT_EQ(grid.GetItemText(1, 1), QStringLiteral("only"));
}

TEST_F(GridDataTest, SortingAThousandEqualAndOrderedRowsKeepsEveryRow)
{
    Build(1001, 2);
    // Padding to five digits makes text order equal to number order. The 333 rows divisible by 3
    // all get "00007", as does row 7 itself, so 334 equal keys are mixed with rows already in
    // order.
    for (int row = 1; row <= 1000; ++row)
        grid.SetItemText(row, 1, QStringLiteral("%1").arg(row % 3 == 0 ? 7 : row, 5, 10, QLatin1Char('0')));
    grid.SortTextItems(1, true);
    QStringList sorted = Column(grid, 1);
    QStringList expected = sorted;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected);
}

// The first click on a header cell sorts ascending, and a second click on the same column turns
// the order round.
TEST_F(GridDataTest, HeaderClickSortsAndTogglesTheDirection)
{
    Build(4, 2);
    grid.SetSortOnHeaderClick(true);
    grid.SetItemText(1, 1, QStringLiteral("b"));
    grid.SetItemText(2, 1, QStringLiteral("c"));
    grid.SetItemText(3, 1, QStringLiteral("a"));
    CCellPos header(0, 1);
    grid.OnFixedRowClick(header);
    EXPECT_EQ(Column(grid, 1), QStringList({"a", "b", "c"}));
    grid.OnFixedRowClick(header);
    EXPECT_EQ(Column(grid, 1), QStringList({"c", "b", "a"}));
    // The column may no longer be in order after this change, so the grid forgets its sort column
    // and reports -1.
    grid.SetItemText(2, 1, QStringLiteral("x")); // a change in the sorted column
    EXPECT_EQ(grid.GetSortColumn(), -1);
}

TEST_F(GridDataTest, VirtualModeAsksTheOwnerForEveryCell)
{
    Build(3, 3);
    // Switching the mode empties the table built above, so the row and column counts have to be
    // set again afterwards. It also ends editing and changes the auto-size scope.
    grid.SetVirtualMode(true);
    EXPECT_EQ(grid.GetRowCount(), 0);
    EXPECT_FALSE(grid.IsEditable());
    EXPECT_EQ(grid.GetAutoSizeScope(), 1);

    int requests = 0;
    // The handler stands in for the owner's data: it writes the text for the row and column named
    // in the request, so cell (99999, 9) reads "99999/9".
    QObject::connect(&grid, &CGridCtrl::DisplayInfoRequested, &grid, [&requests](GridDispInfo* info) {
        ++requests;
        info->item.strText = QStringLiteral("%1/%2").arg(info->item.row).arg(info->item.col);
    });
    grid.SetRowCount(100000);
    grid.SetColumnCount(10);
    grid.SetFixedRowCount(1);
    grid.SetFixedColumnCount(1);
    // A virtual grid stores no texts of its own, so setting one is refused.
    EXPECT_FALSE(grid.SetItemText(5, 3, QStringLiteral("x")));
    EXPECT_EQ(grid.GetItemText(99999, 9), QStringLiteral("99999/9"));
    EXPECT_GT(requests, 0);

    // The handler fills in nothing but the text, so the Focused and Selected states seen here are
    // supplied by the grid itself.
    grid.SetFocusCell(70000, 3);
    EXPECT_TRUE(grid.GetCell(70000, 3)->GetState() & GridCellState::Focused);
    // The range lies beyond 65,536 on purpose: a row number cut to 16 bits would turn 70001 into
    // 4465 and select the wrong row.
    grid.SetSelectedRange(70000, 2, 70001, 2);
    EXPECT_TRUE(grid.GetCell(70001, 2)->GetState() & GridCellState::Selected);
    EXPECT_FALSE(grid.IsCellSelected(70001, 3));
    // Rows past 65,536 are told apart in the selection.
    EXPECT_FALSE(grid.IsCellSelected(70001 - 65536, 2));
    EXPECT_EQ(grid.GetSelectedCellRange(), CCellRange(70000, 2, 70001, 2));

    grid.EnsureVisible(99999, 9);
    EXPECT_TRUE(grid.IsCellVisible(99999, 9));
    EXPECT_FALSE(grid.Load(QStringLiteral("/nonexistent")));
}

// The grid is used without Build, so it has no fixed rows and row 0 is already data. Each saved
// line ends in CR LF, the last one included.
TEST_F(GridDataTest, SaveWritesCommaSeparatedLines)
{
    QTemporaryDir folder;
    grid.SetColumnCount(3);
    grid.SetRowCount(2);
    const char* letters = "abcdef";
    // Six letters fill two rows of three: i = 4 goes to row 1, column 1 and puts "e" there.
    for (int i = 0; i < 6; ++i)
        grid.SetItemText(i / 3, i % 3, QString(QLatin1Char(letters[i])));
    const QString path = folder.filePath(QStringLiteral("grid.txt"));
    ASSERT_TRUE(grid.Save(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("a,b,c\r\nd,e,f\r\n"));

    // A second grid does the loading, so nothing left in the first one can make the comparison
    // pass. It takes its size from the file, gets no fixed rows and counts as modified after the
    // load.
    TestGrid loaded;
    ASSERT_TRUE(loaded.Load(path));
    EXPECT_EQ(loaded.GetRowCount(), 2);
    EXPECT_EQ(loaded.GetColumnCount(), 3);
    EXPECT_EQ(loaded.GetFixedRowCount(), 0);
    EXPECT_EQ(loaded.GetItemText(1, 2), QStringLiteral("f"));
    EXPECT_TRUE(loaded.GetModified());
}

TEST_F(GridDataTest, SaveAndLoadRoundTripKeepsCommasQuotesAndLineBreaks)
{
    QTemporaryDir folder;
    grid.SetColumnCount(4);
    grid.SetRowCount(3);
    // The list is laid out in threes but the grid is four wide: the empty text (index 3) ends row
    // 0, "two\nlines" (index 4) opens row 1 and "end\r\n" (index 9) lands in row 2, column 1.
    // Separators, quotes, line breaks and outer blanks inside a field must all survive.
    const QStringList texts {QStringLiteral("房号"), QStringLiteral("a,b"), QStringLiteral("say \"hi\""),
                             QString(),          QStringLiteral("two\nlines"), QStringLiteral("张三"),
                             QStringLiteral("\"quoted\""), QStringLiteral("x"), QStringLiteral("1,2,3"),
                             QStringLiteral("end\r\n"), QStringLiteral(" padded "), QStringLiteral("last")};
    for (int i = 0; i < 12; ++i)
        grid.SetItemText(i / 4, i % 4, texts[i]);
    const QString path = folder.filePath(QStringLiteral("round.txt"));
    ASSERT_TRUE(grid.Save(path));

    TestGrid loaded;
    ASSERT_TRUE(loaded.Load(path));
    // The size is asserted before the texts are read, because a line break taken for the end of a
    // row would shift every later cell.
    ASSERT_EQ(loaded.GetRowCount(), 3);
    ASSERT_EQ(loaded.GetColumnCount(), 4);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(loaded.GetItemText(i / 4, i % 4), texts[i]) << i;
}

TEST_F(GridDataTest, LoadEdges)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("edges.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The first line sets the number of columns, here three. The short line is filled up with
    // empty cells, the fourth field "extra" is dropped, and the last line counts as a row although
    // no line break ends it. The bytes are written in GBK.
    file.write(platform::ToGbk(QStringLiteral("a,,c\r\nshort\r\n房,间,号,extra")));
    file.close();
    ASSERT_TRUE(grid.Load(path));
    EXPECT_EQ(grid.GetColumnCount(), 3);
    EXPECT_EQ(grid.GetItemText(0, 1), QString());
    EXPECT_EQ(grid.GetItemText(1, 0), QStringLiteral("short"));
    EXPECT_EQ(grid.GetItemText(1, 2), QString());
    EXPECT_EQ(grid.GetItemText(2, 2), QStringLiteral("号"));

    // An empty file is a valid table of no rows and no columns, so Load succeeds and clears what
    // the grid held before.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.close();
    ASSERT_TRUE(grid.Load(path));
    EXPECT_EQ(grid.GetRowCount(), 0);
    EXPECT_EQ(grid.GetColumnCount(), 0);

    // The script records the message box, so the test can count that a missing file reports
    // exactly one.
    platform::MessageBoxScript boxes;
    // Two columns make the outcome visible: a failed load that had cleared the grid first would
    // leave 0.
    grid.SetColumnCount(2);
    EXPECT_FALSE(grid.Load(folder.filePath(QStringLiteral("missing.txt"))));
    EXPECT_EQ(grid.GetColumnCount(), 2);
    EXPECT_EQ(boxes.Boxes().size(), 1u);
}

// Counts the page objects in the raw bytes of a PDF. The character after "/Page" is part of each
// pattern, so the "/Type /Pages" node of the page tree is not counted. A file that cannot be
// opened gives -1, which no real page count equals.
int PdfPageCount(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray pdf = file.readAll();
    return int(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page/")
               + pdf.count("/Type /Page>") + pdf.count("/Type /Page "));
}

TEST_F(GridDataTest, PrintedPageCountFollowsRowsThatFit)
{
    Build(1, 4);
    const QSize paper(2000, 2800);
    // Rows are never split: the page holds as many whole rows as fit.
    grid.CountPrintPages(paper);
    // The first count fills in m_nPageHeight, and only then can the rows of 20 that fit on a page
    // be worked out. The header row is not part of that height, hence the 1 + in the row counts
    // below.
    const int perPage = grid.m_nPageHeight / 20;
    ASSERT_GT(perPage, 5);
    // New rows do not come with the height the sums rely on, so every row is set to 20 again after
    // each change of the count.
    auto rows = [this](int count) {
        grid.SetRowCount(count);
        for (int row = 0; row < count; ++row)
            grid.SetRowHeight(row, 20);
    };
    // With perPage = 10, for example, 11 rows fill one page exactly and 12 need a second; 31 rows
    // fill three and 32 need a fourth.
    rows(1 + perPage);
    EXPECT_EQ(grid.CountPrintPages(paper), 1);
    rows(2 + perPage);
    EXPECT_EQ(grid.CountPrintPages(paper), 2);
    rows(1 + 3 * perPage);
    EXPECT_EQ(grid.CountPrintPages(paper), 3);
    rows(2 + 3 * perPage);
    EXPECT_EQ(grid.CountPrintPages(paper), 4);
    // The whole width fits: the logical page is as wide as the grid and margins.
    EXPECT_EQ(grid.m_szLogicalPage.width(), 4 * 60 + 8 * grid.m_szChar.width());
    EXPECT_EQ(grid.m_nPagesAcross, 1);
}

TEST_F(GridDataTest, PrintAsSeenSplitsWideGridsIntoPagesAcross)
{
    // Three rows fit on one page downwards, so the total equals the number of pages across. The 40
    // columns of 60 add up to a width of 2400.
    Build(3, 40);
    grid.SetPrintAsSeen(true);
    EXPECT_EQ(grid.CountPrintPages(QSize(2480, 3500)), grid.m_nPagesAcross);
    EXPECT_GE(grid.m_nPagesAcross, 2);
}

TEST_F(GridDataTest, PrintDrawsEveryPageThroughThePrintFrame)
{
    QTemporaryDir folder;
    // The capture writes into the folder and is declared after it, so it is destroyed first and
    // its directory outlives it.
    platform::PrintCapture capture(folder.path());
    Build(200, 5);
    Fill(200, 5);
    const int pages = grid.Print();
    ASSERT_EQ(capture.Jobs().size(), 1u);
    // The page count is compared in three places: the value Print returns, the job in the capture
    // and the pages found in the PDF itself.
    EXPECT_EQ(capture.Jobs()[0].pageCount, pages);
    EXPECT_GE(pages, 2);
    EXPECT_EQ(PdfPageCount(capture.Jobs()[0].pdfPath), pages);
}

// Columns sized to their texts on the screen print them whole, in the
// venue's Chinese face too: the numbers and amounts come back from the PDF
// in one piece, a letter in front of the digits included.
TEST_F(GridDataTest, PrintedColumnsKeepTheirTextsWhole)
{
    const QStringList values = {QStringLiteral("2026051001000001"), QStringLiteral("K000000000000002"),
                                QStringLiteral("A01"), QStringLiteral("-99999999.99")};
    // asSeen is the value handed to SetPrintAsSeen, so the Chinese face is tried in both print
    // modes.
    struct Case {
        const char* face;
        bool asSeen;
    };
    for (const Case& c : {Case{"宋体", false}, Case{"宋体", true}, Case{"Arial", false}}) {
        SCOPED_TRACE(std::string(c.face) + (c.asSeen ? " as seen" : ""));
        // The substitutions come before the font is made and measured, so that sizing and printing
        // work with the same face.
        platform::InstallFontSubstitutions();
        QFont font(QString::fromUtf8(c.face));
        font.setPixelSize(12);
        Build(1 + int(values.size()), 2);
        grid.SetPrintAsSeen(c.asSeen);
        grid.SetItemText(0, 1, QStringLiteral("账单号"));
        for (int i = 0; i < values.size(); ++i)
            grid.SetItemText(i + 1, 1, values[i]);
        // The header is included through <=, so all five rows of the column are measured and
        // printed in the tested font.
        for (int row = 0; row <= values.size(); ++row)
            grid.SetItemFont(row, 1, &font);
        // Sizing has to follow the texts and fonts, since the column width is taken from both.
        grid.AutoSizeColumns();
        QTemporaryDir folder;
        platform::PrintCapture capture(folder.path());
        grid.Print();
        ASSERT_EQ(capture.Jobs().size(), 1u);
        const QString text = testsupport::PdfText(capture.Jobs()[0].pdfPath);
        for (const QString& value : values)
            EXPECT_TRUE(text.contains(value)) << value.toStdString() << "\n" << text.toStdString();
    }
}

// A negative argument leaves that margin as it was. The calls sets header 3, left 5 and bottom 2,
// while footer 2, right 4, top 1 and gap 1 are the values the grid starts with.
TEST_F(GridDataTest, PrintMarginsIgnoreNegativeValues)
{
    grid.SetPrintMarginInfo(3, -1, 5, -1, -1, 2, -1);
    int header, footer, left, right, top, bottom, gap;
    grid.GetPrintMarginInfo(header, footer, left, right, top, bottom, gap);
    EXPECT_EQ(header, 3);
    EXPECT_EQ(footer, 2);
    EXPECT_EQ(left, 5);
    EXPECT_EQ(right, 4);
    EXPECT_EQ(top, 1);
    EXPECT_EQ(bottom, 2);
    EXPECT_EQ(gap, 1);
}

} // namespace
