// The grid and its user: keys, mouse, wheel, in-place editing, the
// clipboard and drag and drop, with the notifications to the owner.

#include <GridCtrl/GridCtrl.h>
#include <GridCtrl/InPlaceEdit.h>

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDialog>
#include <QDrag>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace {

// StartAutoScroll stores this id in m_nTimer and OnTimer ignores ticks with another id, so the two
// must keep using the same value.
constexpr int kAutoScrollTimerId = 513;

} // namespace

// Reads buttons(), the buttons held after the event, not the one that caused it. On a left release
// MK_LBUTTON is therefore already gone from the flags.
UINT CGridCtrl::MouseFlags(const QMouseEvent* event)
{
    UINT flags = 0;
    if (event->buttons() & Qt::LeftButton)
        flags |= MK_LBUTTON;
    if (event->buttons() & Qt::RightButton)
        flags |= MK_RBUTTON;
    if (event->modifiers() & Qt::ShiftModifier)
        flags |= MK_SHIFT;
    if (event->modifiers() & Qt::ControlModifier)
        flags |= MK_CONTROL;
    return flags;
}

// ---- Qt events -------------------------------------------------------------

bool CGridCtrl::viewportEvent(QEvent* event)
{
    // Outside Idle the tip is left alone, because the pointer may leave the viewport in the middle
    // of a resize or a selection.
    if (event->type() == QEvent::Leave && m_nMouseMode == GridMouseMode::Idle)
        m_titleTip.Hide();
    return QAbstractScrollArea::viewportEvent(event);
}

// Qt asks this before it delivers Tab as a key press. A false answer lets the key reach
// keyPressEvent, where OnKeyDown moves between cells with it.
bool CGridCtrl::focusNextPrevChild(bool next)
{
    // The grid keeps Tab for itself while it handles the Tab key.
    if (m_bWantTab)
        return false;
    return QAbstractScrollArea::focusNextPrevChild(next);
}

// Splits one Qt key event into two steps: OnKeyDown for the key, then OnChar for the character it
// types. OnKeyDown may move the focus cell first, so OnChar acts on the cell where the focus ended
// up.
void CGridCtrl::keyPressEvent(QKeyEvent* event)
{
    m_titleTip.Hide();
    Qt::KeyboardModifiers modifiers = event->modifiers();
    // Qt reports Shift+Tab as its own key. Setting the Shift flag here makes the Tab branch in
    // OnKeyDown go to the left.
    if (event->key() == Qt::Key_Backtab)
        modifiers |= Qt::ShiftModifier;
    const UINT vk = VirtualKeyOf(event->key());
    if (vk != 0)
        OnKeyDown(vk, modifiers);
    // The character of the key, as typed: navigation and editing keys other
    // than Backspace, Tab, Enter and Escape type nothing.
    // In a dialog, Enter and Escape belong to the dialog (default button, close).
    if (vk == VK_ESCAPE || (vk == VK_RETURN && qobject_cast<QDialog*>(window()))) {
        // Ignoring the event passes it on to the parent widget. Escape goes up from any window,
        // Enter only when the top-level window is a QDialog. OnKeyDown has already seen the key by
        // then.
        event->ignore();
        return;
    }
    const QString text = event->text();
    if (text.isEmpty() || vk == VK_DELETE || vk == VK_INSERT)
        return;
    // Taking the first UCS-4 value keeps a character outside the BMP whole, where the first QChar
    // would be half of a surrogate pair.
    const char32_t character = text.toUcs4().value(0);
    // Drops the control characters that Ctrl combinations type, such as 0x03 for Ctrl+C, which
    // OnKeyDown has already handled as a command.
    if (character == 0x7F || (character < 0x20 && character != VK_BACK && character != VK_TAB
                              && character != VK_RETURN && character != VK_ESCAPE))
        return;
    OnChar(UINT(character), modifiers);
}

void CGridCtrl::mousePressEvent(QMouseEvent* event)
{
    // A right press only sets m_bRightDown, which keeps OnMouseMove from showing title tips until
    // OnRButtonUp clears it. The click itself is handled on release.
    if (event->button() == Qt::LeftButton)
        OnLButtonDown(MouseFlags(event), event->position().toPoint());
    else if (event->button() == Qt::RightButton)
        m_bRightDown = true;
}

void CGridCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        OnLButtonUp(MouseFlags(event), event->position().toPoint());
    else if (event->button() == Qt::RightButton)
        OnRButtonUp(MouseFlags(event), event->position().toPoint());
}

// Qt sends this event in place of the second press. Other buttons are passed on as a plain press,
// or a fast second right click would not set m_bRightDown.
void CGridCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        OnLButtonDblClk(MouseFlags(event), event->position().toPoint());
    else
        mousePressEvent(event);
}

void CGridCtrl::mouseMoveEvent(QMouseEvent* event)
{
    OnMouseMove(MouseFlags(event), event->position().toPoint());
}

void CGridCtrl::wheelEvent(QWheelEvent* event)
{
    // Only the vertical delta is used. Accepting the event keeps it from also scrolling a parent
    // widget.
    OnMouseWheel(event->angleDelta().y());
    event->accept();
}

// ---- Keyboard ----------------------------------------------------------------

