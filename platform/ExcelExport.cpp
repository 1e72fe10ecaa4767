#include <platform/ExcelExport.h>
#include <platform/DateTime.h>
#include <platform/LongTask.h>
#include <platform/MessageBox.h>
#include <platform/ProgramFiles.h>

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <xlsxwriter.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>


#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// libxlsxwriter packs the workbook's parts with minizip at zlib's default
// level, and offers no other: for a sheet of a million rows that packing,
// after the last row, cost as much as writing the rows. Its one call that
// opens a part is taken here first and passed on at zlib's fastest level,
// which packs those sheets in half the time for a file about a third
// larger. The arguments are minizip's (zip.h); only the level changes.
extern "C" __attribute__((visibility("default"))) int
zipOpenNewFileInZip4_64(void* file, const char* filename, const void* fileInfo, const void* localExtra,
                        unsigned localExtraSize, const void* globalExtra, unsigned globalExtraSize,
                        const char* comment, int method, int level, int raw, int windowBits, int memLevel,
                        int strategy, const char* password, unsigned long crcForCrypting, unsigned long versionMadeBy,
                        unsigned long flagBase, int zip64)
{
    using Open = int (*)(void*, const char*, const void*, const void*, unsigned, const void*, unsigned, const char*,
                         int, int, int, int, int, int, const char*, unsigned long, unsigned long, unsigned long, int);
    static const auto next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "zipOpenNewFileInZip4_64"));
    constexpr int kZipInternalError = -104;
    if (!next)
        return kZipInternalError;
    constexpr int kDefaultLevel = -1; // Z_DEFAULT_COMPRESSION
    constexpr int kFastestLevel = 1;  // Z_BEST_SPEED
    if (level == kDefaultLevel)
        level = kFastestLevel;
    return next(file, filename, fileInfo, localExtra, localExtraSize, globalExtra, globalExtraSize, comment, method,
                level, raw, windowBits, memLevel, strategy, password, crcForCrypting, versionMadeBy, flagBase, zip64);
}

// The library hands every block of a part to this call of minizip's. Once
// the task the workbook is written for is cancelled, the blocks are dropped
// unwritten: what is left of the compression is then a pass over the
// library's working files, so 取消 ends it at once, and the file it was
// making is removed.
extern "C" __attribute__((visibility("default"))) int zipWriteInFileInZip(void* file, const void* buffer,
                                                                        unsigned length)
{
    using Write = int (*)(void*, const void*, unsigned);
    static const auto next = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "zipWriteInFileInZip"));
    constexpr int kZipOk = 0;
    constexpr int kZipInternalError = -104;
    if (!next)
        return kZipInternalError;
    if (platform::LongTaskCancelled())
        return kZipOk;
    return next(file, buffer, length);
}

