#pragma once
// The title tip: a small borderless window laid over a grid cell whose text
// does not fit, showing the whole text while the mouse stays on the cell.
// The mouse passes through it to the grid, so clicks, double-clicks and the
// wheel reach the cell underneath unchanged; the grid hides it when the
// mouse leaves the cell, on any key or button, and when it scrolls or edits.

#include <GridCtrl/GridDefs.h>

#include <QPointer>
#include <QRect>
#include <QWidget>

class CTitleTipWindow;

class CTitleTip {
public:
    CTitleTip() = default;
    ~CTitleTip();
    CTitleTip(const CTitleTip&) = delete;

    // Remembers the grid; the window itself is made on the first Show.
    bool Create(QWidget* pParentWnd);
    // Shows text over rectTitle (grid viewport coordinates) when it does not
    // fit there; the tip stays while the mouse is inside lpHoverRect (the
    // title rectangle when null). Nothing when the program is inactive.
    void Show(QRect rectTitle, const QString& text, int xoffset = 0, const QRect* lpHoverRect = nullptr,
              const QFont* lpLogFont = nullptr, COLORREF crTextClr = CLR_DEFAULT, COLORREF crBackClr = CLR_DEFAULT);
    void Hide();
    void DestroyWindow();
    bool IsVisible() const;
    // The shown text and where it is, in global coordinates.
    QString GetText() const;
    QRect GetWindowRect() const;
    // A mouse move over the grid (viewport coordinates): hides the tip when it
    // leaves the hover rectangle. True when the tip was hidden.
    bool OnGridMouseMove(QPoint point);

private:
    QPointer<QWidget> m_pParentWnd;
    QRect m_rcTitle;
    QRect m_rcHover;
    CTitleTipWindow* m_window = nullptr;
    bool m_bCreated = false;
};
