#pragma once
// The two plain values with which the grid names one cell and a rectangular
// block of cells. They know nothing of any grid; the grid tests them against
// its own row and column counts where it must.

#include <algorithm>

// One cell: row, then column; (-1, -1) is no cell.
class CCellPos {
public:
    int row = -1;
    int col = -1;

    constexpr CCellPos(int nRow = -1, int nCol = -1) : row(nRow), col(nCol) {}

    // Both parts are 0 or more (no grid is consulted).
    constexpr bool IsValid() const { return row >= 0 && col >= 0; }
    constexpr bool operator==(const CCellPos& other) const { return row == other.row && col == other.col; }
    constexpr bool operator!=(const CCellPos& other) const { return !(*this == other); }
};

// A block of cells, all four bounds inclusive.
class CCellRange {
public:
    constexpr CCellRange(int nMinRow = -1, int nMinCol = -1, int nMaxRow = -1, int nMaxCol = -1)
        : m_nMinRow(nMinRow), m_nMinCol(nMinCol), m_nMaxRow(nMaxRow), m_nMaxCol(nMaxCol)
    {
    }

    void Set(int nMinRow = -1, int nMinCol = -1, int nMaxRow = -1, int nMaxCol = -1)
    {
        m_nMinRow = nMinRow;
        m_nMinCol = nMinCol;
        m_nMaxRow = nMaxRow;
        m_nMaxCol = nMaxCol;
    }

    constexpr int GetMinRow() const { return m_nMinRow; }
    constexpr int GetMinCol() const { return m_nMinCol; }
    constexpr int GetMaxRow() const { return m_nMaxRow; }
    constexpr int GetMaxCol() const { return m_nMaxCol; }
    void SetMinRow(int n) { m_nMinRow = n; }
    void SetMinCol(int n) { m_nMinCol = n; }
    void SetMaxRow(int n) { m_nMaxRow = n; }
    void SetMaxCol(int n) { m_nMaxCol = n; }

    // All bounds 0 or more and not reversed (no grid is consulted).
    constexpr bool IsValid() const
    {
        return m_nMinRow >= 0 && m_nMinCol >= 0 && m_nMaxRow >= 0 && m_nMaxCol >= 0 && m_nMinRow <= m_nMaxRow
            && m_nMinCol <= m_nMaxCol;
    }
    constexpr bool InRange(int row, int col) const
    {
        return row >= m_nMinRow && row <= m_nMaxRow && col >= m_nMinCol && col <= m_nMaxCol;
    }
    constexpr bool InRange(const CCellPos& cell) const { return InRange(cell.row, cell.col); }
    constexpr CCellPos GetTopLeft() const { return CCellPos(m_nMinRow, m_nMinCol); }
    // Number of cells; meaningful only for a valid range.
    constexpr int Count() const { return (m_nMaxRow - m_nMinRow + 1) * (m_nMaxCol - m_nMinCol + 1); }
    // The overlap of both ranges; not valid when they do not overlap.
    constexpr CCellRange Intersect(const CCellRange& rhs) const
    {
        return CCellRange(std::max(m_nMinRow, rhs.m_nMinRow), std::max(m_nMinCol, rhs.m_nMinCol),
                          std::min(m_nMaxRow, rhs.m_nMaxRow), std::min(m_nMaxCol, rhs.m_nMaxCol));
    }
    constexpr bool operator==(const CCellRange& rhs) const
    {
        return m_nMinRow == rhs.m_nMinRow && m_nMinCol == rhs.m_nMinCol && m_nMaxRow == rhs.m_nMaxRow
            && m_nMaxCol == rhs.m_nMaxCol;
    }
    constexpr bool operator!=(const CCellRange& rhs) const { return !(*this == rhs); }

private:
    int m_nMinRow;
    int m_nMinCol;
    int m_nMaxRow;
    int m_nMaxCol;
};
