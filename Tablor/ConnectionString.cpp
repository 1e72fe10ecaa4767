#include <Tablor/ConnectionString.h>

#include <platform/AppDir.h>
#include <platform/FileRule.h>
#include <platform/ProgramFiles.h>
#include <platform/Reporting.h>

#include <Tablor/detail/Connection.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>
#include <QSysInfo>

#include <odbcinst.h>

#include <dlfcn.h>
#include <elf.h>

#include <cerrno>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace tablor {

std::optional<ConnectionString> ConnectionString::Parse(const QString& text)
{
    ConnectionString result;
    qsizetype position = 0;
    const qsizetype length = text.size();
    while (position < length) {
        // Skip blanks and empty parts.
        while (position < length && (text[position].isSpace() || text[position] == QLatin1Char(';')))
            ++position;
        if (position >= length)
            break;
        const qsizetype equals = text.indexOf(QLatin1Char('='), position);
        const qsizetype semicolon = text.indexOf(QLatin1Char(';'), position);
        if (equals < 0 || (semicolon >= 0 && semicolon < equals))
            return std::nullopt;
        const QString key = text.mid(position, equals - position).trimmed().toLower();
        if (key.isEmpty())
            return std::nullopt;
        position = equals + 1;
        while (position < length && text[position] == QLatin1Char(' '))
            ++position;
        QString value;
        if (position < length && (text[position] == QLatin1Char('"') || text[position] == QLatin1Char('\''))) {
            const QChar quote = text[position++];
            bool closed = false;
            while (position < length) {
                if (text[position] == quote) {
                    // A doubled quote stands for itself.
                    if (position + 1 < length && text[position + 1] == quote) {
                        value += quote;
                        position += 2;
                        continue;
                    }
                    ++position;
                    closed = true;
                    break;
                }
                value += text[position++];
            }
            if (!closed)
                return std::nullopt;
            while (position < length && text[position].isSpace())
                ++position;
            if (position < length && text[position] != QLatin1Char(';'))
                return std::nullopt;
        } else {
            const qsizetype end = semicolon < 0 ? length : semicolon;
            value = text.mid(position, end - position).trimmed();
            position = end;
        }
        if (!result.values.contains(key))
            result.values.insert(key, value);
    }
    return result;
}

