// A list's query result on each engine, read whole on a thread and a
// connection of its own: 查询 returns before its first page is read (also
// while another read holds the context's read connection, or the server
// holds the statement back) and the list shows it when it comes; a context
// reads through one read connection at a time; let go while it waits for
// that connection it reads nothing, and let go while its statement sorts,
// it returns at once and its statement stops; a connection gone silent at
// the read's end never holds the window scrolling the list to its end, nor
// closing it; the read connection kept for the next read is let go once
// idle; a server with no session left fails the 查询, saying so, and nothing
// is read on the desk's own connection; a first page that cannot be read,
// a store on a full disk or one that cannot read back shows every row it
// kept or can give, then says once that the list is incomplete.

#include <DatabaseHolder.h>
#include <DatabaseTest.h>
#include <PostgresProxy.h>
#include <TestSupport.h>

#include <Varnik/Global.h>
#include <Varnik/QueryResult.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Tablor/ConnectionString.h>
#include <Tablor/StatementObserver.h>

#include <platform/AbandonedWork.h>
#include <platform/MessageBox.h>
#include <platform/ResultList.h>
#include <platform/RowList.h>
#include <platform/RowSpill.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScrollBar>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

using testsupport::Engine;
using Fault = testsupport::PostgresProxy::Fault;

namespace {

constexpr int kPageRows = 200;
constexpr int kRows = 2000;
// Rows enough to go well past the rows a store holds in memory into its file.
constexpr int kStoredRows = 20000;

// What the window's thread did meanwhile: the longest time its timer went
// without running, while the object lives.
class WindowGaps {
public:
    WindowGaps()
    {
        m_clock.start();
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_timer.start();
    }
    qint64 Longest() const { return std::max(m_longest, m_clock.elapsed() - m_last); }

private:
    QElapsedTimer m_clock;
    QTimer m_timer;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// The list's rows are `rows` once the window has handled what came, within
// a generous bound.
bool ListReaches(const platform::RowListView& list, int rows)
{
    const QDeadlineTimer deadline(30000);
    while (list.RowCount() < rows && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return list.RowCount() == rows;
}

void ScrollToTheEnd(platform::RowListView& list)
{
    list.doItemsLayout();
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
}

qint64 MillisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

class QueryResultTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        m_scratch = std::make_unique<testsupport::ScratchDatabase>(GetParam());
        if (!m_scratch->Available())
            GTEST_SKIP() << "no PostgreSQL test cluster";
        ASSERT_EQ(m_db.Open(Connection()), 1);
        m_global = std::make_unique<CGlobal>();
        ASSERT_EQ(m_global->InitGlobal(Connection()), 1);
    }
    void TearDown() override
    {
        // Reads let go end before their database goes.
        EXPECT_TRUE(platform::WaitForAbandonedWork(60000));
        m_global.reset();
        m_db.Close();
        m_scratch.reset();
    }

    bool IsSqlite() const { return GetParam() == Engine::SQLite; }
    QString Connection() const { return m_scratch->ConnectionString(); }

    // Rows 1 to `rows`: the number, and it in 100 digits.
    QString NumberedRows() const
    {
        return IsSqlite() ? QStringLiteral("with recursive g(i) as (select 1 union all select i + 1 from g where i < ?) "
                                           "select i, printf('%0100d', i) from g")
                          : QStringLiteral("select i, lpad(i::text, 100, '0') from generate_series(1, ?) i");
    }

    // A list's read of NumberedRows: a page, then the rest.
    varnik::QueryResult::Read NumberedRead(int rows) const
    {
        return [sql = NumberedRows(), rows](CADODatabase& db, varnik::ResultRows& into) {
            CADORecordset rs(&db);
            if (rs.OpenForwardOnly(sql, {rows}, CADORecordset::ForwardRead::Alone) != 1)
                throw CAdoError(QStringLiteral("not read"));
            int read = 0;
            for (; !rs.IsEOF(); rs.MoveNext()) {
                into.Add({{rs.FieldString(0), rs.FieldString(1)}, rs.FieldInt(0)});
                if (++read == kPageRows)
                    into.FirstPageRead();
            }
            if (read < kPageRows)
                into.FirstPageRead();
        };
    }

    // Sessions of the test's database besides the test's own (PostgreSQL).
    int OtherSessions()
    {
        return testsupport::ReadCount(&m_db, QStringLiteral("select count(*) from pg_stat_activity where datname = "
                                                           "current_database() and pid <> pg_backend_pid()"));
    }

