#include <Tablor/detail/SqliteHeldFolder.h>

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tablor {

namespace {

constexpr char kHeldPrefix[] = "/proc/self/fd/";
constexpr char kVfsName[] = "venue-held-folder";

// The folders held, by their device and inode, and the descriptors by
// which the engine may reach them. Never destroyed: a connection closed at
// the process's exit still lets its folder go.
struct Registry {
    std::shared_mutex mutex;
    std::map<std::pair<dev_t, ino_t>, std::weak_ptr<const HeldFolder>> folders;
    std::set<int> descriptors;
};

Registry& TheRegistry()
{
    static Registry* const registry = new Registry;
    return *registry;
}

// What a name of the held form means: the folder's descriptor, and the
// file in it (empty: the folder itself).
struct HeldName {
    int folder = -1;
    const char* file = "";
};

// Whether `path` has the held form: "/proc/self/fd/<number>", then
// nothing or "/" and the rest.
bool ParseHeldName(const char* path, HeldName& held)
{
    if (!path || std::strncmp(path, kHeldPrefix, sizeof kHeldPrefix - 1) != 0)
        return false;
    const char* at = path + sizeof kHeldPrefix - 1;
    long long folder = 0;
    const char* digits = at;
    while (*at >= '0' && *at <= '9' && folder <= INT_MAX)
        folder = folder * 10 + (*at++ - '0');
    if (at == digits || folder > INT_MAX || (*at != '\0' && *at != '/'))
        return false;
    held.folder = int(folder);
    held.file = *at == '/' ? at + 1 : at;
    return true;
}

// A file's own name in the folder: no further folder, no "." or "..".
bool PlainName(const char* file)
{
    return *file != '\0' && !std::strchr(file, '/') && std::strcmp(file, ".") != 0 && std::strcmp(file, "..") != 0;
}

// Runs `work` on the held folder `held` names, while it stays held; a
// name of a folder no longer held (or never) reaches nothing: its
// descriptor's number may be another file's by now.
template <typename Work>
int InHeldFolder(const HeldName& held, const Work& work)
{
    Registry& registry = TheRegistry();
    int result = -1;
    int error = ENOENT;
    {
        std::shared_lock lock(registry.mutex);
        if (registry.descriptors.contains(held.folder)) {
            result = work(held.folder);
            error = errno;
        }
    }
    errno = error;
    return result;
}

// Opens `name` in `folder` as SQLite asks (`flags`, `mode`), never through
// a link, and keeps it only when it is the program user's own regular file
// with one name (a FIFO put there is never waited on).
int OpenOwnEntry(int folder, const char* name, int flags, int mode)
{
    const int file = ::openat(folder, name, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode_t(mode));
    if (file < 0)
        return -1;
    struct stat status;
    const bool own = ::fstat(file, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid()
        && status.st_nlink == 1;
    if (own && ((flags & O_NONBLOCK) || ::fcntl(file, F_SETFL, ::fcntl(file, F_GETFL) & ~O_NONBLOCK) == 0))
        return file;
    const int error = own ? errno : EPERM;
    ::close(file);
    errno = error;
    return -1;
}

using OpenCall = int (*)(const char*, int, int);
using UnlinkCall = int (*)(const char*);
using AccessCall = int (*)(const char*, int);
using StatCall = int (*)(const char*, struct stat*);

// The unix VFS's calls before ours, for every other name.
std::atomic<OpenCall> g_open{nullptr};
std::atomic<UnlinkCall> g_unlink{nullptr};
std::atomic<AccessCall> g_access{nullptr};
std::atomic<StatCall> g_stat{nullptr};
std::atomic<StatCall> g_lstat{nullptr};

int HeldOpen(const char* path, int flags, int mode)
{
    HeldName held;
    if (!ParseHeldName(path, held))
        return g_open.load()(path, flags, mode);
    return InHeldFolder(held, [&](int folder) {
        // The folder itself, as the unix VFS opens it to sync it.
        if (*held.file == '\0')
            return ::openat(folder, ".", (flags & ~(O_CREAT | O_EXCL | O_TRUNC)) | O_DIRECTORY | O_CLOEXEC);
        if (!PlainName(held.file)) {
            errno = ENOENT;
            return -1;
        }
        return OpenOwnEntry(folder, held.file, flags, mode);
    });
}

int HeldUnlink(const char* path)
{
    HeldName held;
    if (!ParseHeldName(path, held))
        return g_unlink.load()(path);
    return InHeldFolder(held, [&](int folder) {
        if (!PlainName(held.file)) {
            errno = EPERM;
            return -1;
        }
        return ::unlinkat(folder, held.file, 0);
    });
}

int HeldAccess(const char* path, int mode)
{
    HeldName held;
    if (!ParseHeldName(path, held))
        return g_access.load()(path, mode);
    return InHeldFolder(held, [&](int folder) {
        if (*held.file == '\0')
            return ::faccessat(folder, ".", mode, 0);
        if (!PlainName(held.file)) {
            errno = ENOENT;
            return -1;
        }
        return ::faccessat(folder, held.file, mode, AT_SYMLINK_NOFOLLOW);
    });
}

// stat and lstat alike: a link at a file's name is looked at as a link.
int HeldStatus(const HeldName& held, struct stat* status)
{
    return InHeldFolder(held, [&](int folder) {
        if (*held.file == '\0')
            return ::fstat(folder, status);
        if (!PlainName(held.file)) {
            errno = ENOENT;
            return -1;
        }
        return ::fstatat(folder, held.file, status, AT_SYMLINK_NOFOLLOW);
    });
}

int HeldStat(const char* path, struct stat* status)
{
    HeldName held;
    return ParseHeldName(path, held) ? HeldStatus(held, status) : g_stat.load()(path, status);
}

int HeldLstat(const char* path, struct stat* status)
{
    HeldName held;
    return ParseHeldName(path, held) ? HeldStatus(held, status) : g_lstat.load()(path, status);
}

sqlite3_vfs* g_unix = nullptr;
sqlite3_vfs g_held{};

// A held name is kept as it is: the unix VFS would resolve the link
// /proc/self/fd/<number> to the folder's path, and open that by name.
int HeldFullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    HeldName held;
    if (!ParseHeldName(name, held))
        return g_unix->xFullPathname(g_unix, name, size, out);
    const size_t length = std::strlen(name);
    if (length >= size_t(size))
        return SQLITE_CANTOPEN;
    std::memcpy(out, name, length + 1);
    return SQLITE_OK;
}

// The rest is the unix VFS's own, with its own VFS object.
int HeldVfsOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    return g_unix->xOpen(g_unix, name, file, flags, outFlags);
}
int HeldVfsDelete(sqlite3_vfs*, const char* name, int syncFolder)
{
    return g_unix->xDelete(g_unix, name, syncFolder);
}
int HeldVfsAccess(sqlite3_vfs*, const char* name, int flags, int* result)
{
    return g_unix->xAccess(g_unix, name, flags, result);
}
void* HeldVfsDlOpen(sqlite3_vfs*, const char* name)
{
    return g_unix->xDlOpen(g_unix, name);
}
void HeldVfsDlError(sqlite3_vfs*, int size, char* out)
{
    g_unix->xDlError(g_unix, size, out);
}
void (*HeldVfsDlSym(sqlite3_vfs*, void* library, const char* symbol))(void)
{
    return g_unix->xDlSym(g_unix, library, symbol);
}
void HeldVfsDlClose(sqlite3_vfs*, void* library)
{
    g_unix->xDlClose(g_unix, library);
}
int HeldVfsRandomness(sqlite3_vfs*, int size, char* out)
{
    return g_unix->xRandomness(g_unix, size, out);
}
int HeldVfsSleep(sqlite3_vfs*, int microseconds)
{
    return g_unix->xSleep(g_unix, microseconds);
}
int HeldVfsCurrentTime(sqlite3_vfs*, double* now)
{
    return g_unix->xCurrentTime(g_unix, now);
}
int HeldVfsGetLastError(sqlite3_vfs*, int size, char* out)
{
    return g_unix->xGetLastError(g_unix, size, out);
}
int HeldVfsCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now)
{
    return g_unix->xCurrentTimeInt64(g_unix, now);
}

