#include <Varnik/OpeningBound.h>

#include <Tablor/BusyWait.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace varnik {

namespace {

// The opening's own state for its failure, which no engine gives:
// ODBC's "timeout expired".
const QString kRanOutState = QStringLiteral("HYT00");

// The calls to make, by when; one thread for the whole process makes them.
struct DueCalls {
    std::mutex mutex;
    std::condition_variable wake;
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> calls;
    bool running = false;

    void Run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            if (calls.empty()) {
                wake.wait(lock);
                continue;
            }
            const auto when = calls.begin()->first;
            if (std::chrono::steady_clock::now() < when) {
                wake.wait_until(lock, when);
                continue;
            }
            std::function<void()> due = std::move(calls.begin()->second);
            calls.erase(calls.begin());
            lock.unlock();
            due();
            due = nullptr;
            lock.lock();
        }
    }
};

DueCalls& Calls()
{
    // Never destroyed: its thread may still wait in it as the process ends.
    static auto* const calls = new DueCalls;
    return *calls;
}

} // namespace

std::chrono::milliseconds OpeningBound()
{
    return std::chrono::milliseconds(tablor::DatabaseBusyWait().totalMilliseconds);
}

QString OpeningRanOutText(std::chrono::milliseconds bound)
{
    // Whole seconds, rounded up: a bound of a second and a half waited two.
    const qint64 seconds = std::max<qint64>(1, (bound.count() + 999) / 1000);
    return QStringLiteral("读取失败：等了%1秒，数据库还没有给出数据。可能另一台工作站正在使用这些数据，或者网络不通。")
        .arg(seconds);
}

CAdoError OpeningRanOut(std::chrono::milliseconds bound)
{
    return CAdoError(OpeningRanOutText(bound), kRanOutState);
}

bool IsOpeningRanOut(const CAdoError& failure)
{
    return failure.SqlState() == kRanOutState;
}

void CallAt(std::chrono::steady_clock::time_point at, std::function<void()> due)
{
    DueCalls& calls = Calls();
    {
        std::lock_guard lock(calls.mutex);
        calls.calls.emplace(at, std::move(due));
        if (!calls.running) {
            calls.running = true;
            std::thread([&calls] { calls.Run(); }).detach();
        }
    }
    calls.wake.notify_all();
}

} // namespace varnik
