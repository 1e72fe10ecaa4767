#pragma once
// "技师查询": the department tree of the earlier tables and, for the chosen
// department, one tile per checked-in employee in waiting order showing the
// employee's number and state (OldTechnicianQueries). Reads only. The tree
// holds every department from the top, so the overview can be used. The
// departments and the tiles are read off the window's thread, each shown
// once read.
//
// The frame opens it on its command 32772 (Ctrl+2): construct on the stack,
// RunModal.

#include "OldTechnicianQueries.h"

#include <QDialog>
#include <QWidget>

#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

// The tiles: 72 x 76, five to a row on a 400-pixel board.
class CTechnicianBoard : public QWidget {
    Q_OBJECT
public:
    explicit CTechnicianBoard(QWidget* parent = nullptr);
    void SetTiles(std::vector<CTechnicianTile> tiles);
    const std::vector<CTechnicianTile>& Tiles() const { return m_tiles; }

    // Top-left corners of `count` tiles from (5, 5), 78 apart, wrapping 82
    // lower when a tile would end beyond `width`.
    static std::vector<QPoint> Positions(int count, int width);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<CTechnicianTile> m_tiles;
};

class CDlgJscx : public QDialog {
    Q_OBJECT
public:
    explicit CDlgJscx(QWidget* parent = nullptr);

    QTreeWidget* Tree() const { return m_tree; }
    CTechnicianBoard* Board() const { return m_board; }

public slots:
    // Fills the department tree; the board stays empty until one is chosen.
    void OnInitDialog();
    // The tree's selection: the tiles of the chosen department.
    void FillTiles();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Adds the departments of `all` under `department` below `node` (none:
    // at the top), and theirs below them.
    void AddSubDepartments(const std::vector<oldtech::Department>& all, QTreeWidgetItem* node, int department,
                           int depth);

    QTreeWidget* m_tree = nullptr;
    CTechnicianBoard* m_board = nullptr;
    bool m_initialised = false;
};
