#include <Varnik/PressRecord.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/AdoError.h>

#include <Varnik/DatabaseIdentity.h>

#include <platform/FileRule.h>
#include <platform/ProgramFiles.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pressrecord {

namespace {

constexpr qint64 kFileLimit = 64 * 1024;
// A press's file is kept this long (its text padded with blanks), so that
// writing another press into it changes nothing but its data: its sync
// then waits for no journal of the file system. One struck out is all
// blanks, free for the next press of its kind.
constexpr int kSlotSize = 4096;
constexpr int kNameDigits = 16;
const QString kRecordName = QStringLiteral("unknown-presses");
// The bytes of a press's file its locks take: a press under way holds the
// first, a look-up the second.
constexpr off_t kPressByte = 0;
constexpr off_t kLookUpByte = 1;

// A descriptor closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd = -1)
        : m_fd(fd)
    {
    }
    ~Descriptor() { Reset(); }
    Descriptor(Descriptor&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int Get() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }
    int Release() { return std::exchange(m_fd, -1); }
    void Reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

QString ErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The program user's home folder as the account database gives it, else
// $HOME; empty when neither is absolute.
QString AccountHome()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size_t(size > 0 ? size : 16384));
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && entry.pw_dir
        && entry.pw_dir[0] == '/')
        return QFile::decodeName(entry.pw_dir);
    const QByteArray home = qgetenv("HOME");
    return home.startsWith('/') ? QFile::decodeName(home) : QString();
}

// The folder that holds the record's folder: $XDG_STATE_HOME/venue-suite,
// else .local/state/venue-suite in the home folder; empty without either.
QString UsualParent()
{
    const QByteArray state = qgetenv("XDG_STATE_HOME");
    if (state.startsWith('/'))
        return QFile::decodeName(state) + QStringLiteral("/venue-suite");
    const QString home = AccountHome();
    return home.isEmpty() ? QString() : home + QStringLiteral("/.local/state/venue-suite");
}

std::mutex g_folderMutex;
QString g_folderSet; // SetFolder's; guarded by g_folderMutex
// The record's folder as last reached (O_PATH), and its path.
Descriptor g_folder;
QString g_folderPath;

// A folder the record may be kept in: the program user's own, no one else may write it.
bool OwnFolder(const struct stat& status)
{
    return S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0
           && status.st_nlink > 0;
}

QString FolderPath()
{
    if (!g_folderSet.isEmpty())
        return g_folderSet;
    const QString parent = UsualParent();
    return parent.isEmpty() ? QString() : parent + QLatin1Char('/') + kRecordName;
}

// The chmod sentence that takes the write bits of group and others from
// the folder `path` with `status`, or the access list's when no bit lets
// them write.
QString WriteBitsRemedy(const QString& path, const struct stat& status)
{
    return platform::TakeWriteBitsText(
        path, QString::fromStdString(platform::filerule::WriteBitsChange(status)));
}

