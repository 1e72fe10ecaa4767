#pragma once
// Locks that tell a live piece of work from an abandoned one: held by one
// connection apart from its transactions, until released, the connection
// closed or the process ended, however it ends. PostgreSQL: an advisory
// session lock; SQLite: a file lock beside the database.

#include <Tablor/TablorExport.h>

#include <QString>

class CADODatabase;

namespace tablor {

// Takes the lock `name` for `database`'s connection without waiting: true
// when this call took it, so the caller lets it go; false when it is held,
// by another connection (another workstation, or this process through
// another connection) or by this one, for work on it that is still running.
// Throws CAdoError when the database is closed or the engine fails.
TABLOR_EXPORT bool TrySessionLock(CADODatabase& database, const QString& name);
// TrySessionLock that waits while another connection holds the lock, at
// most until the busy bound in force ends (the thread's BusyBoundScope,
// else the busy wait's total from now): false when it is still held then,
// and at once when this connection holds it.
// Throws CAdoError as TrySessionLock does.
TABLOR_EXPORT bool WaitSessionLock(CADODatabase& database, const QString& name);
// True while `database`'s connection holds the lock `name`, taken on the
// session it has now (a session lost lets its locks go with it).
TABLOR_EXPORT bool HoldsSessionLock(CADODatabase& database, const QString& name);
// Lets a lock the connection holds go; nothing when it holds none. Called
// only by whoever took it.
TABLOR_EXPORT void ReleaseSessionLock(CADODatabase& database, const QString& name);

// Lets the lock `name`, taken already, go when it goes out of scope, however
// the work under it ends; a lost connection has let it go with its session.
class TABLOR_EXPORT SessionLockRelease {
public:
    SessionLockRelease(CADODatabase& database, QString name);
    ~SessionLockRelease();
    SessionLockRelease(const SessionLockRelease&) = delete;
    SessionLockRelease& operator=(const SessionLockRelease&) = delete;

private:
    CADODatabase& m_database;
    QString m_name;
};

} // namespace tablor
