#include <platform/FileRule.h>
#include <platform/RowSpill.h>

#include <QByteArray>
#include <QDebug>
#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace rule = platform::filerule;

namespace {

// A read gives back rows in runs of about this many bytes, so a list read
// whole never holds its whole file twice.
constexpr quint64 kReadBytes = 1 << 20;

std::atomic<qint64> g_fileRoom{-1};
std::atomic<qint64> g_fileReadable{-1};
std::atomic<bool> g_noUnnamedFiles{false};
std::atomic<bool> g_noMemoryFiles{false};
std::atomic<qint64> g_memoryFileBytes{RowSpill::kMemoryFileBytes};

// pwrite, failing past the room a test left (RowSpillFileFaults).
ssize_t WriteAt(int file, const char* data, size_t size, quint64 at)
{
    const qint64 room = g_fileRoom;
    if (room >= 0) {
        if (at >= quint64(room)) {
            errno = ENOSPC;
            return -1;
        }
        size = std::min<quint64>(size, quint64(room) - at);
    }
    return ::pwrite(file, data, size, off_t(at));
}

// pread, failing past what a test left readable (RowSpillFileFaults).
ssize_t ReadAt(int file, char* data, size_t size, quint64 at)
{
    const qint64 readable = g_fileReadable;
    if (readable >= 0) {
        if (at >= quint64(readable)) {
            errno = EIO;
            return -1;
        }
        size = std::min<quint64>(size, quint64(readable) - at);
    }
    return ::pread(file, data, size, off_t(at));
}

// A file without a name in `folder`, for its owner alone; -1 when the
// folder's file system cannot make one. Never a named file: in a folder
// another account may write, a name is something it could take or keep.
int UnnamedFileIn(int folder)
{
    if (g_noUnnamedFiles) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

// A file in memory without a name, for its owner alone: what it holds is
// the system's to keep in memory or swap, never the process's heap.
int UnnamedMemoryFile()
{
    if (g_noMemoryFiles) {
        errno = ENOSYS;
        return -1;
    }
    rule::Descriptor file(::memfd_create("venue-suite-rows", MFD_CLOEXEC));
    if (file.Valid() && ::fchmod(file.Get(), 0600) != 0)
        file.Reset();
    return file.Release();
}

// The store's file: in the user's own cache folder, made owner-only by the
// file rule, else in the system's temporary folder, else in memory
// (`inMemory` set); -1 with errno where none can be made without a name.
int OpenSpillFile(bool& inMemory)
{
    inMemory = false;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!cache.isEmpty()) {
        const rule::Target target =
            rule::ResolveFolder(QFile::encodeName(cache + QStringLiteral("/venue-suite")).toStdString(), true, 0700);
        if (target.reach == rule::Reach::Usable) {
            const int file = UnnamedFileIn(target.folder.Get());
            if (file >= 0)
                return file;
        }
    }
    const rule::Descriptor temporary(::open("/tmp", O_PATH | O_DIRECTORY | O_CLOEXEC));
    const int file = temporary.Valid() ? UnnamedFileIn(temporary.Get()) : -1;
    if (file >= 0)
        return file;
    inMemory = true;
    return UnnamedMemoryFile();
}

// The reason a failure of the store's file is told with.
QString FileErrorText(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT: return QStringLiteral("磁盘空间不足");
    case EIO: return QStringLiteral("磁盘读写出错");
    case ENOMEM: return QStringLiteral("内存不足");
    case EMFILE:
    case ENFILE: return QStringLiteral("打开的文件太多");
    default: return QStringLiteral("系统错误（错误号 %1）").arg(error);
    }
}

QString MegabytesText(qint64 bytes)
{
    return bytes >= (qint64(1) << 20) ? QStringLiteral("%1 MB").arg(bytes >> 20) : QStringLiteral("%1 字节").arg(bytes);
}

// Writes `value` at `at` and returns where the next field goes.
template <class T>
char* PutNumber(char* at, T value)
{
    std::memcpy(at, &value, sizeof value);
    return at + sizeof value;
}

template <class T>
T TakeNumber(const char*& at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    at += sizeof value;
    return value;
}

// The cell count's highest bit marks a closing row.
constexpr quint32 kClosingRow = 0x80000000u;

