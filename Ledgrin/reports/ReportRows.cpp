/*
 * Carries report rows from paged queries to list screens, exports and printing. Pages give detail
 * rows in batches and sum their closing rows from what they gave, so Closing comes after the last
 * Next. Streams turn that into single rows: PagedStream over a copy of the pages, MomentStream
 * inside a read snapshot, ResultRowStream from a query result. QueryPagesResult and
 * QueryRowsResult build the results a list shows, and the helpers at the end open recordsets,
 * throwing CAdoError on failure, and format cells.
 */
#include <reports/ReportRows.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>

#include <Varnik/QueryResult.h>
#include <Varnik/ResultReader.h>

#include <platform/DateTime.h>
#include <platform/LongTask.h>
#include <platform/Money.h>

#include <QDateTime>

#include <algorithm>

namespace reports {

// A page size of zero or less becomes 200; with it, the loop in Next would never run and no group
// would ever be finished.
GroupedRowPages::GroupedRowPages(int pageRows)
    : m_pageRows(pageRows > 0 ? pageRows : 200)
{
}

ReportRows GroupedRowPages::Next()
{
    ReportRows rows;
    int detail = 0;
    // Only detail rows count towards the page, so closing rows can make it longer than m_pageRows.
    // With pages of 200 and groups of 150 and 120 rows, the first page takes 150, the first
    // group's closing rows and 50 of the second group; the next page takes the other 70 and closes
    // that group.
    while (detail < m_pageRows && m_group < GroupCount()) {
        const int limit = m_pageRows - detail;
        ReportRows read = ReadGroup(m_group, !m_inGroup, limit);
        m_inGroup = true;
        const int count = static_cast<int>(read.size());
        detail += count;
        rows.insert(rows.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
        // Only a short read shows that a group is finished. One that ends exactly at the limit
        // stays open, and the next call reads no detail rows from it and then closes it, so AtEnd
        // can still be false after the last detail row.
        if (count < limit) {
            ReportRows closing = CloseGroup(m_group);
            rows.insert(rows.end(), closing.begin(), closing.end());
            ++m_group;
            m_inGroup = false;
        }
    }
    return rows;
}

// Gives the rows that Next gives, without Closing. The larger page size stays in force on these
// pages afterwards.
ReportRows ReportRowPages::Rest()
{
    SetPageRows(kReadThroughRows);
    ReportRows rows;
    while (!AtEnd()) {
        // An empty page ends the loop even if AtEnd is still false, so pages that stop giving rows
        // cannot keep it running for ever.
        ReportRows next = Next();
        if (next.empty())
            break;
        rows.insert(rows.end(), std::make_move_iterator(next.begin()), std::make_move_iterator(next.end()));
    }
    return rows;
}

namespace {

// A copy of some pages read in pages of kReadThroughRows, then their
// closing rows.
class PagedStream : public ReportRowStream {
public:
    explicit PagedStream(std::unique_ptr<ReportRowPages> pages)
        : m_pages(std::move(pages))
    {
    }

    bool Next(ReportRow& row) override
    {
        // Refills the batch once it is used up. 4,500 detail rows come as 2,000, 2,000 and 500,
        // and then the closing rows as a last batch.
        while (m_next >= m_rows.size()) {
            m_rows.clear();
            m_next = 0;
            if (!m_detailDone && !m_pages->AtEnd())
                m_rows = m_pages->Next();
            // Reached when AtEnd holds or a page came back empty. Closing is asked for only here,
            // after every batch has been read, because its sums cover just the rows given so far.
            if (m_rows.empty() && !m_detailDone) {
                m_detailDone = true;
                m_rows = m_pages->Closing();
            }
            if (m_rows.empty())
                return false;
        }
        row = std::move(m_rows[m_next++]);
        return true;
    }

private:
    std::unique_ptr<ReportRowPages> m_pages;
    ReportRows m_rows;
    size_t m_next = 0;
    // Set when the closing rows are fetched, so they are given once and later calls keep returning
    // false.
    bool m_detailDone = false;
};

} // namespace

std::unique_ptr<ReportRowStream> ReportRowPages::ReadThrough() const
{
    // This method is const and must not move the pages on, so both the new page size and the
    // reading go to the copy.
    std::unique_ptr<ReportRowPages> copy = Clone();
    copy->SetPageRows(kReadThroughRows);
    return std::make_unique<PagedStream>(std::move(copy));
}

namespace {

class MomentStream final : public ReportRowStream {
public:
    MomentStream(const ReportRowPages& pages, CADODatabase& db)
        : m_snapshot(db)
    {
        // Without its moment the read does not start.
        if (const CAdoError* failure = m_snapshot.Failure())
            throw *failure;
        m_pages = pages.Clone();
        // Must come before ReadThrough, which by default reads from a further copy and so takes
        // over the connection set here. The caller's pages keep their own.
        m_pages->UseDatabase(db);
        m_rows = m_pages->ReadThrough();
    }
    MomentStream(const RowPagesMaker& make, CADODatabase& db)
        : m_snapshot(db)
    {
        if (const CAdoError* failure = m_snapshot.Failure())
            throw *failure;
        m_pages = make(db);
        m_rows = m_pages->ReadThrough();
    }

    bool Next(ReportRow& row) override { return m_rows->Next(row); }

private:
    // First made, last let go: the rows' statements end inside it.
    tablor::ReadSnapshot m_snapshot;
    std::unique_ptr<ReportRowPages> m_pages;
    std::unique_ptr<ReportRowStream> m_rows;
};

} // namespace

std::unique_ptr<ReportRowStream> ReadThroughAtOneMoment(const ReportRowPages& pages, CADODatabase& db)
{
    return std::make_unique<MomentStream>(pages, db);
}

std::unique_ptr<ReportRowStream> ReadThroughAtOneMoment(const RowPagesMaker& make, CADODatabase& db)
{
    return std::make_unique<MomentStream>(make, db);
}

// Two steps share one Read: the first adds the opening page, the second reads the whole list again
// from its first row and adds what follows that page. With 500 rows and a page of 200, the second
// step compares 200 rows, then adds 300 and the closing rows.
std::unique_ptr<varnik::QueryResult> QueryPagesResult(CGlobal* global, const RowPagesMaker& make,
                                                      CGlobal::ReadSize size)
{
    // Made in the read's snapshot, so the runs the pages find are of its
    // moment too; shared by the first page's read and the rest's.
    struct Read {
        std::unique_ptr<ReportRowPages> pages; // the first page's
        std::unique_ptr<ReportRowPages> whole; // a copy of them before it, read through for the rest
        ReportRows firstPage;                  // as shown
    };
    auto read = std::make_shared<Read>();
    return std::make_unique<varnik::QueryResult>(
        global,
        [make, read](CADODatabase& db, varnik::ResultRows& rows) {
            read->pages = make(db);
            // Copied before Next, so the copy still stands at the first row. RevenueBillPages also
            // depends on this: once Next has been called on it, ReadThrough goes page by page
            // instead of through its single statement.
            read->whole = read->pages->Clone();
            ReportRows first = read->pages->Next();
            // A list that fits in a page shows its closing rows with it.
            if (read->pages->AtEnd()) {
                // A null copy tells the second step that nothing is left to read.
                read->whole.reset();
                for (ReportRow& row : read->pages->Closing())
                    first.push_back(std::move(row));
            } else {
                // Copied here because the loop below moves the rows out of first.
                read->firstPage = first;
            }
            for (ReportRow& row : first)
                rows.Add(std::move(row));
        },
        [read](CADODatabase& db, varnik::ResultRows& rows) {
            read->pages.reset();
            if (!read->whole)
                return;
            // The rest in the statements of the read-through, from its first
            // row: in the first page's snapshot its first rows are the page's.
            read->whole->UseDatabase(db);
            const std::unique_ptr<ReportRowStream> all = read->whole->ReadThrough();
            ReportRow row;
            // A stream that ends early counts as a mismatch too. Throwing keeps rows from being
            // repeated or skipped where the two reads meet.
            for (const ReportRow& shown : read->firstPage)
                if (!all->Next(row) || row.key != shown.key || row.cells != shown.cells)
                    throw CAdoError(QStringLiteral("报表数据与第一页不符。"));
            read->firstPage.clear();
            while (all->Next(row))
                rows.Add(std::move(row));
        },
        size);
}

std::unique_ptr<varnik::QueryResult> QueryRowsResult(CGlobal* global, RowsRead read, int pageRows,
                                                     CGlobal::ReadSize size)
{
    return std::make_unique<varnik::QueryResult>(
        global,
        [read = std::move(read), pageRows](CADODatabase& db, varnik::ResultRows& rows) {
            ReportRows all = read(db);
            // At least 1 and at most the number of rows. With 30 rows and pageRows 20,
            // FirstPageRead is called just before the 21st row is added; when all rows fit, or
            // there are none, it is called after the loop. Either way it is called once.
            const size_t firstPage = std::min(all.size(), size_t(std::max(pageRows, 1)));
            for (size_t i = 0; i < all.size(); ++i) {
                if (i == firstPage)
                    rows.FirstPageRead();
                rows.Add(std::move(all[i]));
            }
            if (firstPage == all.size())
                rows.FirstPageRead();
        },
        size);
}

namespace {

class ResultRowStream final : public ReportRowStream {
public:
    // The dialog of the work that reads it says when the result's read
    // waits for a connection.
    ResultRowStream(const platform::RowResult& result, std::function<bool()> cancelled)
        : m_reader(result, std::move(cancelled), [](bool waiting) { platform::SetLongTaskWaiting(waiting); })
    {
    }
    bool Next(ReportRow& row) override { return m_reader.Next(row); }

private:
    varnik::ResultReader m_reader;
};

} // namespace

std::unique_ptr<ReportRowStream> ResultStream(const platform::RowResult& result, std::function<bool()> cancelled)
{
    return std::make_unique<ResultRowStream>(result, std::move(cancelled));
}

ReportRows AllRows(ReportRowStream& rows)
{
    ReportRows all;
    ReportRow row;
    while (rows.Next(row))
        all.push_back(std::move(row));
    return all;
}

bool NextClosingRow(ReportRowPages& pages, bool& closed, ReportRow& row)
{
    if (closed)
        return false;
    // Set before Closing runs, so if that throws, a later call returns false instead of trying
    // again.
    closed = true;
    // Closing must return at least one row here, and only its first is given; pages that close
    // with several rows need another way.
    row = pages.Closing().front();
    return true;
}

ReportRows AllRows(ReportRowPages& pages)
{
    // Rest has to run first: Closing sums only the detail rows already given.
    ReportRows rows = pages.Rest();
    ReportRows closing = pages.Closing();
    rows.insert(rows.end(), closing.begin(), closing.end());
    return rows;
}

void OpenPageOrFail(CADORecordset& rs, const QString& sql, const QVariantList& params)
{
    if (!rs.Open(sql, params))
        throw CAdoError(QStringLiteral("报表数据读取失败。"));
}

void OpenForwardOrFail(CADORecordset& rs, const QString& sql, const QVariantList& params,
                       CADORecordset::ForwardRead read)
{
    if (!rs.OpenForwardOnly(sql, params, read))
        throw CAdoError(QStringLiteral("报表数据读取失败。"));
}

QString Amount(double value)
{
    return money::Format(value);
}

QString Moment(const QDateTime& value)
{
    return platform::FormatDateTime(value);
}

// Removes whatever isSpace accepts, tabs included, from the end only; leading blanks stay, and an
// all-blank text becomes empty.
QString TrimEnd(QString value)
{
    qsizetype end = value.size();
    while (end > 0 && value[end - 1].isSpace())
        --end;
    value.truncate(end);
    return value;
}

QString Text(CADORecordset& rs, int column)
{
    return TrimEnd(rs.FieldString(column));
}

QString Moment(CADORecordset& rs, int column, QString* stored)
{
    const QString value = rs.FieldString(column);
    // Filled before the shortcut below, so the caller gets the stored text on both paths.
    if (stored)
        *stored = value;
    // Checks the length and three separators, not the digits. A value with ".250" after the
    // seconds has 23 characters, so it goes through FieldODT and is formatted anew.
    if (value.size() == 19 && value[10] == u' ' && value[4] == u'-' && value[13] == u':')
        return value;
    return Moment(rs.FieldODT(column));
}

} // namespace reports
