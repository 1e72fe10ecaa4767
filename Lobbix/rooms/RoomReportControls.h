#pragma once
// The controls the room report dialogs share: date-time pickers in the
// suite's display form, lists filled from rows of texts, and the list's
// selection mark.

#include <QString>
#include <QStringList>

#include <vector>

class QDateTimeEdit;
class QTreeWidget;
class QWidget;

namespace roomreport {

// A date-time picker numbered `id` showing "yyyy-MM-dd HH:mm:ss".
QDateTimeEdit* NumberedDateTime(QWidget* parent, int id);

// Replaces the list's rows by `rows`, one text per column.
void FillList(QTreeWidget* list, const std::vector<QStringList>& rows);

// The texts of every row of the list, in order.
std::vector<QStringList> ListRows(const QTreeWidget* list);

// The selected row's index; -1 when none is selected.
int SelectionMark(const QTreeWidget* list);

} // namespace roomreport
