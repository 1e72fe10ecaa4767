// A library or settings file refused because others could write it, or
// because a process held it open for writing, stays refused while it is
// the same file: in the run and after a restart, whatever its mode is made
// and whatever is copied over it, since whoever opened it for writing may
// have written it already. Only a new file in its place (the old one
// removed first, or one `install` puts there) is judged anew. The record
// that keeps a refusal for later runs is believed only while it is the
// user's own and can be read: otherwise nothing it could hold is loaded or
// read.

#include "KeptWriter.h"

#include <platform/AppDir.h>
#include <platform/FileRule.h>
#include <platform/Profile.h>
#include <platform/ProgramFiles.h>
#include <platform/Reporting.h>
#include <platform/VendorLibrary.h>

#include <OtherUser.h>
#include <TestSupport.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <linux/magic.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::ProgramFileKind;
using platform::filerule::Refusal;
using testsupport::KeptWriter;
using testsupport::Writer;

// What the test libraries set in the environment when their code runs.
const char* const kSampleRan = "SUITE_VENDOR_SAMPLE_RAN";
const char* const kOtherRan = "SUITE_VENDOR_OTHER_RAN";

// The program files the rule judges, as the programs use them.
enum class Kind { Library, GlobalDll, PrintSettings };

std::string KindName(Kind kind)
{
    switch (kind) {
    case Kind::Library: return "library";
    case Kind::GlobalDll: return "globalDll";
    case Kind::PrintSettings: return "kflbdjprintIni";
    }
    return {};
}

void PrintTo(Kind kind, std::ostream* out)
{
    *out << KindName(kind);
}

// What a look at the file found: a refusal, the user's file, or what
// another account wrote into it.
enum class Seen { Refused, Ours, Theirs };

QString BuiltLibrary(const char* name)
{
    return QCoreApplication::applicationDirPath()
        + QStringLiteral("/../tests/platform/lib%1.so").arg(QLatin1String(name));
}

