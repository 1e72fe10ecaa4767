#pragma once
// How long a transaction waits its turn for a database another connection
// holds whole (SQLite's single write lock, which every posting of every
// workstation takes) before it is refused.

#include <Tablor/TablorExport.h>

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

} // namespace tablor
