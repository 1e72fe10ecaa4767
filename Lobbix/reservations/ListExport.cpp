/*
 * Writes one list into a new Excel workbook through automation, building each cell address from
 * ColumnLetter and a row number. The objects are obtained from the application inwards and
 * released in the reverse order.
 */
#include "ListExport.h"

#include <platform/ExcelExport.h>

QString ColumnLetter(int column)
{
    // Counts on from the code of A: 2 gives "C", and 25 gives "Z", the last column one letter can
    // name.
    return QString(QChar(QLatin1Char('A').unicode() + column));
}

bool ExportToExcel(const ListExport& sheet)
{
    Sablune::Application excel;
    if (!excel.CreateDispatch(QStringLiteral("Excel.Application")))
        return false;
    excel.SetVisible(true);
    Sablune::Workbooks books = excel.GetWorkbooks();
    Sablune::Workbook book = books.Add();
    Sablune::Worksheets sheets = book.GetWorksheets();
    Sablune::Worksheet worksheet = sheets.Add();

    // Excel takes a leading apostrophe as a text marker, so a value such as "007" keeps its zeros.
    const QString apostrophe = QStringLiteral("'");
    worksheet.GetRange(QStringLiteral("C1")).SetValue(apostrophe + sheet.title);
    if (!sheet.periodLine.isEmpty())
        worksheet.GetRange(QStringLiteral("A3")).SetValue(sheet.periodLine);
    for (int c = 0; c < sheet.captions.size(); ++c)
        worksheet.GetRange(ColumnLetter(c) + QStringLiteral("4")).SetValue(sheet.captions[c]);
    for (size_t i = 0; i < sheet.rows.size(); ++i) {
        const QStringList& row = sheet.rows[i];
        // List row 0 lands in sheet row 5, right below the captions.
        const QString sheetRow = QString::number(int(i) + 5);
        for (int c = 0; c < row.size(); ++c) {
            const QString value = c < sheet.textColumns ? apostrophe + row[c] : row[c];
            worksheet.GetRange(ColumnLetter(c) + sheetRow).SetValue(value);
        }
    }

    worksheet.ReleaseDispatch();
    sheets.ReleaseDispatch();
    book.ReleaseDispatch();
    books.ReleaseDispatch();
    excel.ReleaseDispatch();
    return true;
}
