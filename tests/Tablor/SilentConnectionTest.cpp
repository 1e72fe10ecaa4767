// A connection that goes silent (the TCP connection up, nothing answered),
// through a proxy of the test's own: the wait for an answer ends within the
// busy bound once the server has done with the statement, told as a lost
// session; a statement the network still held is never done once the
// connection was given up, whenever the network brings it, nor one whose
// last bytes never came; a statement the server still works on is waited
// for. A SQLite database has no network.

#include "TablorFixture.h"

#include <DatabaseHolder.h>
#include <PostgresProxy.h>

#include <Tablor/BusyWait.h>
#include <Tablor/RowLock.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

using Fault = testsupport::PostgresProxy::Fault;

class SilentConnectionTest : public TablorTest {
protected:
    void SetUp() override
    {
        TablorTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (IsSqlite())
            GTEST_SKIP() << "a SQLite database has no network";
        m_proxy = std::make_unique<testsupport::PostgresProxy>(Connection());
        ASSERT_EQ(m_desk.Open(m_proxy->ConnectionString()), 1);
    }

    void TearDown() override
    {
        m_desk.Close();
        m_proxy.reset();
        TablorTest::TearDown();
    }

    // The text `work` failed with; "<none>" when it did not.
    static QString Failure(const std::function<void()>& work)
    {
        try {
            work();
        } catch (const CAdoError& error) {
            EXPECT_TRUE(tablor::IsConnectionLost(error)) << error.SqlState().toStdString();
            return error.Description();
        }
        return QStringLiteral("<none>");
    }

    // Sessions of the test's database besides the test's own, of this
    // process; not the server's own workers (autovacuum), which visit any
    // database.
    int OtherSessions()
    {
        return Scalar(QStringLiteral("select count(*) from pg_stat_activity where datname = current_database() "
                                     "and backend_type = 'client backend' and pid <> pg_backend_pid() "
                                     "and application_name = ?"),
                      {testsupport::ProcessSessionName()})
            .toInt();
    }

    const testsupport::BusyWaitForTest m_busyWait{300, 1000};
    std::unique_ptr<testsupport::PostgresProxy> m_proxy;
    CADODatabase m_desk;
};

