#pragma once
// A scratch database on each engine with the main database's tables, for
// the two the context reads and writes: accounts and the operation log.

#include <DatabaseTest.h>

#include <Varnik/Global.h>

#include <Schemore/SchemaProcedure.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/FaultInjection.h>
#include <Tablor/ServerClock.h>

#include <platform/MessageBox.h>

#include <gtest/gtest.h>

#include <memory>

// The schema tool's own procedure makes the tables; the seeded
// administrator is removed so each test sets the accounts it needs.
inline void CreateSystemTables(CADODatabase& database, const QString& connectionString)
{
    schemore::PrepareReport report;
    schemore::PrepareOptions options;
    options.compact = false;
    ASSERT_TRUE(schemore::PrepareMainDatabase(connectionString, report, options));
    CADORecordset rs(&database);
    ASSERT_EQ(rs.Open(QStringLiteral("delete from tbl_system_zhm")), 1);
}

class VarnikDatabaseTest {
protected:
    // Opens a context on a new database of `engine` with the system tables.
    void OpenContext(testsupport::Engine engine)
    {
        m_engine = engine;
        m_scratch = std::make_unique<testsupport::ScratchDatabase>(engine);
        if (!m_scratch->Available())
            GTEST_SKIP() << "no PostgreSQL test cluster";
        m_global = std::make_unique<CGlobal>();
        ASSERT_EQ(m_global->InitGlobal(m_scratch->ConnectionString()), 1);
        CreateSystemTables(*m_global->GetConnection(), m_scratch->ConnectionString());
    }

    void CloseContext()
    {
        tablor::testing::ClearFaults();
        tablor::ReleaseServerClock();
        m_global.reset();
        m_scratch.reset();
    }

    bool IsSqlite() const { return m_engine == testsupport::Engine::SQLite; }

    // An account whose password is stored as the context stores it.
    void AddAccount(int account, const QString& login, const QString& password, const QVariant& rights = QString())
    {
        AddAccountStoring(account, login, CGlobal::AccountPasswordHash(password), rights);
    }

    // An account with `stored` as its password column, exactly.
    void AddAccountStoring(int account, const QString& login, const QString& stored, const QVariant& rights)
    {
        Run(QStringLiteral("insert into tbl_system_zhm (nzhindex, strdlzh, strdlkl, strName, strqx) "
                           "values (?, ?, ?, ?, ?)"),
            {account, login, stored, login, rights});
    }

    void Run(const QString& sql, const QVariantList& params = {})
    {
        testsupport::RunStatement(m_global->GetConnection(), sql, params);
    }

    int LogRowCount()
    {
        return testsupport::ReadCount(m_global->GetConnection(), QStringLiteral("select count(*) from tbl_system_logm"));
    }

    testsupport::Engine m_engine = testsupport::Engine::SQLite;
    std::unique_ptr<testsupport::ScratchDatabase> m_scratch;
    std::unique_ptr<CGlobal> m_global;
};

// Texts of the boxes shown, for comparisons.
inline std::vector<std::string> BoxTexts(const platform::MessageBoxScript& boxes)
{
    std::vector<std::string> texts;
    for (const auto& box : boxes.Boxes())
        texts.push_back(box.text.toStdString());
    return texts;
}
