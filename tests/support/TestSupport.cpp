/*
 * Gives tests their scratch databases, process-wide hooks, readers for the files a program writes,
 * ways to drive dialogs, and golden-file comparisons. The scope objects for clock, log and
 * statements replace a hook when built and put the former one back when destroyed, so nested ones
 * must end in reverse order. Spreadsheet checks go from ReadZipMember, which unpacks one member,
 * through ReadXlsxSheet, which turns its XML into cells, to ExpectSheetRows. Helpers that type or
 * choose wait for the window's opening reads before they return. Most failures are recorded
 * through GoogleTest rather than thrown, so a test may go on after one.
 */
#include "TestSupport.h"

#include "DatabasePool.h"
#include "PreparedInstallation.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Tablor/StatementObserver.h>

#include <platform/Clock.h>
#include <platform/DateTime.h>
#include <platform/Gbk.h>
#include <platform/LongTask.h>
#include <platform/OpeningRead.h>
#include <platform/ResultList.h>
#include <platform/RowList.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QPrintPreviewDialog>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <QRandomGenerator>
#include <QXmlStreamReader>

#include <gtest/gtest.h>
#include <condition_variable>
#include <mutex>
#include <zlib.h>

namespace testsupport {

std::string EngineName(Engine engine)
{
    return engine == Engine::SQLite ? "SQLite" : "PostgreSQL";
}

std::vector<Engine> AllEngines()
{
    return {Engine::SQLite, Engine::PostgreSQL};
}

QString PostgresServer()
{
    // CTest starts the cluster before any test that needs it; a test run
    // by hand without one skips its PostgreSQL cases.
    QByteArray file = qgetenv("SUITE_TEST_PG_FILE");
    // The environment variable names the settings file; the default path is used only when it is
    // unset or empty.
    if (file.isEmpty())
        file = PostgresSettingsFile().toLocal8Bit();
    QFile settings(QString::fromLocal8Bit(file));
    // A file that is absent means no cluster and stays quiet. One that exists but cannot be opened
    // fails the test, so it does not pass for a missing cluster.
    if (!settings.exists())
        return {};
    if (!settings.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "the PostgreSQL test cluster settings cannot be read: " << file.constData();
        return {};
    }
    // Callers append ";Initial Catalog=..." directly, so the file's final line break must go.
    return QString::fromUtf8(settings.readAll()).trimmed();
}

QDateTime At(const char* text)
{
    return platform::ParseDateTime(QString::fromLatin1(text));
}

std::vector<QDateTime>& RecordedClockSettings()
{
    // One list for the whole process. Nothing here empties it, so settings recorded by an earlier
    // test remain until a caller clears them.
    static std::vector<QDateTime> settings;
    return settings;
}

WorkstationClockScope::WorkstationClockScope(const QDateTime& machine)
    : machineNow(machine)
{
    m_setter = platform::ReplaceWorkstationClockSetter({});
    // The clock reads the member at each call, so changing machineNow moves the time within the
    // scope. It holds `this`, so the object must stay where it is.
    m_machineClock = platform::ReplaceMachineClock([this] { return machineNow; });
    platform::ResetWorkstationClock();
}

WorkstationClockScope::~WorkstationClockScope()
{
    platform::ResetWorkstationClock();
    // Must happen before the object is gone, since the replaced clock reads its member.
    platform::ReplaceMachineClock(m_machineClock);
    platform::ReplaceWorkstationClockSetter(m_setter);
}

FailingStatements::FailingStatements(const QString& start)
    : m_previous(tablor::SetStatementObserver([start](const QString& sql, const QVariantList&) {
        // Matches the start of the statement whatever its case, so "INSERT INTO" also catches
        // "insert into t". The previous observer is not told of statements while this one is in
        // place.
        if (sql.startsWith(start, Qt::CaseInsensitive))
            throw CAdoError(QStringLiteral("Injected fault: %1 failed.").arg(start), QStringLiteral("FAULT"));
    }))
{
}

FailingStatements::~FailingStatements()
{
    tablor::SetStatementObserver(std::move(m_previous));
}

namespace {

// Qt takes a plain function as message handler, which can carry no state; hence the globals. The
// mutex is needed because the handler runs on whichever thread logs.
std::mutex g_logMutex;
QStringList g_logLines;
// Holds one earlier handler only, so captures must not overlap.
QtMessageHandler g_logBefore = nullptr;

void KeepLogLine(QtMsgType, const QMessageLogContext&, const QString& line)
{
    // Lines are kept and not passed on to the earlier handler, so they do not reach its output
    // while a capture lives.
    std::lock_guard lock(g_logMutex);
    g_logLines << line;
}

} // namespace

LogCapture::LogCapture()
{
    {
        // Cleared before the handler goes in, so the capture starts without the lines of the last
        // one.
        std::lock_guard lock(g_logMutex);
        g_logLines.clear();
    }
    g_logBefore = qInstallMessageHandler(KeepLogLine);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(g_logBefore);
}

QString LogCapture::Text() const
{
    std::lock_guard lock(g_logMutex);
    return g_logLines.join(QLatin1Char('\n'));
}

// Shared between the object and the observer it installs, so a statement still waiting keeps a
// valid mutex and condition even when the HeldStatements object is gone.
struct HeldStatements::State {
    std::mutex mutex;
    std::condition_variable wake;
    bool released = false;
    int held = 0;
    tablor::StatementObserver previous; // told of every statement first
};

HeldStatements::HeldStatements(const QString& start, int count)
    : HeldStatements([start](const QString& sql) { return sql.startsWith(start, Qt::CaseInsensitive); }, count)
{
}

HeldStatements::HeldStatements(std::function<bool(const QString& sql)> which, int count)
    : m_state(std::make_shared<State>())
{
    // Held until the previous observer is stored at the end. A statement on another thread may
    // reach the new observer at once, and it then waits here instead of finding `previous` empty.
    std::lock_guard lock(m_state->mutex);
    m_previous = tablor::SetStatementObserver([which = std::move(which), count, state = m_state](
                                                  const QString& sql, const QVariantList& params) {
        // Copied under the lock but called without it: the previous observer may itself block, and
        // must not keep this mutex while it does.
        tablor::StatementObserver previous;
        {
            std::lock_guard told(state->mutex);
            previous = state->previous;
        }
        if (previous)
            previous(sql, params);
        if (!which(sql))
            return;
        std::unique_lock held(state->mutex);
        // A negative count holds every match. With a count of 1 the first match waits and the
        // second runs on. `held` is never lowered, so the count covers all matches so far, not
        // those waiting now.
        if (count >= 0 && state->held >= count)
            return;
        ++state->held;
        // Wakes WaitUntilHeld, which sleeps on the same condition as the held statements; all are
        // notified, and each checks its own predicate.
        state->wake.notify_all();
        state->wake.wait(held, [&] { return state->released; });
    });
    m_state->previous = m_previous;
}

// Puts the former observer back first, so that new statements go there, then wakes the held ones.
// Without the release, a test that ends early would leave their threads waiting for ever.
HeldStatements::~HeldStatements()
{
    tablor::SetStatementObserver(std::move(m_previous));
    Release();
}

bool HeldStatements::WaitUntilHeld(int count, int milliseconds) const
{
    // Gives false when the time runs out first. As `held` only grows, a count once reached stays
    // reached, even after Release.
    std::unique_lock lock(m_state->mutex);
    return m_state->wake.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                  [&] { return m_state->held >= count; });
}