    std::unique_ptr<testsupport::ScratchDatabase> m_scratch;
    CADODatabase m_db;
    std::unique_ptr<CGlobal> m_global;
};

// 查询 shown, then let go (a new 查询, the page closed) while the rest of
// its read sorts on the server or in SQLite: the result returns at once,
// its statement stops without running to its end, and the read ends
// behind it, its connection reading the next 查询.
TEST_P(QueryResultTest, LetGoWhileItsStatementSortsItReturnsAtOnceAndTheStatementStops)
{
    const QString sorting =
        IsSqlite() ? QStringLiteral("with recursive g(i) as (select 1 union all select i + 1 from g where i < 6000000) "
                                    "select i from g order by i desc")
                   : QStringLiteral("select g from generate_series(1, 5000000) g order by g desc");
    const auto sorted = std::make_shared<std::atomic<bool>>(false);
    auto result = std::make_unique<varnik::QueryResult>(
        m_global.get(), [first = NumberedRead(kPageRows), sorting, sorted](CADODatabase& db, varnik::ResultRows& rows) {
            first(db, rows);
            CADORecordset rs(&db);
            if (rs.OpenForwardOnly(sorting, {}, CADORecordset::ForwardRead::Alone) == 1 && !rs.IsEOF())
                *sorted = true;
        });
    result->Start({});
    ASSERT_TRUE(result->WaitForFirstPage(30000));
    ASSERT_EQ(result->FirstPageCount(), kPageRows);
    // The sort under way.
    QThread::msleep(150);
    const auto letGo = std::chrono::steady_clock::now();
    result.reset();
    EXPECT_LT(MillisecondsSince(letGo), 1000) << "the window waited for the read";
    ASSERT_TRUE(platform::WaitForAbandonedWork(30000));
    EXPECT_LT(MillisecondsSince(letGo), 5000) << "the read ended long after it was let go";
    EXPECT_FALSE(*sorted) << "the statement sorted to its end";

    varnik::QueryResult next(m_global.get(), NumberedRead(kRows));
    next.Start({});
    ASSERT_TRUE(next.WaitForRelease(30000));
    EXPECT_EQ(next.GetState(), platform::RowResult::State::Complete) << next.FailureText().toStdString();
    EXPECT_EQ(next.Count(), kRows);
}

// 查询 while another read of the context holds its read connection: the
// list is shown at once, empty, with the window's events running, and its
// first page comes once the connection is let go, read through it.
TEST_P(QueryResultTest, QueryReturnsBeforeItsFirstPageAndTheListShowsItWhenItComes)
{
    QString error;
    CGlobal::ReadConnection held = m_global->TakeReadConnection(error);
    ASSERT_TRUE(held) << error.toStdString();
    platform::RowListView list;
    platform::ResultList shown(&list, kPageRows);
    shown.Show(std::make_unique<varnik::QueryResult>(m_global.get(), NumberedRead(kRows)));
    QCoreApplication::processEvents();
    EXPECT_EQ(list.RowCount(), 0);
    EXPECT_FALSE(shown.Result()->HasFirstPage());
    EXPECT_TRUE(shown.HasMore());

    held.reset();
    ASSERT_TRUE(ListReaches(list, kPageRows));
    EXPECT_EQ(list.Text(0, 0), QStringLiteral("1"));
    ASSERT_TRUE(shown.WaitForRead(30000));
    EXPECT_EQ(shown.Result()->GetState(), platform::RowResult::State::Complete);
    EXPECT_EQ(shown.Result()->Count(), kRows);
}

// Two reads of one context at once: the second waits, off the caller's
// thread, until the first has let the read connection go, then reads
// through it; the context never holds more than its own session and one
// read connection (PostgreSQL counts them).
TEST_P(QueryResultTest, AContextReadsThroughOneReadConnectionAtATime)
{
    varnik::testing::ResultReadHold hold;
    varnik::QueryResult first(m_global.get(), NumberedRead(kRows));
    first.Start({});
    ASSERT_TRUE(first.WaitForFirstPage(30000));
    varnik::QueryResult second(m_global.get(), NumberedRead(kRows));
    second.Start({});
    // The first holds the connection behind its first page.
    EXPECT_FALSE(second.WaitForFirstPage(300));
    if (!IsSqlite())
        EXPECT_EQ(OtherSessions(), 2) << "the context's own and one read connection";

    hold.Release();
    for (const varnik::QueryResult* result : {&first, &second}) {
        ASSERT_TRUE(result->WaitForRelease(30000));
        EXPECT_EQ(result->GetState(), platform::RowResult::State::Complete) << result->FailureText().toStdString();
        EXPECT_EQ(result->Count(), kRows);
    }
    if (!IsSqlite())
        EXPECT_EQ(OtherSessions(), 2) << "the context's own and the read connection it keeps";
}

// A result let go while it waits for the context's read connection stops
// waiting: its read ends, reading nothing, while the connection is still
// held elsewhere.
TEST_P(QueryResultTest, LetGoWhileItWaitsForTheReadConnectionItEndsReadingNothing)
{
    QString error;
    CGlobal::ReadConnection held = m_global->TakeReadConnection(error);
    ASSERT_TRUE(held) << error.toStdString();
    std::atomic<int> reads{0};
    auto result = std::make_unique<varnik::QueryResult>(
        m_global.get(), [&reads](CADODatabase&, varnik::ResultRows&) { ++reads; });
    result->Start({});
    result.reset();
    EXPECT_TRUE(platform::WaitForAbandonedWork(30000));
    EXPECT_EQ(reads, 0);
    EXPECT_TRUE(held);
}

// A first page that cannot be read: the list ends at once in the row that
// says it is incomplete, and one box says why.
TEST_P(QueryResultTest, AFirstPageThatCannotBeReadIsToldOnceAndTheListSaysItIsIncomplete)
{
    platform::MessageBoxScript boxes;
    const testsupport::FailingStatements failing(NumberedRows().left(20));
    platform::RowListView list;
    platform::ResultList shown(&list, kPageRows);
    shown.Show(std::make_unique<varnik::QueryResult>(m_global.get(), NumberedRead(kRows)));
    ASSERT_TRUE(ListReaches(list, 1));
    EXPECT_EQ(list.Text(0, 0), platform::ResultList::IncompleteText());
    EXPECT_FALSE(shown.HasMore());
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_TRUE(boxes.Texts()[0].startsWith(QStringLiteral("查询失败：读取数据时出错。\nInjected fault")))
        << boxes.Texts()[0].toStdString();
}

// The rows of the list on a full disk: every row the store kept, in order,
// then the row that says the list is incomplete, and one box that says why.
TEST_P(QueryResultTest, UnderAFullDiskTheListShowsEveryRowItsStoreKeptAndSaysOnceItIsIncomplete)
{
    platform::MessageBoxScript boxes;
    const platform::testing::RowSpillFileFaults fullDisk(0, -1);
    platform::RowListView list;
    platform::ResultList shown(&list, kPageRows);
    shown.Show(std::make_unique<varnik::QueryResult>(m_global.get(), NumberedRead(kStoredRows)));
    shown.FetchAll();
    ASSERT_NE(shown.Result(), nullptr);
    const qint64 kept = shown.Result()->Count();
    EXPECT_GT(kept, platform::RowSpill::kRowsInMemory);
    EXPECT_LT(kept, kStoredRows);
    ASSERT_EQ(list.RowCount(), kept + 1);
    for (int row = 0; row < kept; ++row)
        ASSERT_EQ(list.Text(row, 0), QString::number(row + 1));
    EXPECT_EQ(list.Text(int(kept), 0), platform::ResultList::IncompleteText());
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0], QStringLiteral("查询失败：读取数据时出错。\n查询结果不能写入临时文件：")
                                    + QString::fromLocal8Bit(std::strerror(ENOSPC)));
}

