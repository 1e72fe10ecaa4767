#include <platform/FileRule.h>
#include <platform/RowSpill.h>

#include <QByteArray>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace rule = platform::filerule;

namespace {

// A file without a name in `folder`, for its owner alone; -1 when none can
// be made there.
int UnnamedFileIn(int folder)
{
    const int file = ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (file >= 0)
        return file;
    // A file system without unnamed files: a new file under a random name,
    // whose name goes at once.
    std::string name;
    const int made = rule::CreateUniqueAt(folder, ".rows-", 16, ".spill", name);
    if (made < 0)
        return -1;
    ::unlinkat(folder, name.c_str(), 0);
    return made;
}

// The store's file: in the user's own cache folder, made owner-only by the
// file rule, else unnamed in the system's temporary folder, where no one
// else can reach a file that has no name.
int OpenSpillFile()
{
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
    if (temporary.Valid()) {
        const int file = ::openat(temporary.Get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (file >= 0)
            return file;
    }
    return -1;
}

void PutNumber(QByteArray& bytes, quint64 value, int size)
{
    char buffer[8];
    std::memcpy(buffer, &value, sizeof value);
    bytes.append(buffer, size);
}

template <class T>
T TakeNumber(const char*& at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    at += sizeof value;
    return value;
}

void Encode(QByteArray& bytes, const TextRow& row)
{
    PutNumber(bytes, quint64(row.key), 8);
    PutNumber(bytes, quint32(row.cells.size()), 4);
    for (const QString& cell : row.cells) {
        PutNumber(bytes, quint32(cell.size()), 4);
        bytes.append(reinterpret_cast<const char*>(cell.utf16()), cell.size() * qsizetype(sizeof(char16_t)));
    }
}

TextRow Decode(const char*& at)
{
    TextRow row;
    row.key = qint64(TakeNumber<quint64>(at));
    const quint32 cells = TakeNumber<quint32>(at);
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

bool RowSpill::Fail(int error) const
{
    std::lock_guard lock(m_mutex);
    if (m_error.isEmpty())
        m_error = QString::fromLocal8Bit(std::strerror(error));
    return false;
}

bool RowSpill::Append(const TextRow& row)
{
    if (!Error().isEmpty())
        return false;
    if (m_appended < kRowsInMemory) {
        std::lock_guard lock(m_mutex);
        m_head.push_back(row);
        ++m_appended;
        return true;
    }
    if (m_appended == kRowsInMemory)
        m_file = OpenSpillFile();
    Encode(m_pending, row);
    {
        std::lock_guard lock(m_mutex);
        m_ends.push_back(m_written + quint64(m_pending.size()));
    }
    ++m_appended;
    return true;
}

bool RowSpill::Publish()
{
    if (!Error().isEmpty())
        return false;
    if (m_file < 0) {
        std::lock_guard lock(m_mutex);
        m_memory.append(m_pending);
    } else {
        qsizetype done = 0;
        while (done < m_pending.size()) {
            const ssize_t wrote = ::pwrite(m_file, m_pending.constData() + done, size_t(m_pending.size() - done),
                                           off_t(m_written + quint64(done)));
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote <= 0)
                return Fail(wrote < 0 ? errno : ENOSPC);
            done += wrote;
        }
    }
    m_written += quint64(m_pending.size());
    m_pending.clear();
    std::lock_guard lock(m_mutex);
    m_published = m_appended;
    return true;
}

std::vector<TextRow> RowSpill::Read(qint64 first, qint64 count) const
{
    std::vector<TextRow> rows;
    const qint64 last = std::min(Count(), first + std::min(count, std::numeric_limits<qint64>::max() - first));
    if (first < 0 || first >= last)
        return rows;
    rows.reserve(size_t(last - first));
    QByteArray bytes;
    quint64 begin = 0;
    quint64 end = 0;
    {
        std::lock_guard lock(m_mutex);
        // The first rows are held as they came.
        for (; first < last && first < qint64(m_head.size()); ++first)
            rows.push_back(m_head[size_t(first)]);
        if (first >= last)
            return rows;
        const size_t from = size_t(first - kRowsInMemory);
        const size_t to = size_t(last - kRowsInMemory);
        begin = from == 0 ? 0 : m_ends[from - 1];
        end = m_ends[to - 1];
        if (m_file < 0)
            bytes = m_memory.mid(qsizetype(begin), qsizetype(end - begin));
    }
    if (m_file >= 0) {
        // Published bytes are never written again: no lock while they are read.
        bytes.resize(qsizetype(end - begin));
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t got =
                ::pread(m_file, bytes.data() + done, size_t(bytes.size() - done), off_t(begin + quint64(done)));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                Fail(got < 0 ? errno : EIO);
                return rows;
            }
            done += got;
        }
    }
    const char* at = bytes.constData();
    for (qint64 r = first; r < last; ++r)
        rows.push_back(Decode(at));
    return rows;
}

QString RowSpill::Error() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

} // namespace platform
