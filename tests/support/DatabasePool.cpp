/*
 * Copies PostgreSQL databases for tests and keeps the copies for reuse within the process.
 * Pool::Take hands out an idle copy of the wanted original, or creates one with the original as
 * template and records a Snapshot of it: a hash of the definitions, the rows as JSON and the
 * sequence values. GiveBack runs Restore, which rewrites the tables whose fingerprint differs, and
 * marks the copy idle; a copy that cannot be restored is dropped. One mutex guards the list of
 * copies, while creating and restoring happen outside it. DropAll must be called before the
 * process ends, since the pool has no destructor run to do it.
 */
#include <DatabasePool.h>

#include <Tablor/ConnectionString.h>

#include <platform/AbandonedWork.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QStringList>
#include <QThread>

#include <libpq-fe.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace testsupport {

namespace {

// The tables and sequences of the schemas a test's own code writes.
const char* const kUserRelations =
    "n.nspname not in ('pg_catalog', 'information_schema') and n.nspname not like 'pg_toast%' "
    "and n.nspname not like 'pg_temp%'";

// An original holding more rows than this (a generated history) is copied
// per test: reading it back and comparing it would cost more than a copy.
constexpr qint64 kPooledDataLimit = 16 * 1024 * 1024;

// libpq hands back an object that needs PQfinish even when connecting failed, so the failure path
// in Connect relies on this as well.
struct ConnectionDeleter {
    void operator()(PGconn* connection) const { PQfinish(connection); }
};
using Connection = std::unique_ptr<PGconn, ConnectionDeleter>;
struct ResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// The cluster's address and account, from the suite's connection string.
struct Server {
    // Without the port, which ServerOf splits off.
    QString host;
    // Empty when the connection string names none; Connect then leaves the key out and libpq uses
    // its default.
    QString port;
    QString user;
    QString password;
    QString sslMode;
    QString rootCertificate;
};

// Reads a Data Source of "db1:5433" as host "db1" and port "5433", while a plain "db1" leaves the
// port empty. The last colon is the one that counts, and one at the very start is not taken as a
// separator. Returns nothing when the string cannot be parsed.
std::optional<Server> ServerOf(const QString& connectionString)
{
    const auto parsed = tablor::ConnectionString::Parse(connectionString);
    if (!parsed)
        return std::nullopt;
    Server server;
    server.host = parsed->Value(QStringLiteral("Data Source")).trimmed();
    const qsizetype colon = server.host.lastIndexOf(QLatin1Char(':'));
    if (colon > 0) {
        server.port = server.host.mid(colon + 1);
        server.host = server.host.left(colon);
    }
    server.user = parsed->Value(QStringLiteral("User ID"));
    server.password = parsed->Value(QStringLiteral("Password"));
    server.sslMode = parsed->Value(QStringLiteral("SSL Mode"));
    server.rootCertificate = parsed->Value(QStringLiteral("Root Certificate"));
    return server;
}

Connection Connect(const Server& server, const QString& database, QString& error)
{
    // libpq gets bare pointers, so each converted text lives in a local of its own until
    // PQconnectdbParams has returned.
    const QByteArray host = server.host.toUtf8();
    const QByteArray port = server.port.toUtf8();
    const QByteArray user = server.user.toUtf8();
    const QByteArray password = server.password.toUtf8();
    const QByteArray name = database.toUtf8();
    const QByteArray sslMode = server.sslMode.isEmpty() ? QByteArray("disable") : server.sslMode.toUtf8();
    const QByteArray root = server.rootCertificate.toUtf8();
    std::vector<const char*> keys{"host", "dbname", "user", "password", "sslmode", "connect_timeout",
                                  "application_name"};
    std::vector<const char*> values{host.constData(), name.constData(), user.constData(), password.constData(),
                                    sslMode.constData(), "30", "suite test database pool"};
    if (!port.isEmpty()) {
        keys.push_back("port");
        values.push_back(port.constData());
    }
    if (!root.isEmpty()) {
        keys.push_back("sslrootcert");
        values.push_back(root.constData());
    }
    // The null entries tell libpq where the arrays end; optional keys have to be pushed before
    // them, and always in both arrays.
    keys.push_back(nullptr);
    values.push_back(nullptr);
    // The final 0 keeps libpq from expanding the database name as a connection string, so a name
    // containing "=" is taken as it stands.
    Connection connection(PQconnectdbParams(keys.data(), values.data(), 0));
    if (!connection || PQstatus(connection.get()) != CONNECTION_OK) {
        error = connection ? QString::fromUtf8(PQerrorMessage(connection.get())).trimmed()
                           : QStringLiteral("out of memory");
        return nullptr;
    }
    return connection;
}

// Runs `sql` with `parameters` (texts); null with `error` when it failed.
Result Run(PGconn* connection, const QByteArray& sql, QString& error, const std::vector<QByteArray>& parameters = {})
{
    // These pointers lead into the caller's byte arrays and are used within this call alone.
    // PQexecParams accepts one command at a time, which is why Restore sends its begin, truncate
    // and commit separately.
    std::vector<const char*> values;
    for (const QByteArray& parameter : parameters)
        values.push_back(parameter.constData());
    Result result(PQexecParams(connection, sql.constData(), int(values.size()), nullptr, values.data(), nullptr,
                               nullptr, 0));
    // A null result, as when memory runs out, is treated as a fatal error, so callers have just
    // one thing to test: whether the returned pointer is null.
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        error = QString::fromUtf8(PQerrorMessage(connection)).trimmed();
        return nullptr;
    }
    return result;
}