void CGridCtrl::OnKeyDown(UINT nChar, Qt::KeyboardModifiers modifiers)
{
    // Works in two stages: the branches below choose a target cell in next, and the block at the
    // end moves selection, focus and scroll position to it. A key that leaves next equal to the
    // focus cell skips that last block.
    if (!IsValid(m_cellFocus))
        return;
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    CCellPos next = m_cellFocus;
    bool changeLine = false;
    bool horizontalScrolled = false;
    bool verticalScrolled = false;

    // The commands do not return, so the key still goes through the branches below. That is how
    // Ctrl+Home and Ctrl+End get there with ctrl set.
    if (ctrl) {
        switch (nChar) {
        case 'A': OnEditSelectAll(); break;
        case 'X': OnEditCut(); break;
        case VK_INSERT:
        case 'C': OnEditCopy(); break;
        case 'V': OnEditPaste(); break;
        default: break;
        }
    } else if (shift && nChar == VK_INSERT) {
        OnEditPaste();
    }

    const bool tab = nChar == VK_TAB;
    // Clears the focus cell only, not the whole selection, and goes through ReplaceCellText so
    // that the owner can refuse.
    if (nChar == VK_DELETE) {
        if (IsCellEditable(m_cellFocus))
            ReplaceCellText(m_cellFocus.row, m_cellFocus.col, QString());
    } else if (nChar == VK_DOWN) {
        // Hidden rows have height 0 and are stepped over: with the focus in row 4 and rows 5 and 6
        // hidden, Down goes to row 7. With no visible row below, next stays as it is and nothing
        // moves.
        int row = next.row + 1;
        while (row < m_nRows && GetRowHeight(row) <= 0)
            ++row;
        if (row < m_nRows)
            next.row = row;
    } else if (nChar == VK_UP) {
        // The search stops at m_nFixedRows, so Up cannot carry the focus into the fixed rows.
        int row = next.row - 1;
        while (row >= m_nFixedRows && GetRowHeight(row) <= 0)
            --row;
        if (row >= m_nFixedRows)
            next.row = row;
    } else if (nChar == VK_RIGHT || (tab && !shift)) {
        int col = next.col + 1;
        // Tab past the last column wraps to the first non-fixed column of the next row. With 4
        // columns, 1 of them fixed, it goes from (2,3) to (3,1). In the last row the key does
        // nothing.
        if (tab && col >= m_nCols) {
            if (next.row < m_nRows - 1) {
                next.row++;
                col = m_nFixedCols;
                changeLine = true;
            } else {
                return;
            }
        }
        while (col < m_nCols && GetColumnWidth(col) <= 0)
            ++col;
        // Without a visible column to the right, next keeps its column, unless Tab has just
        // changed rows: the old column would then be wrong, so it takes the first non-fixed one.
        if (col < m_nCols)
            next.col = col;
        else if (changeLine)
            next.col = m_nFixedCols;
    } else if (nChar == VK_LEFT || (tab && shift)) {
        int col = next.col - 1;
        // The mirror of the Tab wrap: with 4 columns, 1 of them fixed, Shift+Tab goes from (3,1)
        // to (2,3), and in the first non-fixed row it does nothing.
        if (tab && col < m_nFixedCols) {
            if (next.row > m_nFixedRows) {
                next.row--;
                col = m_nCols - 1;
                changeLine = true;
            } else {
                return;
            }
        }
        while (col >= m_nFixedCols && GetColumnWidth(col) <= 0)
            --col;
        if (col >= m_nFixedCols)
            next.col = col;
    } else if (nChar == VK_NEXT) {
        // The focus moves by as many rows as the scroll really moved the top row, so it keeps its
        // place on the page. If the top row goes from 10 to 25, a focus in row 12 goes to 27. When
        // the view could not scroll, the focus jumps to the last row.
        const CCellPos before = GetTopLeftScrollCell();
        OnVScroll(SB_PAGEDOWN);
        verticalScrolled = true;
        const CCellPos after = GetTopLeftScrollCell();
        const int moved = after.row - before.row;
        next.row = moved > 0 ? std::min(m_nRows - 1, next.row + moved) : m_nRows - 1;
    } else if (nChar == VK_PRIOR) {
        // Same measure as for Page Down, upwards: the top row is read before and after the scroll,
        // and no movement sends the focus to the first non-fixed row.
        const CCellPos before = GetTopLeftScrollCell();
        OnVScroll(SB_PAGEUP);
        verticalScrolled = true;
        const CCellPos after = GetTopLeftScrollCell();
        const int moved = before.row - after.row;
        next.row = moved > 0 ? std::max(m_nFixedRows, next.row - moved) : m_nFixedRows;
    } else if (nChar == VK_HOME) {
        OnHScroll(SB_LEFT);
        horizontalScrolled = true;
        next.col = m_nFixedCols;
        if (ctrl) {
            OnVScroll(SB_TOP);
            verticalScrolled = true;
            next.row = m_nFixedRows;
        }
        // Steps off hidden columns and rows towards the inside of the grid. The limits keep next a
        // valid cell even if everything on the way is hidden.
        while (next.col < m_nCols - 1 && GetColumnWidth(next.col) <= 0)
            ++next.col;
        while (next.row < m_nRows - 1 && GetRowHeight(next.row) <= 0)
            ++next.row;
    } else if (nChar == VK_END) {
        OnHScroll(SB_RIGHT);
        horizontalScrolled = true;
        next.col = m_nCols - 1;
        if (ctrl) {
            OnVScroll(SB_BOTTOM);
            verticalScrolled = true;
            next.row = m_nRows - 1;
        }
        while (next.col > m_nFixedCols && GetColumnWidth(next.col) <= 0)
            --next.col;
        while (next.row > m_nFixedRows && GetRowHeight(next.row) <= 0)
            --next.row;
    } else if (nChar == VK_F2) {
        // VK_LBUTTON is the start key that the mouse handlers pass too, so the edit begins without
        // a typed character. The point (-1, -1) stands for no mouse position.
        OnEditCell(m_cellFocus.row, m_cellFocus.col, QPoint(-1, -1), VK_LBUTTON);
    }

    if (next != m_cellFocus) {
        // OnTimer also calls this method while a mouse selection runs. The mode is then not Idle,
        // so only focus and scroll position change here and OnTimer extends the selection itself.
        if (m_nMouseMode == GridMouseMode::Idle) {
            m_prevSelCells.clear();
            // The selecting mode is set just for the ExtendSelection call, as it would be during a
            // mouse drag, and goes back to Idle right after.
            m_nMouseMode = m_bListMode ? GridMouseMode::SelectingRows : GridMouseMode::SelectingCells;
            // Without Shift the anchor follows the focus and the selection starts anew; with Shift
            // it stays and the range grows from it. In Shift+Tab, Shift only gives the direction,
            // so it counts as unshifted.
            if (!shift || tab)
                m_cellSelStart = next;
            ExtendSelection(next);
            m_nMouseMode = GridMouseMode::Idle;
        }
        SetFocusCell(next);
        // Scrolls one line in the direction of the key first. EnsureVisible then does the rest,
        // since one line is not enough when hidden or large cells were passed.
        if (!IsCellVisible(next)) {
            switch (nChar) {
            case VK_RIGHT: OnHScroll(SB_LINERIGHT); horizontalScrolled = true; break;
            case VK_LEFT: OnHScroll(SB_LINELEFT); horizontalScrolled = true; break;
            case VK_DOWN: OnVScroll(SB_LINEDOWN); verticalScrolled = true; break;
            case VK_UP: OnVScroll(SB_LINEUP); verticalScrolled = true; break;
            case VK_TAB:
                // A Tab that changed rows lands at the other end of the row, so the horizontal
                // position jumps to the maximum for Shift+Tab and to 0 for Tab.
                if (changeLine) {
                    if (shift) {
                        OnVScroll(SB_LINEUP);
                        SetScrollPosition(SB_HORZ, m_nHScrollMax);
                    } else {
                        OnVScroll(SB_LINEDOWN);
                        SetScrollPosition(SB_HORZ, 0);
                    }
                    verticalScrolled = true;
                    horizontalScrolled = true;
                } else {
                    OnHScroll(shift ? SB_LINELEFT : SB_LINERIGHT);
                    horizontalScrolled = true;
                }
                break;
            default: break;
            }
            EnsureVisible(next);
            Refresh();
        }
        EnsureVisible(next);
        // Ends the scrolling once for each direction that was scrolled, after EnsureVisible has
        // settled the final position.
        if (horizontalScrolled)
            OnHScroll(SB_ENDSCROLL);
        if (verticalScrolled)
            OnVScroll(SB_ENDSCROLL);
    }
}

