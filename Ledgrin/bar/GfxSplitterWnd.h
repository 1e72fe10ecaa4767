#pragma once
// A splitter with a flat look: thin bars without 3-D borders, an 8-pixel
// strip above the panes in the button face colour with an etched line
// along its top, and a plain inverted line that follows the mouse while a
// bar is dragged (the panes change size when the button is released).
// Splitting, pane sizes and limits are QSplitter's.

#include <QList>
#include <QPixmap>
#include <QRect>
#include <QSplitter>
#include <QSplitterHandle>

class QPainter;

class CGfxSplitterWnd : public QSplitter {
    Q_OBJECT
public:
    // What OnDrawSplitter draws.
    enum ESplitType { splitBox, splitBar, splitIntersection, splitBorder };

    // Width of every splitter bar (also the gap between panes).
    static constexpr int kBarWidth = 4;

    explicit CGfxSplitterWnd(Qt::Orientation orientation = Qt::Horizontal, QWidget* pParent = nullptr);

    // The area the panes and bars share: the client area below the strip.
    QRect GetInsideRect() const;
    // Lays the panes out again below the strip (after m_nTopStrip changed).
    void RecalcLayout();
    // Draws one part of the splitter into r; without a painter the part is
    // repainted later.
    void OnDrawSplitter(QPainter* pDC, ESplitType nType, const QRect& r);
    // Inverts r on top of the splitter and its panes; a second call with the
    // same rectangle puts the pixels back. Nothing for an empty rectangle.
    void OnInvertTracker(const QRect& r);
    // The rectangles inverted now, in the order they were inverted.
    const QList<QRect>& InvertedRects() const { return m_arrInverted; }
    // The tracker of a bar at position nPos (the bar's left or top edge).
    QRect TrackerRect(int nPos) const;

    // Height of the strip above the panes.
    int m_nTopStrip = 8;
    // Whether the etched line along the top is drawn.
    bool m_bEtchedLine = true;

protected:
    QSplitterHandle* createHandle() override;
    void paintEvent(QPaintEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    friend class CGfxSplitterOverlay;
    QList<QRect> m_arrInverted;
    QPixmap m_pixUnder; // the splitter as it looked when the first rectangle was inverted
    QWidget* m_pOverlay = nullptr;
    bool m_bMakingOverlay = false;
};

// A bar of CGfxSplitterWnd: flat, and dragged with an inverted tracker.
class CGfxSplitterHandle : public QSplitterHandle {
    Q_OBJECT
public:
    CGfxSplitterHandle(Qt::Orientation orientation, CGfxSplitterWnd* pParent);

    // Whether a drag is under way, and where the tracker stands.
    bool IsTracking() const { return m_bTracking; }
    int TrackerPosition() const { return m_nTrackPos; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int Pick(const QPoint& point) const;
    CGfxSplitterWnd* Splitter() const;

    bool m_bTracking = false;
    int m_nOffset = 0;
    int m_nTrackPos = 0;
};
