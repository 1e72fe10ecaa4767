// The dialog: its defaults, the checks before an update, the outcome shown
// to the operator, and the connection settings it writes to global.dll.

#include <OwnCluster.h>
#include <TestSupport.h>

#include <Schemore/SchemaProcedure.h>
#include <Schemore/SchemoreDlg.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/DatabaseSettings.h>
#include <Tablor/FaultInjection.h>
#include <Tablor/StatementObserver.h>

#include <platform/MessageBox.h>
#include <platform/PasswordHash.h>
#include <platform/Profile.h>
#include <platform/ProgramFiles.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Looks an edit up by its Qt object name, which is the dialog's numeric control id written as
// text. An id that has no edit gives "<missing>" instead of a null dereference, so an equality
// check on it fails with a readable value.
QString Text(CSchemoreDlg& dialog, const char* id)
{
    auto* edit = dialog.findChild<QLineEdit*>(QString::fromUtf8(id));
    return edit ? edit->text() : QStringLiteral("<missing>");
}

// Puts the text in the widget, not in the dialog's m_str members; those follow on
// UpdateData(true). The ASSERT needs a function returning void, and when it fails it leaves this
// helper alone: the calling test runs on with the old text.
void SetText(CSchemoreDlg& dialog, const char* id, const QString& text)
{
    auto* edit = dialog.findChild<QLineEdit*>(QString::fromUtf8(id));
    ASSERT_NE(edit, nullptr) << id;
    edit->setText(text);
}

// googletest builds a new fixture for each test, so every test starts with its own empty folder
// and its own dialog, and nothing saved by one test reaches another.
class SchemoreDialogTest : public ::testing::Test {
protected:
    // The folder has to be set before ReadSettings, because the dialog looks for global.dll in
    // m_strAppDir. The scratch folder has no such file yet, so the fields take their defaults,
    // which many tests below rely on.
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_dialog.m_strAppDir = m_folder.path();
        m_dialog.ReadSettings();
    }

    QString SettingsFile() const { return QDir(m_folder.path()).filePath(QStringLiteral("global.dll")); }
    // The fallback text tells a key that is missing from one that is there but empty. An empty
    // member password reads back as "", while an emptied SSLMODE, whose key is removed on saving,
    // reads back as "<absent>".
    QString Setting(const char* section, const char* key)
    {
        return GetPrivateProfileString(QString::fromUtf8(section), QString::fromUtf8(key), QStringLiteral("<absent>"),
                                       SettingsFile());
    }

    // Both groups on SQLite files in the scratch folder.
    void FillBothGroups()
    {
        // These are the two server edits, the base group's and the member group's. For SQLite the
        // server is a folder and the database name gives the file in it: with the default names
        // the updates make jdglsystem.db and hygl_vovu.db there.
        for (const char* id : {"1000", "1004"})
            SetText(m_dialog, id, m_folder.path());
    }

    // Declared before the dialog, so it is destroyed after it: the folder and global.dll outlast
    // the dialog that uses them.
    QTemporaryDir m_folder;
    CSchemoreDlg m_dialog;
};

} // namespace

TEST_F(SchemoreDialogTest, OpensWithTheDefaults)
{
    EXPECT_EQ(m_dialog.windowTitle(), QStringLiteral("数据库更新"));
    EXPECT_EQ(Text(m_dialog, "1001"), QStringLiteral("jdglsystem"));
    EXPECT_EQ(Text(m_dialog, "1005"), QStringLiteral("hygl_vovu"));
    EXPECT_EQ(Text(m_dialog, "1002"), QStringLiteral("sa"));
    EXPECT_EQ(Text(m_dialog, "1006"), QStringLiteral("sa"));
    EXPECT_EQ(Text(m_dialog, "1003"), QString());
    EXPECT_EQ(Text(m_dialog, "1007"), QString());
    EXPECT_FALSE(Text(m_dialog, "1000").isEmpty());
    // The buttons are found by object name as well. "1008" updates the base group and "1009" the
    // member group; the same two ids also end the names of each group's provider and TLS fields.
    const std::pair<const char*, const char*> buttons[] = {
        {"1008", "更新"}, {"1009", "更新"}, {"1012", "保存信息"}, {"1", "关闭"}};
    for (const auto& [id, caption] : buttons) {
        auto* button = m_dialog.findChild<QPushButton*>(QString::fromUtf8(id));
        ASSERT_NE(button, nullptr) << id;
        EXPECT_EQ(button->text(), QString::fromUtf8(caption));
    }
}

TEST_F(SchemoreDialogTest, PasswordsAreTypedUnseen)
{
    // The echo mode changes what is drawn, not what text() returns. A stored password put into one
    // of these edits would therefore still be seen by the tests that expect the edit to be empty.
    for (const char* id : {"1003", "1007"}) {
        auto* edit = m_dialog.findChild<QLineEdit*>(QString::fromUtf8(id));
        ASSERT_NE(edit, nullptr) << id;
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password) << id;
    }
    for (const char* id : {"1000", "1001", "1002", "1004", "1005", "1006"})
        EXPECT_EQ(m_dialog.findChild<QLineEdit*>(QString::fromUtf8(id))->echoMode(), QLineEdit::Normal) << id;
}

// One row is one edit emptied while the others keep their defaults, so the message expected is the
// one for that edit. The password edits have no row: an update with an empty password goes ahead,
// as the SQLite updates below show.
struct MissingField {
    const char* name;
    const char* emptied;    // the edit left empty
    bool member;            // which button is pressed
    const char* message;
};

