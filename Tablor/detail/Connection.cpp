#include <Tablor/detail/Connection.h>
#include <Tablor/detail/StatementTargets.h>

#include <platform/Gbk.h>

namespace tablor {

namespace {

// Distinct statement texts remembered before the memory starts over.
constexpr qsizetype kRememberedStatements = 512;

bool HoldsNul(const QString& text)
{
    return text.contains(QChar(u'\0'));
}

} // namespace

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
        if (target.position >= 0)
            size = target.position < int(table->textSizes.size()) ? table->textSizes[size_t(target.position)] : 0;
        else
            size = table->TextSize(target.column);
        if (size <= 0)
            continue;
        const QString text = values[target.parameter].toString();
        if (platform::GbkLength(text) > size)
            values[target.parameter] = platform::CutGbk(text, size);
    }
    return values;
}

void CancelState::Cancel()
{
    std::lock_guard lock(mutex);
    cancelled = true;
    if (interrupt)
        interrupt();
}

void CancelState::Check() const
{
    if (cancelled)
        throw CAdoError(CancelledText(), QStringLiteral("HY008"));
}

Result Connection::Execute(const QString& sql, const QVariantList& params)
{
    if (m_doomed)
        throw CAdoError(TransactionAbortedText(), QStringLiteral("25P02"));
    try {
        if (m_cancel)
            m_cancel->Check();
        CheckStatementFault();
        NotifyStatement(sql, params);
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

void Connection::Begin()
{
    NotifyStatement(QStringLiteral("BEGIN"), {});
    BeginTransaction();
    m_inTransaction = true;
    m_doomed = false;
}

void Connection::Commit()
{
    if (m_doomed) {
        Rollback();
        throw CAdoError(TransactionRolledBackText(), QStringLiteral("25P02"));
    }
    try {
        CheckCommitFault();
        NotifyStatement(QStringLiteral("COMMIT"), {});
        CommitTransaction();
    } catch (...) {
        try {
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
    if (m_inTransaction)
        NotifyStatement(QStringLiteral("ROLLBACK"), {});
    m_inTransaction = false;
    m_doomed = false;
    RollbackTransaction();
}

void Connection::Savepoint(const QString& name)
{
    if (m_doomed)
        throw CAdoError(TransactionAbortedText(), QStringLiteral("25P02"));
    NotifyStatement(QStringLiteral("SAVEPOINT ") + name, {});
    RunSavepointCommand(QStringLiteral("SAVEPOINT ") + name);
}

void Connection::ReleaseSavepoint(const QString& name)
{
    if (m_doomed)
        throw CAdoError(TransactionAbortedText(), QStringLiteral("25P02"));
    NotifyStatement(QStringLiteral("RELEASE SAVEPOINT ") + name, {});
    RunSavepointCommand(QStringLiteral("RELEASE SAVEPOINT ") + name);
}

void Connection::RollbackToSavepoint(const QString& name)
{
    NotifyStatement(QStringLiteral("ROLLBACK TO SAVEPOINT ") + name, {});
    RunSavepointCommand(QStringLiteral("ROLLBACK TO SAVEPOINT ") + name);
    m_doomed = false;
    NotifyStatement(QStringLiteral("RELEASE SAVEPOINT ") + name, {});
    RunSavepointCommand(QStringLiteral("RELEASE SAVEPOINT ") + name);
}

QString Connection::RowAddressStatement(const QString& table, const QString& assignments, const QString& where,
                                       const QString& address, const QString& lock)
{
    const QString quoted = QuoteName(table);
    const QString one = QStringLiteral("%1 = (SELECT %1 FROM %2 WHERE %3 LIMIT 1%4)")
                            .arg(address, quoted, where, lock.isEmpty() ? QString() : QLatin1Char(' ') + lock);
    if (assignments.isEmpty())
        return QStringLiteral("DELETE FROM %1 WHERE %2").arg(quoted, one);
    return QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(quoted, assignments, one);
}

} // namespace tablor
