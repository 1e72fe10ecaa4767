/*
 * Moves rows of texts into and out of a tree list used as a flat table, and tells which row is
 * selected.
 */
#include "RoomReportControls.h"

#include <platform/OpeningReadControls.h>

#include <QTreeWidget>

namespace roomreport {

void FillList(QTreeWidget* list, const std::vector<QStringList>& rows)
{
    list->clear();
    // The items are collected first and added in one call; from then on the list owns them.
    QList<QTreeWidgetItem*> items;
    for (const QStringList& row : rows)
        items << new QTreeWidgetItem(row);
    list->addTopLevelItems(items);
}

std::vector<QStringList> ListRows(const QTreeWidget* list)
{
    std::vector<QStringList> rows;
    // A failed read's entry is no row: such a list exports and prints as an empty one.
    if (platform::ListReadFailed(list))
        return rows;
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
    // In Qt an item can be current without being selected, so both are checked.
    QTreeWidgetItem* item = list->currentItem();
    if (!item || !item->isSelected())
        return -1;
    return list->indexOfTopLevelItem(item);
}

} // namespace roomreport