// Appends `row` to `bytes` in one growth of them: a list's read stores
// every row it reads, so a row costs a copy of its texts and no more.
void Encode(QByteArray& bytes, const TextRow& row)
{
    qsizetype size = qsizetype(sizeof(quint64) + sizeof(quint32));
    for (const QString& cell : row.cells)
        size += qsizetype(sizeof(quint32)) + cell.size() * qsizetype(sizeof(char16_t));
    const qsizetype before = bytes.size();
    bytes.resize(before + size);
    char* at = bytes.data() + before;
    at = PutNumber(at, quint64(row.key));
    at = PutNumber(at, quint32(row.cells.size()) | (row.closing ? kClosingRow : 0u));
    for (const QString& cell : row.cells) {
        at = PutNumber(at, quint32(cell.size()));
        // constData, not utf16: a text the program holds as a literal has
        // no end mark and would be copied to get one.
        const size_t bytesOfCell = size_t(cell.size()) * sizeof(char16_t);
        std::memcpy(at, cell.constData(), bytesOfCell);
        at += bytesOfCell;
    }
}

TextRow Decode(const char*& at)
{
    TextRow row;
    row.key = qint64(TakeNumber<quint64>(at));
    const quint32 count = TakeNumber<quint32>(at);
    row.closing = (count & kClosingRow) != 0;
    const quint32 cells = count & ~kClosingRow;
    row.cells.reserve(cells);
    for (quint32 c = 0; c < cells; ++c) {
        const quint32 length = TakeNumber<quint32>(at);
        row.cells << QString(reinterpret_cast<const QChar*>(at), qsizetype(length));
        at += qsizetype(length) * qsizetype(sizeof(char16_t));
    }
    return row;
}

} // namespace

RowSpill::RowSpill() = default;

RowSpill::~RowSpill()
{
    if (m_file >= 0)
        ::close(m_file);
}

bool RowSpill::Fail(const QString& text, const char* logged) const
{
    std::lock_guard lock(m_mutex);
    if (m_error.isEmpty()) {
        m_error = text;
        m_failed = true;
        qWarning("The rows of a list could not be stored: %s", logged);
    }
    return false;
}

bool RowSpill::Fail(int error) const
{
    return Fail(FileErrorText(error), std::strerror(error));
}

bool RowSpill::Append(const TextRow& row)
{
    if (m_failed)
        return false;
    if (m_appended < kRowsInMemory) {
        std::lock_guard lock(m_mutex);
        m_head.push_back(row);
        ++m_appended;
        return true;
    }
    // The rows past the first are never held in the process's memory
    // beyond a publish's worth: without a file the store fails, its first
    // rows readable.
    if (m_appended == kRowsInMemory) {
        bool inMemory = false;
        m_file = OpenSpillFile(inMemory);
        if (m_file < 0) {
            const int error = errno;
            m_published = m_appended;
            return Fail(QStringLiteral("系统不能建立无名的临时文件，只保留了前 %1 行").arg(kRowsInMemory),
                        std::strerror(error));
        }
        if (inMemory)
            m_fileLimit = g_memoryFileBytes;
    }
    const qsizetype before = m_pending.size();
    Encode(m_pending, row);
    if (m_fileLimit >= 0 && m_stored + quint64(m_pending.size()) > quint64(m_fileLimit)) {
        // A file in memory takes the system's shared memory: full, the
        // store ends with every row before this one readable.
        m_pending.truncate(before);
        if (!Publish())
            return false;
        return Fail(QStringLiteral("内存中的临时文件已达上限 %1（系统不能在磁盘上建立无名的临时文件），其余的行未读取")
                        .arg(MegabytesText(m_fileLimit)),
                    "the file in memory is at its bound");
    }
    // Readers look at the ends of published rows only: these join them as
    // they are published.
    m_pendingEnds.push_back(m_stored + quint64(m_pending.size()));
    ++m_appended;
    return true;
}

