// Nothing in the folder a program is started from is loaded as one of its
// libraries: every program and library the build puts in bin looks for the
// libraries it needs beside itself ($ORIGIN) and in absolute folders only,
// never along an empty or relative run-path element, which the loader reads
// as the folder the program was started in.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <elf.h>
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
                                   QStringLiteral("sim-gateway"), QStringLiteral("libPlatformCore.so"),
                                   QStringLiteral("libPlatformUi.so"), QStringLiteral("libTablor.so"),
                                   QStringLiteral("libVarnik.so"), QStringLiteral("libPelmora.so"),
                                   QStringLiteral("libdculc.so")})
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

} // namespace
