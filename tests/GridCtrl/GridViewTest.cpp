// The grid on the screen: scroll-bar ranges, fitting columns to the
// window, cell geometry and visibility, line scrolling and the wheel.

#include "GridFixture.h"

#include <QScrollBar>
#include <QStyle>

namespace {

using GridViewTest = GridFixture;

TEST_F(GridViewTest, TableExactlyAsLargeAsTheClientShowsNoBars)
{
    Build(10, 5); // 200 x 300 pixels: exactly the client area
    EXPECT_EQ(grid.m_nScrollBarsShown, 0);
    EXPECT_EQ(grid.m_nVScrollMax, 0);
    EXPECT_EQ(grid.m_nHScrollMax, 0);
}

TEST_F(GridViewTest, OnePixelTallerShowsBothBars)
{
    Build(10, 5);
    // The rows now add up to 201 pixels against a client height of 200.
    grid.SetRowHeight(9, 21);
    // The vertical bar takes its width from the client, so the columns no
    // longer fit either.
    EXPECT_TRUE(grid.IsVertScrollShown());
    EXPECT_TRUE(grid.IsHorzScrollShown());
    // The range covers only what scrolls. The fixed row is left out, eight rows of 20 and one of
    // 21 make 181 pixels, and counting from 0 the last is 180. The columns follow the same rule: 4
    // * 60 - 1 = 239.
    EXPECT_EQ(grid.m_nVScrollMax, 8 * 20 + 21 - 1);
    EXPECT_EQ(grid.m_nHScrollMax, 4 * 60 - 1);
    const int extent = grid.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &grid);
    // The bar reaches the position that leaves the last page in view.
    EXPECT_EQ(grid.verticalScrollBar()->maximum(), grid.m_nVScrollMax - (200 - extent - 20) + 1);
}

TEST_F(GridViewTest, FixedColumnsWiderThanTheClientRemoveBothBars)
{
    Build(30, 5);
    ASSERT_TRUE(grid.IsVertScrollShown());
    const int verticalMax = grid.m_nVScrollMax;
    // A fixed column of 400 pixels fills the 300 of the client and leaves no room for scrolling
    // cells. Both bars go, even though the rows still overflow, but the vertical range keeps its
    // value.
    grid.SetColumnWidth(0, 400);
    EXPECT_EQ(grid.m_nScrollBarsShown, 0);
    EXPECT_EQ(grid.m_nVScrollMax, verticalMax);
}

struct FitCase {
    const char* name;
    int lastWidth;       // the third affected column; the others are 80
    int expected[3];     // their widths afterwards
};

class ExpandColumnsToFitTest : public GridFixture, public ::testing::WithParamInterface<FitCase> {};

// The client's 300 pixels less the fixed column's 60 leave 240 for three columns. With 80 + 80 +
// 73 = 233 there are 7 to add: 2 for each column and the remaining 1 for the first, giving 83, 82,
// 75. With 87 there are 7 to take away in the same manner, giving 77, 78, 85.
TEST_P(ExpandColumnsToFitTest, SharesTheDifferenceWithTheRemainderFirst)
{
    const FitCase& c = GetParam();
    Build(3, 4);
    grid.SetColumnWidth(1, 80);
    grid.SetColumnWidth(2, 80);
    grid.SetColumnWidth(3, c.lastWidth);
    // With false the fixed column keeps its width and only the others share the difference.
    grid.ExpandColumnsToFit(false);
    EXPECT_EQ(grid.GetColumnWidth(0), 60);
    EXPECT_EQ(grid.GetColumnWidth(1), c.expected[0]);
    EXPECT_EQ(grid.GetColumnWidth(2), c.expected[1]);
    EXPECT_EQ(grid.GetColumnWidth(3), c.expected[2]);
}

