/*
 * Runs SQL statements and keeps the rows they bring as an editable, navigable set, or reads and
 * writes such a set as a file. The cells are held by stored row number, while a separate view
 * lists the rows shown after sort, filter and deletion, and the position counts in that view. A
 * setter starts a pending edit on the current row; Update turns it into one INSERT or UPDATE, and
 * moving, sorting or filtering runs Update first. A forward-only set instead holds one batch at a
 * time and refuses going back and editing. Field readers report an error and return a failure
 * value, whereas setters, moves and row changes throw it to the caller.
 */
#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/detail/Convert.h>
#include <Tablor/detail/RecordsetData.h>

#include <platform/Gbk.h>
#include <platform/ProgramFiles.h>
#include <platform/Reporting.h>

#include <QDataStream>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdlib>
#include <cstring>

using tablor::ColumnInfo;
using tablor::ColumnType;
using tablor::RecordsetData;

namespace {

using EditMode = RecordsetData::EditMode;

// Written and compared without its terminating zero, so a saved file begins with exactly eight
// bytes of mark, followed by the version.
constexpr char kFileMagic[] = "TABLORRS";
// Rows a forward-only set holds at a time: few enough to be small, enough
// that a server's round trips do not count.
constexpr int kForwardBatchRows = 5000;
// The reader in ReportedQuery takes this value alone, so a change to the order or types that
// SaveFile writes needs a new number here and a reader that matches it.
constexpr quint32 kFileVersion = 1;

[[noreturn]] void Fail(const QString& text)
{
    throw CAdoError(text);
}

QString TrimRight(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].isSpace())
        --end;
    return end == text.size() ? text : text.left(end);
}

// A QVariant may be invalid (no type at all) or typed but null; both count as a database NULL
// here.
bool IsNull(const QVariant& value)
{
    return !value.isValid() || value.isNull();
}

void Report(const CAdoError& error)
{
    platform::ReportError(error.Description());
}

} // namespace

namespace tablor {

// Finds a column without regard to case and gives the first one when names repeat, or -1. Three
// steps keep repeated reads cheap: a guess at the column after the last one found, a table of
// spellings already resolved, then a linear search. The shortcuts must give the same answer as the
// search, since callers rely on the first match. Misses are not remembered, so an unknown name is
// searched for each time.
int RecordsetData::FindColumn(const QString& name) const
{
    const int count = static_cast<int>(columns.size());
    if (count == 0)
        return -1;
    // Marks the columns whose name no earlier column carries. It is worked out once per column
    // count, because comparing the names pairwise on each lookup would cost more than the search
    // it saves.
    if (firstOfName.size() != size_t(count)) {
        firstOfName.assign(size_t(count), 1);
        for (int i = 1; i < count; ++i)
            for (int earlier = 0; earlier < i && firstOfName[size_t(i)]; ++earlier)
                if (columns[size_t(earlier)].name.compare(columns[size_t(i)].name, Qt::CaseInsensitive) == 0)
                    firstOfName[size_t(i)] = 0;
    }
    // Code that reads columns in order hits this guess each time, and it wraps to 0 after the last
    // column. The mark is needed for repeated names: with columns id, name, ID and name found
    // last, asking for "ID" guesses column 2, which is not the first of its name, so the lookup
    // goes on and answers 0.
    const int guess = lastColumn + 1 < count ? lastColumn + 1 : 0;
    if (firstOfName[size_t(guess)] && columns[size_t(guess)].name == name) {
        lastColumn = guess;
        return guess;
    }
    if (auto it = spellings.constFind(name); it != spellings.constEnd()) {
        lastColumn = *it;
        return *it;
    }
    for (int i = 0; i < count; ++i) {
        if (columns[size_t(i)].name.compare(name, Qt::CaseInsensitive) == 0) {
            spellings.insert(name, i);
            lastColumn = i;
            return i;
        }
    }
    return -1;
}

// While identityView is set, the view list is empty and shown row i is simply stored row i.
// Anything that takes single rows out of the view needs the list written out first: three rows
// become 0, 1, 2.
void RecordsetData::MaterializeView()
{
    if (!identityView)
        return;
    const int total = RowCount();
    view.resize(size_t(total));
    for (int row = 0; row < total; ++row)
        view[size_t(row)] = row;
    identityView = false;
}

// The index is a place in the view, not a stored row number. Later entries move down by one, so
// removing index 1 from 0, 1, 2 leaves 0, 2 and index 1 then shows stored row 2. Delete relies on
// this shift.
void RecordsetData::RemoveFromView(long index)
{
    MaterializeView();
    view.erase(view.begin() + index);
}

// The flags stay an empty list until the first deletion; from then on there is one per stored row,
// and AppendRow and RemoveLastRow must keep the two counts equal. Cells of a deleted row stay
// where they are, so stored row numbers do not change.
void RecordsetData::MarkDeleted(int row)
{
    if (deleted.empty())
        deleted.assign(size_t(RowCount()), 0);
    deleted[size_t(row)] = 1;
}

std::vector<QVariant> RecordsetData::RowValues(int row) const
{
    std::vector<QVariant> values;
    values.reserve(columns.size());
    for (size_t c = 0; c < columns.size(); ++c)
        values.push_back(Value(row, int(c)));
    return values;
}

// The cells grow first, because the view entry takes its number from the new row count. The new
// row goes to the end of the view whatever the sort or filter says, and stays there until the next
// RebuildView.
void RecordsetData::AppendRow()
{
    cells.AddEmptyRow();
    if (!deleted.empty())
        deleted.push_back(0);
    if (!identityView)
        view.push_back(RowCount() - 1);
}

// The view entry is removed by value and before the cells shrink, so no entry is left naming a row
// that is gone. An empty set is left alone.
void RecordsetData::RemoveLastRow()
{
    const int row = RowCount() - 1;
    if (row < 0)
        return;
    if (!identityView)
        view.erase(std::remove(view.begin(), view.end(), row), view.end());
    cells.RemoveLastRow();
    if (!deleted.empty())
        deleted.pop_back();
}

// Works out the shown rows from nothing: drop the deleted, sort, then filter, which keeps the
// sorted order. The position returns to 0 at once, but the view is replaced only at the end, so a
// bad sort or filter that throws leaves the old list in place; Filter and Sort then put the old
// text back and run this again.
void RecordsetData::RebuildView()
{
    const bool sorted = !sort.trimmed().isEmpty();
    const bool filtered = !filter.trimmed().isEmpty();
    position = 0;
    currentDeleted = false;
    const int total = RowCount();
    bool anyDeleted = false;
    for (char flag : deleted)
        anyDeleted |= flag != 0;
    // With nothing to hide or reorder, the list is given up and its memory released, so a plain
    // large set carries no row numbers at all.
    if (!sorted && !filtered && !anyDeleted) {
        identityView = true;
        view.clear();
        view.shrink_to_fit();
        return;
    }
    std::vector<int> rows;
    rows.reserve(size_t(total));
    for (int row = 0; row < total; ++row)
        if (!IsDeleted(row))
            rows.push_back(row);

    if (sorted) {
        struct Key {
            int column;
            bool descending;
            std::vector<QVariant> values; // per row, read once
        };
        std::vector<Key> keys;
        // Each part is a column name, optionally in square brackets, and an optional ASC or DESC
        // in any case. "[price] desc, id" gives price descending, then id ascending. An empty
        // part, a third word, an unknown column or another second word is refused.
        for (const QString& part : sort.split(QLatin1Char(','))) {
            QStringList words = part.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (words.isEmpty() || words.size() > 2)
                Fail(BadArgumentText());
            QString name = words[0];
            if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
                name = name.mid(1, name.size() - 2);
            const int column = FindColumn(name);
            if (column < 0)
                Fail(BadArgumentText());
            bool descending = false;
            if (words.size() == 2) {
                if (words[1].compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0)
                    descending = true;
                else if (words[1].compare(QLatin1String("ASC"), Qt::CaseInsensitive) != 0)
                    Fail(BadArgumentText());
            }
            keys.push_back({column, descending, {}});
        }
        // The sort compares each row many times, so its values are taken from the cells once
        // beforehand. The list is indexed by stored row number, not by place in rows, which lets
        // the comparison use the numbers it is given directly; slots of deleted rows stay empty.
        for (Key& key : keys) {
            key.values.resize(size_t(total));
            for (int row : rows)
                key.values[size_t(row)] = Value(row, key.column);
        }
        // Rows equal in every key keep their stored order. Descending turns the comparison round
        // rather than the finished list, so ties keep that order there too.
        std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
            for (const Key& key : keys) {
                const int order = CompareValues(key.values[size_t(a)], key.values[size_t(b)]);
                if (order != 0)
                    return key.descending ? order > 0 : order < 0;
            }
            return false;
        });
    }
    if (filtered) {
        const auto keep = CompileFilter(*this, filter);
        std::vector<int> kept;
        for (int row : rows)
            if (keep(*this, row))
                kept.push_back(row);
        rows.swap(kept);
    }
    view.swap(rows);
    identityView = false;
}

} // namespace tablor

