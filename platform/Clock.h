#pragma once
// The workstation clock: the database server's time as this program keeps
// it. Start-up measures the offset between the server's time and the
// machine's clock, the front desk's board timer measures it again, and every
// "now" of the business logic is the machine's time plus that offset. The
// machine's clock itself is never set: an ordinary user may not, and other
// programs on the workstation keep theirs.

#include <platform/PlatformExport.h>

#include <QDateTime>

#include <functional>

namespace platform {

using ClockSetter = std::function<void(const QDateTime&)>;
using MachineClock = std::function<QDateTime()>;

// Takes `serverNow` as the time of this moment: keeps its difference to the
// machine's clock as the offset. An invalid moment changes nothing.
PLATFORM_CORE_EXPORT void SetWorkstationClock(const QDateTime& serverNow);

// Replaces what SetWorkstationClock does; returns the setter it replaced.
// An empty setter restores the real one.
PLATFORM_CORE_EXPORT ClockSetter ReplaceWorkstationClockSetter(ClockSetter setter);

// The machine's time plus the offset to the server's time, in local time.
PLATFORM_CORE_EXPORT QDateTime WorkstationNow();

// The offset kept by SetWorkstationClock, in milliseconds; 0 before any.
PLATFORM_CORE_EXPORT qint64 WorkstationClockOffset();

// Forgets the offset: WorkstationNow() is the machine's time again.
PLATFORM_CORE_EXPORT void ResetWorkstationClock();

// Replaces the reading of the machine's clock (tests); returns the reading it
// replaced. An empty reading restores the real one.
PLATFORM_CORE_EXPORT MachineClock ReplaceMachineClock(MachineClock clock);

} // namespace platform