void CGridCtrl::OnChar(UINT nChar, Qt::KeyboardModifiers modifiers)
{
    // Ctrl combinations are commands and were handled in OnKeyDown; they must not open an editor.
    if (modifiers & Qt::ControlModifier)
        return;
    // A Tab that the grid wants has already moved the focus in OnKeyDown. Without this test it
    // would also open an editor in the cell it reached.
    if (m_nMouseMode != GridMouseMode::Idle || nChar == VK_ESCAPE || (nChar == VK_TAB && m_bWantTab))
        return;
    if (!IsValid(m_cellFocus))
        return;
    // The typed character goes along as the start key of the edit, so typing on a cell begins
    // editing with that character.
    OnEditCell(m_cellFocus.row, m_cellFocus.col, QPoint(-1, -1), nChar);
}

// ---- Mouse -------------------------------------------------------------------

QPoint CGridCtrl::GetPointInCell(int nRow, int nCol, QPoint point)
{
    QPoint origin;
    // A cell without an origin gives (0, 0), which callers cannot tell from a point on the top
    // left corner of the cell.
    if (!GetCellOrigin(nRow, nCol, origin))
        return QPoint(0, 0);
    return point - origin;
}

bool CGridCtrl::IsOverColumnDivider(QPoint point)
{
    // Columns can only be resized from the fixed rows at the top, so points below them do not
    // count.
    if (point.y() >= GetFixedRowHeight())
        return false;
    const CCellPos cell = GetCellFromPt(point);
    QPoint origin;
    if (!GetCellOrigin(cell, origin))
        return false;
    const int right = origin.x() + GetColumnWidth(cell.col);
    // Both sides of a divider count. With a zone of 3 and a column from 100 to 150, x up to 103 is
    // the left divider and x from 147 on the right one. Column 0 has no left neighbour, so its
    // left edge is left out.
    return (point.x() - origin.x() <= m_nResizeZone && cell.col != 0) || right - point.x() <= m_nResizeZone;
}

bool CGridCtrl::IsOverRowDivider(QPoint point)
{
    // The same test as for columns, turned: only the fixed columns at the left offer row dividers,
    // and row 0 has none above it.
    if (point.x() >= GetFixedColumnWidth())
        return false;
    const CCellPos cell = GetCellFromPt(point);
    QPoint origin;
    if (!GetCellOrigin(cell, origin))
        return false;
    const int bottom = origin.y() + GetRowHeight(cell.row);
    return (point.y() - origin.y() <= m_nResizeZone && cell.row != 0) || bottom - point.y() <= m_nResizeZone;
}

void CGridCtrl::InvertTrackingLine(int pos, bool vertical)
{
    // Nothing is drawn here. The position is stored and a repaint requested; OnLButtonUp passes -1
    // when the resize is over.
    m_nTrackingPos = pos;
    m_bTrackingVertical = vertical;
    viewport()->update();
}

void CGridCtrl::StartAutoScroll()
{
    m_nTimer = kAutoScrollTimerId;
    m_autoScrollTimer.start(m_nTimerMs);
}

void CGridCtrl::StopAutoScroll()
{
    // Stops the timer and resets m_nTimer to 0, the counterpart of the id set in StartAutoScroll.
    m_autoScrollTimer.stop();
    m_nTimer = 0;
}

void CGridCtrl::OnMouseMove(UINT nFlags, QPoint point)
{
    const QRect client = GetClientRect();
    // Moves outside the client area are dropped here. While a selection is dragged past the edge,
    // OnTimer extends it instead.
    if (m_nMouseMode != GridMouseMode::Dragging && !client.contains(point))
        return;
    m_titleTip.OnGridMouseMove(point);

    const bool leftDown = nFlags & MK_LBUTTON;
    // Hovering. The divider modes set here are more than a cursor shape: OnLButtonDown starts a
    // resize when it finds one of them.
    if (!leftDown || m_nMouseMode == GridMouseMode::Idle) {
        if (m_bColResize && IsOverColumnDivider(point)) {
            if (m_nMouseMode != GridMouseMode::OverColumnDivider) {
                viewport()->setCursor(Qt::SizeHorCursor);
                m_nMouseMode = GridMouseMode::OverColumnDivider;
            }
        } else if (m_bRowResize && IsOverRowDivider(point)) {
            if (m_nMouseMode != GridMouseMode::OverRowDivider) {
                viewport()->setCursor(Qt::SizeVerCursor);
                m_nMouseMode = GridMouseMode::OverRowDivider;
            }
        } else if (m_nMouseMode != GridMouseMode::Idle) {
            // Not over a divider, so other modes end here too. A selection whose release did not
            // arrive falls back to Idle at the next move without the left button.
            viewport()->setCursor(Qt::ArrowCursor);
            m_nMouseMode = GridMouseMode::Idle;
        }
        if (m_nMouseMode == GridMouseMode::Idle) {
            const CCellPos cellPos = GetCellFromPt(point);
            // In virtual mode without title tips the cell is not fetched at all, which spares a
            // lookup at each mouse move.
            if (!(m_bVirtual && !m_bTitleTipsOn)) {
                if (CGridCellBase* cell = GetCell(cellPos.row, cellPos.col)) {
                    cell->OnMouseOver();
                    if (!m_bVirtual)
                        cell->OnSetCursor();
                }
            }
            if (m_bTitleTipsOn) {
                CGridCellBase* cell = GetCell(cellPos.row, cellPos.col);
                QRect cellRect;
                if (cell && !m_bRightDown && !cell->IsEditing() && GetCellRect(cellPos, cellRect)) {
                    const QString tip = cell->GetTipText();
                    // Starts as the whole cell, and GetTipTextRect may then change it. cellRect
                    // stays untouched because Show needs both.
                    QRect textRect = cellRect;
                    if (!tip.isEmpty() && cell->GetTipTextRect(textRect)) {
                        const QFont font = cell->GetFontObject();
                        m_titleTip.Show(textRect, tip, 0, &cellRect, &font, m_crTipText, m_crTipBack);
                    }
                }
            }
        }
        m_ptLastMouse = point;
        return;
    }

    // From here on the left button is down. A drag that did not begin on a valid cell has nothing
    // to select or resize.
    if (!IsValid(m_cellLeftDown)) {
        m_ptLastMouse = point;
        return;
    }

    switch (m_nMouseMode) {
    case GridMouseMode::SelectingColumns:
    case GridMouseMode::SelectingRows:
    case GridMouseMode::SelectingCells: {
        const CCellPos cell = GetCellFromPt(point);
        if (!IsValid(cell))
            return;
        // The focus cell doubles as the last cell reached, so moves within one cell do no work.
        if (cell != m_cellFocus) {
            ExtendSelection(cell);
            // While single cells are being selected, the focus stays out of the fixed cells even
            // though the selection is extended with them. Whole-row and whole-column selection
            // lets the focus follow there.
            if (cell.row >= m_nFixedRows && cell.col >= m_nFixedCols)
                SetFocusCell(cell);
            else if (m_nMouseMode == GridMouseMode::SelectingColumns || m_nMouseMode == GridMouseMode::SelectingRows)
                SetFocusCell(cell);
        }
        break;
    }
    case GridMouseMode::ResizingColumn: InvertTrackingLine(point.x(), true); break;
    case GridMouseMode::ResizingRow: InvertTrackingLine(point.y(), false); break;
    // A press on the focus cell waits as EditPending. Once the pointer moves it counts as a drag,
    // so the release no longer opens the editor.
    case GridMouseMode::EditPending:
    case GridMouseMode::DragPending:
        m_nMouseMode = GridMouseMode::DragPending;
        OnBeginDrag();
        break;
    default: break;
    }
    m_ptLastMouse = point;
}

