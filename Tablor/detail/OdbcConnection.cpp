// ODBC backend over unixODBC, for outside databases the suite reads and
// marks but does not own (the pay-TV system's SQL Server through FreeTDS).
// Texts travel as UTF-16 through the wide functions, values are bound to
// the statement's own '?' markers, and results are fetched whole and typed
// by the column's SQL type.

#include <Tablor/ExactValue.h>
#include <Tablor/detail/Connection.h>

#include <platform/DateTime.h>

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <QDir>
#include <QRegularExpression>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace tablor {

namespace {

// OpenOdbc checks the settings, connects and hands the handles to an OdbcConnection, which does
// the work from then on. Statements, savepoint commands and catalogue lookups each make a
// short-lived Statement, which owns the handle, hooks it up for cancelling and turns failures into
// CAdoError. Parameters pass through Prepare into BoundValue storage, and rows come back through
// FetchAll, ReadCell and ReadLong into a CellStore. ExactValue runs through both directions, so
// digits a double or a millisecond time would lose survive a read and a write back. The casts
// between QString and SQLWCHAR need this equal size.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC is built with 2-byte SQLWCHAR");

// The pointer looks into the QString's own buffer, so it holds only while that string lives
// unchanged. Callers cast the const away because ODBC declares its input texts without it.
const SQLWCHAR* Wide(const QString& text)
{
    return reinterpret_cast<const SQLWCHAR*>(text.utf16());
}

// The length counts characters, not bytes. SQLGetInfoW and SQLColAttributeW report bytes, so their
// callers divide by the size of SQLWCHAR first; SQLDescribeColW and SQLGetDiagRecW report
// characters already.
QString FromWide(const SQLWCHAR* text, qsizetype length)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text), length);
}

// SQL_SUCCESS_WITH_INFO is a success with a remark, such as a text cut to fit its buffer.
// SQL_NO_DATA is neither here: Statement::Check lets it through separately.
bool Succeeded(SQLRETURN code)
{
    return code == SQL_SUCCESS || code == SQL_SUCCESS_WITH_INFO;
}

// The first diagnostic record of a handle as the error to throw.
CAdoError DiagnosticOf(SQLSMALLINT type, SQLHANDLE handle, const QString& fallback)
{
    // Five characters of SQLSTATE and the terminator.
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLWCHAR message[1024] = {};
    SQLSMALLINT length = 0;
    QString text = fallback;
    QString code;
    if (handle && Succeeded(SQLGetDiagRecW(type, handle, 1, state, &native, message,
                                           SQLSMALLINT(std::size(message)), &length))) {
        // Only a SQLSTATE is kept: a driver or server may send anything there.
        code = ServerState(FromWide(state, 5));
        // For a message cut to fit, the reported length is that of the whole message, so it is
        // capped at the 1023 characters the buffer can hold. A message of 3000 characters gives
        // its first 1023.
        text = FromWide(message, std::min<qsizetype>(length, qsizetype(std::size(message)) - 1)).trimmed();
    }
    // 40001: serialization failure or deadlock victim; the caller may retry.
    return CAdoError(text, code, code == QLatin1String("40001"));
}

// The failure of work on an open connection in the system's words
// (EngineErrorText), never the server's or driver's own; the SQLSTATE is kept.
CAdoError WorkFailureOf(SQLSMALLINT type, SQLHANDLE handle)
{
    // This has to run before any other ODBC call on the same handle, since each such call clears
    // the diagnostics the last one left.
    const CAdoError failure = DiagnosticOf(type, handle, QString());
    return CAdoError(EngineErrorText(failure.SqlState()), failure.SqlState(), failure.IsRetryable());
}

// Groups the driver's types into the kinds the readers know. NUMERIC and DECIMAL count as Float
// here, though ReadCell looks at the raw type again to keep their digits. A type not listed, such
// as SQL_GUID, becomes Unknown, and ReadCell then fetches it as text.
ColumnType TypeOfSql(SQLSMALLINT type)
{
    switch (type) {
    case SQL_TINYINT: case SQL_SMALLINT: case SQL_INTEGER: case SQL_BIGINT: return ColumnType::Integer;
    case SQL_REAL: case SQL_FLOAT: case SQL_DOUBLE: case SQL_NUMERIC: case SQL_DECIMAL: return ColumnType::Float;
    case SQL_TYPE_DATE: case SQL_TYPE_TIME: case SQL_TYPE_TIMESTAMP: case SQL_DATETIME: return ColumnType::DateTime;
    case SQL_BINARY: case SQL_VARBINARY: case SQL_LONGVARBINARY: return ColumnType::Binary;
    case SQL_BIT: return ColumnType::Boolean;
    case SQL_CHAR: case SQL_VARCHAR: case SQL_LONGVARCHAR: case SQL_WCHAR: case SQL_WVARCHAR: case SQL_WLONGVARCHAR:
        return ColumnType::Text;
    default: return ColumnType::Unknown;
    }
}

// The one table a plain "select ... from <table> [where|order|group ...]"
// reads, for drivers that do not name a column's base table.
QString SingleTableOf(const QString& sql)
{
    // The table name must be followed by the end of the text or by where, order or group. "select
    // Id from Orders where Id = ?" gives "Orders", while "select Id from Orders o" gives nothing,
    // because the alias fits none of these.
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*select\\s.+?\\sfrom\\s+([A-Za-z_][A-Za-z0-9_.]*)\\s*(?:$|where\\s|order\\s|group\\s)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = pattern.match(sql);
    if (!match.hasMatch())
        return QString();
    const QString from = sql.mid(match.capturedEnd(1));
    // A join or a second table makes the columns' origin unclear.
    static const QRegularExpression other(QStringLiteral("^\\s*(,|join\\s|inner\\s|left\\s|right\\s|cross\\s)"),
                                          QRegularExpression::CaseInsensitiveOption);
    if (other.match(from).hasMatch())
        return QString();
    return match.captured(1);
}

