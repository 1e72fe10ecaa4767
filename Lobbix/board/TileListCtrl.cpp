/*
 * Keeps a list of tiles with a parallel list of content positions, and scrolls, hit-tests and
 * paints them through a callback. The owner hands over the items, then places them, usually from
 * the client width; both steps recompute the scroll range and schedule a repaint. Positions are in
 * content coordinates, so painting and hit-testing both apply the scroll bar's value. Replacing or
 * deleting the items resets the selection to -1 without a signal, since only mouse events emit.
 */
#include "TileListCtrl.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

CTileListCtrl::CTileListCtrl(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always shown, so the width that ClientWidth subtracts for the bar holds whether or not the
    // tiles overflow.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setAutoFillBackground(true);
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Window, Qt::white);
    viewport()->setPalette(palette);
    verticalScrollBar()->setSingleStep(35);
}

CTileListCtrl::~CTileListCtrl() = default;

void CTileListCtrl::DeleteAllItems()
{
    m_items.clear();
    m_positions.clear();
    m_selected = -1;
    UpdateScrollRange();
    viewport()->update();
}

void CTileListCtrl::SetItems(std::vector<std::unique_ptr<CRoomTileItem>> items)
{
    m_items = std::move(items);
    m_positions.assign(m_items.size(), QPoint());
    m_selected = -1;
    UpdateScrollRange();
    viewport()->update();
}

const CRoomTileItem* CTileListCtrl::GetItemData(int index) const
{
    return index >= 0 && index < int(m_items.size()) ? m_items[index].get() : nullptr;
}

void CTileListCtrl::SetPositions(const std::vector<QPoint>& positions)
{
    m_positions = positions;
    // Keeps one position per item: a short list is padded with (0, 0), a surplus is dropped.
    m_positions.resize(m_items.size());
    UpdateScrollRange();
    viewport()->update();
}

QPoint CTileListCtrl::GetItemPosition(int index) const
{
    return index >= 0 && index < int(m_positions.size()) ? m_positions[index] : QPoint();
}

QRect CTileListCtrl::GetItemRect(int index) const
{
    return QRect(GetItemPosition(index), kItemSize);
}

int CTileListCtrl::ClientWidth() const
{
    // From the list's own width: the viewport follows it only once the list
    // has been laid out, while the board places tiles right after resizing it.
    return qMax(0, width() - 2 * frameWidth() - verticalScrollBar()->sizeHint().width());
}

void CTileListCtrl::SetSelectionMark(int index)
{
    const int selected = index >= 0 && index < int(m_items.size()) ? index : -1;
    if (selected == m_selected)
        return;
    m_selected = selected;
    viewport()->update();
}

int CTileListCtrl::HitTest(const QPoint& viewportPoint) const
{
    // Mouse points are relative to the viewport; adding the scroll value gives content
    // coordinates, so y 10 scrolled by 35 tests y 45.
    const QPoint point = viewportPoint + QPoint(0, verticalScrollBar()->value());
    for (int i = 0; i < int(m_items.size()); ++i)
        if (GetItemRect(i).contains(point))
            return i;
    return -1;
}

void CTileListCtrl::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const int offset = verticalScrollBar()->value();
    const QRect visible = event->rect().translated(0, offset);
    // Shifts the painter up so the drawer can use the same content rectangle that hit-testing
    // uses.
    painter.translate(0, -offset);
    for (int i = 0; i < int(m_items.size()); ++i) {
        const QRect rect = GetItemRect(i);
        if (!rect.intersects(visible) || !m_drawer)
            continue;
        m_drawer(painter, rect, *m_items[i], i == m_selected);
    }
}

void CTileListCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) {
        SetSelectionMark(HitTest(event->position().toPoint()));
        // A right press only moves the selection; a press on empty space clears it, and a left one
        // then reports -1.
        if (event->button() == Qt::LeftButton)
            emit itemClicked(m_selected);
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void CTileListCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        SetSelectionMark(HitTest(event->position().toPoint()));
        emit itemDoubleClicked(m_selected);
        return;
    }
    QAbstractScrollArea::mouseDoubleClickEvent(event);
}

void CTileListCtrl::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollRange();
}

void CTileListCtrl::scrollContentsBy(int, int)
{
    // Tiles are painted at the current offset, so the whole viewport is repainted rather than its
    // pixels shifted.
    viewport()->update();
}

void CTileListCtrl::UpdateScrollRange()
{
    int bottom = 0;
    // The lowest tile sets the content height, with 5 pixels below it: y 100 gives 100 + 68 + 5 =
    // 173, and a viewport 150 high then scrolls from 0 to 23.
    for (const QPoint& position : m_positions)
        bottom = qMax(bottom, position.y() + kItemSize.height() + 5);
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, qMax(0, bottom - viewport()->height()));
}
