/*
 * Drives Excel through automation to turn a tree list into a new workbook. ExportList copies the
 * header and the top-level items into plain string lists, ExportRows starts Excel and writes them
 * cell by cell, and CellName supplies the address for each of those writes. ExportRows answers
 * false when Excel does not start, and ExportList turns that into the message box.
 */
#include "MemberExport.h"

#include <platform/ExcelExport.h>
#include <platform/MessageBox.h>
#include <platform/OpeningReadControls.h>

#include <QTreeWidget>

namespace members {

namespace {

// The apostrophe keeps a cell's text as typed.
QString AsText(const QString& text)
{
    return QLatin1Char('\'') + text;
}

} // namespace

QString CellName(int column, int row)
{
    QString letters;
    // Column letters count in base 26 without a zero, hence the one taken off at each step. Column
    // 27 starts as 28: 27 % 26 = 1 gives B, 27 / 26 = 1 then gives A, so row 5 is named AB5.
    for (int value = column + 1; value > 0; value = (value - 1) / 26)
        letters.prepend(QChar(u'A' + (value - 1) % 26));
    return letters + QString::number(row);
}

bool ExportRows(const QString& title, const QStringList& headers, const std::vector<QStringList>& rows)
{
    Sablune::Application application;
    if (!application.CreateDispatch(QStringLiteral("Excel.Application")))
        return false;
    // Excel is shown before the cells are filled, and nothing here saves the workbook or quits
    // Excel.
    application.SetVisible(true);
    Sablune::Workbooks books = application.GetWorkbooks();
    Sablune::Workbook book = books.Add();
    Sablune::Worksheets sheets = book.GetWorksheets();
    Sablune::Worksheet sheet = sheets.Add();
    sheet.GetRange(QStringLiteral("C1")).SetValue(AsText(title));
    for (int column = 0; column < headers.size(); ++column)
        sheet.GetRange(CellName(column, 4)).SetValue(AsText(headers[column]));
    int row = 5;
    for (const QStringList& cells : rows) {
        for (int column = 0; column < cells.size(); ++column)
            sheet.GetRange(CellName(column, row)).SetValue(AsText(cells[column]));
        ++row;
    }
    // The references are given up from the sheet outwards, the application last.
    sheet.ReleaseDispatch();
    sheets.ReleaseDispatch();
    book.ReleaseDispatch();
    books.ReleaseDispatch();
    application.ReleaseDispatch();
    return true;
}

void ExportList(QWidget* owner, const QString& title, const QTreeWidget& list)
{
    QStringList headers;
    const QTreeWidgetItem* header = list.headerItem();
    for (int column = 0; column < list.columnCount(); ++column)
        headers << header->text(column);
    std::vector<QStringList> rows;
    // A failed read's entry is no row: the list exports as an empty one.
    const int count = platform::ListReadFailed(&list) ? 0 : list.topLevelItemCount();
    for (int index = 0; index < count; ++index) {
        QStringList cells;
        for (int column = 0; column < list.columnCount(); ++column)
            cells << list.topLevelItem(index)->text(column);
        rows.push_back(cells);
    }
    if (!ExportRows(title, headers, rows))
        MessageBox(owner, QStringLiteral("无法启动Excel，不能导出"), QStringLiteral("提示"), MB_OK);
}

} // namespace members