void Chmod(const QString& path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Runs a command the way a person types it; its exit code.
int RunCommand(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

struct stat StatusOf(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

// Uses the program file `file` of `kind` as the program does: the library
// by its name in the program folder (platform::kAppDirVariable), a settings
// file by its path.
Seen LookAt(Kind kind, const QString& file)
{
    if (kind == Kind::Library) {
        platform::VendorLibrary library;
        if (!platform::LoadVendorLibrary(library, QStringLiteral("vendorsample")))
            return Seen::Refused;
        return library.Resolve("VendorSubtract") ? Seen::Theirs : Seen::Ours;
    }
    if (kind == Kind::GlobalDll) {
        const QString server = GetPrivateProfileString("jdgl", "DATASERVER", QString(), file);
        return server.isEmpty() ? Seen::Refused
            : server == QStringLiteral("NOBODYS-SERVER") ? Seen::Theirs
                                                         : Seen::Ours;
    }
    const int printType = GetPrivateProfileInt("SYSTEM", "printType", -1, file);
    return printType < 0 ? Seen::Refused : printType == 7 ? Seen::Theirs : Seen::Ours;
}

// A program folder holding one program file of a kind, the user's own
// content for it and another account's, and a record of refused files of
// the scene's own, which the programs it starts anew share.
class Scene {
public:
    explicit Scene(Kind kind)
        : m_kind(kind)
    {
        const QString name = kind == Kind::Library       ? QStringLiteral("libvendorsample.so")
            : kind == Kind::GlobalDll                     ? QStringLiteral("global.dll")
                                                          : QStringLiteral("kflbdjprint.ini");
        m_file = m_folder + QLatin1Char('/') + name;
        m_recordBefore = platform::SetRefusalRecordFolder(RecordFolder());
        qunsetenv(kSampleRan);
        qunsetenv(kOtherRan);
    }
    ~Scene()
    {
        platform::SetRefusalRecordFolder(m_recordBefore);
        qunsetenv(platform::kAppDirVariable);
    }

    void Make()
    {
        Chmod(m_root.path(), 0755);
        ASSERT_TRUE(QDir().mkpath(m_folder));
        Chmod(m_folder, 0755);
        ASSERT_TRUE(QDir().mkpath(m_state));
        Chmod(m_state, 0700);
        if (m_kind == Kind::Library) {
            ASSERT_TRUE(QFile::copy(BuiltLibrary("vendorsample"), Ours()));
            ASSERT_TRUE(QFile::copy(BuiltLibrary("vendorother"), Theirs()));
        } else if (m_kind == Kind::GlobalDll) {
            WriteBytes(Ours(), "[jdgl]\nDATASERVER=OUR-SERVER\nDATA=venue\n");
            WriteBytes(Theirs(), "[jdgl]\nDATASERVER=NOBODYS-SERVER\nDATA=venue\n");
        } else {
            WriteBytes(Ours(), "[SYSTEM]\nprintType=1\n");
            WriteBytes(Theirs(), "[SYSTEM]\nprintType=7\n");
        }
        Chmod(Ours(), 0644);
        Chmod(Theirs(), 0644);
        qputenv(platform::kAppDirVariable, QFile::encodeName(m_folder));
    }

    Kind GetKind() const { return m_kind; }
    const QString& File() const { return m_file; }
    const QString& Folder() const { return m_folder; }
    QString Ours() const { return m_root.filePath(QStringLiteral("ours")); }
    QString Theirs() const { return m_root.filePath(QStringLiteral("theirs")); }
    QString Root() const { return m_root.path(); }
    // The mode the owner gives the file: settings hold a password.
    mode_t OwnMode() const { return m_kind == Kind::Library ? 0644 : 0600; }
    QString RecordFolder() const { return m_state + QStringLiteral("/venue-suite/refused-files"); }
    QString RecordEntry() const { return RecordFolder() + QLatin1Char('/') + platform::RefusalRecordEntry(m_file); }
    // The folder the record's folders are made in, as a home folder is.
    QString StateFolder() const { return m_state; }

    // Puts a copy of the user's own at the file's name with `mode`, the
    // old one removed first.
    void PlaceNew(mode_t mode)
    {
        QFile::remove(m_file);
        ASSERT_TRUE(QFile::copy(Ours(), m_file));
        Chmod(m_file, mode);
    }

    // Uses the file as the program does, in this run.
    Seen LookInRun() const { return LookAt(m_kind, m_file); }

    // What the rule answers a program started anew, of the user's: "usable"
    // or "refused <reason>".
    QByteArray LookAfterRestart() const
    {
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_STATE_HOME"), m_state);
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList arguments;
        if (m_kind != Kind::Library)
            arguments << QStringLiteral("--settings");
        program.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../tests/platform/ProgramFileOpener"),
                      arguments << m_file);
        program.write("look\n");
        program.closeWriteChannel();
        if (!program.waitForFinished(60000)) {
            program.kill();
            return "no answer";
        }
        const QList<QByteArray> lines = program.readAllStandardOutput().split('\n');
        return lines.size() >= 2 && lines[0] == "ready" ? lines[1] : "no answer";
    }

    // The refusal of the file for `refusal` as the program tells it.
    QString Told(Refusal refusal, const QString& record = QString()) const
    {
        return m_kind == Kind::Library ? platform::RefusedLibraryText(m_file, m_file, refusal, false, record)
                                       : platform::RefusedSettingsText(m_file, refusal, record);
    }

    // What a refusal of the file for another reason ends with when the
    // file itself was found, or known, to be `itself`.
    QString ToldItself(Refusal itself) const
    {
        if (m_kind != Kind::Library)
            return platform::RefusedItselfText(m_file, itself);
        const QString reason = platform::RefusedLibraryText(m_file, m_file, Refusal::Names, false);
        return platform::RefusedLibraryText(m_file, m_file, Refusal::Names, false, QString(), itself)
            .mid(reason.size());
    }

private:
    Kind m_kind;
    QTemporaryDir m_root;
    QString m_folder = m_root.filePath(QStringLiteral("app"));
    QString m_state = m_root.filePath(QStringLiteral("state"));
    QString m_file;
    QString m_recordBefore;
};

QByteArray RefusedAnswer(Refusal refusal)
{
    return "refused " + QByteArray::number(int(refusal));
}

// Keeps every report ("错误" boxes) made while it lives.
class Reports {
public:
    Reports()
        : m_previous(platform::SetReporter([this](const QString& text, const QString&) { m_texts.push_back(text); }))
    {
    }
    ~Reports() { platform::SetReporter(m_previous); }
    const std::vector<QString>& Texts() const { return m_texts; }

private:
    std::vector<QString> m_texts;
    platform::Reporter m_previous;
};

// How the file came to be refused: another account opened it for writing
// while others could write it, the user then took the write bits away,
// and that account wrote its own content through what it kept open and
// let it go. The program looked while it was held, or while others could
// still write it.
enum class Cause { HeldThenLetGo, WritableThenChmod };

// What the user does next.
enum class Remedy {
    NothingMore,
    ChmodAgain,     // chmod as the box of old said
    CpOverTheName,  // cp onto the existing name: the same file, rewritten
    RemoveThenCopy, // rm, then cp: a new file
    Install,        // install: a new file
};

std::string CauseName(Cause cause)
{
    return cause == Cause::HeldThenLetGo ? "heldThenLetGo" : "writableThenChmod";
}

std::string RemedyName(Remedy remedy)
{
    switch (remedy) {
    case Remedy::NothingMore: return "nothingMore";
    case Remedy::ChmodAgain: return "chmodAgain";
    case Remedy::CpOverTheName: return "cpOverTheName";
    case Remedy::RemoveThenCopy: return "removeThenCopy";
    case Remedy::Install: return "install";
    }
    return {};
}

void PrintTo(Cause cause, std::ostream* out)
{
    *out << CauseName(cause);
}

void PrintTo(Remedy remedy, std::ostream* out)
{
    *out << RemedyName(remedy);
}

using ReplacementCase = std::tuple<Kind, Cause, Remedy>;

class ReplacementTest : public ::testing::TestWithParam<ReplacementCase> {};

TEST_P(ReplacementTest, ARefusedFileStaysRefusedUntilANewFileTakesItsPlace)
{
    const auto [kind, cause, remedy] = GetParam();
    // The writer is another account where the tests may give files away,
    // else another process of the user's.
    const Writer writerKind = testsupport::CanPlantAsAnotherUser() ? Writer::AnotherAccount : Writer::UsersProcess;
    if (writerKind == Writer::AnotherAccount && QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        GTEST_SKIP() << "setpriv is not installed";
    Scene scene(kind);
    scene.Make();
    if (HasFatalFailure())
        return;
    const Reports reports;
    ASSERT_TRUE(QFile::copy(scene.Ours(), scene.File()));
    Chmod(scene.File(), 0666);

    KeptWriter writer;
    Refusal first = Refusal::Held;
    if (cause == Cause::WritableThenChmod) {
        first = Refusal::Writable;
        EXPECT_EQ(scene.LookInRun(), Seen::Refused);
    }
    const QString failure = writer.Start(scene.File(), writerKind);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    Chmod(scene.File(), scene.OwnMode());
    EXPECT_EQ(scene.LookInRun(), Seen::Refused);
    ASSERT_TRUE(writer.Write(scene.Theirs()));
    writer.Close();
    ASSERT_EQ(testsupport::ReadFile(scene.File()), testsupport::ReadFile(scene.Theirs()));

    // Let go, it was written meanwhile: refused as before.
    const Refusal before = cause == Cause::HeldThenLetGo ? Refusal::OnceHeld : Refusal::OnceWritable;
    EXPECT_EQ(scene.LookInRun(), Seen::Refused);
    const ino_t inode = StatusOf(scene.File()).st_ino;

    const QString mode = QString::number(scene.OwnMode(), 8);
    switch (remedy) {
    case Remedy::NothingMore: break;
    case Remedy::ChmodAgain: Chmod(scene.File(), scene.OwnMode()); break;
    case Remedy::CpOverTheName:
        ASSERT_EQ(RunCommand(QStringLiteral("cp"), {scene.Ours(), scene.File()}), 0);
        ASSERT_EQ(StatusOf(scene.File()).st_ino, inode);
        break;
    case Remedy::RemoveThenCopy:
        ASSERT_TRUE(QFile::remove(scene.File()));
        ASSERT_EQ(RunCommand(QStringLiteral("cp"), {scene.Ours(), scene.File()}), 0);
        Chmod(scene.File(), scene.OwnMode());
        break;
    case Remedy::Install:
        ASSERT_EQ(RunCommand(QStringLiteral("install"), {QStringLiteral("-m"), mode, scene.Ours(), scene.File()}), 0);
        break;
    }
    const bool replaced = remedy == Remedy::RemoveThenCopy || remedy == Remedy::Install;

    for (int again = 0; again < 2; ++again)
        EXPECT_EQ(scene.LookInRun(), replaced ? Seen::Ours : Seen::Refused);
    EXPECT_EQ(scene.LookAfterRestart(), replaced ? QByteArray("usable") : RefusedAnswer(before));
    EXPECT_EQ(reports.Texts(), (std::vector<QString>{scene.Told(first), scene.Told(before)}));
    EXPECT_FALSE(qEnvironmentVariableIsSet(kOtherRan));
    if (!replaced) {
        EXPECT_FALSE(qEnvironmentVariableIsSet(kSampleRan));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReplacementTest,
    ::testing::Combine(::testing::Values(Kind::Library, Kind::GlobalDll, Kind::PrintSettings),
                       ::testing::Values(Cause::HeldThenLetGo, Cause::WritableThenChmod),
                       ::testing::Values(Remedy::NothingMore, Remedy::ChmodAgain, Remedy::CpOverTheName,
                                         Remedy::RemoveThenCopy, Remedy::Install)),
    [](const auto& info) {
        return KindName(std::get<0>(info.param)) + "_" + CauseName(std::get<1>(info.param)) + "_"
            + RemedyName(std::get<2>(info.param));
    });

// What may have become of the record of refused files after a refusal
// was recorded, what the record then answers for the file, and how the
// user mends it as the box says (never by removing the record).
enum class Answer {
    EntryRefuses, // an entry for the file that cannot be trusted refuses it until a new file is there
    StillRefuses, // the user's own entry still refuses it; the desk is told the record is not sure
    Unknown,      // nothing of the record can be read: the file is judged as it is now; the desk is told
};

struct Tampering {
    const char* name;
    bool needsOtherUser;
    Answer answer;
    std::function<void(const Scene&, const QString& entry)> make;
    // For a record that is not sure: why, the folder or link named, the
    // chmod named, and how the user mends it.
    platform::filerule::RecordFault fault = platform::filerule::RecordFault::None;
    std::function<QString(const Scene&)> faultPath = {};
    const char* change = "";
    std::function<void(const Scene&)> mend = {};
};

void PrintTo(const Tampering& c, std::ostream* out)
{
    *out << c.name;
}

using platform::filerule::RecordFault;

void Chgrp(const QString& path, gid_t group)
{
    ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), uid_t(-1), group), 0) << path.toStdString();
}

// The group "users" of Debian's base system, shared by the accounts in it.
constexpr gid_t kUsersGroup = 100;

const Tampering kTamperings[] = {
    // Another account's entry that says the file is another one, gone.
    {"anEntryOfAnotherAccountsSayingAnotherFile", true, Answer::EntryRefuses,
     [](const Scene& scene, const QString& entry) {
         const struct stat st = StatusOf(scene.File());
         QFile::remove(entry);
         WriteBytes(entry, QStringLiteral("device=%1 inode=%2 birth=1.000000000 generation=1 reason=writable\npath=x\n")
                               .arg(qulonglong(st.st_dev))
                               .arg(qulonglong(st.st_ino))
                               .toLatin1());
         Chmod(entry, 0600);
         ASSERT_TRUE(testsupport::GiveToAnotherUser(entry));
     }},
    {"anEntryThatCannotBeRead", false, Answer::EntryRefuses,
     [](const Scene&, const QString& entry) { WriteBytes(entry, "device=oops\n"); }},
    {"anEntryOthersMayWrite", false, Answer::EntryRefuses,
     [](const Scene&, const QString& entry) { Chmod(entry, 0666); }},
    {"aFolderAtTheEntrysName", false, Answer::EntryRefuses,
     [](const Scene&, const QString& entry) {
         ASSERT_TRUE(QFile::remove(entry));
         ASSERT_TRUE(QDir().mkdir(entry));
     }},
    {"aRecordFolderOthersMayWrite", false, Answer::StillRefuses,
     [](const Scene& scene, const QString&) { Chmod(scene.RecordFolder(), 0777); }, RecordFault::OthersWrite,
     [](const Scene& scene) { return scene.RecordFolder(); }, "go-w",
     [](const Scene& scene) { Chmod(scene.RecordFolder(), 0700); }},
    // Anyone may rename what a folder on the record's way holds, and so
    // take the record away: what it holds is still read.
    {"aFolderOnItsWayAllMayWrite", false, Answer::StillRefuses,
     [](const Scene& scene, const QString&) { Chmod(scene.StateFolder(), 0777); }, RecordFault::OthersRename,
     [](const Scene& scene) { return scene.StateFolder(); }, "go-w",
     [](const Scene& scene) { Chmod(scene.StateFolder(), 0700); }},
    // A home folder its group "users" may write (0775).
    {"aFolderOnItsWayItsGroupMayWrite", true, Answer::StillRefuses,
     [](const Scene& scene, const QString&) {
         Chgrp(scene.StateFolder(), kUsersGroup);
         Chmod(scene.StateFolder(), 0775);
     },
     RecordFault::OthersRename, [](const Scene& scene) { return scene.StateFolder(); }, "g-w",
     [](const Scene& scene) { Chmod(scene.StateFolder(), 0755); }},
    {"aRecordFolderOfAnotherAccounts", true, Answer::Unknown,
     [](const Scene& scene, const QString&) { ASSERT_TRUE(testsupport::GiveToAnotherUser(scene.RecordFolder())); },
     RecordFault::NotOwn, [](const Scene& scene) { return scene.RecordFolder(); }, "",
     [](const Scene& scene) {
         ASSERT_EQ(::lchown(QFile::encodeName(scene.RecordFolder()).constData(), ::geteuid(), ::getegid()), 0);
     }},
    {"aFileAtTheRecordFoldersName", false, Answer::Unknown,
     [](const Scene& scene, const QString&) {
         ASSERT_TRUE(QDir(scene.RecordFolder()).removeRecursively());
         WriteBytes(scene.RecordFolder(), "not a folder\n");
     },
     RecordFault::NotAFolder, [](const Scene& scene) { return scene.RecordFolder(); }, "",
     [](const Scene& scene) {
         ASSERT_TRUE(QFile::rename(scene.RecordFolder(), scene.RecordFolder() + QStringLiteral(".old")));
     }},
};

using RecordTrustCase = std::tuple<Kind, Tampering>;

class RecordTrustTest : public ::testing::TestWithParam<RecordTrustCase> {};

// A file refused as others may write it, recorded by a run before, then
// given the user's alone. An entry for it that cannot be trusted keeps it
// refused until a new file is in its place (which another entry would
// record); a record that cannot answer for sure refuses nothing for that,
// still refuses what the user's own entries hold, and the desk is told
// once what to mend. No box asks to remove the record.
TEST_P(RecordTrustTest, ARecordThatCannotBeTrustedRefusesOnlyWhatItSureHoldsAndNamesWhatToMend)
{
    const auto& [kind, tampering] = GetParam();
    if (tampering.needsOtherUser && !testsupport::CanPlantAsAnotherUser())
        GTEST_SKIP() << testsupport::kCannotPlantReason;
    Scene scene(kind);
    scene.Make();
    if (HasFatalFailure())
        return;
    const Reports reports;
    ASSERT_TRUE(QFile::copy(scene.Ours(), scene.File()));
    Chmod(scene.File(), 0666);
    ASSERT_EQ(scene.LookAfterRestart(), RefusedAnswer(Refusal::Writable));
    const QString entry = scene.RecordEntry();
    ASSERT_TRUE(QFile::exists(entry)) << entry.toStdString();
    Chmod(scene.File(), scene.OwnMode());
    ASSERT_EQ(scene.LookAfterRestart(), RefusedAnswer(Refusal::OnceWritable));

    tampering.make(scene, entry);
    if (HasFatalFailure())
        return;
    std::vector<QString> told;
    const QString fault = tampering.fault == RecordFault::None
        ? QString()
        : platform::RecordFaultText(scene.RecordFolder(), tampering.fault, tampering.faultPath(scene),
                                    QString::fromUtf8(tampering.change));
    switch (tampering.answer) {
    case Answer::EntryRefuses:
        EXPECT_EQ(scene.LookAfterRestart(), RefusedAnswer(Refusal::Record));
        for (int again = 0; again < 2; ++again)
            EXPECT_EQ(scene.LookInRun(), Seen::Refused);
        told = {scene.Told(Refusal::Record, entry)};
        break;
    case Answer::StillRefuses:
        EXPECT_EQ(scene.LookAfterRestart(), RefusedAnswer(Refusal::OnceWritable));
        for (int again = 0; again < 2; ++again)
            EXPECT_EQ(scene.LookInRun(), Seen::Refused);
        told = {scene.Told(Refusal::OnceWritable), fault};
        break;
    case Answer::Unknown:
        EXPECT_EQ(scene.LookAfterRestart(), "usable");
        for (int again = 0; again < 2; ++again)
            EXPECT_EQ(scene.LookInRun(), Seen::Ours);
        told = {fault};
        break;
    }
    EXPECT_EQ(reports.Texts(), told);
    for (const QString& text : reports.Texts()) {
        EXPECT_FALSE(text.contains(QStringLiteral("删除这个记录"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("rm "))) << text.toStdString();
    }
    if (!fault.isEmpty()) {
        EXPECT_TRUE(fault.contains(tampering.faultPath(scene))) << fault.toStdString();
        EXPECT_TRUE(fault.contains(QString::fromUtf8(tampering.change))) << fault.toStdString();
    }

    // Mended as the box says: the record's folder made the user's alone,
    // or a new file in place of the refused one.
    if (tampering.mend) {
        tampering.mend(scene);
        if (HasFatalFailure())
            return;
        // What the user's own entry holds is answered for sure again.
        EXPECT_EQ(scene.LookAfterRestart(), tampering.answer == Answer::Unknown && tampering.fault == RecordFault::NotAFolder
                                                ? QByteArray("usable")
                                                : RefusedAnswer(Refusal::OnceWritable));
    }
    scene.PlaceNew(scene.OwnMode());
    EXPECT_EQ(scene.LookInRun(), Seen::Ours);
    EXPECT_EQ(scene.LookAfterRestart(), "usable");
    EXPECT_EQ(reports.Texts(), told);
}

INSTANTIATE_TEST_SUITE_P(Records, RecordTrustTest,
                         ::testing::Combine(::testing::Values(Kind::Library, Kind::GlobalDll, Kind::PrintSettings),
                                            ::testing::ValuesIn(kTamperings)),
                         [](const auto& info) {
                             return KindName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
                         });

class NumberGivenAgainTest : public ::testing::TestWithParam<Kind> {};

// A file system gives the number of a file removed to the next file made,
// often at once: a new copy that has the refused file's number is still
// another file (its birth time and generation tell), and is used.
TEST_P(NumberGivenAgainTest, ANewFileGivenTheNumberOfARefusedOneIsJudgedAnew)
{
    Scene scene(GetParam());
    scene.Make();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(QFile::copy(scene.Ours(), scene.File()));
    Chmod(scene.File(), 0666);
    // Refused by a run that has ended, so that nothing holds the file.
    ASSERT_EQ(scene.LookAfterRestart(), RefusedAnswer(Refusal::Writable));
    const QString entry = scene.RecordEntry();
    if (testsupport::ReadFile(entry).contains("birth=- generation=-"))
        GTEST_SKIP() << "this file system knows a file by its number alone";
    const ino_t refused = StatusOf(scene.File()).st_ino;
    ASSERT_TRUE(QFile::remove(scene.File()));
    // A file system gives the lowest number free: copies are kept until one
    // has the refused file's, which is then put at its name.
    const QString folder = QFileInfo(scene.File()).path();
    QStringList kept;
    const auto removeKept = qScopeGuard([&] {
        for (const QString& copy : kept)
            QFile::remove(copy);
    });
    bool sameNumber = false;
    for (int attempt = 0; attempt < 200 && !sameNumber; ++attempt) {
        const QString copy = folder + QStringLiteral("/new-%1").arg(attempt);
        ASSERT_TRUE(QFile::copy(scene.Ours(), copy));
        sameNumber = StatusOf(copy).st_ino == refused;
        if (!sameNumber)
            kept << copy;
        else
            ASSERT_TRUE(QFile::rename(copy, scene.File()));
    }
    if (!sameNumber)
        GTEST_SKIP() << "this file system gave the refused file's number to no new file";
    Chmod(scene.File(), scene.OwnMode());
    EXPECT_TRUE(QFile::exists(entry));
    EXPECT_EQ(scene.LookAfterRestart(), "usable");
    EXPECT_EQ(scene.LookInRun(), Seen::Ours);
}

// The same without waiting for the file system: an entry of the user's
// own whose birth time and generation are not those of the file now at
// its number recorded a file gone, and refuses nothing.
TEST_P(NumberGivenAgainTest, AnEntryOfAFileGoneRefusesNotTheFileGivenItsNumber)
{
    Scene scene(GetParam());
    scene.Make();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(QFile::copy(scene.Ours(), scene.File()));
    Chmod(scene.File(), 0666);
    ASSERT_EQ(scene.LookAfterRestart(), RefusedAnswer(Refusal::Writable));
    const QString entry = scene.RecordEntry();
    const QByteArray recorded = testsupport::ReadFile(entry);
    if (recorded.contains("birth=- generation=-"))
        GTEST_SKIP() << "this file system keeps neither birth times nor generations: " << recorded.toStdString();
    const struct stat st = StatusOf(scene.File());
    ASSERT_TRUE(QFile::remove(entry));
    WriteBytes(entry, QStringLiteral("device=%1 inode=%2 birth=1.000000000 generation=1 reason=writable\npath=gone\n")
                          .arg(qulonglong(st.st_dev))
                          .arg(qulonglong(st.st_ino))
                          .toLatin1());
    Chmod(entry, 0600);
    Chmod(scene.File(), scene.OwnMode());
    EXPECT_EQ(scene.LookAfterRestart(), "usable");
    EXPECT_EQ(scene.LookInRun(), Seen::Ours);
}

INSTANTIATE_TEST_SUITE_P(Files, NumberGivenAgainTest,
                         ::testing::Values(Kind::Library, Kind::GlobalDll, Kind::PrintSettings),
                         [](const auto& info) { return KindName(info.param); });

// Where the record cannot be made (here a folder in /proc), a refusal is
// kept for the run, and the desk is told once that a later start will not
// know of it.
TEST(RefusalRecordTest, ARefusalThatCannotBeRecordedIsKeptForTheRunAndToldSo)
{
    Scene scene(Kind::GlobalDll);
    scene.Make();
    if (HasFatalFailure())
        return;
    const QString nowhere = QStringLiteral("/proc/venue-suite-nowhere/refused-files");
    const QString before = platform::SetRefusalRecordFolder(nowhere);
    const auto restore = qScopeGuard([&] { platform::SetRefusalRecordFolder(before); });
    const Reports reports;
    ASSERT_TRUE(QFile::copy(scene.Ours(), scene.File()));
    Chmod(scene.File(), 0666);
    EXPECT_EQ(scene.LookInRun(), Seen::Refused);
    Chmod(scene.File(), scene.OwnMode());
    EXPECT_EQ(scene.LookInRun(), Seen::Refused);
    ASSERT_EQ(reports.Texts().size(), 3u);
    EXPECT_EQ(reports.Texts()[0], scene.Told(Refusal::Writable));
    EXPECT_TRUE(reports.Texts()[1].startsWith(
        platform::UnrecordedRefusalText(scene.File(), nowhere, QStringLiteral("|")).section(QLatin1Char('|'), 0, 0)))
        << reports.Texts()[1].toStdString();
    EXPECT_EQ(reports.Texts()[2], scene.Told(Refusal::OnceWritable));
    EXPECT_FALSE(QFileInfo::exists(nowhere));
}

// What refused a file before who may write it was looked at.
enum class FirstRefusal {
    SecondName,     // a hard link beside it
    WritableFolder, // a library's folder all may write
    Link,           // its name is a link someone else could change
};

// What was wrong with the file itself meanwhile: others could write it, a
// writer held it, or a run before refused it as others could write it.
enum class Fault { Writable, Held, EarlierRun };

struct WholeCase {
    Kind kind;
    FirstRefusal first;
    Fault fault;
};

std::string WholeCaseName(const WholeCase& c)
{
    const char* first = c.first == FirstRefusal::SecondName ? "secondName"
        : c.first == FirstRefusal::WritableFolder             ? "writableFolder"
                                                              : "link";
    const char* fault = c.fault == Fault::Writable ? "_writable" : c.fault == Fault::Held ? "_held" : "_earlierRun";
    return KindName(c.kind) + "_" + first + fault;
}

void PrintTo(const WholeCase& c, std::ostream* out)
{
    *out << WholeCaseName(c);
}

class JudgedWholeTest : public ::testing::TestWithParam<WholeCase> {};

// A file others could write, or a writer held, is remembered so whatever
// refused it first: once its second name is removed, its folder closed or
// the link replaced by the file, and its mode made the owner's, it is
// still refused, in the same run and the next, until a new file is there.
// The first box says so beside what refused it first, as it does for a
// file a run before refused.
TEST_P(JudgedWholeTest, AFileRefusedForAnotherReasonIsStillJudgedForWhoMayWriteIt)
{
    const WholeCase c = GetParam();
    // A library's link is followed in a folder of the user's alone unless
    // another account owns it; a settings file's name in a folder others
    // may write is refused as a link and a second name are.
    const bool library = c.kind == Kind::Library;
    if (library && c.first == FirstRefusal::Link && !testsupport::CanPlantAsAnotherUser())
        GTEST_SKIP() << testsupport::kCannotPlantReason;
    Scene scene(c.kind);
    scene.Make();
    if (HasFatalFailure())
        return;
    const Reports reports;
    const QString second = scene.Folder() + QStringLiteral("/second");
    const QString real = c.first == FirstRefusal::Link ? second : scene.File();
    ASSERT_TRUE(QFile::copy(scene.Ours(), scene.File()));
    Chmod(scene.File(), c.fault == Fault::Held ? scene.OwnMode() : 0666);
    if (c.fault == Fault::EarlierRun) {
        ASSERT_EQ(scene.LookAfterRestart(), RefusedAnswer(Refusal::Writable));
        Chmod(scene.File(), scene.OwnMode());
    }
    if (real != scene.File()) {
        ASSERT_TRUE(QFile::rename(scene.File(), real));
    }
    switch (c.first) {
    case FirstRefusal::SecondName:
        ASSERT_EQ(::link(QFile::encodeName(real).constData(), QFile::encodeName(second).constData()), 0);
        if (!library)
            Chmod(scene.Folder(), 0777);
        break;
    case FirstRefusal::WritableFolder: Chmod(scene.Folder(), 0777); break;
    case FirstRefusal::Link:
        ASSERT_TRUE(QFile::link(real, scene.File()));
        if (library)
            ASSERT_TRUE(testsupport::GiveToAnotherUser(scene.File()));
        else
            Chmod(scene.Folder(), 0777);
        break;
    }
    KeptWriter writer;
    if (c.fault == Fault::Held) {
        const QString failure = writer.Start(real, Writer::ThisProcess);
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    }
    EXPECT_EQ(scene.LookInRun(), Seen::Refused);
    ASSERT_EQ(reports.Texts().size(), 1u);
    const Refusal itself = c.fault == Fault::Writable ? Refusal::Writable
        : c.fault == Fault::Held                      ? Refusal::Held
                                                      : Refusal::OnceWritable;
    const QString toldItself = scene.ToldItself(itself);
    ASSERT_FALSE(toldItself.isEmpty());
    EXPECT_TRUE(reports.Texts()[0].endsWith(toldItself)) << reports.Texts()[0].toStdString();
    EXPECT_NE(reports.Texts()[0], toldItself);

    // Mended as its box said, and the file made the user's alone.
    writer.Close();
    Chmod(real, scene.OwnMode());
    switch (c.first) {
    case FirstRefusal::SecondName: ASSERT_TRUE(QFile::remove(second)); break;
    case FirstRefusal::WritableFolder: break;
    case FirstRefusal::Link:
        ASSERT_TRUE(QFile::remove(scene.File()));
        ASSERT_TRUE(QFile::rename(real, scene.File()));
        break;
    }
    Chmod(scene.Folder(), 0755);

    const Refusal before = c.fault == Fault::Held ? Refusal::OnceHeld : Refusal::OnceWritable;
    for (int again = 0; again < 2; ++again)
        EXPECT_EQ(scene.LookInRun(), Seen::Refused);
    EXPECT_EQ(scene.LookAfterRestart(), RefusedAnswer(before));
    ASSERT_EQ(reports.Texts().size(), 2u);
    EXPECT_EQ(reports.Texts()[1], scene.Told(before));

    scene.PlaceNew(scene.OwnMode());
    EXPECT_EQ(scene.LookInRun(), Seen::Ours);
    EXPECT_EQ(scene.LookAfterRestart(), "usable");
    EXPECT_EQ(reports.Texts().size(), 2u);
    EXPECT_FALSE(qEnvironmentVariableIsSet(kOtherRan));
}

std::vector<WholeCase> WholeCases()
{
    std::vector<WholeCase> cases;
    for (Kind kind : {Kind::Library, Kind::GlobalDll, Kind::PrintSettings})
        for (FirstRefusal first : {FirstRefusal::SecondName, FirstRefusal::WritableFolder, FirstRefusal::Link})
            for (Fault fault : {Fault::Writable, Fault::Held, Fault::EarlierRun})
                // A folder others may write refuses a library, not settings.
                if (kind == Kind::Library || first != FirstRefusal::WritableFolder)
                    cases.push_back({kind, first, fault});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Files, JudgedWholeTest, ::testing::ValuesIn(WholeCases()),
                         [](const auto& info) { return WholeCaseName(info.param); });

// Every box of a file that stays refused until it is replaced, whatever
// refused it and whichever file it is, says how to put a new one in its
// place and that a chmod or a cp over it is not enough: the user who only
// mends what was named would otherwise find it refused still.
enum class Told { Library, Settings, Certificate };

struct RemedyCase {
    std::string name;
    Told told;
    Refusal refusal;     // what refused the file
    bool onTheWay;       // a folder or link on its way did
    Refusal itself;      // for another reason: what the file itself was
};

void PrintTo(const RemedyCase& c, std::ostream* out)
{
    *out << c.name;
}

class RemedyTextTest : public ::testing::TestWithParam<RemedyCase> {};

TEST_P(RemedyTextTest, SaysOnlyANewFileIsJudgedAgain)
{
    const RemedyCase& c = GetParam();
    const QString file = QStringLiteral("/opt/venue/app/global.dll");
    const QString way = QStringLiteral("/opt/venue/app");
    const QString record = QStringLiteral("/home/desk/.local/state/venue-suite/refused-files/entry");
    const bool aside = c.itself != Refusal::None;
    const ProgramFileKind kind = c.told == Told::Certificate ? ProgramFileKind::Certificate : ProgramFileKind::Settings;
    QString text;
    switch (c.told) {
    case Told::Library:
        text = platform::RefusedLibraryText(file, c.onTheWay ? way : file, c.refusal, c.onTheWay, record, c.itself);
        break;
    case Told::Settings:
    case Told::Certificate:
        // Refused for another reason, the box ends with what the file itself was.
        text = aside ? platform::RefusedItselfText(file, c.itself, kind)
            : c.told == Told::Settings ? platform::RefusedSettingsText(file, c.refusal, record)
                                       : platform::RefusedCertificateText(file, c.refusal, record);
        break;
    }
    const QString replace = c.told == Told::Library
        ? QStringLiteral("请先删除它，再从厂家的原件复制一份新的（或用 install 安装）")
        : QStringLiteral("然后删除它，再把检查过的副本放回原处（install -m %1 副本 %2）")
              .arg(c.told == Told::Certificate ? QStringLiteral("644") : QStringLiteral("600"), file);
    EXPECT_TRUE(text.contains(replace)) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("只改权限或用 cp 覆盖都不够，那仍是原来的文件。"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("rm "))) << text.toStdString();
    if (c.refusal == Refusal::Record) {
        EXPECT_TRUE(text.contains(record)) << text.toStdString();
    }
    if (aside) {
        // Said once, after what refused the file first.
        EXPECT_TRUE(text.contains(QStringLiteral("此外"))) << text.toStdString();
        EXPECT_EQ(text.count(QStringLiteral("只改权限")), 1) << text.toStdString();
    }
}

std::vector<RemedyCase> RemedyCases()
{
    std::vector<RemedyCase> cases;
    const std::pair<Told, const char*> files[]
        = {{Told::Library, "library"}, {Told::Settings, "settings"}, {Told::Certificate, "certificate"}};
    const std::pair<Refusal, const char*> refusals[] = {{Refusal::Writable, "writable"},
                                                        {Refusal::Held, "held"},
                                                        {Refusal::OnceWritable, "onceWritable"},
                                                        {Refusal::OnceHeld, "onceHeld"},
                                                        {Refusal::Record, "record"}};
    const auto add = [&](Told told, Refusal refusal, bool onTheWay, Refusal itself, std::string name) {
        cases.push_back({std::move(name), told, refusal, onTheWay, itself});
    };
    for (const auto& [told, file] : files) {
        for (const auto& [refusal, why] : refusals)
            add(told, refusal, false, Refusal::None, std::string(file) + "_" + why);
        // Refused for another reason, the file itself found or known so.
        for (const auto& [itself, why] : refusals) {
            if (itself == Refusal::Record)
                continue;
            if (told == Told::Library) {
                add(told, Refusal::Names, false, itself, std::string(file) + "_secondName_itself_" + why);
                add(told, Refusal::Writable, true, itself, std::string(file) + "_writableFolder_itself_" + why);
                add(told, Refusal::Link, true, itself, std::string(file) + "_link_itself_" + why);
                add(told, Refusal::Owner, true, itself, std::string(file) + "_othersFolder_itself_" + why);
            } else {
                add(told, Refusal::Link, false, itself, std::string(file) + "_itself_" + why);
            }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Refusals, RemedyTextTest, ::testing::ValuesIn(RemedyCases()),
                         [](const auto& info) { return info.param.name; });

// A home folder whose group may write it (0775, group "users") leaves the
// record unsure, which the desk is told once, naming the folder and the
// chmod; a sound file is used all the same, in this run and the next.
TEST(RefusalRecordTest, ARecordInAHomeItsGroupMayWriteRefusesNoSoundFile)
{
    if (!testsupport::CanPlantAsAnotherUser())
        GTEST_SKIP() << "giving a folder the group users needs root";
    for (Kind kind : {Kind::GlobalDll, Kind::Library}) {
        Scene scene(kind);
        scene.Make();
        if (HasFatalFailure())
            return;
        Chgrp(scene.StateFolder(), kUsersGroup);
        Chmod(scene.StateFolder(), 0775);
        scene.PlaceNew(scene.OwnMode());
        const Reports reports;
        for (int again = 0; again < 2; ++again)
            EXPECT_EQ(scene.LookInRun(), Seen::Ours) << KindName(kind);
        EXPECT_EQ(scene.LookAfterRestart(), "usable") << KindName(kind);
        EXPECT_EQ(reports.Texts(), std::vector<QString>{platform::RecordFaultText(
                                       scene.RecordFolder(), RecordFault::OthersRename, scene.StateFolder(),
                                       QStringLiteral("g-w"))})
            << KindName(kind);
    }
}

// An entry an earlier version wrote, named by the device and the inode
// number, is still read, and is written again under its own name.
TEST(RefusalRecordTest, AnEntryAnEarlierVersionWroteStillRefusesItsFile)
{
    for (Kind kind : {Kind::Library, Kind::GlobalDll}) {
        Scene scene(kind);
        scene.Make();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(QFile::copy(scene.Ours(), scene.File()));
        Chmod(scene.File(), 0666);
        ASSERT_EQ(scene.LookAfterRestart(), RefusedAnswer(Refusal::Writable));
        Chmod(scene.File(), scene.OwnMode());
        const QString entry = scene.RecordEntry();
        QByteArray text = testsupport::ReadFile(entry);
        ASSERT_TRUE(text.startsWith("fs=")) << text.toStdString();
        // As the earlier version wrote it: "device=" first, in the entry
        // named by the device and the inode number, in hex.
        const struct stat st = StatusOf(scene.File());
        text = "device=" + QByteArray::number(qulonglong(st.st_dev)) + text.mid(text.indexOf(' '));
        const QString older = scene.RecordFolder()
            + QStringLiteral("/%1-%2").arg(qulonglong(st.st_dev), 0, 16).arg(qulonglong(st.st_ino), 0, 16);
        ASSERT_TRUE(QFile::remove(entry));
        WriteBytes(older, text);
        Chmod(older, 0600);

        EXPECT_EQ(scene.LookAfterRestart(), RefusedAnswer(Refusal::OnceWritable)) << KindName(kind);
        EXPECT_TRUE(QFile::exists(entry)) << KindName(kind);
        ASSERT_TRUE(QFile::remove(older));
        EXPECT_EQ(scene.LookAfterRestart(), RefusedAnswer(Refusal::OnceWritable)) << KindName(kind);
    }
}

// A remount gives every file another device number (an overlay mounted
// anew, NFS, btrfs, disks found in another order at a boot): a file
// refused before it, as others could write it or as a writer held it, is
// still refused after it. Two runs with the overlay mounted anew between
// them, in a mount namespace of their own.
struct RemountCase {
    Kind kind;
    Fault fault;
};

void PrintTo(const RemountCase& c, std::ostream* out)
{
    *out << KindName(c.kind) << (c.fault == Fault::Writable ? "_writable" : "_held");
}

class RemountTest : public ::testing::TestWithParam<RemountCase> {};

// Run in a private mount namespace: an overlay on a file system of its
// own at <base>/app, the file put there, the first run, the overlay
// mounted anew on another device number, the second run. Prints each
// device number and answer; exits 77 with the reason when it cannot mount.
const char kRemountScript[] = R"sh(
base=$1; opener=$2; kind=$3; fault=$4; source=$5; name=$6; mode=$7
file=$base/app/$name
mount -t tmpfs layers "$base/layers" || { echo "cannot mount a tmpfs"; exit 77; }
mkdir "$base/layers/lower" "$base/layers/upper" "$base/layers/work" && chmod 755 "$base/layers/upper" || exit 1
overlay() {
    mount -t overlay overlay -o "lowerdir=$base/layers/lower,upperdir=$base/layers/upper,workdir=$base/layers/work" "$base/app"
}
overlay || { echo "cannot mount an overlay"; exit 77; }
look() { echo look | "$opener" $kind "$file" 3>&- | sed -n 2p; }
cp "$source" "$file" || exit 1
echo "device $(stat -c %d "$file")"
if [ "$fault" = writable ]; then
    chmod 666 "$file"; echo "first $(look)"; chmod "$mode" "$file"
else
    chmod "$mode" "$file"; exec 3>>"$file"; echo "first $(look)"; exec 3>&-
fi
umount "$base/app" || exit 1
# The device number let go is taken, so the overlay gets another.
mount -t tmpfs spare "$base/spare" || exit 1
overlay || exit 1
echo "device $(stat -c %d "$file")"
echo "second $(look)"
)sh";

TEST_P(RemountTest, ARefusedFileIsKnownAgainAfterARemount)
{
    const RemountCase c = GetParam();
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting an overlay in a mount namespace of its own needs root";
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty())
        GTEST_SKIP() << "unshare is not installed";
    Scene scene(c.kind);
    scene.Make();
    if (HasFatalFailure())
        return;
    const QString base = scene.Root() + QStringLiteral("/mounts");
    for (const char* folder : {"", "/app", "/layers", "/spare"})
        ASSERT_TRUE(QDir().mkpath(base + QLatin1String(folder)));
    Chmod(base, 0755);
    Chmod(base + QStringLiteral("/app"), 0755);

    QProcess namespaced;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_STATE_HOME"), scene.StateFolder());
    namespaced.setProcessEnvironment(environment);
    namespaced.setProcessChannelMode(QProcess::MergedChannels);
    const bool library = c.kind == Kind::Library;
    namespaced.start(unshare, {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                               QStringLiteral("sh"), QStringLiteral("-c"), QString::fromUtf8(kRemountScript),
                               QStringLiteral("sh"), base,
                               QCoreApplication::applicationDirPath() + QStringLiteral("/../tests/platform/ProgramFileOpener"),
                               library ? QStringLiteral("--library") : QStringLiteral("--settings"),
                               c.fault == Fault::Writable ? QStringLiteral("writable") : QStringLiteral("held"),
                               scene.Ours(), QFileInfo(scene.File()).fileName(),
                               QString::number(scene.OwnMode(), 8)});
    ASSERT_TRUE(namespaced.waitForFinished(60000));
    const QByteArray output = namespaced.readAll();
    if (namespaced.exitCode() == 77 || (namespaced.exitCode() != 0 && output.contains("unshare")))
        GTEST_SKIP() << "no mount namespace or overlay here: " << output.toStdString();
    ASSERT_EQ(namespaced.exitCode(), 0) << output.toStdString();
    const QList<QByteArray> lines = output.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 4) << output.toStdString();
    ASSERT_TRUE(lines[0].startsWith("device ") && lines[2].startsWith("device ")) << output.toStdString();
    ASSERT_NE(lines[0], lines[2]) << "the overlay kept its device number: " << output.toStdString();
    const bool writable = c.fault == Fault::Writable;
    EXPECT_EQ(lines[1], "first " + RefusedAnswer(writable ? Refusal::Writable : Refusal::Held));
    EXPECT_EQ(lines[3], "second " + RefusedAnswer(writable ? Refusal::OnceWritable : Refusal::OnceHeld));
}