QDateTime CADORecordset::DefaultDate()
{
    // Built once: every date read passes it as its failure value.
    static const QDateTime date(QDate(1800, 1, 1), QTime(0, 0, 1));
    return date;
}

CADORecordset::CADORecordset() = default;

CADORecordset::CADORecordset(CADODatabase* database)
    : m_pDatabase(database)
{
}

CADORecordset::~CADORecordset() = default;

// A set stays with the connection its rows came from, even if the database object has since been
// opened on another; only a set without one asks the database.
std::shared_ptr<tablor::Connection> CADORecordset::Connection() const
{
    if (m_data && m_data->connection)
        return m_data->connection;
    return m_pDatabase ? m_pDatabase->GetConnection() : nullptr;
}

// ---------------------------------------------------------------- opening

int CADORecordset::Open(const QString& sql)
{
    return Query(sql, {});
}

int CADORecordset::Open(const QString& sql, const QVariantList& params)
{
    return Query(sql, params);
}

int CADORecordset::Query(const QString& sql)
{
    return Query(sql, {});
}

int CADORecordset::Query(const QString& sql, const QVariantList& params)
{
    if (sql.isEmpty() || !m_pDatabase)
        return 0;
    return ReportedQuery(sql, params);
}

// Fills the set from a statement or, with m_fileFlag set by OpenFile, from the file whose path
// comes in as sql. An error becomes a message and 0, unless the database is in a guarded
// transaction or read snapshot, where it is thrown on so that the surrounding work stops.
int CADORecordset::ReportedQuery(const QString& sql, const QVariantList& params)
{
    try {
        if (m_fileFlag) {
            // The old rows go before the file is read, and m_data is set only once the new set is
            // complete, so a load that fails leaves the set closed rather than half filled.
            Close();
            QFile file(sql);
            if (!file.open(QIODevice::ReadOnly))
                Fail(QStringLiteral("无法打开文件“%1”。").arg(sql));
            QDataStream in(&file);
            in.setVersion(QDataStream::Qt_6_4);
            char magic[sizeof(kFileMagic) - 1];
            quint32 version = 0;
            if (in.readRawData(magic, sizeof(magic)) != int(sizeof(magic))
                || std::memcmp(magic, kFileMagic, sizeof(magic)) != 0)
                Fail(QStringLiteral("文件“%1”不是保存的记录集。").arg(sql));
            in >> version;
            if (version != kFileVersion)
                Fail(QStringLiteral("文件“%1”的格式不能识别。").arg(sql));
            auto data = std::make_shared<RecordsetData>();
            quint32 columnCount = 0;
            in >> columnCount;
            // The stream's status is tested at each turn, so a count larger than what the file
            // holds ends at the first read that fails. The fields must be read in the order and
            // types SaveFile writes them.
            for (quint32 c = 0; c < columnCount && in.status() == QDataStream::Ok; ++c) {
                ColumnInfo column;
                qint32 type = 0, size = 0;
                bool fixed = false;
                in >> column.name >> type >> size >> fixed >> column.baseTable >> column.baseColumn;
                column.type = static_cast<ColumnType>(type);
                column.definedSize = size;
                column.fixedLength = fixed;
                data->columns.push_back(column);
            }
            quint64 rowCount = 0;
            in >> rowCount;
            if (in.status() != QDataStream::Ok || (columnCount == 0 && rowCount != 0))
                Fail(QStringLiteral("文件“%1”已损坏。").arg(sql));
            data->cells = tablor::CellStore(int(columnCount));
            // The values lie row by row, left to right. With 3 columns and 2 rows there are 6
            // values, and number 4 (from 0) is row 1, column 1.
            for (quint64 i = 0; i < rowCount * columnCount && in.status() == QDataStream::Ok; ++i) {
                QVariant value;
                in >> value;
                data->cells.Add(value);
            }
            if (in.status() != QDataStream::Ok)
                Fail(QStringLiteral("文件“%1”已损坏。").arg(sql));
            data->cells.Squeeze();
            // No connection is given to this set, and that marks it as rows from a file: Update
            // and Delete then change memory only, and ReQuery has nothing to run.
            data->open = true;
            data->sql = sql;
            data->RebuildView();
            m_data = data;
            return 1;
        }
        auto connection = m_pDatabase->GetConnection();
        if (!connection) {
            Close();
            Fail(tablor::ObjectClosedText());
        }
        OpenOn(connection, sql, params);
        return 1;
    } catch (const CAdoError& error) {
        if (m_pDatabase && m_pDatabase->ThrowsStatementErrors())
            throw;
        Report(error);
        return 0;
    }
}

// Closes first, so a statement that fails leaves the set closed. A statement without rows, such as
// an UPDATE, still leaves its data behind but not open: Open returns 1 while IsOpen gives 0. The
// arguments must not refer into the old set's data, because Close may free it.
void CADORecordset::OpenOn(const std::shared_ptr<tablor::Connection>& connection, const QString& sql,
                           const QVariantList& params)
{
    Close();
    if (!connection)
        Fail(tablor::ObjectClosedText());
    tablor::Result result = connection->Execute(sql, params);
    auto data = std::make_shared<RecordsetData>();
    data->connection = connection;
    data->sql = sql;
    data->params = params;
    if (result.hasRows) {
        data->columns = std::move(result.columns);
        data->cells = std::move(result.cells);
        data->open = true;
    }
    m_data = data;
}

int CADORecordset::OpenForwardOnly(const QString& sql, const QVariantList& params, ForwardRead read)
{
    if (sql.isEmpty() || !m_pDatabase)
        return 0;
    try {
        auto connection = m_pDatabase->GetConnection();
        if (!connection) {
            Close();
            Fail(tablor::ObjectClosedText());
        }
        OpenForwardOn(connection, sql, params, read == ForwardRead::Alone);
        return 1;
    } catch (const CAdoError& error) {
        if (m_pDatabase->ThrowsStatementErrors())
            throw;
        Report(error);
        return 0;
    }
}

