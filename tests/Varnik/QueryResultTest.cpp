// A list's query result on each engine, read whole on a thread and a
// connection of its own: 查询 returns before its first page is read (also
// while it waits for a read connection, or the server holds the statement
// back) and the list shows it when it comes; each read reads through a
// connection of its own, so a read finishes while another is held; past
// the program's read connections a read waits, the list saying so, and
// 取消 ends the wait; let go while it waits for a connection it reads
// nothing, and let go while its statement sorts, it returns at once and
// its statement stops; a connection gone silent at the read's end never
// holds the window scrolling the list to its end, nor closing it, nor the
// next 查询; the read connection kept for the next read is let go once
// idle, and one whose session the server ended is never lent again, the
// next read saying so when the server is full; a server with no session
// left fails the 查询, saying so, and nothing is read on the desk's own
// connection; a first page that cannot be read, a store on a full disk or
// one that cannot read back shows every row it kept or can give, then says
// once that the list is incomplete.

#include <DatabaseHolder.h>
#include <DatabaseTest.h>
#include <PostgresProxy.h>
#include <ServerRefusalCases.h>
#include <TestSupport.h>
#include <WindowGaps.h>

#include <Varnik/Global.h>
#include <Varnik/QueryResult.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Tablor/ConnectionString.h>
#include <Tablor/StatementObserver.h>

#include <platform/AbandonedWork.h>
#include <platform/MessageBox.h>
#include <platform/ReadWaitNotice.h>
#include <platform/ResultList.h>
#include <platform/RowList.h>
#include <platform/RowSpill.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QScrollBar>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

using testsupport::Engine;
using Fault = testsupport::PostgresProxy::Fault;

namespace {

using testsupport::WindowGaps;

constexpr int kPageRows = 200;
constexpr int kRows = 2000;
// Rows enough to go well past the rows a store holds in memory into its file.
constexpr int kStoredRows = 20000;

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

    // NumberedRead held before its first statement while `held` lives:
    // a long read that holds its connection as long as the test wants.
    QString HeldStart() const { return NumberedRows().left(20); }

