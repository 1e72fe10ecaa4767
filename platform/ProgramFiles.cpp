#include <platform/FileRule.h>
#include <platform/ProgramFiles.h>
#include <platform/Reporting.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QDeadlineTimer>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <pwd.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace platform {

namespace rule = filerule;

namespace {

std::mutex g_reportedMutex;
std::set<QString> g_reported;

// What a refused entry was to be used for.
enum class Use { Read, ReadCertificate, Write, Load };

// A refusal told: its use, the path, the entry that is its reason and the
// reason.
using ToldRefusal = std::tuple<Use, QString, QString, rule::Refusal>;

// The entry a told refusal last met, held open, and its status then.
struct RefusedEntry {
    rule::Descriptor entry;
    struct stat status {};
    // A refusal the file keeps until another takes its place
    // (UntilReplaced): mended only by a file the rule judged and let through.
    bool untilReplaced = false;
};

std::map<ToldRefusal, RefusedEntry> g_refusalsTold; // guarded by g_reportedMutex

// Whether `seen` is told for the first time in this process: files are
// read and written key by key, and one refused file must not bring one box
// per key.
bool FirstTimeSeen(const QString& seen)
{
    std::lock_guard lock(g_reportedMutex);
    return g_reported.insert(seen).second;
}

// Whether a refusal of the file itself is one the rule keeps while it is
// the same file: as others could write it, as held for writing, or for a
// record of refused files that gives no answer.
bool UntilReplaced(const rule::Target& target)
{
    switch (target.refusal) {
    case rule::Refusal::Writable:
    case rule::Refusal::Held:
    case rule::Refusal::OnceWritable:
    case rule::Refusal::OnceHeld:
    case rule::Refusal::Record: return !target.onTheWay;
    default: return false;
    }
}

// Whether the entry a refusal met was mended since: another account's
// given to the program's user or root, or one of theirs given another
// owner or mode. Only they can do that; whatever another account does
// with its entry (swaps it away and back, removes it, puts a new one
// there) mends nothing. A refusal kept until the file is replaced is
// mended once the rule, judging the path (`judged`), let it through: a
// new file is there.
bool Mended(const RefusedEntry& refused, bool judged)
{
    if (refused.untilReplaced)
        return judged;
    struct stat now;
    if (!refused.entry.Valid() || ::fstat(refused.entry.Get(), &now) != 0)
        return false;
    if (!rule::TrustedOwner(refused.status.st_uid))
        return rule::TrustedOwner(now.st_uid);
    return now.st_uid != refused.status.st_uid || now.st_mode != refused.status.st_mode;
}

// The rule let `path` through, judging it as a library or settings file
// when `judged` says so: a refusal met there is told again later once the
// entry it met was mended.
void Accepted(const QString& path, bool judged = false)
{
    std::lock_guard lock(g_reportedMutex);
    std::erase_if(g_refusalsTold,
                  [&](const auto& told) { return std::get<1>(told.first) == path && Mended(told.second, judged); });
}

void ReportOnce(const QString& path, qint64 limit)
{
    const QFileInfo info(path);
    if (FirstTimeSeen(QStringLiteral("size|%1|%2|%3").arg(path, info.symLinkTarget()).arg(info.size())))
        Report(RefusedFileText(path, limit), QStringLiteral("错误"));
}

QString ErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString Decoded(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// The refusal of `path` as the walk met it, naming the entry that is its
// reason: a folder or link on the way, or the file itself.
QString RefusalText(const QString& path, const rule::Target& target, Use use)
{
    const QString entry = Decoded(target.path);
    if (use == Use::Load)
        return RefusedLibraryText(path, entry, target.refusal, target.onTheWay, Decoded(target.record), target.itself);
    const bool reading = use != Use::Write;
    if (reading && !target.onTheWay && UntilReplaced(target))
        return use == Use::ReadCertificate ? RefusedCertificateText(entry, target.refusal, Decoded(target.record))
                                           : RefusedSettingsText(entry, target.refusal, Decoded(target.record));
    // Refused for another reason, the file itself may still be one that
    // stays refused until it is replaced.
    const QString itself = reading ? RefusedItselfText(path, target.itself,
                                                       use == Use::ReadCertificate ? ProgramFileKind::Certificate
                                                                                   : ProgramFileKind::Settings)
                                   : QString();
    if (target.onTheWay)
        return RefusedWayText(path, entry, target.refusal == rule::Refusal::Link, reading) + itself;
    return (reading ? RefusedReadText(entry) : RefusedWriteText(entry)) + itself;
}

// Where the record of refused files could not answer for sure, says so
// once, naming what to mend.
void TellRecordFault(const rule::Target& target)
{
    if (target.recordFault == rule::RecordFault::None)
        return;
    const QString record = Decoded(rule::RefusalRecordFolder());
    const QString entry = Decoded(target.recordFaultPath);
    if (FirstTimeSeen(QStringLiteral("record fault|%1|%2|%3").arg(record, entry).arg(int(target.recordFault))))
        Report(RecordFaultText(record, target.recordFault, entry, Decoded(target.recordChange)),
               QStringLiteral("错误"));
}

// Told once per path, the entry that is its reason and the reason, and
// what it was to be used for, for the whole run: whatever the entry was
// between two uses (another account's own swapped away and back, removed,
// or made anew), until the entry met was mended (Accepted). The entry
// last met that could be held is the one kept.
void ReportRefused(const QString& path, const rule::Target& target, Use use)
{
    bool first = false;
    {
        std::lock_guard lock(g_reportedMutex);
        const auto [told, inserted]
            = g_refusalsTold.try_emplace(ToldRefusal(use, path, Decoded(target.path), target.refusal));
        // An entry swapped between the walk's look and its open could not
        // be held: the one held before stays.
        if (target.entry.Valid() || inserted) {
            told->second.entry.Reset(target.entry.Valid() ? ::fcntl(target.entry.Get(), F_DUPFD_CLOEXEC, 0) : -1);
            told->second.status = target.status;
        }
        told->second.untilReplaced = use != Use::Write && UntilReplaced(target);
        first = inserted;
    }
    if (first)
        Report(RefusalText(path, target, use), QStringLiteral("错误"));
    // Where the record cannot be kept, a later start knows nothing of this
    // refusal: said once.
    if (target.recordError != 0 && FirstTimeSeen(QStringLiteral("unrecorded|%1").arg(Decoded(target.record))))
        Report(UnrecordedRefusalText(path, Decoded(target.record), ErrorText(target.recordError)),
               QStringLiteral("错误"));
    TellRecordFault(target);
}

QString PathIn(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

std::string Encoded(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

std::string AbsoluteEncoded(const QString& path)
{
    return Encoded(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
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

// Every save copy of `name` starts so; kSaveCopyDigits hex digits follow.
QString SaveCopyPrefix(const QString& name)
{
    return QLatin1Char('.') + name + QStringLiteral(".saving-");
}

// What decides whether others may write a settings file, as it was when
// the file was last judged usable: the account lists are read then, not
// once per key read.
struct JudgedSettings {
    dev_t device;
    ino_t inode;
    uid_t owner;
    gid_t group;
    mode_t mode;
    struct timespec changed; // an access list set changes it too
    bool operator==(const JudgedSettings& other) const
    {
        return device == other.device && inode == other.inode && owner == other.owner && group == other.group
            && mode == other.mode && changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

JudgedSettings JudgedOf(const struct stat& st)
{
    return {st.st_dev, st.st_ino, st.st_uid, st.st_gid, st.st_mode, st.st_ctim};
}

std::mutex g_judgedMutex;
std::map<QString, JudgedSettings> g_judgedSettings; // guarded by g_judgedMutex

// The program's own file at `path`, opened for reading, or -1 with its
// state: a refusal is told.
int OpenProgramFile(const QString& path, qint64 limit, ProgramFileKind kind, FileState& state, struct stat& status)
{
    rule::Target target;
    const bool settings = kind == ProgramFileKind::Settings || kind == ProgramFileKind::Certificate;
    const auto judgedBefore = [&path](const struct stat& now) {
        std::lock_guard lock(g_judgedMutex);
        const auto judged = g_judgedSettings.find(path);
        return judged != g_judgedSettings.end() && judged->second == JudgedOf(now);
    };
    const int file = settings ? rule::OpenOwnSettingsFile(AbsoluteEncoded(path), target, status, judgedBefore)
                              : rule::OpenOwnFile(AbsoluteEncoded(path), target, status);
    if (settings) {
        std::lock_guard lock(g_judgedMutex);
        if (file >= 0)
            g_judgedSettings[path] = JudgedOf(status);
        else
            g_judgedSettings.erase(path);
    }
    if (target.reach == rule::Reach::Usable)
        Accepted(path, settings && file >= 0);
    if (file >= 0)
        TellRecordFault(target);
    if (file < 0) {
        const int error = errno;
        if (error == EPERM) {
            ReportRefused(path, target, kind == ProgramFileKind::Certificate ? Use::ReadCertificate : Use::Read);
            state = FileState::Refused;
        } else if (error == ENOENT || error == ENOTDIR || error == EACCES) {
            state = FileState::Missing;
        } else {
            ReportOnce(path, limit);
            state = FileState::Refused;
        }
        return -1;
    }
    if (status.st_size > limit) {
        ::close(file);
        ReportOnce(path, limit);
        state = FileState::Refused;
        return -1;
    }
    state = FileState::Usable;
    return file;
}

// Reads at most `limit` bytes, and one more to tell a file that grew.
std::optional<QByteArray> ReadBounded(int file, qint64 limit)
{
    constexpr qint64 kChunk = 64 * 1024;
    QByteArray bytes;
    for (;;) {
        const qint64 total = bytes.size();
        const qint64 want = std::min(kChunk, limit + 1 - total);
        if (want <= 0)
            break;
        bytes.resize(total + want);
        const ssize_t got = ::read(file, bytes.data() + total, size_t(want));
        bytes.resize(total + std::max<ssize_t>(got, 0));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
    }
    return bytes;
}

// What writes a save copy through its QFile: 0, or ENOSPC for a full disk
// (Qt tells it apart from every other failed write), EIO for any other.
rule::ContentWriter ThroughQFile(const std::function<bool(QFile& copy)>& write)
{
    return [&write](int fd) {
        QFile copy;
        if (!copy.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
            return EIO;
        const bool written = write(copy) && copy.flush();
        const int failed = copy.error() == QFileDevice::ResourceError ? ENOSPC : EIO;
        copy.close();
        return written ? 0 : failed;
    };
}

// Tells a refusal met on the way to a file to be written; errno EPERM then.
int RefuseOrFail(const QString& path, const rule::Target& target)
{
    if (target.reach == rule::Reach::Refused) {
        ReportRefused(path, target, Use::Write);
        return EPERM;
    }
    return target.error;
}

bool Save(const QString& path, const rule::Target& target, const rule::ContentWriter& write,
          QFileDevice::Permissions permissions, QString* failure)
{
    const auto fail = [failure](const QString& reason) {
        if (failure)
            *failure = reason;
        return false;
    };
    if (target.reach == rule::Reach::Usable)
        Accepted(path);
    if (target.reach == rule::Reach::Refused) {
        ReportRefused(path, target, Use::Write);
        return fail(RefusalText(path, target, Use::Write));
    }
    if (target.reach == rule::Reach::Failed)
        return fail(ErrorText(target.error));
    const int error = rule::SaveReached(target, write, ModeOf(permissions));
    return error == 0 || fail(ErrorText(error));
}

// Why an entry at a database's name, or beside it, is no file of the
// program's own; empty when it is.
QString UnfitDatabaseEntry(const struct stat& st)
{
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("是链接");
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("不是普通文件");
    if (st.st_uid != ::geteuid())
        return QStringLiteral("不属于运行程序的用户");
    if (st.st_nlink != 1)
        return QStringLiteral("有不止一个名称（硬链接）");
    return QString();
}

// The refusal of a database in `folder`, which group or others may write.
QString SharedDatabaseFolderText(const QString& folder)
{
    return QStringLiteral("数据库文件夹 %1 其他用户可以写入，其中的数据库不能使用：别人可以在数据库旁放入它的日志文件。"
                          "请去掉组和其他用户对它的写权限（chmod go-w %1），或把数据库放在只有自己可以写入的文件夹中。")
        .arg(folder);
}

// The refusal of the database `path` whose folder walk refused `target`.
QString RefusedDatabaseWayText(const QString& path, const rule::Target& target)
{
    const QString entry = Decoded(target.path);
    switch (target.refusal) {
    case rule::Refusal::Shared:
        if (!target.onTheWay)
            return SharedDatabaseFolderText(entry);
        return QStringLiteral("数据库 %1 路径上的文件夹 %2 其他用户可以写入，数据库不能使用。请去掉组和其他用户对它的"
                              "写权限（chmod go-w %2），或把数据库放在自己的文件夹中。")
            .arg(path, entry);
    case rule::Refusal::Link:
        return QStringLiteral("%1 是其他用户可以更换的链接，经由它的数据库 %2 不能使用。").arg(entry, path);
    default:
        return QStringLiteral("文件夹 %1 属于其他用户，其中的数据库 %2 不能使用。").arg(entry, path);
    }
}

} // namespace

FileVersion VersionOf(const struct stat& st)
{
    return {quint64(st.st_dev),  quint64(st.st_ino),           qint64(st.st_size),
            qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

QString RefusedFileText(const QString& path, qint64 limit)
{
    return QStringLiteral("文件 %1 不是普通文件或大于 %2 字节，未读取。").arg(path).arg(limit);
}

QString RefusedReadText(const QString& path)
{
    return QStringLiteral("文件 %1 是其他用户可以更换的链接或其他用户的文件，未读取。").arg(path);
}

namespace {

// What every refusal that lasts until the file is replaced says to do.
QString NotEnoughText()
{
    return QStringLiteral("只改权限或用 cp 覆盖都不够，那仍是原来的文件。");
}

QString NewLibraryText(const QString& removed)
{
    return QStringLiteral("请先删除%1，再从厂家的原件复制一份新的（或用 install 安装）").arg(removed);
}

// What a refusal for another reason (a second name, a folder, a link)
// adds when the `noun` `file` itself was found, or known, to be one others
// could write or a writer held (`itself`): mending that reason alone leaves
// it refused, so the remedy `replace` of a refusal of the file itself
// follows. Empty when it was not.
QString ItselfText(const QString& noun, const QString& file, filerule::Refusal itself, const QString& outcome,
                   const QString& replace)
{
    QString why;
    switch (itself) {
    case rule::Refusal::Writable:
        why = QStringLiteral("其他用户可以写入，别人可能已经改写了它，或仍以写入方式打开着它");
        break;
    case rule::Refusal::Held: why = QStringLiteral("正被其他程序以写入方式打开，它随时可能被改写"); break;
    case rule::Refusal::OnceWritable:
        why = QStringLiteral("曾经其他用户可以写入，别人可能已经改写了它，或仍以写入方式打开着它");
        break;
    case rule::Refusal::OnceHeld: why = QStringLiteral("曾经被其他程序以写入方式打开，它可能已经被改写"); break;
    default: return QString();
    }
    return QStringLiteral("此外，%1 %2 本身%3：排除上述原因后它仍%4。").arg(noun, file, why, outcome) + replace
        + QStringLiteral("；") + NotEnoughText();
}

} // namespace

namespace {

// How a settings file or certificate is put back anew: `mode` the mode a
// checked copy gets.
QString ReplaceOwnFileText(const QString& mode, const QString& path)
{
    return QStringLiteral("把它复制到别处检查，然后删除它，再把检查过的副本放回原处（install -m %1 副本 %2）")
        .arg(mode, path);
}

// The noun of a file the program follows as its own, and below its mode.
QString OwnFileNoun(ProgramFileKind kind)
{
    return kind == ProgramFileKind::Certificate ? QStringLiteral("根证书文件") : QStringLiteral("设置文件");
}

QString OwnFileMode(ProgramFileKind kind)
{
    return kind == ProgramFileKind::Certificate ? QStringLiteral("644") : QStringLiteral("600");
}

// What a refusal of a file the program follows as its own says: the file's
// noun ("设置文件") and the mode a checked copy is put back with.
QString RefusedOwnFileText(const QString& noun, const QString& mode, const QString& path, filerule::Refusal refusal,
                           const QString& record)
{
    const QString replace = ReplaceOwnFileText(mode, path);
    QString why;
    switch (refusal) {
    case rule::Refusal::Held:
        why = QStringLiteral("%1 %2 正被其他程序以写入方式打开，未读取：它随时可能被改写。").arg(noun, path);
        break;
    case rule::Refusal::OnceWritable:
        why = QStringLiteral("%1 %2 曾经其他用户可以写入，未读取：别人可能已经改写了它，或仍以写入方式打开着它。")
                  .arg(noun, path);
        break;
    case rule::Refusal::OnceHeld:
        why = QStringLiteral("%1 %2 曾经被其他程序以写入方式打开，未读取：它可能已经被改写。").arg(noun, path);
        break;
    case rule::Refusal::Record:
        // A new file is another entry's: nothing of the record need go.
        return QStringLiteral("%1 %2 未读取：被拒绝文件的记录中它的条目 %3 不是自己的或不能读取，不能确认 %2 "
                              "没有被拒绝过。请")
                   .arg(noun, path, record)
            + replace + QStringLiteral("；新的文件不再对应这个条目，") + NotEnoughText();
    default:
        why = QStringLiteral("%1 %2 其他用户可以写入，未读取：别人可能已经改写了其中的内容，或仍以写入方式打开着它。")
                  .arg(noun, path);
        break;
    }
    return why + QStringLiteral("请") + replace + QStringLiteral("；") + NotEnoughText();
}

// The name of the program's user, for a command the box names.
QString UserName()
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && entry.pw_name)
        return QString::fromLocal8Bit(entry.pw_name);
    return QString::number(::geteuid());
}

} // namespace

QString RefusedSettingsText(const QString& path, filerule::Refusal refusal, const QString& record)
{
    return RefusedOwnFileText(OwnFileNoun(ProgramFileKind::Settings), OwnFileMode(ProgramFileKind::Settings), path,
                              refusal, record);
}

QString RefusedCertificateText(const QString& path, filerule::Refusal refusal, const QString& record)
{
    return RefusedOwnFileText(OwnFileNoun(ProgramFileKind::Certificate), OwnFileMode(ProgramFileKind::Certificate),
                              path, refusal, record);
}

QString RefusedItselfText(const QString& path, filerule::Refusal itself, ProgramFileKind kind)
{
    return ItselfText(OwnFileNoun(kind), path, itself, QStringLiteral("不会读取"),
                      QStringLiteral("请") + ReplaceOwnFileText(OwnFileMode(kind), path));
}

QString TakeWriteBitsText(const QString& folder, const QString& change)
{
    return change.isEmpty()
               ? QStringLiteral("请去掉访问控制列表中其他用户和组对 %1 的写权限（setfacl）。").arg(folder)
               : QStringLiteral("请去掉组和其他用户对 %1 的写权限（chmod %2 %1）。").arg(folder, change);
}

QString RecordFaultText(const QString& record, filerule::RecordFault fault, const QString& entry,
                        const QString& change)
{
    const QString unsure = QStringLiteral("以前启动时拒绝过的文件这次可能认不出来");
    const QString forRun = QStringLiteral("这次拒绝的文件只在这次运行中记得");
    const QString bits = TakeWriteBitsText(entry, change);
    switch (fault) {
    case rule::RecordFault::OthersRename:
        return QStringLiteral("被拒绝文件的记录 %1 不可靠：它路径上的文件夹 %2 其他用户可以写入，可以把记录换走或拿走，%3。")
                   .arg(record, entry, unsure)
            + bits;
    case rule::RecordFault::OthersWrite:
        return QStringLiteral("被拒绝文件的记录 %1 其他用户可以写入，可以删掉其中的条目，%2，%3。").arg(record, unsure, forRun)
            + bits;
    case rule::RecordFault::NotOwn:
        return QStringLiteral("被拒绝文件的记录 %1 不能使用：%2 属于其他用户或是其他用户可以更换的链接，%3，%4。"
                              "请让系统管理员把 %2 改为自己的（sudo chown %5 %2）。")
            .arg(record, entry, unsure, forRun, UserName());
    case rule::RecordFault::NotAFolder:
        return QStringLiteral("被拒绝文件的记录 %1 不能使用：%2 不是文件夹，%3，%4。请把 %2 改名（mv %2 %2.old），"
                              "程序会重新建立记录。")
            .arg(record, entry, unsure, forRun);
    case rule::RecordFault::Unreadable:
        return QStringLiteral("被拒绝文件的记录 %1 不能读取，%2，%3。请让自己可以读取它（chmod 700 %1）。")
            .arg(record, unsure, forRun);
    case rule::RecordFault::None: break;
    }
    return QString();
}

QString UnrecordedRefusalText(const QString& path, const QString& record, const QString& reason)
{
    return QStringLiteral("不能把被拒绝的 %1 记入 %2（%3）：程序再次启动时不会记得它被拒绝过。请按提示换上新的文件。")
        .arg(path, record, reason);
}

FileState CheckProgramFile(const QString& path, qint64 limit, ProgramFileKind kind)
{
    FileState state = FileState::Missing;
    struct stat status;
    const int file = OpenProgramFile(path, limit, kind, state, status);
    if (file >= 0)
        ::close(file);
    return state;
}

std::optional<QByteArray> ReadProgramFile(const QString& path, qint64 limit, ProgramFileKind kind)
{
    ProgramFileRead read = ReadProgramFileIfChanged(path, limit, std::nullopt, kind);
    return read.state == FileState::Usable ? std::move(read.bytes) : std::nullopt;
}

ProgramFileRead ReadProgramFileIfChanged(const QString& path, qint64 limit, const std::optional<FileVersion>& known,
                                         ProgramFileKind kind)
{
    // Far above the coarseness of any file system's times.
    constexpr qint64 kSettleNanoseconds = 100'000'000;
    ProgramFileRead read;
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    struct stat status;
    const rule::Descriptor file(OpenProgramFile(path, limit, kind, read.state, status));
    if (!file.Valid())
        return read;
    read.version = VersionOf(status);
    read.settled = read.version.changed + kSettleNanoseconds < qint64(now.tv_sec) * 1000000000 + now.tv_nsec
        && read.version.modified + kSettleNanoseconds < qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    if (known && *known == read.version)
        return read;
    read.bytes = ReadBounded(file.Get(), limit);
    if (!read.bytes)
        read.state = FileState::Missing; // cannot be read
    else if (read.bytes->size() > limit) {
        // It grew after it was measured.
        ReportOnce(path, limit);
        read.bytes.reset();
        read.state = FileState::Refused;
    }
    return read;
}

namespace {

// Whether another account could put a file at the missing `path`: the
// nearest of its folders that exists is refused by the rule, or others may
// write it (sticky or not: anyone who may write it may make a new name).
bool OthersMayPutAt(const QString& path)
{
    QString folder = QFileInfo(path).path();
    for (;;) {
        const rule::Target reached = rule::ResolveFolder(AbsoluteEncoded(folder), false);
        if (reached.reach == rule::Reach::Usable)
            return rule::OthersMayWrite(reached.folder.Get(), reached.status);
        if (reached.reach == rule::Reach::Refused || reached.error != ENOENT || folder == QLatin1String("/"))
            return true;
        folder = QFileInfo(folder).path();
    }
}

} // namespace

NamedFile OpenNamedFile(const QString& path, qint64 limit, ProgramFileKind kind)
{
    NamedFile named;
    struct stat status;
    named.file = OpenProgramFile(path, limit, kind, named.state, status);
    if (named.file >= 0) {
        named.path = QStringLiteral("/proc/self/fd/%1").arg(named.file);
        return named;
    }
    const QString absolute = QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path);
    if (named.state == FileState::Missing && !OthersMayPutAt(absolute))
        named.path = absolute;
    return named;
}

namespace {

QString RefusedLibraryReasonText(const QString& path, const QString& entry, filerule::Refusal refusal, bool onTheWay,
                                 const QString& record)
{
    const QString replace = NewLibraryText(QStringLiteral("它")) + QStringLiteral("。");
    const QString replaceOnly = NewLibraryText(QStringLiteral("它")) + QStringLiteral("；") + NotEnoughText();
    switch (refusal) {
    case rule::Refusal::Link:
        return onTheWay || entry != path
            ? QStringLiteral("%1 是其他用户可以更换的链接，经由它的动态库 %2 未装载。").arg(entry, path)
            : QStringLiteral("动态库 %1 是其他用户可以更换的链接，未装载。").arg(path)
                + NewLibraryText(QStringLiteral("这个链接")) + QStringLiteral("。");
    case rule::Refusal::Names:
        return QStringLiteral("动态库 %1 有不止一个名称（硬链接），未装载。").arg(entry) + replace;
    case rule::Refusal::Writable:
    case rule::Refusal::Shared:
        // A folder's write bits guard what comes into it from now on; a
        // file's do not guard against who opened it for writing before.
        return onTheWay ? QStringLiteral("文件夹 %1 其他用户可以写入，其中的动态库 %2 未装载：别人可以把它换成自己的程序。"
                                         "请去掉组和其他用户对它的写权限（chmod go-w %1）。")
                              .arg(entry, path)
                        : QStringLiteral("动态库 %1 其他用户可以写入，未装载：别人可能已经改写了它，或仍以写入方式打开着它。")
                                  .arg(entry)
                + replaceOnly;
    case rule::Refusal::Held:
        return QStringLiteral("动态库 %1 正被其他程序以写入方式打开，未装载：它随时可能被改写。").arg(entry) + replaceOnly;
    case rule::Refusal::OnceWritable:
        return QStringLiteral("动态库 %1 曾经其他用户可以写入，未装载：别人可能已经改写了它，或仍以写入方式打开着它。")
                   .arg(entry)
            + replaceOnly;
    case rule::Refusal::OnceHeld:
        return QStringLiteral("动态库 %1 曾经被其他程序以写入方式打开，未装载：它可能已经被改写。").arg(entry) + replaceOnly;
    case rule::Refusal::Record:
        // A new file is another entry's: nothing of the record need go.
        return QStringLiteral("动态库 %1 未装载：被拒绝文件的记录中它的条目 %2 不是自己的或不能读取，不能确认 %1 没有被拒绝过。")
                   .arg(entry, record)
            + NewLibraryText(QStringLiteral("它")) + QStringLiteral("；新的文件不再对应这个条目，") + NotEnoughText();
    default:
        return onTheWay ? QStringLiteral("文件夹 %1 属于其他用户，其中的动态库 %2 未装载。").arg(entry, path)
                        : QStringLiteral("动态库 %1 是其他用户的文件，未装载。").arg(entry) + replace;
    }
}

} // namespace

QString RefusedLibraryText(const QString& path, const QString& entry, filerule::Refusal refusal, bool onTheWay,
                           const QString& record, filerule::Refusal itself)
{
    return RefusedLibraryReasonText(path, entry, refusal, onTheWay, record)
        + ItselfText(QStringLiteral("动态库"), path, itself, QStringLiteral("不会装载"),
                     NewLibraryText(QStringLiteral("它")));
}

ProgramLibrary OpenProgramLibrary(const QString& path)
{
    ProgramLibrary library;
    rule::Target target;
    struct stat status;
    library.file = rule::OpenOwnLibrary(AbsoluteEncoded(path), target, status);
    const int error = errno;
    if (library.file >= 0) {
        Accepted(path, true);
        TellRecordFault(target);
        // The loader opens the checked file again by its descriptor's name;
        // where that name does not lead to it, nothing checked can be loaded.
        struct stat named;
        const std::string name = "/proc/self/fd/" + std::to_string(library.file);
        if (::stat(name.c_str(), &named) != 0 || named.st_dev != status.st_dev || named.st_ino != status.st_ino) {
            ::close(std::exchange(library.file, -1));
            library.state = FileState::Refused;
            library.error = EPERM;
            library.failure = UnreachableLibraryText(path);
            if (FirstTimeSeen(QStringLiteral("unreachable library|%1").arg(path)))
                Report(library.failure, QStringLiteral("错误"));
            return library;
        }
        library.state = FileState::Usable;
        library.path = Decoded(target.path);
        return library;
    }
    library.error = error;
    if (error == EPERM && target.reach == rule::Reach::Refused) {
        ReportRefused(path, target, Use::Load);
        library.state = FileState::Refused;
        library.failure = RefusalText(path, target, Use::Load);
        return library;
    }
    library.failure = ErrorText(error);
    return library;
}

QString UnreachableLibraryText(const QString& path)
{
    return QStringLiteral("动态库 %1 未装载：系统没有 /proc（/proc/self/fd），不能确保装载的就是检查过的文件。"
                          "请挂载 /proc 后再启动程序。")
        .arg(path);
}

QString RefusedWriteText(const QString& path)
{
    return QStringLiteral("文件 %1 是其他用户可以更换的链接或其他用户的文件，未写入。").arg(path);
}

QString RefusedWayText(const QString& path, const QString& entry, bool link, bool reading)
{
    const QString outcome = reading ? QStringLiteral("未读取") : QStringLiteral("未写入");
    return link ? QStringLiteral("%1 是其他用户可以更换的链接，经由它的 %2 %3。").arg(entry, path, outcome)
                : QStringLiteral("文件夹 %1 属于其他用户，其中的 %2 %3。").arg(entry, path, outcome);
}

bool MayWriteFile(const QString& path)
{
    const rule::Target target = rule::ResolveFile(AbsoluteEncoded(path), false);
    if (target.reach != rule::Reach::Usable) {
        RefuseOrFail(path, target);
        return false;
    }
    Accepted(path);
    return ::faccessat(target.folder.Get(), target.exists ? target.name.c_str() : ".", W_OK, 0) == 0;
}

int OpenFileForWriting(const QString& path, int flags, unsigned mode)
{
    rule::Target target;
    const int file = rule::OpenForWriting(AbsoluteEncoded(path), flags, mode_t(mode), target);
    if (file < 0 && errno == EPERM && target.reach == rule::Reach::Refused)
        errno = RefuseOrFail(path, target);
    else if (target.reach == rule::Reach::Usable)
        Accepted(path);
    return file;
}

int OpenDevicePort(const QString& path, int flags)
{
    rule::Target target;
    const int file = rule::OpenForWriting(AbsoluteEncoded(path), flags, 0600, target, true);
    if (file < 0 && errno == EPERM && target.reach == rule::Reach::Refused) {
        ReportRefused(path, target, (flags & O_ACCMODE) == O_RDONLY ? Use::Read : Use::Write);
        errno = EPERM;
    } else if (target.reach == rule::Reach::Usable) {
        Accepted(path);
    }
    return file;
}

int OpenFolderForWriting(const QString& folder, bool create, unsigned mode)
{
    rule::Target target = rule::ResolveFolder(AbsoluteEncoded(folder), create, mode_t(mode));
    if (target.reach != rule::Reach::Usable) {
        errno = RefuseOrFail(folder, target);
        return -1;
    }
    Accepted(folder);
    return target.folder.Release();
}

int OpenOwnFolderAt(int folder, const QString& folderPath, const QString& name, OwnFolderRefusal* refusal)
{
    constexpr mode_t kOwnerOnly = 0700;
    rule::Target target = rule::ResolveFolderAt(folder, Encoded(folderPath), Encoded(name), true, kOwnerOnly);
    const auto refuse = [refusal](OwnFolderRefusal why) {
        if (refusal)
            *refusal = why;
        errno = EPERM;
        return -1;
    };
    if (refusal)
        *refusal = OwnFolderRefusal::None;
    // Something other than a folder at its name is refused as another
    // user's is: neither is the folder the program made.
    if (target.reach == rule::Reach::Failed) {
        if (target.error == ENOTDIR || target.error == EISDIR)
            return refuse(OwnFolderRefusal::NotAFolder);
        errno = target.error;
        return -1;
    }
    if (target.reach == rule::Reach::Refused)
        return refuse(target.refusal == rule::Refusal::Link ? OwnFolderRefusal::Link : OwnFolderRefusal::AnotherUsers);
    if (target.status.st_uid != ::geteuid())
        return refuse(OwnFolderRefusal::AnotherUsers);
    if ((target.status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return refuse(OwnFolderRefusal::OthersWrite);
    return target.folder.Release();
}

int OpenFileForWritingAt(int folder, const QString& folderPath, const QString& name, int flags, unsigned mode)
{
    rule::Target target;
    const int file
        = rule::OpenForWritingAt(folder, Encoded(folderPath), Encoded(name), flags, mode_t(mode), target);
    if (file < 0 && errno == EPERM && target.reach == rule::Reach::Refused)
        errno = RefuseOrFail(PathIn(folderPath, name), target);
    else if (target.reach == rule::Reach::Usable)
        Accepted(PathIn(folderPath, name));
    return file;
}

int CreateUniqueFile(const QString& prefix, int digits, const QString& suffix, QString& path)
{
    const QFileInfo info(prefix);
    const QString folderPath = info.path();
    const rule::Descriptor folder(OpenFolderForWriting(folderPath, false));
    if (!folder.Valid())
        return -1;
    QString name;
    const int file = CreateUniqueFileAt(folder.Get(), info.fileName(), digits, suffix, name);
    if (file >= 0)
        path = PathIn(folderPath, name);
    return file;
}

int CreateUniqueFileAt(int folder, const QString& prefix, int digits, const QString& suffix, QString& name)
{
    std::string made;
    const int file = rule::CreateUniqueAt(folder, Encoded(prefix), digits, Encoded(suffix), made);
    if (file >= 0)
        name = QFile::decodeName(QByteArray::fromStdString(made));
    return file;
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
    return PermissionsOf(rule::ModeToKeep(AbsoluteEncoded(path)));
}

bool SaveFileAtomically(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions,
                        QString* failure)
{
    return Save(
        path, rule::ResolveFile(AbsoluteEncoded(path), false),
        [&bytes](int fd) { return rule::WriteAll(fd, bytes.constData(), size_t(bytes.size())); }, permissions,
        failure);
}

bool SaveFileAtomically(const QString& path, const std::function<bool(QFile& copy)>& write,
                        QFileDevice::Permissions permissions, QString* failure)
{
    return Save(path, rule::ResolveFile(AbsoluteEncoded(path), false), ThroughQFile(write), permissions, failure);
}

bool SaveFileAtomicallyAt(int folder, const QString& folderPath, const QString& name,
                          const std::function<bool(QFile& copy)>& write, QFileDevice::Permissions permissions,
                          QString* failure)
{
    return Save(PathIn(folderPath, name), rule::ResolveFileAt(folder, Encoded(folderPath), Encoded(name), false),
                ThroughQFile(write), permissions, failure);
}

bool IsSaveCopyOf(const QString& entry, const QString& name)
{
    const QString prefix = SaveCopyPrefix(name);
    if (name.isEmpty() || entry.size() != prefix.size() + rule::kSaveCopyDigits || !entry.startsWith(prefix))
        return false;
    for (qsizetype i = prefix.size(); i < entry.size(); ++i) {
        const char16_t c = entry[i].unicode();
        if (!(c >= u'0' && c <= u'9') && !(c >= u'a' && c <= u'f'))
            return false;
    }
    return true;
}

bool RenameWithoutReplacing(int fromFolder, const QByteArray& from, int toFolder, const QByteArray& to)
{
    return rule::RenameWithoutReplacing(fromFolder, from.constData(), toFolder, to.constData());
}

QStringList FolderEntries(int folder, int* error)
{
    QStringList entries;
    const auto failed = [error, &entries](int reason) {
        if (error)
            *error = reason;
        return entries;
    };
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0)
        return failed(errno);
    DIR* dir = ::fdopendir(listed);
    if (!dir) {
        const int reason = errno;
        ::close(listed);
        return failed(reason);
    }
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            entries << name;
    }
    const int reason = errno;
    ::closedir(dir);
    return failed(reason);
}

QStringList RemoveLeftoverSaveCopies(const QString& folderPath, const QStringList& names)
{
    QStringList removed;
    // A refused folder is left as it is, untold: a clean-up at start-up is
    // no reason to speak, and what reads the folder next tells its refusal.
    rule::Target reached = rule::ResolveFolder(AbsoluteEncoded(folderPath), false);
    const rule::Descriptor folder(reached.reach == rule::Reach::Usable ? reached.folder.Release() : -1);
    if (!folder.Valid())
        return removed;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (const QString& entry : FolderEntries(folder.Get())) {
        if (!std::any_of(names.begin(), names.end(), [&](const QString& name) { return IsSaveCopyOf(entry, name); }))
            continue;
        const QByteArray name = QFile::encodeName(entry);
        struct stat st;
        if (::fstatat(folder.Get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)
            || !rule::TrustedOwner(st.st_uid) || now - st.st_mtime < kLeftoverCopyAgeSeconds)
            continue;
        if (::unlinkat(folder.Get(), name.constData(), 0) == 0)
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

filerule::SystemAccounts SetFileRuleAccounts(filerule::SystemAccounts accounts)
{
    return rule::SetSystemAccounts(std::move(accounts));
}

QString SetRefusalRecordFolder(const QString& folder)
{
    return Decoded(rule::SetRefusalRecordFolder(Encoded(folder)));
}

QString RefusalRecordEntry(const QString& path)
{
    const rule::Descriptor file(::open(Encoded(path).c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    return file.Valid() ? Decoded(rule::RefusalRecordEntry(file.Get())) : QString();
}

DatabaseFile ReachDatabaseFile(const QString& path, const QStringList& companions, bool makeFolder)
{
    constexpr mode_t kOwnerOnly = 0700;
    DatabaseFile reached;
    const QFileInfo asked(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
    const QString shown = asked.filePath();
    rule::Target folder = rule::ResolveSteadyFolder(Encoded(asked.path()), makeFolder, kOwnerOnly);
    if (folder.reach == rule::Reach::Refused) {
        reached.refusal = RefusedDatabaseWayText(shown, folder);
        return reached;
    }
    if (folder.reach == rule::Reach::Failed) {
        if (folder.error != ENOENT)
            reached.failure = ErrorText(folder.error);
        return reached;
    }
    reached.folderPath = Decoded(folder.path);
    if (folder.status.st_mode & (S_IWGRP | S_IWOTH)) {
        reached.refusal = SharedDatabaseFolderText(reached.folderPath);
        return reached;
    }
    const QString name = asked.fileName();
    reached.path = PathIn(reached.folderPath, name);
    struct stat st;
    if (::fstatat(folder.folder.Get(), Encoded(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        reached.exists = true;
        if (const QString unfit = UnfitDatabaseEntry(st); !unfit.isEmpty()) {
            reached.refusal = QStringLiteral("数据库文件 %1 %2，不能使用。").arg(reached.path, unfit);
            return reached;
        }
    } else if (errno != ENOENT) {
        reached.failure = ErrorText(errno);
        return reached;
    }
    for (const QString& suffix : companions) {
        if (::fstatat(folder.folder.Get(), Encoded(name + suffix).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (const QString unfit = UnfitDatabaseEntry(st); !unfit.isEmpty()) {
            reached.refusal = QStringLiteral("数据库 %1 旁边的 %2 %3，数据库不能使用。请检查后把它移走。")
                                  .arg(reached.path, reached.path + suffix, unfit);
            return reached;
        }
    }
    reached.folder = folder.folder.Release();
    return reached;
}

} // namespace platform