// Opens a cursor and reads the first batch at once, since the columns are known only from what
// that Fetch brings. The set counts as open even when the batch has no rows; it then stands at its
// end from the start.
void CADORecordset::OpenForwardOn(const std::shared_ptr<tablor::Connection>& connection, const QString& sql,
                                  const QVariantList& params, bool alone)
{
    Close();
    if (!connection)
        Fail(tablor::ObjectClosedText());
    auto data = std::make_shared<RecordsetData>();
    data->connection = connection;
    data->sql = sql;
    data->params = params;
    data->forwardOnly = true;
    data->readAlone = alone;
    data->cursor = connection->OpenCursor(sql, params, alone);
    tablor::Result batch;
    data->cursor->Fetch(batch, kForwardBatchRows);
    data->columns = std::move(batch.columns);
    data->cells = std::move(batch.cells);
    data->open = true;
    m_data = data;
}

// Called by MoveNext when the position runs off the batch. The rows passed are added to rowsBefore
// first, so numbering goes on: after 5000 rows the next one is at position 0 of the new batch, and
// GetRecordNo gives 5000 + 0 + 1 = 5001.
void CADORecordset::FetchNextBatch()
{
    RecordsetData& d = *m_data;
    d.rowsBefore += d.RowCount();
    tablor::Result& batch = d.spare;
    // Hands the store just read to Fetch as the one to fill and takes it back afterwards, so no
    // new store is made for each batch. The rows of the batch before are gone from here on.
    std::swap(batch.cells, d.cells);
    if (d.cursor && d.cursor->Fetch(batch, kForwardBatchRows)) {
        std::swap(batch.cells, d.cells);
    } else {
        // Every row read: the cursor goes, the set stays open at its end.
        d.cursor.reset();
        d.cells = tablor::CellStore(int(d.columns.size()));
    }
    d.position = 0;
}

// Guards what needs all the rows or a way back: a forward-only set has already let go of earlier
// batches and does not yet hold the later ones.
void CADORecordset::RefuseForwardOnly() const
{
    if (m_data && m_data->forwardOnly)
        Fail(tablor::NotCapableText());
}

int CADORecordset::OpenFile(const QString& path)
{
    m_fileFlag = 1;
    const int result = Query(path);
    m_fileFlag = 0;
    return result;
}

// Writes the shown rows in the layout that ReportedQuery reads back. A closed set gives 0 without
// a message, whereas a file that cannot be written is thrown to the caller.
int CADORecordset::SaveFile(const QString& path)
{
    if (!IsOpen())
        return 0;
    RefuseForwardOnly();
    // Written whole or not at all, never through a link or into a file
    // another user put there.
    const bool saved = platform::SaveFileAtomically(
        path,
        [this](QFile& file) {
            QDataStream out(&file);
            out.setVersion(QDataStream::Qt_6_4);
            out.writeRawData(kFileMagic, sizeof(kFileMagic) - 1);
            out << kFileVersion << quint32(m_data->columns.size());
            // The column is a copy, so looking up its base table for the file leaves the set's own
            // description as it was.
            for (ColumnInfo column : m_data->columns) {
                if (auto connection = m_data->connection)
                    connection->ResolveBase(column);
                out << column.name << qint32(column.type) << qint32(column.definedSize) << column.fixedLength
                    << column.baseTable << column.baseColumn;
            }
            // The rows as shown (filter and sort applied), pending edits included.
            out << quint64(m_data->ViewSize());
            for (long i = 0; i < m_data->ViewSize(); ++i)
                for (size_t c = 0; c < m_data->columns.size(); ++c)
                    out << tablor::PlainValue(m_data->Value(m_data->ViewRow(i), int(c)));
            return out.status() == QDataStream::Ok;
        },
        platform::PermissionsToKeep(path));
    if (!saved)
        Fail(QStringLiteral("无法写入文件“%1”。").arg(path));
    return 1;
}

// The flag is cleared before the pointer is let go, so another holder of the same data sees the
// set as closed too.
void CADORecordset::Close()
{
    if (m_data)
        m_data->open = false;
    m_data.reset();
}

int CADORecordset::IsOpen() const
{
    return m_data && m_data->open ? 1 : 0;
}

// ---------------------------------------------------------------- navigation

int CADORecordset::IsEOF() const
{
    if (!IsOpen())
        return 1;
    return m_data->position >= m_data->ViewSize() ? -1 : 0;
}

// An open set without rows is at both ends at once. A closed one gives 0 here although IsEOF gives
// 1.
int CADORecordset::IsBOF() const
{
    if (!IsOpen())
        return 0;
    return m_data->position < 0 || m_data->ViewSize() == 0 ? -1 : 0;
}

// Saves a pending edit, then moves by count from the current row, the first or the last. The
// target is held between -1 (before the first) and the row count (past the last): with 10 rows,
// Move(20, posLast) ends at 10. Moving further out from either end throws.
long CADORecordset::Move(long count, RECORDPOS origin)
{
    if (!IsOpen())
        return -1;
    if (m_data->forwardOnly) {
        if (origin != posCurrent || count < 0)
            Fail(tablor::NotCapableText());
        // Going step by step lets MoveNext fetch the batches on the way; running past the end
        // throws there.
        for (long step = 0; step < count; ++step)
            MoveNext();
        return 0;
    }
    if (m_data->edit != EditMode::None)
        Update();
    RecordsetData& d = *m_data;
    const long size = d.ViewSize();
    long base = 0;
    if (origin == posCurrent) {
        if ((d.position >= size && count > 0) || (d.position < 0 && count < 0))
            Fail(tablor::NoCurrentRecordText());
        // With rows A, B, C and B just deleted, the position is 1 and already shows C. Moving on
        // by 1 counts from 0 and so lands on C, while moving back by 1 counts from 1 and lands on
        // A.
        base = d.position;
        // After a delete the position already points at the next row.
        if (d.currentDeleted && count > 0)
            base -= 1;
    } else if (origin == posLast) {
        base = size - 1;
    }
    long target = base + count;
    d.position = target < 0 ? -1 : (target >= size ? size : target);
    d.currentDeleted = false;
    return 0;
}

long CADORecordset::MoveFirst()
{
    if (!IsOpen())
        return -1;
    // A forward-only set is at its first row until it moves.
    if (m_data->forwardOnly && (m_data->rowsBefore != 0 || m_data->position != 0))
        Fail(tablor::NotCapableText());
    if (m_data->edit != EditMode::None)
        Update();
    m_data->position = 0;
    m_data->currentDeleted = false;
    return 0;
}

long CADORecordset::MoveLast()
{
    if (!IsOpen())
        return -1;
    RefuseForwardOnly();
    if (m_data->edit != EditMode::None)
        Update();
    m_data->position = m_data->ViewSize() == 0 ? 0 : m_data->ViewSize() - 1;
    m_data->currentDeleted = false;
    return 0;
}

// Steps to the next row, saving a pending edit first; if that save throws, the set does not move.
// Stepping from the last row to the end is allowed, and a further step from there throws.
long CADORecordset::MoveNext()
{
    if (!IsOpen())
        return -1;
    if (m_data->edit != EditMode::None)
        Update();
    RecordsetData& d = *m_data;
    // Deletion already brought the next row to this position, so only the flag is cleared.
    // Advancing as well would skip a row in a loop that deletes and moves on.
    if (d.currentDeleted) {
        d.currentDeleted = false;
        return 0;
    }
    if (d.position >= d.ViewSize())
        Fail(tablor::NoCurrentRecordText());
    ++d.position;
    if (d.forwardOnly && d.position >= d.ViewSize())
        FetchNextBatch();
    return 0;
}

