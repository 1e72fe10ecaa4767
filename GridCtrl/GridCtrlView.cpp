// The grid on the screen: painting, cell geometry at the scroll position,
// scroll bars and scrolling, visibility, and the selection and focus.

#include <GridCtrl/GridCtrl.h>

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace {

// A rectangle given by its edges, the right and bottom ones excluded.
QRect EdgeRect(int left, int top, int right, int bottom)
{
    // QRect counts its right and bottom pixels as inside, so the size is the difference of the
    // edges: EdgeRect(0, 0, 100, 50) is 100 wide and its right() is 99. Code that needs the
    // excluded edge back uses width(), or right() + 1.
    return QRect(left, top, right - left, bottom - top);
}

} // namespace

// The viewport leaves out the scroll bars and starts at (0, 0), so its width and height also serve
// as excluded right and bottom edges in the geometry below.
QRect CGridCtrl::GetClientRect() const
{
    return viewport()->rect();
}

int CGridCtrl::ScrollBarExtent() const
{
    return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
}

// ---- Painting -----------------------------------------------------------

void CGridCtrl::paintEvent(QPaintEvent* event)
{
    // Each paint event draws the cells of the exposed area afresh and then the tracking line on
    // top, so moving the line needs a repaint and no erasing. A negative m_nTrackingPos means that
    // no line is shown.
    QPainter painter(viewport());
    OnDraw(&painter, event->rect());
    if (m_nTrackingPos >= 0) {
        // The resize tracking line: a 2-pixel inverted strip.
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        // White combined by exclusive or flips each colour bit below it, which keeps the strip
        // visible on light and dark cells alike.
        const QRect client = GetClientRect();
        if (m_bTrackingVertical)
            painter.fillRect(QRect(m_nTrackingPos, client.top(), 2, client.height()), Qt::white);
        else
            painter.fillRect(QRect(client.left(), m_nTrackingPos, client.width(), 2), Qt::white);
    }
}

// Paints in layers: background, corner cells, fixed columns, fixed rows, scrolled cells, then grid
// lines. The order matters, as the background fill would wipe out cells drawn before it and the
// lines must lie over the scrolled cells. Positions are built by adding up sizes from the top-left
// scrolled cell, the same way GetCellOrigin does it, so the two must change together.
void CGridCtrl::OnDraw(QPainter* painter, const QRect& clip)
{
    if (!m_bRedraw || clip.isEmpty())
        return;
    const int fixedRowHeight = GetFixedRowHeight();
    const int fixedColWidth = GetFixedColumnWidth();
    const CCellPos topLeft = GetTopLeftScrollCell();
    QRect visibleExtent;
    const CCellRange visible = GetVisibleCellRange(&visibleExtent);
    const int minVisibleRow = topLeft.row;
    const int minVisibleCol = topLeft.col;
    const int maxVisibleRow = visible.GetMaxRow();
    const int maxVisibleCol = visible.GetMaxCol();
    // Clip edges, right and bottom excluded.
    const int clipLeft = clip.left();
    const int clipTop = clip.top();
    const int clipRight = clip.right() + 1;
    const int clipBottom = clip.bottom() + 1;

    PaintBackground(painter, clip);
    if (m_bVirtual)
        SendCacheHintToParent(visible);

    // The corner cells.
    int top = 0;
    // The corner does not depend on the scroll position, so it is measured from (0, 0). These
    // cells are drawn without a test against the clip.
    for (int row = 0; row < m_nFixedRows; ++row) {
        const int height = GetRowHeight(row);
        int left = 0;
        for (int col = 0; col < m_nFixedCols; ++col) {
            const int width = GetColumnWidth(col);
            if (CGridCellBase* cell = GetCell(row, col))
                cell->Draw(painter, row, col, QRect(left, top, width, height), false);
            left += width;
        }
        top += height;
    }

    // Fixed columns of the visible rows.
    top = fixedRowHeight;
    for (int row = minVisibleRow; row <= maxVisibleRow && row >= 0; ++row) {
        const int height = GetRowHeight(row);
        // Rows are laid out downwards, so the first one starting at or below the clip ends the
        // loop. Rows wholly above the clip are not drawn, but their height is still added to top,
        // or the rows after them would land too high.
        if (top >= clipBottom)
            break;
        if (top + height > clipTop && height > 0) {
            int left = 0;
            for (int col = 0; col < m_nFixedCols; ++col) {
                const int width = GetColumnWidth(col);
                if (left >= clipRight)
                    break;
                if (left + width > clipLeft && width > 0)
                    if (CGridCellBase* cell = GetCell(row, col))
                        cell->Draw(painter, row, col, QRect(left, top, width, height), false);
                left += width;
            }
        }
        top += height;
    }

    // Fixed rows of the visible columns.
    top = 0;
    for (int row = 0; row < m_nFixedRows; ++row) {
        const int height = GetRowHeight(row);
        if (top >= clipBottom)
            break;
        if (top + height > clipTop && height > 0) {
            int left = fixedColWidth;
            // The col >= 0 test keeps a negative column, which stands for no cell, from reaching
            // GetColumnWidth and GetCell. When no scrolled column exists, maxVisibleCol lies below
            // minVisibleCol and the loop body does not run.
            for (int col = minVisibleCol; col <= maxVisibleCol && col >= 0; ++col) {
                const int width = GetColumnWidth(col);
                if (left >= clipRight)
                    break;
                if (left + width > clipLeft && width > 0)
                    if (CGridCellBase* cell = GetCell(row, col))
                        cell->Draw(painter, row, col, QRect(left, top, width, height), false);
                left += width;
            }
        }
        top += height;
    }

    // The scrolled cells.
    top = fixedRowHeight;
    for (int row = minVisibleRow; row <= maxVisibleRow && row >= 0; ++row) {
        const int height = GetRowHeight(row);
        if (top >= clipBottom)
            break;
        if (top + height > clipTop && height > 0) {
            int left = fixedColWidth;
            for (int col = minVisibleCol; col <= maxVisibleCol && col >= 0; ++col) {
                const int width = GetColumnWidth(col);
                if (left >= clipRight)
                    break;
                // Zero-width columns are skipped here, so hidden cells are not even fetched, which
                // matters when fetching a cell is costly.
                if (left + width > clipLeft && width > 0)
                    if (CGridCellBase* cell = GetCell(row, col))
                        cell->Draw(painter, row, col, QRect(left, top, width, height), false);
                left += width;
            }
        }
        top += height;
    }

    // Grid lines over the scrolled area; fixed cells draw their own borders.
    painter->setPen(QPen(ToQColor(m_crGridLines), 0));
    // Style 3 draws both sets of lines, 2 only the vertical ones and 1 only the horizontal ones;
    // other values draw none. The pen width 0 gives a line one pixel wide whatever the painter's
    // scale.
    if (m_nGridLineStyle == 3 || m_nGridLineStyle == 2) {
        int x = fixedColWidth;
        for (int col = minVisibleCol; col <= maxVisibleCol && col >= 0; ++col) {
            const int width = GetColumnWidth(col);
            // A hidden column has no line of its own; drawing one would repeat the previous
            // column's line, or put one inside the fixed columns if it came first. The line takes
            // the last pixel of its column: with 40 pixels of fixed columns and a first column of
            // 100, x becomes 140 and the line is at 139.
            if (width <= 0)
                continue;
            x += width;
            painter->drawLine(x - 1, fixedRowHeight, x - 1, visibleExtent.bottom() - 1);
        }
    }
    if (m_nGridLineStyle == 3 || m_nGridLineStyle == 1) {
        int y = fixedRowHeight;
        for (int row = minVisibleRow; row <= maxVisibleRow && row >= 0; ++row) {
            const int height = GetRowHeight(row);
            if (height <= 0)
                continue;
            y += height;
            painter->drawLine(fixedColWidth, y - 1, visibleExtent.right() - 1, y - 1);
        }
    }
    painter->setPen(Qt::NoPen);
    // In virtual mode the drawing stands between two hints: the visible range before the first
    // GetCell call, and a range of -1 values after the last one. A new early return between them
    // would leave the second hint unsent.
    if (m_bVirtual)
        SendCacheHintToParent(CCellRange(-1, -1, -1, -1));
}

