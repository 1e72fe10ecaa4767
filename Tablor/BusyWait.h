#pragma once
// How long a transaction waits its turn for a database another connection
// holds whole (SQLite's single write lock, which every posting of every
// workstation takes) before it is refused.

#include <Tablor/TablorExport.h>

#include <chrono>

namespace tablor {

struct BusyWait {
    // One try: how long the engine itself waits for the lock (SQLite's busy
    // timeout) before the try fails.
    int attemptMilliseconds = 15000;
    // Every try of one transaction together: CADODatabase::BeginTrans and
    // RunInTransaction try again until this long after the first try, which
    // covers another workstation's ordinary long write; then the work is
    // refused with DatabaseBusyText(), nothing written.
    int totalMilliseconds = 60000;
};

// The bound in force.
TABLOR_EXPORT BusyWait DatabaseBusyWait();
// Replaces the bound for the whole process: the total for every transaction
// begun afterwards, the try's wait for every connection opened afterwards.
// Tests lower it to hold a database past it in seconds, not minutes.
TABLOR_EXPORT void SetDatabaseBusyWait(const BusyWait& wait);

// One busy bound for several transactions: while a scope lives, every
// transaction this thread begins (CADODatabase::BeginTrans,
// RunInTransaction, on any database) is refused with DatabaseBusyText()
// once the busy wait's total has passed since the scope began, not a total
// of its own. A posting that writes both databases, each in its own
// transaction, is so refused once, within one bound. A scope within a scope
// keeps the earlier end (Join), or starts a bound of its own (Own: the undo
// of a refused posting, which must not be cut short by the bound its
// posting used up).
class TABLOR_EXPORT BusyBoundScope {
public:
    enum class Bound { Join, Own };
    explicit BusyBoundScope(Bound bound = Bound::Join);
    // A bound that ends at `deadline` (sooner when an enclosing scope ends
    // sooner): the whole of a piece of work that began before this thread
    // took it up, such as a window's opening read begun when the window
    // opened. While it lives, every wait of this thread's statements (a
    // lock, a connection gone silent, a transaction's begin) ends by it.
    explicit BusyBoundScope(std::chrono::steady_clock::time_point deadline);
    ~BusyBoundScope();
    BusyBoundScope(const BusyBoundScope&) = delete;
    BusyBoundScope& operator=(const BusyBoundScope&) = delete;

private:
    bool m_hadEnclosing;
    std::chrono::steady_clock::time_point m_enclosing;
};

} // namespace tablor