// Works from past the end (to the last row) and from the first row (to before it). After a
// deletion it goes to the row before the deleted one, since the position was left on the row after
// it.
long CADORecordset::MovePrev()
{
    if (!IsOpen())
        return -1;
    RefuseForwardOnly();
    if (m_data->edit != EditMode::None)
        Update();
    RecordsetData& d = *m_data;
    if (d.position < 0 || d.ViewSize() == 0)
        Fail(tablor::NoCurrentRecordText());
    d.currentDeleted = false;
    --d.position;
    return 0;
}

// Runs the same statement again and puts the filter and sort back, starting at the first row. An
// edit not yet saved is dropped with the old data when there is a connection. Errors pass to the
// caller, with the set closed.
long CADORecordset::ReQuery()
{
    if (!IsOpen())
        return -1;
    auto connection = m_data->connection;
    const QString filter = m_data->filter;
    const QString sort = m_data->sort;
    if (!connection) {
        // Rows read from a file have nothing to run again.
        m_data->RebuildView();
        return 0;
    }
    // Copies are needed here: OpenOn and OpenForwardOn close the set first, and references into
    // m_data would then point at freed text.
    const QString sql = m_data->sql;
    const QVariantList params = m_data->params;
    if (m_data->forwardOnly) {
        OpenForwardOn(connection, sql, params, m_data->readAlone);
        return 0;
    }
    OpenOn(connection, sql, params);
    // A statement that brought no rows leaves the set closed, with nothing to sort or filter.
    // Forward-only sets return before this, because Filter and Sort refuse them and there is
    // nothing to put back.
    if (IsOpen() && (!filter.isEmpty() || !sort.isEmpty())) {
        m_data->filter = filter;
        m_data->sort = sort;
        m_data->RebuildView();
    }
    return 0;
}

// Saves a pending edit before the view changes under it. Criteria that cannot be applied are
// thrown after the previous filter is back in force; the rows shown are then the same as before,
// but the position is at the first one.
int CADORecordset::Filter(const QString& criteria)
{
    if (!IsOpen())
        return 0;
    RefuseForwardOnly();
    if (m_data->edit != EditMode::None)
        Update();
    const QString previous = m_data->filter;
    m_data->filter = criteria;
    try {
        m_data->RebuildView();
    } catch (...) {
        m_data->filter = previous;
        m_data->RebuildView();
        throw;
    }
    return 1;
}

// Handles a failing order as Filter does its criteria: the old order is restored and applied again
// before the error passes on, and the position starts again at 0.
int CADORecordset::Sort(const QString& order)
{
    if (!IsOpen())
        return 0;
    RefuseForwardOnly();
    if (m_data->edit != EditMode::None)
        Update();
    const QString previous = m_data->sort;
    m_data->sort = order;
    try {
        m_data->RebuildView();
    } catch (...) {
        m_data->sort = previous;
        m_data->RebuildView();
        throw;
    }
    return 1;
}

// Looks from the first shown row for one whose search column equals the key. Finding none still
// returns 1 and leaves the set past its last row, so the caller must ask IsEOF; 0 means closed or
// failed. Errors are shown as a message here, also inside a guarded transaction.
int CADORecordset::Seek(const QString& key, int option)
{
    Q_UNUSED(option);
    if (!IsOpen())
        return 0;
    try {
        RefuseForwardOnly();
        RecordsetData& d = *m_data;
        if (d.edit != EditMode::None)
            Update();
        int column = -1;
        // The search column is the first one of the sort: "name DESC, id" gives name. Without a
        // usable sort it is the first key column of a base table, and failing that column 0.
        if (!d.sort.trimmed().isEmpty()) {
            QString first = d.sort.split(QLatin1Char(',')).first().simplified().section(QLatin1Char(' '), 0, 0);
            if (first.startsWith(QLatin1Char('[')) && first.endsWith(QLatin1Char(']')))
                first = first.mid(1, first.size() - 2);
            column = d.FindColumn(first);
        }
        if (column < 0 && d.connection) {
            for (size_t c = 0; c < d.columns.size() && column < 0; ++c) {
                ColumnInfo& info = d.columns[c];
                d.connection->ResolveBase(info);
                if (info.baseTable.isEmpty())
                    continue;
                // Only the first column that has a base table is followed, which the break below
                // ensures. The key is looked up by name, so in a join it may turn up a column of
                // the same name from another table; that one is discarded.
                const tablor::TableInfo table = d.connection->Table(info.baseTable);
                if (!table.keyColumns.empty())
                    column = d.FindColumn(table.keyColumns.front());
                if (column >= 0 && d.columns[column].baseTable != info.baseTable)
                    column = -1;
                break;
            }
        }
        if (column < 0)
            column = 0;
        if (d.columns.empty())
            Fail(tablor::ItemNotFoundText());
        const QVariant wanted(key);
        d.currentDeleted = false;
        for (long i = 0; i < d.ViewSize(); ++i) {
            if (tablor::CompareValues(d.Value(d.ViewRow(i), column), wanted) == 0) {
                d.position = i;
                return 1;
            }
        }
        d.position = d.ViewSize();
        return 1;
    } catch (const CAdoError& error) {
        Report(error);
        return 0;
    }
}

// A forward-only set answers -1 like a closed one, because the total is not known until its last
// batch has been read.
int CADORecordset::GetRecordCount() const
{
    return IsOpen() && !m_data->forwardOnly ? int(m_data->ViewSize()) : -1;
}

// Counts from 1, over all batches of a forward-only set. The values outside that range tell the
// states apart: 0 closed, -1 no rows, -2 before the first, -3 past the last.
long CADORecordset::GetRecordNo() const
{
    if (!IsOpen())
        return 0;
    const RecordsetData& d = *m_data;
    if (d.ViewSize() == 0)
        return -1;
    if (d.position < 0)
        return -2;
    if (d.position >= d.ViewSize())
        return -3;
    return long(d.rowsBefore) + d.position + 1;
}

// ---------------------------------------------------------------- reading

int CADORecordset::FieldCount() const
{
    return IsOpen() ? int(m_data->columns.size()) : -1;
}

int CADORecordset::Column(const QString& name) const
{
    return m_data->FindColumn(name);
}

int CADORecordset::ResolveOrThrow(const QString& name) const
{
    const int column = Column(name);
    if (column < 0)
        Fail(tablor::ItemNotFoundText());
    return column;
}

// Turns the position in the view into the stored row number that the cells are read by; the two
// differ once a sort, a filter or a deletion is in force.
int CADORecordset::CurrentRowOrThrow() const
{
    if (!m_data->HasCurrent())
        Fail(tablor::NoCurrentRecordText());
    return m_data->CurrentRow();
}

// Common path of the readers by name: find the column, find the current row, then let the given
// function read the cell. A closed set gives the failure value silently; an unknown name, no
// current row or a value that does not convert is reported and gives the same value. Nothing is
// thrown for these, not even in a guarded transaction.
template <class Result, class Read>
Result CADORecordset::ReadByName(const QString& name, Result failure, Read read)
{
    if (!IsOpen())
        return failure;
    try {
        const int column = ResolveOrThrow(name);
        return read(m_data->cells, CurrentRowOrThrow(), column);
    } catch (const CAdoError& error) {
        Report(error);
        return failure;
    }
}

