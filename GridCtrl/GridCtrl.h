#pragma once
// CGridCtrl: a scrollable, editable grid of cells in a widget of its own.
// It keeps a table of rows and columns whose first rows and columns may be
// fixed (headers that do not scroll), paints its cells itself, selects cells
// with mouse and keyboard, edits a cell in place, shows title tips for
// clipped text, copies and pastes text, drags and drops text, sorts rows,
// runs in a virtual mode that asks its owner for every cell, prints through
// the print-preview frame, and saves and loads its text.
//
// What the owner learns of the user's actions arrives as GridNotify, one
// emission per notification in the order the grid sends them; an answer set
// through the pointer (a negative one refuses an edit) goes back to the grid.
// Positions outside the table are refused with false, -1, 0 or null.

#include <GridCtrl/CellRange.h>
#include <GridCtrl/GridCell.h>
#include <GridCtrl/GridDefs.h>
#include <GridCtrl/GridDropTarget.h>
#include <GridCtrl/TitleTip.h>

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

#include <vector>

class CGridCtrl;
class QMimeData;
class QPainter;
struct CPrintInfo;

// The owner's cache hint in virtual mode: the cells the grid is about to read,
// or (-1, -1, -1, -1) when it is done.
struct GridCacheHint {
    NMHDR hdr;
    CCellRange range;
};

// Compares two cells for sorting (pointers to CGridCellBase); below 0, 0 or
// above 0 like strcmp.
using GridCompareFunc = int (*)(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);

// Makes the cells a grid creates; null when no cell can be made.
using GridCellFactory = CGridCellBase* (*)();
template <class Cell>
CGridCellBase* CreateGridCellOf()
{
    static_assert(std::is_base_of_v<CGridCellBase, Cell>, "a grid cell derives from CGridCellBase");
    return new Cell;
}

// Images drawn in cells by index.
using CImageList = QList<QPixmap>;

