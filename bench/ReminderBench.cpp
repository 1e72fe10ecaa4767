// The reminders file myJsb.dat at its 4 MiB limit, in the shapes that fill
// it: as many empty reminders as fit (about a million), as many dated ones
// as fit (about 170,000), and the list's bound filled with long texts. The
// list takes the first CReminderList::kMaxItems; the rest wait in the file.
// Each is timed through what the front desk does with it: the message
// panel's start (which loads the file and tells the clerk the list is full)
// and its first tick (which lists every reminder that fell due, those moving
// up from the file included, and rewrites the file). Both must stay well
// under a second; the run ends by printing the median run of the slowest.
//
// Run by hand: build/bin/ReminderBench

#include "RunTimes.h"

#include <panels/FormStat.h>
#include <panels/Reminders.h>

#include <platform/AppDir.h>
#include <platform/DateTime.h>
#include <platform/MessageBox.h>
#include <platform/ProgramFiles.h>

#include <QApplication>
#include <QFile>
#include <QHostAddress>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

const QDateTime kDue(QDate(2026, 5, 1), QTime(9, 30, 0));

// Every reminder empty: one count, then four empty texts of one byte each.
QByteArray EmptyItemsFile()
{
    const qint64 limit = platform::kProgramDataFileLimit;
    const qint32 count = static_cast<qint32>((limit - 4) / 4);
    QByteArray bytes;
    bytes.reserve(limit);
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(static_cast<char>((count >> shift) & 0xFF));
    bytes.append(QByteArray(count * 4, '\0'));
    return bytes;
}

// Short reminders with a time each, as many as fit.
QByteArray DatedItemsFile()
{
    const QByteArray one = CReminderList::Serialize({CReminderItem(QStringLiteral("1"), kDue, QStringLiteral("t"))});
    const qsizetype itemBytes = one.size() - 4;
    const qint32 count = static_cast<qint32>((platform::kProgramDataFileLimit - 4) / itemBytes);
    QByteArray bytes;
    bytes.reserve(platform::kProgramDataFileLimit);
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(static_cast<char>((count >> shift) & 0xFF));
    for (qint32 i = 0; i < count; ++i)
        bytes.append(one.constData() + 4, itemBytes);
    return bytes;
}

// kMaxItems reminders whose texts share the rest of the 4 MiB.
QByteArray LongItemsFile()
{
    const int textLength = static_cast<int>(platform::kProgramDataFileLimit / CReminderList::kMaxItems) - 64;
    std::vector<CReminderItem> items;
    for (int i = 0; i < CReminderList::kMaxItems; ++i)
        items.emplace_back(QString::number(i), kDue, QString(textLength, QLatin1Char('x')));
    return CReminderList::Serialize(items);
}

void PanelStartAndFirstTick(benchmark::State& state, QByteArray (*makeFile)(), const std::string& name)
{
    QTemporaryDir folder;
    const QByteArray bytes = makeFile();
    // The full list's notice is recorded, not shown.
    platform::MessageBoxScript boxes;
    qputenv(platform::kAppDirVariable, folder.path().toLocal8Bit());
    for (auto _ : state) {
        state.PauseTiming();
        {
            QFile file(folder.filePath(QStringLiteral("myJsb.dat")));
            file.open(QIODevice::WriteOnly | QIODevice::Truncate);
            file.write(bytes);
        }
        CReminderList reminders;
        FormStatSetup setup;
        setup.endpoint.sendAddress = QHostAddress(QHostAddress::LocalHost);
        setup.endpoint.sendPort = 9;
        setup.endpoint.listenAddress = QHostAddress(QHostAddress::LocalHost);
        setup.voice = [] { return std::unique_ptr<ISpeechVoice>(); };
        setup.reminders = &reminders;
        setup.now = [] { return kDue.addDays(1); };
        state.ResumeTiming();

        std::unique_ptr<CFormStat> panel;
        venuehistory::TimeRun(name, [&] {
            panel = std::make_unique<CFormStat>(nullptr, setup);
            panel->OnTimer();
        });
        benchmark::DoNotOptimize(panel->MessageRows().size());

        state.PauseTiming();
        panel->OnDestroy();
        panel.reset();
        state.ResumeTiming();
    }
    qunsetenv(platform::kAppDirVariable);
    state.SetLabel(QStringLiteral("%1 bytes").arg(bytes.size()).toStdString());
}

BENCHMARK_CAPTURE(PanelStartAndFirstTick, emptyItems, &EmptyItemsFile, "emptyItems")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(venuehistory::kMedianRuns);
BENCHMARK_CAPTURE(PanelStartAndFirstTick, datedItems, &DatedItemsFile, "datedItems")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(venuehistory::kMedianRuns);
BENCHMARK_CAPTURE(PanelStartAndFirstTick, longItems, &LongItemsFile, "longItems")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(venuehistory::kMedianRuns);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the programs' application object does: times convert without
    // reading the zone file each time.
    platform::CacheLocalTimeZone();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The shape whose median run is the longest.
    double slowest = 0.0;
    for (const auto& [name, median] : venuehistory::MedianTimes())
        slowest = std::max(slowest, median / 1000.0);
    std::printf("panel start and first tick at the file limit, median run of the slowest shape: %.3f s "
                "(budget: well under 1 s)\n",
                slowest);
    return slowest < 1.0 ? 0 : 1;
}
