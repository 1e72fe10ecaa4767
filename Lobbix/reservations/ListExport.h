#pragma once
// The Excel export of this subsystem's lists: the spreadsheet started and
// made visible, a new workbook and sheet, the title in C1, an optional
// period line in A3, the column captions in row 4 and list row i in sheet
// row i + 5, one cell at a time; the workbook is left open for the user.

#include <QString>
#include <QStringList>

#include <vector>

struct ListExport {
    QString title;         // written to C1 as text
    QString periodLine;    // written to A3 when not empty
    QStringList captions;  // A4, B4, ...
    std::vector<QStringList> rows;
    // The first `textColumns` columns of every row are kept as text (a
    // leading apostrophe); the others are written as listed, so numbers
    // stay numbers.
    int textColumns = 0;
};

// The column letter of a zero-based column below 26 ("A" for 0).
QString ColumnLetter(int column);

// Writes the export; false when the spreadsheet could not be started.
bool ExportToExcel(const ListExport& sheet);
