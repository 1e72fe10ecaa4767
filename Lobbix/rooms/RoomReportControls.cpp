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
    try {
        rows = m_reader(m_loaded, limit);
    } catch (const CAdoError&) {
        // The page could not be read (the data layer has said why): no tail
        // over missing rows; the next scroll reads it again.
        return;
    }
    m_more = int(rows.size()) == limit;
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