// Owns one statement handle from allocation to release. The CancelState has a single interrupt
// slot, which the constructor fills and the destructor empties, so two Statements sharing one must
// not overlap: the second would replace the first's hook, and the first to end would clear the
// other's.
class Statement {
public:
    // `timeout`: seconds a statement may wait for the server (0: no limit).
    // While it lives, `cancel` (when given) stops it from another thread.
    Statement(SQLHDBC connection, SQLULEN timeout, CancelState* cancel)
        : m_cancel(cancel)
    {
        if (!Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, connection, &m_handle)))
            throw WorkFailureOf(SQL_HANDLE_DBC, connection);
        // ODBC takes the number itself in the pointer argument, not the address of a variable.
        // With 0 the attribute is left alone.
        if (timeout > 0)
            SQLSetStmtAttrW(m_handle, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(timeout), SQL_IS_UINTEGER);
        if (m_cancel) {
            // The check for an earlier cancel and the setting of the hook happen under one lock,
            // so a cancel made under the same mutex cannot slip in between and be missed.
            std::lock_guard lock(m_cancel->mutex);
            if (m_cancel->cancelled) {
                // The destructor does not run for an object whose constructor throws, so the
                // handle is freed here.
                SQLFreeHandle(SQL_HANDLE_STMT, m_handle);
                throw CAdoError(CancelledText(), QStringLiteral("HY008"));
            }
            // SQLCancel is the one call ODBC lets another thread make on a
            // statement that is running.
            const SQLHSTMT handle = m_handle;
            m_cancel->interrupt = [handle] { SQLCancel(handle); };
        }
    }
    ~Statement()
    {
        // The hook goes before the handle does, under the mutex, so that a cancel holding the same
        // mutex never calls SQLCancel on a freed handle.
        if (m_cancel) {
            std::lock_guard lock(m_cancel->mutex);
            m_cancel->interrupt = nullptr;
        }
        SQLFreeHandle(SQL_HANDLE_STMT, m_handle);
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    SQLHSTMT Handle() const { return m_handle; }
    // SQL_NO_DATA passes because it is an ordinary answer: no more rows, no more results, or an
    // UPDATE that met no row. Callers for whom it matters compare the code themselves.
    void Check(SQLRETURN code) const
    {
        if (!Succeeded(code) && code != SQL_NO_DATA)
            throw WorkFailureOf(SQL_HANDLE_STMT, m_handle);
    }

private:
    // Borrowed, not owned: it must outlive the statement, whose destructor still locks its mutex.
    CancelState* m_cancel = nullptr;
    SQLHSTMT m_handle = SQL_NULL_HSTMT;
};

// A bound value with the storage the driver reads at execution.
struct BoundValue {
    // The defaults are what a NULL is bound with: a VARCHAR of size 1 and no data, where only the
    // indicator speaks. For other values cType tells which one of the storage members below holds
    // the data.
    SQLSMALLINT cType = SQL_C_CHAR;
    SQLSMALLINT sqlType = SQL_VARCHAR;
    SQLULEN size = 1;
    SQLSMALLINT digits = 0;
    // The length of the data in bytes, or SQL_NULL_DATA. The driver reads it at execution through
    // its address, like the value itself.
    SQLLEN indicator = 0;
    SQLBIGINT integer = 0;
    double real = 0.0;
    SQL_TIMESTAMP_STRUCT timestamp{};
    QString text;
    QByteArray bytes;
};

// Digits of a decimal's text in all, and after its point.
void DecimalDigits(const QString& text, SQLULEN& precision, SQLSMALLINT& scale)
{
    // "-12.50" gives precision 4 and scale 2, and "0.05" gives 3 and 2, as the leading zero is
    // counted too. Signs are passed over.
    precision = 0;
    scale = 0;
    bool fraction = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('.'))
            fraction = true;
        else if (c.isDigit()) {
            ++precision;
            if (fraction)
                ++scale;
        }
    }
    // A text without digits still declares a precision of 1, as a DECIMAL of precision 0 does not
    // exist.
    precision = std::max<SQLULEN>(precision, 1);
}

// A value read exactly goes back in its column's own type: the driver
// turns the digits into that type, as the server stores it.
void PrepareExact(const ExactValue& value, BoundValue& bound)
{
    switch (value.kind) {
    case ExactValue::Kind::Decimal:
    case ExactValue::Kind::Real:
        bound.text = value.text;
        bound.cType = SQL_C_WCHAR;
        // Both kinds travel as text and differ only in the declared type. "8.10" as a Decimal is
        // declared with precision 3 and scale 2, so the server compares it as 8.10 and not as a
        // nearby double.
        if (value.kind == ExactValue::Kind::Real) {
            bound.sqlType = SQL_REAL;
            bound.size = 7;
        } else {
            bound.sqlType = SQL_DECIMAL;
            DecimalDigits(value.text, bound.size, bound.digits);
        }
        // In bytes, not characters: "8.10" gives 8.
        bound.indicator = SQLLEN(bound.text.size() * qsizetype(sizeof(SQLWCHAR)));
        return;
    case ExactValue::Kind::DateTime: {
        const QDateTime moment = value.Moment();
        const QDate date = moment.date();
        const QTime time = moment.time();
        // The digits written after the point set the declared precision, up to the nine that
        // nanoseconds allow. "2024-03-05 10:20:30.1234567" has 7, so the size becomes 27 (19 for
        // date and time, one for the point, 7 digits) and the scale 7. Without a point the size is
        // 19 and the scale 0.
        const qsizetype point = value.text.indexOf(QLatin1Char('.'));
        const int fractionDigits = point < 0 ? 0 : int(std::min<qsizetype>(9, value.text.size() - point - 1));
        bound.cType = SQL_C_TYPE_TIMESTAMP;
        bound.sqlType = SQL_TYPE_TIMESTAMP;
        bound.size = SQLULEN(fractionDigits > 0 ? 20 + fractionDigits : 19);
        bound.digits = SQLSMALLINT(fractionDigits);
        bound.timestamp = {SQLSMALLINT(date.year()), SQLUSMALLINT(date.month()), SQLUSMALLINT(date.day()),
                           SQLUSMALLINT(time.hour()), SQLUSMALLINT(time.minute()), SQLUSMALLINT(time.second()),
                           SQLUINTEGER(value.Nanoseconds())};
        bound.indicator = sizeof(bound.timestamp);
        return;
    }
    }
}

