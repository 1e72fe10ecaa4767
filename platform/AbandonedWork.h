#pragma once
// Work a program gave up on while it waited inside a call that cannot be
// interrupted (an ODBC driver waiting on a server that went silent): its
// thread runs on, detached, until that call returns, and owns whatever it
// still uses. The process must then end without its clean-up (the
// destructors of static objects, the libraries' own), which that thread
// could still run into: the program's main ends through EndProcess.

#include <platform/PlatformExport.h>

namespace platform {

// Counts one piece of abandoned work while alive: made when the work is
// given up, destroyed by its thread as the last thing it does.
class PLATFORM_CORE_EXPORT AbandonedWork {
public:
    AbandonedWork();
    ~AbandonedWork();
    AbandonedWork(const AbandonedWork&) = delete;
    AbandonedWork& operator=(const AbandonedWork&) = delete;
};

// Abandoned work whose thread still runs.
PLATFORM_CORE_EXPORT int AbandonedWorkLeft();

// Waits at most `milliseconds` until no abandoned work runs; true when none
// does. For tests, which end the calls their abandoned work waits in.
PLATFORM_CORE_EXPORT bool WaitForAbandonedWork(int milliseconds);

// For main's return: first waits, briefly, for what was handed to
// ReleaseInBackground to be freed; then `code` when no work was ever
// abandoned in this process; otherwise the standard streams are flushed and
// the process ends with `code` at once, its clean-up skipped. Call it after the application
// object is gone (its windows, its single-instance lock).
PLATFORM_CORE_EXPORT int EndProcess(int code);

} // namespace platform
