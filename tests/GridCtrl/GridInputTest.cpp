// The grid and its user: the notifications of clicks and double-clicks in
// their order, keyboard navigation with Tab wrap, selection by mouse,
// in-place editing, title tips, the clipboard and dropping text.

#include "GridFixture.h"

#include <GridCtrl/InPlaceEdit.h>

#include <platform/PlainText.h>

#include <PrintRecorder.h>

#include <QClipboard>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QMimeData>

namespace {

// Gives each test a 6 by 5 table whose row 0 and column 0 are fixed and whose cells read
// "row-column", so (2, 3) holds "2-3". The columns take 5 x 60 = 300 and the rows 6 x 20 = 120, so
// the whole table fits the 300 x 200 client and each cell can be clicked without scrolling.
class GridInputTest : public GridFixture {
protected:
    void SetUp() override
    {
        Build(6, 5);
        Fill(6, 5);
        // Filling the cells counts as a change, so the flag is cleared here. Recording starts
        // last, which leaves the notices empty when a test begins.
        grid.SetModified(false);
        Record();
    }
    // The pointer belongs to the cell's current edit, so tests ask for it again after each step
    // that can open or close an editor, and assert that it is not null before they rely on it.
    CInPlaceEdit* Editor(int row, int col) { return grid.GetCell(row, col)->GetEditWnd(); }
    // Types text as key presses carrying characters (any script).
    void Type(QWidget* widget, const QString& text)
    {
        // Apart from the space, the key code is 0 and only the event's text carries the character.
        // The events all go to the given widget, even if an editor opens on the way.
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, c == QLatin1Char(' ') ? Qt::Key_Space : 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(widget, &press);
        }
    }
};

// The press sends only the changing notice; changed and click wait for the release. Editing is
// switched off so that no edit notices mix into the record.
TEST_F(GridInputTest, ClickNotifiesChangingOnPressThenChangedClickAndCommand)
{
    grid.SetEditable(false);
    Mouse(QEvent::MouseButtonPress, CentreOf(2, 2));
    EXPECT_EQ(notices, (std::vector<Notice> {{LVN_ITEMCHANGING, 2, 2}}));
    Mouse(QEvent::MouseButtonRelease, CentreOf(2, 2));
    // The button command is delivered through the event loop, so it appears only after events are
    // processed. Its 1001 is the control id set in Build.
    QApplication::processEvents();
    EXPECT_EQ(notices, (std::vector<Notice> {{LVN_ITEMCHANGING, 2, 2},
                                             {LVN_ITEMCHANGED, 2, 2},
                                             {NM_CLICK, 2, 2},
                                             {kButtonClicked, 1001, 0}}));
    EXPECT_EQ(grid.GetFocusCell(), CCellPos(2, 2));
    EXPECT_EQ(grid.GetSelectedCellRange(), CCellRange(2, 2, 2, 2));
}

TEST_F(GridInputTest, DoubleClickSendsDblClkBetweenTheTwoReleases)
{
    grid.SetEditable(false);
    const QPoint point = CentreOf(3, 2);
    Mouse(QEvent::MouseButtonPress, point);
    Mouse(QEvent::MouseButtonRelease, point);
    // Qt delivers the second press of a double-click as this event in place of a normal press. It
    // sends NM_DBLCLK and no second changing notice. Both button commands come last because they
    // wait for the event loop.
    Mouse(QEvent::MouseButtonDblClick, point);
    Mouse(QEvent::MouseButtonRelease, point);
    QApplication::processEvents();
    EXPECT_EQ(notices, (std::vector<Notice> {{LVN_ITEMCHANGING, 3, 2},
                                             {LVN_ITEMCHANGED, 3, 2},
                                             {NM_CLICK, 3, 2},
                                             {NM_DBLCLK, 3, 2},
                                             {LVN_ITEMCHANGED, 3, 2},
                                             {NM_CLICK, 3, 2},
                                             {kButtonClicked, 1001, 0},
                                             {kButtonClicked, 1001, 0}}));
    // What the planner reads after the double-click: one selected cell.
    const CCellRange range = grid.GetSelectedCellRange();
    EXPECT_EQ(range.GetMinRow(), range.GetMaxRow());
    EXPECT_EQ(range.GetMinCol(), range.GetMaxCol());
}

