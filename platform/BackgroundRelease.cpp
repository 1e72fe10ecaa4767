#include <platform/BackgroundRelease.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace platform {

namespace {

// The releasing thread and what waits for it. Never destroyed: the thread
// may still free something while the process's static objects go.
struct Releaser {
    std::mutex mutex;
    std::condition_variable wake;    // the thread: something was handed
    std::condition_variable emptied; // waiters: everything handed is let go
    std::deque<std::shared_ptr<const void>> waiting;
    int releasing = 0; // taken from `waiting`, not yet let go
    bool running = false;

    void Run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return !waiting.empty(); });
            std::shared_ptr<const void> next = std::move(waiting.front());
            waiting.pop_front();
            ++releasing;
            lock.unlock();
            next.reset();
            lock.lock();
            --releasing;
            if (waiting.empty() && releasing == 0)
                emptied.notify_all();
        }
    }
};

Releaser& TheReleaser()
{
    static Releaser* const releaser = new Releaser;
    return *releaser;
}

} // namespace

void ReleaseInBackground(std::shared_ptr<const void> held)
{
    // Another holder keeps it: letting go here frees nothing.
    if (!held || held.use_count() > 1)
        return;
    Releaser& releaser = TheReleaser();
    std::lock_guard lock(releaser.mutex);
    releaser.waiting.push_back(std::move(held));
    if (!releaser.running) {
        releaser.running = true;
        std::thread([&releaser] { releaser.Run(); }).detach();
    }
    releaser.wake.notify_one();
}

bool WaitForBackgroundReleases(int milliseconds)
{
    Releaser& releaser = TheReleaser();
    std::unique_lock lock(releaser.mutex);
    return releaser.emptied.wait_for(lock, std::chrono::milliseconds(std::max(milliseconds, 0)),
                                     [&] { return releaser.waiting.empty() && releaser.releasing == 0; });
}

} // namespace platform
