// What the loader opens for the programs and libraries the build makes.
// None carries a run path: under a run-path folder the loader searches
// glibc-hwcaps/*, tls, x86_64 and the like first, for every library it
// looks for there, so a run path of $ORIGIN would run what another account
// once left in such a subfolder beside a program, and an empty or relative
// element is the folder a program is started from. The suite's libraries
// are linked into the programs; the loader looks in the system's folders
// only. The tests judge what the loader does, not the run path's text: they
// start every program beside libraries planted in each subfolder the loader
// would search and see that none is opened.

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <elf.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

namespace {

// What the loader reads of an ELF file: the folders it looks for libraries
// in (DT_RUNPATH and DT_RPATH, one entry per element), the libraries it
// needs (DT_NEEDED) and its interpreter (PT_INTERP; empty for a library).
struct DynamicInfo {
    QStringList runPaths;
    QStringList needed;
    QString interpreter;
    quint16 type = ET_NONE; // ET_EXEC, ET_DYN (a program with an interpreter, or a library), ET_REL
};

template <typename T>
std::optional<T> ReadAt(const QByteArray& bytes, quint64 offset)
{
    if (offset > quint64(bytes.size()) || quint64(bytes.size()) - offset < sizeof(T))
        return std::nullopt;
    T value;
    std::memcpy(&value, bytes.constData() + offset, sizeof(T));
    return value;
}

QString StringAt(const QByteArray& bytes, quint64 offset)
{
    if (offset >= quint64(bytes.size()))
        return QString();
    const char* start = bytes.constData() + offset;
    return QString::fromUtf8(start, qstrnlen(start, bytes.size() - offset));
}

bool IsElf(const QByteArray& bytes)
{
    return bytes.startsWith(QByteArray(ELFMAG, SELFMAG));
}

// The dynamic entries of the 64-bit ELF file `bytes`, read through its
// section headers; nothing when they cannot be read.
std::optional<DynamicInfo> ReadDynamicInfo(const QByteArray& bytes)
{
    const auto header = ReadAt<Elf64_Ehdr>(bytes, 0);
    if (!IsElf(bytes) || !header || header->e_ident[EI_CLASS] != ELFCLASS64)
        return std::nullopt;
    DynamicInfo info;
    info.type = header->e_type;
    for (quint64 i = 0; i < header->e_phnum; ++i) {
        const auto segment = ReadAt<Elf64_Phdr>(bytes, header->e_phoff + i * header->e_phentsize);
        if (!segment)
            return std::nullopt;
        if (segment->p_type == PT_INTERP)
            info.interpreter = StringAt(bytes, segment->p_offset);
    }
    for (quint64 i = 0; i < header->e_shnum; ++i) {
        const auto section = ReadAt<Elf64_Shdr>(bytes, header->e_shoff + i * header->e_shentsize);
        if (!section)
            return std::nullopt;
        if (section->sh_type != SHT_DYNAMIC)
            continue;
        const auto strings = ReadAt<Elf64_Shdr>(bytes, header->e_shoff + section->sh_link * header->e_shentsize);
        if (!strings)
            return std::nullopt;
        for (quint64 at = 0; at + sizeof(Elf64_Dyn) <= section->sh_size; at += sizeof(Elf64_Dyn)) {
            const auto entry = ReadAt<Elf64_Dyn>(bytes, section->sh_offset + at);
            if (!entry)
                return std::nullopt;
            if (entry->d_tag == DT_NULL)
                break;
            const QString text = StringAt(bytes, strings->sh_offset + entry->d_un.d_val);
            if (entry->d_tag == DT_RUNPATH || entry->d_tag == DT_RPATH)
                info.runPaths += text.split(u':'); // "" stays an element of its own
            else if (entry->d_tag == DT_NEEDED)
                info.needed << text;
        }
    }
    return info;
}

std::optional<DynamicInfo> ReadDynamicInfo(const QString& path)
{
    // Mapped, not read: a test program with its debugging sections is large,
    // and only its headers are looked at.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return std::nullopt;
    const uchar* bytes = file.map(0, file.size());
    if (!bytes)
        return std::nullopt;
    return ReadDynamicInfo(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), file.size()));
}

