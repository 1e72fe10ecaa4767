#include <PreparedInstallation.h>

#include <DatabasePool.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <link.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace testsupport {

namespace {

bool IsPostgres(const tablor::DatabaseSettings& settings)
{
    return settings.provider.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0;
}

// A file's identity (device, inode, size, time of change), so that a rebuilt
// library or an edited data file names another prepared installation.
QByteArray FileIdentity(const QByteArray& path)
{
    struct stat info {};
    if (::stat(path.constData(), &info) != 0)
        return path + ":missing";
    return path + ':' + QByteArray::number(qulonglong(info.st_dev)) + ':' + QByteArray::number(qulonglong(info.st_ino))
        + ':' + QByteArray::number(qlonglong(info.st_size)) + ':' + QByteArray::number(qlonglong(info.st_mtim.tv_sec))
        + '.' + QByteArray::number(qlonglong(info.st_mtim.tv_nsec));
}

QByteArray FolderIdentity(const QString& path)
{
    QByteArray identity = QFile::encodeName(path);
    const QDir folder(path);
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden, QDir::Name))
        identity += '\n' + FileIdentity(QFile::encodeName(folder.filePath(name)));
    return identity;
}

// The program and every library it loaded: the code that makes an
// installation (the schema tool's, the data library's, the history's).
QByteArray CodeIdentity()
{
    QByteArray identity = FileIdentity(QFile::encodeName(QCoreApplication::applicationFilePath()));
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name && *info->dlpi_name)
                *static_cast<QByteArray*>(data) += '\n' + FileIdentity(QByteArray(info->dlpi_name));
            return 0;
        },
        &identity);
    return identity;
}

QString KeyOf(const schemore::InstallationOptions& options, const InstallationStep& step)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const auto add = [&](const QByteArray& part) {
        hash.addData(QByteArray::number(part.size()) + ':');
        hash.addData(part);
    };
    add("prepared installation 1");
    add(QByteArray::number(options.venueKind));
    add(options.venueName.toUtf8());
    for (const tablor::DatabaseSettings* settings : {&options.main, &options.member}) {
        // Not the database's name: that is the copy's own.
        for (const QString* value : {&settings->provider, &settings->server, &settings->user, &settings->password,
                                     &settings->driver, &settings->sslMode, &settings->sslRootCert})
            add(value->toUtf8());
    }
    add(options.sampleData.isEmpty() ? QByteArray() : FileIdentity(QFile::encodeName(options.sampleData)));
    add(options.regionData.isEmpty() ? QByteArray() : FileIdentity(QFile::encodeName(options.regionData)));
    add(options.memberPassword.toUtf8());
    add(options.broadcastAddress.toUtf8());
    add(QByteArray::number(options.tryOut));
    add(options.sampleFiles.isEmpty() ? QByteArray() : FolderIdentity(options.sampleFiles));
    add(options.prepare.adminPassword.toUtf8());
    add(QByteArray::number(options.prepare.compact));
    add(step.run ? step.name.toUtf8() : QByteArray());
    add(CodeIdentity());
    // What the tool writes of today (a try-out guest's stay, times of rows
    // it adds) is today's in every copy.
    add(QDate::currentDate().toString(Qt::ISODate).toLatin1());
    return QString::fromLatin1(hash.result().toHex().left(24));
}

QString TemplateRoot()
{
    const QString root = qEnvironmentVariable("SUITE_TEST_TEMPLATE_DIR", TestTemplateDir());
    return QDir::cleanPath(QDir(root).absolutePath());
}

// An exclusive lock on a file, which the system lets go when the process
// ends however it ends. Not passed to programs the tests start.
class FileLock {
public:
    explicit FileLock(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        if (m_fd < 0)
            return;
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(m_fd);
                m_fd = -1;
                return;
            }
        }
    }
    ~FileLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd;
};

// The server's "postgres" database, with the account of `settings`.
QString MaintenanceConnection(const tablor::DatabaseSettings& settings)
{
    tablor::DatabaseSettings maintenance = settings;
    maintenance.database = QStringLiteral("postgres");
    return maintenance.ConnectionString();
}