// Settles which column or row the drag resizes and writes it into m_cellLeftDown, where
// OnLButtonUp reads it. The pressed cell is often not the right one: a press near the left edge of
// column 3 resizes column 2.
void CGridCtrl::StartResize(QPoint point, bool columns)
{
    m_nMouseMode = columns ? GridMouseMode::ResizingColumn : GridMouseMode::ResizingRow;
    QRect extent;
    GetVisibleCellRange(&extent);
    if (columns) {
        int& col = m_cellLeftDown.col;
        // A last column narrower than the resize zone is hard to hit, so a press near the right
        // end of the visible cells selects it. QRect::right() is the last pixel inside, hence the
        // + 1.
        if (m_nCols > 0 && GetColumnWidth(m_nCols - 1) < m_nResizeZone
            && point.x() > extent.right() + 1 - m_nResizeZone)
            col = m_nCols - 1;
        QPoint start;
        if (!GetCellOrigin(0, col, start))
            return;
        // Steps over zero-width columns so that the drag does not reveal them. With column 2
        // hidden and a press at the left edge of column 3, the loop makes col 2 and the left-edge
        // step below makes it 1, the visible neighbour. With m_bUnhideColumns set, only the second
        // step runs and hidden column 2 is widened.
        if (!m_bUnhideColumns) {
            const bool rightEdge = point.x() - start.x() > m_nResizeZone;
            if (!(rightEdge && col == m_nCols - 1)) {
                int examined = rightEdge ? col : col - 1;
                while (examined >= 0 && GetColumnWidth(examined) == 0) {
                    --col;
                    --examined;
                }
                if (examined < 0)
                    return;
            }
        }
        InvertTrackingLine(point.x(), true);
        if (point.x() - start.x() <= m_nResizeZone) {
            // The divider at a left edge belongs to the column before it. A very narrow last
            // column is the exception: its whole width lies within the zone, and stepping back
            // would make it impossible to widen.
            if (!(col == m_nCols - 1 && GetColumnWidth(col) < m_nResizeZone) && col > 0) {
                --col;
                if (!GetCellOrigin(0, col, start))
                    return;
            }
        }
    } else {
        // The same choice for rows, with top and bottom edges in place of left and right. The
        // reference writes the result into m_cellLeftDown.row.
        int& row = m_cellLeftDown.row;
        if (m_nRows > 0 && GetRowHeight(m_nRows - 1) < m_nResizeZone
            && point.y() > extent.bottom() + 1 - m_nResizeZone)
            row = m_nRows - 1;
        QPoint start;
        if (!GetCellOrigin(row, 0, start))
            return;
        if (!m_bUnhideRows) {
            const bool bottomEdge = point.y() - start.y() > m_nResizeZone;
            if (!(bottomEdge && row == m_nRows - 1)) {
                int examined = bottomEdge ? row : row - 1;
                while (examined >= 0 && GetRowHeight(examined) == 0) {
                    --row;
                    --examined;
                }
                if (examined < 0)
                    return;
            }
        }
        InvertTrackingLine(point.y(), false);
        if (point.y() - start.y() <= m_nResizeZone) {
            if (!(row == m_nRows - 1 && GetRowHeight(row) < m_nResizeZone) && row > 0) {
                --row;
                if (!GetCellOrigin(row, 0, start))
                    return;
            }
        }
    }
}

void CGridCtrl::OnLButtonDown(UINT nFlags, QPoint point)
{
    setFocus(Qt::MouseFocusReason);
    m_titleTip.Hide();
    m_bLeftDown = true;
    m_ptLeftDown = point;
    // OnMouseMove, OnLButtonUp and OnLButtonDblClk all go by this cell, and an invalid one tells
    // them that the press hit no cell.
    m_cellLeftDown = GetCellFromPt(point);
    if (!IsValid(m_cellLeftDown))
        return;

    // Shift keeps the old anchor, so the selection extends from it. If there is none yet, the
    // focus cell serves as anchor.
    if (!(nFlags & MK_SHIFT))
        m_cellSelStart = m_cellLeftDown;
    else if (!IsValid(m_cellSelStart))
        m_cellSelStart = m_cellFocus;

    // Must come before the focus moves, because EndEditing finds the open editor through
    // m_cellFocus.
    EndEditing();
    if (CGridCellBase* cell = GetCell(m_cellLeftDown.row, m_cellLeftDown.col))
        cell->OnClickDown(GetPointInCell(m_cellLeftDown.row, m_cellLeftDown.col, point));

    // A press on the focus cell only prepares an edit, which OnLButtonUp opens if the pointer has
    // not moved. Selection and focus stay as they are.
    if (m_cellLeftDown == m_cellFocus) {
        if (IsCellEditable(m_cellLeftDown))
            m_nMouseMode = GridMouseMode::EditPending;
        return;
    }
    if (IsCellSelected(m_cellLeftDown)) {
        if (nFlags & MK_CONTROL) {
            SetFocusCell(m_cellLeftDown);
            if (m_bListMode)
                SelectRows(m_cellLeftDown, true, false);
            else
                SelectCells(m_cellLeftDown, true, false);
            return;
        }
        // A press on a selected cell may be the start of a drag, so the selection must survive
        // until the release shows whether it was just a click.
        if (m_bDragDrop)
            m_nMouseMode = GridMouseMode::DragPending;
    } else if (m_nMouseMode != GridMouseMode::OverColumnDivider && m_nMouseMode != GridMouseMode::OverRowDivider) {
        // Focus is removed first, so the next call is a change of focus even if it ends on the
        // same cell. A press on a fixed cell focuses the nearest other one: with 1 fixed row,
        // (0,3) gives (1,3). If the grid has only fixed cells, no cell has the focus.
        SetFocusCell(-1, -1);
        if (m_nRows > m_nFixedRows && m_nCols > m_nFixedCols)
            SetFocusCell(std::max(m_cellLeftDown.row, m_nFixedRows), std::max(m_cellLeftDown.col, m_nFixedCols));
    }

    // The divider modes normally come from hovering. This catches a press that no mouse move over
    // the divider came before.
    if (m_nMouseMode == GridMouseMode::Idle) {
        if (m_bColResize && IsOverColumnDivider(point))
            m_nMouseMode = GridMouseMode::OverColumnDivider;
        else if (m_bRowResize && IsOverRowDivider(point))
            m_nMouseMode = GridMouseMode::OverRowDivider;
    }

    if (m_nMouseMode == GridMouseMode::OverColumnDivider) {
        StartResize(point, true);
    } else if (m_nMouseMode == GridMouseMode::OverRowDivider) {
        StartResize(point, false);
    } else if (m_nMouseMode != GridMouseMode::DragPending) {
        SendMessageToParent(m_cellLeftDown.row, m_cellLeftDown.col, LVN_ITEMCHANGING);
        // With Ctrl the present selection is remembered before ExtendSelection runs, so that the
        // new cells can be added to it. Otherwise the selection starts empty.
        m_prevSelCells.clear();
        if (nFlags & MK_CONTROL)
            m_prevSelCells = m_selCells;
        // Rows are tested first, so a corner cell, fixed in both directions, goes to
        // OnFixedRowClick.
        if (m_cellLeftDown.row < m_nFixedRows) {
            OnFixedRowClick(m_cellLeftDown);
        } else if (m_cellLeftDown.col < m_nFixedCols) {
            OnFixedColumnClick(m_cellLeftDown);
        } else {
            m_nMouseMode = m_bListMode ? GridMouseMode::SelectingRows : GridMouseMode::SelectingCells;
            ExtendSelection(m_cellLeftDown);
            // Runs until OnLButtonUp stops it, and serves the pointer when it rests beyond the
            // edge and no mouse moves arrive.
            StartAutoScroll();
        }
    }
    m_ptLastMouse = point;
}