namespace Sablune {

namespace {

constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;
constexpr int kMaxTextLength = 32767;
constexpr size_t kWorkingFileBuffer = 1 << 20;
// The random part of a part file's name, in hex digits (64 bits).
constexpr int kPartRandomDigits = 16;
// How long a new part file's lock may be waited for. It is the export's
// own new file, so another holder is a stray process of the same user.
constexpr int kPartLockWaitMs = 5000;

std::mutex g_exportMutex;
QString g_exportFolder;
ExportCapture* g_capture = nullptr;
int g_fileCounter = 0;

enum class CellKind { Text, Number, Percent, Date, DateTime, Time };

struct Cell {
    CellKind kind = CellKind::Text;
    double number = 0.0;
    QString text;
};

bool IsDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Whether `text` is a plain decimal number: [-+]digits[.digits][e[-+]digits],
// with a digit before or after the point.
bool IsPlainNumber(QStringView text)
{
    qsizetype i = 0;
    const qsizetype size = text.size();
    if (i < size && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        ++i;
    qsizetype digits = 0;
    for (; i < size && IsDigit(text[i]); ++i)
        ++digits;
    if (i < size && text[i] == QLatin1Char('.')) {
        ++i;
        for (; i < size && IsDigit(text[i]); ++i)
            ++digits;
    }
    if (digits == 0)
        return false;
    if (i < size && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        ++i;
        if (i < size && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
            ++i;
        qsizetype exponent = 0;
        for (; i < size && IsDigit(text[i]); ++i)
            ++exponent;
        if (exponent == 0)
            return false;
    }
    return i == size;
}

// The value of a text IsPlainNumber accepted: ASCII only, read without
// the locale machinery, as a sheet of a million rows has millions of them.
double PlainNumber(QStringView text)
{
    char digits[64];
    if (text.size() >= qsizetype(sizeof digits))
        return text.toDouble();
    qsizetype length = 0;
    for (QChar c : text)
        digits[length++] = char(c.unicode());
    const char* first = digits;
    // from_chars takes no leading '+'.
    if (length > 0 && digits[0] == '+')
        ++first;
    double value = 0.0;
    const auto [end, error] = std::from_chars(first, digits + length, value);
    return error == std::errc() && end == digits + length ? value : text.toDouble();
}

// What Excel makes of a typed text.
Cell TypedInput(const QString& typed)
{
    if (typed.startsWith(QLatin1Char('\'')))
        return {CellKind::Text, 0.0, typed.mid(1)};
    const QString text = typed.trimmed();
    // Numbers, percentages, dates and times all begin with a digit, a sign
    // or a point; anything else is text as it was typed.
    if (text.isEmpty()
        || !(IsDigit(text[0]) || text[0] == QLatin1Char('-') || text[0] == QLatin1Char('+')
             || text[0] == QLatin1Char('.')))
        return {CellKind::Text, 0.0, typed};
    if (IsPlainNumber(text))
        return {CellKind::Number, PlainNumber(text), {}};
    static const QRegularExpression grouped(QStringLiteral(R"(^[-+]?\d{1,3}(,\d{3})+(\.\d+)?$)"));
    static const QRegularExpression percent(QStringLiteral(R"(^([-+]?(\d+\.?\d*|\.\d+))%$)"));
    static const QRegularExpression timeOfDay(QStringLiteral(R"(^(\d{1,2}):(\d{2})(?::(\d{2}))?$)"));
    if (grouped.match(text).hasMatch())
        return {CellKind::Number, QString(text).remove(QLatin1Char(',')).toDouble(), {}};
    if (auto match = percent.match(text); match.hasMatch())
        return {CellKind::Percent, match.captured(1).toDouble() / 100.0, {}};
    if (const QDateTime moment = platform::ParseDateTime(text);
        moment.isValid() && moment.date().year() >= 1900) {
        const bool hasTime = text.contains(QLatin1Char(':'));
        return {hasTime ? CellKind::DateTime : CellKind::Date, platform::ToOleDate(moment), {}};
    }
    if (auto match = timeOfDay.match(text); match.hasMatch()) {
        const QTime time(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
        if (time.isValid())
            return {CellKind::Time, QTime(0, 0).secsTo(time) / 86400.0, {}};
    }
    return {CellKind::Text, 0.0, typed};
}

Cell CellOf(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return {CellKind::Number, value.toDouble(), {}};
    case QMetaType::QDateTime:
        return {CellKind::DateTime, platform::ToOleDate(value.toDateTime()), {}};
    case QMetaType::QDate:
        return {CellKind::Date, platform::ToOleDate(value.toDate().startOfDay()), {}};
    default:
        return TypedInput(value.toString());
    }
}

// Opens `path` with the desktop's program for its kind of file. False when
// the desktop names none (xdg-mime answers nothing, or nothing can launch).
bool OpenWithDesktopProgram(const QString& path)
{
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (!xdgMime.isEmpty()) {
        QProcess query;
        query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"),
                              QMimeDatabase().mimeTypeForFile(path).name()});
        constexpr int kQueryMilliseconds = 3000;
        if (query.waitForFinished(kQueryMilliseconds) && query.readAllStandardOutput().trimmed().isEmpty())
            return false;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QString DefaultExportFolder()
{
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::homePath();
    return documents + QStringLiteral("/导出");
}

} // namespace

namespace detail {

struct ApplicationState {
    bool visible = false;
};

struct SheetState {
    QString name;
    std::map<std::pair<int, int>, Cell> cells; // not written to the file yet
    bool inOrder = false;                      // written row by row (WriteRowsInOrder)
    int currentRow = -1;                       // in order: the row being filled
    // In order: the cells of the row being filled, by column (the map
    // holds only the rows above it, written before the order began).
    std::vector<std::pair<int, Cell>> rowCells;
    lxw_worksheet* worksheet = nullptr; // once the file is made

    void SetRowCell(int column, Cell cell)
    {
        for (auto& [at, held] : rowCells)
            if (at == column) {
                held = std::move(cell);
                return;
            }
        rowCells.emplace_back(column, std::move(cell));
    }
};

// The formats a workbook's cells use.
struct Formats {
    lxw_format* date = nullptr;
    lxw_format* dateTime = nullptr;
    lxw_format* time = nullptr;
    lxw_format* percent = nullptr;
};

void WriteCell(lxw_worksheet* worksheet, int row, int column, const Cell& cell, const Formats& formats)
{
    const auto r = static_cast<lxw_row_t>(row);
    const auto c = static_cast<lxw_col_t>(column);
    switch (cell.kind) {
    case CellKind::Text: {
        if (cell.text.isEmpty())
            break;
        const QByteArray text = cell.text.left(kMaxTextLength).toUtf8();
        worksheet_write_string(worksheet, r, c, text.constData(), nullptr);
        break;
    }
    case CellKind::Number: worksheet_write_number(worksheet, r, c, cell.number, nullptr); break;
    case CellKind::Percent: worksheet_write_number(worksheet, r, c, cell.number, formats.percent); break;
    case CellKind::Date: worksheet_write_number(worksheet, r, c, cell.number, formats.date); break;
    case CellKind::DateTime: worksheet_write_number(worksheet, r, c, cell.number, formats.dateTime); break;
    case CellKind::Time: worksheet_write_number(worksheet, r, c, cell.number, formats.time); break;
    }
}

// Writes the finished rows of sheets written in row order on a thread of
// its own, so the library's work on the rows so far and the reading of the
// next ones go on together. Nothing else calls the library while it has
// rows to write: Drain first. At most a few batches wait, so the rows held
// stay few.
class RowWriter {
public:
    struct Entry {
        lxw_worksheet* worksheet;
        int row;
        int column;
        Cell cell;
    };
    using Batch = std::vector<Entry>;
    static constexpr size_t kBatchCells = 8192;

    explicit RowWriter(const Formats& formats)
        : m_formats(formats)
        , m_thread([this] { Run(); })
    {
    }
    ~RowWriter()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    RowWriter(const RowWriter&) = delete;
    RowWriter& operator=(const RowWriter&) = delete;

    // Hands a batch over; waits while too many are waiting.
    void Push(Batch batch)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_waiting.size() < kWaitingBatches; });
        m_waiting.push_back(std::move(batch));
        lock.unlock();
        m_changed.notify_all();
    }
    // Returns once every batch handed over is written.
    void Drain()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_waiting.empty() && !m_writing; });
    }

