#include <platform/FileRule.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <deque>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform::filerule {

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept
{
    if (this != &other)
        Reset(other.Release());
    return *this;
}

int Descriptor::Release()
{
    return std::exchange(m_fd, -1);
}

void Descriptor::Reset(int fd)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

bool TrustedOwner(uid_t owner)
{
    return owner == ::geteuid() || owner == 0;
}

namespace {

constexpr int kMaxLinks = 40; // as the kernel's own bound
// A folder that changes between its look and its open is looked at again
// this many times at most.
constexpr int kMaxLooks = 8;

Descriptor OpenRoot()
{
    return Descriptor(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
}

std::string Join(const std::string& folder, const std::string& name)
{
    return folder.empty() || folder.back() == '/' ? folder + name : folder + '/' + name;
}

std::string ParentOf(const std::string& folder)
{
    const auto slash = folder.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : folder.substr(0, slash);
}

// Puts the names of `path` before those still to be walked.
void Prepend(std::deque<std::string>& rest, const std::string& path)
{
    std::deque<std::string> names;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = std::min(path.find('/', start), path.size());
        std::string name = path.substr(start, slash - start);
        if (!name.empty() && name != ".")
            names.push_back(std::move(name));
        start = slash + 1;
    }
    rest.insert(rest.begin(), names.begin(), names.end());
}

// Whether a link in `folder` may be followed: the folder is the program
// user's or root's and no one else may write it, so no one else can have
// put the link there or can change it.
bool TrustedForLinks(int folder)
{
    struct stat st;
    return ::fstat(folder, &st) == 0 && S_ISDIR(st.st_mode) && TrustedOwner(st.st_uid)
        && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

Target Failed(int error)
{
    Target target;
    target.reach = Reach::Failed;
    target.error = error;
    return target;
}

Descriptor Duplicate(int folder)
{
    return Descriptor(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
}

// `entry`: the entry refused, opened, or none.
Target Refused(const std::string& path, const struct stat& status, Refusal refusal, bool onTheWay, Descriptor entry)
{
    Target target;
    target.reach = Reach::Refused;
    target.path = path;
    target.exists = true;
    target.status = status;
    target.refusal = refusal;
    target.onTheWay = onTheWay;
    target.entry = std::move(entry);
    return target;
}

// The entry `name` in `folder` that had the status `status`, opened
// without following it; none when it is another by now.
Descriptor OpenEntry(int folder, const std::string& name, const struct stat& status)
{
    Descriptor entry(::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened;
    if (entry.Valid()
        && (::fstat(entry.Get(), &opened) != 0 || opened.st_dev != status.st_dev || opened.st_ino != status.st_ino))
        entry.Reset();
    return entry;
}

std::mutex g_accountsMutex;
SystemAccounts g_accounts; // guarded by g_accountsMutex

// Runs a reentrant look-up of the account or group databases with a
// buffer that grows while the look-up says it is too small.
template <typename LookUp>
bool LookUpWithBuffer(long sizeHint, const LookUp& lookUp)
{
    std::vector<char> buffer(size_t(sizeHint > 0 ? sizeHint : 16384));
    for (int tries = 0; tries < 6; ++tries) {
        bool found = false;
        const int failed = lookUp(buffer, found);
        if (failed != ERANGE)
            return failed == 0 && found;
        buffer.resize(buffer.size() * 4);
    }
    return false;
}

bool SystemAccount(uid_t user, std::string& name, gid_t& primaryGroup)
{
    passwd entry{};
    return LookUpWithBuffer(::sysconf(_SC_GETPW_R_SIZE_MAX), [&](std::vector<char>& buffer, bool& found) {
        passwd* result = nullptr;
        const int failed = ::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &result);
        found = result != nullptr;
        if (found) {
            name = entry.pw_name;
            primaryGroup = entry.pw_gid;
        }
        return failed;
    });
}

bool SystemGroup(gid_t group, std::string& name, std::vector<std::string>& members)
{
    ::group entry{};
    return LookUpWithBuffer(::sysconf(_SC_GETGR_R_SIZE_MAX), [&](std::vector<char>& buffer, bool& found) {
        ::group* result = nullptr;
        const int failed = ::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &result);
        found = result != nullptr;
        if (found) {
            name = entry.gr_name;
            members.clear();
            for (char** member = entry.gr_mem; member && *member; ++member)
                members.emplace_back(*member);
        }
        return failed;
    });
}

std::optional<std::vector<uid_t>> SystemPrimaryMembers(gid_t group)
{
    // The walk through the password database is one per process.
    static std::mutex walking;
    std::lock_guard lock(walking);
    std::vector<uid_t> users;
    std::vector<char> buffer(16384);
    bool whole = false;
    ::setpwent();
    for (;;) {
        passwd entry{};
        passwd* result = nullptr;
        const int failed = ::getpwent_r(&entry, buffer.data(), buffer.size(), &result);
        if (failed == ERANGE && buffer.size() < (size_t(1) << 24)) {
            // The same entry is read again with more room.
            buffer.resize(buffer.size() * 4);
            continue;
        }
        if (failed != 0 || !result) {
            // Only its end ends the walk well: an account a failed look-up
            // hid may be in the group.
            whole = failed == ENOENT || (failed == 0 && !result);
            break;
        }
        if (entry.pw_gid == group)
            users.push_back(entry.pw_uid);
    }
    ::endpwent();
    if (!whole)
        return std::nullopt;
    return users;
}

int SystemAccessList(int folder, std::string& bytes)
{
    // Through the descriptor's name in /proc: a folder opened O_PATH has
    // no attributes of its own to read.
    const std::string self = "/proc/self/fd/" + std::to_string(folder);
    static const char* const kName = "system.posix_acl_access";
    for (int tries = 0; tries < 4; ++tries) {
        const ssize_t size = ::getxattr(self.c_str(), kName, nullptr, 0);
        if (size < 0)
            return errno;
        bytes.assign(size_t(size), '\0');
        const ssize_t read = ::getxattr(self.c_str(), kName, bytes.data(), bytes.size());
        if (read >= 0) {
            bytes.resize(size_t(read));
            return 0;
        }
        if (errno != ERANGE)
            return errno;
    }
    return ERANGE;
}

SystemAccounts CurrentAccounts()
{
    SystemAccounts accounts;
    {
        std::lock_guard lock(g_accountsMutex);
        accounts = g_accounts;
    }
    if (!accounts.account)
        accounts.account = SystemAccount;
    if (!accounts.group)
        accounts.group = SystemGroup;
    if (!accounts.primaryMembers)
        accounts.primaryMembers = SystemPrimaryMembers;
    if (!accounts.accessList)
        accounts.accessList = SystemAccessList;
    return accounts;
}

// Whether the group of `status` is its owner's own: the owner's primary
// group, named as the owner, with no member listed and no other account
// (root aside) having it as its primary group (the private group a user
// gets on Debian, which makes the user's folders 0775 under the usual
// umask 002). An account is in a group by either way, as OpenSSH's check
// of a user's private group counts it.
bool OwnersPrivateGroup(const struct stat& status, const SystemAccounts& accounts)
{
    std::string owner;
    gid_t primaryGroup = 0;
    if (!accounts.account(status.st_uid, owner, primaryGroup) || primaryGroup != status.st_gid)
        return false;
    std::string name;
    std::vector<std::string> members;
    if (!accounts.group(status.st_gid, name, members) || name != owner || !members.empty())
        return false;
    const std::optional<std::vector<uid_t>> others = accounts.primaryMembers(status.st_gid);
    return others
        && std::all_of(others->begin(), others->end(), [&](uid_t user) { return user == status.st_uid || user == 0; });
}

// The layout of an access list as the kernel hands it out: a version word,
// then entries of a tag, a permission and an id, all little-endian.
constexpr uint32_t kAccessListVersion = 2;
constexpr size_t kAccessListHeader = 4;
constexpr size_t kAccessListEntry = 8;
constexpr uint16_t kNamedUserEntry = 0x02;
constexpr uint16_t kNamedGroupEntry = 0x08;
constexpr uint16_t kWritePermission = 0x02;

uint32_t LittleEndian(const std::string& bytes, size_t at, int size)
{
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + size_t(i)]);
    return value;
}