// The record's folder, reached by the program-file rule and made when
// `create` says so: a duplicate of its descriptor (O_PATH), or -1 with
// `errorOut` (ENOENT: it is not there and was not to be made) and
// `unusable` saying why. No folder on its way may let others rename what
// it holds: they could take the record away and put another in its place.
int ReachFolder(bool create, int& errorOut, Unusable& unusable)
{
    const std::lock_guard lock(g_folderMutex);
    const QString path = FolderPath();
    unusable.folder = path;
    if (path.isEmpty()) {
        errorOut = ENOENT;
        unusable.reason = QStringLiteral("没有用户的主文件夹");
        return -1;
    }
    if (g_folder.Valid() && g_folderPath == path) {
        // Given away, opened to others or removed since: reached again.
        struct stat now {};
        if (::fstat(g_folder.Get(), &now) == 0 && OwnFolder(now))
            return ::fcntl(g_folder.Get(), F_DUPFD_CLOEXEC, 0);
    }
    g_folder.Reset();
    const int slash = int(path.lastIndexOf(QLatin1Char('/')));
    const QString parentPath = slash > 0 ? path.left(slash) : QStringLiteral("/");
    const QString name = path.mid(slash + 1);
    struct stat there {};
    if (!create && ::stat(QFile::encodeName(path).constData(), &there) != 0 && errno == ENOENT) {
        errorOut = ENOENT;
        return -1;
    }
    namespace rule = platform::filerule;
    rule::Target parent = rule::ResolveSteadyFolder(QFile::encodeName(parentPath).toStdString(), create, 0700);
    if (parent.reach != rule::Reach::Usable) {
        errorOut = parent.reach == rule::Reach::Refused ? EPERM : parent.error;
        const QString entry = QFile::decodeName(QByteArray::fromStdString(parent.path));
        if (parent.reach == rule::Reach::Refused && parent.refusal == rule::Refusal::Shared) {
            unusable.reason = QStringLiteral("它路径上的文件夹 %1 其他用户可以写入，可以把记录换走或拿走").arg(entry);
            unusable.remedy = WriteBitsRemedy(entry, parent.status);
        } else if (parent.reach == rule::Reach::Refused) {
            unusable.reason = QStringLiteral("文件夹%1不属于本用户，或是其他用户可以更换的链接").arg(entry);
        } else {
            unusable.reason = ErrorText(parent.error);
        }
        return -1;
    }
    platform::OwnFolderRefusal refusal = platform::OwnFolderRefusal::None;
    Descriptor folder(platform::OpenOwnFolderAt(parent.folder.Get(), parentPath, name, &refusal));
    if (!folder.Valid()) {
        errorOut = errno;
        if (refusal == platform::OwnFolderRefusal::OthersWrite) {
            struct stat status {};
            ::fstatat(parent.folder.Get(), QFile::encodeName(name).constData(), &status, AT_SYMLINK_NOFOLLOW);
            unusable.reason = QStringLiteral("其他用户可以写入，可以删掉其中的记录");
            unusable.remedy = WriteBitsRemedy(path, status);
        } else {
            unusable.reason = errno == EPERM ? QStringLiteral("它不属于本用户，或者其他用户可以写入") : ErrorText(errno);
        }
        return -1;
    }
    g_folderPath = path;
    g_folder = std::move(folder);
    return ::fcntl(g_folder.Get(), F_DUPFD_CLOEXEC, 0);
}

bool LockByte(int fd, off_t byte)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Whether another open file (in this process or another) holds `byte`.
bool HeldElsewhere(int fd, off_t byte)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    if (::fcntl(fd, F_OFD_GETLK, &lock) != 0)
        return true;
    return lock.l_type != F_UNLCK;
}

QString PlaceName(KeyPlace place)
{
    switch (place) {
    case KeyPlace::Main: return QStringLiteral("main");
    case KeyPlace::Member: return QStringLiteral("member");
    case KeyPlace::Both: return QStringLiteral("both");
    }
    return QString();
}

std::optional<KeyPlace> PlaceOf(const QString& name)
{
    for (const KeyPlace place : {KeyPlace::Main, KeyPlace::Member, KeyPlace::Both})
        if (PlaceName(place) == name)
            return place;
    return std::nullopt;
}

std::mutex g_workstationMutex;
QString g_workstationSet; // SetWorkstation's; guarded by g_workstationMutex

QString OwnWorkstation()
{
    static const QString own = [] {
        const QByteArray id = QSysInfo::machineUniqueId().trimmed();
        const bool plain = std::all_of(id.begin(), id.end(), [](char c) { return std::isalnum((unsigned char)c); });
        if (!id.isEmpty())
            return QStringLiteral("machine:") + QString::fromLatin1(plain ? id : id.toHex());
        const QString host = QSysInfo::machineHostName();
        return host.isEmpty() ? QString() : QStringLiteral("host:") + host;
    }();
    return own;
}

