#pragma once
// The abstract grid cell: it owns the state bits and carries the drawing,
// measuring, printing and mouse behaviour every cell shares, written only in
// terms of the virtual accessors. Content and look live in the derived cells;
// the base accessors answer "nothing" (0, empty, -1 for the image).

#include <GridCtrl/GridDefs.h>

#include <QPoint>
#include <QRect>
#include <QSize>

class CGridCtrl;
class CInPlaceEdit;
class QPainter;

class CGridCellBase {
public:
    CGridCellBase() = default;
    virtual ~CGridCellBase() = default;
    CGridCellBase(const CGridCellBase&) = delete;

    virtual void SetText(const QString&) {}
    virtual void SetImage(int) {}
    virtual void SetData(LPARAM) {}
    virtual void SetState(DWORD nState) { m_nState = nState; }
    virtual void SetFormat(DWORD) {}
    virtual void SetTextClr(COLORREF) {}
    virtual void SetBackClr(COLORREF) {}
    // A null font returns the cell to its default cell's font.
    virtual void SetFont(const QFont*) {}
    virtual void SetMargin(UINT) {}
    virtual void SetGrid(CGridCtrl*) {}
    virtual void SetCoords(int, int) {}

    virtual QString GetText() const { return {}; }
    virtual QString GetTipText() const { return GetText(); }
    virtual int GetImage() const { return -1; }
    virtual LPARAM GetData() const { return 0; }
    virtual DWORD GetState() const { return m_nState; }
    virtual DWORD GetFormat() const { return 0; }
    virtual COLORREF GetTextClr() const { return 0; }
    virtual COLORREF GetBackClr() const { return 0; }
    // The font the cell draws with; null when it has none and no default.
    virtual const QFont* GetFont() const { return nullptr; }
    // The font to draw with: GetFont, or the application font without one.
    virtual QFont GetFontObject() const;
    virtual CGridCtrl* GetGrid() const { return nullptr; }
    virtual CInPlaceEdit* GetEditWnd() const { return nullptr; }
    virtual UINT GetMargin() const { return 0; }
    // The grid's default cell matching this cell's FixedRow and FixedColumn
    // bits; null without a grid.
    virtual CGridCellBase* GetDefaultCell() const;

    virtual bool IsDefaultFont() const { return false; }
    virtual bool IsEditing() const { return false; }
    bool IsFocused() const { return GetState() & GridCellState::Focused; }
    bool IsFixed() const { return GetState() & GridCellState::Fixed; }
    bool IsFixedCol() const { return GetState() & GridCellState::FixedColumn; }
    bool IsFixedRow() const { return GetState() & GridCellState::FixedRow; }
    bool IsSelected() const { return GetState() & GridCellState::Selected; }
    bool IsReadOnly() const { return GetState() & GridCellState::ReadOnly; }
    bool IsModified() const { return GetState() & GridCellState::Modified; }
    bool IsDropHighlighted() const { return GetState() & GridCellState::DropHighlighted; }

    // Copies grid, text, image, data, state, format, colours, font and margin
    // through the accessors, so unset format and margin arrive resolved.
    virtual CGridCellBase& operator=(const CGridCellBase& cell);
    virtual void Reset() { m_nState = 0; }

    // Draws the cell into rect (its last pixel row and column carry the grid
    // lines). False when nothing could be drawn.
    virtual bool Draw(QPainter* painter, int nRow, int nCol, QRect rect, bool bEraseBkgnd = true);
    // Narrows the cell rectangle to where the text goes (past the image).
    virtual bool GetTextRect(QRect& rect);
    virtual bool GetTipTextRect(QRect& rect) { return GetTextRect(rect); }
    // The room a text needs in this cell's font, margins included.
    virtual QSize GetTextExtent(const QString& text, QPainter* painter = nullptr);
    // The room the cell's own text and image need.
    virtual QSize GetCellExtent(QPainter* painter);

    // Opens the in-place editor over rect; false when no editor was opened.
    virtual bool Edit(int, int, const QRect&, const QPoint&, UINT, UINT) { return false; }
    virtual bool ValidateEdit(const QString&) { return true; }
    virtual void EndEdit() {}
    virtual bool PrintCell(QPainter* painter, int nRow, int nCol, QRect rect);
    virtual void OnEndEdit() {}

    virtual void OnMouseEnter() {}
    virtual void OnMouseOver() {}
    virtual void OnMouseLeave() {}
    virtual void OnClick(QPoint) {}
    virtual void OnClickDown(QPoint) {}
    virtual void OnRClick(QPoint) {}
    virtual void OnDblClick(QPoint) {}
    // The cursor over the cell; the arrow.
    virtual bool OnSetCursor();

    // Asks the grid to notify its owner about (row, col) with code; 0 without a grid.
    LRESULT SendMessageToParent(int nRow, int nCol, int nMessage);

protected:
    DWORD m_nState = 0;
};
