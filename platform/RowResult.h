#pragma once
// A list's rows as a query's read gives them, while it is read: what a
// list shows a page at a time (ResultList.h) and the read behind it share.

#include <platform/RowSpill.h>

#include <QString>

#include <functional>
#include <vector>

namespace platform {

class RowResult {
public:
    enum class State { Reading, Complete, Failed };

    virtual ~RowResult() = default;
    // Starts the read and returns once the first page is readable or the
    // read has ended. `changed` is called, on any thread, whenever more
    // rows became readable or the read ended; it must not wait on the
    // caller's thread.
    virtual void Start(std::function<void()> changed) = 0;
    // Waits until `rows` rows are readable or the read has ended.
    virtual void WaitFor(qint64 rows) const = 0;
    // Waits until the read has ended, at most `milliseconds` (-1: no
    // bound); true once it has.
    virtual bool WaitForEnd(int milliseconds = -1) const = 0;
    virtual State GetState() const = 0;
    // The rows readable now.
    virtual qint64 Count() const = 0;
    // The rows of the first page (0 when the read ended before it).
    virtual qint64 FirstPageCount() const = 0;
    // Up to `count` rows from row `first` on, of those readable; fewer only
    // when they cannot be given back, and the result has failed then.
    virtual std::vector<TextRow> Rows(qint64 first, qint64 count) const = 0;
    // The box that tells why the read failed; empty unless Failed.
    virtual QString FailureText() const = 0;
};

} // namespace platform
