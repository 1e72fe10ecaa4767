// PostgreSQL backend over libpq: '?' placeholders become $n, values travel as
// text (bytea as binary), results come back as text, row by row, and are
// typed by their column's type.

#include <Tablor/detail/Connection.h>

#include <QRegularExpression>
#include <QSet>

#include <platform/DateTime.h>
#include <platform/Reporting.h>

#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>

namespace tablor {

namespace {

// Type oids of the built-in types we read.
enum : Oid {
    kBool = 16, kBytea = 17, kChar = 18, kName = 19, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kOid = 26,
    kFloat4 = 700, kFloat8 = 701, kMoney = 790, kBpchar = 1042, kVarchar = 1043, kDate = 1082, kTime = 1083,
    kTimestamp = 1114, kTimestampTz = 1184, kNumeric = 1700,
};

struct ResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using ResultPtr = std::unique_ptr<PGresult, ResultDeleter>;

void IgnoreNotice(void*, const char*) {}

bool IsRetryableState(const QString& state)
{
    return state == QLatin1String("40001") || state == QLatin1String("40P01");
}

ColumnType TypeOfOid(Oid type)
{
    switch (type) {
    case kInt2: case kInt4: case kInt8: case kOid: return ColumnType::Integer;
    case kFloat4: case kFloat8: case kNumeric: case kMoney: return ColumnType::Float;
    case kText: case kVarchar: case kBpchar: case kChar: case kName: return ColumnType::Text;
    case kDate: case kTime: case kTimestamp: case kTimestampTz: return ColumnType::DateTime;
    case kBytea: return ColumnType::Binary;
    case kBool: return ColumnType::Boolean;
    default: return ColumnType::Unknown;
    }
}

QByteArray DecodeHexBytea(const char* text, int length)
{
    if (length >= 2 && text[0] == '\\' && text[1] == 'x')
        return QByteArray::fromHex(QByteArray::fromRawData(text + 2, length - 2));
    size_t size = 0;
    unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
    QByteArray bytes(reinterpret_cast<const char*>(raw), static_cast<qsizetype>(size));
    PQfreemem(raw);
    return bytes;
}

void AddDate(const QDateTime& moment, CellStore& cells)
{
    if (moment.isValid())
        cells.AddDateTime(DateTimeSeconds(moment.date(), moment.time()));
    else
        cells.AddNull();
}

void ReadCell(const char* text, int length, Oid type, CellStore& cells)
{
    const char* end = text + length;
    switch (type) {
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid: {
        qint64 value = 0;
        const auto parsed = std::from_chars(text, end, value);
        cells.AddInteger(parsed.ec == std::errc() ? value : 0);
        return;
    }
    case kFloat4:
    case kFloat8:
    case kNumeric: {
        double value = 0.0;
        const auto parsed = std::from_chars(text, end, value);
        if (parsed.ec != std::errc() || parsed.ptr != end)
            value = QByteArray::fromRawData(text, length).toDouble();
        cells.AddDouble(value);
        return;
    }
    case kBool: cells.AddBoolean(text[0] == 't'); return;
    case kBytea: cells.AddBinary(DecodeHexBytea(text, length)); return;
    case kTimestamp:
    case kTimestampTz:
    case kDate: {
        qint64 seconds = 0;
        if (ParseStoredDateTime(std::string_view(text, size_t(length)), seconds))
            cells.AddDateTime(seconds);
        else
            AddDate(platform::ParseDateTime(QString::fromLatin1(text, length)), cells);
        return;
    }
    case kTime: {
        const QTime time = QTime::fromString(QString::fromLatin1(text, length).left(8), QStringLiteral("HH:mm:ss"));
        AddDate(QDateTime(QDate(1899, 12, 30), time), cells);
        return;
    }
    default: cells.AddText(std::string_view(text, size_t(length))); return;
    }
}

// '?' outside literals, quoted names and comments becomes $1, $2, ...
QByteArray TranslatePlaceholders(const QString& sql, int& count)
{
    QString out;
    out.reserve(sql.size() + 16);
    count = 0;
    const qsizetype length = sql.size();
    for (qsizetype i = 0; i < length; ++i) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype close = sql.indexOf(c, i + 1);
            const qsizetype end = close < 0 ? length - 1 : close;
            out += sql.mid(i, end - i + 1);
            i = end;
        } else if (c == QLatin1Char('-') && i + 1 < length && sql[i + 1] == QLatin1Char('-')) {
            const qsizetype newline = sql.indexOf(QLatin1Char('\n'), i);
            const qsizetype end = newline < 0 ? length - 1 : newline;
            out += sql.mid(i, end - i + 1);
            i = end;
        } else if (c == QLatin1Char('/') && i + 1 < length && sql[i + 1] == QLatin1Char('*')) {
            const qsizetype close = sql.indexOf(QLatin1String("*/"), i + 2);
            const qsizetype end = close < 0 ? length - 1 : close + 1;
            out += sql.mid(i, end - i + 1);
            i = end;
        } else if (c == QLatin1Char('?')) {
            out += QLatin1Char('$') + QString::number(++count);
        } else {
            out += c;
        }
    }
    return out.toUtf8();
}

