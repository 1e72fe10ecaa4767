// Which folders others may write, as the rule for files an engine opens by
// name (the SQLite database and its companions) counts them: a group's
// write bit is the owner's alone only when no other account is in the
// group, listed or by its primary group, and no entry of the folder's
// access list lets another account or a group write; a look-up that fails
// counts as others may write.

#include <platform/FileRule.h>
#include <platform/ProgramFiles.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

namespace rule = platform::filerule;

// Access list entries as the kernel keeps them.
constexpr uint16_t kOwnerEntry = 0x01;
constexpr uint16_t kNamedUser = 0x02;
constexpr uint16_t kGroupEntry = 0x04;
constexpr uint16_t kNamedGroup = 0x08;
constexpr uint16_t kMaskEntry = 0x10;
constexpr uint16_t kOtherEntry = 0x20;
constexpr uint32_t kNoId = 0xffffffff;

struct AccessEntry {
    uint16_t tag;
    uint16_t permission;
    uint32_t id;
};

// The attribute system.posix_acl_access holding `entries`: version 2, then
// each entry's tag, permission and id, little-endian.
std::string AccessList(const std::vector<AccessEntry>& entries)
{
    std::string bytes;
    const auto put = [&bytes](uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back(char((value >> (8 * i)) & 0xff));
    };
    put(2, 4);
    for (const AccessEntry& entry : entries) {
        put(entry.tag, 2);
        put(entry.permission, 2);
        put(entry.id, 4);
    }
    return bytes;
}

// A 0775 folder's list with one named entry: `tag` for `id` with `permission`.
std::string ListWith(uint16_t tag, uint32_t id, uint16_t permission)
{
    return AccessList({{kOwnerEntry, 7, kNoId},
                       {tag, permission, id},
                       {kGroupEntry, 7, kNoId},
                       {kMaskEntry, 7, kNoId},
                       {kOtherEntry, 5, kNoId}});
}

constexpr uid_t kMallory = 4242;

// The account and group databases, and the access list, as a case says
// they are: the folder's owner is "desk", whose primary group is the
// folder's group, named "desk".
struct AccountsCase {
    const char* name;
    std::vector<std::string> listedMembers;
    std::vector<uid_t> primaryMembers; // besides the owner
    std::string accessList;            // empty: none
    bool othersWrite;
};

void PrintTo(const AccountsCase& c, std::ostream* out)
{
    *out << c.name;
}

// Puts the case's databases in for the test, the system's back at its end;
// `change`, when given, changes them first.
class AccountsSeam {
public:
    AccountsSeam(const AccountsCase& c, uid_t owner, gid_t group,
                 const std::function<void(rule::SystemAccounts&)>& change = {})
    {
        rule::SystemAccounts accounts;
        accounts.account = [owner, group](uid_t user, std::string& name, gid_t& primaryGroup) {
            name = user == owner ? "desk" : "other";
            primaryGroup = user == owner ? group : gid_t(kMallory);
            return true;
        };
        accounts.group = [c, group](gid_t asked, std::string& name, std::vector<std::string>& members) {
            name = asked == group ? "desk" : "others";
            members = asked == group ? c.listedMembers : std::vector<std::string>{};
            return true;
        };
        accounts.primaryMembers = [c, owner, group](gid_t asked) {
            std::vector<uid_t> users = c.primaryMembers;
            if (asked == group)
                users.push_back(owner);
            return users;
        };
        accounts.accessList = [c](int, std::string& bytes) {
            if (c.accessList.empty())
                return ENODATA;
            bytes = c.accessList;
            return 0;
        };
        if (change)
            change(accounts);
        m_before = platform::SetFileRuleAccounts(std::move(accounts));
    }
    ~AccountsSeam() { platform::SetFileRuleAccounts(std::move(m_before)); }
    AccountsSeam(const AccountsSeam&) = delete;
    AccountsSeam& operator=(const AccountsSeam&) = delete;

private:
    rule::SystemAccounts m_before;
};

// A database below a 0775 folder ("checkout", of the user's and the user's
// group) on its way.
template <typename Case>
class CheckoutFolderTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(m_data));
        ASSERT_EQ(::chmod(QFile::encodeName(m_shared).constData(), 0775), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(m_data).constData(), 0700), 0);
    }

    QTemporaryDir m_root;
    QString m_shared = m_root.filePath(QStringLiteral("checkout"));
    QString m_data = m_shared + QStringLiteral("/venue-data");
};

// Refused, naming that folder, exactly when the case lets another account
// write it.
class OthersWriteTest : public CheckoutFolderTest<AccountsCase> {};

