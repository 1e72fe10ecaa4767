#pragma once
// The files a program reads from its folder at start-up (settings, print
// settings and layouts, notes, reminders, region data) are read only when
// they are regular files of a sane size: a link to a device or an oversize
// file is refused with a message naming it, and the program goes on as if
// the file were missing. Files the programs create that hold personal or
// business data are made readable by their owner only.

#include <platform/PlatformExport.h>

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

// Size limits of the files read at start-up.
inline constexpr qint64 kSettingsFileLimit = qint64(1) << 20;    // global.dll, kflbdjprint.ini
inline constexpr qint64 kProgramDataFileLimit = qint64(4) << 20; // notes, reminders, print layouts
inline constexpr qint64 kRegionDataFileLimit = qint64(64) << 20; // IDC.db

enum class FileState {
    Missing, // no such file
    Usable,  // a regular file (or a link to one) of at most the limit
    Refused, // anything else; the operator has been told once for this path
};

// What the program may do with the file at `path`. A refusal is reported
// ("错误") the first time it is met for that path and file in a process.
PLATFORM_CORE_EXPORT FileState CheckProgramFile(const QString& path, qint64 limit);

// The whole content of a usable file; nullopt when it is missing, refused
// or cannot be read. Never reads more than `limit` bytes.
PLATFORM_CORE_EXPORT std::optional<QByteArray> ReadProgramFile(const QString& path, qint64 limit);

// The text of the refusal message for `path`.
PLATFORM_CORE_EXPORT QString RefusedFileText(const QString& path, qint64 limit);

// Makes `path` readable and writable by its owner only (0600): a missing
// file is made empty, an existing one keeps its contents. A link is not
// followed.
PLATFORM_CORE_EXPORT bool MakeOwnerOnly(const QString& path);

// How old a save copy must be before it counts as left over: every
// atomic write of the programs ends within a second, so a younger one may
// be another program's write (the schema tool's of global.dll) still
// under way.
inline constexpr qint64 kLeftoverCopyAgeSeconds = 60;

// Writes `bytes` to `path` whole or not at all: they go to a save copy
// beside the file, ".<name>.saving-" and six lower-case hex digits, which
// is synced and then renamed over it. The copy has `permissions` before its
// first byte. A link at `path` is followed, so the file it names is
// replaced and the link stays. False, with nothing changed, when the file
// is a folder or exists but is not writable, or when the copy cannot be
// made, written or renamed.
PLATFORM_CORE_EXPORT bool SaveFileAtomically(const QString& path, const QByteArray& bytes,
                                             QFileDevice::Permissions permissions);

// Removes from `folder` the save copies of `names` that a stop during
// SaveFileAtomically leaves: exactly ".<name>.saving-" and six lower-case
// hex digits (case counts), a regular file last written at least
// kLeftoverCopyAgeSeconds ago. A link, a folder or any other name (a
// person's "global.dll.Backup") is never touched. Returns the entries
// removed.
PLATFORM_CORE_EXPORT QStringList RemoveLeftoverSaveCopies(const QString& folder, const QStringList& names);

} // namespace platform