// Where a statement's final ORDER BY lists plain columns in ascending
// order: the statement before that clause and the columns as written
// (without a table's name before them).
struct KeyOrder {
    QString statement; // the whole statement, without a closing ';'
    QString rows;
    QStringList columns;
};

// The top-level ORDER BY that ends `sql`, when its items are plain columns
// in ascending order; nullopt for any other statement.
std::optional<KeyOrder> FindKeyOrder(const QString& sql)
{
    static const QRegularExpression orderBy(QStringLiteral(R"(^order\s+by\b)"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression item(
        QStringLiteral(R"(^\s*(?:(?:\w+|"[^"]+")\s*\.\s*)*(\w+|"[^"]+")\s*(?:asc)?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    QString text = sql.trimmed();
    while (text.endsWith(QLatin1Char(';')))
        text = text.chopped(1).trimmed();
    qsizetype last = -1;
    int depth = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype close = text.indexOf(c, i + 1);
            if (close < 0)
                return std::nullopt;
            i = close;
        } else if (c == QLatin1Char('-') && text.mid(i, 2) == QLatin1String("--")) {
            return std::nullopt; // comments are left to the engine
        } else if (c == QLatin1Char('/') && text.mid(i, 2) == QLatin1String("/*")) {
            return std::nullopt;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            --depth;
        } else if (depth == 0 && (c == QLatin1Char('o') || c == QLatin1Char('O'))
                   && (i == 0 || !(text[i - 1].isLetterOrNumber() || text[i - 1] == QLatin1Char('_')))
                   && orderBy.match(QStringView(text).mid(i, 16)).hasMatch()) {
            last = i;
        }
    }
    if (last <= 0 || depth != 0)
        return std::nullopt;
    KeyOrder order;
    order.statement = text;
    order.rows = text.left(last).trimmed();
    const auto clause = orderBy.match(QStringView(text).mid(last, 16));
    for (const QString& part : text.mid(last + clause.capturedLength()).split(QLatin1Char(','))) {
        const auto match = item.match(part);
        if (!match.hasMatch())
            return std::nullopt;
        order.columns << match.captured(1);
    }
    if (order.columns.isEmpty())
        return std::nullopt;
    return order;
}

// True when `sql` reads rows (a SELECT, or a WITH ... SELECT).
bool IsQuery(const QString& sql)
{
    static const QRegularExpression query(QStringLiteral(R"(^[\s(]*(select|with|values|table)\b)"),
                                          QRegularExpression::CaseInsensitiveOption);
    return query.match(sql).hasMatch();
}

class PostgresConnection;

// A SELECT ordered by a key read a page at a time: the first page is the
// statement with a LIMIT, each next one the rows after the key of the last
// row given, in the server's order (ascending, NULLs last): first the rows
// whose first key column is not NULL, from that column's value on (which
// an index of the order serves), then those where it is NULL, by the next
// column, and so on. Each page is a statement of its own: between pages
// the server holds no cursor, snapshot or lock for the read, and a read
// given up leaves nothing behind. A statement whose order names columns it
// does not read is read on whole after its first page.
class PostgresKeyCursor final : public RowCursor {
public:
    PostgresKeyCursor(PostgresConnection& connection, QVariantList params, KeyOrder order)
        : m_connection(connection)
        , m_params(std::move(params))
        , m_order(std::move(order))
    {
    }

    bool Fetch(Result& batch, int rows) override;

private:
    using Key = std::vector<std::optional<QByteArray>>; // as the server wrote it; nullopt for NULL

    // The positions of the key's columns in the result; false when one is
    // not there, or there twice.
    bool FindKeyColumns(const std::vector<ColumnInfo>& columns);
    // The condition of the rows after m_lastKey among those whose key
    // columns from `from` on order them, with its values; empty when none is.
    QString After(int from, QVariantList& params) const;
    // The statement of the next page of the current run, with its values.
    QString NextPage(QVariantList& params) const;

    PostgresConnection& m_connection;
    QVariantList m_params;
    KeyOrder m_order;
    std::vector<int> m_keyColumns;
    std::vector<ColumnInfo> m_columns;
    // The run being read: the rows whose first m_run key columns are NULL
    // and the next is not; the last one: every key column NULL.
    int m_run = 0;
    bool m_runStarted = false; // a row of the run was given: m_lastKey is its last
    Key m_lastKey;
    qint64 m_given = 0;        // rows given so far
    bool m_started = false;
    bool m_done = false;
    std::unique_ptr<RowCursor> m_rest; // the rest, read whole
};

class PostgresConnection final : public Connection {
    friend class PostgresKeyCursor;

public:
    explicit PostgresConnection(PGconn* connection)
        : m_connection(connection)
    {
        PQsetNoticeProcessor(m_connection, &IgnoreNotice, nullptr);
    }
    ~PostgresConnection() override { PQfinish(m_connection); }

    Provider Kind() const override { return Provider::PostgreSQL; }


    void ResolveBase(ColumnInfo& column) override
    {
        if (column.tableOid == 0 || !column.baseTable.isEmpty())
            return;
        const TableFacts& facts = FactsOf(column.tableOid);
        column.baseTable = facts.info.name;
        column.baseColumn = facts.columnNames.value(column.tableColumn);
    }

    TableInfo Table(const QString& name) override
    {
        Result found = Run(QStringLiteral("select c.oid from pg_class c where c.relkind in ('r','p','v') and "
                                          "c.oid = to_regclass(?)::oid"),
                           {name.toLower()});
        if (found.RowCount() == 0)
            throw CAdoError(QStringLiteral("relation \"%1\" does not exist").arg(name), QStringLiteral("42P01"));
        return FactsOf(static_cast<quint32>(found.Value(0, 0).toLongLong())).info;
    }

    void ForgetCatalogue() override { m_facts.clear(); }

    QString OneRowStatement(const QString& table, const QString& assignments, const QString& where) const override
    {
        return RowAddressStatement(table, assignments, where, QStringLiteral("ctid"), QStringLiteral("FOR UPDATE"));
    }

    void HoldTransactionLock(qint64 key) override
    {
        Run(QStringLiteral("select pg_advisory_xact_lock(?::bigint)"), {qlonglong(key)});
    }

    bool TrySessionLock(qint64 key) override
    {
        // Held once per key: the server would count a second take.
        if (m_sessionLocks.contains(key))
            return true;
        const Result taken = Run(
            QStringLiteral("select case when pg_try_advisory_lock(?::bigint) then 1 else 0 end"), {qlonglong(key)});
        if (taken.RowCount() != 1 || taken.Value(0, 0).toInt() != 1)
            return false;
        m_sessionLocks.insert(key);
        return true;
    }

    void ReleaseSessionLock(qint64 key) override
    {
        if (!m_sessionLocks.remove(key))
            return;
        Run(QStringLiteral("select pg_advisory_unlock(?::bigint)"), {qlonglong(key)});
    }

    // lock_timeout of the session: set outside a transaction, it outlives
    // the transactions that follow.
    QString LimitLockWait(int milliseconds) override
    {
        const Result before = Run(QStringLiteral("select current_setting('lock_timeout')"), {});
        // 0 would wait without limit: the shortest wait the server knows instead.
        SetLockTimeout(QStringLiteral("%1ms").arg(std::max(1, milliseconds)));
        return before.RowCount() == 1 ? before.Value(0, 0).toString() : QStringLiteral("0");
    }

    void RestoreLockWait(const QString& before) override { SetLockTimeout(before); }

protected:
    Result RunStatement(const QString& sql, const QVariantList& params) override { return Run(sql, params); }
    std::unique_ptr<RowCursor> StartCursor(const QString& sql, const QVariantList& params) override
    {
        if (!IsQuery(sql))
            throw CAdoError(NotCapableText());
        auto order = FindKeyOrder(sql);
        if (!order)
            return Connection::StartCursor(sql, params);
        return std::make_unique<PostgresKeyCursor>(*this, params, std::move(*order));
    }
    void BeginTransaction() override { Run(QStringLiteral("BEGIN"), {}); }
    void CommitTransaction() override
    {
        // The server ends a transaction in which a statement failed with a
        // rollback, even when asked to commit; say so.
        if (PQtransactionStatus(m_connection) == PQTRANS_INERROR)
            throw CAdoError(TransactionRolledBackText(), QStringLiteral("25P02"));
        if (Run(QStringLiteral("COMMIT"), {}).commandTag == QLatin1String("ROLLBACK"))
            throw CAdoError(TransactionRolledBackText(), QStringLiteral("25P02"));
    }
    void RollbackTransaction() override
    {
        if (PQtransactionStatus(m_connection) != PQTRANS_IDLE)
            Run(QStringLiteral("ROLLBACK"), {});
    }
    void RunSavepointCommand(const QString& command) override { Run(command, {}); }

private:
    void SetLockTimeout(const QString& value)
    {
        Run(QStringLiteral("select set_config('lock_timeout', ?, false)"), {value});
    }

    struct TableFacts {
        TableInfo info;
        QHash<int, QString> columnNames; // by column number
    };

    const TableFacts& FactsOf(quint32 oid)
    {
        if (auto it = m_facts.find(oid); it != m_facts.end())
            return *it;
        TableFacts facts;
        Result table = Run(QStringLiteral("select relname from pg_class where oid = ?"), {qlonglong(oid)});
        if (table.RowCount() == 0)
            throw CAdoError(QStringLiteral("Table %1 not found.").arg(oid));
        facts.info.name = table.Value(0, 0).toString();
        Result columns = Run(QStringLiteral("select attnum, attname, atttypid, atttypmod from pg_attribute "
                                            "where attrelid = ? and attnum > 0 and not attisdropped order by attnum"),
                             {qlonglong(oid)});
        for (qint64 row = 0; row < columns.RowCount(); ++row) {
            const QString column = columns.Value(row, 1).toString();
            const Oid type = Oid(columns.Value(row, 2).toLongLong());
            const int modifier = columns.Value(row, 3).toInt();
            facts.columnNames.insert(columns.Value(row, 0).toInt(), column);
            facts.info.columns.push_back(column);
            facts.info.textSizes.push_back((type == kVarchar || type == kBpchar) && modifier > 4 ? modifier - 4 : 0);
        }
        Result keys = Run(QStringLiteral("select a.attname from pg_index i join pg_attribute a on a.attrelid = i.indrelid "
                                         "and a.attnum = any(i.indkey) where i.indrelid = ? and i.indisprimary "
                                         "order by array_position(i.indkey::int2[], a.attnum)"),
                          {qlonglong(oid)});
        for (qint64 row = 0; row < keys.RowCount(); ++row)
            facts.info.keyColumns.push_back(keys.Value(row, 0).toString());
        return *m_facts.insert(oid, facts);
    }

    void Reconnect()
    {
        // A server restart breaks the link; outside a transaction it is safe to dial again.
        if (PQstatus(m_connection) == CONNECTION_BAD && !InTransaction()) {
            PQreset(m_connection);
            PQsetNoticeProcessor(m_connection, &IgnoreNotice, nullptr);
        }
    }

    // Sends the statement and takes its rows one at a time (libpq's
    // single-row mode), so a large result is never held twice, once by
    // libpq and once here; a result known to be small (a cursor's batch)
    // comes whole, `singleRows` false. Several statements in one text give
    // the last one's result; the first error is thrown once every result is in.
    // `lastRow`, when given, receives the last row's values as the server
    // wrote them (nullopt for NULL).
    Result Run(const QString& sql, const QVariantList& params, bool singleRows = true,
               std::vector<std::optional<QByteArray>>* lastRow = nullptr)
    {
        Reconnect();
        int sent = 0;
        if (params.isEmpty()) {
            sent = PQsendQuery(m_connection, sql.toUtf8().constData());
        } else {
            int count = 0;
            const QByteArray text = TranslatePlaceholders(sql, count);
            if (count != params.size())
                throw CAdoError(QStringLiteral("The statement expects %1 values but %2 were given.")
                                    .arg(count)
                                    .arg(params.size()));
            std::vector<QByteArray> storage(params.size());
            std::vector<const char*> values(params.size(), nullptr);
            std::vector<int> lengths(params.size(), 0);
            std::vector<int> formats(params.size(), 0);
            std::vector<Oid> types(params.size(), 0);
            for (int i = 0; i < params.size(); ++i) {
                const QVariant& value = params[i];
                if (value.isNull() || !value.isValid())
                    continue;
                switch (value.typeId()) {
                case QMetaType::Bool: storage[i] = value.toBool() ? "1" : "0"; break;
                case QMetaType::Double:
                case QMetaType::Float: storage[i] = QByteArray::number(value.toDouble(), 'g', 17); break;
                case QMetaType::QByteArray:
                    storage[i] = value.toByteArray();
                    formats[i] = 1;
                    types[i] = kBytea;
                    break;
                case QMetaType::QDateTime: storage[i] = platform::FormatDateTime(value.toDateTime()).toUtf8(); break;
                case QMetaType::QDate: storage[i] = value.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8(); break;
                case QMetaType::QTime: storage[i] = value.toTime().toString(QStringLiteral("HH:mm:ss")).toUtf8(); break;
                default: storage[i] = value.toString().toUtf8(); break;
                }
                values[i] = storage[i].constData();
                lengths[i] = static_cast<int>(storage[i].size());
            }
            sent = PQsendQueryParams(m_connection, text.constData(), params.size(), types.data(), values.data(),
                                     lengths.data(), formats.data(), 0);
        }
        if (!sent)
            throw CAdoError(QString::fromUtf8(PQerrorMessage(m_connection)).trimmed(), QStringLiteral("08006"));
        if (singleRows)
            PQsetSingleRowMode(m_connection);

        Result result;
        std::vector<Oid> types;
        bool inRows = false; // a result set is being received
        std::optional<CAdoError> failure;
        while (PGresult* raw = PQgetResult(m_connection)) {
            ResultPtr part(raw);
            const ExecStatusType status = PQresultStatus(part.get());
            if (failure)
                continue; // drain what is left
            switch (status) {
            case PGRES_SINGLE_TUPLE:
            case PGRES_TUPLES_OK:
                if (!inRows) {
                    result = Result();
                    StartRows(part.get(), result, types);
                    inRows = true;
                }
                AppendRows(part.get(), types, result.cells);
                if (lastRow && PQntuples(part.get()) > 0)
                    LastRow(part.get(), *lastRow);
                if (status == PGRES_TUPLES_OK) {
                    result.cells.Squeeze();
                    inRows = false;
                }
                break;
            case PGRES_COMMAND_OK:
                result = Result();
                result.affected = QByteArray(PQcmdTuples(part.get())).toLongLong();
                result.commandTag = QString::fromLatin1(PQcmdStatus(part.get()));
                break;
            default: failure = ErrorOf(part.get()); break;
            }
        }
        if (failure)
            throw *failure;
        if (PQstatus(m_connection) == CONNECTION_BAD)
            throw CAdoError(QString::fromUtf8(PQerrorMessage(m_connection)).trimmed(), QStringLiteral("08006"));
        return result;
    }

    CAdoError ErrorOf(const PGresult* part) const
    {
        const char* state = PQresultErrorField(part, PG_DIAG_SQLSTATE);
        const char* primary = PQresultErrorField(part, PG_DIAG_MESSAGE_PRIMARY);
        QString text = QString::fromUtf8(primary ? primary : PQresultErrorMessage(part)).trimmed();
        if (text.isEmpty())
            text = QString::fromUtf8(PQerrorMessage(m_connection)).trimmed();
        const QString code = QString::fromLatin1(state ? state : "");
        return CAdoError(text, code, IsRetryableState(code));
    }

    // The columns of a result set, from its first part.
    static void StartRows(const PGresult* part, Result& result, std::vector<Oid>& types)
    {
        result.hasRows = true;
        const int width = PQnfields(part);
        result.columns.resize(size_t(width));
        types.assign(size_t(width), 0);
        for (int c = 0; c < width; ++c) {
            ColumnInfo& column = result.columns[size_t(c)];
            column.name = QString::fromUtf8(PQfname(part, c));
            types[size_t(c)] = PQftype(part, c);
            column.type = TypeOfOid(types[size_t(c)]);
            const int modifier = PQfmod(part, c);
            if ((types[size_t(c)] == kVarchar || types[size_t(c)] == kBpchar) && modifier > 4)
                column.definedSize = modifier - 4;
            column.fixedLength = types[size_t(c)] == kBpchar && column.definedSize > 0;
            column.tableOid = PQftable(part, c);
            column.tableColumn = PQftablecol(part, c);
        }
        result.cells = CellStore(width);
    }

    static void LastRow(const PGresult* part, std::vector<std::optional<QByteArray>>& values)
    {
        const int row = PQntuples(part) - 1;
        values.assign(size_t(PQnfields(part)), std::nullopt);
        for (int c = 0; c < PQnfields(part); ++c)
            if (!PQgetisnull(part, row, c))
                values[size_t(c)] = QByteArray(PQgetvalue(part, row, c), PQgetlength(part, row, c));
    }

    static void AppendRows(const PGresult* part, const std::vector<Oid>& types, CellStore& cells)
    {
        const int width = int(types.size());
        const int rows = PQntuples(part);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < width; ++c) {
                if (PQgetisnull(part, r, c))
                    cells.AddNull();
                else
                    ReadCell(PQgetvalue(part, r, c), PQgetlength(part, r, c), types[size_t(c)], cells);
            }
    }

    PGconn* m_connection;
    QSet<qint64> m_sessionLocks; // session locks this connection holds
    QHash<quint32, TableFacts> m_facts;
};