template <class Result, class Read>
Result CADORecordset::ReadByIndex(int index, Result failure, Read read)
{
    if (!IsOpen())
        return failure;
    try {
        if (index < 0 || index >= int(m_data->columns.size()))
            Fail(tablor::ItemNotFoundText());
        return read(m_data->cells, CurrentRowOrThrow(), index);
    } catch (const CAdoError& error) {
        Report(error);
        return failure;
    }
}

namespace {

using tablor::CellKind;
using tablor::CellStore;

// The readers take the common kinds straight from the cell; the others go
// through the general conversions of Convert.h.

int ReadInt(const QVariant& value)
{
    if (IsNull(value))
        return 0;
    int out = 0;
    if (!tablor::ToInt(value, out))
        Fail(tablor::TypeMismatchText());
    return out;
}

// NULL reads as 0. A number that does not fit an int is a type mismatch rather than being cut off:
// 3000000000 is refused.
int ReadInt(const CellStore& cells, int row, int column)
{
    switch (cells.Kind(row, column)) {
    case CellKind::Null: return 0;
    case CellKind::Integer: {
        const qint64 value = cells.Integer(row, column);
        if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
            Fail(tablor::TypeMismatchText());
        return int(value);
    }
    case CellKind::Double: {
        // Automation rounds halves to even.
        const double rounded = std::nearbyint(cells.Double(row, column));
        // Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. The test is written as
        // a negated range because NaN fails both comparisons and is thus refused as well.
        if (!(rounded >= std::numeric_limits<int>::min() && rounded <= std::numeric_limits<int>::max()))
            Fail(tablor::TypeMismatchText());
        return int(rounded);
    }
    default: return ReadInt(cells.Value(row, column));
    }
}

double ReadFloat(const QVariant& value)
{
    if (IsNull(value))
        return 0.0;
    double out = 0.0;
    if (!tablor::ToDouble(value, out))
        Fail(tablor::TypeMismatchText());
    return out;
}

double ReadFloat(const CellStore& cells, int row, int column)
{
    switch (cells.Kind(row, column)) {
    case CellKind::Null: return 0.0;
    case CellKind::Double: return cells.Double(row, column);
    case CellKind::Integer: return double(cells.Integer(row, column));
    default: return ReadFloat(cells.Value(row, column));
    }
}

QString ReadText(const QVariant& value)
{
    if (IsNull(value))
        return {};
    QString out;
    if (!tablor::ToText(value, out))
        Fail(tablor::TypeMismatchText());
    return out;
}

// Text cells hold UTF-8. A DateTime cell keeps its moment as an integer and needs its own
// formatting; treated as an Integer cell it would come out as a bare number.
QString ReadText(const CellStore& cells, int row, int column)
{
    switch (cells.Kind(row, column)) {
    case CellKind::Null: return {};
    case CellKind::Text: {
        const std::string_view bytes = cells.Bytes(row, column);
        return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    }
    case CellKind::Integer: return QString::number(cells.Integer(row, column));
    case CellKind::DateTime: return tablor::FormatStoredDateTime(cells.Integer(row, column));
    default: return ReadText(cells.Value(row, column));
    }
}

int ReadBool(const QVariant& value)
{
    if (IsNull(value))
        return 0;
    bool out = false;
    if (!tablor::ToBool(value, out))
        Fail(tablor::TypeMismatchText());
    return out ? 1 : 0;
}

int ReadBool(const CellStore& cells, int row, int column)
{
    switch (cells.Kind(row, column)) {
    case CellKind::Null: return 0;
    case CellKind::Integer:
    case CellKind::Boolean: return cells.Integer(row, column) != 0 ? 1 : 0;
    default: return ReadBool(cells.Value(row, column));
    }
}

QDateTime ReadDate(const QVariant& value)
{
    if (IsNull(value))
        return CADORecordset::DefaultDate();
    QDateTime out;
    if (!tablor::ToDate(value, out))
        Fail(tablor::TypeMismatchText());
    return out;
}

// NULL gives DefaultDate, the same value the FieldODT readers return on failure, so a caller
// cannot tell the two apart by the result.
QDateTime ReadDate(const CellStore& cells, int row, int column)
{
    switch (cells.Kind(row, column)) {
    case CellKind::Null: return CADORecordset::DefaultDate();
    case CellKind::DateTime: return tablor::LocalDateTime(cells.Integer(row, column));
    default: return ReadDate(cells.Value(row, column));
    }
}

// The bytes of a text value are its GBK bytes, not the UTF-8 held in the cell, so a size taken
// from them counts two for a Chinese character. Values that are neither text nor bytes give
// nothing.
QByteArray BytesOf(const QVariant& value)
{
    if (IsNull(value))
        return {};
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray();
    if (value.typeId() == QMetaType::QString)
        return platform::ToGbk(value.toString());
    return {};
}

} // namespace

// Gives the column's own spelling for a name in any case. As it goes through ReadByName it needs a
// current row, whereas the form by index works on a set without rows.
QString CADORecordset::FieldName(const QString& name)
{
    return ReadByName(name, QString(),
                      [this](const CellStore&, int, int column) { return m_data->columns[size_t(column)].name; });
}

QString CADORecordset::FieldName(int index)
{
    if (!IsOpen())
        return {};
    if (index < 0 || index >= int(m_data->columns.size())) {
        Report(CAdoError(tablor::ItemNotFoundText()));
        return {};
    }
    return m_data->columns[index].name;
}

// By name the text loses its trailing white space; the form by index keeps it and pads. Code that
// compares the two must allow for this.
QString CADORecordset::FieldString(const QString& name)
{
    return ReadByName(name, QString(),
                      [](const CellStore& cells, int row, int column) { return TrimRight(ReadText(cells, row, column)); });
}

QString CADORecordset::FieldString(int index)
{
    return ReadByIndex(index, QString(), [this](const CellStore& cells, int row, int column) {
        QString text = ReadText(cells, row, column);
        const ColumnInfo& info = m_data->columns[size_t(column)];
        // Fixed-width columns come back with their padding.
        if (info.fixedLength && cells.Kind(row, column) != CellKind::Null) {
            const int missing = info.definedSize - platform::GbkLength(text);
            if (missing > 0)
                text += QString(missing, QLatin1Char(' '));
        }
        return text;
    });
}

QVariant CADORecordset::FieldValue(int index)
{
    return ReadByIndex(index, QVariant(), [](const CellStore& cells, int row, int column) {
        return cells.Value(row, column);
    });
}

int CADORecordset::FieldInt(const QString& name)
{
    return ReadByName(name, kIntFailure, [](const CellStore& cells, int row, int column) {
        return ReadInt(cells, row, column);
    });
}

int CADORecordset::FieldInt(int index)
{
    return ReadByIndex(index, kIntFailure, [](const CellStore& cells, int row, int column) {
        return ReadInt(cells, row, column);
    });
}

double CADORecordset::FieldFloat(const QString& name)
{
    return ReadByName(name, kFloatFailure, [](const CellStore& cells, int row, int column) {
        return ReadFloat(cells, row, column);
    });
}

double CADORecordset::FieldFloat(int index)
{
    return ReadByIndex(index, kFloatFailure, [](const CellStore& cells, int row, int column) {
        return ReadFloat(cells, row, column);
    });
}

int CADORecordset::FieldBool(const QString& name)
{
    return ReadByName(name, 0, [](const CellStore& cells, int row, int column) { return ReadBool(cells, row, column); });
}

int CADORecordset::FieldBool(int index)
{
    return ReadByIndex(index, 0, [](const CellStore& cells, int row, int column) { return ReadBool(cells, row, column); });
}

