// Forward-only sets: a result read a batch at a time, in order, with the
// connection free for other statements between rows, and refusing what
// would need rows no longer held. The statement runs once and its rows
// are as of its start, whatever is written during the read. On PostgreSQL
// a read outside a transaction reads on the window's own session, in a
// transaction of its own that ends as soon as the session runs anything
// else; once the read ends nothing is held at all.

#include "TablorFixture.h"

#include <Tablor/AdoError.h>
#include <Tablor/FaultInjection.h>
#include <Tablor/detail/RecordsetData.h>

#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <iterator>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

using testsupport::Engine;

class ForwardOnlyReadTest : public TablorTest {
protected:
    static constexpr int kRows = 12000; // more than two batches
    // PostgreSQL: fails at the row whose qty is bound. Volatile, so the
    // server computes it as each row goes out, after any sort.
    static inline const QString kFailingStatement =
        QStringLiteral("select 10 / (qty - ? + 0 * floor(random())::int) from t_item order by id");
    // What that statement's failure is told as: the server's division by
    // zero (22012), in the system's words.
    static QString DivisionByZero() { return tablor::EngineErrorText(QStringLiteral("22012")); }

    void SetUp() override
    {
        TablorTest::SetUp();
        if (IsSkipped())
            return;
        // Item i: named 名i, amount i/4, quantity i, Moment(i).
        Run(Pick("with recursive g(i) as (select 0 union all select i + 1 from g where i + 1 < ?) "
                 "insert into t_item (name, amount, qty, dtwhen) select '名' || i, i / 4.0, i, "
                 "datetime('2026-05-10 09:00:00', '+' || i || ' seconds') from g",
                 "insert into t_item (name, amount, qty, dtwhen) select '名' || i, i / 4.0, i, "
                 "timestamp '2026-05-10 09:00:00' + i * interval '1 second' from generate_series(0, ? - 1) i"),
            {kRows});
    }

    static QDateTime Moment(int i) { return QDateTime(QDate(2026, 5, 10), QTime(9, 0)).addSecs(i); }

    // Reads `rs` on past its rows; what stopped it (empty when nothing
    // did), the rows read in `read`.
    static QString ReadUntilItFails(CADORecordset& rs, int& read)
    {
        read = 0;
        try {
            for (; !rs.IsEOF() && read <= kRows; ++read)
                rs.MoveNext();
        } catch (const CAdoError& error) {
            return error.Description();
        }
        return QString();
    }
};

