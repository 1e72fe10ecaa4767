#include <Schemore/SchemaProcedure.h>
#include <Schemore/SchemoreDlg.h>

#include <platform/AppDir.h>
#include <platform/MessageBox.h>

#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QSysInfo>
#include <QVBoxLayout>

namespace {

const QString kNotice = QStringLiteral("提示");
const QString kError = QStringLiteral("错误");

struct GroupTexts {
    QString section;
    QString missingServer;
    QString missingDatabase;
    QString missingUser;
};

const GroupTexts kBaseTexts{QStringLiteral("jdgl"), QStringLiteral("请填写基础数据库服务器名称"),
                            QStringLiteral("请填写基础数据库名称"), QStringLiteral("请填写基础数据库用户")};
const GroupTexts kMemberTexts{QStringLiteral("hygl"), QStringLiteral("请填写会员数据库服务器名称"),
                              QStringLiteral("请填写会员数据库名称"), QStringLiteral("请填写会员数据库用户")};

// Runs the procedure for one group and tells the operator the outcome.
void UpdateDatabase(QWidget* owner, bool mainDatabase, const GroupTexts& texts, const QString& provider,
                    const QString& server, const QString& database, const QString& user, const QString& password,
                    const QString& settingsFile)
{
    if (server.isEmpty()) {
        MessageBox(owner, texts.missingServer, kNotice);
        return;
    }
    if (database.isEmpty()) {
        MessageBox(owner, texts.missingDatabase, kNotice);
        return;
    }
    if (user.isEmpty()) {
        MessageBox(owner, texts.missingUser, kNotice);
        return;
    }
    const QString connection = schemore::BuildConnectionString(provider, server, database, user, password);
    schemore::PrepareReport report;
    schemore::PrepareOptions options;
    if (mainDatabase) {
        options.adminPassword = schemore::AdminPasswordSetting(settingsFile);
        schemore::PrepareMainDatabase(connection, report, options);
    } else {
        schemore::PrepareMemberDatabase(connection, report, options);
    }
    if (!report.connected) {
        MessageBox(owner, QStringLiteral("数据库初始化失败"), kError);
        return;
    }
    if (report.Succeeded()) {
        MessageBox(owner, QStringLiteral("更新完成"), kNotice);
        return;
    }
    QStringList lines;
    for (const schemore::StepFailure& failure : report.failures)
        lines << failure.step + QStringLiteral(": ") + failure.error;
    MessageBox(owner, QStringLiteral("更新未完成，以下步骤失败：\n") + lines.join(QLatin1Char('\n')), kError);
}

} // namespace

CSchemoreDlg::CSchemoreDlg(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("102"));
    setWindowTitle(QStringLiteral("数据库更新"));
    setWindowIcon(style()->standardIcon(QStyle::SP_DriveHDIcon));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(BuildGroup(QStringLiteral("基础数据库"), 1000, 1008, m_base));
    layout->addWidget(BuildGroup(QStringLiteral("会员数据库"), 1004, 1009, m_member));
    auto* buttons = new QHBoxLayout;
    auto* save = new QPushButton(QStringLiteral("保存信息"), this);
    save->setObjectName(QStringLiteral("1012"));
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("1"));
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, &CSchemoreDlg::OnSaveInfo);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    // The dialog always opens with these values; it does not read global.dll.
    m_strAppDir = platform::AppDir();
    m_strBaseProvider = m_strMemberProvider = SqliteProvider();
    m_strBaseServer = m_strMemberServer = DefaultServer(SqliteProvider());
    m_strBaseDatabase = QStringLiteral("jdglsystem");
    m_strMemberDatabase = QStringLiteral("hygl_vovu");
    m_strBaseUser = m_strMemberUser = QStringLiteral("sa");
    UpdateData(false);
    resize(340, 330);
}