bool RowSpill::Publish()
{
    if (m_failed)
        return false;
    qsizetype written = 0;
    int failure = 0;
    if (m_file >= 0) {
        while (written < m_pending.size()) {
            const ssize_t wrote = WriteAt(m_file, m_pending.constData() + written, size_t(m_pending.size() - written),
                                          m_stored + quint64(written));
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote <= 0) {
                failure = wrote < 0 ? errno : ENOSPC;
                break;
            }
            written += wrote;
        }
    }
    {
        // What the file did not take (all of it, without a file) is held
        // here: every row appended is readable.
        std::lock_guard lock(m_mutex);
        if (written > 0)
            m_fileEnd += quint64(written);
        if (written < m_pending.size())
            m_memory.append(m_pending.constData() + written, m_pending.size() - written);
        m_ends.insert(m_ends.end(), m_pendingEnds.begin(), m_pendingEnds.end());
        m_stored += quint64(m_pending.size());
        m_published = m_appended;
    }
    // Emptied, its room kept for the next rows.
    m_pending.resize(0);
    m_pendingEnds.clear();
    return failure == 0 || Fail(failure);
}

qsizetype RowSpill::ReadBytes(quint64 begin, quint64 end, QByteArray& bytes) const
{
    bytes.resize(qsizetype(end - begin));
    quint64 fileEnd = 0;
    {
        std::lock_guard lock(m_mutex);
        fileEnd = m_fileEnd;
        if (end > fileEnd) {
            const quint64 from = std::max(begin, fileEnd);
            std::memcpy(bytes.data() + (from - begin), m_memory.constData() + (from - fileEnd), size_t(end - from));
        }
    }
    // Bytes in the file are never written again: no lock while they are read.
    const quint64 onFile = std::min(end, fileEnd);
    quint64 at = begin;
    while (at < onFile) {
        const ssize_t got = ReadAt(m_file, bytes.data() + (at - begin), size_t(onFile - at), at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            Fail(got < 0 ? errno : EIO);
            return qsizetype(at - begin);
        }
        at += quint64(got);
    }
    return bytes.size();
}

std::vector<TextRow> RowSpill::Read(qint64 first, qint64 count) const
{
    std::vector<TextRow> rows;
    const qint64 last = std::min(Count(), first + std::min(count, std::numeric_limits<qint64>::max() - first));
    if (first < 0 || first >= last)
        return rows;
    rows.reserve(size_t(last - first));
    {
        // The first rows are held as they came.
        std::lock_guard lock(m_mutex);
        for (; first < last && first < qint64(m_head.size()); ++first)
            rows.push_back(m_head[size_t(first)]);
    }
    QByteArray bytes;
    std::vector<quint64> ends;
    while (first < last) {
        // The next run of rows, where each ends, and their bytes.
        quint64 begin = 0;
        ends.clear();
        {
            std::lock_guard lock(m_mutex);
            const size_t from = size_t(first - kRowsInMemory);
            begin = from == 0 ? 0 : m_ends[from - 1];
            for (size_t r = from; r < size_t(last - kRowsInMemory) && (ends.empty() || ends.back() - begin < kReadBytes);
                 ++r)
                ends.push_back(m_ends[r]);
        }
        const qsizetype got = ReadBytes(begin, ends.back(), bytes);
        // Every row whose bytes came, up to a byte the file cannot give.
        const char* at = bytes.constData();
        for (const quint64 end : ends) {
            if (end - begin > quint64(got))
                return rows;
            rows.push_back(Decode(at));
            ++first;
        }
    }
    return rows;
}

QString RowSpill::Error() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

namespace testing {

RowSpillFileFaults::RowSpillFileFaults(qint64 room, qint64 readable)
{
    g_fileRoom = room;
    g_fileReadable = readable;
}

RowSpillFileFaults::~RowSpillFileFaults()
{
    g_fileRoom = -1;
    g_fileReadable = -1;
}

RowSpillMemoryFileLimit::RowSpillMemoryFileLimit(qint64 bytes)
{
    g_memoryFileBytes = bytes;
}

RowSpillMemoryFileLimit::~RowSpillMemoryFileLimit()
{
    g_memoryFileBytes = RowSpill::kMemoryFileBytes;
}

RowSpillWithoutUnnamedFiles::RowSpillWithoutUnnamedFiles(bool memoryFilesToo)
{
    g_noUnnamedFiles = true;
    g_noMemoryFiles = memoryFilesToo;
}

RowSpillWithoutUnnamedFiles::~RowSpillWithoutUnnamedFiles()
{
    g_noUnnamedFiles = false;
    g_noMemoryFiles = false;
}

} // namespace testing

} // namespace platform