TEST_P(ForwardOnlyReadTest, ReadsEveryRowInOrderWithItsValuesAndItsNumber)
{
    platform::MessageBoxScript boxes;
    CADORecordset rs(&m_db);
    ASSERT_EQ(rs.OpenForwardOnly(QStringLiteral("select name, amount, qty, dtwhen from t_item where qty >= ? "
                                                "order by qty"),
                                 {1}),
              1);
    EXPECT_EQ(rs.GetRecordCount(), -1);
    EXPECT_EQ(rs.FieldCount(), 4);
    int expected = 1;
    for (; !rs.IsEOF(); rs.MoveNext(), ++expected) {
        ASSERT_EQ(rs.FieldString(QStringLiteral("name")), QStringLiteral("名%1").arg(expected));
        ASSERT_EQ(rs.FieldFloat(1), expected / 4.0);
        ASSERT_EQ(rs.FieldInt(QStringLiteral("QTY")), expected);
        ASSERT_EQ(rs.FieldODT(QStringLiteral("dtwhen")), Moment(expected));
        ASSERT_EQ(rs.GetRecordNo(), expected);
    }
    EXPECT_EQ(expected, kRows);
    EXPECT_NE(rs.IsEOF(), 0);
    EXPECT_EQ(rs.FieldCount(), 4);
    EXPECT_THROW(rs.MoveNext(), CAdoError);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_P(ForwardOnlyReadTest, TheConnectionRunsOtherStatementsAndTransactionsWhileTheSetIsRead)
{
    Run(Pick("create table t_seen (qty int)", "create table t_seen (qty integer)"));
    CADORecordset rs(&m_db);
    ASSERT_EQ(rs.OpenForwardOnly(QStringLiteral("select qty from t_item order by qty")), 1);
    int read = 0;
    for (; !rs.IsEOF(); rs.MoveNext(), ++read) {
        const int qty = rs.FieldInt(0);
        ASSERT_EQ(qty, read);
        if (qty % 3000 != 2999)
            continue;
        // A read, a write in a transaction of its own and one rolled back.
        CADORecordset inner(&m_db);
        ASSERT_EQ(inner.Open(QStringLiteral("select count(*) from t_item where qty <= ?"), {qty}), 1);
        EXPECT_EQ(inner.FieldInt(0), qty + 1);
        m_db.BeginTrans();
        Run(QStringLiteral("insert into t_seen (qty) values (?)"), {qty});
        m_db.CommitTrans();
        m_db.BeginTrans();
        Run(QStringLiteral("insert into t_seen (qty) values (?)"), {-qty});
        m_db.RollbackTrans();
    }
    EXPECT_EQ(read, kRows);
    EXPECT_EQ(Rows(QStringLiteral("select qty from t_seen order by qty")),
              QStringList({QStringLiteral("2999"), QStringLiteral("5999"), QStringLiteral("8999"),
                           QStringLiteral("11999")}));
}

// Two reads at once on one connection, outside a transaction, in a read
// snapshot and in a transaction that writes: the second begins in the
// first's second batch and ends before it, and each gives every row once,
// in order; afterwards the connection holds no cursor.
TEST_P(ForwardOnlyReadTest, TwoReadsAtOnceEachGiveEveryRowWhereverTheyRead)
{
    for (const char* where : {"outside", "snapshot", "transaction"}) {
        SCOPED_TRACE(where);
        std::optional<tablor::ReadSnapshot> snapshot;
        if (where == std::string_view("snapshot"))
            snapshot.emplace(m_db);
        if (where == std::string_view("transaction"))
            m_db.BeginTrans();
        CADORecordset first(&m_db);
        ASSERT_EQ(first.OpenForwardOnly(QStringLiteral("select qty from t_item order by qty")), 1);
        int read = 0;
        for (; !first.IsEOF(); first.MoveNext(), ++read) {
            ASSERT_EQ(first.FieldInt(0), read);
            if (read != 6000)
                continue;
            CADORecordset second(&m_db);
            ASSERT_EQ(second.OpenForwardOnly(QStringLiteral("select qty from t_item where qty >= ? order by qty desc"),
                                             {1000}),
                      1);
            int secondRead = 0;
            for (; !second.IsEOF(); second.MoveNext(), ++secondRead)
                ASSERT_EQ(second.FieldInt(0), kRows - 1 - secondRead);
            EXPECT_EQ(secondRead, kRows - 1000);
        }
        EXPECT_EQ(read, kRows);
        if (where == std::string_view("transaction"))
            m_db.CommitTrans();
        snapshot.reset();
        EXPECT_EQ(m_db.TransactionDepth(), 0);
        if (!IsSqlite()) {
            EXPECT_EQ(Scalar(QStringLiteral("select count(*) from pg_cursors")), QStringLiteral("0"));
        }
    }
}

TEST_P(ForwardOnlyReadTest, WhatNeedsRowsNotHeldFailsAndTheFirstRowCanBeAskedForAgain)
{
    platform::MessageBoxScript boxes;
    CADORecordset rs(&m_db);
    ASSERT_EQ(rs.OpenForwardOnly(QStringLiteral("select * from t_item order by id")), 1);
    EXPECT_EQ(rs.MoveFirst(), 0);
    EXPECT_EQ(rs.FieldString(QStringLiteral("name")), QStringLiteral("名0"));
    EXPECT_EQ(rs.Move(3), 0);
    EXPECT_EQ(rs.FieldString(QStringLiteral("name")), QStringLiteral("名3"));

    const auto refused = [](const std::function<void()>& step) {
        try {
            step();
        } catch (const CAdoError& error) {
            return error.Description() == tablor::NotCapableText();
        }
        return false;
    };
    EXPECT_TRUE(refused([&] { rs.MoveFirst(); }));
    EXPECT_TRUE(refused([&] { rs.MovePrev(); }));
    EXPECT_TRUE(refused([&] { rs.MoveLast(); }));
    EXPECT_TRUE(refused([&] { rs.Move(-1); }));
    EXPECT_TRUE(refused([&] { rs.Move(1, posFirst); }));
    EXPECT_TRUE(refused([&] { rs.Filter(QStringLiteral("qty > 3")); }));
    EXPECT_TRUE(refused([&] { rs.Sort(QStringLiteral("qty DESC")); }));
    EXPECT_TRUE(refused([&] { rs.AddNew(); }));
    EXPECT_TRUE(refused([&] { rs.SetField(QStringLiteral("name"), QStringLiteral("改")); }));
    EXPECT_TRUE(refused([&] { rs.Delete(); }));
    EXPECT_TRUE(refused([&] { rs.SaveFile(QStringLiteral("/nonexistent/rows")); }));
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(rs.Seek(QStringLiteral("名9")), 0);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, tablor::NotCapableText());

    // Nothing was written, and the set reads on where it was.
    EXPECT_EQ(rs.FieldString(QStringLiteral("name")), QStringLiteral("名3"));
    EXPECT_EQ(Count(), kRows);
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from t_item where name = '改'")), QStringLiteral("0"));
}

TEST_P(ForwardOnlyReadTest, ReQueryReadsFromTheFirstRowAgain)
{
    CADORecordset rs(&m_db);
    ASSERT_EQ(rs.OpenForwardOnly(QStringLiteral("select qty from t_item where qty < ? order by qty"), {6000}), 1);
    for (int i = 0; i < 5100; ++i)
        rs.MoveNext();
    EXPECT_EQ(rs.FieldInt(0), 5100);
    InsertItem(QStringLiteral("新"), 1, -1);
    EXPECT_EQ(rs.ReQuery(), 0);
    EXPECT_EQ(rs.GetRecordNo(), 1);
    int read = 0;
    for (; !rs.IsEOF(); rs.MoveNext())
        ++read;
    EXPECT_EQ(read, 6001);
}

TEST_P(ForwardOnlyReadTest, AnEmptyResultIsAtItsEndWithItsColumns)
{
    CADORecordset rs(&m_db);
    ASSERT_EQ(rs.OpenForwardOnly(QStringLiteral("select id, name from t_item where qty < 0")), 1);
    EXPECT_NE(rs.IsEOF(), 0);
    EXPECT_EQ(rs.FieldCount(), 2);
    EXPECT_EQ(rs.FieldName(1), QStringLiteral("name"));
}

TEST_P(ForwardOnlyReadTest, AFailingStatementShowsOneMessageAndReturnsZero)
{
    platform::MessageBoxScript boxes;
    CADORecordset rs(&m_db);
    EXPECT_EQ(rs.OpenForwardOnly(QStringLiteral("select nocolumn from t_item")), 0);
    EXPECT_EQ(rs.OpenForwardOnly(QStringLiteral("update t_item set qty = 0")), 0);
    EXPECT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(rs.IsOpen(), 0);
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from t_item where qty = 0")), QStringLiteral("1"));
}

