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

#include <OtherUser.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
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
    EXPECT_EQ(reports.Texts(), std::vector<QString>{RefusedInFolder(scene, scene.folder)});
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

    std::atomic<bool> done{false};
    std::atomic<int> swaps{0};
    std::thread swapper([&] {
        const QByteArray a = QFile::encodeName(scene.Library());
        const QByteArray b = QFile::encodeName(theirs);
        while (!done) {
            if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0)
                ++swaps;
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    });
    int loadedOurs = 0;
    int loadedTheirs = 0;
    int refused = 0;
    // Bounded; as soon as the loads met both entries enough.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int load = 0; std::chrono::steady_clock::now() < until; ++load) {
        if (load >= 300 && refused > 0 && (loadedOurs > 0 || !c.oursLoads))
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

    EXPECT_GT(swaps.load(), 0);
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

} // namespace
