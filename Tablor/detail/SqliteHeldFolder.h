#pragma once
// SQLite opens a database and every file it keeps beside it (-wal, -shm,
// -journal) inside the folder the file rule checked, through that folder's
// descriptor held open, never by a path resolved again: an account that
// may rename entries in a folder on the way (one no account list shows,
// too) can exchange the folder after the check, and the engine still
// reaches only the folder checked. The engine is given the name
// "/proc/self/fd/<folder>/<file>" under the VFS HeldFolderVfs(), which
// keeps such a name as it is; each of its opens is an openat on the held
// folder that follows no link and takes only the program user's own
// regular file with one name, its removals an unlinkat there, and its
// looks (stat, access) are made there too.

#include <QByteArray>

#include <memory>

#include <sys/types.h>

namespace tablor {

// A database folder held open while SQLite has files in it. One folder
// (its device and inode) is held once in the process, by one descriptor,
// however many connections use it, so the engine's names for a file
// shared between connections (the -shm file) stay the folder's for as
// long as any of them is open.
class HeldFolder {
public:
    // Holds the open folder `descriptor` (handed over; closed when the
    // last holder lets it go, or at once when the folder is held already);
    // null when it cannot be looked at.
    static std::shared_ptr<const HeldFolder> Hold(int descriptor);

    ~HeldFolder();
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    int Descriptor() const { return m_descriptor; }

    // The name SQLite is given for the file `name` in the folder.
    QByteArray EngineName(const QByteArray& name) const;

private:
    HeldFolder(int descriptor, dev_t device, ino_t inode);

    int m_descriptor;
    dev_t m_device;
    ino_t m_inode;
};

// The name of the VFS that opens names of held folders (EngineName) as
// above and every other name as SQLite's own "unix" does; null when it
// could not be put in place (nothing is then opened by it).
const char* HeldFolderVfs();

} // namespace tablor
