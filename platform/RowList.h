#pragma once
// A report list as a view over where its rows are. The rows of a query's
// result (RowResult.h) are read from the result's store as they are shown,
// a screenful at a time, and never copied into the list: appending a page,
// scrolling, painting, emptying and closing cost what is on screen, not
// what the list holds, and the list's memory beyond the store is a few bits
// a row. After those rows a list may hold rows of its own: a list filled
// whole, a row a screen adds, the row that says a list is incomplete.
//
// Every row is one line high. Its texts show as every item view's do: cut
// by the delegate the plain-text guard gives a view that keeps Qt's own
// (PlainText.h), the rows keeping their whole texts.

#include <platform/DialogControls.h>
#include <platform/PlatformExport.h>
#include <platform/RowSpill.h>

#include <QAbstractTableModel>
#include <QTableView>

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <vector>

namespace platform {

class RowResult;

class PLATFORM_UI_EXPORT RowListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // What a cell shows beyond its text, check box and key (a tip, a
    // colour, an alignment): the value of `role` for `column` of `row`; an
    // invalid value for none.
    using CellData = std::function<QVariant(const TextRow& row, int column, int role)>;

    explicit RowListModel(QObject* parent = nullptr);
    // The result shown is let go off the caller's thread (ReleaseInBackground).
    ~RowListModel() override;

    // --- columns ---
    void SetHeaders(const QStringList& titles);
    void SetHeader(int column, const QString& title);
    QString Header(int column) const;
    int ColumnCount() const { return int(m_headers.size()); }

    // --- how rows show ---
    // Every row but a note carries a check box in the first column.
    void SetCheckable(bool checkable);
    bool Checkable() const { return m_checkable; }
    void SetCellData(CellData data);

    // --- rows ---
    // Empties the list; its rows are then `result`'s, as many as
    // ShowResultRows says, followed by its own. The result it showed before
    // is let go off the caller's thread.
    void SetResult(std::shared_ptr<const RowResult> result);
    const RowResult* Result() const { return m_result.get(); }
    // The list shows the result's first `count` rows (it shows no fewer
    // than it did); `read` are rows of them as the caller read them, from
    // row `firstRead` on, kept for the paint that follows.
    void ShowResultRows(qint64 count, qint64 firstRead = 0, std::vector<TextRow> read = {});
    // The result's rows the list shows, removed ones included.
    qint64 ResultRowsShown() const { return m_resultShown; }
    // Appends rows of the list's own after every row.
    void AppendRows(std::vector<TextRow> rows);
    // Appends a row of one text that is no record: no key, no check box.
    void AppendNote(const QString& text);
    // Empties the list and lets go of its result.
    void Clear();
    // Empties the list and fills it with `rows` of its own.
    void SetRows(std::vector<TextRow> rows);
    // Replaces the texts and key of `row`.
    void ReplaceRow(int row, const TextRow& texts);
    // Takes `rows` (any order) out of the list.
    void RemoveRows(std::vector<int> rows);
    void RemoveRow(int row) { RemoveRows({row}); }

    // --- reading ---
    int RowCount() const;
    // The texts and key of `row` (empty when the store cannot give it back).
    TextRow Row(int row) const;
    QString Text(int row, int column) const;
    // The record key of `row`: 0 on a subtotal or total row and on a note.
    qint64 Key(int row) const;
    bool IsNote(int row) const;
    // Whether `row` is a subtotal or total row (TextRow::closing), which no
    // action on a record takes, wherever it stands in the list.
    bool IsClosing(int row) const;
    // Gives `take` rows `first` to `first + count - 1` (every row from
    // `first` on when `count` is negative) in order, read in batches: for
    // work over all rows (an export, a search), never a paint.
    void ForEachRow(int first, int count, const std::function<void(int row, const TextRow& texts)>& take) const;
    // The first row whose key is `key`, -1 when none is.
    int FindKey(qint64 key) const;

    // --- check boxes (checkable lists) ---
    bool IsChecked(int row) const;
    void SetChecked(int row, bool checked);
    // Every row listed now, notes apart.
    void SetAllChecked(bool checked);
    // Whether rows added from now on come checked (unchecked until set).
    void SetNewRowsChecked(bool checked);