INSTANTIATE_TEST_SUITE_P(Files, RemountTest,
                         ::testing::Values(RemountCase{Kind::Library, Fault::Writable},
                                           RemountCase{Kind::Library, Fault::Held},
                                           RemountCase{Kind::GlobalDll, Fault::Writable},
                                           RemountCase{Kind::GlobalDll, Fault::Held}),
                         [](const auto& info) {
                             return KindName(info.param.kind)
                                 + (info.param.fault == Fault::Writable ? "_writable" : "_held");
                         });

// A program folder in an overlay's lower layer, as a container image holds
// it. A write through the mount, or a chmod, copies the file up: it gets a
// new inode underneath, with a birth time of its own, under the number the
// overlay shows. A file refused as others could write it stays refused
// after another account wrote its own through the mount and the owner took
// the write bits away, and after a chmod alone; removed and copied anew, it
// is another file, judged anew. The refusal may have been recorded by an
// earlier version, which named the entry by the birth time too.
enum class CopyUp { WrittenByAnotherAccount, Chmod };

struct OverlayCase {
    Kind kind;
    CopyUp copyUp;
    bool earlierEntry = false;
};

std::string OverlayCaseName(const OverlayCase& c)
{
    return KindName(c.kind) + (c.copyUp == CopyUp::Chmod ? "_chmod" : "_writtenByAnotherAccount")
        + (c.earlierEntry ? "_recordedByAnEarlierVersion" : "");
}