void Prepare(const QVariant& value, BoundValue& bound)
{
    // NULL is settled first, and the other members keep their defaults. Run then binds no data
    // pointer for it.
    if (value.isNull() || !value.isValid()) {
        bound.indicator = SQL_NULL_DATA;
        return;
    }
    // Comes before the switch, which has no case for an ExactValue: the value would end in the
    // default branch and be sent as a plain text instead of in its column's type.
    if (const ExactValue* exact = AsExactValue(value)) {
        PrepareExact(*exact, bound);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
        bound.cType = SQL_C_SBIGINT;
        bound.sqlType = SQL_BIGINT;
        bound.size = 19;
        // Every integer width and Bool share one 64-bit binding, so true is sent as 1.
        bound.integer = value.toLongLong();
        bound.indicator = sizeof(bound.integer);
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        bound.cType = SQL_C_DOUBLE;
        bound.sqlType = SQL_DOUBLE;
        bound.size = 15;
        bound.real = value.toDouble();
        bound.indicator = sizeof(bound.real);
        return;
    case QMetaType::QDateTime:
    case QMetaType::QDate: {
        // A plain date is sent as midnight of that day.
        const QDateTime moment = value.typeId() == QMetaType::QDate ? QDateTime(value.toDate(), QTime(0, 0))
                                                                     : value.toDateTime();
        const QDate date = moment.date();
        const QTime time = moment.time();
        bound.cType = SQL_C_TYPE_TIMESTAMP;
        bound.sqlType = SQL_TYPE_TIMESTAMP;
        // The milliseconds go too, so a value read and written back (or
        // used to find its row) is the one stored.
        bound.size = time.msec() != 0 ? 23 : 19;
        bound.digits = time.msec() != 0 ? 3 : 0;
        bound.timestamp = {SQLSMALLINT(date.year()), SQLUSMALLINT(date.month()), SQLUSMALLINT(date.day()),
                           SQLUSMALLINT(time.hour()), SQLUSMALLINT(time.minute()), SQLUSMALLINT(time.second()),
                           SQLUINTEGER(time.msec()) * 1000000u};
        bound.indicator = sizeof(bound.timestamp);
        return;
    }
    case QMetaType::QByteArray:
        bound.cType = SQL_C_BINARY;
        bound.sqlType = SQL_LONGVARBINARY;
        bound.bytes = value.toByteArray();
        // Drivers may refuse a declared size of 0, so an empty value declares 1. The indicator
        // stays 0, which keeps it an empty value and not a NULL.
        bound.size = SQLULEN(std::max<qsizetype>(1, bound.bytes.size()));
        bound.indicator = SQLLEN(bound.bytes.size());
        return;
    case QMetaType::QTime:
        // A time of day is sent as text in whole seconds, through the shared text binding after
        // the switch.
        bound.text = value.toTime().toString(QStringLiteral("HH:mm:ss"));
        break;
    default: bound.text = value.toString(); break;
    }
    bound.cType = SQL_C_WCHAR;
    // 4000 characters is the most SQL Server's nvarchar(n) can declare. A text of 4000 still goes
    // as WVARCHAR, one of 4001 as WLONGVARCHAR.
    bound.sqlType = bound.text.size() > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
    bound.size = SQLULEN(std::max<qsizetype>(1, bound.text.size()));
    bound.indicator = SQLLEN(bound.text.size() * qsizetype(sizeof(SQLWCHAR)));
}

// Takes over an environment and a connected handle and releases both at its end. Statements run in
// autocommit mode except between BeginTransaction and the matching commit or rollback. The
// server's name, asked once at construction, picks the dialect for savepoints and one-row
// statements.
class OdbcConnection final : public Connection {
public:
    OdbcConnection(SQLHENV environment, SQLHDBC connection, SQLULEN queryTimeout)
        : m_environment(environment)
        , m_connection(connection)
        , m_queryTimeout(queryTimeout)
    {
        SQLWCHAR name[128] = {};
        SQLSMALLINT length = 0;
        // If the server does not tell its name both flags stay false: savepoint commands then run
        // as written and OneRowStatement returns nothing. The length comes in bytes, hence the
        // division.
        if (Succeeded(SQLGetInfoW(m_connection, SQL_DBMS_NAME, name, sizeof(name), &length))) {
            const QString dbms = FromWide(name, length / SQLSMALLINT(sizeof(SQLWCHAR)));
            m_sqlServer = dbms.contains(QLatin1String("SQL Server"), Qt::CaseInsensitive);
            m_postgres = dbms.contains(QLatin1String("PostgreSQL"), Qt::CaseInsensitive);
        }
    }
    ~OdbcConnection() override
    {
        // The order matters: ODBC refuses to disconnect while a transaction is open, a connection
        // handle can be freed only once disconnected, and the environment only after its
        // connections.
        if (m_transactionOpen)
            SQLEndTran(SQL_HANDLE_DBC, m_connection, SQL_ROLLBACK);
        SQLDisconnect(m_connection);
        SQLFreeHandle(SQL_HANDLE_DBC, m_connection);
        SQLFreeHandle(SQL_HANDLE_ENV, m_environment);
    }