void HeldStatements::Release()
{
    {
        std::lock_guard lock(m_state->mutex);
        // Set under the lock, so a statement between checking the flag and falling asleep cannot
        // miss the wake-up.
        m_state->released = true;
    }
    m_state->wake.notify_all();
}

ScratchDatabase::ScratchDatabase(Engine engine, ScratchSchema schema, const schemore::PrepareOptions& options)
    : m_engine(engine)
{
    if (engine == Engine::SQLite) {
        // Process number and a random part, such as "t4711_52390817", keep test processes running
        // side by side from choosing the same name.
        m_catalogue = QStringLiteral("t%1_%2")
                          .arg(QCoreApplication::applicationPid())
                          .arg(QRandomGenerator::global()->generate() % 100000000);
        m_connectionString = QStringLiteral("Provider=SQLite;Data Source=%1;Initial Catalog=%2")
                                 .arg(m_folder.path(), m_catalogue);
        QString error;
        m_available = CopyPreparedDatabase(QString(), schema, options, m_folder.path(), m_catalogue, error);
        if (!m_available)
            ADD_FAILURE() << "cannot copy the prepared database: " << error.toStdString();
        return;
    }
    const QString server = PostgresServer();
    // Without a cluster no failure is recorded here, so the test can skip its PostgreSQL case.
    if (server.isEmpty())
        return;
    // A copy the process keeps for its next test (DatabasePool.h).
    QString error;
    m_catalogue = TakePreparedDatabaseCopy(server, schema, options, error);
    m_available = !m_catalogue.isEmpty();
    // Decides the destructor's route: a pooled copy is given back, any other database is dropped.
    m_pooled = m_available;
    m_connectionString = server + QStringLiteral(";Initial Catalog=") + m_catalogue;
    if (!m_available)
        ADD_FAILURE() << "cannot copy the prepared database: " << error.toStdString();
}