bool PostgresKeyCursor::FindKeyColumns(const std::vector<ColumnInfo>& columns)
{
    m_keyColumns.clear();
    for (const QString& key : m_order.columns) {
        const bool quoted = key.startsWith(QLatin1Char('"'));
        const QString name = quoted ? key.mid(1, key.size() - 2) : key;
        int found = -1;
        for (size_t c = 0; c < columns.size(); ++c) {
            if (columns[c].name.compare(name, quoted ? Qt::CaseSensitive : Qt::CaseInsensitive) != 0)
                continue;
            if (found >= 0)
                return false;
            found = int(c);
        }
        if (found < 0)
            return false;
        m_keyColumns.push_back(found);
    }
    return true;
}

QString PostgresKeyCursor::After(int from, QVariantList& params) const
{
    if (from >= int(m_order.columns.size()))
        return QString();
    const QString& column = m_order.columns[from];
    const auto& last = m_lastKey[size_t(from)];
    QVariantList rest;
    const QString later = After(from + 1, rest);
    if (!last) {
        // Only rows NULL here too can follow.
        if (later.isEmpty())
            return QString();
        params << rest;
        return QStringLiteral("(%1 is null and %2)").arg(column, later);
    }
    const QString value = QString::fromUtf8(*last);
    params << value;
    if (later.isEmpty())
        return QStringLiteral("(%1 > ? or %1 is null)").arg(column);
    params << value << rest;
    return QStringLiteral("(%1 > ? or %1 is null or (%1 = ? and %2))").arg(column, later);
}

