#pragma once
// Device libraries loaded by name at run time (the IC-card reader, the
// door-lock encoders, the SMS gateway client). "dculc" is libdculc.so,
// looked for in the program folder first, then beside the program, then in
// the system's library folders (never along a path from the environment);
// functions are found by name. Only what the program-file rule lets
// through is loaded, never one another process holds open for writing,
// and what it checked is what is loaded (OpenProgramLibrary).

#include <platform/PlatformExport.h>

#include <QString>

namespace platform {

class PLATFORM_CORE_EXPORT VendorLibrary {
public:
    VendorLibrary() = default;
    explicit VendorLibrary(const QString& name) { Load(name); }
    ~VendorLibrary();
    VendorLibrary(const VendorLibrary&) = delete;
    VendorLibrary& operator=(const VendorLibrary&) = delete;
    VendorLibrary(VendorLibrary&& other) noexcept;
    VendorLibrary& operator=(VendorLibrary&& other) noexcept;

    // Loads lib<name>.so (or the path itself when `name` holds a '/');
    // unloads what was loaded before. False when it cannot be loaded: none
    // found, none the loader takes, or one the rule refused (told once),
    // after which no other is looked for.
    bool Load(const QString& name);
    void Unload();
    bool IsLoaded() const { return m_handle != nullptr; }
    // Why the last Load failed (a refusal's text, or the loader's);
    // empty after one that loaded.
    QString ErrorText() const { return m_error; }
    // Where the loaded library came from, as the rule walked it.
    QString Path() const { return m_path; }

    // The address of an exported function; null when missing.
    void* Resolve(const char* symbol) const;
    template <class Function>
    Function Get(const char* symbol) const
    {
        return reinterpret_cast<Function>(Resolve(symbol));
    }

private:
    void* m_handle = nullptr;
    QString m_error;
    QString m_path;
};

// Loads a vendor library by name (see VendorLibrary::Load).
PLATFORM_CORE_EXPORT bool LoadVendorLibrary(VendorLibrary& library, const QString& name);

} // namespace platform
