#pragma once
// The print layout a report page prints through when the operator may
// change its columns: the paper orientation and, for each of the page's
// list columns in list order, whether it prints, its header caption and its
// width as a fraction of the printable width. A layout is kept per page and
// workstation in the program folder as pset<N>.dat, N being the page's item
// number in the 打印报表 folder.
//
// The file is the archive form of plain little-endian values, with no
// header: reserved int32, orientation int32, column count int32, then per
// column its print flag int32, its caption (archive string: length 1 byte
// below 255, else 0xFF + uint16, else 0xFF 0xFFFF + uint32, then GBK bytes;
// 0xFF 0xFFFE announces UTF-16 text) and its width float32.

#include <QString>

#include <memory>
#include <vector>

class CPrintColumn {
public:
    CPrintColumn() = default;
    CPrintColumn(const QString& caption, float width)
        : m_strCaption(caption)
        , m_fWidth(width)
    {
    }
    virtual ~CPrintColumn() = default;

    int m_bPrint = 1;     // 1 printed, 0 left out
    QString m_strCaption; // header caption
    float m_fWidth = 0.0f; // fraction of the printable width
};

class CPrintLayout {
public:
    CPrintLayout() = default;
    virtual ~CPrintLayout() = default;
    CPrintLayout(const CPrintLayout&) = delete;
    CPrintLayout& operator=(const CPrintLayout&) = delete;

    // Appends a column; the layout owns it.
    void AddColumn(const QString& caption, float width);
    int GetCount() const { return static_cast<int>(m_arrColumns.size()); }
    CPrintColumn* Column(int index) const { return m_arrColumns[static_cast<size_t>(index)].get(); }
    // True when the layout prints sideways (orientation 0); any other
    // orientation prints portrait.
    bool Landscape() const { return m_nOrient == 0; }

    // Reads the file at `path` into this layout: the stored records fill the
    // layout's columns by position and never add any; records beyond them
    // are skipped, columns beyond the stored count keep their values.
    // Returns false and leaves the layout untouched when there is no file,
    // it cannot be read, or it is damaged (short, a negative count, a
    // caption that overruns the file, a width that is no number).
    bool Load(const QString& path);
    // Writes the layout to `path`, replacing the file; false when it cannot
    // be written (the layout in memory stays as it is).
    bool Save(const QString& path) const;
    // Copies orientation, flags, captions and widths of `other`, column by
    // column, as far as both have columns.
    void CopyFrom(const CPrintLayout& other);

    int m_nReserved = 0; // stored and read back, no other use
    int m_nOrient = 0;   // 0 横向 (landscape), 1 纵向 (portrait)
    std::vector<std::unique_ptr<CPrintColumn>> m_arrColumns;
};

// "<folder>/pset<N>.dat".
QString PrintLayoutPath(const QString& programFolder, int layoutNo);
