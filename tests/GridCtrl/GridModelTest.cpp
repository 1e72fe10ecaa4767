// The grid's table: positions and ranges, cells and their state bits, the
// item interface, rows, columns and fixed cells, the modified flags, search.

#include "GridFixture.h"

#include <GridCtrl/CellRange.h>

namespace {

TEST(CellRangeTest, ValidityCountAndIntersection)
{
    // A position counts as valid only when both coordinates are zero or more, so one negative
    // coordinate is enough to spoil it.
    EXPECT_FALSE(CCellPos(-1, -1).IsValid());
    EXPECT_FALSE(CCellPos(3, -1).IsValid());
    EXPECT_TRUE(CCellPos(0, 0).IsValid());

    const CCellRange single(2, 3, 2, 3);
    EXPECT_TRUE(single.IsValid());
    EXPECT_EQ(single.Count(), 1);
    EXPECT_EQ(single.GetTopLeft(), CCellPos(2, 3));
    // The near corner (5, 4) is fine by itself; the far corner of -1 makes the whole range
    // invalid.
    EXPECT_FALSE(CCellRange(5, 4, -1, -1).IsValid());

    const CCellRange block(1, 1, 4, 4);
    // Both ends of a range belong to it: row 4 is the last row inside, row 5 the first outside.
    EXPECT_TRUE(block.InRange(4, 1));
    EXPECT_FALSE(block.InRange(5, 1));
    // The overlap takes the larger of the two starts and the smaller of the two ends: rows max(1,
    // 3) = 3 to min(4, 9) = 4, columns max(1, 0) = 1 to min(4, 2) = 2.
    EXPECT_EQ(block.Intersect(CCellRange(3, 0, 9, 2)), CCellRange(3, 1, 4, 2));
    // Ranges with no cell in common must give an invalid range, so that a caller can tell "no
    // overlap" by IsValid() alone.
    EXPECT_FALSE(block.Intersect(CCellRange(6, 6, 8, 8)).IsValid());
}

using GridModelTest = GridFixture;

TEST_F(GridModelTest, FreshGridIsEmptyWithShadowBackground)
{
    EXPECT_EQ(grid.GetRowCount(), 0);
    EXPECT_EQ(grid.GetColumnCount(), 0);
    EXPECT_EQ(grid.GetCell(0, 0), nullptr);
    EXPECT_EQ(grid.GetDefaultCell(false, false)->GetBackClr(), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_FALSE(grid.GetModified());
}

TEST_F(GridModelTest, FixedCountsMarkTheirCellsWithStateBits)
{
    grid.SetColumnCount(5);
    grid.SetRowCount(3);
    int cells = 0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c)
            cells += grid.GetCell(r, c) != nullptr;
    // Columns are set while there are no rows yet, so all 3 * 5 = 15 cells have to exist once the
    // row count follows.
    EXPECT_EQ(cells, 15);

    grid.SetFixedRowCount(1);
    grid.SetFixedColumnCount(1);
    using S = GridCellState;
    // The states are compared whole, not bit by bit, so an extra bit on a fixed cell would fail
    // here too.
    EXPECT_EQ(grid.GetItemState(0, 3), UINT(S::Fixed | S::FixedRow));
    EXPECT_EQ(grid.GetItemState(2, 0), UINT(S::Fixed | S::FixedColumn));
    EXPECT_EQ(grid.GetItemState(0, 0), UINT(S::Fixed | S::FixedRow | S::FixedColumn));
    EXPECT_EQ(grid.GetItemState(2, 3), 0u);

    // Giving up the fixed row: the cell in the fixed column stays fixed.
    grid.SetItemBkColour(0, 3, RGB(1, 2, 3));
    grid.SetFixedRowCount(0);
    EXPECT_EQ(grid.GetItemState(0, 3), 0u);
    // The cell does not only lose its fixed bits: the colour set before the change is gone as
    // well, and it looks like a new cell.
    EXPECT_EQ(grid.GetItemBkColour(0, 3), CLR_DEFAULT);
    // The corner cell was fixed on two counts and loses only the row's bit.
    EXPECT_EQ(grid.GetItemState(0, 0), UINT(S::Fixed | S::FixedColumn));
}

TEST_F(GridModelTest, RowCountEdges)
{
    grid.SetColumnCount(2);
    grid.SetRowCount(2);
    grid.SetFixedRowCount(2);
    // The fixed rows can never outnumber the rows: cutting the table to 1 row takes the fixed
    // count down from 2 to 1.
    grid.SetRowCount(1);
    EXPECT_EQ(grid.GetRowCount(), 1);
    EXPECT_EQ(grid.GetFixedRowCount(), 1);

    // The same rule from the other side: asking for 4 fixed rows in a table of 1 row makes the
    // table grow to 4.
    grid.SetFixedRowCount(4);
    EXPECT_EQ(grid.GetRowCount(), 4);
    EXPECT_EQ(grid.GetFixedRowCount(), 4);

    // The flag is cleared first because the calls above changed the table. Setting the count it
    // already has then succeeds without marking the grid as modified.
    grid.SetModified(false);
    EXPECT_TRUE(grid.SetRowCount(4));
    EXPECT_FALSE(grid.GetModified());
}

TEST_F(GridModelTest, ShrinkingBelowTheFocusClearsIt)
{
    Build(6, 3);
    grid.SetFocusCell(4, 1);
    // Four rows are numbered 0 to 3, so the focus in row 4 has lost its cell.
    grid.SetRowCount(4);
    EXPECT_FALSE(grid.GetFocusCell().IsValid());
}

TEST_F(GridModelTest, InsertAndDeleteRowsAndColumns)
{
    // A heading needs a cell to stand in, so inserting a column into a grid without rows also
    // creates row 0.
    grid.InsertColumn(QStringLiteral("A"));
    EXPECT_EQ(grid.GetRowCount(), 1);
    EXPECT_EQ(grid.GetItemText(0, 0), QStringLiteral("A"));
    EXPECT_EQ(grid.InsertColumn(QStringLiteral("B"), DT_CENTER, 1), 1);
    // An explicit position must name an existing row; the row count itself is one too far and is
    // refused with -1.
    EXPECT_EQ(grid.InsertRow(QStringLiteral("x"), grid.GetRowCount()), -1);

    const int withHeading = grid.InsertRow(QStringLiteral("x"));
    const int empty = grid.InsertRow(QString());
    // A row inserted with text is as high as that text measures; one inserted without text has
    // nothing to measure and takes the default cell's height.
    EXPECT_EQ(grid.GetRowHeight(withHeading), grid.GetTextExtent(withHeading, 0, QStringLiteral("x")).height());
    EXPECT_EQ(grid.GetRowHeight(empty),
              static_cast<CGridDefaultCell*>(grid.GetDefaultCell(true, false))->GetHeight());

    // There are three rows now, 0 to 2. Deleting row 1 moves the focused cell up from row 2 to row
    // 1, and the focus must follow it; deleting row 1 again removes the focused cell itself, and
    // the focus with it.
    grid.SetFocusCell(2, 1);
    grid.DeleteRow(1);
    EXPECT_EQ(grid.GetFocusCell(), CCellPos(1, 1));
    grid.DeleteRow(1);
    EXPECT_FALSE(grid.GetFocusCell().IsValid());

    // Cleared so that the flag checked at the end can come only from DeleteAllItems.
    grid.SetModified(false);
    EXPECT_TRUE(grid.DeleteAllItems());
    EXPECT_EQ(grid.GetRowCount(), 0);
    EXPECT_EQ(grid.GetColumnCount(), 0);
    EXPECT_EQ(grid.GetFixedRowCount(), 0);
    EXPECT_TRUE(grid.GetModified());
}

TEST_F(GridModelTest, ItemInterfaceRefusesPositionsOutsideTheGrid)
{
    grid.SetColumnCount(3);
    grid.SetRowCount(3);
    // With three rows the last index is 2. Writes outside the table return false, and reads give a
    // neutral value instead: 0 for data, -1 for the image, an empty text.
    EXPECT_FALSE(grid.SetItemText(3, 0, QStringLiteral("x")));
    EXPECT_FALSE(grid.SetItemData(-1, 0, 7));
    EXPECT_EQ(grid.GetItemData(9, 9), 0);
    EXPECT_EQ(grid.GetItemImage(9, 9), -1);
    EXPECT_EQ(grid.GetItemText(9, 9), QString());

    EXPECT_TRUE(grid.SetItemData(2, 2, 4711));
    EXPECT_EQ(grid.GetItemData(2, 2), 4711);
    EXPECT_TRUE(grid.SetItemTextFmt(1, 1, "%d-%s", 12, "ab"));
    EXPECT_EQ(grid.GetItemText(1, 1), QStringLiteral("12-ab"));
}

TEST_F(GridModelTest, NewCellTakesItsDefaultCellsLook)
{
    grid.SetColumnCount(3);
    grid.SetRowCount(3);
    grid.SetFixedRowCount(1);
    grid.SetFixedColumnCount(1);
    // This pointer is used again after the default margin changes, to show that the change reaches
    // a cell that already exists.
    CGridCellBase* cell = grid.GetCell(2, 2);
    EXPECT_EQ(cell->GetImage(), -1);
    EXPECT_EQ(cell->GetBackClr(), CLR_DEFAULT);
    EXPECT_EQ(cell->GetTextClr(), CLR_DEFAULT);
    EXPECT_EQ(cell->GetFormat(), grid.GetDefaultCell(false, false)->GetFormat());
    EXPECT_EQ(cell->GetMargin(), grid.GetDefaultCell(false, false)->GetMargin());
    // The cell at (0, 0) lies in the fixed row and the fixed column, so its default is the one for
    // both flags.
    EXPECT_EQ(grid.GetCell(0, 0)->GetDefaultCell(), grid.GetDefaultCell(true, true));
    EXPECT_TRUE(grid.GetDefaultCell(false, false)->GetState() & GridCellState::ReadOnly);

    grid.SetDefCellMargin(7);
    EXPECT_EQ(cell->GetMargin(), 7u);
    // The margin counts above and below the text: 2 * 7 = 14 pixels more than the font's height.
    EXPECT_EQ(cell->GetTextExtent(QStringLiteral("abc")).height() - QFontMetrics(cell->GetFontObject()).height(),
              14);
}

TEST_F(GridModelTest, ModifiedFlagsSkipRowAndColumnZero)
{
    grid.SetColumnCount(5);
    grid.SetRowCount(5);
    grid.SetModified(false);

    grid.SetItemText(0, 3, QStringLiteral("heading"));
    // A change in row 0 marks the grid as a whole, but the cell gets no mark of its own.
    EXPECT_TRUE(grid.m_bModified);
    EXPECT_FALSE(grid.GetItemState(0, 3) & GridCellState::Modified);

    grid.SetItemText(2, 3, QStringLiteral("value"));
    EXPECT_TRUE(grid.GetModified(2, 3));

    // Row and column -1 stand for the whole grid: the cell's mark and the grid's flag are both
    // cleared.
    grid.SetModified(false, -1, -1);
    EXPECT_FALSE(grid.GetModified(2, 3));
    EXPECT_FALSE(grid.GetModified());
}

TEST_F(GridModelTest, ItemStateKeepsTheSelectionMap)
{
    grid.SetColumnCount(4);
    grid.SetRowCount(4);
    grid.SetItemState(2, 2, GridCellState::Selected);
    // The key holds the row in the upper 32 bits and the column in the lower, so (2, 2) gives 2 *
    // 2^32 + 2 = 8589934594. The row must be widened before the shift, since shifting a 32-bit int
    // by 32 is undefined.
    EXPECT_TRUE(grid.m_selCells.contains((quint64(2) << 32) | 2));
    // Clearing the state must also take the key out of the map, or the map would go on listing a
    // cell that is no longer selected.
    grid.SetItemState(2, 2, 0);
    EXPECT_TRUE(grid.m_selCells.isEmpty());
}

// A type of its own, so that the dynamic_cast below can tell a replaced cell from the grid's usual
// one.
struct OtherCell : CGridCell {
    static int made;
    OtherCell() { ++made; }
};
int OtherCell::made = 0;

TEST_F(GridModelTest, CellTypeChangeKeepsContent)
{
    grid.SetColumnCount(3);
    grid.SetRowCount(3);
    grid.SetItemText(1, 1, QStringLiteral("kept"));
    grid.SetItemData(1, 1, 42);
    grid.SetItemBkColour(1, 1, RGB(10, 20, 30));
    grid.SetItemState(1, 1, GridCellState::ReadOnly);

    CGridCellBase* before = grid.GetCell(1, 1);
    // A missing factory and a factory that returns null are both refused, and the old cell must
    // still be in its place, the same object as before.
    EXPECT_FALSE(grid.SetCellType(1, 1, nullptr));
    EXPECT_FALSE(grid.SetCellType(1, 1, [] { return static_cast<CGridCellBase*>(nullptr); }));
    EXPECT_EQ(grid.GetCell(1, 1), before);

    EXPECT_TRUE(grid.SetCellType(1, 1, &CreateGridCellOf<OtherCell>));
    EXPECT_NE(dynamic_cast<OtherCell*>(grid.GetCell(1, 1)), nullptr);
    EXPECT_EQ(grid.GetItemText(1, 1), QStringLiteral("kept"));
    EXPECT_EQ(grid.GetItemData(1, 1), 42);
    EXPECT_EQ(grid.GetItemBkColour(1, 1), RGB(10, 20, 30));
    // Only this bit is tested, because the edits above may have left other state bits on the cell.
    EXPECT_TRUE(grid.GetItemState(1, 1) & GridCellState::ReadOnly);
}

TEST_F(GridModelTest, SetAndGetItemByMask)
{
    grid.SetColumnCount(3);
    grid.SetRowCount(3);
    GridItem item;
    item.row = 2;
    item.col = 1;
    // Only the fields named in the mask take part in the transfer; row and col are always needed
    // to find the cell.
    item.mask = GridItemMask::Text | GridItemMask::Data | GridItemMask::Foreground;
    item.strText = QStringLiteral("张三");
    item.lParam = 17;
    item.crFgClr = RGB(200, 0, 0);
    EXPECT_TRUE(grid.SetItem(&item));
    EXPECT_FALSE(grid.SetItem(nullptr));

    GridItem read;
    read.row = 2;
    read.col = 1;
    // The image is asked for although none was set, and comes back as -1.
    read.mask = GridItemMask::Text | GridItemMask::Data | GridItemMask::Foreground | GridItemMask::Image;
    EXPECT_TRUE(grid.GetItem(&read));
    EXPECT_EQ(read.strText, QStringLiteral("张三"));
    EXPECT_EQ(read.lParam, 17);
    EXPECT_EQ(read.crFgClr, RGB(200, 0, 0));
    EXPECT_EQ(read.iImage, -1);
}

TEST_F(GridModelTest, NextItemFindsCellsInReadingOrder)
{
    grid.SetColumnCount(4);
    grid.SetRowCount(4);
    grid.SetFixedRowCount(1);
    grid.SetFixedColumnCount(1);
    // The lower cell is selected first, so the order found below cannot simply be the order of
    // selection.
    grid.SetItemState(3, 1, GridCellState::Selected);
    grid.SetItemState(2, 3, GridCellState::Selected);
    const int everythingAfter = GridNextItem::Selected | GridNextItem::All;
    EXPECT_EQ(grid.GetNextItem(CCellPos(-1, -1), everythingAfter), CCellPos(2, 3));
    // The search begins behind the given cell, so a caller can pass each result back in as the
    // next start and stop at (-1, -1).
    EXPECT_EQ(grid.GetNextItem(CCellPos(2, 3), everythingAfter), CCellPos(3, 1));
    EXPECT_EQ(grid.GetNextItem(CCellPos(3, 1), everythingAfter), CCellPos(-1, -1));
    // Below stays in the start's column: (2, 3) is nearer but lies in column 3, so (3, 1) is
    // found.
    EXPECT_EQ(grid.GetNextItem(CCellPos(1, 1), GridNextItem::Selected | GridNextItem::Below), CCellPos(3, 1));
    // With no state to look for, nothing matches, although there are cells below.
    EXPECT_EQ(grid.GetNextItem(CCellPos(1, 1), GridNextItem::Below), CCellPos(-1, -1));
}

} // namespace
