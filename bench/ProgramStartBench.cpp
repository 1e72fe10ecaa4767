// What a program's start pays for keeping Qt to its own folders
// (platform/QtFolders.h: Qt's plugin folders set before the application
// object is made, and the built-in qt.conf read in place of a file), in
// turns with the same start left to Qt. Each run starts a program on the
// offscreen platform that makes its application object, tells how long
// that took and ends: this program kept to Qt's folders, and beside it
// ProgramStartBenchBare, the same without the platform library (no
// built-in qt.conf, Qt left to itself). Prints both medians and their
// difference (budget: at most 5 ms more), and the medians of the whole
// runs (start to end of the started program), which differ also by the
// platform library's loading.
//
//   ProgramStartBench [benchmark options]

#include "RunTimes.h"

#ifndef SUITE_START_LEFT_TO_QT
#include <platform/QtFolders.h>
#endif

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

const char kChildOption[] = "--start";

// The started program: makes its application object, kept to Qt's own
// folders or left to Qt, and prints the microseconds that took.
int StartOnce(int argc, char** argv, bool kept)
{
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<QApplication> application;
#ifndef SUITE_START_LEFT_TO_QT
    if (kept) {
        application = std::make_unique<QApplication>(platform::PrepareQtStart(argc), argv);
        platform::FinishQtStart();
    }
#endif
    if (!application)
        application = std::make_unique<QApplication>(argc, argv);
    std::printf("%lld\n", static_cast<long long>(timer.nsecsElapsed() / 1000));
    return 0;
}

std::string ObjectName(bool kept)
{
    return kept ? "start/application object, Qt kept to its folders" : "start/application object, Qt left to itself";
}

std::string WholeName(bool kept)
{
    return kept ? "start/whole program, Qt kept to its folders" : "start/whole program, Qt left to itself";
}

// Starts the program once; false when it did not end well.
bool RunOnce(bool kept)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.qpa.*=false"));
    child.setProcessEnvironment(environment);
    QElapsedTimer whole;
    whole.start();
    const QString program = QCoreApplication::applicationFilePath() + (kept ? QString() : QStringLiteral("Bare"));
    child.start(program, {QString::fromLatin1(kChildOption), kept ? QStringLiteral("kept") : QStringLiteral("bare")});
    if (!child.waitForFinished(60'000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return false;
    const double wholeMs = double(whole.nsecsElapsed()) / 1e6;
    bool read = false;
    const long long objectUs = child.readAllStandardOutput().trimmed().toLongLong(&read);
    if (!read)
        return false;
    venuehistory::RunTimes()[ObjectName(kept)].push_back(double(objectUs) / 1000.0);
    venuehistory::RunTimes()[WholeName(kept)].push_back(wholeMs);
    return true;
}

void Starts(benchmark::State& state, bool kept)
{
    for (auto _ : state)
        if (!RunOnce(kept)) {
            state.SkipWithError("the started program failed");
            return;
        }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], kChildOption) == 0) {
        const bool kept = std::strcmp(argv[2], "kept") == 0;
        int childArgc = 1;
        return StartOnce(childArgc, argv, kept);
    }
#ifdef SUITE_START_LEFT_TO_QT
    return 2;
#endif
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // In turns, several rounds, so that neither has the warm cache alone.
    for (int round = 0; round < 3; ++round)
        for (const bool kept : {false, true})
            benchmark::RegisterBenchmark(ObjectName(kept).c_str(), [kept](benchmark::State& state) {
                Starts(state, kept);
            })->Unit(benchmark::kMillisecond)->Iterations(20);
    benchmark::RunSpecifiedBenchmarks();

    const auto times = venuehistory::MedianTimes();
    std::printf("\n");
    const auto kept = times.find(ObjectName(true));
    const auto bare = times.find(ObjectName(false));
    if (kept != times.end() && bare != times.end())
        std::printf("median application object: kept to Qt's folders %.3f ms, left to Qt %.3f ms: %+.3f ms "
                    "(budget at most +5 ms)\n",
                    kept->second, bare->second, kept->second - bare->second);
    const auto keptWhole = times.find(WholeName(true));
    const auto bareWhole = times.find(WholeName(false));
    if (keptWhole != times.end() && bareWhole != times.end())
        std::printf("median whole run: kept to Qt's folders %.3f ms, left to Qt %.3f ms (the platform library's "
                    "loading in the first)\n",
                    keptWhole->second, bareWhole->second);
    benchmark::Shutdown();
    return 0;
}
