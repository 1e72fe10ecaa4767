// Server sessions the server ends (an administrator's pg_terminate_backend,
// a server restart): one ended while the workstation was idle is opened
// again before the next statement, so the next posting works; one ended
// under a transaction fails that transaction's work in the system's words,
// nothing of it kept. A SQLite database has no server session.

#include "TablorFixture.h"

#include <Tablor/RowLock.h>
#include <Tablor/SessionLock.h>

#include <platform/MessageBox.h>

class LostSessionTest : public TablorTest {
protected:
    void SetUp() override
    {
        TablorTest::SetUp();
        if (!IsSkipped() && !HasFatalFailure() && IsSqlite())
            GTEST_SKIP() << "a SQLite database has no server session";
    }

    bool EndSession() { return testsupport::EndServerSession(m_db, Connection()); }

    void PostItem(const QString& name)
    {
        m_db.RunInTransaction([&] {
            tablor::Execute(m_db, QStringLiteral("insert into t_item (name, qty) values (?, 1)"), {name});
        });
    }
};

TEST_P(LostSessionTest, AnIdleSessionEndedByTheServerIsOpenedAgainBeforeTheNextStatement)
{
    const QString first = Scalar(QStringLiteral("select pg_backend_pid()"));
    ASSERT_TRUE(tablor::TrySessionLock(m_db, QStringLiteral("held")));
    const tablor::LockWaitLimit bound(m_db, 250);
    platform::MessageBoxScript boxes;

    // A read, then a posting, each the first statement after an end.
    ASSERT_TRUE(EndSession());
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from t_item")), QStringLiteral("0"));
    ASSERT_TRUE(EndSession());
    EXPECT_NO_THROW(PostItem(QStringLiteral("next")));
    EXPECT_EQ(Count(), 1);
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Boxes().front().text.toStdString();
    EXPECT_NE(Scalar(QStringLiteral("select pg_backend_pid()")), first);

    // What the ended session held went with it; the bound in force stays.
    CADODatabase other;
    ASSERT_EQ(other.Open(Connection()), 1);
    EXPECT_TRUE(tablor::TrySessionLock(other, QStringLiteral("held")));
    EXPECT_FALSE(tablor::TrySessionLock(m_db, QStringLiteral("held")));
    EXPECT_EQ(Scalar(QStringLiteral("select current_setting('lock_timeout')")), QStringLiteral("250ms"));
}

// Ended before one of its statements the transaction's work is gone, as
// it says; ended as it commits, nobody can tell whether the commit came
// first, and the text says that instead. The next posting works.
TEST_P(LostSessionTest, ASessionEndedUnderATransactionFailsItInTheSystemsWords)
{
    for (const bool atCommit : {false, true}) {
        SCOPED_TRACE(atCommit ? "ended at the commit" : "ended before a statement");
        int runs = 0;
        try {
            m_db.RunInTransaction([&] {
                ++runs;
                tablor::Execute(m_db, QStringLiteral("insert into t_item (name, qty) values ('lost', 1)"));
                ASSERT_TRUE(EndSession());
                if (!atCommit)
                    tablor::Execute(m_db, QStringLiteral("insert into t_item (name, qty) values ('lost', 2)"));
            });
            ADD_FAILURE() << "the work of an ended session was reported done";
        } catch (const CAdoError& error) {
            EXPECT_EQ(error.Description(),
                      atCommit ? tablor::ConnectionLostOutcomeUnknownText() : tablor::ConnectionLostText());
            EXPECT_TRUE(tablor::IsConnectionLost(error));
            EXPECT_FALSE(error.IsRetryable());
        }
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(m_db.TransactionDepth(), 0);
        EXPECT_EQ(Count(), 0);
    }
    EXPECT_NO_THROW(PostItem(QStringLiteral("next")));
    EXPECT_EQ(Count(), 1);
}

INSTANTIATE_ON_BOTH_ENGINES(LostSessionTest);
