/*
 * Keeps one cell's content and look, and opens an editor over it. A format, font or margin that is
 * unset is taken from the grid's default cell, while colours are returned as stored and left for
 * the drawing code to resolve. Edit marks the cell as editing and holds the editor, EndEdit asks
 * that editor to finish, and OnEndEdit clears both.
 */
#include <GridCtrl/GridCell.h>
#include <GridCtrl/GridCtrl.h>
#include <GridCtrl/InPlaceEdit.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>

CGridCell::CGridCell()
{
    CGridCell::Reset();
}

CGridCell::~CGridCell()
{
    // An editor still open on a dying cell must not report back to it.
    if (m_pEditWnd)
        m_pEditWnd->deleteLater();
}

void CGridCell::Reset()
{
    CGridCellBase::Reset();
    m_strText.clear();
    m_nImage = -1;
    // All bits set means unset, since 0 is itself a usable format (left, top).
    m_nFormat = DWORD(-1);
    m_crText = CLR_DEFAULT;
    m_crBack = CLR_DEFAULT;
    m_pLogFont.reset();
    m_nMargin = UINT(-1);
    m_bEditing = false;
    m_pEditWnd = nullptr;
}

void CGridCell::SetFont(const QFont* font)
{
    if (!font) {
        m_pLogFont.reset();
        return;
    }
    // Assigning into the existing font keeps pointers handed out by GetFont valid.
    if (!m_pLogFont)
        m_pLogFont = std::make_unique<QFont>(*font);
    else
        *m_pLogFont = *font;
}

DWORD CGridCell::GetFormat() const
{
    if (m_nFormat != DWORD(-1))
        return m_nFormat;
    // The test against this stops a default cell with no format from asking itself without end.
    const CGridCellBase* def = GetDefaultCell();
    return def && def != this ? def->GetFormat() : 0;
}

const QFont* CGridCell::GetFont() const
{
    if (m_pLogFont)
        return m_pLogFont.get();
    const CGridCellBase* def = GetDefaultCell();
    return def && def != this ? def->GetFont() : nullptr;
}

UINT CGridCell::GetMargin() const
{
    if (m_nMargin != UINT(-1))
        return m_nMargin;
    const CGridCellBase* def = GetDefaultCell();
    return def && def != this ? def->GetMargin() : 0;
}

CInPlaceEdit* CGridCell::GetEditWnd() const
{
    return m_pEditWnd.data();
}

bool CGridCell::Edit(int nRow, int nCol, const QRect& rect, const QPoint&, UINT nID, UINT nChar)
{
    if (m_bEditing) {
        // The editor already open takes the character as typed.
        if (m_pEditWnd && !IsEditNavigationKey(nChar) && nChar > 1) {
            // A code point beyond 16 bits becomes a surrogate pair, so it reaches the editor
            // whole.
            const char32_t character = char32_t(nChar);
            QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUcs4(&character, 1));
            QCoreApplication::sendEvent(m_pEditWnd.data(), &typed);
        }
        return true;
    }
    const DWORD format = GetFormat();
    Qt::Alignment alignment = Qt::AlignLeft;
    if (format & DT_RIGHT)
        alignment = Qt::AlignRight;
    else if (format & DT_CENTER)
        alignment = Qt::AlignHCenter;
    // Set before the editor exists, so that a call back into Edit while it is made does not open a
    // second one.
    m_bEditing = true;
    m_pEditWnd = CreateEditor(rect, alignment, nID, nRow, nCol, GetText(), nChar);
    if (!m_pEditWnd) {
        // No editor: the cell is not left marked as editing.
        m_bEditing = false;
        return false;
    }
    return true;
}

CInPlaceEdit* CGridCell::CreateEditor(const QRect& rect, Qt::Alignment alignment, UINT nID, int nRow, int nCol,
                                      const QString& text, UINT nFirstChar)
{
    if (!m_pGrid)
        return nullptr;
    return new CInPlaceEdit(m_pGrid, rect, alignment, nID, nRow, nCol, text, nFirstChar);
}

void CGridCell::EndEdit()
{
    if (m_pEditWnd)
        m_pEditWnd->EndEdit();
}

void CGridCell::OnEndEdit()
{
    m_bEditing = false;
    m_pEditWnd = nullptr;
}

CGridDefaultCell::CGridDefaultCell()
{
    m_nFormat = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;
    m_crText = CLR_DEFAULT;
    m_crBack = CLR_DEFAULT;
    m_Size = QSize(30, 10);
    m_dwStyle = 0;
    const QFont font = QApplication::font("QMessageBox");
    // This replaces the 30 by 10 size above and sets the margin from the font.
    CGridDefaultCell::SetFont(&font);
}

void CGridDefaultCell::SetFont(const QFont* font)
{
    if (!font)
        return;
    m_Font = *font;
    CGridCell::SetFont(font);
    const QFontMetrics metrics(m_Font);
    m_nMargin = UINT(metrics.horizontalAdvance(QLatin1Char(' ')));
    const int width = metrics.horizontalAdvance(QStringLiteral(" XXXXXXXXXXXX "));
    // One and a half text heights, rounded down: a height of 15 gives 22.
    m_Size = QSize(width, metrics.height() * 3 / 2);
}
