/*
 * Reads a statement in pages that continue after the last key read, and calls back when a list is
 * scrolled near its end. The pager carries the last key and the end mark from one call to the
 * next.
 */
#include <pages/PagedRows.h>

#include <Tablor/ADORecordset.h>

#include <QScrollBar>
#include <QTreeWidget>

CKeysetPager::CKeysetPager(CADODatabase* db, QString statement, QVariantList params, QString keyColumn,
                           bool descending, int pageRows)
    : m_db(db)
    , m_statement(std::move(statement))
    , m_params(std::move(params))
    , m_keyColumn(std::move(keyColumn))
    , m_descending(descending)
    , m_pageRows(pageRows > 0 ? pageRows : kDefaultPageRows)
    , m_atEnd(db == nullptr)
{
}

bool CKeysetPager::NextPage(CADORecordset& rs)
{
    if (m_atEnd)
        return false;
    QString sql = m_statement;
    QVariantList params = m_params;
    if (m_started) {
        // With key id and last key 200 this appends " and id>?". The key must be unique, or rows
        // sharing the last key would be skipped.
        sql += QStringLiteral(" and %1%2?").arg(m_keyColumn, m_descending ? QStringLiteral("<") : QStringLiteral(">"));
        params << m_lastKey;
    }
    sql += QStringLiteral(" order by %1%2 limit ?")
               .arg(m_keyColumn, m_descending ? QStringLiteral(" desc") : QString());
    params << m_pageRows;
    if (!rs.Open(sql, params)) {
        m_atEnd = true;
        return false;
    }
    const int rows = rs.GetRecordCount();
    // 400 rows at 200 a page take a third, empty read to find the end.
    m_atEnd = rows < m_pageRows;
    if (rows <= 0)
        return false;
    // The last row gives the next bound; the caller gets rs back on the first.
    rs.MoveLast();
    m_lastKey = rs.FieldInt(m_keyColumn);
    rs.MoveFirst();
    m_started = true;
    return true;
}

void FetchMoreAtEnd(QTreeWidget* list, std::function<void()> fetchMore)
{
    QScrollBar* bar = list->verticalScrollBar();
    QObject::connect(bar, &QScrollBar::valueChanged, list, [bar, fetchMore](int value) {
        // Only a list that scrolls has an end to reach.
        if (bar->maximum() > 0 && value >= bar->maximum() - bar->pageStep() / 2)
            fetchMore();
    });
}
