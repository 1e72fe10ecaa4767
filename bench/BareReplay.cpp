/*
 * Runs SQL statements straight through the sqlite3 or libpq C interface and reports how many cells
 * were read, or what plan and how much work one statement took. The constructor opens one
 * database, SQLite or PostgreSQL, and the public methods pick their engine by which handle is set.
 * Run and Stream keep each statement prepared under its SQL text, so later runs only bind values
 * and fetch. Measure executes inside its own transaction and rolls it back, so it must not be
 * called while another transaction is open. The free functions at the end connect, locate and
 * create databases from the same connection strings.
 */
#include "BareReplay.h"
#include "StatementPlans.h"

#include <Schemore/SchemaProcedure.h>
#include <Tablor/ADODatabase.h>
#include <Tablor/ConnectionString.h>
#include <Tablor/ServerClock.h>

#include <platform/DateTime.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <string>

namespace venuehistory {

namespace {

// A value as the data layer sends it as text.
QByteArray Text(const QVariant& value)
{
    // Numbers, dates and times need a fixed spelling here because the text goes straight to the
    // engine. Nulls don't reach this point: the binding code handles them first.
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool() ? "1" : "0";
    // Seventeen significant digits are enough to read the same double back.
    case QMetaType::Double:
    case QMetaType::Float: return QByteArray::number(value.toDouble(), 'g', 17);
    case QMetaType::QDateTime: return platform::FormatDateTime(value.toDateTime()).toUtf8();
    case QMetaType::QDate: return value.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
    case QMetaType::QTime: return value.toTime().toString(QStringLiteral("HH:mm:ss")).toUtf8();
    default: return value.toString().toUtf8();
    }
}

// Backs the SQL function GetDate() on SQLite connections with the data layer's server clock.
// SQLITE_TRANSIENT makes SQLite copy the text, since the local byte array is gone once this
// returns.
void GetDate(sqlite3_context* context, int, sqlite3_value**)
{
    const QByteArray text = platform::FormatDateTime(tablor::ServerClockNow()).toUtf8();
    sqlite3_result_text(context, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

// '?' outside quotes and comments becomes $1, $2, ...
QByteArray Numbered(const QString& sql)
{
    QString out;
    int count = 0;
    // The quote character that is open now, or null when outside quotes.
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        // Inside quotes everything is copied until the same character comes again. A doubled
        // quote, as in 'it''s', closes and at once reopens the literal, so the text after it still
        // counts as quoted.
        if (!quote.isNull()) {
            out += c;
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            out += c;
        } else if (c == QLatin1Char('?')) {
            out += QLatin1Char('$') + QString::number(++count);
        } else {
            out += c;
        }
    }
    return out.toUtf8();
}

// BEGIN, COMMIT and the like among a screen's statements.
bool IsTransactionCommand(const Statement& statement)
{
    // The match is case-sensitive and anchored at the start, and the word boundary keeps a longer
    // word such as BEGINNING from matching.
    static const QRegularExpression transaction(QStringLiteral("^(BEGIN|COMMIT|ROLLBACK|SAVEPOINT|RELEASE)\\b"));
    return statement.params.isEmpty() && transaction.match(statement.sql).hasMatch();
}

} // namespace

// Owns the connection and its prepared statements. At most one of lite and pg is set; both stay
// null when opening failed.
struct BareReplay::Engine {
    sqlite3* lite = nullptr;
    // Keyed by SQL text. Each statement belongs to this table and lives until the engine is
    // destroyed.
    QHash<QString, sqlite3_stmt*> prepared;
    PGconn* pg = nullptr;
    QHash<QString, QByteArray> named; // statement text -> prepared name

    ~Engine()
    {
        // Statements go before their connection: sqlite3_close_v2 keeps a connection alive for as
        // long as it has unfinalized statements. On PostgreSQL the prepared statements end with
        // the session.
        for (sqlite3_stmt* statement : std::as_const(prepared))
            sqlite3_finalize(statement);
        if (lite)
            sqlite3_close_v2(lite);
        if (pg)
            PQfinish(pg);
    }

