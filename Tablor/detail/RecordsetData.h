#pragma once
// The client-side rows of a CADORecordset.

#include <Tablor/detail/CellStore.h>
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

    // A forward-only set holds one batch of its rows in `cells` and reads
    // the next through its cursor (declared after the connection, so it
    // goes first).
    bool forwardOnly = false;
    bool readAlone = false; // nothing else runs on the connection meanwhile
    std::unique_ptr<RowCursor> cursor;
    qint64 rowsBefore = 0; // rows of the batches before the one held
    Result spare;          // the storage of the batch before, for the next

    std::vector<ColumnInfo> columns;
    CellStore cells;           // every row ever held, deleted ones too
    long position = 0;           // index into the shown rows; -1 before the first, ViewSize() after the last
    bool currentDeleted = false; // the current row was deleted and the position already points past it

    EditMode edit = EditMode::None;
    int editRow = -1;
    std::vector<QVariant> original; // the edited row before its edit
    std::vector<char> touched;      // columns set during the edit

    QString filter;
    QString sort;

    int RowCount() const { return int(cells.RowCount()); }

    // The rows shown, in order: every row in the order read until a
    // filter, a sort or a delete makes a list of them.
    long ViewSize() const { return identityView ? long(RowCount()) : long(view.size()); }
    int ViewRow(long index) const { return identityView ? int(index) : view[size_t(index)]; }
    bool HasCurrent() const
    {
        if (currentDeleted || position < 0)
            return false;
        return identityView ? cells.HoldsRow(position) && cells.Width() > 0 : position < long(view.size());
    }
    int CurrentRow() const { return ViewRow(position); }
    // Takes the shown row at `index` out of the shown rows.
    void RemoveFromView(long index);
    // Recomputes the shown rows from the sort and filter; throws on a bad text.
    void RebuildView();

    bool IsDeleted(int row) const { return !deleted.empty() && deleted[size_t(row)]; }
    void MarkDeleted(int row);

    QVariant Value(int row, int column) const { return cells.Value(row, column); }
    void SetValue(int row, int column, const QVariant& value) { cells.Set(row, column, value); }
    std::vector<QVariant> RowValues(int row) const;
    // A row of NULLs at the end, shown last; and taking it away again.
    void AppendRow();
    void RemoveLastRow();

    // The first column of that name, without regard to case; -1 when none.
    int FindColumn(const QString& name) const;

private:
    void MaterializeView();

    bool identityView = true;
    std::vector<int> view;     // the shown rows when not every row in order
    std::vector<char> deleted; // per row; empty until the first delete

    // Column look-up: callers read columns in order, so the column after the
    // last one found is tried first; it is taken only when no earlier column
    // has the same name. Other spellings are remembered.
    mutable std::vector<char> firstOfName; // per column: no earlier column of that name
    mutable QHash<QString, int> spellings;
    mutable int lastColumn = -1;
};

// A compiled filter text; throws CAdoError when it cannot be read.
std::function<bool(const RecordsetData&, int row)> CompileFilter(const RecordsetData& data, const QString& text);

} // namespace tablor
