#include <Varnik/Global.h>
#include <Varnik/OpeningBound.h>
#include <Varnik/QueryResult.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/BusyWait.h>

#include <platform/AbandonedWork.h>
#include <platform/Reporting.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace varnik {

namespace {

// Rows are made readable in runs of about this much, and at once when the
// first page is read and when the read ends.
constexpr qsizetype kPublishBytes = 256 * 1024;

std::mutex g_holdMutex;
std::condition_variable g_holdWake;
bool g_held = false;

CAdoError Cancelled()
{
    return CAdoError(QStringLiteral("查询已取消。"));
}

} // namespace

struct QueryResult::Shared {
    mutable std::mutex mutex;
    mutable std::condition_variable wake;
    State state = State::Reading;
    bool waiting = false;   // the reader waits for a read connection
    bool cancelled = false; // 取消 of the desk ended the read (Cancel)
    bool readerRuns = false; // a reader's thread has not yet let go of its snapshot and connection
    bool firstPage = false;
    qint64 firstPageRows = 0;
    std::optional<CAdoError> failure;
    platform::RowSpill spill;
    std::atomic<bool> stop{false};
    std::function<void()> changed;
    std::unique_ptr<platform::AbandonedWork> abandoned; // a reader let go of, while it runs on
    std::mutex stopMutex; // orders a stop against the reader's Unstoppable
    std::function<void()> stopStatement; // under stopMutex: the reader's statement, while it reads

    // The reader's side of a stop: what stops its statement, from now until
    // Unstoppable; false when the result was let go already.
    bool Stoppable(CADODatabase& db)
    {
        {
            std::lock_guard lock(stopMutex);
            stopStatement = db.StatementStopper();
        }
        return !stop;
    }
    // Nothing stops the reader's statements any more (its work is rolled
    // back): its connection takes statements again.
    void Unstoppable(CADODatabase& db)
    {
        {
            std::lock_guard lock(stopMutex);
            stopStatement = nullptr;
        }
        db.ResumeStatements();
    }
    // The result's side: the read stops at its next row, and a statement
    // it still waits on at once, stopped from a thread of its own (asking
    // a server to stop one is a wait on the network). Its end, and what
    // follows, is the reader's; a reader still running is abandoned work
    // until then.
    static void LetGo(const std::shared_ptr<Shared>& shared) { Stop(shared, true); }
    // The same for 取消 of a result still held: nothing is abandoned.
    static void Stop(const std::shared_ptr<Shared>& shared, bool letGo)
    {
        shared->stop = true;
        bool reading = false;
        {
            std::lock_guard lock(shared->mutex);
            reading = shared->state == State::Reading && shared->readerRuns;
            if (shared->readerRuns && letGo)
                shared->abandoned = std::make_unique<platform::AbandonedWork>();
        }
        {
            std::lock_guard hold(g_holdMutex);
        }
        g_holdWake.notify_all();
        if (!reading)
            return;
        std::thread([stopped = shared, stopping = std::make_unique<platform::AbandonedWork>()]() mutable {
            stopped->StopStatement();
            stopped.reset();
            // The last thing the thread does.
            stopping.reset();
        }).detach();
    }
    // Stops the statement the reader waits on, if it still reads. Under
    // the lock, so once the reader has let go of its statements
    // (Unstoppable) no stop reaches the connection it hands back; a read
    // already ended has nothing to stop.
    void StopStatement(bool evenIfEnded = false)
    {
        std::lock_guard stopping(stopMutex);
        if (!evenIfEnded) {
            std::lock_guard lock(mutex);
            if (state != State::Reading)
                return;
        }
        if (stopStatement)
            stopStatement();
    }
    // An opening's read still under way once its bound ran out: it fails
    // now with `failure`, and its statement is stopped from a thread of its
    // own; the reader ends behind.
    static void RanOut(const std::shared_ptr<Shared>& shared, const CAdoError& failure)
    {
        bool reading = false;
        {
            std::lock_guard lock(shared->mutex);
            if (shared->state != State::Reading)
                return;
            shared->state = State::Failed;
            shared->failure = failure;
            reading = shared->readerRuns;
        }
        shared->stop = true;
        {
            std::lock_guard hold(g_holdMutex);
        }
        g_holdWake.notify_all();
        shared->Changed();
        if (!reading)
            return;
        std::thread([stopped = shared, stopping = std::make_unique<platform::AbandonedWork>()]() mutable {
            stopped->StopStatement(true);
            stopped.reset();
            stopping.reset();
        }).detach();
    }

