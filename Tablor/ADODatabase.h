#pragma once
// One database connection, opened from the suite's connection string:
//   Provider=SQLite (the default): the file <Initial Catalog>.db in the folder
//     named by Data Source (empty: the program folder), opened only when it,
//     its folder and the companion files SQLite opens by name pass the
//     programs' file rule (platform::ReachDatabaseFile: a folder others may
//     write is refused, the file is the user's own with one name, never
//     reached through a link); the refusal is the open's error, in the
//     operator's words. With Mode=Read the file is read whole as the
//     program's own file (platform::ReadProgramFile) and queried in memory,
//     never written;
//   Provider=PostgreSQL: the server at Data Source ("host" or "host:port")
//     with User ID, Password and Initial Catalog; "SSL Mode" and "Root
//     Certificate" are libpq's sslmode and sslrootcert. Every connection
//     keeps TCP keep-alives, so the server ends a lost client's session
//     (and its session locks) within about two minutes. A session the
//     server ended while it was idle is opened again before the next
//     statement outside a transaction; a session lost under a transaction
//     fails its work with ConnectionLostText() (IsConnectionLost). A
//     session that brings nothing for the busy bound (and a margin past
//     the lock bound in force, so a lock wait the server refuses is told
//     as that refusal) while the server no longer works on its statement
//     (a silent network; a statement whose last bytes never came) is given
//     up the same way, the server ending what is left of it and its locks
//     with it, and so is a lost session once a new one is opened: nothing
//     the network still held for it is done afterwards. A statement
//     outside a transaction, a read as a write, and a read snapshot's
//     reads wait for a row or table another connection holds at most the
//     busy bound, then fail with DatabaseBusyText(), nothing written (on
//     SQLite: the database's wait); the bound of one statement is never
//     kept for the next. The server's refusals of a lock and its own stops
//     of a statement are told in the system's words, never its English.

#include <Tablor/AdoError.h>
#include <Tablor/ConnectionString.h>
#include <Tablor/TablorExport.h>

#include <QString>
#include <QVariantList>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

class CADORecordset;

namespace tablor {
class Connection;
struct CancelState;
}

class TABLOR_EXPORT CADODatabase {
public:
    CADODatabase();
    virtual ~CADODatabase();
    CADODatabase(const CADODatabase&) = delete;
    CADODatabase& operator=(const CADODatabase&) = delete;

    // Opens (or re-opens on another string) the connection: 1 on success, 0
    // on any failure, without a message. An empty text returns 0 and leaves
    // an open connection open; any other failure leaves the database closed.
    int Open(const QString& connectionString);
    // Why the last Open failed, in the engine's words (empty after a
    // success), for the caller's own message. It never holds the password.
    QString LastOpenError() const { return m_openError; }
    // The same as a message tells it (tablor::RefusedOpenText): a refusal
    // that names a setting to mend (LastOpenRefusal) in Chinese, then the
    // engine's words; the server's state or rules, or a server that closed
    // the connection or did not answer, in Chinese alone; the engine's
    // words alone only where nothing was asked of a server.
    QString LastOpenFailureText() const;
    // The same in Chinese alone (tablor::RefusedOpenTextAlone), for a
    // connection a program opens while it runs: every refusal of a server
    // by its kind, naming the setting to mend; the engine's words are in
    // the program's log (and LastOpenError).
    QString LastOpenFailureTextAlone() const;
    // True when the last Open failed because the database it names has not
    // been made yet: no SQLite file of that name, or a PostgreSQL server
    // that said it has no such database (SQLSTATE 3D000). A connection
    // string that names no database at all is not this.
    bool LastOpenFoundNoDatabase() const { return m_databaseMissing; }
    // What the PostgreSQL server (or libpq, for one it could not reach or
    // set TLS up with) said when the last Open failed; None after a
    // success and on the other engines.
    tablor::OpenRefusal LastOpenRefusal() const { return m_refusal; }
    // Where the last successful Open went (tablor::ConnectionString::
    // Location: the engine, the server or the SQLite file, the catalogue;
    // never a password), kept after Close; empty before one.
    QString Location() const { return m_location; }
    // Closes the connection when it is open; open transactions are rolled back.
    void Close();
    // Gives up on this database, from any thread: the statement it waits on
    // ends with an error as soon as the engine can stop it (ODBC drivers
    // stop it at once; the suite's own engines finish it first), an opening
    // under way fails when it returns, and every later statement or opening
    // fails at once. For ending work on an outside server that stalls; the
    // object is of no further use.
    void Cancel();
    // What Cancel does, as a call that may run on any thread, also after
    // this object is gone (then it does nothing that matters).
    std::function<void()> Canceller() const;
    // A call, for any thread and also after this object is gone, that
    // stops the statement this database waits on and fails every statement
    // begun on it afterwards with CancelledText() (tablor::IsCancelled)
    // until ResumeStatements. On PostgreSQL the server is asked at once to
    // stop it, its sort included, as a read given up is stopped; elsewhere
    // the work stops at its next statement or batch. Unlike Cancel the
    // connection stays open: once the stopped work is rolled back and
    // ResumeStatements has run, it takes statements again. For 取消 of a
    // long read.
    std::function<void()> StatementStopper() const;
    // Ends what StatementStopper began, once a stop still on its way to
    // the server has got there, so it never reaches a later statement.
    void ResumeStatements();
    // 1 while the connection object exists (Open succeeded, no Close
    // since): its session may still have ended under it (SessionEnded).
    int IsOpen() const;
    // True when the connection is closed, or its server session is known
    // to have ended while it idled (the server ended it, the network
    // closed it), so its next statement would first have to open a new
    // one. Reads only what has already come; never waits. Never for SQLite.
    bool SessionEnded() const;
    // The engine connection the recordsets bind to; empty before a successful Open.
    std::shared_ptr<tablor::Connection> GetConnection() const;

