/*
 * Computes where an outlook-style bar's folder captions and the open folder's items lie, without
 * drawing anything. The static functions split the client area into captions and an inside area;
 * an OutBarLayout built on that inside area stacks the items into slots and derives the item, icon
 * and label rectangles from them. Slots are stored unscrolled, and each rectangle subtracts
 * m_scroll when asked for.
 */
#include "OutBarLayout.h"

#include "BarDrawing.h"

#include <algorithm>

using bardraw::BottomOf;
using bardraw::RectLTRB;
using bardraw::RightOf;
using namespace outbar;

// The top edge equals the bottom of the open folder's caption in FolderRect, and the bottom edge
// the top of the next caption. With 4 folders and folder 1 open, two captions lie above the area
// and two below.
QRect OutBarLayout::InsideRect(const QRect& client, int nFolders, int nOpen)
{
    if (nFolders <= 0)
        return client;
    return RectLTRB(client.left(), client.top() + (nOpen + 1) * kFolderHeight - 1, RightOf(client),
                    BottomOf(client) - (nFolders - nOpen - 1) * kFolderHeight);
}

bool OutBarLayout::FolderRect(const QRect& client, int nFolders, int nOpen, int f, QRect& r)
{
    if (f < 0 || f >= nFolders)
        return false;
    // Captions up to the open one stack down from the top, the others up from the bottom.
    if (f <= nOpen)
        r = RectLTRB(client.left(), client.top() + f * kFolderHeight - 1, RightOf(client),
                     client.top() + (f + 1) * kFolderHeight - 1);
    else
        r = RectLTRB(client.left(), BottomOf(client) - (nFolders - f) * kFolderHeight, RightOf(client),
                     BottomOf(client) - (nFolders - f - 1) * kFolderHeight);
    return true;
}

QSize OutBarLayout::WholeSize(const OutBarItemSize& size, bool bSmallIcons)
{
    if (bSmallIcons)
        return QSize(size.icon.width() + size.label.width() + kSmallIconGap,
                     std::max(size.icon.height(), size.label.height()));
    return QSize(std::max(size.icon.width(), size.label.width()),
                 size.icon.height() + size.label.height() + kLargeIconGap + kLargeSpacing);
}

OutBarLayout::OutBarLayout(const QRect& inside, bool bSmallIcons, std::vector<OutBarItemSize> sizes, int nFirst)
    : m_inside(inside)
    , m_bSmall(bSmallIcons)
    , m_sizes(std::move(sizes))
    , m_first(nFirst)
{
    // One slot more than there are items marks the end of the last item, so SlotTop(Count()) is
    // valid even for an empty list.
    m_slots.reserve(m_sizes.size() + 1);
    int y = m_inside.top();
    for (const OutBarItemSize& size : m_sizes) {
        m_slots.push_back(y);
        y += WholeSize(size, m_bSmall).height() + Spacing();
    }
    m_slots.push_back(y);
    // With slots at 21, 61 and 101, a first item of 1 gives a scroll of 40, which brings item 1 to
    // the top at 21. A first item past the end counts as the end.
    if (m_first > 0)
        m_scroll = SlotTop(std::min(m_first, Count())) - m_inside.top();
}

int OutBarLayout::Spacing() const
{
    return m_bSmall ? kSmallSpacing : kLargeSpacing;
}

int OutBarLayout::SlotTop(int i) const
{
    return m_slots[size_t(std::clamp(i, 0, Count()))];
}

QRect OutBarLayout::ItemRect(int i) const
{
    if (!Valid(i))
        return QRect();
    const QSize whole = WholeSize(m_sizes[size_t(i)], m_bSmall);
    const int top = SlotTop(i) - m_scroll + kTopMargin;
    if (m_bSmall)
        return RectLTRB(m_inside.left() + kLeftMargin, top, m_inside.left() + whole.width(), top + whole.height());
    return RectLTRB(m_inside.left(), top, RightOf(m_inside), top + whole.height());
}

QRect OutBarLayout::IconRect(int i) const
{
    if (!Valid(i))
        return QRect();
    const QSize icon = m_sizes[size_t(i)].icon;
    const int slot = SlotTop(i) - m_scroll;
    if (m_bSmall)
        return QRect(m_inside.left() + 7, slot + Spacing() - 5, icon.width(), icon.height());
    const int left = m_inside.left() + (m_inside.width() - icon.width()) / 2;
    return RectLTRB(left, slot + Spacing() - 3, left + icon.width(), slot + Spacing() - 2 + icon.height());
}

QRect OutBarLayout::LabelRect(int i) const
{
    if (!Valid(i))
        return QRect();
    const QSize whole = WholeSize(m_sizes[size_t(i)], m_bSmall);
    const int slot = SlotTop(i) - m_scroll;
    if (m_bSmall)
        return QRect(m_inside.left() + 7, slot + Spacing(), whole.width(), whole.height());
    const int left = m_inside.left() + (m_inside.width() - whole.width()) / 2;
    // The label's top works out as the bottom of IconRect plus kLargeIconGap, because the whole
    // height already includes icon, gap, label and spacing.
    const int bottom = slot + Spacing() - 2 + whole.height() - kLargeSpacing;
    return RectLTRB(left, bottom - m_sizes[size_t(i)].label.height(), left + whole.width(), bottom);
}

QPoint OutBarLayout::ImagePosition(int i) const
{
    const QRect r = ItemRect(i);
    // An invalid index gives a null rectangle, so this test also guards the access to m_sizes
    // below.
    if (r.isNull())
        return QPoint();
    const QSize icon = m_sizes[size_t(i)].icon;
    if (m_bSmall)
        return QPoint(r.left() + 2, r.top() + (r.height() - icon.height()) / 2);
    return QPoint(r.left() + (r.width() - icon.width()) / 2, r.top());
}

void OutBarLayout::VisibleRange(int& first, int& last) const
{
    first = m_first;
    // When not even the first item fits, last stays one below first, which marks an empty range.
    // An item cut off at the bottom does not count as visible.
    last = m_first - 1;
    for (int i = std::max(m_first, 0); i < Count(); ++i) {
        if (BottomOf(ItemRect(i)) > BottomOf(m_inside))
            break;
        last = i;
    }
}