QDateTime CADORecordset::FieldODT(const QString& name)
{
    return ReadByName(name, DefaultDate(), [](const CellStore& cells, int row, int column) {
        return ReadDate(cells, row, column);
    });
}

QDateTime CADORecordset::FieldODT(int index)
{
    return ReadByIndex(index, DefaultDate(), [](const CellStore& cells, int row, int column) {
        return ReadDate(cells, row, column);
    });
}

namespace {

// The buffer comes from malloc and belongs to the caller, who releases it with free. It has one
// byte more than size, which is not set, so the data must be used by its size and not as a
// terminated string. Empty data, or no memory, leaves the pointer as the caller set it and gives
// size 0.
void CopyBlob(const QVariant& value, void** data, long& size)
{
    const QByteArray bytes = BytesOf(value);
    size = long(bytes.size());
    if (size <= 0)
        return;
    void* buffer = std::malloc(size_t(size) + 1);
    if (!buffer) {
        size = 0;
        return;
    }
    std::memcpy(buffer, bytes.constData(), size_t(size));
    *data = buffer;
}

} // namespace

// Both results are cleared first, so every way out without data (closed set, unknown name, NULL,
// no memory) leaves a null pointer and size 0.
void CADORecordset::FieldBlob(const QString& name, void** data, long& size)
{
    *data = nullptr;
    size = 0;
    ReadByName(name, 0, [&](const CellStore& cells, int row, int column) {
        CopyBlob(cells.Value(row, column), data, size);
        return 0;
    });
}

void CADORecordset::FieldBlob(int index, void** data, long& size)
{
    *data = nullptr;
    size = 0;
    ReadByIndex(index, 0, [&](const CellStore& cells, int row, int column) {
        CopyBlob(cells.Value(row, column), data, size);
        return 0;
    });
}

// NULL, an empty value and a failed read all give an empty QVariant and size 0.
QVariant CADORecordset::Fieldvar(const QString& name, int& size)
{
    size = 0;
    return ReadByName(name, QVariant(), [&](const CellStore& cells, int row, int column) {
        const QByteArray bytes = BytesOf(cells.Value(row, column));
        size = int(bytes.size());
        return bytes.isEmpty() ? QVariant() : QVariant(bytes);
    });
}

// The caller's array is replaced only when there are bytes; on NULL, empty data or a failure it
// keeps what it held, so clear it first if old content would mislead.
void CADORecordset::Fieldvar(const QString& name, QByteArray* file)
{
    if (!file)
        return;
    ReadByName(name, 0, [&](const CellStore& cells, int row, int column) {
        const QByteArray bytes = BytesOf(cells.Value(row, column));
        if (!bytes.isEmpty())
            *file = bytes;
        return 0;
    });
}

// ---------------------------------------------------------------- writing

void CADORecordset::Assign(int column, QVariant value, SetterKind kind)
{
    Q_UNUSED(kind);
    RefuseForwardOnly();
    RecordsetData& d = *m_data;
    if (!d.HasCurrent())
        Fail(tablor::NoCurrentRecordText());
    ColumnInfo& info = d.columns[column];
    if (d.connection) {
        d.connection->ResolveBase(info);
        if (info.baseTable.isEmpty())
            Fail(tablor::NotUpdatableText());
    }
    // The first setter on a row keeps the stored values as they were: Update finds the row by them
    // and CancelUpdate puts them back. Later setters must not take this copy again, or it would
    // hold edited values. After AddNew the mode is already Add, so the new row keeps its empty
    // originals.
    if (d.edit == EditMode::None) {
        d.edit = EditMode::Edit;
        d.editRow = d.CurrentRow();
        d.original = d.RowValues(d.editRow);
        d.touched.assign(d.columns.size(), 0);
    }
    if (value.typeId() == QMetaType::QString && value.toString().contains(QChar(u'\0')))
        Fail(tablor::NulInTextText());
    // Text is cut to the column's defined size as it is set, so the set shows what will be stored.
    // A fraction for an integer column is rounded with halves to even, as ReadInt does: 2.5
    // becomes 2.
    if (value.typeId() == QMetaType::QString && info.type == ColumnType::Text && info.definedSize > 0)
        value = platform::CutGbk(value.toString(), info.definedSize);
    else if (value.typeId() == QMetaType::Double && info.type == ColumnType::Integer)
        value = QVariant(static_cast<qlonglong>(std::nearbyint(value.toDouble())));
    d.SetValue(d.editRow, column, value);
    d.touched[column] = 1;
}

// On a closed set the setters for text, numbers, flags and dates do nothing, while those for bytes
// and QVariant throw. An unknown column throws in all of them, unlike the readers, which report
// it.
void CADORecordset::SetField(const QString& name, const QString& value)
{
    if (!IsOpen())
        return;
    Assign(ResolveOrThrow(name), value, SetterKind::Typed);
}

void CADORecordset::SetField(const QString& name, const char* value)
{
    SetField(name, QString::fromUtf8(value));
}

void CADORecordset::SetField(const QString& name, int value)
{
    if (!IsOpen())
        return;
    Assign(ResolveOrThrow(name), QVariant(static_cast<qlonglong>(value)), SetterKind::Typed);
}

void CADORecordset::SetField(const QString& name, double value)
{
    if (!IsOpen())
        return;
    Assign(ResolveOrThrow(name), QVariant(value), SetterKind::Typed);
}

void CADORecordset::SetField(const QString& name, bool value)
{
    if (!IsOpen())
        return;
    Assign(ResolveOrThrow(name), QVariant(static_cast<qlonglong>(value ? 1 : 0)), SetterKind::Typed);
}

// Parts of a second are dropped before the value is held: 10:15:30.750 is set as 10:15:30.
void CADORecordset::SetField(const QString& name, const QDateTime& value)
{
    if (!IsOpen())
        return;
    QDateTime whole = value;
    whole.setTime(QTime(value.time().hour(), value.time().minute(), value.time().second()));
    Assign(ResolveOrThrow(name), QVariant(whole), SetterKind::Typed);
}

// A null pointer or negative size leaves the field as it is, before the set is even looked at.
// Size 0 with a valid pointer does set the field, to empty bytes.
void CADORecordset::SetField(const QString& name, const void* data, int size)
{
    if (!data || size < 0)
        return;
    if (!IsOpen())
        Fail(tablor::ObjectClosedText());
    Assign(ResolveOrThrow(name), QVariant(QByteArray(static_cast<const char*>(data), size)), SetterKind::Binary);
}

// A null array leaves the field alone, an empty but non-null one sets it to empty bytes. The whole
// array is taken; count has no effect.
void CADORecordset::SetField(const QString& name, const QByteArray& bytes, int count)
{
    Q_UNUSED(count);
    if (bytes.isNull())
        return;
    if (!IsOpen())
        Fail(tablor::ObjectClosedText());
    Assign(ResolveOrThrow(name), QVariant(bytes), SetterKind::Binary);
}

void CADORecordset::SetField(const QString& name, const QVariant& value)
{
    if (!IsOpen())
        Fail(tablor::ObjectClosedText());
    Assign(ResolveOrThrow(name), value, SetterKind::Binary);
}

namespace {
int CheckedIndex(const RecordsetData& d, int index)
{
    if (index < 0 || index >= int(d.columns.size()))
        Fail(tablor::ItemNotFoundText());
    return index;
}
} // namespace

void CADORecordset::SetField(int index, const QString& value)
{
    if (!IsOpen())
        return;
    Assign(CheckedIndex(*m_data, index), value, SetterKind::Typed);
}