QString PostgresKeyCursor::NextPage(QVariantList& params) const
{
    const int keys = int(m_order.columns.size());
    QStringList where;
    for (int k = 0; k < m_run; ++k)
        where << m_order.columns[k] + QStringLiteral(" is null");
    if (m_run < keys) {
        const QString& column = m_order.columns[m_run];
        where << column + QStringLiteral(" is not null");
        if (m_runStarted) {
            // From the last value of the run's column on, so an index of the
            // order starts there; the rows of that value already given are
            // passed over.
            const QString value = QString::fromUtf8(*m_lastKey[size_t(m_run)]);
            where << column + QStringLiteral(" >= ?");
            params << value;
            QVariantList rest;
            const QString later = After(m_run + 1, rest);
            if (later.isEmpty()) {
                where << column + QStringLiteral(" > ?");
                params << value;
            } else {
                where << QStringLiteral("(%1 > ? or %2)").arg(column, later);
                params << value << rest;
            }
        }
    }
    return QStringLiteral("select * from (%1) tablor_rows where %2 order by %3")
        .arg(m_order.rows, where.join(QStringLiteral(" and ")), m_order.columns.join(QStringLiteral(", ")));
}

bool PostgresKeyCursor::Fetch(Result& batch, int rows)
{
    const int limit = std::max(rows, 1);
    while (!m_done && !m_rest) {
        QString sql;
        QVariantList params = m_params;
        if (!m_started) {
            sql = m_order.statement;
        } else {
            sql = NextPage(params);
            if (m_run >= int(m_order.columns.size())) {
                // Every key column NULL: nothing orders these rows further.
                m_rest = WholeResultCursor(m_connection.Run(sql, params));
                break;
            }
        }
        params << limit;
        Key lastRow;
        batch = m_connection.Run(sql + QStringLiteral(" limit ?"), params, false, &lastRow);
        m_columns = batch.columns;
        m_given += batch.RowCount();
        if (!m_started) {
            m_started = true;
            if (batch.RowCount() < limit) {
                m_done = true; // the whole result
                return batch.RowCount() > 0;
            }
            if (!FindKeyColumns(batch.columns)) {
                // The rest after the rows given, in the statement's own order.
                m_rest = WholeResultCursor(m_connection.Run(m_order.statement + QStringLiteral(" offset ?"),
                                                            m_params + QVariantList{m_given}));
                return true;
            }
        }
        if (batch.RowCount() > 0) {
            m_lastKey.clear();
            for (int column : m_keyColumns)
                m_lastKey.push_back(lastRow[size_t(column)]);
            // The run of the last row: its leading NULL key columns.
            int run = 0;
            while (run < int(m_lastKey.size()) && !m_lastKey[size_t(run)])
                ++run;
            m_run = run;
            m_runStarted = true;
        }
        if (batch.RowCount() == limit)
            return true;
        // The run ended: the next one, from its first row.
        ++m_run;
        m_runStarted = false;
        if (batch.RowCount() > 0)
            return true;
    }
    if (m_rest)
        return m_rest->Fetch(batch, rows);
    batch = Result();
    batch.hasRows = true;
    batch.columns = m_columns;
    batch.cells = CellStore(int(m_columns.size()));
    return false;
}

} // namespace

