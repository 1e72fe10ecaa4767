#pragma once
// CImageList: a row of pictures of one size, cut from a strip, that the bar
// and the popup menu draw their images from. The caller owns a list; the
// controls that show it only borrow it, so it must outlive them.

#include <QColor>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <vector>

class QPainter;

class CImageList {
public:
    CImageList() = default;

    // Empties the list and fixes the size of its images; false for an
    // empty size.
    bool Create(int cx, int cy);
    // Whether Create has fixed a size.
    bool IsCreated() const { return !m_size.isEmpty(); }

    // Cuts `strip` into images of the list's size, left to right, and
    // appends them; a last piece narrower than an image is dropped. When
    // maskColour is valid its pixels become transparent. Returns the index
    // of the first image added, -1 when none was.
    int Add(const QPixmap& strip, const QColor& maskColour = QColor());

    int GetImageCount() const { return int(m_images.size()); }
    QSize GetImageSize() const { return m_size; }
    // Where image i lies in the list's strip; an empty rectangle for an
    // index that is not in the list.
    QRect GetImageRect(int i) const;
    // Image i; a null pixmap for an index that is not in the list.
    QPixmap GetImage(int i) const;

    // The colour drawn behind the transparent pixels; invalid (the
    // default) keeps them transparent.
    void SetBkColor(const QColor& colour) { m_background = colour; }
    QColor GetBkColor() const { return m_background; }

    // Draws image i with its top-left corner at `at`; `disabled` draws the
    // greyed form. Nothing for an index that is not in the list.
    void Draw(QPainter& painter, int i, QPoint at, bool disabled = false) const;

private:
    QSize m_size;
    QColor m_background;
    std::vector<QPixmap> m_images;
};
