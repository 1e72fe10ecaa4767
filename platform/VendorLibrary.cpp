#include <platform/VendorLibrary.h>
#include <platform/AppDir.h>
#include <platform/FileRule.h>
#include <platform/ProgramFiles.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>

#include <dlfcn.h>
#include <sys/stat.h>

#ifndef SUITE_LIBRARY_ARCHITECTURE
#define SUITE_LIBRARY_ARCHITECTURE ""
#endif

namespace platform {

namespace {

// The folders a library named without a folder is looked for in after the
// program's own: the system's, as its loader is set up on Debian, and
// never a path from the environment.
QStringList SystemLibraryFolders()
{
    const QString architecture = QStringLiteral(SUITE_LIBRARY_ARCHITECTURE);
    QStringList folders;
    if (!architecture.isEmpty())
        folders << QStringLiteral("/usr/local/lib/") + architecture;
    folders << QStringLiteral("/usr/local/lib");
    if (!architecture.isEmpty())
        folders << QStringLiteral("/lib/") + architecture << QStringLiteral("/usr/lib/") + architecture;
    return folders << QStringLiteral("/lib64") << QStringLiteral("/usr/lib64") << QStringLiteral("/lib")
                   << QStringLiteral("/usr/lib");
}

// The name the loader is given for the open library `file`. The loader
// knows a loaded library by every name it was ever asked for under, before
// it looks at the file, and a descriptor's number is handed out again once
// closed: each load names its descriptor in a way no load before did, one
// "./" or ".//" for each bit of a count, a path the kernel reads as the
// same "/proc/self/fd/N".
std::string DescriptorName(int file)
{
    static std::atomic<std::uint64_t> loads{0};
    std::string name = "/proc/self/";
    for (std::uint64_t count = loads++; count != 0; count >>= 1)
        name += (count & 1) ? ".//" : "./";
    return name + "fd/" + std::to_string(file);
}

// Loads the library open at `file` (found at `path`), the very file the
// rule checked: the loader opens it again through /proc, which reaches
// what the descriptor holds wherever its name has gone. Null, with
// `error`, when it cannot be loaded, also when /proc does not lead to that
// file.
void* LoadOpened(int file, const QString& path, QString& error)
{
    const std::string name = DescriptorName(file);
    struct stat opened;
    struct stat named;
    if (::fstat(file, &opened) != 0 || ::stat(name.c_str(), &named) != 0 || named.st_dev != opened.st_dev
        || named.st_ino != opened.st_ino) {
        error = UnreachableLibraryText(path);
        return nullptr;
    }
    ::dlerror();
    void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* failure = ::dlerror();
        error = QStringLiteral("动态库 %1 不能装载：%2")
                    .arg(path, failure ? QString::fromLocal8Bit(failure) : QStringLiteral("装载程序没有说明原因"));
    }
    return handle;
}

} // namespace

VendorLibrary::~VendorLibrary()
{
    Unload();
}

VendorLibrary::VendorLibrary(VendorLibrary&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr))
    , m_error(std::move(other.m_error))
    , m_path(std::move(other.m_path))
{
}

VendorLibrary& VendorLibrary::operator=(VendorLibrary&& other) noexcept
{
    if (this != &other) {
        Unload();
        m_handle = std::exchange(other.m_handle, nullptr);
        m_error = std::move(other.m_error);
        m_path = std::move(other.m_path);
    }
    return *this;
}

bool VendorLibrary::Load(const QString& name)
{
    Unload();
    m_error.clear();
    if (name.isEmpty()) {
        m_error = QStringLiteral("没有动态库的名称");
        return false;
    }
    QStringList candidates;
    if (name.contains(QLatin1Char('/'))) {
        candidates << name;
    } else {
        const QString file = name.endsWith(QLatin1String(".so")) ? name : QStringLiteral("lib%1.so").arg(name);
        const QString local = AppFile(file);
        candidates << local;
        const QString beside = ExecutableDir() + QLatin1Char('/') + file;
        if (beside != local)
            candidates << beside;
        for (const QString& folder : SystemLibraryFolders())
            candidates << folder + QLatin1Char('/') + file;
    }
    for (const QString& candidate : candidates) {
        ProgramLibrary library = OpenProgramLibrary(candidate);
        const filerule::Descriptor file(library.file);
        if (library.state == FileState::Refused) {
            // Told; the device is then as without its library, never
            // served by another one found further on.
            m_error = library.failure;
            return false;
        }
        if (library.state == FileState::Missing) {
            const bool absent = library.error == ENOENT || library.error == ENOTDIR || library.error == EACCES;
            if (m_error.isEmpty() || !absent)
                m_error = absent ? QStringLiteral("没有找到动态库 %1").arg(candidate)
                                 : QStringLiteral("动态库 %1 不能打开：%2").arg(candidate, library.failure);
            // Only a library that is not there is looked for elsewhere.
            if (!absent)
                return false;
            continue;
        }
        QString error;
        m_handle = LoadOpened(file.Get(), library.path, error);
        if (m_handle) {
            // What an earlier candidate met is not this load's.
            m_error.clear();
            m_path = library.path;
            return true;
        }
        m_error = error;
    }
    return false;
}

void VendorLibrary::Unload()
{
    if (m_handle)
        dlclose(m_handle);
    m_handle = nullptr;
    m_path.clear();
}

void* VendorLibrary::Resolve(const char* symbol) const
{
    return m_handle ? dlsym(m_handle, symbol) : nullptr;
}

bool LoadVendorLibrary(VendorLibrary& library, const QString& name)
{
    return library.Load(name);
}

} // namespace platform