// Writes a name as an SQL identifier, doubling the quotes inside it: a"b becomes "a""b". CREATE
// DATABASE and DROP DATABASE cannot take the name as a parameter, so it has to go into the text.
QByteArray Quoted(const QString& name)
{
    return '"' + name.toUtf8().replace('"', "\"\"") + '"';
}

// The escaped text belongs to libpq and is released with PQfreemem once it has been copied.
QByteArray Literal(PGconn* connection, const QByteArray& text)
{
    char* escaped = PQescapeLiteral(connection, text.constData(), size_t(text.size()));
    if (!escaped)
        return QByteArray("NULL");
    QByteArray literal(escaped);
    PQfreemem(escaped);
    return literal;
}

// What a database's definitions are, as one hash: a change of any of them
// means the database cannot be brought back by its rows alone.
QByteArray DefinitionsQuery()
{
    const QByteArray user(kUserRelations);
    // Every list is aggregated in a stated order, so that unchanged definitions give the same hash
    // each time. A list over no rows is null, and concat_ws leaves it out instead of making the
    // whole text null.
    return "select md5(concat_ws('|', "
           "(select string_agg(format('%s.%s:%s:%s:%s:%s:%s', n.nspname, c.relname, c.relkind, c.relnatts, "
           "c.relpersistence, array_to_string(c.reloptions, ','), c.relacl), ',' order by n.nspname, c.relname) "
           "from pg_class c join pg_namespace n on n.oid = c.relnamespace where " + user + "), "
           "(select string_agg(format('%s:%s:%s:%s:%s:%s', a.attrelid::regclass, a.attname, a.atttypid, a.atttypmod, "
           "a.attnotnull, a.atthasdef), ',' order by a.attrelid::regclass::text, a.attnum) "
           "from pg_attribute a join pg_class c on c.oid = a.attrelid join pg_namespace n on n.oid = c.relnamespace "
           "where a.attnum > 0 and not a.attisdropped and " + user + "), "
           "(select string_agg(format('%s:%s:%s:%s', t.tgrelid::regclass, t.tgname, t.tgenabled, t.tgfoid), ',' "
           "order by t.tgrelid::regclass::text, t.tgname) from pg_trigger t), "
           "(select string_agg(format('%s:%s:%s:%s', n.nspname, p.proname, p.proargtypes, md5(p.prosrc)), ',' "
           "order by n.nspname, p.proname, p.proargtypes::text) from pg_proc p "
           "join pg_namespace n on n.oid = p.pronamespace where n.nspname not in ('pg_catalog', 'information_schema')), "
           "(select string_agg(format('%s:%s', d.adrelid::regclass, pg_get_expr(d.adbin, d.adrelid)), ',' "
           "order by d.adrelid::regclass::text, d.adnum) from pg_attrdef d), "
           "(select string_agg(format('%s:%s:%s', c.conrelid::regclass, c.conname, pg_get_constraintdef(c.oid)), ',' "
           "order by c.conrelid::regclass::text, c.conname) from pg_constraint c "
           "join pg_namespace n on n.oid = c.connamespace where n.nspname not in ('pg_catalog', 'information_schema')), "
           "(select string_agg(format('%s:%s', i.indexrelid::regclass, pg_get_indexdef(i.indexrelid)), ',' "
           "order by i.indexrelid::regclass::text) from pg_index i join pg_class c on c.oid = i.indexrelid "
           "join pg_namespace n on n.oid = c.relnamespace where " + user + "), "
           "(select string_agg(format('%s:%s', e.evtname, e.evtenabled), ',' order by e.evtname) from pg_event_trigger e), "
           "(select string_agg(format('%s:%s', r.ev_class::regclass, r.rulename), ',' "
           "order by r.ev_class::regclass::text, r.rulename) from pg_rewrite r join pg_class c on c.oid = r.ev_class "
           "join pg_namespace n on n.oid = c.relnamespace where " + user + "), "
           "(select string_agg(format('%s:%s', s.setrole, array_to_string(s.setconfig, ';')), ',' order by s.setrole) "
           "from pg_db_role_setting s where s.setdatabase = (select oid from pg_database where datname = current_database())), "
           "(select format('%s:%s', datallowconn, datconnlimit) from pg_database where datname = current_database()), "
           "(select string_agg(extname, ',' order by extname) from pg_extension), "
           "(select string_agg(nspname, ',' order by nspname) from pg_namespace "
           "where nspname not like 'pg_temp%' and nspname not like 'pg_toast_temp%'), "
           "(select count(*)::text from pg_largeobject_metadata), "
           "(select string_agg(polname, ',' order by polname) from pg_policy), "
           "(select count(*)::text from pg_prepared_xacts where database = current_database())))";
}

