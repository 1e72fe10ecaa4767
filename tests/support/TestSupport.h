#pragma once
// What every test gets: an offscreen application, a recording workstation
// clock, temporary folders, scratch databases on SQLite and PostgreSQL, and
// readers for the files the programs write (xlsx, PDF text), golden-file
// comparisons and the small moves a test makes on a dialog's controls.

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class QComboBox;
class QObject;
class QPrintPreviewDialog;
class QLineEdit;
class QTreeWidget;
class QWidget;

namespace platform {
class RowListView;
}

namespace schemore {
struct PrepareOptions;
}

namespace testsupport {

enum class Engine { SQLite, PostgreSQL };

// "SQLite" or "PostgreSQL", for test names.
std::string EngineName(Engine engine);
inline void PrintTo(Engine engine, std::ostream* out)
{
    *out << EngineName(engine);
}
// Both engines, for INSTANTIATE_TEST_SUITE_P.
std::vector<Engine> AllEngines();

// The server part of the PostgreSQL connection string of the test cluster
// ("Provider=PostgreSQL;Data Source=...;User ID=...;Password=..."), or an
// empty text when the tests run without one (its cases then skip).
QString PostgresServer();

// The source tree (golden files, data files).
QString SourceDir();
// The file the PostgreSQL test cluster's connection is written to.
QString PostgresSettingsFile();
// The folder of the installations prepared for copying.
QString TestTemplateDir();

// A time written as the suite stores it ("2026-05-01 12:30:00").
QDateTime At(const char* text);

// What a scratch database holds when it is made.
enum class ScratchSchema {
    Main,   // what the schema tool's PrepareMainDatabase makes of an empty database
    Member, // what its PrepareMemberDatabase makes of one
};

// A new database on one engine, dropped when the object goes.
class ScratchDatabase {
public:
    // Empty.
    explicit ScratchDatabase(Engine engine);
    // Holding what the schema tool makes of an empty database with
    // `options`: a copy of the run's prepared database of them
    // (PreparedInstallation.h), as the tool would have made it in its place.
    ScratchDatabase(Engine engine, ScratchSchema schema, const schemore::PrepareOptions& options);
    ~ScratchDatabase();
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    // False when the engine is not available here (PostgreSQL without a cluster).
    bool Available() const { return m_available; }
    Engine GetEngine() const { return m_engine; }
    QString ConnectionString() const { return m_connectionString; }
    QString Catalogue() const { return m_catalogue; }
    QString Folder() const { return m_folder.path(); }

private:
    Engine m_engine;
    bool m_available = false;
    QTemporaryDir m_folder;
    QString m_catalogue;
    QString m_connectionString;
    bool m_pooled = false; // a copy the process keeps (DatabasePool.h)
};

// While it lives, every statement whose text starts with `start` fails on
// every connection before anything is sent, as a read cut off fails
// ("Injected fault: ..."); the other statements run as ever.
class FailingStatements {
public:
    explicit FailingStatements(const QString& start);
    ~FailingStatements();
    FailingStatements(const FailingStatements&) = delete;
    FailingStatements& operator=(const FailingStatements&) = delete;

private:
    std::function<void(const QString&, const QVariantList&)> m_previous;
};

// While it lives, the first `count` statements (all when negative) whose
// text starts with `start` (letter case ignored), on any connection and
// thread, wait before they run until Release: a read that holds its
// connection and snapshot for as long as a test wants, whatever the
// machine's load. The other statements run as ever, and so does every one
// after Release.
class HeldStatements {
public:
    explicit HeldStatements(const QString& start, int count = -1);
    // The same for the statements `which` picks by their text.
    explicit HeldStatements(std::function<bool(const QString& sql)> which, int count = -1);
    // Releases what it holds.
    ~HeldStatements();
    HeldStatements(const HeldStatements&) = delete;
    HeldStatements& operator=(const HeldStatements&) = delete;

    // Waits until `count` statements have come to it, at most `milliseconds`.
    bool WaitUntilHeld(int count, int milliseconds) const;
    void Release();

private:
    struct State;
    std::shared_ptr<State> m_state;
    std::function<void(const QString&, const QVariantList&)> m_previous;
};

// While it lives, what the program writes to its log (Qt's messages: its
// warnings and the like) is kept, on any thread, instead of written out.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Every line kept so far, one a line.
    QString Text() const;
};

// The workstation clock settings made during the test run (no test sets
// the machine's clock).
std::vector<QDateTime>& RecordedClockSettings();

// For its lifetime the workstation clock keeps its offset to the server as
// the programs' does (the test entry only records the settings), and reads
// the machine's clock as `machineNow`, which the test moves; at the end the
// offset is forgotten and the recording comes back. The machine's clock is
// never touched.
class WorkstationClockScope {
public:
    explicit WorkstationClockScope(const QDateTime& machineNow);
    ~WorkstationClockScope();
    WorkstationClockScope(const WorkstationClockScope&) = delete;
    WorkstationClockScope& operator=(const WorkstationClockScope&) = delete;