// Makes a new database without preparing a schema in it, and drops it at the end instead of
// pooling it.
ScratchDatabase::ScratchDatabase(Engine engine)
    : m_engine(engine)
{
    m_catalogue = QStringLiteral("t%1_%2")
                      .arg(QCoreApplication::applicationPid())
                      .arg(QRandomGenerator::global()->generate() % 100000000);
    if (engine == Engine::SQLite) {
        m_connectionString = QStringLiteral("Provider=SQLite;Data Source=%1;Initial Catalog=%2")
                                 .arg(m_folder.path(), m_catalogue);
    } else {
        const QString server = PostgresServer();
        if (server.isEmpty())
            return;
        m_connectionString = server + QStringLiteral(";Initial Catalog=") + m_catalogue;
    }
    QString error;
    if (engine == Engine::SQLite) {
        m_available = tablor::CreateDatabase(m_connectionString, error);
    } else {
        // As the data library makes one, but copied as files: much faster
        // than through the write-ahead log on a cluster that never syncs.
        CADODatabase server;
        // A database cannot be created over a connection to itself, so the statement goes through
        // the "postgres" one.
        m_available = server.Open(PostgresServer() + QStringLiteral(";Initial Catalog=postgres"));
        if (!m_available) {
            error = server.LastOpenError();
        } else {
            try {
                // The returned recordset is of no interest; the unique_ptr only frees it.
                std::unique_ptr<CADORecordset>(server.Query(
                    QStringLiteral("CREATE DATABASE \"%1\" ENCODING 'UTF8' TEMPLATE template0 STRATEGY FILE_COPY")
                        .arg(m_catalogue)));
            } catch (const CAdoError& failure) {
                // A refused statement becomes an ordinary failure text, reported below in the same
                // way as a failed SQLite creation.
                m_available = false;
                error = failure.Description();
            }
        }
    }
    if (!m_available)
        ADD_FAILURE() << "cannot create the scratch database: " << error.toStdString();
}

