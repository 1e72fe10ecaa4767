#pragma once
// "房态分析": every guest room as a tile showing what the room is at a
// moment the operator chooses: occupied, reserved, under repair or free,
// as read by the last query. When that read fails the failure is told once
// and the rooms show no picture until a query reads them. Writes nothing.
// The room types and the desk's clock (for the first moment, today's
// checkout time) are read off the window's thread as it opens; 查询 is
// enabled once the moment is read. 查询 reads off the window's thread too:
// the dialog says "读取中…", 查询 and the tiles off, until the tiles are
// shown (platform::PressReadNotice).
//
// Opened by the frame (command 32795, guest rooms): construct on the stack,
// RunModal.

#include <QDateTime>
#include <QDialog>

#include <unordered_map>

class CRoomTileItem;
class CTileListCtrl;
class QComboBox;
class QDateTimeEdit;
class QPainter;
class QPushButton;

namespace platform {
class PressReadNotice;
}

class CDlgKfftfx : public QDialog {
    Q_OBJECT
public:
    explicit CDlgKfftfx(QWidget* parent = nullptr);

    void UpdateData(bool save = true);

    // 1081 "分析时间": today's server date at the check-out time jiezhang.
    QDateTime m_dtAnalysis;

    CTileListCtrl* TileList() const { return m_tiles; }
    QComboBox* TypeFilter() const { return m_typeFilter; }
    // The moment the tiles show: the analysis time of the last query.
    QDateTime QueriedTime() const { return m_dtQueried; }
    // The state the tile of room `nbhIndex` shows, as read by the last
    // query; roompicture::kUnknown when that read failed.
    int ShownState(int nbhIndex) const;

public slots:
    void OnInitDialog();
    // "查询": the tiles of the selected type at the analysis time.
    void OnQuery();
    void ArrangeTiles();
    void OnOK();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void DrawTile(QPainter& painter, const QRect& itemRect, const CRoomTileItem& item, bool selected);

    QDateTimeEdit* m_time = nullptr;
    QComboBox* m_typeFilter = nullptr;
    QPushButton* m_btnQuery = nullptr;
    CTileListCtrl* m_tiles = nullptr;
    platform::PressReadNotice* m_reading = nullptr;
    QDateTime m_dtQueried;
    // The rooms' states at m_dtQueried read by the last query, by nbhIndex.
    std::unordered_map<int, int> m_states;
    bool m_initialised = false;
};