TEST_P(ForwardOnlyReadTest, ASetLeftBeforeItsEndLeavesNothingOpenOnTheConnection)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        CADORecordset rs(&m_db);
        ASSERT_EQ(rs.OpenForwardOnly(QStringLiteral("select * from t_item order by id")), 1);
        rs.MoveNext();
    }
    {
        CADORecordset rs(&m_db);
        ASSERT_EQ(rs.OpenForwardOnly(QStringLiteral("select * from t_item order by id")), 1);
        rs.Close();
        EXPECT_EQ(rs.IsOpen(), 0);
    }
    if (!IsSqlite()) {
        EXPECT_EQ(Scalar(QStringLiteral("select count(*) from pg_cursors")), QStringLiteral("0"));
    }
    // A write that waits for no reader.
    m_db.BeginTrans();
    Run(QStringLiteral("delete from t_item where qty >= ?"), {100});
    m_db.CommitTrans();
    EXPECT_EQ(Count(), 100);
}

TEST_P(ForwardOnlyReadTest, AStatementFailingPastItsFirstBatchStopsTheReadWithItsError)
{
    // SQLite divides by zero without an error.
    if (IsSqlite())
        GTEST_SKIP();
    constexpr int kFailingRow = 7000; // in the second batch
    platform::MessageBoxScript boxes;
    int read = 0;
    QString failure;
    {
        // Volatile, so the server computes each row as it sends it, whatever its plan.
        CADORecordset rs(&m_db);
        ASSERT_EQ(rs.OpenForwardOnly(kFailingStatement, {kFailingRow}), 1);
        failure = ReadUntilItFails(rs, read);
    }
    EXPECT_EQ(failure, DivisionByZero());
    EXPECT_LT(read, kFailingRow);
    // The connection goes on, nothing of the read left open on it.
    EXPECT_EQ(Count(), kRows);
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from pg_cursors")), QStringLiteral("0"));
    EXPECT_EQ(m_db.TransactionDepth(), 0);
}

TEST_P(ForwardOnlyReadTest, AFailedStatementInATransactionStopsTheSetWithTheTransaction)
{
    platform::MessageBoxScript boxes;
    CADORecordset rs(&m_db);
    ASSERT_EQ(rs.OpenForwardOnly(QStringLiteral("select qty from t_item order by qty")), 1);
    m_db.BeginTrans();
    CADORecordset failing(&m_db);
    EXPECT_EQ(failing.Open(QStringLiteral("select nocolumn from t_item")), 0);
    // The transaction is doomed: reading on past the rows held is refused
    // until it is rolled back.
    EXPECT_THROW(
        {
            for (int i = 0; i < kRows; ++i)
                rs.MoveNext();
        },
        CAdoError);
    m_db.RollbackTrans();
    CADORecordset again(&m_db);
    ASSERT_EQ(again.OpenForwardOnly(QStringLiteral("select count(*) from t_item")), 1);
    EXPECT_EQ(again.FieldInt(0), kRows);
}

// A read stopped from another thread (取消 of an export) fails, between
// its batches too, and so does every statement after it, until its
// connection is resumed; then the same connection reads on, nothing of the
// stopped read left open on it.
TEST_P(ForwardOnlyReadTest, AStoppedReadFailsUntilItsConnectionIsResumed)
{
    const std::function<void()> stop = m_db.StatementStopper();
    int read = 0;
    QString failure;
    {
        tablor::ReadSnapshot snapshot(m_db);
        CADORecordset rs(&m_db);
        ASSERT_EQ(rs.OpenForwardOnly(QStringLiteral("select qty from t_item order by qty")), 1);
        stop();
        failure = ReadUntilItFails(rs, read);
    }
    EXPECT_EQ(failure, tablor::CancelledText());
    EXPECT_LT(read, kRows);
    EXPECT_EQ(m_db.TransactionDepth(), 0);
    try {
        tablor::Execute(m_db, QStringLiteral("select count(*) from t_item"));
        ADD_FAILURE() << "a statement ran on a stopped connection";
    } catch (const CAdoError& error) {
        EXPECT_TRUE(tablor::IsCancelled(error)) << error.Description().toStdString();
    }
    m_db.ResumeStatements();
    EXPECT_EQ(m_db.TransactionDepth(), 0);
    EXPECT_EQ(Count(), kRows);
    if (!IsSqlite()) {
        EXPECT_EQ(Scalar(QStringLiteral("select count(*) from pg_cursors")), QStringLiteral("0"));
    }
}

// 取消 while a statement still sorts, before its first row is made: it
// ends at once as stopped, in SQLite (interrupted on its own connection)
// as on the server, read whole or forward only, and once resumed the same
// connection reads on.
TEST_P(ForwardOnlyReadTest, AStatementStoppedWhileItSortsEndsAtOnce)
{
    const QString sorting = Pick("with recursive g(i) as (select 1 union all select i + 1 from g where i < 6000000) "
                                 "select i from g order by i desc",
                                 "select g from generate_series(1, 5000000) g order by g desc");
    struct Case {
        const char* name;
        std::function<int(CADORecordset&)> open;
    };
    const Case cases[] = {
        {"read whole", [&](CADORecordset& rs) { return rs.Open(sorting); }},
        {"read forward only, alone",
         [&](CADORecordset& rs) { return rs.OpenForwardOnly(sorting, {}, CADORecordset::ForwardRead::Alone); }},
    };
    const std::function<void()> stop = m_db.StatementStopper();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::chrono::steady_clock::time_point stopped;
        std::thread stopping([&] {
            // Once the statement sorts.
            QThread::msleep(150);
            stopped = std::chrono::steady_clock::now();
            stop();
        });
        QString failure;
        {
            tablor::ReadSnapshot snapshot(m_db);
            CADORecordset rs(&m_db);
            try {
                c.open(rs);
                int read = 0;
                failure = ReadUntilItFails(rs, read);
            } catch (const CAdoError& error) {
                failure = error.Description();
                EXPECT_TRUE(tablor::IsCancelled(error)) << error.SqlState().toStdString();
            }
        }
        const auto ended = std::chrono::steady_clock::now();
        stopping.join();
        EXPECT_EQ(failure, tablor::CancelledText());
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(ended - stopped).count(), 2000)
            << "the sort went on after its stop";
        m_db.ResumeStatements();
        EXPECT_EQ(m_db.TransactionDepth(), 0);
        EXPECT_EQ(Count(), kRows);
    }
}

