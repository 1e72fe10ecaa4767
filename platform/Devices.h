#pragma once
// Device names from the settings (COM1, LPT1) to device files.

#include <platform/PlatformExport.h>

#include <QString>

namespace platform {

// "COMn" is /dev/ttyS(n-1), "LPTn" is /dev/lp(n-1) (case and a trailing ':'
// do not matter); a name that starts with '/' is used as it stands, so a
// pty, a plain file or /dev/usb/lp0 can be named (the ports open it by
// OpenDevicePort: a device root owns, or a file of the user's). Anything
// else gives an empty text.
PLATFORM_CORE_EXPORT QString MapDeviceName(const QString& name);

} // namespace platform