QByteArray Json(const RecordedPress& press, const QString& workstation)
{
    const QJsonObject stands{{QStringLiteral("kind"), press.stands.kind},
                             {QStringLiteral("verb"), press.stands.verb},
                             {QStringLiteral("amount"), press.stands.amount},
                             {QStringLiteral("bill"), press.stands.billNo},
                             {QStringLiteral("what"), press.stands.what},
                             {QStringLiteral("whose"), press.stands.whose}};
    const QJsonObject databases{{QStringLiteral("main"), press.databases.main},
                                {QStringLiteral("member"), press.databases.member}};
    const QJsonObject object{{QStringLiteral("kind"), press.kind},
                             {QStringLiteral("key"), press.key},
                             {QStringLiteral("place"), PlaceName(press.place)},
                             {QStringLiteral("digest"), press.digest},
                             {QStringLiteral("series"), press.series},
                             {QStringLiteral("workstation"), workstation},
                             {QStringLiteral("identities"), databases},
                             {QStringLiteral("stands"), stands}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// `text` cut to `length` UTF-16 units (never inside a surrogate pair), with
// "…" when anything was cut.
QString Shortened(const QString& text, qsizetype length)
{
    if (length >= text.size())
        return text;
    if (length > 0 && text[length - 1].isHighSurrogate())
        --length;
    return text.left(length) + QChar(0x2026);
}

// The press's entry, padded to its slot: the texts that tell what stands
// (names a cashier typed can be of any length) cut, the longest first,
// until the whole fits, so that every entry written can be read back
// whole. Empty when it cannot fit even so.
QByteArray Text(const RecordedPress& press, const QString& workstation)
{
    RecordedPress kept = press;
    PostingThatStands& stands = kept.stands;
    const std::array<const QString*, 5> whole{&press.stands.kind, &press.stands.verb, &press.stands.billNo,
                                              &press.stands.what, &press.stands.whose};
    const std::array<QString*, 5> cut{&stands.kind, &stands.verb, &stands.billNo, &stands.what, &stands.whose};
    std::array<qsizetype, 5> lengths{};
    for (size_t i = 0; i < whole.size(); ++i)
        lengths[i] = whole[i]->size();
    for (;;) {
        QByteArray text = Json(kept, workstation);
        if (text.size() <= kSlotSize) {
            text.append(QByteArray(kSlotSize - text.size(), ' '));
            return text;
        }
        const auto longest = std::max_element(lengths.begin(), lengths.end());
        if (*longest == 0)
            return QByteArray();
        // A unit takes at most six bytes in the entry (an escaped control character).
        const qsizetype over = text.size() - kSlotSize;
        *longest = std::max<qsizetype>(0, *longest - std::max<qsizetype>(1, (over + 5) / 6));
        const size_t i = size_t(longest - lengths.begin());
        *cut[i] = Shortened(*whole[i], *longest);
    }
}

// What a press's file holds once the press is struck out.
QByteArray FreeText()
{
    return QByteArray(kSlotSize, ' ');
}

// Whether a file's text is free: blank, or empty (made a moment ago).
bool IsFree(const QByteArray& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

// An entry as read: whether its text was free, whether it could be read at
// all, and whether it can be looked up (it names its workstation and its
// databases). `error`: the errno of a read that failed, when nothing of the
// entry is known.
struct ReadEntry {
    bool free = false;
    bool readable = false;
    bool complete = false;
    RecordedPress press;
    int error = 0;
};

ReadEntry FromText(const QByteArray& text)
{
    ReadEntry entry;
    if (IsFree(text)) {
        entry.free = true;
        return entry;
    }
    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (!document.isObject())
        return entry;
    const QJsonObject object = document.object();
    const QJsonObject stands = object.value(QStringLiteral("stands")).toObject();
    RecordedPress& press = entry.press;
    press.kind = object.value(QStringLiteral("kind")).toString();
    press.key = object.value(QStringLiteral("key")).toString();
    press.digest = object.value(QStringLiteral("digest")).toString();
    press.series = object.value(QStringLiteral("series")).toString();
    press.workstation = object.value(QStringLiteral("workstation")).toString();
    const QJsonObject databases = object.value(QStringLiteral("identities")).toObject();
    press.databases.main = databases.value(QStringLiteral("main")).toString();
    press.databases.member = databases.value(QStringLiteral("member")).toString();
    press.stands.kind = stands.value(QStringLiteral("kind")).toString();
    press.stands.verb = stands.value(QStringLiteral("verb")).toString();
    press.stands.amount = stands.value(QStringLiteral("amount")).toDouble();
    press.stands.billNo = stands.value(QStringLiteral("bill")).toString();
    press.stands.what = stands.value(QStringLiteral("what")).toString();
    press.stands.whose = stands.value(QStringLiteral("whose")).toString();
    const std::optional<KeyPlace> place = PlaceOf(object.value(QStringLiteral("place")).toString());
    if (press.kind.isEmpty() || press.key.isEmpty() || !place)
        return entry;
    press.place = *place;
    entry.readable = true;
    entry.complete = !press.workstation.isEmpty() && object.contains(QStringLiteral("identities"));
    return entry;
}

// Whether `name` is the name of a press's file of `kind` (any kind when empty).
bool NameOfKind(const QString& name, const QString& kind)
{
    const qsizetype dash = name.lastIndexOf(QLatin1Char('-'));
    if (dash <= 0 || name.size() - dash - 1 != kNameDigits)
        return false;
    if (!kind.isEmpty() && name.left(dash) != kind)
        return false;
    for (qsizetype i = dash + 1; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (!(c >= u'0' && c <= u'9') && !(c >= u'a' && c <= u'f'))
            return false;
    }
    return true;
}

// A press's file opened for reading and locking when it is the program
// user's own regular file with one name of a sane size; -1 otherwise, with
// errno ENOENT when it is gone, and Refused's when it is no such file.
int OpenPressFile(int folder, const QString& name, struct stat& status)
{
    Descriptor file(::openat(folder, QFile::encodeName(name).constData(),
                             O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.Valid())
        return -1;
    if (::fstat(file.Get(), &status) != 0)
        return -1;
    if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid() || status.st_nlink != 1
        || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0 || status.st_size > kFileLimit) {
        errno = EPERM;
        return -1;
    }
    return file.Release();
}

// Whether OpenPressFile's errno says the entry is no press's file (a link,
// a folder, a socket, another's or a shared file): it is so for good. Any
// other failure (no descriptor, no memory, the disk) says nothing of it.
bool Refused(int error)
{
    return error == EPERM || error == ELOOP || error == EISDIR || error == ENXIO;
}

// The file's text; nullopt when it cannot be read (`error` its errno) or
// is longer than any entry (`error` 0).
std::optional<QByteArray> ReadText(int file, int& error)
{
    error = 0;
    QByteArray text(int(kFileLimit) + 1, '\0');
    ssize_t got = -1;
    do
        got = ::pread(file, text.data(), size_t(text.size()), 0);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        error = errno;
    if (got < 0 || got > kFileLimit)
        return std::nullopt;
    text.resize(got);
    return text;
}

ReadEntry ReadPress(int file)
{
    int error = 0;
    const std::optional<QByteArray> text = ReadText(file, error);
    if (text)
        return FromText(*text);
    ReadEntry entry;
    entry.error = error;
    return entry;
}

// Writes `bytes` over the file from its start; a longer file is cut to them.
int WriteWhole(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(done));
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        done += wrote;
    }
    struct stat status {};
    if (::fstat(fd, &status) == 0 && status.st_size > bytes.size() && ::ftruncate(fd, bytes.size()) != 0)
        return errno;
    return 0;
}

// Leaves the file blank, struck out, and synced before its locks are let
// go, so a press struck out stays struck out after a power cut as its entry
// stayed written.
void Blank(int fd)
{
    if (WriteWhole(fd, FreeText()) != 0)
        return;
    ::fdatasync(fd);
    struct flock unlock {};
    unlock.l_type = F_UNLCK;
    unlock.l_whence = SEEK_SET;
    unlock.l_start = kPressByte;
    unlock.l_len = kLookUpByte - kPressByte + 1;
    ::fcntl(fd, F_OFD_SETLK, &unlock);
}

// Whether an entry of this workstation posted to `databases` where its key is kept.
bool OnDatabases(const RecordedPress& press, const Databases& databases)
{
    const auto same = [](const QString& was, const QString& now) { return !now.isEmpty() && was == now; };
    switch (press.place) {
    case KeyPlace::Main: return same(press.databases.main, databases.main);
    case KeyPlace::Member: return same(press.databases.member, databases.member);
    case KeyPlace::Both:
        return same(press.databases.main, databases.main) && same(press.databases.member, databases.member);
    }
    return false;
}

// Whether the entry names the databases its key is kept in (the ones of
// its place): one that does not cannot be told apart from any.
bool NamesItsDatabases(const RecordedPress& press)
{
    switch (press.place) {
    case KeyPlace::Main: return !press.databases.main.isEmpty();
    case KeyPlace::Member: return !press.databases.member.isEmpty();
    case KeyPlace::Both: return !press.databases.main.isEmpty() && !press.databases.member.isEmpty();
    }
    return false;
}

thread_local PressUnderWay* t_underWay = nullptr;

} // namespace