// Statements whose order the server cannot read on by key (a column not
// read, NULLs, a name with its table's, a join) give, read forward only,
// exactly the rows and order of the same statement read whole.
TEST_P(ForwardOnlyReadTest, ReadsExactlyWhatTheWholeStatementGivesWhateverItsOrder)
{
    Run(QStringLiteral("update t_item set qty = null where qty % 1000 = 7"));
    Run(QStringLiteral("update t_item set name = null where qty > 11500"));
    const QString statements[] = {
        QStringLiteral("select name from t_item order by amount"),
        QStringLiteral("select name, qty, id from t_item order by qty, id"),
        QStringLiteral("select name, id from t_item order by name, id"),
        QStringLiteral("select t.name, t.id from t_item t where t.id > ? order by t.id"),
        QStringLiteral("select a.id, b.qty from t_item a join t_item b on b.id = a.id + 1 where a.id > ? "
                       "order by a.id"),
        QStringLiteral("select count(*) from t_item where id > ?"),
    };
    for (const QString& sql : statements) {
        const QVariantList params = sql.count(QLatin1Char('?')) ? QVariantList{3} : QVariantList{};
        const QStringList whole = testsupport::ReadRows(&m_db, sql, params);
        ASSERT_GT(whole.size(), 0) << sql.toStdString();
        CADORecordset rs(&m_db);
        ASSERT_EQ(rs.OpenForwardOnly(sql, params), 1) << sql.toStdString();
        QStringList read;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QStringList cells;
            for (int c = 0; c < rs.FieldCount(); ++c)
                cells << rs.FieldString(c);
            read << cells.join(u'|');
        }
        EXPECT_EQ(read, whole) << sql.toStdString();
    }
}

// Another workstation inserts rows before and after the place the read has
// reached, between its batches: every row there was at the start is read
// once, in order, and nothing twice.
TEST_P(ForwardOnlyReadTest, ReadThroughGivesEveryRowOnceWhileAnotherWorkstationInserts)
{
    CADODatabase other;
    ASSERT_TRUE(other.Open(Connection()));
    CADORecordset rs(&m_db);
    ASSERT_EQ(rs.OpenForwardOnly(QStringLiteral("select qty, name from t_item order by qty")), 1);
    std::vector<int> read;
    int inserted = 0;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        read.push_back(rs.FieldInt(0));
        if (read.size() % 1500 != 0)
            continue;
        ++inserted;
        other.BeginTrans();
        testsupport::RunStatement(&other, QStringLiteral("insert into t_item (name, qty) values (?, ?), (?, ?)"),
                                  {QStringLiteral("前"), -inserted, QStringLiteral("后"), kRows + inserted});
        other.CommitTrans();
    }
    other.Close();
    ASSERT_GT(inserted, 2);
    EXPECT_TRUE(std::is_sorted(read.begin(), read.end(), std::less_equal<int>())) << "a row read twice or out of order";
    std::vector<int> before;
    std::copy_if(read.begin(), read.end(), std::back_inserter(before), [](int qty) { return qty >= 0 && qty < kRows; });
    ASSERT_EQ(int(before.size()), kRows);
    for (int i = 0; i < kRows; ++i)
        ASSERT_EQ(before[size_t(i)], i);
    EXPECT_TRUE(std::none_of(read.begin(), read.end(), [](int qty) { return qty < 0; }));
}

// Another workstation renames (moves in the order), inserts and deletes
// rows ahead of the read and behind it, between its batches, while the
// order's key is shared by several rows: every row there was at the start
// is read once, as it was then, and nothing else.
TEST_P(ForwardOnlyReadTest, ReadsEveryRowOnceAsOfItsStartWhileAnotherWorkstationRenamesInsertsAndDeletes)
{
    Run(QStringLiteral("update t_item set qty = qty / 4")); // each key four times
    const QString sql = QStringLiteral("select id, name, qty from t_item order by qty");
    QStringList atStart = Rows(sql);
    CADODatabase other;
    ASSERT_TRUE(other.Open(Connection()));
    CADORecordset rs(&m_db);
    ASSERT_EQ(rs.OpenForwardOnly(sql), 1);
    QStringList read;
    int round = 0;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        read << QStringLiteral("%1|%2|%3").arg(rs.FieldString(0), rs.FieldString(1), rs.FieldString(2));
        if (read.size() % 2500 != 0)
            continue;
        // Around where the read is: rows behind it renamed and moved ahead,
        // rows ahead of it moved behind, others deleted, new ones ahead.
        const int at = rs.FieldInt(2);
        ++round;
        other.BeginTrans();
        testsupport::RunStatement(&other,
                                  QStringLiteral("update t_item set name = ?, qty = qty + 1000 "
                                                 "where qty between ? and ?"),
                                  {QStringLiteral("改%1").arg(round), at - 20, at - 1});
        testsupport::RunStatement(&other, QStringLiteral("update t_item set qty = 0 where qty between ? and ?"),
                                  {at + 1, at + 10});
        testsupport::RunStatement(&other, QStringLiteral("delete from t_item where qty between ? and ?"),
                                  {at + 11, at + 20});
        testsupport::RunStatement(&other, QStringLiteral("insert into t_item (name, qty) values (?, ?), (?, ?)"),
                                  {QStringLiteral("新"), at + 30, QStringLiteral("新"), at + 30});
        other.CommitTrans();
    }
    other.Close();
    ASSERT_GE(round, 4);
    // The same rows with the same values; rows of one key come in no fixed order.
    std::sort(atStart.begin(), atStart.end());
    std::sort(read.begin(), read.end());
    EXPECT_EQ(read.size(), atStart.size());
    EXPECT_TRUE(read == atStart) << "rows read twice, missed, or read as changed";
}

