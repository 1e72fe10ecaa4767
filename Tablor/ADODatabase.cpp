#include <Tablor/ADODatabase.h>
#include <Tablor/BusyWait.h>
#include <Tablor/PlannerStatistics.h>
#include <Tablor/RowLock.h>
#include <Tablor/SessionLock.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/detail/Connection.h>

#include <platform/AppDir.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <atomic>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

namespace tablor {
bool CreateSqliteFile(const QString& path, QString& error);
bool DropSqliteFile(const QString& path, QString& error);
}

namespace {

std::mutex g_registryMutex;
std::set<CADODatabase*> g_databases;

std::atomic<int> g_busyAttemptMilliseconds{tablor::BusyWait().attemptMilliseconds};
std::atomic<int> g_busyTotalMilliseconds{tablor::BusyWait().totalMilliseconds};

// The bound of this thread's posting (tablor::BusyBoundScope), if one runs.
thread_local std::optional<std::chrono::steady_clock::time_point> t_postingDeadline;

using tablor::BusyDeadline;

// A busy database that the engine's own wait has given up on and that may
// be free by the next try (not a bounded wait a caller asked for, which is
// final).
bool IsBusyToWaitFor(const CAdoError& error)
{
    return tablor::IsDatabaseBusy(error) && error.IsRetryable();
}

// The refusal once the database stayed busy: the operator's text, the
// engine's code kept so callers still tell it, not to be tried again.
CAdoError BusyRefusal(const CAdoError& error)
{
    return CAdoError(tablor::DatabaseBusyText(), error.SqlState(), false);
}

// Some busy answers come at once, without the engine's wait: a short pause
// keeps the next try from spinning.
void PauseBeforeNextTry(std::chrono::steady_clock::time_point tried)
{
    constexpr auto kLeastTry = std::chrono::milliseconds(50);
    const auto elapsed = std::chrono::steady_clock::now() - tried;
    if (elapsed < kLeastTry)
        std::this_thread::sleep_for(kLeastTry - elapsed);
}

QString SavepointName(int depth)
{
    return QStringLiteral("tablor_level_%1").arg(depth);
}

// Whether an Open that failed failed because the database it names has not
// been made: no SQLite file of that name (`sqliteMissing`, as the file rule
// found it), or a PostgreSQL server that said it has no such database
// (`refusal`). A catalogue not named at all is a setting missing, not a
// database.
bool DatabaseIsMissing(const tablor::ConnectionString& settings, tablor::Provider provider,
                       tablor::OpenRefusal refusal, bool sqliteMissing)
{
    if (settings.Value(QStringLiteral("Initial Catalog")).trimmed().isEmpty())
        return false;
    switch (provider) {
    case tablor::Provider::SQLite: return sqliteMissing;
    case tablor::Provider::PostgreSQL: return refusal == tablor::OpenRefusal::NoDatabase;
    case tablor::Provider::Odbc: return false;
    }
    return false;
}

} // namespace

CADODatabase::CADODatabase()
    : m_cancel(std::make_shared<tablor::CancelState>())
{
    std::lock_guard lock(g_registryMutex);
    g_databases.insert(this);
}

CADODatabase::~CADODatabase()
{
    {
        std::lock_guard lock(g_registryMutex);
        g_databases.erase(this);
    }
    try {
        Close();
    } catch (...) {
        // A failing rollback while closing cannot be reported from here.
    }
    m_connection.reset();
}

