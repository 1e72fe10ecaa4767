// The front desk's start-up reads of global.dll (section Install, both
// database sections, CTRL, mensuo, Systemset and VOD, key by key as
// CLobbixApp reads them) on an installation's usual file and on files of
// about 1 MB, the settings file's limit: a long VenueName, or a long
// comment line. Each run is a start: the file was written (long enough
// before for its times to tell a later change), and the process has read
// nothing of it yet. A 1 MB file must start within a second of a small
// one; the run ends by printing each median and the difference.
//
// Run by hand: build/bin/SettingsReadBench

#include "RunTimes.h"

#include <common/LobbixApp.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// What an installation's global.dll holds, as the schema tool and the
// settings screens write it.
QByteArray UsualFile()
{
    QByteArray text = "[Install]\nVenueName=星光大酒店\nVenueKind=1\nMemberDbLocal=0\n";
    for (const char* section : {"jdgl", "hygl"})
        text += QByteArray("[") + section
            + "]\nPROVIDER=SQLite\nDATASERVER=\nDATA=venue\nUSER=\nPASSWORD=\nSSLMODE=\nSSLROOTCERT=\n";
    text += "[CTRL]\nComEx=COM1\nLPTEx=LPT1\nBt1=欢迎光临\nBt2=\nJz1=谢谢惠顾\nJz2=\nDbbh=0\nSymrbm=0\n";
    text += "[Systemset]\nJIAOBAN=09:00:00\njiezhang=12:00:00\nServerPath=\nJZONEH=0\nCSSJ=0\n";
    text += "[mensuo]\nldms=2\niCom=1\nmensuosj=2026-05-01 09:00:00\nmensuoxh=12\n";
    text += "[VOD]\nserver=\nport=0\n";
    return text;
}

// The usual file with `extra` bytes more, so that the whole is `size`.
QByteArray FileOfSize(qint64 size, bool inVenueName)
{
    QByteArray text = UsualFile();
    const qint64 room = size - text.size() - 16;
    if (inVenueName)
        text.replace("VenueName=星光大酒店", "VenueName=" + QByteArray(room, 'x'));
    else
        text.prepend("; " + QByteArray(room, '-') + "\n");
    return text;
}

void WriteSettings(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

void ReadAtStart(benchmark::State& state, const QByteArray& bytes, const std::string& name)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("global.dll"));
    qputenv("SUITE_APP_DIR", QFile::encodeName(folder.path()));
    const auto start = [&] {
        CLobbixApp app;
        app.InitAppDir();
        app.ReadInstallSettings();
        app.ReadDatabaseSettings(QStringLiteral("jdgl"));
        app.ReadDatabaseSettings(QStringLiteral("hygl"));
        app.ReadSettings();
    };
    // Written anew before each start, so nothing of it is known yet, and
    // long enough before it for its times to tell a later change.
    const auto prepare = [&] {
        WriteSettings(path, bytes);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    };
    for (auto _ : state) {
        state.PauseTiming();
        prepare();
        state.ResumeTiming();
        venuehistory::TimeRun(name, start);
    }
    venuehistory::CompleteRuns(name, start, prepare);
    qunsetenv("SUITE_APP_DIR");
}

const std::string kUsual = "start/usual global.dll";
const std::string kLongName = "start/1 MB global.dll, long VenueName";
const std::string kLongComment = "start/1 MB global.dll, long comment line";
constexpr qint64 kLarge = 1000 * 1000;

void BM_UsualFile(benchmark::State& state)
{
    ReadAtStart(state, UsualFile(), kUsual);
}

void BM_LongVenueName(benchmark::State& state)
{
    ReadAtStart(state, FileOfSize(kLarge, true), kLongName);
}

void BM_LongComment(benchmark::State& state)
{
    ReadAtStart(state, FileOfSize(kLarge, false), kLongComment);
}

BENCHMARK(BM_UsualFile)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LongVenueName)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LongComment)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto medians = venuehistory::MedianTimes();
    const double usual = medians.count(kUsual) ? medians.at(kUsual) : 0.0;
    for (const std::string& name : {kLongName, kLongComment}) {
        if (!medians.count(name))
            continue;
        const double difference = medians.at(name) - usual;
        std::printf("%-45s median %8.2f ms, usual file %8.2f ms, difference %8.2f ms (budget 1000 ms): %s\n",
                    name.c_str(), medians.at(name), usual, difference, difference <= 1000.0 ? "met" : "MISSED");
    }
    return 0;
}
