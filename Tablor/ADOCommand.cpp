/*
 * Runs a statement with its parameters on a borrowed database's connection. A failure is rethrown
 * or shown with a return of 0, as the database chooses.
 */
#include <Tablor/ADOCommand.h>
#include <Tablor/ADODatabase.h>
#include <Tablor/detail/Connection.h>

#include <platform/Reporting.h>

CADOCommand::CADOCommand() = default;

CADOCommand::CADOCommand(CADODatabase* database)
    : m_pDatabase(database)
{
}

CADOCommand::~CADOCommand() = default;

int CADOCommand::Execute(const QString& text, int storedProcedure, int asyncFetch)
{
    return Execute(text, {}, storedProcedure, asyncFetch);
}

int CADOCommand::Execute(const QString& text, const QVariantList& params, int storedProcedure, int asyncFetch)
{
    Q_UNUSED(asyncFetch);
    // The first run settles the binding even when it finds no connection, so a database opened or
    // reopened later is not picked up.
    if (!m_bound) {
        m_bound = true;
        if (m_pDatabase)
            m_connection = m_pDatabase->GetConnection();
    }
    try {
        if (!m_connection)
            throw CAdoError(tablor::ObjectClosedText());
        QString sql = text;
        if (storedProcedure) {
            const bool isPostgres = m_connection->Kind() == tablor::Provider::PostgreSQL;
            if (!isPostgres)
                throw CAdoError(QStringLiteral("This database has no stored procedures."));
            // One mark for each parameter: two give "CALL name(?, ?)". The name is inserted
            // unquoted.
            QStringList marks;
            for (int i = 0; i < params.size(); ++i)
                marks << QStringLiteral("?");
            sql = QStringLiteral("CALL %1(%2)").arg(text.trimmed(), marks.join(QLatin1String(", ")));
        }
        m_connection->Execute(sql, params);
        return 1;
    } catch (const CAdoError& error) {
        // Without a database the error is always reported, not thrown.
        if (m_pDatabase && m_pDatabase->ThrowsStatementErrors())
            throw;
        platform::ReportError(error.Description());
        return 0;
    }
}
