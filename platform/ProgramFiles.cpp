#include <platform/ProgramFiles.h>
#include <platform/Reporting.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <set>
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

constexpr qsizetype kSaveCopyDigits = 6;

// Every save copy of `name` starts so; kSaveCopyDigits hex digits follow.
QString SaveCopyPrefix(const QString& name)
{
    return QLatin1Char('.') + name + QStringLiteral(".saving-");
}

// Exactly SaveCopyPrefix(name) and six lower-case hex digits.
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

// The file a write to `path` replaces: a link is followed to what it names.
QFileInfo ReplacedFile(const QString& path)
{
    QFileInfo info(path);
    for (int depth = 0; depth < 40 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info;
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

bool SaveFileAtomically(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions)
{
    const QFileInfo target = ReplacedFile(path);
    if (target.isDir() || (target.exists() && !target.isWritable()))
        return false;
    const QString prefix = target.absolutePath() + QLatin1Char('/') + SaveCopyPrefix(target.fileName());
    QByteArray copy;
    int file = -1;
    for (int attempt = 0; attempt < 16 && file < 0; ++attempt) {
        const quint32 random = QRandomGenerator::global()->bounded(quint32(1) << (4 * kSaveCopyDigits));
        copy = QFile::encodeName(prefix + QString::number(random, 16).rightJustified(kSaveCopyDigits, QLatin1Char('0')));
        file = ::open(copy.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file < 0 && errno != EEXIST)
            return false;
    }
    if (file < 0)
        return false;
    // The permissions hold before the first byte: a secret is never readable by others.
    bool written = ::fchmod(file, ModeOf(permissions)) == 0 && WriteAll(file, bytes) && ::fsync(file) == 0;
    written = ::close(file) == 0 && written;
    if (!written || ::rename(copy.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        ::unlink(copy.constData());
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
    const int file = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0)
        return false;
    const bool restricted = ::fchmod(file, 0600) == 0;
    return ::close(file) == 0 && restricted;
}

} // namespace platform
