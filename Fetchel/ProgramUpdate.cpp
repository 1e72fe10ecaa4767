#include "ProgramUpdate.h"

#include <platform/Profile.h>
#include <platform/ProgramFiles.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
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

// The random hex digits of a staged copy's name.
constexpr int kStagedDigits = 6;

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
void Inspect(Plan& plan, const QString& target, qint64 maxFileBytes)
{
    const QFileInfo info(plan.source);
    const QFileInfo installed(target);
    if (!info.exists() && !installed.exists() && !installed.isSymLink())
        plan.leftOut = true;
    else if (!info.exists())
        plan.reason = QStringLiteral("源文件不存在：%1").arg(plan.source);
    else if (!info.isFile())
        plan.reason = QStringLiteral("源不是文件：%1").arg(plan.source);
    else if (info.size() > maxFileBytes)
        plan.reason = QStringLiteral("文件太大：%1，超过上限 %2").arg(Size(info.size()), Size(maxFileBytes));
    else if (installed.isDir() && !installed.isSymLink())
        plan.reason = QStringLiteral("程序目录中的 %1 是文件夹，不能替换").arg(plan.name);
    else
        plan.size = info.size();
}

QString ErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A descriptor closed when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// Writes all `size` bytes to `fd`; false with the system's errno in `error`.
// The write is made here, not through a buffer, so the reason is the one
// the system gave for this very write.
bool WriteAll(int fd, const char* data, qint64 size, int& error)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            error = written < 0 ? errno : EIO;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// Where the bytes of a file the update writes go: the file itself, or,
// when a test fills the disk, /dev/full, whose writes fail with ENOSPC as a
// full disk's do.
class WriteTarget {
public:
    WriteTarget(int fd, bool diskFull)
        : m_full(diskFull ? ::open("/dev/full", O_WRONLY | O_CLOEXEC) : -1)
        , m_fd(m_full.Get() >= 0 ? m_full.Get() : fd)
        , m_simulateFull(diskFull && m_full.Get() < 0)
    {
    }
    // False with the system's reason for the failed write.
    bool Write(const char* data, qint64 size, QString& reason) const
    {
        int error = ENOSPC;
        if (m_simulateFull || !WriteAll(m_fd, data, size, error)) {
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

QString StagedPrefix(const QString& name)
{
    return QStringLiteral(".") + name + QStringLiteral(".fetchel-");
}

QString BackupName(const QString& name)
{
    return StagedPrefix(name) + QStringLiteral("old");
}

// Makes renames and removals in `folder` durable.
void SyncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

bool Exists(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool Rename(const QString& from, const QString& to, QString& reason)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    reason = ErrorText(errno);
    return false;
}

// Copies `source` to a new file beside the target (`staged` names it) and
// checks the copy whole. Stops at `maxFileBytes`: a source may grow after it
// was measured. Nothing is left behind on failure.
bool Stage(const QString& source, const QString& appDir, const QString& name, qint64 maxFileBytes,
           const UpdateFaults& faults, QString& staged, QString& reason)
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
    QString stagedPath;
    const Descriptor temp(platform::CreateUniqueFile(appDir + QLatin1Char('/') + StagedPrefix(name), kStagedDigits,
                                                     QString(), stagedPath));
    if (temp.Get() < 0) {
        reason = QStringLiteral("无法在程序目录中写入：%1").arg(ErrorText(errno));
        return false;
    }
    bool kept = false;
    const auto removeUnlessKept = qScopeGuard([&] {
        if (!kept)
            ::unlink(QFile::encodeName(stagedPath).constData());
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
        reason = QStringLiteral("复制不完整：%1").arg(stagedPath);
        return false;
    }
    if (::fchmod(temp.Get(), InstalledMode(sourceInfo.permissions())) != 0) {
        reason = QStringLiteral("写入失败：%1").arg(ErrorText(errno));
        return false;
    }
    staged = QFileInfo(stagedPath).fileName();
    kept = true;
    return true;
}

// One file of an update that is being put in place.
struct Entry {
    QString name;
    QString staged;   // the copy beside the target, a name in the program folder
    bool hadTarget = false;
};

QString JournalPath(const QString& appDir)
{
    return appDir + QLatin1Char('/') + JournalName();
}

bool WriteJournal(const QString& appDir, const std::vector<Entry>& entries, const UpdateFaults& faults,
                  QString& reason)
{
    QJsonArray files;
    for (const Entry& entry : entries)
        files.append(QJsonObject{{QStringLiteral("name"), entry.name},
                                 {QStringLiteral("staged"), entry.staged},
                                 {QStringLiteral("hadTarget"), entry.hadTarget}});
    // The journal says which files are renamed where: it is the program
    // user's alone, whatever the umask, and so it is checked when read.
    // Written as every file of the programs is, never through a link or
    // into a file another user put there.
    const QByteArray bytes = QJsonDocument(QJsonObject{{QStringLiteral("files"), files}}).toJson();
    QString written;
    const bool saved = platform::SaveFileAtomically(
        JournalPath(appDir),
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
    SyncFolder(appDir);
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
// is another user's or writable by group or others, is larger than a journal of `names` can be, cannot be read, or records
// anything else: a file outside the set, a name that is not a plain file
// name, a copy that is not one of the update's own.
bool ReadJournal(const QString& appDir, const QStringList& names, std::vector<Entry>& entries, QString& reason)
{
    // Neither a link nor a FIFO is followed or waited on.
    const Descriptor file(::open(QFile::encodeName(JournalPath(appDir)).constData(),
                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.Get() < 0) {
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
    QStringList seen;
    for (const QJsonValue& value : files.toArray()) {
        const QJsonObject object = value.toObject();
        const QJsonValue name = object.value(QStringLiteral("name"));
        const QJsonValue staged = object.value(QStringLiteral("staged"));
        const QJsonValue hadTarget = object.value(QStringLiteral("hadTarget"));
        if (!value.isObject() || !name.isString() || !staged.isString() || !hadTarget.isBool()) {
            reason = QStringLiteral("内容无法识别");
            return false;
        }
        const Entry entry{name.toString(), staged.toString(), hadTarget.toBool()};
        // Only a file the update replaces, each once.
        if (!IsPlainFileName(entry.name) || !names.contains(entry.name)) {
            reason = QStringLiteral("记录了不属于本次更新的文件 %1").arg(Shown(entry.name));
            return false;
        }
        if (seen.contains(entry.name)) {
            reason = QStringLiteral("重复记录了文件 %1").arg(entry.name);
            return false;
        }
        if (!IsPlainFileName(entry.staged) || !entry.staged.startsWith(StagedPrefix(entry.name))
            || entry.staged == BackupName(entry.name)) {
            reason = QStringLiteral("记录了不属于本次更新的副本 %1").arg(Shown(entry.staged));
            return false;
        }
        seen << entry.name;
        entries.push_back(entry);
    }
    return true;
}

// Puts one staged copy in place, the old target moved aside first. Each
// step can be redone after a crash: a step already done is skipped.
bool PlaceEntry(const QString& appDir, const Entry& entry, QString& reason)
{
    const QString target = appDir + QLatin1Char('/') + entry.name;
    const QString staged = appDir + QLatin1Char('/') + entry.staged;
    const QString backup = appDir + QLatin1Char('/') + BackupName(entry.name);
    if (!Exists(staged))
        return true;
    // A folder is never moved aside (nor then removed as an old file).
    if (QFileInfo(target).isDir() && !QFileInfo(target).isSymLink()) {
        reason = QStringLiteral("程序目录中的 %1 是文件夹，不能替换").arg(entry.name);
        return false;
    }
    if (entry.hadTarget && Exists(target) && !Exists(backup) && !Rename(target, backup, reason))
        return false;
    return Rename(staged, target, reason);
}

// Puts the old file of one entry back and removes its copy.
bool RestoreEntry(const QString& appDir, const Entry& entry, QString& reason)
{
    const QString target = appDir + QLatin1Char('/') + entry.name;
    const QString staged = appDir + QLatin1Char('/') + entry.staged;
    const QString backup = appDir + QLatin1Char('/') + BackupName(entry.name);
    if (Exists(backup)) {
        if (!Rename(backup, target, reason))
            return false;
    } else if (!entry.hadTarget && !Exists(staged) && Exists(target)) {
        // The copy was put where nothing was before.
        if (::unlink(QFile::encodeName(target).constData()) != 0 && errno != ENOENT) {
            reason = QStringLiteral("无法删除 %1：%2").arg(target, ErrorText(errno));
            return false;
        }
    }
    QFile::remove(staged);
    return true;
}

bool RestoreAll(const QString& appDir, const std::vector<Entry>& entries, QString& reason)
{
    bool restored = true;
    for (const Entry& entry : entries)
        restored = RestoreEntry(appDir, entry, reason) && restored;
    SyncFolder(appDir);
    return restored;
}

// The last step: the old files and the journal go.
void Finish(const QString& appDir, const std::vector<Entry>& entries)
{
    SyncFolder(appDir);
    for (const Entry& entry : entries)
        QFile::remove(appDir + QLatin1Char('/') + BackupName(entry.name));
    QFile::remove(JournalPath(appDir));
    SyncFolder(appDir);
}

// Removes the copies and old files an update of `names` may have left in
// the program folder, and the journal's own temporary copy a stop between
// its link and its rename leaves (never a folder, never anything else).
void RemoveLeftovers(const QString& appDir, const QStringList& names)
{
    const QStringList entries = QDir(appDir).entryList(QDir::Files | QDir::System | QDir::Hidden);
    for (const QString& entry : entries) {
        if (entry.startsWith(JournalName() + QLatin1Char('.')) || platform::IsSaveCopyOf(entry, JournalName()))
            QFile::remove(appDir + QLatin1Char('/') + entry);
    }
    for (const QString& name : names) {
        if (!IsPlainFileName(name))
            continue;
        for (const QString& entry : entries) {
            if (entry.startsWith(StagedPrefix(name)))
                QFile::remove(appDir + QLatin1Char('/') + entry);
        }
    }
}

// Finishes an update its journal records, then removes leftovers. False
// (with `reason`) when the journal cannot be read or neither finishing nor
// undoing it succeeds: the folder is then left for a person to look at.
bool Recover(const QString& appDir, const QStringList& names, QString& reason)
{
    if (Exists(JournalPath(appDir))) {
        std::vector<Entry> entries;
        QString refusal;
        if (!ReadJournal(appDir, names, entries, refusal)) {
            reason = QStringLiteral("更新记录 %1 不能使用（%2），没有更改任何文件，请检查程序目录")
                         .arg(JournalPath(appDir), refusal);
            return false;
        }
        bool placed = true;
        QString failure;
        for (const Entry& entry : entries) {
            if (!PlaceEntry(appDir, entry, failure)) {
                placed = false;
                break;
            }
        }
        if (!placed && !RestoreAll(appDir, entries, failure)) {
            reason = QStringLiteral("上次中断的更新无法完成，也无法恢复：%1").arg(failure);
            return false;
        }
        Finish(appDir, entries);
    }
    RemoveLeftovers(appDir, names);
    return true;
}

} // namespace

QStringList ProgramFiles()
{
    // The suite's programs and the shared libraries they load. The updater
    // itself, the SMS library and global.dll are not replaced.
    return {QStringLiteral("Spoolet"),      QStringLiteral("Ledgrin"),      QStringLiteral("Lobbix"),
            QStringLiteral("Schemore"),     QStringLiteral("libVarnik.so"), QStringLiteral("libTablor.so"),
            QStringLiteral("libPlatformCore.so"), QStringLiteral("libPlatformUi.so")};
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
    QString recovery;
    if (!Recover(appDir, files, recovery)) {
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
            Inspect(plan, appDir + QLatin1Char('/') + name, limits.maxFileBytes);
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
            QFile::remove(appDir + QLatin1Char('/') + entry.staged);
    };
    for (const Plan& plan : plans) {
        if (plan.leftOut)
            continue;
        Entry entry{plan.name, {}, Exists(appDir + QLatin1Char('/') + plan.name)};
        QString reason;
        if (!Stage(plan.source, appDir, plan.name, limits.maxFileBytes, faults, entry.staged, reason)) {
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
    if (!WriteJournal(appDir, entries, faults, reason)) {
        removeStaged();
        QFile::remove(JournalPath(appDir));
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
            placed = PlaceEntry(appDir, entries[i], reason);
        if (!placed) {
            QString undo;
            if (!RestoreAll(appDir, entries, undo)) {
                // The journal stays: the next run finishes or undoes it.
                report.failures.push_back({entries[i].name, QStringLiteral("无法替换：%1；恢复原文件失败：%2，下次运行时恢复")
                                                                  .arg(reason, undo)});
                return report;
            }
            QFile::remove(JournalPath(appDir));
            SyncFolder(appDir);
            report.failures.push_back({entries[i].name, QStringLiteral("无法替换：%1").arg(reason)});
            return report;
        }
    }
    Finish(appDir, entries);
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