    // Transactions. A nested BeginTrans opens a savepoint that the matching
    // CommitTrans releases or RollbackTrans undoes. They do nothing when the
    // database is not open; an engine error passes to the caller. A
    // transaction that finds the database busy (another connection holds
    // SQLite's write lock) begins again until the busy wait's total
    // (tablor::DatabaseBusyWait) has passed, then throws DatabaseBusyText()
    // (IsDatabaseBusy tells it), nothing begun. On PostgreSQL a statement of
    // the transaction that waits for a row or lock another connection holds
    // waits at most what is left of that bound, then fails with
    // DatabaseBusyText() (IsLockNotAvailable tells it), not to be retried.
    void BeginTrans();
    void CommitTrans();
    void RollbackTrans();
    // Begins, outside any transaction, one that only reads: every statement
    // until RollbackTrans sees the database as of the first of them, while
    // other connections write on unhindered. Inside it, as inside
    // RunInTransaction, a statement that fails through CADORecordset::Open
    // or OpenForwardOnly throws instead of showing its message, so a read
    // that fails stops what it feeds (a file, a print) rather than going on
    // as if its rows had ended. False, nothing begun, inside a transaction
    // or when not open.
    bool BeginReadSnapshot();
    // Open transaction levels (0: none).
    int TransactionDepth() const { return m_depth; }
    // The open transaction (a read snapshot handed to a worker with its
    // connection) belongs to `owner` from now on: only that thread's escape
    // clean-up may touch it. Nothing without one.
    void HandTransactionTo(std::thread::id owner);

    // Runs `work` in a transaction and commits it. A serialization failure
    // or deadlock rolls back and runs `work` again, `attempts` times in all.
    // A database found busy, at the begin or later, is waited for and the
    // transaction tried again until the busy wait's total
    // (tablor::DatabaseBusyWait) has passed since the first try; then it
    // throws DatabaseBusyText() (IsDatabaseBusy tells it), nothing written;
    // on PostgreSQL a wait for a row or lock ends with the same bound, as
    // in BeginTrans, and the work is not run again.
    // Any other error rolls back and passes on. Inside
    // `work`, a statement that fails through CADORecordset::Open throws
    // instead of showing its message, so one failure ends the whole posting.
    // Nested calls run as savepoints and leave retrying to the outermost.
    void RunInTransaction(const std::function<void()>& work, int attempts = 5);
    // True while RunInTransaction runs.
    bool InGuardedTransaction() const { return m_guarded > 0; }
    // True where a failing statement throws instead of showing its message:
    // while RunInTransaction runs, and inside a read snapshot.
    bool ThrowsStatementErrors() const { return m_guarded > 0 || m_readSnapshot; }

    // Holds a lock named `name` until the open transaction ends: another
    // connection asking for the same name waits until this transaction has
    // committed or rolled back, and then sees its work. For a step that must
    // not run twice at once even where no key stops it (creating a missing
    // counter row). SQLite's write transactions already hold the database's
    // single write lock, so there nothing more is done. Throws without an
    // open transaction.
    void HoldTransactionLock(const QString& name);

