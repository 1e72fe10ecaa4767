/*
 * Moves one section of database settings between a settings file, a struct and a connection
 * string. Reading and writing walk the same key table, so a key added there takes part in both.
 * The connection string is put together separately and has to be extended by hand. The check for
 * missing keys works on that finished text, not on the struct, and parses it again.
 */
#include <Tablor/ConnectionString.h>
#include <Tablor/DatabaseSettings.h>

#include <platform/Profile.h>

#include <optional>

namespace tablor {

namespace {

struct Key {
    const char* name;
    QString DatabaseSettings::*field;
    bool optional; // written only when set
};

// Write goes through the keys in this order. The flag matters only for an empty value: a key
// marked false is still written, with an empty text.
const Key kKeys[] = {
    {"DATASERVER", &DatabaseSettings::server, false},   {"DATA", &DatabaseSettings::database, false},
    {"USER", &DatabaseSettings::user, false},           {"PASSWORD", &DatabaseSettings::password, false},
    {"PROVIDER", &DatabaseSettings::provider, false},   {"DRIVER", &DatabaseSettings::driver, true},
    {"SSLMODE", &DatabaseSettings::sslMode, true},      {"SSLROOTCERT", &DatabaseSettings::sslRootCert, true},
};

} // namespace

DatabaseSettings DatabaseSettings::Read(const QString& settingsFile, const QString& section)
{
    DatabaseSettings settings;
    for (const Key& key : kKeys)
        settings.*key.field = GetPrivateProfileString(section, QLatin1String(key.name), QString(), settingsFile);
    return settings;
}

bool DatabaseSettings::IsWritten(const QString& settingsFile, const QString& section)
{
    return !platform::ProfileKeys(section, settingsFile).isEmpty();
}

bool DatabaseSettings::Write(const QString& settingsFile, const QString& section) const
{
    bool written = true;
    for (const Key& key : kKeys) {
        const QString& value = this->*key.field;
        // Nullopt stands for "no such key", which differs from an empty text: clearing the driver
        // drops DRIVER, while clearing the password leaves PASSWORD present and empty.
        const std::optional<QString> text = key.optional && value.isEmpty() ? std::nullopt : std::optional(value);
        // The call stands before "&& written" so that one failed key does not keep the later ones
        // from being tried. A false result can therefore leave the section partly updated.
        written = WritePrivateProfileString(section, QLatin1String(key.name), text, settingsFile,
                                            ProfileAccess::OwnerOnly)
            && written;
    }
    return written;
}

QString DatabaseSettings::ConnectionString() const
{
    QString text = tablor::ConnectionString::Build(provider, server, database, user, password, driver);
    // A mode of blanks counts as unset. " require " adds ";SSL Mode=require".
    if (!sslMode.trimmed().isEmpty())
        text += QStringLiteral(";SSL Mode=") + tablor::ConnectionString::Quote(sslMode.trimmed());
    if (!sslRootCert.trimmed().isEmpty())
        text += QStringLiteral(";Root Certificate=") + tablor::ConnectionString::Quote(sslRootCert.trimmed());
    return text;
}

QStringList MissingDatabaseKeys(const QString& connectionString)
{
    // A blank text is turned away before parsing: a string without a provider counts as SQLite, so
    // it could otherwise be reported as lacking DATA.
    const auto settings = connectionString.trimmed().isEmpty() ? std::nullopt
                                                               : tablor::ConnectionString::Parse(connectionString);
    const auto provider = settings ? settings->ProviderKind() : std::nullopt;
    if (!provider)
        return {};
    QStringList missing;
    if (settings->Value(QStringLiteral("Initial Catalog")).trimmed().isEmpty())
        missing << QStringLiteral("DATA");
    if (*provider == Provider::PostgreSQL && settings->Value(QStringLiteral("User ID")).trimmed().isEmpty())
        missing << QStringLiteral("USER");
    return missing;
}

QStringList SslModes()
{
    // The empty first entry leads to no SSL Mode part in the connection string and to no SSLMODE
    // key in the file.
    return {QString(),
            QStringLiteral("disable"),
            QStringLiteral("allow"),
            QStringLiteral("prefer"),
            QStringLiteral("require"),
            QStringLiteral("verify-ca"),
            QStringLiteral("verify-full")};
}

} // namespace tablor