    // The reader's wait for a read connection began or ended.
    void Wait(bool now)
    {
        {
            std::lock_guard lock(mutex);
            waiting = now;
        }
        Changed();
    }
    void Changed()
    {
        wake.notify_all();
        if (changed)
            changed();
    }
    // Makes the rows appended readable: all of them, also those a full
    // disk left in memory (the next Add then fails).
    void Publish()
    {
        spill.Publish();
        {
            // A waiter between its look at the count and its sleep gets the wake.
            std::lock_guard lock(mutex);
        }
        Changed();
    }
    // The read's end; a result already failed (its store could not give
    // its rows back) keeps that failure.
    void End(State end, std::optional<CAdoError> why = std::nullopt)
    {
        {
            std::lock_guard lock(mutex);
            if (state != State::Failed) {
                state = end;
                failure = std::move(why);
            }
        }
        Changed();
    }
    // The reader has let go of its snapshot and connection; what was
    // abandoned of it ends with its thread.
    std::unique_ptr<platform::AbandonedWork> Released()
    {
        std::unique_ptr<platform::AbandonedWork> ended;
        {
            std::lock_guard lock(mutex);
            readerRuns = false;
            ended = std::move(abandoned);
        }
        wake.notify_all();
        return ended;
    }
};

namespace {

// Where a test holds the read (ResultReadHold).
void HoldAfterFirstPage(const QueryResult::Shared& shared)
{
    std::unique_lock hold(g_holdMutex);
    g_holdWake.wait(hold, [&] { return !g_held || shared.stop; });
}

// What `read` threw, as the result's failure; nullopt when it returned.
template <class Work>
std::optional<CAdoError> Caught(Work&& read)
{
    try {
        read();
        return std::nullopt;
    } catch (const ResultStopped&) {
        return Cancelled();
    } catch (const CAdoError& error) {
        return error;
    } catch (const std::exception& error) {
        return CAdoError(QString::fromLocal8Bit(error.what()));
    }
}

// Stores the rows a read gives as they come, on the read's own thread: a
// row is stored by a copy of its texts, cheaper than handing the row to a
// thread of the store's own, where its texts crossed between processors
// and were freed cold, which took a list's read about as long again as its
// export's read of the same rows.
class Sink final : public ResultRows {
public:
    explicit Sink(QueryResult::Shared& shared)
        : m_shared(shared)
    {
    }

    void Add(platform::TextRow row) override
    {
        if (m_shared.stop)
            throw ResultStopped();
        // A store that cannot keep more ends the read: what it kept stays readable.
        if (!m_shared.spill.Append(row))
            throw CAdoError(QStringLiteral("查询结果不能写入临时文件：%1").arg(m_shared.spill.Error()));
        if (m_shared.spill.Pending() >= kPublishBytes)
            m_shared.Publish();
    }

    void FirstPageRead() override
    {
        Finish();
        {
            std::lock_guard lock(m_shared.mutex);
            m_shared.firstPage = true;
            m_shared.firstPageRows = m_shared.spill.Count();
        }
        m_shared.Changed();
        HoldAfterFirstPage(m_shared);
    }