// Runs statements on the server's maintenance database (its connection
// string). The names in them are made here, never from outside.
bool RunOnServer(const QString& maintenance, const QStringList& statements, QString& error)
{
    CADODatabase server;
    if (!server.Open(maintenance)) {
        error = QStringLiteral("Cannot open the server's postgres database: ") + server.LastOpenError();
        return false;
    }
    try {
        for (const QString& statement : statements)
            std::unique_ptr<CADORecordset>(server.Query(statement));
    } catch (const CAdoError& failure) {
        error = failure.Description();
        return false;
    }
    return true;
}

QString Quoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// One prepared installation of the run.
struct Prepared {
    QString key;
    QString folder;
    QString mainCatalogue;   // PostgreSQL only
    QString memberCatalogue; // PostgreSQL only

    Prepared(const QString& root, const QString& key)
        : key(key)
        , folder(root + QLatin1Char('/') + key)
        , mainCatalogue(QStringLiteral("tpl_%1_main").arg(key))
        , memberCatalogue(QStringLiteral("tpl_%1_member").arg(key))
    {
    }
    // Written once the installation is whole; its absence means "make it (again)".
    QString ReadyMarker() const { return folder + QStringLiteral(".ready"); }
    QString Lock() const { return folder + QStringLiteral(".lock"); }
};

// The marker of a prepared installation or database made whole.
bool MarkReady(const Prepared& prepared, QString& error)
{
    QFile ready(prepared.ReadyMarker());
    if (!ready.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("Cannot write %1").arg(prepared.ReadyMarker());
        return false;
    }
    return true;
}

// Makes the prepared installation; called with its lock held. What an
// earlier, interrupted making left is removed first.
bool Make(const Prepared& prepared, const schemore::InstallationOptions& options, const InstallationStep& step,
          QString& error)
{
    QFile::remove(prepared.ReadyMarker());
    if (QFileInfo::exists(prepared.folder) && !QDir(prepared.folder).removeRecursively()) {
        error = QStringLiteral("Cannot remove %1").arg(prepared.folder);
        return false;
    }
    schemore::InstallationOptions made = options;
    const bool postgres = IsPostgres(options.main);
    if (postgres) {
        made.main.database = prepared.mainCatalogue;
        made.member.database = prepared.memberCatalogue;
        if (!RunOnServer(MaintenanceConnection(options.main),
                         {QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(Quoted(prepared.mainCatalogue)),
                          QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(Quoted(prepared.memberCatalogue))},
                         error))
            return false;
    }
    if (!schemore::MakeInstallation(prepared.folder, made, error))
        return false;
    if (step.run
        && !step.run(InstalledConnection(made.main, prepared.folder, "jdglsystem"),
                     InstalledConnection(made.member, prepared.folder, "hygl_vovu"), error)) {
        error = step.name + QStringLiteral(": ") + error;
        return false;
    }
    // Nobody connects to the originals any more, so copying them never
    // waits for a session.
    if (postgres
        && !RunOnServer(MaintenanceConnection(options.main),
                        {QStringLiteral("ALTER DATABASE %1 WITH ALLOW_CONNECTIONS false").arg(Quoted(prepared.mainCatalogue)),
                         QStringLiteral("ALTER DATABASE %1 WITH ALLOW_CONNECTIONS false").arg(Quoted(prepared.memberCatalogue))},
                        error))
        return false;
    return MarkReady(prepared, error);
}

// Makes the prepared installation or database by `make` (called with its
// lock held) unless this process or another has.
bool EnsureMade(const Prepared& prepared, const std::function<bool(QString& error)>& make, QString& error)
{
    static std::mutex mutex;
    static QSet<QString> made;
    std::lock_guard guard(mutex);
    if (made.contains(prepared.key))
        return true;
    if (!QFile::exists(prepared.ReadyMarker())) {
        if (!QDir().mkpath(QFileInfo(prepared.folder).path())) {
            error = QStringLiteral("Cannot make %1").arg(QFileInfo(prepared.folder).path());
            return false;
        }
        FileLock lock(prepared.Lock());
        if (!lock.Held()) {
            error = QStringLiteral("Cannot lock %1").arg(prepared.Lock());
            return false;
        }
        if (!QFile::exists(prepared.ReadyMarker()) && !make(error))
            return false;
    }
    made.insert(prepared.key);
    return true;
}


