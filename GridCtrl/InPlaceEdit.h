#pragma once
// The in-place editor: a one-line edit laid exactly over a grid cell. It
// starts from the cell's text and the character that opened it, ends on
// Tab, Enter, Escape, a paging or arrow key (as its start allows) or the loss
// of focus, and then reports the text and the ending key to its grid, which
// stores it and may move on to the next cell. It deletes itself afterwards.

#include <GridCtrl/GridDefs.h>

#include <QLineEdit>
#include <QPointer>
#include <QRect>

class CGridCtrl;

class CInPlaceEdit : public QLineEdit {
    Q_OBJECT
public:
    // nFirstChar: 1 (mouse or F2) or Enter puts the caret at the end;
    // Backspace deletes the last character; Tab or a navigation key
    // (EditNavigationKey) selects the whole text; any other character
    // replaces the text.
    CInPlaceEdit(CGridCtrl* pParent, const QRect& rect, Qt::Alignment alignment, UINT nID, int nRow, int nColumn,
                 const QString& sInitText, UINT nFirstChar);

    // Reports the text to the grid and closes the editor; a nested call
    // (the loss of focus it causes) does nothing.
    void EndEdit();

    int GetRow() const { return m_nRow; }
    int GetColumn() const { return m_nColumn; }
    UINT GetLastChar() const { return m_nLastChar; }
    bool ExitsOnArrows() const { return m_bExitOnArrows; }
    QRect GetEditRect() const { return m_rcEdit; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void FinishWith(UINT nLastChar);
    void WidenToText();

    QPointer<CGridCtrl> m_pGrid;
    int m_nRow;
    int m_nColumn;
    QString m_strInitText;
    UINT m_nLastChar = 0;
    bool m_bExitOnArrows;
    QRect m_rcEdit;
    bool m_bEnded = false;
};