void CGridCtrl::OnLButtonUp(UINT, QPoint point)
{
    m_bLeftDown = false;
    StopAutoScroll();

    switch (m_nMouseMode) {
    // The press was on the focus cell and the pointer stayed still, so the second click on a cell
    // opens its editor at the clicked point.
    case GridMouseMode::EditPending:
        OnEditCell(m_cellFocus.row, m_cellFocus.col, GetPointInCell(m_cellFocus.row, m_cellFocus.col, point),
                   VK_LBUTTON);
        break;
    // Still pending at release means that no drag took place. It was a plain click on a selected
    // cell, and the selection kept since the press is cleared now.
    case GridMouseMode::DragPending: {
        if (CGridCellBase* cell = GetCell(m_cellFocus.row, m_cellFocus.col))
            cell->OnClick(GetPointInCell(m_cellFocus.row, m_cellFocus.col, point));
        SendMessageToParent(m_cellLeftDown.row, m_cellLeftDown.col, NM_CLICK);
        SendMessageToParent(m_cellLeftDown.row, m_cellLeftDown.col, LVN_ITEMCHANGING);
        ClearSelection();
        SendMessageToParent(m_cellFocus.row, m_cellFocus.col, LVN_ITEMCHANGED);
        break;
    }
    case GridMouseMode::ResizingColumn: {
        InvertTrackingLine(-1, true);
        // A release where the press was is only a click on the divider and must not change the
        // width.
        if (point != m_ptLeftDown && point != QPoint(0, 0)) {
            QPoint start;
            if (!GetCellOrigin(m_cellLeftDown, start))
                return;
            // The new width runs from the left edge of the column to the pointer. For a column
            // starting at 100 and a release at 90 it would be -10, which becomes 0 if columns may
            // be hidden and 1 if not.
            const int width = std::max(point.x() - start.x(), m_bHideColumns ? 0 : 1);
            SetColumnWidth(m_cellLeftDown.col, width);
            UpdateScrollBars();
            Refresh();
        }
        break;
    }
    case GridMouseMode::ResizingRow: {
        InvertTrackingLine(-1, false);
        // Rows follow the same rules: no change without movement, and a least height of 0 or 1
        // depending on m_bHideRows.
        if (point != m_ptLeftDown && point != QPoint(0, 0)) {
            QPoint start;
            if (!GetCellOrigin(m_cellLeftDown, start))
                return;
            const int height = std::max(point.y() - start.y(), m_bHideRows ? 0 : 1);
            SetRowHeight(m_cellLeftDown.row, height);
            UpdateScrollBars();
            Refresh();
        }
        break;
    }
    default: {
        SendMessageToParent(m_cellFocus.row, m_cellFocus.col, LVN_ITEMCHANGED);
        if (CGridCellBase* cell = GetCell(m_cellFocus.row, m_cellFocus.col))
            cell->OnClick(GetPointInCell(m_cellFocus.row, m_cellFocus.col, point));
        SendMessageToParent(m_cellLeftDown.row, m_cellLeftDown.col, NM_CLICK);
        break;
    }
    }
    m_nMouseMode = GridMouseMode::Idle;
    viewport()->setCursor(Qt::ArrowCursor);

    // The button-clicked command reaches the owner after this release.
    if (IsValid(m_cellLeftDown)) {
        // The id is copied now, since the call runs later from the event loop. With this as
        // context, Qt drops the call if the grid is destroyed first.
        const UINT id = m_nID;
        QMetaObject::invokeMethod(this, [this, id] { emit ButtonClicked(id); }, Qt::QueuedConnection);
    }
}

void CGridCtrl::OnLButtonDblClk(UINT, QPoint point)
{
    const CCellPos cell = GetCellFromPt(point);
    if (!IsValid(cell))
        return;
    switch (m_nMouseMode) {
    // Fits the column to the left of the divider. A point in the left zone of a column means the
    // one before it, and hidden columns are passed over until a visible one is found.
    case GridMouseMode::OverColumnDivider: {
        QPoint start;
        if (!GetCellOrigin(0, cell.col, start))
            break;
        int col = cell.col;
        if (point.x() - start.x() <= m_nResizeZone)
            --col;
        while (col >= 0 && GetColumnWidth(col) <= 0)
            --col;
        if (col < 0)
            break;
        AutoSizeColumn(col, UINT(GetAutoSizeScope()), true);
        Refresh();
        break;
    }
    // The same for rows: the row above the divider is fitted, past hidden ones.
    case GridMouseMode::OverRowDivider: {
        QPoint start;
        if (!GetCellOrigin(cell.row, 0, start))
            break;
        int row = cell.row;
        if (point.y() - start.y() <= m_nResizeZone)
            --row;
        while (row >= 0 && GetRowHeight(row) <= 0)
            --row;
        if (row < 0)
            break;
        AutoSizeRow(row, true);
        Refresh();
        break;
    }
    case GridMouseMode::Idle: {
        const QPoint inCell = GetPointInCell(cell.row, cell.col, point);
        // Cells outside the fixed area open for editing. In list mode a fixed cell at the left of
        // a normal row does too, while the cells of the fixed rows do not.
        if (!IsCellFixed(cell.row, cell.col) && IsValid(m_cellLeftDown))
            OnEditCell(cell.row, cell.col, inCell, VK_LBUTTON);
        else if (m_bListMode && cell.row >= m_nFixedRows && cell.col < m_nFixedCols)
            OnEditCell(cell.row, cell.col, inCell, VK_LBUTTON);
        if (CGridCellBase* gridCell = GetCell(cell.row, cell.col))
            gridCell->OnDblClick(inCell);
        SendMessageToParent(cell.row, cell.col, NM_DBLCLK);
        break;
    }
    default: break;
    }
}