class SchemoreDialogCheckTest : public SchemoreDialogTest, public ::testing::WithParamInterface<MissingField> {};

TEST_P(SchemoreDialogCheckTest, UpdateStopsAtTheFirstMissingField)
{
    const MissingField& field = GetParam();
    SetText(m_dialog, field.emptied, QString());
    // Has to exist before the button's handler is called: it records the boxes the dialog shows,
    // with text and caption, and the test reads them afterwards.
    platform::MessageBoxScript boxes;
    field.member ? m_dialog.OnUpdateMember() : m_dialog.OnUpdateBase();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, QString::fromUtf8(field.message));
    EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("提示"));
    // The default server is the scratch folder itself, so an update that went on despite the
    // message, for example with the user left empty, would leave its database file here. Its
    // absence shows that the check comes before the database is opened.
    EXPECT_FALSE(QDir(m_folder.path()).exists(field.member ? "hygl_vovu.db" : "jdglsystem.db"));
}

// The last argument names each case after its row, as in
// Fields/SchemoreDialogCheckTest.UpdateStopsAtTheFirstMissingField/baseServer. googletest accepts
// just letters, digits and underscores in such a name, and each must be unique in the suite.
INSTANTIATE_TEST_SUITE_P(
    Fields, SchemoreDialogCheckTest,
    ::testing::Values(MissingField{"baseServer", "1000", false, "请填写基础数据库服务器名称"},
                      MissingField{"baseDatabase", "1001", false, "请填写基础数据库名称"},
                      MissingField{"baseUser", "1002", false, "请填写基础数据库用户"},
                      MissingField{"memberServer", "1004", true, "请填写会员数据库服务器名称"},
                      MissingField{"memberDatabase", "1005", true, "请填写会员数据库名称"},
                      MissingField{"memberUser", "1006", true, "请填写会员数据库用户"}),
    [](const ::testing::TestParamInfo<MissingField>& info) { return std::string(info.param.name); });

TEST_F(SchemoreDialogTest, MemberUpdateRunsWithTheBaseGroupEmpty)
{
    FillBothGroups();
    // All three required fields of the base group are emptied. Any one of them would stop
    // OnUpdateBase, so completion here shows that a button checks the fields of its own group and
    // not those of the other.
    for (const char* id : {"1000", "1001", "1002"})
        SetText(m_dialog, id, QString());
    platform::MessageBoxScript boxes;
    m_dialog.OnUpdateMember();
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{QStringLiteral("更新完成")});
    EXPECT_TRUE(QFile::exists(QDir(m_folder.path()).filePath("hygl_vovu.db")));
}

TEST_F(SchemoreDialogTest, MainUpdateSeedsTheAdministratorFromTheSetting)
{
    FillBothGroups();
    // Written to global.dll after SetUp has read the settings and with no second ReadSettings, so
    // the update itself has to fetch this value when it runs.
    ASSERT_TRUE(WritePrivateProfileString("Install", "AdminPassword", QStringLiteral("front-9"), SettingsFile()));
    platform::MessageBoxScript boxes;
    m_dialog.OnUpdateBase();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, QStringLiteral("更新完成"));
    EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("提示"));

    CADODatabase db;
    // Opens the finished database through a connection of the test's own, with 1 as the result for
    // success, to check what the update stored and not just what the dialog reported.
    ASSERT_EQ(db.Open(schemore::BuildConnectionString("SQLite", m_folder.path(), "jdglsystem", "sa", "")), 1);
    CADORecordset rs(&db);
    ASSERT_EQ(rs.Open("select strdlkl from tbl_system_zhm where strdlzh=?", {QStringLiteral("admin")}), 1);
    ASSERT_FALSE(rs.IsEOF());
    // The column is checked through VerifyPassword and not by comparing text, since what is stored
    // is a hash of the password and not the password.
    EXPECT_TRUE(platform::VerifyPassword(QStringLiteral("front-9"), rs.FieldString("strdlkl")));
}

TEST_F(SchemoreDialogTest, FailedStepIsShownInsteadOfCompletion)
{
    FillBothGroups();
    platform::MessageBoxScript boxes;
    // The fault state is shared by the whole process. It is cleared first so that nothing left by
    // an earlier test counts, and cleared again straight after the update, ahead of the first
    // ASSERT, because a failing ASSERT returns at once and would leave the fault armed for later
    // tests.
    tablor::testing::ClearFaults();
    tablor::testing::FailStatement(30);
    m_dialog.OnUpdateMember();
    tablor::testing::ClearFaults();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    // Just the heading is compared; the steps that failed follow it line by line. The single box
    // also shows that the completion message is not added after a failure.
    EXPECT_TRUE(boxes.Boxes()[0].text.startsWith(QStringLiteral("更新未完成，以下步骤失败：\n")))
        << boxes.Boxes()[0].text.toStdString();
    EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("错误"));
}

