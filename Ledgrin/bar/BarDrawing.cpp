/*
 * Draws one-pixel edges and lines as filled rectangles, so the exact pixels do not depend on a
 * pen.
 */
#include "BarDrawing.h"

#include <QPainter>

#include <cstdlib>

namespace bardraw {

void Draw3dRect(QPainter& painter, const QRect& r, const QColor& topLeft, const QColor& bottomRight)
{
    const int x = r.x();
    const int y = r.y();
    const int cx = r.width();
    const int cy = r.height();
    if (cx <= 0 || cy <= 0)
        return;
    // The top row and left column stop one pixel short; the top right and bottom left corners
    // belong to bottomRight.
    painter.fillRect(QRect(x, y, cx - 1, 1), topLeft);
    painter.fillRect(QRect(x, y, 1, cy - 1), topLeft);
    painter.fillRect(QRect(x + cx - 1, y, 1, cy), bottomRight);
    painter.fillRect(QRect(x, y + cy - 1, cx, 1), bottomRight);
}

void DrawLine(QPainter& painter, QPoint from, QPoint to, const QColor& colour)
{
    if (from.y() == to.y() && from.x() != to.x()) {
        // Drawn backwards, the start pixel still counts and the end does not: from 10 to 4 fills 5
        // to 10.
        const int first = to.x() > from.x() ? from.x() : to.x() + 1;
        painter.fillRect(QRect(first, from.y(), std::abs(to.x() - from.x()), 1), colour);
    } else if (from.x() == to.x() && from.y() != to.y()) {
        const int first = to.y() > from.y() ? from.y() : to.y() + 1;
        painter.fillRect(QRect(from.x(), first, 1, std::abs(to.y() - from.y())), colour);
    }
}

} // namespace bardraw
