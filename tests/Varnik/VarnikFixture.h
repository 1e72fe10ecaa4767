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

class VarnikDatabaseTest {
protected:
    // Opens a context on a new database of `engine` with the system tables,
    // the schema tool's own; the seeded administrator is removed so each
    // test sets the accounts it needs.
    void OpenContext(testsupport::Engine engine)
    {
        m_engine = engine;
        schemore::PrepareOptions options;
        options.compact = false;
        m_scratch = std::make_unique<testsupport::ScratchDatabase>(engine, testsupport::ScratchSchema::Main, options);
        if (!m_scratch->Available())
            GTEST_SKIP() << "no PostgreSQL test cluster";
        m_global = std::make_unique<CGlobal>();
        ASSERT_EQ(m_global->InitGlobal(m_scratch->ConnectionString()), 1);
        CADORecordset rs(m_global->GetConnection());
        ASSERT_EQ(rs.Open(QStringLiteral("delete from tbl_system_zhm")), 1);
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
