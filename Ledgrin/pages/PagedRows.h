#pragma once
// Lists that can hold years of rows read them a page at a time: a page is
// the next rows of one statement after the last key read, in the order of
// an integer key, so a list holds what it shows plus a page or two and
// fetches more as it is scrolled to its end.

#include <QString>
#include <QVariantList>

#include <functional>

class CADODatabase;
class CADORecordset;
class QTreeWidget;

// Reads "select <columns> from <table> where <conditions>" page by page in
// the order of `keyColumn` (an integer key; ascending, or descending when
// `descending`). The statement must end in its where clause ("where 1=1"
// when there is no condition); the pager adds the key bound, the order and
// the limit. Values reach SQL bound.
class CKeysetPager {
public:
    static constexpr int kDefaultPageRows = 200;

    CKeysetPager() = default;
    CKeysetPager(CADODatabase* db, QString statement, QVariantList params, QString keyColumn, bool descending = false,
                 int pageRows = kDefaultPageRows);

    // Opens the next page into `rs`: true when it holds at least one row.
    // After the last page (or a failed statement) it gives false and opens
    // nothing.
    bool NextPage(CADORecordset& rs);
    // True once a page came back shorter than a full page.
    bool AtEnd() const { return m_atEnd; }
    // Whether any page has been read.
    bool Started() const { return m_started; }
    // The key of the last row read; meaningful once Started().
    qint64 LastKey() const { return m_lastKey; }
    int PageRows() const { return m_pageRows; }

private:
    CADODatabase* m_db = nullptr;
    QString m_statement;
    QVariantList m_params;
    QString m_keyColumn;
    bool m_descending = false;
    int m_pageRows = kDefaultPageRows;
    bool m_started = false;
    bool m_atEnd = true;
    qint64 m_lastKey = 0;
};

// Calls `fetchMore` when `list` is scrolled to (near) its end, so the next
// page is appended as the manager reaches the last rows shown.
void FetchMoreAtEnd(QTreeWidget* list, std::function<void()> fetchMore);
