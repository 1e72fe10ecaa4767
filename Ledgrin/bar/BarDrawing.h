#pragma once
// Rectangle and line helpers shared by the bar, the popup menu and the
// splitter. They keep the platform's drawing rules: a rectangle's right and
// bottom edges lie outside it, and a line stops one pixel before its end
// point, so every edge lands on the pixels the controls were designed for.

#include <QColor>
#include <QPoint>
#include <QRect>

class QPainter;

namespace bardraw {

// The rectangle from (left, top) up to, not including, (right, bottom).
inline QRect RectLTRB(int left, int top, int right, int bottom)
{
    return QRect(left, top, right - left, bottom - top);
}
// The first column right of the rectangle.
inline int RightOf(const QRect& r)
{
    return r.x() + r.width();
}
// The first row below the rectangle.
inline int BottomOf(const QRect& r)
{
    return r.y() + r.height();
}
// The rectangle grown by d pixels on every side (shrunk when d < 0).
inline QRect Inflate(const QRect& r, int d)
{
    return r.adjusted(-d, -d, d, d);
}

// Fills the rectangle's outer ring of pixels: its top and left edges in
// topLeft, its bottom and right edges in bottomRight.
void Draw3dRect(QPainter& painter, const QRect& r, const QColor& topLeft, const QColor& bottomRight);

// A horizontal or vertical line from `from` towards `to`, `to` itself left
// out; any other direction draws nothing.
void DrawLine(QPainter& painter, QPoint from, QPoint to, const QColor& colour);

} // namespace bardraw
