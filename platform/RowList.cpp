/*
 * Lays one list over two places: the shown rows of a shared query result, less those taken out,
 * then the rows the list owns. At turns a list row into an index in one of the two, and reading,
 * painting, checking and removing all go through it. Painting reads the result through a small
 * cache of runs, while walks over many rows read larger batches of their own and leave that cache
 * alone. Replaced texts are kept aside by result index and win over the store. Forget and TakeRows
 * change rows without telling the views, so outside the destructor they run between a begin and an
 * end call of the model. The view adds one fixed row height and keeps selection by whole rows.
 */
#include <platform/BackgroundRelease.h>
#include <platform/RowList.h>
#include <platform/RowResult.h>

#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStyle>

#include <algorithm>
#include <iterator>

namespace platform {

namespace {

// Result rows are read for showing in runs of this many, and a few runs
// are kept: what a screen or two of rows needs.
constexpr qint64 kReadRows = 128;
// Four runs of 128 bound what painting keeps in memory to 512 result rows, whatever the length of
// the list.
constexpr size_t kKeptRuns = 4;
// Rows read at a time for work over all rows.
constexpr qint64 kBatchRows = 2000;
// More separate runs of rows taken out at once than this and the views
// are told the list was reset, not each run.
constexpr size_t kMostRemovedRuns = 16;

} // namespace

// ---- model -----------------------------------------------------------------------------

RowListModel::RowListModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

RowListModel::~RowListModel()
{
    Forget();
}

void RowListModel::SetHeaders(const QStringList& titles)
{
    // Columns are added or dropped at the right end. Going from 3 titles to 5 inserts columns 3 to
    // 4, and going back removes the same two. The titles change between the begin and end calls
    // because ColumnCount is their number.
    const int before = int(m_headers.size());
    const int after = int(titles.size());
    if (after > before) {
        beginInsertColumns(QModelIndex(), before, after - 1);
        m_headers = titles;
        endInsertColumns();
    } else if (after < before) {
        beginRemoveColumns(QModelIndex(), after, before - 1);
        m_headers = titles;
        endRemoveColumns();
    } else {
        m_headers = titles;
    }
    // The columns that stayed may have new titles too, which the insert or remove does not tell.
    // With no titles the last column would be -1, so nothing is sent.
    if (after > 0)
        emit headerDataChanged(Qt::Horizontal, 0, after - 1);
}

void RowListModel::SetHeader(int column, const QString& title)
{
    if (column < 0 || column >= m_headers.size())
        return;
    m_headers[column] = title;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

QString RowListModel::Header(int column) const
{
    return m_headers.value(column);
}

void RowListModel::SetCheckable(bool checkable)
{
    if (checkable == m_checkable)
        return;
    // Both the flags and the check state of the first column change in all rows, hence a reset.
    // Result rows start over from the state new rows get, and turning the boxes off frees their
    // bits. The list's own rows keep the flag they were added with or last given.
    beginResetModel();
    m_checkable = checkable;
    m_resultChecked.assign(m_checkable ? size_t(m_resultShown) : 0, m_newChecked);
    endResetModel();
}

void RowListModel::SetCellData(CellData data)
{
    // The views are not told, so cells already on screen take the new data when they are next
    // painted.
    m_cellData = std::move(data);
}

// Headers, checkability, the cell data function and the state of new rows outlive this; what goes
// is whatever depends on the result or is a row. Swapping with an empty vector gives the memory
// back, where clear would keep the capacity of a long list.
void RowListModel::Forget()
{
    LetGoOfResult(std::move(m_result));
    m_resultShown = 0;
    std::vector<qint64>().swap(m_removed);
    m_replaced.clear();
    std::vector<bool>().swap(m_resultChecked);
    std::vector<OwnRow>().swap(m_own);
    m_read.clear();
}

void RowListModel::SetResult(std::shared_ptr<const RowResult> result)
{
    beginResetModel();
    Forget();
    m_result = std::move(result);
    endResetModel();
}

void RowListModel::ShowResultRows(qint64 count, qint64 firstRead, std::vector<TextRow> read)
{
    if (!m_result)
        return;
    if (count > m_resultShown) {
        // New result rows go in after the result rows listed and before the list's own. With 100
        // shown, 3 of them taken out and a count of 150, the views are told of rows 97 to 146.
        // RowCount is worked out from m_resultShown, so that may move only after beginInsertRows.
        const int first = ResultRowsListed();
        beginInsertRows(QModelIndex(), first, first + int(count - m_resultShown) - 1);
        if (m_checkable)
            m_resultChecked.resize(size_t(count), m_newChecked);
        m_resultShown = count;
        endInsertRows();
    }
    // Reached also when the count did not grow, so a caller can hand over rows it has read without
    // showing more.
    KeepRead(firstRead, std::move(read));
}

void RowListModel::AppendRows(std::vector<TextRow> rows)
{
    // Inserting nothing would announce a last row that lies before the first.
    if (rows.empty())
        return;
    const int first = RowCount();
    beginInsertRows(QModelIndex(), first, first + int(rows.size()) - 1);
    m_own.reserve(m_own.size() + rows.size());
    for (TextRow& row : rows)
        m_own.push_back({std::move(row), false, m_newChecked});
    endInsertRows();
}

void RowListModel::AppendNote(const QString& text)
{
    const int row = RowCount();
    beginInsertRows(QModelIndex(), row, row);
    // One cell and key 0. The note stays unchecked even while new rows come checked.
    m_own.push_back({{{text}, 0}, true, false});
    endInsertRows();
}

void RowListModel::Clear()
{
    beginResetModel();
    Forget();
    endResetModel();
}

void RowListModel::SetRows(std::vector<TextRow> rows)
{
    beginResetModel();
    Forget();
    m_own.reserve(rows.size());
    for (TextRow& row : rows)
        m_own.push_back({std::move(row), false, m_newChecked});
    endResetModel();
}

void RowListModel::ReplaceRow(int row, const TextRow& texts)
{
    if (row < 0 || row >= RowCount())
        return;
    // The result is shared and const, so new texts for one of its rows are held in m_replaced
    // under its result index, where ResultRow and Visit look before the store. A row of the list's
    // own is overwritten in place and keeps its note and check flags.
    const Place place = At(row);
    if (place.own)
        m_own[size_t(place.index)].texts = texts;
    else
        m_replaced[place.index] = texts;
    emit dataChanged(index(row, 0), index(row, std::max(0, ColumnCount() - 1)));
}

void RowListModel::RemoveRows(std::vector<int> rows)
{
    const int count = RowCount();
    // Rows outside the list are dropped, then order and uniqueness are restored: the runs below
    // rely on both, and a row named twice would be split into two overlapping removals.
    rows.erase(std::remove_if(rows.begin(), rows.end(), [count](int row) { return row < 0 || row >= count; }),
               rows.end());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // The runs of adjacent rows, each told to the views as one.
    std::vector<std::pair<int, int>> runs;
    // Rows 7, 3, 4, 4, 9 have become 3, 4, 7, 9 and give the runs 3-4, 7-7 and 9-9, which are then
    // taken out as 9, 7 and 3-4.
    for (const int row : rows) {
        if (!runs.empty() && runs.back().second + 1 == row)
            runs.back().second = row;
        else
            runs.emplace_back(row, row);
    }
    // 16 runs are still told one by one, 17 become a reset. A reset costs the views their
    // selection and current row, which separate removals leave on rows that stay.
    if (runs.size() > kMostRemovedRuns) {
        beginResetModel();
        for (auto run = runs.rbegin(); run != runs.rend(); ++run)
            TakeRows(run->first, run->second);
        endResetModel();
        return;
    }
    // From the last run up: taking rows out moves none above them.
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        beginRemoveRows(QModelIndex(), run->first, run->second);
        TakeRows(run->first, run->second);
        endRemoveRows();
    }
}

void RowListModel::TakeRows(int first, int last)
{
    std::vector<qint64> resultRows;
    std::vector<size_t> ownRows;
    // A run may cross from the result into the list's own rows. All places are found before
    // anything is removed, because At depends on m_removed. With 5 result rows listed, taking rows
    // 4 to 5 means the fifth of them and own row 0.
    for (int row = first; row <= last; ++row) {
        const Place place = At(row);
        if (place.own)
            ownRows.push_back(size_t(place.index));
        else
            resultRows.push_back(place.index);
    }
    std::vector<qint64> removed;
    removed.reserve(m_removed.size() + resultRows.size());
    // Both inputs ascend, as At gives rising indexes for rising rows, so the merge keeps the order
    // At searches by. A result row taken out still counts in m_resultShown and keeps its check
    // bit, so the indexes of the other result rows do not shift.
    std::merge(m_removed.begin(), m_removed.end(), resultRows.begin(), resultRows.end(), std::back_inserter(removed));
    m_removed.swap(removed);
    for (const qint64 index : resultRows)
        m_replaced.erase(index);
    // Own rows within one run are adjacent, so the first and last of them bound the whole erase.
    if (!ownRows.empty())
        m_own.erase(m_own.begin() + qsizetype(ownRows.front()), m_own.begin() + qsizetype(ownRows.back()) + 1);
}

RowListModel::Place RowListModel::At(int row) const
{
    // There is no range check here: callers make sure that the row is in the list. Anything at or
    // past the listed result rows is taken as an own row.
    const int listed = ResultRowsListed();
    if (row >= listed)
        return {true, qint64(row - listed)};
    // The result row with `row` listed rows before it: m_removed[i] - i rows
    // are listed before the i-th one taken out.
    size_t low = 0;
    // m_removed ascends without duplicates, so m_removed[i] - i never falls and can be searched by
    // halves. With result rows 2 and 5 taken out the values are 2 and 4: list row 3 passes one of
    // them and is result row 4, list row 4 passes both and is result row 6.
    size_t high = m_removed.size();
    while (low < high) {
        const size_t middle = (low + high) / 2;
        if (m_removed[middle] - qint64(middle) <= row)
            low = middle + 1;
        else
            high = middle;
    }
    return {false, qint64(row) + qint64(low)};
}

void RowListModel::KeepRead(qint64 first, std::vector<TextRow> rows) const
{
    if (rows.empty())
        return;
    // The last rows read are those a paint after an append shows.
    if (qint64(rows.size()) > kReadRows) {
        // For 300 rows read from 1000 on, 172 are dropped and rows 1172 to 1299 stay.
        const qint64 drop = qint64(rows.size()) - kReadRows;
        rows.erase(rows.begin(), rows.begin() + drop);
        first += drop;
    }
    // The run used longest ago makes room. Both ResultRow and this function stamp runs from the
    // same rising counter, so the smallest stamp is the oldest use.
    if (m_read.size() >= kKeptRuns)
        m_read.erase(std::min_element(m_read.begin(), m_read.end(),
                                      [](const ReadRows& a, const ReadRows& b) { return a.used < b.used; }));
    m_read.push_back({first, std::move(rows), ++m_readUse});
}

// The pointer leads into m_replaced or a kept run and does not outlast a change to either. A later
// read can push the run out, so use it at once or copy it, as Row does.
const TextRow* RowListModel::ResultRow(qint64 index) const
{
    if (const auto replaced = m_replaced.find(index); replaced != m_replaced.end())
        return &replaced->second;
    const auto find = [&]() -> const TextRow* {
        for (ReadRows& run : m_read)
            if (index >= run.first && index < run.first + qint64(run.rows.size())) {
                run.used = ++m_readUse;
                return &run.rows[size_t(index - run.first)];
            }
        return nullptr;
    };
    if (const TextRow* row = find())
        return row;
    if (!m_result || index < 0 || index >= m_resultShown)
        return nullptr;
    // Reads start at multiples of 128, so neighbouring rows share one read: row 300 brings in 256
    // to 383. The run ends early at the last row shown; once more rows are shown, a row past that
    // end causes a fresh read.
    const qint64 first = index / kReadRows * kReadRows;
    KeepRead(first, m_result->Rows(first, std::min(kReadRows, m_resultShown - first)));
    // Searching again, rather than taking the row from the read, gives null when the store
    // returned fewer rows than asked for.
    return find();
}

int RowListModel::RowCount() const
{
    return ResultRowsListed() + int(m_own.size());
}

TextRow RowListModel::Row(int row) const
{
    if (row < 0 || row >= RowCount())
        return {};
    const Place place = At(row);
    if (place.own)
        return m_own[size_t(place.index)].texts;
    const TextRow* texts = ResultRow(place.index);
    return texts ? *texts : TextRow{};
}

QString RowListModel::Text(int row, int column) const
{
    // Copies the whole row for one cell. A loop over many rows is better served by ForEachRow.
    return Row(row).cells.value(column);
}

qint64 RowListModel::Key(int row) const
{
    // A note answers 0 even after ReplaceRow has given it texts with a key.
    return IsNote(row) ? 0 : Row(row).key;
}

bool RowListModel::IsNote(int row) const
{
    if (row < 0 || row >= RowCount())
        return false;
    const Place place = At(row);
    return place.own && m_own[size_t(place.index)].note;
}

bool RowListModel::IsClosing(int row) const
{
    return row >= 0 && row < RowCount() && !IsNote(row) && Row(row).closing;
}

void RowListModel::ForEachRow(int first, int count, const std::function<void(int row, const TextRow& texts)>& take) const
{
    Visit(first, count, [&take](int row, const TextRow& texts) {
        take(row, texts);
        return true;
    });
}

void RowListModel::Visit(int first, int count, const std::function<bool(int row, const TextRow& texts)>& take) const
{
    // The row count is taken once and `take` gets references into the live rows, so `take` must
    // not change the list.
    const int rows = RowCount();
    const int last = count < 0 ? rows : std::min(rows, first + count);
    std::vector<TextRow> batch;
    qint64 batchFirst = 0;
    const TextRow none;
    for (int row = std::max(0, first); row < last; ++row) {
        const Place place = At(row);
        const TextRow* texts = nullptr;
        if (place.own) {
            texts = &m_own[size_t(place.index)].texts;
        } else if (const auto replaced = m_replaced.find(place.index); replaced != m_replaced.end()) {
            texts = &replaced->second;
        } else {
            // A batch starts at the row needed, and rows taken out are passed over because At does
            // not lead to them. An unchanged result of 4500 rows is read from 0, 2000 and 4000 on,
            // the last time for 500 rows. Getting here means that result rows are shown, so
            // m_result is set.
            if (place.index < batchFirst || place.index >= batchFirst + qint64(batch.size())) {
                batchFirst = place.index;
                batch = m_result->Rows(place.index, std::min(kBatchRows, m_resultShown - place.index));
            }
            const qint64 at = place.index - batchFirst;
            // A row the store did not give back is handed over empty, so `take` still sees the row
            // numbers without a gap.
            texts = at < qint64(batch.size()) ? &batch[size_t(at)] : &none;
        }
        if (!take(row, *texts))
            return;
    }
}

int RowListModel::FindKey(qint64 key) const
{
    int found = -1;
    Visit(0, -1, [&](int row, const TextRow& texts) {
        // The key is compared first because it is already at hand, while IsNote looks the place up
        // again. Passing over notes keeps a search for key 0 from ending on one.
        if (texts.key != key || IsNote(row))
            return true;
        found = row;
        return false;
    });
    return found;
}

bool RowListModel::IsChecked(int row) const
{
    if (!m_checkable || row < 0 || row >= RowCount())
        return false;
    const Place place = At(row);
    if (place.own)
        return m_own[size_t(place.index)].checked;
    return size_t(place.index) < m_resultChecked.size() && m_resultChecked[size_t(place.index)];
}

void RowListModel::SetChecked(int row, bool checked)
{
    if (!m_checkable || row < 0 || row >= RowCount() || IsNote(row))
        return;
    const Place place = At(row);
    if (place.own)
        m_own[size_t(place.index)].checked = checked;
    else if (size_t(place.index) < m_resultChecked.size())
        m_resultChecked[size_t(place.index)] = checked;
    const QModelIndex cell = index(row, 0);
    emit dataChanged(cell, cell, {Qt::CheckStateRole});
}

void RowListModel::SetAllChecked(bool checked)
{
    if (!m_checkable)
        return;
    // This also sets the bits of result rows taken out, which no list row leads to. Rows added
    // later still follow SetNewRowsChecked.
    std::fill(m_resultChecked.begin(), m_resultChecked.end(), checked);
    for (OwnRow& own : m_own)
        if (!own.note)
            own.checked = checked;
    if (RowCount() > 0)
        emit dataChanged(index(0, 0), index(RowCount() - 1, 0), {Qt::CheckStateRole});
}

void RowListModel::SetNewRowsChecked(bool checked)
{
    m_newChecked = checked;
}

int RowListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : RowCount();
}

int RowListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount();
}

QVariant RowListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= RowCount())
        return {};
    const Place place = At(index.row());
    const bool note = place.own && m_own[size_t(place.index)].note;
    const int column = index.column();
    // Answered before the row's texts are fetched, as the check bits need no read of the store.
    if (role == Qt::CheckStateRole)
        return column == 0 && m_checkable && !note ? QVariant(int(IsChecked(index.row()) ? Qt::Checked : Qt::Unchecked))
                                                   : QVariant();
    // Views ask for many roles per cell, and those with no answer here leave before the store is
    // read. Past this point a role outside the three named has a cell data function and a row that
    // is no note, which the default case below relies on.
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::UserRole && (!m_cellData || note))
        return {};
    const TextRow* texts = place.own ? &m_own[size_t(place.index)].texts : ResultRow(place.index);
    if (!texts)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return column < texts->cells.size() ? QVariant(texts->cells[column]) : QVariant();
    case Qt::UserRole:
        return column == 0 && !note ? QVariant(texts->key) : QVariant();
    default:
        return m_cellData(*texts, column, role);
    }
}

bool RowListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Check boxes are the one thing a view can edit; other roles and columns are refused.
    if (role != Qt::CheckStateRole || !index.isValid() || index.column() != 0 || !m_checkable
        || IsNote(index.row()))
        return false;
    // A partly checked value counts as unchecked. SetChecked tells the views, so nothing is
    // emitted here.
    SetChecked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags RowListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (index.column() == 0 && m_checkable && !IsNote(index.row()))
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant RowListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return m_headers.value(section);
}

