#include <platform/ProgramFiles.h>
#include <platform/Reporting.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <set>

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

// "<name>." and six ASCII letters, as QSaveFile names its copy. A suffix
// of one case only ("global.dll.backup") is left alone: it is more likely
// a person's copy, and only 1 in 32 of QSaveFile's names has one.
bool IsSaveCopyOf(const QString& entry, const QString& name)
{
    constexpr qsizetype kRandomPart = 6;
    if (name.isEmpty() || entry.size() != name.size() + 1 + kRandomPart || !entry.startsWith(name)
        || entry[name.size()] != QLatin1Char('.'))
        return false;
    bool lower = false;
    bool upper = false;
    for (qsizetype i = name.size() + 1; i < entry.size(); ++i) {
        const char16_t c = entry[i].unicode();
        lower |= c >= u'a' && c <= u'z';
        upper |= c >= u'A' && c <= u'Z';
        if (!(c >= u'a' && c <= u'z') && !(c >= u'A' && c <= u'Z'))
            return false;
    }
    return lower && upper;
}

} // namespace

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