// Whether the loader reads `element` the same from any current folder: an
// absolute folder, or one beside the file ($ORIGIN).
bool IsFixedFolder(const QString& element)
{
    for (const QString& origin : {QStringLiteral("$ORIGIN"), QStringLiteral("${ORIGIN}")})
        if (element == origin || element.startsWith(origin + u'/'))
            return true;
    return element.startsWith(u'/');
}

// The elements of `info`'s run paths that depend on the current folder, as
// "file: element" lines.
QStringList LooseElements(const QString& name, const DynamicInfo& info)
{
    QStringList loose;
    for (const QString& element : info.runPaths)
        if (!IsFixedFolder(element))
            loose << QStringLiteral("%1: '%2' in %3").arg(name, element, info.runPaths.join(u':'));
    return loose;
}

QString BinFolder()
{
    return QCoreApplication::applicationDirPath();
}

// The ELF files in `folder`, by name (links to them left out: each file is
// read once under its own name).
QStringList ElfFilesIn(const QString& folder)
{
    QStringList names;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::NoSymLinks, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly) && IsElf(file.read(SELFMAG)))
            names << name;
    }
    return names;
}

TEST(RunPathTest, EveryProgramAndLibraryInBinLooksOnlyBesideItselfAndInAbsoluteFolders)
{
    const QStringList files = ElfFilesIn(BinFolder());
    for (const QString& expected : {QStringLiteral("Lobbix"), QStringLiteral("Ledgrin"), QStringLiteral("Schemore"),
                                   QStringLiteral("Fetchel"), QStringLiteral("make-sample-installation"),
                                   QStringLiteral("sim-gateway"), QStringLiteral("LobbixTests"),
                                   QStringLiteral("ProgramStartBench"), QStringLiteral("libPelmora.so"),
                                   QStringLiteral("libdculc.so"), QStringLiteral("libLOCK9200T.so"),
                                   QStringLiteral("librfwrcom32.so"), QStringLiteral("libHotelLock.so")})
        EXPECT_TRUE(files.contains(expected)) << expected.toStdString();
    QStringList loose;
    for (const QString& name : files) {
        const auto info = ReadDynamicInfo(QDir(BinFolder()).filePath(name));
        ASSERT_TRUE(info) << name.toStdString() << " could not be read";
        loose += LooseElements(name, *info);
    }
    EXPECT_EQ(loose.join(u'\n').toStdString(), "");
}

// The check itself, on a library linked with an empty and a relative element.
TEST(RunPathTest, TheCheckFindsAnEmptyAndARelativeElement)
{
    const auto info = ReadDynamicInfo(QStringLiteral(SUITE_LOOSE_RUNPATH_LIBRARY));
    ASSERT_TRUE(info);
    EXPECT_EQ(LooseElements(QStringLiteral("loose"), *info).size(), 2) << info->runPaths.join(u':').toStdString();
    EXPECT_EQ(LooseElements(QStringLiteral("fixed"), DynamicInfo{{QStringLiteral("$ORIGIN"),
                                                                  QStringLiteral("${ORIGIN}/../lib"),
                                                                  QStringLiteral("/usr/lib")},
                                                                 {},
                                                                 {}})
                  .size(),
              0);
}

// A folder to start programs in, holding a library that marks when it is
// loaded under the name of each library `files` need.
class StartFolder {
public:
    explicit StartFolder(const QStringList& files)
    {
        if (!m_folder.isValid())
            return;
        QSet<QString> names;
        for (const QString& file : files)
            if (const auto info = ReadDynamicInfo(file))
                for (const QString& name : info->needed)
                    names.insert(name);
        for (const QString& name : names)
            if (!QFile::copy(QStringLiteral(SUITE_FAKE_DEPENDENCY_LIBRARY), m_folder.filePath(name)))
                return;
        m_names = names.values();
        m_ready = !m_names.isEmpty();
    }