// Fills the clip by zones: fixed columns, fixed rows, scrolled cells, and the empty area past the
// last column and row. The zone borders come from GetVisibleCellRange, so they agree with what
// OnDraw puts over them.
void CGridCtrl::PaintBackground(QPainter* painter, const QRect& clip)
{
    if (clip.isEmpty())
        return;
    const int clipLeft = clip.left();
    const int clipTop = clip.top();
    const int clipRight = clip.right() + 1;
    const int clipBottom = clip.bottom() + 1;
    QRect extent;
    GetVisibleCellRange(&extent);
    // extent: (0, 0) to the end of the last visible column and row, exclusive.
    const int visibleRight = extent.width();
    const int visibleBottom = extent.height();
    const int fixedColWidth = GetFixedColumnWidth();
    const int fixedRowHeight = GetFixedRowHeight();
    const QColor fixedColBack = ToQColor(GetDefaultCell(false, true)->GetBackClr());
    const QColor fixedRowBack = ToQColor(GetDefaultCell(true, false)->GetBackClr());
    const QColor cellBack = ToQColor(GetDefaultCell(false, false)->GetBackClr());
    const QColor gridBack = ToQColor(m_crGridBack);

    if (clipLeft < fixedColWidth && clipTop < visibleBottom)
        painter->fillRect(EdgeRect(clipLeft, clipTop, fixedColWidth, visibleBottom), fixedColBack);
    if (clipTop < fixedRowHeight && clipRight > fixedColWidth && clipLeft < visibleRight)
        painter->fillRect(EdgeRect(fixedColWidth - 1, clipTop, visibleRight, fixedRowHeight), fixedRowBack);
    // The cell zone is first cut to the clip and the visible extent, then started no further left
    // or up than the end of the fixed cells, so the fixed zones keep their own colours.
    const int left = std::max(clipLeft, 0);
    const int top = std::max(clipTop, 0);
    const int right = std::min(clipRight, visibleRight);
    const int bottom = std::min(clipBottom, visibleBottom);
    if (left < right && top < bottom)
        painter->fillRect(EdgeRect(std::max(fixedColWidth, left), std::max(fixedRowHeight, top), right, bottom),
                          cellBack);
    // The right strip takes the full height of the clip, and the lower strip therefore ends at
    // visibleRight; together they cover the area past the cells without filling the corner twice.
    if (visibleRight < clipRight)
        painter->fillRect(EdgeRect(visibleRight, clipTop, clipRight, clipBottom), gridBack);
    if (visibleBottom < clipBottom && clipLeft < visibleRight)
        painter->fillRect(EdgeRect(clipLeft, visibleBottom, visibleRight, clipBottom), gridBack);
}

// Returns false, with nothing scheduled, when drawing is off or the cell is out of view. The area
// is one pixel larger to the right and below than the cell itself.
bool CGridCtrl::RedrawCell(int nRow, int nCol, QPainter*)
{
    if (!m_bRedraw || !IsCellVisible(nRow, nCol))
        return false;
    QRect rect;
    if (!GetCellRect(nRow, nCol, rect))
        return false;
    // Qt paints in the next paint event; the cell's area is all it repaints.
    viewport()->update(rect.adjusted(0, 0, 1, 1));
    return true;
}

bool CGridCtrl::RedrawRow(int nRow)
{
    // RedrawCell stands on the left of && so that it runs for each column even after one has
    // failed. The result is true only if every cell of the row was in view; a cell scrolled away
    // makes it false.
    bool result = true;
    for (int col = 0; col < m_nCols; ++col)
        result = RedrawCell(nRow, col) && result;
    return result;
}

bool CGridCtrl::RedrawColumn(int nCol)
{
    bool result = true;
    for (int row = 0; row < m_nRows; ++row)
        result = RedrawCell(row, nCol) && result;
    return result;
}

// The flag is raised before Refresh because OnDraw and UpdateScrollBars do nothing useful while it
// is false. Only the step from off to on refreshes. The scroll bars come last for the same reason:
// by then the flag has its final value.
void CGridCtrl::EnableDrawing(bool bAllowDraw, bool bResetScrollBars)
{
    if (!m_bRedraw && bAllowDraw) {
        m_bRedraw = true;
        Refresh();
    }
    m_bRedraw = bAllowDraw;
    if (bResetScrollBars)
        UpdateScrollBars();
}

// ---- Geometry -----------------------------------------------------------

