#include "NightAuditRun.h"

#include <Tablor/ADODatabase.h>
#include <Tablor/AdoError.h>
#include <Tablor/PlannerStatistics.h>
#include <Varnik/Global.h>

#include <platform/AbandonedWork.h>
#include <platform/DateTime.h>
#include <platform/LongTask.h>
#include <platform/Money.h>
#include <platform/Reporting.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace nightaudit {

struct AuditRun::Shared {
    explicit Shared(AuditJob given)
        : job(std::move(given))
    {
    }

    AuditJob job;
    // Its progress and the request to stop; a test may watch its steps
    // (platform::LongTaskWatch).
    platform::LongTask task;
    mutable std::mutex mutex;
    mutable std::condition_variable moved;
    bool started = false;  // under `mutex`
    bool ended = false;    // under `mutex`; `end` and `rows` are set and stay so
    bool released = false; // under `mutex`: the connection is closed too
    AuditEnd end;
    std::shared_ptr<const std::vector<platform::TextRow>> rows = std::make_shared<std::vector<platform::TextRow>>();
    std::function<void()> changed;
    // Set once the run is let go before its thread ended; the thread
    // destroys it last.
    std::unique_ptr<platform::AbandonedWork> abandoned; // under `mutex`

    // Waits until `done` (under `mutex`), at most `milliseconds` (-1: no bound).
    template <class Done>
    bool WaitUntil(int milliseconds, Done done) const
    {
        std::unique_lock lock(mutex);
        if (milliseconds < 0) {
            moved.wait(lock, done);
            return true;
        }
        return moved.wait_for(lock, std::chrono::milliseconds(milliseconds), done);
    }
};

namespace {

// Rows read whole, as a result that has ended.
class EndedRows final : public platform::RowResult {
public:
    explicit EndedRows(std::shared_ptr<const std::vector<platform::TextRow>> rows)
        : m_rows(std::move(rows))
    {
    }
    void Start(std::function<void()> changed) override { changed(); }
    void WaitFor(qint64) const override {}
    bool WaitForEnd(int) const override { return true; }
    State GetState() const override { return State::Complete; }
    qint64 Count() const override { return qint64(m_rows->size()); }
    qint64 FirstPageCount() const override { return Count(); }
    std::vector<platform::TextRow> Rows(qint64 first, qint64 count) const override
    {
        return RowsOf(*m_rows, first, count);
    }
    QString FailureText() const override { return QString(); }

    // Up to `count` of `rows` from `first` on.
    static std::vector<platform::TextRow> RowsOf(const std::vector<platform::TextRow>& rows, qint64 first,
                                                 qint64 count)
    {
        const qint64 size = qint64(rows.size());
        first = std::clamp<qint64>(first, 0, size);
        const qint64 last = std::clamp<qint64>(first + std::max<qint64>(count, 0), first, size);
        return {rows.begin() + first, rows.begin() + last};
    }

private:
    std::shared_ptr<const std::vector<platform::TextRow>> m_rows;
};

// The audit on `db`, which the calling thread owns.
NightAuditResult Audit(CADODatabase& db, AuditJob& job, platform::LongTask& task)
{
    NightAuditInput input = job.input;
    input.now = [&db] { return CGlobal::ReadServerDate(db); };
    input.stopRequested = [&task] { return task.Cancelled(); };
    input.progress = [&task](int done, int rooms) {
        task.SetTotal(rooms);
        task.SetDone(done);
    };
    // Its press is keyed by the room-nights it posts; a later press tells
    // it by its instant.
    input.press = [&db, &job](const PressContent& nights, const QDateTime& now,
                              const std::function<PressEnd(const QString& key)>& post) {
        PostingThatStands stands{QStringLiteral("房租"), QStringLiteral("过账"), 0.0, QString()};
        stands.what = QStringLiteral("夜间审核（%1）的房租").arg(platform::FormatDateTime(now));
        return job.presses.Press(&db, nullptr, nights, stands, post);
    };
    NightAuditResult result = PostRoomRent(db, input);
    // The audit is the desk's daily wait, and the day's rows are in: the
    // planner's statistics follow them here (a refusal waits for the next).
    if (!result.stopped)
        tablor::RefreshPlannerStatistics(db);
    return result;
}

} // namespace

