#include <Tablor/ConnectionString.h>

#include <platform/AppDir.h>

#include <QDir>
#include <QStringList>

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

// An ODBC attribute value: in braces (a '}' doubled) when it holds what
// would end or split it.
QString OdbcValue(const QString& value)
{
    const bool plain = !value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('{'))
        && !value.contains(QLatin1Char('}')) && !value.contains(QLatin1Char('=')) && value.trimmed() == value;
    if (plain)
        return value;
    QString braced = value;
    braced.replace(QLatin1Char('}'), QStringLiteral("}}"));
    return QLatin1Char('{') + braced + QLatin1Char('}');
}

} // namespace

QString ConnectionString::OdbcConnectionText() const
{
    const QString provider = Value(QStringLiteral("provider")).trimmed();
    const bool sqlServer = IsSqlServerProvider(provider);
    QStringList parts;
    const QString dsn = Value(QStringLiteral("dsn")).trimmed();
    QString driver = Value(QStringLiteral("driver")).trimmed();
    if (driver.isEmpty() && sqlServer)
        driver = QStringLiteral("FreeTDS");
    if (!driver.isEmpty())
        parts << QStringLiteral("DRIVER=") + OdbcValue(driver);
    else if (!dsn.isEmpty())
        parts << QStringLiteral("DSN=") + OdbcValue(dsn);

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
    if (port.isEmpty() && sqlServer && !host.contains(QLatin1Char('\\')))
        port = QStringLiteral("1433");
    if (!host.isEmpty())
        parts << QStringLiteral("SERVER=") + OdbcValue(host);
    if (!port.isEmpty())
        parts << QStringLiteral("PORT=") + OdbcValue(port);
    const QString database = Value(QStringLiteral("Initial Catalog")).trimmed();
    if (!database.isEmpty())
        parts << QStringLiteral("DATABASE=") + OdbcValue(database);
    const QString user = Value(QStringLiteral("User ID"));
    if (!user.isEmpty())
        parts << QStringLiteral("UID=") + OdbcValue(user);
    const QString password = Value(QStringLiteral("Password"));
    if (!password.isEmpty())
        parts << QStringLiteral("PWD=") + OdbcValue(password);
    if (sqlServer && driver.compare(QLatin1String("FreeTDS"), Qt::CaseInsensitive) == 0) {
        // Let FreeTDS find the server's protocol version, and hand text over
        // as UTF-8 whatever the server's code page (GBK on the venue's).
        parts << QStringLiteral("TDS_Version=auto") << QStringLiteral("ClientCharset=UTF-8");
    }
    return parts.join(QLatin1Char(';'));
}

} // namespace tablor
