#pragma once
// What another local user can leave in a folder the programs write to: the
// tests make such plants by giving a link, a file or a folder to the
// account `nobody`. Only root can give a file away, as the tests run here
// and in CI; elsewhere a test that needs a plant skips with the reason.

#include <QFile>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

// The user id of the other local user.
inline constexpr uid_t kOtherUserId = 65534;

inline const char* const kCannotPlantReason = "giving a file to another user needs root";

// Whether this test can make another user's plants.
inline bool CanPlantAsAnotherUser()
{
    return ::geteuid() == 0;
}

// Gives the entry at `path` (a link itself, not what it names) to the other
// user; false when it cannot.
inline bool GiveToAnotherUser(const QString& path)
{
    return ::lchown(QFile::encodeName(path).constData(), kOtherUserId, kOtherUserId) == 0;
}

// The owner of the entry at `path` (a link itself); -1 when there is none.
inline long OwnerOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? long(st.st_uid) : -1;
}

// The permission bits of the entry at `path`; -1 when there is none.
inline long ModeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? long(st.st_mode & 07777) : -1;
}

} // namespace testsupport