QWidget* CSchemoreDlg::BuildGroup(const QString& title, int firstId, int buttonId, Group& group)
{
    auto* box = new QGroupBox(title, this);
    auto* grid = new QGridLayout(box);
    group.provider = new QComboBox(box);
    group.provider->setObjectName(QStringLiteral("provider%1").arg(buttonId));
    group.provider->addItems({SqliteProvider(), PostgresProvider()});
    grid->addWidget(new QLabel(QStringLiteral("类  型"), box), 0, 0);
    grid->addWidget(group.provider, 0, 1);
    const QString labels[] = {QStringLiteral("服务器"), QStringLiteral("数据库"), QStringLiteral("用  户"),
                              QStringLiteral("口  令")};
    QLineEdit** edits[] = {&group.server, &group.database, &group.user, &group.password};
    for (int i = 0; i < 4; ++i) {
        *edits[i] = new QLineEdit(box);
        (*edits[i])->setObjectName(QString::number(firstId + i));
        grid->addWidget(new QLabel(labels[i], box), i + 1, 0);
        grid->addWidget(*edits[i], i + 1, 1);
    }
    // A password is typed unseen and cannot be copied out of the dialog.
    group.password->setEchoMode(QLineEdit::Password);
    auto* update = new QPushButton(QStringLiteral("更新"), box);
    update->setObjectName(QString::number(buttonId));
    grid->addWidget(update, 5, 1, Qt::AlignRight);
    connect(update, &QPushButton::clicked, this,
            buttonId == 1008 ? &CSchemoreDlg::OnUpdateBase : &CSchemoreDlg::OnUpdateMember);
    // Switching the engine swaps the server's default when it was not edited.
    connect(group.provider, &QComboBox::currentTextChanged, this, [this, &group](const QString& provider) {
        OnProviderChanged(group, provider == SqliteProvider() ? PostgresProvider() : SqliteProvider());
    });
    return box;
}

QString CSchemoreDlg::DefaultServer(const QString& provider) const
{
    if (provider == SqliteProvider())
        return QDir::toNativeSeparators(m_strAppDir.isEmpty() ? platform::AppDir() : m_strAppDir);
    return QSysInfo::machineHostName();
}

void CSchemoreDlg::OnProviderChanged(Group& group, const QString& previous)
{
    if (group.server->text() == DefaultServer(previous))
        group.server->setText(DefaultServer(group.provider->currentText()));
}

void CSchemoreDlg::UpdateData(bool save)
{
    struct Binding {
        Group& group;
        QString& provider;
        QString& server;
        QString& database;
        QString& user;
        QString& password;
    };
    Binding bindings[] = {
        {m_base, m_strBaseProvider, m_strBaseServer, m_strBaseDatabase, m_strBaseUser, m_strBasePassword},
        {m_member, m_strMemberProvider, m_strMemberServer, m_strMemberDatabase, m_strMemberUser, m_strMemberPassword},
    };
    for (Binding& binding : bindings) {
        if (save) {
            binding.provider = binding.group.provider->currentText();
            binding.server = binding.group.server->text();
            binding.database = binding.group.database->text();
            binding.user = binding.group.user->text();
            binding.password = binding.group.password->text();
        } else {
            const QSignalBlocker blocker(binding.group.provider);
            binding.group.provider->setCurrentText(binding.provider);
            binding.group.server->setText(binding.server);
            binding.group.database->setText(binding.database);
            binding.group.user->setText(binding.user);
            binding.group.password->setText(binding.password);
        }
    }
}

QString CSchemoreDlg::SettingsFile() const
{
    return QDir(m_strAppDir).filePath(QStringLiteral("global.dll"));
}

void CSchemoreDlg::OnUpdateBase()
{
    UpdateData(true);
    UpdateDatabase(this, true, kBaseTexts, m_strBaseProvider, m_strBaseServer, m_strBaseDatabase, m_strBaseUser,
                   m_strBasePassword, SettingsFile());
}

void CSchemoreDlg::OnUpdateMember()
{
    UpdateData(true);
    UpdateDatabase(this, false, kMemberTexts, m_strMemberProvider, m_strMemberServer, m_strMemberDatabase,
                   m_strMemberUser, m_strMemberPassword, SettingsFile());
}

void CSchemoreDlg::OnSaveInfo()
{
    UpdateData(true);
    const QString file = SettingsFile();
    const bool written =
        schemore::WriteConnectionSettings(file, kBaseTexts.section,
                                          {m_strBaseProvider, m_strBaseServer, m_strBaseDatabase, m_strBaseUser,
                                           m_strBasePassword})
        & schemore::WriteConnectionSettings(file, kMemberTexts.section,
                                            {m_strMemberProvider, m_strMemberServer, m_strMemberDatabase,
                                             m_strMemberUser, m_strMemberPassword});
    if (!written) {
        MessageBox(this, QStringLiteral("保存信息失败：无法写入 ") + QDir::toNativeSeparators(file), kError);
        return;
    }
    MessageBox(this, QStringLiteral("保存完成"), kNotice);
}