TEST_F(SchemoreDialogTest, UnreachableDatabaseShowsInitialisationFailure)
{
    // A folder that cannot be made: its parent is a file.
    QFile blocker(QDir(m_folder.path()).filePath("plain-file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The path runs through a regular file, as in <folder>/plain-file/data, so the directory
    // cannot be created whoever runs the test. Taking away write permission instead would not stop
    // root.
    SetText(m_dialog, "1000", blocker.fileName() + QStringLiteral("/data"));
    platform::MessageBoxScript boxes;
    m_dialog.OnUpdateBase();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    // The database and the file it tried, then why.
    EXPECT_TRUE(boxes.Boxes()[0].text.startsWith(QStringLiteral("数据库初始化失败\n基础数据库：SQLite，文件 ")
                                                 + blocker.fileName() + QStringLiteral("/data/jdglsystem.db\n")))
        << boxes.Boxes()[0].text.toStdString();
    EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("错误"));
}

// The database's folder is refused when 更新 opens it, after the update
// made the database there (as when another identity exchanges the folder
// in between; here the look-up of the accounts that lets the folder above
// it serve fails once the file is there): the box tells the rule's
// refusal, naming that folder and what to change, never the engine's
// English.
TEST_F(SchemoreDialogTest, AnOpenRefusedAfterTheDatabaseIsMadeIsToldInTheRulesWords)
{
    const QString parent = QDir(m_folder.path()).filePath(QStringLiteral("checkout"));
    const QString data = parent + QStringLiteral("/data");
    // Modes are set explicitly because mkpath is subject to the umask. The data folder is open to
    // its owner alone, while its parent is writable by the group, so whether the parent is
    // accepted depends on who belongs to that group. That is the question the replaced look-ups
    // answer.
    ASSERT_TRUE(QDir().mkpath(data));
    ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 0700), 0);
    // uid_t(-1) leaves the owner as it is and changes the group alone, to the effective group of
    // the test process, which is also the group the look-ups below report.
    ASSERT_EQ(::chown(QFile::encodeName(parent).constData(), uid_t(-1), ::getegid()), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(parent).constData(), 0775), 0);
    const QString database = data + QStringLiteral("/jdglsystem.db");
    platform::filerule::SystemAccounts accounts;
    // Answers while the database file is missing and fails once it exists. The same rule thus
    // passes the folder before the file is made and refuses it at the open that follows. The path
    // is captured by value, so the copy handed to the platform does not depend on this local.
    accounts.account = [database](uid_t, std::string& name, gid_t& primaryGroup) {
        if (QFile::exists(database))
            return false;
        name = "desk";
        primaryGroup = ::getegid();
        return true;
    };
    accounts.group = [](gid_t, std::string& name, std::vector<std::string>& members) {
        name = "desk";
        members.clear();
        return true;
    };
    // Together with the empty member list above, this makes the test's own user the one member of
    // the group, so a group-writable parent gives nobody else access as long as the account
    // look-up works.
    accounts.primaryMembers = [](gid_t) { return std::optional<std::vector<uid_t>>(std::vector<uid_t>{::geteuid()}); };
    // ENODATA is the Linux error for an extended attribute that is not set: here, a folder that
    // has no access list.
    accounts.accessList = [](int, std::string&) { return ENODATA; };
    const platform::filerule::SystemAccounts before = platform::SetFileRuleAccounts(accounts);
    // The look-ups are process-wide, so the former ones are put back by a scope guard, which also
    // runs when an ASSERT leaves the test early.
    const auto restore = qScopeGuard([&] { platform::SetFileRuleAccounts(before); });
    SetText(m_dialog, "1000", data);
    platform::MessageBoxScript boxes;

    m_dialog.OnUpdateBase();

    EXPECT_TRUE(QFile::exists(database));
    // The expected words come from the rule itself, asked about the same path under the same
    // conditions: the file exists by now and the replaced look-ups are still in force until the
    // guard runs. The test thus needs no copy of the refusal's wording.
    const QString refusal = platform::ReachDatabaseFile(database, {}, false).refusal;
    ASSERT_TRUE(refusal.contains(parent)) << refusal.toStdString();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    const QString text = boxes.Boxes()[0].text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("数据库初始化失败\n基础数据库："))) << text.toStdString();
    // The refusal must be the last thing in the box, on a line of its own, so nothing from the
    // engine can follow it.
    EXPECT_TRUE(text.endsWith(QLatin1Char('\n') + refusal)) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("The database cannot be opened."))) << text.toStdString();
    EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("错误"));
}

TEST_F(SchemoreDialogTest, SaveWritesBothSectionsOwnerOnly)
{
    // A key in a section that the dialog does not write. It is read back at the end to show that
    // saving changes the dialog's own sections and does not rewrite the file from nothing.
    ASSERT_TRUE(WritePrivateProfileString("CTRL", "ComEx", QStringLiteral("COM3"), SettingsFile()));
    SetText(m_dialog, "1000", QStringLiteral("db.example"));
    SetText(m_dialog, "1001", QStringLiteral("venue"));
    SetText(m_dialog, "1002", QStringLiteral("clerk"));
    // The semicolon and the quotation mark have meanings of their own in INI files and in
    // connection strings, so this value shows that the password comes back from the file
    // unaltered.
    SetText(m_dialog, "1003", QStringLiteral("p;w\"1"));
    SetText(m_dialog, "1007", QString());
    // The typed texts are first copied into the members, then the provider is set on its member,
    // then everything is copied back to the widgets. Without the first call the last one would
    // overwrite the edits with the old member values.
    m_dialog.UpdateData(true);
    m_dialog.m_strBaseProvider = CSchemoreDlg::PostgresProvider();
    m_dialog.UpdateData(false);

    platform::MessageBoxScript boxes;
    m_dialog.OnSaveInfo();
    // One box and no question: global.dll has neither of the two sections yet, so there are no
    // settings to be replaced.
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{QStringLiteral("保存完成")});
    EXPECT_EQ(Setting("jdgl", "DATASERVER"), "db.example");
    EXPECT_EQ(Setting("jdgl", "DATA"), "venue");
    EXPECT_EQ(Setting("jdgl", "USER"), "clerk");
    EXPECT_EQ(Setting("jdgl", "PASSWORD"), "p;w\"1");
    EXPECT_EQ(Setting("jdgl", "PROVIDER"), "PostgreSQL");
    EXPECT_EQ(Setting("hygl", "DATA"), "hygl_vovu");
    EXPECT_EQ(Setting("hygl", "PASSWORD"), "");
    EXPECT_EQ(Setting("hygl", "PROVIDER"), "SQLite");
    EXPECT_EQ(Setting("CTRL", "ComEx"), "COM3");
    // Qt may report the owner's rights under the Owner flags, the User flags or both, so all four
    // are masked out. Whatever is left would be a right for the group or for others, or an execute
    // bit, and there must be none.
    EXPECT_EQ(QFile::permissions(SettingsFile()) & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFile::Permissions());
}