// The rows of a list read whole whose store's file cannot be read back
// past a byte: every row before it, in order, then the row that says the
// list is incomplete, and one box that says why.
TEST_P(QueryResultTest, AStoreThatCannotReadBackShowsEveryRowBeforeTheFirstItCannotGiveAndSaysOnceItIsIncomplete)
{
    platform::MessageBoxScript boxes;
    platform::RowListView list;
    platform::ResultList shown(&list, kPageRows);
    shown.Show(std::make_unique<varnik::QueryResult>(m_global.get(), NumberedRead(kStoredRows)));
    ASSERT_TRUE(shown.WaitForRead(30000));
    ASSERT_EQ(shown.Result()->GetState(), platform::RowResult::State::Complete);

    const platform::testing::RowSpillFileFaults badDisk(-1, 1000 * 1000);
    shown.FetchAll();
    const int readable = list.RowCount() - 1;
    EXPECT_GT(readable, platform::RowSpill::kRowsInMemory);
    EXPECT_LT(readable, kStoredRows);
    for (int row = 0; row < readable; ++row)
        ASSERT_EQ(list.Text(row, 0), QString::number(row + 1));
    EXPECT_EQ(list.Text(readable, 0), platform::ResultList::IncompleteText());
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0], QStringLiteral("查询失败：读取数据时出错。\n查询结果不能从临时文件读出：")
                                    + QString::fromLocal8Bit(std::strerror(EIO)));
}

