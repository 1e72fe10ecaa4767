// Transactions: commit and rollback, savepoints, guarded postings that
// retry on conflicts, injected faults, and errors escaping a handler.

#include "TablorFixture.h"

#include <DatabaseHolder.h>

#include <Tablor/FaultInjection.h>
#include <Tablor/SessionLock.h>
#include <Tablor/RowLock.h>
#include <Tablor/StatementObserver.h>

#include <platform/Application.h>
#include <platform/MessageBox.h>
#include <platform/Reporting.h>

#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

// Another workstation holding item 'a' (on SQLite the database's one write
// lock, on PostgreSQL the row itself) until Release.
class ItemHeldElsewhere {
public:
    ItemHeldElsewhere(bool sqlite, const QString& connection)
    {
        if (sqlite) {
            m_holder = std::make_unique<testsupport::SqliteDatabaseHolder>(connection, 120000);
            m_holding = m_holder->Holding();
            return;
        }
        if (m_other.Open(connection) != 1)
            return;
        m_other.BeginTrans();
        delete tablor::QueryForUpdate(m_other, QStringLiteral("select id from t_item where name = ?"),
                                      {QStringLiteral("a")});
        m_holding = true;
    }
    bool Holding() const { return m_holding; }
    // Whether it was still held, then lets it go.
    bool Release()
    {
        if (m_holder) {
            const bool still = m_holder->StillHolding();
            m_holder->Release();
            return still;
        }
        m_other.RollbackTrans();
        return m_holding;
    }

private:
    std::unique_ptr<testsupport::SqliteDatabaseHolder> m_holder;
    CADODatabase m_other;
    bool m_holding = false;
};

class TransactionTest : public TablorTest {
protected:
    // `work` is refused as the database busy, not to be tried again.
    static void ExpectRefusedAsBusy(const std::function<void()>& work)
    {
        try {
            work();
            ADD_FAILURE() << "the work went through a held row";
        } catch (const CAdoError& error) {
            EXPECT_EQ(error.Description(), tablor::DatabaseBusyText());
            EXPECT_TRUE(tablor::IsLockNotAvailable(error));
            EXPECT_FALSE(error.IsRetryable());
        }
    }

    void TearDown() override
    {
        tablor::testing::ClearFaults();
        TablorTest::TearDown();
    }

    // Two workstations, each on its own connection, run `posting` in a
    // guarded transaction `postings` times at once; the number of postings
    // that failed in the end.
    int RunOnTwoWorkstations(int postings, const std::function<void(CADODatabase&)>& posting, int attempts = 5)
    {
        std::atomic<int> failures{0};
        auto workstation = [&] {
            CADODatabase db;
            if (!db.Open(m_scratch->ConnectionString())) {
                failures += postings;
                return;
            }
            for (int i = 0; i < postings; ++i) {
                try {
                    db.RunInTransaction([&] { posting(db); }, attempts);
                } catch (const CAdoError&) {
                    ++failures;
                }
            }
        };
        platform::MessageBoxScript boxes;
        std::thread first(workstation);
        std::thread second(workstation);
        first.join();
        second.join();
        return failures.load();
    }

    // A posting of three rows, as a settlement writes a header and its lines.
    void PostThreeRows()
    {
        for (int i = 1; i <= 3; ++i) {
            CADORecordset rs(&m_db);
            rs.Open(QStringLiteral("insert into t_item (name, qty) values (?, ?)"), {QStringLiteral("line"), i});
        }
    }
};

TEST_P(TransactionTest, CommitKeepsAndRollbackDropsEverything)
{
    m_db.BeginTrans();
    InsertItem(QStringLiteral("a"), 1, 1);
    m_db.CommitTrans();
    m_db.BeginTrans();
    InsertItem(QStringLiteral("b"), 1, 1);
    m_db.BeginTrans(); // nested: a savepoint
    InsertItem(QStringLiteral("c"), 1, 1);
    m_db.RollbackTrans();
    EXPECT_EQ(m_db.TransactionDepth(), 1);
    InsertItem(QStringLiteral("d"), 1, 1);
    m_db.CommitTrans();
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from t_item where name in ('a','b','d')")), QStringLiteral("3"));
    EXPECT_EQ(Count(), 3);
    m_db.BeginTrans();
    InsertItem(QStringLiteral("e"), 1, 1);
    m_db.RollbackTrans();
    EXPECT_EQ(Count(), 3);
}

TEST_P(TransactionTest, CommitAfterAFailedStatementRollsBackAndSaysSo)
{
    platform::MessageBoxScript boxes;
    m_db.BeginTrans();
    InsertItem(QStringLiteral("before"), 1, 1);
    CADORecordset rs(&m_db);
    EXPECT_EQ(rs.Open(QStringLiteral("insert into no_table values (1)")), 0);
    // Nothing more runs in that transaction, on either engine.
    EXPECT_EQ(rs.Open(QStringLiteral("insert into t_item (name) values ('after')")), 0);
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[1].text, tablor::TransactionAbortedText());
    try {
        m_db.CommitTrans();
        ADD_FAILURE() << "the commit returned normally";
    } catch (const CAdoError& error) {
        EXPECT_EQ(error.Description(), tablor::TransactionRolledBackText());
    }
    EXPECT_EQ(m_db.TransactionDepth(), 0);
    EXPECT_EQ(Count(), 0);
    // The database goes on working.
    InsertItem(QStringLiteral("next"), 1, 1);
    EXPECT_EQ(Count(), 1);
}