int CADODatabase::Open(const QString& connectionString)
{
    if (connectionString.isEmpty())
        return 0;
    if (m_connection)
        Close();
    m_connection.reset();
    OutermostEnded();
    m_openError.clear();
    m_databaseMissing = false;
    m_refusal = tablor::OpenRefusal::None;
    m_refusalState.clear();
    m_refusalTold.clear();
    m_serverEmpty = false;
    if (m_cancel->cancelled) {
        m_openError = tablor::CancelledText();
        return 0;
    }
    const auto settings = tablor::ConnectionString::Parse(connectionString);
    if (!settings) {
        m_openError = QStringLiteral("Malformed connection string.");
        return 0;
    }
    const auto provider = settings->ProviderKind();
    if (!provider) {
        m_openError = QStringLiteral("Unknown provider \"%1\".").arg(settings->Value(QStringLiteral("provider")));
        return 0;
    }
    tablor::PostgresRefusal refusal;
    bool sqliteMissing = false;
    switch (*provider) {
    case tablor::Provider::SQLite: m_connection = tablor::OpenSqlite(*settings, m_openError, &sqliteMissing); break;
    case tablor::Provider::PostgreSQL:
        m_connection = tablor::OpenPostgres(*settings, m_openError, &refusal);
        break;
    case tablor::Provider::Odbc: m_connection = tablor::OpenOdbc(*settings, m_openError); break;
    }
    if (!m_connection) {
        if (m_openError.isEmpty())
            m_openError = QStringLiteral("The database cannot be opened.");
        // The engine's words here; LastOpenFailureText tells the refusal.
        if (!refusal.reason.isEmpty())
            m_openError = refusal.reason;
        m_refusal = refusal.kind;
        m_refusalState = refusal.state;
        m_refusalTold = refusal.told;
        m_serverEmpty = settings->Value(QStringLiteral("Data Source")).trimmed().isEmpty();
        m_databaseMissing = DatabaseIsMissing(*settings, *provider, refusal.kind, sqliteMissing);
        return 0;
    }
    m_connection->AttachCancel(m_cancel);
    if (m_cancel->cancelled) {
        // Given up on while it was opening.
        m_connection.reset();
        m_openError = tablor::CancelledText();
        return 0;
    }
    m_provider = *provider;
    m_location = settings->Location();
    return 1;
}

QString CADODatabase::LastOpenFailureText() const
{
    return tablor::RefusedOpenText(m_refusal, m_serverEmpty, m_refusalTold.isEmpty() ? m_openError : m_refusalTold,
                                   m_refusalState);
}

QString CADODatabase::LastOpenFailureTextAlone() const
{
    return tablor::RefusedOpenTextAlone(m_refusal, m_serverEmpty, m_openError, m_refusalState, m_refusalTold);
}

void CADODatabase::Cancel()
{
    m_cancel->Cancel();
}

std::function<void()> CADODatabase::Canceller() const
{
    return [state = m_cancel] { state->Cancel(); };
}

std::function<void()> CADODatabase::StatementStopper() const
{
    return [state = m_cancel] { state->StopStatements(); };
}

void CADODatabase::ResumeStatements()
{
    m_cancel->ResumeStatements();
}

void CADODatabase::Close()
{
    if (!m_connection)
        return;
    if (m_depth > 0)
        ForceRollback();
    m_connection.reset();
    std::lock_guard lock(m_cancel->mutex);
    m_cancel->stopStatement = nullptr;
}

int CADODatabase::IsOpen() const
{
    return m_connection ? 1 : 0;
}

bool CADODatabase::SessionEnded() const
{
    return !m_connection || m_connection->SessionEnded();
}

std::shared_ptr<tablor::Connection> CADODatabase::GetConnection() const
{
    return m_connection;
}

QString CADODatabase::CharacterOrder(const QString& expression) const
{
    return m_connection ? m_connection->CharacterOrder(expression) : expression;
}

void CADODatabase::BeginTrans()
{
    if (!m_connection)
        return;
    if (m_depth == 0) {
        BeginOutermost(BusyDeadline());
        OutermostBegun();
        return;
    }
    m_connection->Savepoint(SavepointName(m_depth));
    ++m_depth;
}

bool CADODatabase::BeginReadSnapshot()
{
    if (!m_connection || m_depth != 0)
        return false;
    m_connection->BeginReadSnapshot();
    OutermostBegun();
    m_readSnapshot = true;
    return true;
}

void CADODatabase::OutermostBegun()
{
    m_depth = 1;
    m_transactionThread = std::this_thread::get_id();
}

void CADODatabase::HandTransactionTo(std::thread::id owner)
{
    if (m_depth > 0)
        m_transactionThread = owner;
}

void CADODatabase::OutermostEnded()
{
    m_depth = 0;
    m_readSnapshot = false;
    m_transactionThread = std::thread::id();
}

void CADODatabase::BeginOutermost(std::chrono::steady_clock::time_point deadline)
{
    // Each try waits the usual try's wait, or what is left of the bound when
    // that is less; statements outside a transaction keep the usual wait.
    const auto usualTry = std::chrono::milliseconds(tablor::DatabaseBusyWait().attemptMilliseconds);
    const auto restoreTryWait = [&] {
        try {
            m_connection->SetBusyTryWait(-1);
            m_connection->BoundTransactionLockWait(-1);
        } catch (...) {
        }
    };
    for (;;) {
        const auto tried = std::chrono::steady_clock::now();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - tried);
        m_connection->SetBusyTryWait(int(std::clamp<qint64>(left.count(), 0, usualTry.count())));
        // The transaction's waits for a row end with the bound too.
        m_connection->BoundTransactionLockWait(int(std::clamp<qint64>(left.count(), 0, INT_MAX)));
        try {
            m_connection->Begin();
            restoreTryWait();
            return;
        } catch (const CAdoError& error) {
            restoreTryWait();
            if (!tablor::IsDatabaseBusy(error))
                throw;
            if (!IsBusyToWaitFor(error) || std::chrono::steady_clock::now() >= deadline)
                throw BusyRefusal(error);
            PauseBeforeNextTry(tried);
        }
    }
}