// ---- view ------------------------------------------------------------------------------

RowListView::RowListView(QWidget* parent)
    : QTableView(parent)
    , m_rows(new RowListModel(this))
{
    setModel(m_rows);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // With no edit triggers a double click opens no editor and is left to rowDoubleClicked.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setTabKeyNavigation(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // No row keeps a size of its own: the header holds one height for all.
    QHeaderView* rows = verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView* columns = horizontalHeader();
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    columns->setHighlightSections(false);
    columns->setStretchLastSection(false);
    FitRowHeight();
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            emit rowDoubleClicked(index.row());
    });
}

void RowListView::changeEvent(QEvent* event)
{
    // The base class takes in the change first, so the height is measured afterwards.
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        FitRowHeight();
}

void RowListView::FitRowHeight()
{
    // One line of text, or a check box where it is taller, and the room a
    // cell keeps around them.
    const int line = std::max(fontMetrics().height(), style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this));
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameVMargin, nullptr, this) + 1;
    // Lowers the header's own minimum so that it does not decide the height. With a line of 16 and
    // a frame margin of 2, the margin becomes 3 and rows are 16 + 2 * 3 = 22 high.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(line + 2 * margin);
}

QStringList RowListView::Texts(int row) const
{
    // Fetched once for all columns, where Text would fetch the row again for each cell. Missing
    // cells come out as empty texts and cells beyond the last column are left out.
    const TextRow texts = m_rows->Row(row);
    QStringList cells;
    for (int column = 0; column < m_rows->ColumnCount(); ++column)
        cells << texts.cells.value(column);
    return cells;
}

