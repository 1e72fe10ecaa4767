#pragma once
// The text cell the grid creates for every row and column, and the default
// cell: a template each grid keeps four of (normal cells, fixed-row cells,
// fixed-column cells, the corner) from which a cell takes every format,
// margin, font and colour it leaves unset.

#include <GridCtrl/GridCellBase.h>

#include <QFont>
#include <QPointer>
#include <QSize>

#include <memory>

class CGridCell : public CGridCellBase {
public:
    CGridCell();
    ~CGridCell() override;

    void SetText(const QString& text) override { m_strText = text; }
    void SetImage(int nImage) override { m_nImage = nImage; }
    void SetData(LPARAM lParam) override { m_lData = lParam; }
    void SetFormat(DWORD nFormat) override { m_nFormat = nFormat; }
    void SetTextClr(COLORREF clr) override { m_crText = clr; }
    void SetBackClr(COLORREF clr) override { m_crBack = clr; }
    void SetFont(const QFont* font) override;
    void SetMargin(UINT nMargin) override { m_nMargin = nMargin; }
    void SetGrid(CGridCtrl* grid) override { m_pGrid = grid; }
    void SetCoords(int, int) override {}

    QString GetText() const override { return m_strText; }
    int GetImage() const override { return m_nImage; }
    LPARAM GetData() const override { return m_lData; }
    DWORD GetFormat() const override;
    COLORREF GetTextClr() const override { return m_crText; }
    COLORREF GetBackClr() const override { return m_crBack; }
    const QFont* GetFont() const override;
    CGridCtrl* GetGrid() const override { return m_pGrid; }
    CInPlaceEdit* GetEditWnd() const override;
    UINT GetMargin() const override;
    bool IsDefaultFont() const override { return !m_pLogFont; }
    bool IsEditing() const override { return m_bEditing; }

    void Reset() override;

    // Opens a CInPlaceEdit over the cell. With an editor already open the
    // first character goes to it. False, and the cell not editing, when no
    // editor could be made.
    bool Edit(int nRow, int nCol, const QRect& rect, const QPoint& point, UINT nID, UINT nChar) override;
    void EndEdit() override;
    void OnEndEdit() override;

protected:
    // Makes the editor window; null when it cannot be made.
    virtual CInPlaceEdit* CreateEditor(const QRect& rect, Qt::Alignment alignment, UINT nID, int nRow, int nCol,
                                       const QString& text, UINT nFirstChar);

    QString m_strText;
    LPARAM m_lData = 0;
    int m_nImage = -1;
    DWORD m_nFormat = DWORD(-1);
    COLORREF m_crText = CLR_DEFAULT;
    COLORREF m_crBack = CLR_DEFAULT;
    std::unique_ptr<QFont> m_pLogFont;
    UINT m_nMargin = UINT(-1);
    bool m_bEditing = false;
    CGridCtrl* m_pGrid = nullptr;
    QPointer<CInPlaceEdit> m_pEditWnd;
};

class CGridDefaultCell : public CGridCell {
public:
    CGridDefaultCell();

    void SetData(LPARAM) override {}
    void SetState(DWORD) override {}
    void SetCoords(int, int) override {}
    // Takes the font and sizes margin and default cell size from it; a null
    // font is refused.
    void SetFont(const QFont* font) override;

    DWORD GetState() const override { return m_nState | GridCellState::ReadOnly; }
    const QFont* GetFont() const override { return m_pLogFont.get(); }
    QFont GetFontObject() const override { return m_Font; }

    DWORD GetStyle() const { return m_dwStyle; }
    void SetStyle(DWORD dwStyle) { m_dwStyle = dwStyle; }
    int GetWidth() const { return m_Size.width(); }
    int GetHeight() const { return m_Size.height(); }
    void SetWidth(int nWidth) { m_Size.setWidth(nWidth); }
    void SetHeight(int nHeight) { m_Size.setHeight(nHeight); }

protected:
    QSize m_Size {30, 10};
    QFont m_Font;
    DWORD m_dwStyle = 0;
};
