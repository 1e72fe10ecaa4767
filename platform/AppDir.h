#pragma once
// The program folder: where global.dll, the print layouts, the notes and
// reminder files, the logo and the region data live.

#include <platform/PlatformExport.h>

#include <QString>

namespace platform {

// Name of the environment variable that points a program at another
// program folder (the sample installation and the tests use it).
inline constexpr const char* kAppDirVariable = "SUITE_APP_DIR";

// The folder named by SUITE_APP_DIR, else the folder of the executable.
// Always ends without a separator.
PLATFORM_CORE_EXPORT QString AppDir();

// A path inside the program folder.
PLATFORM_CORE_EXPORT QString AppFile(const QString& name);

// The folder of the running executable.
PLATFORM_CORE_EXPORT QString ExecutableDir();

} // namespace platform