// ---- A workstation's settings -------------------------------------------------

namespace {

// A workstation set up for PostgreSQL over TLS, with a key the dialog does not show.
void WriteWorkstation(const QString& file)
{
    // One settings object is written twice with just the database name changed between the writes,
    // so both sections hold the same server, user, password and TLS keys. Tests that change one
    // section can then tell which of the two was touched.
    tablor::DatabaseSettings settings;
    settings.provider = QStringLiteral("PostgreSQL");
    settings.server = QStringLiteral("127.0.0.10");
    settings.database = QStringLiteral("jdglsystem");
    settings.user = QStringLiteral("venue");
    settings.password = QStringLiteral("stored-pw-1");
    settings.sslMode = QStringLiteral("verify-full");
    settings.sslRootCert = QStringLiteral("/etc/venue-suite/root.crt");
    ASSERT_TRUE(settings.Write(file, QStringLiteral("jdgl")));
    settings.database = QStringLiteral("hygl_vovu");
    ASSERT_TRUE(settings.Write(file, QStringLiteral("hygl")));
    ASSERT_TRUE(WritePrivateProfileString("hygl", "Extra", QStringLiteral("kept"), file));
}

QComboBox* Provider(CSchemoreDlg& dialog, const char* button)
{
    // The object name is the field's kind followed by the id of its group's update button:
    // "provider1008" for the base group, "provider1009" for the member group. The result is null
    // if there is no such widget, and the callers use it without a check.
    return dialog.findChild<QComboBox*>(QStringLiteral("provider") + QLatin1String(button));
}

QComboBox* SslMode(CSchemoreDlg& dialog, const char* button)
{
    return dialog.findChild<QComboBox*>(QStringLiteral("sslmode") + QLatin1String(button));
}

QLineEdit* RootCert(CSchemoreDlg& dialog, const char* button)
{
    return dialog.findChild<QLineEdit*>(QStringLiteral("sslrootcert") + QLatin1String(button));
}

} // namespace

TEST_F(SchemoreDialogTest, OpensWithWhatGlobalDllHoldsAndNeverShowsThePassword)
{
    WriteWorkstation(SettingsFile());
    // Leaves a file with the base section alone, so one ReadSettings has to take one group from
    // the file and the other from the defaults.
    ASSERT_TRUE(platform::RemoveProfileSection(QStringLiteral("hygl"), SettingsFile()));
    m_dialog.ReadSettings();
    EXPECT_EQ(Provider(m_dialog, "1008")->currentText(), QStringLiteral("PostgreSQL"));
    EXPECT_EQ(Text(m_dialog, "1000"), QStringLiteral("127.0.0.10"));
    EXPECT_EQ(Text(m_dialog, "1001"), QStringLiteral("jdglsystem"));
    EXPECT_EQ(Text(m_dialog, "1002"), QStringLiteral("venue"));
    EXPECT_EQ(Text(m_dialog, "1003"), QString());
    EXPECT_EQ(m_dialog.m_strBasePassword, QString());
    // The password field stays empty, and its placeholder shows that a password is stored without
    // telling it. The member group has nothing stored, so its placeholder is empty, as checked at
    // the end.
    const QString hint = testsupport::Edit(m_dialog, "1003")->placeholderText();
    EXPECT_FALSE(hint.isEmpty());
    EXPECT_FALSE(hint.contains(QStringLiteral("stored-pw-1")));
    // The member section is missing: the defaults.
    EXPECT_EQ(Provider(m_dialog, "1009")->currentText(), QStringLiteral("SQLite"));
    EXPECT_EQ(Text(m_dialog, "1004"), QDir::toNativeSeparators(m_folder.path()));
    EXPECT_EQ(Text(m_dialog, "1005"), QStringLiteral("hygl_vovu"));
    EXPECT_EQ(Text(m_dialog, "1006"), QStringLiteral("sa"));
    EXPECT_TRUE(testsupport::Edit(m_dialog, "1007")->placeholderText().isEmpty());
}

TEST_F(SchemoreDialogTest, SavingUnchangedSettingsAsksNothingAndKeepsEveryKey)
{
    WriteWorkstation(SettingsFile());
    m_dialog.ReadSettings();
    // Comparing the whole file byte by byte also catches a changed order, a dropped key or a
    // password overwritten by the empty edit, which reading single keys could miss.
    const QByteArray before = testsupport::ReadFile(SettingsFile());
    platform::MessageBoxScript boxes;
    m_dialog.OnSaveInfo();
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{QStringLiteral("保存完成")});
    EXPECT_EQ(testsupport::ReadFile(SettingsFile()), before);
}

