#pragma once
// The Windows font faces the suite names ("宋体", "黑体", ...) drawn with
// the CJK fonts installed here.

#include <platform/PlatformExport.h>

namespace platform {

// Maps the suite's face names onto installed CJK families; runs once.
PLATFORM_UI_EXPORT void InstallFontSubstitutions();

} // namespace platform