private:
    static constexpr size_t kWaitingBatches = 4;

    void Run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
            if (m_waiting.empty())
                return;
            Batch batch = std::move(m_waiting.front());
            m_waiting.pop_front();
            m_writing = true;
            lock.unlock();
            m_changed.notify_all();
            for (const Entry& entry : batch)
                WriteCell(entry.worksheet, entry.row, entry.column, entry.cell, m_formats);
            batch.clear();
            lock.lock();
            m_writing = false;
            m_changed.notify_all();
        }
    }

    const Formats m_formats;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Batch> m_waiting;
    bool m_writing = false;
    bool m_stopping = false;
    std::thread m_thread; // last: it starts once the rest is made
};

struct WorkbookState {
    std::shared_ptr<ApplicationState> application;
    std::vector<std::shared_ptr<SheetState>> sheets; // in workbook order
    int sheetsAdded = 0;

    ~WorkbookState()
    {
        Write();
        ReleasePart();
    }
    // Makes the workbook with every sheet so far; false (and told) when it
    // cannot be made. `streamed`: written as it goes, in constant memory.
    // The library writes a hidden file beside the one named `path`, which
    // takes its name only once it is whole.
    bool Open(bool streamed);
    void AddSheet(SheetState& sheet);
    // Writes and lets go of the sheet's cells above row `below`; those of
    // a sheet written in row order go through the row writer.
    void WriteCells(SheetState& sheet, int below);
    // Every row handed to the row writer is in the library.
    void DrainRows();
    // Writes the file once: off the UI thread, under a progress dialog
    // whose 取消 (or the cancel of the task the caller works for) leaves no
    // file behind.
    void Write();
    void WriteNow();
    // Lets go of the workbook without writing it, its files removed.
    void Discard();
    // Removes partPath while it still names the export's own file.
    void RemovePart();
    // Gives the whole part file the workbook's name, or, when something
    // has that name already, the next number's; false when it cannot.
    bool TakeName();
    // Lets go of partPath's lock.
    void ReleasePart();

