// Settings files with the private-profile semantics.

#include <platform/Gbk.h>
#include <platform/Profile.h>
#include <platform/ProgramFiles.h>
#include <platform/Reporting.h>

#include <OtherUser.h>
#include <TestSupport.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <chrono>
#include <functional>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

namespace {

class ProfileTest : public ::testing::Test {
protected:
    QString Write(const QByteArray& content)
    {
        QFile file(m_path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return m_path;
    }
    QByteArray Content() const
    {
        QFile file(m_path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

    QTemporaryDir m_folder;
    QString m_path = m_folder.filePath(QStringLiteral("global.dll"));
};

TEST_F(ProfileTest, ReadsWithoutRegardToCaseAndFallsBackToDefaults)
{
    Write("; comment\r\n[jdgl]\r\nDATASERVER = server1 \r\nDATA=\"jdglsystem\"\r\n\r\n[CTRL]\r\nJIAOBAN=06:00:00\r\n"
          "count=12abc\r\nnegative=-5\r\nword=abc\r\nDATA=second\r\n");
    EXPECT_EQ(GetPrivateProfileString("JDGL", "dataserver", "x", m_path), QStringLiteral("server1"));
    EXPECT_EQ(GetPrivateProfileString("jdgl", "DATA", "x", m_path), QStringLiteral("jdglsystem"));
    EXPECT_EQ(GetPrivateProfileString("ctrl", "jiaoban", "", m_path), QStringLiteral("06:00:00"));
    EXPECT_EQ(GetPrivateProfileString("ctrl", "missing", "dflt", m_path), QStringLiteral("dflt"));
    EXPECT_EQ(GetPrivateProfileString("nosection", "DATA", "dflt", m_path), QStringLiteral("dflt"));
    EXPECT_EQ(GetPrivateProfileString("ctrl", "DATA", "x", m_path), QStringLiteral("second"));

    struct IntCase {
        const char* key;
        int expected;
    };
    for (const auto& c : {IntCase{"count", 12}, IntCase{"negative", -5}, IntCase{"word", 0}, IntCase{"missing", 77}})
        EXPECT_EQ(GetPrivateProfileInt("CTRL", c.key, 77, m_path), c.expected) << c.key;
    EXPECT_EQ(GetPrivateProfileInt("CTRL", "x", 3, m_folder.filePath("nofile")), 3);
}

TEST_F(ProfileTest, WritesTouchOnlyTheirKey)
{
    Write("; keep this comment\n[jdgl]\nDATASERVER=a\n\n[CTRL]\nJIAOBAN=06:00:00\n");
    ASSERT_TRUE(WritePrivateProfileString("jdgl", "dataserver", QStringLiteral("b"), m_path));
    ASSERT_TRUE(WritePrivateProfileString("jdgl", "USER", QStringLiteral("sa"), m_path));
    ASSERT_TRUE(WritePrivateProfileString("VOD", "PROVIDER", QStringLiteral("SQLite"), m_path));
    EXPECT_EQ(Content(),
              QByteArray("; keep this comment\n[jdgl]\nDATASERVER=b\nUSER=sa\n\n[CTRL]\nJIAOBAN=06:00:00\n[VOD]\nPROVIDER=SQLite\n"));
    ASSERT_TRUE(WritePrivateProfileString("ctrl", "JIAOBAN", std::nullopt, m_path));
    EXPECT_EQ(GetPrivateProfileString("CTRL", "JIAOBAN", "gone", m_path), QStringLiteral("gone"));
    EXPECT_EQ(platform::ProfileKeys("JDGL", m_path), (QStringList{"DATASERVER", "USER"}));
    ASSERT_TRUE(platform::RemoveProfileSection("vod", m_path));
    EXPECT_EQ(GetPrivateProfileString("VOD", "PROVIDER", "gone", m_path), QStringLiteral("gone"));
}

// A value or name that would add lines or sections of its own is refused and
// the file stays as it was.
TEST_F(ProfileTest, NamesAndValuesThatWouldChangeTheFileAreRefused)
{
    Write("[jdgl]\nDATA=jdglsystem\n[hygl]\nDATA=hyglsystem\n");
    const QByteArray before = Content();
    struct Case {
        const char* name;
        QString section;
        QString key;
        QString value;
    };
    const QString nul(QChar(u'\0'));
    const std::vector<Case> cases{
        {"valueMakesASection", "jdgl", "USER", QStringLiteral("sa\n[hygl]\nDATA=evil")},
        {"valueWithCarriageReturn", "jdgl", "USER", QStringLiteral("sa\r[x]")},
        {"valueWithNul", "jdgl", "USER", QStringLiteral("sa") + nul + QStringLiteral("x")},
        {"keyWithLineBreak", "jdgl", "USER\nDATA", QStringLiteral("x")},
        {"keyWithEquals", "jdgl", "DATA=x", QStringLiteral("y")},
        {"keyLikeASection", "jdgl", "[hygl]", QStringLiteral("y")},
        {"keyLikeAComment", "jdgl", ";DATA", QStringLiteral("y")},
        {"emptyKey", "jdgl", " ", QStringLiteral("y")},
        {"sectionWithBracket", "jdgl]\n[hygl", "DATA", QStringLiteral("y")},
        {"sectionWithNul", QStringLiteral("jdgl") + nul, "DATA", QStringLiteral("y")},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, m_path)) << c.name;
        EXPECT_EQ(Content(), before) << c.name;
    }
    EXPECT_EQ(GetPrivateProfileString("hygl", "DATA", "", m_path), QStringLiteral("hyglsystem"));
    // Blanks, quotes, '=' and ';' inside a value are still fine.
    ASSERT_TRUE(WritePrivateProfileString("jdgl", "PASSWORD", QStringLiteral("a=b; [c]"), m_path));
    EXPECT_EQ(GetPrivateProfileString("jdgl", "PASSWORD", "", m_path), QStringLiteral("a=b; [c]"));
}

// A settings file is read and decoded once while it stays as it is (a
// start reads some hundred keys), and read again as soon as it changed:
// by the settings writer, or by another program writing it in place.
TEST_F(ProfileTest, AChangedFileIsReadAgain)
{
    const QString path = Write("[Install]\nVenueName=one\n");
    EXPECT_EQ(GetPrivateProfileString("Install", "VenueName", "", path), QStringLiteral("one"));
    Write("[Install]\nVenueName=two\n"); // the same size, in place, at once
    EXPECT_EQ(GetPrivateProfileString("Install", "VenueName", "", path), QStringLiteral("two"));
    // Long enough for the file's times to tell any later change.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(GetPrivateProfileString("Install", "VenueName", "", path), QStringLiteral("two"));
    EXPECT_EQ(platform::ProfileKeys("INSTALL", path), QStringList{QStringLiteral("VenueName")});
    Write("[Install]\nVenueName=six\n");
    EXPECT_EQ(GetPrivateProfileString("Install", "VenueName", "", path), QStringLiteral("six"));
    ASSERT_TRUE(WritePrivateProfileString("Install", "Kind", QStringLiteral("2"), path));
    EXPECT_EQ(GetPrivateProfileInt("install", "kind", 0, path), 2);
    EXPECT_EQ(GetPrivateProfileString("Install", "VenueName", "", path), QStringLiteral("six"));
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(GetPrivateProfileString("Install", "VenueName", "gone", path), QStringLiteral("gone"));
}

TEST_F(ProfileTest, WriteCreatesAMissingFile)
{
    ASSERT_TRUE(WritePrivateProfileString("Install", "VenueName", QStringLiteral("温泉会馆"), m_path));
    EXPECT_EQ(Content(), QByteArray("[Install]\nVenueName=温泉会馆\n"));
}

TEST_F(ProfileTest, ReadsGbkFilesAndWritesUtf8)
{
    Write(platform::ToGbk(QStringLiteral("[Systemset]\nTitle=温泉会馆\nFooter=谢谢光临\n")));
    EXPECT_EQ(GetPrivateProfileString("Systemset", "Title", "", m_path), QStringLiteral("温泉会馆"));
    ASSERT_TRUE(WritePrivateProfileString("Systemset", "Footer", QStringLiteral("欢迎再来"), m_path));
    EXPECT_EQ(Content(), QStringLiteral("[Systemset]\nTitle=温泉会馆\nFooter=欢迎再来\n").toUtf8());
}

TEST_F(ProfileTest, PasswordsMakeTheFileReadableByItsOwnerOnly)
{
    ASSERT_TRUE(WritePrivateProfileString("jdgl", "USER", QStringLiteral("sa"), m_path));
    EXPECT_TRUE(QFileInfo(m_path).permissions() & QFileDevice::ReadOther);
    ASSERT_TRUE(WritePrivateProfileString("jdgl", "PASSWORD", QStringLiteral("secret"), m_path, ProfileAccess::OwnerOnly));
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    EXPECT_EQ(QFileInfo(m_path).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), owner);
    // Later ordinary writes keep the restriction.
    ASSERT_TRUE(WritePrivateProfileString("CTRL", "X", QStringLiteral("1"), m_path));
    EXPECT_FALSE(QFileInfo(m_path).permissions() & QFileDevice::ReadOther);
    EXPECT_FALSE(QFileInfo(m_path).permissions() & QFileDevice::ReadGroup);
}

TEST_F(ProfileTest, UnwritableFileReportsFailureAndKeepsItsContent)
{
    ASSERT_FALSE(WritePrivateProfileString("a", "b", QStringLiteral("c"), m_folder.filePath("no/such/folder/x.ini")));
}

// Files that are no regular files, or far larger than settings can be, are
// refused with one message naming them, read as missing and never replaced.
struct RefusedFileCase {
    const char* name;
    std::function<void(const QString& path)> make;
};

void PrintTo(const RefusedFileCase& c, std::ostream* out)
{
    *out << c.name;
}

// A test over `Param` that keeps every report ("错误" boxes) it makes.
template <class Param>
class ReportingTest : public ::testing::TestWithParam<Param> {
protected:
    void SetUp() override
    {
        m_previous = platform::SetReporter([this](const QString& text, const QString&) { m_reports.push_back(text); });
    }
    void TearDown() override { platform::SetReporter(m_previous); }

