// A list's query result on each engine, read behind its first page on a
// connection of its own: let go while its statement sorts, it returns at
// once and its statement stops; a connection gone silent at the read's end
// never holds the window scrolling the list to its end, nor closing it; the
// read connection kept for the next read is let go once idle; a server with
// no session left has the list read on the desk's own connection, told once;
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

#include <platform/AbandonedWork.h>
#include <platform/MessageBox.h>
#include <platform/ResultList.h>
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
#include <QTreeWidget>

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

void ScrollToTheEnd(QTreeWidget& list)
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

// The rows of the list on a full disk: every row the store kept, in order,
// then the row that says the list is incomplete, and one box that says why.
TEST_P(QueryResultTest, UnderAFullDiskTheListShowsEveryRowItsStoreKeptAndSaysOnceItIsIncomplete)
{
    platform::MessageBoxScript boxes;
    const platform::testing::RowSpillFileFaults fullDisk(0, -1);
    QTreeWidget list;
    platform::ResultList shown(&list, kPageRows);
    shown.Show(std::make_unique<varnik::QueryResult>(m_global.get(), NumberedRead(kStoredRows)));
    shown.FetchAll();
    ASSERT_NE(shown.Result(), nullptr);
    const qint64 kept = shown.Result()->Count();
    EXPECT_GT(kept, platform::RowSpill::kRowsInMemory);
    EXPECT_LT(kept, kStoredRows);
    ASSERT_EQ(list.topLevelItemCount(), kept + 1);
    for (int row = 0; row < kept; ++row)
        ASSERT_EQ(list.topLevelItem(row)->text(0), QString::number(row + 1));
    EXPECT_EQ(list.topLevelItem(int(kept))->text(0), platform::ResultList::IncompleteText());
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
    QTreeWidget list;
    platform::ResultList shown(&list, kPageRows);
    shown.Show(std::make_unique<varnik::QueryResult>(m_global.get(), NumberedRead(kStoredRows)));
    ASSERT_TRUE(shown.WaitForRead(30000));
    ASSERT_EQ(shown.Result()->GetState(), platform::RowResult::State::Complete);

    const platform::testing::RowSpillFileFaults badDisk(-1, 1000 * 1000);
    shown.FetchAll();
    const int readable = list.topLevelItemCount() - 1;
    EXPECT_GT(readable, platform::RowSpill::kRowsInMemory);
    EXPECT_LT(readable, kStoredRows);
    for (int row = 0; row < readable; ++row)
        ASSERT_EQ(list.topLevelItem(row)->text(0), QString::number(row + 1));
    EXPECT_EQ(list.topLevelItem(readable)->text(0), platform::ResultList::IncompleteText());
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

    QTreeWidget list;
    list.resize(300, 200);
    list.show();
    auto* shown = new platform::ResultList(&list, kPageRows);
    shown->Show(std::make_unique<varnik::QueryResult>(&desk, NumberedRead(kRows)));
    ASSERT_EQ(list.topLevelItemCount(), kPageRows);

    const WindowGaps gaps;
    QEventLoop loop;
    QTimer scroll;
    scroll.setInterval(10);
    QObject::connect(&scroll, &QTimer::timeout, [&] {
        if (list.topLevelItemCount() >= kRows && !shown->HasMore())
            loop.quit();
        else
            ScrollToTheEnd(list);
    });
    scroll.start();
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    scroll.stop();
    EXPECT_EQ(list.topLevelItemCount(), kRows);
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

// A server with room for the desk's own session alone (a role's
// connection limit, so the shared test cluster stays open to every other
// test): each 查询 is read whole on the desk's connection, and the desk is
// told once that the server is full and what to set.
TEST_P(QueryResultServerTest, WithNoSessionLeftTheListIsReadOnTheDesksConnectionAndTheFullServerIsToldOnce)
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
        for (int query = 0; query < 2; ++query) {
            varnik::QueryResult result(&desk, NumberedRead(kRows));
            result.Start({});
            EXPECT_EQ(result.GetState(), platform::RowResult::State::Complete) << result.FailureText().toStdString();
            EXPECT_EQ(result.Count(), kRows);
        }
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        const QString full = tablor::OpenRefusalText(tablor::OpenRefusal::ServerFull, false) + QLatin1Char('\n');
        EXPECT_TRUE(boxes.Boxes()[0].text.startsWith(full)) << boxes.Boxes()[0].text.toStdString();
        EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("提示"));
    }
    testsupport::RunStatement(&m_db, QStringLiteral("drop role %1").arg(role), {});
}

INSTANTIATE_TEST_SUITE_P(Engines, QueryResultServerTest, ::testing::Values(Engine::PostgreSQL),
                         testsupport::EngineParamName);

} // namespace