int CGridCtrl::WalkToPosition(SizeWalk& walk, const std::vector<UINT>& sizes, int first, int count, long long pos)
{
    // Finds the first cell from first on whose start lies at or after pos, starting from where the
    // last search ended, so small scroll steps are cheap even in a huge grid. The walk keeps one
    // invariant: before is the sum of the sizes from first up to, not including, index. It holds
    // only while those sizes stay the same. An index outside the present bounds restarts the walk
    // at first.
    if (walk.index < first || walk.index > std::max(first, count - 1)) {
        walk.index = first;
        walk.before = 0;
    }
    int index = walk.index;
    long long before = walk.before;
    // Going back is allowed only while the previous cell also starts at or after pos. This passes
    // over zero-size cells too, so the answer is the same from whichever index the walk began.
    while (index > first && before - sizes[size_t(index - 1)] >= pos) {
        --index;
        before -= sizes[size_t(index)];
    }
    // With sizes 50, 20, 30 and pos 60, before goes 0, 50, 70 and the result is the third cell: a
    // cell cut by the position is skipped, not shown in part. The walk stops at the last cell even
    // if pos lies beyond its start.
    while (before < pos && index < count - 1) {
        before += sizes[size_t(index)];
        ++index;
    }
    walk.index = index;
    walk.before = before;
    return index;
}

// The result is cached in m_cellTopLeft and reused while both parts are non-negative. Whatever
// moves a scroll bar must call ForgetTopLeft, or painting and hit testing would go on using the
// old cell.
CCellPos CGridCtrl::GetTopLeftScrollCell(bool bForceRecalc)
{
    if (m_cellTopLeft.row >= 0 && m_cellTopLeft.col >= 0 && !bForceRecalc)
        return m_cellTopLeft;
    const int vertical = GetScrollPosition(SB_VERT);
    const int horizontal = GetScrollPosition(SB_HORZ);
    m_cellTopLeft.col = WalkToPosition(m_colWalk, m_aColWidths, m_nFixedCols, m_nCols, horizontal);
    m_cellTopLeft.row = WalkToPosition(m_rowWalk, m_aRowHeights, m_nFixedRows, m_nRows, vertical);
    return m_cellTopLeft;
}

// The range starts at the top-left scrolled cell and leaves out the fixed cells, while the
// rectangle in pRect starts at (0, 0) and includes them. A last row or column that is only partly
// in view counts as visible.
CCellRange CGridCtrl::GetVisibleCellRange(QRect* pRect, bool bForceRecalc)
{
    const QRect client = GetClientRect();
    const int clientRight = client.width();
    const int clientBottom = client.height();
    const CCellPos topLeft = GetTopLeftScrollCell(bForceRecalc);

    int bottom = GetFixedRowHeight();
    int row = topLeft.row;
    for (; row < m_nRows; ++row) {
        bottom += GetRowHeight(row);
        // With a client height of 100, 20 of fixed rows and rows of 30, bottom goes 50, 80, 110:
        // the third row ends the loop and bottom is cut to 100. If the rows run out first, bottom
        // stays at the end of the last row and row equals m_nRows, which the min below brings
        // back.
        if (bottom >= clientBottom) {
            bottom = clientBottom;
            break;
        }
    }
    const int maxRow = std::min(row, m_nRows - 1);

    int right = GetFixedColumnWidth();
    int col = topLeft.col;
    for (; col < m_nCols; ++col) {
        right += GetColumnWidth(col);
        if (right >= clientRight) {
            right = clientRight;
            break;
        }
    }
    const int maxCol = std::min(col, m_nCols - 1);
    if (pRect)
        *pRect = EdgeRect(0, 0, right, bottom);
    return CCellRange(topLeft.row, topLeft.col, maxRow, maxCol);
}

CCellRange CGridCtrl::GetFullyVisibleCellRange(bool bForceRecalc)
{
    const QRect client = GetClientRect();
    const CCellPos topLeft = GetTopLeftScrollCell(bForceRecalc);
    int bottom = GetFixedRowHeight();
    int row = topLeft.row;
    for (; row < m_nRows; ++row) {
        bottom += GetRowHeight(row);
        if (bottom >= client.height())
            break;
    }
    int maxRow = std::min(row, m_nRows - 1);
    // The row that ended the loop is dropped only if it reaches past the client area; one that
    // ends exactly at the edge stays. If the top row alone is taller than the space, maxRow ends
    // up one below topLeft.row, so callers must expect an empty range.
    if (maxRow > 0 && row < m_nRows && bottom > client.height())
        --maxRow;
    int right = GetFixedColumnWidth();
    int col = topLeft.col;
    for (; col < m_nCols; ++col) {
        right += GetColumnWidth(col);
        if (right >= client.width())
            break;
    }
    int maxCol = std::min(col, m_nCols - 1);
    if (maxCol > 0 && col < m_nCols && right > client.width())
        --maxCol;
    return CCellRange(topLeft.row, topLeft.col, maxRow, maxCol);
}

// Fixed cells are measured from the client corner and scrolled ones from the end of the fixed
// cells. A cell scrolled off above or to the left has no origin and gives false, but one past the
// right or bottom edge still gets a position, outside the client area. On failure p is left as it
// was.
bool CGridCtrl::GetCellOrigin(int nRow, int nCol, QPoint& p)
{
    if (!IsValid(nRow, nCol))
        return false;
    const CCellPos topLeft = (nRow >= m_nFixedRows || nCol >= m_nFixedCols) ? GetTopLeftScrollCell() : CCellPos();
    if ((nRow >= m_nFixedRows && nRow < topLeft.row) || (nCol >= m_nFixedCols && nCol < topLeft.col))
        return false;
    int x = 0;
    if (nCol < m_nFixedCols) {
        for (int col = 0; col < nCol; ++col)
            x += GetColumnWidth(col);
    } else {
        // With 40 pixels of fixed columns, a top-left column of 3 and widths of 50, column 5
        // starts at 40 + 50 + 50 = 140.
        x = GetFixedColumnWidth();
        for (int col = topLeft.col; col < nCol; ++col)
            x += GetColumnWidth(col);
    }
    int y = 0;
    if (nRow < m_nFixedRows) {
        for (int row = 0; row < nRow; ++row)
            y += GetRowHeight(row);
    } else {
        y = GetFixedRowHeight();
        for (int row = topLeft.row; row < nRow; ++row)
            y += GetRowHeight(row);
    }
    p = QPoint(x, y);
    return true;
}

bool CGridCtrl::GetCellRect(int nRow, int nCol, QRect& rect)
{
    QPoint origin;
    if (!GetCellOrigin(nRow, nCol, origin))
        return false;
    rect = QRect(origin.x(), origin.y(), GetColumnWidth(nCol), GetRowHeight(nRow));
    return true;
}

