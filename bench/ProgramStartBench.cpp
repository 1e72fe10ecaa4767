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
// In the same turns it starts the suite's own programs from beside it, as
// built, and times each whole run: make-sample-installation to its usage
// (a program that ends on its own once its libraries are loaded and its
// application object made), and a second Lobbix and a second Ledgrin, each
// of which finds the first copy the bench keeps running (on an empty
// program folder, in a runtime folder of the bench's own), asks it to come
// to the front and ends. Those medians are a program's start as a desk
// pays it, the loader's work on the programs' libraries included (budget:
// at most 5 ms more than the same runs of the build before a change).
//
//   ProgramStartBench [benchmark options]

#include "RunTimes.h"

#ifndef SUITE_START_LEFT_TO_QT
#include <platform/QtFolders.h>
#endif

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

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

// One of the suite's programs started as built, and how a start of it ends.
struct SuiteProgram {
    QString name;
    QStringList arguments;
    int exitCode;
    QString said; // a text its standard error holds at its end, when not empty
    bool secondCopy; // the bench keeps a first copy running
};

std::vector<SuiteProgram> SuitePrograms()
{
    return {{QStringLiteral("make-sample-installation"), {}, 2, QStringLiteral("usage: make-sample-installation"), false},
            {QStringLiteral("Lobbix"), {}, 0, QString(), true},
            {QStringLiteral("Ledgrin"), {}, 0, QString(), true}};
}

std::string ProgramName(const SuiteProgram& program)
{
    return "start/whole program, " + program.name.toStdString() + (program.secondCopy ? " (a second copy)" : "");
}

// The folders the suite's programs run in: an empty program folder and a
// runtime, home and temporary folder of the bench's own, so that what
// they leave goes with it.
class ProgramScene {
public:
    ProgramScene()
    {
        for (const char* folder : {"app", "run", "home", "tmp"})
            m_ready = m_ready && m_root.isValid() && QDir(m_root.path()).mkdir(QString::fromLatin1(folder))
                && QFile::setPermissions(m_root.filePath(QString::fromLatin1(folder)),
                                         QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    ~ProgramScene()
    {
        for (const auto& first : m_firstCopies) {
            first->kill();
            first->waitForFinished(10'000);
        }
    }
    ProgramScene(const ProgramScene&) = delete;
    ProgramScene& operator=(const ProgramScene&) = delete;

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.qpa.*=false"));
        environment.insert(QStringLiteral("SUITE_APP_DIR"), m_root.filePath(QStringLiteral("app")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_root.filePath(QStringLiteral("run")));
        environment.insert(QStringLiteral("HOME"), m_root.filePath(QStringLiteral("home")));
        environment.insert(QStringLiteral("TMPDIR"), m_root.filePath(QStringLiteral("tmp")));
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
            environment.remove(QString::fromLatin1(name));
        return environment;
    }

    // Starts the first copy of `name` and waits, within a bound, until it
    // listens for a second start; false when it does not.
    bool StartFirstCopy(const QString& name)
    {
        if (!m_ready)
            return false;
        auto first = std::make_unique<QProcess>();
        first->setProcessEnvironment(Environment());
        first->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        first->setStandardOutputFile(QProcess::nullDevice());
        first->start(ProgramPath(name), {});
        const QString socket = m_root.filePath(QStringLiteral("run/%1-%2").arg(name).arg(::getuid()));
        QElapsedTimer waited;
        waited.start();
        while (!QFileInfo(socket).exists()) {
            if (first->state() == QProcess::NotRunning || waited.elapsed() > 60'000)
                return false;
            first->waitForFinished(50);
        }
        m_firstCopies.push_back(std::move(first));
        return true;
    }

    static QString ProgramPath(const QString& name)
    {
        return QCoreApplication::applicationDirPath() + u'/' + name;
    }

private:
    QTemporaryDir m_root;
    bool m_ready = true;
    std::vector<std::unique_ptr<QProcess>> m_firstCopies;
};

// Starts `program` once and keeps the time of its whole run; false when it
// did not end as it does.
bool RunProgramOnce(const ProgramScene& scene, const SuiteProgram& program)
{
    QProcess child;
    child.setProcessEnvironment(scene.Environment());
    QElapsedTimer whole;
    whole.start();
    child.start(ProgramScene::ProgramPath(program.name), program.arguments);
    if (!child.waitForFinished(60'000) || child.exitStatus() != QProcess::NormalExit
        || child.exitCode() != program.exitCode)
        return false;
    const double wholeMs = double(whole.nsecsElapsed()) / 1e6;
    if (!program.said.isEmpty() && !QString::fromLocal8Bit(child.readAllStandardError()).contains(program.said))
        return false;
    venuehistory::RunTimes()[ProgramName(program)].push_back(wholeMs);
    return true;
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
    ProgramScene scene;
    std::vector<SuiteProgram> programs;
    for (const SuiteProgram& program : SuitePrograms()) {
        if (!QFileInfo(ProgramScene::ProgramPath(program.name)).isExecutable())
            std::fprintf(stderr, "%s is not built beside the bench: its starts are left out\n",
                         qPrintable(program.name));
        else if (program.secondCopy && !scene.StartFirstCopy(program.name))
            std::fprintf(stderr, "the first copy of %s did not start: its starts are left out\n",
                         qPrintable(program.name));
        else
            programs.push_back(program);
    }
    // In turns, several rounds, so that none has the warm cache alone.
    for (int round = 0; round < 3; ++round) {
        for (const bool kept : {false, true})
            benchmark::RegisterBenchmark(ObjectName(kept).c_str(), [kept](benchmark::State& state) {
                Starts(state, kept);
            })->Unit(benchmark::kMillisecond)->Iterations(20);
        for (const SuiteProgram& program : programs)
            benchmark::RegisterBenchmark(ProgramName(program).c_str(), [&scene, program](benchmark::State& state) {
                for (auto _ : state)
                    if (!RunProgramOnce(scene, program)) {
                        state.SkipWithError("the program did not end as it does");
                        return;
                    }
            })->Unit(benchmark::kMillisecond)->Iterations(10);
    }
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
    for (const SuiteProgram& program : programs) {
        const auto median = times.find(ProgramName(program));
        if (median != times.end())
            std::printf("median %s: %.3f ms (budget: at most 5 ms more than the build before a change)\n",
                        ProgramName(program).c_str(), median->second);
    }
    benchmark::Shutdown();
    return 0;
}
