#pragma once
// INI settings files with the private-profile semantics the suite relies on:
// sections and keys match without regard to case, a missing key gives the
// caller's default, integers are read from the leading digits, and a write
// creates a missing section or key and leaves every other line as it was.
// Files are read as UTF-8, or as GBK when they are not valid UTF-8, and
// written as UTF-8.

#include <platform/PlatformExport.h>

#include <QString>
#include <QStringList>

#include <optional>

// The value of section/key, surrounding blanks and one pair of matching
// quotes removed; `defaultValue` when the file, section or key is missing.
PLATFORM_CORE_EXPORT QString GetPrivateProfileString(const QString& section, const QString& key,
                                                const QString& defaultValue, const QString& path);

// The integer at the start of the value ("12abc" gives 12, "abc" gives 0);
// `defaultValue` when the key is missing.
PLATFORM_CORE_EXPORT int GetPrivateProfileInt(const QString& section, const QString& key, int defaultValue,
                                         const QString& path);

enum class ProfileAccess {
    Keep,      // a new file gets the usual permissions, an existing one keeps its own
    OwnerOnly, // the file is readable and writable by its owner only (it holds a password)
};

// Sets section/key to `value`, creating the file, section or key when
// missing. A value of nullopt removes the key. Returns false when the file
// cannot be written; the old file then stays as it was.
//
// A name or value that would change the file's shape is refused the same
// way (false, nothing written): a line break or NUL anywhere, a key with
// '=' or starting with '[' or ';', a section name with ']', an empty key or
// section. Otherwise a value holding "\n[hygl]\nDATA=..." would make a
// section and keys of its own.
PLATFORM_CORE_EXPORT bool WritePrivateProfileString(const QString& section, const QString& key,
                                               const std::optional<QString>& value, const QString& path,
                                               ProfileAccess access = ProfileAccess::Keep);

namespace platform {

// Removes a whole section. Returns false when the file cannot be written.
PLATFORM_CORE_EXPORT bool RemoveProfileSection(const QString& section, const QString& path);

// Names of the keys of a section, in file order.
PLATFORM_CORE_EXPORT QStringList ProfileKeys(const QString& section, const QString& path);

} // namespace platform