    std::vector<QString> m_reports;
    platform::Reporter m_previous;
};

class RefusedFileTest : public ReportingTest<RefusedFileCase> {
protected:
    QTemporaryDir m_folder;
};

TEST_P(RefusedFileTest, IsReadAsMissingAndNeverReplaced)
{
    const QString path = m_folder.filePath(QStringLiteral("global.dll"));
    GetParam().make(path);
    const QFileInfo before(path);
    EXPECT_EQ(platform::CheckProgramFile(path, platform::kSettingsFileLimit), platform::FileState::Refused);
    EXPECT_FALSE(platform::ReadProgramFile(path, platform::kSettingsFileLimit).has_value());
    EXPECT_EQ(GetPrivateProfileString("jdgl", "DATA", "dflt", path), QStringLiteral("dflt"));
    EXPECT_EQ(GetPrivateProfileInt("CTRL", "count", 7, path), 7);
    EXPECT_TRUE(platform::ProfileKeys("jdgl", path).isEmpty());
    EXPECT_FALSE(WritePrivateProfileString("jdgl", "DATA", QStringLiteral("x"), path));
    EXPECT_FALSE(platform::RemoveProfileSection("jdgl", path));
    // One message, naming the file.
    ASSERT_EQ(m_reports.size(), 1u);
    EXPECT_EQ(m_reports[0], platform::RefusedFileText(path, platform::kSettingsFileLimit));
    EXPECT_TRUE(m_reports[0].contains(path));
    const QFileInfo after(path);
    EXPECT_EQ(after.isSymLink(), before.isSymLink());
    EXPECT_EQ(after.size(), before.size());
}

INSTANTIATE_TEST_SUITE_P(
    Profile, RefusedFileTest,
    ::testing::Values(
        RefusedFileCase{"LinkToDevZero", [](const QString& path) { QFile::link(QStringLiteral("/dev/zero"), path); }},
        RefusedFileCase{"Oversize",
                        [](const QString& path) {
                            QFile file(path);
                            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                            const QByteArray line("[jdgl]\nDATA=big\n");
                            file.write(line);
                            file.write(QByteArray(platform::kSettingsFileLimit, ';'));
                        }},
        RefusedFileCase{"Directory", [](const QString& path) { QDir().mkpath(path); }},
        RefusedFileCase{"Fifo", [](const QString& path) { ::mkfifo(QFile::encodeName(path).constData(), 0600); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Account look-ups in which the settings file's group is its owner's
// private group, or (`shared`) a group another account is in too.
platform::filerule::SystemAccounts SettingsGroupAccounts(bool shared)
{
    platform::filerule::SystemAccounts accounts;
    accounts.account = [](uid_t, std::string& name, gid_t& primaryGroup) {
        name = "desk";
        primaryGroup = ::getegid();
        return true;
    };
    accounts.group = [shared](gid_t, std::string& name, std::vector<std::string>& members) {
        name = "desk";
        members.clear();
        if (shared)
            members.push_back("mallory");
        return true;
    };
    accounts.primaryMembers = [](gid_t) { return std::optional<std::vector<uid_t>>(std::vector<uid_t>{::geteuid()}); };
    accounts.accessList = [](int, std::string&) { return ENODATA; };
    return accounts;
}

struct SettingsModeCase {
    const char* name;
    mode_t mode;
    bool sharedGroup; // the file's group has another account in it
    bool read;
};

void PrintTo(const SettingsModeCase& c, std::ostream* out)
{
    *out << c.name;
}

class SettingsModeTest : public ReportingTest<SettingsModeCase> {
protected:
    QTemporaryDir m_folder;
};

// The settings follow what global.dll says (where the program connects,
// with which password, which devices and libraries it uses), so a file
// that others may write is not read as the program's own, whoever owns
// it: refused as a library others may write is, with one box that names
// it and says what to do, read as missing and never replaced. One no one
// else may write is read as before; a data file is not judged so.
TEST_P(SettingsModeTest, ASettingsFileOthersMayWriteIsRefused)
{
    const SettingsModeCase& c = GetParam();
    const platform::filerule::SystemAccounts before = platform::SetFileRuleAccounts(SettingsGroupAccounts(c.sharedGroup));
    const auto restore = qScopeGuard([&] { platform::SetFileRuleAccounts(before); });
    const QString path = m_folder.filePath(QStringLiteral("global.dll"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[jdgl]\nDATA=jdglsystem\n");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.mode), 0);
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), uid_t(-1), ::getegid()), 0);

    EXPECT_EQ(platform::CheckProgramFile(path, platform::kSettingsFileLimit, platform::ProgramFileKind::Settings),
              c.read ? platform::FileState::Usable : platform::FileState::Refused);
    EXPECT_EQ(GetPrivateProfileString("jdgl", "DATA", "dflt", path),
              c.read ? QStringLiteral("jdglsystem") : QStringLiteral("dflt"));
    EXPECT_EQ(WritePrivateProfileString("jdgl", "USER", QStringLiteral("venue"), path), c.read);
    EXPECT_EQ(platform::ReadProgramFile(path, platform::kSettingsFileLimit).has_value(), true);
    if (c.read) {
        EXPECT_TRUE(m_reports.empty());
        return;
    }
    EXPECT_EQ(m_reports, std::vector<QString>{platform::RefusedSettingsText(path)});
    EXPECT_TRUE(m_reports[0].contains(path));
    EXPECT_EQ(testsupport::ReadFile(path), QByteArray("[jdgl]\nDATA=jdglsystem\n"));
    EXPECT_EQ(testsupport::ModeOf(path), long(c.mode));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SettingsModeTest,
    ::testing::Values(SettingsModeCase{"ownerOnly", 0600, false, true},
                      SettingsModeCase{"readableByAll", 0644, false, true},
                      SettingsModeCase{"writableByItsOwnersPrivateGroup", 0664, false, true},
                      SettingsModeCase{"writableByAGroupWithAnotherAccount", 0664, true, false},
                      SettingsModeCase{"writableByAll", 0666, false, false},
                      SettingsModeCase{"writableByOthersOnly", 0602, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A settings file is read key by key and judged once while it stays as it
// was: made writable by others between two reads it is refused at the
// next, told once; made the owner's alone again, it stays refused, as
// another account may have written it or still holds it open for writing,
// told once more; a new file in its place is read again.
TEST(ProgramFilesTest, ASettingsFileMadeWritableByOthersBetweenReadsIsRefusedAtTheNextUntilReplaced)
{
    QTemporaryDir folder;
    std::vector<QString> reports;
    const platform::Reporter previous
        = platform::SetReporter([&](const QString& text, const QString&) { reports.push_back(text); });
    const auto restore = qScopeGuard([&] { platform::SetReporter(previous); });
    const QString path = folder.filePath(QStringLiteral("global.dll"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Install]\nVenueName=湖畔酒店\n");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    EXPECT_EQ(GetPrivateProfileString("Install", "VenueName", "dflt", path), QStringLiteral("湖畔酒店"));
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0666), 0);
    for (int read = 0; read < 3; ++read)
        EXPECT_EQ(GetPrivateProfileString("Install", "VenueName", "dflt", path), QStringLiteral("dflt"));
    EXPECT_EQ(reports, std::vector<QString>{platform::RefusedSettingsText(path)});
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    for (int read = 0; read < 3; ++read)
        EXPECT_EQ(GetPrivateProfileString("Install", "VenueName", "dflt", path), QStringLiteral("dflt"));
    const std::vector<QString> told{platform::RefusedSettingsText(path),
                                    platform::RefusedSettingsText(path, platform::filerule::Refusal::OnceWritable)};
    EXPECT_EQ(reports, told);
    ASSERT_TRUE(QFile::remove(path));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Install]\nVenueName=湖畔酒店\n");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    EXPECT_EQ(GetPrivateProfileString("Install", "VenueName", "dflt", path), QStringLiteral("湖畔酒店"));
    EXPECT_EQ(reports, told);
}

TEST(ProgramFilesTest, AFileAtTheLimitIsReadAndAMissingOneIsNotReported)
{
    QTemporaryDir folder;
    std::vector<QString> reports;
    const platform::Reporter previous
        = platform::SetReporter([&](const QString& text, const QString&) { reports.push_back(text); });
    const QString path = folder.filePath(QStringLiteral("mybq.dat"));
    EXPECT_EQ(platform::CheckProgramFile(path, 16), platform::FileState::Missing);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(16, 'x'));
    file.close();
    EXPECT_EQ(platform::ReadProgramFile(path, 16), QByteArray(16, 'x'));
    EXPECT_EQ(platform::CheckProgramFile(path, 15), platform::FileState::Refused);
    platform::SetReporter(previous);
    EXPECT_EQ(reports.size(), 1u);
}

// A stop during an atomic write leaves its save copy beside the file; the
// next start removes exactly the save copies of the program's own files,
// once no other program can still be writing them, and nothing a person
// named alike.
TEST(ProgramFilesTest, LeftoverCopiesOfTheProgramsOwnFilesAreRemoved)
{
    QTemporaryDir folder;
    const auto make = [&](const QString& entry, qint64 secondsAgo) {
        QFile file(folder.filePath(entry));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << entry.toStdString();
        file.write("copy");
        ASSERT_TRUE(file.flush()); // before the time is set, or the write would set it again
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-secondsAgo), QFileDevice::FileModificationTime));
    };
    const qint64 old = platform::kLeftoverCopyAgeSeconds + 5;
    const QStringList leftovers = {QStringLiteral(".global.dll.saving-0a3f9c"), QStringLiteral(".myJsb.dat.saving-ffffff"),
                                   QStringLiteral(".mybq.dat.saving-000000")};
    for (const QString& entry : leftovers)
        make(entry, old);
    const QStringList kept = {
        QStringLiteral("myJsb.dat"),                   // the file itself
        QStringLiteral("global.dll.Backup"),           // a person's copies
        QStringLiteral("global.dll.BackUp"),
        QStringLiteral("myJsb.dat.OldOne"),
        QStringLiteral("global.dll.MDKUSb"),
        QStringLiteral(".global.dll.saving-0A3F9C"),   // upper-case digits
        QStringLiteral(".GLOBAL.DLL.saving-0a3f9c"),   // the name in other case
        QStringLiteral(".global.dll.Saving-0a3f9c"),
        QStringLiteral(".global.dll.saving-0a3f9"),    // five digits
        QStringLiteral(".global.dll.saving-0a3f9c0"),  // seven
        QStringLiteral(".global.dll.saving-0a3f9g"),   // no hex digit
        QStringLiteral("global.dll.saving-0a3f9c"),    // no leading dot
        QStringLiteral(".pset1.dat.saving-0a3f9c"),    // not one of the names given
        QStringLiteral(".myJsb.dat.saving-0a3f9c.x"),
    };
    for (const QString& entry : kept)
        make(entry, old);
    make(QStringLiteral(".myJsb.dat.saving-123456"), 0); // a write that may still be under way
    QDir(folder.path()).mkpath(QStringLiteral(".mybq.dat.saving-abcdef"));
    const QString outside = folder.filePath(QStringLiteral("outside"));
    make(QStringLiteral("outside"), old);
    ASSERT_TRUE(QFile::link(outside, folder.filePath(QStringLiteral(".global.dll.saving-11111a"))));

    const QStringList removed = platform::RemoveLeftoverSaveCopies(
        folder.path(), {QStringLiteral("global.dll"), QStringLiteral("myJsb.dat"), QStringLiteral("mybq.dat")});

    QStringList sorted = removed;
    sorted.sort();
    QStringList expected = leftovers;
    expected.sort();
    EXPECT_EQ(sorted, expected);
    for (const QString& entry : leftovers)
        EXPECT_FALSE(QFileInfo::exists(folder.filePath(entry))) << entry.toStdString();
    for (const QString& entry :
         kept + QStringList{QStringLiteral(".myJsb.dat.saving-123456"), QStringLiteral(".mybq.dat.saving-abcdef"),
                            QStringLiteral(".global.dll.saving-11111a"), QStringLiteral("outside")})
        EXPECT_TRUE(QFileInfo(folder.filePath(entry)).exists() || QFileInfo(folder.filePath(entry)).isSymLink())
            << entry.toStdString();
    EXPECT_TRUE(QFileInfo(folder.filePath(QStringLiteral(".global.dll.saving-11111a"))).isSymLink());
}

// An atomic write replaces the file whole with the permissions asked for,
// replaces what a link names (the link stays), leaves no copy behind, and
// changes nothing where it cannot write.
TEST(ProgramFilesTest, AnAtomicWriteReplacesTheFileWholeOrNotAtAll)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("global.dll"));
    const mode_t previousMask = ::umask(0);
    const bool saved = platform::SaveFileAtomically(path, "[jdgl]\n", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ::umask(previousMask);
    ASSERT_TRUE(saved);
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(testsupport::ReadFile(path), QByteArray("[jdgl]\n"));

    const QString target = folder.filePath(QStringLiteral("shared.ini"));
    const QString link = folder.filePath(QStringLiteral("kflbdjprint.ini"));
    ASSERT_TRUE(QFile::link(target, link));
    ASSERT_TRUE(platform::SaveFileAtomically(link, "x=1\n", QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(testsupport::ReadFile(target), QByteArray("x=1\n"));
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644u);

    QDir(folder.path()).mkpath(QStringLiteral("mybq.dat"));
    EXPECT_FALSE(platform::SaveFileAtomically(folder.filePath(QStringLiteral("mybq.dat")), "x", {}));
    EXPECT_FALSE(platform::SaveFileAtomically(folder.filePath(QStringLiteral("gone/myJsb.dat")), "x", {}));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({QStringLiteral("global.dll"), QStringLiteral("kflbdjprint.ini"), QStringLiteral("mybq.dat"),
                           QStringLiteral("shared.ini")}));
}