    // Every row given so far readable (all of them, also those a full disk
    // left in memory).
    void Finish() { m_shared.Publish(); }

private:
    QueryResult::Shared& m_shared;
};

// What a read's own thread holds: the result's shared state, the read,
// and where its connection comes from.
struct Reader {
    std::shared_ptr<QueryResult::Shared> shared;
    QueryResult::Read read;
    CGlobal::ReadConnectionTake take;
    // An opening's: the end of its bound as a whole.
    std::optional<std::chrono::steady_clock::time_point> deadline;
};

// What the read's thread and its helpers freed goes back to the system,
// once the read is over and off the window's thread. The C library keeps
// freed heap for the next allocation of the same heap, and its heaps
// serve whichever threads come next: reader threads come and go, so each
// heap would keep the most any read ever left there (on PostgreSQL up to
// the bounds its reads raise to keep a batch's heap for the next batch).
// A trim takes about half a millisecond, a few at most.
void GiveBackFreedHeap()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// The body of a read's own thread: the context's read connection taken,
// `read` in one snapshot, the end told once its last row is readable, then
// the snapshot ended and the connection handed back behind it, whatever
// they wait for.
void RunReader(std::unique_ptr<Reader> reader)
{
    std::unique_ptr<platform::AbandonedWork> ended;
    {
        // Nothing on this thread waits for the window: a box the data
        // layer would show is kept instead, and the failure goes to the list.
        const platform::ReportCollector quiet;
        // Every wait of an opening's statements ends by its one deadline.
        std::optional<tablor::BusyBoundScope> bound;
        if (reader->deadline)
            bound.emplace(*reader->deadline);
        QueryResult::Shared& shared = *reader->shared;
        QString refused = QStringLiteral("No connection.");
        CGlobal::ReadConnection db;
        if (reader->take)
            db = reader->take(
                refused, nullptr, [&shared] { return shared.stop.load(); },
                [&shared](bool waiting) { shared.Wait(waiting); });
        std::optional<CAdoError> failure;
        std::unique_ptr<tablor::ReadSnapshot> snapshot;
        if (shared.stop) {
            failure = Cancelled();
        } else if (!db) {
            failure = ReadConnectionRefused(refused);
        } else if (!shared.Stoppable(*db)) {
            failure = Cancelled();
        } else {
            Sink sink(shared);
            failure = Caught([&] {
                snapshot = std::make_unique<tablor::ReadSnapshot>(*db);
                if (const CAdoError* begun = snapshot->Failure())
                    throw *begun;
                reader->read(*db, sink);
            });
            // What a read that failed or stopped gave stays readable too.
            sink.Finish();
        }
        shared.End(failure ? QueryResult::State::Failed : QueryResult::State::Complete, std::move(failure));
        // What the read kept on the connection goes before the snapshot does.
        reader->read = nullptr;
        snapshot.reset();
        if (db)
            shared.Unstoppable(*db);
        db.reset();
        ended = shared.Released();
        reader.reset();
    }
    GiveBackFreedHeap();
    // The last thing the thread does.
    ended.reset();
}

} // namespace

QueryResult::QueryResult(CGlobal* global, Read read, CGlobal::ReadSize size)
    : m_shared(std::make_shared<Shared>())
    , m_global(global)
    , m_read(std::move(read))
    , m_size(size)
{
}

QueryResult::QueryResult(CGlobal* global, Read first, Read rest, CGlobal::ReadSize size)
    : QueryResult(
          global,
          [first = std::move(first), rest = std::move(rest)](CADODatabase& db, ResultRows& rows) {
              first(db, rows);
              rows.FirstPageRead();
              if (rest)
                  rest(db, rows);
          },
          size)
{
}

QueryResult::~QueryResult()
{
    Shared::LetGo(m_shared);
}

void QueryResult::Start(std::function<void()> changed)
{
    m_shared->changed = std::move(changed);
    auto reader = std::make_unique<Reader>();
    reader->shared = m_shared;
    reader->read = std::exchange(m_read, nullptr);
    if (m_global)
        reader->take = m_global->ReadConnectionTaker(m_size);
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->readerRuns = true;
    }
    if (m_wholeBound) {
        const std::chrono::milliseconds bound = OpeningBound();
        reader->deadline = std::chrono::steady_clock::now() + bound;
        CallAt(*reader->deadline + kOpeningRanOutGrace,
               [shared = std::weak_ptr<Shared>(m_shared), failure = OpeningRanOut(bound)] {
                   if (const std::shared_ptr<Shared> held = shared.lock())
                       Shared::RanOut(held, failure);
               });
    }
    std::thread(RunReader, std::move(reader)).detach();
}

void QueryResult::BoundAsAWhole()
{
    m_wholeBound = true;
}

bool QueryResult::HasFirstPage() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->firstPage || m_shared->state != State::Reading;
}