bool CGridCtrl::GetTextRect(int nRow, int nCol, QRect& rect)
{
    CGridCellBase* cell = GetCell(nRow, nCol);
    // The rectangle goes to the cell as its full area and comes back as the part for text, so
    // GetCellRect has to fill it first.
    if (!cell || !GetCellRect(nRow, nCol, rect))
        return false;
    return cell->GetTextRect(rect);
}

// Needs an origin for both corner cells, so a range that starts above or left of the scrolled view
// fails as a whole; cut it to the visible range first, as InvalidateCellRect does.
bool CGridCtrl::GetCellRangeRect(const CCellRange& range, QRect& rect)
{
    QPoint minOrigin;
    QPoint maxOrigin;
    if (!GetCellOrigin(range.GetMinRow(), range.GetMinCol(), minOrigin)
        || !GetCellOrigin(range.GetMaxRow(), range.GetMaxCol(), maxOrigin))
        return false;
    // This QRect constructor takes the bottom-right point as inside the rectangle, hence the - 1:
    // a last column starting at 140 and 50 wide ends at pixel 189.
    rect = QRect(minOrigin, QPoint(maxOrigin.x() + GetColumnWidth(range.GetMaxCol()) - 1,
                                   maxOrigin.y() + GetRowHeight(range.GetMaxRow()) - 1));
    return true;
}

// Column and row are found independently, so the result can have one valid part and -1 in the
// other. The point is not checked against the client size: a point past the right or bottom edge
// still finds the cell that would lie there. Without bAllowFixedCellCheck, a point over a fixed
// column or row gives -1 for that part.
CCellPos CGridCtrl::GetCellFromPt(QPoint point, bool bAllowFixedCellCheck)
{
    const CCellPos topLeft = GetTopLeftScrollCell();
    if (!topLeft.IsValid())
        return CCellPos(-1, -1);
    CCellPos cell;
    const int fixedColWidth = GetFixedColumnWidth();
    if (point.x() < 0 || (!bAllowFixedCellCheck && point.x() < fixedColWidth)) {
        cell.col = -1;
    } else if (point.x() < fixedColWidth) {
        int x = 0;
        int col = 0;
        for (; col < m_nFixedCols; ++col) {
            x += GetColumnWidth(col);
            if (x > point.x())
                break;
        }
        cell.col = col;
    } else {
        int x = fixedColWidth;
        int col = topLeft.col;
        for (; col < m_nCols; ++col) {
            x += GetColumnWidth(col);
            // The comparison is strict because a column's right edge belongs to the next one: with
            // 40 pixels of fixed columns and widths of 50, x = 90 falls in the second scrolled
            // column. It also means that a zero-width column can't be hit.
            if (x > point.x())
                break;
        }
        cell.col = col >= m_nCols ? -1 : col;
    }
    const int fixedRowHeight = GetFixedRowHeight();
    if (point.y() < 0 || (!bAllowFixedCellCheck && point.y() < fixedRowHeight)) {
        cell.row = -1;
    } else if (point.y() < fixedRowHeight) {
        int y = 0;
        int row = 0;
        for (; row < m_nFixedRows; ++row) {
            y += GetRowHeight(row);
            if (y > point.y())
                break;
        }
        cell.row = row;
    } else {
        int y = fixedRowHeight;
        int row = topLeft.row;
        for (; row < m_nRows; ++row) {
            y += GetRowHeight(row);
            if (y > point.y())
                break;
        }
        cell.row = row >= m_nRows ? -1 : row;
    }
    return cell;
}

// ---- Scroll bars and scrolling -------------------------------------------

void CGridCtrl::UpdateScrollBars()
{
    // The cached cell is dropped even while drawing is off, since the sizes behind it may have
    // changed. The work below then measures against the largest possible viewport, so the outcome
    // does not depend on which bars happen to be shown now.
    ForgetTopLeft();
    if (!m_bRedraw)
        return;
    // The client area as it would be without scroll bars.
    const QSize full = maximumViewportSize();
    if (full.width() <= 0 || full.height() <= 0)
        return;
    const int fixedColWidth = GetFixedColumnWidth();
    const int fixedRowHeight = GetFixedRowHeight();
    // The fixed cells alone fill the view, so there is no room to scroll anything and both bars
    // go.
    if (fixedColWidth >= full.width() || fixedRowHeight >= full.height()) {
        ShowScrollBars(SB_BOTH, false);
        return;
    }
    int visibleRight = full.width();
    int visibleBottom = full.height();
    const long long virtualWidth = GetVirtualWidth() - fixedColWidth;
    const long long virtualHeight = GetVirtualHeight() - fixedRowHeight;
    const int extent = ScrollBarExtent();
    // Each bar takes space from the other direction. The height is tested first, and a vertical
    // bar narrows the width before the horizontal test, so a grid that would just fit in width can
    // need a horizontal bar as well.
    if (visibleBottom - fixedRowHeight < virtualHeight)
        visibleRight -= extent;
    if (visibleRight - fixedColWidth < virtualWidth)
        visibleBottom -= extent;
    const int visibleWidth = visibleRight - fixedColWidth;
    const int visibleHeight = visibleBottom - fixedRowHeight;

    if (visibleHeight < virtualHeight) {
        ShowScrollBars(SB_VERT, true);
        // The maximum is the last pixel of the scrolled area, not the highest position the bar can
        // reach. Sizes are added up as long long and limited here, because Qt's scroll bars take
        // an int.
        m_nVScrollMax = int(std::min<long long>(virtualHeight - 1, INT_MAX));
    } else {
        ShowScrollBars(SB_VERT, false);
        m_nVScrollMax = 0;
    }
    if (visibleWidth < virtualWidth) {
        ShowScrollBars(SB_HORZ, true);
        m_nHScrollMax = int(std::min<long long>(virtualWidth - 1, INT_MAX));
    } else {
        ShowScrollBars(SB_HORZ, false);
        m_nHScrollMax = 0;
    }
    // A bar's highest position leaves one page in view.
    QScrollBar* vbar = verticalScrollBar();
    QScrollBar* hbar = horizontalScrollBar();
    const int vPage = m_nVScrollMax > 0 ? visibleHeight : 0;
    const int hPage = m_nHScrollMax > 0 ? visibleWidth : 0;
    vbar->setPageStep(std::max(1, vPage));
    hbar->setPageStep(std::max(1, hPage));
    vbar->setSingleStep(std::max(1, m_defCell.GetHeight()));
    hbar->setSingleStep(std::max(1, m_defCell.GetWidth()));
    // For 1000 pixels of rows and 300 visible, m_nVScrollMax is 999 and the bar runs from 0 to 999
    // - 300 + 1 = 700, where pixels 700 to 999 are in view.
    vbar->setRange(0, m_nVScrollMax > 0 ? std::max(0, m_nVScrollMax - vPage + 1) : 0);
    hbar->setRange(0, m_nHScrollMax > 0 ? std::max(0, m_nHScrollMax - hPage + 1) : 0);
    // Setting a smaller range can pull the bar's value down, so a cell cached since the start of
    // this method may be out of date.
    ForgetTopLeft();
    viewport()->update();
}

