#include <platform/VendorLibrary.h>
#include <platform/AppDir.h>

#include <QFileInfo>

#include <dlfcn.h>

namespace platform {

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
        m_error = QStringLiteral("no library name");
        return false;
    }
    QStringList candidates;
    if (name.contains(QLatin1Char('/'))) {
        candidates << name;
    } else {
        const QString file = name.endsWith(QLatin1String(".so")) ? name : QStringLiteral("lib%1.so").arg(name);
        const QString local = AppFile(file);
        if (QFileInfo::exists(local))
            candidates << local;
        const QString beside = ExecutableDir() + QLatin1Char('/') + file;
        if (beside != local && QFileInfo::exists(beside))
            candidates << beside;
        candidates << file; // the library path
    }
    for (const QString& candidate : candidates) {
        m_handle = dlopen(candidate.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
        if (m_handle) {
            m_path = candidate;
            return true;
        }
        if (const char* error = dlerror())
            m_error = QString::fromLocal8Bit(error);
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
