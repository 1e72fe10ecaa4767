#pragma once
// A grid on the offscreen screen with known sizes, its notifications
// recorded in order, and the grid's own fields in reach of the tests.

#include <GridCtrl/GridCtrl.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

// Exposes the grid's fields to the tests.
class TestGrid : public CGridCtrl {
public:
    using CGridCtrl::CGridCtrl;
    using CGridCtrl::m_bModified;
    using CGridCtrl::m_defCell;
    using CGridCtrl::m_nHScrollMax;
    using CGridCtrl::m_nPageHeight;
    using CGridCtrl::m_nPages;
    using CGridCtrl::m_nPagesAcross;
    using CGridCtrl::m_nScrollBarsShown;
    using CGridCtrl::m_nVScrollMax;
    using CGridCtrl::m_selCells;
    using CGridCtrl::m_szChar;
    using CGridCtrl::m_szLogicalPage;
};

// One notification as the owner saw it.
struct Notice {
    int code;
    int row;
    int col;
    bool operator==(const Notice& other) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Notice& notice)
{
    return out << "{" << notice.code << ", " << notice.row << ", " << notice.col << "}";
}

// The button-clicked command in the record of notices.
constexpr int kButtonClicked = 1000;

class GridFixture : public ::testing::Test {
protected:
    // A shown grid of the given table: fixed rows and columns, every row 20
    // high and every column 60 wide, no frame, client 300 x 200.
    void Build(int rows, int cols, int fixedRows = 1, int fixedCols = 1, QSize client = QSize(300, 200))
    {
        grid.setFrameShape(QFrame::NoFrame);
        grid.SetDlgCtrlID(1001);
        grid.SetColumnCount(cols);
        grid.SetRowCount(rows);
        grid.SetFixedRowCount(fixedRows);
        grid.SetFixedColumnCount(fixedCols);
        for (int c = 0; c < cols; ++c)
            grid.SetColumnWidth(c, 60);
        for (int r = 0; r < rows; ++r)
            grid.SetRowHeight(r, 20);
        grid.resize(client);
        grid.show();
        QApplication::processEvents();
        grid.UpdateScrollBars();
    }

    void Record()
    {
        QObject::connect(&grid, &CGridCtrl::GridNotify, &grid, [this](const NMGRIDCELL& cell, LRESULT* answer) {
            notices.push_back({cell.hdr.code, cell.iRow, cell.iColumn});
            if (cell.hdr.code == LVN_BEGINLABELEDITA)
                *answer = beginEditAnswer;
            if (cell.hdr.code == LVN_ENDLABELEDITA)
                *answer = endEditAnswer;
        });
        QObject::connect(&grid, &CGridCtrl::ButtonClicked, &grid,
                         [this](UINT id) { notices.push_back({kButtonClicked, int(id), 0}); });
    }

    // The centre of a cell in viewport coordinates.
    QPoint CentreOf(int row, int col)
    {
        QRect rect;
        EXPECT_TRUE(grid.GetCellRect(row, col, rect));
        return rect.center();
    }

    void Mouse(QEvent::Type type, QPoint point, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const Qt::MouseButtons buttons =
            (type == QEvent::MouseButtonRelease) ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
        QMouseEvent event(type, QPointF(point), grid.viewport()->mapToGlobal(QPointF(point)), Qt::LeftButton,
                          buttons, modifiers);
        QApplication::sendEvent(grid.viewport(), &event);
    }

    void Click(QPoint point, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        Mouse(QEvent::MouseButtonPress, point, modifiers);
        Mouse(QEvent::MouseButtonRelease, point, modifiers);
    }

    void Fill(int rows, int cols)
    {
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                grid.SetItemText(r, c, QStringLiteral("%1-%2").arg(r).arg(c));
    }

    TestGrid grid;
    std::vector<Notice> notices;
    LRESULT beginEditAnswer = 0;
    LRESULT endEditAnswer = 0;
};
