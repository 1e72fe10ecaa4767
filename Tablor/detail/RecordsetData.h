#pragma once
// The client-side rows of a CADORecordset.

#include <Tablor/detail/Connection.h>

#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace tablor {

struct RecordsetData {
    enum class EditMode { None, Edit, Add };

    std::shared_ptr<Connection> connection; // null for rows read from a file
    QString sql;
    QVariantList params;
    bool open = false;

    std::vector<ColumnInfo> columns;
    std::vector<QVariant> cells; // row-major, every row ever held (deleted ones too)
    std::vector<char> deleted;   // per row
    std::vector<int> view;       // rows shown, in order
    long position = 0;           // index into view; -1 before the first, view.size() after the last
    bool currentDeleted = false; // the current row was deleted and the position already points past it

    EditMode edit = EditMode::None;
    int editRow = -1;
    std::vector<QVariant> original; // the edited row before its edit
    std::vector<char> touched;      // columns set during the edit

    QString filter;
    QString sort;

    // Column look-up by name; remembers spellings that differ from the column's.
    mutable QHash<QString, int> spellings;
    mutable int lastColumn = -1;

    int RowCount() const { return columns.empty() ? 0 : static_cast<int>(cells.size() / columns.size()); }
    QVariant& At(int row, int column) { return cells[size_t(row) * columns.size() + column]; }
    const QVariant& At(int row, int column) const { return cells[size_t(row) * columns.size() + column]; }
    bool HasCurrent() const { return !currentDeleted && position >= 0 && position < long(view.size()); }
    int CurrentRow() const { return view[position]; }
    int FindColumn(const QString& name) const;
    // Recomputes the shown rows from the sort and filter; throws on a bad text.
    void RebuildView();
};

// A compiled filter text; throws CAdoError when it cannot be read.
std::function<bool(const RecordsetData&, int row)> CompileFilter(const RecordsetData& data, const QString& text);

} // namespace tablor