    // Binds every value anew, because sqlite3_reset leaves old bindings in place. The statement
    // must be fresh or reset, or SQLite refuses the binding.
    static void BindSqlite(sqlite3_stmt* kept, const Statement& statement)
    {
        for (int i = 0; i < statement.params.size(); ++i) {
            const QVariant& value = statement.params[i];
            // SQLite counts parameters from 1, while the list starts at 0.
            const int index = i + 1;
            // Bound explicitly, so a null replaces the value left from the run before.
            if (value.isNull() || !value.isValid()) {
                sqlite3_bind_null(kept, index);
                continue;
            }
            switch (value.typeId()) {
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::UInt:
            case QMetaType::Bool: sqlite3_bind_int64(kept, index, value.toLongLong()); break;
            case QMetaType::Double:
            case QMetaType::Float: sqlite3_bind_double(kept, index, value.toDouble()); break;
            // Strings, dates and other types go as text. SQLite copies the bytes, as the array
            // ends with this block while the binding lasts into the steps.
            default: {
                const QByteArray text = Text(value);
                sqlite3_bind_text(kept, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            }
            }
        }
    }

    // The statement kept prepared, reset and bound to its values; null when
    // the engine refuses it.
    sqlite3_stmt* Prepared(const Statement& statement)
    {
        // A reference into the table, so preparing fills the entry directly. After a refusal the
        // entry stays null and the next call tries again.
        sqlite3_stmt*& kept = prepared[statement.sql];
        if (!kept) {
            const QByteArray text = statement.sql.toUtf8();
            if (sqlite3_prepare_v3(lite, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &kept, nullptr)
                != SQLITE_OK)
                return nullptr;
        }
        // Must come before binding, since a statement that has been stepped takes no new values
        // until it is reset.
        sqlite3_reset(kept);
        BindSqlite(kept, statement);
        return kept;
    }

    // Converts each cell to a QString and counts those that are not NULL. An empty string still
    // counts: a row of 'a', '' and NULL adds 2.
    qint64 RunSqlite(const Statement& statement)
    {
        sqlite3_stmt* kept = Prepared(statement);
        if (!kept)
            return 0;
        qint64 cells = 0;
        const int columns = sqlite3_column_count(kept);
        while (sqlite3_step(kept) == SQLITE_ROW)
            for (int c = 0; c < columns; ++c) {
                // The text is asked for before its length: the first call may convert the value to
                // UTF-8, and the second then gives the size of that form.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(kept, c));
                const QString cell = QString::fromUtf8(text, sqlite3_column_bytes(kept, c));
                cells += cell.isNull() ? 0 : 1;
            }
        // Ends the read, so the kept statement does not hold its lock until the next run.
        sqlite3_reset(kept);
        return cells;
    }

    // Copies each row's bytes into one reused buffer instead of building strings. It counts
    // columns whether or not they are NULL, so a row of 'a', '' and NULL adds 3 here.
    qint64 StreamSqlite(const Statement& statement, std::string& row)
    {
        sqlite3_stmt* kept = Prepared(statement);
        if (!kept)
            return 0;
        qint64 cells = 0;
        const int columns = sqlite3_column_count(kept);
        while (sqlite3_step(kept) == SQLITE_ROW) {
            row.clear();
            for (int c = 0; c < columns; ++c) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(kept, c));
                // A NULL cell gives a null pointer with length 0; the empty literal keeps a null
                // pointer out of append.
                row.append(text ? text : "", size_t(sqlite3_column_bytes(kept, c)));
            }
            cells += columns;
        }
        sqlite3_reset(kept);
        return cells;
    }