void CGridCtrl::OnRButtonUp(UINT, QPoint point)
{
    m_bRightDown = false;
    const CCellPos cell = GetCellFromPt(point);
    EndEditing();
    if (!IsValid(cell)) {
        // A right click outside the cells is still reported, with -1 for row and column.
        SendMessageToParent(-1, -1, NM_RCLICK);
        return;
    }
    // Focus goes to the nearest non-fixed cell, as on a left press, while the cell's OnRClick and
    // the notification use the cell really clicked.
    SetFocusCell(-1, -1);
    SetFocusCell(std::max(cell.row, m_nFixedRows), std::max(cell.col, m_nFixedCols));
    if (CGridCellBase* gridCell = GetCell(cell.row, cell.col))
        gridCell->OnRClick(GetPointInCell(cell.row, cell.col, point));
    SendMessageToParent(cell.row, cell.col, NM_RCLICK);
}

void CGridCtrl::OnMouseWheel(int zDelta)
{
    int steps;
    int code;
    // With -1, each wheel notch of 120 scrolls a page. Otherwise it scrolls m_nWheelLines lines:
    // with 3 lines, a delta of 120 gives 3 steps up. Multiplying before dividing keeps small
    // deltas, so 40 still gives 1 step.
    if (m_nWheelLines == -1) {
        steps = zDelta / 120;
        code = steps > 0 ? SB_PAGEUP : SB_PAGEDOWN;
    } else {
        steps = zDelta * m_nWheelLines / 120;
        code = steps > 0 ? SB_LINEUP : SB_LINEDOWN;
    }
    // The steps are queued and run one by one from the event loop, after the wheel event has been
    // dealt with.
    for (int i = 0; i < std::abs(steps); ++i)
        QMetaObject::invokeMethod(this, [this, code] { OnVScroll(code); }, Qt::QueuedConnection);
}

void CGridCtrl::OnTimer(int nIDEvent)
{
    if (nIDEvent != kAutoScrollTimerId)
        return;
    // The pointer is asked for directly, because a pointer resting outside the viewport sends no
    // mouse moves.
    const QPoint origin = viewport()->mapFromGlobal(QCursor::pos());
    const QRect client = GetClientRect();
    const int fixedRowHeight = GetFixedRowHeight();
    const int fixedColWidth = GetFixedColumnWidth();
    QPoint point = origin;
    // OnKeyDown moves the focus one row and scrolls. The point is then pulled back inside the
    // client area, so that GetCellFromPt finds a cell up to which the selection can be extended.
    if (point.y() > client.bottom()) {
        OnKeyDown(VK_DOWN);
        point.setX(std::clamp(point.x(), client.left(), client.right()));
        point.setY(client.bottom());
        ExtendSelection(GetCellFromPt(point));
    } else if (point.y() < fixedRowHeight) {
        OnKeyDown(VK_UP);
        point.setX(std::clamp(point.x(), client.left(), client.right()));
        // One pixel below the fixed rows, so that the selection ends in the first scrolled row and
        // not in a header.
        point.setY(fixedRowHeight + 1);
        ExtendSelection(GetCellFromPt(point));
    }
    // Starts again from the real position, since the vertical part may have changed point. A
    // pointer past a corner thus scrolls both ways in one tick.
    point = origin;
    if (point.x() > client.right()) {
        OnKeyDown(VK_RIGHT);
        point.setY(std::clamp(point.y(), client.top(), client.bottom()));
        point.setX(client.right());
        ExtendSelection(GetCellFromPt(point));
    } else if (point.x() < fixedColWidth) {
        OnKeyDown(VK_LEFT);
        point.setY(std::clamp(point.y(), client.top(), client.bottom()));
        point.setX(fixedColWidth + 1);
        ExtendSelection(GetCellFromPt(point));
    }
}

// ---- Editing -------------------------------------------------------------------

void CGridCtrl::OnFixedRowClick(CCellPos& cell)
{
    if (!IsValid(cell))
        return;
    if (m_bSortOnHeaderClick) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // A click on the column already sorted reverses the order; another column starts
        // ascending.
        if (cell.col == m_nSortCol)
            SortItems(cell.col, !m_bSortAscending);
        else
            SortItems(cell.col, true);
        QApplication::restoreOverrideCursor();
        Refresh();
    }
    if (m_bFixedRowSelects) {
        // The mode stays set after the click, so OnMouseMove goes on extending the selection by
        // columns until the release. The corner at the fixed columns selects everything.
        m_nMouseMode = cell.col < m_nFixedCols ? GridMouseMode::SelectingAll : GridMouseMode::SelectingColumns;
        ExtendSelection(cell);
    }
}

void CGridCtrl::OnFixedColumnClick(CCellPos& cell)
{
    if (!IsValid(cell))
        return;
    if (m_bFixedColumnSelects) {
        // Like a click on a fixed row, but the drag that follows extends by rows.
        m_nMouseMode = cell.row < m_nFixedRows ? GridMouseMode::SelectingAll : GridMouseMode::SelectingRows;
        ExtendSelection(cell);
    }
}

void CGridCtrl::OnEditCell(int nRow, int nCol, QPoint point, UINT nChar)
{
    m_titleTip.Hide();
    if (!IsValid(nRow, nCol) || !IsCellEditable(nRow, nCol))
        return;
    // Scrolling comes before the rectangle is read, because it moves the cell; the editor would
    // otherwise open in the old place.
    EnsureVisible(nRow, nCol);
    if (!IsCellVisible(nRow, nCol))
        return;
    QRect rect;
    if (!GetCellRect(nRow, nCol, rect))
        return;
    // A negative answer from the owner forbids the edit. It is asked last, when the cell is known
    // to be valid, editable and in view.
    if (SendMessageToParent(nRow, nCol, LVN_BEGINLABELEDITA) < 0)
        return;
    CGridCellBase* cell = GetCell(nRow, nCol);
    if (!cell)
        return;
    cell->Edit(nRow, nCol, rect, point, IDC_INPLACE_CONTROL, nChar);
}

void CGridCtrl::OnEndEditCell(int nRow, int nCol, const QString& str)
{
    const QString current = GetItemText(nRow, nCol);
    // Unchanged text skips the validation and the notification to the owner. The cell gets
    // OnEndEdit either way.
    if (str != current)
        StoreEditedText(nRow, nCol, current, str);
    if (CGridCellBase* cell = GetCell(nRow, nCol))
        cell->OnEndEdit();
}

bool CGridCtrl::ValidateEdit(int nRow, int nCol, const QString& str)
{
    CGridCellBase* cell = GetCell(nRow, nCol);
    // A position without a cell object has nothing to object with, so the text passes.
    return !cell || cell->ValidateEdit(str);
}

void CGridCtrl::EndEditing()
{
    if (!IsValid(m_cellFocus))
        return;
    if (CGridCellBase* cell = GetCell(m_cellFocus.row, m_cellFocus.col))
        cell->EndEdit();
}

