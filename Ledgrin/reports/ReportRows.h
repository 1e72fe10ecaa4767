#pragma once
// The rows a report query gives its page: the texts of each list row as
// the page shows them, and the record key a row carries (0 on subtotal and
// total rows). Amounts are summed in double and shown with "%.02f".

#include <Tablor/ADORecordset.h>
#include <Varnik/Global.h>

#include <platform/RowSpill.h>

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class CADODatabase;

namespace varnik {
class QueryResult;
}

namespace platform {
class RowResult;
}

namespace reports {

using ReportRow = platform::TextRow;
using ReportRows = std::vector<ReportRow>;

// Rows read one at a time in list order, for a list's result, export and
// print, holding no more than a batch of them.
class ReportRowStream {
public:
    virtual ~ReportRowStream() = default;
    // The next row into `row`; false once every row was given.
    virtual bool Next(ReportRow& row) = 0;
};

// The rows of a query that can span years, read a page at a time: the
// detail rows in pages, and the rows that close the list (totals), summed
// from the detail rows the pages gave, so what a list shows adds up
// whatever other desks post while it is scrolled. A page that cannot be
// read throws CAdoError; the caller keeps its copy of the pages from
// before that page (Clone), so a later try reads the same page again.
class ReportRowPages {
public:
    // The detail rows a page holds while the rest is read through.
    static constexpr int kReadThroughRows = 2000;