struct ReplaceCase {
    const char* name;
    int answer;
    bool replaced;
};

class SchemoreDialogReplaceTest : public SchemoreDialogTest, public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(SchemoreDialogReplaceTest, SaveAsksBeforeReplacingDifferentSettings)
{
    const ReplaceCase& c = GetParam();
    WriteWorkstation(SettingsFile());
    m_dialog.ReadSettings();
    const QByteArray before = testsupport::ReadFile(SettingsFile());
    // One change in each group: a new server for the base group and a typed password for the
    // member group. The base password edit stays empty, which means "keep what is stored" and so
    // must not be listed as a change.
    SetText(m_dialog, "1000", QStringLiteral("db2.venue"));
    SetText(m_dialog, "1007", QStringLiteral("typed-pw-2"));

    platform::MessageBoxScript boxes;
    // The answer has to be set before OnSaveInfo, which asks its question and acts on the reply
    // within that one call.
    boxes.Answer(c.answer);
    m_dialog.OnSaveInfo();
    ASSERT_FALSE(boxes.Boxes().empty());
    const platform::RecordedMessageBox& question = boxes.Boxes()[0];
    EXPECT_EQ(question.caption, QStringLiteral("提示"));
    // In a message box type the lowest four bits select the buttons; higher bits hold the icon and
    // the default button. The mask lets the test check for Yes/No whatever icon is used.
    EXPECT_EQ(question.type & 0xF, unsigned(MB_YESNO));
    EXPECT_TRUE(question.text.contains(QStringLiteral("基础数据库 服务器：127.0.0.10 → db2.venue")))
        << question.text.toStdString();
    EXPECT_TRUE(question.text.contains(QStringLiteral("会员数据库 口令：将被替换"))) << question.text.toStdString();
    EXPECT_FALSE(question.text.contains(QStringLiteral("基础数据库 口令")));
    for (const char* password : {"stored-pw-1", "typed-pw-2"})
        EXPECT_FALSE(question.text.contains(QLatin1String(password))) << password;

    // After No the question is the one box shown, with no completion message, and the file is the
    // same to the byte, so neither section was written before the answer came.
    if (!c.replaced) {
        EXPECT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(testsupport::ReadFile(SettingsFile()), before);
        return;
    }
    EXPECT_EQ(boxes.Texts().back(), QStringLiteral("保存完成"));
    EXPECT_EQ(Setting("jdgl", "DATASERVER"), "db2.venue");
    // An empty password edit keeps the stored password; a typed one replaces it.
    EXPECT_EQ(Setting("jdgl", "PASSWORD"), "stored-pw-1");
    EXPECT_EQ(Setting("hygl", "PASSWORD"), "typed-pw-2");
    // Keys left as they were stay, also one the dialog does not show.
    EXPECT_EQ(Setting("jdgl", "SSLMODE"), "verify-full");
    EXPECT_EQ(Setting("hygl", "SSLROOTCERT"), "/etc/venue-suite/root.crt");
    EXPECT_EQ(Setting("hygl", "Extra"), "kept");
}

INSTANTIATE_TEST_SUITE_P(Answers, SchemoreDialogReplaceTest,
                         ::testing::Values(ReplaceCase{"no", IDNO, false}, ReplaceCase{"yes", IDYES, true}),
                         [](const ::testing::TestParamInfo<ReplaceCase>& info) { return std::string(info.param.name); });

TEST_F(SchemoreDialogTest, UpdateShowsThatItIsWorking)
{
    FillBothGroups();
    auto* status = m_dialog.findChild<QLabel*>(QStringLiteral("status"));
    ASSERT_NE(status, nullptr);
    // What the operator sees while the statements run.
    std::optional<Qt::CursorShape> cursor;
    QString statusText;
    // The observer runs inside OnUpdateMember, which is the one moment the wait cursor and the
    // status text can be seen. It records until it has caught a non-empty status, so later
    // statements do not overwrite it. It refers to locals of this test, so it has to be replaced
    // before they go out of scope.
    tablor::StatementObserver previous = tablor::SetStatementObserver([&](const QString&, const QVariantList&) {
        if (statusText.isEmpty()) {
            cursor = QApplication::overrideCursor() ? std::optional(QApplication::overrideCursor()->shape())
                                                    : std::nullopt;
            statusText = status->text();
        }
    });
    platform::MessageBoxScript boxes;
    m_dialog.OnUpdateMember();
    tablor::SetStatementObserver(previous);
    EXPECT_EQ(cursor, std::optional(Qt::WaitCursor));
    EXPECT_EQ(statusText, QStringLiteral("正在更新会员数据库，请稍候……"));
    // Qt keeps override cursors on a stack, so a null result means that each cursor set during the
    // update was also taken off again.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(status->text().isEmpty());
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{QStringLiteral("更新完成")});
}

