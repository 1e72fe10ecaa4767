/*
 * Cuts image strips into equally sized pixmaps and draws them by index. Create must fix a size
 * first, since Add refuses to cut without one; images added later keep the earlier indexes
 * unchanged.
 */
#include "ImageList.h"

#include <QBitmap>
#include <QIcon>
#include <QPainter>

bool CImageList::Create(int cx, int cy)
{
    m_images.clear();
    m_size = QSize(cx, cy);
    return !m_size.isEmpty();
}

int CImageList::Add(const QPixmap& strip, const QColor& maskColour)
{
    if (m_size.isEmpty() || strip.isNull())
        return -1;
    const int first = GetImageCount();
    // With images 16 wide, a strip of 50 is cut at 0, 16 and 32; the last 2 pixels are dropped.
    for (int x = 0; x + m_size.width() <= strip.width(); x += m_size.width()) {
        QPixmap image = strip.copy(x, 0, m_size.width(), m_size.height());
        if (maskColour.isValid())
            image.setMask(image.createMaskFromColor(maskColour, Qt::MaskInColor));
        m_images.push_back(image);
    }
    return GetImageCount() > first ? first : -1;
}

QRect CImageList::GetImageRect(int i) const
{
    if (i < 0 || i >= GetImageCount())
        return QRect();
    return QRect(QPoint(i * m_size.width(), 0), m_size);
}

QPixmap CImageList::GetImage(int i) const
{
    return i >= 0 && i < GetImageCount() ? m_images[size_t(i)] : QPixmap();
}

void CImageList::Draw(QPainter& painter, int i, QPoint at, bool disabled) const
{
    if (i < 0 || i >= GetImageCount())
        return;
    // The background fills the image's whole square, so it has to be painted before the image.
    if (m_background.isValid())
        painter.fillRect(QRect(at, m_size), m_background);
    const QPixmap& image = m_images[size_t(i)];
    if (disabled)
        painter.drawPixmap(at, QIcon(image).pixmap(m_size, QIcon::Disabled));
    else
        painter.drawPixmap(at, image);
}
