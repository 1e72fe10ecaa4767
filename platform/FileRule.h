#pragma once
// The rule every file the programs write (and read as their own) passes,
// in plain C++ and POSIX: the programs reach it through ProgramFiles.h, and
// the simulated device libraries, which load without Qt, link it as it is.
//
// A path is walked from "/" one name at a time. Each folder on the way is
// opened (O_PATH, no link followed) and must belong to the program's user
// or root. A link, in the folder part or at the last name, is followed only
// when it and the folder holding it belong to the program's user (or root)
// and no one else may write that folder (no group or other write bit). The
// last name must be missing or a regular file of the program's user or
// root (or a character device root owns, where a device is asked for); a
// file with more than one name is refused like a link in a folder others
// may write, where anyone could have added the name. What is then made,
// renamed or removed is made, renamed or removed inside the folder
// descriptor the walk ended in (openat, renameat, unlinkat), so that a link
// or a swap met later in the folder part cannot send it elsewhere.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

namespace platform::filerule {

// A descriptor closed when it goes out of scope.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor() { Reset(); }
    Descriptor(Descriptor&& other) noexcept
        : m_fd(other.Release())
    {
    }
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int Get() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }
    int Release();
    void Reset(int fd = -1);

private:
    int m_fd = -1;
};

enum class Reach {
    Usable,  // missing, or an entry the rule lets the program use
    Refused, // another user's entry, or a link someone else could have put or changed
    Failed,  // anything else (a folder where a file is asked for, a missing folder): `error` says
};

// Why an entry was refused.
enum class Refusal {
    None,
    Owner,  // another user's file, folder or device
    Link,   // a link someone else could have put or change
    Names,  // a file with more than one name in a folder others may write
    Shared, // a folder others may rename entries in, on a steady walk
    Writable, // a library or settings file others may write, or a library's folder
    Held,     // a library or settings file another process holds open for writing
    OnceWritable, // a library or settings file refused before, in this run or an earlier one, as others could write it
    OnceHeld,     // a library or settings file refused before, in this run or an earlier one, as held for writing
    Record,       // the record of refused files holds an entry for the file that cannot be trusted (Target::record)
};

// What keeps the record of refused files from answering for sure: a
// refusal of an earlier run may then not be known, and one of this run
// may not be kept for later ones.
enum class RecordFault {
    None,
    OthersRename, // a folder on its way lets others rename what it holds: the record could be taken away
    OthersWrite,  // its folder lets others write it: entries could be removed
    NotOwn,       // its folder, or a folder or link on its way, is another account's
    NotAFolder,   // something other than a folder is at its name or on its way
    Unreadable,   // its folder cannot be searched
};

// What a walk reached.
struct Target {
    Reach reach = Reach::Failed;
    Descriptor folder;     // Usable: the folder holding `name` (or, for a folder walk, the folder itself)
    std::string name;      // Usable: the last name in `folder`, never a link; empty for a folder walk
    std::string path;      // the entry reached, or the one refused; no link in it
    bool exists = false;   // the entry reached or refused exists
    Refusal refusal = Refusal::None; // Refused: why
    bool onTheWay = false; // Refused: the entry is a folder or link on the way, not the last name
    Descriptor entry;      // Refused: that entry itself (O_PATH, no link followed), when it could be opened
    struct stat status {}; // its status, when it exists
    int error = 0;         // Failed: the errno
    // Refused by OpenOwnLibrary or OpenOwnSettingsFile: for Refusal::Record,
    // the record's entry that cannot be trusted; else, when a refusal could
    // not be recorded for later runs (recordError, the errno), the record's
    // folder.
    std::string record;
    int recordError = 0;
    // Refused by OpenOwnLibrary or OpenOwnSettingsFile for another reason
    // (a second name, a folder, a link, another account's): Writable,
    // Held, OnceWritable or OnceHeld when the file itself was found, or
    // known, to be one others could write or a writer held. It then stays
    // refused once that reason is mended, until a new file takes its place.
    Refusal itself = Refusal::None;
    // Refused or not, when the record of refused files could not answer
    // for sure: why (RecordFault), the folder or link to mend, and for
    // OthersRename and OthersWrite the chmod that mends it ("g-w", "o-w",
    // "go-w"; empty when an access list lets others write).
    RecordFault recordFault = RecordFault::None;
    std::string recordFaultPath;
    std::string recordChange;
};