// Gives `to` the mode bits of `from` as they are (QFile's permissions are
// what the running user may do, not the file's bits, and differ for root).
bool CopyMode(const QString& from, const QString& to, QString& error)
{
    struct stat info {};
    if (::stat(QFile::encodeName(from).constData(), &info) != 0
        || ::chmod(QFile::encodeName(to).constData(), info.st_mode & 07777) != 0) {
        error = QStringLiteral("Cannot give %1 the mode of %2").arg(to, from);
        return false;
    }
    return true;
}

// Copies the files of `from` into `to` with their modes.
bool CopyFiles(const QString& from, const QString& to, QString& error)
{
    const QDir source(from);
    for (const QFileInfo& entry :
         source.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString target = QDir(to).filePath(entry.fileName());
        if (entry.isDir()) {
            if (!QDir().mkpath(target) || !CopyFiles(entry.filePath(), target, error))
                return false;
        } else if (!QFile::copy(entry.filePath(), target)) {
            error = QStringLiteral("Cannot copy %1 to %2").arg(entry.filePath(), target);
            return false;
        }
        if (!CopyMode(entry.filePath(), target, error))
            return false;
    }
    return true;
}

// Writes the copy's folder and databases where the settings file names the
// prepared installation's.
bool RenameInSettings(const QString& settingsFile, const QList<std::pair<QString, QString>>& renames, QString& error)
{
    QFile file(settingsFile);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Cannot read %1").arg(settingsFile);
        return false;
    }
    QByteArray text = file.readAll();
    file.close();
    for (const auto& [from, to] : renames)
        text.replace(from.toUtf8(), to.toUtf8());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size()) {
        error = QStringLiteral("Cannot write %1").arg(settingsFile);
        return false;
    }
    return true;
}

} // namespace

QString InstalledConnection(const tablor::DatabaseSettings& given, const QString& folder, const char* catalogue)
{
    tablor::DatabaseSettings settings = given;
    if (settings.provider.isEmpty()) {
        settings.provider = QStringLiteral("SQLite");
        settings.server = folder;
        settings.database = QString::fromLatin1(catalogue);
    }
    return settings.ConnectionString();
}

bool CopyPreparedInstallation(const QString& folder, const schemore::InstallationOptions& options,
                              const InstallationStep& step, QString& error, std::pair<QString, QString>& copies)
{
    if (IsPostgres(options.main) != IsPostgres(options.member)) {
        error = QStringLiteral("Both databases must be on one engine.");
        return false;
    }
    const Prepared prepared(TemplateRoot(), KeyOf(options, step));
    if (!EnsureMade(prepared, [&](QString& why) { return Make(prepared, options, step, why); }, error))
        return false;
    if (!CopyFiles(prepared.folder, folder, error))
        return false;
    QList<std::pair<QString, QString>> renames{{prepared.folder, folder}};
    if (IsPostgres(options.main)) {
        // Copies kept by this process for its next test, brought back to
        // the prepared rows (DatabasePool.h).
        const QString server = MaintenanceConnection(options.main);
        const QString main = TakeDatabaseCopy(server, prepared.mainCatalogue, error);
        if (main.isEmpty())
            return false;
        const QString member = TakeDatabaseCopy(server, prepared.memberCatalogue, error);
        if (member.isEmpty()) {
            GiveDatabaseCopyBack(server, main);
            return false;
        }
        renames.append({prepared.mainCatalogue, main});
        renames.append({prepared.memberCatalogue, member});
        copies = {main, member};
    }
    return RenameInSettings(QDir(folder).filePath(QStringLiteral("global.dll")), renames, error);
}

namespace {

QString KeyOf(const QString& server, ScratchSchema schema, const schemore::PrepareOptions& options)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const auto add = [&](const QByteArray& part) {
        hash.addData(QByteArray::number(part.size()) + ':');
        hash.addData(part);
    };
    add("prepared database 1");
    add(server.toUtf8());
    add(schema == ScratchSchema::Main ? "main" : "member");
    add(options.adminPassword.toUtf8());
    add(QByteArray::number(options.compact));
    add(QByteArray::number(options.statistics));
    add(CodeIdentity());
    add(QDate::currentDate().toString(Qt::ISODate).toLatin1());
    return QString::fromLatin1(hash.result().toHex().left(24));
}

// The prepared SQLite database's catalogue in its folder.
const QString kPreparedFile = QStringLiteral("prepared");

