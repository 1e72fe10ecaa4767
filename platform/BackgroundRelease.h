#pragma once
// What a window lets go of can be large to free: a query's result whose
// store holds a million rows, its file included. Freeing it on the window's
// thread holds the window for as long; handed here, it is freed on a thread
// of the process's own, in the order handed, while the window goes on.

#include <platform/PlatformExport.h>

#include <memory>

namespace platform {

// Lets go of `held`: on the releasing thread when the caller holds its last
// reference, so its destruction costs the caller nothing; at once otherwise
// (another holder keeps it, so nothing is freed). What `held` destroys must
// not need the caller's thread.
PLATFORM_CORE_EXPORT void ReleaseInBackground(std::shared_ptr<const void> held);

// Waits at most `milliseconds` until everything handed to
// ReleaseInBackground has been let go; true once it has. For the process's
// end and for tests and benches that measure memory.
PLATFORM_CORE_EXPORT bool WaitForBackgroundReleases(int milliseconds);

} // namespace platform