void CGridCtrl::OnEditEnded(int nRow, int nCol, const QString& text, UINT nLastChar)
{
    OnEndEditCell(nRow, nCol, text);
    // The text is stored before the move, while nRow and nCol name the edited cell. The virtual
    // keys from VK_PRIOR to VK_DOWN are Page Up, Page Down, End, Home and the four arrows. The
    // cell that has the focus afterwards opens for editing at once. The modifiers are read live,
    // so Shift+Tab goes back.
    if (nLastChar == VK_TAB || (nLastChar >= VK_PRIOR && nLastChar <= VK_DOWN)) {
        OnKeyDown(nLastChar, QGuiApplication::keyboardModifiers());
        OnEditCell(m_cellFocus.row, m_cellFocus.col, QPoint(-1, -1), EditNavigationKey(nLastChar));
    }
}

// Changes a cell without an editor, for Delete, cut and paste. The owner gets the same question as
// before an edit, and afterwards the same chance to refuse the text.
void CGridCtrl::ReplaceCellText(int nRow, int nCol, const QString& text)
{
    if (SendMessageToParent(nRow, nCol, LVN_BEGINLABELEDITA) < 0)
        return;
    const QString current = GetItemText(nRow, nCol);
    if (current == text)
        return;
    StoreEditedText(nRow, nCol, current, text);
}

void CGridCtrl::StoreEditedText(int nRow, int nCol, const QString& current, const QString& text)
{
    // Both flags are read before the new text is set, so that a refusal can put them back.
    const bool cellWasModified = GetItemState(nRow, nCol) & GridCellState::Modified;
    const bool gridWasModified = m_bModified;
    // The owner sees the new text in the cell while it answers.
    SetItemText(nRow, nCol, text);
    // The cell judges first, and the owner is only asked if the cell accepts. A negative answer
    // from the owner counts as a refusal.
    if (ValidateEdit(nRow, nCol, text) && SendMessageToParent(nRow, nCol, LVN_ENDLABELEDITA) >= 0) {
        SetModified(true, nRow, nCol);
        RedrawCell(nRow, nCol);
        return;
    }
    // Refused: the old text, and the cell no more modified than it was.
    SetItemText(nRow, nCol, current);
    // Read again after the old text is back, so that only the Modified bit is corrected and the
    // other state bits keep their current values.
    const UINT state = GetItemState(nRow, nCol);
    SetItemState(nRow, nCol,
                 cellWasModified ? (state | GridCellState::Modified) : (state & ~GridCellState::Modified));
    m_bModified = gridWasModified;
}

void CGridCtrl::ClearRangeText(const CCellRange& range)
{
    if (!IsValid(range))
        return;
    // Clears each visible cell of the range, selected or not; hidden rows and columns keep their
    // text.
    for (int row = range.GetMinRow(); row <= range.GetMaxRow(); ++row)
        for (int col = range.GetMinCol(); col <= range.GetMaxCol(); ++col)
            if (GetRowHeight(row) > 0 && GetColumnWidth(col) > 0)
                ReplaceCellText(row, col, QString());
    Refresh();
}

// ---- Clipboard -------------------------------------------------------------------

QMimeData* CGridCtrl::CopySelectedText()
{
    // Builds tab-separated columns and newline-separated rows from the rectangle around the
    // selection. Returns null without a valid selection; otherwise the caller owns the new object
    // until it hands it to the clipboard or a drag.
    const CCellRange range = GetSelectedCellRange();
    if (!IsValid(range))
        return nullptr;
    // The owner hears which range is about to be read before the first cell is fetched, and gets a
    // range of -1 once reading is done.
    if (m_bVirtual)
        SendCacheHintToParent(range);
    QString text;
    for (int row = range.GetMinRow(); row <= range.GetMaxRow(); ++row) {
        if (GetRowHeight(row) <= 0)
            continue;
        for (int col = range.GetMinCol(); col <= range.GetMaxCol(); ++col) {
            if (GetColumnWidth(col) <= 0)
                continue;
            CGridCellBase* cell = GetCell(row, col);
            // An unselected cell adds no text but still gets its tab, so columns stay aligned.
            // With only (1,1) holding a and (2,2) holding b selected, the result is a, tab,
            // newline, tab, b. Hidden columns add neither text nor tab.
            if (cell && IsCellSelected(row, col))
                text += cell->GetText();
            if (col != range.GetMaxCol())
                text += QLatin1Char('\t');
        }
        if (row != range.GetMaxRow())
            text += QLatin1Char('\n');
    }
    if (m_bVirtual)
        SendCacheHintToParent(CCellRange(-1, -1, -1, -1));
    auto* data = new QMimeData;
    data->setText(text);
    return data;
}

void CGridCtrl::CutSelectedText()
{
    if (!m_bEditable)
        return;
    const CCellRange range = GetSelectedCellRange();
    if (!IsValid(range))
        return;
    // Only the cells whose text went to the clipboard are cleared.
    QList<CCellPos> copied;
    // The positions are collected before the first change, because the owner is called for each
    // cleared cell and a change of selection then must not alter the list.
    for (int row = range.GetMinRow(); row <= range.GetMaxRow(); ++row)
        for (int col = range.GetMinCol(); col <= range.GetMaxCol(); ++col)
            if (GetRowHeight(row) > 0 && GetColumnWidth(col) > 0 && IsCellSelected(row, col))
                copied.append(CCellPos(row, col));
    for (const CCellPos& cell : copied)
        ReplaceCellText(cell.row, cell.col, QString());
    Refresh();
}

bool CGridCtrl::PasteText(CCellPos cell, const QMimeData* pDataObject)
{
    if (!IsValid(cell) || !IsCellEditable(cell) || !pDataObject || !pDataObject->hasText())
        return false;
    QString text = pDataObject->text();
    // Text after an embedded null character is cut off.
    const qsizetype zero = text.indexOf(QChar(0));
    if (zero >= 0)
        text.truncate(zero);
    const QStringList lines = text.split(QLatin1Char('\n'));
    int lineIndex = 0;
    for (const QString& line : lines) {
        int row = cell.row + lineIndex;
        // Hidden rows are passed over and lineIndex grows with them, so later lines shift too.
        // Pasting three lines at row 2 with row 3 hidden fills rows 2, 4 and 5.
        while (row < m_nRows && GetRowHeight(row) == 0) {
            ++row;
            ++lineIndex;
        }
        int columnIndex = 0;
        // Tab and comma both separate fields, so 1,5 fills two cells. An empty line gives no
        // fields, so it moves down a row without clearing a cell; split alone would return one
        // empty field.
        const QStringList fields =
            line.isEmpty() ? QStringList() : line.split(QRegularExpression(QStringLiteral("[\t,]")));
        for (const QString& field : fields) {
            int col = cell.col + columnIndex;
            while (col < m_nCols && GetColumnWidth(col) == 0) {
                ++col;
                ++columnIndex;
            }
            // Fields beyond the last row or column are dropped; the grid does not grow.
            if (IsValid(row, col)) {
                // Trimming also removes the carriage return left at the end of a line when the
                // text uses CR LF.
                ReplaceCellText(row, col, field.trimmed());
                // Pasted cells leave the selection. After a move within the grid, OnBeginDrag
                // clears the cells still selected, and this keeps it from wiping text that was
                // just dropped.
                SetItemState(row, col, GetItemState(row, col) & ~GridCellState::Selected);
            }
            ++columnIndex;
        }
        ++lineIndex;
    }
    Refresh();
    // True means that the text was taken for pasting, not that each cell accepted its field.
    return true;
}