INSTANTIATE_ON_BOTH_ENGINES(QueryResultTest);

using QueryResultServerTest = QueryResultTest;

// The read's last step, its ROLLBACK, meets a connection gone silent: the
// list scrolled to its end shows every row with the window's thread
// answering throughout, the result is complete while its connection is
// still held, and closing the list returns at once; the read ends behind
// once the network answers.
TEST_P(QueryResultServerTest, ASilentConnectionAtTheReadsEndNeverHoldsTheWindowScrollingOrClosingTheList)
{
    testsupport::PostgresProxy proxy(Connection());
    CGlobal desk;
    ASSERT_EQ(desk.InitGlobal(proxy.ConnectionString()), 1);
    proxy.Arm(Fault::Silence, QStringLiteral("ROLLBACK"));

    platform::RowListView list;
    list.resize(300, 200);
    list.show();
    auto* shown = new platform::ResultList(&list, kPageRows);
    shown->Show(std::make_unique<varnik::QueryResult>(&desk, NumberedRead(kRows)));
    ASSERT_TRUE(ListReaches(list, kPageRows));

    const WindowGaps gaps;
    QEventLoop loop;
    QTimer scroll;
    scroll.setInterval(10);
    QObject::connect(&scroll, &QTimer::timeout, [&] {
        if (list.RowCount() >= kRows && !shown->HasMore())
            loop.quit();
        else
            ScrollToTheEnd(list);
    });
    scroll.start();
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    scroll.stop();
    EXPECT_EQ(list.RowCount(), kRows);
    EXPECT_EQ(proxy.Struck(), 1) << "the read's ROLLBACK was not held";
    EXPECT_EQ(shown->Result()->GetState(), platform::RowResult::State::Complete);
    EXPECT_FALSE(shown->Result()->WaitForRelease(0)) << "the silent connection was not the read's";

    const auto closing = std::chrono::steady_clock::now();
    delete shown;
    EXPECT_LT(MillisecondsSince(closing), 1000) << "closing the list waited for the read";
    QCoreApplication::processEvents();
    EXPECT_LT(gaps.Longest(), 2000) << "the window's thread stopped answering";

    proxy.Resume();
    EXPECT_TRUE(platform::WaitForAbandonedWork(60000));
}