// 更新 connects with the stored password, which is never shown, and with
// the TLS keys of global.dll as the dialog shows them.
TEST_F(SchemoreDialogTest, UpdateUsesTheStoredPasswordAndTlsKeys)
{
    const QString server = testsupport::PostgresServer();
    if (server.isEmpty())
        GTEST_SKIP() << "no PostgreSQL test cluster";
    const auto parsed = tablor::ConnectionString::Parse(server);
    ASSERT_TRUE(parsed.has_value());
    tablor::DatabaseSettings settings;
    settings.provider = QStringLiteral("PostgreSQL");
    settings.server = parsed->Value(QStringLiteral("Data Source"));
    // The process id in the name keeps test runs that share the cluster at the same time from
    // using each other's database.
    settings.database = QStringLiteral("schemore_dialog_%1").arg(QCoreApplication::applicationPid());
    settings.user = parsed->Value(QStringLiteral("User ID"));
    settings.password = parsed->Value(QStringLiteral("Password"));
    ASSERT_TRUE(settings.Write(SettingsFile(), QStringLiteral("jdgl")));
    // Drops the database from a destructor, so it is removed on each way out, a failing ASSERT
    // included. The connection string is built here, before the test writes SSLMODE=require, so
    // the drop does not depend on what global.dll holds later.
    struct Drop {
        QString connection;
        ~Drop()
        {
            QString error;
            tablor::DropDatabase(connection, error);
        }
    } drop{settings.ConnectionString()};
    m_dialog.ReadSettings();
    ASSERT_EQ(Text(m_dialog, "1003"), QString());

    platform::MessageBoxScript boxes;
    m_dialog.OnUpdateBase();
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{QStringLiteral("更新完成")});

    // The test cluster offers no TLS, so "require" must make the same connection fail. This shows
    // that the key read from global.dll reaches the connection.
    ASSERT_TRUE(WritePrivateProfileString("jdgl", "SSLMODE", QStringLiteral("require"), SettingsFile()));
    m_dialog.ReadSettings();
    ASSERT_EQ(SslMode(m_dialog, "1008")->currentText(), QStringLiteral("require"));
    boxes.Clear();
    m_dialog.OnUpdateBase();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    const QString text = boxes.Boxes()[0].text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("数据库初始化失败\n基础数据库：PostgreSQL，服务器 ") + settings.server
                                + QStringLiteral("，数据库 ") + settings.database + QStringLiteral("，sslmode require\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("SSL was required"))) << text.toStdString();
    EXPECT_FALSE(text.contains(settings.password));

    // The mode chosen in the dialog is the one used, before it is saved.
    SslMode(m_dialog, "1008")->setCurrentText(QStringLiteral("disable"));
    boxes.Clear();
    m_dialog.OnUpdateBase();
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{QStringLiteral("更新完成")});
    EXPECT_EQ(Setting("jdgl", "SSLMODE"), "require");
}

// Both groups show and save SSLMODE and SSLROOTCERT: read from global.dll,
// asked about like any other change, removed when emptied, taking input
// only for PostgreSQL.
TEST_F(SchemoreDialogTest, TlsFieldsAreShownAndSavedForBothSections)
{
    // A new installation: nothing to show yet, and SQLite takes no TLS.
    for (const char* button : {"1008", "1009"}) {
        // Entry 0 is the empty mode, which stands for "no SSLMODE key", as the list compared below
        // shows. Its place matters, since this test also selects index 0 to clear the mode.
        EXPECT_EQ(SslMode(m_dialog, button)->currentIndex(), 0) << button;
        EXPECT_FALSE(SslMode(m_dialog, button)->isEnabled()) << button;
        EXPECT_FALSE(RootCert(m_dialog, button)->isEnabled()) << button;
    }
    EXPECT_EQ(CSchemoreDlg::SslModes(), (QStringList{QString(), QStringLiteral("disable"), QStringLiteral("allow"),
                                                     QStringLiteral("prefer"), QStringLiteral("require"),
                                                     QStringLiteral("verify-ca"), QStringLiteral("verify-full")}));

    WriteWorkstation(SettingsFile());
    m_dialog.ReadSettings();
    for (const char* button : {"1008", "1009"}) {
        EXPECT_EQ(SslMode(m_dialog, button)->currentText(), QStringLiteral("verify-full")) << button;
        EXPECT_EQ(RootCert(m_dialog, button)->text(), QStringLiteral("/etc/venue-suite/root.crt")) << button;
        EXPECT_TRUE(SslMode(m_dialog, button)->isEnabled()) << button;
        EXPECT_TRUE(RootCert(m_dialog, button)->isEnabled()) << button;
    }
    EXPECT_EQ(m_dialog.m_strBaseSslMode, QStringLiteral("verify-full"));

    SslMode(m_dialog, "1008")->setCurrentText(QStringLiteral("require"));
    RootCert(m_dialog, "1009")->setText(QStringLiteral("/etc/venue-suite/other-root.crt"));
    platform::MessageBoxScript boxes;
    boxes.Answer(IDYES);
    m_dialog.OnSaveInfo();
    // The question and then the completion message. The first names both changes in one text, one
    // for each group, so a single Yes covers both sections.
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_TRUE(boxes.Boxes()[0].text.contains(QStringLiteral("基础数据库 加密：verify-full → require")))
        << boxes.Boxes()[0].text.toStdString();
    EXPECT_TRUE(boxes.Boxes()[0].text.contains(
        QStringLiteral("会员数据库 根证书：/etc/venue-suite/root.crt → /etc/venue-suite/other-root.crt")))
        << boxes.Boxes()[0].text.toStdString();
    EXPECT_EQ(Setting("jdgl", "SSLMODE"), "require");
    EXPECT_EQ(Setting("jdgl", "SSLROOTCERT"), "/etc/venue-suite/root.crt");
    EXPECT_EQ(Setting("hygl", "SSLMODE"), "verify-full");
    EXPECT_EQ(Setting("hygl", "SSLROOTCERT"), "/etc/venue-suite/other-root.crt");
    EXPECT_EQ(Setting("hygl", "PASSWORD"), "stored-pw-1");

    // Emptied fields remove the keys: libpq's defaults again.
    SslMode(m_dialog, "1009")->setCurrentIndex(0);
    RootCert(m_dialog, "1009")->clear();
    boxes.Clear();
    boxes.Answer(IDYES);
    m_dialog.OnSaveInfo();
    // The fallback text, not "", shows that the key itself is gone. The base section keeps its
    // mode, so emptying one group's fields leaves the other's keys alone.
    EXPECT_EQ(Setting("hygl", "SSLMODE"), "<absent>");
    EXPECT_EQ(Setting("hygl", "SSLROOTCERT"), "<absent>");
    EXPECT_EQ(Setting("jdgl", "SSLMODE"), "require");

    // Back to SQLite, the fields take no input.
    Provider(m_dialog, "1009")->setCurrentText(QStringLiteral("SQLite"));
    EXPECT_FALSE(SslMode(m_dialog, "1009")->isEnabled());
    EXPECT_FALSE(RootCert(m_dialog, "1009")->isEnabled());
    Provider(m_dialog, "1009")->setCurrentText(QStringLiteral("PostgreSQL"));
    EXPECT_TRUE(SslMode(m_dialog, "1009")->isEnabled());
}

