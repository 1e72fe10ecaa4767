#pragma once
// What the database fixtures of every test share: statements that must
// succeed, a single value or every row of a query read back, and a test
// base that runs one body on a new, empty database of each engine, an
// engine that is not available here skipping in set-up.

#include <TestSupport.h>

#include <Tablor/ADODatabase.h>

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include <memory>
#include <string>

namespace testsupport {

// Runs a statement on `db` that must succeed; otherwise the test fails
// with the statement and the engine's text.
void RunStatement(CADODatabase* db, const QString& sql, const QVariantList& params = {});

// The first column of the first row of a query as a whole number; -1 when
// the query fails or returns no row. A failing query's report is recorded,
// not shown (so for every read below).
int ReadCount(CADODatabase* db, const QString& sql, const QVariantList& params = {});
// ... as an amount; -1 when there is none.
double ReadAmount(CADODatabase* db, const QString& sql, const QVariantList& params = {});
// ... as text; "<none>" when there is none.
QString ReadText(CADODatabase* db, const QString& sql, const QVariantList& params = {});
// Whether a session waits for a lock in `db`'s own database (PostgreSQL):
// the cluster is shared by tests running at once, whose waits are not ours.
bool LockWaitedFor(CADODatabase* db);

// The application_name every PostgreSQL session of this test process
// carries (the program's title, which the test entry makes the process's
// own): sessions counted by it are this process's alone, never another
// test process's nor the server's own workers' (an autovacuum worker
// visits each database in turn).
QString ProcessSessionName();

// How ReadRows shows a cell.
enum class RowCells {
    // The stored text.
    AsStored,
    // Amounts (columns named f..., except the card number fkh and the
    // flag fTgfp) with two decimals, dates (dt..., Date...) as
    // "yyyy-MM-dd HH:mm:ss", everything else as stored.
    Money,
};
// Every row of a query as one text, its cells joined by '|';
// {"<query failed>"} when the query fails.
QStringList ReadRows(CADODatabase* db, const QString& sql, const QVariantList& params = {},
                     RowCells cells = RowCells::AsStored);

// Ends the PostgreSQL server session of `db` (open on `connectionString`)
// from a session of its own, as an administrator's pg_terminate_backend or
// a server restart ends it, and returns once the server has let it go; `db`
// is not told. Fails the test and returns false when it could not.
bool EndServerSession(CADODatabase& db, const QString& connectionString);

// The threads whose statements a FailFirstStatement watches: the one that
// made it, or any (a read a window makes off its thread).
enum class StatementsOf { ThisThread, AnyThread };

// While it lives, the first statement run on the thread that made it (or on
// any thread) whose text begins with `sql`, once armed, fails before it
// reaches the engine as a statement on a lost server session does
// (tablor::ConnectionLostText), on either engine; the statements after it
// run.
class FailFirstStatement {
public:
    explicit FailFirstStatement(QString sql, bool armed = true, StatementsOf threads = StatementsOf::ThisThread);
    ~FailFirstStatement();
    FailFirstStatement(const FailFirstStatement&) = delete;
    FailFirstStatement& operator=(const FailFirstStatement&) = delete;

    void Arm() { m_armed = true; }
    // Whether the statement came and failed.
    bool Failed() const { return m_failed; }

private:
    QString m_sql;
    std::atomic<bool> m_armed;
    std::atomic<bool> m_failed{false};
    std::function<void(const QString&, const QVariantList&)> m_previous;
};

// A test on a new, empty database of the engine it is instantiated with
// (INSTANTIATE_ON_BOTH_ENGINES); skipped when that engine is not available.
class EngineDatabaseTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override;
    void TearDown() override;
    // The database the test runs on; empty unless a fixture makes another.
    virtual std::unique_ptr<ScratchDatabase> MakeScratch() const;

    bool IsSqlite() const { return GetParam() == Engine::SQLite; }
    QString Connection() const { return m_scratch->ConnectionString(); }
    // The statement of the engine the test runs on.
    QString Pick(const char* sqlite, const char* postgres) const
    {
        return QString::fromUtf8(IsSqlite() ? sqlite : postgres);
    }

    void Run(const QString& sql, const QVariantList& params = {}) { RunStatement(&m_db, sql, params); }
    // The first column of the first row as text; "<none>" when there is none.
    QString Scalar(const QString& sql, const QVariantList& params = {}) { return ReadText(&m_db, sql, params); }
    QStringList Rows(const QString& sql, const QVariantList& params = {}) { return ReadRows(&m_db, sql, params); }

    std::unique_ptr<ScratchDatabase> m_scratch;
    CADODatabase m_db;
};

// The engine's name as the name of a parameterised test.
inline std::string EngineParamName(const ::testing::TestParamInfo<Engine>& info)
{
    return EngineName(info.param);
}

} // namespace testsupport

// Runs the parameterised suite on SQLite and on PostgreSQL.
#define INSTANTIATE_ON_BOTH_ENGINES(Suite)                                                                     \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite, ::testing::ValuesIn(testsupport::AllEngines()),                   \
                             testsupport::EngineParamName)
