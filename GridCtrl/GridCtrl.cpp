// The grid's table: construction, default cells, the item interface, rows,
// columns and fixed cells, sizes and auto-size, sorting, virtual mode and
// text files. Drawing, input, editing, clipboard and printing live in the
// other GridCtrl*.cpp files.

#include <GridCtrl/GridCtrl.h>
#include <GridCtrl/InPlaceEdit.h>

#include <platform/Gbk.h>
#include <platform/MessageBox.h>
#include <platform/ProgramFiles.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QScrollBar>
#include <QStyleHints>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

// The system colours are read first because SetupDefaultCells copies them, and the default cells
// are ready before the row and column counts are set because CreateCell takes each new cell's
// format from them. The fixed counts come last, once the cells they mark exist.
CGridCtrl::CGridCtrl(int nRows, int nCols, int nFixedRows, int nFixedCols, QWidget* parent)
    : QAbstractScrollArea(parent)
{
    m_crWindowText = GetSysColor(COLOR_WINDOWTEXT);
    m_crWindow = GetSysColor(COLOR_WINDOW);
    m_cr3DFace = GetSysColor(COLOR_BTNFACE);
    m_crShadow = GetSysColor(COLOR_BTNSHADOW);
    m_crGridLines = RGB(0xC0, 0xC0, 0xC0);
    m_nWheelLines = GetMouseScrollLines();
    // The factory must be set before the counts below, since CreateCell answers null without one
    // and the rows would be filled with empty slots.
    m_pCellClass = &CreateGridCellOf<CGridCell>;

    setFrameShape(QFrame::StyledPanel);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With tracking on, mouse moves arrive even while no button is held down.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
        const bool vertical = bar == verticalScrollBar();
        // Both bars go through the vertical SB_ names. The horizontal codes of the Windows API
        // have the same values (line right equals line down, for instance), so OnHScroll can take
        // them unchanged.
        connect(bar, &QAbstractSlider::actionTriggered, this, [this, bar, vertical](int action) {
            int code = -1;
            switch (action) {
            case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
            case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
            case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
            case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
            case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
            case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
            case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
            default: return;
            }
            // The grid moves by rows and columns, not by the bar's own steps.
            if (code != SB_THUMBTRACK)
                bar->setSliderPosition(bar->value());
            if (vertical)
                OnVScroll(code);
            else
                OnHScroll(code);
        });
    }
    m_autoScrollTimer.setInterval(m_nTimerMs);
    connect(&m_autoScrollTimer, &QTimer::timeout, this, [this] { OnTimer(m_nTimer); });
    m_virtualCell.SetGrid(this);

    SetupDefaultCells();
    // This replaces the window colour that SetupDefaultCells has just given the ordinary default
    // cell, so the order of the two calls decides which background wins.
    SetGridBkColor(m_crShadow);
    // Rows are made with as many cells as there are columns at this moment. SetColumnCount then
    // widens each of them and creates the cells of the new columns.
    SetRowCount(nRows);
    SetColumnCount(nCols);
    SetFixedRowCount(nFixedRows);
    SetFixedColumnCount(nFixedCols);
    SetTitleTipTextClr(CLR_DEFAULT);
    SetTitleTipBackClr(CLR_DEFAULT);
    m_selCells.clear();
    m_prevSelCells.clear();
    m_bShadedPrint = true;
    SetPrintMarginInfo(2, 2, 4, 4, 1, 1, 1);
    m_titleTip.Create(this);
}

CGridCtrl::~CGridCtrl()
{
    // The owner hears nothing from a grid going away.
    blockSignals(true);
    // With redrawing off, Refresh no longer asks the viewport for a repaint while the table is
    // taken down.
    m_bRedraw = false;
    // An editor still open goes first, before it could report to a grid
    // half gone.
    qDeleteAll(viewport()->findChildren<CInPlaceEdit*>(Qt::FindDirectChildrenOnly));
    m_dropTarget.Revoke();
    DeleteAllItems();
    m_titleTip.DestroyWindow();
}

// Attaches the grid to its parent and puts the sizes back to the default cell's, so heights and
// widths set before this call are lost while rows, columns and cell contents stay. A null parent
// is refused before anything changes.
bool CGridCtrl::Create(const QRect& rect, QWidget* parent, UINT nID)
{
    if (!parent)
        return false;
    setParent(parent);
    setGeometry(rect);
    m_nID = nID;
    m_aRowHeights.assign(size_t(m_nRows), UINT(m_defCell.GetHeight()));
    m_aColWidths.assign(size_t(m_nCols), UINT(m_defCell.GetWidth()));
    SizesChanged();
    ForgetTopLeft();
    show();
    UpdateScrollBars();
    return true;
}

int CGridCtrl::GetMouseScrollLines()
{
    // A platform that reports no lines, or a negative number, gets 3 lines per wheel notch.
    const int lines = QGuiApplication::styleHints()->wheelScrollLines();
    return lines > 0 ? lines : 3;
}

// ---- Default cells, colours, flags -------------------------------------

CGridCellBase* CGridCtrl::GetDefaultCell(bool bFixedRow, bool bFixedCol) const
{
    auto* self = const_cast<CGridCtrl*>(this);
    if (bFixedRow && bFixedCol)
        return &self->m_defCornerCell;
    if (bFixedRow)
        return &self->m_defFixedRowCell;
    if (bFixedCol)
        return &self->m_defFixedColCell;
    return &self->m_defCell;
}

void CGridCtrl::SetupDefaultCells()
{
    m_defCell.SetGrid(this);
    m_defFixedColCell.SetGrid(this);
    m_defFixedRowCell.SetGrid(this);
    m_defCornerCell.SetGrid(this);
    m_defCell.SetTextClr(m_crWindowText);
    m_defCell.SetBackClr(m_crWindow);
    for (CGridDefaultCell* cell : {&m_defFixedColCell, &m_defFixedRowCell, &m_defCornerCell}) {
        cell->SetTextClr(m_crWindowText);
        cell->SetBackClr(m_cr3DFace);
    }
}

// The ordinary default cell takes the same colour as the empty area. In virtual mode GetCell
// starts from the default cell's background, so cells outside the fixed area that the owner gives
// no colour follow it as well. No repaint is asked for here.
void CGridCtrl::SetGridBkColor(COLORREF clr)
{
    m_crGridBack = clr;
    m_defCell.SetBackClr(clr);
}

void CGridCtrl::SetDefCellMargin(int nMargin)
{
    for (CGridDefaultCell* cell : {&m_defCell, &m_defFixedRowCell, &m_defFixedColCell, &m_defCornerCell})
        cell->SetMargin(UINT(nMargin));
}

// Only the fonts of the four default cells change. Stored row heights and column widths stay as
// they are until something sizes them again.
void CGridCtrl::SetGridFont(const QFont& font)
{
    for (CGridDefaultCell* cell : {&m_defCell, &m_defFixedColCell, &m_defFixedRowCell, &m_defCornerCell})
        cell->SetFont(&font);
    Refresh();
}

QFont CGridCtrl::GetGridFont() const
{
    return m_defCell.GetFontObject();
}

void CGridCtrl::EnableSelection(bool bEnable)
{
    // The first clearing runs while the old setting still holds: once m_bSelectable is false,
    // IsCellSelected answers false even for a cell that still carries the Selected bit.
    ClearSelection();
    m_bSelectable = bEnable;
    ClearSelection();
}

void CGridCtrl::SetGridLineStyle(int nStyle)
{
    m_nGridLineStyle = nStyle;
    Refresh();
}

void CGridCtrl::SetListMode(bool bEnableListMode)
{
    ClearSelection();
    SetSortColumn(-1);
    m_bListMode = bEnableListMode;
    SetFixedRowSelects(false);
    Refresh();
}

void CGridCtrl::Refresh()
{
    // update() only schedules a paint, and Qt merges several requests into one, so methods may
    // call Refresh freely in the middle of a change.
    if (m_bRedraw)
        viewport()->update();
}

// ---- Cell types ---------------------------------------------------------

bool CGridCtrl::SetDefaultCellType(GridCellFactory factory)
{
    if (!factory)
        return false;
    // The factory serves cells created from now on. Cells already in the table keep their type
    // until SetCellType replaces them.
    m_pCellClass = factory;
    return true;
}

// Replaces one cell by a cell of another type with the same content. The new cell is made and
// checked first, so a failing factory leaves the old one in place.
bool CGridCtrl::SetCellType(int nRow, int nCol, GridCellFactory factory)
{
    if (m_bVirtual || !IsValid(nRow, nCol) || !factory)
        return false;
    CGridCellBase* newCell = factory();
    if (!newCell)
        return false;
    CGridCellBase* oldCell = GetCell(nRow, nCol);
    // The assignment carries over content, look and state bits, the fixed and selected bits among
    // them. The coordinates are not part of it; SetCell gives those.
    if (oldCell)
        *newCell = *oldCell;
    SetCell(nRow, nCol, newCell);
    // SetCell only overwrites the slot, so the old cell must be freed here, after nothing in the
    // table points to it any more.
    delete oldCell;
    return true;
}

