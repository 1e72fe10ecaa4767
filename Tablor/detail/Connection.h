#pragma once
// What a database engine offers the recordset classes: statements with
// bound values, whole results fetched to the client or read a batch at a
// time through a cursor, transactions, and the catalogue look-ups needed to
// write rows back.

#include <Tablor/AdoError.h>
#include <Tablor/ConnectionString.h>
#include <Tablor/detail/CellStore.h>

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tablor {

enum class ColumnType { Unknown, Integer, Float, Text, DateTime, Binary, Boolean };

struct ColumnInfo {
    QString name;               // as the engine reports it
    ColumnType type = ColumnType::Unknown;
    int definedSize = 0;        // declared size of a text column; 0 when unknown
    bool fixedLength = false;   // char(n): read back padded to n
    QString baseTable;          // the table the column comes from; empty for expressions
    QString baseColumn;         // its name there
    quint32 tableOid = 0;       // PostgreSQL: the table's oid, resolved lazily
    int tableColumn = 0;        // PostgreSQL: the column's number in that table
    bool updatable() const { return !baseTable.isEmpty() || tableOid != 0; }
};

struct Result {
    bool hasRows = false;       // the statement returned a result set (possibly empty)
    std::vector<ColumnInfo> columns;
    CellStore cells;
    qint64 affected = 0;        // rows changed by an INSERT, UPDATE or DELETE
    QString commandTag;         // PostgreSQL: the server's word for what it did ("COMMIT", "ROLLBACK", ...)

    qint64 RowCount() const { return cells.RowCount(); }
    QVariant Value(qint64 row, int column) const { return cells.Value(row, column); }
};

struct TableInfo {
    QString name;
    std::vector<QString> columns;
    std::vector<int> textSizes;      // per column: declared size of a text column, else 0
    std::vector<QString> keyColumns; // primary key, in key order

    // Declared size of a text column (0: none or not a text column), without regard to case.
    int TextSize(const QString& column) const;
};

struct StatementTargets;

// How every connection's socket gives up on a peer that went away: TCP
// keep-alive probes after this many seconds idle, every so many seconds,
// so many of them; and data left unacknowledged this long ends it.
constexpr int kKeepAliveIdle = 60;
constexpr int kKeepAliveInterval = 10;
constexpr int kKeepAliveCount = 6;
constexpr int kUserTimeoutMs = 120000;

// The rows of one SELECT read a batch at a time, for a result the client
// should not hold whole. Other statements may run on the connection
// between batches.
class RowCursor {
public:
    virtual ~RowCursor() = default;
    // The next rows, at most `rows` of them, as `batch` (columns and
    // cells), in the storage `batch` already holds; false, with `batch`
    // holding the columns and no row, once every row was given. Throws
    // CAdoError with the engine's text.
    virtual bool Fetch(Result& batch, int rows) = 0;
};

// A result run whole, handed out a batch at a time.
std::unique_ptr<RowCursor> WholeResultCursor(Result result);

// Makes `batch` a batch of `columns` without rows, keeping the storage its
// cells had: a read of many batches fills the same memory again.
void StartBatch(Result& batch, const std::vector<ColumnInfo>& columns);

// How another thread gives up on a connection (CADODatabase::Cancel): once
// `cancelled` is set every statement fails at once, and `interrupt`, which
// an engine sets while it waits on the server, stops that wait. Or how it
// stops the connection's statements for a while (CADODatabase::
// StopStatements): while `stopped` is set every statement fails at once,
// and `stopStatement`, the engine's own, asks the server to stop the one
// under way, the connection staying usable.
struct CancelState : std::enable_shared_from_this<CancelState> {
    std::mutex mutex;
    std::atomic<bool> cancelled = false;
    std::atomic<bool> stopped = false;
    std::function<void()> interrupt;     // under `mutex`; empty while nothing waits
    std::function<void()> stopStatement; // under `mutex`; empty where the engine has none
    std::condition_variable stopsDone;   // with `mutex`: a stop sent to the server has ended
    int stopsUnderWay = 0;               // under `mutex`

    // Sets `cancelled` and interrupts what waits.
    void Cancel();
    // Sets `stopped` and asks the engine to stop the statement under way,
    // on a thread of its own: asking a server takes a connection to it,
    // which a network that is gone holds up, and the caller may be the
    // window's thread.
    void StopStatements();
    // Clears `stopped` once every stop sent has ended, so none reaches a
    // statement run afterwards.
    void ResumeStatements();
    // Throws the cancelled error once `cancelled` or `stopped` is set.
    void Check() const;
};

// One engine connection. Statements and transactions go through the
// non-virtual members, which keep what both engines must agree on; the
// engines implement the protected ones.
class Connection {
public:
    virtual ~Connection() = default;

    virtual Provider Kind() const = 0;

    // Runs one statement (or several separated by ';' when there are no
    // values). Throws CAdoError with the engine's text.
    //
    // Text is written the same way on both engines and by every path: a
    // statement or value holding a NUL character is refused (one engine
    // would cut it there, the other keep it); a text bound as a column's
    // whole value in INSERT ... VALUES or UPDATE ... SET is cut to the
    // column's declared size counted in GBK bytes, at a whole character, as
    // the recordset's setter cuts it.
    //
    // A statement that fails inside a transaction dooms the transaction, on
    // both engines as PostgreSQL does: later statements fail until it is
    // rolled back, whole or to a savepoint, and committing it rolls it back
    // and throws, so a failed step is never committed by mistake nor
    // reported as committed.
    Result Execute(const QString& sql, const QVariantList& params);
    // Starts a forward-only read of one SELECT, with what Execute checks
    // and tells (refused texts, the fault hook, the statement observer).
    // The cursor must not outlive the connection. A failure of the start
    // or of a later Fetch inside a transaction dooms it, as in Execute.
    // `alone`: the caller runs nothing else on the connection until the
    // read ends (its last row, or the cursor let go), so the engine may
    // stream the statement whole, with the plan it has read whole.
    std::unique_ptr<RowCursor> OpenCursor(const QString& sql, const QVariantList& params, bool alone = false);

    void Begin();
    // Begins a transaction that only reads and sees the database as of its
    // first statement, whatever others commit meanwhile; it takes no write
    // lock. Ended by Rollback (or Commit).
    void BeginReadSnapshot();
    // Commits; throws, after rolling back, when the transaction is doomed or
    // the engine refuses the commit.
    void Commit();
    // Rolls back whatever the engine has open; never throws for "nothing open".
    void Rollback();
    void Savepoint(const QString& name);
    void ReleaseSavepoint(const QString& name);
    // Undoes the work since the savepoint and lifts a doom: the statement
    // that failed came after it.
    void RollbackToSavepoint(const QString& name);
    bool InTransaction() const { return m_inTransaction; }
    // Rolls back the engine's transaction while its owner is still running
    // (an error escaped a handler of a nested event loop on the owner's
    // thread): nothing the owner wrote stays, and its later statements,
    // savepoints and commit fail with TransactionRevokedText() until it
    // rolls back to its begin, so nothing runs outside the transaction and
    // the commit is never reported done. Never throws.
    void Revoke();
    // Holds the lock `key` until the transaction ends (CADODatabase::
    // HoldTransactionLock). Not a statement of the caller's: the fault hook
    // does not count it. Nothing to do where writers already exclude each
    // other.
    virtual void HoldTransactionLock(qint64 key) { Q_UNUSED(key); }
    // Takes the lock `key` for this session without waiting: true when this
    // call took it, false when it is held, by another session or by this
    // one (work on this connection that has not let it go). Held until
    // ReleaseSessionLock or the end of the session (the connection closed,
    // the process gone), whatever transactions do meanwhile. Not counted by
    // the fault hook.
    virtual bool TrySessionLock(qint64 key) = 0;
    // True while this session holds the lock `key`.
    virtual bool HoldsSessionLock(qint64 key) const = 0;
    virtual void ReleaseSessionLock(qint64 key) = 0;
    // Bounds the wait for a lock another connection holds to `milliseconds`
    // (0: no wait) and returns the bound it replaces, in the engine's own
    // form, for RestoreLockWait (tablor::LockWaitLimit). Outside a
    // transaction. Not statements of the caller's: the fault hook does not
    // count them. Nothing where the engine has no such bound.
    virtual QString LimitLockWait(int milliseconds)
    {
        Q_UNUSED(milliseconds);
        return QString();
    }
    virtual void RestoreLockWait(const QString& before) { Q_UNUSED(before); }
    // How long the engine itself waits for a database another connection
    // holds whole before a try fails (SQLite's busy timeout), so a try ends
    // by the bound of the work it is part of; -1 restores the usual wait
    // (tablor::DatabaseBusyWait). Nothing where the engine has no such wait
    // or a LimitLockWait is in force.
    virtual void SetBusyTryWait(int milliseconds) { Q_UNUSED(milliseconds); }
    // Bounds every wait for a row or lock in the transaction the next Begin
    // starts to `milliseconds` (what is left of its busy bound; -1: no
    // bound), a wait that runs out failing with DatabaseBusyText(), not to
    // be retried; a shorter LimitLockWait in force stays. Nothing where the
    // engine's busy wait (SetBusyTryWait) already bounds the transaction.
    virtual void BoundTransactionLockWait(int milliseconds) { Q_UNUSED(milliseconds); }

    // Fills baseTable and baseColumn of a column that came from a table.
    virtual void ResolveBase(ColumnInfo& column) = 0;
    // The columns and primary key of a table; throws when it does not exist.
    virtual TableInfo Table(const QString& name) = 0;
    // Forgets cached catalogue facts (after DDL).
    virtual void ForgetCatalogue() = 0;
    // A statement that changes only one of the rows `where` names: an
    // UPDATE with `assignments` ("a = ?, b = ?"), or a DELETE when they are
    // empty; the values bind in the order assignments, then where. Empty
    // when the engine has no way to name one row of several alike.
    virtual QString OneRowStatement(const QString& table, const QString& assignments, const QString& where) const
    {
        Q_UNUSED(table);
        Q_UNUSED(assignments);
        Q_UNUSED(where);
        return QString();
    }
    // The form of OneRowStatement for engines with a row address column
    // (SQLite's rowid, PostgreSQL's ctid); `lock` follows the inner select.
    static QString RowAddressStatement(const QString& table, const QString& assignments, const QString& where,
                                       const QString& address, const QString& lock = QString());

    // "INSERT ... RETURNING *" and the like quote names this way.
    static QString QuoteName(const QString& name);

    // `expression` as an ORDER BY term that orders texts by their
    // characters (Unicode code points). SQLite's texts order so already.
    virtual QString CharacterOrder(const QString& expression) const { return expression; }

    // The state through which another thread cancels or stops this
    // connection's work; the state's stopStatement becomes this engine's.
    void AttachCancel(std::shared_ptr<CancelState> state);
    // How another thread asks the server to stop the statement this
    // connection runs now, the connection staying usable (the statement
    // fails, and what it feeds with it); callable from any thread, also
    // after the connection is gone. Empty where the engine has none.
    virtual std::function<void()> StatementStopper() const { return {}; }
    // True when this connection's session is known to be gone while it
    // idles (the server ended it, or the network closed it): its next
    // statement would have to open a new one. Reads only what has come;
    // never waits. A connection whose engine has no server session never is.
    virtual bool SessionEnded() { return false; }

protected:
    // Null until attached.
    const std::shared_ptr<CancelState>& Cancellation() const { return m_cancel; }

    virtual Result RunStatement(const QString& sql, const QVariantList& params) = 0;
    // The engine's cursor over one SELECT; by default the whole result is
    // run at once and handed out in batches.
    virtual std::unique_ptr<RowCursor> StartCursor(const QString& sql, const QVariantList& params);
    // The same for a read alone on the connection (OpenCursor's `alone`);
    // by default StartCursor.
    virtual std::unique_ptr<RowCursor> StartReadAlone(const QString& sql, const QVariantList& params)
    {
        return StartCursor(sql, params);
    }
    virtual void BeginTransaction() = 0;
    // By default an ordinary transaction.
    virtual void BeginSnapshotTransaction() { BeginTransaction(); }
    virtual void CommitTransaction() = 0;
    // Rolls back when the engine has a transaction open.
    virtual void RollbackTransaction() = 0;
    // SAVEPOINT, RELEASE SAVEPOINT and ROLLBACK TO SAVEPOINT, as given.
    virtual void RunSavepointCommand(const QString& command) = 0;

private:
    class GuardedCursor;
    QVariantList PrepareTextValues(const QString& sql, const QVariantList& params);
    // The catalogue facts of a written table; null when it does not exist.
    const TableInfo* WrittenTable(const QString& name);

    // Throws the error of a statement after a failed one, or after Revoke.
    [[noreturn]] void ThrowDoomed() const;

    bool m_inTransaction = false;
    bool m_doomed = false;
    bool m_revoked = false; // the engine's transaction is gone; m_doomed is set too
    std::shared_ptr<CancelState> m_cancel;
    QHash<QString, std::shared_ptr<StatementTargets>> m_statementTargets;
    QHash<QString, std::shared_ptr<TableInfo>> m_writtenTables; // by lower-case name
};

// Opens a connection; nullptr with `error` set when it cannot be opened,
// and `missing` set when that is because the database file is not there
// (nothing refused on its way).
std::shared_ptr<Connection> OpenSqlite(const ConnectionString& settings, QString& error, bool* missing = nullptr);
// What a PostgreSQL server (or libpq, for a server it could not reach or
// set TLS up with) said when it refused a connection.
struct PostgresRefusal {
    OpenRefusal kind = OpenRefusal::None;
    // The server's SQLSTATE, when it answered with an error.
    QString state;
    // libpq's words alone (OpenFailureText); the program's own when it
    // refused before asking the server.
    QString reason;
    // The program's own words for it, in Chinese, shown in place of
    // libpq's: a root certificate refused, or missing where libpq looked.
    QString told;
};

// `error` is RefusedOpenText of the refusal, so every opening (a read's own
// connection, the schema tool's maintenance connection) tells a refusal
// that names a setting in the same words.
std::shared_ptr<Connection> OpenPostgres(const ConnectionString& settings, QString& error,
                                         PostgresRefusal* refusal = nullptr);
std::shared_ptr<Connection> OpenOdbc(const ConnectionString& settings, QString& error);

// The end of the busy bound of work this thread begins now: its posting's
// (BusyBoundScope), else the busy wait's total from now.
std::chrono::steady_clock::time_point BusyDeadline();
// The end of the busy bound of the posting this thread runs; none outside one.
std::optional<std::chrono::steady_clock::time_point> PostingBusyDeadline();

// Counts statements and commits for the test-only fault hook; throws the
// injected error when the armed one is reached.
void CheckStatementFault();
void CheckCommitFault();
// After a commit that was done: throws, as a session lost at the commit
// does, when the test-only hook armed this commit's answer to be lost.
void CheckCommitAnswerFault();
// Tells the installed statement observers, if any, that `connection` runs
// the statement.
void NotifyStatement(const void* connection, const QString& sql, const QVariantList& params);

// True when the statement changes the schema (catalogue caches must go).
bool IsSchemaStatement(const QString& sql);

} // namespace tablor
