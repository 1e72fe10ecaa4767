#include <Tablor/detail/Connection.h>

namespace tablor {

Result Connection::Execute(const QString& sql, const QVariantList& params)
{
    if (m_doomed)
        throw CAdoError(TransactionAbortedText(), QStringLiteral("25P02"));
    try {
        CheckStatementFault();
        if (IsSchemaStatement(sql))
            ForgetCatalogue();
        return RunStatement(sql, params);
    } catch (const CAdoError&) {
        if (m_inTransaction)
            m_doomed = true;
        throw;
    }
}

void Connection::Begin()
{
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
    m_inTransaction = false;
    m_doomed = false;
    RollbackTransaction();
}

void Connection::Savepoint(const QString& name)
{
    if (m_doomed)
        throw CAdoError(TransactionAbortedText(), QStringLiteral("25P02"));
    RunSavepointCommand(QStringLiteral("SAVEPOINT ") + name);
}

void Connection::ReleaseSavepoint(const QString& name)
{
    if (m_doomed)
        throw CAdoError(TransactionAbortedText(), QStringLiteral("25P02"));
    RunSavepointCommand(QStringLiteral("RELEASE SAVEPOINT ") + name);
}

void Connection::RollbackToSavepoint(const QString& name)
{
    RunSavepointCommand(QStringLiteral("ROLLBACK TO SAVEPOINT ") + name);
    m_doomed = false;
    RunSavepointCommand(QStringLiteral("RELEASE SAVEPOINT ") + name);
}

} // namespace tablor