// Inside a read snapshot a statement that fails throws its error instead
// of showing it, so a read-through stops rather than take the failure for
// the end of its rows: through the fault hook at a forward-only read's
// start, and an engine's own error. Once the snapshot has ended a failing
// statement is shown as before.
TEST_P(ForwardOnlyReadTest, InAReadSnapshotAFailingStatementThrowsInsteadOfShowingABox)
{
    platform::MessageBoxScript boxes;
    {
        tablor::ReadSnapshot snapshot(m_db);
        ASSERT_EQ(snapshot.Failure(), nullptr);
        CADORecordset rs(&m_db);
        tablor::testing::FailStatement(1);
        EXPECT_THROW(rs.OpenForwardOnly(QStringLiteral("select qty from t_item order by qty")), CAdoError);
        tablor::testing::ClearFaults();
        EXPECT_THROW(rs.Open(QStringLiteral("select nocolumn from t_item")), CAdoError);
        EXPECT_EQ(rs.IsOpen(), 0);
    }
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(m_db.TransactionDepth(), 0);
    CADORecordset rs(&m_db);
    EXPECT_EQ(rs.Open(QStringLiteral("select nocolumn from t_item")), 0);
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(Count(), kRows);
}

INSTANTIATE_ON_BOTH_ENGINES(ForwardOnlyReadTest);

// What the server does for a forward-only read on PostgreSQL.
class ForwardOnlyServerTest : public ForwardOnlyReadTest {
protected:
    void SetUp() override
    {
        ForwardOnlyReadTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_pid = Scalar(QStringLiteral("select pg_backend_pid()"));
        ASSERT_TRUE(m_watcher.Open(Connection()));
    }
    void TearDown() override
    {
        m_watcher.Close();
        ForwardOnlyReadTest::TearDown();
    }

    // What the reading session holds, seen from another session: its state,
    // whether it holds a snapshot, its relation locks and its cursors.
    QString Held()
    {
        const QString session = testsupport::ReadText(
            &m_watcher,
            QStringLiteral("select state || ' xmin ' || coalesce(backend_xmin::text, 'none') || ' locks ' || "
                           "(select count(*) from pg_locks l where l.pid = a.pid and l.locktype = 'relation') "
                           "from pg_stat_activity a where a.pid = ?::int"),
            {m_pid});
        return session + QStringLiteral(" cursors ") + Scalar(QStringLiteral("select count(*) from pg_cursors"));
    }

    // The sessions of this database besides the window's and the watcher's,
    // of this process.
    QString OtherSessions()
    {
        return testsupport::ReadText(&m_watcher,
                                     QStringLiteral("select count(*) from pg_stat_activity where datname = "
                                                    "current_database() and backend_type = 'client backend' and "
                                                    "pid <> pg_backend_pid() and pid <> ?::int and "
                                                    "application_name = ?"),
                                     {m_pid, testsupport::ProcessSessionName()});
    }

    // Opens `statement` as a read alone, outside a transaction and in a
    // read snapshot, reads `rows` rows (their first column counting from
    // 1), then `afterRows`; waits until `what` of the reading session (of
    // pg_stat_activity) is `awaited`, lets another session add a row and
    // gives the read up. The statement must be stopped on the server, the
    // connection run the next statement at once, and a snapshot go on with
    // its moment.
    void GiveUpAReadAlone(const QString& statement, const QVariantList& params, int rows, const QString& what,
                          const QString& awaited, const std::function<void(CADORecordset&)>& afterRows = {})
    {
        CADODatabase other;
        ASSERT_TRUE(other.Open(Connection()));
        for (const bool inSnapshot : {false, true}) {
            SCOPED_TRACE(inSnapshot ? "in a read snapshot" : "outside a transaction");
            std::optional<tablor::ReadSnapshot> snapshot;
            if (inSnapshot)
                snapshot.emplace(m_db);
            const int before = Count();
            {
                CADORecordset rs(&m_db);
                ASSERT_EQ(rs.OpenForwardOnly(statement, params, CADORecordset::ForwardRead::Alone), 1);
                for (int read = 0; read < rows; ++read, rs.MoveNext())
                    ASSERT_EQ(rs.FieldInt(0), read + 1);
                if (afterRows)
                    afterRows(rs);
                QString seen;
                for (int attempt = 0; attempt < 300 && seen != awaited; ++attempt) {
                    if (attempt > 0)
                        QThread::msleep(10);
                    seen = testsupport::ReadText(
                        &m_watcher, QStringLiteral("select %1 from pg_stat_activity where pid = ?::int").arg(what),
                        {m_pid});
                }
                EXPECT_EQ(seen, awaited);
                testsupport::RunStatement(&other, QStringLiteral("insert into t_item (name, qty) values (?, ?)"),
                                          {QStringLiteral("新"), -1});
            }
            // Stopped on the server: its session is no longer busy with it.
            EXPECT_FALSE(testsupport::ReadText(&m_watcher,
                                               QStringLiteral("select state from pg_stat_activity where pid = ?::int"),
                                               {m_pid})
                             .startsWith(QLatin1String("active")));
            EXPECT_EQ(Count(), inSnapshot ? before : before + 1);
            EXPECT_EQ(m_db.TransactionDepth(), inSnapshot ? 1 : 0);
        }
        other.Close();
        EXPECT_EQ(Held(), QStringLiteral("idle xmin none locks 0 cursors 0"));
    }

    QString m_pid;
    CADODatabase m_watcher;
};

