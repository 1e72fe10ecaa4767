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
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/statfs.h>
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

// Whether the group of `status` is its owner's own (Private): the owner's
// primary group, named as the owner, with no member listed and no other account
// (root aside) having it as its primary group (the private group a user
// gets on Debian, which makes the user's folders 0775 under the usual
// umask 002). An account is in a group by either way, as OpenSSH's check
// of a user's private group counts it. Unknown when a look-up failed (or
// found no such account or group, which the look-ups do not tell apart);
// Shared otherwise.
enum class GroupKind { Private, Shared, Unknown };

GroupKind OwnersGroupKind(const struct stat& status, const SystemAccounts& accounts)
{
    std::string owner;
    gid_t primaryGroup = 0;
    if (!accounts.account(status.st_uid, owner, primaryGroup))
        return GroupKind::Unknown;
    if (primaryGroup != status.st_gid)
        return GroupKind::Shared;
    std::string name;
    std::vector<std::string> members;
    if (!accounts.group(status.st_gid, name, members))
        return GroupKind::Unknown;
    if (name != owner || !members.empty())
        return GroupKind::Shared;
    const std::optional<std::vector<uid_t>> others = accounts.primaryMembers(status.st_gid);
    if (!others)
        return GroupKind::Unknown;
    return std::all_of(others->begin(), others->end(), [&](uid_t user) { return user == status.st_uid || user == 0; })
        ? GroupKind::Private
        : GroupKind::Shared;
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

// What OwnersGroupKind answered during one check, by owner and group:
// a library and its folder, made by one account under one umask, have
// the account lists read once.
using PrivateGroups = std::vector<std::tuple<uid_t, gid_t, GroupKind>>;

// Who may write an entry: its owner and root alone, others, or, as far as
// a look-up that failed hides, maybe others.
enum class WriteAccess { OwnerAndRoot, Others, Unknown };

WriteAccess WhoMayWrite(int entry, const struct stat& status, PrivateGroups& known)
{
    if ((status.st_mode & S_IWOTH) != 0)
        return WriteAccess::Others;
    // With an access list, the group's bits are its mask, the most any
    // named entry or the group grants: without its write nobody else writes.
    if ((status.st_mode & S_IWGRP) == 0)
        return WriteAccess::OwnerAndRoot;
    const SystemAccounts accounts = CurrentAccounts();
    auto found = std::find_if(known.begin(), known.end(), [&](const auto& group) {
        return std::get<0>(group) == status.st_uid && std::get<1>(group) == status.st_gid;
    });
    if (found == known.end())
        found = known.insert(known.end(), {status.st_uid, status.st_gid, OwnersGroupKind(status, accounts)});
    if (std::get<2>(*found) != GroupKind::Private)
        return std::get<2>(*found) == GroupKind::Shared ? WriteAccess::Others : WriteAccess::Unknown;
    std::string list;
    const int failed = accounts.accessList(entry, list);
    if (failed == ENODATA || failed == ENOTSUP)
        return WriteAccess::OwnerAndRoot;
    if (failed != 0)
        return WriteAccess::Unknown;
    return AccessListLetsOthersWrite(list, status.st_uid) ? WriteAccess::Others : WriteAccess::OwnerAndRoot;
}

bool OthersMayWriteKnowing(int entry, const struct stat& status, PrivateGroups& known)
{
    return WhoMayWrite(entry, status, known) != WriteAccess::OwnerAndRoot;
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

// Which file a file is, by what a remount keeps: the kind of its file
// system (statfs's magic number), its inode number and, where the file
// system keeps them, its birth time and inode generation, which tell apart
// a file made after a delete and given the number again. An entry of the
// older form names the device instead of the kind, which a remount, an
// overlay mounted anew or disks found in another order at a boot change.
//
// On a file system that copies a file up (an overlay: a container image's
// layer; any FUSE mount is judged so too), a write through the mount or a
// chmod gives the file a new inode underneath, with a birth time and
// generation of its own, while the number it shows stays: there the number
// alone tells the file, as it does where the kind cannot be told. A new
// file made in the upper layer after a delete may be given the freed
// number again, and then stays refused: a new one is copied beside the old
// one and renamed over it.
struct FileIdentity {
    bool deviceKnown = false; // an entry of the older form
    dev_t device = 0;
    bool kindKnown = false;
    unsigned long long kind = 0;
    ino_t inode = 0;
    bool born = false;
    long long birthSeconds = 0;
    unsigned long birthNanoseconds = 0;
    bool generationKnown = false;
    unsigned long generation = 0;
};

// The file systems that copy a file up to a new inode while it keeps the
// number it shows: overlayfs, aufs, and FUSE, where fuse-overlayfs does it
// (every FUSE mount is taken so, as which one it is cannot be told).
bool CopiesUp(unsigned long long kind)
{
    constexpr unsigned long long kAufs = 0x61756673;
    return kind == OVERLAYFS_SUPER_MAGIC || kind == FUSE_SUPER_MAGIC || kind == kAufs;
}

FileIdentity IdentityOf(int file, const struct stat& status)
{
    FileIdentity identity;
    identity.deviceKnown = true;
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    struct statfs system {};
    if (::fstatfs(file, &system) == 0) {
        identity.kindKnown = true;
        // The magic numbers are 32 bits wide; f_type is a signed word.
        identity.kind = static_cast<uint32_t>(system.f_type);
    }
    // What a copy-up renews tells nothing there.
    if (!identity.kindKnown || CopiesUp(identity.kind))
        return identity;
    struct statx extended {};
    if (::statx(file, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_BTIME, &extended) == 0
        && (extended.stx_mask & STATX_BTIME) != 0) {
        identity.born = true;
        identity.birthSeconds = extended.stx_btime.tv_sec;
        identity.birthNanoseconds = extended.stx_btime.tv_nsec;
    }
    long generation = 0; // the file systems that keep one write an int
    if (::ioctl(file, FS_IOC_GETVERSION, &generation) == 0) {
        identity.generationKnown = true;
        identity.generation = static_cast<unsigned int>(generation);
    }
    return identity;
}

// Whether `recorded` names the inode `now` is: the same number, on a file
// system of the same kind (on the same device, for an entry of the older
// form). A kind one side does not know tells nothing.
bool SameInode(const FileIdentity& recorded, const FileIdentity& now)
{
    if (recorded.inode != now.inode)
        return false;
    if (recorded.deviceKnown)
        return recorded.device == now.device;
    return !recorded.kindKnown || !now.kindKnown || recorded.kind == now.kind;
}

// Whether `recorded` and `now`, of the same inode, are one file: the same
// birth time and generation where both sides know them. What one side
// alone knows tells nothing, and is taken as the same.
bool SameFile(const FileIdentity& recorded, const FileIdentity& now)
{
    return (!recorded.born || !now.born
            || (recorded.birthSeconds == now.birthSeconds && recorded.birthNanoseconds == now.birthNanoseconds))
        && (!recorded.generationKnown || !now.generationKnown || recorded.generation == now.generation);
}

// The name of the entry that records the file `identity`: the kind of its
// file system, its inode number, its birth time and its generation, in
// hex, "x" for what is not known (or, `birth` and `generation` false, not
// asked). No device: the entry is found again after a remount.
std::string EntryName(const FileIdentity& identity, bool birth, bool generation)
{
    char kind[24] = "x";
    if (identity.kindKnown)
        std::snprintf(kind, sizeof kind, "%llx", identity.kind);
    char born[48] = "x";
    if (birth && identity.born)
        std::snprintf(born, sizeof born, "%llx.%lx", static_cast<unsigned long long>(identity.birthSeconds),
                      identity.birthNanoseconds);
    char generated[24] = "x";
    if (generation && identity.generationKnown)
        std::snprintf(generated, sizeof generated, "%lx", identity.generation);
    char name[128];
    std::snprintf(name, sizeof name, "%s-%llx-%s-%s", kind, static_cast<unsigned long long>(identity.inode), born,
                  generated);
    return name;
}

// The name an older version gave the entry: device and inode number.
std::string OlderEntryName(const struct stat& status)
{
    char name[64];
    std::snprintf(name, sizeof name, "%llx-%llx", static_cast<unsigned long long>(status.st_dev),
                  static_cast<unsigned long long>(status.st_ino));
    return name;
}

// Whether the file `identity` is known by its number alone (IdentityOf).
bool KnownByNumber(const FileIdentity& identity)
{
    return !identity.kindKnown || CopiesUp(identity.kind);
}

// Where the record may hold the file `identity` (with `status`): its own
// name first, then the names it has where its birth time or generation
// was not known when it was recorded, then the older version's name.
std::vector<std::string> EntryNames(const FileIdentity& identity, const struct stat& status)
{
    std::vector<std::string> names;
    for (const auto& [birth, generation] : {std::pair{true, true}, {false, true}, {true, false}, {false, false}}) {
        std::string name = EntryName(identity, birth, generation);
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
    }
    names.push_back(OlderEntryName(status));
    return names;
}

// Why a file was refused, as remembered.
enum class Remembered { Writable, Held };

// The record's entries: one line of the file's identity and why it was
// refused, then one of the path it was refused at (for people). An entry
// larger than this is none the program wrote.
constexpr size_t kRecordEntryLimit = 4096;

std::string RecordEntryText(const FileIdentity& identity, Remembered reason, const std::string& path)
{
    char birth[64] = "-";
    if (identity.born)
        std::snprintf(birth, sizeof birth, "%lld.%09lu", identity.birthSeconds, identity.birthNanoseconds);
    const std::string generation = identity.generationKnown ? std::to_string(identity.generation) : "-";
    const std::string kind = identity.kindKnown ? std::to_string(identity.kind) : "-";
    return "fs=" + kind + " inode=" + std::to_string(static_cast<unsigned long long>(identity.inode))
        + " birth=" + birth + " generation=" + generation
        + " reason=" + (reason == Remembered::Writable ? "writable" : "held") + "\npath=" + path + "\n";
}

// The whole of `text` as a decimal number; false when it is none.
bool Number(const std::string& text, unsigned long long& value)
{
    if (text.empty() || text.size() > 20 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    errno = 0;
    value = std::strtoull(text.c_str(), nullptr, 10);
    return errno == 0;
}

struct RecordedFile {
    FileIdentity identity;
    Remembered reason = Remembered::Writable;
};

// The entry's content as RecordEntryText writes it, or as an older version
// wrote it ("device=" in place of "fs="); nullopt for anything else.
std::optional<RecordedFile> ParseRecordEntry(const std::string& text)
{
    const size_t end = text.find('\n');
    if (end == std::string::npos || text.compare(end + 1, 5, "path=") != 0 || text.back() != '\n')
        return std::nullopt;
    RecordedFile recorded;
    int seen = 0;
    bool placed = false; // the device or the file system's kind
    size_t at = 0;
    while (at < end) {
        const size_t space = std::min(text.find(' ', at), end);
        const std::string field = text.substr(at, space - at);
        at = space + 1;
        const size_t equals = field.find('=');
        if (equals == std::string::npos)
            return std::nullopt;
        const std::string key = field.substr(0, equals);
        const std::string value = field.substr(equals + 1);
        unsigned long long number = 0;
        if (key == "device" && !placed && Number(value, number)) {
            placed = true;
            recorded.identity.deviceKnown = true;
            recorded.identity.device = static_cast<dev_t>(number);
        } else if (key == "fs" && !placed && (value == "-" || (Number(value, number) && number <= 0xffffffffULL))) {
            placed = true;
            recorded.identity.kindKnown = value != "-";
            recorded.identity.kind = number;
        } else if (key == "inode" && Number(value, number)) {
            recorded.identity.inode = static_cast<ino_t>(number);
        } else if (key == "birth") {
            const size_t dot = value.find('.');
            unsigned long long seconds = 0;
            unsigned long long nanoseconds = 0;
            if (value != "-"
                && (dot == std::string::npos || !Number(value.substr(0, dot), seconds)
                    || !Number(value.substr(dot + 1), nanoseconds) || nanoseconds >= 1000000000ULL))
                return std::nullopt;
            recorded.identity.born = value != "-";
            recorded.identity.birthSeconds = static_cast<long long>(seconds);
            recorded.identity.birthNanoseconds = static_cast<unsigned long>(nanoseconds);
        } else if (key == "generation") {
            if (value != "-" && (!Number(value, number) || number > 0xffffffffULL))
                return std::nullopt;
            recorded.identity.generationKnown = value != "-";
            recorded.identity.generation = static_cast<unsigned long>(number);
        } else if (key == "reason" && (value == "writable" || value == "held")) {
            recorded.reason = value == "writable" ? Remembered::Writable : Remembered::Held;
        } else {
            return std::nullopt;
        }
        ++seen;
    }
    if (seen != 5 || !placed)
        return std::nullopt;
    return recorded;
}

// The home folder of the program's user, as the account database gives it
// (a program started with another account's $HOME still records in its
// own); $HOME where the database has none. Empty when neither is absolute.
std::string AccountHome()
{
    std::string home;
    passwd entry{};
    LookUpWithBuffer(::sysconf(_SC_GETPW_R_SIZE_MAX), [&](std::vector<char>& buffer, bool& found) {
        passwd* result = nullptr;
        const int failed = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &result);
        found = result != nullptr;
        if (found && entry.pw_dir)
            home = entry.pw_dir;
        return failed;
    });
    if (home.empty() || home.front() != '/') {
        const char* variable = std::getenv("HOME");
        home = variable && variable[0] == '/' ? variable : "";
    }
    return home;
}

std::string UsualRecordFolder()
{
    static const std::string folder = [] {
        const char* state = std::getenv("XDG_STATE_HOME");
        std::string base;
        if (state && state[0] == '/') {
            base = state;
        } else {
            const std::string home = AccountHome();
            if (home.empty())
                return std::string();
            base = Join(home, ".local/state");
        }
        return Join(Join(base, "venue-suite"), "refused-files");
    }();
    return folder;
}

// The record's folder as the process last reached it.
struct RecordFolder {
    enum class State {
        Unknown,     // not looked at yet
        Usable,      // `folder` is open, the user's alone, on a steady way: its answers are sure
        Unsteady,    // `folder` is open and the user's alone, but others may take it away (`fault`)
        Untrusted,   // `fault` says why; `folder`, when open, is still read for the user's own entries
        Unavailable, // it does not exist and cannot be made (`error`): nothing is recorded, nothing was
    };
    std::string path;
    State state = State::Unknown;
    Descriptor folder;
    RecordFault fault = RecordFault::None;
    std::string faultPath;
    std::string change;
    int error = 0;
};

std::mutex g_recordMutex;
bool g_recordFolderSet = false; // by SetRefusalRecordFolder; guarded by g_recordMutex
std::string g_recordFolderAsked; // guarded by g_recordMutex
RecordFolder g_record;           // guarded by g_recordMutex

// A folder the record may be kept in: the program user's own, and no one
// else may write it (not even a private group: it decides what is loaded).
bool OwnRecordFolder(const struct stat& status)
{
    return S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0
        && status.st_nlink > 0;
}

// The first folder of `path` that is something else than a folder; `path`
// itself when none is found.
std::string FirstNotAFolder(const std::string& path)
{
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = slash == std::string::npos ? path : path.substr(0, slash);
        struct stat st;
        if (::stat(part.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
            return part;
        if (slash == std::string::npos)
            return path;
    }
}

// The record folder `reached`, open: sure when it is the user's alone,
// else read for the user's own entries as long as it is the user's.
void TakeRecordFolder(Target& reached)
{
    using State = RecordFolder::State;
    if (OwnRecordFolder(reached.status)) {
        g_record.state = g_record.fault == RecordFault::None ? State::Usable : State::Unsteady;
        g_record.folder = std::move(reached.folder);
        return;
    }
    g_record.state = State::Untrusted;
    g_record.faultPath = reached.path;
    g_record.change.clear();
    if (reached.status.st_uid != ::geteuid()) {
        g_record.fault = RecordFault::NotOwn;
        return;
    }
    g_record.fault = RecordFault::OthersWrite;
    g_record.change = WriteBitsChange(reached.status);
    g_record.folder = std::move(reached.folder);
}

// Reaches the record's folder, making it when missing, by the rule's walk
// with folders on the way that others may not rename entries in; where one
// lets them, by the rule's walk alone: g_record says how it went. Under
// g_recordMutex.
void ReachRecordFolder()
{
    const std::string path = g_recordFolderSet ? g_recordFolderAsked : UsualRecordFolder();
    if (path != g_record.path) {
        g_record = RecordFolder();
        g_record.path = path;
    }
    using State = RecordFolder::State;
    if (g_record.state == State::Usable) {
        // Given away, opened to others or removed since: looked for again.
        struct stat now;
        if (::fstat(g_record.folder.Get(), &now) == 0 && OwnRecordFolder(now))
            return;
    }
    if (g_record.state == State::Unavailable)
        return;
    g_record.folder.Reset();
    g_record.fault = RecordFault::None;
    g_record.faultPath.clear();
    g_record.change.clear();
    if (path.empty()) {
        g_record.state = State::Unavailable;
        g_record.error = ENOENT;
        return;
    }
    constexpr mode_t kOwnerOnly = 0700;
    Target reached = ResolveSteadyFolder(path, false, kOwnerOnly);
    if (reached.reach == Reach::Failed && reached.error == ENOENT) {
        // Nothing was ever recorded there; made now, or never.
        reached = ResolveSteadyFolder(path, true, kOwnerOnly);
        if (reached.reach == Reach::Failed && reached.error != ENOTDIR) {
            g_record.state = State::Unavailable;
            g_record.error = reached.error;
            return;
        }
    }
    if (reached.reach == Reach::Refused && reached.refusal == Refusal::Shared) {
        // Others may rename what a folder on its way holds, so the record
        // may have been taken away: what the rule's walk reaches is read
        // and written all the same.
        g_record.fault = RecordFault::OthersRename;
        g_record.faultPath = reached.path;
        g_record.change = WriteBitsChange(reached.status);
        reached = ResolveFolder(path, true, kOwnerOnly);
        if (reached.reach == Reach::Failed && reached.error != ENOTDIR && reached.error != EISDIR) {
            // Not there, and it cannot be made.
            g_record.fault = RecordFault::None;
            g_record.state = State::Unavailable;
            g_record.error = reached.error;
            return;
        }
        if (reached.reach == Reach::Usable && reached.path == g_record.faultPath) {
            // The record's folder itself is the one others may write.
            g_record.fault = RecordFault::None;
            TakeRecordFolder(reached);
            return;
        }
    }
    if (reached.reach == Reach::Usable) {
        TakeRecordFolder(reached);
        return;
    }
    g_record.state = State::Untrusted;
    if (reached.reach == Reach::Refused) {
        g_record.fault = RecordFault::NotOwn;
        g_record.faultPath = reached.path;
        g_record.change.clear();
    } else if (reached.error == ENOTDIR || reached.error == EISDIR) {
        g_record.fault = RecordFault::NotAFolder;
        g_record.faultPath = FirstNotAFolder(path);
    } else {
        g_record.fault = RecordFault::Unreadable;
        g_record.faultPath = path;
    }
}

// What became of a look in the record, or of a refusal's record, for the
// target.
struct RecordNote {
    std::string entry;  // Refusal::Record: the entry that cannot be trusted
    std::string folder; // `error`: the record's folder
    int error = 0;      // why a refusal could not be recorded
    RecordFault fault = RecordFault::None;
    std::string faultPath;
    std::string change;
    Refusal itself = Refusal::None; // what the file itself was found or known to be, judged aside
};

// Notes in `note` why the record, as last reached, cannot answer for sure.
void NoteFault(RecordNote& note)
{
    if (g_record.fault == RecordFault::None)
        return;
    note.fault = g_record.fault;
    note.faultPath = g_record.faultPath;
    note.change = g_record.change;
}

// What the record says of the open file `file` with the status `status`.
enum class RecordAnswer { None, Writable, Held, NoAnswer };

// An entry of the record, as read.
enum class EntryRead { Missing, Broken, Found, FolderUnreadable };

EntryRead ReadEntry(const std::string& name, RecordedFile& recorded)
{
    const int folder = g_record.folder.Get();
    const Descriptor entry(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!entry.Valid()) {
        if (errno == ENOENT)
            return EntryRead::Missing;
        // A folder that cannot be searched hides every entry alike.
        return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == EACCES
            ? EntryRead::FolderUnreadable
            : EntryRead::Broken;
    }
    if (::fstat(entry.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1
        || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 || st.st_size > off_t(kRecordEntryLimit))
        return EntryRead::Broken;
    std::string text(kRecordEntryLimit + 1, '\0');
    const ssize_t got = ::pread(entry.Get(), text.data(), text.size(), 0);
    if (got <= 0 || size_t(got) > kRecordEntryLimit)
        return EntryRead::Broken;
    text.resize(size_t(got));
    const std::optional<RecordedFile> parsed = ParseRecordEntry(text);
    if (!parsed)
        return EntryRead::Broken;
    recorded = *parsed;
    return EntryRead::Found;
}

int WriteEntry(const FileIdentity& identity, Remembered reason, const std::string& path);

// The entries of the record for the file `identity`, known by its number
// alone, that name a birth time or generation as well: an earlier version
// wrote them so for a file an overlay shows, whose copy-up renews both.
// Under g_recordMutex.
std::vector<std::string> EntriesOfNumber(const FileIdentity& identity)
{
    std::vector<std::string> names;
    const std::string own = EntryName(identity, false, false);
    // The kind and the number, up to the dash after them.
    const std::string prefix = own.substr(0, own.find('-', own.find('-') + 1) + 1);
    Descriptor listing(::openat(g_record.folder.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* folder = listing.Valid() ? ::fdopendir(listing.Get()) : nullptr;
    if (!folder)
        return names;
    listing.Release();
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 && name != own)
            names.push_back(name);
    }
    ::closedir(folder);
    std::sort(names.begin(), names.end());
    return names;
}

// The record's answer for the file (at `path`); NoAnswer, with `note.entry` naming
// it, for an entry at the file's name that cannot be trusted in a record
// folder of the user's alone. `note` also gets why the record cannot
// answer for sure. Under g_recordMutex.
RecordAnswer LookUpRecord(int file, const struct stat& status, const std::string& path, RecordNote& note)
{
    ReachRecordFolder();
    NoteFault(note);
    if (!g_record.folder.Valid())
        return RecordAnswer::None;
    using State = RecordFolder::State;
    // In a folder others may write, anything but the user's own entry
    // may be theirs, and tells nothing.
    const bool own = g_record.state == State::Usable || g_record.state == State::Unsteady;
    const FileIdentity now = IdentityOf(file, status);
    std::vector<std::string> names = EntryNames(now, status);
    // Past these, an entry is kept under the file's own name too when found.
    const size_t ownNames = names.size() - 1;
    if (KnownByNumber(now)) {
        const std::vector<std::string> older = EntriesOfNumber(now);
        names.insert(names.end(), older.begin(), older.end());
    }
    for (size_t at = 0; at < names.size(); ++at) {
        const std::string& name = names[at];
        RecordedFile recorded;
        switch (ReadEntry(name, recorded)) {
        case EntryRead::Missing: continue;
        case EntryRead::FolderUnreadable:
            g_record.state = State::Untrusted;
            g_record.folder.Reset();
            g_record.fault = RecordFault::Unreadable;
            g_record.faultPath = g_record.path;
            g_record.change.clear();
            NoteFault(note);
            return RecordAnswer::None;
        case EntryRead::Broken:
            if (!own)
                continue;
            note.entry = Join(g_record.path, name);
            return RecordAnswer::NoAnswer;
        case EntryRead::Found: break;
        }
        if (!SameInode(recorded.identity, now)) {
            if (!own)
                continue;
            note.entry = Join(g_record.path, name);
            return RecordAnswer::NoAnswer;
        }
        // Another file, gone, whose number this one was given.
        if (!SameFile(recorded.identity, now))
            continue;
        // Kept under its own name too, found again after a remount.
        if (at >= ownNames && own)
            WriteEntry(now, recorded.reason, path);
        return recorded.reason == Remembered::Writable ? RecordAnswer::Writable : RecordAnswer::Held;
    }
    return RecordAnswer::None;
}

// Writes the entry of the file `identity` (refused at `path`) through the
// rule's writer: a save copy renamed over the entry, in the folder
// reached. 0, or the errno why it could not be. Under g_recordMutex.
int WriteEntry(const FileIdentity& identity, Remembered reason, const std::string& path)
{
    const Target target = ResolveFileAt(g_record.folder.Get(), g_record.path, EntryName(identity, true, true), false);
    if (target.reach != Reach::Usable)
        return target.reach == Reach::Refused ? EPERM : target.error;
    const std::string text = RecordEntryText(identity, reason, path);
    return SaveReached(target, [&text](int copy) { return WriteAll(copy, text.data(), text.size()); }, 0600);
}

// Records the open file `file` (refused at `path`) for `reason`. 0 when it
// is recorded (or was), the errno why it could not be, or -1 where the
// record's folder is not the user's alone (`note` says why). Under
// g_recordMutex.
int WriteRecord(int file, const struct stat& status, Remembered reason, const std::string& path, RecordNote& note)
{
    RecordNote looked;
    const RecordAnswer known = LookUpRecord(file, status, path, looked);
    note.fault = looked.fault;
    note.faultPath = looked.faultPath;
    note.change = looked.change;
    if (known != RecordAnswer::None)
        return 0;
    using State = RecordFolder::State;
    if (g_record.state == State::Unavailable)
        return g_record.error != 0 ? g_record.error : ENOENT;
    if (g_record.state != State::Usable && g_record.state != State::Unsteady)
        return -1;
    return WriteEntry(IdentityOf(file, status), reason, path);
}

// The files refused in this run as others could write them or as held,
// held open so that their inode numbers are not handed to other files
// while the run lasts: under g_refusedMutex. A run meets a few program
// files; past this many the oldest are let go (the record keeps them).
struct RefusedFile {
    Descriptor kept;
    dev_t device = 0;
    ino_t inode = 0;
    Remembered reason = Remembered::Writable;
    bool recorded = false;
};
constexpr size_t kRefusedKept = 64;
std::mutex g_refusedMutex;
std::deque<RefusedFile> g_refused;

std::optional<Remembered> RefusedInRun(const struct stat& status)
{
    std::lock_guard lock(g_refusedMutex);
    for (const RefusedFile& refused : g_refused)
        if (refused.device == status.st_dev && refused.inode == status.st_ino)
            return refused.reason;
    return std::nullopt;
}

// Remembers the open file `file`, refused at `path` for `reason`, for
// the run and, when `lasting`, in the record; `note` gets why the record
// could not keep it.
void Remember(int file, const struct stat& status, Remembered reason, bool lasting, const std::string& path,
              RecordNote& note)
{
    {
        std::lock_guard lock(g_refusedMutex);
        auto found = std::find_if(g_refused.begin(), g_refused.end(), [&](const RefusedFile& refused) {
            return refused.device == status.st_dev && refused.inode == status.st_ino;
        });
        if (found != g_refused.end() && (found->recorded || !lasting))
            return;
        if (found == g_refused.end()) {
            Descriptor kept(Duplicate(file));
            if (g_refused.size() >= kRefusedKept)
                g_refused.pop_front();
            g_refused.push_back({std::move(kept), status.st_dev, status.st_ino, reason, false});
        }
    }
    if (!lasting)
        return;
    int error = 0;
    {
        std::lock_guard lock(g_recordMutex);
        error = WriteRecord(file, status, reason, path, note);
        if (error > 0)
            note.folder = g_record.path;
    }
    if (error > 0)
        note.error = error;
    if (error != 0)
        return;
    std::lock_guard lock(g_refusedMutex);
    for (RefusedFile& refused : g_refused)
        if (refused.device == status.st_dev && refused.inode == status.st_ino)
            refused.recorded = true;
}

// Judges a program file open at `file` (with `status`, at `path`) that
// passed the rest of the rule: who may write it and whether the record
// holds it (when `judgeAnew`), whether it was refused before in this run,
// and whether a process holds it open for writing. The refusal, or None.
//
// A file judged before with the same status need not be looked up in the
// record again: a run records a file it finds others may write (a change
// of mode or access list, which changes the change time) or held, and a
// writer that still holds it is seen by the lease here, one that wrote it
// changed its change time.
Refusal JudgeProgramFile(int file, const struct stat& status, const std::string& path, bool judgeAnew,
                         PrivateGroups& known, RecordNote& note)
{
    if (judgeAnew) {
        const WriteAccess access = WhoMayWrite(file, status, known);
        if (access != WriteAccess::OwnerAndRoot) {
            // A look-up that failed refuses the file; only what the lists
            // showed is kept for later runs.
            Remember(file, status, Remembered::Writable, access == WriteAccess::Others, path, note);
            return Refusal::Writable;
        }
    }
    Refusal before = Refusal::None;
    if (const std::optional<Remembered> inRun = RefusedInRun(status)) {
        before = *inRun == Remembered::Writable ? Refusal::OnceWritable : Refusal::OnceHeld;
    } else if (judgeAnew) {
        std::lock_guard lock(g_recordMutex);
        switch (LookUpRecord(file, status, path, note)) {
        case RecordAnswer::Writable: before = Refusal::OnceWritable; break;
        case RecordAnswer::Held: before = Refusal::OnceHeld; break;
        case RecordAnswer::NoAnswer: before = Refusal::Record; break;
        case RecordAnswer::None: break;
        }
    }
    if (before == Refusal::OnceWritable)
        return before;
    if (HeldForWriting(file) == 1) {
        note.entry.clear();
        Remember(file, status, Remembered::Held, true, path, note);
        return Refusal::Held;
    }
    return before;
}

// Judges who may write the open file `file` (with `status`, at `path`) and
// whether a writer holds it, and remembers what it finds, although another
// part of the rule refused the file first: once that is mended, it is
// still the file others could write, or a writer held.
// `note.itself` gets what the file itself is found, or known, to be, so
// that the refusal says so too.
void JudgeAside(int file, const struct stat& status, const std::string& path, PrivateGroups& known, RecordNote& note)
{
    if (const std::optional<Remembered> inRun = RefusedInRun(status)) {
        note.itself = *inRun == Remembered::Writable ? Refusal::OnceWritable : Refusal::OnceHeld;
        return;
    }
    const WriteAccess access = WhoMayWrite(file, status, known);
    if (access != WriteAccess::OwnerAndRoot) {
        Remember(file, status, Remembered::Writable, access == WriteAccess::Others, path, note);
        note.itself = Refusal::Writable;
    } else if (HeldForWriting(file) == 1) {
        Remember(file, status, Remembered::Held, true, path, note);
        note.itself = Refusal::Held;
    } else {
        // A refusal of an earlier run outlasts the reason told now as well.
        std::lock_guard lock(g_recordMutex);
        RecordNote looked;
        const RecordAnswer answer = LookUpRecord(file, status, path, looked);
        note.fault = looked.fault;
        note.faultPath = looked.faultPath;
        note.change = looked.change;
        if (answer == RecordAnswer::Writable)
            note.itself = Refusal::OnceWritable;
        else if (answer == RecordAnswer::Held)
            note.itself = Refusal::OnceHeld;
    }
}

// The same for the regular file the system's own walk reaches at the
// absolute `path`, whatever links and folders lead there: it is only
// judged, never used.
void JudgeAsideAt(const std::string& path, PrivateGroups& known, RecordNote& note)
{
    const int error = errno;
    const Descriptor reached(::open(path.c_str(), O_PATH | O_CLOEXEC));
    struct stat st;
    if (reached.Valid() && ::fstat(reached.Get(), &st) == 0 && S_ISREG(st.st_mode)) {
        // Opened for reading through the descriptor's name: only the
        // regular file looked at, never a device or FIFO put there since.
        const std::string self = "/proc/self/fd/" + std::to_string(reached.Get());
        const Descriptor file(::open(self.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat opened;
        if (file.Valid() && ::fstat(file.Get(), &opened) == 0 && opened.st_dev == st.st_dev
            && opened.st_ino == st.st_ino)
            JudgeAside(file.Get(), opened, path, known, note);
    }
    errno = error;
}

// Puts in the target what became of the record.
void Noted(Target& target, const RecordNote& note)
{
    if (target.refusal == Refusal::Record)
        target.record = note.entry;
    else if (note.error != 0)
        target.record = note.folder;
    target.recordError = note.error;
    target.recordFault = note.fault;
    target.recordFaultPath = note.faultPath;
    target.recordChange = note.change;
    target.itself = note.itself;
}

// Refuses the open file `file` at `target` (reached) for `refusal`; EPERM.
int RefuseProgramFile(Target& target, int file, const struct stat& status, Refusal refusal, const RecordNote& note)
{
    target = Refused(target.path, status, refusal, false, Duplicate(file));
    Noted(target, note);
    errno = EPERM;
    return -1;
}

} // namespace

std::string RefusalRecordFolder()
{
    std::lock_guard lock(g_recordMutex);
    return g_recordFolderSet ? g_recordFolderAsked : UsualRecordFolder();
}

std::string SetRefusalRecordFolder(std::string folder)
{
    std::lock_guard lock(g_recordMutex);
    std::string before = g_recordFolderSet ? g_recordFolderAsked : std::string();
    g_recordFolderSet = !folder.empty();
    g_recordFolderAsked = std::move(folder);
    return before;
}

std::string RefusalRecordEntry(int file)
{
    struct stat status;
    if (::fstat(file, &status) != 0)
        return std::string();
    return EntryName(IdentityOf(file, status), true, true);
}

int OpenOwnSettingsFile(const std::string& path, Target& target, struct stat& status,
                        const std::function<bool(const struct stat&)>& judged)
{
    PrivateGroups known;
    RecordNote note;
    Descriptor file(OpenOwnFile(path, target, status));
    if (!file.Valid()) {
        if (errno == EPERM && target.reach == Reach::Refused) {
            JudgeAsideAt(Absolute(path), known, note);
            Noted(target, note);
        }
        return -1;
    }
    const Refusal refusal
        = JudgeProgramFile(file.Get(), status, target.path, !(judged && judged(status)), known, note);
    if (refusal != Refusal::None)
        return RefuseProgramFile(target, file.Get(), status, refusal, note);
    Noted(target, note);
    return file.Release();
}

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
    PrivateGroups known;
    RecordNote note;
    // Refused: the file is judged all the same for who may write it.
    const auto refusedAside = [&] {
        JudgeAsideAt(absolute, known, note);
        Noted(target, note);
        errno = EPERM;
        return -1;
    };
    target = ResolveFolder(folderPath, false);
    if (target.reach != Reach::Usable) {
        // The folder itself too is on the library's way.
        target.onTheWay = true;
        if (target.reach == Reach::Refused)
            return refusedAside();
        errno = target.error;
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
    if (OthersMayWriteKnowing(folder.folder.Get(), folder.status, known)) {
        RefuseWritableFolder(target, folder.folder.Get(), folder.path, folder.status);
        return refusedAside();
    }
    Descriptor file(OpenOwnReached([&] { return ResolveFileAt(folder.folder.Get(), folder.path, name, false); },
                                   target, status));
    if (!file.Valid()) {
        if (errno == EPERM && target.reach == Reach::Refused)
            return refusedAside();
        return -1;
    }
    // A link the rule followed may end in another folder.
    struct stat holding;
    if (::fstat(target.folder.Get(), &holding) != 0)
        return -1;
    const bool sameFolder = holding.st_dev == folder.status.st_dev && holding.st_ino == folder.status.st_ino;
    if (!sameFolder && OthersMayWriteKnowing(target.folder.Get(), holding, known)) {
        JudgeAside(file.Get(), status, target.path, known, note);
        RefuseWritableFolder(target, target.folder.Get(), ParentOf(target.path), holding);
        Noted(target, note);
        errno = EPERM;
        return -1;
    }
    if (status.st_nlink != 1) {
        JudgeAside(file.Get(), status, target.path, known, note);
        return RefuseProgramFile(target, file.Get(), status, Refusal::Names, note);
    }
    const Refusal refusal = JudgeProgramFile(file.Get(), status, target.path, true, known, note);
    if (refusal != Refusal::None)
        return RefuseProgramFile(target, file.Get(), status, refusal, note);
    Noted(target, note);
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
    if (error != 0) {
        ::unlinkat(folder, copy.c_str(), 0);
        return error;
    }
    // The new file under its name survives a power cut too; it is in place
    // already, so a folder that cannot be synced changes nothing told.
    SyncFolder(folder);
    return 0;
}

std::string WriteBitsChange(const struct stat& status)
{
    const bool group = (status.st_mode & S_IWGRP) != 0;
    const bool other = (status.st_mode & S_IWOTH) != 0;
    return group && other ? "go-w" : group ? "g-w" : other ? "o-w" : "";
}

int SyncFolder(int folder)
{
    const Descriptor listing(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing.Valid())
        return errno;
    return ::fsync(listing.Get()) == 0 ? 0 : errno;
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
