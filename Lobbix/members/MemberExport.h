#pragma once
// The export of a member list to a new Excel workbook: the title in C1,
// the column titles in row 4 and one sheet row per list row from row 5.
// Every cell is written as text, so numbers such as identity or phone
// numbers keep every digit and their leading zeros.

#include <QString>
#include <QStringList>

#include <vector>

class QTreeWidget;
class QWidget;

namespace members {

// Writes the sheet; false when the spreadsheet could not be started.
bool ExportRows(const QString& title, const QStringList& headers, const std::vector<QStringList>& rows);

// The list's header and rows exported under `title`; "无法启动Excel，不能导出"
// (caption "提示") when the spreadsheet cannot be started.
void ExportList(QWidget* owner, const QString& title, const QTreeWidget& list);

// The A1 name of column `column` (0 = A) of sheet row `row` (1-based).
QString CellName(int column, int row);

} // namespace members