ScratchDatabase::~ScratchDatabase()
{
    // Nothing was made, so there is nothing to give back or drop.
    if (!m_available)
        return;
    if (m_pooled) {
        GiveDatabaseCopyBack(PostgresServer() + QStringLiteral(";Initial Catalog=postgres"), m_catalogue);
        return;
    }
    QString error;
    // The outcome is not reported: a database that cannot be dropped does not fail the test that
    // used it.
    tablor::DropDatabase(m_connectionString, error);
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    // An unreadable file looks the same as an empty one; GoldenBytes relies on this and reports
    // both.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ---------------------------------------------------------------- zip and xlsx

namespace {

quint32 Le32(const QByteArray& data, qsizetype at)
{
    // Zip stores numbers with the lowest byte first: 50 4B 01 02 reads as 0x02014B50. The bytes
    // are taken as unsigned because a negative char would fill the upper bits with ones.
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData() + at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

quint16 Le16(const QByteArray& data, qsizetype at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData() + at);
    return quint16(p[0] | p[1] << 8);
}

QByteArray Inflate(const QByteArray& compressed, qsizetype expected)
{
    // The whole output is inflated in one call, so the buffer must have the full size the
    // directory gives.
    QByteArray out(expected, '\0');
    z_stream stream{};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.constData()));
    stream.avail_in = uInt(compressed.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    // Negative window bits tell zlib to expect raw deflate data without its own header and
    // checksum, which is how zip keeps it.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return {};
    const int rc = inflate(&stream, Z_FINISH);
    inflateEnd(&stream);
    // Any other result, such as damaged data or a buffer too small, yields nothing rather than a
    // part of the member.
    return rc == Z_STREAM_END ? out : QByteArray();
}

} // namespace

QByteArray ReadZipMember(const QString& zipPath, const QString& member)
{
    QFile file(zipPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    // The central directory lists sizes even when the local headers do not.
    qsizetype end = data.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0)
        return {};
    const quint16 entries = Le16(data, end + 10);
    qsizetype at = Le32(data, end + 16);
    // 46 bytes is the fixed part of a directory entry; the bound stops the walk when the data ends
    // before the stated number of entries.
    for (int i = 0; i < entries && at + 46 <= data.size(); ++i) {
        const quint16 method = Le16(data, at + 10);
        const quint32 compressedSize = Le32(data, at + 20);
        const quint32 size = Le32(data, at + 24);
        const quint16 nameLength = Le16(data, at + 28);
        const quint16 extraLength = Le16(data, at + 30);
        const quint16 commentLength = Le16(data, at + 32);
        const quint32 local = Le32(data, at + 42);
        const QString name = QString::fromUtf8(data.mid(at + 46, nameLength));
        if (name == member) {
            // The local header has its own name and extra lengths, and the extra part may differ
            // from the directory's, so both are read again. A header at 100 with a name of 19 and
            // no extra puts the data at 100 + 30 + 19 = 149.
            const qsizetype body = local + 30 + Le16(data, local + 26) + Le16(data, local + 28);
            const QByteArray raw = data.mid(body, compressedSize);
            // Method 0 is stored as is; everything else is taken as deflate.
            return method == 0 ? raw : Inflate(raw, size);
        }
        // The variable parts follow the fixed one: a name of 19 without extra or comment moves on
        // by 65.
        at += 46 + nameLength + extraLength + commentLength;
    }
    // A member that is not there reads as empty, and the XML readers below then find no elements.
    return {};
}

namespace {

QStringList SharedStrings(const QString& path)
{
    QStringList strings;
    QXmlStreamReader xml(ReadZipMember(path, QStringLiteral("xl/sharedStrings.xml")));
    QString current;
    bool inItem = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("si")) {
            inItem = true;
            current.clear();
        } else if (xml.isStartElement() && xml.name() == QLatin1String("t") && inItem) {
            // Formatted text is split into several runs within one item; "Tot" and "al" are joined
            // to "Total".
            current += xml.readElementText();
        } else if (xml.isEndElement() && xml.name() == QLatin1String("si")) {
            // Empty items are kept as well, because cells refer to these strings by position.
            strings << current;
            inItem = false;
        }
    }
    return strings;
}