// In m_nScrollBarsShown the value 1 stands for the horizontal bar and 2 for the vertical one. The
// policy is set only when that state changes, because a new policy makes Qt lay the area out again
// and can resize the viewport. Both bars use explicit on and off policies, so Qt does not decide
// by itself.
void CGridCtrl::ShowScrollBars(int nBar, bool bShow)
{
    const bool horizontal = nBar == SB_HORZ || nBar == SB_BOTH;
    const bool vertical = nBar == SB_VERT || nBar == SB_BOTH;
    if (horizontal) {
        if (bShow && !(m_nScrollBarsShown & 1)) {
            setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            m_nScrollBarsShown |= 1;
        } else if (!bShow && (m_nScrollBarsShown & 1)) {
            setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            m_nScrollBarsShown &= ~1;
        }
    }
    if (vertical) {
        if (bShow && !(m_nScrollBarsShown & 2)) {
            setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            m_nScrollBarsShown |= 2;
        } else if (!bShow && (m_nScrollBarsShown & 2)) {
            setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            m_nScrollBarsShown &= ~2;
        }
    }
}

// Any nBar other than SB_VERT reads the horizontal bar. The slider position can differ from the
// value while the user drags with the bar's tracking off.
int CGridCtrl::GetScrollPosition(int nBar, bool bGetTrackPos) const
{
    const QScrollBar* bar = nBar == SB_VERT ? verticalScrollBar() : horizontalScrollBar();
    return bGetTrackPos ? bar->sliderPosition() : bar->value();
}

// The bar limits nPos to its range, so the position afterwards may differ from the one asked for
// although the result is true. Callers that care read it back with GetScrollPosition.
bool CGridCtrl::SetScrollPosition(int nBar, int nPos, bool)
{
    ForgetTopLeft();
    QScrollBar* bar = nBar == SB_VERT ? verticalScrollBar() : horizontalScrollBar();
    bar->setValue(nPos);
    return true;
}

// Called by Qt when a bar's value changes. The pixels are not shifted by the given distance,
// because the fixed cells stay in place and the scrolled ones snap to a whole cell; the viewport
// is painted again instead.
void CGridCtrl::scrollContentsBy(int, int)
{
    ForgetTopLeft();
    viewport()->update();
}

// Scrolls by column for line steps and by pixels for the rest. An open editor and the title tip
// are closed first, as both sit over a cell that is about to move. The position and top-left cell
// are read before any change, since the cases compare against them.
void CGridCtrl::OnHScroll(int nSBCode)
{
    EndEditing();
    m_titleTip.Hide();
    const int position = GetScrollPosition(SB_HORZ);
    const CCellPos topLeft = GetTopLeftScrollCell();
    const QRect client = GetClientRect();
    const int fixedColWidth = GetFixedColumnWidth();
    // The area starts at the top edge, so the fixed rows are included: column headings move
    // sideways with their columns, while the fixed columns stay put.
    const QRect scrolled = EdgeRect(fixedColWidth, 0, client.width(), client.height());
    const int maximum = m_nHScrollMax;
    switch (nSBCode) {
    case SB_LINELEFT:
        // A step left goes back by the width of the nearest column that isn't hidden. With widths
        // 50, 20, 30 and the position at 70, the third column is first; going back 20 gives 50,
        // where the second column starts.
        if (position > 0 && topLeft.col > m_nFixedCols) {
            int col = topLeft.col - 1;
            while (col > m_nFixedCols && GetColumnWidth(col) <= 0)
                --col;
            SetScrollPosition(SB_HORZ, std::max(0, position - GetColumnWidth(col)));
            viewport()->update(scrolled);
        }
        break;
    case SB_LINERIGHT:
        // The maximum here is the last pixel, which lies beyond the bar's highest position. At the
        // far end this test can therefore pass without the bar moving, and the position is
        // compared again before asking for a repaint.
        if (position < maximum) {
            int col = topLeft.col;
            while (col < m_nCols - 1 && GetColumnWidth(col) <= 0)
                ++col;
            SetScrollPosition(SB_HORZ, position + std::max(0, GetColumnWidth(col)));
            if (GetScrollPosition(SB_HORZ) != position)
                viewport()->update(scrolled);
        }
        break;
    case SB_PAGELEFT:
        if (position > 0) {
            // A page is the client width without the fixed columns, which cover part of the view
            // at any position.
            SetScrollPosition(SB_HORZ, std::max(0, position - (client.width() - fixedColWidth)));
            viewport()->update(scrolled);
        }
        break;
    case SB_PAGERIGHT:
        if (position < maximum) {
            SetScrollPosition(SB_HORZ, std::min(maximum, position + (client.width() - fixedColWidth)));
            viewport()->update(scrolled);
        }
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
        // The slider's position becomes the bar's value. Drawing starts at whole cells, so the
        // extra update is asked for only when another cell has come to the top left.
        SetScrollPosition(SB_HORZ, GetScrollPosition(SB_HORZ, true));
        if (GetTopLeftScrollCell() != topLeft)
            viewport()->update(scrolled);
        break;
    }
    case SB_LEFT:
        if (position > 0) {
            SetScrollPosition(SB_HORZ, 0);
            Refresh();
        }
        break;
    case SB_RIGHT:
        if (position < maximum) {
            // The bar cuts this down to its highest position, which shows the last page.
            SetScrollPosition(SB_HORZ, maximum);
            Refresh();
        }
        break;
    default: break;
    }
}