// The program's user or root.
bool TrustedOwner(uid_t owner);

// What the rule asks the system about accounts, and a folder's access
// list; an empty member asks the system itself. Tests put their own. A
// look-up that fails counts as one that found nothing, or, for the
// members, as one that could not tell them: never as one that found no
// other account.
struct SystemAccounts {
    // The name and primary group of the account `user`; false when there is
    // none or the look-up failed.
    std::function<bool(uid_t user, std::string& name, gid_t& primaryGroup)> account;
    // The name of `group` and the accounts the group database lists as its
    // members; false when there is no such group or the look-up failed.
    std::function<bool(gid_t group, std::string& name, std::vector<std::string>& members)> group;
    // Every account of the password database whose primary group is
    // `group`; nullopt when the database could not be read to its end.
    std::function<std::optional<std::vector<uid_t>>(gid_t group)> primaryMembers;
    // The POSIX access list (the attribute system.posix_acl_access) of the
    // open folder `folder`: 0 with `bytes` set, else the errno (ENODATA:
    // the folder has none).
    std::function<int(int folder, std::string& bytes)> accessList;
};

// Installs `accounts` for the whole process; returns the ones before.
SystemAccounts SetSystemAccounts(SystemAccounts accounts);

// Whether an account other than the owner of the folder `folder` (whose
// status is `status`) and root may write it: a write bit for others; or
// one for its group, unless the group is its owner's own private group
// (the owner's primary group, named as the owner, with no member listed
// and no other account's primary group) and no entry of its access list
// lets another account or a group write. A look-up of the accounts or the
// access list that fails counts as others may write. The lists cannot
// show everyone in a group (a supplementary group given at login, a
// numeric id with no entry), so what an engine opens by name in a folder
// below is opened through the folder's descriptor all the same.
bool OthersMayWrite(int folder, const struct stat& status);

// Where a write to the file `path` lands (relative: from the working
// folder). `devices`: a character device may be the file.
Target ResolveFile(const std::string& path, bool devices);

// The same for `name` in the open folder `folder` (whose path, for the
// messages, is `folderPath`): a link there is followed by the rule.
Target ResolveFileAt(int folder, const std::string& folderPath, const std::string& name, bool devices);

// The folder `path`, opened, each folder on the way by the rule; missing
// ones are made when `create` says so (MadeFolderMode of `mode`), and must
// then be the program user's (or root's) as every other is.
Target ResolveFolder(const std::string& path, bool create, mode_t mode = 0777);

// The same for the folder `name` in the open folder `folder` (whose path,
// for the messages, is `folderPath`).
Target ResolveFolderAt(int folder, const std::string& folderPath, const std::string& name, bool create, mode_t mode);

// ResolveFolder for a folder whose entries are then opened by their path
// (by an engine that opens files by name): besides the rule, no folder on
// the way may let others rename what it holds (OthersMayWrite, unless
// sticky, where only an entry's owner renames it), so the path reaches the
// folder walked until the program's user or root changes it.
Target ResolveSteadyFolder(const std::string& path, bool create, mode_t mode);

// The permission bits a folder the rule makes gets, whatever the umask:
// the owner's bits of `mode`, its group and other bits less the umask's,
// and never a write bit for group or others.
mode_t MadeFolderMode(mode_t mode);

// Opens the file `target` reached (Usable) for writing: `flags` are
// open(2)'s. A missing file is made exclusively with `mode` when O_CREAT
// asks; an existing one is opened only when it is still the entry looked
// at. -1 with errno: ENOENT when missing without O_CREAT, EAGAIN when the
// entry changed under the open (look again), the system's otherwise.
int OpenReached(const Target& target, int flags, mode_t mode);

