#pragma once
// The files a program reads from its folder at start-up (settings, print
// settings and layouts, notes, reminders, region data) are read only when
// they are the program's own regular files of a sane size: reached by the
// rule of the writing functions below (no link another user could have
// put or change, no folder or file of another user on the way), so
// another user's file or link is refused as it would be written, and a
// link to a device or an oversize file is refused too. Each refusal is
// told with a message naming the file, and the program goes on as if the
// file were missing. Files the programs create that hold personal or
// business data are made readable by their owner only.

#include <platform/FileRule.h>
#include <platform/PlatformExport.h>

#include <QByteArray>
#include <QFile>
#include <QFileDevice>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

struct stat;

namespace platform {

// Size limits of the files read at start-up.
inline constexpr qint64 kSettingsFileLimit = qint64(1) << 20;    // global.dll, kflbdjprint.ini
inline constexpr qint64 kProgramDataFileLimit = qint64(4) << 20; // notes, reminders, print layouts
inline constexpr qint64 kRegionDataFileLimit = qint64(64) << 20; // IDC.db

enum class FileState {
    Missing, // no such file
    Usable,  // the program's own regular file (or a trusted link to one) of at most the limit
    Refused, // anything else; the operator has been told once for this path
};

// What a file read at start-up is to the program.
enum class ProgramFileKind {
    Data,     // notes, reminders, print layouts, region data
    // Settings it follows as its own (global.dll, kflbdjprint.ini: where
    // it connects, with what password, which devices and libraries it
    // uses): besides, a file no account but its owner and root may write
    // (filerule::OthersMayWrite) and no process holds open for writing,
    // and one not refused so before while it is the same file, in this run
    // or an earlier one (filerule::OpenOwnSettingsFile); refused with
    // RefusedSettingsText otherwise. Who may write it is judged again
    // whenever its owner, group, mode or change time is not as when it was
    // last judged, as settings are read key by key; the look for a writer
    // and for an earlier refusal is made at each read.
    Settings,
    // A root certificate a settings file names (SSLROOTCERT): it decides
    // which server is trusted, so it is judged as settings are, and
    // refused with RefusedCertificateText.
    Certificate,
};

// What the program may do with the file at `path`. A refusal is reported
// ("错误") once for that path, the entry that is its reason (the file, or
// a folder or link on its way) and the reason, for the whole run: whatever
// that entry was between two reads (swapped away and back, removed, or
// another of another account's put there); again only after the path was
// once accepted while the entry last refused had been mended (another
// account's given to the program's user or root, or one of theirs given
// another owner or mode; for a refusal that lasts until the file is
// replaced, once a settings read let another file there through):
// RefusedReadText for another user's file or link, RefusedSettingsText for
// settings others may write or a writer holds, or that were refused so
// before, RefusedFileText for anything else. Where the refusal cannot be
// recorded for later runs, that is told once too (UnrecordedRefusalText).
PLATFORM_CORE_EXPORT FileState CheckProgramFile(const QString& path, qint64 limit,
                                                ProgramFileKind kind = ProgramFileKind::Data);

// The whole content of a usable file; nullopt when it is missing, refused
// or cannot be read. Never reads more than `limit` bytes.
PLATFORM_CORE_EXPORT std::optional<QByteArray> ReadProgramFile(const QString& path, qint64 limit,
                                                               ProgramFileKind kind = ProgramFileKind::Data);

// A file a settings file names that another component reads by its path
// (libpq's root certificate), handed to it as what the rule checked.
struct NamedFile {
    FileState state = FileState::Missing;
    int file = -1; // Usable: the file, open for reading (close-on-exec); the caller closes it
    // What the component is given: the checked file's descriptor by its
    // name in /proc (Usable); the absolute path itself when it is missing
    // and no one but the program's user and root could put a file there;
    // empty otherwise (refused, told; or missing where another account
    // could put one).
    QString path;
};

// Opens the file `path` a settings file names, by the rule of `kind`
// (CheckProgramFile), for a component that opens it by its path.
PLATFORM_CORE_EXPORT NamedFile OpenNamedFile(const QString& path, qint64 limit, ProgramFileKind kind);

// Which file, and which version of it, a read found.
struct FileVersion {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modified = 0; // nanoseconds
    qint64 changed = 0;  // nanoseconds
    bool operator==(const FileVersion&) const = default;
};

struct ProgramFileRead {
    FileState state = FileState::Missing;
    FileVersion version;             // when Usable
    std::optional<QByteArray> bytes; // when Usable and not the version known
    // The file was last changed long enough before this read that any
    // later change shows as another version: file times are kept coarsely,
    // so a change within the same few milliseconds may keep them.
    bool settled = false;
};

// The version of a file from its status.
PLATFORM_CORE_EXPORT FileVersion VersionOf(const struct stat& status);

// ReadProgramFile, read only when the file is not `known` any more: a
// usable file still at that version comes back without its bytes.
PLATFORM_CORE_EXPORT ProgramFileRead ReadProgramFileIfChanged(const QString& path, qint64 limit,
                                                              const std::optional<FileVersion>& known,
                                                              ProgramFileKind kind = ProgramFileKind::Data);

// The text of the refusal message for `path` when it is no regular file or
// is too large.
PLATFORM_CORE_EXPORT QString RefusedFileText(const QString& path, qint64 limit);

// The text of the refusal to read `path` as the program's own.
PLATFORM_CORE_EXPORT QString RefusedReadText(const QString& path);

// The text of the refusal to read the settings file `path`: others may
// write it (filerule::Refusal::Writable), a process holds it open for
// writing (Held), it was refused so before (OnceWritable, OnceHeld), or its
// entry `record` in the record of refused files cannot be trusted (Record).
// Each says to put a new, checked copy in its place and that a chmod or cp
// over it is not enough; none asks to remove the record.
PLATFORM_CORE_EXPORT QString RefusedSettingsText(const QString& path,
                                                 filerule::Refusal refusal = filerule::Refusal::Writable,
                                                 const QString& record = QString());

// RefusedSettingsText for the root certificate `path`
// (ProgramFileKind::Certificate).
PLATFORM_CORE_EXPORT QString RefusedCertificateText(const QString& path,
                                                    filerule::Refusal refusal = filerule::Refusal::Writable,
                                                    const QString& record = QString());

// What the refusal of the settings file or certificate (`kind`) `path` for
// another reason (a link, a second name, a folder on its way) ends with
// when the file itself was found, or known, to be one others could write
// or a writer held (`itself`: filerule::Target::itself): mending that
// reason alone leaves it refused, so a new, checked copy is to be put in
// its place as RefusedSettingsText says, a chmod or cp over it not being
// enough. Empty for Refusal::None.
PLATFORM_CORE_EXPORT QString RefusedItselfText(const QString& path, filerule::Refusal itself,
                                               ProgramFileKind kind = ProgramFileKind::Settings);

// "请去掉组和其他用户对 `folder` 的写权限（chmod `change` `folder`）。", or the
// access list's sentence when `change` is empty (filerule::WriteBitsChange).
PLATFORM_CORE_EXPORT QString TakeWriteBitsText(const QString& folder, const QString& change);

// The text that tells that the record of refused files `record` could not
// answer for sure (`fault`): a refusal of an earlier start may not be known
// and one of this run may be kept for the run only. It names the folder or
// link `entry` to mend and how (for OthersRename and OthersWrite, the chmod
// `change`, or the access list when it is empty); it never asks to remove
// the record. Told once per run, whether a file is refused or not.
PLATFORM_CORE_EXPORT QString RecordFaultText(const QString& record, filerule::RecordFault fault, const QString& entry,
                                             const QString& change);

// The text that tells that the refusal of `path` could not be kept in the
// record `record` (for `reason`), so a later start knows nothing of it.
PLATFORM_CORE_EXPORT QString UnrecordedRefusalText(const QString& path, const QString& record, const QString& reason);

// A library opened for loading by OpenProgramLibrary.
struct ProgramLibrary {
    FileState state = FileState::Missing;
    int file = -1;   // Usable: the library, open for reading (close-on-exec); the caller closes it
    QString path;    // Usable: where it is, as the rule walked it (no link in it)
    QString failure; // else: the refusal's text, or why it could not be opened (missing, not a file)
    int error = 0;   // else: the errno, EPERM when refused
};

// Opens the library `path` to be loaded as the program's own code: what
// CheckProgramFile takes, a regular file of the program's user or root
// reached without a link another user could have put or change, and
// besides with one name, in a folder, and of permissions, that no account
// but its owner and root may write (filerule::OpenOwnLibrary). A folder
// others may write is refused for a library that is there whatever it is.
// Nor is one loaded that another process holds open for writing, or that
// was refused as others could write it or as held, in this run or an
// earlier one, while it is the same file. The loader is given the open
// file through /proc/self/fd, so that what was checked is what is loaded:
// where that does not reach it (no /proc), the library is refused too
// (UnreachableLibraryText). A refusal is told once as a refused file's is
// ("错误", RefusedLibraryText); a library that cannot be opened is Missing,
// untold, `error` saying whether it is not there (ENOENT, ENOTDIR, EACCES
// for a folder that cannot be searched) or is there and could not be
// opened (no regular file, an entry that kept changing meanwhile).
PLATFORM_CORE_EXPORT ProgramLibrary OpenProgramLibrary(const QString& path);

// The text of the refusal to load the library `path` whose reason is
// `entry`: the library itself, or (`onTheWay`) a folder or link on its way
// or the folder it is in; `refusal` says why (for Refusal::Record, its
// entry `record` in the record of refused files cannot be trusted). A refusal of the
// library itself says to put a new copy from the vendor's original in its
// place, removing it first; one that lasts until it is replaced says that
// a chmod or cp over it is not enough. Refused for another reason, where
// the library itself was found, or known, to be one others could write or
// a writer held (`itself`: filerule::Target::itself), it says that too,
// with the same remedy: mending that reason alone leaves it refused.
PLATFORM_CORE_EXPORT QString RefusedLibraryText(const QString& path, const QString& entry,
                                                filerule::Refusal refusal, bool onTheWay,
                                                const QString& record = QString(),
                                                filerule::Refusal itself = filerule::Refusal::None);

// The text of the refusal to load the library `path` because the open file
// the rule checked cannot be handed to the loader (no /proc/self/fd).
PLATFORM_CORE_EXPORT QString UnreachableLibraryText(const QString& path);

// Makes `path` readable and writable by its owner only (0600): a missing
// file is made empty, an existing one keeps its contents. Opened as
// OpenFileForWriting opens it; false when refused, or when it is no
// regular file.
PLATFORM_CORE_EXPORT bool MakeOwnerOnly(const QString& path);

// How old a save copy must be before it counts as left over: every
// atomic write of the programs ends within a second, so a younger one may
// be another program's write (the schema tool's of global.dll) still
// under way.
inline constexpr qint64 kLeftoverCopyAgeSeconds = 60;

// Writing. Every file the programs write, create or replace goes through
// the functions below, so that nothing another local user placed is ever
// written through or taken over, at the file's own name or at any folder on
// its path. The path is walked from "/" one name at a time: each folder on
// the way must belong to the program's user (or root), and a link, in the
// folder part or at the last name, is followed only when the link and the
// folder holding it belong to the program's user (or root) and no one else
// may write that folder (group and others have no write bit), each link of
// a chain so; the file reached, when it exists, must be a regular file of
// the program's user (or root). The walk ends in an open folder, and the
// file is made, replaced or removed inside it (openat, renameat,
// unlinkat), so a link or swap in the folder part later cannot send it
// elsewhere. Anything else is refused: told once for that path and what
// was met ("错误", RefusedWriteText), and nothing is written. New files are
// made exclusively (O_CREAT|O_EXCL|O_NOFOLLOW), owner-only until whole.
// The rule itself is platform/FileRule.h, which the simulated device
// libraries share.

// The text of the refusal to write `path`.
PLATFORM_CORE_EXPORT QString RefusedWriteText(const QString& path);

// The text of the refusal to read (`reading`) or write `path` whose reason
// is `entry` on its way: a link another user could have put or change
// (`link`), or a folder of another user's. A refusal whose reason is the
// file itself is RefusedReadText or RefusedWriteText of that file.
PLATFORM_CORE_EXPORT QString RefusedWayText(const QString& path, const QString& entry, bool link, bool reading);

// Whether a file may be written at `path` by the rules above: it or the
// folder it is to be made in can be written, and nothing is refused (a
// refusal is told). For work that writes its file only at its end, so it
// is stopped before it starts.
PLATFORM_CORE_EXPORT bool MayWriteFile(const QString& path);

// Opens `path` for writing: `flags` are open(2)'s (O_WRONLY or O_RDWR,
// with O_APPEND, O_TRUNC, O_CREAT, O_NOCTTY as wanted). A file reached
// through the rules above is opened, a character device too (a printer
// port); a missing one is made exclusively with `mode` when O_CREAT asks.
// The descriptor (close-on-exec), or -1 with errno: EPERM when refused
// (told), ENOENT when missing without O_CREAT, the system's otherwise.
PLATFORM_CORE_EXPORT int OpenFileForWriting(const QString& path, int flags, unsigned mode = 0600);

// OpenFileForWriting for a printer or serial port: `path` may also be a
// character device root owns (never another user's, not even a whiteout's
// 0:0 device), opened with `flags` as they are (O_RDONLY too).
PLATFORM_CORE_EXPORT int OpenDevicePort(const QString& path, int flags);

// Opens the folder `folder` by the rules above; missing folders are made
// when `create` says so, with the owner's bits of `mode` and its group and
// other bits under the umask, never writable by group or others whatever
// the umask. Its descriptor (O_PATH, close-on-exec), in which files are
// then made, renamed and removed, or -1 with errno: EPERM when refused
// (told).
PLATFORM_CORE_EXPORT int OpenFolderForWriting(const QString& folder, bool create, unsigned mode = 0777);

// Why OpenOwnFolderAt refused a folder.
enum class OwnFolderRefusal {
    None,
    AnotherUsers, // a folder of another account's (root's too)
    Link,         // a link someone else could have put or change
    NotAFolder,   // a file, a device or anything else at its name
    OthersWrite,  // a folder its group or others may write
};

// Opens, and makes when missing, the folder `name` in the open folder
// `folder` (whose path is `folderPath`) for files only the program's user
// makes and removes (locks): reached by the rules above, made readable,
// writable and searchable by its owner only whatever the umask, and
// refused when it is no folder of the program's user (another user's, a
// file or a device at its name) or group or others may write it; `refusal`,
// when given, gets why. Nothing is told. Its descriptor (O_PATH,
// close-on-exec), or -1 with errno: EPERM when refused, the system's
// otherwise.
PLATFORM_CORE_EXPORT int OpenOwnFolderAt(int folder, const QString& folderPath, const QString& name,
                                         OwnFolderRefusal* refusal = nullptr);

// OpenFileForWriting for `name` in the open folder `folder`, whose path
// (for the messages) is `folderPath`.
PLATFORM_CORE_EXPORT int OpenFileForWritingAt(int folder, const QString& folderPath, const QString& name, int flags,
                                              unsigned mode = 0600);

// Makes a new, empty file readable and writable by its owner only:
// `prefix`, `digits` random lower-case hex digits, then `suffix`, beside
// nothing of that name (no link followed), in the folder of `prefix` opened
// by the rules above. Its descriptor (read-write, close-on-exec) with
// `path` set, or -1 with errno.
PLATFORM_CORE_EXPORT int CreateUniqueFile(const QString& prefix, int digits, const QString& suffix, QString& path);

// The same in the open folder `folder`; `name` gets the file's name.
PLATFORM_CORE_EXPORT int CreateUniqueFileAt(int folder, const QString& prefix, int digits, const QString& suffix,
                                            QString& name);

// Renames `from` in the open folder `fromFolder` to `to` in `toFolder`
// only while nothing has that name (a file or link put there stays):
// false with errno EEXIST then, or the system's.
PLATFORM_CORE_EXPORT bool RenameWithoutReplacing(int fromFolder, const QByteArray& from, int toFolder,
                                                 const QByteArray& to);

// The names in the open folder `folder` ("." and ".." left out). `error`,
// when given, gets 0, or the errno of a listing that failed (the names
// then are not all of them).
PLATFORM_CORE_EXPORT QStringList FolderEntries(int folder, int* error = nullptr);

// Takes an exclusive flock on `file`, waiting for another holder at most
// `milliseconds`, and giving up at once when `cancelled` (looked at every
// few milliseconds) says so. False when the lock was not taken.
PLATFORM_CORE_EXPORT bool LockFileWithin(int file, int milliseconds, const std::function<bool()>& cancelled = {});

// The permissions a replaced file keeps: those of the file `path` reaches
// (a link followed), or, when there is none, those of a new file under the
// process's umask.
PLATFORM_CORE_EXPORT QFileDevice::Permissions PermissionsToKeep(const QString& path);

// Writes `bytes` to `path` whole or not at all: they go to a save copy
// beside the file `path` reaches, ".<name>.saving-" and six lower-case hex
// digits, made owner-only, synced, given `permissions` and then renamed
// over it. A trusted link at `path` is followed, so the file it names is
// replaced and the link stays. False, with nothing changed, when the write
// is refused (told), when the file is a folder or exists but is not
// writable, or when the copy cannot be made, written or renamed; `failure`
// then gets the refusal or the system's reason (a full disk told as one).
PLATFORM_CORE_EXPORT bool SaveFileAtomically(const QString& path, const QByteArray& bytes,
                                             QFileDevice::Permissions permissions, QString* failure = nullptr);

// The same with the content written by `write` into the save copy (opened
// for writing; its handle may be written to directly). False from `write`
// leaves nothing.
PLATFORM_CORE_EXPORT bool SaveFileAtomically(const QString& path, const std::function<bool(QFile& copy)>& write,
                                             QFileDevice::Permissions permissions, QString* failure = nullptr);

// The same for `name` in the open folder `folder`, whose path (for the
// messages) is `folderPath`.
PLATFORM_CORE_EXPORT bool SaveFileAtomicallyAt(int folder, const QString& folderPath, const QString& name,
                                               const std::function<bool(QFile& copy)>& write,
                                               QFileDevice::Permissions permissions, QString* failure = nullptr);

// Whether `entry` is a save copy SaveFileAtomically makes for `name`:
// exactly ".<name>.saving-" and six lower-case hex digits (case counts).
PLATFORM_CORE_EXPORT bool IsSaveCopyOf(const QString& entry, const QString& name);

// Removes from `folder` (opened by the rules above) the save copies of
// `names` that a stop during SaveFileAtomically leaves: exactly
// ".<name>.saving-" and six lower-case hex digits (case counts), a regular
// file of the program's user (or root) last written at least
// kLeftoverCopyAgeSeconds ago. A link, a folder or any other name (a
// person's "global.dll.Backup") is never touched. A folder the rules
// refuse is left as it is, and nothing is told. Returns the entries
// removed.
PLATFORM_CORE_EXPORT QStringList RemoveLeftoverSaveCopies(const QString& folder, const QStringList& names);

// A database file an engine opens by its path, with the files beside it
// that the engine opens by their names (SQLite's "-wal", "-shm" and
// "-journal"), which no check of the program's can reach: so the folder
// is the guard. Its folder is walked by the rules above, and no folder on
// the way may let others rename what it holds (without the sticky bit, a
// folder any account but its owner and root may write: filerule::
// OthersMayWrite), so the path stays the one walked; the folder
// itself may not be written by group or others at all, sticky or not, so
// no one else can put a file at a companion's name. The file, and each
// companion there, must be the program user's own regular file with one
// name, not a link.
struct DatabaseFile {
    int folder = -1;      // the folder (O_PATH, close-on-exec), when usable; the caller closes it
    QString folderPath;   // the folder's path as walked: no link in it
    QString path;         // the file's path in that folder, for the engine
    bool exists = false;  // the file is there
    QString refusal;      // why it may not be used, naming the entry that is the reason; empty when usable
    QString failure;      // the system's reason when the folder cannot be reached (a missing one: empty)
    bool Usable() const { return folder >= 0; }
};

// Installs the account and access-list look-ups of the file rule
// (filerule::SystemAccounts) for the whole process, for tests; returns the
// ones before.
PLATFORM_CORE_EXPORT filerule::SystemAccounts SetFileRuleAccounts(filerule::SystemAccounts accounts);

// Keeps the record of refused program files (filerule::
// RefusalRecordFolder) in `folder` from now on, for tests (empty: the usual
// folder again); returns the one set before.
PLATFORM_CORE_EXPORT QString SetRefusalRecordFolder(const QString& folder);

// The name, in the record's folder, of the entry that would record the
// file `path` (no link followed); empty when it cannot be opened.
PLATFORM_CORE_EXPORT QString RefusalRecordEntry(const QString& path);

// The database file `path` with its companions, the suffixes of
// `companions`; a missing folder is made (MadeFolderMode 0700) when
// `makeFolder` says so. Nothing is told.
PLATFORM_CORE_EXPORT DatabaseFile ReachDatabaseFile(const QString& path, const QStringList& companions,
                                                    bool makeFolder);

} // namespace platform
