#pragma once
// Refreshing an installation's program files from the shared folder named
// by the setting ServerPath.

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace fetchel {

// The program files an update replaces, in copy order.
QStringList ProgramFiles();

// ServerPath of section Systemset in <appDir>/global.dll, unchanged;
// empty when the file or key is missing.
QString ReadServerPath(const QString& appDir);

// The largest program file an update copies when no setting says otherwise:
// the suite's programs are a few MiB, so anything near this is not one.
inline constexpr qint64 kDefaultMaxFileBytes = qint64(256) << 20;

// MaxFileSize (MiB) of section Systemset in <appDir>/global.dll, in bytes;
// kDefaultMaxFileBytes when the key is missing, zero or negative.
qint64 ReadMaxFileBytes(const QString& appDir);

struct UpdateLimits {
    qint64 maxFileBytes = kDefaultMaxFileBytes;
    // Bytes free for an unprivileged writer on the file system of a
    // folder; empty asks the file system. -1 when it cannot be told.
    std::function<qint64(const QString& folder)> freeBytes;
};

// Seams for tests, each named by the step it breaks; empty ones do nothing.
struct UpdateFaults {
    // Runs just before a file's copy starts (a test may grow its source).
    std::function<void(const QString& name)> beforeCopy;
    // True makes writing that file's copy (or, for JournalName(), the
    // journal) fail as a full disk does: its writes go to /dev/full.
    std::function<bool(const QString& name)> diskFull;
    // True stops the update just before the file at `index` is put in
    // place, as a crash would: nothing after it runs, not even clean-up.
    std::function<bool(int index)> crashBeforePlacing;
    // True makes putting that file in place fail.
    std::function<bool(const QString& name)> placingFails;
};

struct FileFailure {
    QString file;
    QString reason;
};

struct UpdateReport {
    QStringList replaced;
    std::vector<FileFailure> failures;
    bool Complete() const { return failures.empty(); }
};

// The file in the program folder that records an update while its files
// are put in place.
QString JournalName();

// The largest journal a run reads is this much for each file of its set:
// an entry takes some hundred bytes.
inline constexpr qint64 kJournalBytesPerFile = 4096;

// Copies serverPath/<name> over appDir/<name> for every name, all or
// nothing. appDir is opened once by the programs' rule of writing
// (platform/ProgramFiles.h), and everything the update writes, renames or
// removes, it does inside that folder; a program folder that group or
// others may write (sticky or not) is refused before anything else, with a
// message naming it and what to change, since another user could put a
// file at any name the update takes. First every source is checked: a name that is not a plain file
// name (empty, with '/', '\', ".." or NUL), a missing source (unless the
// program folder lacks that file too: then it is no part of either set and
// is left out), a source that is no file or is larger than
// limits.maxFileBytes, a target that is a folder, or a set of sources that
// does not fit the free space of appDir is refused. Then every source is
// copied beside its target (".<name>.fetchel-" and 16 random hex digits,
// made exclusively) and checked whole; a source that grows past the limit
// meanwhile or a write that fails (a full disk) is refused, with the
// system's own reason for the failed write. Only when every copy is there
// are they put in place: the journal is written, recording each copy's
// name and the copy itself, the old target and the random name it is moved
// to (".<name>.fetchel-old-" and 16 hex digits); each old target is moved
// aside and its copy renamed in its place, both by renames that replace
// nothing, then the old files and the journal are removed. A file is
// recorded by its device, inode, size and times (platform::FileVersion),
// and renamed or removed only while it is the one recorded (a regular file
// of the program's user or root with the device, inode, size, modification
// time and change time the journal holds, its change time later only where
// the update renamed it since): a name someone else took, or a new file
// given a recorded inode number again, is never renamed onto a program. A
// refusal or failure at any step leaves every installed file as it was,
// removes what the update wrote and lists which file failed and why; no
// file is then replaced. Targets are written by their owner only
// (rw-r--r--, rwxr-xr-x when the source is executable), a symbolic link at
// a target is replaced, not followed, and nothing outside appDir is written.
//
// A crash while files are put in place leaves the journal, some targets
// new with their old files aside and the others old with their copies
// beside them. Every run therefore first finishes an update its journal
// records (putting the rest of the copies in place, or, when that fails,
// the old files back) and removes leftover copies and old files of the
// names it updates; if neither can be done it reports that and changes
// nothing more. The journal is written readable and writable by its owner
// only, and is trusted for `files` only: one that is no regular file (a
// link is not followed, a FIFO not waited on), is not the running user's
// own, is writable by group or others, is larger than a few KiB a file of
// the set, or names anything but files of `files` (each once, by a plain
// name) or names of copies and old files that are not the update's own
// shape, is refused with a message before anything is changed, and the
// run stops there. An empty serverPath copies nothing and is reported.
UpdateReport UpdateProgramFiles(const QString& serverPath, const QString& appDir, const QStringList& files,
                                const UpdateLimits& limits = {}, const UpdateFaults& faults = {});

// The operator's text for a report with failures, one line per file.
QString FailureText(const UpdateReport& report);

} // namespace fetchel