bool CGridCtrl::CanEditCut() const
{
    const CCellRange range = GetSelectedCellRange();
    return m_bEditable && IsValid(range) && range.Count() > 0;
}

bool CGridCtrl::CanEditCopy() const
{
    const CCellRange range = GetSelectedCellRange();
    return IsValid(range) && range.Count() > 0;
}

bool CGridCtrl::CanEditPaste() const
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return IsValid(m_cellFocus) && IsCellEditable(m_cellFocus) && data && data->hasText();
}

void CGridCtrl::OnEditCopy()
{
    // The clipboard takes ownership of the data. Without a selection it keeps what it had.
    if (QMimeData* data = CopySelectedText())
        QApplication::clipboard()->setMimeData(data);
}

void CGridCtrl::OnEditCut()
{
    if (!m_bEditable)
        return;
    // Copying must come first, since CutSelectedText empties the cells.
    OnEditCopy();
    CutSelectedText();
}

void CGridCtrl::OnEditPaste()
{
    if (!m_bEditable)
        return;
    CCellPos target = m_cellFocus;
    if (!IsValid(target))
        target = GetTopLeftScrollCell();
    if (!IsValid(target))
        return;
    CGridCellBase* cell = GetCell(target.row, target.col);
    // While the target cell is being edited, the text goes into its editor and not over the cells.
    if (cell && cell->IsEditing() && cell->GetEditWnd()) {
        cell->GetEditWnd()->paste();
        return;
    }
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (data)
        PasteText(target, data);
}

void CGridCtrl::OnEditSelectAll()
{
    SendMessageToParent(m_cellLeftDown.row, m_cellLeftDown.col, LVN_ITEMCHANGING);
    SelectAllCells();
    SendMessageToParent(m_cellFocus.row, m_cellFocus.col, LVN_ITEMCHANGED);
}

// ---- Drag and drop -------------------------------------------------------------

void CGridCtrl::OnBeginDrag()
{
    if (!m_bDragDrop)
        return;
    // The text is taken before the drag begins, so the drop delivers what was selected at that
    // moment.
    QMimeData* source = CopySelectedText();
    if (!source)
        return;
    const CCellRange range = GetSelectedCellRange();
    SendMessageToParent(range.GetMinRow(), range.GetMinCol(), LVN_BEGINDRAG);
    m_nMouseMode = GridMouseMode::Dragging;
    // The drag swallows the button release, so OnLButtonUp cannot be relied on to reset this.
    m_bLeftDown = false;
    auto* drag = new QDrag(this);
    drag->setMimeData(source);
    // Returns only when the drag has ended. For a drop on this same grid, OnDrop has by then
    // already pasted the text.
    const Qt::DropAction result = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    // A move removes the source text only after the drop was accepted; a copy or a cancelled drag
    // leaves it.
    if (result == Qt::MoveAction)
        CutSelectedText();
    // OnDrop may already have reset the mode, so it is changed only if it is still Dragging.
    if (m_nMouseMode == GridMouseMode::Dragging)
        m_nMouseMode = GridMouseMode::Idle;
}

DWORD CGridCtrl::OnDragEnter(const QMimeData* pDataObject, Qt::KeyboardModifiers keys, QPoint point)
{
    if (!m_bDragDrop || !pDataObject || !pDataObject->hasText())
        return DROPEFFECT_NONE;
    m_cellDragOver = GetCellFromPt(point, false);
    if (!IsValid(m_cellDragOver) || !IsCellEditable(m_cellDragOver))
        return DROPEFFECT_NONE;
    // Only the highlight bit is added; the other state bits of the cell are kept.
    SetItemState(m_cellDragOver.row, m_cellDragOver.col,
                 GetItemState(m_cellDragOver.row, m_cellDragOver.col) | GridCellState::DropHighlighted);
    RedrawCell(m_cellDragOver);
    return (keys & Qt::ControlModifier) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
}

DWORD CGridCtrl::OnDragOver(const QMimeData* pDataObject, Qt::KeyboardModifiers keys, QPoint point)
{
    if (!m_bDragDrop || !m_bEditable || !pDataObject || !pDataObject->hasText())
        return DROPEFFECT_NONE;
    const CCellPos cell = GetCellFromPt(point, false);
    if (!IsValid(cell)) {
        OnDragLeave();
        m_cellDragOver = CCellPos(-1, -1);
        return DROPEFFECT_NONE;
    }
    if (!IsCellEditable(cell))
        return DROPEFFECT_NONE;
    // State and redraw change only when the pointer reaches another cell. The old highlight goes
    // first, so that one cell at a time shows as the target.
    if (cell != m_cellDragOver) {
        if (IsValid(m_cellDragOver)) {
            SetItemState(m_cellDragOver.row, m_cellDragOver.col,
                         GetItemState(m_cellDragOver.row, m_cellDragOver.col) & ~GridCellState::DropHighlighted);
            RedrawCell(m_cellDragOver);
        }
        m_cellDragOver = cell;
        SetItemState(cell.row, cell.col, GetItemState(cell.row, cell.col) | GridCellState::DropHighlighted);
        RedrawCell(cell);
    }
    return (keys & Qt::ControlModifier) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
}

void CGridCtrl::OnDragLeave()
{
    // Removes the highlight but keeps m_cellDragOver, which OnDrop still needs after calling this.
    if (IsValid(m_cellDragOver)) {
        SetItemState(m_cellDragOver.row, m_cellDragOver.col,
                     GetItemState(m_cellDragOver.row, m_cellDragOver.col) & ~GridCellState::DropHighlighted);
        RedrawCell(m_cellDragOver);
    }
}

bool CGridCtrl::OnDrop(const QMimeData* pDataObject, DWORD, QPoint)
{
    m_nMouseMode = GridMouseMode::Idle;
    // The target is the cell last highlighted while dragging; the drop point itself is not used.
    if (!m_bDragDrop || !IsValid(m_cellDragOver) || !IsCellEditable(m_cellDragOver))
        return false;
    OnDragLeave();
    return PasteText(m_cellDragOver, pDataObject);
}

QPixmap CGridCtrl::CreateDragImage(QPoint* pHotSpot)
{
    QRect rect;
    CGridCellBase* cell = GetCell(m_cellFocus.row, m_cellFocus.col);
    // A focus cell without a rectangle gives a null pixmap, and pHotSpot is then left unset.
    if (!cell || !GetCellRect(m_cellFocus, rect))
        return QPixmap();
    // The hot spot is the bottom right corner, so the image lies above and to the left of the
    // pointer.
    if (pHotSpot)
        *pHotSpot = QPoint(rect.width(), rect.height());
    QPixmap image(rect.size());
    image.fill(ToQColor(m_defCell.GetBackClr()));
    QPainter painter(&image);
    // Drawn at (0, 0), because the pixmap holds just this one cell and not its place in the grid.
    cell->Draw(&painter, m_cellFocus.row, m_cellFocus.col, QRect(QPoint(0, 0), rect.size()), false);
    return image;
}