void CADODatabase::CommitTrans()
{
    if (!m_connection || m_depth == 0)
        return;
    if (m_depth == 1) {
        try {
            m_connection->Commit();
        } catch (...) {
            ForceRollback();
            throw;
        }
        OutermostEnded();
        return;
    }
    --m_depth;
    m_connection->ReleaseSavepoint(SavepointName(m_depth));
}

void CADODatabase::RollbackTrans()
{
    if (!m_connection || m_depth == 0)
        return;
    if (m_depth == 1) {
        OutermostEnded();
        m_connection->Rollback();
        return;
    }
    --m_depth;
    m_connection->RollbackToSavepoint(SavepointName(m_depth));
}

void CADODatabase::ForceRollback()
{
    OutermostEnded();
    if (m_connection)
        m_connection->Rollback();
}

void CADODatabase::RunInTransaction(const std::function<void()>& work, int attempts)
{
    if (!m_connection)
        throw CAdoError(tablor::ObjectClosedText());
    const bool outermost = m_depth == 0;
    // A busy database is waited for from the first try on, however many
    // tries it takes; conflicts are counted.
    const auto deadline = BusyDeadline();
    int conflicts = 0;
    for (;;) {
        const int depthBefore = m_depth;
        const auto tried = std::chrono::steady_clock::now();
        // The guard ends once, whether the begin, the work or the commit failed.
        bool guarded = false;
        const auto endGuard = [&] {
            if (guarded) {
                --m_guarded;
                guarded = false;
            }
        };
        try {
            if (outermost) {
                BeginOutermost(deadline);
                OutermostBegun();
            } else {
                BeginTrans();
            }
            ++m_guarded;
            guarded = true;
            work();
            endGuard();
            // Work that ended other levels than its own (or whose transaction
            // was taken from under it) is not committed as if it had not.
            if (m_depth != depthBefore + 1)
                throw CAdoError(tablor::TransactionRevokedText(), QStringLiteral("25P02"));
            CommitTrans();
            return;
        } catch (const CAdoError& error) {
            endGuard();
            if (m_depth > depthBefore) {
                try {
                    // Back to where this call began, whatever the work left open.
                    while (m_depth > depthBefore + 1)
                        RollbackTrans();
                    RollbackTrans();
                } catch (...) {
                    ForceRollback();
                }
            }
            if (outermost && IsBusyToWaitFor(error)) {
                if (std::chrono::steady_clock::now() >= deadline)
                    throw BusyRefusal(error);
                PauseBeforeNextTry(tried);
                continue;
            }
            if (outermost && error.IsRetryable() && ++conflicts < attempts)
                continue;
            if (outermost && tablor::IsDatabaseBusy(error))
                throw BusyRefusal(error);
            throw;
        } catch (...) {
            endGuard();
            try {
                while (m_depth > depthBefore)
                    RollbackTrans();
            } catch (...) {
                ForceRollback();
            }
            throw;
        }
    }
}

namespace {

// A stable 64-bit key for a lock name (FNV-1a of its UTF-8 form), the same
// on every workstation.
qint64 LockKey(const QString& name)
{
    quint64 key = 14695981039346656037ULL;
    for (const char byte : name.toUtf8()) {
        key ^= static_cast<unsigned char>(byte);
        key *= 1099511628211ULL;
    }
    return static_cast<qint64>(key);
}

} // namespace

void CADODatabase::HoldTransactionLock(const QString& name)
{
    if (!m_connection)
        throw CAdoError(tablor::ObjectClosedText());
    if (m_depth == 0)
        throw CAdoError(tablor::BadArgumentText());
    m_connection->HoldTransactionLock(LockKey(name));
}

bool tablor::TrySessionLock(CADODatabase& database, const QString& name)
{
    const std::shared_ptr<Connection> connection = database.GetConnection();
    if (!connection || !database.IsOpen())
        throw CAdoError(ObjectClosedText());
    return connection->TrySessionLock(LockKey(name));
}