// The counterpart of OnHScroll for rows, with the same steps and limits; a change to one usually
// belongs in the other.
void CGridCtrl::OnVScroll(int nSBCode)
{
    EndEditing();
    m_titleTip.Hide();
    const int position = GetScrollPosition(SB_VERT);
    const CCellPos topLeft = GetTopLeftScrollCell();
    const QRect client = GetClientRect();
    const int fixedRowHeight = GetFixedRowHeight();
    // Starts at the left edge so that the fixed columns, which hold the row headings, are
    // repainted with their rows.
    const QRect scrolled = EdgeRect(0, fixedRowHeight, client.width(), client.height());
    const int maximum = m_nVScrollMax;
    switch (nSBCode) {
    case SB_LINEUP:
        if (position > 0 && topLeft.row > m_nFixedRows) {
            int row = topLeft.row - 1;
            while (row > m_nFixedRows && GetRowHeight(row) <= 0)
                --row;
            SetScrollPosition(SB_VERT, std::max(0, position - GetRowHeight(row)));
            viewport()->update(scrolled);
        }
        break;
    case SB_LINEDOWN:
        if (position < maximum) {
            int row = topLeft.row;
            while (row < m_nRows - 1 && GetRowHeight(row) <= 0)
                ++row;
            SetScrollPosition(SB_VERT, position + std::max(0, GetRowHeight(row)));
            if (GetScrollPosition(SB_VERT) != position)
                viewport()->update(scrolled);
        }
        break;
    case SB_PAGEUP:
        if (position > 0) {
            SetScrollPosition(SB_VERT, std::max(0, position - (client.height() - fixedRowHeight)));
            viewport()->update(scrolled);
        }
        break;
    case SB_PAGEDOWN:
        if (position < maximum) {
            // With a client height of 320 and 20 of fixed rows the step is 300, so a page down
            // from 100 goes to 400.
            SetScrollPosition(SB_VERT, std::min(maximum, position + (client.height() - fixedRowHeight)));
            viewport()->update(scrolled);
        }
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
        SetScrollPosition(SB_VERT, GetScrollPosition(SB_VERT, true));
        if (GetTopLeftScrollCell() != topLeft)
            viewport()->update(scrolled);
        break;
    }
    case SB_TOP:
        if (position > 0) {
            SetScrollPosition(SB_VERT, 0);
            Refresh();
        }
        break;
    case SB_BOTTOM:
        if (position < maximum) {
            SetScrollPosition(SB_VERT, maximum);
            Refresh();
        }
        break;
    default: break;
    }
}

// UpdateScrollBars can show or hide a bar, which resizes the viewport and brings another resize
// event while this one is running. m_bInSize stops that nested call, which would otherwise start
// the whole update again.
void CGridCtrl::resizeEvent(QResizeEvent* event)
{
    if (m_bInSize)
        return;
    m_dropTarget.Register(this);
    m_bInSize = true;
    EndEditing();
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
    m_bInSize = false;
}

// Palette and style changes both lead to OnSysColorChange, since either can alter the system
// colours the default cells follow.
void CGridCtrl::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        OnSysColorChange();
    // A font given to the grid (as a dialog gives its font to its controls)
    // becomes the font of the four default cells.
    else if (event->type() == QEvent::FontChange)
        SetGridFont(font());
}

// A colour moves to the new system value only if it still equals the system value remembered from
// last time, so colours set by the program stay. The remembered values must be replaced after the
// comparisons; done earlier, nothing would match the old ones.
void CGridCtrl::OnSysColorChange()
{
    for (CGridDefaultCell* cell : {&m_defCell, &m_defFixedRowCell, &m_defFixedColCell, &m_defCornerCell}) {
        if (cell->GetTextClr() == m_crWindowText)
            cell->SetTextClr(GetSysColor(COLOR_WINDOWTEXT));
        if (cell->GetBackClr() == m_crWindow)
            cell->SetBackClr(GetSysColor(COLOR_WINDOW));
    }
    if (m_crGridBack == m_crShadow)
        SetGridBkColor(GetSysColor(COLOR_BTNSHADOW));
    m_crWindowText = GetSysColor(COLOR_WINDOWTEXT);
    m_crWindow = GetSysColor(COLOR_WINDOW);
    m_cr3DFace = GetSysColor(COLOR_BTNFACE);
    m_crShadow = GetSysColor(COLOR_BTNSHADOW);
}

// ---- Visibility -----------------------------------------------------------

bool CGridCtrl::IsCellVisible(int nRow, int nCol)
{
    if (!IsValid(nRow, nCol))
        return false;
    const QRect client = GetClientRect();
    CCellPos topLeft;
    if (nRow >= m_nFixedRows || nCol >= m_nFixedCols) {
        topLeft = GetTopLeftScrollCell();
        if (nCol >= m_nFixedCols && nCol < topLeft.col)
            return false;
        if (nRow >= m_nFixedRows && nRow < topLeft.row)
            return false;
    }
    int x = 0;
    if (nCol < m_nFixedCols) {
        for (int col = 0; col < nCol; ++col) {
            if (x >= client.width())
                return false;
            x += GetColumnWidth(col);
        }
    } else {
        x = GetFixedColumnWidth();
        for (int col = topLeft.col; col < nCol; ++col) {
            if (x >= client.width())
                return false;
            x += GetColumnWidth(col);
        }
    }
    if (x >= client.width())
        return false;
    int y = 0;
    if (nRow < m_nFixedRows) {
        for (int row = 0; row < nRow; ++row) {
            if (y >= client.height())
                return false;
            y += GetRowHeight(row);
        }
    } else {
        y = GetFixedRowHeight();
        for (int row = topLeft.row; row < nRow; ++row) {
            if (y >= client.height())
                return false;
            y += GetRowHeight(row);
        }
    }
    return y < client.height();
}

