/*
 * Edits one caption in place and reports the result at most once. Enter, Escape and a focus loss
 * all lead to OnKillFocus, which marks the editing as ended and emits BarNotify unless Escape was
 * pressed or the text is empty, while PostClose queues the closing that deletes the editor. The
 * flags m_bEnded and m_bClosePosted let the two call each other in any order without a second
 * report or close. The creator sets m_nNotifyCode, m_nIndex and m_bSingleLine before the user
 * types, since key handling and the report depend on them.
 */
#include "GfxGroupEdit.h"

#include "GfxOutBarCtrl.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QTextDocument>
#include <QTextOption>

#include <algorithm>

CGfxGroupEdit::CGfxGroupEdit(QWidget* pParent)
    : QTextEdit(pParent)
{
    // Closing the editor destroys it; its object goes with the window.
    setAttribute(Qt::WA_DeleteOnClose);
    setAcceptRichText(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    document()->setDocumentMargin(1);
    setFont(QApplication::font());
}

void CGfxGroupEdit::Create(const QRect& rect, int nID, int nStyle)
{
    setObjectName(QString::number(nID));
    // The sunken edge wins when both border flags are given.
    if (nStyle & ClientEdge) {
        setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        setLineWidth(2);
    } else if (nStyle & Border) {
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setLineWidth(1);
    } else {
        setFrameStyle(QFrame::NoFrame);
    }
    setLineWrapMode((nStyle & MultiLine) ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    QTextOption option = document()->defaultTextOption();
    option.setAlignment((nStyle & Centred) ? Qt::AlignHCenter : Qt::AlignLeft);
    document()->setDefaultTextOption(option);
    setGeometry(rect);
    show();
}

void CGfxGroupEdit::SetText(const QString& text)
{
    setPlainText(text);
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::End);
    setTextCursor(cursor);
}

QString CGfxGroupEdit::GetText() const
{
    return toPlainText();
}

void CGfxGroupEdit::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        // Closing takes the focus away, and the focus loss reports.
        if (key == Qt::Key_Escape)
            m_bEscape = true;
        PostClose();
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
    // Folder editors keep the size of their button; item editors are refitted after printable
    // keys.
    if (m_nNotifyCode != BAR_FOLDER_EDITED && !event->text().isEmpty() && event->text().at(0).isPrint())
        FitToText();
}

void CGfxGroupEdit::focusOutEvent(QFocusEvent* event)
{
    OnKillFocus();
    Q_UNUSED(event);
}

void CGfxGroupEdit::OnKillFocus()
{
    if (m_bEnded)
        return;
    // Set before the report, because closing or a slot behind BarNotify can bring another focus
    // loss back here.
    m_bEnded = true;
    PostClose();
    if (m_bEscape)
        return;
    m_strText = GetText();
    if (!m_strText.isEmpty())
        emit BarNotify(m_nNotifyCode, this);
}

void CGfxGroupEdit::PostClose()
{
    if (m_bClosePosted)
        return;
    m_bClosePosted = true;
    // Queued, so that the key or focus event being handled returns before the editor closes.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The window goes before its focus could move elsewhere: end the
            // editing now, as the focus loss of the closing window would.
            OnKillFocus();
            close();
        },
        Qt::QueuedConnection);
}

void CGfxGroupEdit::FitToText()
{
    const QWidget* pParent = parentWidget();
    if (!pParent)
        return;
    QRect r = geometry();
    const QRect p = pParent->rect();
    const QFontMetrics metrics(pParent->font());
    const QString text = GetText();
    // What the frame and the document margins take around the text.
    const int margin = int(2 * document()->documentMargin());
    // What the widget needs beyond its text: with a frame of 2 pixels in all and a document margin
    // of 1, that is 6 wide and 4 high.
    const QSize chrome(r.width() - viewport()->width() + margin + 2, r.height() - viewport()->height() + margin);
    const QSize room = r.size() - chrome;

    if (m_bSingleLine) {
        const int width = metrics.horizontalAdvance(text) + chrome.width();
        r.setWidth(std::min(width, p.right() - r.left()));
        setGeometry(r);
        return;
    }
    const QRect needed =
        metrics.boundingRect(QRect(0, 0, std::max(room.width(), 1), 0), Qt::AlignHCenter | Qt::TextWordWrap, text);
    // Wrapped text is wider than the room when a piece of it cannot be broken to fit; then the
    // width grows, otherwise the height.
    if (needed.width() > room.width()) {
        r.setWidth(std::min(needed.width() + chrome.width(), p.width() - r.left()));
        setGeometry(r);
    } else if (needed.height() > room.height()) {
        r.setHeight(std::min(needed.height() + chrome.height(), p.height() - r.top()));
        setGeometry(r);
    }
}