bool tablor::WaitSessionLock(CADODatabase& database, const QString& name)
{
    // Held by this connection: it cannot end while this waits.
    if (const std::shared_ptr<Connection> connection = database.GetConnection();
        connection && connection->HoldsSessionLock(LockKey(name)))
        return false;
    const auto deadline = BusyDeadline();
    for (;;) {
        const auto tried = std::chrono::steady_clock::now();
        if (TrySessionLock(database, name))
            return true;
        if (tried >= deadline)
            return false;
        PauseBeforeNextTry(tried);
    }
}

bool tablor::HoldsSessionLock(CADODatabase& database, const QString& name)
{
    const std::shared_ptr<Connection> connection = database.GetConnection();
    return connection && connection->HoldsSessionLock(LockKey(name));
}

void tablor::ReleaseSessionLock(CADODatabase& database, const QString& name)
{
    if (const std::shared_ptr<Connection> connection = database.GetConnection())
        connection->ReleaseSessionLock(LockKey(name));
}

tablor::SessionLockRelease::SessionLockRelease(CADODatabase& database, QString name)
    : m_database(database), m_name(std::move(name))
{
}

tablor::SessionLockRelease::~SessionLockRelease()
{
    try {
        ReleaseSessionLock(m_database, m_name);
    } catch (const CAdoError&) {
        // A lost connection has let the lock go with its session.
    }
}

CADORecordset* CADODatabase::Query(const QString& sql)
{
    return Query(sql, {});
}

CADORecordset* CADODatabase::Query(const QString& sql, const QVariantList& params)
{
    if (sql.isEmpty())
        return nullptr;
    auto recordset = std::make_unique<CADORecordset>();
    recordset->OpenOn(m_connection, sql, params);
    return recordset.release();
}

void CADODatabase::RollbackThreadTransactions()
{
    const std::thread::id self = std::this_thread::get_id();
    std::lock_guard lock(g_registryMutex);
    for (CADODatabase* database : g_databases) {
        // Another thread's transaction (or none): not ours to touch, nor to read.
        if (database->m_transactionThread.load() != self)
            continue;
        if (database->m_guarded > 0 && database->m_connection) {
            // Its RunInTransaction is still below the handler that failed:
            // it unwinds the levels itself and reports the failure.
            database->m_connection->Revoke();
            continue;
        }
        try {
            database->ForceRollback();
        } catch (...) {
            database->OutermostEnded();
        }
    }
}

tablor::BusyBoundScope::BusyBoundScope(Bound bound)
    : m_hadEnclosing(t_postingDeadline.has_value())
    , m_enclosing(t_postingDeadline.value_or(std::chrono::steady_clock::time_point()))
{
    const auto own = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_busyTotalMilliseconds.load());
    t_postingDeadline = bound == Bound::Join && m_hadEnclosing ? std::min(own, m_enclosing) : own;
}

tablor::BusyBoundScope::BusyBoundScope(std::chrono::steady_clock::time_point deadline)
    : m_hadEnclosing(t_postingDeadline.has_value())
    , m_enclosing(t_postingDeadline.value_or(std::chrono::steady_clock::time_point()))
{
    t_postingDeadline = m_hadEnclosing ? std::min(deadline, m_enclosing) : deadline;
}

tablor::BusyBoundScope::~BusyBoundScope()
{
    if (m_hadEnclosing)
        t_postingDeadline = m_enclosing;
    else
        t_postingDeadline.reset();
}

namespace tablor {

std::chrono::steady_clock::time_point BusyDeadline()
{
    const auto own = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_busyTotalMilliseconds.load());
    return t_postingDeadline ? std::min(own, *t_postingDeadline) : own;
}

std::optional<std::chrono::steady_clock::time_point> PostingBusyDeadline()
{
    return t_postingDeadline;
}

BusyWait DatabaseBusyWait()
{
    return {g_busyAttemptMilliseconds.load(), g_busyTotalMilliseconds.load()};
}

void SetDatabaseBusyWait(const BusyWait& wait)
{
    g_busyAttemptMilliseconds = std::max(0, wait.attemptMilliseconds);
    g_busyTotalMilliseconds = std::max(0, wait.totalMilliseconds);
}