// A mode written by hand that libpq does not list is shown as it is and
// saved unchanged, never replaced unseen.
TEST_F(SchemoreDialogTest, AnUnlistedTlsModeIsKeptAsWritten)
{
    WriteWorkstation(SettingsFile());
    ASSERT_TRUE(WritePrivateProfileString("jdgl", "SSLMODE", QStringLiteral("Verify_Full"), SettingsFile()));
    m_dialog.ReadSettings();
    // Read twice on purpose: the unlisted mode is added to the list as an extra entry, and a
    // second reading must not add it again. With the 7 listed modes the count has to be 8 and the
    // added entry has to be at index 7.
    m_dialog.ReadSettings();
    EXPECT_EQ(SslMode(m_dialog, "1008")->currentText(), QStringLiteral("Verify_Full"));
    EXPECT_EQ(SslMode(m_dialog, "1008")->findText(QStringLiteral("Verify_Full")), SslMode(m_dialog, "1008")->count() - 1);
    EXPECT_EQ(SslMode(m_dialog, "1008")->count(), CSchemoreDlg::SslModes().size() + 1);
    const QByteArray before = testsupport::ReadFile(SettingsFile());
    platform::MessageBoxScript boxes;
    m_dialog.OnSaveInfo();
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{QStringLiteral("保存完成")});
    EXPECT_EQ(testsupport::ReadFile(SettingsFile()), before);
}

// ---- A server that refuses the update ---------------------------------------

namespace {

// What the dialog tells of a PostgreSQL server that refuses the base group's
// settings: the database and where, then the refusal in Chinese naming the
// field (and the key of global.dll it is saved as), then the engine's words,
// except of a server that does not answer, which is told in Chinese alone;
// never the password.
struct RefusalCase {
    const char* name;
    const char* server;   // nullptr: the test cluster's
    const char* user;     // nullptr: the test cluster's
    const char* password; // nullptr: the test cluster's
    const char* sslMode;
    tablor::OpenRefusal refusal;
    const char* field;       // the field and key the text names
    const char* engineWords; // what the engine's words say
};

// googletest finds this function by the argument's type and uses it to describe a case. Without it
// the report would show the raw bytes of the struct, mostly pointers.
void PrintTo(const RefusalCase& c, std::ostream* out)
{
    *out << c.name;
}

class SchemoreRefusalTest : public SchemoreDialogTest, public ::testing::WithParamInterface<RefusalCase> {};

// Fills the base group for a PostgreSQL server and updates it; the one box shown.
QString UpdateBaseOn(CSchemoreDlg& dialog, const QString& server, const QString& database, const QString& user,
                     const QString& password, const QString& sslMode)
{
    // Takes in the widgets first so that the fields not set here keep their contents, then changes
    // the base group's members. The closing UpdateData(false) is needed because the update works
    // from what the widgets hold.
    dialog.UpdateData(true);
    dialog.m_strBaseProvider = CSchemoreDlg::PostgresProvider();
    dialog.m_strBaseServer = server;
    dialog.m_strBaseDatabase = database;
    dialog.m_strBaseUser = user;
    dialog.m_strBasePassword = password;
    dialog.m_strBaseSslMode = sslMode;
    dialog.UpdateData(false);
    platform::MessageBoxScript boxes;
    dialog.OnUpdateBase();
    // EXPECT is used since ASSERT cannot be used in a function that returns a value. The test is
    // marked as failed and goes on, so the empty list is checked before the first box is read.
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    if (boxes.Boxes().empty())
        return QString();
    EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("错误"));
    return boxes.Boxes()[0].text;
}

} // namespace

