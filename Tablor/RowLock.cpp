/*
 * Holds rows within an open transaction, limits how long a lock is waited for, and recognises the
 * errors of a lock not granted. A limit has to be set before the transaction begins, since its
 * constructor refuses an open one, whereas the row queries demand one.
 */
#include "RowLock.h"

#include <Tablor/ADODatabase.h>
#include <Tablor/AdoError.h>
#include <Tablor/detail/Connection.h>

#include <sqlite3.h>

namespace tablor {

namespace {

void RequireTransaction(CADODatabase& database, const QString& sql)
{
    if (!database.IsOpen())
        throw CAdoError(ObjectClosedText());
    if (database.TransactionDepth() == 0 || sql.isEmpty())
        throw CAdoError(BadArgumentText());
}

} // namespace

CADORecordset* QueryForUpdate(CADODatabase& database, const QString& sql, const QVariantList& params)
{
    RequireTransaction(database, sql);
    // The clause is appended as plain text, so the statement must not end in a semicolon.
    if (database.ProviderKind() == Provider::PostgreSQL)
        return database.Query(sql + QStringLiteral(" for update"), params);
    return database.Query(sql, params);
}

CADORecordset* QueryForUpdateNoWait(CADODatabase& database, const QString& sql, const QVariantList& params)
{
    RequireTransaction(database, sql);
    if (database.ProviderKind() == Provider::PostgreSQL)
        return database.Query(sql + QStringLiteral(" for update nowait"), params);
    return database.Query(sql, params);
}

bool IsLockNotAvailable(const CAdoError& error)
{
    // PostgreSQL's SQLSTATE, for NOWAIT and lock_timeout alike.
    return error.SqlState() == QLatin1String("55P03") || IsDatabaseBusy(error);
}

bool IsDatabaseBusy(const CAdoError& error)
{
    // SQLite's result code as a number (an SQLSTATE has five characters):
    // SQLITE_BUSY and its extended codes.
    const QString& state = error.SqlState();
    bool number = false;
    const int code = state.toInt(&number);
    // The low byte holds the primary code: 261 & 0xFF is 5, SQLITE_BUSY. The length test keeps out
    // all-digit SQLSTATEs such as "22021", whose low byte is also 5.
    return number && state.size() < 5 && (code & 0xFF) == SQLITE_BUSY;
}

LockWaitLimit::LockWaitLimit(CADODatabase& database, int milliseconds)
    : m_connection(database.GetConnection())
{
    if (!m_connection || !database.IsOpen())
        throw CAdoError(ObjectClosedText());
    if (database.TransactionDepth() != 0)
        throw CAdoError(BadArgumentText());
    m_before = m_connection->LimitLockWait(milliseconds);
}

LockWaitLimit::~LockWaitLimit()
{
    // An exception leaving a destructor would end the program.
    try {
        m_connection->RestoreLockWait(m_before);
    } catch (const CAdoError&) {
        // A lost connection has taken its bound with it.
    }
}

} // namespace tablor
