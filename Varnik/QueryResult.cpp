#include <Varnik/Global.h>
#include <Varnik/QueryResult.h>

#include <Tablor/ADODatabase.h>

#include <platform/Reporting.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace varnik {

namespace {

// Rows are made readable in batches of about this much, and at once when
// the first page is read and when the read ends.
constexpr qsizetype kPublishBytes = 256 * 1024;

std::mutex g_holdMutex;
std::condition_variable g_holdWake;
bool g_held = false;

} // namespace

struct QueryResult::Shared {
    mutable std::mutex mutex;
    mutable std::condition_variable wake;
    State state = State::Reading;
    bool firstPage = false;
    qint64 firstPageRows = 0;
    std::optional<CAdoError> failure;
    platform::RowSpill spill;
    std::atomic<bool> stop{false};
    std::function<void()> changed;
    std::thread reader;
    std::function<void()> stopStatement; // the reader's statement on the server, while it reads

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

    void Changed()
    {
        wake.notify_all();
        if (changed)
            changed();
    }
    void Publish()
    {
        const bool written = spill.Publish();
        {
            // A waiter between its look at the count and its sleep gets the wake.
            std::lock_guard lock(mutex);
        }
        Changed();
        if (!written)
            throw CAdoError(QStringLiteral("查询结果不能写入临时文件：%1").arg(spill.Error()));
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
        return CAdoError(QStringLiteral("查询已取消。"));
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
        if (!m_shared.spill.Append(row) || m_shared.spill.Pending() >= kPublishBytes)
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

// Reads the whole result through `db` in one snapshot into the store:
// nullopt when it was read whole, else why not.
std::optional<CAdoError> ReadInto(QueryResult::Shared& shared, CADODatabase& db, const QueryResult::Read& read,
                                  bool ownThread)
{
    return Caught([&] {
        const tablor::ReadSnapshot snapshot(db);
        if (const CAdoError* failure = snapshot.Failure())
            throw *failure;
        Sink sink(shared, ownThread);
        read(db, sink);
        shared.Publish();
    });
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
    m_shared->stop = true;
    {
        // A statement the reader waits on stops on the server at once. Asked
        // under the lock, so once the reader has let go of its statements
        // (Unstoppable) no stop reaches the connection it hands back.
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->stopStatement)
            m_shared->stopStatement();
    }
    {
        std::lock_guard hold(g_holdMutex);
    }
    g_holdWake.notify_all();
    if (m_shared->reader.joinable())
        m_shared->reader.join();
}

void QueryResult::Start(std::function<void()> changed)
{
    m_shared->changed = std::move(changed);
    QString error;
    std::unique_ptr<CADODatabase> own = m_global ? m_global->TakeReadConnection(error) : nullptr;
    if (!own) {
        // No session to read apart on: the whole result now, on the
        // context's own connection, still of one moment.
        CADODatabase* db = m_global ? m_global->GetConnection() : nullptr;
        if (!db) {
            m_shared->End(State::Failed, CAdoError(error.isEmpty() ? QStringLiteral("No connection.") : error));
            return;
        }
        const Read whole = !m_firstHere ? m_read : [first = m_read, rest = m_rest](CADODatabase& db, ResultRows& rows) {
            first(db, rows);
            rows.FirstPageRead();
            if (rest)
                rest(db, rows);
        };
        std::optional<CAdoError> failure = ReadInto(*m_shared, *db, whole, false);
        m_shared->End(failure ? State::Failed : State::Complete, std::move(failure));
        return;
    }
    if (m_firstHere) {
        StartHere(std::move(own));
        return;
    }
    m_shared->reader = std::thread([shared = m_shared, global = m_global, read = m_read,
                                    db = std::move(own)]() mutable {
        // Nothing on this thread waits for the window: a box the data
        // layer would show is kept instead, and the failure goes to the list.
        const platform::ReportCollector quiet;
        std::optional<CAdoError> failure = shared->Stoppable(*db) ? ReadInto(*shared, *db, read, true)
                                                                   : CAdoError(QStringLiteral("查询已取消。"));
        shared->Unstoppable(*db);
        // Handed back before the end is told, so what waits for the end
        // (an export, a print) finds it.
        global->ReturnReadConnection(std::move(db));
        shared->End(failure ? State::Failed : State::Complete, std::move(failure));
    });
    std::unique_lock lock(m_shared->mutex);
    m_shared->wake.wait(lock, [&] { return m_shared->firstPage || m_shared->state != State::Reading; });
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
    if (failure || !m_rest) {
        if (!failure)
            failure = Caught([&] { m_shared->Publish(); });
        snapshot.reset();
        m_global->ReturnReadConnection(std::move(own));
        m_shared->End(failure ? State::Failed : State::Complete, std::move(failure));
        return;
    }
    CADODatabase* handed = own.get();
    m_shared->reader = std::thread([shared = m_shared, global = m_global, rest = m_rest, db = std::move(own),
                                    snapshot = std::move(snapshot)]() mutable {
        const platform::ReportCollector quiet;
        HoldAfterFirstPage(*shared);
        std::optional<CAdoError> failure = Caught([&] {
            if (!shared->Stoppable(*db))
                throw ResultStopped();
            Sink sink(*shared, true);
            rest(*db, sink);
            shared->Publish();
        });
        snapshot.reset();
        shared->Unstoppable(*db);
        global->ReturnReadConnection(std::move(db));
        shared->End(failure ? State::Failed : State::Complete, std::move(failure));
    });
    // The snapshot is the reader's from here: an error escaping on this
    // thread leaves it alone.
    handed->HandTransactionTo(m_shared->reader.get_id());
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