TEST_P(OthersWriteTest, AFolderOnTheWayIsRefusedWhenAnotherAccountMayWriteIt)
{
    const AccountsSeam seam(GetParam(), ::geteuid(), ::getegid());
    const platform::DatabaseFile reached
        = platform::ReachDatabaseFile(m_data + QStringLiteral("/venue.db"), {QStringLiteral("-wal")}, false);
    if (reached.folder >= 0)
        ::close(reached.folder);
    if (GetParam().othersWrite) {
        EXPECT_FALSE(reached.Usable());
        EXPECT_TRUE(reached.refusal.contains(QStringLiteral("路径上的文件夹 %1 其他用户可以写入").arg(m_shared)))
            << reached.refusal.toStdString();
    } else {
        EXPECT_TRUE(reached.Usable()) << reached.refusal.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Accounts, OthersWriteTest,
    ::testing::Values(AccountsCase{"privateGroupOfItsOwner", {}, {}, {}, false},
                      // Root writes every folder anyway.
                      AccountsCase{"rootInTheGroupByItsPrimaryGroup", {}, {0}, {}, false},
                      AccountsCase{"anotherAccountListedInTheGroup", {"mallory"}, {}, {}, true},
                      // useradd -g desk mallory: in the group, listed nowhere.
                      AccountsCase{"anotherAccountWithTheGroupAsItsPrimary", {}, {kMallory}, {}, true},
                      AccountsCase{"accessListLetsAnotherAccountWrite", {}, {}, ListWith(kNamedUser, 65534, 7), true},
                      AccountsCase{"accessListLetsAnotherAccountRead", {}, {}, ListWith(kNamedUser, 65534, 5), false},
                      AccountsCase{"accessListLetsAGroupWrite", {}, {}, ListWith(kNamedGroup, kMallory, 6), true},
                      AccountsCase{"accessListNamesItsOwner", {}, {}, ListWith(kNamedUser, ::geteuid(), 7), false},
                      AccountsCase{"accessListThatCannotBeRead", {}, {}, std::string("\x02\x00", 2), true}),
    [](const auto& info) { return std::string(info.param.name); });

// A look-up that fails tells nothing about who is in the group: the
// folder of the owner's private group counts as one others may write, the
// same as when another account was found, whichever look-up failed.
struct FailedLookUp {
    const char* name;
    std::function<void(rule::SystemAccounts&)> fail;
};

void PrintTo(const FailedLookUp& c, std::ostream* out)
{
    *out << c.name;
}

class LookUpFailureTest : public CheckoutFolderTest<FailedLookUp> {};

TEST_P(LookUpFailureTest, CountsAsOthersMayWrite)
{
    const AccountsCase privateGroup{"privateGroupOfItsOwner", {}, {}, {}, false};
    const AccountsSeam seam(privateGroup, ::geteuid(), ::getegid(), GetParam().fail);
    const platform::DatabaseFile reached
        = platform::ReachDatabaseFile(m_data + QStringLiteral("/venue.db"), {QStringLiteral("-wal")}, false);
    if (reached.folder >= 0)
        ::close(reached.folder);
    EXPECT_FALSE(reached.Usable());
    EXPECT_TRUE(reached.refusal.contains(QStringLiteral("路径上的文件夹 %1 其他用户可以写入").arg(m_shared)))
        << reached.refusal.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    LookUps, LookUpFailureTest,
    ::testing::Values(
        FailedLookUp{"theOwnersAccount",
                     [](rule::SystemAccounts& accounts) {
                         accounts.account = [](uid_t, std::string&, gid_t&) { return false; };
                     }},
        FailedLookUp{"theGroup",
                     [](rule::SystemAccounts& accounts) {
                         accounts.group = [](gid_t, std::string&, std::vector<std::string>&) { return false; };
                     }},
        FailedLookUp{"theWalkThroughThePasswordDatabase",
                     [](rule::SystemAccounts& accounts) {
                         accounts.primaryMembers = [](gid_t) { return std::optional<std::vector<uid_t>>(); };
                     }},
        FailedLookUp{"theAccessList",
                     [](rule::SystemAccounts& accounts) {
                         accounts.accessList = [](int, std::string&) { return EIO; };
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

// The measured case on a real folder: 0775 of the user's own private group,
// served as it is, and refused once an access list entry gives another
// account (nobody) write, the mode unchanged.
TEST(FileRuleTest, ARealAccessListEntryForAnotherAccountRefusesTheFolder)
{
    QTemporaryDir root;
    const QString shared = root.filePath(QStringLiteral("checkout"));
    const QString data = shared + QStringLiteral("/venue-data");
    ASSERT_TRUE(QDir().mkpath(data));
    const QByteArray sharedName = QFile::encodeName(shared);
    ASSERT_EQ(::chmod(sharedName.constData(), 0775), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 0700), 0);
    const QString database = data + QStringLiteral("/venue.db");

    platform::DatabaseFile reached = platform::ReachDatabaseFile(database, {}, false);
    if (reached.folder >= 0)
        ::close(reached.folder);
    if (!reached.Usable())
        GTEST_SKIP() << "the user's group is no private group here: " << reached.refusal.toStdString();

    const std::string list = ListWith(kNamedUser, 65534, 7);
    if (::setxattr(sharedName.constData(), "system.posix_acl_access", list.data(), list.size(), 0) != 0) {
        const int error = errno;
        if (error == ENOTSUP)
            GTEST_SKIP() << "the temporary folder's file system keeps no access lists";
        FAIL() << std::strerror(error);
    }
    struct stat status {};
    ASSERT_EQ(::stat(sharedName.constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0775u);

    reached = platform::ReachDatabaseFile(database, {}, false);
    if (reached.folder >= 0)
        ::close(reached.folder);
    EXPECT_FALSE(reached.Usable());
    EXPECT_TRUE(reached.refusal.contains(shared)) << reached.refusal.toStdString();
}

} // namespace
