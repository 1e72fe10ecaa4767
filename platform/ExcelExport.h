#pragma once
// The Excel automation the export buttons drive: start "Excel.Application",
// make it visible, add a workbook and a worksheet, write cells one at a time
// by their A1 names, release everything. Here the workbook is collected in
// memory and written as an .xlsx file when its last wrapper is released
// (or, for a sheet written in row order, written as it goes); a visible
// application then opens the file with the desktop's program.
//
// The file is written and compressed off the UI thread: released there,
// the workbook is written as a long task (platform/LongTask.h) under its
// progress dialog; released inside a task's work, as part of that task.
// A task cancelled before the file is whole, its compression included,
// leaves no file: the library writes a hidden file beside it, made new,
// owner-only and under a random name, which takes the file's name once
// whole (the next number's when something else has that name).
//
// Cell values follow Excel's typed input: a text that starts with "'" is
// stored as text without the apostrophe; otherwise a number, a percentage
// or a date-time becomes a number, and anything else stays text (a leading
// '=' never makes a formula).

#include <platform/PlatformExport.h>

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

namespace Sablune {

namespace detail {
struct ApplicationState;
struct WorkbookState;
struct SheetState;
} // namespace detail

class PLATFORM_UI_EXPORT Range {
public:
    Range() = default;
    // Writes the value into every cell of the range; an array (a list of
    // values) fills its cells row by row instead, as far as it goes.
    void SetValue(const QVariant& value);
    void ReleaseDispatch();

private:
    friend class Worksheet;
    std::shared_ptr<detail::WorkbookState> m_book;
    std::shared_ptr<detail::SheetState> m_sheet;
    int m_firstRow = -1, m_firstColumn = -1, m_lastRow = -1, m_lastColumn = -1;
};

class PLATFORM_UI_EXPORT Worksheet {
public:
    Worksheet() = default;
    // One cell ("A4") or a block ("A1:C2"); the second argument is the
    // optional other corner. An invalid address gives a range that writes nothing.
    Range GetRange(const QString& cell1, const QString& cell2 = QString());
    QString GetName() const;
    // From now on the sheet's cells come row by row, each row below the
    // rows before it: a row goes to the file as soon as a later row is
    // written, so a sheet of any length is never held whole. A cell written
    // above the row being filled is not kept. The workbook's file is made
    // now; a sheet added to it afterwards is placed last.
    void WriteRowsInOrder();
    void ReleaseDispatch();

private:
    friend class Worksheets;
    std::shared_ptr<detail::WorkbookState> m_book;
    std::shared_ptr<detail::SheetState> m_sheet;
};

class PLATFORM_UI_EXPORT Worksheets {
public:
    // A new sheet placed first in the workbook.
    Worksheet Add();
    int GetCount() const;
    void ReleaseDispatch();

private:
    friend class Workbook;
    std::shared_ptr<detail::WorkbookState> m_book;
};

class PLATFORM_UI_EXPORT Workbook {
public:
    Worksheets GetWorksheets();
    void ReleaseDispatch();

private:
    friend class Workbooks;
    std::shared_ptr<detail::WorkbookState> m_book;
};

class PLATFORM_UI_EXPORT Workbooks {
public:
    Workbook Add();
    void ReleaseDispatch();

private:
    friend class Application;
    std::shared_ptr<detail::ApplicationState> m_application;
};

class PLATFORM_UI_EXPORT Application {
public:
    // "Excel.Application" starts the spreadsheet; any other id fails.
    bool CreateDispatch(const QString& progId);
    void SetVisible(bool visible);
    Workbooks GetWorkbooks();
    void ReleaseDispatch();

private:
    std::shared_ptr<detail::ApplicationState> m_application;
};

// The folder new workbooks are written to (default: the user's documents
// folder, sub-folder "导出"), made when missing. It is opened by the rule
// of the programs' writing (platform/ProgramFiles.h): a link or another
// user's folder on its way is refused with a message, and the workbook is
// made, named and removed inside the folder opened.
PLATFORM_UI_EXPORT void SetExportFolder(const QString& folder);
PLATFORM_UI_EXPORT QString ExportFolder();

// Removes from `folder` what a killed export leaves: its hidden file
// ".Book-<yyyyMMdd>-<HHmmss>-<n>.xlsx.<16 lower-case hex digits>.part" (or,
// as older versions named it, without the hex part), exactly so named
// (case counts, nothing after it, not even a line break), a regular file
// of the user running the program that no live export holds and that was
// last written platform::kLeftoverCopyAgeSeconds ago or more. A link, a
// folder, another user's file or any other name is never touched. Every
// new workbook does it in its folder first; the programs do it at start.
// Returns the entries removed.
PLATFORM_UI_EXPORT QStringList RemoveLeftoverExports(const QString& folder);

// The same in the open folder `folder` (platform::OpenFolderForWriting).
PLATFORM_UI_EXPORT QStringList RemoveLeftoverExports(int folder);

// While alive, workbooks are written into `folder` and never opened; each
// written file is listed in order.
class PLATFORM_UI_EXPORT ExportCapture {
public:
    explicit ExportCapture(const QString& folder);
    ~ExportCapture();
    ExportCapture(const ExportCapture&) = delete;
    ExportCapture& operator=(const ExportCapture&) = delete;

    const std::vector<QString>& Files() const { return m_files; }
    QString Folder() const { return m_folder; }
    void Record(const QString& path) { m_files.push_back(path); }

private:
    QString m_folder;
    std::vector<QString> m_files;
    ExportCapture* m_previous = nullptr;
};

// Zero-based row and column of an A1 cell name; false when it is none.
PLATFORM_UI_EXPORT bool ParseCellName(const QString& name, int& row, int& column);

} // namespace Sablune