struct PressUnderWay::File {
    RecordedPress press;
    QString madeWith; // the key the press was made with (its series' own)
    QString name;     // its file's name, once written
    Descriptor file;  // open, its first byte locked, while the press runs

    // Writes the press down and syncs it: into its own file again (another
    // key), else into a free file of its kind (struck out before), else
    // into a new one made at its name (exclusively, owner-only), locked
    // before anything is in it. When it fails, a file taken now is left
    // free; its own file, written before, stays as it is, to be looked up.
    bool Write(Unusable& unusable)
    {
        const QByteArray text = Text(press, Workstation());
        if (text.isEmpty()) {
            unusable.reason = QStringLiteral("这次操作的记录写不下");
            return false;
        }
        int error = 0;
        const Descriptor folder(ReachFolder(true, error, unusable));
        if (!folder.Valid())
            return false;
        const bool taken = name.isEmpty();
        bool made = false;
        if (taken && !TakeFree(folder.Get())) {
            if (!Make(folder.Get(), unusable))
                return false;
            made = true;
        }
        int failed = WriteWhole(file.Get(), text);
        if (failed == 0 && ::fdatasync(file.Get()) != 0)
            failed = errno;
        // A file made now is found after a power cut only once its name is synced too.
        if (failed == 0 && made)
            failed = platform::filerule::SyncFolder(folder.Get());
        if (failed == 0)
            return true;
        unusable.reason = ErrorText(failed);
        if (taken)
            Remove();
        return false;
    }