// ---- Files another user placed ----------------------------------------

// A program folder the program writes its file in, and a folder of the
// program user's own, which no one else can enter, that plants point into.
struct PlantScene {
    QTemporaryDir root;
    QString folder = root.filePath(QStringLiteral("app"));
    QString victims = root.filePath(QStringLiteral("own"));
    QString file = folder + QStringLiteral("/myJsb.dat"); // the program's file
    QString reached; // what a write to `file` would reach
    bool linkAtName = true; // a followed link is at the file's own name, not at a folder on its path
    // A refusal names the entry that is its reason: a folder or a link on
    // the way (`wayLink`), or, when empty, the file itself.
    QString wayEntry;
    bool wayLink = false;

    // The refusal's text, to read or to write the file.
    QString Refusal(bool reading) const
    {
        if (wayEntry.isEmpty())
            return reading ? platform::RefusedReadText(file) : platform::RefusedWriteText(file);
        return platform::RefusedWayText(file, wayEntry, wayLink, reading);
    }

    // A folder on the file's path, in the program folder.
    void FileInSubfolder()
    {
        file = folder + QStringLiteral("/sub/myJsb.dat");
        reached = victims + QStringLiteral("/myJsb.dat");
    }
    // The program folder as a shared one: others may add names to it, as a
    // sticky folder lets them.
    void ShareFolder() { ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 01777), 0); }
    // The program folder shared, and its "sub" on the file's path a link
    // (of another user's, or of the user's own) to the user's own folder.
    void LinkSubfolderInSharedFolder(bool otherUsers);
};

