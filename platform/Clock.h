#pragma once
// The workstation clock. Programs set it to the database server's time at
// start-up; tests replace the setter, so no test ever sets the machine's clock.

#include <platform/PlatformExport.h>

#include <QDateTime>

#include <functional>

namespace platform {

using ClockSetter = std::function<void(const QDateTime&)>;

// Sets the workstation clock to `moment` (local time); a refusal (no
// privilege) is ignored, as the programs go on with the clock they have.
PLATFORM_CORE_EXPORT void SetWorkstationClock(const QDateTime& moment);

// Replaces what SetWorkstationClock does; returns the setter it replaced.
// An empty setter restores the real one.
PLATFORM_CORE_EXPORT ClockSetter ReplaceWorkstationClockSetter(ClockSetter setter);

} // namespace platform