    // A free file of the press's kind, taken (its first byte locked).
    bool TakeFree(int folder)
    {
        for (const QString& entry : platform::FolderEntries(folder)) {
            if (!NameOfKind(entry, press.kind))
                continue;
            struct stat status {};
            Descriptor free(OpenPressFile(folder, entry, status));
            // Only a blank file is free: a press whose outcome is not known
            // (this workstation's or another's), and an entry that cannot be
            // read, wait for their look-up. None is locked, not even for a
            // moment, lest a look-up take it for one under way; one held by
            // another press or a look-up is left alone; read again once
            // locked, in case it was taken meanwhile.
            if (!free.Valid() || !ReadPress(free.Get()).free || !LockByte(free.Get(), kPressByte)
                || HeldElsewhere(free.Get(), kLookUpByte) || !ReadPress(free.Get()).free)
                continue;
            struct stat now {};
            if (::fstat(free.Get(), &now) != 0 || now.st_nlink != 1)
                continue;
            name = entry;
            file = std::move(free);
            return true;
        }
        return false;
    }

    bool Make(int folder, Unusable& unusable)
    {
        for (int tries = 0; tries < 8; ++tries) {
            QString made;
            Descriptor created(
                platform::CreateUniqueFileAt(folder, press.kind + QLatin1Char('-'), kNameDigits, QString(), made));
            if (created.Valid() && LockByte(created.Get(), kPressByte)) {
                name = made;
                file = std::move(created);
                return true;
            }
            const int failed = errno;
            // Empty, it was free a moment: another press of the kind took
            // it and writes into it now. It is that press's; another name.
            if (created.Valid() && (failed == EAGAIN || failed == EACCES || failed == EWOULDBLOCK))
                continue;
            unusable.reason = ErrorText(failed);
            if (!made.isEmpty())
                ::unlinkat(folder, QFile::encodeName(made).constData(), 0);
            return false;
        }
        unusable.reason = ErrorText(EAGAIN);
        return false;
    }