void CADORecordset::SetField(int index, int value)
{
    if (!IsOpen())
        return;
    Assign(CheckedIndex(*m_data, index), QVariant(static_cast<qlonglong>(value)), SetterKind::Typed);
}

void CADORecordset::SetField(int index, double value)
{
    if (!IsOpen())
        return;
    Assign(CheckedIndex(*m_data, index), QVariant(value), SetterKind::Typed);
}

void CADORecordset::SetField(int index, bool value)
{
    if (!IsOpen())
        return;
    Assign(CheckedIndex(*m_data, index), QVariant(static_cast<qlonglong>(value ? 1 : 0)), SetterKind::Typed);
}

void CADORecordset::SetField(int index, const QDateTime& value)
{
    if (!IsOpen())
        return;
    QDateTime whole = value;
    whole.setTime(QTime(value.time().hour(), value.time().minute(), value.time().second()));
    Assign(CheckedIndex(*m_data, index), QVariant(whole), SetterKind::Typed);
}

void CADORecordset::SetField(int index, const void* data, int size)
{
    if (!data || size < 0)
        return;
    if (!IsOpen())
        Fail(tablor::ObjectClosedText());
    Assign(CheckedIndex(*m_data, index), QVariant(QByteArray(static_cast<const char*>(data), size)),
           SetterKind::Binary);
}

// ---------------------------------------------------------------- row changes

namespace {

struct RowTarget {
    QString table;
    // The WHERE clause naming the row, and its values.
    QString where;
    QVariantList values;
    // The WHERE clause names several rows that are alike in every column
    // of the table: any one of them is the row, and only one may change.
    bool oneOfAlike = false;
};

// The single base table of the set's updatable columns.
QString BaseTableOf(RecordsetData& d)
{
    QString table;
    for (ColumnInfo& column : d.columns) {
        d.connection->ResolveBase(column);
        if (column.baseTable.isEmpty())
            continue;
        if (table.isEmpty())
            table = column.baseTable;
        else if (column.baseTable.compare(table, Qt::CaseInsensitive) != 0)
            Fail(tablor::NotUpdatableText());
    }
    if (table.isEmpty())
        Fail(tablor::NotUpdatableText());
    return table;
}

// Whether every column of `table` was read and compared by value (none of
// them binary), so rows that match are alike in everything stored.
bool ConditionsCoverTable(const RecordsetData& d, const tablor::TableInfo& table, const std::vector<QVariant>& original)
{
    for (const QString& name : table.columns) {
        bool compared = false;
        for (size_t c = 0; c < d.columns.size() && !compared; ++c) {
            const ColumnInfo& column = d.columns[c];
            compared = !column.baseTable.isEmpty() && column.baseColumn.compare(name, Qt::CaseInsensitive) == 0
                && column.type != ColumnType::Binary && original[c].typeId() != QMetaType::QByteArray;
        }
        if (!compared)
            return false;
    }
    // A table with no known columns gives false: nothing was compared, so nothing shows that the
    // matching rows are alike.
    return !table.columns.empty();
}

// Names the stored row by its primary key, or by every original value when
// the key is not among the columns (then exactly one row must match).
RowTarget TargetOf(RecordsetData& d, const std::vector<QVariant>& original)
{
    RowTarget target;
    target.table = BaseTableOf(d);
    const tablor::TableInfo table = d.connection->Table(target.table);
    QStringList conditions;
    bool keyed = !table.keyColumns.empty();
    for (const QString& key : table.keyColumns) {
        int found = -1;
        for (size_t c = 0; c < d.columns.size(); ++c)
            if (d.columns[c].baseColumn.compare(key, Qt::CaseInsensitive) == 0) {
                found = int(c);
                break;
            }
        // The key serves only when it is complete. For a key of order and line where line was not
        // read, order alone would name all lines of that order, so the partial conditions are
        // thrown away below.
        if (found < 0 || IsNull(original[found])) {
            keyed = false;
            break;
        }
        conditions << tablor::Connection::QuoteName(key) + QStringLiteral(" = ?");
        target.values << original[found];
    }
    if (!keyed) {
        conditions.clear();
        target.values.clear();
        for (size_t c = 0; c < d.columns.size(); ++c) {
            const ColumnInfo& column = d.columns[c];
            if (column.baseTable.isEmpty() || column.type == ColumnType::Binary
                || original[c].typeId() == QMetaType::QByteArray)
                continue;
            // In SQL a comparison with NULL is never true, so "= ?" would miss the very row; IS
            // NULL takes no value, which is why nothing is added to the list. Binary columns are
            // left out of the comparison altogether.
            if (IsNull(original[c])) {
                conditions << tablor::Connection::QuoteName(column.baseColumn) + QStringLiteral(" IS NULL");
            } else {
                conditions << tablor::Connection::QuoteName(column.baseColumn) + QStringLiteral(" = ?");
                target.values << original[c];
            }
        }
        if (conditions.isEmpty())
            Fail(tablor::NotUpdatableText());
        // Without the key the rows are counted before anything is changed. One match is the row;
        // three matches alike in every column of the table let one of them stand for the row;
        // three that may differ in a column not read, or none, are refused.
        const tablor::Result count =
            d.connection->Execute(QStringLiteral("SELECT count(*) FROM %1 WHERE %2")
                                      .arg(tablor::Connection::QuoteName(target.table), conditions.join(QLatin1String(" AND "))),
                                  target.values);
        const qint64 matching = count.RowCount() == 1 ? count.Value(0, 0).toLongLong() : 0;
        if (matching > 1 && ConditionsCoverTable(d, table, original))
            target.oneOfAlike = true;
        else if (matching != 1)
            Fail(tablor::RowNotLocatedText());
    }
    target.where = conditions.join(QLatin1String(" AND "));
    return target;
}

// The statement that changes one of the rows alike; fails when the engine
// cannot name one of them.
QString OneRow(const RecordsetData& d, const RowTarget& target, const QString& assignments)
{
    const QString sql = d.connection->OneRowStatement(target.table, assignments, target.where);
    if (sql.isEmpty())
        Fail(tablor::RowNotLocatedText());
    return sql;
}

} // namespace

// Saves a pending edit, then adds an empty row at the end of the view and makes it current.
// Nothing reaches the database until Update, and CancelUpdate takes the row away again.
int CADORecordset::AddNew()
{
    if (!IsOpen())
        return 0;
    RefuseForwardOnly();
    RecordsetData& d = *m_data;
    if (d.edit != EditMode::None)
        Update();
    d.AppendRow();
    const int row = d.RowCount() - 1;
    d.position = d.ViewSize() - 1;
    d.currentDeleted = false;
    d.edit = EditMode::Add;
    d.editRow = row;
    d.original.assign(d.columns.size(), QVariant());
    // No column counts as touched yet. Update names only touched columns in its INSERT, so the
    // rest get the database's defaults instead of an explicit NULL.
    d.touched.assign(d.columns.size(), 0);
    return 1;
}