    Provider Kind() const override { return Provider::Odbc; }

    // An outside database holds no postings of ours, so it keeps no
    // session locks; asking for one is a caller's mistake.
    bool TrySessionLock(qint64) override
    {
        throw CAdoError(QStringLiteral("An ODBC connection holds no session locks."), QStringLiteral("HYC00"));
    }
    bool HoldsSessionLock(qint64) const override { return false; }
    void ReleaseSessionLock(qint64) override {}

    // Base tables are found when the columns are described.
    void ResolveBase(ColumnInfo&) override {}

    TableInfo Table(const QString& name) override
    {
        // The cache key is the lower-case name, so "Orders" and "ORDERS" share an entry and the
        // server is asked once for both.
        const QString key = name.toLower();
        if (auto it = m_tables.find(key); it != m_tables.end())
            return *it;
        // Servers that fold names to lower case know the table by that name.
        TableInfo info = ReadTable(name);
        if (info.columns.empty() && key != name)
            info = ReadTable(key);
        // 42S02 is the SQLSTATE for a missing table. The miss is not cached, so a table created
        // later is found on the next call.
        if (info.columns.empty())
            throw CAdoError(EngineErrorText(QStringLiteral("42S02")), QStringLiteral("42S02"));
        m_tables.insert(key, info);
        return info;
    }

    // Until this is called, a table altered on the server keeps the description first read for it.
    void ForgetCatalogue() override { m_tables.clear(); }

    // Builds an UPDATE, or with empty assignments a DELETE, that touches at most one row even when
    // the condition fits several. PostgreSQL has no TOP for this, so there the row is addressed by
    // its ctid. For any other server the result is an empty string, which the caller must be ready
    // for.
    QString OneRowStatement(const QString& table, const QString& assignments, const QString& where) const override
    {
        if (m_postgres)
            return RowAddressStatement(table, assignments, where, QStringLiteral("ctid"), QStringLiteral("FOR UPDATE"));
        if (!m_sqlServer)
            return QString();
        const QString quoted = QuoteName(table);
        if (assignments.isEmpty())
            return QStringLiteral("DELETE TOP (1) FROM %1 WHERE %2").arg(quoted, where);
        // The markers of the assignments stand before those of the condition, so the parameters
        // must be given in that order. The texts go into a single arg call: with chained calls a
        // "%2" inside one of them would be taken for a place to fill.
        return QStringLiteral("UPDATE TOP (1) %1 SET %2 WHERE %3").arg(quoted, assignments, where);
    }

protected:
    Result RunStatement(const QString& sql, const QVariantList& params) override { return Run(sql, params); }

    void BeginTransaction() override
    {
        // ODBC has no call to begin a transaction: with autocommit off, the next statement starts
        // one. The flag is set afterwards, so a switch that throws leaves the connection counted
        // as outside a transaction.
        SetAutocommit(false);
        m_transactionOpen = true;
    }
    void CommitTransaction() override { EndTransaction(SQL_COMMIT); }
    void RollbackTransaction() override
    {
        // Does nothing when no transaction is open, so a rollback after a failed commit is
        // harmless: EndTransaction has already cleared the flag and rolled back.
        if (m_transactionOpen)
            EndTransaction(SQL_ROLLBACK);
    }
    void RunSavepointCommand(const QString& command) override
    {
        if (!m_sqlServer) {
            Run(command, {});
            return;
        }
        // SQL Server's words for the standard savepoint commands; a
        // savepoint there lasts until the transaction ends.
        static const QRegularExpression words(QStringLiteral("^(SAVEPOINT|RELEASE SAVEPOINT|ROLLBACK TO SAVEPOINT) (.+)$"),
                                              QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch match = words.match(command.trimmed());
        // A command that is none of the three goes to the server as it stands.
        if (!match.hasMatch()) {
            Run(command, {});
            return;
        }
        const QString verb = match.captured(1).toUpper();
        // "SAVEPOINT sp1" becomes "SAVE TRANSACTION sp1" and "ROLLBACK TO SAVEPOINT sp1" becomes
        // "ROLLBACK TRANSACTION sp1". RELEASE matches neither branch and sends nothing, as SQL
        // Server has no such command.
        if (verb == QLatin1String("SAVEPOINT"))
            Run(QStringLiteral("SAVE TRANSACTION ") + match.captured(2), {});
        else if (verb == QLatin1String("ROLLBACK TO SAVEPOINT"))
            Run(QStringLiteral("ROLLBACK TRANSACTION ") + match.captured(2), {});
    }

private:
    void SetAutocommit(bool on)
    {
        const SQLRETURN code = SQLSetConnectAttrW(m_connection, SQL_ATTR_AUTOCOMMIT,
                                                  reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF),
                                                  SQL_IS_UINTEGER);
        if (!Succeeded(code))
            throw WorkFailureOf(SQL_HANDLE_DBC, m_connection);
    }

    void EndTransaction(SQLSMALLINT completion)
    {
        // Cleared before the call, so that neither RollbackTransaction nor the destructor tries to
        // end the same transaction again if this one fails.
        m_transactionOpen = false;
        const SQLRETURN code = SQLEndTran(SQL_HANDLE_DBC, m_connection, completion);
        const bool ended = Succeeded(code);
        // The failure is taken now because the rollback and the autocommit call below would
        // overwrite the handle's diagnostics. It is thrown only at the end, once the connection is
        // back in autocommit mode.
        CAdoError failure = ended ? CAdoError(QString()) : WorkFailureOf(SQL_HANDLE_DBC, m_connection);
        if (!ended)
            SQLEndTran(SQL_HANDLE_DBC, m_connection, SQL_ROLLBACK);
        SetAutocommit(true);
        if (!ended)
            throw failure;
    }