// Memory for sorts and held results, for every new session of the
// database, far below the whole result: an ordered read the server can
// give along an index comes as it is made, without the server building it
// whole in a temporary file of the reading session.
TEST_P(ForwardOnlyServerTest, TheFirstBatchComesWithoutTheServerBuildingTheWholeResult)
{
    Run(QStringLiteral("do $$ begin execute format('alter database %I set work_mem = ''640kB''', current_database()); "
                       "end $$"));
    const auto temporaryFiles = [&] {
        return Scalar(QStringLiteral("select count(*) from pg_ls_tmpdir() t join pg_stat_activity a on t.name like "
                                     "'pgsql_tmp' || a.pid || '.%' where a.datname = current_database()"));
    };
    CADORecordset rs(&m_db);
    ASSERT_EQ(rs.OpenForwardOnly(QStringLiteral("select * from t_item order by id")), 1);
    EXPECT_EQ(rs.FieldString(QStringLiteral("name")), QStringLiteral("名0"));
    EXPECT_EQ(temporaryFiles(), QStringLiteral("0"));
    int read = 0;
    for (; !rs.IsEOF(); rs.MoveNext())
        ++read;
    EXPECT_EQ(read, kRows);
}

// A read outside a transaction reads on the window's own session: no other
// session is opened for it. While nothing else runs on the connection it
// reads in a read-only transaction of its own (its snapshot and its share
// locks); a statement run meanwhile ends that transaction first, the
// session then idle with no snapshot (it holds back no clean-up) and no
// lock, the server keeping the rows left for the read's cursor, and every
// row still comes once, in order. Once the read is given up nothing is held.
TEST_P(ForwardOnlyServerTest, OutsideATransactionTheReadUsesTheWindowsSessionAndHoldsNothingOnceGivenUp)
{
    const QString idle = QStringLiteral("idle xmin none locks 0 cursors 0");
    // The window's session seen from the watcher alone, once it waits for
    // its client (a batch asked for ahead may still be on its way).
    const auto waiting = [&] {
        QString seen;
        for (int attempt = 0; attempt < 300 && !seen.startsWith(QLatin1String("idle")); ++attempt) {
            if (attempt > 0)
                QThread::msleep(10);
            seen = testsupport::ReadText(
                &m_watcher,
                QStringLiteral("select state || case when backend_xmin is null then ' no snapshot' else ' snapshot' "
                               "end || case when (select count(*) from pg_locks l where l.pid = a.pid and "
                               "l.locktype = 'relation') = 0 then ' no lock' else ' locks' end "
                               "from pg_stat_activity a where a.pid = ?::int"),
                {m_pid});
        }
        return seen;
    };
    {
        CADORecordset rs(&m_db);
        ASSERT_EQ(rs.OpenForwardOnly(QStringLiteral("select * from t_item where qty >= ? order by id"), {0}), 1);
        EXPECT_EQ(OtherSessions(), QStringLiteral("0"));
        EXPECT_EQ(waiting(), QStringLiteral("idle in transaction snapshot locks"));
        int read = 0;
        for (; read < 7000; ++read, rs.MoveNext())
            ASSERT_EQ(rs.FieldInt(QStringLiteral("qty")), read);
        // Another statement on the connection.
        EXPECT_EQ(Count(), kRows);
        EXPECT_EQ(waiting(), QStringLiteral("idle no snapshot no lock"));
        for (; read < 9000; ++read, rs.MoveNext())
            ASSERT_EQ(rs.FieldInt(QStringLiteral("qty")), read);
        EXPECT_EQ(OtherSessions(), QStringLiteral("0"));
        // Given up in its second batch.
    }
    EXPECT_EQ(Held(), idle);
    // A write that waits for no reader.
    testsupport::RunStatement(&m_watcher, QStringLiteral("delete from t_item where qty >= ?"), {100});
    EXPECT_EQ(Count(), 100);
}

// A read outside a transaction whose statement fails past the rows it has
// taken in when the connection runs another statement: that statement runs
// and is answered, and the read stops with the failure once it has given
// the rows it had.
TEST_P(ForwardOnlyServerTest, OutsideATransactionAFailureOfTheRowsLeftStopsTheReadNotTheStatementMeanwhile)
{
    constexpr int kFailingRow = 7000; // in the second batch
    CADORecordset rs(&m_db);
    ASSERT_EQ(rs.OpenForwardOnly(kFailingStatement, {kFailingRow}), 1);
    EXPECT_EQ(Count(), kRows);
    int read = 0;
    const QString failure = ReadUntilItFails(rs, read);
    EXPECT_EQ(failure, DivisionByZero());
    EXPECT_LT(read, kFailingRow);
    EXPECT_GE(read, 4999); // the first batch
    rs.Close();
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from pg_cursors")), QStringLiteral("0"));
}

// In a read snapshot the read runs on the snapshot's own session: no
// other session is opened for it, and between its batches the connection
// runs other statements of the snapshot, which see its moment, while
// another workstation writes. Every row comes once, in order; the snapshot's
// end leaves no cursor.
TEST_P(ForwardOnlyServerTest, InAReadSnapshotTheReadUsesTheSnapshotsSessionAndItsConnectionRunsStatementsMeanwhile)
{
    CADODatabase other;
    ASSERT_TRUE(other.Open(Connection()));
    std::vector<int> read;
    {
        tablor::ReadSnapshot snapshot(m_db);
        CADORecordset rs(&m_db);
        ASSERT_EQ(rs.OpenForwardOnly(QStringLiteral("select qty from t_item where qty >= ? order by qty"), {0}), 1);
        EXPECT_EQ(OtherSessions(), QStringLiteral("1")); // the other workstation's
        for (; !rs.IsEOF(); rs.MoveNext()) {
            read.push_back(rs.FieldInt(0));
            if (read.size() % 2500 != 0)
                continue;
            testsupport::RunStatement(&other, QStringLiteral("insert into t_item (name, qty) values (?, ?)"),
                                      {QStringLiteral("新"), -int(read.size())});
            CADORecordset inner(&m_db);
            ASSERT_EQ(inner.Open(QStringLiteral("select count(*) from t_item where qty <= ?"), {read.back()}), 1);
            EXPECT_EQ(inner.FieldInt(0), read.back() + 1);
        }
    }
    other.Close();
    ASSERT_EQ(int(read.size()), kRows);
    for (int i = 0; i < kRows; ++i)
        ASSERT_EQ(read[size_t(i)], i);
    EXPECT_EQ(Held(), QStringLiteral("idle xmin none locks 0 cursors 0"));
}