    // A new recordset opened on `sql` over this connection; the caller owns
    // it. Empty text gives nullptr; an engine error passes to the caller.
    CADORecordset* Query(const QString& sql);
    CADORecordset* Query(const QString& sql, const QVariantList& params);

    // Which engine the open connection talks to.
    tablor::Provider ProviderKind() const { return m_provider; }
    // `expression` as an ORDER BY term that orders its texts by their
    // characters (Unicode code points) on every engine, whatever the
    // database's collation, as a client compares them; `expression` itself
    // when not open.
    QString CharacterOrder(const QString& expression) const;

    // After an error escaped a handler: rolls back the open transactions of
    // the databases whose transaction this thread began, and nothing of any
    // other thread (a worker's posting goes on untouched). A transaction
    // whose RunInTransaction is still running below the handler (a nested
    // event loop) is revoked instead: its work is rolled back, and its later
    // statements and its commit fail (TransactionRevokedText), so it is never
    // reported committed. The programs register it at start-up as a
    // clean-up of their application object.
    static void RollbackThreadTransactions();

private:
    // Begins the outermost transaction, trying again while the database is
    // busy until `deadline`.
    void BeginOutermost(std::chrono::steady_clock::time_point deadline);
    void ForceRollback();
    // The outermost transaction began (depth 0 to 1) or ended (back to 0).
    void OutermostBegun();
    void OutermostEnded();

    std::shared_ptr<tablor::Connection> m_connection;
    // Made once and never replaced, so Cancel may read it from any thread.
    const std::shared_ptr<tablor::CancelState> m_cancel;
    tablor::Provider m_provider = tablor::Provider::SQLite;
    QString m_openError;
    QString m_location;
    bool m_databaseMissing = false;
    tablor::OpenRefusal m_refusal = tablor::OpenRefusal::None;
    QString m_refusalTold; // the program's own words for the refusal (PostgresRefusal::told)
    QString m_refusalState; // the server's SQLSTATE of that refusal, when it gave one
    bool m_serverEmpty = false; // the last Open named no server
    int m_depth = 0;
    int m_guarded = 0;
    bool m_readSnapshot = false; // the open transaction is a read snapshot
    // The thread whose transaction is open (none while m_depth is 0): the
    // only one whose escape clean-up may touch it.
    std::atomic<std::thread::id> m_transactionThread{};
};

namespace tablor {

// Creates the database a connection string names: the SQLite file, or the
// PostgreSQL database (through the server's "postgres" database with the
// same account). A PostgreSQL database name is folded to lower case here,
// in Open and in DropDatabase alike, so "JdglSystem" and "jdglsystem" name
// one database. False with `error` set when it cannot be made; an existing
// database counts as made. The SQLite file is made new, for its owner
// alone, in its folder reached by the programs' file rule (a missing
// folder made for its owner alone), under the same rule as Open's (a
// folder others may write is refused); an existing file is taken only
// when it is the user's own database of the suite (every file made here
// carries the suite's mark; one made before holds the schema tool's first
// table), and is refused otherwise, in the operator's words.
TABLOR_EXPORT bool CreateDatabase(const QString& connectionString, QString& error);
// Drops the PostgreSQL database or deletes the SQLite file with its
// companions (-wal, -shm, -journal): reached by the same rule as Open's, so
// a refused folder or file (another account's link on the way) is left as
// it is, and false comes back with the refusal in `error`. A missing file
// counts as deleted. For tests and for the schema tool's re-create.
TABLOR_EXPORT bool DropDatabase(const QString& connectionString, QString& error);
// Installs what the suite's SQL expects of the server beyond the standard:
// GetDate() on PostgreSQL (SQLite has it built in). False with `error` set
// when it cannot be installed.
TABLOR_EXPORT bool InstallServerFunctions(CADODatabase& database, QString& error);

// The reads through `db` while it lives see one moment (CADODatabase::
// BeginReadSnapshot); inside a transaction already open they are that
// transaction's. Ending it ends the snapshot, so nothing stays held.
class TABLOR_EXPORT ReadSnapshot {
public:
    explicit ReadSnapshot(CADODatabase& db);
    ~ReadSnapshot();
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

    // Why the snapshot could not begin (the engine's error); null when it
    // began, or when the reads are those of a transaction already open.
    const CAdoError* Failure() const { return m_failure ? &*m_failure : nullptr; }

private:
    CADODatabase& m_db;
    bool m_begun = false;
    std::optional<CAdoError> m_failure;
};

} // namespace tablor