struct Table {
    QByteArray name;        // quoted, with its schema
    // An md5, so two tables can be compared without sending their rows to the client.
    QByteArray fingerprint; // of its rows in the order a scan reads them
    // An empty table is stored as "[]", which Restore looks for.
    QByteArray rows;        // as JSON, in that order
};

struct Sequence {
    QByteArray name; // quoted, with its schema
    // Kept as the server's text and put into the setval call unchanged.
    QByteArray value;
    // Becomes the third argument of setval. With a step of one, value 7 and true make the next
    // nextval return 8, while value 1 and false make it return 1.
    bool called = false;
};

// What a copy held when it was made.
struct Snapshot {
    QByteArray definitions;
    std::vector<Table> tables;
    std::vector<Sequence> sequences;
};

// An empty list can mean a database without tables as well as a refusal, so callers must go by
// `poolable`. It is false both after a failed query, which fills `error`, and after a hindrance,
// which leaves `error` as it was.
std::vector<QByteArray> TableNames(PGconn* connection, QString& error, bool& poolable)
{
    poolable = false;
    const QByteArray user(kUserRelations);
    // Refilled without their triggers, in any order: a table another
    // refers to or with a generated column is not brought back so.
    const Result hindrance = Run(connection,
                                 "select (select count(*) from pg_constraint where contype = 'f') + "
                                 "(select count(*) from pg_attribute where attgenerated <> ''), "
                                 "(select coalesce(sum(pg_relation_size(c.oid)), 0) from pg_class c "
                                 "join pg_namespace n on n.oid = c.relnamespace where c.relkind = 'r' and " + user + ")",
                                 error);
    if (!hindrance)
        return {};
    // Column 0 adds up foreign keys and generated columns, and a single one is enough to refuse.
    // Column 1 is the tables' size in bytes, not a row count: 16777216 still passes, one byte more
    // does not.
    if (QByteArray(PQgetvalue(hindrance.get(), 0, 0)).toLongLong() != 0
        || QByteArray(PQgetvalue(hindrance.get(), 0, 1)).toLongLong() > kPooledDataLimit)
        return {};
    const Result tables = Run(connection,
                              "select format('%I.%I', n.nspname, c.relname) from pg_class c "
                              "join pg_namespace n on n.oid = c.relnamespace where c.relkind in ('r', 'p') and "
                                  + user + " order by 1",
                              error);
    if (!tables)
        return {};
    std::vector<QByteArray> names;
    for (int row = 0; row < PQntuples(tables.get()); ++row)
        names.emplace_back(PQgetvalue(tables.get(), row, 0));
    poolable = true;
    return names;
}