    // A statement prepared for one run; null when the engine refuses it.
    sqlite3_stmt* PrepareOnce(const QString& sql, const Statement& values)
    {
        sqlite3_stmt* statement = nullptr;
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(lite, text.constData(), int(text.size()), &statement, nullptr) != SQLITE_OK) {
            sqlite3_finalize(statement);
            return nullptr;
        }
        BindSqlite(statement, values);
        return statement;
    }

    // Takes the plan first, then runs the statement to its end and reads the number of virtual
    // machine steps as its work. If the statement can't be prepared or fails midway, the work
    // keeps its initial value.
    Reading MeasureSqlite(const Statement& statement)
    {
        Reading reading;
        QStringList steps;
        if (sqlite3_stmt* plan = PrepareOnce(QStringLiteral("EXPLAIN QUERY PLAN ") + statement.sql, statement)) {
            // Column 3 of EXPLAIN QUERY PLAN holds the readable description of a step.
            while (sqlite3_step(plan) == SQLITE_ROW)
                steps << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)));
            sqlite3_finalize(plan);
        }
        reading.plan = steps.join(QStringLiteral(" / "));
        sqlite3_stmt* run = PrepareOnce(statement.sql, statement);
        if (!run)
            return reading;
        // The statement really runs, so the transaction is there to undo whatever it writes.
        sqlite3_exec(lite, "BEGIN", nullptr, nullptr, nullptr);
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(run)) == SQLITE_ROW) {
        }
        // The counter belongs to the statement and has to be read before finalizing.
        if (rc == SQLITE_DONE)
            reading.work = sqlite3_stmt_status(run, SQLITE_STMTSTATUS_VM_STEP, 0);
        sqlite3_finalize(run);
        sqlite3_exec(lite, "ROLLBACK", nullptr, nullptr, nullptr);
        return reading;
    }

    // The rows the scans under `node` read: what each returned and what its
    // conditions dropped, in every loop.
    static qint64 RowsRead(const QJsonObject& node)
    {
        qint64 rows = 0;
        if (node.contains(QStringLiteral("Relation Name"))) {
            // PostgreSQL reports these figures as averages per loop, hence the multiplication: 10
            // rows returned and 5 filtered out over 3 loops make 45. A missing "Rows Removed"
            // entry counts as 0.
            double perLoop = node.value(QStringLiteral("Actual Rows")).toDouble();
            for (const char* dropped : {"Rows Removed by Filter", "Rows Removed by Index Recheck"})
                perLoop += node.value(QLatin1String(dropped)).toDouble();
            rows += qint64(perLoop * node.value(QStringLiteral("Actual Loops")).toDouble(1.0));
        }
        for (const QJsonValue child : node.value(QStringLiteral("Plans")).toArray())
            rows += RowsRead(child.toObject());
        return rows;
    }

    // Has the server execute the statement under EXPLAIN ANALYZE, then adds up the rows its plan
    // tree read as the work. If the server refuses it, work and plan keep their initial values.
    Reading MeasurePostgres(const Statement& statement, bool throughIndexes)
    {
        Reading reading;
        std::vector<QByteArray> storage(size_t(statement.params.size()));
        // Entries left null are sent as SQL NULL; the others point into storage, which must
        // outlive the call to the server.
        std::vector<const char*> values(size_t(statement.params.size()), nullptr);
        for (int i = 0; i < statement.params.size(); ++i) {
            const QVariant& value = statement.params[i];
            if (value.isNull() || !value.isValid())
                continue;
            storage[size_t(i)] = Text(value);
            values[size_t(i)] = storage[size_t(i)].constData();
        }
        // ANALYZE carries out writes too, so the rollback below is needed to undo them. SET LOCAL
        // also needs an open transaction to take effect, and ends with it.
        PQclear(PQexec(pg, "BEGIN"));
        // This makes sequential scans very costly to the planner but does not forbid them; a table
        // without a usable index is still scanned whole.
        if (throughIndexes)
            PQclear(PQexec(pg, "SET LOCAL enable_seqscan = off"));
        const QByteArray text = "EXPLAIN (ANALYZE, FORMAT JSON) " + Numbered(statement.sql);
        PGresult* result = PQexecParams(pg, text.constData(), int(values.size()), nullptr, values.data(), nullptr,
                                        nullptr, 0);
        if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) > 0) {
            // Set only once a plan has arrived, so a refused statement can be told from one that
            // read no rows, provided the initial value isn't 0.
            reading.work = 0;
            QStringList steps;
            const QByteArray json(PQgetvalue(result, 0, 0), PQgetlength(result, 0, 0));
            for (const QJsonValue plan : QJsonDocument::fromJson(json).array()) {
                const QJsonObject root = plan.toObject().value(QStringLiteral("Plan")).toObject();
                reading.work += RowsRead(root);
                steps << PostgresPlanSteps(root);
            }
            reading.plan = steps.join(QStringLiteral(" / "));
        }
        PQclear(result);
        PQclear(PQexec(pg, "ROLLBACK"));
        return reading;
    }

    // The name of the statement, prepared once; empty when the server refuses it.
    QByteArray PreparedName(const Statement& statement)
    {
        // The lookup inserts an empty entry at once, so the size below already includes it and the
        // first name is "s1".
        QByteArray& name = named[statement.sql];
        if (name.isEmpty()) {
            const QByteArray made = "s" + QByteArray::number(named.size());
            PGresult* result = PQprepare(pg, made.constData(), Numbered(statement.sql).constData(), 0, nullptr);
            const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
            PQclear(result);
            if (!ok) {
                // Removing the entry lets a later call try again and keeps the count in step with
                // the names in use. The reference is dead from here on.
                named.remove(statement.sql);
                return {};
            }
            name = made;
        }
        return name;
    }

    // The statement's values as text, in `storage`.
    static std::vector<const char*> Values(const Statement& statement, std::vector<QByteArray>& storage)
    {
        storage.assign(size_t(statement.params.size()), QByteArray());
        std::vector<const char*> values(size_t(statement.params.size()), nullptr);
        for (int i = 0; i < statement.params.size(); ++i) {
            const QVariant& value = statement.params[i];
            if (value.isNull() || !value.isValid())
                continue;
            storage[size_t(i)] = Text(value);
            values[size_t(i)] = storage[size_t(i)].constData();
        }
        return values;
    }

    // Fetches row by row, so the client never holds the whole result. Three rows of four columns
    // give 12.
    qint64 StreamPostgres(const Statement& statement, std::string& row)
    {
        const QByteArray name = PreparedName(statement);
        if (name.isEmpty())
            return 0;
        std::vector<QByteArray> storage;
        const std::vector<const char*> values = Values(statement, storage);
        if (!PQsendQueryPrepared(pg, name.constData(), int(values.size()), values.data(), nullptr, nullptr, 0))
            return 0;
        // Has to come right after sending and before the first PQgetResult, otherwise the rows
        // arrive as one result.
        PQsetSingleRowMode(pg);
        qint64 cells = 0;
        // Must go on until null, or the connection stays busy and refuses the next command. The
        // closing result has no rows and another status, so it adds nothing, but it still has to
        // be cleared.
        while (PGresult* result = PQgetResult(pg)) {
            if (PQresultStatus(result) == PGRES_SINGLE_TUPLE) {
                const int columns = PQnfields(result);
                row.clear();
                for (int c = 0; c < columns; ++c)
                    row.append(PQgetvalue(result, 0, c), size_t(PQgetlength(result, 0, c)));
                cells += columns;
            }
            PQclear(result);
        }
        return cells;
    }

    // Receives the whole result at once, then converts every cell to a QString. A statement that
    // returns no row set has another status and gives 0.
    qint64 RunPostgres(const Statement& statement)
    {
        const QByteArray name = PreparedName(statement);
        if (name.isEmpty())
            return 0;
        std::vector<QByteArray> storage;
        const std::vector<const char*> values = Values(statement, storage);
        PGresult* result = PQexecPrepared(pg, name.constData(), int(values.size()), values.data(), nullptr, nullptr, 0);
        qint64 cells = 0;
        if (PQresultStatus(result) == PGRES_TUPLES_OK) {
            const int rows = PQntuples(result);
            const int columns = PQnfields(result);
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < columns; ++c) {
                    const QString cell = QString::fromUtf8(PQgetvalue(result, r, c), PQgetlength(result, r, c));
                    cells += cell.isNull() ? 0 : 1;
                }
        }
        PQclear(result);
        return cells;
    }
};

