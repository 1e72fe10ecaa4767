#pragma once
// 图形预订: one business day of reservations on a grid, one row per time
// slot from the day-start time, one column per number of the venue kind,
// each cell naming who holds that number then. A double-click on a single
// cell opens the slot dialog to reserve it or cancel its reservation. The
// frame opens it from 操作 > 宾客预定 for the graphic view (never for guest
// rooms). The layout and the holders come from planner::PlannerLayout and
// planner::FindSlotHolders. The day (the desk's clock), the numbers and the
// holders are read off the window's thread: the grid is laid out once the
// day and the numbers are read, and its cells fill once read.

#include "ReservationPlanner.h"

#include <GridCtrl/GridCtrl.h>

#include <QDateTime>
#include <QDialog>

#include <vector>

class QDateEdit;

class CDlgYdTxyd : public QDialog {
    Q_OBJECT
public:
    // The day is the server's today, once read; the grid is empty until
    // OnInitDialog and what it reads.
    explicit CDlgYdTxyd(QWidget* parent = nullptr);

    QDateTime m_dtDay;        // date picker 1081
    CGridCtrl m_Grid;         // control 1382
    QDateTime m_dtDayStart;   // the chosen day at the day-start time: slot 1 starts here
    int m_nSlots = 0;
    int m_nNumbers = 0;
    std::vector<int> m_arNumbers; // nbhIndex of grid column j at j - 1

    const planner::PlannerLayout& Layout() const { return m_layout; }

public slots:
    // Builds the grid for the slot length YDsc (30 minutes when it is below
    // 1) and the numbers of the venue kind, then fills the cells. Runs on
    // first show unless called before.
    void OnInitDialog();
    // The picker's new day: the cells are read again for it.
    void OnDateChange();
    // The grid's double-click: the slot dialog for the one selected cell,
    // "请选择单个时间单元格！" unless exactly one slot cell is selected.
    void OnGridDblClk();
    // Reads who holds every slot and redraws the grid.
    void FillCells();
    // Enter does nothing; Esc and the close box close the planner.
    void OnOK();
    void OnCancel();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The rows and columns of the day and numbers read, then their cells.
    void LayOutGrid();

    QDateEdit* m_pickDay = nullptr;
    planner::PlannerLayout m_layout;
    std::vector<planner::PlannerNumber> m_numbers; // the columns, in order
    bool m_initialised = false;
    bool m_bNumbersRead = false;
};