TEST_P(TransactionTest, RollingBackToASavepointLiftsTheFailure)
{
    platform::MessageBoxScript boxes;
    m_db.BeginTrans();
    InsertItem(QStringLiteral("outer"), 1, 1);
    m_db.BeginTrans();
    CADORecordset rs(&m_db);
    EXPECT_EQ(rs.Open(QStringLiteral("insert into no_table values (1)")), 0);
    m_db.RollbackTrans();
    InsertItem(QStringLiteral("after"), 1, 1);
    m_db.CommitTrans();
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(boxes.Boxes().size(), 1u);
}

TEST_P(TransactionTest, GuardedPostingIsAllOrNothing)
{
    m_db.RunInTransaction([&] { PostThreeRows(); });
    EXPECT_EQ(Count(), 3);

    // A statement that fails inside the posting ends it without a message box
    // and takes the rows before it back.
    platform::MessageBoxScript boxes;
    EXPECT_THROW(m_db.RunInTransaction([&] {
        InsertItem(QStringLiteral("x"), 1, 1);
        CADORecordset rs(&m_db);
        rs.Open(QStringLiteral("insert into no_table values (1)"));
        InsertItem(QStringLiteral("never"), 1, 1);
    }),
                 CAdoError);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(Count(), 3);
    EXPECT_EQ(m_db.TransactionDepth(), 0);
    EXPECT_FALSE(m_db.InGuardedTransaction());

    // Any other error rolls back too.
    EXPECT_THROW(m_db.RunInTransaction([&] {
        PostThreeRows();
        throw std::runtime_error("the printer is on fire");
    }),
                 std::runtime_error);
    EXPECT_EQ(Count(), 3);
}

TEST_P(TransactionTest, PostingBrokenAtTheSecondStatementLeavesNothing)
{
    tablor::testing::FailStatement(2);
    EXPECT_THROW(m_db.RunInTransaction([&] { PostThreeRows(); }), CAdoError);
    EXPECT_EQ(Count(), 0);
}

TEST_P(TransactionTest, PostingBrokenAtCommitLeavesNothing)
{
    tablor::testing::FailCommit(1);
    EXPECT_THROW(m_db.RunInTransaction([&] { PostThreeRows(); }), CAdoError);
    EXPECT_EQ(m_db.TransactionDepth(), 0);
    EXPECT_EQ(Count(), 0);
    // The database goes on working, and the next posting is guarded again.
    m_db.RunInTransaction([&] {
        EXPECT_TRUE(m_db.InGuardedTransaction());
        PostThreeRows();
    });
    EXPECT_EQ(Count(), 3);
}

TEST_P(TransactionTest, StatementBrokenOutsideAPostingIsReportedOnce)
{
    platform::MessageBoxScript boxes;
    tablor::testing::FailStatement(1);
    CADORecordset rs(&m_db);
    EXPECT_EQ(rs.Open(QStringLiteral("select * from t_item")), 0);
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(rs.Open(QStringLiteral("select * from t_item")), 1);
}

TEST_P(TransactionTest, ErrorEscapingAHandlerRollsBackItsTransactionAndIsShown)
{
    platform::MessageBoxScript boxes;
    const bool finished = platform::RunGuarded([&] {
        m_db.BeginTrans();
        InsertItem(QStringLiteral("half"), 1, 1);
        CADORecordset rs(&m_db);
        rs.Open(QStringLiteral("select * from t_item"));
        rs.MoveLast();
        rs.MoveNext();
        rs.MoveNext(); // past the end: the error escapes the handler
    });
    EXPECT_FALSE(finished);
    EXPECT_EQ(m_db.TransactionDepth(), 0);
    EXPECT_EQ(Count(), 0);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes().front().text, tablor::NoCurrentRecordText());
}