// The fingerprint of each table (and its rows as JSON when `withRows`), in
// one statement.
Result ReadTables(PGconn* connection, const std::vector<QByteArray>& names, bool withRows, QString& error)
{
    // Each table yields one row that starts with its index in `names`, because union all promises
    // no order. For tables a and b the text is "select 0, md5(...) from a x union all select 1,
    // md5(...) from b x", and callers use the number to find the table again.
    QByteArray sql;
    for (size_t i = 0; i < names.size(); ++i) {
        if (!sql.isEmpty())
            sql += " union all ";
        // string_agg over no rows is null; coalesce makes it an empty text, so an empty table has
        // a fingerprint to compare too.
        sql += "select " + QByteArray::number(qulonglong(i)) + ", md5(coalesce(string_agg(x::text, E'\\n'), ''))";
        if (withRows)
            sql += ", coalesce(json_agg(x)::text, '[]')";
        sql += " from " + names[i] + " x";
    }
    // With no tables there must still be a valid statement, as null means failure to the callers.
    // This one has the same number of columns and no rows, so their loops do nothing.
    if (sql.isEmpty())
        sql = withRows ? "select 0, '', '' where false" : "select 0, '' where false";
    return Run(connection, sql, error);
}

// Returns nothing when the database is not fit for pooling or a query failed. Pool::Take then
// hands the copy out without a snapshot, and GiveBack drops it after that one use.
std::optional<Snapshot> Take(PGconn* connection, QString& error)
{
    bool poolable = false;
    const std::vector<QByteArray> names = TableNames(connection, error, poolable);
    if (!poolable)
        return std::nullopt;
    Snapshot snapshot;
    const Result definitions = Run(connection, DefinitionsQuery(), error);
    // Each query runs only when the one before it succeeded, so the test of `sequences` below
    // covers all three.
    const Result tables = definitions ? ReadTables(connection, names, true, error) : nullptr;
    // A sequence not yet used has a null last_value; its start value is stored instead, with
    // `called` false, so that the first number drawn after a reset is the start value again.
    const Result sequences =
        tables ? Run(connection,
                     "select format('%I.%I', schemaname, sequencename), coalesce(last_value, start_value), "
                     "last_value is not null from pg_sequences",
                     error)
               : nullptr;
    if (!sequences)
        return std::nullopt;
    snapshot.definitions = PQgetvalue(definitions.get(), 0, 0);
    // Sized first, since each row is stored at the index it carries, in whatever order the rows
    // arrive.
    snapshot.tables.resize(names.size());
    for (int row = 0; row < PQntuples(tables.get()); ++row) {
        Table& table = snapshot.tables[size_t(QByteArray(PQgetvalue(tables.get(), row, 0)).toULongLong())];
        table.fingerprint = PQgetvalue(tables.get(), row, 1);
        table.rows = QByteArray(PQgetvalue(tables.get(), row, 2), PQgetlength(tables.get(), row, 2));
    }
    for (size_t i = 0; i < names.size(); ++i)
        snapshot.tables[i].name = names[i];
    for (int row = 0; row < PQntuples(sequences.get()); ++row)
        snapshot.sequences.push_back({PQgetvalue(sequences.get(), row, 0), PQgetvalue(sequences.get(), row, 1),
                                      *PQgetvalue(sequences.get(), row, 2) == 't'});
    return snapshot;
}