    QDateTime machineNow;

private:
    std::function<void(const QDateTime&)> m_setter;
    std::function<QDateTime()> m_machineClock;
};

// The cells of the first worksheet of an .xlsx file: "A1" -> text, numbers
// as written ("12.5"), with their kinds: 's' text, 'n' number.
struct XlsxCell {
    QString value;
    char kind = 's';
};
QMap<QString, XlsxCell> ReadXlsxSheet(const QString& path, int sheetIndex = 0, QString* sheetName = nullptr);
int XlsxSheetCount(const QString& path);
// Expects the sheet's rows from `firstRow` on (columns from A) to be
// `rows`, and nothing after them: a text cell as the list's text, a number
// cell as the list's number (to the cent).
void ExpectSheetRows(const QMap<QString, XlsxCell>& cells, int firstRow, const std::vector<QStringList>& rows);

// The text of a PDF's pages (pdftotext -layout).
QString PdfText(const QString& path);
// Its page count.
int PdfPageCount(const QString& path);

// The texts of a list's rows, in order, the cells of a row joined by '|'.
QStringList ListRows(const QTreeWidget* list);
QStringList ListRows(const platform::RowListView* list);
// The cells of one row; empty when the row does not exist.
QStringList RowTexts(const QTreeWidget* list, int row);
QStringList RowTexts(const platform::RowListView* list, int row);
// Rows as text: the cells of a row joined by '|', one row a line.
QString Joined(const std::vector<QStringList>& rows);

// The edit whose object name is `id` (the control's number), or null.
QLineEdit* Edit(QWidget& dialog, int id);
QLineEdit* Edit(QWidget& dialog, const char* id);
// Sets the text of the edit whose object name is `id`, then shows what the
// text has its window read (a bill loaded for a number typed), waiting
// while it is read (AwaitOpeningReads); fails the test when the dialog has
// no such edit.
void Type(QWidget& dialog, int id, const QString& text);
void Type(QWidget& dialog, const char* id, const QString& text);
// Selects the entry `text` of a combo box; fails the test when it is
// missing. What the combo's window reads as it opens is shown first, and
// what the choice reads again after it (AwaitOpeningReads).
void Choose(QComboBox* combo, const QString& text);
// Clicks the middle of a shown widget through the window system, as a
// mouse does: a modal window that blocks the widget's window swallows it.
void ClickAsTheMouseDoes(QWidget& widget);
// Presses 取消 on the progress dialog of the long task that runs
// (platform/LongTask.h), shown yet or not; false when none runs.
bool PressLongTaskCancel();
// Shows what `window` (a page, a dialog, one of their controls) and every
// control in it read as it opens, or again after a choice, waiting while it
// is read (platform::AwaitOpeningReads): the page shows at once and fills
// behind, so a test that looks at its filters, defaults or first rows comes
// here first. Fails the test when the reads have not ended within two
// minutes.
void AwaitOpeningReads(const QObject* window);
inline void AwaitOpeningReads(const QObject& window)
{
    AwaitOpeningReads(&window);
}
template <class Window>
void AwaitOpeningReads(const std::unique_ptr<Window>& window)
{
    AwaitOpeningReads(window.get());
}
// Shows the first page of each list in `window` that shows a query's
// result a page at a time (platform::ResultList), waiting while it is
// read: 查询 returns before it, so a test that looks at what a list shows
// after 查询 comes here first. What the window reads as it opens is shown
// first (AwaitOpeningReads).
void ShowFirstPages(const QObject* window);
inline void ShowFirstPages(const QObject& window)
{
    ShowFirstPages(&window);
}
template <class Window>
void ShowFirstPages(const std::unique_ptr<Window>& window)
{
    ShowFirstPages(window.get());
}
// What the progress dialog of the long task running now says (its label);
// empty when there is none. On the window's thread.
QString LongTaskDialogText();
// The caption of a long task's progress dialog, read while a task runs.
QString LongTaskDialogTitle();
// The tool button of a print preview's action, named by Qt's untranslated
// text ("Zoom in", "Print"); null when it has none.
QWidget* PreviewButton(QPrintPreviewDialog& preview, const char* action);

// Compare `actual` with the golden file at `path`. When the environment
// variable `updateVariable` is set, the file is written instead; a missing
// file is written too, and the test fails, so a new golden file is made by
// running once. Text is compared as UTF-8 text; bytes (receipts in GBK) as
// their decoded text first, for a readable difference, then byte by byte.
void ExpectGoldenText(const QString& actual, const QString& path, const char* updateVariable = nullptr);
void ExpectGoldenBytes(const QByteArray& actual, const QString& path, const char* updateVariable = nullptr);
// The bytes of a golden file; fails the test when it is missing or empty.
QByteArray GoldenBytes(const QString& path);

// The bytes of a file; empty when it cannot be read.
QByteArray ReadFile(const QString& path);

// The bytes of one member of a zip file; empty when missing.
QByteArray ReadZipMember(const QString& zipPath, const QString& member);

} // namespace testsupport