TEST_F(GridInputTest, RightClickOutsideTheCellsKeepsFocusAndSelection)
{
    Click(CentreOf(2, 2));
    notices.clear();
    // A point outside every cell is reported as row -1, column -1. The notices of the click before
    // were cleared, so the right click stands alone in the record.
    grid.OnRButtonUp(0, QPoint(-5, -5));
    EXPECT_EQ(notices, (std::vector<Notice> {{NM_RCLICK, -1, -1}}));
    EXPECT_EQ(grid.GetFocusCell(), CCellPos(2, 2));
    EXPECT_TRUE(grid.IsCellSelected(2, 2));
}

TEST_F(GridInputTest, ShiftClickExtendsAndCtrlClickAdds)
{
    Click(CentreOf(1, 1));
    // Shift spans the block from the first clicked cell: rows 1 to 3 by columns 1 to 2 make 6
    // cells. A Ctrl click on (5, 4) makes 7, and one on the selected (2, 2) takes it back to 6.
    Click(CentreOf(3, 2), Qt::ShiftModifier);
    EXPECT_EQ(grid.GetSelectedCellRange(), CCellRange(1, 1, 3, 2));
    EXPECT_EQ(grid.GetSelectedCount(), 6);

    Click(CentreOf(5, 4), Qt::ControlModifier);
    EXPECT_EQ(grid.GetSelectedCount(), 7);
    Click(CentreOf(2, 2), Qt::ControlModifier); // a selected cell: deselected alone
    EXPECT_EQ(grid.GetSelectedCount(), 6);
    EXPECT_FALSE(grid.IsCellSelected(2, 2));
}

// A click on a column header selects rows 1 to 5 of that column without the header. The corner
// cell selects all cells that are not fixed, 5 rows by 4 columns.
TEST_F(GridInputTest, HeaderClickSelectsWholeColumns)
{
    Click(CentreOf(0, 3));
    EXPECT_EQ(grid.GetSelectedCellRange(), CCellRange(1, 3, 5, 3));
    Click(CentreOf(0, 0));
    EXPECT_EQ(grid.GetSelectedCount(), 5 * 4);
}