TEST_P(SchemoreRefusalTest, NamesTheFieldToMendInChinese)
{
    const auto cluster = tablor::ConnectionString::Parse(testsupport::PostgresServer());
    if (!cluster)
        GTEST_SKIP() << "no PostgreSQL test cluster";
    const RefusalCase& c = GetParam();
    // A null pointer takes the cluster's own value, while an empty string is used as it is. For
    // example, passwordEmpty passes "" and really connects without a password, whereas tlsRefused
    // passes nullptr and sends the right one.
    const auto value = [&](const char* given, const char* key) {
        return given ? QString::fromUtf8(given) : cluster->Value(QString::fromLatin1(key));
    };
    const QString server = value(c.server, "Data Source");
    const QString database = QStringLiteral("schemore_refused_%1").arg(QCoreApplication::applicationPid());
    const QString text = UpdateBaseOn(m_dialog, server, database, value(c.user, "User ID"),
                                      value(c.password, "Password"), QString::fromUtf8(c.sslMode));
    EXPECT_TRUE(text.startsWith(QStringLiteral("数据库初始化失败\n基础数据库：PostgreSQL，服务器 ") + server
                                + QStringLiteral("，数据库 ") + database))
        << text.toStdString();
    // The refusal has to start a line. When it is told in Chinese alone it must also end the text;
    // otherwise a line break and the engine's words have to follow it.
    const QString told = QLatin1Char('\n') + tablor::OpenRefusalText(c.refusal, false);
    EXPECT_TRUE(tablor::RefusalToldInChineseAlone(c.refusal) ? text.endsWith(told)
                                                              : text.contains(told + QLatin1Char('\n')))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8(c.field))) << text.toStdString();
    // Compares two truth values, so it checks both ways: the engine's words must be there for a
    // refusal that quotes them, and must be missing for one told in Chinese alone, such as the
    // server that does not answer.
    EXPECT_EQ(text.contains(QString::fromUtf8(c.engineWords)), !tablor::RefusalToldInChineseAlone(c.refusal))
        << text.toStdString();
    EXPECT_FALSE(text.contains(cluster->Value(QStringLiteral("Password"))));
}

// The first row uses port 1 on the loopback address, where no server is expected to listen, so it
// fails at once. An unknown user is expected as PasswordRefused because PostgreSQL does not tell
// it apart from a wrong password. The text for that refusal therefore has to name both the
// PASSWORD and the USER key, as the two rows check.
INSTANTIATE_TEST_SUITE_P(
    Servers, SchemoreRefusalTest,
    ::testing::Values(
        RefusalCase{"serverUnreachable", "127.0.0.1:1", nullptr, nullptr, "", tablor::OpenRefusal::ServerUnreachable,
                    "DATASERVER（服务器）", "Connection refused"},
        RefusalCase{"tlsRefused", nullptr, nullptr, nullptr, "require", tablor::OpenRefusal::TlsRefused,
                    "SSLMODE（加密）", "SSL was required"},
        RefusalCase{"passwordWrong", nullptr, nullptr, "not-the-password", "", tablor::OpenRefusal::PasswordRefused,
                    "PASSWORD（口令）", "password authentication failed"},
        RefusalCase{"passwordEmpty", nullptr, nullptr, "", "", tablor::OpenRefusal::PasswordWanted,
                    "PASSWORD（口令）", "no password supplied"},
        RefusalCase{"userUnknown", nullptr, "nobody_here", nullptr, "", tablor::OpenRefusal::PasswordRefused,
                    "USER（用户）", "nobody_here"}),
    [](const auto& info) { return std::string(info.param.name); });

// A server at its connection limit is told by the setting that bounds it,
// in Chinese alone (the server's words go to the log).
TEST_F(SchemoreDialogTest, AServerAtItsConnectionLimitIsToldByItsMaxConnections)
{
    if (testsupport::PostgresServer().isEmpty())
        GTEST_SKIP() << "no PostgreSQL test cluster";
    // A server of this test's own whose connections are all taken. It has to stay in scope until
    // the update has run, and using it leaves the shared cluster free for other tests.
    testsupport::FullPostgresServer full;
    ASSERT_TRUE(full.Full()) << full.Failure().toStdString();
    const auto server = tablor::ConnectionString::Parse(full.Connection());
    ASSERT_TRUE(server);
    const QString text = UpdateBaseOn(m_dialog, full.DataServer(), QStringLiteral("venue"),
                                      server->Value(QStringLiteral("User ID")),
                                      server->Value(QStringLiteral("Password")), QString());
    EXPECT_TRUE(text.startsWith(QStringLiteral("数据库初始化失败\n基础数据库：PostgreSQL，服务器 ") + full.DataServer()
                                + QStringLiteral("，数据库 venue\n")
                                + tablor::OpenRefusalText(tablor::OpenRefusal::ServerFull, false)))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("max_connections"))) << text.toStdString();
    // These are the server's own words for this condition, so finding them would mean that the
    // engine's message had been added to the Chinese text.
    EXPECT_FALSE(text.contains(QStringLiteral("too many clients"))) << text.toStdString();
    EXPECT_FALSE(text.contains(server->Value(QStringLiteral("Password"))));
}

TEST(SchemoreConnectionStringTest, QuotesValuesThatWouldBreakTheString)
{
    // The password holds both characters that matter in a connection string: the semicolon that
    // ends a value and the quotation mark that encloses one. Unquoted, it would be cut to "a" and
    // the rest read as another key, so the string is parsed again to check that all of a;b"c and
    // the server after it come back.
    const QString text = schemore::BuildConnectionString("PostgreSQL", "127.0.0.1:5432", "venue", "clerk", "a;b\"c");
    const auto parsed = tablor::ConnectionString::Parse(text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->Value("Password"), QStringLiteral("a;b\"c"));
    EXPECT_EQ(parsed->Value("Data Source"), QStringLiteral("127.0.0.1:5432"));
    EXPECT_EQ(parsed->ProviderKind(), tablor::Provider::PostgreSQL);
}