// An error escapes a handler on this thread while a worker posts on its own
// connection, between its statements and during them: the clean-up rolls
// back this thread's transaction only, and every posting of the worker is
// committed whole.
TEST_P(TransactionTest, AnEscapeOnOneThreadLeavesAnotherThreadsPostingsWhole)
{
    platform::MessageBoxScript boxes;
    // This thread's own open transaction, on a database of its own so that
    // SQLite's write lock does not set the two threads waiting on each other.
    QTemporaryDir sideFolder;
    ASSERT_TRUE(sideFolder.isValid());
    const QString sideConnection = tablor::ConnectionString::Build(QString(), sideFolder.path(), QStringLiteral("side"),
                                                                   QString(), QString());
    QString error;
    ASSERT_TRUE(tablor::CreateDatabase(sideConnection, error)) << error.toStdString();
    CADODatabase side;
    ASSERT_EQ(side.Open(sideConnection), 1);
    tablor::Execute(side, QStringLiteral("create table t_side (name varchar(10))"));
    const auto escape = [&] {
        platform::RunGuarded([&] {
            side.BeginTrans();
            tablor::Execute(side, QStringLiteral("insert into t_side (name) values ('mine')"));
            throw CAdoError(QStringLiteral("escaped"));
        });
    };
    const QString longStatement = IsSqlite()
        ? QStringLiteral("with recursive c(x) as (select 1 union all select x+1 from c where x<20000) "
                         "select count(*) from c")
        : QStringLiteral("select pg_sleep(0.01)");
    constexpr int kRounds = 20;

    std::mutex mutex;
    std::condition_variable changed;
    int stage = 0;
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::thread worker([&] {
        platform::ReportCollector reports;
        CADODatabase db;
        const auto advance = [&](int to) {
            std::lock_guard lock(mutex);
            stage = to;
            changed.notify_all();
        };
        if (db.Open(Connection()) != 1) {
            ++failures;
            advance(1);
            done = true;
            return;
        }
        try {
            db.RunInTransaction([&] {
                tablor::Execute(db, QStringLiteral("insert into t_item (name) values ('w1')"));
                advance(1);
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stage == 2; });
                lock.unlock();
                tablor::Execute(db, QStringLiteral("insert into t_item (name) values ('w2')"));
            });
        } catch (const CAdoError&) {
            ++failures;
        }
        for (int round = 0; round < kRounds; ++round) {
            try {
                db.RunInTransaction([&] {
                    tablor::Execute(db, QStringLiteral("insert into t_item (name) values ('a')"));
                    const std::unique_ptr<CADORecordset> rs(db.Query(longStatement));
                    tablor::Execute(db, QStringLiteral("insert into t_item (name) values ('b')"));
                });
            } catch (const CAdoError&) {
                ++failures;
            }
        }
        done = true;
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return stage >= 1; });
    }
    escape(); // between the worker's statements
    {
        std::lock_guard lock(mutex);
        stage = 2;
        changed.notify_all();
    }
    int escapes = 1;
    while (!done) { // during them
        escape();
        ++escapes;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    worker.join();

    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from t_item where name in ('w1','w2')")), QStringLiteral("2"));
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from t_item where name='a'")), QString::number(kRounds));
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from t_item where name='b'")), QString::number(kRounds));
    // This thread's own transaction was rolled back at every escape.
    EXPECT_EQ(side.TransactionDepth(), 0);
    const std::unique_ptr<CADORecordset> mine(side.Query(QStringLiteral("select count(*) from t_side")));
    EXPECT_EQ(mine->FieldInt(0), 0);
    EXPECT_EQ(int(boxes.Boxes().size()), escapes);
}

