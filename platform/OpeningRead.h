#pragma once
// What a page or dialog reads as it opens (its filter lists, combos,
// defaults, the rows it shows first) is read as a list's result is read:
// off the window's thread, on a read connection of its own, within the data
// layer's bounds (Varnik/OpeningRead.h makes such reads). The page shows at
// once and each control fills when its read has ended; the window's thread
// never waits for it. This is the window's side: a read started for a
// target (a control, or the page itself) is shown on the target's thread
// once it has ended, the newer read of a target replaces an older one that
// has not been shown, and a target that goes lets its read go without
// waiting for it (the read stops at once and ends behind, as a list's
// result does).

#include <platform/PlatformExport.h>
#include <platform/RowResult.h>

#include <functional>
#include <memory>

class QObject;

namespace platform {

// Starts `read` for `target` and returns at once, on `target`'s thread.
// Once the read has ended, Complete or Failed, `shown` runs on that thread
// with it (a failed read's FailureText says why, in the system's words); it
// may start another read, for this target too. A read started earlier for
// the same `target` and not shown yet is let go, and shows nothing; with no
// `read`, that is all this does. Once `target` is gone nothing runs: a read
// still under way is let go without waiting for it.
PLATFORM_CORE_EXPORT void ShowOpeningRead(QObject* target, std::shared_ptr<RowResult> read,
                                          std::function<void(const RowResult& read)> shown);

// True while a read started for `root`, or for an object inside it, has
// not been shown.
PLATFORM_CORE_EXPORT bool OpeningReadsPending(const QObject* root);

// For tests (the modal-dialog script, the test support's helpers): waits
// until every read started for `root` or for an object inside it has been
// shown, the reads their showing starts included, showing each on the
// calling thread (the targets') as soon as it has ended and let go of what
// it held (RowResult::WaitForRelease); at most `milliseconds` in all. True
// once none is left.
PLATFORM_CORE_EXPORT bool AwaitOpeningReads(const QObject* root, int milliseconds);

} // namespace platform
