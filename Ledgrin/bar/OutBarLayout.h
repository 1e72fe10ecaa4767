#pragma once
// Where the outlook bar puts things, as a function of its state: the folder
// buttons stacked above and below the open folder, the inside area between
// the stacks, and for each item of a folder its whole rectangle, its image
// and its caption. Nothing here knows a widget; the bar measures the images
// and captions and hands their sizes in, so the geometry can be checked on
// plain numbers.

#include <QPoint>
#include <QRect>
#include <QSize>

#include <vector>

namespace outbar {

// Height of every folder button, and the step of the folder-switch slide.
constexpr int kFolderHeight = 22;
// Between image and caption: small-icon view (beside), large (below).
constexpr int kSmallIconGap = 4;
constexpr int kLargeIconGap = 3;
// Vertical space after each item: small-icon and large-icon view.
constexpr int kSmallSpacing = 10;
constexpr int kLargeSpacing = 8;
// Item rectangles start this far right of the inside area and below their slot.
constexpr int kLeftMargin = 5;
constexpr int kTopMargin = 5;
// Distance of the scroll arrows from the right edge and the top or bottom
// of the inside area.
constexpr int kArrowInset = 5;

} // namespace outbar

// The measured parts of one item: its image and its caption (0 x 0 when
// the item has none or nothing draws it).
struct OutBarItemSize {
    QSize icon;
    QSize label;
};

class OutBarLayout {
public:
    // The space between the button stack at the top (folders 0 to nOpen)
    // and the one at the bottom (the folders after nOpen); the whole client
    // rectangle while there are no folders.
    static QRect InsideRect(const QRect& client, int nFolders, int nOpen);
    // The button of folder f. False, leaving r alone, when f is not a folder.
    static bool FolderRect(const QRect& client, int nFolders, int nOpen, int f, QRect& r);
    // The whole item: image and caption side by side in the small-icon view,
    // stacked with the item spacing included in the large-icon view.
    static QSize WholeSize(const OutBarItemSize& size, bool bSmallIcons);

    // The items of one folder laid out in `inside`, scrolled so that item
    // nFirst is the first shown.
    OutBarLayout(const QRect& inside, bool bSmallIcons, std::vector<OutBarItemSize> sizes, int nFirst);

    int Count() const { return int(m_sizes.size()); }
    // The first item shown.
    int First() const { return m_first; }
    const QRect& Inside() const { return m_inside; }
    // Top of item i's slot before scrolling: the inside top for item 0, and
    // each following slot below the previous whole item and the spacing.
    int SlotTop(int i) const;
    // How far the items are scrolled up: the slot top of the first item
    // shown, less the inside top.
    int ScrollOffset() const { return m_scroll; }

    // The rectangles of item i; indices outside the folder give empty ones.
    QRect ItemRect(int i) const;
    QRect IconRect(int i) const;
    QRect LabelRect(int i) const;
    // Where the item's image is drawn inside its item rectangle.
    QPoint ImagePosition(int i) const;
    // The measured image and caption of item i; 0 x 0 outside the folder.
    OutBarItemSize ItemSize(int i) const { return Valid(i) ? m_sizes[size_t(i)] : OutBarItemSize(); }

    // The items from the first shown on whose rectangles end at or above
    // the inside bottom: last = first - 1 when none does.
    void VisibleRange(int& first, int& last) const;

private:
    bool Valid(int i) const { return i >= 0 && i < Count(); }
    int Spacing() const;

    QRect m_inside;
    bool m_bSmall;
    std::vector<OutBarItemSize> m_sizes;
    std::vector<int> m_slots;
    int m_first;
    int m_scroll = 0;
};
