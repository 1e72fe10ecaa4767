#pragma once
// A list's rows as a query's read gives them, while it is read: what a
// list shows a page at a time (ResultList.h) and the read behind it share.
// A result may be held by more than the list (an export writing its rows
// while the list shows another 查询's): it lives while any holds it.

#include <platform/RowSpill.h>

#include <QString>

#include <functional>
#include <vector>

namespace platform {

class RowResult {
public:
    // Complete once its last row is readable; the read's closing steps (its
    // snapshot ended, its connection handed back) may come after.
    enum class State { Reading, Complete, Failed };

    virtual ~RowResult() = default;
    // Starts the read and returns without waiting for it. `changed` is
    // called, on any thread, whenever the first page or more rows became
    // readable or the read ended; it must not wait on the caller's thread.
    virtual void Start(std::function<void()> changed) = 0;
    // True once the first page is readable (FirstPageCount) or the read has
    // ended. By default at once: a result whose first page is read before
    // it starts.
    virtual bool HasFirstPage() const { return true; }
    // Waits until HasFirstPage, at most `milliseconds` (-1: no bound); true
    // once it is. Not for the window's thread while a connection may be
    // silent.
    virtual bool WaitForFirstPage(int milliseconds = -1) const
    {
        (void)milliseconds;
        return true;
    }
    // Waits until `rows` rows are readable or the read has ended.
    virtual void WaitFor(qint64 rows) const = 0;
    // Waits until the read has ended (Complete or Failed), at most
    // `milliseconds` (-1: no bound); true once it has.
    virtual bool WaitForEnd(int milliseconds = -1) const = 0;
    // The same until the read has also let go of what it held on the
    // database (its snapshot, its connection), which a silent connection
    // can hold up long after the end: never to be waited for on the
    // window's thread. By default the end.
    virtual bool WaitForRelease(int milliseconds = -1) const { return WaitForEnd(milliseconds); }
    virtual State GetState() const = 0;
    // True while the read waits for a connection to read through (its
    // program holds as many as it may, each one reading): nothing is read
    // yet, and the list says it waits, with 取消 (Cancel). `changed` is
    // called when such a wait begins and when it ends. By default never.
    virtual bool Waiting() const { return false; }
    // 取消 of the read: a wait for its connection ends at once, a
    // statement under way stops as when the result is let go; the read
    // ends Failed, keeping the rows it read, and FailureText is empty (the
    // desk asked for it: nothing to tell). Nothing once the read has ended.
    // By default nothing.
    virtual void Cancel() {}
    // The rows readable now.
    virtual qint64 Count() const = 0;
    // The rows of the first page (0 when the read ended before it).
    virtual qint64 FirstPageCount() const = 0;
    // Up to `count` rows from row `first` on, of those readable; fewer only
    // when they cannot be given back, and the result has failed then.
    virtual std::vector<TextRow> Rows(qint64 first, qint64 count) const = 0;
    // The box that tells why the read failed; empty unless Failed, and
    // for a read ended by Cancel.
    virtual QString FailureText() const = 0;
};

} // namespace platform