// Puts pCell into the slot and tells it its coordinates, without deleting the cell that was there.
// The caller has to keep or free that one; SwapRows depends on this when it exchanges two
// pointers. A null pCell empties the slot.
bool CGridCtrl::SetCell(int nRow, int nCol, CGridCellBase* pCell)
{
    if (m_bVirtual || !IsValid(nRow, nCol))
        return false;
    GridRow* row = m_rows[size_t(nRow)];
    if (!row)
        return false;
    if (pCell)
        pCell->SetCoords(nRow, nCol);
    (*row)[size_t(nCol)] = pCell;
    return true;
}

// For a stored table this is a lookup that may give null. In virtual mode it builds the cell on
// demand and returns the one shared m_virtualCell, so the next GetCell call overwrites the result:
// read what is needed before asking for another cell, and never keep or delete the pointer.
CGridCellBase* CGridCtrl::GetCell(int nRow, int nCol) const
{
    if (!IsValid(nRow, nCol))
        return nullptr;
    if (!m_bVirtual) {
        const GridRow* row = m_rows[size_t(nRow)];
        return row ? (*row)[size_t(nCol)] : nullptr;
    }
    const bool fixedRow = nRow < m_nFixedRows;
    const bool fixedCol = nCol < m_nFixedCols;
    const CGridCellBase* def = GetDefaultCell(fixedRow, fixedCol);
    GridItem& item = m_virtualInfo.item;
    // Starting from a fresh item keeps the text of the previously requested cell from showing up
    // in one the owner leaves unanswered.
    item = GridItem();
    item.row = nRow;
    item.col = nCol;
    // Every mask bit is set, so the request covers all fields. Each one is filled with the default
    // cell's value first, and the owner needs to write only what differs.
    item.mask = 0xFFFFFFFFu;
    item.nState = 0;
    item.nFormat = def->GetFormat();
    item.iImage = def->GetImage();
    item.crBkClr = def->GetBackClr();
    item.crFgClr = def->GetTextClr();
    item.lParam = def->GetData();
    item.lfFont = def->GetFontObject();
    item.nMargin = def->GetMargin();
    // In virtual mode IsCellSelected looks in m_selCells and does not call GetCell, so this does
    // not recurse.
    if (IsCellSelected(nRow, nCol))
        item.nState |= GridCellState::Selected;
    if (fixedRow)
        item.nState |= GridCellState::Fixed | GridCellState::FixedRow;
    if (fixedCol)
        item.nState |= GridCellState::Fixed | GridCellState::FixedColumn;
    if (CCellPos(nRow, nCol) == m_cellFocus)
        item.nState |= GridCellState::Focused;
    // The owner must answer before this call returns, since the item is copied into the shared
    // cell right below. It may also change the state bits set above.
    SendDisplayRequestToParent(&m_virtualInfo);

    CGridCell& cell = m_virtualCell;
    cell.Reset();
    cell.SetState(item.nState);
    cell.SetFormat(item.nFormat);
    cell.SetImage(item.iImage);
    cell.SetBackClr(item.crBkClr);
    cell.SetTextClr(item.crFgClr);
    cell.SetData(item.lParam);
    cell.SetFont(&item.lfFont);
    cell.SetMargin(item.nMargin);
    cell.SetText(item.strText);
    cell.SetGrid(const_cast<CGridCtrl*>(this));
    return &cell;
}

// ---- Item interface -----------------------------------------------------

bool CGridCtrl::SetItemText(int nRow, int nCol, const QString& str)
{
    if (m_bVirtual)
        return false;
    CGridCellBase* cell = GetCell(nRow, nCol);
    if (!cell)
        return false;
    cell->SetText(str);
    SetModified(true, nRow, nCol);
    return true;
}

bool CGridCtrl::SetItemTextFmt(int nRow, int nCol, const char* szFmt, ...)
{
    if (m_bVirtual || !GetCell(nRow, nCol) || !szFmt)
        return false;
    va_list args;
    va_start(args, szFmt);
    // The first vsnprintf only measures and uses up the list it is given, so it works on a copy
    // and the original stays fresh for the second pass. "%d/%d" with 3 and 12 measures 4, the
    // buffer gets 5 bytes for the closing zero, and truncating leaves "3/12". A negative length
    // from a formatting error ends as an empty text.
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, szFmt, copy);
    va_end(copy);
    QByteArray buffer(qMax(0, length) + 1, '\0');
    std::vsnprintf(buffer.data(), size_t(buffer.size()), szFmt, args);
    va_end(args);
    buffer.truncate(qMax(0, length));
    return SetItemText(nRow, nCol, QString::fromUtf8(buffer));
}

QString CGridCtrl::GetItemText(int nRow, int nCol) const
{
    const CGridCellBase* cell = GetCell(nRow, nCol);
    return cell ? cell->GetText() : QString();
}

bool CGridCtrl::SetItemData(int nRow, int nCol, LPARAM lParam)
{
    if (m_bVirtual)
        return false;
    CGridCellBase* cell = GetCell(nRow, nCol);
    if (!cell)
        return false;
    cell->SetData(lParam);
    SetModified(true, nRow, nCol);
    return true;
}

LPARAM CGridCtrl::GetItemData(int nRow, int nCol) const
{
    const CGridCellBase* cell = GetCell(nRow, nCol);
    return cell ? cell->GetData() : 0;
}

bool CGridCtrl::SetItemImage(int nRow, int nCol, int iImage)
{
    if (m_bVirtual)
        return false;
    CGridCellBase* cell = GetCell(nRow, nCol);
    if (!cell)
        return false;
    cell->SetImage(iImage);
    SetModified(true, nRow, nCol);
    return true;
}

int CGridCtrl::GetItemImage(int nRow, int nCol) const
{
    const CGridCellBase* cell = GetCell(nRow, nCol);
    return cell ? cell->GetImage() : -1;
}

// Replaces the whole state, so to change one bit callers pass the result of GetItemState with that
// bit added or removed. m_selCells is brought in line first, while the cell still holds its old
// state to compare with. In virtual mode that table is all that changes, and the answer is false.
bool CGridCtrl::SetItemState(int nRow, int nCol, UINT state)
{
    const bool selected = IsCellSelected(nRow, nCol);
    const quint64 key = SelectionKey(nRow, nCol);
    if (selected && !(state & GridCellState::Selected))
        m_selCells.remove(key);
    else if (!selected && (state & GridCellState::Selected) && IsValid(nRow, nCol))
        m_selCells.insert(key, CCellPos(nRow, nCol));
    if (m_bVirtual)
        return false;
    CGridCellBase* cell = GetCell(nRow, nCol);
    if (!cell)
        return false;
    cell->SetState(state);
    return true;
}

UINT CGridCtrl::GetItemState(int nRow, int nCol) const
{
    const CGridCellBase* cell = GetCell(nRow, nCol);
    return cell ? cell->GetState() : 0;
}

bool CGridCtrl::SetItemFormat(int nRow, int nCol, UINT nFormat)
{
    if (m_bVirtual)
        return false;
    CGridCellBase* cell = GetCell(nRow, nCol);
    if (!cell)
        return false;
    cell->SetFormat(nFormat);
    return true;
}

UINT CGridCtrl::GetItemFormat(int nRow, int nCol) const
{
    const CGridCellBase* cell = GetCell(nRow, nCol);
    return cell ? cell->GetFormat() : 0;
}

bool CGridCtrl::SetItemBkColour(int nRow, int nCol, COLORREF cr)
{
    if (m_bVirtual)
        return false;
    CGridCellBase* cell = GetCell(nRow, nCol);
    if (!cell)
        return false;
    cell->SetBackClr(cr);
    return true;
}

COLORREF CGridCtrl::GetItemBkColour(int nRow, int nCol) const
{
    const CGridCellBase* cell = GetCell(nRow, nCol);
    return cell ? cell->GetBackClr() : 0;
}

bool CGridCtrl::SetItemFgColour(int nRow, int nCol, COLORREF cr)
{
    if (m_bVirtual)
        return false;
    CGridCellBase* cell = GetCell(nRow, nCol);
    if (!cell)
        return false;
    cell->SetTextClr(cr);
    return true;
}

COLORREF CGridCtrl::GetItemFgColour(int nRow, int nCol) const
{
    const CGridCellBase* cell = GetCell(nRow, nCol);
    return cell ? cell->GetTextClr() : 0;
}

bool CGridCtrl::SetItemFont(int nRow, int nCol, const QFont* font)
{
    if (m_bVirtual)
        return false;
    CGridCellBase* cell = GetCell(nRow, nCol);
    if (!cell)
        return false;
    cell->SetFont(font);
    return true;
}

const QFont* CGridCtrl::GetItemFont(int nRow, int nCol) const
{
    const CGridCellBase* cell = GetCell(nRow, nCol);
    // A position without a cell gets the font of the default cell that would apply there. A
    // negative index is below the fixed count and so counts as fixed.
    if (!cell)
        return GetDefaultCell(nRow < m_nFixedRows, nCol < m_nFixedCols)->GetFont();
    return cell->GetFont();
}

