/*
 * Runs SQL for tests over CADODatabase and turns the outcome into test results or plain values.
 * The single-value reads go through ReadFirst, which opens a recordset, takes column 0 of the
 * first row and substitutes a fallback for a failed or empty query. EndServerSession and
 * FailFirstStatement produce a lost connection, the first on the real server, the second by
 * throwing from the statement observer. EngineDatabaseTest ties a scratch database to m_db between
 * SetUp and TearDown.
 */
#include "DatabaseTest.h"

#include <Tablor/ADORecordset.h>
#include <Tablor/StatementObserver.h>

#include <platform/DateTime.h>
#include <platform/MessageBox.h>
#include <platform/Reporting.h>

#include <chrono>
#include <thread>

namespace testsupport {

namespace {

// QString::compare returns 0 for equal names, so each bare compare here means "is not that name":
// "fSum" passes, "FKH" does not.
bool IsAmountColumn(const QString& name)
{
    return name.startsWith(u'f', Qt::CaseInsensitive) && name.compare(QLatin1String("fkh"), Qt::CaseInsensitive)
        && name.compare(QLatin1String("fTgfp"), Qt::CaseInsensitive);
}

bool IsDateColumn(const QString& name)
{
    return name.startsWith(QLatin1String("dt"), Qt::CaseInsensitive)
        || name.startsWith(QLatin1String("Date"), Qt::CaseInsensitive);
}

// The first row's value as `read` takes it; `none` when the query fails or
// returns no row.
template <class Value, class Read>
Value ReadFirst(CADODatabase* db, const QString& sql, const QVariantList& params, Value none, Read read)
{
    // Declared before the recordset, so it is still in place when the recordset is destroyed.
    platform::MessageBoxScript boxes;
    CADORecordset rs(db);
    if (!rs.Open(sql, params) || rs.IsEOF())
        return none;
    return read(rs);
}

} // namespace

QString ProcessSessionName()
{
    return platform::ProgramTitle();
}

void RunStatement(CADODatabase* db, const QString& sql, const QVariantList& params)
{
    platform::MessageBoxScript boxes;
    CADORecordset rs(db);
    // A failure is recorded without ending the test. The box list can be empty even then, so it is
    // checked before front().
    EXPECT_EQ(rs.Open(sql, params), 1)
        << sql.toStdString() << ": "
        << (boxes.Boxes().empty() ? std::string() : boxes.Boxes().front().text.toStdString());
}

int ReadCount(CADODatabase* db, const QString& sql, const QVariantList& params)
{
    return ReadFirst(db, sql, params, -1, [](CADORecordset& rs) { return rs.FieldInt(0); });
}

bool LockWaitedFor(CADODatabase* db)
{
    // A failed query reads as -1, which counts as no wait.
    return ReadCount(db, QStringLiteral("select count(*) from pg_locks where not granted and database = "
                                        "(select oid from pg_database where datname = current_database())"))
        > 0;
}

double ReadAmount(CADODatabase* db, const QString& sql, const QVariantList& params)
{
    return ReadFirst(db, sql, params, -1.0, [](CADORecordset& rs) { return rs.FieldFloat(0); });
}

QString ReadText(CADODatabase* db, const QString& sql, const QVariantList& params)
{
    return ReadFirst(db, sql, params, QStringLiteral("<none>"), [](CADORecordset& rs) { return rs.FieldString(0); });
}

QStringList ReadRows(CADODatabase* db, const QString& sql, const QVariantList& params, RowCells cells)
{
    platform::MessageBoxScript boxes;
    CADORecordset rs(db);
    if (!rs.Open(sql, params))
        return {QStringLiteral("<query failed>")};
    QStringList rows;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        QStringList row;
        for (int column = 0; column < rs.FieldCount(); ++column) {
            const QString name = rs.FieldName(column);
            if (cells == RowCells::Money && IsAmountColumn(name))
                row << QString::asprintf("%.2f", rs.FieldFloat(column));
            else if (cells == RowCells::Money && IsDateColumn(name))
                row << platform::FormatDateTime(rs.FieldODT(column));
            else
                row << rs.FieldString(column);
        }
        rows << row.join(u'|');
    }
    return rows;
}

bool EndServerSession(CADODatabase& db, const QString& connectionString)
{
    // Asked through `db` itself, because pg_backend_pid() names the session that runs it. A failed
    // read gives -1 and is caught below.
    const int session = ReadCount(&db, QStringLiteral("select pg_backend_pid()"));
    CADODatabase administrator;
    if (session <= 0 || administrator.Open(connectionString) != 1) {
        ADD_FAILURE() << "no server session to end";
        return false;
    }
    RunStatement(&administrator, QStringLiteral("select pg_terminate_backend(?)"), {session});
    // pg_terminate_backend only signals the session, so its end has to be polled for. A failed
    // count is -1, not 0, and therefore keeps the loop waiting instead of passing for an ended
    // session.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ReadCount(&administrator, QStringLiteral("select count(*) from pg_stat_activity where pid=?"), {session})
           != 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the server session " << session << " did not end";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

FailFirstStatement::FailFirstStatement(QString sql, bool armed, StatementsOf threads)
    : m_sql(std::move(sql))
    , m_armed(armed)
{
    const std::thread::id owner = std::this_thread::get_id();
    const bool anyThread = threads == StatementsOf::AnyThread;
    m_previous = tablor::SetStatementObserver([this, owner, anyThread](const QString& text, const QVariantList&) {
        // The exchange stands last so that only a matching statement sets m_failed. It returns the
        // old value, so when two threads match at once exactly one sees false and goes on to
        // throw.
        if (!m_armed || (!anyThread && std::this_thread::get_id() != owner) || !text.startsWith(m_sql)
            || m_failed.exchange(true))
            return;
        throw CAdoError(tablor::ConnectionLostText(), QStringLiteral("08006"));
    });
}

// Puts back the observer found at construction, so nested objects must end in reverse order of
// their making.
FailFirstStatement::~FailFirstStatement()
{
    tablor::SetStatementObserver(std::move(m_previous));
}

std::unique_ptr<ScratchDatabase> EngineDatabaseTest::MakeScratch() const
{
    return std::make_unique<ScratchDatabase>(GetParam());
}

void EngineDatabaseTest::SetUp()
{
    m_scratch = MakeScratch();
    // The skip leaves SetUp before m_db is opened; GoogleTest still calls TearDown afterwards.
    if (!m_scratch->Available())
        GTEST_SKIP() << "no PostgreSQL test cluster";
    ASSERT_EQ(m_db.Open(m_scratch->ConnectionString()), 1);
}

void EngineDatabaseTest::TearDown()
{
    // Closed before the scratch database goes, so that m_db no longer holds a connection to it.
    m_db.Close();
    m_scratch.reset();
}

} // namespace testsupport