// Whether the access list `bytes` of a folder `owner` owns lets an account
// other than the owner and root, or any named group, write. A list that
// cannot be read is taken as letting them.
bool AccessListLetsOthersWrite(const std::string& bytes, uid_t owner)
{
    if (bytes.size() < kAccessListHeader || (bytes.size() - kAccessListHeader) % kAccessListEntry != 0
        || LittleEndian(bytes, 0, 4) != kAccessListVersion)
        return true;
    for (size_t at = kAccessListHeader; at < bytes.size(); at += kAccessListEntry) {
        const uint32_t tag = LittleEndian(bytes, at, 2);
        const uint32_t permission = LittleEndian(bytes, at + 2, 2);
        const uid_t id = LittleEndian(bytes, at + 4, 4);
        if ((permission & kWritePermission) == 0)
            continue;
        if ((tag == kNamedUserEntry && id != owner && id != 0) || tag == kNamedGroupEntry)
            return true;
    }
    return false;
}

// Whether others may rename or remove what `status`, the folder `folder`,
// holds: others may write it, and no sticky bit keeps each entry to its
// owner.
bool OthersRenameIn(int folder, const struct stat& status)
{
    return (status.st_mode & S_ISVTX) == 0 && OthersMayWrite(folder, status);
}

enum class Last { File, Folder };