class CGridCtrl : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CGridCtrl(int nRows = 0, int nCols = 0, int nFixedRows = 0, int nFixedCols = 0,
                       QWidget* parent = nullptr);
    ~CGridCtrl() override;

    // Places the grid in parent at rect with a control id, sizes every row
    // and column from the normal default cell. False without a parent.
    bool Create(const QRect& rect, QWidget* parent, UINT nID);
    void SetDlgCtrlID(UINT nID) { m_nID = nID; }
    UINT GetDlgCtrlID() const { return m_nID; }

    // ---- Default cells, colours, flags ---------------------------------
    CGridCellBase* GetDefaultCell(bool bFixedRow, bool bFixedCol) const;
    void SetGridBkColor(COLORREF clr);
    void SetBkColor(COLORREF clr) { SetGridBkColor(clr); }
    COLORREF GetGridBkColor() const { return m_crGridBack; }
    void SetGridLineColor(COLORREF clr) { m_crGridLines = clr; }
    COLORREF GetGridLineColor() const { return m_crGridLines; }
    void SetTitleTipBackClr(COLORREF clr = CLR_DEFAULT) { m_crTipBack = clr; }
    COLORREF GetTitleTipBackClr() const { return m_crTipBack; }
    void SetTitleTipTextClr(COLORREF clr = CLR_DEFAULT) { m_crTipText = clr; }
    COLORREF GetTitleTipTextClr() const { return m_crTipText; }
    void SetDefCellMargin(int nMargin);
    // Gives the four default cells this font and repaints.
    void SetGridFont(const QFont& font);
    QFont GetGridFont() const;

    void SetEditable(bool bEditable = true) { m_bEditable = bEditable; }
    bool IsEditable() const { return m_bEditable; }
    void SetRowResize(bool bResize = true) { m_bRowResize = bResize; }
    bool GetRowResize() const { return m_bRowResize; }
    void SetColumnResize(bool bResize = true) { m_bColResize = bResize; }
    bool GetColumnResize() const { return m_bColResize; }
    void EnableTitleTips(bool bEnable = true) { m_bTitleTipsOn = bEnable; }
    bool GetTitleTips() const { return m_bTitleTipsOn; }
    void EnableSelection(bool bEnable = true);
    bool IsSelectable() const { return m_bSelectable; }
    void SetFixedRowSelects(bool b = true) { m_bFixedRowSelects = b; }
    bool GetFixedRowSelects() const { return m_bFixedRowSelects; }
    void SetFixedColumnSelects(bool b = true) { m_bFixedColumnSelects = b; }
    bool GetFixedColumnSelects() const { return m_bFixedColumnSelects; }
    void SetSortOnHeaderClick(bool b = true) { m_bSortOnHeaderClick = b; }
    bool GetSortOnHeaderClick() const { return m_bSortOnHeaderClick; }
    void SetAutoSizeScope(int nScope) { m_nAutoSizeScope = nScope; }
    int GetAutoSizeScope() const { return m_nAutoSizeScope; }
    void SetGridLineStyle(int nStyle);
    int GetGridLineStyle() const { return m_nGridLineStyle; }
    void SetListMode(bool bEnableListMode = true);
    bool IsListMode() const { return m_bListMode; }
    void SetSingleRowSelection(bool b = true) { m_bRowOnlySelection = b; }
    void SetSingleColSelection(bool b = true) { m_bColumnOnlySelection = b; }
    bool IsSingleRowSelection() const { return m_bRowOnlySelection && m_bListMode; }
    bool IsSingleColumnSelection() const { return m_bColumnOnlySelection; }
    void EnableDragAndDrop(bool bAllow = true) { m_bDragDrop = bAllow; }
    bool GetDragAndDrop() const { return m_bDragDrop; }
    void SetHandleTabKey(bool bHandleTab = true) { m_bWantTab = bHandleTab; }
    bool GetHandleTabKey() const { return m_bWantTab; }
    // Painting always goes through the window system's back buffer; the
    // switch is kept for callers that set it.
    void SetDoubleBuffering(bool bBuffer = true) { m_bBuffered = bBuffer; }
    bool GetDoubleBuffering() const { return m_bBuffered; }
    void SetTrackFocusCell(bool bTrack) { m_bHighlightFocusHeaders = bTrack; }
    bool GetTrackFocusCell() const { return m_bHighlightFocusHeaders; }
    void SetFrameFocusCell(bool bFrame) { m_bFocusFrame = bFrame; }
    bool GetFrameFocusCell() const { return m_bFocusFrame; }
    void SetShadedPrintOut(bool bEnable = true) { m_bShadedPrint = bEnable; }
    bool GetShadedPrintOut() const { return m_bShadedPrint; }
    void EnableHiddenColUnhide(bool bEnable = true) { m_bUnhideColumns = bEnable; }
    void EnableHiddenRowUnhide(bool bEnable = true) { m_bUnhideRows = bEnable; }
    void EnableColumnHide(bool bEnable = true) { m_bHideColumns = bEnable; }
    void EnableRowHide(bool bEnable = true) { m_bHideRows = bEnable; }
    void SetImageList(const CImageList* pList) { m_pImageList = pList; }
    const CImageList* GetImageList() const { return m_pImageList; }
    // Rows per wheel notch; -1 scrolls a page per notch.
    void SetWheelLines(int nLines) { m_nWheelLines = nLines; }
    static int GetMouseScrollLines();

    // ---- Cell types -----------------------------------------------------
    // The factory of the cells created from now on; false for a null one.
    bool SetDefaultCellType(GridCellFactory factory);
    // Replaces the cell at (row, col) by one from factory, keeping the old
    // cell's content. False in virtual mode, outside the grid, or when no
    // cell can be made (the old cell then stays).
    bool SetCellType(int nRow, int nCol, GridCellFactory factory);
    // Stores pCell at (row, col) without deleting the cell it replaces.
    bool SetCell(int nRow, int nCol, CGridCellBase* pCell);
    // The cell at (row, col); null outside the grid. In virtual mode a cell
    // filled by the owner, valid until the next lookup.
    CGridCellBase* GetCell(int nRow, int nCol) const;

    // ---- Rows and columns ----------------------------------------------
    int GetRowCount() const { return m_nRows; }
    int GetColumnCount() const { return m_nCols; }
    int GetFixedRowCount() const { return m_nFixedRows; }
    int GetFixedColumnCount() const { return m_nFixedCols; }
    bool SetRowCount(int nRows = 10);
    bool SetColumnCount(int nCols = 10);
    bool SetFixedRowCount(int nFixedRows = 1);
    bool SetFixedColumnCount(int nFixedCols = 1);
    // Inserts before nColumn (appends for -1 or the column count); the new
    // column's index or -1.
    int InsertColumn(const QString& strHeading, UINT nFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE,
                     int nColumn = -1);
    // Inserts before nRow (appends only for -1); the new row's index or -1.
    int InsertRow(const QString& strHeading, int nRow = -1);
    bool DeleteColumn(int nColumn);
    bool DeleteRow(int nRow);
    bool DeleteNonFixedRows();
    bool DeleteAllItems();
    void FillWindow();

    // ---- Sizes ---------------------------------------------------------
    int GetRowHeight(int nRow) const;
    bool SetRowHeight(int nRow, int height);
    int GetColumnWidth(int nCol) const;
    bool SetColumnWidth(int nCol, int width);
    int GetFixedRowHeight() const;
    int GetFixedColumnWidth() const;
    long long GetVirtualWidth() const;
    long long GetVirtualHeight() const;
    QSize GetTextExtent(int nRow, int nCol, const QString& str);
    bool AutoSizeColumn(int nCol, UINT nAutoSizeStyle = 0, bool bResetScroll = true);
    bool AutoSizeRow(int nRow, bool bResetScroll = true);
    void AutoSizeColumns(UINT nAutoSizeStyle = 0);
    void AutoSizeRows();
    void AutoSize(UINT nAutoSizeStyle = 0);
    void ExpandColumnsToFit(bool bExpandFixed = true);
    void ExpandRowsToFit(bool bExpandFixed = true);
    void ExpandLastColumn();
    void ExpandToFit(bool bExpandFixed = true);
    bool IsCellVisible(int nRow, int nCol);
    bool IsCellVisible(const CCellPos& cell) { return IsCellVisible(cell.row, cell.col); }
    void EnsureVisible(int nRow, int nCol);
    void EnsureVisible(const CCellPos& cell) { EnsureVisible(cell.row, cell.col); }
    bool InvalidateCellRect(int nRow, int nCol);
    bool InvalidateCellRect(const CCellPos& cell) { return InvalidateCellRect(cell.row, cell.col); }
    bool InvalidateCellRect(const CCellRange& range);

    // ---- Item interface ------------------------------------------------
    bool SetItem(const GridItem* pItem);
    bool GetItem(GridItem* pItem);
    bool SetItemText(int nRow, int nCol, const QString& str);
    // The text formatted like printf (%s takes a const char* in UTF-8).
    bool SetItemTextFmt(int nRow, int nCol, const char* szFmt, ...);
    QString GetItemText(int nRow, int nCol) const;
    bool SetItemData(int nRow, int nCol, LPARAM lParam);
    LPARAM GetItemData(int nRow, int nCol) const;
    bool SetItemImage(int nRow, int nCol, int iImage);
    int GetItemImage(int nRow, int nCol) const;
    bool SetItemState(int nRow, int nCol, UINT state);
    UINT GetItemState(int nRow, int nCol) const;
    bool SetItemFormat(int nRow, int nCol, UINT nFormat);
    UINT GetItemFormat(int nRow, int nCol) const;
    bool SetItemBkColour(int nRow, int nCol, COLORREF cr = CLR_DEFAULT);
    COLORREF GetItemBkColour(int nRow, int nCol) const;
    bool SetItemFgColour(int nRow, int nCol, COLORREF cr = CLR_DEFAULT);
    COLORREF GetItemFgColour(int nRow, int nCol) const;
    bool SetItemFont(int nRow, int nCol, const QFont* font);
    const QFont* GetItemFont(int nRow, int nCol) const;
    bool IsItemEditing(int nRow, int nCol) const;

    bool IsValid(int nRow, int nCol) const { return nRow >= 0 && nRow < m_nRows && nCol >= 0 && nCol < m_nCols; }
    bool IsValid(const CCellPos& cell) const { return IsValid(cell.row, cell.col); }
    bool IsValid(const CCellRange& range) const;
    bool IsCellFixed(int nRow, int nCol) const { return nRow < m_nFixedRows || nCol < m_nFixedCols; }
    bool IsCellEditable(int nRow, int nCol) const;
    bool IsCellEditable(const CCellPos& cell) const { return IsCellEditable(cell.row, cell.col); }
    bool IsCellSelected(int nRow, int nCol) const;
    bool IsCellSelected(const CCellPos& cell) const { return IsCellSelected(cell.row, cell.col); }
    void SetModified(bool bModified = true, int nRow = -1, int nCol = -1);
    bool GetModified(int nRow = -1, int nCol = -1) const;
    CCellPos GetNextItem(const CCellPos& cell, int nFlags) const;
    void Refresh();

    // ---- Drawing and scrolling -------------------------------------------
    bool RedrawCell(int nRow, int nCol, QPainter* painter = nullptr);
    bool RedrawCell(const CCellPos& cell, QPainter* painter = nullptr) { return RedrawCell(cell.row, cell.col, painter); }
    bool RedrawRow(int nRow);
    bool RedrawColumn(int nCol);
    void EnableDrawing(bool bAllowDraw, bool bResetScrollBars = false);
    bool IsDrawingEnabled() const { return m_bRedraw; }
    CCellPos GetTopLeftScrollCell(bool bForceRecalc = false);
    CCellRange GetVisibleCellRange(QRect* pRect = nullptr, bool bForceRecalc = false);
    CCellRange GetFullyVisibleCellRange(bool bForceRecalc = false);
    CCellRange GetWholeCellRange() const { return CCellRange(0, 0, m_nRows - 1, m_nCols - 1); }
    bool GetCellOrigin(int nRow, int nCol, QPoint& p);
    bool GetCellOrigin(const CCellPos& cell, QPoint& p) { return GetCellOrigin(cell.row, cell.col, p); }
    bool GetCellRect(int nRow, int nCol, QRect& rect);
    bool GetCellRect(const CCellPos& cell, QRect& rect) { return GetCellRect(cell.row, cell.col, rect); }
    bool GetTextRect(int nRow, int nCol, QRect& rect);
    bool GetCellRangeRect(const CCellRange& range, QRect& rect);
    CCellPos GetCellFromPt(QPoint point, bool bAllowFixedCellCheck = true);
    void UpdateScrollBars();
    void ShowScrollBars(int nBar, bool bShow = true);
    bool IsHorzScrollShown() const { return m_nScrollBarsShown & 1; }
    bool IsVertScrollShown() const { return m_nScrollBarsShown & 2; }
    int GetScrollPosition(int nBar, bool bGetTrackPos = false) const;
    bool SetScrollPosition(int nBar, int nPos, bool bRedraw = true);
    // The scroll maxima: the non-fixed extent less one, 0 when not scrolling.
    int GetHScrollMax() const { return m_nHScrollMax; }
    int GetVScrollMax() const { return m_nVScrollMax; }
    // The client area, in viewport pixels.
    QRect GetClientRect() const;

    // ---- Selection and focus ---------------------------------------------
    CCellPos GetFocusCell() const { return m_cellFocus; }
    CCellPos SetFocusCell(CCellPos cell);
    CCellPos SetFocusCell(int nRow, int nCol) { return SetFocusCell(CCellPos(nRow, nCol)); }
    void SetSelectedRange(const CCellRange& range, bool bForceRepaint = false, bool bSelectCells = true);
    void SetSelectedRange(int nMinRow, int nMinCol, int nMaxRow, int nMaxCol, bool bForceRepaint = false,
                          bool bSelectCells = true);
    CCellRange GetSelectedCellRange() const;
    int GetSelectedCount() const { return int(m_selCells.size()); }
    void SelectAllCells();
    void SelectColumns(CCellPos currentCell, bool bForceRedraw = false, bool bSelectCells = true);
    void SelectRows(CCellPos currentCell, bool bForceRedraw = false, bool bSelectCells = true);
    void SelectCells(CCellPos currentCell, bool bForceRedraw = false, bool bSelectCells = true);
    void ExtendSelection(const CCellPos& cell);
    void ClearSelection();
    // Deselects every cell and forgets the kept selection; the focus stays.
    void ResetSelectedRange();

    // ---- Sorting and virtual mode ----------------------------------------
    void SetSortColumn(int nCol);
    int GetSortColumn() const { return m_nSortCol; }
    void SetSortAscending(bool bAscending) { m_bSortAscending = bAscending; }
    bool GetSortAscending() const { return m_bSortAscending; }
    void SetCompareFunction(GridCompareFunc pfnCompare) { m_pfnSortCompare = pfnCompare; }
    bool SortTextItems(int nCol, bool bAscending, LPARAM data = 0);
    bool SortItems(int nCol, bool bAscending, LPARAM data = 0);
    bool SortItems(GridCompareFunc pfnCompare, int nCol, bool bAscending, LPARAM data = 0);
    bool SortItems(GridCompareFunc pfnCompare, int nCol, bool bAscending, LPARAM data, int low, int high);
    static int CompareCellTexts(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);
    static int CompareCellNumbers(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);
    void SetVirtualMode(bool bVirtual);
    bool GetVirtualMode() const { return m_bVirtual; }

    // ---- Printing --------------------------------------------------------
    void SetPrintMarginInfo(int nHeaderHeight, int nFooterHeight, int nLeftMargin, int nRightMargin,
                            int nTopMargin, int nBottomMargin, int nGapHeight);
    void GetPrintMarginInfo(int& nHeaderHeight, int& nFooterHeight, int& nLeftMargin, int& nRightMargin,
                            int& nTopMargin, int& nBottomMargin, int& nGapHeight) const;
    void SetPrintAsSeen(bool b) { m_bPrintAsSeen = b; }
    bool GetPrintAsSeen() const { return m_bPrintAsSeen; }
    // Lays the grid out on the default printer's paper and opens the print
    // preview frame (or prints at once with bDirect); answers the page count.
    int Print(bool bDirect = false);
    // The page count for a printable area of paper logical units.
    int CountPrintPages(const QSize& paper);

    // ---- Text files ------------------------------------------------------
    // Writes every cell's text, one line per row, comma-separated; fields
    // holding a comma, a quote or a line break are quoted.
    bool Save(const QString& fileName);
    // Replaces the grid by a file written by Save; the first line gives the
    // column headings. False in virtual mode.
    bool Load(const QString& fileName);

    // ---- Clipboard and drag and drop --------------------------------------
    virtual void CutSelectedText();
    // The selected cells' texts: tab between fields, line feed between rows.
    // Null when nothing is selected. The caller owns the result.
    virtual QMimeData* CopySelectedText();
    virtual bool PasteText(CCellPos cell, const QMimeData* pDataObject);
    virtual void OnEditCut();
    virtual void OnEditCopy();
    virtual void OnEditPaste();
    virtual void OnEditSelectAll();
    bool CanEditCut() const;
    bool CanEditCopy() const;
    bool CanEditPaste() const;
    void OnBeginDrag();
    DWORD OnDragEnter(const QMimeData* pDataObject, Qt::KeyboardModifiers keys, QPoint point);
    DWORD OnDragOver(const QMimeData* pDataObject, Qt::KeyboardModifiers keys, QPoint point);
    void OnDragLeave();
    bool OnDrop(const QMimeData* pDataObject, DWORD dropEffect, QPoint point);
    virtual QPixmap CreateDragImage(QPoint* pHotSpot);

    // ---- Editing ---------------------------------------------------------
    virtual void OnFixedColumnClick(CCellPos& cell);
    virtual void OnFixedRowClick(CCellPos& cell);
    virtual void OnEditCell(int nRow, int nCol, QPoint point, UINT nChar);
    virtual void OnEndEditCell(int nRow, int nCol, const QString& str);
    virtual bool ValidateEdit(int nRow, int nCol, const QString& str);
    virtual void EndEditing();
    // The in-place editor has ended: store the text, and after Tab, a paging
    // or an arrow key move on and edit the next cell.
    void OnEditEnded(int nRow, int nCol, const QString& text, UINT nLastChar);

    // ---- Keyboard and mouse (also called directly by tests) -------------
    void OnKeyDown(UINT nChar, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void OnChar(UINT nChar, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void OnLButtonDown(UINT nFlags, QPoint point);
    void OnLButtonUp(UINT nFlags, QPoint point);
    void OnLButtonDblClk(UINT nFlags, QPoint point);
    void OnMouseMove(UINT nFlags, QPoint point);
    void OnRButtonUp(UINT nFlags, QPoint point);
    // Scrolls as the wheel's rotation asks, after the handler returns.
    void OnMouseWheel(int zDelta);
    void OnHScroll(int nSBCode);
    void OnVScroll(int nSBCode);
    void OnTimer(int nIDEvent);
    void OnSysColorChange();
    bool IsOverColumnDivider(QPoint point);
    bool IsOverRowDivider(QPoint point);
    QPoint GetPointInCell(int nRow, int nCol, QPoint point);
    void ReplaceCellText(int nRow, int nCol, const QString& text);
    void ClearRangeText(const CCellRange& range);
    GridMouseMode GetMouseMode() const { return m_nMouseMode; }

    // Notifies the owner: emits GridNotify and answers what a receiver set.
    LRESULT SendMessageToParent(int nRow, int nCol, int nMessage);
    CTitleTip* GetTitleTip() { return &m_titleTip; }
    CGridDropTarget* GetDropTarget() { return &m_dropTarget; }

signals:
    // A cell notification (NM_CLICK, NM_DBLCLK, LVN_ITEMCHANGED, ...). A
    // receiver connected directly may answer through *answer; a negative
    // answer to LVN_BEGINLABELEDITA cancels an edit and to LVN_ENDLABELEDITA
    // reverts it.
    void GridNotify(const NMGRIDCELL& cell, LRESULT* answer);
    // A left-button release whose press hit a cell, delivered after the
    // release has been handled (the button-clicked command).
    void ButtonClicked(UINT nID);
    // Virtual mode: fill info->item (as a rule its text) for the cell asked.
    void DisplayInfoRequested(GridDispInfo* info);
    // Virtual mode: the cells about to be read, or the empty range after.
    void CacheHint(const GridCacheHint& hint);

protected:
    virtual void BeginPrinting(QPainter* painter, CPrintInfo* pInfo);
    virtual void PrintPage(QPainter* painter, CPrintInfo* pInfo);
    virtual void EndPrinting(QPainter* painter, CPrintInfo* pInfo);
    virtual void PrintHeadingCells(int nFirstCol, int nEndCol, int& row, QRect& rect, QPainter* painter, bool& bFirst);
    virtual void PrintColumnHeadings(QPainter* painter, CPrintInfo* pInfo);
    virtual void PrintHeader(QPainter* painter, CPrintInfo* pInfo);
    virtual void PrintFooter(QPainter* painter, CPrintInfo* pInfo);
    virtual void PrintRowHeadings(QPainter* painter, CPrintInfo* pInfo);
    virtual void OnDraw(QPainter* painter, const QRect& clip);
    virtual CGridCellBase* CreateCell(int nRow, int nCol);
    virtual void DestroyCell(int nRow, int nCol);

    void PaintBackground(QPainter* painter, const QRect& clip);
    void SetupDefaultCells();
    void SendDisplayRequestToParent(GridDispInfo* pDisplayInfo) const;
    void SendCacheHintToParent(const CCellRange& range) const;
    void ForgetTopLeft() { m_cellTopLeft = CCellPos(-1, -1); }
    // Row heights or column widths changed: the remembered scroll walks are stale.
    void SizesChanged()
    {
        m_rowWalk = SizeWalk();
        m_colWalk = SizeWalk();
    }
    bool SortItemsRange(GridCompareFunc pfnCompare, int nCol, bool bAscending, LPARAM data, int low, int high);
    void SwapRows(int row1, int row2);
    int ScrollBarExtent() const;
    void StartAutoScroll();
    void StopAutoScroll();
    void InvertTrackingLine(int pos, bool vertical);
    void StartResize(QPoint point, bool columns);
    // Puts an edited or pasted text into a cell as the owner and the
    // validation allow; a refused text leaves the old one.
    void StoreEditedText(int nRow, int nCol, const QString& current, const QString& text);

    // Qt events mapped onto the handlers above.
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void scrollContentsBy(int dx, int dy) override;

    static UINT MouseFlags(const QMouseEvent* event);
    static quint64 SelectionKey(int row, int col) { return (quint64(quint32(col)) << 32) | quint32(row); }

    COLORREF m_crGridBack = 0;
    COLORREF m_crGridLines = RGB(0xC0, 0xC0, 0xC0);
    COLORREF m_crWindowText = 0;
    COLORREF m_crWindow = 0;
    COLORREF m_cr3DFace = 0;
    COLORREF m_crShadow = 0;
    COLORREF m_crTipBack = CLR_DEFAULT;
    COLORREF m_crTipText = CLR_DEFAULT;
    bool m_bVirtual = false;
    int m_nGridLineStyle = 3;
    bool m_bEditable = true;
    bool m_bModified = false;
    bool m_bDragDrop = false;
    bool m_bListMode = false;
    bool m_bRowOnlySelection = false;
    bool m_bColumnOnlySelection = false;
    bool m_bRedraw = true;
    bool m_bSelectable = true;
    bool m_bFixedRowSelects = true;
    bool m_bFixedColumnSelects = true;
    bool m_bSortOnHeaderClick = false;
    bool m_bWantTab = true;
    bool m_bBuffered = true;
    bool m_bTitleTipsOn = true;
    int m_nScrollBarsShown = 0;
    bool m_bPrintAsSeen = false;
    bool m_bUnhideColumns = true;
    bool m_bUnhideRows = true;
    bool m_bHideColumns = true;
    bool m_bHideRows = true;
    bool m_bHighlightFocusHeaders = true;
    bool m_bFocusFrame = true;
    int m_nAutoSizeScope = 3;
    int m_nRows = 0;
    int m_nFixedRows = 0;
    int m_nCols = 0;
    int m_nFixedCols = 0;
    std::vector<UINT> m_aRowHeights;
    std::vector<UINT> m_aColWidths;
    int m_nVScrollMax = 0;
    int m_nHScrollMax = 0;
    GridCellFactory m_pCellClass = &CreateGridCellOf<CGridCell>;
    CGridDefaultCell m_defCell;
    CGridDefaultCell m_defFixedColCell;
    CGridDefaultCell m_defFixedRowCell;
    CGridDefaultCell m_defCornerCell;
    QFont m_printFont;
    const CImageList* m_pImageList = nullptr;
    using GridRow = std::vector<CGridCellBase*>;
    std::vector<GridRow*> m_rows;
    GridMouseMode m_nMouseMode = GridMouseMode::Idle;
    bool m_bLeftDown = false;
    bool m_bRightDown = false;
    QPoint m_ptLeftDown;
    QPoint m_ptLastMouse;
    CCellPos m_cellLeftDown;
    CCellPos m_cellSelStart;
    CCellPos m_cellFocus;
    CCellPos m_cellTopLeft;
    QTimer m_autoScrollTimer;
    int m_nTimer = 0;
    int m_nTimerMs = 25;
    int m_nResizeZone = 3;
    bool m_bRowResize = true;
    bool m_bColResize = true;
    int m_nWheelLines = 3;
    QHash<quint64, CCellPos> m_selCells;
    QHash<quint64, CCellPos> m_prevSelCells;
    CTitleTip m_titleTip;
    CCellPos m_cellDragOver;
    CGridDropTarget m_dropTarget;
    // Printing state.
    QSize m_szChar;
    int m_nPageHeight = 0;
    QSize m_szLogicalPage;
    QSize m_szPaper;
    int m_nPageWidth = 0;
    int m_nPrintCol = 0;
    int m_nPrintRow = 0;
    int m_nPages = 0;
    int m_nPagesAcross = 1;
    bool m_bSortAscending = true;
    int m_nSortCol = -1;
    GridCompareFunc m_pfnSortCompare = nullptr;
    bool m_bShadedPrint = true;
    int m_nHeaderLines = 2;
    int m_nFooterLines = 2;
    int m_nLeftMarginChars = 4;
    int m_nRightMarginChars = 4;
    int m_nTopMarginLines = 1;
    int m_nBottomMarginLines = 1;
    int m_nGapLines = 1;

private:
    friend class CGridDropTarget;
    // Where the last scroll walk ended: an index and the summed sizes from the
    // first non-fixed index up to it, so the next walk starts there and a
    // scroll step costs the same at any depth of a long grid.
    struct SizeWalk {
        int index = -1;
        long long before = 0;
    };
    static int WalkToPosition(SizeWalk& walk, const std::vector<UINT>& sizes, int first, int count, long long pos);
    SizeWalk m_rowWalk;
    SizeWalk m_colWalk;

    static void DrawPrintPage(QPainter* painter, CPrintInfo* info, int reserved, void* owner);

    UINT m_nID = 0;
    bool m_bInSize = false;
    int m_nTrackingPos = -1;
    bool m_bTrackingVertical = false;
    // The cell handed out by GetCell in virtual mode, and its record.
    mutable CGridCell m_virtualCell;
    mutable GridDispInfo m_virtualInfo;
};