    virtual ~ReportRowPages() = default;
    // The next detail rows; empty once none is left. Throws CAdoError when
    // a statement of the page fails.
    virtual ReportRows Next() = 0;
    // True once every detail row has been given.
    virtual bool AtEnd() const = 0;
    // The closing rows, summed from the detail rows given so far: those of
    // the whole list once AtEnd.
    virtual ReportRows Closing() = 0;
    // A copy that reads on from where these pages are, apart from them.
    virtual std::unique_ptr<ReportRowPages> Clone() const = 0;
    // Reads through `db` from now on: a copy read on another thread goes
    // through a connection of its own.
    virtual void UseDatabase(CADODatabase& db) = 0;
    // Every row from where these pages are (from the first on pages not
    // read yet) to the closing rows, read as it is asked for, these pages
    // left where they are: what a list's result reads behind its first page
    // (from the first row, QueryPagesResult). By default a copy
    // read in pages of kReadThroughRows.
    virtual std::unique_ptr<ReportRowStream> ReadThrough() const;
    // Every detail row left, read in pages of kReadThroughRows.
    ReportRows Rest();

protected:
    // Makes the next pages hold up to `rows` detail rows.
    virtual void SetPageRows(int rows) = 0;
};

// Detail rows that come in groups, found at the start in one grouped
// statement: a page reads on through the groups in their order, and a
// group's closing rows (a subtotal of the rows it gave) follow its last
// detail row as soon as that row is read.
class GroupedRowPages : public ReportRowPages {
public:
    explicit GroupedRowPages(int pageRows);
    ReportRows Next() override;
    bool AtEnd() const override { return m_group >= GroupCount(); }

protected:
    void SetPageRows(int rows) override { m_pageRows = rows; }
    // True while no row has been given.
    bool AtStart() const { return m_group == 0 && !m_inGroup; }
    virtual size_t GroupCount() const = 0;
    // Up to `limit` detail rows of `group`: from its first row when
    // `fromStart`, else after the last row it gave. Fewer than `limit`: the
    // group has no more.
    virtual ReportRows ReadGroup(size_t group, bool fromStart, int limit) = 0;
    // The rows after the last detail row of `group`.
    virtual ReportRows CloseGroup(size_t group) = 0;

private:
    int m_pageRows;
    size_t m_group = 0;
    bool m_inGroup = false;
};

// Every row of `pages`: all the detail rows, then the closing rows.
ReportRows AllRows(ReportRowPages& pages);

// Makes a query's pages on `db`, reading there what they find at their
// start (the runs of a grouped list, look-ups): made on a read's own
// connection once its snapshot has begun, they are of its moment.
using RowPagesMaker = std::function<std::unique_ptr<ReportRowPages>(CADODatabase& db)>;

// The result of the query of the pages `make` gives, on the database of
// `global`, as a list screen shows its 查询: the first page (with the
// closing rows when it holds every row) read when it starts, then the rest
// behind it in the statements of the pages' read-through (ReadThrough of
// the pages as made, whose first rows are the first page's, checked so),
// closing rows last, all in one snapshot. `size`: what the read says of
// itself as it takes its connection (CGlobal::ReadSize).
std::unique_ptr<varnik::QueryResult> QueryPagesResult(CGlobal* global, const RowPagesMaker& make,
                                                      CGlobal::ReadSize size = CGlobal::ReadSize::Long);

// Reads every row of a query whose rows come whole (a summary, a list of
// runs closed by their subtotals) through `db`: called on a read's own
// thread, it takes what it needs by value, never a widget, and throws
// CAdoError when a statement fails.
using RowsRead = std::function<ReportRows(CADODatabase& db)>;

// The result of `read` on the database of `global`, as a list screen shows
// its 查询: read whole on the result's own thread in one snapshot, the
// list's first `pageRows` rows shown as soon as the rows are read and the
// rest as the list is scrolled. `size`: as QueryPagesResult takes it.
std::unique_ptr<varnik::QueryResult> QueryRowsResult(CGlobal* global, RowsRead read, int pageRows,
                                                     CGlobal::ReadSize size = CGlobal::ReadSize::Long);

// Every row of `result` in order, each as soon as its read has it
// (varnik::ResultReader): what export and print write of a list, with no
// database. Cancelled while it waits for rows (`cancelled`), it ends as if
// no row were left: its caller's task, cancelled, keeps nothing it made.
// Once the rows of a failed read are given, Next throws its failure.
std::unique_ptr<ReportRowStream> ResultStream(const platform::RowResult& result,
                                              std::function<bool()> cancelled = {});

// Every row of the pages `make` gives (as ReadThrough gives them), made
// and read through `db` as of one moment, as the overload below.
std::unique_ptr<ReportRowStream> ReadThroughAtOneMoment(const RowPagesMaker& make, CADODatabase& db);

// Every row of `pages` (as ReadThrough gives them) read through `db` as of
// one moment: the database as it was when the first row was read, each
// row once, whatever other connections write meanwhile. `db` is the
// read's own connection: it holds a read-only transaction until the
// stream is let go, and nothing after.
std::unique_ptr<ReportRowStream> ReadThroughAtOneMoment(const ReportRowPages& pages, CADODatabase& db);

// Every row of a stream, in order.
ReportRows AllRows(ReportRowStream& rows);

// A stream's last row: the closing row of `pages` into `row` while
// `closed` is false (which it then sets); false once it was given.
bool NextClosingRow(ReportRowPages& pages, bool& closed, ReportRow& row);

// Opens `rs` on `sql` for a page of rows; a failure, once the data layer
// has shown it, throws CAdoError, so the page is never taken for the end
// of the rows.
void OpenPageOrFail(CADORecordset& rs, const QString& sql, const QVariantList& params);

// Opens `rs` forward only on `sql`, for a stream's run of rows. A failure
// throws CAdoError, so a stream never takes it for the end of its rows:
// inside a read snapshot the data layer throws the engine's error itself;
// elsewhere, once the data layer has shown it, this throws. `read`: as
// CADORecordset::OpenForwardOnly takes it.
void OpenForwardOrFail(CADORecordset& rs, const QString& sql, const QVariantList& params,
                       CADORecordset::ForwardRead read = CADORecordset::ForwardRead::AmongOthers);

// An amount as every list shows it ("%.02f", rounded to cents).
QString Amount(double value);
// A date-time as the lists show it ("yyyy-MM-dd HH:mm:ss").
QString Moment(const QDateTime& value);
// The text in `column` of the current row of `rs` without trailing blanks,
// as CADORecordset::FieldString reads it by name.
QString Text(CADORecordset& rs, int column);
// `value` without trailing blanks, as Text gives a cell already read.
QString TrimEnd(QString value);
// The date-time in `column` of the current row of `rs` as the lists show
// it: one stored in that form is taken as it is, without making a date of
// it (a read-through makes millions). `stored`, when given, receives its
// text as stored (a fraction of a second included), which finds the row
// again when bound.
QString Moment(CADORecordset& rs, int column, QString* stored = nullptr);

} // namespace reports
