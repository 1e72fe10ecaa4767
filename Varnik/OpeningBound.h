#pragma once
// The bound of a window's opening as a whole: what a page or dialog reads
// (and writes) as it opens waits for the database at most the busy bound
// (tablor::DatabaseBusyWait's total) from the moment it opened, however
// many statements it runs and whatever each of them waits for (a lock
// another desk holds, a read connection, a connection gone silent). Its
// statements run under that one deadline (tablor::BusyBoundScope), so a
// lock refused at the deadline is told as busy, on its own session; what
// still runs a moment after the deadline (a statement the network never
// answers) is told to the window as run out at once, and ends behind.

#include <Varnik/VarnikExport.h>

#include <Tablor/AdoError.h>

#include <QString>

#include <chrono>
#include <functional>

namespace varnik {

// How long an opening begun now may wait in all: the busy bound in force.
VARNIK_EXPORT std::chrono::milliseconds OpeningBound();

// How long after its deadline an opening still running is told run out:
// long enough for a lock the server refuses at the deadline to be told as
// that refusal first, as the silence bound lets it.
inline constexpr std::chrono::milliseconds kOpeningRanOutGrace{2000};

// The text of an opening that ran out of `bound`: "读取失败：等了…秒，数据库
// 还没有给出数据。…", saying why that may be. It ends in what the data
// layer knows, never in what to do: the window says that.
VARNIK_EXPORT QString OpeningRanOutText(std::chrono::milliseconds bound);

// The failure of an opening that ran out of `bound` (OpeningRanOutText).
VARNIK_EXPORT CAdoError OpeningRanOut(std::chrono::milliseconds bound);

// True for a failure made by OpeningRanOut.
VARNIK_EXPORT bool IsOpeningRanOut(const CAdoError& failure);

// Calls `due` once `at` has come, on a thread the process keeps for such
// calls; returns at once. `due` must be short and never wait on a window:
// it holds up the calls after it.
VARNIK_EXPORT void CallAt(std::chrono::steady_clock::time_point at, std::function<void()> due);

} // namespace varnik
