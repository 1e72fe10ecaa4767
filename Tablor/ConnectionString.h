#pragma once
// The suite's connection strings: "key=value;key=value", keys without regard
// to case, values optionally in single or double quotes.

#include <Tablor/TablorExport.h>

#include <QMap>
#include <QString>

#include <optional>

namespace tablor {

// Odbc reaches an outside database through unixODBC: "Provider=ODBC" with
// the driver named by "Driver" (or a data source by "DSN"), or a SQL Server
// provider of the suite ("SQLOLEDB", "SQL Server", ...), which takes the
// FreeTDS driver.
enum class Provider { SQLite, PostgreSQL, Odbc };

struct TABLOR_EXPORT ConnectionString {
    QMap<QString, QString> values; // keys in lower case

    // Nullopt when the text is malformed (a part without '=', an unclosed quote).
    static std::optional<ConnectionString> Parse(const QString& text);

    QString Value(const QString& key) const { return values.value(key.toLower()); }
    bool Has(const QString& key) const { return values.contains(key.toLower()); }
    // The provider named by "Provider" (SQLite when absent); nullopt for any other name.
    std::optional<Provider> ProviderKind() const;

    // The connection string of one settings group (PROVIDER, DATASERVER,
    // DATA, USER, PASSWORD, and DRIVER for ODBC); an empty provider means
    // SQLite. Values that would break the form are quoted.
    static QString Build(const QString& provider, const QString& server, const QString& database,
                         const QString& user, const QString& password, const QString& driver = QString());
    // A value as the form carries it: in double quotes (a '"' doubled) when
    // it holds ';', a quote or surrounding blanks, else as it is.
    static QString Quote(const QString& value);

    // Where the connection goes, for a message to the operator: the engine,
    // the server (the folder of a SQLite file) and the catalogue, and the
    // TLS mode when one is set. Never the user's password.
    QString Location() const;

    // The ODBC driver's connection text of an Odbc connection string:
    // DRIVER (FreeTDS for a SQL Server provider) or DSN, SERVER and PORT
    // from "Data Source" ("host", "host:port" or "host,port"; 1433 for SQL
    // Server when none; "(local)" and "." are this computer), DATABASE, UID
    // and PWD; for FreeTDS (known by its library, OdbcDriverLibrary,
    // whatever name it is registered under) a fixed protocol version, so a
    // server that never answers cannot hold the opening past its login
    // timeout. Every value
    // reaches the driver exactly as given: empty, with `refusal` set to a
    // text that names the attribute (never its value), when a value cannot
    // be written so that the driver reads it back unchanged. Only a driver
    // of the system's list is loaded: a DRIVER (or a data source's driver)
    // given as a path, absolute or relative, or registered under a relative
    // path, is refused the same way, told in Chinese; so is a DRIVER or DSN
    // the driver manager would read back altered (a brace, a control
    // character, or what the driver cannot take in braces), and a driver
    // list, or for a DSN a data-source list, that ODBCSYSINI, ODBCINSTINI
    // or ODBCINI place where the program-file rule refuses it (as it does
    // global.dll; no other account may write its folder either), before
    // anything is read from it. The text holds
    // the password: it is handed to the driver and never written to a log
    // or a message.
    QString OdbcConnectionText(QString* refusal = nullptr) const;
};

// The library unixODBC loads for the ODBC driver `driver`: the Driver64 or
// Driver entry of that name in odbcinst.ini (as ODBCSYSINI and ODBCINSTINI
// place it); empty when the name is registered nowhere, or is a path,
// which names no driver of the list. Which driver the library is decides how
// values are written for it, whatever name it is registered under.
TABLOR_EXPORT QString OdbcDriverLibrary(const QString& driver);

} // namespace tablor
