#include <platform/Clock.h>

#include <mutex>
#include <time.h>

namespace platform {

namespace {

std::mutex g_clockMutex;
ClockSetter g_setter;

void SetSystemClock(const QDateTime& moment)
{
    if (!moment.isValid())
        return;
    timespec value{};
    value.tv_sec = static_cast<time_t>(moment.toSecsSinceEpoch());
    value.tv_nsec = 0;
    (void)clock_settime(CLOCK_REALTIME, &value);
}

} // namespace

void SetWorkstationClock(const QDateTime& moment)
{
    ClockSetter setter;
    {
        std::lock_guard lock(g_clockMutex);
        setter = g_setter;
    }
    if (setter)
        setter(moment);
    else
        SetSystemClock(moment);
}

ClockSetter ReplaceWorkstationClockSetter(ClockSetter setter)
{
    std::lock_guard lock(g_clockMutex);
    std::swap(g_setter, setter);
    return setter;
}

} // namespace platform
