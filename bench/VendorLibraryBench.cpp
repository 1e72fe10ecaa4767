// A device library loaded through the program-file rule
// (platform::LoadVendorLibrary: the folders walked, the file opened and
// checked, and the loader given that open file) beside the bare load of the
// same file by its path (dlopen, as the loader was used before), in turns.
// Each run loads the simulated IC-card reader's library (libdculc.so, a
// copy in a program folder of its own), finds one function and unloads it
// again. The program folder is the user's alone (0700), or, as the umask
// 002 of a desktop account makes it, its group's too (0775 with the
// user's private group: the rule then reads the account lists). Prints
// each median and the difference per load (budget: at most 1 ms more).
//
//   VendorLibraryBench [benchmark options]

#include "RunTimes.h"

#include <platform/AppDir.h>
#include <platform/VendorLibrary.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kName = "dculcBench";

struct ProgramFolder {
    ProgramFolder(const char* name, mode_t mode)
        : path(root.filePath(QString::fromLatin1(name)))
        , library(path + QStringLiteral("/libdculcBench.so"))
    {
        const QString built = QCoreApplication::applicationDirPath() + QStringLiteral("/libdculc.so");
        ready = QDir().mkpath(path) && ::chown(QFile::encodeName(path).constData(), uid_t(-1), ::getegid()) == 0
            && ::chmod(QFile::encodeName(path).constData(), mode) == 0 && QFile::copy(built, library)
            && ::chmod(QFile::encodeName(library).constData(), mode & 0664) == 0;
        if (!ready)
            std::fprintf(stderr, "cannot make %s from %s\n", qPrintable(library), qPrintable(built));
    }

    QTemporaryDir root;
    QString path;
    QString library;
    bool ready = false;
};

ProgramFolder& OwnerOnly()
{
    static ProgramFolder folder("owner-only", 0700);
    return folder;
}

ProgramFolder& PrivateGroup()
{
    static ProgramFolder folder("private-group", 0775);
    return folder;
}

void ThroughTheRule(const ProgramFolder& folder)
{
    qputenv(platform::kAppDirVariable, QFile::encodeName(folder.path));
    platform::VendorLibrary library;
    if (!platform::LoadVendorLibrary(library, QString::fromLatin1(kName)) || !library.Resolve("IC_InitComm")) {
        std::fprintf(stderr, "load through the rule failed: %s\n", qPrintable(library.ErrorText()));
        std::abort();
    }
}

void Bare(const ProgramFolder& folder)
{
    void* handle = ::dlopen(QFile::encodeName(folder.library).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle || !::dlsym(handle, "IC_InitComm")) {
        std::fprintf(stderr, "bare load failed: %s\n", ::dlerror());
        std::abort();
    }
    ::dlclose(handle);
}

template <class Load>
void TimedLoads(benchmark::State& state, const std::string& name, ProgramFolder& folder, Load load)
{
    if (!folder.ready) {
        state.SkipWithError("no program folder");
        return;
    }
    for (auto _ : state)
        venuehistory::TimeRun(name, [&] { load(folder); });
    venuehistory::CompleteRuns(name, [&] { load(folder); }, [] {});
}

struct Shape {
    const char* name;
    ProgramFolder& (*folder)();
};

const Shape kShapes[] = {{"owner-only folder", OwnerOnly}, {"private group's folder (umask 002)", PrivateGroup}};

std::string RuleName(const Shape& shape)
{
    return std::string("load/through the rule, ") + shape.name;
}

std::string BareName(const Shape& shape)
{
    return std::string("load/bare dlopen, ") + shape.name;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Side by side, each once more after the other, so neither has the warm cache alone.
    for (int round = 0; round < 2; ++round) {
        for (const Shape& shape : kShapes) {
            benchmark::RegisterBenchmark(BareName(shape).c_str(), [&shape](benchmark::State& state) {
                TimedLoads(state, BareName(shape), shape.folder(), Bare);
            })->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(RuleName(shape).c_str(), [&shape](benchmark::State& state) {
                TimedLoads(state, RuleName(shape), shape.folder(), ThroughTheRule);
            })->Unit(benchmark::kMicrosecond);
        }
    }
    benchmark::RunSpecifiedBenchmarks();

    const auto times = venuehistory::MedianTimes();
    std::printf("\n");
    for (const Shape& shape : kShapes) {
        const auto rule = times.find(RuleName(shape));
        const auto bare = times.find(BareName(shape));
        if (rule != times.end() && bare != times.end())
            std::printf("median load, %s: through the rule %.3f ms, bare %.3f ms: %+.3f ms per load "
                        "(budget at most +1 ms)\n",
                        shape.name, rule->second, bare->second, rule->second - bare->second);
    }
    benchmark::Shutdown();
    return 0;
}