QStringList SheetNames(const QString& path)
{
    QStringList names;
    QXmlStreamReader xml(ReadZipMember(path, QStringLiteral("xl/workbook.xml")));
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("sheet"))
            names << xml.attributes().value(QLatin1String("name")).toString();
    }
    return names;
}

} // namespace

int XlsxSheetCount(const QString& path)
{
    return int(SheetNames(path).size());
}

QMap<QString, XlsxCell> ReadXlsxSheet(const QString& path, int sheetIndex, QString* sheetName)
{
    QMap<QString, XlsxCell> cells;
    // An index past the last sheet gives an empty name.
    if (sheetName)
        *sheetName = SheetNames(path).value(sheetIndex);
    const QStringList strings = SharedStrings(path);
    // The index counts from 0 but the members from 1, so index 0 reads sheet1.xml.
    QXmlStreamReader xml(ReadZipMember(path, QStringLiteral("xl/worksheets/sheet%1.xml").arg(sheetIndex + 1)));
    QString reference;
    QString type;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("c")) {
            // Reference and type stand on the cell element, its content in a child; both are
            // remembered until that child is read. A cell without content gets no entry.
            reference = xml.attributes().value(QLatin1String("r")).toString();
            type = xml.attributes().value(QLatin1String("t")).toString();
        } else if (xml.isStartElement() && xml.name() == QLatin1String("v")) {
            const QString value = xml.readElementText();
            // Type "s" holds a position in the shared strings: "3" means the fourth. "str" carries
            // its text directly, and the remaining types are kept as numbers.
            if (type == QLatin1String("s"))
                cells[reference] = {strings.value(value.toInt()), 's'};
            else if (type == QLatin1String("str") || type == QLatin1String("inlineStr"))
                cells[reference] = {value, 's'};
            else
                cells[reference] = {value, 'n'};
        } else if (xml.isStartElement() && xml.name() == QLatin1String("t") && type == QLatin1String("inlineStr")) {
            // Inline strings keep their text in a "t" element instead of "v".
            cells[reference] = {xml.readElementText(), 's'};
        }
    }
    return cells;
}

QString PdfText(const QString& path)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // Also false when the tool cannot be started, so a missing pdftotext gives empty text. The
    // last argument "-" above sends the text to standard output.
    if (!process.waitForFinished(30000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

int PdfPageCount(const QString& path)
{
    QProcess process;
    process.start(QStringLiteral("pdfinfo"), {path});
    if (!process.waitForFinished(30000))
        return -1;
    // Takes what follows the label: "Pages:   3" gives 3. Both a failed run and output without
    // this line give -1.
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Pages:")))
            return line.mid(6).trimmed().toInt();
    return -1;
}

// True only when a button was really pressed. A missing dialog or a disabled button gives false,
// so a caller can try again.
bool PressLongTaskCancel()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == QLatin1String("LongTaskProgress"))
            if (auto* cancel = window->findChild<QPushButton*>(QStringLiteral("LongTaskCancel"));
                cancel && cancel->isEnabled()) {
                cancel->click();
                return true;
            }
    return false;
}

void AwaitOpeningReads(const QObject* window)
{
    constexpr int kOpeningReadsMilliseconds = 120000;
    // EXPECT only records the failure, so the calling helper goes on after a timeout.
    EXPECT_TRUE(platform::AwaitOpeningReads(window, kOpeningReadsMilliseconds))
        << "what the window reads as it opens was not read within two minutes";
}

void ShowFirstPages(const QObject* window)
{
    if (!window)
        return;
    // The wait comes before the lists are looked up, so lists made during the opening reads are
    // included.
    AwaitOpeningReads(window);
    for (platform::ResultList* list : window->findChildren<platform::ResultList*>())
        list->AwaitFirstPage();
}

QString LongTaskDialogText()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == QLatin1String("LongTaskProgress"))
            if (const auto* label = window->findChild<QLabel*>())
                return label->text();
    return {};
}