// Works in two stages: line steps until the cell is within the visible range, then further steps
// while its right or bottom edge is cut off. It uses the scroll handlers, so an open editor is
// closed whenever a step is made.
void CGridCtrl::EnsureVisible(int nRow, int nCol)
{
    if (!m_bRedraw || !IsValid(nRow, nCol))
        return;
    const CCellRange visible = GetVisibleCellRange();
    // One step for each column between the view and the target: with columns up to 6 in view and a
    // target of 9, the columns 7, 8 and 9 give three steps. Hidden columns are not counted,
    // because a line step passes over them by itself.
    for (int col = visible.GetMaxCol() + 1; col <= nCol; ++col)
        if (GetColumnWidth(col) > 0)
            OnHScroll(SB_LINERIGHT);
    for (int col = visible.GetMinCol() - 1; col >= nCol && col >= m_nFixedCols; --col)
        if (GetColumnWidth(col) > 0)
            OnHScroll(SB_LINELEFT);
    for (int row = visible.GetMaxRow() + 1; row <= nRow; ++row)
        if (GetRowHeight(row) > 0)
            OnVScroll(SB_LINEDOWN);
    for (int row = visible.GetMinRow() - 1; row >= nRow && row >= m_nFixedRows; --row)
        if (GetRowHeight(row) > 0)
            OnVScroll(SB_LINEUP);

    const QRect client = GetClientRect();
    QRect rect;
    // Limits the steps of both loops below together, so they end even if the geometry never
    // settles.
    int guard = m_nCols + m_nRows;
    // The loop stops once the cell is the first scrolled column: a cell wider than the view can't
    // fit, and a further step would scroll its start out of sight. It also stops when the bar no
    // longer moves.
    while (GetCellRect(nRow, nCol, rect) && rect.right() + 1 > client.width()
           && rect.left() > GetFixedColumnWidth() && guard-- > 0) {
        const int before = GetScrollPosition(SB_HORZ);
        OnHScroll(SB_LINERIGHT);
        if (GetScrollPosition(SB_HORZ) == before)
            break;
    }
    while (GetCellRect(nRow, nCol, rect) && rect.bottom() + 1 > client.height()
           && rect.top() > GetFixedRowHeight() && guard-- > 0) {
        const int before = GetScrollPosition(SB_VERT);
        OnVScroll(SB_LINEDOWN);
        if (GetScrollPosition(SB_VERT) == before)
            break;
    }
}

bool CGridCtrl::InvalidateCellRect(int nRow, int nCol)
{
    if (!m_bRedraw || !IsValid(nRow, nCol) || !IsCellVisible(nRow, nCol))
        return false;
    QRect rect;
    if (!GetCellRect(nRow, nCol, rect))
        return false;
    viewport()->update(rect.adjusted(0, 0, 1, 1));
    return true;
}

bool CGridCtrl::InvalidateCellRect(const CCellRange& range)
{
    if (!range.IsValid() || !m_bRedraw)
        return false;
    // Cutting the range to the visible cells keeps its first corner from being scrolled off, where
    // GetCellRangeRect would fail. The visible range holds no fixed cells, so those are not
    // repainted from here.
    const CCellRange visible = GetVisibleCellRange().Intersect(range);
    QRect rect;
    if (!GetCellRangeRect(visible, rect))
        return false;
    viewport()->update(rect.adjusted(0, 0, 1, 1));
    return true;
}

// ---- Selection and focus ---------------------------------------------------

CCellPos CGridCtrl::SetFocusCell(CCellPos cell)
{
    // Returns the cell that had the focus before the call. A position in the fixed cells is moved
    // to the first scrolled row or column, while -1 is kept and means no focus.
    if (cell == m_cellFocus)
        return m_cellFocus;
    const CCellPos previous = m_cellFocus;
    if (cell.row != -1 && cell.row < m_nFixedRows)
        cell.row = m_nFixedRows;
    if (cell.col != -1 && cell.col < m_nFixedCols)
        cell.col = m_nFixedCols;
    m_cellFocus = cell;
    // The flag is taken from the old cell before it is given to the new one, so at most one cell
    // is marked by this method. The old cell may no longer exist, for example after rows were
    // removed, hence the check.
    if (IsValid(previous)) {
        SetItemState(previous.row, previous.col, GetItemState(previous.row, previous.col) & ~GridCellState::Focused);
        RedrawCell(previous);
        if (m_bHighlightFocusHeaders) {
            // The headings of a column are redrawn only if the focus left that column; a move up
            // or down within it changes nothing there.
            if (previous.col != m_cellFocus.col)
                for (int row = 0; row < m_nFixedRows; ++row)
                    RedrawCell(row, previous.col);
            if (previous.row != m_cellFocus.row)
                for (int col = 0; col < m_nFixedCols; ++col)
                    RedrawCell(previous.row, col);
        }
    }
    if (IsValid(m_cellFocus)) {
        SetItemState(m_cellFocus.row, m_cellFocus.col,
                     GetItemState(m_cellFocus.row, m_cellFocus.col) | GridCellState::Focused);
        RedrawCell(m_cellFocus);
        if (m_bHighlightFocusHeaders) {
            if (previous.col != m_cellFocus.col)
                for (int row = 0; row < m_nFixedRows; ++row)
                    RedrawCell(row, m_cellFocus.col);
            if (previous.row != m_cellFocus.row)
                for (int col = 0; col < m_nFixedCols; ++col)
                    RedrawCell(m_cellFocus.row, col);
        }
    }
    return previous;
}

void CGridCtrl::SetSelectedRange(const CCellRange& range, bool bForceRepaint, bool bSelectCells)
{
    SetSelectedRange(range.GetMinRow(), range.GetMinCol(), range.GetMaxRow(), range.GetMaxCol(), bForceRepaint,
                     bSelectCells);
}

