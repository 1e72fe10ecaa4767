#include "ProgramUpdate.h"

#include <platform/FileRule.h>
#include <platform/Profile.h>
#include <platform/ProgramFiles.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fetchel {

namespace {

// An installed program file is writable by its owner only, whatever bits
// the share gives it (a share often makes everything writable by all):
// readable by all, and executable by all when the source is executable.
mode_t InstalledMode(QFile::Permissions source)
{
    const bool executable = source & (QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther);
    return executable ? 0755 : 0644;
}

// The random hex digits of the names the update makes.
constexpr int kRandomDigits = 16;

// No separator, no "..", and no NUL, which would end the name the system
// is given early.
bool IsPlainFileName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && !name.contains(QLatin1String("..")) && !name.contains(QChar(u'\0'));
}

QString Size(qint64 bytes)
{
    return QStringLiteral("%1 字节").arg(bytes);
}

qint64 FileSystemFreeBytes(const QString& folder)
{
    std::error_code error;
    const std::filesystem::space_info space = std::filesystem::space(folder.toStdString(), error);
    if (error)
        return -1;
    return static_cast<qint64>(std::min<std::uintmax_t>(space.available, std::numeric_limits<qint64>::max()));
}

QString ErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

using platform::filerule::Descriptor;

// The program folder, opened once by the programs' rule of writing:
// every copy, rename and removal of the update happens inside it.
struct ProgramFolder {
    Descriptor fd;
    QString path;

    QString PathOf(const QString& name) const { return path + QLatin1Char('/') + name; }
};

// Opens `appDir` for the update; false with `reason` when it cannot be
// opened, or when someone else may write it (group or other write bit,
// sticky or not): another user could then put any file at any name the
// update moves.
bool OpenProgramFolder(const QString& appDir, ProgramFolder& folder, QString& reason)
{
    folder.path = appDir;
    folder.fd.Reset(platform::OpenFolderForWriting(appDir, false));
    struct stat st;
    if (!folder.fd.Valid() || ::fstat(folder.fd.Get(), &st) != 0) {
        const int error = errno;
        reason = QStringLiteral("无法打开程序目录 %1：%2")
                     .arg(appDir, error == EPERM ? platform::RefusedWriteText(appDir) : ErrorText(error));
        return false;
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        reason = QStringLiteral("程序目录 %1 其他用户可以写入，不能更新。请去掉组和其他用户对它的写权限"
                                "（chmod go-w %1）后再更新")
                     .arg(appDir);
        return false;
    }
    return true;
}