// Reports no error itself: when parsing or connecting fails, both handles stay null and Ready()
// returns false.
BareReplay::BareReplay(const QString& connection)
    : m_engine(std::make_unique<Engine>())
{
    const auto settings = tablor::ConnectionString::Parse(connection);
    if (!settings)
        return;
    // Any provider but PostgreSQL is taken to be SQLite.
    if (settings->Value(QStringLiteral("Provider")).compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0) {
        // The session the data layer's own connections have (no JIT).
        m_engine->pg = ConnectBarePostgres(connection, "-c jit=off");
        if (PQstatus(m_engine->pg) != CONNECTION_OK) {
            // libpq hands back a connection object even when connecting fails, and it must still
            // be freed.
            PQfinish(m_engine->pg);
            m_engine->pg = nullptr;
            return;
        }
        // Planned for each execution's values, as the data layer's unnamed
        // statements are: a generic plan of a kept statement may read a
        // range it cannot see the bounds of whole.
        PQclear(PQexec(m_engine->pg, "set plan_cache_mode = force_custom_plan"));
        return;
    }
    const QString path = SqliteFileOf(connection);
    // Without the create flag a missing file is an error, not a new empty database.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_engine->lite, SQLITE_OPEN_READWRITE, nullptr)
        != SQLITE_OK) {
        // A failed open usually still yields a handle that has to be closed; closing null does
        // nothing.
        sqlite3_close_v2(m_engine->lite);
        m_engine->lite = nullptr;
        return;
    }
    // Waits up to five seconds for another connection's lock before giving up.
    sqlite3_busy_timeout(m_engine->lite, 5000);
    // Registered per connection, so statements that call GetDate() can be prepared only after
    // this.
    sqlite3_create_function_v2(m_engine->lite, "GetDate", 0, SQLITE_UTF8, nullptr, &GetDate, nullptr, nullptr, nullptr);
}