// Ends every other session on the connection's database and waits until
// they are gone; false when some stay.
bool EndOtherSessions(PGconn* connection, QString& error)
{
    QElapsedTimer waited;
    waited.start();
    while (true) {
        // pg_terminate_backend merely signals a session, which may take a moment to go. The count
        // is of sessions found in this round, so zero means those ended earlier have left. The
        // connection's own session is excluded by its pid.
        const Result ended = Run(connection,
                                 "select count(pg_terminate_backend(pid)) from pg_stat_activity "
                                 "where datname = current_database() and pid <> pg_backend_pid()",
                                 error);
        if (!ended)
            return false;
        if (QByteArray(PQgetvalue(ended.get(), 0, 0)).toLongLong() == 0)
            return true;
        // After 20 s Restore fails, and GiveBack drops the copy instead of keeping it.
        if (waited.elapsed() > 20000) {
            error = QStringLiteral("sessions stay on the database");
            return false;
        }
        QThread::msleep(5);
    }
}

// Brings the copy back to `snapshot`; false (with why) when it cannot be.
bool Restore(PGconn* connection, const Snapshot& snapshot, QString& error)
{
    // Has to come first: an open transaction of another session could hold locks the truncate
    // would wait for, or commit rows after the tables were compared.
    if (!EndOtherSessions(connection, error))
        return false;
    // Limits the wait for a lock taken by a session that connected in the meantime: the statement
    // then fails and the copy is dropped, where it would otherwise hang.
    if (!Run(connection, "set lock_timeout = '10s'", error))
        return false;
    // Compared before any table is read, as the stored names and rows fit the database only while
    // its definitions are the same.
    const Result definitions = Run(connection, DefinitionsQuery(), error);
    if (!definitions)
        return false;
    if (snapshot.definitions != PQgetvalue(definitions.get(), 0, 0)) {
        error = QStringLiteral("its definitions changed");
        return false;
    }
    std::vector<QByteArray> names;
    for (const Table& table : snapshot.tables)
        names.push_back(table.name);
    const Result now = ReadTables(connection, names, false, error);
    if (!now)
        return false;
    // Points into snapshot.tables, which is const and outlives this vector.
    std::vector<const Table*> changed;
    for (int row = 0; row < PQntuples(now.get()); ++row) {
        const Table& table = snapshot.tables[size_t(QByteArray(PQgetvalue(now.get(), row, 0)).toULongLong())];
        // A table with the same fingerprint is left alone: after a test that wrote to 2 of 50
        // tables, 2 are refilled.
        if (table.fingerprint != PQgetvalue(now.get(), row, 1))
            changed.push_back(&table);
    }
    // The role below is set with "set local", which lasts until the transaction ends, so begin has
    // to precede it. The emptying and refilling then take effect together or not at all.
    if (!Run(connection, "begin", error))
        return false;
    // The copy's rows as they were, nothing fired by putting them back.
    bool done = Run(connection, "set local session_replication_role = replica", error) != nullptr;
    if (done && !changed.empty()) {
        QByteArray truncate = "truncate ";
        for (size_t i = 0; i < changed.size(); ++i)
            truncate += (i ? ", " : "") + changed[i]->name;
        done = Run(connection, truncate, error) != nullptr;
    }
    for (const Table* table : changed) {
        if (!done)
            break;
        // The truncate has already emptied it, so a table that held no rows is finished.
        if (table->rows == "[]")
            continue;
        // json_populate_recordset turns the array into rows of the table's own type in the array's
        // order, which brings back the order the fingerprint depends on. "overriding system value"
        // lets the stored numbers into identity columns that otherwise insist on generating them.
        // The rows travel as a parameter and need no quoting.
        done = Run(connection,
                   "insert into " + table->name + " overriding system value select * from json_populate_recordset(null::"
                       + table->name + ", $1::json)",
                   error, {table->rows})
            != nullptr;
    }
    // All sequences are set in one statement, whether or not they moved. A rollback does not undo
    // setval, but that does no harm here, because a copy whose Restore failed is dropped.
    if (done && !snapshot.sequences.empty()) {
        QByteArray reset = "select ";
        for (size_t i = 0; i < snapshot.sequences.size(); ++i) {
            const Sequence& sequence = snapshot.sequences[i];
            reset += (i ? ", " : "") + QByteArray("setval(") + Literal(connection, sequence.name) + "::regclass, "
                + sequence.value + ", " + (sequence.called ? "true" : "false") + ")";
        }
        done = Run(connection, reset, error) != nullptr;
    }
    // The rollback gets a text of its own, so that `error` keeps the reason of the step that
    // failed.
    QString ignored;
    if (!done) {
        Run(connection, "rollback", ignored);
        return false;
    }
    return Run(connection, "commit", error) != nullptr;
}

