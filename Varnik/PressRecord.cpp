#include <Varnik/PressRecord.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/AdoError.h>

#include <platform/ProgramFiles.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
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

// The record's folder, reached by the program-file rule and made when
// `create` says so: a duplicate of its descriptor (O_PATH), or -1 with
// `errorOut` (ENOENT: it is not there and was not to be made) and
// `unusable` saying why.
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
    Descriptor parent(platform::OpenFolderForWriting(parentPath, create, 0700));
    if (!parent.Valid()) {
        errorOut = errno;
        unusable.reason = errno == EPERM ? QStringLiteral("文件夹%1不属于本用户，或者其他用户可以写入").arg(parentPath)
                                         : ErrorText(errno);
        return -1;
    }
    platform::OwnFolderRefusal refusal = platform::OwnFolderRefusal::None;
    Descriptor folder(platform::OpenOwnFolderAt(parent.Get(), parentPath, name, &refusal));
    if (!folder.Valid()) {
        errorOut = errno;
        unusable.reason = errno == EPERM ? QStringLiteral("它不属于本用户，或者其他用户可以写入") : ErrorText(errno);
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

QByteArray Text(const RecordedPress& press)
{
    QJsonObject stands{{QStringLiteral("kind"), press.stands.kind},
                       {QStringLiteral("verb"), press.stands.verb},
                       {QStringLiteral("amount"), press.stands.amount},
                       {QStringLiteral("bill"), press.stands.billNo},
                       {QStringLiteral("what"), press.stands.what},
                       {QStringLiteral("whose"), press.stands.whose}};
    const QJsonObject object{{QStringLiteral("kind"), press.kind},
                             {QStringLiteral("key"), press.key},
                             {QStringLiteral("place"), PlaceName(press.place)},
                             {QStringLiteral("digest"), press.digest},
                             {QStringLiteral("series"), press.series},
                             {QStringLiteral("databases"), press.databases},
                             {QStringLiteral("stands"), stands}};
    QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Compact);
    if (text.size() < kSlotSize)
        text.append(QByteArray(kSlotSize - text.size(), ' '));
    return text;
}

// What a press's file holds once the press is struck out.
QByteArray FreeText()
{
    return QByteArray(kSlotSize, ' ');
}