namespace {

// The names a SQL Server provider goes by in the suite's settings.
bool IsSqlServerProvider(const QString& name)
{
    static const char* const names[] = {"SQLOLEDB", "SQL Server", "SQLServer", "MSSQL", "MSOLEDBSQL", "SQLNCLI",
                                        "SQLNCLI10", "SQLNCLI11"};
    for (const char* candidate : names)
        if (name.compare(QLatin1String(candidate), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

std::optional<Provider> ConnectionString::ProviderKind() const
{
    const QString name = Value(QStringLiteral("provider")).trimmed();
    if (name.isEmpty() || name.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0)
        return Provider::SQLite;
    if (name.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0)
        return Provider::PostgreSQL;
    if (name.compare(QLatin1String("ODBC"), Qt::CaseInsensitive) == 0 || IsSqlServerProvider(name))
        return Provider::Odbc;
    return std::nullopt;
}

QString ConnectionString::Quote(const QString& value)
{
    const bool plain = !value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('"'))
        && !value.contains(QLatin1Char('\'')) && value.trimmed() == value;
    if (plain)
        return value;
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString ConnectionString::Build(const QString& provider, const QString& server, const QString& database,
                                const QString& user, const QString& password, const QString& driver)
{
    const QString engine = provider.trimmed().isEmpty() ? QStringLiteral("SQLite") : provider.trimmed();
    QString text = QStringLiteral("Provider=%1;Password=%2;Persist Security Info=True;User ID=%3;Initial Catalog=%4;"
                                  "Data Source=%5")
                       .arg(Quote(engine), Quote(password), Quote(user), Quote(database), Quote(server));
    if (!driver.trimmed().isEmpty())
        text += QStringLiteral(";Driver=") + Quote(driver.trimmed());
    return text;
}

QString ConnectionString::Location() const
{
    const QString catalogue = Value(QStringLiteral("Initial Catalog")).trimmed();
    QString server = Value(QStringLiteral("Data Source")).trimmed();
    const auto kind = ProviderKind();
    if (kind == Provider::SQLite) {
        // The file OpenSqlite looks for.
        if (server.isEmpty())
            server = platform::AppDir();
        return QStringLiteral("SQLite，文件 ") + QDir(server).filePath(catalogue + QStringLiteral(".db"));
    }
    QString text = Value(QStringLiteral("provider")).trimmed();
    if (kind == Provider::PostgreSQL && server.isEmpty())
        server = QStringLiteral("127.0.0.1");
    text += QStringLiteral("，服务器 ") + server + QStringLiteral("，数据库 ") + catalogue;
    const QString sslMode = Value(QStringLiteral("SSL Mode")).trimmed();
    if (!sslMode.isEmpty())
        text += QStringLiteral("，sslmode ") + sslMode;
    return text;
}

namespace {

// How a driver reads braced values. FreeTDS ends one at its first '}' and
// knows no doubling, so it cannot be handed a '}' at all. The PostgreSQL
// driver takes the braces off the password only and keeps them, as part of
// the value, in every other attribute. The others follow the ODBC rule:
// braces, "}}" for one '}'.
enum class BraceReading { Standard, FreeTds, PasswordOnly };

// One entry of unixODBC's settings ("ODBCINST.INI" or "ODBC.INI"), read as
// the driver manager reads it; empty when absent.
QString OdbcSetting(const QString& section, const char* key, const char* file)
{
    char value[1024] = {};
    const int length = SQLGetPrivateProfileString(section.toUtf8().constData(), key, "", value, int(sizeof(value)),
                                                  file);
    return length > 0 ? QString::fromUtf8(value, std::min<int>(length, int(sizeof(value)) - 1)).trimmed()
                      : QString();
}

// Reads `count` items of T at `offset`; false when the file ends first.
template <class T>
bool ReadAt(QFile& file, quint64 offset, T* items, size_t count = 1)
{
    const qint64 bytes = qint64(sizeof(T) * count);
    return file.seek(qint64(offset)) && file.read(reinterpret_cast<char*>(items), bytes) == bytes;
}

// The DT_SONAME of an ELF shared object of one class, read through its
// program headers as the dynamic linker reads it; empty when it has none.
template <class Header, class ProgramHeader, class Dynamic>
QString SonameOf(QFile& file)
{
    Header header{};
    if (!ReadAt(file, 0, &header) || header.e_phentsize != sizeof(ProgramHeader) || header.e_phnum > 512)
        return QString();
    std::vector<ProgramHeader> segments(header.e_phnum);
    if (segments.empty() || !ReadAt(file, header.e_phoff, segments.data(), segments.size()))
        return QString();
    std::vector<Dynamic> dynamic;
    for (const ProgramHeader& segment : segments) {
        if (segment.p_type != PT_DYNAMIC || segment.p_filesz > (1u << 20))
            continue;
        dynamic.resize(segment.p_filesz / sizeof(Dynamic));
        if (dynamic.empty() || !ReadAt(file, segment.p_offset, dynamic.data(), dynamic.size()))
            return QString();
    }
    quint64 strings = 0;
    quint64 soname = 0;
    bool named = false;
    for (const Dynamic& entry : dynamic) {
        if (entry.d_tag == DT_NULL)
            break;
        if (entry.d_tag == DT_STRTAB)
            strings = entry.d_un.d_ptr;
        if (entry.d_tag == DT_SONAME) {
            soname = entry.d_un.d_val;
            named = true;
        }
    }
    if (!named)
        return QString();
    // The string table is given by its address once loaded: the segment
    // that holds that address tells where it is in the file.
    for (const ProgramHeader& segment : segments) {
        if (segment.p_type != PT_LOAD || strings < segment.p_vaddr || strings >= segment.p_vaddr + segment.p_filesz)
            continue;
        char name[256] = {};
        const quint64 at = segment.p_offset + (strings - segment.p_vaddr) + soname;
        if (!file.seek(qint64(at)))
            return QString();
        const qint64 read = file.read(name, sizeof(name) - 1);
        return read > 0 ? QString::fromLatin1(name, qsizetype(qstrnlen(name, size_t(read)))) : QString();
    }
    return QString();
}

// The soname of the shared object at `path` (links followed); empty when
// it is no ELF file of this machine's byte order or has none.
QString LibrarySoname(const QString& path)
{
    QFile file(QFileInfo(path).canonicalFilePath());
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly))
        return QString();
    unsigned char ident[EI_NIDENT] = {};
    if (!ReadAt(file, 0, ident, EI_NIDENT) || memcmp(ident, ELFMAG, SELFMAG) != 0)
        return QString();
    const unsigned char order = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? ELFDATA2LSB : ELFDATA2MSB;
    if (ident[EI_DATA] != order)
        return QString();
    if (ident[EI_CLASS] == ELFCLASS64)
        return SonameOf<Elf64_Ehdr, Elf64_Phdr, Elf64_Dyn>(file);
    if (ident[EI_CLASS] == ELFCLASS32)
        return SonameOf<Elf32_Ehdr, Elf32_Phdr, Elf32_Dyn>(file);
    return QString();
}

// The file the driver manager loads for a library entry: a path as it
// is; a bare name through the library search path, then the driver
// manager's own folders (its library folder and the "odbc" folder in it).
QString LibraryFile(const QString& library)
{
    if (library.contains(QLatin1Char('/')))
        return library;
    QStringList folders;
    for (const char* variable : {"LTDL_LIBRARY_PATH", "LD_LIBRARY_PATH"})
        folders += QString::fromLocal8Bit(qgetenv(variable)).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    Dl_info installer{};
    if (dladdr(reinterpret_cast<void*>(&SQLGetPrivateProfileString), &installer) != 0 && installer.dli_fname) {
        const QString folder = QFileInfo(QString::fromLocal8Bit(installer.dli_fname)).absolutePath();
        folders << folder << folder + QStringLiteral("/odbc");
    }
    folders << QStringLiteral("/usr/lib") << QStringLiteral("/lib");
    for (const QString& folder : folders) {
        const QString candidate = QDir(folder).filePath(library);
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return QString();
}

// Which driver a library is: by what the file is (its soname), whatever it
// or a link to it is called; by its file name and, for a link, the name of
// the file it leads to, when it cannot be read.
std::optional<BraceReading> ReadingOfLibrary(const QString& library)
{
    const QString file = LibraryFile(library);
    QStringList names;
    const QString soname = file.isEmpty() ? QString() : LibrarySoname(file);
    if (!soname.isEmpty()) {
        names << soname;
    } else {
        names << QFileInfo(library).fileName();
        const QString target = QFileInfo(file.isEmpty() ? library : file).canonicalFilePath();
        if (!target.isEmpty())
            names << QFileInfo(target).fileName();
    }
    for (const QString& name : names) {
        if (name.contains(QLatin1String("tdsodbc"), Qt::CaseInsensitive))
            return BraceReading::FreeTds;
        if (name.contains(QLatin1String("psqlodbc"), Qt::CaseInsensitive))
            return BraceReading::PasswordOnly;
    }
    return std::nullopt;
}

// The rule of the driver the connection reaches: decided by the library
// the driver manager will load for it, so FreeTDS registered under any name
// is read as FreeTDS. Only a driver that is registered nowhere is judged by
// its name.
BraceReading BraceReadingOf(const QString& driver, const QString& dsn)
{
    QString library = OdbcDriverLibrary(driver);
    if (driver.isEmpty() && !dsn.isEmpty())
        library = OdbcDriverLibrary(OdbcSetting(dsn, "Driver", "ODBC.INI"));
    if (!library.isEmpty())
        return ReadingOfLibrary(library).value_or(BraceReading::Standard);
    const QString name = driver.isEmpty() ? dsn : driver;
    if (name.contains(QLatin1String("freetds"), Qt::CaseInsensitive))
        return BraceReading::FreeTds;
    if (name.contains(QLatin1String("postgresql"), Qt::CaseInsensitive))
        return BraceReading::PasswordOnly;
    return ReadingOfLibrary(name).value_or(BraceReading::Standard);
}

// An ODBC attribute value as the driver reads it back unchanged: plain,
// or in braces when it holds what would end or split it. Nullopt when the
// driver has no way to carry it.
std::optional<QString> OdbcValue(const QString& value, BraceReading reading, bool password)
{
    if (value.contains(QChar(0)))
        return std::nullopt;
    const bool plain = !value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('{'))
        && !value.contains(QLatin1Char('}')) && !value.contains(QLatin1Char('=')) && value.trimmed() == value;
    if (plain)
        return value;
    if (reading == BraceReading::FreeTds && value.contains(QLatin1Char('}')))
        return std::nullopt;
    if (reading == BraceReading::PasswordOnly && !password)
        return std::nullopt;
    QString braced = value;
    braced.replace(QLatin1Char('}'), QStringLiteral("}}"));
    return QLatin1Char('{') + braced + QLatin1Char('}');
}

// A path (absolute or relative) where a driver's name belongs.
bool IsPath(const QString& name)
{
    return name.contains(QLatin1Char('/'));
}

// Why the driver `driver` (or the data source `dsn`, whose driver is
// `dsnDriver`) is not loaded: named by a path, or registered under a
// relative one; empty when it is a driver of the system's list or a name
// the driver manager looks for in the system's library folders only.
QString UnlistedDriverText(const QString& driver, const QString& dsn, const QString& dsnDriver)
{
    const QString name = driver.isEmpty() ? dsnDriver : driver;
    if (IsPath(name))
        return driver.isEmpty()
            ? QStringLiteral("数据源 %1 的驱动程序写的是文件路径 %2，未装载：ODBC 驱动程序只能用 /etc/odbcinst.ini "
                             "中登记的名称（如 FreeTDS）。")
                  .arg(dsn, name)
            : QStringLiteral("DRIVER（ODBC 驱动程序）写的是文件路径 %1，未装载：只能写 /etc/odbcinst.ini "
                             "中登记的驱动程序名称（如 FreeTDS）。")
                  .arg(name);
    const QString library = OdbcDriverLibrary(name);
    if (IsPath(library) && !QDir::isAbsolutePath(library))
        return QStringLiteral("ODBC 驱动程序 %1 在 odbcinst.ini 中登记的是相对路径 %2，未装载：请在 odbcinst.ini "
                              "中写它的绝对路径或库的文件名。")
            .arg(name, library);
    return QString();
}

// Whether the driver manager could read `name` back, as DRIVER or DSN,
// only altered: it ends a braced value at its first '}', and a brace or a
// control character names no driver or data source of the system's lists.
bool BreaksBraces(const QString& name)
{
    return std::any_of(name.cbegin(), name.cend(), [](QChar c) {
        return c == QLatin1Char('{') || c == QLatin1Char('}') || c.category() == QChar::Other_Control;
    });
}

// Why the driver `driver` (or, when it is empty, the data source `dsn`)
// cannot be named in the connection text: it holds what would end or
// split the value there. The name is shown with its control characters
// made visible.
QString UnwritableDriverText(const QString& driver, const QString& dsn)
{
    QString shown = driver.isEmpty() ? dsn : driver;
    for (QChar& c : shown)
        if (c.category() == QChar::Other_Control)
            c = QChar(QChar::ReplacementCharacter);
    return driver.isEmpty()
        ? QStringLiteral("DSN（ODBC 数据源）写的是 %1，其中有连接文本不能原样带上的字符（花括号、分号、等号或控制字符），"
                         "未连接：请写 /etc/odbc.ini 中登记的数据源名称本身，不加花括号。")
              .arg(shown)
        : QStringLiteral("DRIVER（ODBC 驱动程序）写的是 %1，其中有连接文本不能原样带上的字符（花括号、分号、等号或控制字符），"
                         "未装载：请写 /etc/odbcinst.ini 中登记的驱动程序名称本身（如 FreeTDS），不加花括号。")
              .arg(shown);
}

// A list of unixODBC's settings that the environment places, and what
// it is called in a refusal.
struct OdbcList {
    QString path;
    QString noun;
};

// The lists the driver manager reads where the environment places them,
// named as it names them: the drivers' ($ODBCSYSINI, else /etc, a '/', then
// $ODBCINSTINI, else odbcinst.ini) and, for a data source, the system's
// (odbc.ini there) and the user's ($ODBCINI). Empty when the environment
// places none of them.
std::vector<OdbcList> EnvironmentOdbcLists(bool dataSource)
{
    std::vector<OdbcList> lists;
    const bool systemFolder = qEnvironmentVariableIsSet("ODBCSYSINI");
    const QString folder = systemFolder ? qEnvironmentVariable("ODBCSYSINI") : QStringLiteral("/etc");
    const QString drivers = qEnvironmentVariable("ODBCINSTINI");
    if (systemFolder || !drivers.isEmpty())
        lists.push_back({folder + QLatin1Char('/') + (drivers.isEmpty() ? QStringLiteral("odbcinst.ini") : drivers),
                         QStringLiteral("ODBC 驱动程序列表")});
    if (dataSource && systemFolder)
        lists.push_back({folder + QStringLiteral("/odbc.ini"), QStringLiteral("ODBC 数据源列表")});
    if (const QString user = qEnvironmentVariable("ODBCINI"); dataSource && !user.isEmpty())
        lists.push_back({user, QStringLiteral("ODBC 数据源列表")});
    return lists;
}

namespace rule = platform::filerule;

// Why `list` may not be read from `folder` (or, where that is missing,
// from the nearest folder on its way there is): that folder, or one on its
// way, lets another account put its own list there; empty when none does.
QString UnsteadyOdbcFolderText(const OdbcList& list, QString folder)
{
    for (;;) {
        const rule::Target reached = rule::ResolveSteadyFolder(QFile::encodeName(folder).toStdString(), false, 0);
        if (reached.reach == rule::Reach::Failed && reached.error == ENOENT && folder != QLatin1String("/")) {
            folder = QFileInfo(folder).path();
            continue;
        }
        const QString refused = QStringLiteral("%1 %2 未使用，未连接：").arg(list.noun, list.path);
        const QString entry = QFile::decodeName(QByteArray::fromStdString(reached.path));
        if (reached.reach == rule::Reach::Refused && reached.refusal == rule::Refusal::Link)
            return refused + QStringLiteral("%1 是其他用户可以更换的链接。").arg(entry);
        if (reached.reach == rule::Reach::Refused && reached.refusal == rule::Refusal::Owner)
            return refused + QStringLiteral("它路径上的文件夹 %1 属于其他用户。").arg(entry);
        if (reached.reach == rule::Reach::Refused
            || (reached.reach == rule::Reach::Usable && rule::OthersMayWrite(reached.folder.Get(), reached.status)))
            return refused
                + QStringLiteral("它路径上的文件夹 %1 其他用户可以写入，别人可以把它换成自己的列表。"
                                 "请把它放在只有自己或 root 可以写入的文件夹中。")
                      .arg(entry);
        // Failed otherwise: the driver manager cannot reach it either.
        return QString();
    }
}

// Why the driver manager may not read the list `placed`, which it opens by
// its path itself: judged as global.dll is (platform::CheckProgramFile,
// a refusal told there), and the path must keep leading to what was
// judged: no account but its owner and root may write the folder it is
// in, or the one a link at its name leads to, and no folder on their way
// lets others rename what it holds. A missing list passes where only they
// could put one there. Empty when it may be read.
QString RefusedOdbcListText(const OdbcList& placed)
{
    // Named from the working folder, as the driver manager names it.
    const OdbcList list{QDir::isAbsolutePath(placed.path) ? placed.path : QDir::current().absoluteFilePath(placed.path),
                        placed.noun};
    const QString& path = list.path;
    QStringList folders{QFileInfo(path).path()};
    const rule::Target reached = rule::ResolveFile(QFile::encodeName(path).toStdString(), false);
    if (reached.reach == rule::Reach::Usable && reached.exists) {
        const QString holding = QFileInfo(QFile::decodeName(QByteArray::fromStdString(reached.path))).path();
        if (holding != folders.front())
            folders << holding;
    }
    for (const QString& folder : folders)
        if (const QString unsteady = UnsteadyOdbcFolderText(list, folder); !unsteady.isEmpty())
            return unsteady;
    // The reason is told once for the run, and may be told where no one
    // reads it (an import on a worker keeps its reports): kept here, so
    // that each refusal names it.
    static std::mutex reasonsMutex;
    static QHash<QString, QString> reasons;
    QString reason;
    {
        const platform::ReportCollector told;
        const platform::FileState state
            = platform::CheckProgramFile(path, platform::kSettingsFileLimit, platform::ProgramFileKind::Settings);
        std::lock_guard lock(reasonsMutex);
        if (state != platform::FileState::Refused) {
            reasons.remove(path);
            return QString();
        }
        if (!told.Texts().isEmpty())
            reasons.insert(path, told.Texts().join(QLatin1Char('\n')));
        reason = reasons.value(path, platform::RefusedSettingsText(path));
    }
    return QStringLiteral("%1 %2 没有通过检查，未连接：").arg(list.noun, path) + reason;
}

// SQL Server's names for this computer.
bool IsThisComputer(const QString& host)
{
    return host == QLatin1String(".") || host.compare(QLatin1String("(local)"), Qt::CaseInsensitive) == 0;
}

} // namespace

QString OdbcDriverLibrary(const QString& driver)
{
    const QString name = driver.trimmed();
    // A path names no driver of the system's list.
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return QString();
    // The driver manager prefers Driver64 where it is given.
    QString library = OdbcSetting(name, "Driver64", "ODBCINST.INI");
    if (library.isEmpty())
        library = OdbcSetting(name, "Driver", "ODBCINST.INI");
    return library;
}

QString ConnectionString::OdbcConnectionText(QString* refusal) const
{
    const QString provider = Value(QStringLiteral("provider")).trimmed();
    const bool sqlServer = IsSqlServerProvider(provider);
    const QString dsn = Value(QStringLiteral("dsn")).trimmed();
    QString driver = Value(QStringLiteral("driver")).trimmed();
    if (driver.isEmpty() && sqlServer)
        driver = QStringLiteral("FreeTDS");
    // Never passed on altered, nor looked up in the system's lists.
    if (BreaksBraces(driver.isEmpty() ? dsn : driver)) {
        if (refusal)
            *refusal = UnwritableDriverText(driver, dsn);
        return QString();
    }
    // A list the environment places is one another account may have
    // written: looked at before anything is read from it.
    for (const OdbcList& list : EnvironmentOdbcLists(driver.isEmpty() && !dsn.isEmpty())) {
        if (const QString refused = RefusedOdbcListText(list); !refused.isEmpty()) {
            if (refusal)
                *refusal = refused;
            return QString();
        }
    }
    // The driver manager loads a driver given by a path, or registered
    // under a relative one, from wherever it leads, the folder the program
    // started in too: only a driver of the system's list is taken.
    const QString dsnDriver = driver.isEmpty() && !dsn.isEmpty() ? OdbcSetting(dsn, "Driver", "ODBC.INI") : QString();
    if (const QString unlisted = UnlistedDriverText(driver, dsn, dsnDriver); !unlisted.isEmpty()) {
        if (refusal)
            *refusal = unlisted;
        return QString();
    }
    const BraceReading reading = BraceReadingOf(driver, dsn);
    const bool freeTds = reading == BraceReading::FreeTds;

    QStringList parts;
    QString refused;
    const auto add = [&](const char* attribute, const QString& value) {
        const bool password = qstrcmp(attribute, "PWD") == 0;
        const std::optional<QString> text = OdbcValue(value, reading, password);
        const bool named = qstrcmp(attribute, "DRIVER") == 0 || qstrcmp(attribute, "DSN") == 0;
        if (!text && named) {
            if (refused.isEmpty())
                refused = UnwritableDriverText(driver, dsn);
            return;
        }
        if (!text) {
            if (refused.isEmpty())
                refused = QStringLiteral("ODBC 连接的 %1 中有驱动程序 %2 不能原样接收的字符，不会改动后再传给它，"
                                         "未连接：请改写这一项。")
                              .arg(QLatin1String(attribute), driver.isEmpty() ? dsn : driver);
            return;
        }
        parts << QLatin1String(attribute) + QLatin1Char('=') + *text;
    };

    if (!driver.isEmpty())
        add("DRIVER", driver);
    else if (!dsn.isEmpty())
        add("DSN", dsn);

    QString host = Value(QStringLiteral("Data Source")).trimmed();
    QString port;
    // "host:port" as the suite's other engines write it, "host,port" as SQL
    // Server settings do; "host\instance" names a SQL Server instance.
    for (QChar separator : {QLatin1Char(','), QLatin1Char(':')}) {
        const qsizetype at = host.lastIndexOf(separator);
        if (at > 0 && !host.contains(QLatin1Char('['))) {
            port = host.mid(at + 1).trimmed();
            host = host.left(at).trimmed();
            break;
        }
    }
    // An empty server is this computer for every driver named (a data
    // source names its own); SQL Server's settings also call it "(local)"
    // or ".".
    const qsizetype slash = host.indexOf(QLatin1Char('\\'));
    const QString machine = slash < 0 ? host : host.left(slash);
    if (machine.isEmpty() ? !driver.isEmpty() : sqlServer && IsThisComputer(machine))
        host = QStringLiteral("127.0.0.1") + (slash < 0 ? QString() : host.mid(slash));
    if (port.isEmpty() && sqlServer && !host.contains(QLatin1Char('\\')))
        port = QStringLiteral("1433");
    if (!host.isEmpty())
        add("SERVER", host);
    if (!port.isEmpty())
        add("PORT", port);
    const QString database = Value(QStringLiteral("Initial Catalog")).trimmed();
    if (!database.isEmpty())
        add("DATABASE", database);
    const QString user = Value(QStringLiteral("User ID"));
    if (!user.isEmpty())
        add("UID", user);
    const QString password = Value(QStringLiteral("Password"));
    if (!password.isEmpty())
        add("PWD", password);
    if (freeTds) {
        // A fixed protocol version: with "auto" FreeTDS falls back, after
        // its login timeout, to an old protocol that waits without limit.
        // Text goes over as UTF-8 whatever the server's code page.
        parts << QStringLiteral("TDS_Version=7.4") << QStringLiteral("ClientCharset=UTF-8");
    }
    if (reading == BraceReading::PasswordOnly) {
        // The PostgreSQL driver hands these to libpq: its socket probes a
        // silent server and gives up on unacknowledged data as the suite's
        // own connections do.
        parts << QStringLiteral("pqopt=keepalives=1 keepalives_idle=%1 keepalives_interval=%2 keepalives_count=%3 "
                                "tcp_user_timeout=%4")
                     .arg(kKeepAliveIdle)
                     .arg(kKeepAliveInterval)
                     .arg(kKeepAliveCount)
                     .arg(kUserTimeoutMs);
    }
    if (!refused.isEmpty()) {
        if (refusal)
            *refusal = refused;
        return QString();
    }
    if (refusal)
        refusal->clear();
    return parts.join(QLatin1Char(';'));
}

} // namespace tablor