bool CGridCtrl::IsItemEditing(int nRow, int nCol) const
{
    const CGridCellBase* cell = GetCell(nRow, nCol);
    return cell && cell->IsEditing();
}

bool CGridCtrl::SetItem(const GridItem* pItem)
{
    if (!pItem || m_bVirtual)
        return false;
    CGridCellBase* cell = GetCell(pItem->row, pItem->col);
    if (!cell)
        return false;
    // Marking comes before the fields are written, so when the mask includes the state,
    // pItem->nState replaces the Modified bit set here and stands exactly as given.
    SetModified(true, pItem->row, pItem->col);
    if (pItem->mask & GridItemMask::Text)
        cell->SetText(pItem->strText);
    if (pItem->mask & GridItemMask::Data)
        cell->SetData(pItem->lParam);
    if (pItem->mask & GridItemMask::Image)
        cell->SetImage(pItem->iImage);
    if (pItem->mask & GridItemMask::State)
        SetItemState(pItem->row, pItem->col, pItem->nState);
    if (pItem->mask & GridItemMask::Format)
        cell->SetFormat(pItem->nFormat);
    if (pItem->mask & GridItemMask::Background)
        cell->SetBackClr(pItem->crBkClr);
    if (pItem->mask & GridItemMask::Foreground)
        cell->SetTextClr(pItem->crFgClr);
    if (pItem->mask & GridItemMask::Font)
        cell->SetFont(&pItem->lfFont);
    if (pItem->mask & GridItemMask::Margin)
        cell->SetMargin(pItem->nMargin);
    return true;
}

// Fills only the fields named in the mask and leaves the others untouched. It reads through
// GetCell, so unlike SetItem it also works in virtual mode.
bool CGridCtrl::GetItem(GridItem* pItem)
{
    if (!pItem)
        return false;
    CGridCellBase* cell = GetCell(pItem->row, pItem->col);
    if (!cell)
        return false;
    if (pItem->mask & GridItemMask::Text)
        pItem->strText = cell->GetText();
    if (pItem->mask & GridItemMask::Data)
        pItem->lParam = cell->GetData();
    if (pItem->mask & GridItemMask::Image)
        pItem->iImage = cell->GetImage();
    if (pItem->mask & GridItemMask::State)
        pItem->nState = cell->GetState();
    if (pItem->mask & GridItemMask::Format)
        pItem->nFormat = cell->GetFormat();
    if (pItem->mask & GridItemMask::Background)
        pItem->crBkClr = cell->GetBackClr();
    if (pItem->mask & GridItemMask::Foreground)
        pItem->crFgClr = cell->GetTextClr();
    if (pItem->mask & GridItemMask::Font)
        pItem->lfFont = cell->GetFontObject();
    if (pItem->mask & GridItemMask::Margin)
        pItem->nMargin = cell->GetMargin();
    return true;
}

bool CGridCtrl::IsValid(const CCellRange& range) const
{
    // Both corners must lie inside the table and be in order, so the (-1, -1, -1, -1) range that
    // stands for no cells is rejected, and an empty grid has no valid range at all.
    return range.GetMinRow() >= 0 && range.GetMinCol() >= 0 && range.GetMaxRow() >= 0 && range.GetMaxCol() >= 0
        && range.GetMaxRow() < m_nRows && range.GetMaxCol() < m_nCols && range.GetMinRow() <= range.GetMaxRow()
        && range.GetMinCol() <= range.GetMaxCol();
}

bool CGridCtrl::IsCellEditable(int nRow, int nCol) const
{
    return m_bEditable && !(GetItemState(nRow, nCol) & GridCellState::ReadOnly);
}

bool CGridCtrl::IsCellSelected(int nRow, int nCol) const
{
    if (!m_bSelectable)
        return false;
    // Stored cells carry the Selected bit themselves. A virtual cell is rebuilt at each request
    // and cannot remember it, which leaves m_selCells as the record.
    if (m_bVirtual)
        return m_selCells.contains(SelectionKey(nRow, nCol));
    const CGridCellBase* cell = GetCell(nRow, nCol);
    return cell && cell->IsSelected();
}

// With a row and a column above 0 this marks or clears one cell; with anything else it sets the
// flag of the grid as a whole. A text set at (3, 0) therefore raises m_bModified but no cell bit.
// Clearing one cell leaves the grid flag alone, because other cells may still be modified.
void CGridCtrl::SetModified(bool bModified, int nRow, int nCol)
{
    // A negative column means the change may touch any column, as when rows are added or removed,
    // so the sort mark goes then too.
    if (nCol < 0 || nCol == m_nSortCol)
        SetSortColumn(-1);
    if (nRow > 0 && nCol > 0) {
        if (bModified) {
            SetItemState(nRow, nCol, GetItemState(nRow, nCol) | GridCellState::Modified);
            m_bModified = true;
        } else {
            SetItemState(nRow, nCol, GetItemState(nRow, nCol) & ~GridCellState::Modified);
        }
    } else {
        m_bModified = bModified;
    }
    // Once the grid as a whole counts as unmodified, no stored cell may keep its own bit, so they
    // are all cleared. The bit is written directly to the cells, as the selection does not change.
    if (!m_bModified && !m_bVirtual) {
        for (GridRow* row : m_rows) {
            if (!row)
                continue;
            for (CGridCellBase* cell : *row)
                if (cell)
                    cell->SetState(cell->GetState() & ~GridCellState::Modified);
        }
    }
}

bool CGridCtrl::GetModified(int nRow, int nCol) const
{
    if (nRow > 0 && nCol > 0)
        return (GetItemState(nRow, nCol) & GridCellState::Modified) != 0;
    return m_bModified;
}

// Searches from the given cell for the next one that matches at least one of the state flags,
// without testing the cell itself. The fixed area bounds the search at the top and left. (-1, -1)
// means nothing was found.
CCellPos CGridCtrl::GetNextItem(const CCellPos& cell, int nFlags) const
{
    auto matches = [this, nFlags](int row, int col) {
        const UINT state = GetItemState(row, col);
        return ((nFlags & GridNextItem::Focused) && (state & GridCellState::Focused))
            || ((nFlags & GridNextItem::Selected) && (state & GridCellState::Selected))
            || ((nFlags & GridNextItem::DropHighlighted) && (state & GridCellState::DropHighlighted))
            || ((nFlags & GridNextItem::ReadOnly) && (state & GridCellState::ReadOnly))
            || ((nFlags & GridNextItem::Fixed) && (state & GridCellState::Fixed))
            || ((nFlags & GridNextItem::Modified) && (state & GridCellState::Modified));
    };
    const int R = cell.row;
    const int C = cell.col;
    const int firstRow = m_nFixedRows;
    const int firstCol = m_nFixedCols;
    // All reads on like text: it finishes the current row, then starts each following row at the
    // first unfixed column. From (2, 4) in 6 columns with 1 fixed it tries (2, 5), then (3, 1).
    // From (-1, -1) it begins at the first unfixed cell. The mask is compared in full, so a flag
    // sharing some of its bits does not match.
    if ((nFlags & GridNextItem::All) == GridNextItem::All) {
        int row = R <= 0 ? firstRow : R;
        int col = C + 1 <= 0 ? firstCol : C + 1;
        for (; row < m_nRows; ++row, col = firstCol)
            for (; col < m_nCols; ++col)
                if (matches(row, col))
                    return CCellPos(row, col);
        return CCellPos(-1, -1);
    }
    // Area keeps the same first column in every row. From (2, 4) in 6 columns it tries (2, 5), (3,
    // 5), (4, 5) and never goes back to the columns on the left.
    if ((nFlags & GridNextItem::Area) == GridNextItem::Area) {
        const int startCol = C + 1 <= 0 ? firstCol : C + 1;
        for (int row = R <= 0 ? firstRow : R; row < m_nRows; ++row)
            for (int col = startCol; col < m_nCols; ++col)
                if (matches(row, col))
                    return CCellPos(row, col);
        return CCellPos(-1, -1);
    }
    // The directional searches stay in one row or one column. When several directions are given,
    // the first one tested here wins.
    if (nFlags & GridNextItem::Above) {
        for (int row = R - 1; row >= firstRow; --row)
            if (matches(row, C))
                return CCellPos(row, C);
    } else if (nFlags & GridNextItem::Below) {
        for (int row = R + 1; row < m_nRows; ++row)
            if (matches(row, C))
                return CCellPos(row, C);
    } else if (nFlags & GridNextItem::ToLeft) {
        for (int col = C - 1; col >= firstCol; --col)
            if (matches(R, col))
                return CCellPos(R, col);
    } else if (nFlags & GridNextItem::ToRight) {
        for (int col = C + 1; col < m_nCols; ++col)
            if (matches(R, col))
                return CCellPos(R, col);
    }
    return CCellPos(-1, -1);
}