struct Plant {
    const char* name;
    bool needsOtherUser;
    bool refused;
    std::function<void(PlantScene&)> make;
};

struct Writer {
    const char* name;
    std::function<bool(const QString& path)> write;
};

void PrintTo(const Plant& c, std::ostream* out)
{
    *out << c.name;
}

void PrintTo(const Writer& c, std::ostream* out)
{
    *out << c.name;
}

void MakeFile(const QString& path, const QByteArray& bytes, mode_t mode)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

void Link(const QString& target, const QString& link, bool otherUsers)
{
    ASSERT_TRUE(QFile::link(target, link));
    if (otherUsers) {
        ASSERT_TRUE(testsupport::GiveToAnotherUser(link));
    }
}

void PlantScene::LinkSubfolderInSharedFolder(bool otherUsers)
{
    ShareFolder();
    FileInSubfolder();
    Link(victims, folder + QStringLiteral("/sub"), otherUsers);
    wayEntry = folder + QStringLiteral("/sub");
    wayLink = true;
}

// What is at a path: its kind, owner, mode and content.
QString Snapshot(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return QStringLiteral("<missing>");
    return QStringLiteral("%1 owner %2 mode %3 %4")
        .arg(info.isSymLink() ? QStringLiteral("link to ") + info.symLinkTarget() : QStringLiteral("file"))
        .arg(testsupport::OwnerOf(path))
        .arg(testsupport::ModeOf(path), 0, 8)
        .arg(info.isSymLink() ? QString() : QString::fromUtf8(testsupport::ReadFile(path).toHex()));
}

// The program folder (0755) and the user's own folder (0700), then the plant.
void MakeScene(PlantScene& scene, const Plant& plant)
{
    ASSERT_TRUE(QDir().mkpath(scene.folder));
    ASSERT_TRUE(QDir().mkpath(scene.victims));
    ASSERT_EQ(::chmod(QFile::encodeName(scene.folder).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(scene.victims).constData(), 0700), 0);
    plant.make(scene);
}

using PlantedFileTest = ReportingTest<std::tuple<Plant, Writer>>;

