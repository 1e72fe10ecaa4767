#include <platform/ProgramFiles.h>
#include <platform/Reporting.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <QDeadlineTimer>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace platform {

namespace {

std::mutex g_reportedMutex;
std::set<QString> g_reported;

// Once per path and what it is: settings are read key by key, and one
// refused file must not bring one box per key.
void ReportOnce(const QString& path, qint64 limit)
{
    const QFileInfo info(path);
    const QString seen = QStringLiteral("%1|%2|%3").arg(path, info.symLinkTarget()).arg(info.size());
    {
        std::lock_guard lock(g_reportedMutex);
        if (!g_reported.insert(seen).second)
            return;
    }
    Report(RefusedFileText(path, limit), QStringLiteral("错误"));
}

} // namespace

QString RefusedFileText(const QString& path, qint64 limit)
{
    return QStringLiteral("文件 %1 不是普通文件或大于 %2 字节，未读取。").arg(path).arg(limit);
}

FileState CheckProgramFile(const QString& path, qint64 limit)
{
    const QFileInfo info(path); // follows links: a link to a device is no regular file
    if (!info.exists())
        return FileState::Missing;
    if (!info.isFile() || info.size() > limit) {
        ReportOnce(path, limit);
        return FileState::Refused;
    }
    return FileState::Usable;
}

std::optional<QByteArray> ReadProgramFile(const QString& path, qint64 limit)
{
    if (CheckProgramFile(path, limit) != FileState::Usable)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Bounded even if the file was replaced after the check.
    QByteArray bytes = file.read(limit + 1);
    if (bytes.size() > limit) {
        ReportOnce(path, limit);
        return std::nullopt;
    }
    return bytes;
}

namespace {

constexpr int kSaveCopyDigits = 6;

// Every save copy of `name` starts so; kSaveCopyDigits hex digits follow.
QString SaveCopyPrefix(const QString& name)
{
    return QLatin1Char('.') + name + QStringLiteral(".saving-");
}

mode_t ModeOf(QFileDevice::Permissions permissions)
{
    mode_t mode = 0;
    const std::pair<QFileDevice::Permission, mode_t> bits[] = {
        {QFileDevice::ReadOwner, S_IRUSR},  {QFileDevice::WriteOwner, S_IWUSR}, {QFileDevice::ExeOwner, S_IXUSR},
        {QFileDevice::ReadGroup, S_IRGRP},  {QFileDevice::WriteGroup, S_IWGRP}, {QFileDevice::ExeGroup, S_IXGRP},
        {QFileDevice::ReadOther, S_IROTH},  {QFileDevice::WriteOther, S_IWOTH}, {QFileDevice::ExeOther, S_IXOTH},
    };
    for (const auto& [permission, bit] : bits)
        if (permissions.testFlag(permission))
            mode |= bit;
    return mode;
}

QFileDevice::Permissions PermissionsOf(mode_t mode)
{
    QFileDevice::Permissions permissions;
    const std::pair<mode_t, QFileDevice::Permissions> bits[] = {
        {S_IRUSR, QFileDevice::ReadOwner | QFileDevice::ReadUser},
        {S_IWUSR, QFileDevice::WriteOwner | QFileDevice::WriteUser},
        {S_IXUSR, QFileDevice::ExeOwner | QFileDevice::ExeUser},
        {S_IRGRP, QFileDevice::ReadGroup},  {S_IWGRP, QFileDevice::WriteGroup}, {S_IXGRP, QFileDevice::ExeGroup},
        {S_IROTH, QFileDevice::ReadOther},  {S_IWOTH, QFileDevice::WriteOther}, {S_IXOTH, QFileDevice::ExeOther},
    };
    for (const auto& [bit, permission] : bits)
        if (mode & bit)
            permissions |= permission;
    return permissions;
}

// The process's umask, read without changing it (umask(2) would, for
// every thread at once).
mode_t CurrentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask & 0777);
            }
    return 022;
}

