#pragma once
// "包厢查询": the private rooms of one type at one toll station as a wall of
// tiles, each with its caption and the badge of its state (BoxBoard); an
// occupied room turns to the warning badge when its booked end is five
// minutes away, judged at each painting. Reads only; "刷新" rebuilds the
// board, a change of station refills the types only. The stations, types
// and rooms are read off the window's thread, each shown once read; while
// 刷新 reads, the dialog says "读取中…" with 刷新 off
// (platform::PressReadNotice).
//
// The frame opens it on its command 32774 (Ctrl+1): construct on the stack,
// RunModal.

#include "BoxBoard.h"

#include <QDialog>
#include <QWidget>

#include <functional>
#include <vector>

class QComboBox;

namespace platform {
class PressReadNotice;
}

// The board: paints the tiles where BoxBoard places them; a click selects one.
class CBoxBoardView : public QWidget {
    Q_OBJECT
public:
    explicit CBoxBoardView(QWidget* parent = nullptr);

    void SetRooms(std::vector<CBoxInfo> rooms);
    const std::vector<CBoxInfo>& Rooms() const { return m_rooms; }
    int Selected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::vector<CBoxInfo> m_rooms;
    int m_selected = -1;
};

class CDlgBxcx : public QDialog {
    Q_OBJECT
public:
    explicit CDlgBxcx(QWidget* parent = nullptr);

    CBoxBoardView* Board() const { return m_board; }

public slots:
    // Fills the stations (the first selected), its types and the board.
    void OnInitDialog();
    // Selection change of the station: refills the types only.
    void OnStationChange();
    // "刷新": rebuilds the board for the selected type.
    void OnRefresh();
    // Enter does nothing.
    void OnOK();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Refills the types of the station chosen; `filled` (none: nothing)
    // runs once they are in.
    void FillTypes(std::function<void()> filled);

    QComboBox* m_comboStation = nullptr;
    QComboBox* m_comboType = nullptr;
    CBoxBoardView* m_board = nullptr;
    platform::PressReadNotice* m_reading = nullptr;
    bool m_initialised = false;
};
