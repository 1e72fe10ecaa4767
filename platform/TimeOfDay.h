#pragma once
// Times of day stored as text (segment starts of a tariff, a service-fee
// window, the night-audit hour): read in every form the suite or an older
// installation writes, "18:00:00" as well as "18:00", and refused in any
// other, never read as midnight by default.

#include <platform/PlatformExport.h>

#include <QString>
#include <QTime>

namespace platform {

// "H:mm" or "H:mm:ss" (one or two hour digits, blanks around ignored) as
// a time of day; an invalid QTime for any other text or an impossible
// time ("24:00", "12:60").
PLATFORM_CORE_EXPORT QTime ParseTimeOfDay(const QString& text);

} // namespace platform