// An error escapes a handler of a nested event loop while a posting of the
// same thread is still running below it: the posting's work is rolled back,
// its later statements and its commit fail, and it is never reported
// committed; nothing of it stays, whatever it does after the escape.
TEST_P(TransactionTest, AnEscapeBelowARunningPostingRevokesIt)
{
    platform::MessageBoxScript boxes;
    const auto escapeInNestedLoop = [] {
        platform::RunGuarded([] { throw CAdoError(QStringLiteral("escaped in a nested loop")); });
    };
    const auto insert = [&](const char* name) {
        tablor::Execute(m_db, QStringLiteral("insert into t_item (name) values (?)"), {QString::fromLatin1(name)});
    };
    struct Case {
        const char* name;
        std::function<void()> work;
    };
    const std::vector<Case> cases = {
        {"writesAfterTheEscape",
         [&] {
             insert("before");
             escapeInNestedLoop();
             insert("after");
         }},
        {"commitsRightAfterTheEscape",
         [&] {
             insert("before");
             escapeInNestedLoop();
         }},
        {"swallowsTheFailedStatement",
         [&] {
             insert("before");
             escapeInNestedLoop();
             try {
                 insert("after");
             } catch (const CAdoError&) {
             }
         }},
        {"escapesInANestedPosting",
         [&] {
             insert("outer");
             m_db.RunInTransaction([&] {
                 insert("inner");
                 escapeInNestedLoop();
             });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool reportedCommitted = false;
        try {
            m_db.RunInTransaction(c.work);
            reportedCommitted = true;
        } catch (const CAdoError& error) {
            EXPECT_EQ(error.Description(), tablor::TransactionRevokedText());
            EXPECT_FALSE(error.IsRetryable());
        }
        EXPECT_FALSE(reportedCommitted);
        EXPECT_EQ(Count(), 0);
        EXPECT_EQ(m_db.TransactionDepth(), 0);
        EXPECT_FALSE(m_db.InGuardedTransaction());
    }
    // The database goes on working.
    m_db.RunInTransaction([&] { insert("next"); });
    EXPECT_EQ(Count(), 1);
}

TEST_P(TransactionTest, ConcurrentPostingsOnTwoConnectionsLoseNothing)
{
    // Two workstations post to one balance at once, each checking that the
    // balance it read is still there when it writes; every posting lands once.
    Run(QStringLiteral("insert into t_item (id, name, qty) values (999, 'balance', 0)"));
    constexpr int kPostings = 60;
    std::atomic<int> conflicts{0};
    const int failures = RunOnTwoWorkstations(
        kPostings,
        [&](CADODatabase& db) {
            CADORecordset rs(&db);
            rs.Open(QStringLiteral("select qty from t_item where id = 999"));
            const int qty = rs.FieldInt(QStringLiteral("qty"));
            rs.Open(QStringLiteral("insert into t_item (name, qty) values ('line', ?)"), {qty + 1});
            long changed = 0;
            rs.Execute(QStringLiteral("update t_item set qty = ? where id = 999 and qty = ?"), {qty + 1, qty}, &changed);
            if (changed != 1) {
                ++conflicts;
                throw CAdoError(QStringLiteral("balance changed meanwhile"), QStringLiteral("40001"), true);
            }
        },
        100);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(Scalar(QStringLiteral("select qty from t_item where id = 999")), QString::number(2 * kPostings));
    // A retried posting leaves only the lines of its last run.
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from t_item where name = 'line'")), QString::number(2 * kPostings));
    if (IsSqlite()) {
        EXPECT_EQ(conflicts.load(), 0); // IMMEDIATE transactions never read a stale balance
    }
}

TEST_P(TransactionTest, RowsReadForUpdateAreNeverStale)
{
    // Two workstations add to one balance, each reading it held for the
    // rest of its transaction: no write ever finds it changed meanwhile.
    Run(QStringLiteral("insert into t_item (id, name, qty) values (999, 'balance', 0)"));
    constexpr int kPostings = 40;
    std::atomic<int> stale{0};
    const int failures = RunOnTwoWorkstations(kPostings, [&](CADODatabase& db) {
        const std::unique_ptr<CADORecordset> held(
            tablor::QueryForUpdate(db, QStringLiteral("select id, qty from t_item where id = ?"), {999}));
        const int qty = held->FieldInt(QStringLiteral("qty"));
        CADORecordset rs(&db);
        long changed = 0;
        rs.Execute(QStringLiteral("update t_item set qty = ? where id = 999 and qty = ?"), {qty + 1, qty}, &changed);
        if (changed != 1)
            ++stale;
    });
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(stale.load(), 0);
    EXPECT_EQ(Scalar(QStringLiteral("select qty from t_item where id = 999")), QString::number(2 * kPostings));
}

TEST_P(TransactionTest, RowsAreReadForUpdateOnlyInsideATransaction)
{
    InsertItem(QStringLiteral("a"), 1, 1);
    EXPECT_THROW(delete tablor::QueryForUpdate(m_db, QStringLiteral("select * from t_item"), {}), CAdoError);
    m_db.BeginTrans();
    const std::unique_ptr<CADORecordset> held(
        tablor::QueryForUpdate(m_db, QStringLiteral("select * from t_item where name = ?"), {QStringLiteral("a")}));
    EXPECT_EQ(held->GetRecordCount(), 1);
    m_db.CommitTrans();
}

TEST_P(TransactionTest, DeadlockIsRetried)
{
    if (IsSqlite())
        GTEST_SKIP() << "SQLite write transactions take the database lock at their start";
    Run(QStringLiteral("insert into t_item (id, name, qty) values (1, 'a', 0), (2, 'b', 0)"));
    std::mutex mutex;
    std::condition_variable ready;
    int locked = 0;
    std::atomic<int> attempts{0};
    std::atomic<int> completed{0};
    auto workstation = [&](int firstId, int secondId) {
        CADODatabase db;
        ASSERT_EQ(db.Open(m_scratch->ConnectionString()), 1);
        bool firstAttempt = true;
        db.RunInTransaction([&] {
            ++attempts;
            CADORecordset rs(&db);
            rs.Open(QStringLiteral("update t_item set qty = qty + 1 where id = ?"), {firstId});
            if (firstAttempt) {
                // Both hold their first row before either asks for the other's.
                firstAttempt = false;
                std::unique_lock lock(mutex);
                ++locked;
                ready.notify_all();
                ready.wait(lock, [&] { return locked == 2; });
            }
            rs.Open(QStringLiteral("update t_item set qty = qty + 1 where id = ?"), {secondId});
        });
        ++completed;
    };
    platform::MessageBoxScript boxes;
    std::thread first(workstation, 1, 2);
    std::thread second(workstation, 2, 1);
    first.join();
    second.join();
    // Both postings completed, each once: both rows carry both increments.
    // How many runs it took is the scheduler's business; the victim of the
    // deadlock ran at least twice.
    EXPECT_EQ(completed.load(), 2);
    EXPECT_GE(attempts.load(), 3);
    EXPECT_EQ(Scalar(QStringLiteral("select qty from t_item where id = 1")), QStringLiteral("2"));
    EXPECT_EQ(Scalar(QStringLiteral("select qty from t_item where id = 2")), QStringLiteral("2"));
    EXPECT_EQ(Scalar(QStringLiteral("select sum(qty) from t_item")), QStringLiteral("4"));
    EXPECT_TRUE(boxes.Boxes().empty());
}

// A session lock is held by one connection until it lets it go or closes,
// whatever its transactions do, and is free again afterwards. Held by a
// connection, it is held for that connection too: a second take there is
// refused (at once, also when waiting for it), and its holder still holds
// it after that refusal.
TEST_P(TransactionTest, SessionLockIsHeldByOneConnectionUntilReleasedOrClosed)
{
    CADODatabase other;
    ASSERT_EQ(other.Open(m_scratch->ConnectionString()), 1);
    const QString name = QStringLiteral("posting:attempt-1");
    EXPECT_TRUE(tablor::TrySessionLock(m_db, name));
    EXPECT_FALSE(tablor::TrySessionLock(m_db, name)) << "held already by this connection";
    {
        const testsupport::BusyWaitForTest longWait(200, 600000);
        const tablor::BusyBoundScope bound;
        EXPECT_FALSE(tablor::WaitSessionLock(m_db, name));
    }
    EXPECT_FALSE(tablor::TrySessionLock(other, name));
    EXPECT_TRUE(tablor::TrySessionLock(other, QStringLiteral("posting:attempt-2")));
    // A transaction's end leaves it held.
    m_db.RunInTransaction([&] { Run(QStringLiteral("insert into t_item (id, name, qty) values (1, 'a', 0)")); });
    EXPECT_FALSE(tablor::TrySessionLock(other, name));

    tablor::ReleaseSessionLock(m_db, name);
    EXPECT_TRUE(tablor::TrySessionLock(other, name));
    EXPECT_FALSE(tablor::TrySessionLock(m_db, name));
    other.Close();
    // The server lets a closed session's locks go as it notices the close.
    bool taken = false;
    for (int round = 0; round < 100 && !taken; ++round) {
        taken = tablor::TrySessionLock(m_db, name);
        if (!taken)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(taken) << "a closed connection holds nothing";
    tablor::ReleaseSessionLock(m_db, name);

    CADODatabase closed;
    EXPECT_THROW(tablor::TrySessionLock(closed, name), CAdoError);
}

// Waiting for a session lock takes it as soon as its holder lets it go, and
// gives up once the busy bound in force has passed while it is still held.
TEST_P(TransactionTest, SessionLockWaitEndsWhenItIsFreeOrWithTheBusyBound)
{
    const testsupport::BusyWaitForTest shortWait(200, 1000);
    CADODatabase other;
    ASSERT_EQ(other.Open(m_scratch->ConnectionString()), 1);
    const QString name = QStringLiteral("posting:attempt-3");
    ASSERT_TRUE(tablor::TrySessionLock(other, name));
    {
        const tablor::BusyBoundScope bound;
        EXPECT_FALSE(tablor::WaitSessionLock(m_db, name));
    }

    std::thread holder([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        tablor::ReleaseSessionLock(other, name);
    });
    const bool taken = tablor::WaitSessionLock(m_db, name);
    holder.join();
    EXPECT_TRUE(taken);
    EXPECT_FALSE(tablor::TrySessionLock(other, name));
    tablor::ReleaseSessionLock(m_db, name);
}

// A row another connection holds is not waited for: PostgreSQL refuses it
// at once; on SQLite, where the holder has the database's write lock, a
// transaction cannot even begin without waiting. Either way the error says
// so and the work is not run again; once the holder is done the row is
// taken at once.
TEST_P(TransactionTest, ARowHeldElsewhereIsNotWaitedFor)
{
    InsertItem(QStringLiteral("a"), 1, 1);
    CADODatabase other;
    ASSERT_EQ(other.Open(m_scratch->ConnectionString()), 1);
    other.BeginTrans();
    delete tablor::QueryForUpdate(other, QStringLiteral("select id from t_item where name = ?"), {QStringLiteral("a")});
    int attempts = 0;
    {
        const tablor::LockWaitLimit noWait(m_db, 0);
        try {
            m_db.RunInTransaction([&] {
                ++attempts;
                delete tablor::QueryForUpdateNoWait(m_db, QStringLiteral("select id, qty from t_item where name = ?"),
                                                    {QStringLiteral("a")});
            });
            ADD_FAILURE() << "the held row was granted";
        } catch (const CAdoError& error) {
            EXPECT_TRUE(tablor::IsLockNotAvailable(error)) << error.Description().toStdString();
            EXPECT_FALSE(error.IsRetryable());
        }
    }
    EXPECT_EQ(attempts, IsSqlite() ? 0 : 1);
    EXPECT_EQ(m_db.TransactionDepth(), 0);
    other.RollbackTrans();

    m_db.RunInTransaction([&] {
        const std::unique_ptr<CADORecordset> held(tablor::QueryForUpdateNoWait(
            m_db, QStringLiteral("select id, qty from t_item where name = ?"), {QStringLiteral("a")}));
        EXPECT_EQ(held->GetRecordCount(), 1);
    });
}

// A bounded wait for a held lock ends with an error that says so, is not
// tried again, and the connection's own bound comes back after it.
TEST_P(TransactionTest, ABoundedWaitForAHeldLockEndsAndIsNotRetried)
{
    InsertItem(QStringLiteral("a"), 1, 1);
    const QString bound = IsSqlite() ? QStringLiteral("PRAGMA busy_timeout")
                                     : QStringLiteral("select current_setting('lock_timeout')");
    const QString before = Scalar(bound);
    CADODatabase other;
    ASSERT_EQ(other.Open(m_scratch->ConnectionString()), 1);
    other.BeginTrans();
    delete tablor::QueryForUpdate(other, QStringLiteral("select id from t_item where name = ?"), {QStringLiteral("a")});
    int begun = 0;
    {
        const tablor::LockWaitLimit shortWait(m_db, 100);
        tablor::StatementRecorder recorder;
        try {
            m_db.RunInTransaction([&] {
                delete tablor::QueryForUpdate(m_db, QStringLiteral("select id, qty from t_item where name = ?"),
                                              {QStringLiteral("a")});
            });
            ADD_FAILURE() << "the held row was granted";
        } catch (const CAdoError& error) {
            EXPECT_TRUE(tablor::IsLockNotAvailable(error)) << error.Description().toStdString();
        }
        for (const tablor::RecordedStatement& statement : recorder.Statements())
            begun += statement.sql == QLatin1String("BEGIN") ? 1 : 0;
    }
    EXPECT_EQ(begun, 1) << "tried again";
    other.RollbackTrans();
    EXPECT_EQ(Scalar(bound), before);
    EXPECT_THROW(
        {
            m_db.BeginTrans();
            const tablor::LockWaitLimit insideATransaction(m_db, 100);
        },
        CAdoError);
    m_db.RollbackTrans();
}

// Another workstation's long write holds a SQLite database past one try of
// the engine's wait: the posting waits its turn, trying again, and
// completes once the hold ends. PostgreSQL has no lock on the whole
// database; its conflicts are retried (DeadlockIsRetried).
TEST_P(TransactionTest, APostingWaitsForADatabaseHeldPastOneTryAndCompletes)
{
    if (!IsSqlite())
        GTEST_SKIP() << "only SQLite's write lock holds the whole database";
    const testsupport::BusyWaitForTest busyWait(500, 30000);
    CADODatabase desk;
    ASSERT_EQ(desk.Open(Connection()), 1);
    const testsupport::SqliteDatabaseHolder holder(Connection(), 2500);
    ASSERT_TRUE(holder.Holding());
    int runs = 0;
    desk.RunInTransaction([&] {
        ++runs;
        for (int i = 1; i <= 3; ++i)
            tablor::Execute(desk, QStringLiteral("insert into t_item (name, qty) values (?, ?)"),
                            {QStringLiteral("line"), i});
    });
    EXPECT_EQ(runs, 1) << "the work runs once the transaction has begun";
    EXPECT_EQ(Count(), 3);
}

// Held past the whole wait, the posting and a plain transaction are refused
// with a clear message, nothing written, and the work never ran; once the
// hold ends the same database takes postings again.
TEST_P(TransactionTest, ADatabaseHeldPastTheWaitRefusesThePostingWithNothingWritten)
{
    if (!IsSqlite())
        GTEST_SKIP() << "only SQLite's write lock holds the whole database";
    const testsupport::BusyWaitForTest busyWait(300, 1000);
    CADODatabase desk;
    ASSERT_EQ(desk.Open(Connection()), 1);
    testsupport::SqliteDatabaseHolder holder(Connection(), 120000);
    ASSERT_TRUE(holder.Holding());
    int runs = 0;
    try {
        desk.RunInTransaction([&] {
            ++runs;
            InsertItem(QStringLiteral("never"), 1, 1);
        });
        ADD_FAILURE() << "the posting went through a held database";
    } catch (const CAdoError& error) {
        EXPECT_EQ(error.Description(), tablor::DatabaseBusyText());
        EXPECT_TRUE(tablor::IsDatabaseBusy(error));
        EXPECT_FALSE(error.IsRetryable()) << "an outer caller would wait all over again";
    }
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(desk.TransactionDepth(), 0);
    EXPECT_FALSE(desk.InGuardedTransaction());
    try {
        desk.BeginTrans();
        ADD_FAILURE() << "a transaction began on a held database";
    } catch (const CAdoError& error) {
        EXPECT_EQ(error.Description(), tablor::DatabaseBusyText());
    }
    EXPECT_EQ(desk.TransactionDepth(), 0);

    holder.Release();
    EXPECT_EQ(Count(), 0);
    desk.RunInTransaction([&] { tablor::Execute(desk, QStringLiteral("insert into t_item (name) values ('after')")); });
    EXPECT_EQ(Count(), 1);
}

// A write of its own, outside any transaction (a printed voucher's count),
// whose row another workstation holds past the busy bound is refused as a
// posting is, while the row is still held, nothing of it written; the next
// one goes through.
TEST_P(TransactionTest, AWriteOutsideATransactionWhoseRowIsHeldPastTheBusyBoundIsRefusedWithNothingWritten)
{
    InsertItem(QStringLiteral("a"), 1, 1);
    const testsupport::BusyWaitForTest busyWait(300, 1000);
    CADODatabase desk;
    ASSERT_EQ(desk.Open(Connection()), 1);
    ItemHeldElsewhere held(IsSqlite(), Connection());
    ASSERT_TRUE(held.Holding());
    const QString count = QStringLiteral("update t_item set qty = qty + 1 where name = ?");
    ExpectRefusedAsBusy([&] { tablor::Execute(desk, count, {QStringLiteral("a")}); });
    EXPECT_TRUE(held.Release());
    EXPECT_EQ(Scalar(QStringLiteral("select qty from t_item where name = 'a'")), QStringLiteral("1"));
    tablor::Execute(desk, count, {QStringLiteral("a")});
    EXPECT_EQ(Scalar(QStringLiteral("select qty from t_item where name = 'a'")), QStringLiteral("2"));
}

// A posting whose row another workstation holds past the busy bound (on
// SQLite the database's one write lock, on PostgreSQL the row itself) is
// refused with the same message on both engines while the row is still
// held, nothing of it written and the work not run again.
TEST_P(TransactionTest, APostingWhoseRowIsHeldPastTheBusyBoundIsRefusedWithNothingWritten)
{
    InsertItem(QStringLiteral("a"), 1, 1);
    const testsupport::BusyWaitForTest busyWait(300, 1000);
    CADODatabase desk;
    ASSERT_EQ(desk.Open(Connection()), 1);
    ItemHeldElsewhere held(IsSqlite(), Connection());
    ASSERT_TRUE(held.Holding());
    int runs = 0;
    ExpectRefusedAsBusy([&] {
        desk.RunInTransaction([&] {
            ++runs;
            tablor::Execute(desk, QStringLiteral("insert into t_item (name, qty) values ('b', 1)"));
            tablor::Execute(desk, QStringLiteral("update t_item set qty = qty + 1 where name = ?"),
                            {QStringLiteral("a")});
        });
    });
    EXPECT_LE(runs, 1) << "tried again after the bound";
    EXPECT_EQ(desk.TransactionDepth(), 0);
    EXPECT_TRUE(held.Release());
    EXPECT_EQ(Rows(QStringLiteral("select name, qty from t_item order by id")), QStringList{QStringLiteral("a|1")});
    desk.RunInTransaction([&] {
        tablor::Execute(desk, QStringLiteral("update t_item set qty = qty + 1 where name = ?"), {QStringLiteral("a")});
    });
    EXPECT_EQ(Scalar(QStringLiteral("select qty from t_item where name = 'a'")), QStringLiteral("2"));
}

// A posting of a workstation (one bound for the whole posting) refused
// for a row another holds ends in the server's own refusal, told as busy,
// never by the workstation ending its own session: the session goes on,
// the same server process, with the session lock it held.
TEST_P(TransactionTest, APostingRefusedForAHeldRowKeepsItsSessionAndItsSessionLock)
{
    if (IsSqlite())
        GTEST_SKIP() << "a SQLite database has no server session";
    InsertItem(QStringLiteral("a"), 1, 1);
    const testsupport::BusyWaitForTest busyWait(300, 2000);
    CADODatabase desk;
    ASSERT_EQ(desk.Open(Connection()), 1);
    const QString lock = QStringLiteral("posting:held-by-the-desk");
    ASSERT_TRUE(tablor::TrySessionLock(desk, lock));
    const QString process = testsupport::ReadText(&desk, QStringLiteral("select pg_backend_pid()"));
    ItemHeldElsewhere held(false, Connection());
    ASSERT_TRUE(held.Holding());
    for (int posting = 1; posting <= 2; ++posting) {
        SCOPED_TRACE(posting);
        const tablor::BusyBoundScope bound;
        ExpectRefusedAsBusy([&] {
            desk.RunInTransaction([&] {
                tablor::Execute(desk, QStringLiteral("update t_item set qty = qty + 1 where name = ?"),
                                {QStringLiteral("a")});
            });
        });
        EXPECT_EQ(desk.TransactionDepth(), 0);
    }
    EXPECT_TRUE(held.Release());
    EXPECT_EQ(testsupport::ReadText(&desk, QStringLiteral("select pg_backend_pid()")), process);
    EXPECT_TRUE(tablor::HoldsSessionLock(desk, lock));
    CADODatabase other;
    ASSERT_EQ(other.Open(Connection()), 1);
    EXPECT_FALSE(tablor::TrySessionLock(other, lock));
    EXPECT_EQ(Scalar(QStringLiteral("select qty from t_item where name = 'a'")), QStringLiteral("1"));
}

// Another session holds the whole table (an upgrade's ALTER TABLE, VACUUM
// FULL): a read of the desk outside a posting waits for it at most the
// busy bound, however it reads, and is told the database busy, as a box or
// as the error a read snapshot throws; never a read without rows. Once the
// table is free the same connection reads it.
TEST_P(TransactionTest, AReadWaitingForATableHeldElsewhereEndsAtTheBusyBound)
{
    if (IsSqlite())
        GTEST_SKIP() << "SQLite's readers never wait for a writer";
    InsertItem(QStringLiteral("a"), 1, 1);
    const testsupport::BusyWaitForTest busyWait(300, 1000);
    CADODatabase desk;
    ASSERT_EQ(desk.Open(Connection()), 1);
    const QString statement = QStringLiteral("select count(*) from t_item where qty >= ?");
    struct Case {
        const char* name;
        std::function<int()> read; // what the read's Open returned
        bool inSnapshot;
    };
    const Case cases[] = {
        {"a read", [&] { return CADORecordset(&desk).Open(statement, {0}); }, false},
        {"a statement", [&] { return int(tablor::Execute(desk, statement, {0}) >= 0); }, false},
        {"a forward-only read", [&] { return CADORecordset(&desk).OpenForwardOnly(statement, {0}); }, false},
        {"a read alone",
         [&] {
             return CADORecordset(&desk).OpenForwardOnly(statement, {0}, CADORecordset::ForwardRead::Alone);
         },
         false},
        {"a read in a read snapshot", [&] { return CADORecordset(&desk).Open(statement, {0}); }, true},
        {"a read alone in a read snapshot",
         [&] {
             return CADORecordset(&desk).OpenForwardOnly(statement, {0}, CADORecordset::ForwardRead::Alone);
         },
         true},
    };
    CADODatabase upgrade;
    ASSERT_EQ(upgrade.Open(Connection()), 1);
    upgrade.BeginTrans();
    testsupport::RunStatement(&upgrade, QStringLiteral("lock table t_item in access exclusive mode"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::MessageBoxScript boxes;
        QString told;
        {
            std::optional<tablor::ReadSnapshot> snapshot;
            if (c.inSnapshot)
                snapshot.emplace(desk);
            try {
                EXPECT_EQ(c.read(), 0) << "read without its rows";
            } catch (const CAdoError& error) {
                told = error.Description();
                EXPECT_TRUE(tablor::IsLockNotAvailable(error));
            }
        }
        if (told.isEmpty() && !boxes.Boxes().empty())
            told = boxes.Boxes().front().text;
        EXPECT_EQ(told, tablor::DatabaseBusyText());
        EXPECT_LE(boxes.Boxes().size(), 1u);
        EXPECT_EQ(desk.TransactionDepth(), 0);
    }
    upgrade.RollbackTrans();
    EXPECT_EQ(testsupport::ReadCount(&desk, statement, {0}), 1);
}

// A write of its own within a posting waits for its row at most what is
// left of the posting's bound; that shorter bound is not kept for the
// reads after it, which wait the whole busy bound as before and are told
// busy in the system's words.
TEST_P(TransactionTest, ALoneWritesBoundIsNotKeptForTheReadsAfterIt)
{
    if (IsSqlite())
        GTEST_SKIP() << "SQLite's readers never wait for a writer";
    InsertItem(QStringLiteral("a"), 1, 1);
    const testsupport::BusyWaitForTest busyWait(300, 1000);
    CADODatabase desk;
    ASSERT_EQ(desk.Open(Connection()), 1);
    const QString bound = QStringLiteral("select current_setting('lock_timeout')");
    const QString before = testsupport::ReadText(&desk, bound);
    {
        const tablor::BusyBoundScope posting;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        tablor::Execute(desk, QStringLiteral("update t_item set qty = qty + 1 where name = ?"), {QStringLiteral("a")});
    }
    EXPECT_EQ(testsupport::ReadText(&desk, bound), before);

    CADODatabase upgrade;
    ASSERT_EQ(upgrade.Open(Connection()), 1);
    upgrade.BeginTrans();
    testsupport::RunStatement(&upgrade, QStringLiteral("lock table t_item in access exclusive mode"));
    platform::MessageBoxScript boxes;
    EXPECT_EQ(CADORecordset(&desk).Open(QStringLiteral("select qty from t_item where name = ?"), {QStringLiteral("a")}),
              0);
    upgrade.RollbackTrans();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes().front().text, tablor::DatabaseBusyText());
    EXPECT_EQ(Scalar(QStringLiteral("select qty from t_item where name = 'a'")), QStringLiteral("2"));
}

// What the server says when it refuses a lock (a NOWAIT, a bound of the
// caller's own) or stops a statement of its own accord (its
// statement_timeout) reaches a clerk in the system's words, never in the
// server's English; a lock refused is still told apart as such.
TEST_P(TransactionTest, AServersRefusalOrStopIsToldInTheSystemsWords)
{
    if (IsSqlite())
        GTEST_SKIP() << "a SQLite database has no server to refuse or stop a statement";
    InsertItem(QStringLiteral("a"), 1, 1);
    CADODatabase desk;
    ASSERT_EQ(desk.Open(Connection()), 1);
    ItemHeldElsewhere held(false, Connection());
    ASSERT_TRUE(held.Holding());
    const QString row = QStringLiteral("select id from t_item where name = ?");
    struct Case {
        const char* name;
        std::function<void()> work;
        bool lockRefused;
    };
    const Case cases[] = {
        {"a row asked for without waiting",
         [&] { desk.RunInTransaction([&] { delete tablor::QueryForUpdateNoWait(desk, row, {QStringLiteral("a")}); }); },
         true},
        {"a row waited for within a bound of the caller's",
         [&] {
             const tablor::LockWaitLimit shortWait(desk, 50);
             desk.RunInTransaction([&] { delete tablor::QueryForUpdate(desk, row, {QStringLiteral("a")}); });
         },
         true},
        {"a statement the server stops at its own timeout",
         [&] {
             desk.RunInTransaction([&] {
                 tablor::Execute(desk, QStringLiteral("set local statement_timeout = 50"));
                 tablor::Execute(desk, QStringLiteral("select pg_sleep(?)"), {30});
             });
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.work();
            ADD_FAILURE() << "the work went through";
        } catch (const CAdoError& error) {
            EXPECT_EQ(error.Description(), tablor::DatabaseBusyText());
            EXPECT_EQ(tablor::IsLockNotAvailable(error), c.lockRefused);
            EXPECT_FALSE(error.IsRetryable());
        }
        EXPECT_EQ(desk.TransactionDepth(), 0);
    }
    EXPECT_TRUE(held.Release());
}

INSTANTIATE_ON_BOTH_ENGINES(TransactionTest);