    // Its fate known (or not written whole): the file is left free, for the
    // next press of its kind.
    void Remove()
    {
        if (file.Valid())
            Blank(file.Get());
        name.clear();
        file.Reset();
    }
};

Databases DatabasesOf(CADODatabase* main, CADODatabase* member)
{
    Databases databases;
    if (main && main->IsOpen())
        databases.main = varnik::DatabaseIdentity(*main);
    if (member && member->IsOpen())
        databases.member = varnik::DatabaseIdentity(*member);
    return databases;
}

QString Workstation()
{
    {
        const std::lock_guard lock(g_workstationMutex);
        if (!g_workstationSet.isEmpty())
            return g_workstationSet;
    }
    return OwnWorkstation();
}

QString SetWorkstation(const QString& name)
{
    const std::lock_guard lock(g_workstationMutex);
    return std::exchange(g_workstationSet, name);
}

QString Folder()
{
    const std::lock_guard lock(g_folderMutex);
    return FolderPath();
}

QString SetFolder(const QString& folder)
{
    const std::lock_guard lock(g_folderMutex);
    QString before = g_folderSet;
    g_folderSet = folder;
    g_folder.Reset();
    g_folderPath.clear();
    return before;
}

QString UnusableText(const Unusable& unusable)
{
    const QString remedy = unusable.remedy.isEmpty()
                               ? QStringLiteral("请让系统管理员检查这个文件夹，它只能由本用户写入。")
                               : unusable.remedy;
    return QStringLiteral("本机不能记下这次操作：操作记录文件夹%1不能使用（%2），这次没有记账。")
               .arg(unusable.folder, unusable.reason)
           + remedy;
}

QString UnknownNotKeptText(const Unusable& unusable)
{
    const QString remedy = unusable.remedy.isEmpty()
                               ? QStringLiteral("请让系统管理员检查这个文件夹，它只能由本用户写入。")
                               : unusable.remedy;
    return QStringLiteral("本机记不下这次不能确定是否保存的操作：操作记录文件夹%1不能使用（%2），下次操作不会查它的结果，"
                          "请先查看账目再决定是否重新操作。")
               .arg(unusable.folder, unusable.reason)
           + remedy;
}

PressUnderWay::PressUnderWay(RecordedPress press)
    : m_file(std::make_unique<File>())
    , m_outer(t_underWay)
{
    m_file->madeWith = press.key;
    m_file->press = std::move(press);
    t_underWay = this;
}

PressUnderWay::~PressUnderWay()
{
    t_underWay = m_outer;
}

bool PressUnderWay::Written() const
{
    return !m_file->name.isEmpty();
}

bool PressUnderWay::KeepUnknown(const QString& key, KeyPlace place, Unusable& unusable)
{
    if (Written() && m_file->press.key == key && m_file->press.place == place)
        return true;
    const QString wasKey = std::exchange(m_file->press.key, key);
    const KeyPlace wasPlace = std::exchange(m_file->press.place, place);
    if (m_file->Write(unusable))
        return true;
    // Not held under the new key: a press asked again writes it again.
    m_file->press.key = wasKey;
    m_file->press.place = wasPlace;
    return false;
}

void PressUnderWay::WriteOff()
{
    m_file->Remove();
}