LRESULT CGridCtrl::SendMessageToParent(int nRow, int nCol, int nMessage)
{
    NMGRIDCELL record;
    record.hdr.hwndFrom = this;
    record.hdr.idFrom = m_nID;
    record.hdr.code = nMessage;
    record.iRow = nRow;
    record.iColumn = nCol;
    LRESULT answer = 0;
    // The record and the answer live on this stack frame, so receivers must be connected directly
    // and must not keep the pointers. The answer stays 0 when no receiver writes one or signals
    // are blocked.
    emit GridNotify(record, &answer);
    return answer;
}

void CGridCtrl::SendDisplayRequestToParent(GridDispInfo* pDisplayInfo) const
{
    pDisplayInfo->hdr.hwndFrom = const_cast<CGridCtrl*>(this);
    pDisplayInfo->hdr.idFrom = m_nID;
    pDisplayInfo->hdr.code = LVN_GETDISPINFO;
    emit const_cast<CGridCtrl*>(this)->DisplayInfoRequested(pDisplayInfo);
}

// Tells the owner of a virtual grid which cells are about to be requested. The sizing methods send
// the real range before they walk it and a range of -1s when they are done.
void CGridCtrl::SendCacheHintToParent(const CCellRange& range) const
{
    GridCacheHint hint;
    hint.hdr.hwndFrom = const_cast<CGridCtrl*>(this);
    hint.hdr.idFrom = m_nID;
    hint.hdr.code = LVN_ODCACHEHINT;
    hint.range = range;
    emit const_cast<CGridCtrl*>(this)->CacheHint(hint);
}

// ---- Rows and columns ---------------------------------------------------

bool CGridCtrl::SetRowCount(int nRows)
{
    if (nRows < 0)
        return false;
    if (nRows == m_nRows)
        return true;
    ForgetTopLeft();
    SizesChanged();
    if (nRows < m_nFixedRows)
        m_nFixedRows = nRows;
    // The focus leaves before the rows are destroyed, while its old cell still exists.
    if (m_cellFocus.row >= nRows)
        SetFocusCell(-1, -1);
    if (nRows < m_nRows) {
        if (!m_bVirtual) {
            // Going from 5 rows to 3 destroys the cells of rows 3 and 4. DestroyCell finds them
            // through m_rows, so the row objects and the vector entries may go only afterwards.
            for (int row = nRows; row < m_nRows; ++row) {
                if (m_rows[size_t(row)])
                    for (int col = 0; col < m_nCols; ++col)
                        DestroyCell(row, col);
                delete m_rows[size_t(row)];
            }
            m_rows.resize(size_t(nRows));
        }
        m_nRows = nRows;
    }
    bool result = true;
    try {
        const int oldRows = m_nRows;
        m_aRowHeights.resize(size_t(nRows));
        if (m_bVirtual) {
            m_nRows = nRows;
            for (int row = oldRows; row < nRows; ++row)
                m_aRowHeights[size_t(row)] = UINT(m_defCell.GetHeight());
        } else {
            m_rows.resize(size_t(nRows), nullptr);
            for (int row = oldRows; row < nRows; ++row) {
                m_aRowHeights[size_t(row)] = UINT(m_defCell.GetHeight());
                auto* gridRow = new GridRow(size_t(m_nCols), nullptr);
                m_rows[size_t(row)] = gridRow;
                for (int col = 0; col < m_nCols; ++col)
                    (*gridRow)[size_t(col)] = CreateCell(row, col);
                // The count grows only after a row has all its cells. If memory runs out on the
                // way, m_nRows names the finished rows, and the handler below cuts both vectors
                // back to that number.
                ++m_nRows;
            }
        }
    } catch (const std::bad_alloc&) {
        AfxMessageBox(QStringLiteral("内存不足。"), MB_OK | MB_ICONERROR);
        m_aRowHeights.resize(size_t(m_nRows));
        if (!m_bVirtual)
            m_rows.resize(size_t(m_nRows));
        result = false;
    }
    // The negative column makes SetModified drop the sort mark as well, since new rows are not in
    // sorted order.
    SetModified(true, -1, -1);
    UpdateScrollBars();
    Refresh();
    return result;
}

bool CGridCtrl::SetColumnCount(int nCols)
{
    if (nCols < 0)
        return false;
    if (nCols == m_nCols)
        return true;
    ForgetTopLeft();
    SizesChanged();
    if (nCols < m_nFixedCols)
        m_nFixedCols = nCols;
    if (m_cellFocus.col >= nCols)
        SetFocusCell(-1, -1);
    if (nCols < m_nCols && !m_bVirtual) {
        // The cells must be freed before the rows shrink below, because resizing a vector of
        // pointers frees no cell.
        for (int row = 0; row < m_nRows; ++row)
            if (m_rows[size_t(row)])
                for (int col = nCols; col < m_nCols; ++col)
                    DestroyCell(row, col);
    }
    bool result = true;
    const int oldCols = m_nCols;
    try {
        m_aColWidths.resize(size_t(nCols));
        if (!m_bVirtual)
            for (GridRow* row : m_rows)
                if (row)
                    row->resize(size_t(nCols), nullptr);
        // New columns take the width of the fixed column default cell, while Create uses the
        // ordinary default cell for its widths.
        for (int col = oldCols; col < nCols; ++col)
            m_aColWidths[size_t(col)] = UINT(m_defFixedColCell.GetWidth());
        if (!m_bVirtual) {
            for (int row = 0; row < m_nRows; ++row) {
                GridRow* gridRow = m_rows[size_t(row)];
                if (!gridRow)
                    continue;
                for (int col = oldCols; col < nCols; ++col)
                    (*gridRow)[size_t(col)] = CreateCell(row, col);
            }
        }
        m_nCols = nCols;
    } catch (const std::bad_alloc&) {
        AfxMessageBox(QStringLiteral("内存不足。"), MB_OK | MB_ICONERROR);
        // Keep only the columns every row and the width array hold.
        const int kept = std::min(oldCols, nCols);
        m_aColWidths.resize(size_t(kept));
        for (int row = 0; row < m_nRows && !m_bVirtual; ++row) {
            GridRow* gridRow = m_rows[size_t(row)];
            if (!gridRow)
                continue;
            // When memory ran out, some rows may already have been widened and others not, so each
            // row is cut by its own size. Deleting a slot that is still null does nothing.
            for (size_t col = size_t(kept); col < gridRow->size(); ++col)
                delete (*gridRow)[col];
            gridRow->resize(size_t(kept));
        }
        m_nCols = kept;
        result = false;
    }
    SetModified(true, -1, -1);
    UpdateScrollBars();
    Refresh();
    return result;
}

bool CGridCtrl::SetFixedRowCount(int nFixedRows)
{
    if (nFixedRows == m_nFixedRows)
        return true;
    if (nFixedRows < 0)
        return false;
    ResetSelectedRange();
    ForgetTopLeft();
    SizesChanged();
    // The table grows when more fixed rows are asked for than it has. The added rows start as
    // ordinary ones and get their fixed bits in the loop below, because m_nFixedRows still holds
    // the old count.
    if (nFixedRows > m_nRows && !SetRowCount(nFixedRows))
        return false;
    if (m_cellFocus.row >= 0 && m_cellFocus.row < nFixedRows)
        SetFocusCell(-1, -1);
    // Virtual cells need no change: GetCell works out their fixed bits from the counts at each
    // request.
    if (!m_bVirtual) {
        if (nFixedRows > m_nFixedRows) {
            // Rows that become fixed have their own colours reset to CLR_DEFAULT, so that a colour
            // set while they were ordinary does not stay on a heading.
            for (int row = m_nFixedRows; row < nFixedRows; ++row)
                for (int col = 0; col < m_nCols; ++col) {
                    SetItemState(row, col, GetItemState(row, col) | GridCellState::Fixed | GridCellState::FixedRow);
                    SetItemBkColour(row, col, CLR_DEFAULT);
                    SetItemFgColour(row, col, CLR_DEFAULT);
                }
        } else {
            for (int row = nFixedRows; row < m_nFixedRows; ++row) {
                // A cell in a fixed column remains fixed without this row, so it loses only its
                // FixedRow bit. Going from 2 fixed rows to 1 with 1 fixed column, cell (1, 0)
                // stays Fixed and FixedColumn, while (1, 1) and those to its right lose both bits.
                for (int col = 0; col < m_nFixedCols; ++col)
                    SetItemState(row, col, GetItemState(row, col) & ~GridCellState::FixedRow);
                for (int col = m_nFixedCols; col < m_nCols; ++col) {
                    SetItemState(row, col,
                                 GetItemState(row, col) & ~(GridCellState::Fixed | GridCellState::FixedRow));
                    SetItemBkColour(row, col, CLR_DEFAULT);
                    SetItemFgColour(row, col, CLR_DEFAULT);
                }
            }
        }
    }
    m_nFixedRows = nFixedRows;
    Refresh();
    return true;
}

