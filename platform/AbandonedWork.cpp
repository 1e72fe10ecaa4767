#include <platform/AbandonedWork.h>
#include <platform/BackgroundRelease.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace platform {

namespace {

struct Registry {
    std::mutex mutex;
    std::condition_variable changed;
    int left = 0;
    bool ever = false;
};

// Never destroyed: an abandoned thread may end after the process's static
// objects are gone.
Registry& TheRegistry()
{
    static Registry* const registry = new Registry;
    return *registry;
}

} // namespace

AbandonedWork::AbandonedWork()
{
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    ++registry.left;
    registry.ever = true;
}

AbandonedWork::~AbandonedWork()
{
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    --registry.left;
    registry.changed.notify_all();
}

int AbandonedWorkLeft()
{
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    return registry.left;
}

bool WaitForAbandonedWork(int milliseconds)
{
    Registry& registry = TheRegistry();
    std::unique_lock lock(registry.mutex);
    return registry.changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                     [&] { return registry.left == 0; });
}

int EndProcess(int code)
{
    // What the windows let go of is freed before the clean-up runs beside it;
    // freeing waits on nothing outside the process.
    constexpr int kReleaseWaitMs = 5000;
    WaitForBackgroundReleases(kReleaseWaitMs);
    Registry& registry = TheRegistry();
    bool ever = false;
    {
        std::lock_guard lock(registry.mutex);
        ever = registry.ever;
    }
    if (!ever)
        return code;
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

} // namespace platform
