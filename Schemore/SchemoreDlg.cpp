/*
 * Edits the connection settings of two databases, prepares either one on request, and stores both
 * in sections of global.dll. Values travel from the file into the member strings and on into the
 * controls. On the way back UpdateData(true) collects the controls, and Settings lays the strings
 * over the stored section. BindingOf lets one body of code serve both groups, with false for the
 * base database and true for the member one. An update works from the fields as typed without
 * saving them first, while a save compares them with the file and asks before replacing the
 * differences it finds.
 */
#include <Schemore/SchemaProcedure.h>
#include <Schemore/SchemoreDlg.h>

#include <Tablor/ConnectionString.h>
#include <Tablor/DatabaseSettings.h>

#include <platform/AppDir.h>
#include <platform/MessageBox.h>
#include <platform/PlainText.h>
#include <platform/Profile.h>
#include <platform/WaitCursor.h>

#include <QComboBox>
#include <QCoreApplication>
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

// The wording and starting values that tell one group from the other. `section` is both read and
// written, so a changed name would leave settings already saved behind.
struct GroupTexts {
    QString name;
    QString section;
    QString catalogue; // the database a new installation names
    QString missingServer;
    QString missingDatabase;
    QString missingUser;
};

const GroupTexts kBaseTexts{QStringLiteral("基础数据库"), QStringLiteral("jdgl"), QStringLiteral("jdglsystem"),
                            QStringLiteral("请填写基础数据库服务器名称"), QStringLiteral("请填写基础数据库名称"),
                            QStringLiteral("请填写基础数据库用户")};
const GroupTexts kMemberTexts{QStringLiteral("会员数据库"), QStringLiteral("hygl"), QStringLiteral("hygl_vovu"),
                              QStringLiteral("请填写会员数据库服务器名称"), QStringLiteral("请填写会员数据库名称"),
                              QStringLiteral("请填写会员数据库用户")};

bool IsPostgres(const QString& provider)
{
    // Case and outer spaces are ignored, so " postgresql " in a hand-edited file still counts as
    // PostgreSQL.
    return provider.trimmed().compare(CSchemoreDlg::PostgresProvider(), Qt::CaseInsensitive) == 0;
}

// The provider as the dialog offers it: PostgreSQL, or SQLite for anything else.
QString ShownProvider(const QString& provider)
{
    return IsPostgres(provider) ? CSchemoreDlg::PostgresProvider() : CSchemoreDlg::SqliteProvider();
}

// What saving `wanted` would change in a section global.dll already holds,
// one line a field; nothing when the file has no such section. A password
// is only said to change, never shown.
QStringList Differences(const GroupTexts& texts, const QString& file, const tablor::DatabaseSettings& wanted)
{
    if (platform::ProfileKeys(texts.section, file).isEmpty())
        return {};
    const tablor::DatabaseSettings stored = tablor::DatabaseSettings::Read(file, texts.section);
    const auto shown = [](const QString& value) { return value.isEmpty() ? QStringLiteral("（空）") : value; };
    QStringList lines;
    const auto compare = [&](const QString& label, const QString& before, const QString& after) {
        if (before != after)
            lines << QStringLiteral("%1 %2：%3 → %4").arg(texts.name, label, shown(before), shown(after));
    };
    // Both sides are normalised first, so a stored "postgresql" against the shown "PostgreSQL" is
    // not reported as a change.
    compare(QStringLiteral("类型"), ShownProvider(stored.provider), ShownProvider(wanted.provider));
    compare(QStringLiteral("服务器"), stored.server, wanted.server);
    compare(QStringLiteral("数据库"), stored.database, wanted.database);
    compare(QStringLiteral("用户"), stored.user, wanted.user);
    compare(QStringLiteral("加密"), stored.sslMode, wanted.sslMode);
    compare(QStringLiteral("根证书"), stored.sslRootCert, wanted.sslRootCert);
    // `wanted` comes from Settings, which keeps the stored password when the edit is empty, so
    // this line appears only after a different password was typed.
    if (stored.password != wanted.password)
        lines << texts.name + QStringLiteral(" 口令：将被替换");
    return lines;
}

} // namespace

CSchemoreDlg::CSchemoreDlg(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("102"));
    setWindowTitle(QStringLiteral("数据库更新"));
    setWindowIcon(style()->standardIcon(QStyle::SP_DriveHDIcon));

    auto* layout = new QVBoxLayout(this);
    // The first number names the server edit and the next three follow it: 1000 to 1003 here, 1004
    // to 1007 for the member group. The second number names the update button.
    layout->addWidget(BuildGroup(kBaseTexts.name, 1000, 1008, m_base));
    layout->addWidget(BuildGroup(kMemberTexts.name, 1004, 1009, m_member));
    // What an update is doing while it runs.
    m_status = platform::PlainLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    layout->addWidget(m_status);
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
    // Closing does not save; edits not yet written by the save button are dropped.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    // Must be set before ReadSettings, which finds global.dll through it.
    m_strAppDir = platform::AppDir();
    ReadSettings();
    resize(340, 430);
}