// Opens `path` for writing by the rule, looking again when the entry
// changed meanwhile. `devices`: a character device root owns may be the
// file (a printer or serial port). -1 with errno EPERM when refused
// (`target` says what was met), or as OpenReached.
int OpenForWriting(const std::string& path, int flags, mode_t mode, Target& target, bool devices = false);

// The same for `name` in the open folder `folder` (no device).
int OpenForWritingAt(int folder, const std::string& folderPath, const std::string& name, int flags, mode_t mode,
                     Target& target);

// Opens the program's own file `path` for reading: reached by the rule, a
// regular file of the program's user or root. -1 with errno: EPERM when
// refused (`target` says what was met), ENOENT when missing, EINVAL when it
// is no regular file, the system's otherwise. `status` gets the file's.
int OpenOwnFile(const std::string& path, Target& target, struct stat& status);

// A program file is refused until a new file takes its place.
//
// Write access is judged when a file is opened and outlasts a change of
// its mode or a copy over it (`cp` writes into the same file): whoever
// opened a file for writing while they could still writes it through what
// they hold. So a library or settings file is refused while any process
// holds it open for writing, as a read lease on it tells (taken and let go
// at once). The system gives a lease to the file's owner and root alone,
// and a file system without leases (NFS) gives none: there, as for root's
// file and a program of another account, nothing tells the program who
// holds the file, and the rest of the rule judges. And one refused as
// others could write it, or as held, stays refused while it is the same
// file, whatever its mode now and whoever holds it: in this run, and in
// later runs through the record of refused files (RefusalRecordFolder).
// Only another file at its name, one removed and copied anew or put there
// by `install`, is judged anew. Who may write a file and whether a writer
// holds it are judged and remembered whatever refuses it first (its names,
// its folder, a link on its way), so that mending that leaves the file as
// refused as it was; the refusal says so (Target::itself).
//
// A file is the same while its inode number on a file system of the same
// kind is and, where the file system keeps them, its birth time and inode
// generation: a number freed by a delete and given to a new file is told
// apart by those. The device number, which a remount or another order of
// disks at a boot may change, is not asked (entries an older version
// wrote, which name it, are still read). On a file system that copies a
// file up to a new inode underneath (an overlay, a container image's
// layer; any FUSE mount is judged so too), which renews both while the
// number the file shows stays, the number alone tells, as where the kind
// cannot be told: a write through the mount or a chmod leaves it refused,
// and so does a new file made in the upper layer after a delete that is
// given the freed number again. There, and where the file system keeps
// neither, a new file given the old one's number stays refused (copy the
// new one beside it and rename it over the name: while the old one exists,
// the new one cannot have its number).
//
// The record is a folder of the program user's own, made owner-only, with
// an entry per refused file. Where it cannot answer for sure (a folder on
// its way others may rename entries in, a record folder others may write,
// another account's, or none that can be read: Target::recordFault), what
// it holds of the user's own still refuses its files, a refusal of this
// run is kept for the run (and recorded where the folder is the user's
// alone), and nothing else is refused for it. An entry for the file that
// cannot be trusted (another account's, one others may write, none that
// can be read) in a record folder of the user's alone refuses that file
// (Refusal::Record) until a new file takes its place. A record that cannot
// be made at all (no home folder, a read-only one) holds nothing of
// earlier runs; a refusal is then remembered for the run only, and the
// target says so (Target::recordError). A file is recorded as others may
// write it only when the account lists were read: a look-up that failed
// refuses it for the run, never for later ones.

