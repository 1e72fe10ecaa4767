#pragma once
// The suite's connection strings: "key=value;key=value", keys without regard
// to case, values optionally in single or double quotes.

#include <Tablor/TablorExport.h>

#include <QMap>
#include <QString>

#include <optional>

namespace tablor {

enum class Provider { SQLite, PostgreSQL };

struct TABLOR_EXPORT ConnectionString {
    QMap<QString, QString> values; // keys in lower case

    // Nullopt when the text is malformed (a part without '=', an unclosed quote).
    static std::optional<ConnectionString> Parse(const QString& text);

    QString Value(const QString& key) const { return values.value(key.toLower()); }
    bool Has(const QString& key) const { return values.contains(key.toLower()); }
    // The provider named by "Provider" (SQLite when absent); nullopt for any other name.
    std::optional<Provider> ProviderKind() const;

    // The connection string of one settings group (PROVIDER, DATASERVER,
    // DATA, USER, PASSWORD); an empty provider means SQLite. Values that
    // would break the form are quoted.
    static QString Build(const QString& provider, const QString& server, const QString& database,
                         const QString& user, const QString& password);
};

} // namespace tablor
