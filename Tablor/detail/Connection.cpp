/*
 * Runs statements, cursors and transactions for an engine, wrapping its protected overrides in
 * rules the engines share. Execute and OpenCursor take the same path: refuse when doomed, check
 * for cancellation, notify observers, prepare the bound texts, then call the engine; a CAdoError
 * on the way dooms an open transaction. The flags for in transaction, doomed and revoked carry
 * that state between calls until Rollback clears them. CancelState is shared with other threads,
 * so its callbacks are used under a mutex and its flags are atomic.
 */
#include <Tablor/detail/Connection.h>
#include <Tablor/detail/StatementTargets.h>

#include <platform/Gbk.h>

#include <algorithm>
#include <system_error>
#include <thread>

namespace tablor {

namespace {

// Distinct statement texts remembered before the memory starts over.
constexpr qsizetype kRememberedStatements = 512;

bool HoldsNul(const QString& text)
{
    return text.contains(QChar(u'\0'));
}

class WholeResult final : public RowCursor {
public:
    explicit WholeResult(Result result)
        : m_result(std::move(result))
    {
    }

    bool Fetch(Result& batch, int rows) override
    {
        const int width = int(m_result.columns.size());
        StartBatch(batch, m_result.columns);
        // A request for zero or fewer rows still moves on by one, so a loop reading until false
        // ends. 250 rows in batches of 100 come as 100, 100 and 50, then an empty batch and false.
        const qint64 end = std::min(m_next + qint64(std::max(rows, 1)), m_result.RowCount());
        for (; m_next < end; ++m_next)
            for (int c = 0; c < width; ++c)
                batch.cells.Add(m_result.Value(m_next, c));
        return batch.RowCount() > 0;
    }

private:
    Result m_result;
    qint64 m_next = 0;
};

} // namespace

std::unique_ptr<RowCursor> WholeResultCursor(Result result)
{
    return std::make_unique<WholeResult>(std::move(result));
}

void StartBatch(Result& batch, const std::vector<ColumnInfo>& columns)
{
    batch.hasRows = true;
    batch.affected = 0;
    batch.commandTag.clear();
    batch.columns = columns;
    if (batch.cells.Width() == int(columns.size()))
        batch.cells.Clear();
    else
        batch.cells = CellStore(int(columns.size()));
}

// An engine's cursor whose failures doom the transaction they happen in,
// as a failing statement does.
class Connection::GuardedCursor final : public RowCursor {
public:
    GuardedCursor(Connection& connection, std::unique_ptr<RowCursor> cursor)
        : m_connection(connection)
        , m_cursor(std::move(cursor))
    {
    }

