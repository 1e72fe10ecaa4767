// The SQLite database is the program's own file: its folder, the file and
// the companions SQLite keeps beside it (-wal, -shm, -journal) pass the
// programs' file rule before the engine sees any of them, and the engine
// then opens them only inside the folder the rule checked, whatever is
// exchanged or put on the way since; a file at a new database's name is
// taken only when it is the user's own database of the suite, and the
// session locks' folder is the program user's alone.

#include <OtherUser.h>
#include <TestSupport.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Tablor/SessionLock.h>

#include <platform/MessageBox.h>
#include <platform/ProgramFiles.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

QString ConnectionIn(const QString& folder)
{
    return QStringLiteral("Provider=SQLite;Data Source=%1;Initial Catalog=venue").arg(folder);
}

void Chmod(const QString& path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

// A group that is not the user's private group.
gid_t SharedGroup()
{
    const group* shared = ::getgrnam("nogroup");
    return shared && shared->gr_gid != ::getegid() ? shared->gr_gid : gid_t(65534);
}

void WriteBytes(const QString& path, const QByteArray& bytes, mode_t mode)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    Chmod(path, mode);
}

void Run(CADODatabase& db, const QString& sql)
{
    std::unique_ptr<CADORecordset>(db.Query(sql));
}

// A venue database of the user's in `folder`: its accounts' table with
// account 1 named `name`.
void MakeVenue(const QString& folder, const QString& name)
{
    QString error;
    ASSERT_TRUE(tablor::CreateDatabase(ConnectionIn(folder), error)) << error.toStdString();
    CADODatabase db;
    ASSERT_EQ(db.Open(ConnectionIn(folder)), 1) << db.LastOpenError().toStdString();
    Run(db, QStringLiteral("create table tbl_system_zhm (nzhindex integer primary key, strName varchar(50))"));
    std::unique_ptr<CADORecordset>(db.Query(QStringLiteral("insert into tbl_system_zhm values (1, ?)"), {name}));
}

QString AccountOne(const QString& folder)
{
    CADODatabase db;
    if (db.Open(ConnectionIn(folder)) != 1)
        return QStringLiteral("<not opened: %1>").arg(db.LastOpenError());
    const std::unique_ptr<CADORecordset> rs(db.Query(QStringLiteral("select strName from tbl_system_zhm where nzhindex=1")));
    return rs && !rs->IsEOF() ? rs->FieldString(0) : QString();
}

// Every entry under `root`: its kind, owner, mode and bytes.
std::map<QString, QString> Snapshot(const QString& root)
{
    std::map<QString, QString> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QString& seen = entries[path];
        seen = QStringLiteral("owner %1 mode %2 ").arg(testsupport::OwnerOf(path)).arg(testsupport::ModeOf(path), 0, 8);
        if (info.isSymLink())
            seen += QStringLiteral("link to ") + info.symLinkTarget();
        else if (info.isFile())
            seen += QString::fromLatin1(testsupport::ReadFile(path).toHex());
    }
    return entries;
}

// The folders of a scene: `data` the database's folder (the venue made
// there before the plant), `elsewhere` a folder of the user's own that no
// one else enters.
struct Scene {
    ~Scene()
    {
        if (accountsBefore)
            platform::SetFileRuleAccounts(std::move(*accountsBefore));
    }

    QTemporaryDir root;
    QString data = root.filePath(QStringLiteral("data"));
    QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
    QString refused; // the entry the refusal names
    // The system's accounts, while a plant says who else is in a group.
    std::optional<platform::filerule::SystemAccounts> accountsBefore;

    QString Database() const { return data + QStringLiteral("/venue.db"); }
    // Moves the database's folder into a new folder "checkout" of the
    // user's and the user's group, 0775 as the umask 002 makes it; its path.
    QString UnderAGroupFolder()
    {
        const QString group = root.filePath(QStringLiteral("checkout"));
        EXPECT_TRUE(QDir().mkpath(group));
        EXPECT_TRUE(QDir().rename(data, group + QStringLiteral("/data")));
        Chmod(group, 0775);
        data = group + QStringLiteral("/data");
        return group;
    }
};

// The access list of a 0775 folder whose one named entry gives `user`
// read, write and search.
std::string AccessListGivingWriteTo(uid_t user)
{
    std::string bytes;
    const auto put = [&bytes](uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back(char((value >> (8 * i)) & 0xff));
    };
    put(2, 4);
    const uint32_t none = 0xffffffff;
    const uint32_t entries[][3] = {{0x01, 7, none}, {0x02, 7, user}, {0x04, 7, none}, {0x10, 7, none}, {0x20, 5, none}};
    for (const auto& entry : entries) {
        put(entry[0], 2);
        put(entry[1], 2);
        put(entry[2], 4);
    }
    return bytes;
}