// Puts the calls above in the unix VFS and registers the VFS of held
// folders; false, with the unix VFS as it was, when any step fails.
bool PutInPlace()
{
    g_unix = sqlite3_vfs_find("unix");
    if (!g_unix || g_unix->iVersion < 3 || !g_unix->xSetSystemCall || !g_unix->xGetSystemCall)
        return false;
    struct Call {
        const char* name;
        sqlite3_syscall_ptr ours;
        sqlite3_syscall_ptr before;
    };
    Call calls[] = {
        {"open", reinterpret_cast<sqlite3_syscall_ptr>(&HeldOpen), nullptr},
        {"unlink", reinterpret_cast<sqlite3_syscall_ptr>(&HeldUnlink), nullptr},
        {"access", reinterpret_cast<sqlite3_syscall_ptr>(&HeldAccess), nullptr},
        {"stat", reinterpret_cast<sqlite3_syscall_ptr>(&HeldStat), nullptr},
        {"lstat", reinterpret_cast<sqlite3_syscall_ptr>(&HeldLstat), nullptr},
    };
    for (Call& call : calls) {
        call.before = g_unix->xGetSystemCall(g_unix, call.name);
        if (!call.before)
            return false;
    }
    g_open = reinterpret_cast<OpenCall>(calls[0].before);
    g_unlink = reinterpret_cast<UnlinkCall>(calls[1].before);
    g_access = reinterpret_cast<AccessCall>(calls[2].before);
    g_stat = reinterpret_cast<StatCall>(calls[3].before);
    g_lstat = reinterpret_cast<StatCall>(calls[4].before);
    const auto restore = [&] {
        for (const Call& call : calls)
            g_unix->xSetSystemCall(g_unix, call.name, call.before);
    };
    for (const Call& call : calls) {
        if (g_unix->xSetSystemCall(g_unix, call.name, call.ours) != SQLITE_OK) {
            restore();
            return false;
        }
    }
    g_held.iVersion = 2;
    g_held.szOsFile = g_unix->szOsFile;
    g_held.mxPathname = g_unix->mxPathname;
    g_held.zName = kVfsName;
    g_held.xOpen = HeldVfsOpen;
    g_held.xDelete = HeldVfsDelete;
    g_held.xAccess = HeldVfsAccess;
    g_held.xFullPathname = HeldFullPathname;
    g_held.xDlOpen = HeldVfsDlOpen;
    g_held.xDlError = HeldVfsDlError;
    g_held.xDlSym = HeldVfsDlSym;
    g_held.xDlClose = HeldVfsDlClose;
    g_held.xRandomness = HeldVfsRandomness;
    g_held.xSleep = HeldVfsSleep;
    g_held.xCurrentTime = HeldVfsCurrentTime;
    g_held.xGetLastError = HeldVfsGetLastError;
    g_held.xCurrentTimeInt64 = HeldVfsCurrentTimeInt64;
    if (sqlite3_vfs_register(&g_held, 0) != SQLITE_OK) {
        restore();
        return false;
    }
    return true;
}

} // namespace