struct WalkOptions {
    Last last = Last::File;
    bool devices = false;
    bool create = false;
    bool steady = false; // every folder on the way keeps its names (ResolveSteadyFolder)
    mode_t mode = 0777;
};

// Gives the folder `name` in `folder`, just made there, the mode the rule
// makes folders with: looked at through a descriptor of its own, so only
// a folder of the program's user is changed (through the descriptor's
// name in /proc, as a folder the umask left unreadable opens no other way).
int SetMadeFolderMode(int folder, const std::string& name, mode_t mode)
{
    const Descriptor made(::openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!made.Valid() || ::fstat(made.Get(), &st) != 0)
        return errno;
    if (st.st_uid != ::geteuid())
        return EPERM;
    const std::string self = "/proc/self/fd/" + std::to_string(made.Get());
    return ::chmod(self.c_str(), MadeFolderMode(mode)) == 0 ? 0 : errno;
}

// Walks `relative` from `folder` (at `folderPath`); an absolute path starts
// again from "/".
Target Walk(Descriptor folder, std::string folderPath, const std::string& relative, const WalkOptions& options)
{
    std::deque<std::string> rest;
    Prepend(rest, relative);
    if (!relative.empty() && relative.front() == '/') {
        folder = OpenRoot();
        folderPath = "/";
    }
    if (!folder.Valid())
        return Failed(errno);
    if (options.steady) {
        struct stat start;
        if (::fstat(folder.Get(), &start) != 0)
            return Failed(errno);
        if (OthersRenameIn(folder.Get(), start))
            return Refused(folderPath, start, Refusal::Shared, true, Duplicate(folder.Get()));
    }
    int links = 0;
    int looks = 0;
    for (;;) {
        if (rest.empty()) {
            if (options.last == Last::File)
                return Failed(EISDIR); // the path names a folder
            Target target;
            if (::fstat(folder.Get(), &target.status) != 0)
                return Failed(errno);
            target.reach = Reach::Usable;
            target.exists = true;
            target.path = folderPath;
            target.folder = std::move(folder);
            return target;
        }
        const std::string name = rest.front();
        rest.pop_front();
        const bool last = rest.empty() && options.last == Last::File;
        if (name == "..") {
            if (last)
                return Failed(EISDIR);
            Descriptor up(::openat(folder.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
            struct stat st;
            if (!up.Valid() || ::fstat(up.Get(), &st) != 0)
                return Failed(errno);
            if (!TrustedOwner(st.st_uid))
                return Refused(ParentOf(folderPath), st, Refusal::Owner, true, std::move(up));
            if (options.steady && OthersRenameIn(up.Get(), st))
                return Refused(ParentOf(folderPath), st, Refusal::Shared, true, std::move(up));
            folder = std::move(up);
            folderPath = ParentOf(folderPath);
            continue;
        }
        const std::string path = Join(folderPath, name);
        struct stat st;
        if (::fstatat(folder.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            const int error = errno;
            if (error == ENOENT && last) {
                Target target;
                target.reach = Reach::Usable;
                target.name = name;
                target.path = path;
                target.folder = std::move(folder);
                return target;
            }
            if (error == ENOENT && options.create && ++looks <= kMaxLooks) {
                // Made without the group's and others' bits, then given
                // its own whatever the umask; one made meanwhile by
                // someone else is looked at as any folder.
                if (::mkdirat(folder.Get(), name.c_str(), options.mode & 0700) == 0) {
                    if (const int failed = SetMadeFolderMode(folder.Get(), name, options.mode); failed != 0)
                        return Failed(failed);
                } else if (errno != EEXIST) {
                    return Failed(errno);
                }
                rest.push_front(name); // looked at as any folder
                continue;
            }
            return Failed(error);
        }
        if (S_ISLNK(st.st_mode)) {
            if (!TrustedOwner(st.st_uid) || !TrustedForLinks(folder.Get()))
                return Refused(path, st, Refusal::Link, !rest.empty(), OpenEntry(folder.Get(), name, st));
            if (++links > kMaxLinks)
                return Failed(ELOOP);
            std::string named(PATH_MAX, '\0');
            const ssize_t length = ::readlinkat(folder.Get(), name.c_str(), named.data(), named.size());
            if (length <= 0 || size_t(length) >= named.size())
                return Failed(length < 0 ? errno : ENAMETOOLONG);
            named.resize(size_t(length));
            Prepend(rest, named);
            if (named.front() == '/') {
                folder = OpenRoot();
                folderPath = "/";
                if (!folder.Valid())
                    return Failed(errno);
            }
            continue;
        }
        if (last) {
            Target target;
            target.exists = true;
            target.status = st;
            target.path = path;
            if (S_ISREG(st.st_mode) || (S_ISCHR(st.st_mode) && options.devices)) {
                // A port's device is root's: anyone may make a whiteout
                // (a device 0:0) at a name in a folder they can write.
                if (S_ISCHR(st.st_mode) ? st.st_uid != 0 : !TrustedOwner(st.st_uid))
                    return Refused(path, st, Refusal::Owner, false, OpenEntry(folder.Get(), name, st));
                // Anyone who may add names to the folder may have added
                // this one for a file elsewhere.
                if (S_ISREG(st.st_mode) && st.st_nlink > 1 && !TrustedForLinks(folder.Get()))
                    return Refused(path, st, Refusal::Names, false, OpenEntry(folder.Get(), name, st));
                target.reach = Reach::Usable;
                target.name = name;
                target.folder = std::move(folder);
                return target;
            }
            if (!TrustedOwner(st.st_uid))
                return Refused(path, st, Refusal::Owner, false, OpenEntry(folder.Get(), name, st));
            target.reach = Reach::Failed;
            target.error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            return target;
        }
        if (!S_ISDIR(st.st_mode))
            return Failed(ENOTDIR);
        Descriptor next(::openat(folder.Get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat opened;
        if (!next.Valid() || ::fstat(next.Get(), &opened) != 0 || !S_ISDIR(opened.st_mode)) {
            // Changed between the look and the open: looked at again.
            const int error = next.Valid() ? ENOTDIR : errno;
            if (++looks > kMaxLooks)
                return Failed(error);
            rest.push_front(name);
            continue;
        }
        // The folder asked for itself is no folder on the way.
        const bool onTheWay = !rest.empty() || options.last == Last::File;
        if (!TrustedOwner(opened.st_uid))
            return Refused(path, opened, Refusal::Owner, onTheWay, std::move(next));
        if (options.steady && OthersRenameIn(next.Get(), opened))
            return Refused(path, opened, Refusal::Shared, onTheWay, std::move(next));
        folder = std::move(next);
        folderPath = path;
    }
}

std::string Absolute(const std::string& path)
{
    if (!path.empty() && path.front() == '/')
        return path;
    char* cwd = ::getcwd(nullptr, 0);
    const std::string folder = cwd ? cwd : "/";
    std::free(cwd);
    return Join(folder, path);
}

// The process's umask, read without changing it (umask(2) would, for
// every thread at once).
mode_t CurrentUmask()
{
    FILE* status = std::fopen("/proc/self/status", "re");
    if (!status)
        return 022;
    mode_t mask = 022;
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
        unsigned value = 0;
        if (std::sscanf(line, "Umask: %o", &value) == 1) {
            mask = mode_t(value & 0777);
            break;
        }
    }
    std::fclose(status);
    return mask;
}

} // namespace

SystemAccounts SetSystemAccounts(SystemAccounts accounts)
{
    std::lock_guard lock(g_accountsMutex);
    return std::exchange(g_accounts, std::move(accounts));
}

namespace {

// What OwnersPrivateGroup answered during one check, by owner and group:
// a library and its folder, made by one account under one umask, have
// the account lists read once.
using PrivateGroups = std::vector<std::tuple<uid_t, gid_t, bool>>;

bool OthersMayWriteKnowing(int entry, const struct stat& status, PrivateGroups& known)
{
    if ((status.st_mode & S_IWOTH) != 0)
        return true;
    // With an access list, the group's bits are its mask, the most any
    // named entry or the group grants: without its write nobody else writes.
    if ((status.st_mode & S_IWGRP) == 0)
        return false;
    const SystemAccounts accounts = CurrentAccounts();
    auto found = std::find_if(known.begin(), known.end(), [&](const auto& group) {
        return std::get<0>(group) == status.st_uid && std::get<1>(group) == status.st_gid;
    });
    if (found == known.end())
        found = known.insert(known.end(), {status.st_uid, status.st_gid, OwnersPrivateGroup(status, accounts)});
    if (!std::get<2>(*found))
        return true;
    std::string list;
    const int failed = accounts.accessList(entry, list);
    if (failed == ENODATA || failed == ENOTSUP)
        return false;
    return failed != 0 || AccessListLetsOthersWrite(list, status.st_uid);
}

} // namespace

bool OthersMayWrite(int folder, const struct stat& status)
{
    PrivateGroups known;
    return OthersMayWriteKnowing(folder, status, known);
}

Target ResolveFile(const std::string& path, bool devices)
{
    WalkOptions options;
    options.devices = devices;
    return Walk(OpenRoot(), "/", Absolute(path), options);
}

Target ResolveFileAt(int folder, const std::string& folderPath, const std::string& name, bool devices)
{
    WalkOptions options;
    options.devices = devices;
    return Walk(Duplicate(folder), folderPath, name, options);
}

namespace {

WalkOptions FolderWalk(bool create, mode_t mode, bool steady = false)
{
    WalkOptions options;
    options.last = Last::Folder;
    options.create = create;
    options.steady = steady;
    options.mode = mode;
    return options;
}

} // namespace

Target ResolveFolder(const std::string& path, bool create, mode_t mode)
{
    return Walk(OpenRoot(), "/", Absolute(path), FolderWalk(create, mode));
}

Target ResolveFolderAt(int folder, const std::string& folderPath, const std::string& name, bool create, mode_t mode)
{
    return Walk(Duplicate(folder), folderPath, name, FolderWalk(create, mode));
}

Target ResolveSteadyFolder(const std::string& path, bool create, mode_t mode)
{
    return Walk(OpenRoot(), "/", Absolute(path), FolderWalk(create, mode, true));
}

mode_t MadeFolderMode(mode_t mode)
{
    return (mode & 0700) | (mode & 0077 & ~CurrentUmask() & ~mode_t(S_IWGRP | S_IWOTH));
}

int OpenReached(const Target& target, int flags, mode_t mode)
{
    const int access = flags & ~(O_CREAT | O_EXCL | O_TRUNC | O_NOFOLLOW);
    if (!target.exists) {
        if (!(flags & O_CREAT)) {
            errno = ENOENT;
            return -1;
        }
        const int made
            = ::openat(target.folder.Get(), target.name.c_str(), access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (made < 0 && errno == EEXIST)
            errno = EAGAIN;
        return made;
    }
    // Never blocks on a FIFO put in a file's place meanwhile (a device
    // opens as it always has); truncated only once known to be the file
    // looked at.
    const bool regular = S_ISREG(target.status.st_mode);
    Descriptor file(
        ::openat(target.folder.Get(), target.name.c_str(), access | O_NOFOLLOW | O_CLOEXEC | (regular ? O_NONBLOCK : 0)));
    if (!file.Valid()) {
        if (errno == ELOOP || errno == ENOENT)
            errno = EAGAIN;
        return -1;
    }
    struct stat st;
    if (::fstat(file.Get(), &st) != 0 || st.st_dev != target.status.st_dev || st.st_ino != target.status.st_ino) {
        errno = EAGAIN;
        return -1;
    }
    if ((regular && !(flags & O_NONBLOCK) && ::fcntl(file.Get(), F_SETFL, ::fcntl(file.Get(), F_GETFL) & ~O_NONBLOCK) != 0)
        || ((flags & O_TRUNC) && S_ISREG(st.st_mode) && ::ftruncate(file.Get(), 0) != 0))
        return -1;
    return file.Release();
}

namespace {

template <typename Resolve>
int OpenByRule(const Resolve& resolve, int flags, mode_t mode, Target& target)
{
    // A name changed between the look and the open is looked at again.
    for (int attempt = 0; attempt < kMaxLooks; ++attempt) {
        target = resolve();
        if (target.reach == Reach::Refused) {
            errno = EPERM;
            return -1;
        }
        if (target.reach == Reach::Failed) {
            errno = target.error;
            return -1;
        }
        const int file = OpenReached(target, flags, mode);
        if (file >= 0 || errno != EAGAIN)
            return file;
    }
    errno = EAGAIN;
    return -1;
}

} // namespace

int OpenForWriting(const std::string& path, int flags, mode_t mode, Target& target, bool devices)
{
    return OpenByRule([&] { return ResolveFile(path, devices); }, flags, mode, target);
}

int OpenForWritingAt(int folder, const std::string& folderPath, const std::string& name, int flags, mode_t mode,
                     Target& target)
{
    return OpenByRule([&] { return ResolveFileAt(folder, folderPath, name, false); }, flags, mode, target);
}

namespace {

// Opens for reading the regular file of the program's user or root that
// `resolve` reaches, looking again when the entry changed meanwhile.
template <typename Resolve>
int OpenOwnReached(const Resolve& resolve, Target& target, struct stat& status)
{
    for (int attempt = 0; attempt < kMaxLooks; ++attempt) {
        target = resolve();
        if (target.reach == Reach::Refused) {
            errno = EPERM;
            return -1;
        }
        if (target.reach == Reach::Failed) {
            errno = target.error == EISDIR ? EINVAL : target.error;
            return -1;
        }
        if (!target.exists) {
            errno = ENOENT;
            return -1;
        }
        // Neither a link nor a FIFO put there meanwhile is followed or waited on.
        Descriptor file(::openat(target.folder.Get(), target.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!file.Valid()) {
            if (errno == ELOOP || errno == ENOENT)
                continue;
            return -1;
        }
        if (::fstat(file.Get(), &status) != 0)
            return -1;
        if (status.st_dev != target.status.st_dev || status.st_ino != target.status.st_ino) {
            // Another entry took the name between the look and the open:
            // what was opened is judged as the look judges a file, so a
            // name swapped over and over still gets an answer.
            if (!S_ISREG(status.st_mode))
                continue;
            const bool owner = TrustedOwner(status.st_uid);
            if (!owner || (status.st_nlink > 1 && !TrustedForLinks(target.folder.Get()))) {
                target = Refused(target.path, status, owner ? Refusal::Names : Refusal::Owner, false, std::move(file));
                errno = EPERM;
                return -1;
            }
            target.status = status;
        }
        if (::fcntl(file.Get(), F_SETFL, ::fcntl(file.Get(), F_GETFL) & ~O_NONBLOCK) != 0)
            return -1;
        return file.Release();
    }
    errno = EAGAIN;
    return -1;
}

// Refuses, as others may write it, the folder `folder` (at `path`, with
// `status`) the library is in; EPERM.
int RefuseWritableFolder(Target& target, int folder, const std::string& path, const struct stat& status)
{
    target = Refused(path, status, Refusal::Writable, true, Duplicate(folder));
    errno = EPERM;
    return -1;
}

} // namespace

int OpenOwnFile(const std::string& path, Target& target, struct stat& status)
{
    return OpenOwnReached([&] { return ResolveFile(path, false); }, target, status);
}

int OpenOwnSettingsFile(const std::string& path, Target& target, struct stat& status,
                        const std::function<bool(const struct stat&)>& judged)
{
    Descriptor file(OpenOwnFile(path, target, status));
    if (!file.Valid())
        return -1;
    if (!(judged && judged(status)) && OthersMayWrite(file.Get(), status)) {
        target = Refused(target.path, status, Refusal::Writable, false, Duplicate(file.Get()));
        errno = EPERM;
        return -1;
    }
    return file.Release();
}

namespace {

// Whether the open regular file `file` is held open for writing by any
// process, this one too: 1 when it is, 0 when not, -1 when the system
// cannot tell this process (a read lease refused for want of ownership or
// CAP_LEASE, or not supported where the file is).
int HeldForWriting(int file)
{
    // The lease is let go at once. An open for writing meanwhile breaks it
    // and signals its holder: F_SETSIG first, as the lease takes the
    // signal already set, to SIGURG, which is ignored unless asked for,
    // not the default SIGIO, which would end the process.
    if (::fcntl(file, F_SETSIG, SIGURG) != 0)
        return -1;
    if (::fcntl(file, F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(file, F_SETLEASE, F_UNLCK);
        return 0;
    }
    return errno == EAGAIN ? 1 : -1;
}

// The libraries refused in this run as others may write them, held open
// so that their inode numbers are not handed to other files: under
// g_onceWritableMutex. A run meets a few library names; past this many
// the oldest are let go.
constexpr size_t kOnceWritableKept = 64;
std::mutex g_onceWritableMutex;
std::deque<std::pair<Descriptor, struct stat>> g_onceWritable;

void RememberOnceWritable(int file, const struct stat& status)
{
    Descriptor kept(Duplicate(file));
    if (!kept.Valid())
        return;
    std::lock_guard lock(g_onceWritableMutex);
    for (const auto& [held, seen] : g_onceWritable)
        if (seen.st_dev == status.st_dev && seen.st_ino == status.st_ino)
            return;
    if (g_onceWritable.size() >= kOnceWritableKept)
        g_onceWritable.pop_front();
    g_onceWritable.emplace_back(std::move(kept), status);
}

bool WasOnceWritable(const struct stat& status)
{
    std::lock_guard lock(g_onceWritableMutex);
    return std::any_of(g_onceWritable.begin(), g_onceWritable.end(), [&](const auto& once) {
        return once.second.st_dev == status.st_dev && once.second.st_ino == status.st_ino;
    });
}

} // namespace

int OpenOwnLibrary(const std::string& path, Target& target, struct stat& status)
{
    const std::string absolute = Absolute(path);
    const std::string folderPath = ParentOf(absolute);
    const std::string name = absolute.substr(absolute.find_last_of('/') + 1);
    if (name.empty() || name == "." || name == "..") {
        target = Failed(EINVAL);
        errno = EINVAL;
        return -1;
    }
    target = ResolveFolder(folderPath, false);
    if (target.reach != Reach::Usable) {
        // The folder itself too is on the library's way.
        target.onTheWay = true;
        errno = target.reach == Reach::Refused ? EPERM : target.error;
        return -1;
    }
    // What another account may put in the folder is refused whatever is
    // there when the library is looked for, so a swap of it brings one
    // refusal, never a load; only a missing library is looked for elsewhere.
    const Target folder = std::move(target);
    struct stat entry;
    if (::fstatat(folder.folder.Get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
        const int error = errno;
        target = Failed(error);
        errno = error;
        return -1;
    }
    PrivateGroups known;
    if (OthersMayWriteKnowing(folder.folder.Get(), folder.status, known))
        return RefuseWritableFolder(target, folder.folder.Get(), folder.path, folder.status);
    Descriptor file(OpenOwnReached([&] { return ResolveFileAt(folder.folder.Get(), folder.path, name, false); },
                                   target, status));
    if (!file.Valid())
        return -1;
    // A link the rule followed may end in another folder.
    struct stat holding;
    if (::fstat(target.folder.Get(), &holding) != 0)
        return -1;
    const bool sameFolder = holding.st_dev == folder.status.st_dev && holding.st_ino == folder.status.st_ino;
    if (!sameFolder && OthersMayWriteKnowing(target.folder.Get(), holding, known))
        return RefuseWritableFolder(target, target.folder.Get(), ParentOf(target.path), holding);
    Refusal refusal = Refusal::None;
    if (status.st_nlink != 1) {
        refusal = Refusal::Names;
    } else if (OthersMayWriteKnowing(file.Get(), status, known)) {
        refusal = Refusal::Writable;
        RememberOnceWritable(file.Get(), status);
    } else if (WasOnceWritable(status)) {
        refusal = Refusal::OnceWritable;
    } else if (HeldForWriting(file.Get()) == 1) {
        refusal = Refusal::Held;
    }
    if (refusal != Refusal::None) {
        target = Refused(target.path, status, refusal, false, Duplicate(file.Get()));
        errno = EPERM;
        return -1;
    }
    return file.Release();
}

int CreateUniqueAt(int folder, const std::string& prefix, int digits, const std::string& suffix, std::string& name)
{
    digits = std::clamp(digits, 1, 16);
    const unsigned long long mask = digits == 16 ? ~0ULL : (1ULL << (4 * digits)) - 1;
    for (int attempt = 0; attempt < 16; ++attempt) {
        // From the system's generator: the name cannot be told in advance.
        unsigned long long random = 0;
        if (::getrandom(&random, sizeof random, 0) != ssize_t(sizeof random))
            return -1;
        char hex[17];
        std::snprintf(hex, sizeof hex, "%0*llx", digits, random & mask);
        const std::string candidate = prefix + hex + suffix;
        Descriptor file(::openat(folder, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (file.Valid()) {
            // Owner-only whatever the umask took away or not.
            if (::fchmod(file.Get(), 0600) != 0) {
                const int error = errno;
                ::unlinkat(folder, candidate.c_str(), 0);
                errno = error;
                return -1;
            }
            name = candidate;
            return file.Release();
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

int SaveReached(const Target& target, const ContentWriter& write, mode_t mode)
{
    const int folder = target.folder.Get();
    // A file kept read-only stays as it is.
    if (target.exists && ::faccessat(folder, target.name.c_str(), W_OK, 0) != 0)
        return errno;
    std::string copy;
    Descriptor file(CreateUniqueAt(folder, "." + target.name + ".saving-", kSaveCopyDigits, std::string(), copy));
    if (!file.Valid())
        return errno;
    int error = write(file.Get());
    // Owner-only until it is whole; then its own permissions, before it
    // takes the file's name.
    if (error == 0 && (::fsync(file.Get()) != 0 || ::fchmod(file.Get(), mode) != 0))
        error = errno;
    if (::close(file.Release()) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::renameat(folder, copy.c_str(), folder, target.name.c_str()) != 0)
        error = errno;
    if (error != 0)
        ::unlinkat(folder, copy.c_str(), 0);
    return error;
}

mode_t ModeToKeep(const std::string& path)
{
    const Target target = ResolveFile(path, false);
    if (target.reach == Reach::Usable && target.exists)
        return target.status.st_mode & 07777;
    return 0666 & ~CurrentUmask();
}

bool RenameWithoutReplacing(int fromFolder, const char* from, int toFolder, const char* to)
{
    if (::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    struct stat st;
    if (::fstatat(toFolder, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    return errno == ENOENT && ::renameat(fromFolder, from, toFolder, to) == 0;
}

int WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written < 0 ? errno : EIO;
        data += written;
        size -= size_t(written);
    }
    return 0;
}

} // namespace platform::filerule