    bool Fetch(Result& batch, int rows) override
    {
        // Other statements may run between two batches and doom the transaction, so this is
        // checked at each Fetch.
        if (m_connection.m_doomed)
            m_connection.ThrowDoomed();
        try {
            if (m_connection.m_cancel)
                m_connection.m_cancel->Check();
            return m_cursor->Fetch(batch, rows);
        } catch (const CAdoError&) {
            if (m_connection.m_inTransaction)
                m_connection.m_doomed = true;
            throw;
        }
    }

private:
    Connection& m_connection;
    std::unique_ptr<RowCursor> m_cursor;
};

// Keeps what it finds until Execute meets a schema statement. A failed look-up is not kept, so a
// table created later is found. The cache owns the result: the pointer must not be used after
// m_writtenTables is cleared.
const TableInfo* Connection::WrittenTable(const QString& name)
{
    const QString key = name.toLower();
    auto it = m_writtenTables.constFind(key);
    if (it == m_writtenTables.constEnd()) {
        try {
            it = m_writtenTables.insert(key, std::make_shared<TableInfo>(Table(name)));
        } catch (const CAdoError&) {
            // No such table (yet): the statement itself will say so.
            return nullptr;
        }
    }
    return it->get();
}

QVariantList Connection::PrepareTextValues(const QString& sql, const QVariantList& params)
{
    if (HoldsNul(sql))
        throw CAdoError(NulInTextText());
    bool anyText = false;
    for (const QVariant& value : params) {
        if (value.typeId() != QMetaType::QString)
            continue;
        if (HoldsNul(value.toString()))
            throw CAdoError(NulInTextText());
        anyText = true;
    }
    if (!anyText)
        return params;

    // Targets are remembered by the exact statement text; a full memory is emptied whole before
    // the new entry goes in.
    auto found = m_statementTargets.constFind(sql);
    if (found == m_statementTargets.constEnd()) {
        if (m_statementTargets.size() >= kRememberedStatements)
            m_statementTargets.clear();
        found = m_statementTargets.insert(sql, std::make_shared<StatementTargets>(FindStatementTargets(sql)));
    }
    const StatementTargets& targets = **found;
    if (targets.targets.empty())
        return params;
    const TableInfo* table = WrittenTable(targets.table);
    if (!table)
        return params;
    QVariantList values = params;
    for (const StatementTargets::Target& target : targets.targets) {
        if (target.parameter >= values.size() || values[target.parameter].typeId() != QMetaType::QString)
            continue;
        int size = 0;
        // A position of 0 or more indexes the table's columns in order, and one past the end gives
        // 0; a negative one means look up by name. With size 0 the value is bound uncut.
        if (target.position >= 0)
            size = target.position < int(table->textSizes.size()) ? table->textSizes[size_t(target.position)] : 0;
        else
            size = table->TextSize(target.column);
        if (size <= 0)
            continue;
        const QString text = values[target.parameter].toString();
        // The size counts GBK bytes, not characters: at size 5, three Chinese characters take 6
        // bytes and are cut to two, 4 bytes.
        if (platform::GbkLength(text) > size)
            values[target.parameter] = platform::CutGbk(text, size);
    }
    return values;
}

// The flag goes up before the interrupt, so a wait that is woken finds it set. The mutex keeps
// `interrupt` from being replaced during the call.
void CancelState::Cancel()
{
    std::lock_guard lock(mutex);
    cancelled = true;
    if (interrupt)
        interrupt();
}

void CancelState::StopStatements()
{
    std::lock_guard lock(mutex);
    stopped = true;
    if (!stopStatement)
        return;
    // Counted before the thread starts, so a ResumeStatements that follows at once cannot see zero
    // and let a late stop hit a newer statement.
    ++stopsUnderWay;
    try {
        // The thread owns a share of the state and a copy of the stopper, so it needs nothing from
        // the connection, and it calls the stopper without holding the mutex.
        std::thread([state = shared_from_this(), stop = stopStatement] {
            stop();
            std::lock_guard ended(state->mutex);
            --state->stopsUnderWay;
            state->stopsDone.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: asked here.
        --stopsUnderWay;
        stopStatement();
    }
}

void CancelState::ResumeStatements()
{
    std::unique_lock lock(mutex);
    // Waiting releases the mutex, which the stop threads need to count themselves out. `stopped`
    // stays set meanwhile, so new statements still fail.
    stopsDone.wait(lock, [this] { return stopsUnderWay == 0; });
    stopped = false;
}

void CancelState::Check() const
{
    if (cancelled || stopped)
        throw CAdoError(CancelledText(), QStringLiteral("HY008"));
}

void Connection::AttachCancel(std::shared_ptr<CancelState> state)
{
    m_cancel = std::move(state);
    if (!m_cancel)
        return;
    // StopStatements may read the stopper from another thread, so it is set under the mutex.
    std::lock_guard lock(m_cancel->mutex);
    m_cancel->stopStatement = StatementStopper();
}

void Connection::ThrowDoomed() const
{
    if (m_revoked)
        throw CAdoError(TransactionRevokedText(), QStringLiteral("25P02"));
    throw CAdoError(TransactionAbortedText(), QStringLiteral("25P02"));
}

Result Connection::Execute(const QString& sql, const QVariantList& params)
{
    if (m_doomed)
        ThrowDoomed();
    try {
        // Cancellation, the fault hook and refused texts fail inside the try, so they doom an open
        // transaction just as an engine error does.
        if (m_cancel)
            m_cancel->Check();
        CheckStatementFault();
        NotifyStatement(this, sql, params);
        // Column sizes remembered from before the change could cut a text to the old size, so the
        // caches go before the values are prepared.
        if (IsSchemaStatement(sql)) {
            ForgetCatalogue();
            m_writtenTables.clear();
            m_statementTargets.clear();
        }
        return RunStatement(sql, PrepareTextValues(sql, params));
    } catch (const CAdoError&) {
        if (m_inTransaction)
            m_doomed = true;
        throw;
    }
}

std::unique_ptr<RowCursor> Connection::OpenCursor(const QString& sql, const QVariantList& params, bool alone)
{
    if (m_doomed)
        ThrowDoomed();
    try {
        if (m_cancel)
            m_cancel->Check();
        CheckStatementFault();
        NotifyStatement(this, sql, params);
        const QVariantList values = PrepareTextValues(sql, params);
        // This try covers only the start of the read; GuardedCursor applies the same doom rule to
        // the later batches.
        return std::make_unique<GuardedCursor>(*this, alone ? StartReadAlone(sql, values) : StartCursor(sql, values));
    } catch (const CAdoError&) {
        if (m_inTransaction)
            m_doomed = true;
        throw;
    }
}

std::unique_ptr<RowCursor> Connection::StartCursor(const QString& sql, const QVariantList& params)
{
    Result result = RunStatement(sql, params);
    if (!result.hasRows)
        throw CAdoError(NotCapableText());
    return WholeResultCursor(std::move(result));
}

void Connection::Begin()
{
    NotifyStatement(this, QStringLiteral("BEGIN"), {});
    BeginTransaction();
    // Set only after the engine has begun, so a begin that throws does not mark a transaction as
    // open.
    m_inTransaction = true;
    m_doomed = false;
    m_revoked = false;
}

void Connection::BeginReadSnapshot()
{
    NotifyStatement(this, QStringLiteral("BEGIN"), {});
    BeginSnapshotTransaction();
    m_inTransaction = true;
    m_doomed = false;
    m_revoked = false;
}

void Connection::Commit()
{
    if (m_doomed) {
        // Rollback clears m_revoked, so it is copied first to pick the right text.
        const bool revoked = m_revoked;
        Rollback();
        throw CAdoError(revoked ? TransactionRevokedText() : TransactionRolledBackText(), QStringLiteral("25P02"));
    }
    try {
        CheckCommitFault();
        NotifyStatement(this, QStringLiteral("COMMIT"), {});
        CommitTransaction();
        CheckCommitAnswerFault();
    } catch (...) {
        try {
            // An error raised after CommitTransaction also lands here, when the engine may have
            // nothing left open.
            Rollback();
        } catch (...) {
            // The commit's own error says more.
        }
        throw;
    }
    m_inTransaction = false;
}

void Connection::Rollback()
{
    // After Revoke the engine has already rolled back, so only the flags are reset. They are
    // cleared before the engine call, so an error from it does not leave the connection doomed.
    const bool engineOpen = !m_revoked;
    if (m_inTransaction && engineOpen)
        NotifyStatement(this, QStringLiteral("ROLLBACK"), {});
    m_inTransaction = false;
    m_doomed = false;
    m_revoked = false;
    if (engineOpen)
        RollbackTransaction();
}

void Connection::Revoke()
{
    if (!m_inTransaction || m_revoked)
        return;
    // Set before the engine call, so the owner's later statements fail even if the rollback
    // throws. m_inTransaction stays true until the owner calls Rollback.
    m_doomed = true;
    m_revoked = true;
    try {
        NotifyStatement(this, QStringLiteral("ROLLBACK"), {});
        RollbackTransaction();
    } catch (...) {
        // A connection that cannot roll back has lost its session, and the
        // server rolled the transaction back with it.
    }
}

void Connection::Savepoint(const QString& name)
{
    if (m_doomed)
        ThrowDoomed();
    NotifyStatement(this, QStringLiteral("SAVEPOINT ") + name, {});
    RunSavepointCommand(QStringLiteral("SAVEPOINT ") + name);
}

void Connection::ReleaseSavepoint(const QString& name)
{
    if (m_doomed)
        ThrowDoomed();
    NotifyStatement(this, QStringLiteral("RELEASE SAVEPOINT ") + name, {});
    RunSavepointCommand(QStringLiteral("RELEASE SAVEPOINT ") + name);
}

void Connection::RollbackToSavepoint(const QString& name)
{
    // The transaction the savepoint belonged to is gone: only the rollback
    // to its begin lifts the revocation.
    if (m_revoked)
        return;
    NotifyStatement(this, QStringLiteral("ROLLBACK TO SAVEPOINT ") + name, {});
    RunSavepointCommand(QStringLiteral("ROLLBACK TO SAVEPOINT ") + name);
    // Reached only when the engine has rolled back; if that command throws, the doom stays.
    m_doomed = false;
    // ROLLBACK TO leaves the savepoint itself in place, so it is released separately.
    NotifyStatement(this, QStringLiteral("RELEASE SAVEPOINT ") + name, {});
    RunSavepointCommand(QStringLiteral("RELEASE SAVEPOINT ") + name);
}

QString Connection::RowAddressStatement(const QString& table, const QString& assignments, const QString& where,
                                       const QString& address, const QString& lock)
{
    const QString quoted = QuoteName(table);
    // With address ctid and lock FOR UPDATE this gives ctid = (SELECT ctid FROM t WHERE a = ?
    // LIMIT 1 FOR UPDATE), t being quoted. LIMIT 1 confines the change to one of several equal
    // rows. One arg call fills all the places, as chained calls would also replace a %1 inside
    // `where`.
    const QString one = QStringLiteral("%1 = (SELECT %1 FROM %2 WHERE %3 LIMIT 1%4)")
                            .arg(address, quoted, where, lock.isEmpty() ? QString() : QLatin1Char(' ') + lock);
    if (assignments.isEmpty())
        return QStringLiteral("DELETE FROM %1 WHERE %2").arg(quoted, one);
    return QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(quoted, assignments, one);
}

} // namespace tablor