    // --- QAbstractItemModel ---
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    // A row of the list's own.
    struct OwnRow {
        TextRow texts;
        bool note = false;
        bool checked = false;
    };
    // Where a list row is: a row of the result (its index there) or one
    // of the list's own (its index among them).
    struct Place {
        bool own = false;
        qint64 index = 0;
    };
    // Rows of the result read for showing: `rows` from `first` on.
    struct ReadRows {
        qint64 first = 0;
        std::vector<TextRow> rows;
        quint64 used = 0;
    };

    Place At(int row) const;
    int ResultRowsListed() const { return int(m_resultShown - qint64(m_removed.size())); }
    // Result row `index` as it is shown; null when the store cannot give it.
    const TextRow* ResultRow(qint64 index) const;
    // Keeps `rows` from `first` on among those read for showing.
    void KeepRead(qint64 first, std::vector<TextRow> rows) const;
    // Lets go of the result and of every row, without telling the views.
    void Forget();
    // Takes rows `first` to `last` out, without telling the views.
    void TakeRows(int first, int last);
    // ForEachRow, stopping where `take` returns false.
    void Visit(int first, int count, const std::function<bool(int row, const TextRow& texts)>& take) const;

    QStringList m_headers;
    bool m_checkable = false;
    bool m_newChecked = false;
    CellData m_cellData;
    std::shared_ptr<const RowResult> m_result;
    qint64 m_resultShown = 0;
    std::vector<qint64> m_removed;          // result rows taken out of the list, ascending
    std::map<qint64, TextRow> m_replaced;   // result rows whose texts were replaced
    std::vector<bool> m_resultChecked;      // by result row, on a checkable list
    std::vector<OwnRow> m_own;
    mutable std::vector<ReadRows> m_read;   // a few runs of result rows, for the paint
    mutable quint64 m_readUse = 0;
};

// The view: whole rows selected, one at a time, each one line high.
class PLATFORM_UI_EXPORT RowListView : public QTableView {
    Q_OBJECT
public:
    explicit RowListView(QWidget* parent = nullptr);

    RowListModel* Rows() const { return m_rows; }

    // What pages and tests read and set, as the model has it.
    int RowCount() const { return m_rows->RowCount(); }
    QString Text(int row, int column) const { return m_rows->Text(row, column); }
    // The texts of `row`, one per column.
    QStringList Texts(int row) const;
    // Every row's texts (Texts), in order.
    std::vector<QStringList> AllTexts() const;
    qint64 Key(int row) const { return m_rows->Key(row); }
    bool IsClosing(int row) const { return m_rows->IsClosing(row); }
    bool IsChecked(int row) const { return m_rows->IsChecked(row); }
    void SetChecked(int row, bool checked) { m_rows->SetChecked(row, checked); }
    // The current row while it is selected (the list's selection mark); -1
    // when no row is.
    int SelectedRow() const;
    // The current row, selected or not; -1 when there is none.
    int CurrentRow() const;
    // Makes `row` the current row, selected (-1: none).
    void SetCurrentRow(int row);

signals:
    // A row was double-clicked.
    void rowDoubleClicked(int row);

protected:
    void changeEvent(QEvent* event) override;

private:
    // Sets the one row height from the font and the check box.
    void FitRowHeight();

    RowListModel* m_rows;
};

// Lets go of `result`: here while it is still read, so its read stops now
// (and frees its store on its own thread when it ends); a result read whole
// off the caller's thread, where its store is freed (ReleaseInBackground).
PLATFORM_UI_EXPORT void LetGoOfResult(std::shared_ptr<const RowResult> result);

// A report list numbered `id` as the suite shows them (NumberedList): whole
// rows selected, a grey header (RGB 226,226,226) over a white list, columns
// of fixed widths, rows of one line's height.
PLATFORM_UI_EXPORT RowListView* NumberedRowList(QWidget* parent, int id, std::initializer_list<ListColumn> columns);

} // namespace platform
