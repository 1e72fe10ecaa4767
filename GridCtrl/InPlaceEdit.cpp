/*
 * Runs one cell edit from its opening character to its report. The constructor fills, shows and
 * focuses the editor, then sets the caret or selection by nFirstChar; keyPressEvent either edits
 * the text or passes an ending key to FinishWith. Ending keys and loss of focus both lead to
 * EndEdit, which calls the grid's OnEditEnded once, as m_bEnded and g_endingEdit stop the repeats
 * that focus changes cause.
 */
#include <GridCtrl/InPlaceEdit.h>
#include <GridCtrl/GridCtrl.h>

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>

namespace {

// One end of an edit at a time for the whole program: the loss of focus an
// ending edit causes must not end it a second time.
bool g_endingEdit = false;

} // namespace

CInPlaceEdit::CInPlaceEdit(CGridCtrl* pParent, const QRect& rect, Qt::Alignment alignment, UINT nID, int nRow,
                           int nColumn, const QString& sInitText, UINT nFirstChar)
    : QLineEdit(pParent ? pParent->viewport() : nullptr)
    , m_pGrid(pParent)
    , m_nRow(nRow)
    , m_nColumn(nColumn)
    , m_strInitText(sInitText)
    , m_bExitOnArrows(nFirstChar != VK_LBUTTON)
    , m_rcEdit(rect)
{
    setObjectName(QString::number(nID));
    setFrame(true);
    setAlignment(alignment | Qt::AlignVCenter);
    setGeometry(rect);
    if (pParent)
        setFont(pParent->GetGridFont());
    setText(sInitText);
    show();
    setFocus(Qt::OtherFocusReason);

    if (nFirstChar == VK_LBUTTON || nFirstChar == VK_RETURN) {
        end(false);
    } else if (nFirstChar == VK_BACK) {
        end(false);
        // Works from the caret, so end() must come first for the last character to go.
        backspace();
    } else if (nFirstChar == VK_TAB || IsEditNavigationKey(nFirstChar)) {
        // VK_RIGHT arrives as 0x110027 and selects the text, while a typed apostrophe, plain 0x27,
        // replaces it below.
        selectAll();
    } else {
        // A typed character replaces the text.
        selectAll();
        const char32_t character = char32_t(nFirstChar);
        insert(QString::fromUcs4(&character, 1));
        WidenToText();
    }
}

bool CInPlaceEdit::event(QEvent* event)
{
    // Tab ends the edit instead of moving the focus.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            // Called directly because QWidget::event would use Tab for a focus change before
            // keyPressEvent saw it.
            keyPressEvent(key);
            return true;
        }
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // The editor wants every key, so no dialog or menu takes one away.
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

void CInPlaceEdit::keyPressEvent(QKeyEvent* event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (event->modifiers() & Qt::AltModifier && !event->text().isEmpty())
        return;
    const UINT vk = VirtualKeyOf(event->key());
    switch (vk) {
    case VK_PRIOR:
    case VK_NEXT:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
        // After a mouse start these keys move within the text, and Ctrl is needed to leave the
        // cell with them.
        if (m_bExitOnArrows || ctrl) {
            FinishWith(vk);
            return;
        }
        QLineEdit::keyPressEvent(event);
        return;
    case VK_TAB:
    case VK_RETURN:
        FinishWith(vk);
        return;
    case VK_ESCAPE:
        // EndEdit reads text(), so the initial text must be back before FinishWith runs.
        setText(m_strInitText);
        FinishWith(VK_ESCAPE);
        return;
    default: break;
    }
    // The base class goes first, so WidenToText measures the text with the new character in it.
    QLineEdit::keyPressEvent(event);
    if (!event->text().isEmpty())
        WidenToText();
}

void CInPlaceEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    EndEdit();
}

void CInPlaceEdit::FinishWith(UINT nLastChar)
{
    // Stored before the focus moves: setFocus can run focusOutEvent and so EndEdit at once, which
    // reports this key. The EndEdit call below then returns early, but still ends an editor that
    // had no focus to lose.
    m_nLastChar = nLastChar;
    if (m_pGrid)
        m_pGrid->setFocus(Qt::OtherFocusReason);
    EndEdit();
}

void CInPlaceEdit::WidenToText()
{
    const QFontMetrics metrics(font());
    const int width = metrics.horizontalAdvance(text() + QStringLiteral("  "));
    if (width <= m_rcEdit.width())
        return;
    // QRect's right edge is inclusive: left 100 and width 80 give 179, cut to 159 if the client
    // area ends there. The left edge stays, and the editor never shrinks.
    int right = m_rcEdit.left() + width - 1;
    if (m_pGrid)
        right = std::min(right, m_pGrid->GetClientRect().right());
    if (right <= m_rcEdit.right())
        return;
    m_rcEdit.setRight(right);
    setGeometry(m_rcEdit);
    update();
}

void CInPlaceEdit::EndEdit()
{
    if (g_endingEdit || m_bEnded)
        return;
    g_endingEdit = true;
    m_bEnded = true;
    const QString editedText = text();
    if (m_pGrid)
        m_pGrid->OnEditEnded(m_nRow, m_nColumn, editedText, m_nLastChar);
    hide();
    // EndEdit runs inside this object's own key and focus handlers, so deletion waits for the
    // event loop.
    deleteLater();
    g_endingEdit = false;
}