    lxw_workbook* workbook = nullptr;
    bool failed = false;
    QString path;
    QString folder;
    QString stamp;     // yyyyMMdd-HHmmss of the workbook's name
    QString partPath;  // what the library writes until the file is whole
    QString partName;  // its name in the folder
    int partLock = -1; // partPath's file, locked while the workbook lives: a clean-up leaves it alone
    // The export folder, opened once by the rule of the programs' writing:
    // the part file is made, renamed and removed inside it.
    int folderFd = -1;
    ExportCapture* capture = nullptr;
    QByteArray temporaryFolder; // for the library's files while the sheet is written
    Formats formats;
    std::unique_ptr<RowWriter> rowWriter;
    RowWriter::Batch batch; // rows in order not handed over yet
};

bool WorkbookState::Open(bool streamed)
{
    int number = 0;
    {
        std::lock_guard lock(g_exportMutex);
        capture = g_capture;
        folder = capture ? capture->Folder() : (g_exportFolder.isEmpty() ? DefaultExportFolder() : g_exportFolder);
        number = ++g_fileCounter;
    }
    stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString name = QStringLiteral("Book-%1-%2.xlsx").arg(stamp).arg(number);
    path = QDir(folder).filePath(name);
    // Made when missing; neither a link nor a folder another user could
    // have put or change on its way is followed (a refusal is told).
    folderFd = platform::OpenFolderForWriting(folder, true);
    if (folderFd >= 0)
        RemoveLeftoverExports(folderFd);

    // Members' names, phones and balances: the part file is made here, new,
    // owner-only and under a name no one can tell in advance, so nothing
    // another user put in the folder is written through or written to.
    if (folderFd >= 0)
        partLock = platform::CreateUniqueFileAt(folderFd, QStringLiteral(".%1.").arg(name), kPartRandomDigits,
                                                QStringLiteral(".part"), partName);
    if (partLock >= 0)
        partPath = QDir(folder).filePath(partName);
    if (partLock < 0 || !platform::LockFileWithin(partLock, kPartLockWaitMs, &platform::LongTaskCancelled)) {
        failed = true;
        RemovePart();
        ReleasePart();
        if (!platform::LongTaskCancelled())
            AfxMessageBox(QStringLiteral("无法创建Excel文件：%1").arg(path), MB_OK | MB_ICONERROR);
        return false;
    }
    // The library opens the file by the name it is given: this one is the
    // descriptor's own file, whatever the part's name comes to hold. Its
    // working files while a long sheet is written stay beside it.
    const QByteArray own = "/proc/self/fd/" + QByteArray::number(partLock);
    const QByteArray pathBytes = ::access(own.constData(), W_OK) == 0 ? own : QFile::encodeName(partPath);
    const QByteArray ownFolder = "/proc/self/fd/" + QByteArray::number(folderFd);
    temporaryFolder = ::access(ownFolder.constData(), W_OK) == 0 ? ownFolder : QFile::encodeName(QDir(folder).absolutePath());
    lxw_workbook_options options{};
    options.constant_memory = streamed ? LXW_TRUE : LXW_FALSE;
    options.tmpdir = streamed ? temporaryFolder.data() : nullptr;
    workbook = workbook_new_opt(pathBytes.constData(), &options);
    if (!workbook) {
        failed = true;
        RemovePart();
        AfxMessageBox(QStringLiteral("无法创建Excel文件：%1").arg(path), MB_OK | MB_ICONERROR);
        return false;
    }
    formats.date = workbook_add_format(workbook);
    format_set_num_format(formats.date, "yyyy-mm-dd");
    formats.dateTime = workbook_add_format(workbook);
    format_set_num_format(formats.dateTime, "yyyy-mm-dd hh:mm:ss");
    formats.time = workbook_add_format(workbook);
    format_set_num_format(formats.time, "hh:mm:ss");
    formats.percent = workbook_add_format(workbook);
    format_set_num_format(formats.percent, "0%");
    if (sheets.empty()) {
        auto first = std::make_shared<SheetState>();
        first->name = QStringLiteral("Sheet1");
        sheets.push_back(first);
    }
    for (const auto& sheet : sheets)
        AddSheet(*sheet);
    return true;
}

