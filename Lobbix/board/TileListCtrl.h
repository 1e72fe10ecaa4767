#pragma once
// The board's tile list: tiles placed by their owner, painted on demand by a
// callback (every paint reads the database afresh), one selected tile.

#include "RoomTileItem.h"

#include <QAbstractScrollArea>
#include <QPoint>

#include <functional>
#include <memory>
#include <vector>

class CTileListCtrl : public QAbstractScrollArea {
    Q_OBJECT
public:
    // The rectangle every tile occupies: the 60 x 66 tile plus the two
    // rows the composed tile leaves to the list.
    static constexpr QSize kItemSize{60, 68};

    // Paints one tile into `painter` at `itemRect`.
    using TileDrawer = std::function<void(QPainter& painter, const QRect& itemRect, const CRoomTileItem& item,
                                          bool selected)>;

    explicit CTileListCtrl(QWidget* parent = nullptr);
    ~CTileListCtrl() override;

    void SetTileDrawer(TileDrawer drawer) { m_drawer = std::move(drawer); }

    // Deletes every item; the selection goes with them.
    void DeleteAllItems();
    // Takes over the items, unplaced (at 0, 0) until SetPositions.
    void SetItems(std::vector<std::unique_ptr<CRoomTileItem>> items);
    int GetItemCount() const { return int(m_items.size()); }
    const CRoomTileItem* GetItemData(int index) const;
    // Places the items, in list order.
    void SetPositions(const std::vector<QPoint>& positions);
    QPoint GetItemPosition(int index) const;
    // The item's rectangle in content coordinates.
    QRect GetItemRect(int index) const;
    // The width of the area the tiles are placed in.
    int ClientWidth() const;

    // The selection mark: the selected item's index, -1 when none.
    int GetSelectionMark() const { return m_selected; }
    void SetSelectionMark(int index);
    // The item under a point of the viewport; -1 when none.
    int HitTest(const QPoint& viewportPoint) const;

signals:
    // A click (after the selection followed it) and a double-click, with
    // the item under the mouse or -1.
    void itemClicked(int index);
    void itemDoubleClicked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void UpdateScrollRange();

    std::vector<std::unique_ptr<CRoomTileItem>> m_items;
    std::vector<QPoint> m_positions;
    int m_selected = -1;
    TileDrawer m_drawer;
};