bool PressUnderWay::Announce(const QString& key, KeyPlace place)
{
    const bool other = key != m_file->madeWith;
    if (Written() && m_file->press.key == key && m_file->press.place == place)
        return other;
    const QString wasKey = std::exchange(m_file->press.key, key);
    const KeyPlace wasPlace = std::exchange(m_file->press.place, place);
    Unusable unusable;
    if (!m_file->Write(unusable)) {
        m_file->press.key = wasKey;
        m_file->press.place = wasPlace;
        throw CAdoError(UnusableText(unusable));
    }
    return other;
}

bool AnnounceKey(const QString& key, KeyPlace place)
{
    if (t_underWay && !key.isEmpty())
        return t_underWay->Announce(key, place);
    return false;
}

bool PressUnderWay::Holds(const QString& key) const
{
    return Written() && m_file->press.key == key;
}

bool Announced(const QString& key)
{
    return t_underWay && !key.isEmpty() && t_underWay->Holds(key);
}

EarlierPress::EarlierPress(RecordedPress press, QString name, int file, bool readable)
    : m_press(std::move(press))
    , m_name(std::move(name))
    , m_file(file)
    , m_readable(readable)
{
}

EarlierPress::~EarlierPress()
{
    if (m_file >= 0)
        ::close(m_file);
}

EarlierPress::EarlierPress(EarlierPress&& other) noexcept
    : m_press(std::move(other.m_press))
    , m_name(std::move(other.m_name))
    , m_file(std::exchange(other.m_file, -1))
    , m_readable(other.m_readable)
{
}

EarlierPress& EarlierPress::operator=(EarlierPress&& other) noexcept
{
    if (this != &other) {
        if (m_file >= 0)
            ::close(m_file);
        m_press = std::move(other.m_press);
        m_name = std::move(other.m_name);
        m_file = std::exchange(other.m_file, -1);
        m_readable = other.m_readable;
    }
    return *this;
}

void EarlierPress::WriteOff()
{
    if (m_file < 0)
        return;
    // Left free for the next press of its kind.
    Blank(m_file);
    ::close(m_file);
    m_file = -1;
}