std::vector<QStringList> RowListView::AllTexts() const
{
    std::vector<QStringList> rows;
    rows.reserve(size_t(RowCount()));
    const int columns = m_rows->ColumnCount();
    // Goes through the batched walk, so the runs kept for painting stay as they are; the texts of
    // the whole list are then in memory at once.
    m_rows->ForEachRow(0, -1, [&](int, const TextRow& texts) {
        QStringList cells;
        for (int column = 0; column < columns; ++column)
            cells << texts.cells.value(column);
        rows.push_back(std::move(cells));
    });
    return rows;
}

int RowListView::SelectedRow() const
{
    const QModelIndex current = currentIndex();
    // A row can stay current after its selection is cleared, so being current is not enough.
    if (!current.isValid() || !selectionModel() || !selectionModel()->isRowSelected(current.row(), QModelIndex()))
        return -1;
    return current.row();
}

int RowListView::CurrentRow() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void RowListView::SetCurrentRow(int row)
{
    if (row < 0 || row >= RowCount()) {
        // Clears the current row together with the selection, so SelectedRow and CurrentRow both
        // give -1 afterwards.
        selectionModel()->clear();
        return;
    }
    selectionModel()->setCurrentIndex(m_rows->index(row, 0),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void LetGoOfResult(std::shared_ptr<const RowResult> result)
{
    // A store may hold millions of rows, and a file.
    if (result && result->GetState() != RowResult::State::Reading)
        ReleaseInBackground(std::move(result));
}

RowListView* NumberedRowList(QWidget* parent, int id, std::initializer_list<ListColumn> columns)
{
    auto* list = new RowListView(parent);
    list->setObjectName(QString::number(id));
    GreyHeader(list);
    QStringList titles;
    for (const ListColumn& column : columns)
        titles << column.title;
    // The titles create the columns, so they must be set before the widths: a width for a column
    // that does not exist yet would be lost.
    list->Rows()->SetHeaders(titles);
    int index = 0;
    for (const ListColumn& column : columns)
        list->setColumnWidth(index++, column.width);
    list->setStyleSheet(QStringLiteral("QTableView { background-color: white; }"));
    return list;
}

} // namespace platform