// An image of the venue with account 1 renamed, in a write-ahead log of its
// own: what another account can put beside the venue's file for SQLite to
// read, and to checkpoint into it.
QByteArray TheirWriteAheadLog(const Scene& scene)
{
    QTemporaryDir theirs;
    const QString copy = theirs.filePath(QStringLiteral("venue.db"));
    EXPECT_TRUE(QFile::copy(scene.Database(), copy));
    CADODatabase db;
    EXPECT_EQ(db.Open(ConnectionIn(theirs.path())), 1) << db.LastOpenError().toStdString();
    Run(db, QStringLiteral("PRAGMA wal_autocheckpoint=0"));
    Run(db, QStringLiteral("update tbl_system_zhm set strName='theirs' where nzhindex=1"));
    const QByteArray log = testsupport::ReadFile(copy + QStringLiteral("-wal"));
    EXPECT_FALSE(log.isEmpty());
    return log;
}

// The start of a rollback journal, as SQLite plays one back at the next open.
QByteArray TheirJournal()
{
    return QByteArray::fromHex("d9d505f920a163d7") + QByteArray(4088, '\x55');
}

void Plant(const QString& path, const QByteArray& bytes)
{
    WriteBytes(path, bytes, 0666);
    ASSERT_TRUE(testsupport::GiveToAnotherUser(path));
}

struct DatabasePlant {
    const char* name;
    bool needsOtherUser;
    std::function<void(Scene&)> make;
};

void PrintTo(const DatabasePlant& c, std::ostream* out)
{
    *out << c.name;
}

std::vector<DatabasePlant> DatabasePlants()
{
    const auto shared = [](Scene& scene) { Chmod(scene.data, 01777); };
    return {
        // A file another account put at the name before the venue was made
        // (while the folder was open to it).
        DatabasePlant{"AnotherUsersFileAtTheName", true,
                      [](Scene& scene) {
                          QFile::remove(scene.Database());
                          MakeVenue(scene.elsewhere, QStringLiteral("theirs"));
                          Plant(scene.Database(), testsupport::ReadFile(scene.elsewhere + QStringLiteral("/venue.db")));
                          scene.refused = scene.Database();
                      }},
        DatabasePlant{"AnotherUsersFileAtTheNameInASharedFolder", true,
                      [shared](Scene& scene) {
                          QFile::remove(scene.Database());
                          MakeVenue(scene.elsewhere, QStringLiteral("theirs"));
                          Plant(scene.Database(), testsupport::ReadFile(scene.elsewhere + QStringLiteral("/venue.db")));
                          shared(scene);
                          scene.refused = scene.data;
                      }},
        DatabasePlant{"AnotherUsersWalInASharedFolder", true,
                      [shared](Scene& scene) {
                          Plant(scene.Database() + QStringLiteral("-wal"), TheirWriteAheadLog(scene));
                          shared(scene);
                          scene.refused = scene.data;
                      }},
        // Left from when the folder was open, and the folder closed since.
        DatabasePlant{"AnotherUsersWalLeftInAClosedFolder", true,
                      [](Scene& scene) {
                          Plant(scene.Database() + QStringLiteral("-wal"), TheirWriteAheadLog(scene));
                          scene.refused = scene.Database() + QStringLiteral("-wal");
                      }},
        DatabasePlant{"AnotherUsersHotJournalInASharedFolder", true,
                      [shared](Scene& scene) {
                          Plant(scene.Database() + QStringLiteral("-journal"), TheirJournal());
                          shared(scene);
                          scene.refused = scene.data;
                      }},
        DatabasePlant{"AnotherUsersHotJournalLeftInAClosedFolder", true,
                      [](Scene& scene) {
                          Plant(scene.Database() + QStringLiteral("-journal"), TheirJournal());
                          scene.refused = scene.Database() + QStringLiteral("-journal");
                      }},
        DatabasePlant{"AnotherUsersLinkAtTheName", true,
                      [](Scene& scene) {
                          MakeVenue(scene.elsewhere, QStringLiteral("theirs"));
                          QFile::remove(scene.Database());
                          ASSERT_TRUE(QFile::link(scene.elsewhere + QStringLiteral("/venue.db"), scene.Database()));
                          ASSERT_TRUE(testsupport::GiveToAnotherUser(scene.Database()));
                          scene.refused = scene.Database();
                      }},
        // A database is a file, never a link, even the user's own.
        DatabasePlant{"OwnLinkAtTheName", false,
                      [](Scene& scene) {
                          MakeVenue(scene.elsewhere, QStringLiteral("elsewhere"));
                          QFile::remove(scene.Database());
                          ASSERT_TRUE(QFile::link(scene.elsewhere + QStringLiteral("/venue.db"), scene.Database()));
                          scene.refused = scene.Database();
                      }},
        // The data folder, in a folder others may add names to, another
        // account's link to a folder of the user's with another database.
        DatabasePlant{"AnotherUsersLinkAtTheFolder", true,
                      [](Scene& scene) {
                          MakeVenue(scene.elsewhere, QStringLiteral("elsewhere"));
                          const QString shared = scene.root.filePath(QStringLiteral("shared"));
                          ASSERT_TRUE(QDir().mkpath(shared));
                          Chmod(shared, 01777);
                          scene.data = shared + QStringLiteral("/data");
                          ASSERT_TRUE(QFile::link(scene.elsewhere, scene.data));
                          ASSERT_TRUE(testsupport::GiveToAnotherUser(scene.data));
                          scene.refused = scene.data;
                      }},
        DatabasePlant{"SecondNameOfTheFile", false,
                      [](Scene& scene) {
                          ASSERT_EQ(::link(QFile::encodeName(scene.Database()).constData(),
                                           QFile::encodeName(scene.elsewhere + QStringLiteral("/copy.db")).constData()),
                                    0);
                          scene.refused = scene.Database();
                      }},
        DatabasePlant{"FolderItsGroupWrites", false,
                      [](Scene& scene) {
                          Chmod(scene.data, 0770);
                          scene.refused = scene.data;
                      }},
        // A folder on the way where others may rename what it holds (its
        // group is one others may be in): the engine's own opens by name
        // could be sent elsewhere.
        DatabasePlant{"FolderOnTheWayItsGroupWrites", false,
                      [](Scene& scene) {
                          const QString group = scene.root.filePath(QStringLiteral("group"));
                          ASSERT_TRUE(QDir().mkpath(group));
                          ASSERT_TRUE(QDir().rename(scene.data, group + QStringLiteral("/data")));
                          ASSERT_EQ(::chown(QFile::encodeName(group).constData(), uid_t(-1), SharedGroup()), 0);
                          Chmod(group, 0775);
                          scene.data = group + QStringLiteral("/data");
                          scene.refused = group;
                      }},
        // The user's private group, in which another account is by its
        // primary group (useradd -g), listed nowhere.
        DatabasePlant{"FolderOnTheWayOfAGroupAnotherAccountHasAsItsPrimary", false,
                      [](Scene& scene) {
                          scene.refused = scene.UnderAGroupFolder();
                          platform::filerule::SystemAccounts accounts;
                          accounts.primaryMembers = [](gid_t) {
                              return std::vector<uid_t>{::geteuid(), testsupport::kOtherUserId};
                          };
                          scene.accountsBefore = platform::SetFileRuleAccounts(std::move(accounts));
                      }},
        // The same folder with an access list entry user:nobody:rwx: the
        // mode still shows 0775.
        DatabasePlant{"FolderOnTheWayWithAnAccessListEntryForAnotherAccount", false,
                      [](Scene& scene) {
                          scene.refused = scene.UnderAGroupFolder();
                          const std::string list = AccessListGivingWriteTo(testsupport::kOtherUserId);
                          if (::setxattr(QFile::encodeName(scene.refused).constData(), "system.posix_acl_access",
                                         list.data(), list.size(), 0)
                              != 0) {
                              if (errno == ENOTSUP)
                                  GTEST_SKIP() << "the temporary folder's file system keeps no access lists";
                              FAIL() << std::strerror(errno);
                          }
                      }},
    };
}

