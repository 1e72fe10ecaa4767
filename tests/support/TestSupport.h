#pragma once
// What every test gets: an offscreen application, a recording workstation
// clock, temporary folders, scratch databases on SQLite and PostgreSQL, and
// readers for the files the programs write (xlsx, PDF text).

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

class QTreeWidget;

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

// A new, empty database on one engine, dropped when the object goes.
class ScratchDatabase {
public:
    explicit ScratchDatabase(Engine engine);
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
};

// The workstation clock settings made during the test run (no test sets
// the machine's clock).
std::vector<QDateTime>& RecordedClockSettings();

// The cells of the first worksheet of an .xlsx file: "A1" -> text, numbers
// as written ("12.5"), with their kinds: 's' text, 'n' number.
struct XlsxCell {
    QString value;
    char kind = 's';
};
QMap<QString, XlsxCell> ReadXlsxSheet(const QString& path, int sheetIndex = 0, QString* sheetName = nullptr);
int XlsxSheetCount(const QString& path);

// The text of a PDF's pages (pdftotext -layout).
QString PdfText(const QString& path);
// Its page count.
int PdfPageCount(const QString& path);

// The texts of a list's rows, in order, the cells of a row joined by '|'.
QStringList ListRows(const QTreeWidget* list);

// The bytes of one member of a zip file; empty when missing.
QByteArray ReadZipMember(const QString& zipPath, const QString& member);

} // namespace testsupport