// The braces fill Binding by position and its text fields are all QString references, so two
// swapped names would still compile and silently cross two settings. Keep both lists in the order
// the struct declares.
CSchemoreDlg::Binding CSchemoreDlg::BindingOf(bool member)
{
    if (member)
        return {m_member,         m_strMemberProvider, m_strMemberServer,    m_strMemberDatabase,
                m_strMemberUser,  m_strMemberPassword, m_strMemberSslMode,   m_strMemberSslRootCert};
    return {m_base,        m_strBaseProvider, m_strBaseServer,  m_strBaseDatabase,
            m_strBaseUser, m_strBasePassword, m_strBaseSslMode, m_strBaseSslRootCert};
}

void CSchemoreDlg::ReadSettings()
{
    const QString file = SettingsFile();
    for (const bool member : {false, true}) {
        const GroupTexts& texts = member ? kMemberTexts : kBaseTexts;
        const Binding binding = BindingOf(member);
        // A section without keys counts as absent, and the group then starts from the defaults.
        const bool stored = !platform::ProfileKeys(texts.section, file).isEmpty();
        const tablor::DatabaseSettings settings =
            stored ? tablor::DatabaseSettings::Read(file, texts.section) : tablor::DatabaseSettings();
        binding.provider = ShownProvider(settings.provider);
        // Needs the provider set just above, because the default server depends on it: a folder
        // for SQLite, a host name for PostgreSQL.
        binding.server = stored ? settings.server : DefaultServer(binding.provider);
        binding.database = stored ? settings.database : texts.catalogue;
        binding.user = stored ? settings.user : QStringLiteral("sa");
        // Anything typed earlier is dropped as well; only the placeholder below tells that the
        // file holds a password.
        binding.password.clear();
        binding.sslMode = settings.sslMode.trimmed();
        binding.sslRootCert = settings.sslRootCert.trimmed();
        binding.group.password->setPlaceholderText(settings.password.isEmpty() ? QString()
                                                                               : QStringLiteral("已保存，不改请留空"));
    }
    UpdateData(false);
}

// Creates the controls of one group and stores their pointers in `group`. The provider handler
// keeps a reference to `group`, so it must live as long as the dialog, as m_base and m_member do.
// The widgets belong to the returned box.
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
    // Addresses of the pointers in `group`, so the loop can fill them in. The order must match
    // `labels`: with firstId 1004, i = 2 makes the user edit, named "1006", in grid row 3.
    QLineEdit** edits[] = {&group.server, &group.database, &group.user, &group.password};
    for (int i = 0; i < 4; ++i) {
        *edits[i] = new QLineEdit(box);
        (*edits[i])->setObjectName(QString::number(firstId + i));
        grid->addWidget(new QLabel(labels[i], box), i + 1, 0);
        grid->addWidget(*edits[i], i + 1, 1);
    }
    // A password is typed unseen and cannot be copied out of the dialog.
    group.password->setEchoMode(QLineEdit::Password);
    // TLS to the PostgreSQL server: SSLMODE and SSLROOTCERT of the section.
    group.sslMode = new QComboBox(box);
    group.sslMode->setObjectName(QStringLiteral("sslmode%1").arg(buttonId));
    group.sslMode->addItems(SslModes());
    // Only the caption changes: the entry still stands for the first item of SslModes().
    // UpdateData therefore reads the mode by index, or this caption would be saved as a mode.
    group.sslMode->setItemText(0, QStringLiteral("（默认）"));
    grid->addWidget(new QLabel(QStringLiteral("加  密"), box), 5, 0);
    grid->addWidget(group.sslMode, 5, 1);
    group.sslRootCert = new QLineEdit(box);
    group.sslRootCert->setObjectName(QStringLiteral("sslrootcert%1").arg(buttonId));
    group.sslRootCert->setPlaceholderText(QStringLiteral("根证书文件，如 /etc/venue-suite/root.crt"));
    grid->addWidget(new QLabel(QStringLiteral("根证书"), box), 6, 0);
    grid->addWidget(group.sslRootCert, 6, 1);
    auto* update = new QPushButton(QStringLiteral("更新"), box);
    update->setObjectName(QString::number(buttonId));
    grid->addWidget(update, 7, 1, Qt::AlignRight);
    connect(update, &QPushButton::clicked, this,
            buttonId == 1008 ? &CSchemoreDlg::OnUpdateBase : &CSchemoreDlg::OnUpdateMember);
    // Switching the engine swaps the server's default when it was not edited.
    connect(group.provider, &QComboBox::currentTextChanged, this, [this, &group](const QString& provider) {
        // The signal carries only the new provider, so the previous one is taken to be the other
        // of the two. A third provider would need the old value remembered.
        OnProviderChanged(group, provider == SqliteProvider() ? PostgresProvider() : SqliteProvider());
    });
    // The provider box starts on its first item, SQLite, so the TLS fields begin disabled.
    EnableTlsFields(group);
    return box;
}