// Sends the pending edit as one statement and returns 1, also when there is nothing pending. If
// the statement throws, the edit state stays, so the caller can correct the values and call again
// or use CancelUpdate.
int CADORecordset::Update()
{
    if (!IsOpen())
        return 0;
    RecordsetData& d = *m_data;
    if (d.edit == EditMode::None)
        return 1;
    if (!d.connection) {
        // Rows read from a file change in memory only.
        d.edit = EditMode::None;
        return 1;
    }
    const int row = d.editRow;
    if (d.edit == EditMode::Add) {
        const QString table = BaseTableOf(d);
        QStringList names, marks;
        QVariantList values;
        for (size_t c = 0; c < d.columns.size(); ++c) {
            if (!d.touched[c])
                continue;
            names << tablor::Connection::QuoteName(d.columns[c].baseColumn);
            marks << QStringLiteral("?");
            values << d.Value(row, int(c));
        }
        const QString sql = names.isEmpty()
                                ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES RETURNING *")
                                      .arg(tablor::Connection::QuoteName(table))
                                : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING *")
                                      .arg(tablor::Connection::QuoteName(table), names.join(QLatin1String(", ")),
                                           marks.join(QLatin1String(", ")));
        const tablor::Result inserted = d.connection->Execute(sql, values);
        // The stored row, with its new identity and defaults.
        if (inserted.RowCount() == 1) {
            for (size_t c = 0; c < d.columns.size(); ++c) {
                const ColumnInfo& column = d.columns[c];
                if (column.baseTable.compare(table, Qt::CaseInsensitive) != 0)
                    continue;
                // The answer holds the table's columns, while the set may hold fewer, in another
                // order or under another name. They are matched by base column name, so a
                // generated id appears in the new row without a second query.
                for (size_t r = 0; r < inserted.columns.size(); ++r)
                    if (inserted.columns[r].name.compare(column.baseColumn, Qt::CaseInsensitive) == 0) {
                        d.SetValue(row, int(c), inserted.Value(0, int(r)));
                        break;
                    }
            }
        }
    } else {
        QStringList assignments;
        QVariantList values;
        for (size_t c = 0; c < d.columns.size(); ++c) {
            if (!d.touched[c])
                continue;
            const QVariant value = d.Value(row, int(c));
            // Setting a field to the value it already had sends nothing. If that holds for all
            // fields, no statement runs and the edit simply ends.
            if (tablor::SameValue(d.original[c], value))
                continue;
            assignments << tablor::Connection::QuoteName(d.columns[c].baseColumn) + QStringLiteral(" = ?");
            values << value;
        }
        if (!assignments.isEmpty()) {
            const RowTarget target = TargetOf(d, d.original);
            // The row's values go after the new ones because the SET marks come before the WHERE
            // marks; the statement from OneRow is given the same list in the same order.
            values << target.values;
            const QString setClause = assignments.join(QLatin1String(", "));
            const tablor::Result updated = d.connection->Execute(
                target.oneOfAlike ? OneRow(d, target, setClause)
                                  : QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                                        .arg(tablor::Connection::QuoteName(target.table), setClause, target.where),
                values);
            // With the key no count was made beforehand, so a row that another connection has
            // deleted meanwhile shows only here, as 0 rows changed.
            if (updated.affected != 1)
                Fail(tablor::RowNotLocatedText());
        }
    }
    d.edit = EditMode::None;
    d.editRow = -1;
    d.original.clear();
    d.touched.clear();
    return 1;
}

// Puts the kept values back into an edited row, or removes a row that AddNew made. After a
// cancelled add the last shown row is current, not the one that was current before: 4 rows and an
// added one at position 4 end at position 3.
void CADORecordset::CancelUpdate()
{
    if (!IsOpen())
        return;
    RecordsetData& d = *m_data;
    if (d.edit == EditMode::Edit) {
        for (size_t c = 0; c < d.columns.size(); ++c)
            d.SetValue(d.editRow, int(c), d.original[c]);
    } else if (d.edit == EditMode::Add) {
        // The added row is the last one held; drop it and step back.
        d.RemoveLastRow();
        d.position = d.ViewSize() == 0 ? 0 : d.ViewSize() - 1;
    }
    d.edit = EditMode::None;
    d.editRow = -1;
    d.original.clear();
    d.touched.clear();
}

// Deletes the current row, all shown rows, or with adAffectAll also those hidden by the filter.
// Each row gets its own statement and is marked in memory only after that statement has removed
// exactly one row.
int CADORecordset::Delete(AdoNS::AffectEnum affect)
{
    if (!IsOpen())
        return 0;
    RefuseForwardOnly();
    RecordsetData& d = *m_data;
    auto deleteRow = [&](int row) {
        // A row still being added is not in the database, so it goes from memory alone. A row
        // being edited is found by its original values, since the cells already hold the new ones.
        const bool pendingAdd = d.edit == EditMode::Add && d.editRow == row;
        if (!pendingAdd && d.connection) {
            const bool editing = d.edit == EditMode::Edit && d.editRow == row;
            const RowTarget target = TargetOf(d, editing ? d.original : d.RowValues(row));
            const tablor::Result removed = d.connection->Execute(
                target.oneOfAlike ? OneRow(d, target, QString())
                                  : QStringLiteral("DELETE FROM %1 WHERE %2")
                                        .arg(tablor::Connection::QuoteName(target.table), target.where),
                target.values);
            if (removed.affected != 1)
                Fail(tablor::RowNotLocatedText());
        }
        if (d.editRow == row) {
            d.edit = EditMode::None;
            d.editRow = -1;
        }
        d.MarkDeleted(row);
    };
    if (affect == AdoNS::adAffectCurrent) {
        if (!d.HasCurrent())
            Fail(tablor::NoCurrentRecordText());
        deleteRow(d.CurrentRow());
        // Only the one entry is taken out, because RebuildView would send the position back to the
        // first row. The position now shows the following row, and currentDeleted tells Move and
        // MoveNext not to step over it.
        d.RemoveFromView(d.position);
        d.currentDeleted = true;
        return 1;
    }
    std::vector<int> rows;
    for (long i = 0; i < d.ViewSize(); ++i)
        rows.push_back(d.ViewRow(i));
    if (affect == AdoNS::adAffectAll) {
        rows.clear();
        for (int row = 0; row < d.RowCount(); ++row)
            if (!d.IsDeleted(row))
                rows.push_back(row);
    }
    for (int row : rows)
        deleteRow(row);
    d.RebuildView();
    return 1;
}

// Compares values rather than asking whether a setter ran: a field changed and then set back
// counts as unchanged. It answers for the current row only, and 0 when that is not the row being
// edited.
int CADORecordset::BeChange()
{
    if (!IsOpen())
        return 0;
    const RecordsetData& d = *m_data;
    if (d.edit == EditMode::None || !d.HasCurrent() || d.CurrentRow() != d.editRow)
        return 0;
    for (size_t c = 0; c < d.columns.size(); ++c)
        if (!tablor::SameValue(d.original[c], d.Value(d.editRow, int(c))))
            return 1;
    return 0;
}

int CADORecordset::Execute(const QString& sql)
{
    return Execute(sql, {});
}

// Runs a statement beside the open set, whose rows and position stay as they are. Errors are
// thrown, never shown as a message, and recordsAffected is written only after success. Without a
// database object it returns 0 silently.
int CADORecordset::Execute(const QString& sql, const QVariantList& params, long* recordsAffected)
{
    if (!m_pDatabase)
        return 0;
    auto connection = m_pDatabase->GetConnection();
    if (!connection)
        Fail(tablor::ObjectClosedText());
    const tablor::Result result = connection->Execute(sql, params);
    if (recordsAffected)
        *recordsAffected = long(result.affected);
    return 1;
}

namespace tablor {

long Execute(CADODatabase& db, const QString& sql, const QVariantList& params)
{
    CADORecordset rs(&db);
    long affected = 0;
    rs.Execute(sql, params, &affected);
    return affected;
}

} // namespace tablor