    // Sessions of the test's database besides the test's own, of this
    // process alone (PostgreSQL); not the server's own workers
    // (autovacuum), which visit any database.
    int OtherSessions()
    {
        return testsupport::ReadCount(&m_db,
                                      QStringLiteral("select count(*) from pg_stat_activity where datname = "
                                                     "current_database() and backend_type = 'client backend' "
                                                     "and pid <> pg_backend_pid() and application_name = ?"),
                                      {testsupport::ProcessSessionName()});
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

// 查询 while the program holds all the read connections it may (one, here)
// and another read holds it: the list is shown at once, empty, with the
// window's events running, and says that it waits, with 取消; its first
// page comes once the connection is let go, read through it, and the
// notice goes.
TEST_P(QueryResultTest, QueryReturnsBeforeItsFirstPageAndTheListShowsItWhenItComes)
{
    const varnik::testing::ReadConnectionCap cap(1);
    QString error;
    CGlobal::ReadConnection held = m_global->TakeReadConnection(error);
    ASSERT_TRUE(held) << error.toStdString();
    platform::RowListView list;
    platform::ResultList shown(&list, kPageRows);
    shown.Show(std::make_unique<varnik::QueryResult>(m_global.get(), NumberedRead(kRows)));
    const auto* notice = list.findChild<platform::ReadWaitNotice*>();
    ASSERT_NE(notice, nullptr);
    const QDeadlineTimer told(30000);
    while (!notice->isVisibleTo(&list) && !told.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(notice->isVisibleTo(&list));
    EXPECT_TRUE(platform::ReadWaitNotice::Text().startsWith(QStringLiteral("等待…")));
    EXPECT_TRUE(shown.Result()->Waiting());
    EXPECT_EQ(list.RowCount(), 0);
    EXPECT_FALSE(shown.Result()->HasFirstPage());
    EXPECT_TRUE(shown.HasMore());

    held.reset();
    ASSERT_TRUE(ListReaches(list, kPageRows));
    EXPECT_EQ(list.Text(0, 0), QStringLiteral("1"));
    EXPECT_FALSE(notice->isVisibleTo(&list));
    ASSERT_TRUE(shown.WaitForRead(30000));
    EXPECT_EQ(shown.Result()->GetState(), platform::RowResult::State::Complete);
    EXPECT_EQ(shown.Result()->Count(), kRows);
}

// 取消 of a list whose read waits for a read connection ends the wait at
// once, while the connection is still held: the read reads nothing, the
// list ends in the row that says it is incomplete, no box is shown (the
// desk asked for it), and the next 查询 reads whole once there is room.
TEST_P(QueryResultTest, CancelEndsAWaitForAReadConnection)
{
    platform::MessageBoxScript boxes;
    std::optional<varnik::testing::ReadConnectionCap> cap(std::in_place, 1);
    QString error;
    CGlobal::ReadConnection held = m_global->TakeReadConnection(error);
    ASSERT_TRUE(held) << error.toStdString();
    int statements = 0;
    const tablor::StatementObserver previous =
        tablor::SetStatementObserver([&statements](const QString&, const QVariantList&) { ++statements; });
    platform::RowListView list;
    platform::ResultList shown(&list, kPageRows);
    shown.Show(std::make_unique<varnik::QueryResult>(m_global.get(), NumberedRead(kRows)));
    auto* notice = list.findChild<platform::ReadWaitNotice*>();
    ASSERT_NE(notice, nullptr);
    const QDeadlineTimer told(30000);
    while (!notice->isVisibleTo(&list) && !told.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(notice->isVisibleTo(&list));

    notice->CancelButton()->click();
    EXPECT_FALSE(notice->isVisibleTo(&list));
    ASSERT_TRUE(ListReaches(list, 1));
    EXPECT_EQ(list.Text(0, 0), platform::ResultList::IncompleteText());
    EXPECT_EQ(shown.Result()->GetState(), platform::RowResult::State::Failed);
    EXPECT_EQ(shown.Result()->Count(), 0);
    EXPECT_TRUE(shown.Result()->FailureText().isEmpty());
    ASSERT_TRUE(shown.WaitForRead(30000));
    QCoreApplication::processEvents();
    tablor::SetStatementObserver(previous);
    EXPECT_EQ(statements, 0) << "the cancelled read ran a statement";
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_TRUE(held);

    held.reset();
    cap.reset();
    shown.Show(std::make_unique<varnik::QueryResult>(m_global.get(), NumberedRead(kRows)));
    ASSERT_TRUE(shown.WaitForRead(30000));
    EXPECT_EQ(shown.Result()->GetState(), platform::RowResult::State::Complete);
    EXPECT_EQ(shown.Result()->Count(), kRows);
}

// Long reads hold at most all but one of the program's read connections:
// with that many reading (held before their statements, as long as the
// test wants), one more long read waits, saying so, while a small read (a
// print's 制表人, a page of one day) takes the last one and is read whole;
// once the long reads go on, the waiting one is read whole too.
TEST_P(QueryResultTest, ASmallReadIsReadWholeWhileLongReadsHoldAllTheyMay)
{
    constexpr int kCap = CGlobal::kServerReadConnections;
    // The program's cap on the server, and the same on SQLite.
    const varnik::testing::ReadConnectionCap cap(kCap);
    testsupport::HeldStatements held(HeldStart(), kCap - 1);
    std::vector<std::unique_ptr<varnik::QueryResult>> longReads;
    for (int read = 0; read < kCap - 1; ++read) {
        longReads.push_back(std::make_unique<varnik::QueryResult>(m_global.get(), NumberedRead(kRows)));
        longReads.back()->Start({});
    }
    ASSERT_TRUE(held.WaitUntilHeld(kCap - 1, 30000));
    varnik::QueryResult longPast(m_global.get(), NumberedRead(kRows));
    longPast.Start({});
    const QDeadlineTimer told(30000);
    while (!longPast.Waiting() && !told.hasExpired())
        QThread::msleep(10);
    ASSERT_TRUE(longPast.Waiting());

    varnik::QueryResult small(m_global.get(), NumberedRead(kPageRows), CGlobal::ReadSize::Small);
    small.Start({});
    ASSERT_TRUE(small.WaitForRelease(30000));
    EXPECT_EQ(small.GetState(), platform::RowResult::State::Complete) << small.FailureText().toStdString();
    EXPECT_EQ(small.Count(), kPageRows);
    EXPECT_TRUE(longPast.Waiting());
    EXPECT_EQ(longPast.Count(), 0);
    for (const auto& result : longReads)
        EXPECT_EQ(result->GetState(), platform::RowResult::State::Reading);
    EXPECT_LE(varnik::testing::ReadConnectionsHeld(), kCap);
    if (!IsSqlite()) {
        EXPECT_LE(OtherSessions(), 1 + kCap);
    }

    held.Release();
    for (const auto& result : longReads) {
        ASSERT_TRUE(result->WaitForRelease(30000));
        EXPECT_EQ(result->Count(), kRows);
    }
    ASSERT_TRUE(longPast.WaitForRelease(30000));
    EXPECT_EQ(longPast.GetState(), platform::RowResult::State::Complete) << longPast.FailureText().toStdString();
    EXPECT_EQ(longPast.Count(), kRows);
}

// Reads that wait for a read connection are served in the order they came,
// each as soon as its size has room: with room for two (one for long
// reads) and a long read holding its share, a small read passes a long one
// waiting for that share and takes the other; then, as connections come
// back, the long one waiting is served before the small one that came
// after it, and that small one before the long one after it. The order is
// the order the reads began, whatever the threads' timing.
TEST_P(QueryResultTest, WaitingReadsAreServedInTheOrderTheyCame)
{
    const varnik::testing::ReadConnectionCap cap(2);
    QString error;
    CGlobal::ReadConnection holding = m_global->TakeReadConnection(error);
    ASSERT_TRUE(holding) << error.toStdString();
    std::mutex mutex;
    QStringList began;
    const auto read = [&](const QString& name) -> varnik::QueryResult::Read {
        return [&, name, numbered = NumberedRead(kPageRows)](CADODatabase& db, varnik::ResultRows& rows) {
            {
                std::lock_guard lock(mutex);
                began << name;
            }
            numbered(db, rows);
        };
    };
    const auto waits = [](const varnik::QueryResult& result) {
        const QDeadlineTimer deadline(30000);
        while (!result.Waiting() && !deadline.hasExpired())
            QThread::msleep(10);
        return result.Waiting();
    };
    testsupport::HeldStatements firstSmall(HeldStart(), 1);
    varnik::QueryResult long1(m_global.get(), read(QStringLiteral("long1")));
    long1.Start({});
    ASSERT_TRUE(waits(long1));
    varnik::QueryResult small1(m_global.get(), read(QStringLiteral("small1")), CGlobal::ReadSize::Small);
    small1.Start({});
    ASSERT_TRUE(firstSmall.WaitUntilHeld(1, 30000)) << "the small read waited behind the long one";
    varnik::QueryResult small2(m_global.get(), read(QStringLiteral("small2")), CGlobal::ReadSize::Small);
    small2.Start({});
    ASSERT_TRUE(waits(small2));
    varnik::QueryResult long2(m_global.get(), read(QStringLiteral("long2")));
    long2.Start({});
    ASSERT_TRUE(waits(long2));

    holding.reset();
    for (const varnik::QueryResult* result : {&long1, &small2, &long2}) {
        ASSERT_TRUE(result->WaitForRelease(30000));
        EXPECT_EQ(result->GetState(), platform::RowResult::State::Complete) << result->FailureText().toStdString();
        EXPECT_EQ(result->Count(), kPageRows);
    }
    firstSmall.Release();
    ASSERT_TRUE(small1.WaitForRelease(30000));
    EXPECT_EQ(small1.Count(), kPageRows);
    std::lock_guard lock(mutex);
    EXPECT_EQ(began.join(u','), QStringLiteral("small1,long1,small2,long2"));
}

// Two reads of one context at once, the first held before its statement
// as long as the test wants: the second reads through a connection of its
// own and is read whole while the first still holds its; the context then
// holds its own session and two read connections (PostgreSQL counts
// them), and keeps both for the next reads.
TEST_P(QueryResultTest, EachReadReadsThroughAConnectionOfItsOwn)
{
    testsupport::HeldStatements held(HeldStart(), 1);
    varnik::QueryResult first(m_global.get(), NumberedRead(kRows));
    first.Start({});
    ASSERT_TRUE(held.WaitUntilHeld(1, 30000));
    varnik::QueryResult second(m_global.get(), NumberedRead(kRows));
    second.Start({});
    ASSERT_TRUE(second.WaitForRelease(30000));
    EXPECT_EQ(second.GetState(), platform::RowResult::State::Complete) << second.FailureText().toStdString();
    EXPECT_EQ(second.Count(), kRows);
    EXPECT_EQ(first.GetState(), platform::RowResult::State::Reading);
    EXPECT_EQ(first.Count(), 0);
    EXPECT_FALSE(first.Waiting());
    if (!IsSqlite()) {
        EXPECT_EQ(OtherSessions(), 3) << "the context's own and two read connections";
    }

    held.Release();
    ASSERT_TRUE(first.WaitForRelease(30000));
    EXPECT_EQ(first.GetState(), platform::RowResult::State::Complete) << first.FailureText().toStdString();
    EXPECT_EQ(first.Count(), kRows);
    if (!IsSqlite()) {
        EXPECT_EQ(OtherSessions(), 3) << "the context's own and the read connections it keeps";
    }
}

// A result let go while it waits for a read connection (the program holds
// all it may, one here) stops waiting: its read ends, reading nothing,
// while the connection is still held elsewhere.
TEST_P(QueryResultTest, LetGoWhileItWaitsForTheReadConnectionItEndsReadingNothing)
{
    const varnik::testing::ReadConnectionCap cap(1);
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
    EXPECT_EQ(boxes.Texts()[0], QStringLiteral("查询失败：读取数据时出错。\n查询结果不能写入临时文件：磁盘空间不足"));
}

// Where the store's file can only be one in memory, it takes at most its
// bound: the list shows every row the store kept, in order, then the row
// that says it is incomplete, and one box in Chinese says why.
TEST_P(QueryResultTest, AMemoryFileAtItsBoundEndsTheListAsIncompleteWithOneBox)
{
    platform::MessageBoxScript boxes;
    const platform::testing::RowSpillWithoutUnnamedFiles noTemporaryFiles(false);
    const platform::testing::RowSpillMemoryFileLimit bound(100000);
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
    EXPECT_EQ(boxes.Texts()[0], QStringLiteral("查询失败：读取数据时出错。\n查询结果不能写入临时文件：内存中的临时文件已达上限 "
                                               "100000 字节（系统不能在磁盘上建立无名的临时文件），其余的行未读取"));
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
    EXPECT_EQ(boxes.Texts()[0], QStringLiteral("查询失败：读取数据时出错。\n查询结果不能从临时文件读出：磁盘读写出错"));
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

// On a database server the program holds at most its cap of read
// connections, over all its contexts: with every one reading (held before
// their statements: long reads in all but one, a small read in the last),
// one more read of either size waits, saying so, and an idle one another
// context keeps is closed to make room rather than waited for; once they
// are let go the waiting reads go on. The server never holds more than the
// cap beside the contexts' own sessions.
TEST_P(QueryResultServerTest, TheProgramHoldsAtMostItsReadConnectionsAndAReadPastThemWaits)
{
    constexpr int kCap = CGlobal::kServerReadConnections;
    CGlobal other;
    ASSERT_EQ(other.InitGlobal(Connection()), 1);
    {
        varnik::QueryResult kept(&other, NumberedRead(kPageRows));
        kept.Start({});
        ASSERT_TRUE(kept.WaitForRelease(30000));
    }
    ASSERT_EQ(OtherSessions(), 3) << "two contexts' own and the read connection the other keeps";

    testsupport::HeldStatements held(HeldStart(), kCap);
    std::vector<std::unique_ptr<varnik::QueryResult>> reading;
    for (int read = 0; read < kCap; ++read) {
        const auto size = read == kCap - 1 ? CGlobal::ReadSize::Small : CGlobal::ReadSize::Long;
        reading.push_back(std::make_unique<varnik::QueryResult>(m_global.get(), NumberedRead(kRows), size));
        reading.back()->Start({});
    }
    ASSERT_TRUE(held.WaitUntilHeld(kCap, 30000));
    EXPECT_EQ(OtherSessions(), 2 + kCap) << "the other's kept one was not closed to make room";

    std::vector<std::unique_ptr<varnik::QueryResult>> past;
    for (const auto size : {CGlobal::ReadSize::Long, CGlobal::ReadSize::Small}) {
        past.push_back(std::make_unique<varnik::QueryResult>(m_global.get(), NumberedRead(kRows), size));
        past.back()->Start({});
    }
    const QDeadlineTimer deadline(30000);
    while (!(past[0]->Waiting() && past[1]->Waiting()) && !deadline.hasExpired())
        QThread::msleep(10);
    for (const auto& result : past) {
        EXPECT_TRUE(result->Waiting());
        EXPECT_EQ(result->Count(), 0);
    }
    EXPECT_EQ(OtherSessions(), 2 + kCap);
    EXPECT_EQ(varnik::testing::ReadConnectionsHeld(), kCap);

    held.Release();
    for (const auto& result : reading)
        ASSERT_TRUE(result->WaitForRelease(30000));
    for (const auto& result : past) {
        ASSERT_TRUE(result->WaitForRelease(30000));
        EXPECT_FALSE(result->Waiting());
        EXPECT_EQ(result->GetState(), platform::RowResult::State::Complete) << result->FailureText().toStdString();
        EXPECT_EQ(result->Count(), kRows);
    }
    EXPECT_LE(OtherSessions(), 2 + kCap);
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

// A role of the test's own with a connection limit: a server full for the
// desk's sessions alone, so the shared test cluster stays open to every
// other test. Dropped when it goes.
class LimitedRole {
public:
    LimitedRole(CADODatabase& owner, const QString& connection, int sessions)
        : m_owner(owner)
    {
        static std::atomic<int> roles{0};
        m_role = QStringLiteral("limited_%1_%2").arg(QCoreApplication::applicationPid()).arg(++roles);
        const QString password = QStringLiteral("Pw%1").arg(QDateTime::currentMSecsSinceEpoch());
        testsupport::RunStatement(&m_owner,
                                  QStringLiteral("create role %1 login password '%2' connection limit %3")
                                      .arg(m_role, password)
                                      .arg(sessions),
                                  {});
        const auto settings = tablor::ConnectionString::Parse(connection);
        m_connection = connection;
        m_connection.replace(QStringLiteral("User ID=") + settings->Value(QStringLiteral("User ID")),
                             QStringLiteral("User ID=") + m_role);
        m_connection.replace(QStringLiteral("Password=") + settings->Value(QStringLiteral("Password")),
                             QStringLiteral("Password=") + password);
    }
    ~LimitedRole() { testsupport::RunStatement(&m_owner, QStringLiteral("drop role %1").arg(m_role), {}); }
    LimitedRole(const LimitedRole&) = delete;
    LimitedRole& operator=(const LimitedRole&) = delete;

    // The test's database, logging in as the role.
    QString Connection() const { return m_connection; }
    void Allow(int sessions)
    {
        testsupport::RunStatement(&m_owner,
                                  QStringLiteral("alter role %1 connection limit %2").arg(m_role).arg(sessions), {});
    }
    // The role's sessions on the server, of this process.
    int Sessions()
    {
        return testsupport::ReadCount(&m_owner,
                                      QStringLiteral("select count(*) from pg_stat_activity where usename = ? and "
                                                     "application_name = ?"),
                                      {m_role, testsupport::ProcessSessionName()});
    }
    // Ends every session of the role but `kept`'s, as an administrator or
    // a restart ends them, and waits until they are gone.
    bool EndSessionsBut(int kept)
    {
        testsupport::RunStatement(&m_owner,
                                  QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity "
                                                 "where usename = '%1' and pid <> ?")
                                      .arg(m_role),
                                  {kept});
        return SessionsFallTo(1);
    }
    // Waits until the role has `count` sessions of this process left: a
    // session closed by its client ends on the server a moment after.
    bool SessionsFallTo(int count)
    {
        const QDeadlineTimer deadline(30000);
        while (Sessions() > count && !deadline.hasExpired())
            QThread::msleep(20);
        return Sessions() == count;
    }

private:
    CADODatabase& m_owner;
    QString m_role;
    QString m_connection;
};

// The full-server box of a 查询, in Chinese alone.
QString QueryServerFullText()
{
    return QStringLiteral("查询失败：连接不上数据库。\n") + tablor::OpenRefusalText(tablor::OpenRefusal::ServerFull, false);
}

// A server with room for the desk's own session alone: each 查询 fails,
// saying that the server is full and what to set (in Chinese alone: the
// server's words go to the log), and reads nothing on the desk's own
// connection, which belongs to the window's thread; once the server has
// room, the next reads whole.
TEST_P(QueryResultServerTest, WithNoSessionLeftTheQueryFailsSayingTheServerIsFull)
{
    LimitedRole role(m_db, Connection(), 1);
    platform::MessageBoxScript boxes;
    CGlobal desk;
    ASSERT_EQ(desk.InitGlobal(role.Connection()), 1) << desk.GetConnection()->LastOpenError().toStdString();
    int statements = 0;
    const tablor::StatementObserver previous =
        tablor::SetStatementObserver([&statements](const QString&, const QVariantList&) { ++statements; });
    for (int query = 0; query < 2; ++query) {
        varnik::QueryResult result(&desk, NumberedRead(kRows));
        result.Start({});
        ASSERT_TRUE(result.WaitForRelease(30000));
        EXPECT_EQ(result.GetState(), platform::RowResult::State::Failed);
        EXPECT_EQ(result.Count(), 0);
        EXPECT_EQ(result.FailureText(), QueryServerFullText());
    }
    tablor::SetStatementObserver(previous);
    EXPECT_EQ(statements, 0) << "a statement was run for the refused reads";
    EXPECT_TRUE(boxes.Boxes().empty());

    role.Allow(2);
    varnik::QueryResult result(&desk, NumberedRead(kRows));
    result.Start({});
    ASSERT_TRUE(result.WaitForRelease(30000));
    EXPECT_EQ(result.GetState(), platform::RowResult::State::Complete) << result.FailureText().toStdString();
    EXPECT_EQ(result.Count(), kRows);
}

// The server ends the read connection a desk keeps (an administrator, a
// restart) and is then full: that connection is never lent again, so each
// 查询 says the server is full and what to set, never that the connection
// was cut and the network is to be checked; once the server has room, the
// next reads whole.
TEST_P(QueryResultServerTest, AKeptReadConnectionTheServerEndedIsNotLentAgainWhileTheServerIsFull)
{
    LimitedRole role(m_db, Connection(), 2);
    {
        CGlobal desk;
        ASSERT_EQ(desk.InitGlobal(role.Connection()), 1) << desk.GetConnection()->LastOpenError().toStdString();
        {
            varnik::QueryResult result(&desk, NumberedRead(kRows));
            result.Start({});
            ASSERT_TRUE(result.WaitForRelease(30000));
            ASSERT_EQ(result.GetState(), platform::RowResult::State::Complete) << result.FailureText().toStdString();
        }
        ASSERT_EQ(role.Sessions(), 2) << "the desk's own and the read connection it keeps";
        const int own = testsupport::ReadCount(desk.GetConnection(), QStringLiteral("select pg_backend_pid()"));
        ASSERT_TRUE(role.EndSessionsBut(own));
        CADODatabase another;
        ASSERT_EQ(another.Open(role.Connection()), 1) << another.LastOpenError().toStdString();

        for (int query = 0; query < 2; ++query) {
            varnik::QueryResult result(&desk, NumberedRead(kRows));
            result.Start({});
            ASSERT_TRUE(result.WaitForRelease(30000));
            EXPECT_EQ(result.GetState(), platform::RowResult::State::Failed);
            EXPECT_EQ(result.FailureText(), QueryServerFullText());
            EXPECT_FALSE(result.FailureText().contains(tablor::ConnectionLostText()));
        }

        another.Close();
        ASSERT_TRUE(role.SessionsFallTo(1));
        varnik::QueryResult result(&desk, NumberedRead(kRows));
        result.Start({});
        ASSERT_TRUE(result.WaitForRelease(30000));
        EXPECT_EQ(result.GetState(), platform::RowResult::State::Complete) << result.FailureText().toStdString();
        EXPECT_EQ(result.Count(), kRows);
    }
}

// A read connection refused for any reason is told in the system's words:
// 查询 fails, saying in Chinese what the server (or what stands at its
// address) did and what to do, and none of the engine's English reaches
// the box; it goes to the program's log. Every refusal of the tests' proxy,
// a stopped server's among them; the desk's own connection goes on.
TEST_P(QueryResultServerTest, AReadConnectionRefusedIsToldInChineseAlone)
{
    testsupport::PostgresProxy proxy(Connection());
    CGlobal desk;
    // A server that never answers is given up at the connect timeout.
    ASSERT_EQ(desk.InitGlobal(proxy.ConnectionString() + QLatin1String(testsupport::RefusalConnectTimeout())), 1);
    platform::MessageBoxScript boxes;
    for (const testsupport::ServerRefusalCase& c : testsupport::ServerRefusalCases()) {
        testsupport::RefuseAs(proxy, c);
        QString log;
        QString told;
        {
            const testsupport::LogCapture capture;
            varnik::QueryResult result(&desk, NumberedRead(kRows));
            result.Start({});
            ASSERT_TRUE(result.WaitForRelease(30000)) << c.name;
            EXPECT_EQ(result.GetState(), platform::RowResult::State::Failed) << c.name;
            EXPECT_EQ(result.Count(), 0) << c.name;
            told = result.FailureText();
            log = capture.Text();
        }
        EXPECT_EQ(told, ReadConnectFailureText(QStringLiteral("查询"),
                                               tablor::OpenRefusalText(c.refusal, false, QString::fromLatin1(c.state))))
            << c.name << ": " << told.toStdString();
        EXPECT_FALSE(told.contains(QLatin1String(c.engineSays))) << c.name;
        EXPECT_FALSE(told.contains(QStringLiteral("FATAL"))) << c.name;
        EXPECT_FALSE(told.contains(QStringLiteral("127.0.0.1"))) << c.name;
        EXPECT_FALSE(told.contains(QStringLiteral("refused"))) << c.name;
        EXPECT_TRUE(log.contains(QLatin1String(c.engineSays))) << c.name << ": " << log.toStdString();
    }
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(testsupport::ReadCount(desk.GetConnection(), QStringLiteral("select 1")), 1);
}

// A list whose read met a connection gone silent is closed: the next
// 查询 of the same desk reads through a connection of its own and is read
// whole while the silent read still holds its, never waiting for the
// silence bound; the silent read ends behind once the network answers.
TEST_P(QueryResultServerTest, AReadThatMetASilentConnectionNeverHoldsTheNextQuery)
{
    testsupport::PostgresProxy proxy(Connection());
    CGlobal desk;
    ASSERT_EQ(desk.InitGlobal(proxy.ConnectionString()), 1);
    proxy.Arm(Fault::Silence, HeldStart());
    platform::RowListView list;
    auto shown = std::make_unique<platform::ResultList>(&list, kPageRows);
    shown->Show(std::make_unique<varnik::QueryResult>(&desk, NumberedRead(kRows)));
    const QDeadlineTimer silent(30000);
    while (proxy.Struck() < 1 && !silent.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(proxy.Struck(), 1);
    shown.reset();

    varnik::QueryResult next(&desk, NumberedRead(kRows));
    next.Start({});
    ASSERT_TRUE(next.WaitForRelease(120000));
    EXPECT_EQ(next.GetState(), platform::RowResult::State::Complete) << next.FailureText().toStdString();
    EXPECT_EQ(next.Count(), kRows);
    EXPECT_FALSE(platform::WaitForAbandonedWork(0)) << "the next 查询 waited for the silent read's end";

    proxy.Resume();
    EXPECT_TRUE(platform::WaitForAbandonedWork(60000));
}

INSTANTIATE_TEST_SUITE_P(Engines, QueryResultServerTest, ::testing::Values(Engine::PostgreSQL),
                         testsupport::EngineParamName);

} // namespace