// A read given up in a read snapshot while the server is still making its
// rows (one of them waits an hour) stops the statement there and then, and
// the snapshot goes on: its next statements run and see its moment.
TEST_P(ForwardOnlyServerTest, InAReadSnapshotAReadGivenUpStopsItsStatementAndTheSnapshotGoesOn)
{
    CADODatabase other;
    ASSERT_TRUE(other.Open(Connection()));
    {
        tablor::ReadSnapshot snapshot(m_db);
        {
            CADORecordset rs(&m_db);
            ASSERT_EQ(rs.OpenForwardOnly(QStringLiteral("select qty, case when qty = ? then pg_sleep(3600)::text end "
                                                        "from t_item order by qty"),
                                         {kRows - 10}),
                      1);
            for (int i = 0; i < 10; ++i)
                rs.MoveNext();
            EXPECT_EQ(rs.FieldInt(0), 10);
            testsupport::RunStatement(&other, QStringLiteral("insert into t_item (name, qty) values (?, ?)"),
                                      {QStringLiteral("新"), -1});
        }
        EXPECT_EQ(Scalar(QStringLiteral("select count(*) from t_item")), QString::number(kRows));
        CADORecordset again(&m_db);
        ASSERT_EQ(again.OpenForwardOnly(QStringLiteral("select qty from t_item where qty < ? order by qty"), {3}), 1);
        int read = 0;
        for (; !again.IsEOF(); again.MoveNext())
            EXPECT_EQ(again.FieldInt(0), read++);
        EXPECT_EQ(read, 3);
        EXPECT_EQ(m_db.TransactionDepth(), 1);
    }
    other.Close();
    EXPECT_EQ(m_db.TransactionDepth(), 0);
    EXPECT_EQ(Count(), kRows + 1);
    EXPECT_EQ(Held(), QStringLiteral("idle xmin none locks 0 cursors 0"));
}

// A statement failing past the read's first batch, read in a read
// snapshot, stops the read with its error.
TEST_P(ForwardOnlyServerTest, InAReadSnapshotAStatementFailingPastItsFirstBatchStopsTheReadWithItsError)
{
    constexpr int kFailingRow = 7000; // in the second batch
    int read = 0;
    QString failure;
    {
        tablor::ReadSnapshot snapshot(m_db);
        CADORecordset rs(&m_db);
        ASSERT_EQ(rs.OpenForwardOnly(kFailingStatement, {kFailingRow}), 1);
        failure = ReadUntilItFails(rs, read);
    }
    EXPECT_EQ(failure, DivisionByZero());
    EXPECT_LT(read, kFailingRow);
    EXPECT_EQ(m_db.TransactionDepth(), 0);
    EXPECT_EQ(Count(), kRows);
}

// A session the server ends between two batches stops the read in the
// system's words, never in the driver's nor as the end of its rows; the
// next statement reads on a session opened again.
TEST_P(ForwardOnlyServerTest, ASessionEndedBetweenBatchesStopsTheReadInTheSystemsWords)
{
    for (const bool inSnapshot : {false, true}) {
        SCOPED_TRACE(inSnapshot ? "in a read snapshot" : "outside a transaction");
        int read = 0;
        QString failure;
        {
            std::optional<tablor::ReadSnapshot> snapshot;
            if (inSnapshot)
                snapshot.emplace(m_db);
            CADORecordset rs(&m_db);
            ASSERT_EQ(rs.OpenForwardOnly(QStringLiteral("select * from t_item order by id")), 1);
            rs.MoveNext();
            ASSERT_TRUE(testsupport::EndServerSession(m_db, Connection()));
            failure = ReadUntilItFails(rs, read);
        }
        EXPECT_EQ(failure, tablor::ConnectionLostText());
        EXPECT_LT(read, kRows);
        EXPECT_EQ(m_db.TransactionDepth(), 0);
        EXPECT_EQ(Count(), kRows);
    }
}

// A read alone on its connection, outside a transaction and in a read
// snapshot: the statement itself runs on the server (no cursor), which
// sends its rows as the client takes them. The client holds a batch at
// most and the server waits to send the rest; given up mid-statement, the
// statement is stopped there and then (a row further on would sleep an
// hour), and the connection runs the next statement at once, the snapshot
// going on with its moment.
TEST_P(ForwardOnlyServerTest, AReadAloneStreamsItsStatementHoldingABatchAndGivenUpIsStoppedOnTheServer)
{
    constexpr int kStreamed = 200000; // of 1,000 bytes each, far more than the network holds
    GiveUpAReadAlone(QStringLiteral("select i, repeat('x', 1000) as pad, case when i = ? then pg_sleep(3600)::text "
                                    "end as late from generate_series(1, ?) i"),
                     {kStreamed - 10, kStreamed}, 6000,
                     // The statement itself, its rows waiting for the client.
                     QStringLiteral("left(query, 9) || ' ' || state || ' ' || coalesce(wait_event, '')"),
                     QStringLiteral("select i, active ClientWrite"),
                     [](CADORecordset& rs) { EXPECT_LE(rs.GetRecordset()->RowCount(), 5000); });
}

// A read alone takes its next batch in while the caller reads the one it
// has. Given up while that batch waits for a row the server is still
// making (one that would sleep an hour), the statement is stopped there
// and then, the connection runs the next statement at once and a read
// snapshot goes on with its moment.
TEST_P(ForwardOnlyServerTest, AReadAloneGivenUpWhileItsNextBatchWaitsOnTheServerIsStoppedThere)
{
    // The sleeping row in the second batch, which comes ahead.
    GiveUpAReadAlone(QStringLiteral("select i, case when i = ? then pg_sleep(3600)::text end as late "
                                    "from generate_series(1, ?) i"),
                     {6000, 20000}, 10, QStringLiteral("coalesce(wait_event, '')"), QStringLiteral("PgSleep"));
}

