#pragma once
// Rows held for the rest of a transaction, on either engine.

#include <Tablor/TablorExport.h>

#include <QString>
#include <QVariantList>

#include <memory>

class CADODatabase;
class CADORecordset;
class CAdoError;

namespace tablor {

class Connection;

// Opens `sql` (a select of one table's rows) on `database` and holds the rows
// it returns until the open transaction ends: another connection that asks
// for them waits for the commit or rollback and then reads them as left.
// PostgreSQL locks the rows ("for update"); SQLite's write transactions
// already hold the database's single write lock. The caller owns the
// recordset. Throws CAdoError without an open transaction; an engine error
// passes to the caller.
TABLOR_EXPORT CADORecordset* QueryForUpdate(CADODatabase& database, const QString& sql, const QVariantList& params);

// QueryForUpdate that never waits for another connection: when another
// connection holds one of the rows it throws at once an error that
// IsLockNotAvailable tells, and the caller's transaction or savepoint is to
// be rolled back. PostgreSQL asks for the rows "for update nowait". On
// SQLite the open write transaction holds them already: only its begin could
// wait, for the database's write lock (bounded by LockWaitLimit).
TABLOR_EXPORT CADORecordset* QueryForUpdateNoWait(CADODatabase& database, const QString& sql,
                                                  const QVariantList& params);

// True when `error` is a lock another connection held, not granted without
// waiting or within a LockWaitLimit: the same work may succeed once that
// connection is done. PostgreSQL: lock_not_available; SQLite: the database
// busy.
TABLOR_EXPORT bool IsLockNotAvailable(const CAdoError& error);

// True when `error` is the whole database held by another connection (SQLite
// busy: its single write lock), not one row or bill: every posting waits for
// the same lock. Such an error is also IsLockNotAvailable.
TABLOR_EXPORT bool IsDatabaseBusy(const CAdoError& error);

// While it lives, `database`'s connection waits at most `milliseconds` (0:
// not at all) for a lock another connection holds: a row on PostgreSQL
// (lock_timeout), the database's write lock a transaction begins with on
// SQLite (the busy timeout). A wait that runs out throws an error that
// IsLockNotAvailable tells and RunInTransaction does not retry. The bound in
// force before comes back at its end. Made and ended outside a transaction;
// throws CAdoError inside one or on a closed database.
class TABLOR_EXPORT LockWaitLimit {
public:
    LockWaitLimit(CADODatabase& database, int milliseconds);
    ~LockWaitLimit();
    LockWaitLimit(const LockWaitLimit&) = delete;
    LockWaitLimit& operator=(const LockWaitLimit&) = delete;

private:
    std::shared_ptr<Connection> m_connection;
    QString m_before;
};

} // namespace tablor