QStringList ListTexts(const NightAuditRow& row, int number)
{
    return {QString::number(number),
            platform::FormatDateTime(row.start),
            row.billNo,
            row.room,
            money::Format(row.price),
            QString::asprintf("%.02f", row.due),
            QString::asprintf("%.02f", row.already),
            QString::asprintf("%.02f", row.posted)};
}

AuditRun::AuditRun(AuditJob job)
    : m_state(std::make_shared<Shared>(std::move(job)))
{
}

AuditRun::~AuditRun()
{
    std::lock_guard lock(m_state->mutex);
    if (!m_state->started || m_state->released)
        return;
    m_state->task.Cancel();
    m_state->abandoned = std::make_unique<platform::AbandonedWork>();
}

void AuditRun::Start(std::function<void()> changed)
{
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->started)
            return;
        m_state->started = true;
        m_state->changed = std::move(changed);
    }
    std::thread([state = m_state]() mutable { Work(std::move(state)); }).detach();
}

void AuditRun::Work(std::shared_ptr<Shared> state)
{
    // Destroyed last of all that this thread does.
    std::unique_ptr<platform::AbandonedWork> abandoned;
    {
        AuditEnd end;
        {
            // No box can be shown from this thread: what is reported waits
            // for the window.
            const platform::ReportCollector reports;
            CADODatabase db;
            if (db.Open(state->job.connection) != 1) {
                end.result.failure = db.LastOpenFailureText();
            } else {
                try {
                    end.result = Audit(db, state->job, state->task);
                } catch (const CAdoError& error) {
                    end.result.failure = error.Description();
                }
            }
            end.reported = reports.Texts();
            auto rows = std::make_shared<std::vector<platform::TextRow>>();
            rows->reserve(end.result.rows.size());
            int number = 0;
            for (const NightAuditRow& row : end.result.rows)
                rows->push_back({ListTexts(row, number++)});
            std::function<void()> changed;
            {
                std::lock_guard lock(state->mutex);
                state->end = std::move(end);
                state->rows = std::move(rows);
                state->ended = true;
                changed = state->changed;
            }
            state->moved.notify_all();
            if (changed)
                changed();
        }
        std::lock_guard lock(state->mutex);
        state->released = true;
        abandoned = std::move(state->abandoned);
        state->moved.notify_all();
    }
    state.reset();
}

void AuditRun::WaitFor(qint64) const
{
    WaitForEnd();
}

bool AuditRun::WaitForEnd(int milliseconds) const
{
    return m_state->WaitUntil(milliseconds, [this] { return m_state->ended; });
}

bool AuditRun::WaitForRelease(int milliseconds) const
{
    return m_state->WaitUntil(milliseconds, [this] { return m_state->released; });
}

platform::RowResult::State AuditRun::GetState() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->ended ? State::Complete : State::Reading;
}

void AuditRun::Cancel()
{
    if (GetState() == State::Reading)
        m_state->task.Cancel();
}

qint64 AuditRun::Count() const
{
    std::lock_guard lock(m_state->mutex);
    return qint64(m_state->rows->size());
}

qint64 AuditRun::FirstPageCount() const
{
    return Count();
}

std::vector<platform::TextRow> AuditRun::Rows(qint64 first, qint64 count) const
{
    std::lock_guard lock(m_state->mutex);
    return EndedRows::RowsOf(*m_state->rows, first, count);
}

QString AuditRun::FailureText() const
{
    return QString();
}

int AuditRun::Done() const
{
    return int(m_state->task.Done());
}

int AuditRun::Rooms() const
{
    return int(m_state->task.Total());
}

bool AuditRun::StopRequested() const
{
    return m_state->task.Cancelled();
}

const AuditEnd& AuditRun::End() const
{
    return m_state->end;
}

std::shared_ptr<const platform::RowResult> AuditRun::ListRows() const
{
    std::lock_guard lock(m_state->mutex);
    return std::make_shared<EndedRows>(m_state->rows);
}

} // namespace nightaudit