// A read alone gives every row once, in order, with its values; a
// statement run on its connection all the same first takes in the rows
// left, and the read goes on with them.
TEST_P(ForwardOnlyServerTest, AReadAloneGivesEveryRowInOrderAlsoWhenAnotherStatementRunsMeanwhile)
{
    for (const bool inSnapshot : {false, true})
        for (const bool statementMeanwhile : {false, true}) {
            SCOPED_TRACE(std::string(inSnapshot ? "in a read snapshot" : "outside a transaction")
                         + (statementMeanwhile ? ", a statement meanwhile" : ""));
            std::optional<tablor::ReadSnapshot> snapshot;
            if (inSnapshot)
                snapshot.emplace(m_db);
            CADORecordset rs(&m_db);
            ASSERT_EQ(rs.OpenForwardOnly(QStringLiteral("select name, amount, qty, dtwhen from t_item where qty >= ? "
                                                        "order by qty"),
                                         {0}, CADORecordset::ForwardRead::Alone),
                      1);
            int read = 0;
            for (; !rs.IsEOF(); rs.MoveNext(), ++read) {
                ASSERT_EQ(rs.FieldInt(QStringLiteral("qty")), read);
                ASSERT_EQ(rs.FieldString(QStringLiteral("name")), QStringLiteral("名%1").arg(read));
                ASSERT_DOUBLE_EQ(rs.FieldFloat(QStringLiteral("amount")), read / 4.0);
                ASSERT_EQ(rs.FieldODT(QStringLiteral("dtwhen")), Moment(read));
                if (statementMeanwhile && read == 100) {
                    EXPECT_EQ(Count(), kRows);
                }
            }
            EXPECT_EQ(read, kRows);
        }
}

// A read alone whose statement fails past the rows given stops with the
// failure, never as the end of its rows; the connection goes on (the
// snapshot, failed, is rolled back at its end).
TEST_P(ForwardOnlyServerTest, AReadAloneFailingMidStatementStopsWithItsError)
{
    constexpr int kFailingRow = 7000; // in the second batch
    for (const bool inSnapshot : {false, true}) {
        SCOPED_TRACE(inSnapshot ? "in a read snapshot" : "outside a transaction");
        platform::MessageBoxScript boxes;
        int read = 0;
        QString failure;
        {
            std::optional<tablor::ReadSnapshot> snapshot;
            if (inSnapshot)
                snapshot.emplace(m_db);
            CADORecordset rs(&m_db);
            ASSERT_EQ(rs.OpenForwardOnly(kFailingStatement, {kFailingRow}, CADORecordset::ForwardRead::Alone), 1);
            failure = ReadUntilItFails(rs, read);
        }
        EXPECT_EQ(failure, DivisionByZero());
        EXPECT_LT(read, kFailingRow);
        EXPECT_EQ(m_db.TransactionDepth(), 0);
        EXPECT_EQ(Count(), kRows);
    }
}

// A read waiting on the server (for rows it is still sorting, or for a
// statement that takes long) stopped from another thread is stopped on the
// server there and then, however it reads; the read fails as cancelled,
// never as a read without rows, and once resumed its connection goes on,
// the same session.
TEST_P(ForwardOnlyServerTest, AReadWaitingOnTheServerStoppedFromAnotherThreadEndsAtOnce)
{
    struct Case {
        const char* name;
        QString statement;
        std::function<int(CADORecordset&, const QString&)> open;
    };
    const auto alone = [](CADORecordset& rs, const QString& sql) {
        return rs.OpenForwardOnly(sql, {}, CADORecordset::ForwardRead::Alone);
    };
    const auto amongOthers = [](CADORecordset& rs, const QString& sql) { return rs.OpenForwardOnly(sql); };
    const auto whole = [](CADORecordset& rs, const QString& sql) { return rs.Open(sql); };
    const Case cases[] = {
        {"a read alone waiting for its sort",
         QStringLiteral("select g from generate_series(1, 5000000) g order by g desc"), alone},
        {"a forward-only read waiting for its statement", QStringLiteral("select 1, pg_sleep(120)"), amongOthers},
        {"a read waiting for its statement", QStringLiteral("select 1, pg_sleep(120)"), whole},
    };
    const std::function<void()> stop = m_db.StatementStopper();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> done{false};
        std::thread stopping([&] {
            // Once the server works on it (a cursor's rows: on its fetch).
            QString seen;
            while (!done && seen != QLatin1String("1")) {
                QThread::msleep(5);
                seen = testsupport::ReadText(
                    &m_watcher,
                    QStringLiteral("select count(*) from pg_stat_activity where pid = ?::int and state = 'active' "
                                   "and (query like ? or query like 'FETCH%')"),
                    {m_pid, c.statement});
            }
            stop();
        });
        QString failure;
        {
            tablor::ReadSnapshot snapshot(m_db);
            CADORecordset rs(&m_db);
            try {
                EXPECT_EQ(c.open(rs, c.statement), 1);
                int read = 0;
                failure = ReadUntilItFails(rs, read);
                if (failure.isEmpty())
                    ADD_FAILURE() << "read on after the stop: " << read << " rows";
            } catch (const CAdoError& error) {
                failure = error.Description();
                EXPECT_TRUE(tablor::IsCancelled(error));
            }
        }
        done = true;
        stopping.join();
        EXPECT_EQ(failure, tablor::CancelledText());
        m_db.ResumeStatements();
        EXPECT_EQ(Scalar(QStringLiteral("select pg_backend_pid()")), m_pid);
        EXPECT_EQ(Count(), kRows);
    }
    EXPECT_EQ(Held(), QStringLiteral("idle xmin none locks 0 cursors 0"));
}

INSTANTIATE_TEST_SUITE_P(Engines, ForwardOnlyServerTest, ::testing::Values(Engine::PostgreSQL),
                         testsupport::EngineParamName);