// The cluster a connection string names, however it is written.
QString ClusterOf(const QString& connectionString)
{
    // Strings that agree in host, port and user give the same key, such as "db1:5433:tester",
    // whatever their other settings. An unreadable string gives an empty key.
    const std::optional<Server> server = ServerOf(connectionString);
    return server ? server->host + QLatin1Char(':') + server->port + QLatin1Char(':') + server->user : QString();
}

struct Copy {
    QString server; // ClusterOf
    // Lets DropAll reach the server, as its caller passes no connection string.
    QString connection; // the connection string it was taken with
    QString original;
    QString name;
    // Shared and const, so GiveBack can copy the record out of the list and use it without the
    // mutex, and without duplicating the rows.
    std::shared_ptr<const Snapshot> snapshot; // null: dropped when given back
    // True from creation until GiveBack has restored the database. Pool::Take passes over records
    // where it is set, which keeps one copy from serving two tests at once.
    bool taken = true;
};

class Pool {
public:
    // Drops copies still marked as taken as well, ending the sessions on them, so no test may be
    // using one when this is called.
    void DropAll()
    {
        const std::lock_guard lock(m_mutex);
        for (const Copy& copy : m_copies)
            Drop(copy.connection, copy.name);
        m_copies.clear();
    }

    QString Take(const QString& server, const QString& original, QString& error)
    {
        {
            // Finding an idle copy and marking it happen under one lock, so two threads cannot get
            // the same one. The block ends before the slow creation, which therefore does not hold
            // up other threads.
            const std::lock_guard lock(m_mutex);
            for (Copy& copy : m_copies)
                if (!copy.taken && copy.server == ClusterOf(server) && copy.original == original) {
                    copy.taken = true;
                    return copy.name;
                }
        }
        const std::optional<Server> address = ServerOf(server);
        if (!address) {
            error = QStringLiteral("cannot read the test cluster's settings");
            return {};
        }
        // Named as a test's own copy of such an original is named.
        const QString prefix = original.endsWith(QLatin1String("_main"))     ? QStringLiteral("main_")
                               : original.endsWith(QLatin1String("_member")) ? QStringLiteral("member_")
                                                                              : QStringLiteral("t");
        // For an original "shop_main", process 4711 and the random number 52, the name is
        // "main_4711_52". The process id keeps test processes running side by side on one machine
        // apart.
        Copy copy{ClusterOf(server), server, original,
                  prefix
                      + QStringLiteral("%1_%2")
                            .arg(QCoreApplication::applicationPid())
                            .arg(QRandomGenerator::global()->generate() % 100000000),
                  nullptr, true};
        {
            // Connects to "postgres" so that the pool opens no session on the original: PostgreSQL
            // refuses to copy a template another session is using. The inner block closes this
            // connection as soon as the copy exists.
            const Connection maintenance = Connect(*address, QStringLiteral("postgres"), error);
            if (!maintenance
                || !Run(maintenance.get(),
                        "CREATE DATABASE " + Quoted(copy.name) + " TEMPLATE " + Quoted(original) + " STRATEGY FILE_COPY",
                        error))
                return {};
        }
        // A failure from here on does not fail the call: the copy exists and can serve its test,
        // just without a snapshot. That is why the reason goes to `why` and not to `error`.
        QString why;
        if (const Connection made = Connect(*address, copy.name, why)) {
            // The qualified name is needed, because inside the class plain Take finds the member
            // function.
            if (std::optional<Snapshot> snapshot = ::testsupport::Take(made.get(), why))
                copy.snapshot = std::make_shared<const Snapshot>(std::move(*snapshot));
        }
        const std::lock_guard lock(m_mutex);
        // Listed only once it is complete, and already marked as taken.
        m_copies.push_back(copy);
        return copy.name;
    }

