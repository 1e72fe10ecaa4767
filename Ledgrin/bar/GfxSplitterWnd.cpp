/*
 * Gives a QSplitter flat bars and a strip along its top, and shows a drag as an inverted line
 * instead of resizing the panes live. The handle's press, move and release handlers pass
 * TrackerRect rectangles to OnInvertTracker, which toggles them in a list that a child overlay
 * paints above the panes. Since a second call with the same rectangle removes it, the handle keeps
 * the last tracker position and erases there before it shows the next one. The panes move once, in
 * moveSplitter at the release.
 */
#include "GfxSplitterWnd.h"

#include "BarDrawing.h"

#include <QChildEvent>
#include <QMouseEvent>
#include <QPainter>

using bardraw::Draw3dRect;
using bardraw::DrawLine;
using bardraw::Inflate;
using bardraw::RightOf;

// Shows the inverted rectangles over the panes: the pixels under them are
// those of the splitter when the first one was inverted, turned over.
class CGfxSplitterOverlay : public QWidget {
public:
    explicit CGfxSplitterOverlay(CGfxSplitterWnd* pSplitter)
        : QWidget(pSplitter)
        , m_pSplitter(pSplitter)
    {
        // The overlay covers panes and bars alike, so mouse input has to pass through it, and
        // without a system background the panes stay visible wherever it paints nothing.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Each rectangle turns over the pixels beneath it, so where two
        // overlap the pixels come back.
        QImage image = m_pSplitter->m_pixUnder.toImage();
        QRegion region;
        for (const QRect& r : m_pSplitter->m_arrInverted) {
            QImage part = image.copy(r);
            part.invertPixels();
            QPainter back(&image);
            // Source mode stores the inverted pixels as they are instead of blending them with the
            // pixels they replace.
            back.setCompositionMode(QPainter::CompositionMode_Source);
            back.drawImage(r.topLeft(), part);
            region += r;
        }
        QPainter painter(this);
        // The clip keeps the rest of the snapshot, which may be out of date, from covering the
        // live panes.
        painter.setClipRegion(region);
        painter.drawImage(0, 0, image);
    }

private:
    CGfxSplitterWnd* m_pSplitter;
};

CGfxSplitterWnd::CGfxSplitterWnd(Qt::Orientation orientation, QWidget* pParent)
    : QSplitter(orientation, pParent)
{
    setHandleWidth(kBarWidth);
    setFrameStyle(QFrame::NoFrame);
    setChildrenCollapsible(false);
    // The bars draw the tracker and move the panes at the release.
    setOpaqueResize(false);
    setContentsMargins(0, m_nTopStrip, 0, 0);
    // QWidget's constructor sends the child-added event before m_pOverlay is assigned, so
    // childEvent needs this flag to recognise the overlay; without it QSplitter would insert the
    // overlay as a pane.
    m_bMakingOverlay = true;
    m_pOverlay = new CGfxSplitterOverlay(this);
    m_bMakingOverlay = false;
}

void CGfxSplitterWnd::childEvent(QChildEvent* event)
{
    // The tracker overlay is a child of the splitter but never a pane.
    if (m_bMakingOverlay || (m_pOverlay && event->child() == m_pOverlay)) {
        QObject::childEvent(event);
        return;
    }
    QSplitter::childEvent(event);
}

QRect CGfxSplitterWnd::GetInsideRect() const
{
    return rect().adjusted(0, m_nTopStrip, 0, 0);
}

void CGfxSplitterWnd::RecalcLayout()
{
    setContentsMargins(0, m_nTopStrip, 0, 0);
    refresh();
    update();
}

void CGfxSplitterWnd::OnDrawSplitter(QPainter* pDC, ESplitType nType, const QRect& r)
{
    if (!pDC) {
        update(r);
        return;
    }
    const QColor face = palette().color(QPalette::Button);
    switch (nType) {
    case splitBox: {
        Draw3dRect(*pDC, r, face, palette().color(QPalette::WindowText));
        const QRect inner = Inflate(r, -1);
        Draw3dRect(*pDC, inner, palette().color(QPalette::Light), palette().color(QPalette::Dark));
        pDC->fillRect(Inflate(inner, -1), face);
        break;
    }
    case splitBar:
    case splitIntersection:
        pDC->fillRect(r, face);
        break;
    case splitBorder:
        break;
    }
}

