// A device library runs inside the program as its user, so it is loaded
// only when the program-file rule lets it through: the user's or root's
// own file with one name that only they may write, reached without a link
// another account could have put or change, in a folder only they may
// write. What the rule checked is what is loaded, whatever its name meets
// meanwhile; a library refused is never loaded (its code never runs), the
// refusal is told once, naming the file and why, and nothing else is
// looked for in its place.

#include <platform/AppDir.h>
#include <platform/FileRule.h>
#include <platform/ProgramFiles.h>
#include <platform/Reporting.h>
#include <platform/VendorLibrary.h>

#include "KeptWriter.h"
#include <OtherUser.h>

#include <TestSupport.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::filerule::Refusal;
using testsupport::KeptWriter;
using testsupport::Writer;

// What each test library sets in the environment when its code runs.
const char* const kSampleRan = "SUITE_VENDOR_SAMPLE_RAN";
const char* const kOtherRan = "SUITE_VENDOR_OTHER_RAN";

// A test library, built beside this test's sources in the build tree.
QString BuiltLibrary(const char* name)
{
    return QCoreApplication::applicationDirPath()
        + QStringLiteral("/../tests/platform/lib%1.so").arg(QLatin1String(name));
}

void Chmod(const QString& path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

void Chgrp(const QString& path, gid_t group)
{
    ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), uid_t(-1), group), 0) << path.toStdString();
}

// Puts a copy of the test library `name` at `path` with `mode`.
void Place(const char* name, const QString& path, mode_t mode = 0644)
{
    QFile::remove(path);
    ASSERT_TRUE(QFile::copy(BuiltLibrary(name), path)) << path.toStdString();
    Chmod(path, mode);
}

// A program folder, "app", and a folder of the user's own beside it,
// "own", in a folder of the user's own; the program folder is the
// installation's (SUITE_APP_DIR) while the scene lives.
struct LibraryScene {
    QTemporaryDir root;
    QString folder = root.filePath(QStringLiteral("app"));
    QString own = root.filePath(QStringLiteral("own"));
    QString programFolder = folder;

    ~LibraryScene() { qunsetenv(platform::kAppDirVariable); }
    void Make()
    {
        Chmod(root.path(), 0755);
        ASSERT_TRUE(QDir().mkpath(folder));
        Chmod(folder, 0755);
        ASSERT_TRUE(QDir().mkpath(own));
        Chmod(own, 0700);
    }
    // Where the sample library is looked for first.
    QString Library() const { return programFolder + QStringLiteral("/libvendorsample.so"); }
    void Install() const { qputenv(platform::kAppDirVariable, QFile::encodeName(programFolder)); }
};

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

enum class Outcome { Loads, Refused, Missing };

struct LibraryCase {
    const char* name;
    bool needsOtherUser;
    std::function<void(LibraryScene&)> make;
    Outcome outcome;
    // Loads: where the library loaded is; Refused: the refusal told.
    std::function<QString(const LibraryScene&)> expected;
};

void PrintTo(const LibraryCase& c, std::ostream* out)
{
    *out << c.name;
}

QString RefusedInFolder(const LibraryScene& scene, const QString& folder)
{
    return platform::RefusedLibraryText(scene.Library(), folder, Refusal::Writable, true);
}

QString RefusedItself(const LibraryScene& scene, Refusal refusal)
{
    return platform::RefusedLibraryText(scene.Library(), scene.Library(), refusal, false);
}

class LibraryPlantTest : public ::testing::TestWithParam<LibraryCase> {};