// Defined here because deleting the engine needs its complete type.
BareReplay::~BareReplay() = default;

// The caller owns the returned connection: it must check PQstatus and call PQfinish even after a
// failure.
PGconn* ConnectBarePostgres(const QString& connection, const char* options)
{
    const auto settings = tablor::ConnectionString::Parse(connection);
    const auto value = [&](const char* name) {
        return settings ? settings->Value(QLatin1String(name)) : QString();
    };
    const QString source = value("Data Source");
    // The data source reads as host:port. "db:5433" gives "db" and "5433"; plain "db" leaves the
    // port empty.
    const QByteArray host = source.section(QLatin1Char(':'), 0, 0).toUtf8();
    const QByteArray port = source.section(QLatin1Char(':'), 1, 1).toUtf8();
    const QByteArray user = value("User ID").toUtf8();
    const QByteArray password = value("Password").toUtf8();
    const QByteArray database = value("Initial Catalog").toUtf8();
    // An empty or null value leaves its keyword to libpq's default.
    const char* keys[] = {"host", "port", "user", "password", "dbname", "client_encoding", "options", nullptr};
    const char* values[] = {host.constData(),     port.constData(),     user.constData(), password.constData(),
                            database.constData(), "UTF8",               options,          nullptr};
    // The final 0 makes libpq take dbname literally and not expand it as a connection string.
    return PQconnectdbParams(keys, values, 0);
}

// With the data source "/data" and the catalog "main" this gives "/data/main.db". An unparsable
// connection string gives an empty path.
QString SqliteFileOf(const QString& connection)
{
    const auto settings = tablor::ConnectionString::Parse(connection);
    if (!settings)
        return QString();
    return QDir(settings->Value(QStringLiteral("Data Source")))
        .filePath(settings->Value(QStringLiteral("Initial Catalog")) + QStringLiteral(".db"));
}

