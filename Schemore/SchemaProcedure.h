#pragma once
// The schema procedure of the main and the member database: create or take
// the database, bring every table and column up to date with guarded,
// repeatable steps, run the data migrations and seed the administrator, the
// rights dictionary and the SMS settings row. A second run changes nothing.
// Callable from code: the dialog, the sample installation and the test
// fixtures all use it.

#include <Tablor/ConnectionString.h>

#include <QString>
#include <QStringList>

#include <vector>

class CADODatabase;

namespace schemore {

// The password the administrator seed row receives unless the settings say
// otherwise; stored only as its Argon2id hash.
inline constexpr const char* kDefaultAdminPassword = "7305";

struct StepFailure {
    QString step;  // e.g. "add column tbl_jz_kdjl.fyj"
    QString error; // the engine's text
};

struct PrepareReport {
    // False when the database could neither be created nor opened; nothing ran.
    bool connected = false;
    // Steps that failed, in the order they ran. Later steps still ran,
    // except after one refused because another connection held the
    // database past the wait for it: those are listed with that refusal,
    // not tried.
    std::vector<StepFailure> failures;
    // Steps that changed the database (a table created, a column added, a
    // row seeded, a right moved). Empty on a database already up to date.
    QStringList changes;

    bool Succeeded() const { return connected && failures.empty(); }
};

struct PrepareOptions {
    // Password of the administrator seed row (hashed before it is stored).
    QString adminPassword = QString::fromUtf8(kDefaultAdminPassword);
    // Checkpoint and compact the database before the upgrade list.
    bool compact = true;
    // Gather the planner's statistics of every table after the upgrade
    // list, where the engine leaves that to the program (SQLite): reads
    // every index whole, so on a venue of years it is the longest step.
    bool statistics = true;
};

// Creates the database the connection string names when it is missing (an
// existing PostgreSQL database is adopted, an existing SQLite file only when
// tablor::CreateDatabase takes it as the user's own database of the suite,
// and its folder is made and checked by the programs' file rule), then runs the
// main database's upgrade list. True when every step succeeded; `report`
// lists what failed and what changed.
bool PrepareMainDatabase(const QString& connectionString, PrepareReport& report,
                         const PrepareOptions& options = {});
// The same for the member database.
bool PrepareMemberDatabase(const QString& connectionString, PrepareReport& report,
                           const PrepareOptions& options = {});

// The connection string the programs open, from one settings group.
// `provider` is "SQLite" (empty means SQLite) or "PostgreSQL"; `server` is
// the SQLite folder or the PostgreSQL host[:port]. Values that need it are
// quoted.
QString BuildConnectionString(const QString& provider, const QString& server, const QString& database,
                              const QString& user, const QString& password);

// The administrator password setting: global.dll section "Install", key
// "AdminPassword", default kDefaultAdminPassword.
QString AdminPasswordSetting(const QString& settingsFile);

// One column as the engine's catalogue reports it.
struct CatalogueColumn {
    QString name;
    QString type;         // engine's declared type, lower case
    QString defaultValue; // engine's text of the default, empty when none
    bool notNull = false;
    bool operator==(const CatalogueColumn&) const = default;
};

struct CatalogueTable {
    QString name;         // lower case
    std::vector<CatalogueColumn> columns; // in physical order
    QStringList keyColumns;
    bool operator==(const CatalogueTable&) const = default;
};

// The tables of an open database with their columns in physical order,
// sorted by table name; empty on failure.
std::vector<CatalogueTable> ReadCatalogue(CADODatabase& database);

// Declared size of a text column (0 when unknown or not a text column).
int DeclaredTextSize(CADODatabase& database, const QString& table, const QString& column);

} // namespace schemore
