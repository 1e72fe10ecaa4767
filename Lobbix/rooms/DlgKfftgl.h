#pragma once
// "房态管理": every number of the venue kind as a tile, filtered by type and
// state, and the four state changes: a vacant number out of service for
// repair (with its reason) and back, a vacant number dirty and clean again.
// Each change writes the number's state and one line of the operation log;
// a number another workstation changed meanwhile is refused. The rooms'
// pictures are read at each fill, off the window's thread, the tiles shown
// once read (the dialog says "读取中…" meanwhile, its buttons and tiles off:
// platform::PressReadNotice); when that read fails the failure is told once
// and the rooms show no picture until a fill reads them. The room types of the filter are
// read off the window's thread as it opens.
//
// Opened by the frame and the board (command 32796): construct on the
// stack, RunModal; nothing is read back.

#include <QDialog>

#include <unordered_map>

class CTileListCtrl;
class CRoomTileItem;
class QComboBox;
class QPainter;
class QPushButton;
enum class RoomStateCommand;

namespace platform {
class PressReadNotice;
}

class CDlgKfftgl : public QDialog {
    Q_OBJECT
public:
    explicit CDlgKfftgl(QWidget* parent = nullptr);
    ~CDlgKfftgl() override;

    CTileListCtrl* TileList() const { return m_tiles; }
    QComboBox* TypeFilter() const { return m_typeFilter; }
    QComboBox* StateFilter() const { return m_stateFilter; }
    // The picture code the tile of room `nbhIndex` shows, as read at the
    // last fill; roompicture::kUnknown when that read failed.
    int ShownPicture(int nbhIndex) const;

public slots:
    void OnInitDialog();
    // Rebuilds the tiles under the filters as they are selected now, once
    // read; the tiles shown stay until then.
    void FillTiles();
    void ArrangeTiles();
    void OnRefresh();
    void OnNeedRepair();
    void OnRepairDone();
    void OnSetDirty();
    void OnCleanDone();
    void OnOK();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ChangeState(RoomStateCommand command);
    void DrawTile(QPainter& painter, const QRect& itemRect, const CRoomTileItem& item, bool selected);

    CTileListCtrl* m_tiles = nullptr;
    platform::PressReadNotice* m_reading = nullptr;
    QComboBox* m_typeFilter = nullptr;
    QComboBox* m_stateFilter = nullptr;
    // The rooms' picture codes read at the last fill, by nbhIndex.
    std::unordered_map<int, int> m_pictures;
    bool m_initialised = false;
};