// The connection string of the prepared database itself.
QString PreparedConnection(const Prepared& prepared, const QString& server)
{
    if (server.isEmpty())
        return QStringLiteral("Provider=SQLite;Data Source=%1;Initial Catalog=%2").arg(prepared.folder, kPreparedFile);
    return server + QStringLiteral(";Initial Catalog=") + prepared.mainCatalogue;
}

// Makes the prepared database as a test's empty scratch database is made
// (ScratchDatabase), then has the schema tool prepare it.
bool MakeDatabase(const Prepared& prepared, const QString& server, ScratchSchema schema,
                  const schemore::PrepareOptions& options, QString& error)
{
    QFile::remove(prepared.ReadyMarker());
    if (QFileInfo::exists(prepared.folder) && !QDir(prepared.folder).removeRecursively()) {
        error = QStringLiteral("Cannot remove %1").arg(prepared.folder);
        return false;
    }
    const QString connection = PreparedConnection(prepared, server);
    const QString maintenance = server + QStringLiteral(";Initial Catalog=postgres");
    if (server.isEmpty()) {
        if (!tablor::CreateDatabase(connection, error))
            return false;
    } else if (!RunOnServer(maintenance,
                            {QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(Quoted(prepared.mainCatalogue)),
                             QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0 STRATEGY FILE_COPY")
                                 .arg(Quoted(prepared.mainCatalogue))},
                            error)) {
        return false;
    }
    schemore::PrepareReport report;
    const bool done = schema == ScratchSchema::Main ? schemore::PrepareMainDatabase(connection, report, options)
                                                         : schemore::PrepareMemberDatabase(connection, report, options);
    if (!done || !report.Succeeded()) {
        error = QStringLiteral("The schema tool could not prepare %1").arg(connection.section(u';', -1));
        for (const schemore::StepFailure& failure : report.failures)
            error += QStringLiteral("\n%1: %2").arg(failure.step, failure.error);
        return false;
    }
    // Nobody connects to the original any more, so copying it never waits
    // for a session.
    if (!server.isEmpty()
        && !RunOnServer(maintenance,
                        {QStringLiteral("ALTER DATABASE %1 WITH ALLOW_CONNECTIONS false").arg(Quoted(prepared.mainCatalogue))},
                        error))
        return false;
    return MarkReady(prepared, error);
}

} // namespace

namespace {

// The run's prepared database of `options`, made first when there is none.
std::optional<Prepared> PreparedDatabase(const QString& server, ScratchSchema schema,
                                         const schemore::PrepareOptions& options, QString& error)
{
    Prepared prepared(TemplateRoot(), KeyOf(server, schema, options));
    prepared.mainCatalogue = QStringLiteral("tpl_%1_db").arg(prepared.key);
    if (!EnsureMade(prepared, [&](QString& why) { return MakeDatabase(prepared, server, schema, options, why); },
                    error))
        return std::nullopt;
    return prepared;
}

} // namespace

QString TakePreparedDatabaseCopy(const QString& server, ScratchSchema schema, const schemore::PrepareOptions& options,
                                 QString& error)
{
    const std::optional<Prepared> prepared = PreparedDatabase(server, schema, options, error);
    if (!prepared)
        return QString();
    return TakeDatabaseCopy(server + QStringLiteral(";Initial Catalog=postgres"), prepared->mainCatalogue, error);
}

bool CopyPreparedDatabase(const QString& server, ScratchSchema schema, const schemore::PrepareOptions& options,
                          const QString& folder, const QString& catalogue, QString& error)
{
    const std::optional<Prepared> made = PreparedDatabase(server, schema, options, error);
    if (!made)
        return false;
    const Prepared& prepared = *made;
    if (server.isEmpty()) {
        // The file alone: the schema tool's connection is closed, so its
        // log is in the file and gone.
        const QString from = QDir(prepared.folder).filePath(kPreparedFile + QStringLiteral(".db"));
        const QString to = QDir(folder).filePath(catalogue + QStringLiteral(".db"));
        if (!QFile::copy(from, to)) {
            error = QStringLiteral("Cannot copy %1 to %2").arg(from, to);
            return false;
        }
        return CopyMode(from, to, error);
    }
    return RunOnServer(server + QStringLiteral(";Initial Catalog=postgres"),
                       {QStringLiteral("CREATE DATABASE %1 TEMPLATE %2 STRATEGY FILE_COPY")
                            .arg(Quoted(catalogue.toLower()), Quoted(prepared.mainCatalogue))},
                       error);
}

} // namespace testsupport