bool CGridCtrl::SetFixedColumnCount(int nFixedCols)
{
    if (nFixedCols == m_nFixedCols)
        return true;
    if (nFixedCols < 0)
        return false;
    if (nFixedCols > m_nCols && !SetColumnCount(nFixedCols))
        return false;
    if (m_cellFocus.col >= 0 && m_cellFocus.col < nFixedCols)
        SetFocusCell(-1, -1);
    ResetSelectedRange();
    ForgetTopLeft();
    SizesChanged();
    if (!m_bVirtual) {
        if (nFixedCols > m_nFixedCols) {
            for (int row = 0; row < m_nRows; ++row)
                for (int col = m_nFixedCols; col < nFixedCols; ++col) {
                    SetItemState(row, col,
                                 GetItemState(row, col) | GridCellState::Fixed | GridCellState::FixedColumn);
                    SetItemBkColour(row, col, CLR_DEFAULT);
                    SetItemFgColour(row, col, CLR_DEFAULT);
                }
        } else {
            // The counterpart of the row case: cells in the fixed rows keep their Fixed bit and
            // lose only FixedColumn, and the cells below lose both.
            for (int col = nFixedCols; col < m_nFixedCols; ++col) {
                for (int row = 0; row < m_nFixedRows; ++row)
                    SetItemState(row, col, GetItemState(row, col) & ~GridCellState::FixedColumn);
                for (int row = m_nFixedRows; row < m_nRows; ++row) {
                    SetItemState(row, col,
                                 GetItemState(row, col) & ~(GridCellState::Fixed | GridCellState::FixedColumn));
                    SetItemBkColour(row, col, CLR_DEFAULT);
                    SetItemFgColour(row, col, CLR_DEFAULT);
                }
            }
        }
    }
    m_nFixedCols = nFixedCols;
    Refresh();
    return true;
}

// Inserts before nColumn, or appends when it is negative or equal to the column count, and returns
// the index used. A place among the fixed columns or past the end gives -1. The heading goes into
// row 0, so an empty grid first gets one row.
int CGridCtrl::InsertColumn(const QString& strHeading, UINT nFormat, int nColumn)
{
    if (nColumn >= 0 && nColumn < m_nFixedCols)
        return -1;
    if (nColumn > m_nCols)
        return -1;
    ForgetTopLeft();
    SizesChanged();
    ResetSelectedRange();
    if (m_nRows < 1)
        SetRowCount(1);
    if (nColumn == m_nCols)
        nColumn = -1;
    try {
        if (nColumn < 0) {
            nColumn = m_nCols;
            m_aColWidths.push_back(0);
            if (!m_bVirtual)
                for (int row = 0; row < m_nRows; ++row) {
                    GridRow* gridRow = m_rows[size_t(row)];
                    if (!gridRow)
                        return -1;
                    gridRow->push_back(CreateCell(row, nColumn));
                }
        } else {
            // The width starts at 0 as a placeholder, to keep the width array in step with the
            // rows. The heading's measured width replaces it below.
            m_aColWidths.insert(m_aColWidths.begin() + nColumn, 0);
            if (!m_bVirtual)
                for (int row = 0; row < m_nRows; ++row) {
                    GridRow* gridRow = m_rows[size_t(row)];
                    if (!gridRow)
                        return -1;
                    gridRow->insert(gridRow->begin() + nColumn, CreateCell(row, nColumn));
                }
        }
    } catch (const std::bad_alloc&) {
        AfxMessageBox(QStringLiteral("内存不足。"), MB_OK | MB_ICONERROR);
        return -1;
    }
    // The count has to include the new column before the calls below, since GetCell refuses a
    // position outside the table.
    ++m_nCols;
    SetItemText(0, nColumn, strHeading);
    for (int row = 0; row < m_nRows; ++row)
        SetItemFormat(row, nColumn, nFormat);
    m_aColWidths[size_t(nColumn)] = UINT(GetTextExtent(0, nColumn, strHeading).width());
    SizesChanged();
    // A focus right of the new column moves along with its cell: with the focus at 4, an insertion
    // at 2 makes it 5.
    if (m_cellFocus.col >= 0 && nColumn < m_cellFocus.col)
        ++m_cellFocus.col;
    UpdateScrollBars();
    SetModified(true, -1, -1);
    return nColumn;
}

// Appends for a negative nRow, otherwise inserts before it. Unlike InsertColumn it refuses an
// index equal to the count. The heading goes into column 0, so a grid without columns gets one
// first.
int CGridCtrl::InsertRow(const QString& strHeading, int nRow)
{
    if (nRow >= 0 && nRow < m_nFixedRows)
        return -1;
    if (nRow >= 0 && nRow >= m_nRows)
        return -1;
    ForgetTopLeft();
    SizesChanged();
    ResetSelectedRange();
    if (m_nCols < 1)
        SetColumnCount(1);
    try {
        if (nRow < 0) {
            nRow = m_nRows;
            m_aRowHeights.push_back(0);
            if (!m_bVirtual)
                m_rows.push_back(new GridRow(size_t(m_nCols), nullptr));
        } else {
            m_aRowHeights.insert(m_aRowHeights.begin() + nRow, 0);
            if (!m_bVirtual)
                m_rows.insert(m_rows.begin() + nRow, new GridRow(size_t(m_nCols), nullptr));
        }
    } catch (const std::bad_alloc&) {
        AfxMessageBox(QStringLiteral("内存不足。"), MB_OK | MB_ICONERROR);
        return -1;
    }
    ++m_nRows;
    if (!m_bVirtual) {
        GridRow* gridRow = m_rows[size_t(nRow)];
        if (!gridRow)
            return -1;
        for (int col = 0; col < m_nCols; ++col)
            (*gridRow)[size_t(col)] = CreateCell(nRow, col);
    }
    SetItemText(nRow, 0, strHeading);
    // An empty heading gives nothing to measure, so the row takes the default height of a fixed
    // row. Otherwise the heading alone decides, whatever the other cells will hold.
    m_aRowHeights[size_t(nRow)] = strHeading.isEmpty() ? UINT(m_defFixedRowCell.GetHeight())
                                                       : UINT(GetTextExtent(nRow, 0, strHeading).height());
    SizesChanged();
    if (m_cellFocus.row >= 0 && nRow < m_cellFocus.row)
        ++m_cellFocus.row;
    UpdateScrollBars();
    SetModified(true, -1, -1);
    return nRow;
}

// Frees the column's cell in each row, then closes the gap in the rows and in the widths. Deleting
// a fixed column also lowers the fixed count, so the columns that were fixed beside it remain so.
bool CGridCtrl::DeleteColumn(int nColumn)
{
    if (nColumn < 0 || nColumn >= m_nCols)
        return false;
    ResetSelectedRange();
    ForgetTopLeft();
    SizesChanged();
    if (!m_bVirtual)
        for (int row = 0; row < m_nRows; ++row) {
            GridRow* gridRow = m_rows[size_t(row)];
            if (!gridRow)
                return false;
            DestroyCell(row, nColumn);
            gridRow->erase(gridRow->begin() + nColumn);
        }
    m_aColWidths.erase(m_aColWidths.begin() + nColumn);
    --m_nCols;
    if (nColumn < m_nFixedCols)
        --m_nFixedCols;
    // The focus is written directly because its cell may be gone. It is dropped with its own
    // column and moves one to the left when a column before it goes: from 5 to 4 after deleting 2.
    if (nColumn == m_cellFocus.col)
        m_cellFocus = CCellPos(-1, -1);
    else if (nColumn < m_cellFocus.col)
        --m_cellFocus.col;
    UpdateScrollBars();
    SetModified(true, -1, -1);
    return true;
}

bool CGridCtrl::DeleteRow(int nRow)
{
    if (nRow < 0 || nRow >= m_nRows)
        return false;
    ResetSelectedRange();
    ForgetTopLeft();
    SizesChanged();
    if (!m_bVirtual) {
        GridRow* gridRow = m_rows[size_t(nRow)];
        if (!gridRow)
            return false;
        // DestroyCell reaches the cells through m_rows, so it runs before the row is deleted and
        // its entry removed.
        for (int col = 0; col < m_nCols; ++col)
            DestroyCell(nRow, col);
        delete gridRow;
        m_rows.erase(m_rows.begin() + nRow);
    }
    m_aRowHeights.erase(m_aRowHeights.begin() + nRow);
    --m_nRows;
    if (nRow < m_nFixedRows)
        --m_nFixedRows;
    if (nRow == m_cellFocus.row)
        m_cellFocus = CCellPos(-1, -1);
    else if (nRow < m_cellFocus.row)
        --m_cellFocus.row;
    UpdateScrollBars();
    SetModified(true, -1, -1);
    return true;
}

bool CGridCtrl::DeleteNonFixedRows()
{
    ResetSelectedRange();
    // Going from the last row upwards keeps the indices still to come valid, and erasing the last
    // entry moves no others.
    for (int row = m_nRows - 1; row >= m_nFixedRows; --row)
        DeleteRow(row);
    return true;
}

