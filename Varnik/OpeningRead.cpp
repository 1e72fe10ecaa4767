#include <Varnik/OpeningRead.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/BusyWait.h>

#include <platform/AbandonedWork.h>
#include <platform/Reporting.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace varnik {

OpeningResult::OpeningResult(CGlobal* global, Read read, CGlobal::ReadSize size)
    : QueryResult(global, std::move(read), size)
{
    BoundAsAWhole();
}

QString OpeningResult::FailureText() const
{
    // Empty for a read that did not fail (or was cancelled).
    if (QueryResult::FailureText().isEmpty())
        return {};
    const std::optional<CAdoError> failure = Failure();
    if (failure && IsOpeningRanOut(*failure))
        return failure->Description();
    return failure ? ReadFailureBoxText(QStringLiteral("读取"), *failure) : QString();
}

void OpenOrFail(CADORecordset& rs, const QString& sql, const QVariantList& params)
{
    if (!rs.Open(sql, params))
        throw CAdoError(QStringLiteral("数据读取失败。"));
}

std::vector<platform::TextRow> ReadRows(CADODatabase& db, const QString& sql, const QVariantList& params,
                                        const QStringList& columns, const QString& keyColumn)
{
    std::vector<platform::TextRow> rows;
    CADORecordset rs(&db);
    OpenOrFail(rs, sql, params);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        platform::TextRow row;
        for (const QString& column : columns)
            row.cells << rs.FieldString(column);
        if (!keyColumn.isEmpty())
            row.key = rs.FieldInt(keyColumn);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::shared_ptr<platform::RowResult> OpeningRows(CGlobal* global, const QString& sql, const QVariantList& params,
                                                 const QStringList& columns, const QString& keyColumn)
{
    if (!global)
        return nullptr;
    return std::make_shared<OpeningResult>(global, [sql, params, columns, keyColumn](CADODatabase& db,
                                                                                     ResultRows& rows) {
        for (platform::TextRow& row : ReadRows(db, sql, params, columns, keyColumn))
            rows.Add(std::move(row));
    });
}

std::shared_ptr<platform::RowResult> OpeningTexts(CGlobal* global,
                                                  std::function<std::vector<QStringList>(CADODatabase& db)> read,
                                                  CGlobal::ReadSize size)
{
    if (!global)
        return nullptr;
    return std::make_shared<OpeningResult>(
        global,
        [read = std::move(read)](CADODatabase& db, ResultRows& rows) {
            for (QStringList& texts : read(db))
                rows.Add({std::move(texts)});
        },
        size);
}

struct OpeningWork::Shared {
    mutable std::mutex mutex;
    mutable std::condition_variable wake;
    State state = State::Reading;
    bool runs = false; // the work's thread has not yet handed its connections back
    std::optional<CAdoError> failure;
    std::atomic<bool> stop{false};
    std::function<void()> changed;
    std::unique_ptr<platform::AbandonedWork> abandoned; // work let go of, while it runs on
    std::mutex stopMutex; // orders a stop against the connections' hand-back
    std::vector<std::function<void()>> stoppers; // under stopMutex: each connection's, while the work holds it

    void Changed()
    {
        {
            // A waiter between its look at the state and its sleep gets the wake.
            std::lock_guard lock(mutex);
        }
        wake.notify_all();
        if (changed)
            changed();
    }
    // The work's end; one that already failed (ran out) keeps that failure.
    void End(State end, std::optional<CAdoError> why)
    {
        {
            std::lock_guard lock(mutex);
            if (state != State::Reading)
                return;
            state = end;
            failure = std::move(why);
        }
        Changed();
    }
    // Stops what the work waits on in every connection it holds.
    void StopStatements()
    {
        std::lock_guard stopping(stopMutex);
        for (const std::function<void()>& stopper : stoppers)
            stopper();
    }
    // The work stops at its next statement and the statement it waits on at
    // once, stopped from a thread of its own (asking a server to stop one is
    // a wait on the network). `letGo`: nobody waits for its end any more,
    // and a work still running is abandoned work until it has ended.
    static void Stop(const std::shared_ptr<Shared>& shared, bool letGo)
    {
        shared->stop = true;
        bool running = false;
        {
            std::lock_guard lock(shared->mutex);
            running = shared->runs;
            if (running && letGo)
                shared->abandoned = std::make_unique<platform::AbandonedWork>();
        }
        if (!running)
            return;
        std::thread([stopped = shared, stopping = std::make_unique<platform::AbandonedWork>()]() mutable {
            stopped->StopStatements();
            stopped.reset();
            // The last thing the thread does.
            stopping.reset();
        }).detach();
    }
    // Its bound ran out while it ran: it fails now with `why` and stops.
    static void RanOut(const std::shared_ptr<Shared>& shared, const CAdoError& why)
    {
        {
            std::lock_guard lock(shared->mutex);
            if (shared->state != State::Reading)
                return;
            shared->state = State::Failed;
            shared->failure = why;
        }
        shared->Changed();
        Stop(shared, false);
    }
};

namespace {

CAdoError WorkCancelled()
{
    return CAdoError(tablor::CancelledText(), QStringLiteral("HY008"));
}

// The connections of one work, taken as it asks for them.
class WorkDatabases final : public OpeningDatabases {
public:
    WorkDatabases(OpeningWork::Shared& shared, std::array<CGlobal::ReadConnectionTake, 2> takers)
        : m_shared(shared)
        , m_takers(std::move(takers))
    {
    }
    // The connections handed back, nothing able to stop them any more.
    ~WorkDatabases() override
    {
        {
            std::lock_guard stopping(m_shared.stopMutex);
            m_shared.stoppers.clear();
        }
        for (CGlobal::ReadConnection& taken : m_taken)
            if (taken) {
                taken->ResumeStatements();
                taken.reset();
            }
    }

    CADODatabase& Main() override { return Take(0); }
    CADODatabase& Member() override { return Take(1); }
    CADODatabase* MemberOrNull() override { return m_takers[1] ? &Take(1) : nullptr; }

private:
    CADODatabase& Take(size_t which)
    {
        if (m_shared.stop)
            throw WorkCancelled();
        if (m_taken[which])
            return *m_taken[which];
        if (!m_takers[which])
            throw ReadConnectionRefused(QStringLiteral("No connection."));
        QString refused = QStringLiteral("No connection.");
        OpeningWork::Shared& shared = m_shared;
        CGlobal::ReadConnection taken = m_takers[which](
            refused, nullptr, [&shared] { return shared.stop.load(); }, {});
        if (m_shared.stop)
            throw WorkCancelled();
        if (!taken)
            throw ReadConnectionRefused(refused);
        {
            std::lock_guard stopping(m_shared.stopMutex);
            m_shared.stoppers.push_back(taken->StatementStopper());
        }
        m_taken[which] = std::move(taken);
        // A stop that came while it was taken reaches it too.
        if (m_shared.stop)
            throw WorkCancelled();
        return *m_taken[which];
    }

    OpeningWork::Shared& m_shared;
    std::array<CGlobal::ReadConnectionTake, 2> m_takers;
    std::array<CGlobal::ReadConnection, 2> m_taken;
};

// The body of a work's own thread: the work under its deadline, its end
// told, then its connections handed back behind it.
void RunWork(std::shared_ptr<OpeningWork::Shared> shared, std::array<CGlobal::ReadConnectionTake, 2> takers,
             OpeningWork::Work work, std::chrono::steady_clock::time_point deadline)
{
    std::unique_ptr<platform::AbandonedWork> ended;
    {
        // Nothing on this thread waits for the window: a box the data layer
        // would show is kept instead, and the failure goes to the window.
        const platform::ReportCollector quiet;
        const tablor::BusyBoundScope bound(deadline);
        std::optional<CAdoError> failure;
        {
            WorkDatabases databases(*shared, std::move(takers));
            try {
                if (shared->stop)
                    throw WorkCancelled();
                work(databases);
            } catch (const CAdoError& error) {
                failure = shared->stop && !IsOpeningRanOut(error) ? WorkCancelled() : error;
            } catch (const std::exception& error) {
                failure = CAdoError(QString::fromLocal8Bit(error.what()));
            }
            // What the work kept goes before its connections do.
            work = nullptr;
            shared->End(failure ? OpeningWork::State::Failed : OpeningWork::State::Complete, std::move(failure));
        }
        {
            std::lock_guard lock(shared->mutex);
            shared->runs = false;
            ended = std::move(shared->abandoned);
        }
        shared->wake.notify_all();
        shared.reset();
    }
#ifdef __GLIBC__
    malloc_trim(0);
#endif
    // The last thing the thread does.
    ended.reset();
}

} // namespace

OpeningWork::OpeningWork(CGlobal* main, CGlobal* member, Work work)
    : m_shared(std::make_shared<Shared>())
    , m_work(std::move(work))
{
    if (main)
        m_takeMain = main->ReadConnectionTaker(CGlobal::ReadSize::Small);
    if (member)
        m_takeMember = member->ReadConnectionTaker(CGlobal::ReadSize::Small);
}

OpeningWork::~OpeningWork()
{
    Shared::Stop(m_shared, true);
}

void OpeningWork::Start(std::function<void()> changed)
{
    m_shared->changed = std::move(changed);
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->runs = true;
    }
    const std::chrono::milliseconds bound = OpeningBound();
    const auto deadline = std::chrono::steady_clock::now() + bound;
    CallAt(deadline + kOpeningRanOutGrace, [shared = std::weak_ptr<Shared>(m_shared), failure = OpeningRanOut(bound)] {
        if (const std::shared_ptr<Shared> held = shared.lock())
            Shared::RanOut(held, failure);
    });
    std::thread(RunWork, m_shared, std::array<CGlobal::ReadConnectionTake, 2>{m_takeMain, m_takeMember},
                std::exchange(m_work, nullptr), deadline)
        .detach();
}