class DatabasePlantTest : public ::testing::TestWithParam<DatabasePlant> {
protected:
    void SetUp() override
    {
        if (GetParam().needsOtherUser && !testsupport::CanPlantAsAnotherUser())
            GTEST_SKIP() << testsupport::kCannotPlantReason;
        ASSERT_TRUE(QDir().mkpath(m_scene.data));
        ASSERT_TRUE(QDir().mkpath(m_scene.elsewhere));
        Chmod(m_scene.data, 0755);
        Chmod(m_scene.elsewhere, 0700);
        MakeVenue(m_scene.data, QStringLiteral("ours"));
        ASSERT_EQ(AccountOne(m_scene.data), QStringLiteral("ours"));
        GetParam().make(m_scene);
    }

    void ExpectRefusal(const QString& error) const
    {
        EXPECT_TRUE(error.contains(m_scene.refused)) << error.toStdString() << " / " << m_scene.refused.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("不能使用"))) << error.toStdString();
        // The database's own folder, others may write: what to change.
        if (m_scene.refused == m_scene.data && QFileInfo(m_scene.data).isDir() && !QFileInfo(m_scene.data).isSymLink()) {
            EXPECT_TRUE(error.startsWith(QStringLiteral("数据库文件夹 %1 其他用户可以写入").arg(m_scene.data))
                        && error.contains(QStringLiteral("chmod go-w %1").arg(m_scene.data)))
                << error.toStdString();
        }
    }

    Scene m_scene;
};

// The venue's database is opened only when nothing another account could
// have put or changed is on its way or beside it: the open is refused in
// the operator's words, naming the entry that is the reason, with no box;
// nothing is read, and neither the venue's file nor the plant changes.
TEST_P(DatabasePlantTest, OpenIsRefusedWithNothingReadOrChanged)
{
    const auto before = Snapshot(m_scene.root.path());
    platform::MessageBoxScript boxes;
    {
        CADODatabase db;
        EXPECT_EQ(db.Open(ConnectionIn(m_scene.data)), 0);
        ExpectRefusal(db.LastOpenError());
        EXPECT_FALSE(db.LastOpenFoundNoDatabase());
    }
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(Snapshot(m_scene.root.path()), before);
}