// A link or a file another user could have put where the program writes is
// never written through, never written into and never taken over: the write
// is refused with one message naming the file and the entry that is the
// reason (the folder or link on the way, when it is one), and what the
// plant reaches stays as it was (a file not made yet is never made). A
// file with a second name in a folder others write is refused as a link
// is. A link the program's
// own user made in a folder of their own that no one else writes is
// followed, to a file that exists or one not made yet.
TEST_P(PlantedFileTest, IsNeverWrittenThroughUnlessTheUsersOwn)
{
    const Plant& plant = std::get<0>(GetParam());
    const Writer& writer = std::get<1>(GetParam());
    if (plant.needsOtherUser && !testsupport::CanPlantAsAnotherUser())
        GTEST_SKIP() << testsupport::kCannotPlantReason;
    PlantScene scene;
    MakeScene(scene, plant);
    if (this->HasFatalFailure())
        return;
    const QString plantedBefore = Snapshot(scene.file);
    const QString reachedBefore = Snapshot(scene.reached);

    const bool written = writer.write(scene.file);

    EXPECT_EQ(written, !plant.refused);
    if (plant.refused) {
        EXPECT_EQ(Snapshot(scene.reached), reachedBefore);
        EXPECT_EQ(Snapshot(scene.file), plantedBefore);
        ASSERT_EQ(m_reports.size(), 1u);
        EXPECT_EQ(m_reports[0], scene.Refusal(false));
        EXPECT_TRUE(m_reports[0].contains(scene.file));
    } else {
        EXPECT_NE(Snapshot(scene.reached), reachedBefore);
        if (scene.linkAtName) {
            EXPECT_TRUE(QFileInfo(scene.file).isSymLink());
        }
        EXPECT_EQ(testsupport::OwnerOf(scene.reached), long(::geteuid()));
        EXPECT_TRUE(m_reports.empty());
    }
    // No copy of its own is left behind either way.
    for (const QString& folder : {scene.folder, scene.victims})
        for (const QString& entry : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            EXPECT_FALSE(entry.contains(QStringLiteral(".saving-"))) << entry.toStdString();
}

// Links, files and folders another user (or the program's own user) can
// leave where the program writes and reads its file.
std::vector<Plant> Plants()
{
    return {
            Plant{"AnotherUsersLinkToAFileNotMadeYet", true, true,
                  [](PlantScene& scene) {
                      scene.reached = scene.victims + QStringLiteral("/authorized_keys");
                      Link(scene.reached, scene.file, true);
                  }},
            Plant{"AnotherUsersLinkToAnExistingFile", true, true,
                  [](PlantScene& scene) {
                      scene.reached = scene.victims + QStringLiteral("/secret");
                      MakeFile(scene.reached, "secret\n", 0644);
                      Link(scene.reached, scene.file, true);
                  }},
            Plant{"AnotherUsersFile", true, true,
                  [](PlantScene& scene) {
                      scene.reached = scene.file;
                      MakeFile(scene.file, "theirs\n", 0666);
                      ASSERT_TRUE(testsupport::GiveToAnotherUser(scene.file));
                  }},
            Plant{"OwnLinkInAFolderOthersWrite", false, true,
                  [](PlantScene& scene) {
                      scene.reached = scene.victims + QStringLiteral("/secret");
                      MakeFile(scene.reached, "secret\n", 0644);
                      Link(scene.reached, scene.file, false);
                      ASSERT_EQ(::chmod(QFile::encodeName(scene.folder).constData(), 0777), 0);
                  }},
            Plant{"OwnLinkInAFolderItsGroupWrites", false, true,
                  [](PlantScene& scene) {
                      scene.reached = scene.victims + QStringLiteral("/secret");
                      MakeFile(scene.reached, "secret\n", 0644);
                      Link(scene.reached, scene.file, false);
                      ASSERT_EQ(::chmod(QFile::encodeName(scene.folder).constData(), 0775), 0);
                  }},
            // A second name for a file elsewhere, in a folder anyone may
            // add names to (as another user's hard link to a file of the
            // program user's would be).
            Plant{"SecondNameInASharedFolder", false, true,
                  [](PlantScene& scene) {
                      scene.reached = scene.victims + QStringLiteral("/secret");
                      MakeFile(scene.reached, "secret\n", 0600);
                      ASSERT_EQ(::link(QFile::encodeName(scene.reached).constData(),
                                       QFile::encodeName(scene.file).constData()),
                                0);
                      scene.ShareFolder();
                  }},
            Plant{"OwnLinkInAnotherUsersFolder", true, true,
                  [](PlantScene& scene) {
                      scene.reached = scene.victims + QStringLiteral("/authorized_keys");
                      Link(scene.reached, scene.file, false);
                      ASSERT_TRUE(testsupport::GiveToAnotherUser(scene.folder));
                      scene.wayEntry = scene.folder;
                  }},
            Plant{"OwnLinkInOwnFolderToAFileNotMadeYet", false, false,
                  [](PlantScene& scene) {
                      scene.reached = scene.victims + QStringLiteral("/reminders.dat");
                      Link(scene.reached, scene.file, false);
                  }},
            Plant{"OwnLinkInOwnFolderToAnExistingFile", false, false,
                  [](PlantScene& scene) {
                      scene.reached = scene.victims + QStringLiteral("/reminders.dat");
                      MakeFile(scene.reached, "mine\n", 0644);
                      Link(QStringLiteral("../own/reminders.dat"), scene.file, false);
                  }},
            // Every folder on the way is looked at, not only the last name.
            Plant{"AnotherUsersLinkAtAFolderOnThePath", true, true,
                  [](PlantScene& scene) { scene.LinkSubfolderInSharedFolder(true); }},
            Plant{"AnotherUsersFolderOnThePath", true, true,
                  [](PlantScene& scene) {
                      scene.ShareFolder();
                      scene.FileInSubfolder();
                      scene.reached = scene.file;
                      ASSERT_TRUE(QDir().mkpath(scene.folder + QStringLiteral("/sub")));
                      ASSERT_TRUE(testsupport::GiveToAnotherUser(scene.folder + QStringLiteral("/sub")));
                      scene.wayEntry = scene.folder + QStringLiteral("/sub");
                  }},
            Plant{"OwnLinkAtAFolderInASharedFolder", false, true,
                  [](PlantScene& scene) { scene.LinkSubfolderInSharedFolder(false); }},
            Plant{"OwnLinkAtAFolderInOwnFolder", false, false,
                  [](PlantScene& scene) {
                      scene.FileInSubfolder();
                      scene.linkAtName = false;
                      Link(QStringLiteral("../own"), scene.folder + QStringLiteral("/sub"), false);
                  }}
    };
}

INSTANTIATE_TEST_SUITE_P(
    Plants, PlantedFileTest,
    ::testing::Combine(
        ::testing::ValuesIn(Plants()),
        ::testing::Values(
            Writer{"Settings",
                   [](const QString& path) {
                       return WritePrivateProfileString("Install", "VenueName", QStringLiteral("x"), path);
                   }},
            Writer{"AtomicSave",
                   [](const QString& path) {
                       return platform::SaveFileAtomically(path, "x",
                                                           QFileDevice::ReadOwner | QFileDevice::WriteOwner);
                   }},
            Writer{"Append",
                   [](const QString& path) {
                       const int file = platform::OpenFileForWriting(path, O_WRONLY | O_APPEND | O_CREAT);
                       const bool written = file >= 0 && ::write(file, "x", 1) == 1;
                       if (file >= 0)
                           ::close(file);
                       return written;
                   }},
            Writer{"OwnerOnly", [](const QString& path) { return platform::MakeOwnerOnly(path); }})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// A folder on the path swapped, again and again, between the program
// user's own folder and another user's link to a folder of the program
// user's that no one else can enter, while the program saves and appends:
// nothing is ever made in the other folder, whichever the walk met.
TEST(ProgramFilesTest, AFolderSwappedForALinkWhileWritingNeverSendsAFileElsewhere)
{
    if (!testsupport::CanPlantAsAnotherUser())
        GTEST_SKIP() << testsupport::kCannotPlantReason;
    PlantScene scene;
    ASSERT_TRUE(QDir().mkpath(scene.folder + QStringLiteral("/sub")));
    ASSERT_TRUE(QDir().mkpath(scene.victims));
    ASSERT_EQ(::chmod(QFile::encodeName(scene.victims).constData(), 0700), 0);
    scene.ShareFolder();
    const QString swapped = scene.folder + QStringLiteral("/swapped");
    Link(scene.victims, swapped, true);
    std::vector<QString> reports;
    const platform::Reporter previous
        = platform::SetReporter([&](const QString& text, const QString&) { reports.push_back(text); });
    const auto restore = qScopeGuard([&] { platform::SetReporter(previous); });

    std::atomic<bool> done{false};
    std::atomic<int> swaps{0};
    std::thread swapper([&] {
        const QByteArray a = QFile::encodeName(scene.folder + QStringLiteral("/sub"));
        const QByteArray b = QFile::encodeName(swapped);
        while (!done) {
            if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0)
                ++swaps;
        }
    });
    const QString file = scene.folder + QStringLiteral("/sub/myJsb.dat");
    int written = 0;
    for (int i = 0; i < 500; ++i) {
        written += platform::SaveFileAtomically(file, "x", QFileDevice::ReadOwner | QFileDevice::WriteOwner) ? 1 : 0;
        const int appended = platform::OpenFileForWriting(file, O_WRONLY | O_APPEND | O_CREAT);
        if (appended >= 0) {
            ++written;
            ::close(appended);
        }
    }
    done = true;
    swapper.join();

    EXPECT_GT(swaps.load(), 0);
    EXPECT_GT(written, 0); // some writes met the user's own folder
    EXPECT_EQ(QDir(scene.victims).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    // Every refusal names the folder on the way that was another user's link.
    for (const QString& report : reports)
        EXPECT_EQ(report, platform::RefusedWayText(file, scene.folder + QStringLiteral("/sub"), true, false));
}

// What the program reads as its own (settings, notes, reminders, layouts)
// is its own: another user's file, or a link another user could have put
// or change, at its name or at a folder on its path, is read as missing,
// with one message naming it and the entry that is the reason; the program
// user's own link in a folder of
// their own is read.
using PlantedReadTest = ReportingTest<Plant>;

TEST_P(PlantedReadTest, IsReadOnlyWhenTheUsersOwn)
{
    const Plant& plant = GetParam();
    if (plant.needsOtherUser && !testsupport::CanPlantAsAnotherUser())
        GTEST_SKIP() << testsupport::kCannotPlantReason;
    PlantScene scene;
    MakeScene(scene, plant);
    if (this->HasFatalFailure())
        return;
    // What the plant shows, if it were read.
    const QByteArray shown = "[Install]\nVenueName=theirs\n";
    const long owner = testsupport::OwnerOf(scene.reached);
    MakeFile(scene.reached, shown, 0644);
    if (owner == long(testsupport::kOtherUserId)) {
        ASSERT_TRUE(testsupport::GiveToAnotherUser(scene.reached));
    }

    const platform::FileState state = platform::CheckProgramFile(scene.file, platform::kSettingsFileLimit);
    const std::optional<QByteArray> read = platform::ReadProgramFile(scene.file, platform::kSettingsFileLimit);
    const QString venue = GetPrivateProfileString("Install", "VenueName", "mine", scene.file);

    if (plant.refused) {
        EXPECT_EQ(state, platform::FileState::Refused);
        EXPECT_FALSE(read.has_value());
        EXPECT_EQ(venue, QStringLiteral("mine"));
        ASSERT_EQ(m_reports.size(), 1u);
        EXPECT_EQ(m_reports[0], scene.Refusal(true));
    } else {
        EXPECT_EQ(state, platform::FileState::Usable);
        EXPECT_EQ(read, std::optional<QByteArray>(shown));
        EXPECT_EQ(venue, QStringLiteral("theirs"));
        EXPECT_TRUE(m_reports.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Plants, PlantedReadTest, ::testing::ValuesIn(Plants()),
                         [](const auto& info) { return std::string(info.param.name); });

// A refusal is told once for its path and the entry that is its reason,
// however often another account swaps that entry for another of its own
// (each swap a new inode and change time), and told again only once the
// path was read as the user's own after the entry refused became the
// user's: the file itself, or another account's folder on its way. Only
// the user (or root) can do that; nothing another account does with its
// own entries brings a box more.
struct SwappedEntry {
    const char* name;
    bool folderOnTheWay;
};

void PrintTo(const SwappedEntry& c, std::ostream* out)
{
    *out << c.name;
}

using SwappedRefusalTest = ReportingTest<SwappedEntry>;

TEST_P(SwappedRefusalTest, IsToldOnceWhileRefusedAndAgainOnlyAfterAnAcceptedRead)
{
    if (!testsupport::CanPlantAsAnotherUser())
        GTEST_SKIP() << testsupport::kCannotPlantReason;
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("app"));
    const QString file = folder + QStringLiteral("/IDC.db");
    const QString entry = GetParam().folderOnTheWay ? folder : file;
    // The entry as another account leaves it, made anew each time.
    const auto theirs = [&](int round) {
        QDir(root.path()).rename(QStringLiteral("app"), QStringLiteral("app-%1").arg(round));
        ASSERT_TRUE(QDir().mkpath(folder));
        MakeFile(file, "theirs", 0644);
        ASSERT_TRUE(testsupport::GiveToAnotherUser(entry));
    };
    const auto ours = [&] {
        ASSERT_EQ(::lchown(QFile::encodeName(entry).constData(), ::geteuid(), ::getegid()), 0);
    };
    const auto read = [&] { return platform::CheckProgramFile(file, platform::kRegionDataFileLimit); };
    const QString told = GetParam().folderOnTheWay ? platform::RefusedWayText(file, folder, false, true)
                                                   : platform::RefusedReadText(file);

    for (int round = 0; round < 5; ++round) {
        theirs(round);
        EXPECT_EQ(read(), platform::FileState::Refused);
    }
    EXPECT_EQ(m_reports, std::vector<QString>{told});

    ours();
    EXPECT_EQ(read(), platform::FileState::Usable);
    theirs(5);
    EXPECT_EQ(read(), platform::FileState::Refused);
    EXPECT_EQ(read(), platform::FileState::Refused);
    EXPECT_EQ(m_reports, (std::vector<QString>{told, told}));
}

// Another account's entry swapped in and out again and again, the user's
// own read in between each time, stays one refusal told once; so does one
// it removes and then puts there anew.
TEST_P(SwappedRefusalTest, IsToldOnceWhenASwapMakesItAcceptedInBetween)
{
    if (!testsupport::CanPlantAsAnotherUser())
        GTEST_SKIP() << testsupport::kCannotPlantReason;
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("app"));
    const QString file = folder + QStringLiteral("/IDC.db");
    const bool onTheWay = GetParam().folderOnTheWay;
    const QString entry = onTheWay ? folder : file;
    // Where another account keeps its entry while the user's is in place.
    const QString theirs = entry + QStringLiteral("-theirs");
    ASSERT_TRUE(QDir().mkpath(folder));
    MakeFile(file, "ours", 0644);
    const auto plant = [&] {
        if (onTheWay) {
            ASSERT_TRUE(QDir().mkpath(theirs));
            MakeFile(theirs + QStringLiteral("/IDC.db"), "theirs", 0644);
        } else {
            MakeFile(theirs, "theirs", 0644);
        }
        ASSERT_TRUE(testsupport::GiveToAnotherUser(theirs));
    };
    const auto exchange = [&] {
        ASSERT_EQ(::renameat2(AT_FDCWD, QFile::encodeName(entry).constData(), AT_FDCWD,
                              QFile::encodeName(theirs).constData(), RENAME_EXCHANGE),
                  0)
            << std::strerror(errno);
    };
    const auto read = [&] { return platform::CheckProgramFile(file, platform::kRegionDataFileLimit); };
    const QString told
        = onTheWay ? platform::RefusedWayText(file, folder, false, true) : platform::RefusedReadText(file);

    plant();
    for (int round = 0; round < 100; ++round) {
        exchange();
        EXPECT_EQ(read(), platform::FileState::Refused);
        exchange();
        EXPECT_EQ(read(), platform::FileState::Usable);
    }
    EXPECT_EQ(m_reports, std::vector<QString>{told});

    ASSERT_TRUE(onTheWay ? QDir(theirs).removeRecursively() : QFile::remove(theirs));
    EXPECT_EQ(read(), platform::FileState::Usable);
    plant();
    exchange();
    EXPECT_EQ(read(), platform::FileState::Refused);
    EXPECT_EQ(m_reports, std::vector<QString>{told});
}

// Another identity exchanges the user's entry with one of its own over
// and over while the program reads the file a thousand times, as the
// region table is read at each check-in and the logo at each start: each
// read finds the user's file or is refused, and the refusal is told once.
TEST_P(SwappedRefusalTest, IsToldOnceWhileAnotherIdentitySwapsItDuringReads)
{
    if (!testsupport::CanPlantAsAnotherUser())
        GTEST_SKIP() << testsupport::kCannotPlantReason;
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("app"));
    const QString file = folder + QStringLiteral("/IDC.db");
    const bool onTheWay = GetParam().folderOnTheWay;
    const QString entry = onTheWay ? folder : file;
    const QString theirs = entry + QStringLiteral("-theirs");
    ASSERT_TRUE(QDir().mkpath(folder));
    MakeFile(file, "ours", 0644);
    if (onTheWay) {
        ASSERT_TRUE(QDir().mkpath(theirs));
        MakeFile(theirs + QStringLiteral("/IDC.db"), "theirs", 0644);
    } else {
        MakeFile(theirs, "theirs", 0644);
    }
    ASSERT_TRUE(testsupport::GiveToAnotherUser(theirs));
    const QString told
        = onTheWay ? platform::RefusedWayText(file, folder, false, true) : platform::RefusedReadText(file);

    std::atomic<bool> done{false};
    std::atomic<bool> slow{false};
    std::atomic<int> swaps{0};
    std::thread swapper([&] {
        const QByteArray a = QFile::encodeName(entry);
        const QByteArray b = QFile::encodeName(theirs);
        while (!done) {
            if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0)
                ++swaps;
            if (slow)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    int ours = 0;
    int refused = 0;
    int other = 0;
    // On a busy machine every one of the first thousand reads may meet a
    // swap under way; the swapper then leaves gaps, so that a read can find
    // the user's file whole.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int read = 0; read < 1000 || (ours == 0 && std::chrono::steady_clock::now() < giveUp); ++read) {
        if (read == 1000)
            slow = true;
        const platform::ProgramFileRead got
            = platform::ReadProgramFileIfChanged(file, platform::kRegionDataFileLimit, std::nullopt);
        if (got.state == platform::FileState::Refused)
            ++refused;
        else if (got.bytes && *got.bytes == "ours")
            ++ours;
        else if (got.bytes)
            ++other;
    }
    done = true;
    swapper.join();

    EXPECT_GT(swaps.load(), 0);
    EXPECT_GT(ours, 0);
    EXPECT_EQ(other, 0);
    EXPECT_LE(m_reports.size(), 1u);
    if (refused > 0) {
        EXPECT_EQ(m_reports, std::vector<QString>{told});
    }
}

INSTANTIATE_TEST_SUITE_P(Entries, SwappedRefusalTest,
                         ::testing::Values(SwappedEntry{"theFileItself", false},
                                           SwappedEntry{"aFolderOnItsWay", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A full disk met while a save copy is written is told as one, in the
// system's words, and the file stays as it was.
TEST(ProgramFilesTest, AFullDiskDuringASaveIsToldAsSuch)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("myJsb.dat"));
    MakeFile(path, "before\n", 0600);
    QString failure;
    const bool saved = platform::SaveFileAtomically(
        path,
        [](QFile& copy) {
            // The copy's writes go where a full disk's would.
            const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
            const bool moved = full >= 0 && ::dup2(full, copy.handle()) >= 0;
            if (full >= 0)
                ::close(full);
            return moved && copy.write(QByteArray(64 * 1024, 'x')) >= 0 && copy.flush();
        },
        QFileDevice::ReadOwner | QFileDevice::WriteOwner, &failure);
    EXPECT_FALSE(saved);
    EXPECT_EQ(failure, QString::fromLocal8Bit(std::strerror(ENOSPC)));
    EXPECT_EQ(testsupport::ReadFile(path), QByteArray("before\n"));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("myJsb.dat")});
}

// A file no one else can write into, made new: a name nothing had before,
// owner-only whatever the umask, with the random part asked for.
TEST(ProgramFilesTest, AUniqueFileIsMadeNewAndOwnerOnly)
{
    QTemporaryDir folder;
    const QString prefix = folder.filePath(QStringLiteral(".Book-1.xlsx."));
    const mode_t previousMask = ::umask(0);
    QStringList made;
    for (int i = 0; i < 3; ++i) {
        QString path;
        const int file = platform::CreateUniqueFile(prefix, 16, QStringLiteral(".part"), path);
        ASSERT_GE(file, 0);
        ::close(file);
        made << path;
    }
    ::umask(previousMask);
    made.removeDuplicates();
    ASSERT_EQ(made.size(), 3);
    static const QRegularExpression shape(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(prefix) + QStringLiteral("[0-9a-f]{16}\\.part")));
    for (const QString& path : made) {
        EXPECT_TRUE(shape.match(path).hasMatch()) << path.toStdString();
        EXPECT_EQ(testsupport::ModeOf(path), 0600);
        EXPECT_EQ(testsupport::ReadFile(path), QByteArray());
    }
}

// Folders the rule makes, the last one and those on its way, get the mode
// asked for less the umask's group and other bits, and are never writable
// by group or others, whatever the umask: under 000 no folder is made that
// others could add names to.
struct MadeFolderCase {
    const char* name;
    mode_t umask;
    unsigned asked;
    long made;
};

void PrintTo(const MadeFolderCase& c, std::ostream* out)
{
    *out << c.name;
}

class MadeFolderTest : public ::testing::TestWithParam<MadeFolderCase> {};

TEST_P(MadeFolderTest, GetsTheRulesModeWhateverTheUmask)
{
    QTemporaryDir root;
    const QString top = root.filePath(QStringLiteral("a"));
    const QString folder = top + QStringLiteral("/b/c");
    const mode_t previousMask = ::umask(GetParam().umask);
    const int opened = platform::OpenFolderForWriting(folder, true, GetParam().asked);
    ::umask(previousMask);
    ASSERT_GE(opened, 0) << std::strerror(errno);
    ::close(opened);
    for (const QString& made : {top, top + QStringLiteral("/b"), folder})
        EXPECT_EQ(testsupport::ModeOf(made), GetParam().made) << made.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Umasks, MadeFolderTest,
                         ::testing::Values(MadeFolderCase{"openToAllUnderNoMask", 0, 0777, 0755},
                                           MadeFolderCase{"openToAllUnderTheGroupsMask", 002, 0777, 0755},
                                           MadeFolderCase{"openToAllUnderAPrivateMask", 077, 0777, 0700},
                                           MadeFolderCase{"ownerOnlyUnderNoMask", 0, 0700, 0700},
                                           MadeFolderCase{"ownerOnlyUnderAMaskWithoutTheOwnersWrite", 0277, 0700, 0700}),
                         [](const auto& info) { return std::string(info.param.name); });

// A character device is a port only where a port is asked for, and only
// one root owns: anyone may make a whiteout (device 0:0) at a name in a
// folder they may write, and it is refused as another user's file is, with
// the message naming it, never opened.
TEST(ProgramFilesTest, OnlyAPortOpensADeviceAndOnlyOneRootOwns)
{
    if (!testsupport::CanPlantAsAnotherUser())
        GTEST_SKIP() << testsupport::kCannotPlantReason;
    QTemporaryDir folder;
    const QString roots = folder.filePath(QStringLiteral("null"));
    const QString whiteout = folder.filePath(QStringLiteral("receipt-printer.prn"));
    ASSERT_EQ(::mknod(QFile::encodeName(roots).constData(), S_IFCHR | 0666, makedev(1, 3)), 0) << std::strerror(errno);
    ASSERT_EQ(::mknod(QFile::encodeName(whiteout).constData(), S_IFCHR | 0666, makedev(0, 0)), 0) << std::strerror(errno);
    ASSERT_TRUE(testsupport::GiveToAnotherUser(whiteout));
    std::vector<QString> reports;
    const platform::Reporter previous
        = platform::SetReporter([&](const QString& text, const QString&) { reports.push_back(text); });
    const auto restore = qScopeGuard([&] { platform::SetReporter(previous); });

    const int port = platform::OpenDevicePort(roots, O_WRONLY | O_APPEND | O_NOCTTY);
    EXPECT_GE(port, 0) << std::strerror(errno);
    if (port >= 0)
        ::close(port);
    // A file's writer takes no device, root's or not.
    EXPECT_LT(platform::OpenFileForWriting(roots, O_WRONLY | O_APPEND), 0);
    EXPECT_TRUE(reports.empty());

    for (const int flags : {O_WRONLY | O_APPEND | O_NOCTTY, O_RDONLY | O_NOCTTY | O_NONBLOCK}) {
        reports.clear();
        errno = 0;
        EXPECT_LT(platform::OpenDevicePort(whiteout, flags), 0);
        EXPECT_EQ(errno, EPERM);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0], (flags & O_ACCMODE) == O_RDONLY ? platform::RefusedReadText(whiteout)
                                                                : platform::RefusedWriteText(whiteout));
    }
    // Refused by a file's writer too (told once already).
    errno = 0;
    EXPECT_LT(platform::OpenFileForWriting(whiteout, O_WRONLY | O_APPEND), 0);
    EXPECT_EQ(errno, EPERM);
}