// The status of `name` in the folder (a link itself, not what it names).
bool StatAt(const ProgramFolder& folder, const QString& name, struct stat& st)
{
    return ::fstatat(folder.fd.Get(), QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool ExistsAt(const ProgramFolder& folder, const QString& name)
{
    struct stat st;
    return StatAt(folder, name, st);
}

using platform::FileVersion;

// A file the update made or moves is told from any other by its device,
// inode, size and times, as the settings reader tells versions apart: an
// inode number alone is given to a new file once the old one is gone.
// The journal keeps them as "device:inode:size:modified:changed".
QString RecordOf(const FileVersion& version)
{
    return QStringLiteral("%1:%2:%3:%4:%5")
        .arg(version.device)
        .arg(version.inode)
        .arg(version.size)
        .arg(version.modified)
        .arg(version.changed);
}

std::optional<FileVersion> VersionOfRecord(const QString& record)
{
    const QStringList parts = record.split(QLatin1Char(':'));
    if (parts.size() != 5)
        return std::nullopt;
    bool ok[5] = {};
    FileVersion version{parts[0].toULongLong(&ok[0]), parts[1].toULongLong(&ok[1]), parts[2].toLongLong(&ok[2]),
                        parts[3].toLongLong(&ok[3]), parts[4].toLongLong(&ok[4])};
    for (int i = 0; i < 5; ++i) {
        if (!ok[i] || parts[i].isEmpty() || !parts[i].front().isDigit())
            return std::nullopt;
    }
    return version;
}

// Whether a file is where the update left it, or was renamed by the update
// since it was recorded (its old file moved aside, its copy put in place):
// a rename sets a file's change time anew, and nothing else of it.
enum class Since { Recorded, Renamed };

bool IsVersion(const struct stat& st, const FileVersion& recorded, Since since)
{
    const FileVersion found = platform::VersionOf(st);
    return recorded.inode != 0 && found.device == recorded.device && found.inode == recorded.inode
        && found.size == recorded.size && found.modified == recorded.modified
        && (since == Since::Recorded ? found.changed == recorded.changed : found.changed >= recorded.changed);
}

// Whether the entry `name` (a link itself) is the one recorded.
bool IsRecordedEntry(const ProgramFolder& folder, const QString& name, const FileVersion& recorded, Since since)
{
    struct stat st;
    return StatAt(folder, name, st) && IsVersion(st, recorded, since);
}

// Whether `name` is the regular file the update made or moved, of the
// program's user (or root, whose old files it moves aside).
bool IsRecorded(const ProgramFolder& folder, const QString& name, const FileVersion& recorded, Since since)
{
    struct stat st;
    return StatAt(folder, name, st) && S_ISREG(st.st_mode) && platform::filerule::TrustedOwner(st.st_uid)
        && IsVersion(st, recorded, since);
}

// Removes `name` when it is the file recorded.
void RemoveRecorded(const ProgramFolder& folder, const QString& name, const FileVersion& recorded, Since since)
{
    if (IsRecorded(folder, name, recorded, since))
        ::unlinkat(folder.fd.Get(), QFile::encodeName(name).constData(), 0);
}

// What is known of one file before anything is copied.
struct Plan {
    QString name;
    QString source;
    QString reason; // empty: to be copied
    qint64 size = 0;
    bool leftOut = false; // neither the share nor the program folder has it
};

// Refuses a source that is missing, not a file, or above the limit, and a
// target that is a folder.
void Inspect(Plan& plan, const ProgramFolder& folder, qint64 maxFileBytes)
{
    const QFileInfo info(plan.source);
    struct stat installed;
    const bool hasTarget = StatAt(folder, plan.name, installed);
    if (!info.exists() && !hasTarget)
        plan.leftOut = true;
    else if (!info.exists())
        plan.reason = QStringLiteral("源文件不存在：%1").arg(plan.source);
    else if (!info.isFile())
        plan.reason = QStringLiteral("源不是文件：%1").arg(plan.source);
    else if (info.size() > maxFileBytes)
        plan.reason = QStringLiteral("文件太大：%1，超过上限 %2").arg(Size(info.size()), Size(maxFileBytes));
    else if (hasTarget && S_ISDIR(installed.st_mode))
        plan.reason = QStringLiteral("程序目录中的 %1 是文件夹，不能替换").arg(plan.name);
    else
        plan.size = info.size();
}

// Where the bytes of a file the update writes go: the file itself, or,
// when a test fills the disk, /dev/full, whose writes fail with ENOSPC as a
// full disk's do.
class WriteTarget {
public:
    WriteTarget(int fd, bool diskFull)
        : m_full(diskFull ? ::open("/dev/full", O_WRONLY | O_CLOEXEC) : -1)
        , m_fd(m_full.Valid() ? m_full.Get() : fd)
        , m_simulateFull(diskFull && !m_full.Valid())
    {
    }
    // False with the system's reason for the failed write, which is made
    // here, not through a buffer, so the reason is the one the system gave
    // for this very write.
    bool Write(const char* data, qint64 size, QString& reason) const
    {
        const int error = m_simulateFull ? ENOSPC : platform::filerule::WriteAll(m_fd, data, size_t(size));
        if (error != 0) {
            reason = ErrorText(error);
            return false;
        }
        return true;
    }

private:
    Descriptor m_full;
    int m_fd;
    bool m_simulateFull;
};

// Makes what was written to `fd` durable; false with the system's reason.
bool Sync(int fd, QString& reason)
{
    if (::fsync(fd) == 0)
        return true;
    reason = ErrorText(errno);
    return false;
}

// Every name the update makes for `name` starts so: its staged copies,
// then kRandomDigits hex digits, and its old file moved aside, "old-" and
// kRandomDigits hex digits.
QString StagedPrefix(const QString& name)
{
    return QStringLiteral(".") + name + QStringLiteral(".fetchel-");
}

QString BackupPrefix(const QString& name)
{
    return StagedPrefix(name) + QStringLiteral("old-");
}

// A name for the old file of `name` that no one can tell in advance; it is
// taken by a rename that replaces nothing.
QString NewBackupName(const QString& name)
{
    return BackupPrefix(name)
        + QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(kRandomDigits, QLatin1Char('0'));
}

// Makes renames and removals in the folder durable.
void SyncFolder(const ProgramFolder& folder)
{
    const Descriptor fd(::openat(folder.fd.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Valid())
        ::fsync(fd.Get());
}

// Renames `from` to `to` in the folder: over what is there when `replace`,
// else only where nothing is.
bool RenameAt(const ProgramFolder& folder, const QString& from, const QString& to, bool replace, QString& reason)
{
    const QByteArray fromName = QFile::encodeName(from);
    const QByteArray toName = QFile::encodeName(to);
    const bool renamed = replace
        ? ::renameat(folder.fd.Get(), fromName.constData(), folder.fd.Get(), toName.constData()) == 0
        : platform::RenameWithoutReplacing(folder.fd.Get(), fromName, folder.fd.Get(), toName);
    if (!renamed)
        reason = ErrorText(errno);
    return renamed;
}

// Copies `source` to a new file beside the target (`staged` names it,
// `version` records it) and checks the copy whole. Stops at `maxFileBytes`:
// a source may grow after it was measured. Nothing is left behind on
// failure.
bool Stage(const QString& source, const ProgramFolder& folder, const QString& name, qint64 maxFileBytes,
           const UpdateFaults& faults, QString& staged, FileVersion& version, QString& reason)
{
    if (faults.beforeCopy)
        faults.beforeCopy(name);
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.isFile()) {
        reason = QStringLiteral("源不是文件：%1").arg(source);
        return false;
    }
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        reason = QStringLiteral("无法读取 %1：%2").arg(source, in.errorString());
        return false;
    }
    // Made new beside the target, owner-only until whole, under a random
    // name: nothing another user put in the folder is written through.
    QString stagedName;
    const Descriptor temp(
        platform::CreateUniqueFileAt(folder.fd.Get(), StagedPrefix(name), kRandomDigits, QString(), stagedName));
    if (!temp.Valid()) {
        reason = QStringLiteral("无法在程序目录中写入：%1").arg(ErrorText(errno));
        return false;
    }
    bool kept = false;
    const auto removeUnlessKept = qScopeGuard([&] {
        if (!kept)
            ::unlinkat(folder.fd.Get(), QFile::encodeName(stagedName).constData(), 0);
    });
    const WriteTarget out(temp.Get(), faults.diskFull && faults.diskFull(name));
    char buffer[64 * 1024];
    qint64 copied = 0;
    for (;;) {
        const qint64 got = in.read(buffer, sizeof(buffer));
        if (got < 0) {
            reason = QStringLiteral("无法读取 %1：%2").arg(source, in.errorString());
            return false;
        }
        if (got == 0)
            break;
        copied += got;
        if (copied > maxFileBytes) {
            reason = QStringLiteral("文件太大：复制时超过上限 %1").arg(Size(maxFileBytes));
            return false;
        }
        if (!out.Write(buffer, got, reason)) {
            reason = QStringLiteral("写入失败：%1").arg(reason);
            return false;
        }
    }
    // A file system may report a full disk only when the data reach it.
    if (!Sync(temp.Get(), reason)) {
        reason = QStringLiteral("写入失败：%1").arg(reason);
        return false;
    }
    struct stat written;
    if (::fstat(temp.Get(), &written) != 0 || written.st_size != copied) {
        reason = QStringLiteral("复制不完整：%1").arg(folder.PathOf(stagedName));
        return false;
    }
    // Recorded as the mode change leaves it, the copy's last change.
    if (::fchmod(temp.Get(), InstalledMode(sourceInfo.permissions())) != 0 || ::fstat(temp.Get(), &written) != 0) {
        reason = QStringLiteral("写入失败：%1").arg(ErrorText(errno));
        return false;
    }
    staged = stagedName;
    version = platform::VersionOf(written);
    kept = true;
    return true;
}

// One file of an update that is being put in place. The journal records
// every name the update takes and each file it moves (RecordOf), so that
// nothing but those very files is ever renamed or removed.
struct Entry {
    QString name;
    QString staged;           // the copy beside the target, a name in the program folder
    FileVersion stagedFile;   // the copy
    bool hadTarget = false;
    QString backup;           // where the old target is moved aside
    FileVersion targetFile;   // the old target, when there was one
};

bool WriteJournal(const ProgramFolder& folder, const std::vector<Entry>& entries, const UpdateFaults& faults,
                  QString& reason)
{
    QJsonArray files;
    for (const Entry& entry : entries)
        files.append(QJsonObject{{QStringLiteral("name"), entry.name},
                                 {QStringLiteral("staged"), entry.staged},
                                 {QStringLiteral("stagedFile"), RecordOf(entry.stagedFile)},
                                 {QStringLiteral("hadTarget"), entry.hadTarget},
                                 {QStringLiteral("backup"), entry.backup},
                                 {QStringLiteral("targetFile"),
                                  entry.hadTarget ? RecordOf(entry.targetFile) : QString()}});
    // The journal says which files are renamed where: it is the program
    // user's alone, whatever the umask, and so it is checked when read.
    // Written as every file of the programs is, never through a link or
    // into a file another user put there.
    const QByteArray bytes = QJsonDocument(QJsonObject{{QStringLiteral("files"), files}}).toJson();
    QString written;
    const bool saved = platform::SaveFileAtomicallyAt(
        folder.fd.Get(), folder.path, JournalName(),
        [&](QFile& copy) {
            const WriteTarget out(copy.handle(), faults.diskFull && faults.diskFull(JournalName()));
            return out.Write(bytes.constData(), bytes.size(), written);
        },
        QFileDevice::ReadOwner | QFileDevice::WriteOwner, &reason);
    if (!saved) {
        if (!written.isEmpty())
            reason = written; // the system's own words for the failed write
        return false;
    }
    SyncFolder(folder);
    return true;
}

// A name as a message shows it: characters that would not show are given
// by their code.
QString Shown(const QString& name)
{
    QString shown;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

// The entries a journal records, for files of `names` only. False with
// `reason` when the journal is no regular file (a link, a FIFO, a device),
// is another user's or writable by group or others, is larger than a
// journal of `names` can be, cannot be read, or records anything else: a
// file outside the set, a name that is not a plain file name, a copy or an
// old file's name that is not one of the update's own, or no record of
// the files themselves.
bool ReadJournal(const ProgramFolder& folder, const QStringList& names, std::vector<Entry>& entries, QString& reason)
{
    // Neither a link nor a FIFO is followed or waited on.
    const Descriptor file(::openat(folder.fd.Get(), QFile::encodeName(JournalName()).constData(),
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.Valid()) {
        reason = errno == ELOOP ? QStringLiteral("是符号链接") : ErrorText(errno);
        return false;
    }
    struct stat st;
    if (::fstat(file.Get(), &st) != 0) {
        reason = ErrorText(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = QStringLiteral("不是普通文件");
        return false;
    }
    // One another user wrote, or could have, may name any file to move.
    if (st.st_uid != ::geteuid()) {
        reason = QStringLiteral("不属于运行更新的用户");
        return false;
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        reason = QStringLiteral("其他用户可以写入");
        return false;
    }
    const qint64 limit = kJournalBytesPerFile * std::max<qint64>(1, names.size());
    if (st.st_size > limit) {
        reason = QStringLiteral("有 %1，超过上限 %2").arg(Size(st.st_size), Size(limit));
        return false;
    }
    // Read to the limit only: the file may have grown since it was measured.
    QByteArray bytes(limit + 1, Qt::Uninitialized);
    qint64 total = 0;
    while (total < bytes.size()) {
        const ssize_t got = ::read(file.Get(), bytes.data() + total, static_cast<size_t>(bytes.size() - total));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            reason = ErrorText(errno);
            return false;
        }
        if (got == 0)
            break;
        total += got;
    }
    if (total > limit) {
        reason = QStringLiteral("超过上限 %1").arg(Size(limit));
        return false;
    }
    bytes.truncate(total);

    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    const QJsonValue files = document.object().value(QStringLiteral("files"));
    if (!document.isObject() || !files.isArray()) {
        reason = QStringLiteral("内容无法识别");
        return false;
    }
    // Which files first, each once and of the set; then the names and
    // records of what the update made.
    QStringList seen;
    std::vector<QJsonObject> objects;
    for (const QJsonValue& value : files.toArray()) {
        const QJsonObject object = value.toObject();
        const QJsonValue name = object.value(QStringLiteral("name"));
        const QJsonValue staged = object.value(QStringLiteral("staged"));
        const QJsonValue hadTarget = object.value(QStringLiteral("hadTarget"));
        if (!value.isObject() || !name.isString() || !staged.isString() || !hadTarget.isBool()) {
            reason = QStringLiteral("内容无法识别");
            return false;
        }
        if (!IsPlainFileName(name.toString()) || !names.contains(name.toString())) {
            reason = QStringLiteral("记录了不属于本次更新的文件 %1").arg(Shown(name.toString()));
            return false;
        }
        if (seen.contains(name.toString())) {
            reason = QStringLiteral("重复记录了文件 %1").arg(name.toString());
            return false;
        }
        seen << name.toString();
        objects.push_back(object);
    }
    for (const QJsonObject& object : objects) {
        Entry entry;
        entry.name = object.value(QStringLiteral("name")).toString();
        entry.staged = object.value(QStringLiteral("staged")).toString();
        entry.hadTarget = object.value(QStringLiteral("hadTarget")).toBool();
        if (!IsPlainFileName(entry.staged) || !entry.staged.startsWith(StagedPrefix(entry.name))
            || entry.staged.startsWith(BackupPrefix(entry.name))) {
            reason = QStringLiteral("记录了不属于本次更新的副本 %1").arg(Shown(entry.staged));
            return false;
        }
        const QJsonValue stagedFile = object.value(QStringLiteral("stagedFile"));
        const QJsonValue backup = object.value(QStringLiteral("backup"));
        const QJsonValue targetFile = object.value(QStringLiteral("targetFile"));
        if (!stagedFile.isString() || !backup.isString() || !targetFile.isString()) {
            reason = QStringLiteral("内容无法识别");
            return false;
        }
        entry.backup = backup.toString();
        if (!IsPlainFileName(entry.backup) || !entry.backup.startsWith(BackupPrefix(entry.name))
            || entry.backup.size() <= BackupPrefix(entry.name).size()) {
            reason = QStringLiteral("记录了不属于本次更新的旧文件名 %1").arg(Shown(entry.backup));
            return false;
        }
        const std::optional<FileVersion> stagedVersion = VersionOfRecord(stagedFile.toString());
        const std::optional<FileVersion> targetVersion = VersionOfRecord(targetFile.toString());
        if (!stagedVersion || (entry.hadTarget && !targetVersion)) {
            reason = QStringLiteral("内容无法识别");
            return false;
        }
        entry.stagedFile = *stagedVersion;
        if (entry.hadTarget)
            entry.targetFile = *targetVersion;
        entries.push_back(entry);
    }
    return true;
}

// Puts one staged copy in place, the old target moved aside first. Each
// step can be redone after a crash: a step already done is skipped. Only
// the files the journal records are ever moved.
bool PlaceEntry(const ProgramFolder& folder, const Entry& entry, QString& reason)
{
    if (!ExistsAt(folder, entry.staged)) {
        // Put in place before, or put back since by an undo that could not
        // finish: only the first is done.
        if (IsRecorded(folder, entry.name, entry.stagedFile, Since::Renamed))
            return true;
        reason = QStringLiteral("程序目录中的 %1 不是本次更新复制的文件").arg(entry.name);
        return false;
    }
    if (!IsRecorded(folder, entry.staged, entry.stagedFile, Since::Recorded)) {
        reason = QStringLiteral("%1 不是本次更新复制的文件").arg(folder.PathOf(entry.staged));
        return false;
    }
    struct stat target;
    const bool hasTarget = StatAt(folder, entry.name, target);
    // A folder is never moved aside (nor then removed as an old file).
    if (hasTarget && S_ISDIR(target.st_mode)) {
        reason = QStringLiteral("程序目录中的 %1 是文件夹，不能替换").arg(entry.name);
        return false;
    }
    if (entry.hadTarget && !IsRecordedEntry(folder, entry.backup, entry.targetFile, Since::Renamed)) {
        if (!IsRecordedEntry(folder, entry.name, entry.targetFile, Since::Recorded)) {
            reason = QStringLiteral("程序目录中的 %1 在更新时被更换").arg(entry.name);
            return false;
        }
        // Under a name no one had: the rename takes it only while free.
        if (!RenameAt(folder, entry.name, entry.backup, false, reason))
            return false;
    }
    // Where nothing is (any more): whatever was put there meanwhile stays.
    return RenameAt(folder, entry.staged, entry.name, false, reason);
}

// Puts the old file of one entry back and removes its copy: only the very
// files the journal records are renamed or removed.
bool RestoreEntry(const ProgramFolder& folder, const Entry& entry, QString& reason)
{
    if (entry.hadTarget && ExistsAt(folder, entry.backup)) {
        if (!IsRecorded(folder, entry.backup, entry.targetFile, Since::Renamed)) {
            reason = QStringLiteral("%1 不是更新移开的原文件，没有放回").arg(folder.PathOf(entry.backup));
            return false;
        }
        if (!RenameAt(folder, entry.backup, entry.name, true, reason))
            return false;
    } else if (!entry.hadTarget && !ExistsAt(folder, entry.staged)) {
        // The copy was put where nothing was before.
        RemoveRecorded(folder, entry.name, entry.stagedFile, Since::Renamed);
    }
    RemoveRecorded(folder, entry.staged, entry.stagedFile, Since::Recorded);
    return true;
}

bool RestoreAll(const ProgramFolder& folder, const std::vector<Entry>& entries, QString& reason)
{
    bool restored = true;
    for (const Entry& entry : entries)
        restored = RestoreEntry(folder, entry, reason) && restored;
    SyncFolder(folder);
    return restored;
}

void RemoveJournal(const ProgramFolder& folder)
{
    ::unlinkat(folder.fd.Get(), QFile::encodeName(JournalName()).constData(), 0);
}

// The last step: the old files and the journal go.
void Finish(const ProgramFolder& folder, const std::vector<Entry>& entries)
{
    SyncFolder(folder);
    for (const Entry& entry : entries)
        if (entry.hadTarget)
            RemoveRecorded(folder, entry.backup, entry.targetFile, Since::Renamed);
    RemoveJournal(folder);
    SyncFolder(folder);
}

// Removes the copies and old files an update of `names` may have left in
// the program folder, and the journal's own temporary copy a stop between
// its link and its rename leaves: regular files of the program's user (or
// root) only, never a folder, never anything else.
void RemoveLeftovers(const ProgramFolder& folder, const QStringList& names)
{
    const auto leftover = [&](const QString& entry) {
        if (entry.startsWith(JournalName() + QLatin1Char('.')) || platform::IsSaveCopyOf(entry, JournalName()))
            return true;
        return std::any_of(names.begin(), names.end(), [&](const QString& name) {
            return IsPlainFileName(name) && entry.startsWith(StagedPrefix(name));
        });
    };
    for (const QString& entry : platform::FolderEntries(folder.fd.Get())) {
        struct stat st;
        if (leftover(entry) && StatAt(folder, entry, st) && S_ISREG(st.st_mode)
            && platform::filerule::TrustedOwner(st.st_uid))
            ::unlinkat(folder.fd.Get(), QFile::encodeName(entry).constData(), 0);
    }
}

// Finishes an update its journal records, then removes leftovers. False
// (with `reason`) when the journal cannot be read or neither finishing nor
// undoing it succeeds: the folder is then left for a person to look at.
bool Recover(const ProgramFolder& folder, const QStringList& names, QString& reason)
{
    if (ExistsAt(folder, JournalName())) {
        std::vector<Entry> entries;
        QString refusal;
        if (!ReadJournal(folder, names, entries, refusal)) {
            reason = QStringLiteral("更新记录 %1 不能使用（%2），没有更改任何文件，请检查程序目录")
                         .arg(folder.PathOf(JournalName()), refusal);
            return false;
        }
        bool placed = true;
        QString failure;
        for (const Entry& entry : entries) {
            if (!PlaceEntry(folder, entry, failure)) {
                placed = false;
                break;
            }
        }
        if (!placed && !RestoreAll(folder, entries, failure)) {
            reason = QStringLiteral("上次中断的更新无法完成，也无法恢复：%1").arg(failure);
            return false;
        }
        Finish(folder, entries);
    }
    RemoveLeftovers(folder, names);
    return true;
}

} // namespace

QStringList ProgramFiles()
{
    // The suite's programs, which hold their libraries. The updater itself,
    // the SMS library and global.dll are not replaced. Libraries that older
    // installations kept beside the programs are no longer named: a server
    // folder without them must not refuse the update.
    return {QStringLiteral("Spoolet"), QStringLiteral("Ledgrin"), QStringLiteral("Lobbix"),
            QStringLiteral("Schemore")};
}

QString ReadServerPath(const QString& appDir)
{
    return GetPrivateProfileString(QStringLiteral("Systemset"), QStringLiteral("ServerPath"), QString(),
                                   appDir + QStringLiteral("/global.dll"));
}

qint64 ReadMaxFileBytes(const QString& appDir)
{
    const qint64 megabytes = GetPrivateProfileInt(QStringLiteral("Systemset"), QStringLiteral("MaxFileSize"), 0,
                                                  appDir + QStringLiteral("/global.dll"));
    // Beyond 1 TiB the setting is a typo, not a program file.
    if (megabytes <= 0 || megabytes > (qint64(1) << 20))
        return kDefaultMaxFileBytes;
    return megabytes << 20;
}

QString JournalName()
{
    return QStringLiteral(".fetchel-update");
}

UpdateReport UpdateProgramFiles(const QString& serverPath, const QString& appDir, const QStringList& files,
                                const UpdateLimits& limits, const UpdateFaults& faults)
{
    UpdateReport report;
    ProgramFolder folder;
    QString recovery;
    if (!OpenProgramFolder(appDir, folder, recovery)) {
        report.failures.push_back({appDir, recovery});
        return report;
    }
    if (!Recover(folder, files, recovery)) {
        report.failures.push_back({JournalName(), recovery});
        return report;
    }
    if (serverPath.isEmpty()) {
        report.failures.push_back({QStringLiteral("ServerPath"), QStringLiteral("global.dll 中没有设置 ServerPath")});
        return report;
    }
    std::vector<Plan> plans;
    qint64 needed = 0;
    for (const QString& name : files) {
        Plan plan{name, serverPath + QLatin1Char('/') + name, {}, 0, false};
        if (!IsPlainFileName(name))
            plan.reason = QStringLiteral("文件名不允许");
        else
            Inspect(plan, folder, limits.maxFileBytes);
        if (plan.reason.isEmpty())
            needed += plan.size;
        plans.push_back(std::move(plan));
    }
    // Every copy is written whole beside its target before the old file
    // goes, so all of them must fit at once.
    const qint64 free = limits.freeBytes ? limits.freeBytes(appDir) : FileSystemFreeBytes(appDir);
    if (needed > 0 && free >= 0 && free < needed) {
        const QString reason = QStringLiteral("程序目录所在磁盘空间不足：需要 %1，只有 %2 可用，没有复制任何文件")
                                   .arg(Size(needed), Size(free));
        for (Plan& plan : plans) {
            if (plan.reason.isEmpty() && !plan.leftOut)
                plan.reason = reason;
        }
    }
    for (const Plan& plan : plans) {
        if (!plan.reason.isEmpty())
            report.failures.push_back({plan.name, plan.reason});
    }
    if (!report.failures.empty())
        return report;

    // Every copy beside its target first.
    std::vector<Entry> entries;
    const auto removeStaged = [&] {
        for (const Entry& entry : entries)
            RemoveRecorded(folder, entry.staged, entry.stagedFile, Since::Recorded);
    };
    for (const Plan& plan : plans) {
        if (plan.leftOut)
            continue;
        Entry entry;
        entry.name = plan.name;
        struct stat target;
        entry.hadTarget = StatAt(folder, plan.name, target);
        entry.backup = NewBackupName(plan.name);
        if (entry.hadTarget)
            entry.targetFile = platform::VersionOf(target);
        QString reason;
        if (!Stage(plan.source, folder, plan.name, limits.maxFileBytes, faults, entry.staged, entry.stagedFile,
                   reason)) {
            removeStaged();
            report.failures.push_back({plan.name, reason});
            return report;
        }
        entries.push_back(entry);
    }
    if (entries.empty())
        return report;

    // Then, recorded in the journal, every copy in place.
    QString reason;
    if (!WriteJournal(folder, entries, faults, reason)) {
        removeStaged();
        RemoveJournal(folder); // whatever took its name meanwhile
        report.failures.push_back({JournalName(), QStringLiteral("无法写入更新记录：%1").arg(reason)});
        return report;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        if (faults.crashBeforePlacing && faults.crashBeforePlacing(static_cast<int>(i))) {
            report.failures.push_back({entries[i].name, QStringLiteral("更新中断")});
            return report;
        }
        bool placed = false;
        if (faults.placingFails && faults.placingFails(entries[i].name))
            reason = ErrorText(EPERM);
        else
            placed = PlaceEntry(folder, entries[i], reason);
        if (!placed) {
            QString undo;
            if (!RestoreAll(folder, entries, undo)) {
                // The journal stays: the next run finishes or undoes it.
                report.failures.push_back({entries[i].name, QStringLiteral("无法替换：%1；恢复原文件失败：%2，下次运行时恢复")
                                                                  .arg(reason, undo)});
                return report;
            }
            RemoveJournal(folder);
            SyncFolder(folder);
            report.failures.push_back({entries[i].name, QStringLiteral("无法替换：%1").arg(reason)});
            return report;
        }
    }
    Finish(folder, entries);
    for (const Entry& entry : entries)
        report.replaced << entry.name;
    return report;
}

QString FailureText(const UpdateReport& report)
{
    // All or nothing: one failure leaves every program file as it was.
    QString text = QStringLiteral("程序文件没有更新，程序目录中的文件保持原样：");
    for (const FileFailure& failure : report.failures)
        text += QStringLiteral("\n%1：%2").arg(failure.file, failure.reason);
    return text;
}

} // namespace fetchel
