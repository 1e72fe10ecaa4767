#include <Varnik/Global.h>
#include <Varnik/QueryResult.h>

#include <Tablor/ADODatabase.h>

#include <platform/AbandonedWork.h>
#include <platform/Reporting.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <future>
#include <thread>

namespace varnik {

namespace {

// Rows are made readable in batches of about this much, and at once when
// the first page is read and when the read ends.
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
    bool readerRuns = false; // a reader's thread has not yet let go of its snapshot and connection
    bool firstPage = false;
    qint64 firstPageRows = 0;
    std::optional<CAdoError> failure;
    platform::RowSpill spill;
    std::atomic<bool> stop{false};
    std::function<void()> changed;
    std::function<void()> stopStatement; // the reader's statement, while it reads
    std::unique_ptr<platform::AbandonedWork> abandoned; // a reader let go of, while it runs on

    // The reader's side of a stop: what stops its statement, from now until
    // Unstoppable; false when the result was let go already.
    bool Stoppable(CADODatabase& db)
    {
        {
            std::lock_guard lock(mutex);
            stopStatement = db.StatementStopper();
        }
        return !stop;
    }
    // Nothing stops the reader's statements any more (its work is rolled
    // back): its connection takes statements again.
    void Unstoppable(CADODatabase& db)
    {
        {
            std::lock_guard lock(mutex);
            stopStatement = nullptr;
        }
        db.ResumeStatements();
    }
    // The result's side: the read stops at its next row, and a statement
    // it still waits on at once. Its end, and what follows, is the
    // reader's; a reader still running is abandoned work until then.
    void LetGo()
    {
        stop = true;
        {
            // Asked under the lock, so once the reader has let go of its
            // statements (Unstoppable) no stop reaches the connection it
            // hands back; a read already ended has nothing to stop.
            std::lock_guard lock(mutex);
            if (state == State::Reading && stopStatement)
                stopStatement();
            if (readerRuns)
                abandoned = std::make_unique<platform::AbandonedWork>();
        }
        {
            std::lock_guard hold(g_holdMutex);
        }
        g_holdWake.notify_all();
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

class Sink final : public ResultRows {
public:
    Sink(QueryResult::Shared& shared, bool ownThread)
        : m_shared(shared)
        , m_ownThread(ownThread)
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
        m_shared.Publish();
        {
            std::lock_guard lock(m_shared.mutex);
            m_shared.firstPage = true;
            m_shared.firstPageRows = m_shared.spill.Count();
        }
        m_shared.Changed();
        if (m_ownThread)
            HoldAfterFirstPage(m_shared);
    }

private:
    QueryResult::Shared& m_shared;
    bool m_ownThread;
};

// Reads `read` through `db` in `snapshot` into the store, its rows made
// readable at the end: nullopt when every row was read, else why not.
std::optional<CAdoError> ReadInto(QueryResult::Shared& shared, CADODatabase& db, const tablor::ReadSnapshot& snapshot,
                                  const QueryResult::Read& read, bool ownThread)
{
    return Caught([&] {
        if (const CAdoError* failure = snapshot.Failure())
            throw *failure;
        Sink sink(shared, ownThread);
        read(db, sink);
        shared.Publish();
    });
}

// What a read's own thread holds: the result's shared state, the read and
// its connection, and where the connection goes back.
struct Reader {
    std::shared_ptr<QueryResult::Shared> shared;
    QueryResult::Read read;
    std::unique_ptr<CADODatabase> db;
    std::unique_ptr<tablor::ReadSnapshot> snapshot; // begun by the thread that started the read, or null
    std::function<void(std::unique_ptr<CADODatabase>)> giveBack;
};

// The body of a read's own thread: `read` (the whole result, or the rest
// after a first page read where the snapshot began), the end told once
// its last row is readable, then the snapshot ended and the connection
// handed back behind it, whatever they wait for.
void RunReader(std::unique_ptr<Reader> reader)
{
    std::unique_ptr<platform::AbandonedWork> ended;
    {
        // Nothing on this thread waits for the window: a box the data
        // layer would show is kept instead, and the failure goes to the list.
        const platform::ReportCollector quiet;
        QueryResult::Shared& shared = *reader->shared;
        CADODatabase& db = *reader->db;
        std::optional<CAdoError> failure;
        if (!shared.Stoppable(db)) {
            failure = Cancelled();
        } else if (reader->snapshot) {
            HoldAfterFirstPage(shared);
            failure = Caught([&] {
                if (shared.stop)
                    throw ResultStopped();
                Sink sink(shared, true);
                reader->read(db, sink);
                shared.Publish();
            });
        } else {
            reader->snapshot = std::make_unique<tablor::ReadSnapshot>(db);
            failure = ReadInto(shared, db, *reader->snapshot, reader->read, true);
        }
        shared.End(failure ? QueryResult::State::Failed : QueryResult::State::Complete, std::move(failure));
        // What the read kept on the connection goes before the snapshot does.
        reader->read = nullptr;
        reader->snapshot.reset();
        shared.Unstoppable(db);
        reader->giveBack(std::move(reader->db));
        ended = shared.Released();
        reader.reset();
    }
    // The last thing the thread does.
    ended.reset();
}

// Starts `reader` on a thread of its own, which ends by itself. A
// snapshot the reader takes over is handed to that thread before it runs,
// so it never ends the snapshot before it is its own.
void StartReader(std::unique_ptr<Reader> reader)
{
    {
        std::lock_guard lock(reader->shared->mutex);
        reader->shared->readerRuns = true;
    }
    CADODatabase* const db = reader->snapshot ? reader->db.get() : nullptr;
    std::promise<void> handed;
    std::thread thread([reader = std::move(reader), ready = handed.get_future()]() mutable {
        ready.wait();
        RunReader(std::move(reader));
    });
    if (db)
        db->HandTransactionTo(thread.get_id());
    handed.set_value();
    thread.detach();
}

} // namespace

QueryResult::QueryResult(CGlobal* global, Read read)
    : m_shared(std::make_shared<Shared>())
    , m_global(global)
    , m_read(std::move(read))
{
}

QueryResult::QueryResult(CGlobal* global, Read first, Read rest)
    : m_shared(std::make_shared<Shared>())
    , m_global(global)
    , m_read(std::move(first))
    , m_rest(std::move(rest))
    , m_firstHere(true)
{
}

QueryResult::~QueryResult()
{
    m_shared->LetGo();
}

void QueryResult::Start(std::function<void()> changed)
{
    m_shared->changed = std::move(changed);
    QString error;
    tablor::OpenRefusal refusal = tablor::OpenRefusal::None;
    std::unique_ptr<CADODatabase> own = m_global ? m_global->TakeReadConnection(error, &refusal) : nullptr;
    if (!own) {
        ReadHere(error, refusal);
        return;
    }
    if (m_firstHere) {
        StartHere(std::move(own));
        return;
    }
    auto reader = std::make_unique<Reader>();
    reader->shared = m_shared;
    reader->read = std::exchange(m_read, nullptr);
    reader->db = std::move(own);
    reader->giveBack = m_global->ReadConnectionReturner();
    StartReader(std::move(reader));
    std::unique_lock lock(m_shared->mutex);
    m_shared->wake.wait(lock, [&] { return m_shared->firstPage || m_shared->state != State::Reading; });
}

void QueryResult::ReadHere(const QString& refused, tablor::OpenRefusal refusal)
{
    // No session to read apart on: the whole result now, on the context's
    // own connection, still of one moment.
    CADODatabase* db = m_global ? m_global->GetConnection() : nullptr;
    if (!db) {
        m_shared->End(State::Failed, CAdoError(refused.isEmpty() ? QStringLiteral("No connection.") : refused));
        return;
    }
    const Read whole = !m_firstHere ? m_read : [first = m_read, rest = m_rest](CADODatabase& db, ResultRows& rows) {
        first(db, rows);
        rows.FirstPageRead();
        if (rest)
            rest(db, rows);
    };
    std::optional<CAdoError> failure;
    {
        const tablor::ReadSnapshot snapshot(*db);
        failure = ReadInto(*m_shared, *db, snapshot, whole, false);
        m_read = nullptr;
        m_rest = nullptr;
    }
    m_shared->End(failure ? State::Failed : State::Complete, std::move(failure));
    // The desk hears once that the server is full, and what to set.
    if (refusal == tablor::OpenRefusal::ServerFull && m_global->FirstReadWithoutConnection())
        platform::Report(refused, QStringLiteral("提示"));
}

void QueryResult::StartHere(std::unique_ptr<CADODatabase> own)
{
    // The first page here, in the snapshot the rest is read in.
    auto snapshot = std::make_unique<tablor::ReadSnapshot>(*own);
    std::optional<CAdoError> failure = Caught([&] {
        if (const CAdoError* begun = snapshot->Failure())
            throw *begun;
        Sink sink(*m_shared, false);
        m_read(*own, sink);
        sink.FirstPageRead();
    });
    // What the first page's read shares with the rest goes on with the rest.
    m_read = nullptr;
    if (failure || !m_rest) {
        m_rest = nullptr;
        snapshot.reset();
        m_global->ReturnReadConnection(std::move(own));
        m_shared->End(failure ? State::Failed : State::Complete, std::move(failure));
        return;
    }
    auto reader = std::make_unique<Reader>();
    reader->shared = m_shared;
    reader->read = std::exchange(m_rest, nullptr);
    reader->db = std::move(own);
    reader->snapshot = std::move(snapshot);
    reader->giveBack = m_global->ReadConnectionReturner();
    // The snapshot is the reader's from here: an error escaping on this
    // thread leaves it alone.
    StartReader(std::move(reader));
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
    const std::optional<CAdoError> failure = Failure();
    return failure ? ReadFailureBoxText(QStringLiteral("查询"), *failure) : QString();
}

std::optional<CAdoError> QueryResult::Failure() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->failure;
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
    if (dynamic_cast<const ReadConnectionRefused*>(&failure))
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