// OpenOwnFile for a file whose content the program follows as its own
// settings: besides, no account but its owner and root may write it
// (OthersMayWrite), no process holds it open for writing, and it was not
// refused so before (as above). EPERM with Refusal::Writable,
// Refusal::Held, Refusal::OnceWritable, Refusal::OnceHeld or
// Refusal::Record, or with OpenOwnFile's refusal (after who may write the
// file and whether a writer holds it were judged all the same). A file whose status `judged` says was judged before
// (the caller keeps what decides it: the same file, owner, group, mode and
// change time, which an access list set or a write changes too) is not
// judged again for who may write it, nor looked up in the record: the
// account lists are read once for it, not once per key read. The lease,
// and what this run refused, are looked at each time.
int OpenOwnSettingsFile(const std::string& path, Target& target, struct stat& status,
                        const std::function<bool(const struct stat&)>& judged = {});

// Opens the library `path` to be loaded as the program's own code: as
// OpenOwnFile, and besides a file with one name that no account but its
// owner and root may write (OthersMayWrite), in a folder they alone may
// write, the one its name is in and the one it is in after a link, that no
// process holds open for writing and that was not refused so before (as
// above). A folder others may write is refused whatever is at the name
// then, once something is.
//
// -1 with errno as OpenOwnFile; EPERM with `target` saying why
// (Refusal::Writable for a folder or file others may write,
// Refusal::Names for a second name, Refusal::Held, Refusal::OnceWritable,
// Refusal::OnceHeld, Refusal::Record).
int OpenOwnLibrary(const std::string& path, Target& target, struct stat& status);

// The folder the record of refused files is kept in: the one
// SetRefusalRecordFolder set, else $XDG_STATE_HOME/venue-suite/refused-files when that names an absolute
// folder, else .local/state/venue-suite/refused-files in the home folder
// the account database gives the program's user (where there is none, in
// $HOME); read once per process. Empty when there is no home folder.
std::string RefusalRecordFolder();

// Keeps the record in `folder` from now on (for tests; empty: the usual
// folder again); returns the one before.
std::string SetRefusalRecordFolder(std::string folder);

// The name, in the record's folder, of the entry that records the open
// file `file`; empty when it cannot be told.
std::string RefusalRecordEntry(int file);

// Makes a new, empty file readable and writable by its owner only in
// `folder`: `prefix`, `digits` random lower-case hex digits (from the
// system's generator), then `suffix`, where nothing had that name (no link
// followed). Its descriptor (read-write, close-on-exec) with `name` set,
// or -1 with errno.
int CreateUniqueAt(int folder, const std::string& prefix, int digits, const std::string& suffix, std::string& name);

// Writes a save copy's content into `fd`: 0, or the errno of the failure.
using ContentWriter = std::function<int(int fd)>;

// Replaces the file `target` reached (Usable, no device) whole or not at
// all: `write` fills a save copy beside it (".<name>.saving-" and
// kSaveCopyDigits hex digits, owner-only until whole), which is synced,
// given `mode` and renamed over it, all inside the target's folder. 0, or
// the errno of the failure (nothing then changed, no copy left).
int SaveReached(const Target& target, const ContentWriter& write, mode_t mode);

// The random hex digits of a save copy's name.
inline constexpr int kSaveCopyDigits = 6;

// The permission bits a replaced file keeps: those of the file `path`
// reaches by the rule, or, when there is none, those of a new file under
// the process's umask (read without changing it).
mode_t ModeToKeep(const std::string& path);

// Renames `from` in `fromFolder` to `to` in `toFolder` only while nothing
// has that name (a file or link put there stays): false with errno EEXIST
// then. A file system without the exclusive rename gets a plain one after
// a look.
bool RenameWithoutReplacing(int fromFolder, const char* from, int toFolder, const char* to);

// Writes all of `size` bytes to `fd`; 0, or the errno of the failure.
int WriteAll(int fd, const char* data, size_t size);

// The chmod that takes from a folder with `status` the write bits others
// have ("g-w", "o-w", "go-w"); empty when it has none (an access list lets
// them write).
std::string WriteBitsChange(const struct stat& status);

// Syncs the folder `folder` (any descriptor of it, O_PATH too), so that a
// name just made, renamed or removed in it outlives a power cut; 0, or the
// errno of the failure.
int SyncFolder(int folder);

} // namespace platform::filerule