void PrintTo(const OverlayCase& c, std::ostream* out)
{
    *out << OverlayCaseName(c);
}

// What a look started by OverlayCopyUpTest uses: the kind's name, the file
// and the record of refused files.
const char* const kOverlayLook = "SUITE_TEST_OVERLAY_LOOK";
const char* const kOverlayFile = "SUITE_TEST_OVERLAY_FILE";
const char* const kOverlayRecord = "SUITE_TEST_OVERLAY_RECORD";

// A program started anew in the mount namespace OverlayCopyUpTest makes:
// uses the file as the programs do and prints what it saw ("seen ours",
// "seen refused", "seen theirs", and "theirsRan" when their code ran).
TEST(OverlayLookTest, UsesTheProgramFileAsAProgramStartedAnew)
{
    const QString kind = qEnvironmentVariable(kOverlayLook);
    if (kind.isEmpty())
        GTEST_SKIP() << "runs in the mount namespace OverlayCopyUpTest makes";
    const QString file = qEnvironmentVariable(kOverlayFile);
    const QString recordBefore = platform::SetRefusalRecordFolder(qEnvironmentVariable(kOverlayRecord));
    qputenv(platform::kAppDirVariable, QFile::encodeName(QFileInfo(file).path()));
    qunsetenv(kSampleRan);
    qunsetenv(kOtherRan);
    const Reports reports;
    const Seen seen = LookAt(kind == QLatin1String("library") ? Kind::Library : Kind::GlobalDll, file);
    std::printf("seen %s%s\n", seen == Seen::Refused ? "refused" : seen == Seen::Ours ? "ours" : "theirs",
                qEnvironmentVariableIsSet(kOtherRan) ? " theirsRan" : "");
    std::fflush(stdout);
    platform::SetRefusalRecordFolder(recordBefore);
    qunsetenv(platform::kAppDirVariable);
}