void WorkbookState::AddSheet(SheetState& sheet)
{
    DrainRows();
    const QByteArray name = sheet.name.toUtf8();
    sheet.worksheet = workbook_add_worksheet(workbook, name.constData());
    // A streamed sheet's working file takes its rows in large writes.
    if (sheet.worksheet && sheet.worksheet->optimize_tmpfile)
        std::setvbuf(sheet.worksheet->optimize_tmpfile, nullptr, _IOFBF, kWorkingFileBuffer);
}

void WorkbookState::WriteCells(SheetState& sheet, int below)
{
    const auto hand = [this, &sheet](int row, int column, Cell&& cell) {
        if (batch.empty())
            batch.reserve(RowWriter::kBatchCells);
        batch.push_back({sheet.worksheet, row, column, std::move(cell)});
        if (batch.size() >= RowWriter::kBatchCells) {
            if (!rowWriter)
                rowWriter = std::make_unique<RowWriter>(formats);
            rowWriter->Push(std::exchange(batch, {}));
        }
    };
    auto it = sheet.cells.begin();
    for (; it != sheet.cells.end() && it->first.first < below; ++it) {
        if (!sheet.worksheet)
            continue;
        if (!sheet.inOrder)
            WriteCell(sheet.worksheet, it->first.first, it->first.second, it->second, formats);
        else
            hand(it->first.first, it->first.second, std::move(it->second));
    }
    sheet.cells.erase(sheet.cells.begin(), it);
    if (sheet.inOrder && sheet.currentRow < below) {
        if (sheet.worksheet)
            for (auto& [column, cell] : sheet.rowCells)
                hand(sheet.currentRow, column, std::move(cell));
        sheet.rowCells.clear();
    }
}

void WorkbookState::DrainRows()
{
    if (!batch.empty()) {
        if (!rowWriter)
            rowWriter = std::make_unique<RowWriter>(formats);
        rowWriter->Push(std::exchange(batch, {}));
    }
    if (rowWriter)
        rowWriter->Drain();
}

void WorkbookState::Write()
{
    if (failed)
        return;
    if (platform::CurrentLongTask()) {
        WriteNow();
        return;
    }
    platform::RunLongTask(nullptr, QStringLiteral("正在导出……"), [this](platform::LongTask&) { WriteNow(); });
}

void WorkbookState::ReleasePart()
{
    if (partLock >= 0)
        ::close(std::exchange(partLock, -1));
    if (folderFd >= 0)
        ::close(std::exchange(folderFd, -1));
}

void WorkbookState::Discard()
{
    failed = true;
    rowWriter.reset();
    batch.clear();
    if (workbook) {
        // The library keeps a streamed sheet's working file open until the
        // workbook is closed; it goes with the workbook here.
        for (const auto& sheet : sheets)
            if (sheet->worksheet && sheet->worksheet->optimize_tmpfile) {
                std::fclose(sheet->worksheet->optimize_tmpfile);
                sheet->worksheet->optimize_tmpfile = nullptr;
            }
        lxw_workbook_free(std::exchange(workbook, nullptr));
    }
    RemovePart();
}