// A read connection kept once the read ended is let go when no read has
// used it for a while: the desk holds its own session alone, and the next
// 查询 opens one again.
TEST_P(QueryResultServerTest, AReadConnectionIdleForAWhileIsLetGo)
{
    const varnik::testing::ReadConnectionIdleTime idle(std::chrono::milliseconds(300));
    {
        varnik::QueryResult result(m_global.get(), NumberedRead(kRows));
        result.Start({});
        ASSERT_TRUE(result.WaitForRelease(30000));
        EXPECT_EQ(OtherSessions(), 2) << "the context's own and the read connection it keeps";
    }
    const QDeadlineTimer deadline(20000);
    while (OtherSessions() > 1 && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_EQ(OtherSessions(), 1);

    varnik::QueryResult next(m_global.get(), NumberedRead(kRows));
    next.Start({});
    ASSERT_TRUE(next.WaitForRelease(30000));
    EXPECT_EQ(next.Count(), kRows);
}

// The server holds the read's statement back, then a network cuts it:
// 查询 returns at once and the window answers while the statement is held,
// the first rows come once the server answers; a read cut off is told once
// when its failure comes, and closing the list behind a silent statement
// returns at once, the read ending behind once the network answers.
TEST_P(QueryResultServerTest, QueryBehindAHeldOrCutStatementNeverHoldsTheWindowAndTellsItsOutcomeOnce)
{
    testsupport::PostgresProxy proxy(Connection());
    CGlobal desk;
    ASSERT_EQ(desk.InitGlobal(proxy.ConnectionString()), 1);
    const QString statement = NumberedRows().left(20);
    platform::MessageBoxScript boxes;
    platform::RowListView list;
    auto* shown = new platform::ResultList(&list, kPageRows);

    proxy.Arm(Fault::HoldBack, statement);
    shown->Show(std::make_unique<varnik::QueryResult>(&desk, NumberedRead(kRows)));
    int ticks = 0;
    QTimer window;
    window.setInterval(5);
    QObject::connect(&window, &QTimer::timeout, [&ticks] { ++ticks; });
    window.start();
    const QDeadlineTimer struck(30000);
    while ((proxy.Struck() < 1 || ticks < 5) && !struck.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(proxy.Struck(), 1);
    EXPECT_GE(ticks, 5) << "the window's thread stopped answering";
    EXPECT_EQ(list.RowCount(), 0);
    EXPECT_EQ(shown->Result()->GetState(), platform::RowResult::State::Reading);
    proxy.Resume();
    ASSERT_TRUE(ListReaches(list, kPageRows));
    ASSERT_TRUE(shown->WaitForRead(30000));

    proxy.Arm(Fault::Reset, statement);
    shown->Show(std::make_unique<varnik::QueryResult>(&desk, NumberedRead(kRows)));
    ASSERT_TRUE(ListReaches(list, 1));
    EXPECT_EQ(list.Text(0, 0), platform::ResultList::IncompleteText());
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_TRUE(boxes.Texts()[0].startsWith(QStringLiteral("查询失败："))) << boxes.Texts()[0].toStdString();

    proxy.Arm(Fault::Silence, statement);
    shown->Show(std::make_unique<varnik::QueryResult>(&desk, NumberedRead(kRows)));
    const QDeadlineTimer silent(30000);
    while (proxy.Struck() < 3 && !silent.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(proxy.Struck(), 3);
    delete shown;
    EXPECT_FALSE(platform::WaitForAbandonedWork(0)) << "closing the list waited for the silent read";
    window.stop();
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.Texts().size(), 1u);
    proxy.Resume();
    EXPECT_TRUE(platform::WaitForAbandonedWork(60000));
}

// A server with room for the desk's own session alone (a role's
// connection limit, so the shared test cluster stays open to every other
// test): each 查询 fails, saying that the server is full and what to set,
// and reads nothing on the desk's own connection, which belongs to the
// window's thread; once the server has room, the next reads whole.
TEST_P(QueryResultServerTest, WithNoSessionLeftTheQueryFailsSayingTheServerIsFull)
{
    static std::atomic<int> roles{0};
    const QString role = QStringLiteral("one_session_%1_%2").arg(QCoreApplication::applicationPid()).arg(++roles);
    const QString password = QStringLiteral("Pw%1").arg(QDateTime::currentMSecsSinceEpoch());
    testsupport::RunStatement(
        &m_db, QStringLiteral("create role %1 login password '%2' connection limit 1").arg(role, password), {});
    const auto settings = tablor::ConnectionString::Parse(Connection());
    ASSERT_TRUE(settings.has_value());
    QString asRole = Connection();
    asRole.replace(QStringLiteral("User ID=") + settings->Value(QStringLiteral("User ID")),
                   QStringLiteral("User ID=") + role);
    asRole.replace(QStringLiteral("Password=") + settings->Value(QStringLiteral("Password")),
                   QStringLiteral("Password=") + password);
    {
        platform::MessageBoxScript boxes;
        CGlobal desk;
        ASSERT_EQ(desk.InitGlobal(asRole), 1) << desk.GetConnection()->LastOpenError().toStdString();
        const QString full = QStringLiteral("查询失败：连接不上数据库。\n")
                             + tablor::OpenRefusalText(tablor::OpenRefusal::ServerFull, false) + QLatin1Char('\n');
        int statements = 0;
        const tablor::StatementObserver previous = tablor::SetStatementObserver(
            [&statements](const QString&, const QVariantList&) { ++statements; });
        for (int query = 0; query < 2; ++query) {
            varnik::QueryResult result(&desk, NumberedRead(kRows));
            result.Start({});
            ASSERT_TRUE(result.WaitForRelease(30000));
            EXPECT_EQ(result.GetState(), platform::RowResult::State::Failed);
            EXPECT_EQ(result.Count(), 0);
            EXPECT_TRUE(result.FailureText().startsWith(full) && result.FailureText().size() > full.size())
                << result.FailureText().toStdString();
        }
        tablor::SetStatementObserver(previous);
        EXPECT_EQ(statements, 0) << "a statement was run for the refused reads";
        EXPECT_TRUE(boxes.Boxes().empty());

        testsupport::RunStatement(&m_db, QStringLiteral("alter role %1 connection limit 2").arg(role), {});
        varnik::QueryResult result(&desk, NumberedRead(kRows));
        result.Start({});
        ASSERT_TRUE(result.WaitForRelease(30000));
        EXPECT_EQ(result.GetState(), platform::RowResult::State::Complete) << result.FailureText().toStdString();
        EXPECT_EQ(result.Count(), kRows);
    }
    testsupport::RunStatement(&m_db, QStringLiteral("drop role %1").arg(role), {});
}

INSTANTIATE_TEST_SUITE_P(Engines, QueryResultServerTest, ::testing::Values(Engine::PostgreSQL),
                         testsupport::EngineParamName);

} // namespace