QString LongTaskDialogTitle()
{
    QString title;
    // Starts a task of its own just to have the dialog shown. The title is read through
    // RunOnUiThread because widgets may only be touched on the interface's thread.
    platform::RunLongTask(nullptr, QString(), [&title](platform::LongTask&) {
        platform::RunOnUiThread([&title] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (window->objectName() == QLatin1String("LongTaskProgress"))
                    title = window->windowTitle();
        });
    });
    return title;
}

QStringList ListRows(const QTreeWidget* list)
{
    QStringList rows;
    // Each top-level row becomes one line, empty cells included: "a", "" and "c" give "a||c".
    // Child items are not listed.
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < list->columnCount(); ++column)
            cells << list->topLevelItem(row)->text(column);
        rows << cells.join(u'|');
    }
    return rows;
}

QStringList ListRows(const platform::RowListView* list)
{
    QStringList rows;
    for (const QStringList& cells : list->AllTexts())
        rows << cells.join(u'|');
    return rows;
}

QStringList RowTexts(const platform::RowListView* list, int row)
{
    return row >= 0 && row < list->RowCount() ? list->Texts(row) : QStringList();
}

QStringList RowTexts(const QTreeWidget* list, int row)
{
    QStringList texts;
    const QTreeWidgetItem* item = list->topLevelItem(row);
    // A row out of range has no item, which ends the loop at once and gives an empty list.
    for (int column = 0; item && column < list->columnCount(); ++column)
        texts << item->text(column);
    return texts;
}

void ExpectSheetRows(const QMap<QString, XlsxCell>& cells, int firstRow, const std::vector<QStringList>& rows)
{
    // Column 2 in row 5 is "C5". One letter per column, so the rows may have at most 26 columns.
    const auto reference = [](int column, int row) { return QString(QChar(u'A' + column)) + QString::number(row); };
    int row = firstRow;
    for (const QStringList& expected : rows) {
        for (int column = 0; column < expected.size(); ++column) {
            const XlsxCell cell = cells.value(reference(column, row));
            // Numbers are compared by value within 0.005, so 12.3 matches an expected "12.30";
            // text must be equal.
            if (cell.kind == 'n')
                EXPECT_NEAR(cell.value.toDouble(), expected[column].toDouble(), 0.005)
                    << reference(column, row).toStdString() << " " << expected.join(u'|').toStdString();
            else
                EXPECT_EQ(cell.value, expected[column])
                    << reference(column, row).toStdString() << " " << expected.join(u'|').toStdString();
        }
        ++row;
    }
    // `row` is now one past the last expected row: three rows from 2 leave it at 5, so a cell in
    // row 5 or below fails. Cells above the first row are not looked at. Dropping one character to
    // get the row number relies on one-letter columns.
    for (auto it = cells.cbegin(); it != cells.cend(); ++it)
        EXPECT_LT(it.key().mid(1).toInt(), row) << "a cell after the rows: " << it.key().toStdString();
}

QString Joined(const std::vector<QStringList>& rows)
{
    QString text;
    for (const QStringList& row : rows)
        text += row.join(u'|') + u'\n';
    return text;
}

// ---------------------------------------------------------------- controls

QLineEdit* Edit(QWidget& dialog, int id)
{
    // Controls carry their number as object name, so 1001 looks for "1001"; null when there is
    // none.
    return dialog.findChild<QLineEdit*>(QString::number(id));
}

QLineEdit* Edit(QWidget& dialog, const char* id)
{
    return dialog.findChild<QLineEdit*>(QString::fromLatin1(id));
}

void Type(QWidget& dialog, int id, const QString& text)
{
    QLineEdit* edit = Edit(dialog, id);
    // ASSERT leaves only this helper; the calling test goes on unless it checks for the failure
    // itself.
    ASSERT_NE(edit, nullptr) << id;
    // setText sends textChanged but not textEdited, so code that listens for typing alone is not
    // reached.
    edit->setText(text);
    AwaitOpeningReads(edit->window());
}