    // Asks the driver's catalogue for columns and primary key. An unknown table is no error here:
    // it returns without columns, which lets Table try another spelling.
    TableInfo ReadTable(const QString& name)
    {
        TableInfo info;
        info.name = name;
        {
            // The inner block ends this statement before the one for the keys is made, as the two
            // share the connection's one cancel hook.
            Statement statement(m_connection, m_queryTimeout, Cancellation().get());
            statement.Check(SQLColumnsW(statement.Handle(), nullptr, 0, nullptr, 0, const_cast<SQLWCHAR*>(Wide(name)),
                                        SQLSMALLINT(name.size()), nullptr, 0));
            const Result columns = FetchAll(statement);
            // SQLColumns: 4 COLUMN_NAME, 5 DATA_TYPE, 7 COLUMN_SIZE, 17 ORDINAL_POSITION.
            for (qint64 row = 0; row < columns.RowCount(); ++row) {
                // Value counts columns from 0 and the ODBC catalogue from 1, so 3 is COLUMN_NAME,
                // 4 is DATA_TYPE and 6 is COLUMN_SIZE. columns and textSizes run in step, with 0
                // as the size of a column that is not text.
                info.columns.push_back(columns.Value(row, 3).toString());
                const ColumnType type = TypeOfSql(SQLSMALLINT(columns.Value(row, 4).toInt()));
                info.textSizes.push_back(type == ColumnType::Text ? columns.Value(row, 6).toInt() : 0);
            }
        }
        if (info.columns.empty())
            return info;
        Statement keys(m_connection, m_queryTimeout, Cancellation().get());
        keys.Check(SQLPrimaryKeysW(keys.Handle(), nullptr, 0, nullptr, 0, const_cast<SQLWCHAR*>(Wide(name)),
                                   SQLSMALLINT(name.size())));
        const Result key = FetchAll(keys);
        // SQLPrimaryKeys: 4 COLUMN_NAME, 5 KEY_SEQ.
        std::vector<std::pair<int, QString>> ordered;
        for (qint64 row = 0; row < key.RowCount(); ++row)
            ordered.emplace_back(key.Value(row, 4).toInt(), key.Value(row, 3).toString());
        // Sorted by KEY_SEQ, so keyColumns follows the order within the key whatever order the
        // driver returns the rows in.
        std::sort(ordered.begin(), ordered.end());
        for (const auto& [order, column] : ordered)
            info.keyColumns.push_back(column);
        return info;
    }

    Result Run(const QString& sql, const QVariantList& params)
    {
        Statement statement(m_connection, m_queryTimeout, Cancellation().get());
        // Sized once and never grown: SQLBindParameter keeps the addresses of the values and
        // indicators, and the driver reads them only at execution. A reallocation in between would
        // leave it with dangling pointers.
        std::vector<BoundValue> values(size_t(params.size()));
        for (qsizetype i = 0; i < params.size(); ++i) {
            BoundValue& bound = values[size_t(i)];
            Prepare(params[i], bound);
            SQLPOINTER data = nullptr;
            SQLLEN capacity = 0;
            switch (bound.cType) {
            case SQL_C_SBIGINT: data = &bound.integer; capacity = sizeof(bound.integer); break;
            case SQL_C_DOUBLE: data = &bound.real; capacity = sizeof(bound.real); break;
            case SQL_C_TYPE_TIMESTAMP: data = &bound.timestamp; capacity = sizeof(bound.timestamp); break;
            case SQL_C_BINARY: data = bound.bytes.data(); capacity = SQLLEN(bound.bytes.size()); break;
            case SQL_C_WCHAR:
                data = const_cast<ushort*>(bound.text.utf16());
                // The capacity includes the terminator that utf16() provides, while the indicator
                // set in Prepare counts only the characters themselves.
                capacity = SQLLEN((bound.text.size() + 1) * qsizetype(sizeof(SQLWCHAR)));
                break;
            default: break;
            }
            // Parameters are numbered from 1. A NULL arrives here with no data and capacity 0, and
            // its indicator alone tells the driver what it is.
            statement.Check(SQLBindParameter(statement.Handle(), SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, bound.cType,
                                             bound.sqlType, bound.size, bound.digits, data, capacity, &bound.indicator));
        }
        const SQLRETURN executed = SQLExecDirectW(statement.Handle(), const_cast<SQLWCHAR*>(Wide(sql)), SQL_NTS);
        statement.Check(executed);

        Result result;
        // Several statements in one text: the last one's result counts.
        for (bool more = executed != SQL_NO_DATA; more;) {
            SQLSMALLINT width = 0;
            statement.Check(SQLNumResultCols(statement.Handle(), &width));
            // A result set has columns, while an UPDATE, INSERT or DELETE has none and reports a
            // row count instead. Drivers give -1 for an unknown count, which becomes 0.
            if (width > 0) {
                result = FetchAll(statement, sql);
            } else {
                result = Result();
                SQLLEN affected = 0;
                if (Succeeded(SQLRowCount(statement.Handle(), &affected)))
                    result.affected = affected < 0 ? 0 : affected;
            }
            const SQLRETURN next = SQLMoreResults(statement.Handle());
            statement.Check(next);
            more = next != SQL_NO_DATA;
        }
        return result;
    }

