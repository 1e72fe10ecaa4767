// The dialog: its defaults, the checks before an update, the outcome shown
// to the operator, and the connection settings it writes to global.dll.

#include <TestSupport.h>

#include <Schemore/SchemaProcedure.h>
#include <Schemore/SchemoreDlg.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/FaultInjection.h>

#include <platform/MessageBox.h>
#include <platform/PasswordHash.h>
#include <platform/Profile.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString Text(CSchemoreDlg& dialog, const char* id)
{
    auto* edit = dialog.findChild<QLineEdit*>(QString::fromUtf8(id));
    return edit ? edit->text() : QStringLiteral("<missing>");
}

void SetText(CSchemoreDlg& dialog, const char* id, const QString& text)
{
    auto* edit = dialog.findChild<QLineEdit*>(QString::fromUtf8(id));
    ASSERT_NE(edit, nullptr) << id;
    edit->setText(text);
}

class SchemoreDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_dialog.m_strAppDir = m_folder.path();
    }

    QString SettingsFile() const { return QDir(m_folder.path()).filePath(QStringLiteral("global.dll")); }
    QString Setting(const char* section, const char* key)
    {
        return GetPrivateProfileString(QString::fromUtf8(section), QString::fromUtf8(key), QStringLiteral("<absent>"),
                                       SettingsFile());
    }

    // Both groups on SQLite files in the scratch folder.
    void FillBothGroups()
    {
        for (const char* id : {"1000", "1004"})
            SetText(m_dialog, id, m_folder.path());
    }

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
    for (const char* id : {"1003", "1007"}) {
        auto* edit = m_dialog.findChild<QLineEdit*>(QString::fromUtf8(id));
        ASSERT_NE(edit, nullptr) << id;
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password) << id;
    }
    for (const char* id : {"1000", "1001", "1002", "1004", "1005", "1006"})
        EXPECT_EQ(m_dialog.findChild<QLineEdit*>(QString::fromUtf8(id))->echoMode(), QLineEdit::Normal) << id;
}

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
    platform::MessageBoxScript boxes;
    field.member ? m_dialog.OnUpdateMember() : m_dialog.OnUpdateBase();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, QString::fromUtf8(field.message));
    EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("提示"));
    EXPECT_FALSE(QDir(m_folder.path()).exists(field.member ? "hygl_vovu.db" : "jdglsystem.db"));
}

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
    ASSERT_TRUE(WritePrivateProfileString("Install", "AdminPassword", QStringLiteral("front-9"), SettingsFile()));
    platform::MessageBoxScript boxes;
    m_dialog.OnUpdateBase();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, QStringLiteral("更新完成"));
    EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("提示"));

    CADODatabase db;
    ASSERT_EQ(db.Open(schemore::BuildConnectionString("SQLite", m_folder.path(), "jdglsystem", "sa", "")), 1);
    CADORecordset rs(&db);
    ASSERT_EQ(rs.Open("select strdlkl from tbl_system_zhm where strdlzh=?", {QStringLiteral("admin")}), 1);
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_TRUE(platform::VerifyPassword(QStringLiteral("front-9"), rs.FieldString("strdlkl")));
}

TEST_F(SchemoreDialogTest, FailedStepIsShownInsteadOfCompletion)
{
    FillBothGroups();
    platform::MessageBoxScript boxes;
    tablor::testing::ClearFaults();
    tablor::testing::FailStatement(30);
    m_dialog.OnUpdateMember();
    tablor::testing::ClearFaults();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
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
    SetText(m_dialog, "1000", blocker.fileName() + QStringLiteral("/data"));
    platform::MessageBoxScript boxes;
    m_dialog.OnUpdateBase();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, QStringLiteral("数据库初始化失败"));
    EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("错误"));
}

TEST_F(SchemoreDialogTest, SaveWritesBothSectionsOwnerOnly)
{
    ASSERT_TRUE(WritePrivateProfileString("CTRL", "ComEx", QStringLiteral("COM3"), SettingsFile()));
    SetText(m_dialog, "1000", QStringLiteral("db.example"));
    SetText(m_dialog, "1001", QStringLiteral("venue"));
    SetText(m_dialog, "1002", QStringLiteral("clerk"));
    SetText(m_dialog, "1003", QStringLiteral("p;w\"1"));
    SetText(m_dialog, "1007", QString());
    m_dialog.UpdateData(true);
    m_dialog.m_strBaseProvider = CSchemoreDlg::PostgresProvider();
    m_dialog.UpdateData(false);

    platform::MessageBoxScript boxes;
    m_dialog.OnSaveInfo();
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
    EXPECT_EQ(QFile::permissions(SettingsFile()) & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFile::Permissions());
}

TEST(SchemoreConnectionStringTest, QuotesValuesThatWouldBreakTheString)
{
    const QString text = schemore::BuildConnectionString("PostgreSQL", "127.0.0.1:5432", "venue", "clerk", "a;b\"c");
    const auto parsed = tablor::ConnectionString::Parse(text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->Value("Password"), QStringLiteral("a;b\"c"));
    EXPECT_EQ(parsed->Value("Data Source"), QStringLiteral("127.0.0.1:5432"));
    EXPECT_EQ(parsed->ProviderKind(), tablor::Provider::PostgreSQL);
}