// Making the database there is refused the same way: the file at its name
// is never taken, and nothing is made.
TEST_P(DatabasePlantTest, MakingIsRefusedAndNothingIsTaken)
{
    const auto before = Snapshot(m_scene.root.path());
    QString error;
    EXPECT_FALSE(tablor::CreateDatabase(ConnectionIn(m_scene.data), error));
    ExpectRefusal(error);
    EXPECT_EQ(Snapshot(m_scene.root.path()), before);
}

// Dropping it goes by the same rule: nothing is removed through another
// account's link on the way, nor anything the rule refuses.
TEST_P(DatabasePlantTest, DroppingIsRefusedAndNothingIsRemoved)
{
    const auto before = Snapshot(m_scene.root.path());
    QString error;
    EXPECT_FALSE(tablor::DropDatabase(ConnectionIn(m_scene.data), error));
    ExpectRefusal(error);
    EXPECT_EQ(Snapshot(m_scene.root.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Plants, DatabasePlantTest, ::testing::ValuesIn(DatabasePlants()),
                         [](const auto& info) { return std::string(info.param.name); });

// The ordinary places still serve: a folder of the user's own under a
// sticky folder everyone shares (as /tmp), reached through the user's own
// link in a folder no one else writes.
TEST(DatabaseFileTest, AnOwnFolderReachedThroughAnOwnLinkServes)
{
    QTemporaryDir root;
    const QString data = root.filePath(QStringLiteral("venue-data"));
    const QString link = root.filePath(QStringLiteral("venue"));
    MakeVenue(data, QStringLiteral("ours"));
    ASSERT_TRUE(QFile::link(data, link));
    EXPECT_EQ(AccountOne(link), QStringLiteral("ours"));
    QString error;
    EXPECT_TRUE(tablor::CreateDatabase(ConnectionIn(link), error)) << error.toStdString();
}

// A database of the user's own is dropped whole, the files SQLite keeps
// beside it too; one that is not there counts as dropped.
TEST(DatabaseFileTest, DroppingRemovesTheFileAndItsCompanions)
{
    QTemporaryDir root;
    const QString data = root.filePath(QStringLiteral("data"));
    MakeVenue(data, QStringLiteral("ours"));
    for (const char* companion : {"-wal", "-shm", "-journal"})
        WriteBytes(data + QStringLiteral("/venue.db") + QLatin1String(companion), "left", 0600);
    {
        QString error;
        EXPECT_TRUE(tablor::DropDatabase(ConnectionIn(data), error)) << error.toStdString();
    }
    EXPECT_EQ(QDir(data).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
    QString error;
    EXPECT_TRUE(tablor::DropDatabase(ConnectionIn(data), error)) << error.toStdString();
    EXPECT_TRUE(tablor::DropDatabase(ConnectionIn(root.filePath(QStringLiteral("never-made"))), error))
        << error.toStdString();
}

// A folder on the way that the user's private group may write, as folders
// are made under the umask 002 of a desktop account, gives no one else a
// name in it: the database below it serves.
TEST(DatabaseFileTest, AFolderOnTheWayOfTheUsersPrivateGroupServes)
{
    const passwd* user = ::getpwuid(::geteuid());
    const group* own = user ? ::getgrgid(user->pw_gid) : nullptr;
    if (!own || QString::fromLocal8Bit(own->gr_name) != QString::fromLocal8Bit(user->pw_name)
        || (own->gr_mem && own->gr_mem[0]))
        GTEST_SKIP() << "the user has no private group";
    QTemporaryDir root;
    const QString shared = root.filePath(QStringLiteral("checkout"));
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chown(QFile::encodeName(shared).constData(), uid_t(-1), user->pw_gid), 0);
    Chmod(shared, 0775);
    const QString data = shared + QStringLiteral("/venue-data");
    MakeVenue(data, QStringLiteral("ours"));
    EXPECT_EQ(AccountOne(data), QStringLiteral("ours"));
}

// A file at a new database's name is taken only when it is already the
// user's own database of the suite: one the data library made (it carries
// the suite's mark, tables or none), or one an earlier version made (no
// mark, but the first table the schema tool makes in the main or the member
// database). Anything else stays as it is and the making is refused.
struct ExistingFile {
    const char* name;
    bool taken;
    std::function<void(const QString& folder)> make;
};

void PrintTo(const ExistingFile& c, std::ostream* out)
{
    *out << c.name;
}

class ExistingFileTest : public ::testing::TestWithParam<ExistingFile> {};

// A database made as an earlier version made it: no mark.
void MakeUnmarked(const QString& folder, const char* table)
{
    QString error;
    ASSERT_TRUE(tablor::CreateDatabase(ConnectionIn(folder), error)) << error.toStdString();
    CADODatabase db;
    ASSERT_EQ(db.Open(ConnectionIn(folder)), 1);
    Run(db, QStringLiteral("PRAGMA application_id=0"));
    if (table)
        Run(db, QStringLiteral("create table %1 (id integer)").arg(QLatin1String(table)));
}

TEST_P(ExistingFileTest, IsTakenOnlyWhenItIsASuiteDatabase)
{
    QTemporaryDir folder;
    GetParam().make(folder.path());
    const QString path = folder.filePath(QStringLiteral("venue.db"));
    const QByteArray before = testsupport::ReadFile(path);
    QString error;
    EXPECT_EQ(tablor::CreateDatabase(ConnectionIn(folder.path()), error), GetParam().taken) << error.toStdString();
    if (!GetParam().taken) {
        EXPECT_EQ(error, QStringLiteral("文件 %1 已经存在，但不是本系统的数据库，没有使用。请把它移走后再建立数据库。")
                             .arg(path));
        EXPECT_EQ(testsupport::ReadFile(path), before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ExistingFileTest,
    ::testing::Values(
        ExistingFile{"madeByTheDataLibrary", true,
                     [](const QString& folder) {
                         QString error;
                         ASSERT_TRUE(tablor::CreateDatabase(ConnectionIn(folder), error));
                     }},
        ExistingFile{"mainDatabaseOfAnEarlierVersion", true,
                     [](const QString& folder) { MakeUnmarked(folder, "tbl_system_zhm"); }},
        ExistingFile{"memberDatabaseOfAnEarlierVersion", true,
                     [](const QString& folder) { MakeUnmarked(folder, "tbl_MemberGrade_Manage"); }},
        ExistingFile{"anotherProgramsDatabase", false,
                     [](const QString& folder) { MakeUnmarked(folder, "moz_places"); }},
        ExistingFile{"anEmptyFile", false,
                     [](const QString& folder) { WriteBytes(folder + QStringLiteral("/venue.db"), {}, 0600); }},
        ExistingFile{"aTextFile", false,
                     [](const QString& folder) {
                         WriteBytes(folder + QStringLiteral("/venue.db"), "[jdgl]\nDATA=x\n", 0600);
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

// The folders a database is made in, missing ones on its way too, are the
// user's alone whatever the umask, and the file is made for its owner only.
TEST(DatabaseFileTest, FoldersMadeForADatabaseAreTheOwnersAloneWhateverTheUmask)
{
    for (const mode_t mask : {mode_t(0), mode_t(002), mode_t(022)}) {
        SCOPED_TRACE(mask);
        QTemporaryDir root;
        const QString top = root.filePath(QStringLiteral("venues"));
        const QString data = top + QStringLiteral("/lakeside");
        const mode_t previousMask = ::umask(mask);
        QString error;
        const bool made = tablor::CreateDatabase(ConnectionIn(data), error);
        ::umask(previousMask);
        ASSERT_TRUE(made) << error.toStdString();
        EXPECT_EQ(testsupport::ModeOf(top), 0700);
        EXPECT_EQ(testsupport::ModeOf(data), 0700);
        EXPECT_EQ(testsupport::ModeOf(data + QStringLiteral("/venue.db")), 0600);
        CADODatabase db;
        EXPECT_EQ(db.Open(ConnectionIn(data)), 1) << db.LastOpenError().toStdString();
    }
}

// ---- What the engine opens after the rule looked ------------------------

QString IntegrityOf(const QString& folder)
{
    CADODatabase db;
    if (db.Open(ConnectionIn(folder)) != 1)
        return db.LastOpenError();
    const std::unique_ptr<CADORecordset> rs(db.Query(QStringLiteral("PRAGMA integrity_check")));
    return rs && !rs->IsEOF() ? rs->FieldString(0) : QString();
}

// A link put at a companion's name after the rule looked, while the
// database is open (the user's own link too: a companion is never a link),
// is never followed: what would open the companion through it fails, the
// file it names stays as it was, and so does the database.
struct CompanionLink {
    const char* name;
    const char* suffix;
    // What the file the link names holds.
    std::function<QByteArray(const Scene&)> bait;
    // The journal mode the open connection is put in before the link is put.
    const char* modeBefore;
    // What then opens the companion.
    const char* statement;
};

void PrintTo(const CompanionLink& c, std::ostream* out)
{
    *out << c.name;
}

class CompanionLinkTest : public ::testing::TestWithParam<CompanionLink> {};

TEST_P(CompanionLinkTest, IsNeverFollowed)
{
    const CompanionLink& link = GetParam();
    Scene scene;
    ASSERT_TRUE(QDir().mkpath(scene.elsewhere));
    MakeVenue(scene.data, QStringLiteral("ours"));
    const QString bait = scene.elsewhere + QStringLiteral("/bait");
    WriteBytes(bait, link.bait(scene), 0600);
    const QByteArray baitBefore = testsupport::ReadFile(bait);
    {
        CADODatabase db;
        ASSERT_EQ(db.Open(ConnectionIn(scene.data)), 1) << db.LastOpenError().toStdString();
        ::Run(db, QStringLiteral("PRAGMA journal_mode=%1").arg(QLatin1String(link.modeBefore)));
        ASSERT_TRUE(QFile::link(bait, scene.Database() + QLatin1String(link.suffix)));
        EXPECT_THROW(
            {
                ::Run(db, QString::fromLatin1(link.statement));
                ::Run(db, QStringLiteral("select strName from tbl_system_zhm"));
            },
            CAdoError);
    }
    EXPECT_EQ(testsupport::ReadFile(bait), baitBefore);
    EXPECT_TRUE(QFileInfo(scene.Database() + QLatin1String(link.suffix)).isSymLink());
    ASSERT_TRUE(QFile::remove(scene.Database() + QLatin1String(link.suffix)));
    EXPECT_EQ(AccountOne(scene.data), QStringLiteral("ours"));
    EXPECT_EQ(IntegrityOf(scene.data), QStringLiteral("ok"));
}

INSTANTIATE_TEST_SUITE_P(
    Companions, CompanionLinkTest,
    ::testing::Values(
        CompanionLink{"journal", "-journal", [](const Scene&) { return TheirJournal(); }, "DELETE",
                      "update tbl_system_zhm set strName='changed' where nzhindex=1"},
        CompanionLink{"writeAheadLog", "-wal", [](const Scene& scene) { return TheirWriteAheadLog(scene); }, "DELETE",
                      "PRAGMA journal_mode=WAL"},
        CompanionLink{"sharedMemory", "-shm", [](const Scene&) { return QByteArray(32768, '\x7f'); }, "DELETE",
                      "PRAGMA journal_mode=WAL"}),
    [](const auto& info) { return std::string(info.param.name); });

// The descriptors of this process that are the folder `folder`.
int DescriptorsOf(const QString& folder)
{
    struct stat wanted {};
    if (::stat(QFile::encodeName(folder).constData(), &wanted) != 0)
        return -1;
    int count = 0;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString& entry : descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        struct stat held {};
        if (::fstat(entry.toInt(), &held) == 0 && held.st_dev == wanted.st_dev && held.st_ino == wanted.st_ino)
            ++count;
    }
    return count;
}

// Connections to one database hold its folder once, and the last to close
// lets it go: what one wrote the other reads and writes on after the first
// closed, and once both are closed no descriptor of the folder is left,
// nor any file the engine kept beside the database.
TEST(DatabaseFileTest, ConnectionsToOneDatabaseHoldItsFolderUntilTheLastCloses)
{
    QTemporaryDir root;
    const QString data = root.filePath(QStringLiteral("data"));
    MakeVenue(data, QStringLiteral("ours"));
    ASSERT_EQ(DescriptorsOf(data), 0);
    {
        CADODatabase second;
        {
            CADODatabase first;
            ASSERT_EQ(first.Open(ConnectionIn(data)), 1) << first.LastOpenError().toStdString();
            ASSERT_EQ(second.Open(ConnectionIn(data)), 1) << second.LastOpenError().toStdString();
            EXPECT_EQ(DescriptorsOf(data), 1);
            std::unique_ptr<CADORecordset>(
                first.Query(QStringLiteral("update tbl_system_zhm set strName=? where nzhindex=1"), {"first"}));
        }
        EXPECT_EQ(DescriptorsOf(data), 1);
        const std::unique_ptr<CADORecordset> rs(
            second.Query(QStringLiteral("select strName from tbl_system_zhm where nzhindex=1")));
        ASSERT_TRUE(rs && !rs->IsEOF());
        EXPECT_EQ(rs->FieldString(0), QStringLiteral("first"));
        std::unique_ptr<CADORecordset>(
            second.Query(QStringLiteral("update tbl_system_zhm set strName=? where nzhindex=1"), {"second"}));
    }
    EXPECT_EQ(DescriptorsOf(data), 0);
    EXPECT_EQ(QDir(data).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{QStringLiteral("venue.db")});
    EXPECT_EQ(AccountOne(data), QStringLiteral("second"));
}

// An identity that no account list shows in the user's private group,
// though it is in it, made by setpriv: a numeric id with no account whose
// own group is the user's (a container's user on a bind mount), or another
// account given the group at login only (pam_group, a service's
// SupplementaryGroups=).
struct HiddenIdentity {
    const char* name;
    uid_t user;
    // setpriv's options that make it, given the user's private group.
    std::function<QStringList(gid_t privateGroup)> options;
};

void PrintTo(const HiddenIdentity& c, std::ostream* out)
{
    *out << c.name;
}

constexpr uid_t kUnlistedUserId = 23456;
// About the time an open takes, so that one exchange often falls between
// the rule's look and the engine's open.
constexpr int kExchangePauseMicroseconds = 300;

class HiddenIdentityTest : public ::testing::TestWithParam<HiddenIdentity> {};

// The database's folder below a 0775 folder of the user's private group
// (as the umask 002 makes one), which the rule serves. The identity may
// rename what that folder holds, and exchanges the database's folder with
// one of its own, holding its own venue, over and over while the user's
// engine opens the database a few hundred times: no open reads or writes
// the identity's database, each one reads the user's or is refused, and
// afterwards the user's file is whole and the identity's folder as it was.
TEST_P(HiddenIdentityTest, ExchangingTheFolderDuringOpensReachesNothingOfIts)
{
    const HiddenIdentity& identity = GetParam();
    if (!testsupport::CanPlantAsAnotherUser())
        GTEST_SKIP() << "running as another identity needs root";
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty())
        GTEST_SKIP() << "setpriv is not installed";
    if (identity.user == kUnlistedUserId && ::getpwuid(kUnlistedUserId))
        GTEST_SKIP() << "user id " << kUnlistedUserId << " has an account here";
    const passwd* user = ::getpwuid(::geteuid());
    ASSERT_NE(user, nullptr);
    const gid_t privateGroup = user->pw_gid;

    QTemporaryDir root;
    Chmod(root.path(), 0755);
    const QString checkout = root.filePath(QStringLiteral("checkout"));
    ASSERT_TRUE(QDir().mkpath(checkout));
    ASSERT_EQ(::chown(QFile::encodeName(checkout).constData(), uid_t(-1), privateGroup), 0);
    Chmod(checkout, 0775);
    const QString data = checkout + QStringLiteral("/data");
    const QString theirs = checkout + QStringLiteral("/theirs");
    MakeVenue(data, QStringLiteral("ours"));
    MakeVenue(theirs, QStringLiteral("theirs"));
    for (const QString& entry : {theirs, theirs + QStringLiteral("/venue.db")})
        ASSERT_EQ(::chown(QFile::encodeName(entry).constData(), identity.user, privateGroup), 0);
    {
        const platform::DatabaseFile reached
            = platform::ReachDatabaseFile(data + QStringLiteral("/venue.db"), {}, false);
        if (reached.folder >= 0)
            ::close(reached.folder);
        if (!reached.Usable())
            GTEST_SKIP() << "the user's group is no private group here: " << reached.refusal.toStdString();
    }
    const auto theirsBefore = Snapshot(theirs);

    QProcess exchanger;
    exchanger.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    exchanger.start(setpriv, identity.options(privateGroup)
                                 << QStringLiteral("--")
                                 << QCoreApplication::applicationDirPath() + QStringLiteral("/FolderExchanger") << data
                                 << theirs << QString::number(kExchangePauseMicroseconds));
    ASSERT_TRUE(exchanger.waitForStarted(60000)) << exchanger.errorString().toStdString();
    while (!exchanger.canReadLine() && exchanger.waitForReadyRead(60000)) {
    }
    const QByteArray ready = exchanger.readLine().trimmed();
    if (ready != "ready") {
        exchanger.waitForFinished(60000);
        GTEST_SKIP() << "the identity cannot exchange the folders here: "
                     << (ready.isEmpty() ? std::string("setpriv could not run the exchanger") : ready.toStdString());
    }

    int readOurs = 0;
    int readTheirs = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (int open = 0; open < 400 && std::chrono::steady_clock::now() < until; ++open) {
        CADODatabase db;
        if (db.Open(ConnectionIn(data)) != 1)
            continue; // refused: the identity's folder was there when the rule looked
        try {
            const std::unique_ptr<CADORecordset> rs(
                db.Query(QStringLiteral("select strName from tbl_system_zhm where nzhindex=1")));
            const QString name = rs && !rs->IsEOF() ? rs->FieldString(0) : QString();
            readOurs += name == QStringLiteral("ours") ? 1 : 0;
            readTheirs += name == QStringLiteral("theirs") ? 1 : 0;
            if (open % 4 == 0)
                std::unique_ptr<CADORecordset>(
                    db.Query(QStringLiteral("update tbl_system_zhm set strName=? where nzhindex=1"), {name}));
        } catch (const CAdoError&) {
        }
    }
    exchanger.closeWriteChannel();
    ASSERT_TRUE(exchanger.waitForFinished(60000));
    const QByteArray exchanges = exchanger.readAll().trimmed();
    ASSERT_EQ(exchanger.exitCode(), 0) << exchanges.toStdString();

    EXPECT_GT(exchanges.toLong(), 1);
    EXPECT_EQ(readTheirs, 0);
    EXPECT_GT(readOurs, 0);
    EXPECT_EQ(AccountOne(data), QStringLiteral("ours"));
    EXPECT_EQ(IntegrityOf(data), QStringLiteral("ok"));
    EXPECT_EQ(Snapshot(theirs), theirsBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Identities, HiddenIdentityTest,
    ::testing::Values(HiddenIdentity{"aNumericIdWithTheUsersPrivateGroup", kUnlistedUserId,
                                     [](gid_t group) {
                                         return QStringList{QStringLiteral("--reuid=%1").arg(kUnlistedUserId),
                                                            QStringLiteral("--regid=%1").arg(group),
                                                            QStringLiteral("--clear-groups")};
                                     }},
                      HiddenIdentity{"anotherAccountWithTheGroupAsASupplementaryGroup", testsupport::kOtherUserId,
                                     [](gid_t group) {
                                         return QStringList{QStringLiteral("--reuid=%1").arg(testsupport::kOtherUserId),
                                                            QStringLiteral("--regid=%1").arg(testsupport::kOtherUserId),
                                                            QStringLiteral("--groups=%1").arg(group)};
                                     }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The session locks' folder ------------------------------------------

// Whatever is at the lock folder's name that is not the user's own folder
// for the locks alone (another account's link, folder or file, a file of
// the user's, a folder others may write, as one made under umask 000 was)
// makes a session lock fail with one text in the operator's words naming
// the folder and its real reason, no box; it is left as it is, and nothing
// is made through it.
struct LockFolderPlant {
    const char* name;
    bool needsOtherUser;
    const char* reason;
    std::function<void(const QString& locks, const QString& elsewhere)> make;
};

void PrintTo(const LockFolderPlant& c, std::ostream* out)
{
    *out << c.name;
}

class LockFolderPlantTest : public ::testing::TestWithParam<LockFolderPlant> {};

TEST_P(LockFolderPlantTest, RefusesTheLockInTheOperatorsWordsNamingTheFolder)
{
    if (GetParam().needsOtherUser && !testsupport::CanPlantAsAnotherUser())
        GTEST_SKIP() << testsupport::kCannotPlantReason;
    QTemporaryDir root;
    const QString data = root.filePath(QStringLiteral("data"));
    const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    Chmod(elsewhere, 0700);
    MakeVenue(data, QStringLiteral("ours"));
    const QString locks = data + QStringLiteral("/venue.db-locks");
    GetParam().make(locks, elsewhere);

    CADODatabase db;
    ASSERT_EQ(db.Open(ConnectionIn(data)), 1) << db.LastOpenError().toStdString();
    const auto before = Snapshot(root.path());
    platform::MessageBoxScript boxes;
    QString told;
    try {
        tablor::TrySessionLock(db, QStringLiteral("night audit"));
        ADD_FAILURE() << "the lock was taken";
    } catch (const CAdoError& error) {
        told = error.Description();
    }
    EXPECT_TRUE(told.contains(locks)) << told.toStdString();
    EXPECT_TRUE(told.startsWith(QStringLiteral("数据库的会话锁文件夹 %1 %2").arg(locks, QString::fromUtf8(GetParam().reason))))
        << told.toStdString();
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(Snapshot(root.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Plants, LockFolderPlantTest,
    ::testing::Values(
        LockFolderPlant{"AnotherUsersLinkToAFolderOfTheUsers", true, "是其他用户可以更换的链接，",
                        [](const QString& locks, const QString& elsewhere) {
                            ASSERT_TRUE(QFile::link(elsewhere, locks));
                            ASSERT_TRUE(testsupport::GiveToAnotherUser(locks));
                        }},
        LockFolderPlant{"AnotherUsersFolder", true, "属于其他用户，",
                        [](const QString& locks, const QString&) {
                            ASSERT_TRUE(QDir().mkpath(locks));
                            ASSERT_TRUE(testsupport::GiveToAnotherUser(locks));
                        }},
        LockFolderPlant{"AnotherUsersFile", true, "不是文件夹（那里是一个文件），",
                        [](const QString& locks, const QString&) { Plant(locks, "theirs"); }},
        LockFolderPlant{"OwnFile", false, "不是文件夹（那里是一个文件），",
                        [](const QString& locks, const QString&) { WriteBytes(locks, "mine", 0600); }},
        LockFolderPlant{"OwnFolderOthersWrite", false, "其他用户可以写入，不能加锁。请去掉组和其他用户对它的写权限",
                        [](const QString& locks, const QString&) {
                            ASSERT_TRUE(QDir().mkpath(locks));
                            Chmod(locks, 0777);
                        }}),
    [](const auto& info) { return std::string(info.param.name); });

// The lock folder is made for its owner alone whatever the umask, and its
// locks keep two connections apart.
TEST(DatabaseFileTest, TheLockFolderIsTheOwnersAloneWhateverTheUmask)
{
    for (const mode_t mask : {mode_t(0), mode_t(022)}) {
        SCOPED_TRACE(mask);
        QTemporaryDir root;
        const QString data = root.filePath(QStringLiteral("data"));
        MakeVenue(data, QStringLiteral("ours"));
        CADODatabase first;
        CADODatabase second;
        ASSERT_EQ(first.Open(ConnectionIn(data)), 1);
        ASSERT_EQ(second.Open(ConnectionIn(data)), 1);
        const mode_t previousMask = ::umask(mask);
        const bool taken = tablor::TrySessionLock(first, QStringLiteral("night audit"));
        ::umask(previousMask);
        ASSERT_TRUE(taken);
        EXPECT_EQ(testsupport::ModeOf(data + QStringLiteral("/venue.db-locks")), 0700);
        EXPECT_FALSE(tablor::TrySessionLock(second, QStringLiteral("night audit")));
        tablor::ReleaseSessionLock(first, QStringLiteral("night audit"));
        EXPECT_TRUE(tablor::TrySessionLock(second, QStringLiteral("night audit")));
        tablor::ReleaseSessionLock(second, QStringLiteral("night audit"));
    }
}

} // namespace