// Run in a private mount namespace: the overlay at <base>/app, the file
// 0666 in its lower layer, a look; the entry made as an earlier version
// named it, when asked; the copy-up, a look; the file removed and copied
// anew, a look. Prints the inode number and birth time the
// overlay shows before each look; exits 77 with the reason when it cannot
// mount.
const char kCopyUpScript[] = R"sh(
base=$1; self=$2; kind=$3; copyup=$4; ours=$5; theirs=$6; name=$7; earlier=$8; record=$9
mount -t tmpfs layers "$base/layers" || { echo "cannot mount a tmpfs"; exit 77; }
mkdir "$base/layers/lower" "$base/layers/upper" "$base/layers/work" || exit 1
chmod 755 "$base/layers/lower" "$base/layers/upper" || exit 1
cp "$ours" "$base/layers/lower/$name" && chmod 666 "$base/layers/lower/$name" || exit 1
mount -t overlay overlay -o "lowerdir=$base/layers/lower,upperdir=$base/layers/upper,workdir=$base/layers/work" \
    "$base/app" || { echo "cannot mount an overlay"; exit 77; }
file=$base/app/$name
look() {
    SUITE_TEST_OVERLAY_LOOK=$kind SUITE_TEST_OVERLAY_FILE=$file \
        timeout 50 "$self" --gtest_filter=OverlayLookTest.UsesTheProgramFileAsAProgramStartedAnew | sed -n 's/^seen //p'
}
shown() { stat -c '%i %w' "$file"; }
echo "lower $(shown)"
echo "first $(look)"
if [ "$earlier" = yes ]; then
    for entry in "$record"/*-x-x; do
        sed -i 's/ birth=- / birth=1700000000.000000001 /' "$entry" && mv "$entry" "${entry%-x-x}-6553f100.1-x" || exit 1
    done
fi
if [ "$copyup" = written ]; then
    setpriv --reuid=65534 --regid=65534 --clear-groups sh -c 'cat "$1" > "$2"' sh "$theirs" "$file" || exit 1
    cmp -s "$theirs" "$file" || { echo "the other account's write did not land"; exit 1; }
fi
chmod 644 "$file" || exit 1
echo "upper $(shown)"
echo "second $(look)"
rm "$file" && cp "$ours" "$file" && chmod 644 "$file" || exit 1
echo "new $(shown)"
echo "third $(look)"
)sh";

class OverlayCopyUpTest : public ::testing::TestWithParam<OverlayCase> {};

TEST_P(OverlayCopyUpTest, ARefusedFileInTheLowerLayerStaysRefusedAfterItsCopyUp)
{
    const OverlayCase c = GetParam();
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting an overlay in a mount namespace of its own needs root";
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty())
        GTEST_SKIP() << "unshare is not installed";
    const bool written = c.copyUp == CopyUp::WrittenByAnotherAccount;
    if (written && QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        GTEST_SKIP() << "setpriv is not installed";
    Scene scene(c.kind);
    scene.Make();
    if (HasFatalFailure())
        return;
    const QString base = scene.Root() + QStringLiteral("/mounts");
    for (const char* folder : {"", "/app", "/layers"})
        ASSERT_TRUE(QDir().mkpath(base + QLatin1String(folder)));
    Chmod(base, 0755);
    Chmod(base + QStringLiteral("/app"), 0755);

    QProcess namespaced;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kOverlayRecord), scene.RecordFolder());
    namespaced.setProcessEnvironment(environment);
    namespaced.setProcessChannelMode(QProcess::MergedChannels);
    namespaced.start(unshare, {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                               QStringLiteral("sh"), QStringLiteral("-c"), QString::fromUtf8(kCopyUpScript),
                               QStringLiteral("sh"), base, QCoreApplication::applicationFilePath(),
                               QString::fromStdString(KindName(c.kind)),
                               written ? QStringLiteral("written") : QStringLiteral("chmod"), scene.Ours(),
                               scene.Theirs(), QFileInfo(scene.File()).fileName(),
                               c.earlierEntry ? QStringLiteral("yes") : QStringLiteral("no"), scene.RecordFolder()});
    ASSERT_TRUE(namespaced.waitForFinished(120000));
    const QByteArray output = namespaced.readAll();
    if (namespaced.exitCode() == 77 || (namespaced.exitCode() != 0 && output.contains("unshare")))
        GTEST_SKIP() << "no mount namespace or overlay here: " << output.toStdString();
    ASSERT_EQ(namespaced.exitCode(), 0) << output.toStdString();
    // What each line says after its first word.
    std::map<std::string, std::string> said;
    for (const QByteArray& line : output.trimmed().split('\n'))
        said[line.left(line.indexOf(' ')).toStdString()] = line.mid(line.indexOf(' ') + 1).toStdString();
    for (const char* word : {"lower", "first", "upper", "second", "new", "third"})
        ASSERT_EQ(said.count(word), 1u) << word << ": " << output.toStdString();
    const auto number = [](const std::string& shown) { return shown.substr(0, shown.find(' ')); };
    ASSERT_EQ(number(said["upper"]), number(said["lower"])) << "the overlay did not keep the number it shows";
    // The copy-up made another inode underneath: its birth time tells.
    EXPECT_NE(said["upper"], said["lower"]);

    EXPECT_EQ(said["first"], "refused");
    EXPECT_EQ(said["second"], "refused") << output.toStdString();
    if (c.earlierEntry) {
        // Kept under the name the file has now.
        const QString entry = QStringLiteral("%1/%2-%3-x-x")
                                  .arg(scene.RecordFolder())
                                  .arg(OVERLAYFS_SUPER_MAGIC, 0, 16)
                                  .arg(std::stoull(number(said["lower"])), 0, 16);
        EXPECT_TRUE(QFile::exists(entry)) << entry.toStdString();
    }
    EXPECT_NE(number(said["new"]), number(said["lower"]));
    EXPECT_EQ(said["third"], "ours") << output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Files, OverlayCopyUpTest,
                         ::testing::Values(OverlayCase{Kind::Library, CopyUp::WrittenByAnotherAccount},
                                           OverlayCase{Kind::Library, CopyUp::Chmod},
                                           OverlayCase{Kind::GlobalDll, CopyUp::WrittenByAnotherAccount},
                                           OverlayCase{Kind::GlobalDll, CopyUp::Chmod},
                                           OverlayCase{Kind::Library, CopyUp::Chmod, true},
                                           OverlayCase{Kind::GlobalDll, CopyUp::WrittenByAnotherAccount, true}),
                         [](const auto& info) { return OverlayCaseName(info.param); });


} // namespace