// With bSelectCells true the given range replaces the selection; with false only the cells of the
// range are deselected and the rest stay. Negative bounds mean no range, which leaves just the
// clearing, and ResetSelectedRange relies on that. Bounds inside the fixed cells are moved to the
// first scrolled row or column.
void CGridCtrl::SetSelectedRange(int nMinRow, int nMinCol, int nMaxRow, int nMaxCol, bool, bool bSelectCells)
{
    if (!m_bSelectable)
        return;
    const CCellRange visible = GetVisibleCellRange();
    if (nMinRow >= 0 && nMinRow < m_nFixedRows)
        nMinRow = m_nFixedRows;
    if (nMaxRow >= 0 && nMaxRow < m_nFixedRows)
        nMaxRow = m_nFixedRows;
    if (nMinCol >= 0 && nMinCol < m_nFixedCols)
        nMinCol = m_nFixedCols;
    if (nMaxCol >= 0 && nMaxCol < m_nFixedCols)
        nMaxCol = m_nFixedCols;
    const CCellRange newRange(nMinRow, nMinCol, nMaxRow, nMaxCol);
    const bool allBoundsSet = nMinRow >= 0 && nMinCol >= 0 && nMaxRow >= 0 && nMaxCol >= 0;

    if (bSelectCells) {
        // The loop works on a copy because it removes entries from m_selCells as it goes. Entries
        // that no longer lie in the grid are just dropped, as they have no cell whose state could
        // be changed.
        const QList<CCellPos> previous = m_selCells.values();
        for (const CCellPos& cell : previous) {
            if (!IsValid(cell)) {
                m_selCells.remove(SelectionKey(cell.row, cell.col));
                continue;
            }
            SetItemState(cell.row, cell.col, GetItemState(cell.row, cell.col) & ~GridCellState::Selected);
            m_selCells.remove(SelectionKey(cell.row, cell.col));
            // Cells inside the new range are not repainted here: they are unselected now, so the
            // last loop selects them again and repaints them.
            if (!newRange.InRange(cell) && visible.InRange(cell))
                InvalidateCellRect(cell);
        }
        // Adds back the cells saved in m_prevSelCells, so a new range can join an earlier
        // selection. Selecting single rows, or passing negative bounds, leaves them out.
        if (!IsSingleRowSelection() && allBoundsSet) {
            for (const CCellPos& cell : std::as_const(m_prevSelCells)) {
                if (!IsValid(cell))
                    continue;
                SetItemState(cell.row, cell.col, GetItemState(cell.row, cell.col) | GridCellState::Selected);
                if (visible.InRange(cell))
                    InvalidateCellRect(cell);
            }
        }
    }

    // A range that reaches past the last row or column is not cut down; none of its cells are
    // changed.
    if (allBoundsSet && nMaxRow < m_nRows && nMaxCol < m_nCols && nMinRow <= nMaxRow && nMinCol <= nMaxCol) {
        for (int row = nMinRow; row <= nMaxRow; ++row)
            for (int col = nMinCol; col <= nMaxCol; ++col) {
                const bool selected = IsCellSelected(row, col);
                // Cells already in the wanted state are skipped. The state is set for the whole
                // range, but only cells in view need a repaint.
                if (bSelectCells == selected)
                    continue;
                const UINT state = GetItemState(row, col);
                SetItemState(row, col,
                             bSelectCells ? (state | GridCellState::Selected) : (state & ~GridCellState::Selected));
                if (visible.InRange(row, col))
                    InvalidateCellRect(row, col);
            }
    }
}

void CGridCtrl::SelectAllCells()
{
    if (!m_bSelectable)
        return;
    // In a grid with only fixed rows, say 2 of 2, the bounds are 2 and 1; the upper one is raised
    // to 2, which is not below m_nRows, so no cell is selected.
    SetSelectedRange(m_nFixedRows, m_nFixedCols, m_nRows - 1, m_nCols - 1, false, true);
}

void CGridCtrl::SelectColumns(CCellPos currentCell, bool bForceRedraw, bool bSelectCells)
{
    if (!m_bSelectable || !IsValid(currentCell) || currentCell.col < m_nFixedCols)
        return;
    // Otherwise the range runs from m_cellSelStart to the current cell in either direction: a
    // start at column 5 and a current column of 2 select columns 2 to 5. If the start is still -1,
    // the lower bound becomes -1 and no new column is selected.
    if (IsSingleColumnSelection())
        SetSelectedRange(m_nFixedRows, currentCell.col, m_nRows - 1, currentCell.col, bForceRedraw, bSelectCells);
    else
        SetSelectedRange(m_nFixedRows, std::min(m_cellSelStart.col, currentCell.col), m_nRows - 1,
                         std::max(m_cellSelStart.col, currentCell.col), bForceRedraw, bSelectCells);
}

void CGridCtrl::SelectRows(CCellPos currentCell, bool bForceRedraw, bool bSelectCells)
{
    if (!m_bSelectable || !IsValid(currentCell) || currentCell.row < m_nFixedRows)
        return;
    if (IsSingleRowSelection())
        SetSelectedRange(currentCell.row, m_nFixedCols, currentCell.row, m_nCols - 1, bForceRedraw, bSelectCells);
    else
        SetSelectedRange(std::min(m_cellSelStart.row, currentCell.row), m_nFixedCols,
                         std::max(m_cellSelStart.row, currentCell.row), m_nCols - 1, bForceRedraw, bSelectCells);
}

void CGridCtrl::SelectCells(CCellPos currentCell, bool bForceRedraw, bool bSelectCells)
{
    if (!m_bSelectable || !IsValid(currentCell) || currentCell.row < m_nFixedRows
        || currentCell.col < m_nFixedCols)
        return;
    // The two cells are opposite corners in any arrangement, so the smaller and larger values are
    // taken separately for rows and columns.
    SetSelectedRange(std::min(m_cellSelStart.row, currentCell.row), std::min(m_cellSelStart.col, currentCell.col),
                     std::max(m_cellSelStart.row, currentCell.row), std::max(m_cellSelStart.col, currentCell.col),
                     bForceRedraw, bSelectCells);
}

void CGridCtrl::ExtendSelection(const CCellPos& cell)
{
    if (!m_bSelectable)
        return;
    // The mouse mode fixed when the selection began decides how the cell is read: as a column, a
    // row or a corner of a block. Selecting all ignores the cell, and other modes leave the
    // selection alone.
    switch (m_nMouseMode) {
    case GridMouseMode::SelectingAll: SelectAllCells(); break;
    case GridMouseMode::SelectingColumns: SelectColumns(cell, false, true); break;
    case GridMouseMode::SelectingRows: SelectRows(cell, false, true); break;
    case GridMouseMode::SelectingCells: SelectCells(cell, false, true); break;
    default: break;
    }
}

void CGridCtrl::ResetSelectedRange()
{
    // The saved cells are dropped too, or the next range selected would bring them back.
    m_prevSelCells.clear();
    SetSelectedRange(-1, -1, -1, -1, false, true);
}

void CGridCtrl::ClearSelection()
{
    m_prevSelCells.clear();
    SetSelectedRange(-1, -1, -1, -1, false, true);
    // Unlike ResetSelectedRange, this also removes the focus; (-1, -1) clears the flag of the old
    // cell and marks no new one.
    SetFocusCell(-1, -1);
}

CCellRange CGridCtrl::GetSelectedCellRange() const
{
    // The minimums start above any cell and the maximums below, so the first cell sets all four.
    // The result is the box around the selection and can hold unselected cells: (2, 5) and (4, 1)
    // give rows 2 to 4 and columns 1 to 5. With nothing selected the start values are returned, so
    // callers must check the range before using it.
    CCellRange range(m_nRows, m_nCols, -1, -1);
    for (const CCellPos& cell : m_selCells) {
        if (cell.row < range.GetMinRow())
            range.SetMinRow(cell.row);
        if (cell.col < range.GetMinCol())
            range.SetMinCol(cell.col);
        if (cell.row > range.GetMaxRow())
            range.SetMaxRow(cell.row);
        if (cell.col > range.GetMaxCol())
            range.SetMaxCol(cell.col);
    }
    return range;
}