// The permissions a replaced file keeps: its own, or a new file's under
// the umask.
TEST(ProgramFilesTest, AReplacedFileKeepsItsPermissionsAndANewOneFollowsTheUmask)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("layout.dat"));
    const mode_t previousMask = ::umask(027);
    const QFileDevice::Permissions fresh = platform::PermissionsToKeep(path);
    ::umask(previousMask);
    const auto bits = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
        | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
        | QFileDevice::ExeOther;
    EXPECT_EQ(fresh & bits, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    MakeFile(path, "x", 0604);
    EXPECT_EQ(platform::PermissionsToKeep(path) & bits, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                             | QFileDevice::ReadOther);
}

// A lock another holder keeps is waited for within the bound given, and the
// wait ends as soon as its work is cancelled; one let go meanwhile is taken.
TEST(ProgramFilesTest, ALockHeldElsewhereIsWaitedForWithinABoundOrUntilCancelled)
{
    QTemporaryDir folder;
    const QByteArray path = QFile::encodeName(folder.filePath(QStringLiteral(".Book.xlsx.part")));
    const int holder = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    const int waiter = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_GE(waiter, 0);
    const auto closeBoth = qScopeGuard([&] {
        ::close(holder);
        ::close(waiter);
    });
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    EXPECT_FALSE(platform::LockFileWithin(waiter, 50));

    // A bound far longer than any test runs: only the cancel ends the wait.
    std::atomic<bool> cancelled{false};
    std::thread cancel([&cancelled] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        cancelled = true;
    });
    EXPECT_FALSE(platform::LockFileWithin(waiter, 24 * 3600 * 1000, [&cancelled] { return bool(cancelled); }));
    cancel.join();

    std::thread release([holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::flock(holder, LOCK_UN);
    });
    EXPECT_TRUE(platform::LockFileWithin(waiter, 24 * 3600 * 1000));
    release.join();
    EXPECT_NE(::flock(holder, LOCK_EX | LOCK_NB), 0);
}

} // namespace