TEST_F(GridInputTest, ArrowsMoveTheFocusAndSelectTheNewCell)
{
    grid.SetFocusCell(1, 1);
    QTest::keyClick(&grid, Qt::Key_Down);
    QTest::keyClick(&grid, Qt::Key_Right);
    EXPECT_EQ(grid.GetFocusCell(), CCellPos(2, 2));
    EXPECT_EQ(grid.GetSelectedCellRange(), CCellRange(2, 2, 2, 2));
    // With Shift the selection grows from the cell where it started, (2, 2), and is not replaced.
    QTest::keyClick(&grid, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(grid.GetSelectedCellRange(), CCellRange(2, 2, 3, 2));
    // Three steps up from row 3 would end in row 0, so the last press must stop at row 1.
    QTest::keyClick(&grid, Qt::Key_Up);
    QTest::keyClick(&grid, Qt::Key_Up);
    QTest::keyClick(&grid, Qt::Key_Up); // never into the fixed row
    EXPECT_EQ(grid.GetFocusCell(), CCellPos(1, 2));
}

TEST_F(GridInputTest, TabWrapsToTheNextRowAndStopsAtTheLastCell)
{
    // Column 4 is the last, so Tab goes on in the next row at column 1, past the fixed column 0,
    // and Shift+Tab takes the same way back. At (5, 4) there is no next cell and the focus stays.
    grid.SetFocusCell(1, 4);
    QTest::keyClick(&grid, Qt::Key_Tab);
    EXPECT_EQ(grid.GetFocusCell(), CCellPos(2, 1));
    QTest::keyClick(&grid, Qt::Key_Backtab);
    EXPECT_EQ(grid.GetFocusCell(), CCellPos(1, 4));

    grid.SetFocusCell(5, 4);
    QTest::keyClick(&grid, Qt::Key_Tab);
    EXPECT_EQ(grid.GetFocusCell(), CCellPos(5, 4));
}

TEST_F(GridInputTest, EndSkipsHiddenColumns)
{
    // Width 0 hides a column. With columns 2 to 4 hidden, column 1 is the last one visible and End
    // has nowhere to go.
    for (int c = 2; c < 5; ++c)
        grid.SetColumnWidth(c, 0);
    grid.SetFocusCell(1, 1);
    QTest::keyClick(&grid, Qt::Key_End);
    EXPECT_EQ(grid.GetFocusCell(), CCellPos(1, 1));
}

// The typed character replaces the old text "xyz" and is not added to it. Return stores the result
// and marks the cell modified.
TEST_F(GridInputTest, TypedCharacterStartsAnEditWithThatCharacter)
{
    grid.SetFocusCell(1, 1);
    grid.SetItemText(1, 1, QStringLiteral("xyz"));
    QTest::keyClicks(&grid, QStringLiteral("a"));
    ASSERT_NE(Editor(1, 1), nullptr);
    EXPECT_EQ(Editor(1, 1)->text(), QStringLiteral("a"));
    EXPECT_TRUE(grid.IsItemEditing(1, 1));
    QTest::keyClick(Editor(1, 1), Qt::Key_Return);
    EXPECT_FALSE(grid.IsItemEditing(1, 1));
    EXPECT_EQ(grid.GetItemText(1, 1), QStringLiteral("a"));
    EXPECT_TRUE(grid.GetModified(1, 1));
    // The record is compared whole, which also shows that SetFocusCell and SetItemText, called
    // from code, send none of the recorded notices.
    EXPECT_EQ(notices, (std::vector<Notice> {{LVN_BEGINLABELEDITA, 1, 1}, {LVN_ENDLABELEDITA, 1, 1}}));
}

// The name becomes part of the test's name, where googletest accepts only letters, digits and
// underscores, so a character such as "$" has to be spelled out.
struct TypedCase {
    const char* name;
    QString typed;
};

// GridInputTest is already a test fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class TypedCharacterTest : public GridInputTest, public ::testing::WithParamInterface<TypedCase> {};

// Characters that share their codes with navigation keys are typed too.
TEST_P(TypedCharacterTest, IsInsertedIntoTheNewEditor)
{
    grid.SetFocusCell(2, 2);
    grid.SetItemText(2, 2, QStringLiteral("old"));
    Type(&grid, GetParam().typed);
    ASSERT_NE(Editor(2, 2), nullptr);
    EXPECT_EQ(Editor(2, 2)->text(), GetParam().typed);
}

// As Windows virtual key codes, the 33 of "!" is Page Up, the 36 of "$" is Home and the 40 of "("
// is Down. A grid that went by the code alone would move the focus and open no editor.
INSTANTIATE_TEST_SUITE_P(Characters, TypedCharacterTest,
                         ::testing::Values(TypedCase {"space", QStringLiteral(" ")},
                                           TypedCase {"exclamationMark", QStringLiteral("!")},
                                           TypedCase {"dollar", QStringLiteral("$")},
                                           TypedCase {"openingParenthesis", QStringLiteral("(")},
                                           TypedCase {"chinese", QStringLiteral("房")}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GridInputTest, BackspaceAndF2KeepTheOldText)
{
    grid.SetFocusCell(1, 1);
    grid.SetItemText(1, 1, QStringLiteral("xyz"));
    grid.SetModified(false);
    // Backspace opens the editor on the old text and takes off its last character, so "xyz"
    // becomes "xy". Escape then drops the edit, and the cell keeps its text and stays unmodified.
    QTest::keyClick(&grid, Qt::Key_Backspace);
    ASSERT_NE(Editor(1, 1), nullptr);
    EXPECT_EQ(Editor(1, 1)->text(), QStringLiteral("xy"));
    QTest::keyClick(Editor(1, 1), Qt::Key_Escape);
    EXPECT_EQ(grid.GetItemText(1, 1), QStringLiteral("xyz"));
    EXPECT_FALSE(grid.GetModified(1, 1));

    // F2 opens the editor on the full text with the caret behind the last character, position 3.
    QTest::keyClick(&grid, Qt::Key_F2);
    ASSERT_NE(Editor(1, 1), nullptr);
    EXPECT_EQ(Editor(1, 1)->text(), QStringLiteral("xyz"));
    EXPECT_EQ(Editor(1, 1)->cursorPosition(), 3);
    // Opened by F2: the arrows move the caret; with Ctrl they leave.
    QTest::keyClick(Editor(1, 1), Qt::Key_Left);
    EXPECT_EQ(Editor(1, 1)->cursorPosition(), 2);
    // Leaving with Ctrl and an arrow carries the editing along: the edit in (1, 1) ends and one
    // opens in (1, 2).
    QTest::keyClick(Editor(1, 1), Qt::Key_Right, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_FALSE(grid.IsItemEditing(1, 1));
    EXPECT_EQ(grid.GetFocusCell(), CCellPos(1, 2));
    EXPECT_TRUE(grid.IsItemEditing(1, 2));
}

// The next cell opens with its whole text selected, so the user can type over it at once or move
// the caret to keep it.
TEST_F(GridInputTest, TabEndsTheEditAndEditsTheNextCellWithItsTextSelected)
{
    grid.SetFocusCell(1, 1);
    QTest::keyClicks(&grid, QStringLiteral("n"));
    QTest::keyClick(Editor(1, 1), Qt::Key_Tab);
    EXPECT_EQ(grid.GetItemText(1, 1), QStringLiteral("n"));
    EXPECT_EQ(grid.GetFocusCell(), CCellPos(1, 2));
    ASSERT_NE(Editor(1, 2), nullptr);
    EXPECT_EQ(Editor(1, 2)->selectedText(), QStringLiteral("1-2"));
}

TEST_F(GridInputTest, RefusedEndEditRestoresTheText)
{
    // The recorder reads the answer members at the time of each notice, so a test can change them
    // in between. An answer of -1 to the end notice throws the typed text away and leaves the cell
    // unmodified.
    endEditAnswer = -1;
    grid.SetFocusCell(1, 1);
    QTest::keyClicks(&grid, QStringLiteral("q"));
    QTest::keyClick(Editor(1, 1), Qt::Key_Return);
    EXPECT_EQ(grid.GetItemText(1, 1), QStringLiteral("1-1"));
    EXPECT_FALSE(grid.GetModified(1, 1));

    // A refusal of the begin notice stops the edit before any editor opens.
    beginEditAnswer = -1;
    QTest::keyClicks(&grid, QStringLiteral("q"));
    EXPECT_FALSE(grid.IsItemEditing(1, 1));
}

// Return on an unchanged text closes the editor, but the owner hears only of the beginning, so a
// handler must not expect an end notice for each begin.
TEST_F(GridInputTest, SameTextSendsNoEndEdit)
{
    grid.SetFocusCell(1, 1);
    QTest::keyClick(&grid, Qt::Key_F2);
    QTest::keyClick(Editor(1, 1), Qt::Key_Return);
    EXPECT_EQ(notices, (std::vector<Notice> {{LVN_BEGINLABELEDITA, 1, 1}}));
    EXPECT_FALSE(grid.IsItemEditing(1, 1));
}

// A cell whose editor window cannot be made.
struct NoEditorCell : CGridCell {
protected:
    // Returning null plays the part of a window that could not be made. The grid must then take
    // back the editing mark it gives the cell.
    CInPlaceEdit* CreateEditor(const QRect&, Qt::Alignment, UINT, int, int, const QString&, UINT) override
    {
        return nullptr;
    }
};

TEST_F(GridInputTest, FailedEditorLeavesNoCellMarkedEditing)
{
    // Changing the cell type keeps the cell's text: the last check still finds "1-1".
    grid.SetCellType(1, 1, &CreateGridCellOf<NoEditorCell>);
    grid.SetFocusCell(1, 1);
    QTest::keyClicks(&grid, QStringLiteral("a"));
    EXPECT_FALSE(grid.IsItemEditing(1, 1));
    // A second attempt opens no stale editor either.
    QTest::keyClick(&grid, Qt::Key_F2);
    EXPECT_FALSE(grid.IsItemEditing(1, 1));
    EXPECT_EQ(grid.GetItemText(1, 1), QStringLiteral("1-1"));
}

// Tries the three ways into an edit: a typed character, F2 and a double-click. None may open an
// editor in a read-only grid.
TEST_F(GridInputTest, ReadOnlyGridNeverEdits)
{
    grid.SetEditable(false);
    grid.SetFocusCell(1, 1);
    QTest::keyClicks(&grid, QStringLiteral("a"));
    QTest::keyClick(&grid, Qt::Key_F2);
    Mouse(QEvent::MouseButtonDblClick, CentreOf(1, 1));
    EXPECT_FALSE(grid.IsItemEditing(1, 1));
    EXPECT_EQ(grid.GetItemText(1, 1), QStringLiteral("1-1"));
}

TEST_F(GridInputTest, EditorWidensToItsTextUpToTheClientEdge)
{
    grid.SetFocusCell(1, 2);
    QTest::keyClicks(&grid, QStringLiteral("w"));
    CInPlaceEdit* editor = Editor(1, 2);
    ASSERT_NE(editor, nullptr);
    const int before = editor->GetEditRect().width();
    // The keys go to the editor itself. Column 2 begins at 120, so the editor can grow to 180
    // pixels at most before it meets the client's right edge at 300, and sixty W's need more than
    // that.
    QTest::keyClicks(editor, QString(60, QLatin1Char('W')));
    EXPECT_GT(editor->GetEditRect().width(), before);
    EXPECT_EQ(editor->GetEditRect().right(), grid.GetClientRect().right());
}

TEST_F(GridInputTest, CopyWritesTabsAndLineFeedsOfTheSelectedCells)
{
    grid.SetSelectedRange(1, 1, 2, 3);
    // The last argument false deselects the cell and leaves a hole in the block. The copy gives
    // the hole an empty field, two tabs in a row, so "1-3" stays in its column.
    grid.SetSelectedRange(1, 2, 1, 2, false, false); // the middle of the first row
    // The caller owns the returned data and has to delete it, hence the unique_ptr. With nothing
    // selected there is no object at all, only null.
    std::unique_ptr<QMimeData> data(grid.CopySelectedText());
    ASSERT_TRUE(data);
    EXPECT_EQ(data->text(), QStringLiteral("1-1\t\t1-3\n2-1\t2-2\t2-3"));

    // A hidden column is left out together with its tab. A hidden row loses its texts, but the
    // line feed in front of it remains, so the copy ends in "\n".
    grid.SetColumnWidth(2, 0);
    grid.SetRowHeight(2, 0);
    data.reset(grid.CopySelectedText());
    EXPECT_EQ(data->text(), QStringLiteral("1-1\t1-3\n"));

    grid.ClearSelection();
    EXPECT_EQ(grid.CopySelectedText(), nullptr);
}

TEST_F(GridInputTest, PasteSplitsAtTabsCommasAndLineFeeds)
{
    grid.SetSelectedRange(2, 1, 3, 1);
    QMimeData data;
    // Commas split fields just as tabs do, blanks around a field are trimmed, and a line feed goes
    // back to the column where the paste began: "4" lands in (3, 1). The old selection is cleared
    // as well.
    data.setText(QStringLiteral("1,2\t 3 \n4"));
    EXPECT_TRUE(grid.PasteText(CCellPos(2, 1), &data));
    EXPECT_EQ(grid.GetItemText(2, 1), QStringLiteral("1"));
    EXPECT_EQ(grid.GetItemText(2, 2), QStringLiteral("2"));
    EXPECT_EQ(grid.GetItemText(2, 3), QStringLiteral("3"));
    EXPECT_EQ(grid.GetItemText(3, 1), QStringLiteral("4"));
    EXPECT_FALSE(grid.IsCellSelected(2, 1));
    EXPECT_FALSE(grid.IsCellSelected(3, 1));

    // Starting at row 1, "a" goes there, the empty line uses up row 2 without touching its text,
    // hidden row 3 is passed over without using up a line, and "b" arrives in row 4.
    data.setText(QStringLiteral("a\n\nb"));
    grid.SetRowHeight(3, 0); // hidden rows are skipped
    grid.PasteText(CCellPos(1, 4), &data);
    EXPECT_EQ(grid.GetItemText(1, 4), QStringLiteral("a"));
    EXPECT_EQ(grid.GetItemText(2, 4), QStringLiteral("2-4"));
    EXPECT_EQ(grid.GetItemText(3, 4), QStringLiteral("3-4"));
    EXPECT_EQ(grid.GetItemText(4, 4), QStringLiteral("b"));

    // From column 3 only columns 3 and 4 are left, so "z" finds no cell, and the grid does not
    // grow to make one.
    data.setText(QStringLiteral("x\ty\tz"));
    grid.PasteText(CCellPos(5, 3), &data); // past the last column: dropped
    EXPECT_EQ(grid.GetItemText(5, 3), QStringLiteral("x"));
    EXPECT_EQ(grid.GetItemText(5, 4), QStringLiteral("y"));
}

TEST_F(GridInputTest, CutClearsOnlyTheCellsItCopied)
{
    // Two cells on a diagonal span a block of 2 by 2. The two cells that were not selected become
    // empty fields in the clipboard and keep their own texts in the grid.
    grid.SetItemState(1, 1, GridCellState::Selected);
    grid.SetItemState(2, 2, GridCellState::Selected);
    grid.OnEditCut();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("1-1\t\n\t2-2"));
    EXPECT_EQ(grid.GetItemText(1, 1), QString());
    EXPECT_EQ(grid.GetItemText(2, 2), QString());
    EXPECT_EQ(grid.GetItemText(1, 2), QStringLiteral("1-2"));
    EXPECT_EQ(grid.GetItemText(2, 1), QStringLiteral("2-1"));

    // Pasting it back restores the copied texts where they were.
    grid.SetFocusCell(1, 1);
    grid.OnEditPaste();
    EXPECT_EQ(grid.GetItemText(1, 1), QStringLiteral("1-1"));
    EXPECT_EQ(grid.GetItemText(2, 2), QStringLiteral("2-2"));
}

// Ctrl+A sends one changing and one changed notice for the whole selection, not one per cell; the
// changed notice names the focus cell. The letter must not open an editor either.
TEST_F(GridInputTest, SelectAllNotifiesAroundTheSelection)
{
    grid.SetFocusCell(1, 1);
    QTest::keyClick(&grid, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(grid.GetSelectedCount(), 5 * 4);
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].code, LVN_ITEMCHANGING);
    EXPECT_EQ(notices[1], (Notice {LVN_ITEMCHANGED, 1, 1}));
    EXPECT_FALSE(grid.IsItemEditing(1, 1));
}

TEST_F(GridInputTest, DropGoesOnlyToEditableNonFixedCells)
{
    grid.EnableDragAndDrop(true);
    grid.SetItemState(3, 3, GridCellState::ReadOnly);
    QMimeData data;
    data.setText(QStringLiteral("dropped"));
    // The effect follows the modifier: move without a key, copy with Ctrl. An accepted cell is
    // highlighted as the place where the text would go.
    EXPECT_EQ(grid.OnDragEnter(&data, Qt::NoModifier, CentreOf(2, 2)), DWORD(DROPEFFECT_MOVE));
    EXPECT_TRUE(grid.GetItemState(2, 2) & GridCellState::DropHighlighted);
    // A read-only cell refuses the drop, but the highlight stays on the last accepted cell. The
    // next accepted cell takes it over, and over the fixed row it is removed.
    EXPECT_EQ(grid.OnDragOver(&data, Qt::NoModifier, CentreOf(3, 3)), DWORD(DROPEFFECT_NONE));
    EXPECT_TRUE(grid.GetItemState(2, 2) & GridCellState::DropHighlighted);
    EXPECT_EQ(grid.OnDragOver(&data, Qt::ControlModifier, CentreOf(2, 3)), DWORD(DROPEFFECT_COPY));
    EXPECT_FALSE(grid.GetItemState(2, 2) & GridCellState::DropHighlighted);
    EXPECT_EQ(grid.OnDragOver(&data, Qt::NoModifier, CentreOf(0, 3)), DWORD(DROPEFFECT_NONE));
    EXPECT_FALSE(grid.GetItemState(2, 3) & GridCellState::DropHighlighted);

    // Moving over the target first highlights it, so the check after the drop shows that the drop
    // itself takes the highlight away.
    grid.OnDragOver(&data, Qt::NoModifier, CentreOf(4, 1));
    EXPECT_TRUE(grid.OnDrop(&data, DROPEFFECT_MOVE, CentreOf(4, 1)));
    EXPECT_EQ(grid.GetItemText(4, 1), QStringLiteral("dropped"));
    EXPECT_FALSE(grid.GetItemState(4, 1) & GridCellState::DropHighlighted);
}

TEST_F(GridInputTest, TitleTipShowsOnlyForClippedText)
{
    grid.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
    grid.SetItemText(2, 2, QStringLiteral("ok"));
    grid.SetItemText(3, 2, QStringLiteral("a text much wider than its sixty-pixel cell"));
    // The text "ok" fits its 60 pixels, so no tip appears. The long text in the row below is cut
    // off by its cell and gets one.
    grid.OnMouseMove(0, CentreOf(2, 2));
    EXPECT_FALSE(grid.GetTitleTip()->IsVisible());
    grid.OnMouseMove(0, CentreOf(3, 2));
    ASSERT_TRUE(grid.GetTitleTip()->IsVisible());
    QRect rect;
    grid.GetCellRect(3, 2, rect);
    const QRect tip = grid.GetTitleTip()->GetWindowRect();
    EXPECT_EQ(tip.height(), rect.height());
    EXPECT_GT(tip.width(), rect.width());
    // The tip lies over its cell with the same left edge and height and only extends further. The
    // tip's rectangle is in screen coordinates, so the cell's corner has to be mapped before they
    // can be compared.
    EXPECT_EQ(tip.left(), grid.viewport()->mapToGlobal(rect.topLeft()).x());
    grid.OnMouseMove(0, CentreOf(3, 2) + QPoint(3, 0)); // inside the cell: stays
    EXPECT_TRUE(grid.GetTitleTip()->IsVisible());
    grid.OnMouseMove(0, CentreOf(4, 2)); // left the cell
    EXPECT_FALSE(grid.GetTitleTip()->IsVisible());
}

// A cell may hold a name of millions of characters: it is drawn, measured
// and shown in the tip cut to its display length, and kept whole.
TEST_F(GridInputTest, ALongTextIsShownCutAndKeptWhole)
{
    grid.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
    const QString text(2'000'000, u'x');
    // The expected text is the first kDisplayLineLength characters and the cut mark. The tip puts
    // a blank on either side of it.
    const QString shown = QString(platform::kDisplayLineLength, u'x') + QChar(platform::kDisplayCutMark);
    grid.SetItemText(3, 2, text);
    // Grabbing the widget makes it paint, so the long text goes through the drawing code and not
    // just through the tip.
    grid.grab();
    grid.OnMouseMove(0, CentreOf(3, 2));
    ASSERT_TRUE(grid.GetTitleTip()->IsVisible());
    EXPECT_EQ(grid.GetTitleTip()->GetText(), QLatin1Char(' ') + shown + QLatin1Char(' '));

    // Sizing measures the shortened text. A width taken from all two million characters would be
    // far beyond twice the width of the shown text.
    grid.AutoSizeColumn(2);
    EXPECT_LT(grid.GetColumnWidth(2), 2 * QFontMetrics(grid.GetCell(3, 2)->GetFontObject()).horizontalAdvance(shown));
    grid.grab();
    EXPECT_EQ(grid.GetItemText(3, 2), text);
}

// A one-line cell shows the line breaks and direction controls of its text
// as marks, on the grid and in its tip (a name after two line breaks, a
// right-to-left override that would turn the rest round), and prints the
// text as it is.
TEST_F(GridInputTest, AOneLineCellShowsBreaksAndDirectionControlsAsMarksAndPrintsTheText)
{
    grid.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
    const QString text = QStringLiteral("\n\n孙八\u202E九十 一个比单元格宽的名字");
    const QString shown = platform::OneLineText(text);
    // If OneLineText left the text alone, the comparisons below would hold without any marks, so
    // the test stops here in that case.
    ASSERT_NE(shown, text);
    grid.SetItemText(3, 2, text);
    CGridCellBase* cell = grid.GetCell(3, 2);
    // The marks belong to one-line cells, so the cell's format has to be confirmed before the
    // result means anything.
    ASSERT_TRUE(cell->GetFormat() & DT_SINGLELINE);

    grid.OnMouseMove(0, CentreOf(3, 2));
    ASSERT_TRUE(grid.GetTitleTip()->IsVisible());
    EXPECT_EQ(grid.GetTitleTip()->GetText(), QLatin1Char(' ') + shown + QLatin1Char(' '));

    // Draws the cell into a recorder, on the screen path or the print path, and joins the recorded
    // pieces, because one text may be drawn in several. The rectangle is 8000 wide so that the
    // cell's width cuts nothing off.
    const auto drawn = [&](bool printed) {
        testsupport::PrintRecorder recorder;
        recorder.Draw([&](QPainter& painter, CPrintInfo&) {
            const QRect wide(100, 100, 8000, 400);
            if (printed)
                cell->PrintCell(&painter, 3, 2, wide);
            else
                cell->Draw(&painter, 3, 2, wide);
        });
        QString all;
        for (const testsupport::DrawnText& piece : recorder.Texts())
            all += piece.text;
        return all;
    };
    EXPECT_EQ(drawn(false), shown);
    // The printed text may arrive without its line breaks, so it is not compared as a whole: it
    // must hold no mark and must still hold the name.
    const QString printed = drawn(true);
    EXPECT_FALSE(printed.contains(QChar(platform::kLineBreakMark))) << printed.toStdString();
    EXPECT_FALSE(printed.contains(QStringLiteral("[U+"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("孙八"))) << printed.toStdString();
    EXPECT_EQ(grid.GetItemText(3, 2), text);
}

} // namespace

namespace {

// The grid as a control of a dialog: Tab, Enter and Escape as a dialog expects.
TEST(GridInDialogTest, DialogKeepsTabUnlessTheGridTakesItAndOwnsEnterAndEscape)
{
    QDialog dialog;
    // The controls are made with new and have the dialog as parent, so the dialog deletes them
    // when it goes out of scope.
    auto* grid = new CGridCtrl(4, 4, 1, 1, &dialog);
    auto* next = new QLineEdit(&dialog);
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    grid->setGeometry(0, 0, 300, 200);
    next->setGeometry(0, 210, 100, 20);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    grid->setFocus();
    grid->SetFocusCell(1, 1);

    // By default the grid keeps Tab for itself and moves its focus cell; the keyboard focus stays
    // on the grid.
    QTest::keyClick(grid, Qt::Key_Tab);
    EXPECT_EQ(grid->GetFocusCell(), CCellPos(1, 2));
    EXPECT_TRUE(grid->hasFocus());

    // With this off, Tab is left to the dialog and goes to the next control.
    grid->SetHandleTabKey(false);
    QTest::keyClick(grid, Qt::Key_Tab);
    EXPECT_TRUE(next->hasFocus());

    grid->setFocus();
    // Return in a grid that is not editing reaches the default button, whose click accepts the
    // dialog. A new QDialog has the result 0, Rejected, so Accepted can only come from this key.
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    EXPECT_FALSE(grid->IsItemEditing(1, 2));
}

} // namespace
