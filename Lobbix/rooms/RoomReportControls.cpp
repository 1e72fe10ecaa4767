#include "RoomReportControls.h"

#include <Tablor/AdoError.h>

#include <QScrollBar>
#include <QTreeWidget>

#include <limits>

namespace roomreport {

void FillList(QTreeWidget* list, const std::vector<QStringList>& rows)
{
    list->clear();
    QList<QTreeWidgetItem*> items;
    for (const QStringList& row : rows)
        items << new QTreeWidgetItem(row);
    list->addTopLevelItems(items);
}

std::vector<QStringList> ListRows(const QTreeWidget* list)
{
    std::vector<QStringList> rows;
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = list->topLevelItem(row);
        QStringList texts;
        for (int column = 0; column < list->columnCount(); ++column)
            texts << item->text(column);
        rows.push_back(texts);
    }
    return rows;
}

int SelectionMark(const QTreeWidget* list)
{
    QTreeWidgetItem* item = list->currentItem();
    if (!item || !item->isSelected())
        return -1;
    return list->indexOfTopLevelItem(item);
}

ListPager::ListPager(QTreeWidget* list, int pageSize)
    : QObject(list)
    , m_list(list)
    , m_pageSize(pageSize)
{
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value >= m_list->verticalScrollBar()->maximum())
            FetchMore();
    });
}

void ListPager::Start(PageReader reader, TailReader tail)
{
    m_reader = std::move(reader);
    m_tail = std::move(tail);
    m_list->clear();
    m_loaded = 0;
    m_more = true;
    FetchMore();
}

void ListPager::FetchMore()
{
    Fetch(m_pageSize);
}

void ListPager::FetchAll()
{
    // The rest in one read, not a page at a time.
    Fetch(std::numeric_limits<int>::max());
}

void ListPager::Fetch(int limit)
{
    if (!m_more || !m_reader)
        return;
    std::vector<QStringList> rows;
    bool failed = false;
    try {
        rows = m_reader(m_loaded, limit);
    } catch (const CAdoError&) {
        // The data layer has said why. A later page adds nothing, no tail
        // over rows not read, and the next scroll reads it again; a query
        // whose first page fails closes on nothing read.
        if (m_loaded > 0)
            return;
        failed = true;
    }
    m_more = !failed && int(rows.size()) == limit;
    m_loaded += int(rows.size());
    QList<QTreeWidgetItem*> items;
    for (const QStringList& row : rows)
        items << new QTreeWidgetItem(row);
    if (!m_more && m_tail)
        for (const QStringList& row : m_tail())
            items << new QTreeWidgetItem(row);
    m_list->addTopLevelItems(items);
}

} // namespace roomreport