bool MakeEmptyMainDatabase(const QString& connection, bool postgres)
{
    QString error;
    // The outcome of the drop is ignored, so a database that did not exist yet is no obstacle. For
    // SQLite nothing is dropped here.
    if (postgres)
        tablor::DropDatabase(connection, error);
    schemore::PrepareReport report;
    schemore::PrepareOptions options;
    options.compact = false;
    // The schema is prepared only if creation succeeded, and both must succeed for true.
    return tablor::CreateDatabase(connection, error) && schemore::PrepareMainDatabase(connection, report, options);
}

bool BareReplay::Ready() const
{
    return m_engine->lite || m_engine->pg;
}

// Also false when no database is open, so it does not by itself mean SQLite.
bool BareReplay::OnPostgres() const
{
    return m_engine->pg;
}

// Executes the statements in order and adds up their cells; a refused statement adds 0 and the
// rest still run. Ready() should hold first, since without a SQLite handle the PostgreSQL path is
// taken.
qint64 BareReplay::Run(const std::vector<Statement>& statements)
{
    qint64 cells = 0;
    for (const Statement& statement : statements) {
        if (IsTransactionCommand(statement)) {
            // As the data layer begins: SQLite's write transactions take the lock at once.
            const bool begin = statement.sql == QLatin1String("BEGIN");
            Command(begin && m_engine->lite ? "BEGIN IMMEDIATE" : statement.sql.toUtf8().constData());
            continue;
        }
        cells += m_engine->lite ? m_engine->RunSqlite(statement) : m_engine->RunPostgres(statement);
    }
    return cells;
}

// Follows the same order as Run but passes transaction commands unchanged, so a plain BEGIN on
// SQLite takes no lock until a statement needs one.
qint64 BareReplay::Stream(const std::vector<Statement>& statements)
{
    qint64 cells = 0;
    // Shared by all statements, so its capacity is reused from row to row.
    std::string row;
    for (const Statement& statement : statements) {
        if (IsTransactionCommand(statement)) {
            Command(statement.sql.toUtf8().constData());
            continue;
        }
        cells += m_engine->lite ? m_engine->StreamSqlite(statement, row) : m_engine->StreamPostgres(statement, row);
    }
    return cells;
}

// The index switch affects PostgreSQL only. Without an open database the reading keeps its initial
// values.
BareReplay::Reading BareReplay::Measure(const Statement& statement, bool throughIndexes)
{
    if (m_engine->lite)
        return m_engine->MeasureSqlite(statement);
    if (m_engine->pg)
        return m_engine->MeasurePostgres(statement, throughIndexes);
    return {};
}

// Returns -1 on failure, which keeps it apart from the 0 of an empty table. The name goes into the
// SQL as given, so it must already be written the way the engine expects.
qint64 BareReplay::CountRows(const QString& table)
{
    const QByteArray sql = "select count(*) from " + table.toUtf8();
    qint64 rows = -1;
    if (m_engine->lite) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_engine->lite, sql.constData(), int(sql.size()), &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            rows = sqlite3_column_int64(statement, 0);
        // Reached after a failed prepare too, where the pointer is null and finalizing does
        // nothing.
        sqlite3_finalize(statement);
    } else if (m_engine->pg) {
        PGresult* result = PQexec(m_engine->pg, sql.constData());
        if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1)
            rows = QByteArray(PQgetvalue(result, 0, 0)).toLongLong();
        PQclear(result);
    }
    return rows;
}

// Drops any result and reports no failure; without an open database it does nothing.
void BareReplay::Command(const char* sql)
{
    if (m_engine->lite) {
        sqlite3_exec(m_engine->lite, sql, nullptr, nullptr, nullptr);
    } else if (m_engine->pg) {
        PQclear(PQexec(m_engine->pg, sql));
    }
}

} // namespace venuehistory