    bool Ready() const { return m_ready; }
    QString Path() const { return m_folder.path(); }
    const QStringList& Names() const { return m_names; }
    QString Marker() const { return m_marker.filePath(QStringLiteral("loaded")); }

    // An environment without a library path of its own, whose fake
    // libraries write Marker() when loaded.
    QProcessEnvironment Environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("LD_LIBRARY_PATH"));
        environment.remove(QStringLiteral("LD_PRELOAD"));
        environment.insert(QStringLiteral("SUITE_FAKE_DEPENDENCY_MARKER"), Marker());
        return environment;
    }

private:
    QTemporaryDir m_folder;
    QTemporaryDir m_marker;
    QStringList m_names;
    bool m_ready = false;
};

// The interpreter the programs are run by, as this test's own.
QString Interpreter()
{
    const auto info = ReadDynamicInfo(QStringLiteral("/proc/self/exe"));
    return info ? info->interpreter : QString();
}

// Every ELF file in bin, program or library, resolved by the loader from a
// folder holding fakes of all it needs: each library it would load is a
// file of an absolute folder outside the folder it was started from.
TEST(RunPathTest, NoFileInBinWouldLoadALibraryFromTheFolderItIsStartedIn)
{
    const QString interpreter = Interpreter();
    ASSERT_FALSE(interpreter.isEmpty());
    const QDir bin(BinFolder());
    QStringList files;
    for (const QString& name : ElfFilesIn(bin.path()))
        files << bin.filePath(name);
    StartFolder start(files);
    ASSERT_TRUE(start.Ready());
    ASSERT_TRUE(start.Names().contains(QStringLiteral("libespeak-ng.so.1"))) << start.Names().join(u' ').toStdString();

    QStringList wrong; // "file: library (address), ..."
    for (const QString& file : files) {
        QStringList fromHere;
        QProcess trace;
        QProcessEnvironment environment = start.Environment();
        environment.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
        trace.setProcessEnvironment(environment);
        trace.setWorkingDirectory(start.Path());
        trace.start(interpreter, {file});
        ASSERT_TRUE(trace.waitForFinished(30'000)) << file.toStdString();
        const QStringList lines = QString::fromLocal8Bit(trace.readAllStandardOutput()).split(u'\n');
        // "name => path (address)"; "name (address)" where the name is the
        // path it was loaded from (the interpreter's, or one relative to the
        // current folder), and for the kernel's own object.
        for (const QString& line : lines) {
            const qsizetype arrow = line.indexOf(QStringLiteral(" => "));
            const QString path =
                (arrow < 0 ? line : line.mid(arrow + 4)).section(QStringLiteral(" ("), 0, 0).trimmed();
            if (path.isEmpty() || path == QStringLiteral("not found") || path.startsWith(QStringLiteral("linux-vdso.so"))
                || path.startsWith(QStringLiteral("linux-gate.so")))
                continue;
            if (!path.startsWith(u'/') || path.startsWith(start.Path() + u'/'))
                fromHere << line.trimmed();
        }
        if (!fromHere.isEmpty())
            wrong << QFileInfo(file).fileName() + QStringLiteral(": ") + fromHere.join(QStringLiteral(", "));
    }
    EXPECT_EQ(wrong.join(u'\n').toStdString(), "");
    EXPECT_FALSE(QFile::exists(start.Marker()));
}

// The sample tool started from a folder holding a library of another
// account under the name of each library it and the libraries beside it
// need: none of them runs, and the tool runs as it does anywhere.
TEST(RunPathTest, AProgramStartedFromAFolderHoldingItsLibrariesNamesLoadsNoneOfThem)
{
    const QDir bin(BinFolder());
    QStringList files{bin.filePath(QStringLiteral("make-sample-installation"))};
    for (const QString& name : ElfFilesIn(bin.path()))
        if (name.startsWith(QStringLiteral("lib")) && name.contains(QStringLiteral(".so")))
            files << bin.filePath(name);
    StartFolder start(files);
    ASSERT_TRUE(start.Ready());
    ASSERT_TRUE(start.Names().contains(QStringLiteral("libsodium.so.23")) ||
                start.Names().contains(QStringLiteral("libQt6Core.so.6")));

    QProcess program;
    program.setProcessEnvironment(start.Environment());
    program.setWorkingDirectory(start.Path());
    program.start(files.front(), {});
    ASSERT_TRUE(program.waitForFinished(30'000));
    const QString said = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 2) << said.toStdString(); // its usage, as without arguments anywhere
    EXPECT_TRUE(said.contains(QStringLiteral("usage: make-sample-installation"))) << said.toStdString();
    EXPECT_FALSE(QFile::exists(start.Marker()));
}

// The suite's own libraries, by the names a loader would look for them under.
const QStringList& SuiteLibraryNames()
{
    static const QStringList names{QStringLiteral("libPlatformCore.so"), QStringLiteral("libPlatformUi.so"),
                                   QStringLiteral("libTablor.so"),       QStringLiteral("libVarnik.so"),
                                   QStringLiteral("libPelmora.so"),      QStringLiteral("libGridCtrl.so"),
                                   QStringLiteral("libdculc.so"),        QStringLiteral("libLOCK9200T.so"),
                                   QStringLiteral("librfwrcom32.so"),    QStringLiteral("libHotelLock.so")};
    return names;
}

QString BuildFolder()
{
    return QStringLiteral(SUITE_BUILD_DIR);
}

QString Relative(const QString& path)
{
    return QDir(BuildFolder()).relativeFilePath(path);
}

// The instruments of these tests, which carry a run path or are planted on
// purpose: the build's own files are all the others.
bool IsInstrument(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    for (const char* instrument : {SUITE_FAKE_DEPENDENCY_LIBRARY, SUITE_LOOSE_RUNPATH_LIBRARY,
                                   SUITE_ORIGIN_RUNPATH_PROGRAM, SUITE_STOP_BEFORE_PROGRAM})
        if (canonical == QFileInfo(QString::fromUtf8(instrument)).canonicalFilePath())
            return true;
    return false;
}

// Every program and shared library the build makes (the instruments
// included), by path: the files of the build folder, but what the
// configuration tried (CMakeFiles), what tests and the run commands made
// (the test databases and installations, the sample installations) and
// these tests' scenes.
QStringList BuildElfFiles()
{
    const QDir build(BuildFolder());
    const QStringList leftOut{QStringLiteral("Testing"), QStringLiteral("pg-test"), QStringLiteral("test-templates"),
                              QStringLiteral("sample"), Relative(QStringLiteral(SUITE_RUN_PATH_SCENES))};
    QStringList files;
    QDirIterator walk(build.path(), QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        const QString relative = build.relativeFilePath(path);
        if (relative.split(u'/').contains(QStringLiteral("CMakeFiles")))
            continue;
        bool skipped = false;
        for (const QString& folder : leftOut)
            skipped = skipped || relative.startsWith(folder + u'/');
        if (skipped)
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || !IsElf(file.read(SELFMAG)))
            continue;
        file.close();
        const auto info = ReadDynamicInfo(path);
        if (info && (info->type == ET_EXEC || info->type == ET_DYN))
            files << path;
    }
    files.sort();
    return files;
}

bool IsProgram(const DynamicInfo& info)
{
    return !info.interpreter.isEmpty();
}

TEST(RunPathTest, NoProgramOrLibraryTheBuildMakesCarriesARunPath)
{
    const QStringList files = BuildElfFiles();
    QStringList relative;
    for (const QString& file : files)
        relative << Relative(file);
    for (const QString& expected :
         {QStringLiteral("bin/Lobbix"), QStringLiteral("bin/LedgrinTests"), QStringLiteral("bin/ProgramStartBench"),
          QStringLiteral("bin/libPelmora.so"), QStringLiteral("bin/libHotelLock.so"),
          QStringLiteral("tests/platform/ProgramFileOpener"), QStringLiteral("tests/platform/libvendorsample.so"),
          QStringLiteral("link-check/libTablor.so"), Relative(QStringLiteral(SUITE_ORIGIN_RUNPATH_PROGRAM))})
        EXPECT_TRUE(relative.contains(expected)) << expected.toStdString();

    QStringList carrying; // "file: element:element"
    for (const QString& file : files) {
        if (IsInstrument(file))
            continue;
        const auto info = ReadDynamicInfo(file);
        ASSERT_TRUE(info) << file.toStdString() << " could not be read";
        if (!info->runPaths.isEmpty())
            carrying << Relative(file) + QStringLiteral(": ") + info->runPaths.join(u':');
    }
    EXPECT_EQ(carrying.join(u'\n').toStdString(), "");
    // The reading itself, on the instrument that carries $ORIGIN.
    const auto origin = ReadDynamicInfo(QStringLiteral(SUITE_ORIGIN_RUNPATH_PROGRAM));
    ASSERT_TRUE(origin);
    EXPECT_EQ(origin->runPaths, QStringList{QStringLiteral("$ORIGIN")});
}

// The programs hold the suite's libraries: none is looked for by name.
TEST(RunPathTest, NoProgramOrLibraryTheBuildMakesNeedsALibraryOfTheSuite)
{
    QStringList needing; // "file: name"
    for (const QString& file : BuildElfFiles()) {
        const auto info = ReadDynamicInfo(file);
        ASSERT_TRUE(info) << file.toStdString() << " could not be read";
        for (const QString& name : info->needed)
            if (SuiteLibraryNames().contains(name))
                needing << Relative(file) + QStringLiteral(": ") + name;
    }
    EXPECT_EQ(needing.join(u'\n').toStdString(), "");
}

// What the loader did for one start, from its own account (LD_DEBUG=libs).
struct LoaderRun {
    bool ended = false;       // ended by itself, within the bound
    int exitCode = -1;
    QString said;             // its standard error (the loader's account) and output
    QStringList tried;        // every file the loader tried to open as a library
    QStringList initialised;  // every library whose initialisers ran
};

LoaderRun ReadLoaderRun(QProcess& process)
{
    LoaderRun run;
    run.ended = process.waitForFinished(120'000);
    if (!run.ended) {
        process.kill();
        process.waitForFinished(10'000);
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.said = QString::fromLocal8Bit(process.readAllStandardError() + process.readAllStandardOutput());
    static const QRegularExpression tried(QStringLiteral("^\\s*\\d+:\\s+trying file=(.*)$"));
    static const QRegularExpression initialised(QStringLiteral("^\\s*\\d+:\\s+calling init: (.*)$"));
    for (const QString& line : run.said.split(u'\n')) {
        if (const auto match = tried.match(line); match.hasMatch())
            run.tried << match.captured(1).trimmed();
        else if (const auto init = initialised.match(line); init.hasMatch())
            run.initialised << init.captured(1).trimmed();
    }
    return run;
}

// The subfolders this loader searches under a run-path folder before the
// folder itself, read from its own account of the search for the
// instrument with the run path $ORIGIN, with the ones glibc searches on
// x86-64 at all (on the CPUs that have what they name).
QStringList LoaderSubfolders(const QString& scratch)
{
    QStringList subfolders{QStringLiteral("glibc-hwcaps/x86-64-v4"), QStringLiteral("glibc-hwcaps/x86-64-v3"),
                           QStringLiteral("glibc-hwcaps/x86-64-v2"), QStringLiteral("tls"),
                           QStringLiteral("x86_64"),                 QStringLiteral("tls/x86_64"),
                           QStringLiteral("haswell"),                QStringLiteral("haswell/x86_64"),
                           QStringLiteral("tls/haswell"),            QStringLiteral("tls/haswell/x86_64"),
                           QStringLiteral("avx512_1"),               QStringLiteral("avx512_1/x86_64"),
                           QStringLiteral("tls/avx512_1"),           QStringLiteral("tls/avx512_1/x86_64")};
    const QString program = QDir(scratch).filePath(QStringLiteral("originrunpath"));
    if (!QFile::copy(QStringLiteral(SUITE_ORIGIN_RUNPATH_PROGRAM), program))
        return {};
    QProcess trace;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("LD_LIBRARY_PATH"));
    environment.remove(QStringLiteral("LD_PRELOAD"));
    environment.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
    environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("libs"));
    trace.setProcessEnvironment(environment);
    trace.start(program, {});
    const LoaderRun run = ReadLoaderRun(trace);
    QStringList read;
    const QString prefix = QFileInfo(scratch).canonicalFilePath() + u'/';
    for (const QString& file : run.tried)
        if (file.startsWith(prefix) && file.endsWith(QStringLiteral("/libfakedependency.so")))
            read << QFileInfo(file.mid(prefix.size())).path();
    read.removeAll(QStringLiteral("."));
    if (read.isEmpty())
        return {}; // the loader's account could not be read: nothing to judge by
    for (const QString& subfolder : read)
        if (!subfolders.contains(subfolder))
            subfolders << subfolder;
    return subfolders;
}

// A program folder as the updater lays it out (the programs and libraries
// the scene is given, side by side, hard links to the build's files or
// copies where a link cannot be made) that another account could once write:
// in each subfolder the loader searches under a run-path folder, a library
// that marks when it is loaded (the fake dependency) under the name of each
// library the programs load and each of the suite's, or under `names` alone
// when given; the same in the folder the programs are started from; beside
// them under the names of the other libraries they load.
class LoaderScene {
public:
    explicit LoaderScene(const QStringList& files, const QStringList& names = {})
        : m_root(SceneTemplate())
    {
        if (!m_root.isValid())
            return;
        const QDir root(m_root.path());
        for (const char* folder : {"programs", "start", "scratch"})
            if (!root.mkdir(QString::fromLatin1(folder)))
                return;
        m_subfolders = LoaderSubfolders(root.filePath(QStringLiteral("scratch")));
        if (m_subfolders.isEmpty())
            return;
        QSet<QString> systemNames;
        for (const QString& file : files) {
            const auto info = ReadDynamicInfo(file);
            if (!info)
                return;
            QString name = QFileInfo(file).fileName();
            while (QFileInfo::exists(Programs() + u'/' + name))
                name += QStringLiteral("-again");
            if (!LinkOrCopy(file, Programs() + u'/' + name))
                return;
            (IsProgram(*info) ? m_programs : m_libraries) << name;
            for (const QString& needed : LoadedNames(file))
                systemNames.insert(needed);
        }
        if (!names.isEmpty())
            systemNames = QSet<QString>(names.begin(), names.end());
        for (const QString& name : SuiteLibraryNames())
            systemNames.remove(name);
        QStringList planted = systemNames.values();
        if (names.isEmpty())
            planted += SuiteLibraryNames();
        planted.removeDuplicates();
        for (const QString& subfolder : m_subfolders)
            if (!root.mkpath(QStringLiteral("programs/") + subfolder) || !Plant(Programs() + u'/' + subfolder, planted))
                return;
        QStringList beside;
        for (const QString& name : systemNames)
            if (!QFileInfo::exists(Programs() + u'/' + name))
                beside << name;
        if (!Plant(Start(), planted) || !Plant(Programs(), beside))
            return;
        m_planted = planted;
        m_ready = !m_planted.isEmpty();
    }

    bool Ready() const { return m_ready; }
    QString Root() const { return QFileInfo(m_root.path()).canonicalFilePath(); }
    QString Programs() const { return m_root.filePath(QStringLiteral("programs")); }
    QString Start() const { return m_root.filePath(QStringLiteral("start")); }
    QString Marker() const { return m_root.filePath(QStringLiteral("fake-loaded")); }
    const QStringList& Subfolders() const { return m_subfolders; }
    const QStringList& ProgramNames() const { return m_programs; }
    const QStringList& LibraryNames() const { return m_libraries; }
    const QStringList& Planted() const { return m_planted; }

    // Starts `program` of the scene from Start() up to its own code: the
    // loader loads every library it needs and runs their initialisers, then
    // its auditor ends it before any code of the program's runs.
    LoaderRun StartProgram(const QString& program) const
    {
        QProcess process;
        QProcessEnvironment environment = Environment();
        environment.insert(QStringLiteral("LD_AUDIT"), QStringLiteral(SUITE_STOP_BEFORE_PROGRAM));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(Start());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(Programs() + u'/' + program, {});
        return ReadLoaderRun(process);
    }

    // The loader's look for what the library `library` of the scene needs,
    // as when it is loaded (its initialisers not run).
    LoaderRun TraceLibrary(const QString& library) const
    {
        QProcess process;
        QProcessEnvironment environment = Environment();
        environment.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(Start());
        process.start(Interpreter(), {Programs() + u'/' + library});
        return ReadLoaderRun(process);
    }

    // The files of `run` the loader tried or ran from the scene's folders.
    QStringList FromTheScene(const LoaderRun& run) const
    {
        QStringList found;
        for (const QString& file : run.tried + run.initialised)
            if (QFileInfo(file).absoluteFilePath().startsWith(Root() + u'/')
                || QFileInfo(file).absoluteFilePath().startsWith(m_root.path() + u'/'))
                found << file;
        found.removeDuplicates();
        return found;
    }

private:
    // Scenes lie in the build folder, so that a program's file is linked
    // there rather than copied.
    static QString SceneTemplate()
    {
        QDir().mkpath(QStringLiteral(SUITE_RUN_PATH_SCENES));
        return QStringLiteral(SUITE_RUN_PATH_SCENES "/scene-XXXXXX");
    }

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"LD_LIBRARY_PATH", "LD_PRELOAD", "LD_AUDIT", "LD_TRACE_LOADED_OBJECTS"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("libs"));
        environment.insert(QStringLiteral("SUITE_FAKE_DEPENDENCY_MARKER"), Marker());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return environment;
    }

    static QString Interpreter()
    {
        const auto info = ReadDynamicInfo(QStringLiteral("/proc/self/exe"));
        return info ? info->interpreter : QString();
    }

    static bool LinkOrCopy(const QString& file, const QString& to)
    {
        return ::link(QFile::encodeName(file).constData(), QFile::encodeName(to).constData()) == 0
               || QFile::copy(file, to);
    }

    // The fake under each of `names` in `folder`.
    static bool Plant(const QString& folder, const QStringList& names)
    {
        for (const QString& name : names)
            if (!LinkOrCopy(QStringLiteral(SUITE_FAKE_DEPENDENCY_LIBRARY), folder + u'/' + name))
                return false;
        return true;
    }

    // The names of the libraries the loader loads for `file`, its own
    // and theirs ("name => path" in its trace).
    static QStringList LoadedNames(const QString& file)
    {
        QProcess trace;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("LD_LIBRARY_PATH"));
        environment.remove(QStringLiteral("LD_PRELOAD"));
        environment.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
        trace.setProcessEnvironment(environment);
        trace.start(Interpreter(), {file});
        if (!trace.waitForFinished(60'000))
            return {};
        QStringList names;
        for (const QString& line : QString::fromLocal8Bit(trace.readAllStandardOutput()).split(u'\n')) {
            const QString name = line.trimmed().section(u' ', 0, 0);
            if (line.contains(QStringLiteral(" => ")) && !name.isEmpty() && !name.contains(u'/'))
                names << name;
        }
        return names;
    }

    QTemporaryDir m_root;
    QStringList m_subfolders;
    QStringList m_programs;
    QStringList m_libraries;
    QStringList m_planted;
    bool m_ready = false;
};

// The scene itself, on the instrument whose run path is $ORIGIN: the fake
// planted in a subfolder of its folder is looked for, loaded and run before
// its own code, as it was in the suite's programs when they carried that
// run path.
TEST(RunPathTest, ALibraryPlantedInASubfolderRunsInAProgramWithTheRunPathOrigin)
{
    // Under the one name it needs that no folder of the system holds: a
    // fake libc would end it before its initialisers tell anything.
    LoaderScene scene({QStringLiteral(SUITE_ORIGIN_RUNPATH_PROGRAM)}, {QStringLiteral("libfakedependency.so")});
    ASSERT_TRUE(scene.Ready());
    ASSERT_EQ(scene.ProgramNames(), QStringList{QStringLiteral("originrunpath")});
    const LoaderRun run = scene.StartProgram(QStringLiteral("originrunpath"));
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0) << run.said.toStdString();
    EXPECT_TRUE(run.said.contains(QStringLiteral("stopped before the program's own code"))) << run.said.toStdString();
    EXPECT_TRUE(QFile::exists(scene.Marker()));
    bool fromASubfolder = false;
    for (const QString& file : scene.FromTheScene(run))
        for (const QString& subfolder : scene.Subfolders())
            fromASubfolder = fromASubfolder || file.contains(u'/' + subfolder + u'/');
    EXPECT_TRUE(fromASubfolder) << scene.FromTheScene(run).join(u'\n').toStdString();
}

// Every program the build makes, started from its folder laid out as the
// updater's with another account's library in each subfolder the loader
// would search and in the folder it starts from, under the name of each
// library it loads and each of the suite's: the loader tries no file there
// and none of them runs; every program loads all it needs from the
// system's folders, alone in that folder. Every library the build makes
// is looked at the same way.
TEST(RunPathTest, NoProgramOrLibraryTheBuildMakesOpensALibraryPlantedBesideItOrWhereItStarts)
{
    QStringList files;
    for (const QString& file : BuildElfFiles())
        if (!IsInstrument(file))
            files << file;
    LoaderScene scene(files);
    ASSERT_TRUE(scene.Ready());
    for (const QString& expected : {QStringLiteral("Lobbix"), QStringLiteral("Ledgrin"), QStringLiteral("Schemore"),
                                   QStringLiteral("Fetchel"), QStringLiteral("make-sample-installation"),
                                   QStringLiteral("sim-gateway"), QStringLiteral("LobbixTests"),
                                   QStringLiteral("ProgramStartBench"), QStringLiteral("ProgramFileOpener")})
        EXPECT_TRUE(scene.ProgramNames().contains(expected)) << expected.toStdString();
    for (const QString& expected : {QStringLiteral("libespeak-ng.so.1"), QStringLiteral("libQt6Core.so.6"),
                                   QStringLiteral("libc.so.6"), QStringLiteral("libTablor.so")})
        EXPECT_TRUE(scene.Planted().contains(expected)) << expected.toStdString();

    QStringList wrong; // "program: what went wrong"
    for (const QString& program : scene.ProgramNames()) {
        const LoaderRun run = scene.StartProgram(program);
        if (!run.ended || run.exitCode != 0 || !run.said.contains(QStringLiteral("stopped before the program's own code")))
            wrong << program + QStringLiteral(": did not load: ") + run.said.right(2000);
        const QStringList fromTheScene = scene.FromTheScene(run);
        if (!fromTheScene.isEmpty())
            wrong << program + QStringLiteral(": ") + fromTheScene.join(QStringLiteral(", "));
    }
    for (const QString& library : scene.LibraryNames()) {
        const LoaderRun run = scene.TraceLibrary(library);
        if (!run.ended || run.exitCode != 0 || run.said.contains(QStringLiteral("not found")))
            wrong << library + QStringLiteral(": did not load: ") + run.said.right(2000);
        const QStringList fromTheScene = scene.FromTheScene(run);
        if (!fromTheScene.isEmpty())
            wrong << library + QStringLiteral(": ") + fromTheScene.join(QStringLiteral(", "));
    }
    EXPECT_EQ(wrong.join(u'\n').toStdString(), "");
    EXPECT_FALSE(QFile::exists(scene.Marker()));
}

} // namespace