// nPos is in splitter coordinates. In a horizontal splitter of 300 by 200 with a strip of 8 and
// bars of 4, nPos 100 gives x 100, y 8, width 4 and height 192.
QRect CGfxSplitterWnd::TrackerRect(int nPos) const
{
    const QRect inside = GetInsideRect();
    if (orientation() == Qt::Horizontal)
        return QRect(nPos, inside.top(), handleWidth(), inside.height());
    return QRect(inside.left(), nPos, inside.width(), handleWidth());
}

void CGfxSplitterWnd::OnInvertTracker(const QRect& r)
{
    if (r.isEmpty())
        return;
    // The snapshot is taken for the first rectangle alone, with the overlay hidden so that grab()
    // does not capture it; rectangles added later are inverted from the same pixels.
    if (m_arrInverted.isEmpty()) {
        m_pOverlay->hide();
        m_pixUnder = grab();
    }
    const qsizetype index = m_arrInverted.indexOf(r);
    if (index >= 0)
        m_arrInverted.removeAt(index);
    else
        m_arrInverted.append(r);
    if (m_arrInverted.isEmpty()) {
        m_pOverlay->hide();
        m_pixUnder = QPixmap();
        return;
    }
    m_pOverlay->setGeometry(rect());
    m_pOverlay->raise();
    m_pOverlay->show();
    m_pOverlay->update();
}

QSplitterHandle* CGfxSplitterWnd::createHandle()
{
    return new CGfxSplitterHandle(orientation(), this);
}

void CGfxSplitterWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect client = rect();
    // The fill comes first because the etched line lies on the strip's top two rows, dark above
    // light.
    painter.fillRect(QRect(client.left(), client.top(), client.width(), m_nTopStrip), palette().color(QPalette::Button));
    if (m_bEtchedLine) {
        DrawLine(painter, QPoint(client.left(), client.top()), QPoint(RightOf(client), client.top()),
                 palette().color(QPalette::Dark));
        DrawLine(painter, QPoint(client.left(), client.top() + 1), QPoint(RightOf(client), client.top() + 1),
                 palette().color(QPalette::Light));
    }
}

CGfxSplitterHandle::CGfxSplitterHandle(Qt::Orientation orientation, CGfxSplitterWnd* pParent)
    : QSplitterHandle(orientation, pParent)
{
}

CGfxSplitterWnd* CGfxSplitterHandle::Splitter() const
{
    // The cast holds because the constructor accepts no other parent than a CGfxSplitterWnd.
    return static_cast<CGfxSplitterWnd*>(splitter());
}

int CGfxSplitterHandle::Pick(const QPoint& point) const
{
    return orientation() == Qt::Horizontal ? point.x() : point.y();
}

void CGfxSplitterHandle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Splitter()->OnDrawSplitter(&painter, CGfxSplitterWnd::splitBar, rect());
}

void CGfxSplitterHandle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_bTracking = true;
    // The offset keeps the grabbed point of the bar under the mouse: after a press 2 pixels into a
    // bar at 100, a mouse at 150 asks for position 148.
    m_nOffset = Pick(event->position().toPoint());
    m_nTrackPos = Pick(pos());
    Splitter()->OnInvertTracker(Splitter()->TrackerRect(m_nTrackPos));
}

void CGfxSplitterHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_bTracking)
        return;
    const int wanted = Pick(Splitter()->mapFromGlobal(event->globalPosition().toPoint())) - m_nOffset;
    // The tracker stops at the limits set by the neighbouring panes, so the position used at the
    // release is already a legal one.
    const int position = closestLegalPosition(wanted);
    if (position == m_nTrackPos)
        return;
    // This call must use the old position: it empties the list and drops the snapshot, and the
    // call after the assignment grabs a new one.
    Splitter()->OnInvertTracker(Splitter()->TrackerRect(m_nTrackPos));
    m_nTrackPos = position;
    Splitter()->OnInvertTracker(Splitter()->TrackerRect(m_nTrackPos));
}

void CGfxSplitterHandle::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_bTracking || event->button() != Qt::LeftButton)
        return;
    m_bTracking = false;
    // Erasing first hides the overlay, so the old snapshot is gone when the panes change size.
    Splitter()->OnInvertTracker(Splitter()->TrackerRect(m_nTrackPos));
    moveSplitter(m_nTrackPos);
}