bool QueryResult::WaitForFirstPage(int milliseconds) const
{
    std::unique_lock lock(m_shared->mutex);
    const auto read = [&] { return m_shared->firstPage || m_shared->state != State::Reading; };
    if (milliseconds < 0) {
        m_shared->wake.wait(lock, read);
        return true;
    }
    return m_shared->wake.wait_for(lock, std::chrono::milliseconds(milliseconds), read);
}

void QueryResult::WaitFor(qint64 rows) const
{
    std::unique_lock lock(m_shared->mutex);
    m_shared->wake.wait(lock, [&] { return m_shared->spill.Count() >= rows || m_shared->state != State::Reading; });
}

bool QueryResult::WaitForEnd(int milliseconds) const
{
    std::unique_lock lock(m_shared->mutex);
    const auto ended = [&] { return m_shared->state != State::Reading; };
    if (milliseconds < 0) {
        m_shared->wake.wait(lock, ended);
        return true;
    }
    return m_shared->wake.wait_for(lock, std::chrono::milliseconds(milliseconds), ended);
}

bool QueryResult::WaitForRelease(int milliseconds) const
{
    std::unique_lock lock(m_shared->mutex);
    const auto released = [&] { return m_shared->state != State::Reading && !m_shared->readerRuns; };
    if (milliseconds < 0) {
        m_shared->wake.wait(lock, released);
        return true;
    }
    return m_shared->wake.wait_for(lock, std::chrono::milliseconds(milliseconds), released);
}

QueryResult::State QueryResult::GetState() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->state;
}

bool QueryResult::Waiting() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->waiting && m_shared->state == State::Reading;
}

void QueryResult::Cancel()
{
    {
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->state != State::Reading)
            return;
        m_shared->cancelled = true;
    }
    Shared::Stop(m_shared, false);
}

qint64 QueryResult::Count() const
{
    return m_shared->spill.Count();
}

qint64 QueryResult::FirstPageCount() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->firstPageRows;
}

std::vector<platform::TextRow> QueryResult::Rows(qint64 first, qint64 count) const
{
    const qint64 readable = std::clamp<qint64>(m_shared->spill.Count() - first, 0, std::max<qint64>(count, 0));
    std::vector<platform::TextRow> rows = m_shared->spill.Read(first, count);
    if (qint64(rows.size()) < readable) {
        // Rows read that cannot be given back: the result fails, and its
        // read stops.
        m_shared->stop = true;
        m_shared->End(State::Failed,
                      CAdoError(QStringLiteral("查询结果不能从临时文件读出：%1").arg(m_shared->spill.Error())));
    }
    return rows;
}

QString QueryResult::FailureText() const
{
    {
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->cancelled)
            return {};
    }
    const std::optional<CAdoError> failure = Failure();
    return failure ? ReadFailureBoxText(QStringLiteral("查询"), *failure) : QString();
}

std::optional<CAdoError> QueryResult::Failure() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->failure;
}

CGlobal::ReadSize PeriodReadSize(const QDateTime& begin, const QDateTime& end)
{
    constexpr qint64 kDaySeconds = 24 * 60 * 60;
    return begin.secsTo(end) <= kDaySeconds ? CGlobal::ReadSize::Small : CGlobal::ReadSize::Long;
}

} // namespace varnik

QString ReadConnectFailureText(const QString& action, const QString& reason)
{
    return QStringLiteral("%1失败：连接不上数据库。\n%2").arg(action, reason);
}

QString ReadFailureText(const QString& action, const QString& reason)
{
    return QStringLiteral("%1失败：读取数据时出错。\n%2").arg(action, reason);
}

QString ReadFailureCaption()
{
    return QStringLiteral("错误");
}

QString ReadFailureBoxText(const QString& action, const CAdoError& failure)
{
    if (ReadConnectionRefused::Is(failure))
        return ReadConnectFailureText(action, failure.Description());
    return ReadFailureText(action, failure.Description());
}

namespace varnik {

namespace testing {

ResultReadHold::ResultReadHold()
{
    std::lock_guard hold(g_holdMutex);
    g_held = true;
}

ResultReadHold::~ResultReadHold()
{
    Release();
}

void ResultReadHold::Release()
{
    {
        std::lock_guard hold(g_holdMutex);
        g_held = false;
    }
    g_holdWake.notify_all();
}

} // namespace testing

} // namespace varnik