// Empties the grid completely, fixed rows and columns included, so both pairs of counts must be
// set again before the next use. The loops go by the real size of the vectors and not by the
// counts, so they reach each stored cell.
bool CGridCtrl::DeleteAllItems()
{
    ResetSelectedRange();
    m_aColWidths.clear();
    m_aRowHeights.clear();
    if (!m_bVirtual) {
        for (int row = 0; row < int(m_rows.size()); ++row) {
            GridRow* gridRow = m_rows[size_t(row)];
            if (!gridRow)
                continue;
            for (int col = 0; col < int(gridRow->size()); ++col)
                DestroyCell(row, col);
            delete gridRow;
        }
        m_rows.clear();
    }
    m_selCells.clear();
    m_cellFocus = CCellPos(-1, -1);
    m_nRows = m_nFixedRows = m_nCols = m_nFixedCols = 0;
    ForgetTopLeft();
    SizesChanged();
    UpdateScrollBars();
    SetModified(true, -1, -1);
    return true;
}

// Makes a cell for a position without storing it; the caller puts it into the row, which then owns
// it. The fixed bits follow from the position and the present fixed counts. Null comes back in
// virtual mode, without a factory or when the factory fails.
CGridCellBase* CGridCtrl::CreateCell(int nRow, int nCol)
{
    if (m_bVirtual || !m_pCellClass)
        return nullptr;
    CGridCellBase* cell = m_pCellClass();
    if (!cell)
        return nullptr;
    cell->SetGrid(this);
    cell->SetCoords(nRow, nCol);
    DWORD state = cell->GetState();
    if (nCol < m_nFixedCols)
        state |= GridCellState::Fixed | GridCellState::FixedColumn;
    if (nRow < m_nFixedRows)
        state |= GridCellState::Fixed | GridCellState::FixedRow;
    cell->SetState(state);
    // GetDefaultCell needs the grid and picks by the FixedRow and FixedColumn bits, so SetGrid and
    // SetState have to come first. Otherwise a heading cell would take the format of an ordinary
    // one.
    cell->SetFormat(cell->GetDefaultCell()->GetFormat());
    return cell;
}

void CGridCtrl::DestroyCell(int nRow, int nCol)
{
    // The checks go by the stored vectors instead of m_nRows and m_nCols, so the method also works
    // while a caller is between changing the storage and changing the counts.
    if (m_bVirtual || nRow < 0 || nRow >= int(m_rows.size()) || !m_rows[size_t(nRow)])
        return;
    GridRow& row = *m_rows[size_t(nRow)];
    if (nCol < 0 || nCol >= int(row.size()))
        return;
    CGridCellBase* cell = row[size_t(nCol)];
    // A selected cell leaves m_selCells before it is deleted, so the table keeps no entry for a
    // cell that is gone.
    if (cell && cell->IsSelected())
        m_selCells.remove(SelectionKey(nRow, nCol));
    if (cell && cell->IsEditing())
        cell->OnEndEdit();
    delete cell;
    // The slot is cleared so that a second call for the same position, or a later cleanup, finds
    // null and not a freed cell.
    row[size_t(nCol)] = nullptr;
}

void CGridCtrl::FillWindow()
{
    const QRect client = GetClientRect();
    if (m_defCell.GetWidth() <= 0 || m_defCell.GetHeight() <= 0)
        return;
    // One more than fits whole, so that the last part of the window is covered too: 500 pixels at
    // 80 each hold 6, which gives 7. ExpandToFit then adjusts the sizes to the client area. The
    // check above keeps a default size of 0 from dividing.
    SetColumnCount(client.width() / m_defCell.GetWidth() + 1);
    SetRowCount(client.height() / m_defCell.GetHeight() + 1);
    SetFixedRowCount(1);
    SetFixedColumnCount(1);
    ExpandToFit(true);
}

// ---- Sorting and virtual mode -------------------------------------------

void CGridCtrl::SetSortColumn(int nCol)
{
    // The sort mark belongs to row 0, so the old and the new heading are both invalidated. -1
    // stands for no sorted column.
    if (m_nSortCol >= 0)
        InvalidateCellRect(0, m_nSortCol);
    m_nSortCol = nCol;
    if (nCol >= 0)
        InvalidateCellRect(0, nCol);
}

bool CGridCtrl::SortTextItems(int nCol, bool bAscending, LPARAM data)
{
    return SortItems(&CGridCtrl::CompareCellTexts, nCol, bAscending, data);
}

bool CGridCtrl::SortItems(int nCol, bool bAscending, LPARAM data)
{
    return SortItems(m_pfnSortCompare ? m_pfnSortCompare : &CGridCtrl::CompareCellTexts, nCol, bAscending, data);
}

bool CGridCtrl::SortItems(GridCompareFunc pfnCompare, int nCol, bool bAscending, LPARAM data)
{
    SetSortColumn(nCol);
    SetSortAscending(bAscending);
    // Selection and focus are kept by position, while sorting moves cells to other rows. Both are
    // dropped first, so that m_selCells does not end up naming rows whose cells have changed.
    ClearSelection();
    SetFocusCell(-1, -1);
    // Fixed rows stay on top: the sort starts below them, and -1 means up to the last row.
    return SortItemsRange(pfnCompare, nCol, bAscending, data, m_nFixedRows, -1);
}

// Sorts just the rows from low to high and leaves the sort mark, the selection and the focus as
// they are.
bool CGridCtrl::SortItems(GridCompareFunc pfnCompare, int nCol, bool bAscending, LPARAM data, int low, int high)
{
    return SortItemsRange(pfnCompare, nCol, bAscending, data, low, high);
}

// Exchanges the cell pointers and copies no content, so a pointer to a cell stays valid while its
// row moves. SetCell gives both cells their new coordinates, and the row heights travel along.
void CGridCtrl::SwapRows(int row1, int row2)
{
    for (int col = 0; col < m_nCols; ++col) {
        CGridCellBase* first = GetCell(row1, col);
        CGridCellBase* second = GetCell(row2, col);
        SetCell(row1, col, second);
        SetCell(row2, col, first);
    }
    std::swap(m_aRowHeights[size_t(row1)], m_aRowHeights[size_t(row2)]);
    SizesChanged();
}

bool CGridCtrl::SortItemsRange(GridCompareFunc pfnCompare, int nCol, bool bAscending, LPARAM data, int low,
                               int high)
{
    if (nCol < 0 || nCol >= m_nCols || m_bVirtual || !pfnCompare)
        return false;
    if (high == -1)
        high = m_nRows - 1;
    if (low < 0 || high >= m_nRows)
        return false;
    // An explicit stack instead of recursion: a sorted or reversed column of
    // 100,000 rows would otherwise nest that deep.
    std::vector<std::pair<int, int>> pending;
    // A range of a single row needs no sorting and also answers false, so false does not always
    // mean wrong arguments.
    if (high <= low)
        return false;
    pending.emplace_back(low, high);
    while (!pending.empty()) {
        const auto [from, to] = pending.back();
        pending.pop_back();
        int lo = from;
        int hi = to;
        // The pivot is held as a cell pointer and not as a row number. Swaps may move its row, but
        // the pointer still leads to the same value.
        const LPARAM pivot = LPARAM(GetCell((from + to) / 2, nCol));
        auto compare = [&](int row, LPARAM other) { return pfnCompare(LPARAM(GetCell(row, nCol)), other, data); };
        // Splits the range around the pivot. For 3, 1, 2 ascending the pivot is 1: lo stops at the
        // 3, hi goes down to the 1, and the swap gives 1, 3, 2 with lo at 1 and hi at 0. Only rows
        // 1 to 2 remain pending, and the next round swaps them to 1, 2, 3.
        while (lo <= hi) {
            if (bAscending) {
                // The limits to and from keep both scans inside the range, even if a custom
                // comparison contradicts itself.
                while (lo < to && compare(lo, pivot) < 0)
                    ++lo;
                while (hi > from && compare(hi, pivot) > 0)
                    --hi;
            } else {
                while (lo < to && compare(lo, pivot) > 0)
                    ++lo;
                while (hi > from && compare(hi, pivot) < 0)
                    --hi;
            }
            if (lo <= hi) {
                // Equal rows are left where they are, which saves exchanging all their cells. Both
                // indices move on in either case, or the loop would not end. Rows with equal keys
                // may still change their order among themselves.
                if (compare(lo, LPARAM(GetCell(hi, nCol))) != 0)
                    SwapRows(lo, hi);
                ++lo;
                --hi;
            }
        }
        // The two parts do not overlap, so it does not matter which is taken first. Parts of a
        // single row are not queued.
        if (from < hi)
            pending.emplace_back(from, hi);
        if (lo < to)
            pending.emplace_back(lo, to);
    }
    return true;
}