bool TrustedOwner(uid_t owner)
{
    return owner == ::geteuid() || owner == 0;
}

// The folder of an absolute path ("/" for an entry of the root).
QByteArray FolderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

QByteArray NameOf(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// Whether a link in `folder` may be followed: the folder is the program
// user's or root's and no one else may write it, so no one else can have
// put the link there or can change it.
bool TrustedFolder(const QByteArray& folder)
{
    struct stat st;
    return ::stat(folder.constData(), &st) == 0 && S_ISDIR(st.st_mode) && TrustedOwner(st.st_uid)
        && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

enum class Reach {
    Usable,  // missing, or a file of the program's user (or root) reached through trusted links
    Refused, // an untrusted link, or another user's file: told
    Failed,  // anything else (a folder, a file of a sort not written, an unreadable path): errno says
};

// What a write to a path reaches.
struct WriteTarget {
    Reach reach = Reach::Failed;
    QByteArray path; // the entry written (absolute, not a link), or the link refused
    bool exists = false;
    struct stat status {}; // when it exists
};

// Follows the links at `path` by the rules of the writing functions.
// `devices`: a character device may be the file.
WriteTarget ResolveWriteTarget(const QString& path, bool devices)
{
    constexpr int kMaxLinks = 40; // as the kernel's own bound
    WriteTarget target;
    QByteArray current = QFile::encodeName(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
    for (int depth = 0; depth <= kMaxLinks; ++depth) {
        target.path = current;
        struct stat st;
        if (::lstat(current.constData(), &st) != 0) {
            target.reach = errno == ENOENT ? Reach::Usable : Reach::Failed;
            return target;
        }
        if (!S_ISLNK(st.st_mode)) {
            target.exists = true;
            target.status = st;
            if (S_ISREG(st.st_mode))
                target.reach = TrustedOwner(st.st_uid) ? Reach::Usable : Reach::Refused;
            else if (S_ISCHR(st.st_mode) && devices)
                target.reach = Reach::Usable; // only root makes device nodes
            else if (!TrustedOwner(st.st_uid))
                target.reach = Reach::Refused;
            else {
                target.reach = Reach::Failed;
                errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            }
            return target;
        }
        if (!TrustedOwner(st.st_uid) || !TrustedFolder(FolderOf(current))) {
            target.reach = Reach::Refused;
            return target;
        }
        QByteArray named(PATH_MAX, Qt::Uninitialized);
        const ssize_t length = ::readlink(current.constData(), named.data(), size_t(named.size()));
        if (length <= 0 || length >= named.size()) {
            target.reach = Reach::Failed;
            return target;
        }
        named.truncate(length);
        current = named.startsWith('/') ? named : FolderOf(current) + '/' + named;
    }
    target.reach = Reach::Failed;
    errno = ELOOP;
    return target;
}

std::mutex g_refusedWritesMutex;
std::set<QString> g_refusedWrites;

// Told once per path and what was met there: settings are written key by
// key, and one refused file must not bring one box per key.
void ReportRefusedWrite(const QString& path, const WriteTarget& target)
{
    struct stat st {};
    ::lstat(target.path.constData(), &st);
    const QString seen = QStringLiteral("%1|%2|%3|%4|%5|%6.%7")
                             .arg(path, QFile::decodeName(target.path))
                             .arg(qulonglong(st.st_ino))
                             .arg(qulonglong(st.st_uid))
                             .arg(qulonglong(st.st_mode))
                             .arg(qlonglong(st.st_ctim.tv_sec))
                             .arg(qlonglong(st.st_ctim.tv_nsec));
    {
        std::lock_guard lock(g_refusedWritesMutex);
        if (!g_refusedWrites.insert(seen).second)
            return;
    }
    Report(RefusedWriteText(path), QStringLiteral("错误"));
}

QString ErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool WriteAll(int file, const QByteArray& bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t done = ::write(file, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        written += done;
    }
    return true;
}

} // namespace

QString RefusedWriteText(const QString& path)
{
    return QStringLiteral("文件 %1 是其他用户可以更换的链接或其他用户的文件，未写入。").arg(path);
}

bool MayWriteFile(const QString& path)
{
    const WriteTarget target = ResolveWriteTarget(path, false);
    if (target.reach == Reach::Refused)
        ReportRefusedWrite(path, target);
    if (target.reach != Reach::Usable)
        return false;
    return ::access((target.exists ? target.path : FolderOf(target.path)).constData(), W_OK) == 0;
}

int OpenFileForWriting(const QString& path, int flags, unsigned mode)
{
    const int access = flags & ~(O_CREAT | O_EXCL | O_TRUNC | O_NOFOLLOW | O_NONBLOCK);
    // A name changed between the look and the open is looked at again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const WriteTarget target = ResolveWriteTarget(path, true);
        if (target.reach == Reach::Refused) {
            ReportRefusedWrite(path, target);
            errno = EPERM;
            return -1;
        }
        if (target.reach == Reach::Failed)
            return -1;
        if (!target.exists) {
            if (!(flags & O_CREAT)) {
                errno = ENOENT;
                return -1;
            }
            const int made = ::open(target.path.constData(), access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            if (made >= 0 || errno != EEXIST)
                return made;
            continue;
        }
        // Never blocks on a FIFO put in a file's place meanwhile (a device
        // opens as it always has); truncated only once known to be the file
        // looked at.
        const bool regular = S_ISREG(target.status.st_mode);
        const int file = ::open(target.path.constData(), access | O_NOFOLLOW | O_CLOEXEC | (regular ? O_NONBLOCK : 0));
        if (file < 0) {
            if (errno == ELOOP)
                continue;
            return -1;
        }
        struct stat st;
        if (::fstat(file, &st) != 0 || st.st_dev != target.status.st_dev || st.st_ino != target.status.st_ino) {
            ::close(file);
            continue;
        }
        if ((regular && ::fcntl(file, F_SETFL, ::fcntl(file, F_GETFL) & ~O_NONBLOCK) != 0)
            || ((flags & O_TRUNC) && S_ISREG(st.st_mode) && ::ftruncate(file, 0) != 0)) {
            const int error = errno;
            ::close(file);
            errno = error;
            return -1;
        }
        return file;
    }
    errno = EAGAIN;
    return -1;
}

int CreateUniqueFile(const QString& prefix, int digits, const QString& suffix, QString& path)
{
    digits = std::clamp(digits, 1, 16);
    const quint64 mask = digits == 16 ? ~quint64(0) : (quint64(1) << (4 * digits)) - 1;
    for (int attempt = 0; attempt < 16; ++attempt) {
        // From the system's generator: the name cannot be told in advance.
        const quint64 random = QRandomGenerator::system()->generate64() & mask;
        const QString candidate = prefix + QString::number(random, 16).rightJustified(digits, QLatin1Char('0')) + suffix;
        const int file = ::open(QFile::encodeName(candidate).constData(),
                                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file >= 0) {
            // Owner-only whatever the umask took away or not.
            if (::fchmod(file, 0600) != 0) {
                const int error = errno;
                ::close(file);
                ::unlink(QFile::encodeName(candidate).constData());
                errno = error;
                return -1;
            }
            path = candidate;
            return file;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

bool LockFileWithin(int file, int milliseconds, const std::function<bool()>& cancelled)
{
    constexpr auto kLookEvery = std::chrono::milliseconds(10);
    QDeadlineTimer deadline(milliseconds);
    for (;;) {
        if (::flock(file, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (deadline.hasExpired() || (cancelled && cancelled()))
            return false;
        std::this_thread::sleep_for(kLookEvery);
    }
}

QFileDevice::Permissions PermissionsToKeep(const QString& path)
{
    const WriteTarget target = ResolveWriteTarget(path, false);
    if (target.reach == Reach::Usable && target.exists)
        return PermissionsOf(target.status.st_mode);
    return PermissionsOf(0666 & ~CurrentUmask());
}

bool SaveFileAtomically(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions,
                        QString* failure)
{
    return SaveFileAtomically(
        path, [&bytes](QFile& copy) { return WriteAll(copy.handle(), bytes); }, permissions, failure);
}

bool SaveFileAtomically(const QString& path, const std::function<bool(QFile& copy)>& write,
                        QFileDevice::Permissions permissions, QString* failure)
{
    const auto fail = [failure](const QString& reason) {
        if (failure)
            *failure = reason;
        return false;
    };
    const WriteTarget target = ResolveWriteTarget(path, false);
    if (target.reach == Reach::Refused) {
        ReportRefusedWrite(path, target);
        return fail(RefusedWriteText(path));
    }
    if (target.reach == Reach::Failed)
        return fail(ErrorText(errno));
    // A file kept read-only stays as it is.
    if (target.exists && ::access(target.path.constData(), W_OK) != 0)
        return fail(ErrorText(errno));
    QString copyPath;
    const QString prefix = QFile::decodeName(FolderOf(target.path)) + QLatin1Char('/')
                           + SaveCopyPrefix(QFile::decodeName(NameOf(target.path)));
    const int file = CreateUniqueFile(prefix, kSaveCopyDigits, QString(), copyPath);
    if (file < 0)
        return fail(ErrorText(errno));
    const QByteArray copyName = QFile::encodeName(copyPath);
    bool written = false;
    {
        QFile copy;
        if (copy.open(file, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
            written = write(copy) && copy.flush();
            copy.close();
        }
    }
    // Owner-only until it is whole; then its own permissions, before it
    // takes the file's name.
    int error = written ? 0 : EIO;
    if (written && (::fsync(file) != 0 || ::fchmod(file, ModeOf(permissions)) != 0)) {
        error = errno;
        written = false;
    }
    if (::close(file) != 0 && written) {
        error = errno;
        written = false;
    }
    if (written && ::rename(copyName.constData(), target.path.constData()) != 0) {
        error = errno;
        written = false;
    }
    if (!written) {
        ::unlink(copyName.constData());
        return fail(ErrorText(error));
    }
    return true;
}

bool IsSaveCopyOf(const QString& entry, const QString& name)
{
    const QString prefix = SaveCopyPrefix(name);
    if (name.isEmpty() || entry.size() != prefix.size() + kSaveCopyDigits || !entry.startsWith(prefix))
        return false;
    for (qsizetype i = prefix.size(); i < entry.size(); ++i) {
        const char16_t c = entry[i].unicode();
        if (!(c >= u'0' && c <= u'9') && !(c >= u'a' && c <= u'f'))
            return false;
    }
    return true;
}

QStringList RemoveLeftoverSaveCopies(const QString& folder, const QStringList& names)
{
    QStringList removed;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& entry : entries) {
        if (!std::any_of(names.begin(), names.end(), [&](const QString& name) { return IsSaveCopyOf(entry, name); }))
            continue;
        const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + entry);
        struct stat st;
        if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) || now - st.st_mtime < kLeftoverCopyAgeSeconds)
            continue;
        if (::unlink(path.constData()) == 0)
            removed << entry;
    }
    return removed;
}

bool MakeOwnerOnly(const QString& path)
{
    const int file = OpenFileForWriting(path, O_WRONLY | O_CREAT, 0600);
    if (file < 0)
        return false;
    struct stat st;
    const bool restricted = ::fstat(file, &st) == 0 && S_ISREG(st.st_mode) && ::fchmod(file, 0600) == 0;
    return ::close(file) == 0 && restricted;
}

} // namespace platform