    // A name not in the list, such as one given back after DropAll, is ignored.
    void GiveBack(const QString& server, const QString& name)
    {
        Copy copy;
        {
            const std::lock_guard lock(m_mutex);
            const auto found = std::find_if(m_copies.begin(), m_copies.end(), [&](const Copy& c) {
                return c.server == ClusterOf(server) && c.name == name;
            });
            if (found == m_copies.end())
                return;
            // The record is copied because the mutex is free during Restore, and another thread's
            // push_back could then move the vector's elements.
            copy = *found;
        }
        bool kept = false;
        if (copy.snapshot) {
            QString error;
            const std::optional<Server> address = ServerOf(server);
            if (address) {
                if (const Connection connection = Connect(*address, name, error))
                    kept = Restore(connection.get(), *copy.snapshot, error);
            }
        }
        // Work a test left running behind it may connect again and write
        // after the reset: the copy is kept only when none runs.
        kept = kept && platform::AbandonedWorkLeft() == 0;
        const std::lock_guard lock(m_mutex);
        // Searched anew, since the earlier iterator may no longer be valid and DropAll may have
        // removed the record.
        const auto found = std::find_if(m_copies.begin(), m_copies.end(),
                                        [&](const Copy& c) { return c.server == ClusterOf(server) && c.name == name; });
        if (found == m_copies.end())
            return;
        // Clearing the mark is the last step, so Take cannot hand the copy out while it is being
        // reset.
        if (kept) {
            found->taken = false;
            return;
        }
        Drop(server, name);
        m_copies.erase(found);
    }

private:
    // Runs from "postgres", as a session cannot drop the database it is connected to. FORCE ends
    // the sessions still open on it, and errors go unreported because giving a copy back must not
    // fail a test.
    static void Drop(const QString& server, const QString& name)
    {
        QString error;
        const std::optional<Server> address = ServerOf(server);
        if (!address)
            return;
        if (const Connection maintenance = Connect(*address, QStringLiteral("postgres"), error))
            Run(maintenance.get(), "DROP DATABASE IF EXISTS " + Quoted(name) + " WITH (FORCE)", error);
    }

    std::mutex m_mutex;
    std::vector<Copy> m_copies;
};

// The static is initialised once, even when several threads make the first call together.
Pool& ThePool()
{
    // Never destroyed: the end of the process drops what it keeps
    // (DropKeptDatabaseCopies), while the libraries a connection needs are there.
    static Pool* const pool = new Pool;
    return *pool;
}

} // namespace

QString TakeDatabaseCopy(const QString& server, const QString& original, QString& error)
{
    return ThePool().Take(server, original, error);
}

void GiveDatabaseCopyBack(const QString& server, const QString& copy)
{
    ThePool().GiveBack(server, copy);
}

void DropKeptDatabaseCopies()
{
    ThePool().DropAll();
}

} // namespace testsupport