// Loaded three times over, by name as the devices load theirs: a library
// the rule lets through loads each time; one it refuses never loads, never
// runs, and is told once.
TEST_P(LibraryPlantTest, LoadsOnlyWhatTheRuleLetsThroughAndTellsARefusalOnce)
{
    const LibraryCase& c = GetParam();
    if (c.needsOtherUser && !testsupport::CanPlantAsAnotherUser())
        GTEST_SKIP() << testsupport::kCannotPlantReason;
    LibraryScene scene;
    scene.Make();
    c.make(scene);
    if (HasFatalFailure())
        return;
    scene.Install();
    qunsetenv(kSampleRan);
    const Reports reports;

    for (int load = 0; load < 3; ++load) {
        platform::VendorLibrary library;
        const bool loaded = platform::LoadVendorLibrary(library, QStringLiteral("vendorsample"));
        ASSERT_EQ(loaded, c.outcome == Outcome::Loads) << library.ErrorText().toStdString();
        if (loaded) {
            EXPECT_EQ(library.Path(), c.expected(scene));
            const auto add = library.Get<int (*)(int, int)>("VendorAdd");
            ASSERT_NE(add, nullptr);
            EXPECT_EQ(add(2, 3), 5);
            continue;
        }
        EXPECT_FALSE(library.IsLoaded());
        EXPECT_EQ(library.Resolve("VendorAdd"), nullptr);
        if (c.outcome == Outcome::Refused) {
            EXPECT_EQ(library.ErrorText(), c.expected(scene));
        }
    }
    EXPECT_EQ(qEnvironmentVariableIsSet(kSampleRan), c.outcome == Outcome::Loads);
    if (c.outcome == Outcome::Refused) {
        EXPECT_EQ(reports.Texts(), std::vector<QString>{c.expected(scene)});
    } else {
        EXPECT_TRUE(reports.Texts().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, LibraryPlantTest,
    ::testing::Values(
        LibraryCase{"theUsersOwnInTheUsersFolder", false,
                    [](LibraryScene& s) { Place("vendorsample", s.Library()); }, Outcome::Loads,
                    [](const LibraryScene& s) { return s.Library(); }},
        LibraryCase{"theUsersOwnLinkToItsOwnLibrary", false,
                    [](LibraryScene& s) {
                        Place("vendorsample", s.own + QStringLiteral("/libvendorsample.so"));
                        ASSERT_TRUE(QFile::link(s.own + QStringLiteral("/libvendorsample.so"), s.Library()));
                    },
                    Outcome::Loads, [](const LibraryScene& s) { return s.own + QStringLiteral("/libvendorsample.so"); }},
        LibraryCase{"anotherAccountsInAFolderAllMayWrite", true,
                    [](LibraryScene& s) {
                        Chmod(s.folder, 0777);
                        Place("vendorsample", s.Library());
                        ASSERT_TRUE(testsupport::GiveToAnotherUser(s.Library()));
                    },
                    Outcome::Refused, [](const LibraryScene& s) { return RefusedInFolder(s, s.folder); }},
        LibraryCase{"theUsersOwnInAFolderAllMayWrite", false,
                    [](LibraryScene& s) {
                        Chmod(s.folder, 0777);
                        Place("vendorsample", s.Library());
                    },
                    Outcome::Refused, [](const LibraryScene& s) { return RefusedInFolder(s, s.folder); }},
        LibraryCase{"anotherAccountsInAStickyFolder", true,
                    [](LibraryScene& s) {
                        Chmod(s.folder, 01777);
                        Place("vendorsample", s.Library());
                        ASSERT_TRUE(testsupport::GiveToAnotherUser(s.Library()));
                    },
                    Outcome::Refused, [](const LibraryScene& s) { return RefusedInFolder(s, s.folder); }},
        LibraryCase{"theUsersOwnInAFolderAnotherGroupMayWrite", true,
                    [](LibraryScene& s) {
                        Chgrp(s.folder, testsupport::kOtherUserId);
                        Chmod(s.folder, 0775);
                        Place("vendorsample", s.Library());
                    },
                    Outcome::Refused, [](const LibraryScene& s) { return RefusedInFolder(s, s.folder); }},
        LibraryCase{"anotherAccountsFileInTheUsersFolder", true,
                    [](LibraryScene& s) {
                        Place("vendorsample", s.Library());
                        ASSERT_TRUE(testsupport::GiveToAnotherUser(s.Library()));
                    },
                    Outcome::Refused, [](const LibraryScene& s) { return RefusedItself(s, Refusal::Owner); }},
        LibraryCase{"anotherAccountsLinkToTheUsersOwnLibrary", true,
                    [](LibraryScene& s) {
                        Place("vendorsample", s.own + QStringLiteral("/libvendorsample.so"));
                        ASSERT_TRUE(QFile::link(s.own + QStringLiteral("/libvendorsample.so"), s.Library()));
                        ASSERT_TRUE(testsupport::GiveToAnotherUser(s.Library()));
                    },
                    Outcome::Refused, [](const LibraryScene& s) { return RefusedItself(s, Refusal::Link); }},
        LibraryCase{"theUsersOwnThatOthersMayWrite", false,
                    [](LibraryScene& s) { Place("vendorsample", s.Library(), 0666); }, Outcome::Refused,
                    [](const LibraryScene& s) { return RefusedItself(s, Refusal::Writable); }},
        LibraryCase{"theUsersOwnWithASecondName", false,
                    [](LibraryScene& s) {
                        Place("vendorsample", s.Library());
                        ASSERT_EQ(::link(QFile::encodeName(s.Library()).constData(),
                                         QFile::encodeName(s.folder + QStringLiteral("/copy.so")).constData()),
                                  0);
                    },
                    Outcome::Refused, [](const LibraryScene& s) { return RefusedItself(s, Refusal::Names); }},
        LibraryCase{"theUsersOwnBelowAFolderOfAnotherAccount", true,
                    [](LibraryScene& s) {
                        s.programFolder = s.folder + QStringLiteral("/sub");
                        ASSERT_TRUE(QDir().mkpath(s.programFolder));
                        Place("vendorsample", s.Library());
                        ASSERT_TRUE(testsupport::GiveToAnotherUser(s.programFolder));
                    },
                    Outcome::Refused,
                    [](const LibraryScene& s) {
                        return platform::RefusedLibraryText(s.Library(), s.programFolder, Refusal::Owner, true);
                    }},
        LibraryCase{"theUsersOwnLinkIntoAFolderAllMayWrite", false,
                    [](LibraryScene& s) {
                        const QString shared = s.root.filePath(QStringLiteral("shared"));
                        ASSERT_TRUE(QDir().mkpath(shared));
                        Chmod(shared, 0777);
                        Place("vendorsample", shared + QStringLiteral("/libvendorsample.so"));
                        ASSERT_TRUE(QFile::link(shared + QStringLiteral("/libvendorsample.so"), s.Library()));
                    },
                    Outcome::Refused,
                    [](const LibraryScene& s) { return RefusedInFolder(s, s.root.filePath(QStringLiteral("shared"))); }},
        // Only a library that is there is refused: none in the folder
        // others may write is none found.
        LibraryCase{"noneInAFolderAllMayWrite", false, [](LibraryScene& s) { Chmod(s.folder, 0777); },
                    Outcome::Missing, [](const LibraryScene&) { return QString(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Account look-ups that make the folder's group its owner's private
// group, with `others` in it too when given (useradd -g).
platform::filerule::SystemAccounts PrivateGroupAccounts(std::optional<uid_t> others)
{
    platform::filerule::SystemAccounts accounts;
    accounts.account = [](uid_t, std::string& name, gid_t& primaryGroup) {
        name = "desk";
        primaryGroup = ::getegid();
        return true;
    };
    accounts.group = [](gid_t, std::string& name, std::vector<std::string>& members) {
        name = "desk";
        members.clear();
        return true;
    };
    accounts.primaryMembers = [others](gid_t) {
        std::vector<uid_t> users{::geteuid()};
        if (others)
            users.push_back(*others);
        return std::optional<std::vector<uid_t>>(users);
    };
    accounts.accessList = [](int, std::string&) { return ENODATA; };
    return accounts;
}

// Made under the umask 002 of a desktop account, the program folder and
// its library are writable by the user's private group: that is the
// user's alone, and the library loads; once another account is in that
// group, it is refused.
TEST(VendorLibraryTest, ALibraryInAFolderOfTheUsersPrivateGroupLoadsUntilAnotherAccountIsInIt)
{
    LibraryScene scene;
    scene.Make();
    Chgrp(scene.folder, ::getegid());
    Chmod(scene.folder, 0775);
    Place("vendorsample", scene.Library(), 0664);
    Chgrp(scene.Library(), ::getegid());
    scene.Install();
    const Reports reports;
    const platform::filerule::SystemAccounts before = platform::SetFileRuleAccounts(PrivateGroupAccounts({}));
    const auto restore = qScopeGuard([&] { platform::SetFileRuleAccounts(before); });

    platform::VendorLibrary library;
    ASSERT_TRUE(platform::LoadVendorLibrary(library, QStringLiteral("vendorsample")))
        << library.ErrorText().toStdString();
    EXPECT_EQ(library.Path(), scene.Library());
    EXPECT_TRUE(reports.Texts().empty());

    platform::SetFileRuleAccounts(PrivateGroupAccounts(uid_t(23456)));
    platform::VendorLibrary shared;
    EXPECT_FALSE(platform::LoadVendorLibrary(shared, QStringLiteral("vendorsample")));
    // The library itself, 0664, is as open to that group as its folder:
    // closing the folder alone leaves it refused, and the box says so.
    EXPECT_EQ(reports.Texts(), std::vector<QString>{platform::RefusedLibraryText(
                                   scene.Library(), scene.folder, Refusal::Writable, true, QString(), Refusal::Writable)});
}

// The loader knows a library by the name it was asked for, and the
// descriptor a load went through is closed and its number handed out
// again: a library loaded after another one that stays loaded is still
// itself, and each load of the same file works on its own.
TEST(VendorLibraryTest, EachLoadIsTheLibraryItsNameFound)
{
    QTemporaryDir folder;
    const QString sample = folder.filePath(QStringLiteral("libvendorsample.so"));
    const QString other = folder.filePath(QStringLiteral("libvendorother.so"));
    Place("vendorsample", sample);
    Place("vendorother", other);

    platform::VendorLibrary first;
    ASSERT_TRUE(first.Load(sample)) << first.ErrorText().toStdString();
    for (int round = 0; round < 3; ++round) {
        platform::VendorLibrary second;
        ASSERT_TRUE(second.Load(other)) << second.ErrorText().toStdString();
        EXPECT_EQ(second.Path(), other);
        EXPECT_NE(second.Resolve("VendorSubtract"), nullptr);
        EXPECT_EQ(second.Resolve("VendorAdd"), nullptr);
    }
    platform::VendorLibrary again;
    ASSERT_TRUE(again.Load(sample));
    first.Unload();
    const auto add = again.Get<int (*)(int, int)>("VendorAdd");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add(20, 22), 42);
    EXPECT_EQ(again.Resolve("VendorSubtract"), nullptr);
}

// A name the program folder and the program's own folder lack is looked
// for in the system's library folders.
TEST(VendorLibraryTest, ANameFoundNowhereElseIsLoadedFromTheSystemsLibraryFolders)
{
    QTemporaryDir folder;
    qputenv(platform::kAppDirVariable, QFile::encodeName(folder.path()));
    const auto restore = qScopeGuard([] { qunsetenv(platform::kAppDirVariable); });
    platform::VendorLibrary library;
    if (!platform::LoadVendorLibrary(library, QStringLiteral("z")))
        GTEST_SKIP() << "no libz.so in the system's library folders: " << library.ErrorText().toStdString();
    EXPECT_TRUE(library.Path().startsWith(QStringLiteral("/usr/lib/")) || library.Path().startsWith(QStringLiteral("/lib")))
        << library.Path().toStdString();
    EXPECT_NE(library.Resolve("zlibVersion"), nullptr);
}

// Another identity exchanges the user's library with one of its own, over
// and over, while the program loads it hundreds of times: in a try-out
// installation's folder that all may write, nothing is ever loaded; in a
// folder of the user's private group (where an identity no account list
// shows may still rename), only the user's own is. The other library's
// code never runs, and one box is told.
struct RaceCase {
    const char* name;
    mode_t folderMode;
    bool oursLoads;
};

void PrintTo(const RaceCase& c, std::ostream* out)
{
    *out << c.name;
}

class LibraryRenameRaceTest : public ::testing::TestWithParam<RaceCase> {};

TEST_P(LibraryRenameRaceTest, ALibrarySwappedInIsNeverLoadedAndToldOnce)
{
    const RaceCase& c = GetParam();
    if (!testsupport::CanPlantAsAnotherUser())
        GTEST_SKIP() << testsupport::kCannotPlantReason;
    LibraryScene scene;
    scene.Make();
    Chgrp(scene.folder, ::getegid());
    Chmod(scene.folder, c.folderMode);
    Place("vendorsample", scene.Library());
    const QString theirs = scene.folder + QStringLiteral("/theirs.so");
    Place("vendorother", theirs);
    ASSERT_TRUE(testsupport::GiveToAnotherUser(theirs));
    scene.Install();
    qunsetenv(kSampleRan);
    qunsetenv(kOtherRan);
    const Reports reports;
    const platform::filerule::SystemAccounts before = platform::SetFileRuleAccounts(PrivateGroupAccounts({}));
    const auto restore = qScopeGuard([&] { platform::SetFileRuleAccounts(before); });

    // The swaps and the loads begin together, and the loads go on until
    // the swaps have happened among them, however late either thread runs.
    constexpr int kSwapsAmongLoads = 100;
    std::latch begin(2);
    std::atomic<bool> done{false};
    std::atomic<int> swaps{0};
    std::thread swapper([&] {
        const QByteArray a = QFile::encodeName(scene.Library());
        const QByteArray b = QFile::encodeName(theirs);
        begin.arrive_and_wait();
        while (!done) {
            if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0)
                ++swaps;
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    });
    int loadedOurs = 0;
    int loadedTheirs = 0;
    int refused = 0;
    begin.arrive_and_wait();
    // Bounded; as soon as the loads met both entries enough among the swaps.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (int load = 0; std::chrono::steady_clock::now() < until; ++load) {
        if (load >= 300 && swaps >= kSwapsAmongLoads && refused > 0 && (loadedOurs > 0 || !c.oursLoads))
            break;
        platform::VendorLibrary library;
        if (!platform::LoadVendorLibrary(library, QStringLiteral("vendorsample"))) {
            ++refused;
            continue;
        }
        loadedOurs += library.Resolve("VendorAdd") ? 1 : 0;
        loadedTheirs += library.Resolve("VendorSubtract") ? 1 : 0;
    }
    done = true;
    swapper.join();

    EXPECT_GE(swaps.load(), kSwapsAmongLoads) << "the library was not swapped among the loads";
    EXPECT_EQ(loadedTheirs, 0);
    EXPECT_FALSE(qEnvironmentVariableIsSet(kOtherRan));
    ASSERT_GT(refused, 0);
    if (c.oursLoads) {
        EXPECT_GT(loadedOurs, 0);
        EXPECT_EQ(reports.Texts(), std::vector<QString>{platform::RefusedLibraryText(
                                       scene.Library(), scene.Library(), Refusal::Owner, false)});
    } else {
        EXPECT_EQ(loadedOurs, 0);
        EXPECT_FALSE(qEnvironmentVariableIsSet(kSampleRan));
        EXPECT_EQ(reports.Texts(), std::vector<QString>{RefusedInFolder(scene, scene.folder)});
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, LibraryRenameRaceTest,
                         ::testing::Values(RaceCase{"aTryOutFolderAllMayWrite", 0777, false},
                                           RaceCase{"aFolderOfTheUsersPrivateGroup", 0775, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct KeptWriterCase {
    const char* name;
    Writer writer;
    // The program looked for the library while others could write it, and
    // refused it then.
    bool metWhileWritable;
};

void PrintTo(const KeptWriterCase& c, std::ostream* out)
{
    *out << c.name;
}

class KeptWriterTest : public ::testing::TestWithParam<KeptWriterCase> {};

// The library others may write (root's own where the tests run as root) is
// opened for writing by another process while they may; then the user
// does `chmod go-w`. Write access is judged when a file is opened, so that
// process still writes the library through what it holds, its own code
// too: the library is refused while it is held, and, once refused in this
// run as others may write it, whatever its mode now. Its code never runs;
// each refusal is told once and says to put a fresh copy in its place,
// not to chmod it. A fresh copy there is another file, which loads.
TEST_P(KeptWriterTest, AWriterKeptOverChmodLeavesTheLibraryRefused)
{
    const KeptWriterCase& c = GetParam();
    if (c.writer == Writer::AnotherAccount && !testsupport::CanPlantAsAnotherUser())
        GTEST_SKIP() << testsupport::kCannotPlantReason;
    LibraryScene scene;
    scene.Make();
    Place("vendorsample", scene.Library(), 0666);
    const QString theirs = scene.root.filePath(QStringLiteral("theirs.so"));
    Place("vendorother", theirs);
    scene.Install();
    qunsetenv(kSampleRan);
    qunsetenv(kOtherRan);
    const Reports reports;
    std::vector<QString> told;
    const auto load = [] {
        platform::VendorLibrary library;
        const bool loaded = platform::LoadVendorLibrary(library, QStringLiteral("vendorsample"));
        return std::make_pair(loaded, library.ErrorText());
    };
    if (c.metWhileWritable) {
        EXPECT_FALSE(load().first);
        told.push_back(RefusedItself(scene, Refusal::Writable));
    }

    KeptWriter writer;
    const QString failure = writer.Start(scene.Library(), c.writer);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    Chmod(scene.Library(), 0644);
    const QString refusal = RefusedItself(scene, c.metWhileWritable ? Refusal::OnceWritable : Refusal::Held);
    told.push_back(refusal);
    for (const bool written : {false, true}) {
        if (written) {
            ASSERT_TRUE(writer.Write(theirs));
            ASSERT_EQ(testsupport::ReadFile(scene.Library()), testsupport::ReadFile(theirs));
            ASSERT_EQ(testsupport::ModeOf(scene.Library()), 0644);
        }
        for (int again = 0; again < 2; ++again) {
            const auto [loaded, error] = load();
            EXPECT_FALSE(loaded);
            EXPECT_EQ(error, refusal);
        }
    }
    EXPECT_FALSE(qEnvironmentVariableIsSet(kOtherRan));
    EXPECT_FALSE(qEnvironmentVariableIsSet(kSampleRan));
    EXPECT_EQ(reports.Texts(), told);
    EXPECT_TRUE(refusal.contains(QStringLiteral("复制一份新的"))) << refusal.toStdString();
    EXPECT_FALSE(refusal.contains(QStringLiteral("chmod"))) << refusal.toStdString();

    Place("vendorsample", scene.Library());
    platform::VendorLibrary library;
    ASSERT_TRUE(platform::LoadVendorLibrary(library, QStringLiteral("vendorsample")))
        << library.ErrorText().toStdString();
    EXPECT_EQ(library.Path(), scene.Library());
    EXPECT_NE(library.Resolve("VendorAdd"), nullptr);
    EXPECT_EQ(library.Resolve("VendorSubtract"), nullptr);
    EXPECT_TRUE(library.ErrorText().isEmpty());
    EXPECT_FALSE(qEnvironmentVariableIsSet(kOtherRan));
    EXPECT_EQ(reports.Texts(), told);
}

INSTANTIATE_TEST_SUITE_P(
    Writers, KeptWriterTest,
    ::testing::Values(KeptWriterCase{"anotherAccountsProcessBeforeTheProgramLooked", Writer::AnotherAccount, false},
                      KeptWriterCase{"anotherAccountsProcessAfterARefusal", Writer::AnotherAccount, true},
                      KeptWriterCase{"anotherProcessOfTheUsers", Writer::UsersProcess, false},
                      KeptWriterCase{"aDescriptorOfTheProgramsOwn", Writer::ThisProcess, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Root's library looked at by a program of another account (a desk's),
// which the system does not tell whether anyone holds the file open for
// writing: a lease on root's file is root's. Refused there as others may
// write it, the library stays refused after `chmod go-w` while the
// program runs, though another account still holds it and writes its own
// code through it; a fresh copy in its place is another file, and usable.
TEST(VendorLibraryTest, RootsLibraryMetWritableStaysRefusedForAnotherAccountsProgramAfterChmod)
{
    if (!testsupport::CanPlantAsAnotherUser())
        GTEST_SKIP() << testsupport::kCannotPlantReason;
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty())
        GTEST_SKIP() << "setpriv is not installed";
    LibraryScene scene;
    scene.Make();
    Place("vendorsample", scene.Library(), 0666);
    const QString theirs = scene.root.filePath(QStringLiteral("theirs.so"));
    Place("vendorother", theirs);
    // The desk's program records what it refused in a folder of the desk's own.
    const QString deskState = scene.root.filePath(QStringLiteral("desk-state"));
    ASSERT_TRUE(QDir().mkpath(deskState));
    Chmod(deskState, 0700);
    ASSERT_TRUE(testsupport::GiveToAnotherUser(deskState));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_STATE_HOME"), deskState);

    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(setpriv, {QStringLiteral("--reuid=%1").arg(testsupport::kOtherUserId),
                            QStringLiteral("--regid=%1").arg(testsupport::kOtherUserId), QStringLiteral("--clear-groups"),
                            QStringLiteral("--"),
                            QCoreApplication::applicationDirPath() + QStringLiteral("/../tests/platform/ProgramFileOpener"),
                            scene.Library()});
    const auto answer = [&program] {
        while (!program.canReadLine() && program.waitForReadyRead(60000)) {
        }
        return program.readLine().trimmed();
    };
    const auto look = [&] {
        program.write("look\n");
        return answer();
    };
    const auto refused = [](Refusal refusal) { return "refused " + QByteArray::number(int(refusal)); };
    const auto stop = qScopeGuard([&] {
        program.closeWriteChannel();
        if (!program.waitForFinished(60000))
            program.kill();
    });
    ASSERT_TRUE(program.waitForStarted(60000)) << program.errorString().toStdString();
    ASSERT_EQ(answer(), "ready");

    EXPECT_EQ(look(), refused(Refusal::Writable));
    KeptWriter writer;
    const QString failure = writer.Start(scene.Library(), Writer::AnotherAccount);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    Chmod(scene.Library(), 0644);
    EXPECT_EQ(look(), refused(Refusal::OnceWritable));
    ASSERT_TRUE(writer.Write(theirs));
    EXPECT_EQ(look(), refused(Refusal::OnceWritable));

    Place("vendorsample", scene.Library());
    EXPECT_EQ(look(), "usable");
}

// A library the rule let through and no one holds open for writing loads
// each time; a held one is refused, and stays refused once it is let go,
// as the writer may have written it meanwhile: told once more, as refused
// before. A new copy in its place loads.
TEST(VendorLibraryTest, ALibraryHeldForWritingStaysRefusedOnceItIsLetGoUntilANewCopyIsInItsPlace)
{
    LibraryScene scene;
    scene.Make();
    Place("vendorsample", scene.Library());
    scene.Install();
    const Reports reports;
    {
        platform::VendorLibrary library;
        ASSERT_TRUE(platform::LoadVendorLibrary(library, QStringLiteral("vendorsample")))
            << library.ErrorText().toStdString();
    }
    {
        KeptWriter writer;
        ASSERT_TRUE(writer.Start(scene.Library(), Writer::UsersProcess).isEmpty());
        platform::VendorLibrary library;
        EXPECT_FALSE(platform::LoadVendorLibrary(library, QStringLiteral("vendorsample")));
    }
    for (int again = 0; again < 2; ++again) {
        platform::VendorLibrary library;
        EXPECT_FALSE(platform::LoadVendorLibrary(library, QStringLiteral("vendorsample")));
        EXPECT_EQ(library.ErrorText(), RefusedItself(scene, Refusal::OnceHeld));
    }
    Place("vendorsample", scene.Library());
    platform::VendorLibrary library;
    ASSERT_TRUE(platform::LoadVendorLibrary(library, QStringLiteral("vendorsample")))
        << library.ErrorText().toStdString();
    EXPECT_NE(library.Resolve("VendorAdd"), nullptr);
    EXPECT_EQ(reports.Texts(),
              (std::vector<QString>{RefusedItself(scene, Refusal::Held), RefusedItself(scene, Refusal::OnceHeld)}));
}

// A load's error is its own: a name first looked for where it is missing,
// or where the loader refuses what is there, and then found in the
// system's library folders loads with no error left of the candidates
// before it.
struct EarlierCandidate {
    const char* name;
    std::function<void(const QString& folder)> make;
};

void PrintTo(const EarlierCandidate& c, std::ostream* out)
{
    *out << c.name;
}

class LoadErrorTest : public ::testing::TestWithParam<EarlierCandidate> {};

TEST_P(LoadErrorTest, ALoadThatSucceedsKeepsNoEarlierCandidatesError)
{
    QTemporaryDir folder;
    Chmod(folder.path(), 0755);
    GetParam().make(folder.path());
    qputenv(platform::kAppDirVariable, QFile::encodeName(folder.path()));
    const auto restore = qScopeGuard([] { qunsetenv(platform::kAppDirVariable); });
    const Reports reports;
    platform::VendorLibrary library;
    if (!platform::LoadVendorLibrary(library, QStringLiteral("z")))
        GTEST_SKIP() << "no libz.so in the system's library folders: " << library.ErrorText().toStdString();
    EXPECT_TRUE(library.ErrorText().isEmpty()) << library.ErrorText().toStdString();
    EXPECT_NE(library.Resolve("zlibVersion"), nullptr);
    EXPECT_TRUE(reports.Texts().empty());

    // A load that fails says only why it failed.
    platform::VendorLibrary missing;
    EXPECT_FALSE(platform::LoadVendorLibrary(missing, QStringLiteral("vendornowhere")));
    EXPECT_EQ(missing.ErrorText(), QStringLiteral("没有找到动态库 %1/libvendornowhere.so").arg(folder.path()));
}

INSTANTIATE_TEST_SUITE_P(
    Candidates, LoadErrorTest,
    ::testing::Values(EarlierCandidate{"missingInTheProgramFolder", [](const QString&) {}},
                      EarlierCandidate{"oneTheLoaderRefusesInTheProgramFolder",
                                       [](const QString& folder) {
                                           QFile file(folder + QStringLiteral("/libz.so"));
                                           ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                                           file.write("not a library\n");
                                           file.close();
                                           Chmod(file.fileName(), 0644);
                                       }}),
    [](const auto& info) { return std::string(info.param.name); });

const char* const kWithoutProc = "SUITE_TEST_WITHOUT_PROC";

// Run by the next test in a process that sees no /proc: the loader can be
// handed nothing the rule checked, so nothing is loaded, and the desk is
// told so once, in Chinese.
TEST(VendorLibraryWithoutProcTest, NothingIsLoadedAndTheRefusalIsToldOnce)
{
    if (!qEnvironmentVariableIsSet(kWithoutProc))
        GTEST_SKIP() << "runs in a process without /proc that "
                        "VendorLibraryTest.WithoutProcNothingIsLoadedAndTheRefusalIsToldOnce starts";
    struct stat status;
    ASSERT_NE(::stat("/proc/self/fd", &status), 0);
    LibraryScene scene;
    scene.Make();
    Place("vendorsample", scene.Library());
    scene.Install();
    qunsetenv(kSampleRan);
    const Reports reports;
    for (int load = 0; load < 3; ++load) {
        platform::VendorLibrary library;
        EXPECT_FALSE(platform::LoadVendorLibrary(library, QStringLiteral("vendorsample")));
        EXPECT_EQ(library.ErrorText(), platform::UnreachableLibraryText(scene.Library()));
    }
    EXPECT_FALSE(qEnvironmentVariableIsSet(kSampleRan));
    EXPECT_EQ(reports.Texts(), std::vector<QString>{platform::UnreachableLibraryText(scene.Library())});
}

TEST(VendorLibraryTest, WithoutProcNothingIsLoadedAndTheRefusalIsToldOnce)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a process without /proc needs root (a mount namespace of its own)";
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty())
        GTEST_SKIP() << "unshare is not installed";
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kWithoutProc), QStringLiteral("1"));
    // The loader finds the program's libraries beside it through
    // /proc/self/exe, which the child lacks.
    environment.insert(QStringLiteral("LD_LIBRARY_PATH"), QCoreApplication::applicationDirPath());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(unshare, {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                          QStringLiteral("sh"), QStringLiteral("-c"),
                          QStringLiteral("umount -l /proc || exit 3; exec \"$0\" --gtest_filter="
                                         "VendorLibraryWithoutProcTest.NothingIsLoadedAndTheRefusalIsToldOnce"),
                          QCoreApplication::applicationFilePath()});
    ASSERT_TRUE(child.waitForFinished(120000)) << child.errorString().toStdString();
    const QByteArray output = child.readAll();
    if (child.exitCode() == 3)
        GTEST_SKIP() << "/proc cannot be unmounted here: " << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

} // namespace