    // Every row of the statement's current result set.
    Result FetchAll(const Statement& statement, const QString& sql = QString())
    {
        Result result;
        result.hasRows = true;
        SQLSMALLINT width = 0;
        statement.Check(SQLNumResultCols(statement.Handle(), &width));
        // The raw SQL types are kept beside the columns, because ReadCell must tell DECIMAL from
        // FLOAT and TIME from TIMESTAMP, which ColumnType merges.
        std::vector<SQLSMALLINT> types(size_t(width), 0);
        result.columns.resize(size_t(width));
        const QString singleTable = sql.isEmpty() ? QString() : SingleTableOf(sql);
        for (SQLSMALLINT c = 0; c < width; ++c) {
            SQLWCHAR name[256] = {};
            SQLSMALLINT nameLength = 0;
            SQLSMALLINT type = 0;
            SQLULEN size = 0;
            SQLSMALLINT digits = 0;
            SQLSMALLINT nullable = 0;
            statement.Check(SQLDescribeColW(statement.Handle(), SQLUSMALLINT(c + 1), name, SQLSMALLINT(std::size(name)),
                                            &nameLength, &type, &size, &digits, &nullable));
            ColumnInfo& column = result.columns[size_t(c)];
            column.name = FromWide(name, std::min<qsizetype>(nameLength, qsizetype(std::size(name)) - 1));
            column.type = TypeOfSql(type);
            types[size_t(c)] = type;
            // Long texts are left out because the size reported for them is no length declared for
            // the column.
            if (column.type == ColumnType::Text && type != SQL_LONGVARCHAR && type != SQL_WLONGVARCHAR)
                column.definedSize = int(size);
            column.fixedLength = (type == SQL_CHAR || type == SQL_WCHAR) && column.definedSize > 0;
            // The driver's own answer comes first, and the table guessed from the SQL text fills
            // in only when the driver gives none. The guess needs that text, so the catalogue
            // queries, which pass none, go without it.
            column.baseTable = Attribute(statement, c, SQL_DESC_BASE_TABLE_NAME);
            if (column.baseTable.isEmpty())
                column.baseTable = singleTable;
            if (!column.baseTable.isEmpty()) {
                column.baseColumn = Attribute(statement, c, SQL_DESC_BASE_COLUMN_NAME);
                // The shown name stands in when the driver knows no base column.
                if (column.baseColumn.isEmpty())
                    column.baseColumn = column.name;
            }
        }
        result.cells = CellStore(width);
        while (true) {
            const SQLRETURN fetched = SQLFetch(statement.Handle());
            if (fetched == SQL_NO_DATA)
                break;
            statement.Check(fetched);
            // Columns are read from left to right, since many drivers allow SQLGetData only in
            // rising column order. ReadCell adds exactly one cell per call, and a call that added
            // none or two would shift every later value into the wrong column.
            for (SQLSMALLINT c = 0; c < width; ++c)
                ReadCell(statement, c, types[size_t(c)], result.cells);
        }
        result.cells.Squeeze();
        return result;
    }

    static QString Attribute(const Statement& statement, SQLSMALLINT column, SQLUSMALLINT field)
    {
        SQLWCHAR text[256] = {};
        // A byte count, so "Price" reports 10 and is halved before use. A driver without the
        // attribute gives an empty text and not an error, and FetchAll then falls back.
        SQLSMALLINT length = 0;
        if (!Succeeded(SQLColAttributeW(statement.Handle(), SQLUSMALLINT(column + 1), field, text, sizeof(text),
                                        &length, nullptr)))
            return QString();
        const qsizetype characters = std::min<qsizetype>(length / qsizetype(sizeof(SQLWCHAR)), qsizetype(std::size(text)) - 1);
        return FromWide(text, characters);
    }

