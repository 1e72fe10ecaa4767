#pragma once
// The time of every run of each benchmark and their median, on which every
// bench judges its budgets: the fastest run shows what the machine did once
// at best and a mean follows one slow run, the median what a desk waits for.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace venuehistory {

// The time of every run of each benchmark in ms (one iteration of the work
// judged, what is taken back after it left out), by its name.
inline std::map<std::string, std::vector<double>>& RunTimes()
{
    static std::map<std::string, std::vector<double>> times;
    return times;
}

// Runs `work` once and keeps its time among the runs of `name`.
template <class Work>
void TimeRun(const std::string& name, Work&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    RunTimes()[name].push_back(took.count());
}

// The fewest runs a median rests on: Google Benchmark runs a screen that
// takes longer than its minimum time once, and one run (the first, on a
// cold cache) is no median.
inline constexpr std::size_t kMedianRuns = 5;

// How many runs `name` has so far.
inline std::size_t RunCount(const std::string& name)
{
    const auto runs = RunTimes().find(name);
    return runs == RunTimes().end() ? 0 : runs->second.size();
}

// Runs `work` (timed) and then `after` (not timed) until `name` has
// kMedianRuns runs; outside Google Benchmark's timing.
template <class Work, class After>
void CompleteRuns(const std::string& name, Work&& work, After&& after)
{
    while (RunCount(name) < kMedianRuns) {
        TimeRun(name, work);
        after();
    }
}

// The middle value (the mean of the two middle ones for an even count); 0
// for none.
inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    const auto middle = values.begin() + values.size() / 2;
    std::nth_element(values.begin(), middle, values.end());
    if (values.size() % 2 != 0)
        return *middle;
    return (*middle + *std::max_element(values.begin(), middle)) / 2.0;
}

// The median run of each benchmark, in ms, by its name.
inline std::map<std::string, double> MedianTimes()
{
    std::map<std::string, double> medians;
    for (const auto& [name, times] : RunTimes())
        medians[name] = Median(times);
    return medians;
}

// "median 12.34 ms of 40 runs, budget 50 ms: met" for the benchmark `name`
// and its budget, on one line; nothing when it did not run.
inline void PrintBudget(const std::string& name, double budgetMs)
{
    const auto runs = RunTimes().find(name);
    if (runs == RunTimes().end() || runs->second.empty())
        return;
    const double median = Median(runs->second);
    std::printf("%-60s median %8.2f ms of %zu runs, budget %.0f ms: %s\n", name.c_str(), median, runs->second.size(),
                budgetMs, median <= budgetMs ? "met" : "MISSED");
}

// Prints the median and the longest of the runs of `name`, a gap of the
// window's, against `budgetMs`.
inline void PrintGap(const std::string& name, double budgetMs)
{
    const auto runs = RunTimes().find(name);
    if (runs == RunTimes().end() || runs->second.empty())
        return;
    const double longest = *std::max_element(runs->second.begin(), runs->second.end());
    const double median = Median(runs->second);
    std::printf("%-72s median %6.1f ms, longest %6.1f ms of %zu runs, budget %.0f ms: %s\n", name.c_str(), median,
                longest, runs->second.size(), budgetMs, median <= budgetMs ? "met" : "MISSED");
}

} // namespace venuehistory