std::shared_ptr<Connection> OpenPostgres(const ConnectionString& settings, QString& error, PostgresRefusal* refusal)
{
    QString host = settings.Value(QStringLiteral("Data Source")).trimmed();
    QString port;
    // "host:port" as DESIGN writes it, or "host,port" as SQL Server settings do.
    for (QChar separator : {QLatin1Char(':'), QLatin1Char(',')}) {
        const qsizetype at = host.lastIndexOf(separator);
        if (at > 0 && !host.contains(QLatin1Char('['))) {
            port = host.mid(at + 1).trimmed();
            host = host.left(at).trimmed();
            break;
        }
    }
    // Database names fold to lower case here as when they are created and
    // dropped (CreateDatabase): one name, whatever its capitals, is one
    // database, as the suite's catalogue names always were.
    const QString database = settings.Value(QStringLiteral("Initial Catalog")).trimmed().toLower();
    if (database.isEmpty()) {
        error = QStringLiteral("No catalogue named.");
        return nullptr;
    }
    QString timeout = settings.Value(QStringLiteral("Connect Timeout")).trimmed();
    if (timeout.isEmpty())
        timeout = QStringLiteral("10");
    const QByteArray application = platform::ProgramTitle().toUtf8();
    const QByteArray idle = QByteArray::number(kKeepAliveIdle);
    const QByteArray interval = QByteArray::number(kKeepAliveInterval);
    const QByteArray count = QByteArray::number(kKeepAliveCount);
    // A workstation that loses its power or its network must not hold its
    // session, and with it its session locks (a member posting's claim), for
    // hours: the server probes an idle client after 60 s, every 10 s, and
    // ends the session after 6 unanswered probes or 120 s of unacknowledged
    // data; the client probes the server the same way.
    const QList<QPair<QByteArray, QByteArray>> pairs{
        {"host", host.isEmpty() ? QByteArray("127.0.0.1") : host.toUtf8()},
        {"port", port.toUtf8()},
        {"dbname", database.toUtf8()},
        {"user", settings.Value(QStringLiteral("User ID")).toUtf8()},
        {"password", settings.Value(QStringLiteral("Password")).toUtf8()},
        {"connect_timeout", timeout.toUtf8()},
        {"client_encoding", "UTF8"},
        // No JIT: compiling a report's many sums takes the server seconds
        // where running them takes milliseconds.
        {"options", "-c DateStyle=ISO,YMD -c IntervalStyle=postgres -c extra_float_digits=1 -c jit=off"
                    " -c tcp_keepalives_idle=" + idle + " -c tcp_keepalives_interval=" + interval
                        + " -c tcp_keepalives_count=" + count
                        + " -c tcp_user_timeout=" + QByteArray::number(kUserTimeoutMs)},
        {"application_name", application.isEmpty() ? QByteArray("Tablor") : application},
        {"keepalives", "1"},
        {"keepalives_idle", idle},
        {"keepalives_interval", interval},
        {"keepalives_count", count},
        // TLS as the settings ask (SSLMODE, SSLROOTCERT); libpq's own
        // default when they are not set.
        {"sslmode", settings.Value(QStringLiteral("SSL Mode")).trimmed().toUtf8()},
        {"sslrootcert", settings.Value(QStringLiteral("Root Certificate")).trimmed().toUtf8()},
    };
    std::vector<const char*> keys;
    std::vector<const char*> values;
    for (const auto& [key, value] : pairs) {
        if (value.isEmpty())
            continue;
        keys.push_back(key.constData());
        values.push_back(value.constData());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* connection = PQconnectdbParams(keys.data(), values.data(), 0);
    if (!connection || PQstatus(connection) != CONNECTION_OK) {
        const QString driverText = connection ? QString::fromUtf8(PQerrorMessage(connection)).trimmed()
                                              : QStringLiteral("out of memory");
        // libpq words a refused connection but gives no code for it: asked
        // again with the code as the whole message. Only a refusal that
        // names the database in quotes (every wording of "no such database"
        // does) or one that came after the server asked for a password is
        // asked again, so an unreachable server whose host name holds the
        // database's name is not waited for twice.
        const QString quotedDatabase = QLatin1Char('"') + database + QLatin1Char('"');
        if (connection && refusal) {
            refusal->passwordWanted = PQconnectionNeedsPassword(connection) != 0;
            const bool answered = driverText.contains(quotedDatabase, Qt::CaseInsensitive)
                || (PQconnectionUsedPassword(connection) != 0 && !refusal->passwordWanted);
            if (answered) {
                PQsetErrorVerbosity(connection, PQERRORS_SQLSTATE);
                PQreset(connection);
                static const QRegularExpression code(QStringLiteral(":\\s+([0-9A-Z]{5})\\s*$"));
                const auto match = code.match(QString::fromUtf8(PQerrorMessage(connection)));
                if (PQstatus(connection) != CONNECTION_OK && match.hasMatch())
                    refusal->state = match.captured(1);
            }
        }
        // libpq names the user in some refusals; no SQLSTATE comes with them.
        error = OpenFailureText(QStringLiteral("PostgreSQL"), driverText, QStringLiteral("08001"),
                                settings.Value(QStringLiteral("User ID")), settings.Value(QStringLiteral("Password")));
        PQfinish(connection);
        return nullptr;
    }
    return std::make_shared<PostgresConnection>(connection);
}

} // namespace tablor