    static void ReadCell(const Statement& statement, SQLSMALLINT c, SQLSMALLINT type, CellStore& cells)
    {
        const SQLUSMALLINT column = SQLUSMALLINT(c + 1);
        // Must be looked at before the value: for a NULL the driver sets only the indicator and
        // leaves the variable at its starting zero.
        SQLLEN indicator = 0;
        switch (TypeOfSql(type)) {
        case ColumnType::Integer: {
            SQLBIGINT value = 0;
            statement.Check(SQLGetData(statement.Handle(), column, SQL_C_SBIGINT, &value, sizeof(value), &indicator));
            indicator == SQL_NULL_DATA ? cells.AddNull() : cells.AddInteger(value);
            return;
        }
        case ColumnType::Float: {
            if (type == SQL_NUMERIC || type == SQL_DECIMAL) {
                // A decimal keeps the driver's digits: as a double 8.10
                // would come back as 8.0999..., which finds no row.
                const auto text = ReadLong<SQLWCHAR>(statement, column, SQL_C_WCHAR, true);
                if (!text) {
                    cells.AddNull();
                    return;
                }
                cells.AddExact({ExactValue::Kind::Decimal, FromWide(text->data(), qsizetype(text->size())).trimmed()});
                return;
            }
            if (type == SQL_REAL) {
                // A single-precision number as the fewest digits that give
                // it back: what the server shows for it, and as a double
                // what the amounts read.
                float value = 0.0f;
                statement.Check(SQLGetData(statement.Handle(), column, SQL_C_FLOAT, &value, sizeof(value), &indicator));
                if (indicator == SQL_NULL_DATA) {
                    cells.AddNull();
                    return;
                }
                // The shortest form of a float needs far fewer than 32 characters, so the result
                // is used without a check for room. 0.1f gives "0.1", where widening it to a
                // double would give 0.10000000149....
                char digits[32];
                const auto written = std::to_chars(digits, digits + sizeof(digits), value);
                cells.AddExact({ExactValue::Kind::Real, QString::fromLatin1(digits, written.ptr - digits)});
                return;
            }
            double value = 0.0;
            statement.Check(SQLGetData(statement.Handle(), column, SQL_C_DOUBLE, &value, sizeof(value), &indicator));
            indicator == SQL_NULL_DATA ? cells.AddNull() : cells.AddDouble(value);
            return;
        }
        case ColumnType::Boolean: {
            unsigned char value = 0;
            statement.Check(SQLGetData(statement.Handle(), column, SQL_C_BIT, &value, sizeof(value), &indicator));
            indicator == SQL_NULL_DATA ? cells.AddNull() : cells.AddBoolean(value != 0);
            return;
        }
        case ColumnType::DateTime: {
            SQL_TIMESTAMP_STRUCT value{};
            statement.Check(SQLGetData(statement.Handle(), column, SQL_C_TYPE_TIMESTAMP, &value, sizeof(value),
                                       &indicator));
            if (indicator == SQL_NULL_DATA) {
                cells.AddNull();
                return;
            }
            // A time of day alone stands on the suite's zero day.
            const QDate date = type == SQL_TYPE_TIME ? QDate(1899, 12, 30) : QDate(value.year, value.month, value.day);
            // The fraction is in nanoseconds; the readers see milliseconds.
            const QTime time(value.hour, value.minute, value.second, int(value.fraction / 1000000u));
            // A moment Qt cannot represent as a date and time is stored as NULL. Checking the
            // fraction as well keeps it below one second, which the nine-digit text below relies
            // on.
            if (!date.isValid() || !time.isValid() || value.fraction >= 1000000000u) {
                cells.AddNull();
                return;
            }
            if (value.fraction % 1000000u != 0 && type != SQL_TYPE_TIME) {
                // Finer than a millisecond: the whole fraction is kept, so
                // the value finds its row again.
                QString fraction = QStringLiteral("%1").arg(value.fraction, 9, 10, QLatin1Char('0'));
                // The fraction is padded to nine digits first, so its leading zeros count: 1500000
                // ns becomes "001500000" and then "0015". PrepareExact reads the number of digits
                // back as the scale, here 4. The loop ends because a fraction that reaches this
                // point is not 0.
                while (fraction.endsWith(QLatin1Char('0')))
                    fraction.chop(1);
                cells.AddExact({ExactValue::Kind::DateTime,
                                QDateTime(date, QTime(value.hour, value.minute, value.second))
                                        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss."))
                                    + fraction});
                return;
            }
            cells.AddDateTime(date, time);
            return;
        }
        case ColumnType::Binary: {
            const auto bytes = ReadLong<char>(statement, column, SQL_C_BINARY, false);
            bytes ? cells.AddBinary(QByteArray(bytes->data(), qsizetype(bytes->size()))) : cells.AddNull();
            return;
        }
        default: {
            // Types unknown to TypeOfSql come here too, in whatever text form the driver gives
            // them. An empty text is stored as a text and only a real NULL as NULL.
            const auto text = ReadLong<SQLWCHAR>(statement, column, SQL_C_WCHAR, true);
            if (!text) {
                cells.AddNull();
                return;
            }
            const QByteArray utf8 = FromWide(text->data(), qsizetype(text->size())).toUtf8();
            cells.AddText(std::string_view(utf8.constData(), size_t(utf8.size())));
            return;
        }
        }
    }

    // A text or binary value of any length, read part by part; nullopt for
    // NULL. Each part but the last fills the buffer (less the terminator of
    // a text).
    template <class Unit>
    static std::optional<std::vector<Unit>> ReadLong(const Statement& statement, SQLUSMALLINT column,
                                                     SQLSMALLINT cType, bool terminated)
    {
        std::vector<Unit> value;
        Unit chunk[2048];
        // The driver ends each part of a text with a terminator, so 2047 of the 2048 units carry
        // data. Binary parts use all 2048.
        const qsizetype room = qsizetype(std::size(chunk)) - (terminated ? 1 : 0);
        while (true) {
            SQLLEN indicator = 0;
            const SQLRETURN code = SQLGetData(statement.Handle(), column, cType, chunk, sizeof(chunk), &indicator);
            if (code == SQL_NO_DATA)
                break;
            statement.Check(code);
            if (indicator == SQL_NULL_DATA)
                return std::nullopt;
            // The indicator tells what was left before this call, not what was delivered, so
            // anything beyond the buffer counts as a full one. A text of 5000 characters reports
            // 5000, 2953 and 906 left (in bytes, twice that) and gives parts of 2047, 2047 and
            // 906.
            const qsizetype units = (indicator == SQL_NO_TOTAL || indicator / qsizetype(sizeof(Unit)) > room)
                                        ? room
                                        : qsizetype(indicator / qsizetype(sizeof(Unit)));
            value.insert(value.end(), chunk, chunk + units);
            // Plain success means the last part has arrived. SQL_SUCCESS_WITH_INFO means the part
            // was cut, so the loop asks again.
            if (code == SQL_SUCCESS)
                break;
        }
        return value;
    }

    SQLHENV m_environment;
    SQLHDBC m_connection;
    SQLULEN m_queryTimeout = 0;
    bool m_sqlServer = false;
    bool m_postgres = false;
    // True from a successful BeginTransaction until EndTransaction starts.
    bool m_transactionOpen = false;
    QHash<QString, TableInfo> m_tables; // by lower-case name
};

} // namespace

// The socket behind the descriptor named `name` in /proc/self/fd, as the
// kernel names it ("socket:[<inode>]"); empty for anything else.
static QByteArray SocketBehind(const QByteArray& name)
{
    // readlink writes no terminator. The zeroed buffer and the one byte held back supply it, so
    // the comparison below stays within the text.
    char target[64] = {};
    const ssize_t length = ::readlink(("/proc/self/fd/" + name).constData(), target, sizeof target - 1);
    return length > 0 && qstrncmp(target, "socket:[", 8) == 0 ? QByteArray(target, length) : QByteArray();
}