std::shared_ptr<const HeldFolder> HeldFolder::Hold(int descriptor)
{
    struct stat status;
    const bool looked = descriptor >= 0 && ::fstat(descriptor, &status) == 0;
    if (!looked || !S_ISDIR(status.st_mode)) {
        const int error = looked ? ENOTDIR : errno;
        if (descriptor >= 0)
            ::close(descriptor);
        errno = error;
        return nullptr;
    }
    Registry& registry = TheRegistry();
    std::unique_lock lock(registry.mutex);
    std::weak_ptr<const HeldFolder>& kept = registry.folders[{status.st_dev, status.st_ino}];
    if (std::shared_ptr<const HeldFolder> held = kept.lock()) {
        ::close(descriptor);
        return held;
    }
    std::shared_ptr<const HeldFolder> held(new HeldFolder(descriptor, status.st_dev, status.st_ino));
    kept = held;
    registry.descriptors.insert(descriptor);
    return held;
}

HeldFolder::HeldFolder(int descriptor, dev_t device, ino_t inode)
    : m_descriptor(descriptor)
    , m_device(device)
    , m_inode(inode)
{
}

HeldFolder::~HeldFolder()
{
    Registry& registry = TheRegistry();
    {
        std::unique_lock lock(registry.mutex);
        registry.descriptors.erase(m_descriptor);
        // Held anew meanwhile, the entry is the new holder's.
        const auto kept = registry.folders.find({m_device, m_inode});
        if (kept != registry.folders.end() && kept->second.expired())
            registry.folders.erase(kept);
    }
    ::close(m_descriptor);
}

QByteArray HeldFolder::EngineName(const QByteArray& name) const
{
    return kHeldPrefix + QByteArray::number(m_descriptor) + '/' + name;
}

const char* HeldFolderVfs()
{
    static const bool inPlace = PutInPlace();
    return inPlace ? kVfsName : nullptr;
}

} // namespace tablor
