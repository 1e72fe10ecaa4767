#pragma once
// The clock behind GetDate() on SQLite databases. Tests fix it; programs
// leave it running with the machine's time.

#include <Tablor/TablorExport.h>

#include <QDateTime>

namespace tablor {

// From now on GetDate() gives `moment` (until advanced or released).
TABLOR_EXPORT void FixServerClock(const QDateTime& moment);
// Moves a fixed clock forward (or back, for negative seconds).
TABLOR_EXPORT void AdvanceServerClock(qint64 seconds);
// Lets GetDate() follow the machine's clock again.
TABLOR_EXPORT void ReleaseServerClock();
// What GetDate() gives now, to the second.
TABLOR_EXPORT QDateTime ServerClockNow();

} // namespace tablor