// The statement reaches the server and its answer never comes back: a read
// is told as nothing done, a write of its own as perhaps done (it was); the
// next statement runs on a new session.
TEST_P(SilentConnectionTest, AnAnswerThatNeverComesIsGivenUpAsALostSession)
{
    struct Case {
        const char* name;
        QString statement;
        QString told;
        int items;
    };
    const Case cases[] = {
        {"a read", QStringLiteral("select count(*) from t_item"), tablor::ConnectionLostText(), 0},
        {"a write of its own", QStringLiteral("insert into t_item (name, qty) values ('own', 1)"),
         tablor::ConnectionLostOutcomeUnknownText(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_proxy->Arm(Fault::Silence, c.statement);
        EXPECT_EQ(Failure([&] { tablor::Execute(m_desk, c.statement); }), c.told);
        EXPECT_EQ(Count(), c.items);
        EXPECT_EQ(testsupport::ReadCount(&m_desk, QStringLiteral("select count(*) from t_item")), c.items);
        m_proxy->Resume();
    }
    EXPECT_EQ(m_proxy->Struck(), 2);
}

// A transaction's COMMIT held up in the network: the desk cannot tell
// whether it was done; once it reads again, the session that waited for the
// COMMIT is gone, so the COMMIT the network brings later does nothing.
TEST_P(SilentConnectionTest, ACommitHeldInTheNetworkIsNeverDoneOnceTheConnectionWasGivenUp)
{
    m_proxy->Arm(Fault::HoldBack, QStringLiteral("COMMIT"));
    EXPECT_EQ(Failure([&] {
                  m_desk.RunInTransaction([&] {
                      tablor::Execute(m_desk, QStringLiteral("insert into t_item (name, qty) values ('held', 1)"));
                  });
              }),
              tablor::ConnectionLostOutcomeUnknownText());
    EXPECT_EQ(m_desk.TransactionDepth(), 0);
    EXPECT_EQ(testsupport::ReadCount(&m_desk, QStringLiteral("select count(*) from t_item")), 0);

    // The network brings the COMMIT and the end of the old connection.
    m_proxy->Resume();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (OtherSessions() > 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(OtherSessions(), 1) << "the given-up session still runs";
    EXPECT_EQ(Count(), 0);

    m_desk.RunInTransaction(
        [&] { tablor::Execute(m_desk, QStringLiteral("insert into t_item (name, qty) values ('next', 1)")); });
    EXPECT_EQ(Rows(QStringLiteral("select name from t_item")), QStringList{QStringLiteral("next")});
}

// A read alone on its connection, its statement streamed whole, whose
// answer never comes: given up within the bound as a lost session, in a
// read snapshot (which throws) and outside one (which tells it once), never
// as a read without rows; the next statement runs on a new session.
TEST_P(SilentConnectionTest, AReadAloneWhoseAnswerNeverComesIsGivenUpAsALostSession)
{
    const QString statement = QStringLiteral("select qty from t_item where qty >= ?");
    for (const bool inSnapshot : {true, false}) {
        SCOPED_TRACE(inSnapshot ? "in a read snapshot" : "outside a transaction");
        platform::MessageBoxScript boxes;
        m_proxy->Arm(Fault::Silence, QStringLiteral("select qty from t_item where"));
        QString told;
        {
            std::optional<tablor::ReadSnapshot> snapshot;
            if (inSnapshot)
                snapshot.emplace(m_desk);
            CADORecordset rs(&m_desk);
            told = Failure([&] {
                if (!rs.OpenForwardOnly(statement, {0}, CADORecordset::ForwardRead::Alone))
                    throw CAdoError(boxes.Boxes().empty() ? QString() : boxes.Boxes().front().text,
                                    QStringLiteral("08006"));
            });
        }
        EXPECT_TRUE(told.contains(tablor::ConnectionLostText())) << told.toStdString();
        m_proxy->Resume();
        EXPECT_EQ(testsupport::ReadCount(&m_desk, QStringLiteral("select count(*) from t_item")), 0);
    }
    EXPECT_EQ(m_proxy->Struck(), 2);
}

// A parameterised statement whose last message (the sync) the network
// never brings: the server has run it and waits for the rest, holding its
// row. That is no work on it: the desk is told as after a lost session, the
// server ends the session, and the row is free for another desk at once,
// nothing of the statement kept.
TEST_P(SilentConnectionTest, AHalfSentStatementIsGivenUpAndItsRowGoesWithItsSession)
{
    InsertItem(QStringLiteral("a"), 1, 1);
    const QString count = QStringLiteral("update t_item set qty = qty + 1 where name = ?");
    struct Case {
        const char* name;
        std::function<void()> post;
        QString told;
    };
    const Case cases[] = {
        {"in a posting",
         [&] { m_desk.RunInTransaction([&] { tablor::Execute(m_desk, count, {QStringLiteral("a")}); }); },
         tablor::ConnectionLostText()},
        {"a write of its own", [&] { tablor::Execute(m_desk, count, {QStringLiteral("a")}); },
         tablor::ConnectionLostOutcomeUnknownText()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_proxy->Arm(Fault::HoldTail, QStringLiteral("update t_item set qty"));
        EXPECT_EQ(Failure(c.post), c.told);
        EXPECT_EQ(m_desk.TransactionDepth(), 0);
        // Another desk takes the row without waiting, and finds it as it was.
        m_db.RunInTransaction([&] {
            const std::unique_ptr<CADORecordset> held(tablor::QueryForUpdateNoWait(
                m_db, QStringLiteral("select qty from t_item where name = ?"), {QStringLiteral("a")}));
            ASSERT_EQ(held->GetRecordCount(), 1);
            EXPECT_EQ(held->FieldInt(0), 1);
        });
        m_proxy->Resume();
    }
    EXPECT_EQ(m_proxy->Struck(), 2);
    EXPECT_EQ(Scalar(QStringLiteral("select qty from t_item where name = 'a'")), QStringLiteral("1"));
    // The desk goes on, on a new session.
    tablor::Execute(m_desk, count, {QStringLiteral("a")});
    EXPECT_EQ(Scalar(QStringLiteral("select qty from t_item where name = 'a'")), QStringLiteral("2"));
}

// A statement longer than the bound that the server is working on is no
// silence: its answer is waited for.
TEST_P(SilentConnectionTest, AStatementTheServerStillWorksOnIsWaitedFor)
{
    EXPECT_EQ(testsupport::ReadCount(&m_desk, QStringLiteral("select count(*) from pg_sleep(1.6)")), 1);
    EXPECT_EQ(m_proxy->Struck(), 0);
}

INSTANTIATE_ON_BOTH_ENGINES(SilentConnectionTest);