// The case names become part of the test names, so they may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Widths, ExpandColumnsToFitTest,
                         ::testing::Values(FitCase {"sevenPixelsWider", 73, {83, 82, 75}},
                                           FitCase {"sevenPixelsNarrower", 87, {77, 78, 85}},
                                           FitCase {"exactFit", 80, {80, 80, 80}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GridViewTest, AutoSizeMeasuresTheRowsOfItsScope)
{
    Build(4, 3);
    grid.SetItemText(0, 1, QStringLiteral("H"));
    grid.SetItemText(2, 1, QStringLiteral("a much longer text than the heading"));
    const int heading = grid.GetCell(0, 1)->GetCellExtent(nullptr).width();
    const int body = grid.GetCell(2, 1)->GetCellExtent(nullptr).width();
    // If the body text were not the wider one, the two scopes below would give the same width and
    // could not be told apart.
    ASSERT_GT(body, heading);

    grid.AutoSize(1); // the fixed rows only
    EXPECT_EQ(grid.GetColumnWidth(1), heading);
    EXPECT_EQ(grid.GetRowHeight(2), 20);
    // Scope 3 takes in the other rows as well as the fixed one, so the wider body text now
    // decides.
    grid.AutoSizeColumn(1, 3);
    EXPECT_EQ(grid.GetColumnWidth(1), body);

    // Height 0 means hidden; fitting the row to its text must not bring it back.
    grid.SetRowHeight(3, 0);
    EXPECT_FALSE(grid.AutoSizeRow(3));
    EXPECT_EQ(grid.GetRowHeight(3), 0);
    EXPECT_FALSE(grid.SetColumnWidth(3, 60)); // no column 3
    EXPECT_TRUE(grid.SetColumnWidth(0, 80));
    EXPECT_EQ(grid.GetColumnWidth(0), 80);
}

TEST_F(GridViewTest, ExpandLastColumnOnAWideGridOnlyUpdatesTheBars)
{
    Build(3, 8);
    // Eight columns of 60 make 480 pixels, more than the client's 300, so there is no free space
    // to give to the last one.
    grid.ExpandLastColumn();
    EXPECT_EQ(grid.GetColumnWidth(7), 60);
    EXPECT_TRUE(grid.IsHorzScrollShown());
}

TEST_F(GridViewTest, CellGeometryFollowsTheScrollPosition)
{
    Build(30, 8);
    QRect rect;
    ASSERT_TRUE(grid.GetCellRect(2, 3, rect));
    // Nothing is scrolled yet: three columns of 60 lie to the left and two rows of 20 above.
    EXPECT_EQ(rect, QRect(180, 40, 60, 20));
    // (239, 59) is the last pixel inside that cell; one further in both directions already belongs
    // to the next row and column.
    EXPECT_EQ(grid.GetCellFromPt(QPoint(239, 59)), CCellPos(2, 3));
    EXPECT_EQ(grid.GetCellFromPt(QPoint(240, 60)), CCellPos(3, 4));

    // One line each way moves the first scrolling cell from (1, 1) to (2, 2).
    grid.OnVScroll(SB_LINEDOWN);
    grid.OnHScroll(SB_LINERIGHT);
    EXPECT_EQ(grid.GetTopLeftScrollCell(), CCellPos(2, 2));
    EXPECT_FALSE(grid.GetCellRect(1, 3, rect)); // scrolled away above
    EXPECT_FALSE(grid.IsCellVisible(2, 1));     // scrolled away to the left
    EXPECT_TRUE(grid.IsCellVisible(0, 0));      // fixed cells stay
    EXPECT_TRUE(grid.GetCellRect(29, 3, rect)); // below the window: still a rectangle
    EXPECT_FALSE(grid.IsCellVisible(29, 3));

    const CCellRange visible = grid.GetVisibleCellRange();
    const CCellRange whole = grid.GetFullyVisibleCellRange();
    // A row cut off at the bottom counts as visible but not as fully visible, so the first range
    // can only reach as far or further.
    EXPECT_GE(visible.GetMaxRow(), whole.GetMaxRow());
}

TEST_F(GridViewTest, LineScrollingSkipsHiddenRowsAndStopsAtTheBottom)
{
    Build(30, 3);
    grid.SetRowHeight(1, 0);
    grid.OnVScroll(SB_LINEDOWN);
    // Row 1 takes no space, so row 2 was the first one shown; one line down leads past it to row
    // 3.
    EXPECT_EQ(grid.GetTopLeftScrollCell(), CCellPos(3, 1));

    grid.OnVScroll(SB_BOTTOM);
    const int bottom = grid.GetScrollPosition(SB_VERT);
    // At the bottom another line down must change nothing.
    grid.OnVScroll(SB_LINEDOWN);
    EXPECT_EQ(grid.GetScrollPosition(SB_VERT), bottom);
    EXPECT_TRUE(grid.IsCellVisible(29, 1));

    grid.OnVScroll(SB_TOP);
    grid.OnVScroll(SB_LINEDOWN);
    grid.OnVScroll(SB_LINEUP);
    EXPECT_EQ(grid.GetScrollPosition(SB_VERT), 0);
}

TEST_F(GridViewTest, TopLeftCellMatchesAWalkFromTheFirstRowAtAnyPosition)
{
    Build(400, 3);
    // Every seventh row is hidden and the others are 10 to 22 pixels high, so no position can be
    // turned into a row by a plain division.
    for (int row = 1; row < 400; ++row)
        grid.SetRowHeight(row, row % 7 == 0 ? 0 : 10 + row % 13);
    // The slow but plain answer to compare with: add up heights from the first scrolling row until
    // the position is reached, stopping at the last row. A position inside a row gives the row
    // after it: rows 1 and 2 are 11 and 12 high, so position 12 gives row 3.
    auto walkFromTop = [this](int position) {
        int row = grid.GetFixedRowCount();
        int passed = 0;
        while (passed < position && row < grid.GetRowCount() - 1)
            passed += grid.GetRowHeight(row++);
        return row;
    };
    // The positions jump forwards and backwards, differ by a single pixel and repeat, so a row
    // carried over wrongly from the previous position would show.
    const int positions[] = {0, 5000, 37, 4100, 4099, 12, 2222, 0, 9999, 5000, 1};
    for (int position : positions) {
        grid.SetScrollPosition(SB_VERT, position);
        // The position is read back because the bar limits it: 9999 lies beyond the end, as the
        // 342 rows shown are at most 22 high and make no more than 7524.
        const int reached = grid.GetScrollPosition(SB_VERT);
        EXPECT_EQ(grid.GetTopLeftScrollCell().row, walkFromTop(reached)) << position;
    }
    // Row 3 was 13 pixels high; every row after it now starts further down, so sums made with the
    // old height no longer hold.
    grid.SetRowHeight(3, 200); // a size change after a walk
    grid.SetScrollPosition(SB_VERT, 300);
    EXPECT_EQ(grid.GetTopLeftScrollCell().row, walkFromTop(grid.GetScrollPosition(SB_VERT)));
}

TEST_F(GridViewTest, EnsureVisibleScrollsARowIntoView)
{
    Build(30, 3);
    grid.EnsureVisible(20, 1);
    EXPECT_TRUE(grid.IsCellVisible(20, 1));
    QRect rect;
    ASSERT_TRUE(grid.GetCellRect(20, 1, rect));
    // Being visible could mean only in part; this checks that the row's lower edge is inside the
    // client too.
    EXPECT_LE(rect.bottom(), grid.GetClientRect().bottom());
}

TEST_F(GridViewTest, WheelScrollsLinesAfterTheHandler)
{
    Build(30, 3);
    grid.SetWheelLines(3);
    grid.OnMouseWheel(-120);
    // The handler itself does not scroll yet; the position changes only when the events are
    // processed: 120 * 3 / 120 = 3 lines of 20 pixels.
    EXPECT_EQ(grid.GetScrollPosition(SB_VERT), 0);
    QApplication::processEvents();
    EXPECT_EQ(grid.GetScrollPosition(SB_VERT), 60);

    grid.OnMouseWheel(30); // 30 * 3 / 120 = 0 lines
    QApplication::processEvents();
    EXPECT_EQ(grid.GetScrollPosition(SB_VERT), 60);

    // -1 is not a count to multiply by, which would turn the direction round: a positive delta
    // still scrolls up, here from 60 back to 0.
    grid.SetWheelLines(-1);
    grid.OnMouseWheel(120);
    QApplication::processEvents();
    EXPECT_EQ(grid.GetScrollPosition(SB_VERT), 0);
}

TEST_F(GridViewTest, ColourChosenByTheCallerSurvivesASystemColourChange)
{
    Build(3, 3);
    grid.SetGridBkColor(RGB(1, 2, 3));
    grid.OnSysColorChange();
    EXPECT_EQ(grid.GetGridBkColor(), RGB(1, 2, 3));
}

TEST_F(GridViewTest, PaintsWithoutTouchingTheModel)
{
    Build(30, 8);
    Fill(30, 8);
    grid.SetFocusCell(3, 3);
    grid.SetSelectedRange(3, 3, 4, 4);
    const QImage image = grid.grab().toImage();
    EXPECT_FALSE(image.isNull());
    // The cells' own background: the normal default cell's colour.
    QRect rect;
    // Cell (6, 3) lies outside the selected rows 3 and 4 and away from the focus, so neither can
    // colour the pixel read from it.
    ASSERT_TRUE(grid.GetCellRect(6, 3, rect));
    EXPECT_EQ(image.pixelColor(rect.left() + 2, rect.top() + 2), ToQColor(grid.GetDefaultCell(false, false)->GetBackClr()));
}

} // namespace
