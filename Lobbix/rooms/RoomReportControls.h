#pragma once
// What the room report dialogs share: lists filled from rows of texts and
// the list's selection mark.

#include <QString>
#include <QStringList>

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

} // namespace roomreport