// The two parameters are cell pointers packed into LPARAM. A missing cell compares equal to
// anything. Digits are compared as text, so "10" comes before "9"; CompareCellNumbers sorts by
// value.
int CGridCtrl::CompareCellTexts(LPARAM lParam1, LPARAM lParam2, LPARAM)
{
    const auto* cell1 = reinterpret_cast<const CGridCellBase*>(lParam1);
    const auto* cell2 = reinterpret_cast<const CGridCellBase*>(lParam2);
    if (!cell1 || !cell2)
        return 0;
    // The byte order of the GBK texts, as the suite has always sorted them;
    // plain ASCII texts compare the same without converting them.
    const QString first = cell1->GetText();
    const QString second = cell2->GetText();
    auto isAscii = [](const QString& text) {
        return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    };
    int result;
    if (isAscii(first) && isAscii(second))
        result = QString::compare(first, second, Qt::CaseSensitive);
    else
        result = platform::ToGbk(first).compare(platform::ToGbk(second));
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

int CGridCtrl::CompareCellNumbers(LPARAM lParam1, LPARAM lParam2, LPARAM)
{
    const auto* cell1 = reinterpret_cast<const CGridCellBase*>(lParam1);
    const auto* cell2 = reinterpret_cast<const CGridCellBase*>(lParam2);
    if (!cell1 || !cell2)
        return 0;
    // atol reads the leading whole number and stops at the first other character: "12ab" counts as
    // 12, "3.9" as 3, and an empty or purely alphabetic text as 0. The values are compared and not
    // subtracted, which could overflow.
    const long n1 = std::atol(cell1->GetText().toLatin1().constData());
    const long n2 = std::atol(cell2->GetText().toLatin1().constData());
    return n1 < n2 ? -1 : (n1 == n2 ? 0 : 1);
}

void CGridCtrl::SetVirtualMode(bool bVirtual)
{
    // Must run before the flag changes, because it frees the stored cells only while m_bVirtual is
    // still false. The grid is empty afterwards and needs its counts set again, also when virtual
    // mode is switched off.
    DeleteAllItems();
    m_bVirtual = bVirtual;
    if (m_bVirtual) {
        SetEditable(false);
        SetSortOnHeaderClick(false);
        // Scope 1 measures the fixed rows only, so by default sizing a column does not ask the
        // owner for every row. The settings changed here are not restored when virtual mode ends.
        SetAutoSizeScope(1);
        SetFixedColumnSelects(false);
        SetFixedRowSelects(false);
    }
}

// ---- Sizes --------------------------------------------------------------

int CGridCtrl::GetRowHeight(int nRow) const
{
    if (nRow < 0 || nRow >= m_nRows)
        return -1;
    return int(m_aRowHeights[size_t(nRow)]);
}

int CGridCtrl::GetColumnWidth(int nCol) const
{
    if (nCol < 0 || nCol >= m_nCols)
        return -1;
    return int(m_aColWidths[size_t(nCol)]);
}

// A height of 0 is accepted and hides the row. The auto-size methods skip rows of that height, so
// it stays hidden until a height is set here again.
bool CGridCtrl::SetRowHeight(int nRow, int height)
{
    if (nRow < 0 || nRow >= m_nRows || height < 0)
        return false;
    m_aRowHeights[size_t(nRow)] = UINT(height);
    SizesChanged();
    UpdateScrollBars();
    return true;
}

bool CGridCtrl::SetColumnWidth(int nCol, int width)
{
    if (nCol < 0 || nCol >= m_nCols || width < 0)
        return false;
    m_aColWidths[size_t(nCol)] = UINT(width);
    SizesChanged();
    UpdateScrollBars();
    return true;
}

int CGridCtrl::GetFixedRowHeight() const
{
    int height = 0;
    for (int row = 0; row < m_nFixedRows; ++row)
        height += GetRowHeight(row);
    return height;
}

int CGridCtrl::GetFixedColumnWidth() const
{
    int width = 0;
    for (int col = 0; col < m_nFixedCols; ++col)
        width += GetColumnWidth(col);
    return width;
}

// The width of the whole table, scrolled-out columns included, in either mode. The sum is 64 bits
// wide so that very many columns cannot overflow it.
long long CGridCtrl::GetVirtualWidth() const
{
    long long width = 0;
    for (UINT w : m_aColWidths)
        width += w;
    return width;
}

long long CGridCtrl::GetVirtualHeight() const
{
    long long height = 0;
    for (UINT h : m_aRowHeights)
        height += h;
    return height;
}

QSize CGridCtrl::GetTextExtent(int nRow, int nCol, const QString& str)
{
    CGridCellBase* cell = GetCell(nRow, nCol);
    return cell ? cell->GetTextExtent(str) : QSize(0, 0);
}

// Fits one column to its widest cell. A column of width 0 is hidden and is refused, so it does not
// reappear. Pass bResetScroll as false when sizing several columns and update the scroll bars once
// at the end, as AutoSizeColumns does.
bool CGridCtrl::AutoSizeColumn(int nCol, UINT nAutoSizeStyle, bool bResetScroll)
{
    if (nCol < 0 || nCol >= m_nCols || GetColumnWidth(nCol) <= 0)
        return false;
    const UINT scope = nAutoSizeStyle == 0 ? UINT(m_nAutoSizeScope) : nAutoSizeStyle;
    // Bit 1 takes in the fixed rows and bit 2 the rest. With 10 rows, 1 of them fixed, scope 1
    // measures row 0, scope 2 rows 1 to 9 and scope 3 all ten. Style 0 stands for the grid's own
    // setting.
    const int firstRow = (scope & 1) ? 0 : m_nFixedRows;
    const int lastRow = (scope & 2) ? m_nRows - 1 : m_nFixedRows - 1;
    if (m_bVirtual)
        SendCacheHintToParent(CCellRange(firstRow, nCol, lastRow, nCol));
    int width = 0;
    for (int row = firstRow; row <= lastRow; ++row)
        if (CGridCellBase* cell = GetCell(row, nCol))
            width = std::max(width, cell->GetCellExtent(nullptr).width());
    if (m_bVirtual)
        SendCacheHintToParent(CCellRange(-1, -1, -1, -1));
    m_aColWidths[size_t(nCol)] = UINT(width);
    SizesChanged();
    if (bResetScroll)
        UpdateScrollBars();
    return true;
}

// Fits one row to its tallest cell over all columns; the auto-size scope plays no part here.
bool CGridCtrl::AutoSizeRow(int nRow, bool bResetScroll)
{
    if (nRow < 0 || nRow >= m_nRows || GetRowHeight(nRow) <= 0)
        return false;
    if (m_bVirtual)
        SendCacheHintToParent(CCellRange(nRow, 0, nRow, m_nCols - 1));
    int height = 0;
    for (int col = 0; col < m_nCols; ++col)
        if (CGridCellBase* cell = GetCell(nRow, col))
            height = std::max(height, cell->GetCellExtent(nullptr).height());
    if (m_bVirtual)
        SendCacheHintToParent(CCellRange(-1, -1, -1, -1));
    m_aRowHeights[size_t(nRow)] = UINT(height);
    SizesChanged();
    if (bResetScroll)
        UpdateScrollBars();
    return true;
}

void CGridCtrl::AutoSizeColumns(UINT nAutoSizeStyle)
{
    for (int col = 0; col < m_nCols; ++col)
        if (GetColumnWidth(col) > 0)
            AutoSizeColumn(col, nAutoSizeStyle, false);
    UpdateScrollBars();
}

void CGridCtrl::AutoSizeRows()
{
    for (int row = 0; row < m_nRows; ++row)
        if (GetRowHeight(row) > 0)
            AutoSizeRow(row, false);
    UpdateScrollBars();
}

// Fits rows and columns in one pass and measures each visible cell once, which a call for the
// columns and another for the rows would do twice. Hidden rows do not count towards the widths,
// whereas AutoSizeColumn measures them too. Rows outside the scope keep their heights.
void CGridCtrl::AutoSize(UINT nAutoSizeStyle)
{
    const UINT scope = nAutoSizeStyle == 0 ? UINT(m_nAutoSizeScope) : nAutoSizeStyle;
    const int firstRow = (scope & 1) ? 0 : m_nFixedRows;
    const int lastRow = (scope & 2) ? m_nRows - 1 : m_nFixedRows - 1;
    if (m_bVirtual)
        SendCacheHintToParent(CCellRange(firstRow, 0, lastRow, m_nCols - 1));
    for (int row = firstRow; row <= lastRow; ++row)
        if (m_aRowHeights[size_t(row)] > 0)
            m_aRowHeights[size_t(row)] = 1;
    for (int col = 0; col < m_nCols; ++col) {
        if (m_aColWidths[size_t(col)] == 0)
            continue;
        m_aColWidths[size_t(col)] = 0;
        for (int row = firstRow; row <= lastRow; ++row) {
            if (m_aRowHeights[size_t(row)] == 0)
                continue;
            CGridCellBase* cell = GetCell(row, col);
            if (!cell)
                continue;
            const QSize extent = cell->GetCellExtent(nullptr);
            m_aColWidths[size_t(col)] = std::max(m_aColWidths[size_t(col)], UINT(extent.width()));
            m_aRowHeights[size_t(row)] = std::max(m_aRowHeights[size_t(row)], UINT(extent.height()));
        }
    }
    if (m_bVirtual)
        SendCacheHintToParent(CCellRange(-1, -1, -1, -1));
    SizesChanged();
    UpdateScrollBars();
    Refresh();
}

namespace {

// Adds difference over `count` sizes from `first`: an equal share each, the
// remainder one pixel at a time over the first ones; no size below 0.
void SpreadDifference(std::vector<UINT>& sizes, int first, long long difference)
{
    const int count = int(sizes.size()) - first;
    if (count <= 0)
        return;
    // Division truncates towards zero, so the remainder has to be spread with the sign of the
    // difference. For -10 over 4 sizes the share is -2 and the remainder 2: the first two shrink
    // by 3 and the others by 2, which makes 10 together.
    const long long share = difference / count;
    const long long remainder = (difference < 0 ? -difference : difference) % count;
    for (int i = first; i < int(sizes.size()); ++i) {
        long long size = (long long)sizes[size_t(i)] + share;
        if (i - first < remainder)
            size += difference > 0 ? 1 : -1;
        // A size that would go negative stops at 0. The others do not make up for it, so the total
        // can then stay above the target.
        sizes[size_t(i)] = UINT(std::max(0LL, size));
    }
}

} // namespace

void CGridCtrl::ExpandColumnsToFit(bool bExpandFixed)
{
    if (m_nCols <= 0)
        return;
    // The horizontal bar is hidden before measuring so that the client area is taken without it.
    // UpdateScrollBars decides at the end whether one is needed.
    ShowScrollBars(SB_HORZ, false);
    const QRect client = GetClientRect();
    const int first = bExpandFixed ? 0 : m_nFixedCols;
    if (m_nCols - first > 0) {
        // The difference is taken over the whole width, fixed columns included, even when only the
        // others share it. It is negative when the columns are too wide, and they then shrink.
        SpreadDifference(m_aColWidths, first, client.width() - GetVirtualWidth());
        SizesChanged();
    }
    Refresh();
    UpdateScrollBars();
}

void CGridCtrl::ExpandRowsToFit(bool bExpandFixed)
{
    if (m_nRows <= 0)
        return;
    // As for the columns, the bar along this direction goes before the client height is read, so
    // that it does not count as lost space.
    ShowScrollBars(SB_VERT, false);
    const QRect client = GetClientRect();
    const int first = bExpandFixed ? 0 : m_nFixedRows;
    if (m_nRows - first > 0) {
        SpreadDifference(m_aRowHeights, first, client.height() - GetVirtualHeight());
        SizesChanged();
    }
    Refresh();
    UpdateScrollBars();
}

void CGridCtrl::ExpandLastColumn()
{
    if (m_nCols <= 0)
        return;
    ShowScrollBars(SB_HORZ, false);
    const QRect client = GetClientRect();
    // The last column only grows. With 500 pixels of client width and 420 used it gains 80, or 64
    // if the rows need a vertical bar of 16. Room smaller than the bar adds nothing.
    long long difference = client.width() - GetVirtualWidth();
    if (difference > 0) {
        if (GetVirtualHeight() > client.height())
            difference -= ScrollBarExtent();
        m_aColWidths[size_t(m_nCols - 1)] += UINT(std::max(0LL, difference));
        SizesChanged();
        Refresh();
    }
    UpdateScrollBars();
}

void CGridCtrl::ExpandToFit(bool bExpandFixed)
{
    if (m_nCols <= 0 || m_nRows <= 0)
        return;
    ExpandColumnsToFit(bExpandFixed);
    ExpandRowsToFit(bExpandFixed);
    // Fitting the rows hides the vertical bar, which can change the client width the first pass
    // relied on, so the columns are fitted once more.
    ExpandColumnsToFit(bExpandFixed);
    Refresh();
}

// ---- Text files ---------------------------------------------------------

namespace {

// A field as saved: quoted, with quotes doubled, when it holds a comma, a
// quote or a line break, so that it reads back as the same one field.
QString SavedField(const QString& text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    // The inner quotes are doubled before the outer ones are added, since those must stay single.
    // The text a "b" is saved as "a ""b""".
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The records of a saved file: lines of comma-separated fields, where a
// quoted field may hold commas, quotes and line breaks.
QList<QStringList> ReadRecords(const QString& content)
{
    QList<QStringList> records;
    QStringList fields;
    QString field;
    bool inQuotes = false;
    bool lineStarted = false;
    const int length = int(content.size());
    for (int i = 0; i < length; ++i) {
        const QChar c = content.at(i);
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                // Two quotes in a row inside a quoted field stand for one quote character, and the
                // second is skipped. A single one closes the quoting.
                if (i + 1 < length && content.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        // A quote opens quoting only at the start of a field. In the middle of unquoted text, as
        // in 5"x, it is kept as an ordinary character.
        if (c == QLatin1Char('"') && field.isEmpty()) {
            inQuotes = true;
            lineStarted = true;
        } else if (c == QLatin1Char(',')) {
            fields.append(field);
            field.clear();
            lineStarted = true;
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            // CR LF counts as one line end, and a CR or LF alone also ends the record. An empty
            // line yields a record with one empty field.
            if (c == QLatin1Char('\r') && i + 1 < length && content.at(i + 1) == QLatin1Char('\n'))
                ++i;
            fields.append(field);
            records.append(fields);
            fields.clear();
            field.clear();
            lineStarted = false;
        } else {
            field += c;
            lineStarted = true;
        }
    }
    // Takes in a last record that has no line break after it. The flag is needed because an empty
    // quoted field or a trailing comma leaves no characters to notice, and a file that ends with a
    // line break must not gain an extra record.
    if (lineStarted) {
        fields.append(field);
        records.append(fields);
    }
    return records;
}

} // namespace

// Writes each row as one line of comma-separated GBK text, row 0 first, which Load reads back as
// the column headings. The texts come through GetItemText, so a virtual grid can be saved as well.
bool CGridCtrl::Save(const QString& fileName)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Whole or not at all, never through a link or into a file another
    // user put there.
    QString failure;
    bool opened = false;
    const bool saved = platform::SaveFileAtomically(
        fileName,
        [this, &opened](QFile& file) {
            // Records that the writer was reached. After a failure this tells a file that could
            // not be created, reported with its name and the reason, from one that could not be
            // written to the end.
            opened = true;
            for (int row = 0; row < m_nRows; ++row) {
                QString line;
                for (int col = 0; col < m_nCols; ++col) {
                    line += SavedField(GetItemText(row, col));
                    if (col < m_nCols - 1)
                        line += QLatin1Char(',');
                }
                line += QLatin1String("\r\n");
                const QByteArray bytes = platform::ToGbk(line);
                // A short write counts as a failure too, and returning false tells the saving
                // function not to go through with it.
                if (file.write(bytes) != bytes.size())
                    return false;
            }
            return true;
        },
        platform::PermissionsToKeep(fileName), &failure);
    // The wait cursor goes before the message boxes, which need the normal one.
    QApplication::restoreOverrideCursor();
    if (!saved && !opened) {
        AfxMessageBox(QStringLiteral("%1\n%2").arg(fileName, failure), MB_OK | MB_ICONERROR);
        return false;
    }
    if (!saved) {
        AfxMessageBox(QStringLiteral("Unable to save grid list"), MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

// Replaces the whole table with the file's content. The fixed counts are 0 afterwards, so the
// caller has to set the heading row as fixed again.
bool CGridCtrl::Load(const QString& fileName)
{
    if (m_bVirtual)
        return false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        AfxMessageBox(QStringLiteral("%1\n%2").arg(fileName, file.errorString()), MB_OK | MB_ICONERROR);
        return false;
    }
    // The table is emptied only once the file is open, so a missing or unreadable file leaves the
    // present content alone.
    DeleteAllItems();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QByteArray bytes = file.readAll();
    // The error is read before close(), which can reset it.
    const bool readError = file.error() != QFileDevice::NoError;
    file.close();
    const QList<QStringList> records = ReadRecords(platform::FromGbk(bytes));
    for (int i = 0; i < records.size(); ++i) {
        const QStringList& fields = records.at(i);
        if (i == 0) {
            // The grid has no columns at this point, so the first record decides how many there
            // will be. The first InsertColumn also creates row 0, where the headings go.
            for (const QString& heading : fields)
                InsertColumn(heading, DT_CENTER | DT_VCENTER | DT_SINGLELINE, -1);
            continue;
        }
        const int row = InsertRow(fields.value(0), -1);
        // Fields beyond the number of headings are dropped, and a short record leaves its
        // remaining cells as they were created. Column 0 was filled by InsertRow.
        for (int col = 1; col < fields.size() && col < m_nCols; ++col)
            SetItemText(row, col, fields.at(col));
    }
    // After a read error the rows that did arrive stay in the table, without fitted widths, and
    // the caller gets false.
    if (!readError)
        AutoSizeColumns(UINT(m_nAutoSizeScope));
    QApplication::restoreOverrideCursor();
    if (readError) {
        AfxMessageBox(QStringLiteral("Unable to load grid data"), MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}