void Type(QWidget& dialog, const char* id, const QString& text)
{
    QLineEdit* edit = Edit(dialog, id);
    ASSERT_NE(edit, nullptr) << id;
    edit->setText(text);
    AwaitOpeningReads(edit->window());
}

void Choose(QComboBox* combo, const QString& text)
{
    // The choices may come from an opening read, so it must be over before the text is looked up.
    // The second wait is for reads the choice itself sets off.
    AwaitOpeningReads(combo->window());
    const int index = combo->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    // Choosing the entry that is already current sends no change signal.
    combo->setCurrentIndex(index);
    AwaitOpeningReads(combo->window());
}

void ClickAsTheMouseDoes(QWidget& widget)
{
    QWindow* window = widget.window()->windowHandle();
    ASSERT_TRUE(window && widget.isVisible()) << "the widget is not on screen";
    // The click goes to the native window, not the widget, so Qt finds the receiver itself as with
    // a real mouse. The position is therefore converted through global coordinates.
    const QPoint middle = window->mapFromGlobal(widget.mapToGlobal(widget.rect().center()));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, middle);
}

QWidget* PreviewButton(QPrintPreviewDialog& preview, const char* action)
{
    // The caller gives the English source text; it is translated in the dialog's own context, so
    // the search works under an installed translation too.
    const QString text = QCoreApplication::translate("QPrintPreviewDialog", action);
    for (QToolButton* button : preview.findChildren<QToolButton*>()) {
        if (button->defaultAction() && button->defaultAction()->text() == text)
            return button;
    }
    return nullptr;
}

// ---------------------------------------------------------------- golden files

namespace {

// Writes the golden file when asked to or when it is missing; true when
// the comparison is then over.
bool WroteGolden(const QByteArray& actual, const QString& path, const char* updateVariable)
{
    // Being set is enough: even an empty value rewrites the file.
    const bool update = updateVariable && qEnvironmentVariableIsSet(updateVariable);
    if (!update && QFileInfo::exists(path))
        return false;
    QDir().mkpath(QFileInfo(path).path());
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    out.write(actual);
    // A file written because it was missing still fails the test, so a first run without a golden
    // file does not pass unnoticed.
    if (!update)
        ADD_FAILURE() << "golden file written: " << path.toStdString();
    return true;
}

QByteArray ReadGolden(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

} // namespace

void ExpectGoldenText(const QString& actual, const QString& path, const char* updateVariable)
{
    if (WroteGolden(actual.toUtf8(), path, updateVariable))
        return;
    const std::string name = QFileInfo(path).fileName().toStdString();
    // Compared as UTF-8 strings, so GoogleTest prints the differing lines readably.
    EXPECT_EQ(actual.toStdString(), QString::fromUtf8(ReadGolden(path)).toStdString()) << name;
}

void ExpectGoldenBytes(const QByteArray& actual, const QString& path, const char* updateVariable)
{
    if (WroteGolden(actual, path, updateVariable))
        return;
    const std::string name = QFileInfo(path).fileName().toStdString();
    const QByteArray expected = ReadGolden(path);
    // The decoded comparison is there for a readable difference; the byte comparison after it is
    // the stricter one and catches bytes that decode to the same text.
    EXPECT_EQ(platform::FromGbk(actual).toStdString(), platform::FromGbk(expected).toStdString()) << name;
    EXPECT_EQ(actual, expected) << name;
}

QByteArray GoldenBytes(const QString& path)
{
    const QByteArray bytes = ReadFile(path);
    // An empty file counts as missing.
    if (bytes.isEmpty())
        ADD_FAILURE() << "golden file missing: " << QFileInfo(path).fileName().toStdString();
    return bytes;
}

} // namespace testsupport