// The descriptors of this process with the socket behind each.
static std::vector<std::pair<int, QByteArray>> OpenSockets()
{
    std::vector<std::pair<int, QByteArray>> sockets;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    // The entries are links to things that are not files on disk, and QDir lists such links only
    // with the System filter. The descriptor used for this listing is no socket and drops out.
    for (const QString& name : descriptors.entryList(QDir::Files | QDir::System)) {
        const QByteArray socket = SocketBehind(name.toLatin1());
        if (!socket.isEmpty())
            sockets.emplace_back(name.toInt(), socket);
    }
    return sockets;
}

// Bounds the TCP connections opened since `before` was taken (the
// driver's, which it offers no setting for) as the suite's own are:
// keep-alive probes, and unacknowledged data that ends the connection.
// Another thread's socket opened meanwhile gets the same bounds, which do
// it no harm.
static void BoundNewConnections(const std::vector<std::pair<int, QByteArray>>& before)
{
    // Sockets are compared by inode and not by descriptor number, as a number closed in the
    // meantime may be given to a new socket.
    std::set<QByteArray> known;
    for (const auto& [fd, socket] : before)
        known.insert(socket);
    for (const auto& [fd, socket] : OpenSockets()) {
        int type = 0;
        socklen_t length = sizeof type;
        sockaddr_storage peer{};
        socklen_t peerLength = sizeof peer;
        // Only a connected TCP socket over IPv4 or IPv6 goes on. Local sockets, datagram sockets
        // and listening ones, which have no peer, are passed over.
        if (known.count(socket) != 0 || getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0
            || type != SOCK_STREAM || getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0
            || (peer.ss_family != AF_INET && peer.ss_family != AF_INET6))
            continue;
        const int on = 1;
        // The results are not looked at: a socket that takes none of these options still works,
        // with the system's defaults.
        setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
        setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &kKeepAliveIdle, sizeof kKeepAliveIdle);
        setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &kKeepAliveInterval, sizeof kKeepAliveInterval);
        setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &kKeepAliveCount, sizeof kKeepAliveCount);
        const unsigned int userTimeout = kUserTimeoutMs;
        setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, sizeof userTimeout);
    }
}

// Seconds from a connection-string key; `fallback` when absent or not a number.
static SQLULEN Seconds(const ConnectionString& settings, const QString& key, SQLULEN fallback)
{
    bool ok = false;
    // " 15 " gives 15, while an empty value, "abc" or "-5" gives the fallback. "0" is a number and
    // is returned as 0.
    const uint value = settings.Value(key).trimmed().toUInt(&ok);
    return ok ? SQLULEN(value) : fallback;
}

// Returns an open connection, or nullptr with `error` set. Until the last line each failing path
// must free the handles made so far, the connection before its environment; after that they belong
// to the OdbcConnection.
std::shared_ptr<Connection> OpenOdbc(const ConnectionString& settings, QString& error)
{
    QString refusal;
    const QString text = settings.OdbcConnectionText(&refusal);
    if (!refusal.isEmpty()) {
        error = refusal;
        return nullptr;
    }
    // Without either key the driver manager would not know which driver to load, so this is
    // refused before any handle is made.
    if (!text.contains(QLatin1String("DRIVER="), Qt::CaseInsensitive)
        && !text.contains(QLatin1String("DSN="), Qt::CaseInsensitive)) {
        error = QStringLiteral("No ODBC driver named.");
        return nullptr;
    }
    SQLHENV environment = SQL_NULL_HENV;
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment))) {
        error = QStringLiteral("unixODBC is not available.");
        return nullptr;
    }
    // Has to come before the connection handle is allocated: the driver manager refuses that while
    // the environment has no ODBC version.
    SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLHDBC connection = SQL_NULL_HDBC;
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_DBC, environment, &connection))) {
        error = QStringLiteral("Cannot make an ODBC connection.");
        SQLFreeHandle(SQL_HANDLE_ENV, environment);
        return nullptr;
    }
    // Outside servers may stop answering: the opening and every statement
    // wait a bounded time, never for good.
    const SQLULEN loginTimeout = Seconds(settings, QStringLiteral("Connect Timeout"), 10);
    const SQLULEN queryTimeout = Seconds(settings, QStringLiteral("Command Timeout"), 30);
    // Both limits are set before connecting, as the login timeout acts only on the connect call
    // that follows. The query timeout is also passed on to the OdbcConnection, which sets it on
    // each Statement.
    SQLSetConnectAttrW(connection, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(loginTimeout),
                       SQL_IS_UINTEGER);
    SQLSetConnectAttrW(connection, SQL_ATTR_CONNECTION_TIMEOUT, reinterpret_cast<SQLPOINTER>(queryTimeout),
                       SQL_IS_UINTEGER);
    // The text holds the password: it goes to the driver only, and the
    // error reported is the driver's diagnostic, never the text.
    const auto socketsBefore = OpenSockets();
    const SQLRETURN connected = SQLDriverConnectW(connection, nullptr, const_cast<SQLWCHAR*>(Wide(text)), SQL_NTS,
                                                  nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    if (!Succeeded(connected)) {
        // The diagnostic belongs to the connection handle, so it is read before the handle is
        // freed.
        const CAdoError failure = DiagnosticOf(SQL_HANDLE_DBC, connection, QStringLiteral("The ODBC connection failed."));
        error = OpenFailureText(QStringLiteral("ODBC"), failure.Description(), failure.SqlState(),
                                settings.Value(QStringLiteral("User ID")), settings.Value(QStringLiteral("Password")));
        SQLFreeHandle(SQL_HANDLE_DBC, connection);
        SQLFreeHandle(SQL_HANDLE_ENV, environment);
        return nullptr;
    }
    BoundNewConnections(socketsBefore);
    return std::make_shared<OdbcConnection>(environment, connection, queryTimeout);
}

} // namespace tablor