void WorkbookState::RemovePart()
{
    if (partName.isEmpty() || partLock < 0 || folderFd < 0)
        return;
    const QByteArray name = QFile::encodeName(partName);
    struct stat named {};
    struct stat held {};
    if (::fstatat(folderFd, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(partLock, &held) == 0
        && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
        ::unlinkat(folderFd, name.constData(), 0);
}

bool WorkbookState::TakeName()
{
    const QByteArray part = QFile::encodeName(partName);
    struct stat named {};
    struct stat held {};
    if (::fstatat(folderFd, part.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 || ::fstat(partLock, &held) != 0
        || named.st_dev != held.st_dev || named.st_ino != held.st_ino)
        return false;
    for (int attempt = 0; attempt < 16; ++attempt) {
        // Nothing of that name is replaced: a file or link put there stays.
        if (platform::RenameWithoutReplacing(folderFd, part, folderFd, QFile::encodeName(QFileInfo(path).fileName())))
            return true;
        if (errno != EEXIST)
            return false;
        std::lock_guard lock(g_exportMutex);
        path = QDir(folder).filePath(QStringLiteral("Book-%1-%2.xlsx").arg(stamp).arg(++g_fileCounter));
    }
    return false;
}

void WorkbookState::WriteNow()
{
    if (failed)
        return;
    platform::LongTask* task = platform::CurrentLongTask();
    const auto cancelled = [task] { return task && task->Cancelled(); };
    if (cancelled() || (!workbook && !Open(false))) {
        Discard();
        return;
    }
    for (const auto& sheet : sheets)
        if (sheet->inOrder)
            WriteCells(*sheet, kMaxRows);
    DrainRows();
    rowWriter.reset();
    // Cells of sheets not written in row order, the cancel looked at as they go.
    constexpr size_t kCellsBetweenLooks = 4096;
    size_t cellsLeft = 0;
    for (const auto& sheet : sheets)
        if (!sheet->inOrder)
            cellsLeft += sheet->cells.size();
    if (task && cellsLeft > kCellsBetweenLooks)
        task->SetTotal(qint64(cellsLeft));
    qint64 written = 0;
    for (const auto& sheet : sheets) {
        if (sheet->inOrder || !sheet->worksheet)
            continue;
        size_t sinceLook = 0;
        for (auto& [cell, value] : sheet->cells) {
            WriteCell(sheet->worksheet, cell.first, cell.second, value, formats);
            ++written;
            if (++sinceLook == kCellsBetweenLooks) {
                sinceLook = 0;
                if (cancelled()) {
                    Discard();
                    return;
                }
                if (task)
                    task->SetDone(written);
            }
        }
        sheet->cells.clear();
    }
    if (cancelled()) {
        Discard();
        return;
    }
    // The compression: no steps to show, nothing of it done yet.
    if (task) {
        task->SetTotal(0);
        task->SetDone(0);
    }
    const lxw_error result = workbook_close(std::exchange(workbook, nullptr));
    failed = true; // written once
    if (result != LXW_NO_ERROR || cancelled()) {
        RemovePart();
        if (!cancelled())
            AfxMessageBox(QStringLiteral("无法写入Excel文件：%1").arg(path), MB_OK | MB_ICONERROR);
        return;
    }
    // Whole: it takes its name, owner-only as it was made.
    if (!TakeName()) {
        RemovePart();
        AfxMessageBox(QStringLiteral("无法写入Excel文件：%1").arg(path), MB_OK | MB_ICONERROR);
        return;
    }
    if (capture) {
        std::lock_guard lock(g_exportMutex);
        if (g_capture == capture)
            capture->Record(path);
        return;
    }
    if (application && application->visible) {
        const QString file = path;
        platform::RunOnUiThread([file] {
            if (!OpenWithDesktopProgram(file))
                MessageBox(nullptr,
                           QStringLiteral("这台电脑上没有打开Excel文件的程序。\n导出的文件保存在：\n%1").arg(file),
                           QStringLiteral("提示"), MB_OK | MB_ICONINFORMATION);
        });
    }
}

} // namespace detail

bool ParseCellName(const QString& name, int& row, int& column)
{
    // [$]letters[$]digits: one to three letters, one to seven digits.
    const QStringView text = QStringView(name).trimmed();
    qsizetype i = 0;
    if (i < text.size() && text[i] == QLatin1Char('$'))
        ++i;
    int columnNumber = 0;
    const qsizetype lettersFrom = i;
    for (; i < text.size() && i - lettersFrom < 4; ++i) {
        const char16_t c = text[i].unicode();
        if (c >= u'a' && c <= u'z')
            columnNumber = columnNumber * 26 + (c - u'a' + 1);
        else if (c >= u'A' && c <= u'Z')
            columnNumber = columnNumber * 26 + (c - u'A' + 1);
        else
            break;
    }
    const qsizetype letters = i - lettersFrom;
    if (letters < 1 || letters > 3)
        return false;
    if (i < text.size() && text[i] == QLatin1Char('$'))
        ++i;
    int rowNumber = 0;
    const qsizetype digitsFrom = i;
    for (; i < text.size() && IsDigit(text[i]); ++i)
        rowNumber = rowNumber * 10 + (text[i].unicode() - u'0');
    const qsizetype digits = i - digitsFrom;
    if (digits < 1 || digits > 7 || i != text.size())
        return false;
    if (columnNumber < 1 || columnNumber > kMaxColumns || rowNumber < 1 || rowNumber > kMaxRows)
        return false;
    row = rowNumber - 1;
    column = columnNumber - 1;
    return true;
}

void Range::SetValue(const QVariant& value)
{
    if (!m_sheet || m_firstRow < 0)
        return;
    // An array fills the range's cells row by row, as far as it goes.
    const bool array = value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList;
    const QVariantList items = array ? value.toList() : QVariantList();
    const Cell single = array ? Cell() : CellOf(value);
    const int columns = m_lastColumn - m_firstColumn + 1;
    detail::SheetState& sheet = *m_sheet;
    for (int row = m_firstRow; row <= m_lastRow; ++row) {
        if (sheet.inOrder) {
            if (row < sheet.currentRow)
                continue; // that row is in the file already
            if (row > sheet.currentRow) {
                m_book->WriteCells(sheet, row);
                sheet.currentRow = row;
            }
        }
        for (int column = m_firstColumn; column <= m_lastColumn; ++column) {
            const qsizetype item = qsizetype(row - m_firstRow) * columns + (column - m_firstColumn);
            if (array && item >= items.size())
                break;
            Cell cell = array ? CellOf(items[item]) : single;
            if (sheet.inOrder)
                sheet.SetRowCell(column, std::move(cell));
            else
                sheet.cells[{row, column}] = std::move(cell);
        }
    }
}

void Range::ReleaseDispatch()
{
    m_sheet.reset();
    m_book.reset();
}

Range Worksheet::GetRange(const QString& cell1, const QString& cell2)
{
    Range range;
    if (!m_sheet)
        return range;
    QString first = cell1;
    QString second = cell2;
    if (second.isEmpty() && first.contains(QLatin1Char(':'))) {
        second = first.section(QLatin1Char(':'), 1);
        first = first.section(QLatin1Char(':'), 0, 0);
    }
    int row1 = 0, column1 = 0;
    if (!ParseCellName(first, row1, column1))
        return range;
    int row2 = row1, column2 = column1;
    if (!second.isEmpty() && !ParseCellName(second, row2, column2))
        return range;
    range.m_book = m_book;
    range.m_sheet = m_sheet;
    range.m_firstRow = std::min(row1, row2);
    range.m_lastRow = std::max(row1, row2);
    range.m_firstColumn = std::min(column1, column2);
    range.m_lastColumn = std::max(column1, column2);
    return range;
}

QString Worksheet::GetName() const
{
    return m_sheet ? m_sheet->name : QString();
}

void Worksheet::WriteRowsInOrder()
{
    if (!m_sheet || !m_book || m_sheet->inOrder)
        return;
    if (!m_book->workbook && !m_book->failed)
        m_book->Open(true);
    m_sheet->inOrder = true;
    m_sheet->currentRow = m_sheet->cells.empty() ? -1 : m_sheet->cells.rbegin()->first.first;
    // The last row written so far is the one being filled.
    for (auto it = m_sheet->cells.lower_bound({m_sheet->currentRow, 0}); it != m_sheet->cells.end();)
        if (it->first.first == m_sheet->currentRow) {
            m_sheet->rowCells.emplace_back(it->first.second, std::move(it->second));
            it = m_sheet->cells.erase(it);
        } else {
            ++it;
        }
}

void Worksheet::ReleaseDispatch()
{
    m_sheet.reset();
    m_book.reset();
}

Worksheet Worksheets::Add()
{
    Worksheet sheet;
    if (!m_book)
        return sheet;
    auto state = std::make_shared<detail::SheetState>();
    state->name = QStringLiteral("Sheet%1").arg(++m_book->sheetsAdded);
    if (m_book->workbook) {
        // The file holds its sheets already: the new one goes last.
        m_book->sheets.push_back(state);
        m_book->AddSheet(*state);
    } else {
        m_book->sheets.insert(m_book->sheets.begin(), state);
    }
    sheet.m_book = m_book;
    sheet.m_sheet = state;
    return sheet;
}

int Worksheets::GetCount() const
{
    return m_book ? static_cast<int>(m_book->sheets.size()) : 0;
}

void Worksheets::ReleaseDispatch()
{
    m_book.reset();
}

Worksheets Workbook::GetWorksheets()
{
    Worksheets sheets;
    sheets.m_book = m_book;
    return sheets;
}

void Workbook::ReleaseDispatch()
{
    m_book.reset();
}

Workbook Workbooks::Add()
{
    Workbook book;
    if (!m_application)
        return book;
    book.m_book = std::make_shared<detail::WorkbookState>();
    book.m_book->application = m_application;
    return book;
}

void Workbooks::ReleaseDispatch()
{
    m_application.reset();
}

bool Application::CreateDispatch(const QString& progId)
{
    if (progId.compare(QLatin1String("Excel.Application"), Qt::CaseInsensitive) != 0)
        return false;
    m_application = std::make_shared<detail::ApplicationState>();
    return true;
}

void Application::SetVisible(bool visible)
{
    if (m_application)
        m_application->visible = visible;
}

Workbooks Application::GetWorkbooks()
{
    Workbooks books;
    books.m_application = m_application;
    return books;
}

void Application::ReleaseDispatch()
{
    m_application.reset();
}

void SetExportFolder(const QString& folder)
{
    std::lock_guard lock(g_exportMutex);
    g_exportFolder = folder;
}

QString ExportFolder()
{
    std::lock_guard lock(g_exportMutex);
    return g_exportFolder.isEmpty() ? DefaultExportFolder() : g_exportFolder;
}

QStringList RemoveLeftoverExports(const QString& folder)
{
    const int opened = platform::OpenFolderForWriting(folder, false);
    if (opened < 0)
        return {};
    const QStringList removed = RemoveLeftoverExports(opened);
    ::close(opened);
    return removed;
}

QStringList RemoveLeftoverExports(int folder)
{
    // The names WorkbookState::Open gives (and gave, before they had a
    // random part), whole: no other name, not even one more character.
    static const QRegularExpression kLeftover(QRegularExpression::anchoredPattern(
        QStringLiteral("\\.Book-[0-9]{8}-[0-9]{6}-[0-9]+\\.xlsx(\\.[0-9a-f]{%1})?\\.part").arg(kPartRandomDigits)));
    QStringList removed;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (const QString& entry : platform::FolderEntries(folder)) {
        if (!kLeftover.match(entry).hasMatch())
            continue;
        const QByteArray path = QFile::encodeName(entry);
        const int file = ::openat(folder, path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (file < 0)
            continue;
        // Only this user's own; a live export holds its file locked; a
        // younger one may be another program's, made but not locked yet.
        struct stat st;
        if (::fstat(file, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
            && now - st.st_mtime >= platform::kLeftoverCopyAgeSeconds && ::flock(file, LOCK_EX | LOCK_NB) == 0
            && ::unlinkat(folder, path.constData(), 0) == 0)
            removed << entry;
        ::close(file);
    }
    return removed;
}

ExportCapture::ExportCapture(const QString& folder)
    : m_folder(folder)
{
    std::lock_guard lock(g_exportMutex);
    m_previous = g_capture;
    g_capture = this;
}

ExportCapture::~ExportCapture()
{
    std::lock_guard lock(g_exportMutex);
    g_capture = m_previous;
}

} // namespace Sablune