QStringList CSchemoreDlg::SslModes()
{
    return tablor::SslModes();
}

void CSchemoreDlg::EnableTlsFields(Group& group)
{
    const bool postgres = IsPostgres(group.provider->currentText());
    group.sslMode->setEnabled(postgres);
    group.sslRootCert->setEnabled(postgres);
}

QString CSchemoreDlg::DefaultServer(const QString& provider) const
{
    // The match is exact, so callers pass one of the two offered names and not raw text from the
    // file. The folder fallback serves calls made before m_strAppDir is set.
    if (provider == SqliteProvider())
        return QDir::toNativeSeparators(m_strAppDir.isEmpty() ? platform::AppDir() : m_strAppDir);
    return QSysInfo::machineHostName();
}

void CSchemoreDlg::OnProviderChanged(Group& group, const QString& previous)
{
    // Only an untouched default is replaced. Going from SQLite to PostgreSQL turns the program
    // folder into this computer's name, while a typed "db01" stays.
    if (group.server->text() == DefaultServer(previous))
        group.server->setText(DefaultServer(group.provider->currentText()));
    EnableTlsFields(group);
}

// Handles both groups on each call. Saving fills the member strings without checking them;
// UpdateDatabase does its own checks afterwards.
void CSchemoreDlg::UpdateData(bool save)
{
    for (const bool member : {false, true}) {
        const Binding binding = BindingOf(member);
        if (save) {
            binding.provider = binding.group.provider->currentText();
            binding.server = binding.group.server->text();
            binding.database = binding.group.database->text();
            binding.user = binding.group.user->text();
            binding.password = binding.group.password->text();
            // An index inside SslModes() gives the mode's real name, whatever caption is shown. An
            // index past its end belongs to an entry added below for an unknown mode, whose text
            // is the mode itself.
            binding.sslMode = SslModes().value(binding.group.sslMode->currentIndex(),
                                               binding.group.sslMode->currentText());
            binding.sslRootCert = binding.group.sslRootCert->text().trimmed();
        } else {
            // Without the blocker, selecting the provider would run OnProviderChanged while the
            // server edit still holds its old text. The TLS fields are therefore enabled or
            // disabled explicitly at the end.
            const QSignalBlocker blocker(binding.group.provider);
            binding.group.provider->setCurrentText(binding.provider);
            binding.group.server->setText(binding.server);
            binding.group.database->setText(binding.database);
            binding.group.user->setText(binding.user);
            binding.group.password->setText(binding.password);
            // A mode libpq knows is chosen from the list; any other stored
            // text is shown as it is, so saving never changes it unseen.
            int mode = SslModes().indexOf(binding.sslMode);
            // Entries past the known modes were added by earlier calls. Searching them first keeps
            // a repeated load from adding the same unknown text twice.
            for (int i = SslModes().size(); mode < 0 && i < binding.group.sslMode->count(); ++i) {
                if (binding.group.sslMode->itemText(i) == binding.sslMode)
                    mode = i;
            }
            if (mode < 0) {
                binding.group.sslMode->addItem(binding.sslMode);
                mode = binding.group.sslMode->count() - 1;
            }
            binding.group.sslMode->setCurrentIndex(mode);
            binding.group.sslRootCert->setText(binding.sslRootCert);
            EnableTlsFields(binding.group);
        }
    }
}

QString CSchemoreDlg::SettingsFile() const
{
    return QDir(m_strAppDir).filePath(QStringLiteral("global.dll"));
}

tablor::DatabaseSettings CSchemoreDlg::Settings(bool member)
{
    // Works from the member strings, not the controls, so UpdateData(true) has to run first for
    // typed values to count.
    const Binding binding = BindingOf(member);
    tablor::DatabaseSettings settings =
        tablor::DatabaseSettings::Read(SettingsFile(), member ? kMemberTexts.section : kBaseTexts.section);
    settings.provider = binding.provider;
    settings.server = binding.server;
    settings.database = binding.database;
    settings.user = binding.user;
    settings.sslMode = binding.sslMode;
    settings.sslRootCert = binding.sslRootCert;
    if (!binding.password.isEmpty())
        settings.password = binding.password;
    return settings;
}