void EarlierPress::SetAside()
{
    if (m_name.isEmpty())
        return;
    int error = 0;
    Unusable unusable;
    const Descriptor folder(ReachFolder(false, error, unusable));
    bool renamed = false;
    if (folder.Valid()) {
        // Only the entry that was read: a file put at its name since stays.
        struct stat held {};
        struct stat there {};
        const QByteArray name = QFile::encodeName(m_name);
        const bool same = m_file < 0
                          || (::fstat(m_file, &held) == 0
                              && ::fstatat(folder.Get(), name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0
                              && held.st_dev == there.st_dev && held.st_ino == there.st_ino);
        renamed = same
                  && platform::RenameWithoutReplacing(folder.Get(), name, folder.Get(), name + QByteArrayLiteral(".aside"));
        if (renamed)
            platform::filerule::SyncFolder(folder.Get());
    }
    if (!renamed && m_file >= 0)
        Blank(m_file);
    if (m_file >= 0)
        ::close(m_file);
    m_file = -1;
    m_name.clear();
}

EarlierPresses FindEarlier(const QString& kind, const Databases& databases)
{
    EarlierPresses found;
    int error = 0;
    const Descriptor folder(ReachFolder(false, error, found.unusable));
    if (!folder.Valid()) {
        // Nothing was ever written down here.
        if (error != ENOENT)
            found.state = EarlierPresses::State::Unusable;
        return found;
    }
    const QString workstation = Workstation();
    struct Candidate {
        struct timespec written;
        EarlierPress press;
    };
    std::vector<Candidate> candidates;
    // A read that failed tells nothing of what the record holds: no entry
    // is taken for gone or for damaged, and the press waits.
    const auto cannotRead = [&found](const QString& what, int failure) {
        found.state = EarlierPresses::State::Unusable;
        found.presses.clear();
        found.unreadable.clear();
        found.unusable.reason = QStringLiteral("读不出%1：%2").arg(what, ErrorText(failure));
        return std::move(found);
    };
    int listing = 0;
    const QStringList names = platform::FolderEntries(folder.Get(), &listing);
    if (listing != 0)
        return cannotRead(QStringLiteral("其中的文件"), listing);
    for (const QString& name : names) {
        if (!NameOfKind(name, kind))
            continue;
        struct stat status {};
        Descriptor file(OpenPressFile(folder.Get(), name, status));
        if (!file.Valid()) {
            // Struck out meanwhile; else an entry of the kind no look-up can read.
            const int failure = errno;
            if (failure == ENOENT)
                continue;
            if (!Refused(failure))
                return cannotRead(name, failure);
            found.unreadable.emplace_back(RecordedPress{kind, {}, KeyPlace::Main, {}, {}, {}, {}}, name, -1, false);
            continue;
        }
        // A press that runs now is its own answer.
        if (HeldElsewhere(file.Get(), kPressByte))
            continue;
        if (!LockByte(file.Get(), kLookUpByte)) {
            found.state = EarlierPresses::State::BeingChecked;
            found.presses.clear();
            found.unreadable.clear();
            return found;
        }
        struct stat now {};
        if (::fstat(file.Get(), &now) != 0)
            return cannotRead(name, errno);
        if (now.st_nlink == 0)
            continue;
        ReadEntry entry = ReadPress(file.Get());
        if (entry.error != 0)
            return cannotRead(name, entry.error);
        if (entry.free)
            continue;
        if (entry.readable && entry.complete && entry.press.workstation != workstation)
            continue; // another workstation's, in a home both share
        if (!entry.readable || !entry.complete || entry.press.kind != kind || !NamesItsDatabases(entry.press)) {
            if (!entry.readable)
                entry.press = RecordedPress{kind, {}, KeyPlace::Main, {}, {}, {}, {}};
            found.unreadable.emplace_back(std::move(entry.press), name, file.Release(), entry.readable);
            continue;
        }
        if (!OnDatabases(entry.press, databases))
            continue; // other databases': looked up when the desk works on them
        candidates.push_back({status.st_mtim, EarlierPress(std::move(entry.press), name, file.Release())});
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.written.tv_sec != b.written.tv_sec ? a.written.tv_sec < b.written.tv_sec
                                                    : a.written.tv_nsec < b.written.tv_nsec;
    });
    for (Candidate& candidate : candidates)
        found.presses.push_back(std::move(candidate.press));
    return found;
}

bool HasEarlier(const QString& kind)
{
    int error = 0;
    Unusable unusable;
    const Descriptor folder(ReachFolder(false, error, unusable));
    if (!folder.Valid())
        return error != ENOENT;
    const QString workstation = Workstation();
    int listing = 0;
    const QStringList names = platform::FolderEntries(folder.Get(), &listing);
    if (listing != 0)
        return true; // not known to hold none
    for (const QString& name : names) {
        if (!NameOfKind(name, kind))
            continue;
        struct stat status {};
        const Descriptor file(OpenPressFile(folder.Get(), name, status));
        if (!file.Valid()) {
            if (errno != ENOENT)
                return true;
            continue;
        }
        if (HeldElsewhere(file.Get(), kPressByte))
            continue;
        const ReadEntry entry = ReadPress(file.Get());
        if (!entry.free && !(entry.readable && entry.complete && entry.press.workstation != workstation))
            return true;
    }
    return false;
}

std::vector<RecordedPress> Recorded()
{
    std::vector<RecordedPress> presses;
    int error = 0;
    Unusable unusable;
    const Descriptor folder(ReachFolder(false, error, unusable));
    if (!folder.Valid())
        return presses;
    for (const QString& name : platform::FolderEntries(folder.Get())) {
        if (!NameOfKind(name, QString()))
            continue;
        struct stat status {};
        const Descriptor file(OpenPressFile(folder.Get(), name, status));
        if (!file.Valid())
            continue;
        ReadEntry entry = ReadPress(file.Get());
        if (entry.readable)
            presses.push_back(std::move(entry.press));
    }
    return presses;
}

} // namespace pressrecord
