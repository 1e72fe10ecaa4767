#pragma once
// What the room report dialogs share: lists filled from rows of texts and
// the list's selection mark.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QTreeWidget;
class QWidget;

namespace roomreport {

// Replaces the list's rows by `rows`, one text per column.
void FillList(QTreeWidget* list, const std::vector<QStringList>& rows);

// The texts of every row of the list, in order.
std::vector<QStringList> ListRows(const QTreeWidget* list);

// The selected row's index; -1 when none is selected.
int SelectionMark(const QTreeWidget* list);

// The rows one page of a long list holds.
constexpr int kListPage = 200;

// Fills a list that can hold years of rows a page at a time: the first page
// at Start, the next whenever the list is scrolled to its end.
class ListPager : public QObject {
public:
    // Up to `limit` rows from row `offset` on, in the list's order; a page
    // that cannot be read throws CAdoError: a later page then adds nothing
    // and is read again on the next scroll, a first page leaves the tail.
    using PageReader = std::function<std::vector<QStringList>(int offset, int limit)>;

    ListPager(QTreeWidget* list, int pageSize);

    // Rows shown after the last page (a totals row), read once it is reached.
    using TailReader = std::function<std::vector<QStringList>()>;

    // Empties the list and shows the first page `reader` gives.
    void Start(PageReader reader, TailReader tail = TailReader());
    // Appends the next page, if there may be one.
    void FetchMore();
    // Appends every page left (before the list is exported or printed whole).
    void FetchAll();
    bool HasMore() const { return m_more; }

private:
    void Fetch(int limit);

    QTreeWidget* m_list;
    int m_pageSize;
    PageReader m_reader;
    TailReader m_tail;
    int m_loaded = 0;
    bool m_more = false;
};

} // namespace roomreport