std::optional<RecordedPress> FromText(const QByteArray& text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonObject stands = object.value(QStringLiteral("stands")).toObject();
    RecordedPress press;
    press.kind = object.value(QStringLiteral("kind")).toString();
    press.key = object.value(QStringLiteral("key")).toString();
    press.digest = object.value(QStringLiteral("digest")).toString();
    press.series = object.value(QStringLiteral("series")).toString();
    press.databases = object.value(QStringLiteral("databases")).toString();
    press.stands.kind = stands.value(QStringLiteral("kind")).toString();
    press.stands.verb = stands.value(QStringLiteral("verb")).toString();
    press.stands.amount = stands.value(QStringLiteral("amount")).toDouble();
    press.stands.billNo = stands.value(QStringLiteral("bill")).toString();
    press.stands.what = stands.value(QStringLiteral("what")).toString();
    press.stands.whose = stands.value(QStringLiteral("whose")).toString();
    const std::optional<KeyPlace> place = PlaceOf(object.value(QStringLiteral("place")).toString());
    if (press.kind.isEmpty() || press.key.isEmpty() || !place)
        return std::nullopt;
    press.place = *place;
    return press;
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
// user's own regular file with one name of a sane size; -1 otherwise.
int OpenPressFile(int folder, const QString& name, struct stat& status)
{
    Descriptor file(::openat(folder, QFile::encodeName(name).constData(),
                             O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.Valid() || ::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode)
        || status.st_uid != ::geteuid() || status.st_nlink != 1 || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0
        || status.st_size > kFileLimit)
        return -1;
    return file.Release();
}

std::optional<RecordedPress> ReadPress(int file)
{
    QByteArray text(int(kFileLimit) + 1, '\0');
    const ssize_t got = ::pread(file, text.data(), size_t(text.size()), 0);
    if (got <= 0 || got > kFileLimit)
        return std::nullopt;
    text.resize(got);
    return FromText(text);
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

thread_local PressUnderWay* t_underWay = nullptr;

} // namespace

struct PressUnderWay::File {
    RecordedPress press;
    QString name;   // its file's name, once written
    Descriptor file; // open, its first byte locked, while the press runs

    // Writes the press down and syncs it: into its own file again (another
    // key), else into a free file of its kind (struck out before), else
    // into a new one made at its name (exclusively, owner-only), locked
    // before anything is in it. A file that cannot be read whole (a program
    // stopped while writing it) is no press to anyone. Nothing is written
    // down when it fails.
    bool Write(Unusable& unusable)
    {
        int error = 0;
        const Descriptor folder(ReachFolder(true, error, unusable));
        if (!folder.Valid())
            return false;
        if (name.isEmpty() && !TakeFree(folder.Get()) && !Make(folder.Get(), unusable))
            return false;
        int failed = WriteWhole(file.Get(), Text(press));
        if (failed == 0 && ::fdatasync(file.Get()) != 0)
            failed = errno;
        if (failed == 0)
            return true;
        unusable.reason = ErrorText(failed);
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
            // A press whose outcome is not known is never locked, not even
            // for a moment, lest a look-up take it for one under way; one
            // held by another press or a look-up is left alone; read again
            // once locked, in case it was taken meanwhile.
            if (!free.Valid() || ReadPress(free.Get()) || !LockByte(free.Get(), kPressByte)
                || HeldElsewhere(free.Get(), kLookUpByte) || ReadPress(free.Get()))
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
        QString made;
        Descriptor created(
            platform::CreateUniqueFileAt(folder, press.kind + QLatin1Char('-'), kNameDigits, QString(), made));
        if (created.Valid() && LockByte(created.Get(), kPressByte)) {
            name = made;
            file = std::move(created);
            return true;
        }
        unusable.reason = ErrorText(errno);
        if (!made.isEmpty())
            ::unlinkat(folder, QFile::encodeName(made).constData(), 0);
        return false;
    }

    // Its fate known (or not written whole): the file is left free, for the
    // next press of its kind.
    void Remove()
    {
        if (file.Valid())
            WriteWhole(file.Get(), FreeText());
        name.clear();
        file.Reset();
    }
};

QString DatabasesOf(CADODatabase* main, CADODatabase* member)
{
    if (main && !main->Location().isEmpty())
        return main->Location();
    return member ? member->Location() : QString();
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
    return QStringLiteral("本机不能记下这次操作：操作记录文件夹%1不能使用（%2），这次没有记账。"
                          "请让系统管理员检查这个文件夹，它只能由本用户写入。")
        .arg(unusable.folder, unusable.reason);
}

PressUnderWay::PressUnderWay(RecordedPress press)
    : m_file(std::make_unique<File>())
    , m_outer(t_underWay)
{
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

bool PressUnderWay::KeepUnknown(const QString& key, KeyPlace place)
{
    if (Written() && m_file->press.key == key && m_file->press.place == place)
        return true;
    m_file->press.key = key;
    m_file->press.place = place;
    Unusable unusable;
    return m_file->Write(unusable);
}

void PressUnderWay::WriteOff()
{
    m_file->Remove();
}

void PressUnderWay::Announce(const QString& key, KeyPlace place)
{
    if (Written() && m_file->press.key == key && m_file->press.place == place)
        return;
    m_file->press.key = key;
    m_file->press.place = place;
    Unusable unusable;
    if (!m_file->Write(unusable))
        throw CAdoError(UnusableText(unusable));
}

void AnnounceKey(const QString& key, KeyPlace place)
{
    if (t_underWay && !key.isEmpty())
        t_underWay->Announce(key, place);
}

EarlierPress::EarlierPress(RecordedPress press, QString name, int file)
    : m_press(std::move(press))
    , m_name(std::move(name))
    , m_file(file)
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
    }
    return *this;
}

void EarlierPress::WriteOff()
{
    if (m_file < 0)
        return;
    // Left free for the next press of its kind.
    WriteWhole(m_file, FreeText());
    ::close(m_file);
    m_file = -1;
}

EarlierPresses FindEarlier(const QString& kind, const QString& databases)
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
    struct Candidate {
        struct timespec written;
        EarlierPress press;
    };
    std::vector<Candidate> candidates;
    for (const QString& name : platform::FolderEntries(folder.Get())) {
        if (!NameOfKind(name, kind))
            continue;
        struct stat status {};
        Descriptor file(OpenPressFile(folder.Get(), name, status));
        // Not a file this record wrote, or struck out meanwhile: no press of the kind.
        if (!file.Valid())
            continue;
        // A press that runs now is its own answer.
        if (HeldElsewhere(file.Get(), kPressByte))
            continue;
        if (!LockByte(file.Get(), kLookUpByte)) {
            found.state = EarlierPresses::State::BeingChecked;
            found.presses.clear();
            return found;
        }
        struct stat now {};
        if (::fstat(file.Get(), &now) != 0 || now.st_nlink == 0)
            continue;
        const std::optional<RecordedPress> press = ReadPress(file.Get());
        if (!press || press->kind != kind || press->databases != databases)
            continue;
        candidates.push_back({status.st_mtim, EarlierPress(*press, name, file.Release())});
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
    for (const QString& name : platform::FolderEntries(folder.Get())) {
        if (!NameOfKind(name, kind))
            continue;
        struct stat status {};
        const Descriptor file(OpenPressFile(folder.Get(), name, status));
        if (file.Valid() && !HeldElsewhere(file.Get(), kPressByte) && ReadPress(file.Get()))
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
        if (std::optional<RecordedPress> press = ReadPress(file.Get()))
            presses.push_back(std::move(*press));
    }
    return presses;
}

} // namespace pressrecord