void OpeningWork::WaitFor(qint64) const
{
    WaitForEnd();
}

bool OpeningWork::WaitForEnd(int milliseconds) const
{
    std::unique_lock lock(m_shared->mutex);
    const auto ended = [&] { return m_shared->state != State::Reading; };
    if (milliseconds < 0) {
        m_shared->wake.wait(lock, ended);
        return true;
    }
    return m_shared->wake.wait_for(lock, std::chrono::milliseconds(milliseconds), ended);
}

bool OpeningWork::WaitForRelease(int milliseconds) const
{
    std::unique_lock lock(m_shared->mutex);
    const auto released = [&] { return m_shared->state != State::Reading && !m_shared->runs; };
    if (milliseconds < 0) {
        m_shared->wake.wait(lock, released);
        return true;
    }
    return m_shared->wake.wait_for(lock, std::chrono::milliseconds(milliseconds), released);
}

OpeningWork::State OpeningWork::GetState() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->state;
}

std::optional<CAdoError> OpeningWork::Failure() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->state == State::Failed ? m_shared->failure : std::nullopt;
}

QString OpeningWork::FailureText() const
{
    const std::optional<CAdoError> failure = Failure();
    return failure ? OpeningFailureText(*failure) : QString();
}

QString OpeningFailureText(const CAdoError& failure)
{
    if (IsOpeningRanOut(failure))
        return failure.Description();
    if (ReadConnectionRefused::Is(failure))
        return ReadConnectFailureText(QStringLiteral("读取"), failure.Description());
    return failure.Description();
}

} // namespace varnik
