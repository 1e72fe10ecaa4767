/*
 * Keeps the server's time as a millisecond offset to the machine's clock. SetWorkstationClock()
 * stores it through KeepOffset() unless a replacement setter is installed, and WorkstationNow()
 * adds it to a fresh reading. A mutex guards the two replaceable functions, while the offset is
 * atomic.
 */
#include <platform/Clock.h>

#include <atomic>
#include <mutex>

namespace platform {

namespace {

std::mutex g_clockMutex;
ClockSetter g_setter;
MachineClock g_machineClock;
std::atomic<qint64> g_offsetMs{0};

QDateTime MachineNow()
{
    // Copied under the lock and called outside it, so a replacement may use functions that take
    // the same mutex.
    MachineClock clock;
    {
        std::lock_guard lock(g_clockMutex);
        clock = g_machineClock;
    }
    return clock ? clock() : QDateTime::currentDateTime();
}

void KeepOffset(const QDateTime& serverNow)
{
    if (!serverNow.isValid())
        return;
    // With the machine at 10:00:00 and the server at 10:00:05 the offset is 5000.
    g_offsetMs = MachineNow().msecsTo(serverNow);
}

} // namespace

void SetWorkstationClock(const QDateTime& serverNow)
{
    ClockSetter setter;
    {
        std::lock_guard lock(g_clockMutex);
        setter = g_setter;
    }
    if (setter)
        setter(serverNow);
    else
        KeepOffset(serverNow);
}

ClockSetter ReplaceWorkstationClockSetter(ClockSetter setter)
{
    std::lock_guard lock(g_clockMutex);
    std::swap(g_setter, setter);
    return setter;
}

QDateTime WorkstationNow()
{
    return MachineNow().addMSecs(g_offsetMs);
}

qint64 WorkstationClockOffset()
{
    return g_offsetMs;
}

void ResetWorkstationClock()
{
    g_offsetMs = 0;
}

MachineClock ReplaceMachineClock(MachineClock clock)
{
    std::lock_guard lock(g_clockMutex);
    std::swap(g_machineClock, clock);
    return clock;
}

} // namespace platform