void CSchemoreDlg::UpdateDatabase(bool member)
{
    const GroupTexts& texts = member ? kMemberTexts : kBaseTexts;
    // Reads both groups, though only the chosen one is checked and used below.
    UpdateData(true);
    const tablor::DatabaseSettings settings = Settings(member);
    if (settings.server.isEmpty()) {
        MessageBox(this, texts.missingServer, kNotice);
        return;
    }
    if (settings.database.isEmpty()) {
        MessageBox(this, texts.missingDatabase, kNotice);
        return;
    }
    if (settings.user.isEmpty()) {
        MessageBox(this, texts.missingUser, kNotice);
        return;
    }
    // Built from the merged settings, so an empty password edit still connects with the stored
    // password.
    const QString connection = settings.ConnectionString();
    // Declared outside the block because it is read after the wait cursor is gone; the block ends
    // before any message box opens.
    schemore::PrepareReport report;
    {
        // The update takes seconds on the user-interface thread: say so
        // before it starts.
        platform::WaitCursor wait;
        m_status->setText(QStringLiteral("正在更新%1，请稍候……").arg(texts.name));
        // Lets the status text paint before the thread is blocked. Excluding user input keeps a
        // second click from starting another update inside this one.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        schemore::PrepareOptions options;
        if (member) {
            schemore::PrepareMemberDatabase(connection, report, options);
        } else {
            // Only the main database's procedure is given this setting, read from the same
            // global.dll.
            options.adminPassword = schemore::AdminPasswordSetting(SettingsFile());
            schemore::PrepareMainDatabase(connection, report, options);
        }
        m_status->clear();
    }
    if (!report.connected) {
        // Which database, where, and the engine's reason; never the password.
        QString text = QStringLiteral("数据库初始化失败\n") + texts.name;
        // The string is parsed again just to name the location; if that fails, the message goes
        // without it.
        if (const auto parsed = tablor::ConnectionString::Parse(connection))
            text += QStringLiteral("：") + parsed->Location();
        if (!report.failures.empty())
            text += QLatin1Char('\n') + report.failures.front().error;
        MessageBox(this, text, kError);
        return;
    }
    if (report.Succeeded()) {
        MessageBox(this, QStringLiteral("更新完成"), kNotice);
        return;
    }
    // The connection worked but some steps failed: each gets its own line, as "step: error".
    QStringList lines;
    for (const schemore::StepFailure& failure : report.failures)
        lines << failure.step + QStringLiteral(": ") + failure.error;
    MessageBox(this, QStringLiteral("更新未完成，以下步骤失败：\n") + lines.join(QLatin1Char('\n')), kError);
}

void CSchemoreDlg::OnUpdateBase()
{
    UpdateDatabase(false);
}

void CSchemoreDlg::OnUpdateMember()
{
    UpdateDatabase(true);
}

// Merges, compares and then writes both groups. Nothing is written before the question is
// answered, and any answer but yes leaves the file as it was.
void CSchemoreDlg::OnSaveInfo()
{
    UpdateData(true);
    const QString file = SettingsFile();
    // Both are merged with the file before the first write, so the comparison and the writes use
    // the same values.
    const std::pair<const GroupTexts&, tablor::DatabaseSettings> groups[] = {{kBaseTexts, Settings(false)},
                                                                             {kMemberTexts, Settings(true)}};
    // Settings that another installer wrote are replaced only when asked.
    QStringList changes;
    // A section the file lacks adds no lines, so a first save goes through without a question.
    for (const auto& [texts, settings] : groups)
        changes << Differences(texts, file, settings);
    if (!changes.isEmpty()
        && MessageBox(this,
                      QStringLiteral("global.dll 中的数据库设置与填写的不同：\n") + changes.join(QLatin1Char('\n'))
                          + QStringLiteral("\n是否替换？"),
                      kNotice, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
            != IDYES)
        return;
    // Write stands before `written` in the && so the second section is still tried after the first
    // fails; the other order would skip it.
    bool written = true;
    for (const auto& [texts, settings] : groups)
        written = settings.Write(file, texts.section) && written;
    // One of the two sections may have been written even so.
    if (!written) {
        MessageBox(this, QStringLiteral("保存信息失败：无法写入 ") + QDir::toNativeSeparators(file), kError);
        return;
    }
    MessageBox(this, QStringLiteral("保存完成"), kNotice);
}