namespace {

struct Target {
    ConnectionString settings;
    Provider provider;
    QString sqlitePath;
};

std::optional<Target> TargetOf(const QString& connectionString, QString& error)
{
    auto settings = ConnectionString::Parse(connectionString);
    if (!settings) {
        error = QStringLiteral("Malformed connection string.");
        return std::nullopt;
    }
    auto provider = settings->ProviderKind();
    if (!provider) {
        error = QStringLiteral("Unknown provider.");
        return std::nullopt;
    }
    const QString catalogue = settings->Value(QStringLiteral("Initial Catalog")).trimmed();
    if (catalogue.isEmpty()) {
        error = QStringLiteral("No catalogue named.");
        return std::nullopt;
    }
    // An outside database reached through ODBC belongs to another system:
    // the suite never creates or drops it.
    if (*provider == Provider::Odbc) {
        error = QStringLiteral("An ODBC database is not created or dropped here.");
        return std::nullopt;
    }
    Target target{*settings, *provider, {}};
    if (*provider == Provider::SQLite) {
        QString folder = settings->Value(QStringLiteral("Data Source")).trimmed();
        if (folder.isEmpty())
            folder = platform::AppDir();
        target.sqlitePath = QDir(folder).filePath(catalogue + QStringLiteral(".db"));
    }
    return target;
}

// Runs one statement on the server's maintenance database.
bool RunOnMaintenance(const Target& target, const QString& sql, QString& error)
{
    ConnectionString maintenance = target.settings;
    maintenance.values.insert(QStringLiteral("initial catalog"), QStringLiteral("postgres"));
    auto connection = OpenPostgres(maintenance, error);
    if (!connection)
        return false;
    try {
        connection->Execute(sql, {});
    } catch (const CAdoError& failure) {
        error = failure.Description();
        return false;
    }
    return true;
}

} // namespace

bool CreateDatabase(const QString& connectionString, QString& error)
{
    auto target = TargetOf(connectionString, error);
    if (!target)
        return false;
    if (target->provider == Provider::SQLite)
        return CreateSqliteFile(target->sqlitePath, error);
    const QString name = target->settings.Value(QStringLiteral("Initial Catalog")).trimmed();
    // An existing database counts as made.
    CADODatabase probe;
    if (probe.Open(connectionString))
        return true;
    return RunOnMaintenance(*target, QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0")
                                         .arg(Connection::QuoteName(name.toLower())),
                            error);
}

bool DropDatabase(const QString& connectionString, QString& error)
{
    auto target = TargetOf(connectionString, error);
    if (!target)
        return false;
    if (target->provider == Provider::SQLite)
        return DropSqliteFile(target->sqlitePath, error);
    const QString name = target->settings.Value(QStringLiteral("Initial Catalog")).trimmed();
    return RunOnMaintenance(*target, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)")
                                         .arg(Connection::QuoteName(name.toLower())),
                            error);
}

bool InstallServerFunctions(CADODatabase& database, QString& error)
{
    auto connection = database.GetConnection();
    if (!connection) {
        error = ObjectClosedText();
        return false;
    }
    if (connection->Kind() != Provider::PostgreSQL)
        return true;
    try {
        // Statement time to the second, as the suite's server clock is read.
        connection->Execute(QStringLiteral("CREATE OR REPLACE FUNCTION getdate() RETURNS timestamp(0) "
                                           "LANGUAGE sql VOLATILE AS "
                                           "$$ select date_trunc('second', clock_timestamp())::timestamp(0) $$"),
                            {});
    } catch (const CAdoError& failure) {
        error = failure.Description();
        return false;
    }
    return true;
}

bool RefreshPlannerStatistics(CADODatabase& database)
{
    auto connection = database.GetConnection();
    if (!connection)
        return false;
    if (connection->Kind() != Provider::SQLite)
        return true;
    bool refreshed = true;
    try {
        // Rows sampled per index: enough to tell a bill's few lines from an
        // item's thousands, and quick on a file of any size.
        connection->Execute(QStringLiteral("PRAGMA analysis_limit=2000"), {});
        connection->Execute(QStringLiteral("PRAGMA optimize"), {});
    } catch (const CAdoError&) {
        refreshed = false;
    }
    try {
        connection->Execute(QStringLiteral("PRAGMA analysis_limit=0"), {});
    } catch (const CAdoError&) {
        // Only the size of a later ANALYZE's sample on this connection.
    }
    return refreshed;
}

} // namespace tablor

namespace tablor {

ReadSnapshot::ReadSnapshot(CADODatabase& db)
    : m_db(db)
{
    try {
        m_begun = db.BeginReadSnapshot();
    } catch (const CAdoError& error) {
        // The reads then fail or go on as plain statements; Failure() tells it.
        m_failure = error;
    }
}

ReadSnapshot::~ReadSnapshot()
{
    if (!m_begun || m_db.TransactionDepth() != 1)
        return;
    try {
        m_db.RollbackTrans();
    } catch (const CAdoError&) {
        // A connection gone takes its snapshot with it.
    }
}

} // namespace tablor
