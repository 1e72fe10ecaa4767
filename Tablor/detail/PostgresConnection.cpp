// PostgreSQL backend over libpq: '?' placeholders become $n, values travel as
// text (bytea as binary), results come back as text, row by row, and are
// typed by their column's type.

#include <Tablor/detail/Connection.h>
#include <Tablor/BusyWait.h>
#include <Tablor/DatabaseSettings.h>

#include <QDebug>
#include <QRegularExpression>
#include <QSet>

#include <platform/AppDir.h>
#include <platform/DateTime.h>
#include <platform/ProgramFiles.h>
#include <platform/Reporting.h>

#include <QDir>

#include <libpq-fe.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <chrono>
#include <memory>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <condition_variable>
#include <exception>
#include <system_error>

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

// Files a session's settings name that libpq opens by their path (the
// root certificate, a socket's folder), handed to it as the descriptors
// the program-file rule checked, by their names in /proc: held open as
// long as libpq may open them again.
class HeldFiles {
public:
    HeldFiles() = default;
    HeldFiles(const HeldFiles&) = delete;
    HeldFiles& operator=(const HeldFiles&) = delete;
    ~HeldFiles()
    {
        for (int file : m_files)
            ::close(file);
    }
    // Holds `file` (-1: nothing); returns its name in /proc.
    QByteArray Hold(int file)
    {
        if (file < 0)
            return {};
        m_files.push_back(file);
        return "/proc/self/fd/" + QByteArray::number(file);
    }

private:
    std::vector<int> m_files;
};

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

// Up to 15 digits with at most one point, as the server writes most
// amounts, read exactly: the digits and the power of ten are exact doubles
// and their quotient is rounded once, as any correct reading rounds it.
// False for any other text.
bool ReadShortDecimal(const char* text, const char* end, double& value)
{
    static constexpr double kPowersOfTen[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const bool negative = text < end && *text == '-';
    quint64 digits = 0;
    int count = 0;
    int places = -1; // none before a point
    for (const char* c = negative ? text + 1 : text; c < end; ++c) {
        if (*c >= '0' && *c <= '9') {
            if (++count > 15)
                return false;
            digits = digits * 10 + quint64(*c - '0');
            if (places >= 0)
                ++places;
        } else if (*c == '.' && places < 0) {
            places = 0;
        } else {
            return false;
        }
    }
    if (count == 0)
        return false;
    value = double(digits);
    if (places > 0)
        value /= kPowersOfTen[places];
    if (negative)
        value = -value;
    return true;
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
        if (!ReadShortDecimal(text, end, value)) {
            const auto parsed = std::from_chars(text, end, value);
            if (parsed.ec != std::errc() || parsed.ptr != end)
                value = QByteArray::fromRawData(text, length).toDouble();
        }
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
// The text between placeholders is copied a run at a time: a look-up of a
// few thousand keys carries as many placeholders.
QByteArray TranslatePlaceholders(const QString& sql, int& count)
{
    QString out;
    out.reserve(sql.size() + 16);
    count = 0;
    const qsizetype length = sql.size();
    const QChar* text = sql.constData();
    qsizetype copied = 0; // text before this is in `out`
    char16_t number[12];
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t c = text[i].unicode();
        qsizetype end = -1; // the last character of a literal, name or comment
        if (c == u'\'' || c == u'"') {
            const qsizetype close = sql.indexOf(QChar(c), i + 1);
            end = close < 0 ? length - 1 : close;
        } else if (c == u'-' && i + 1 < length && text[i + 1] == u'-') {
            const qsizetype newline = sql.indexOf(QLatin1Char('\n'), i);
            end = newline < 0 ? length - 1 : newline;
        } else if (c == u'/' && i + 1 < length && text[i + 1] == u'*') {
            const qsizetype close = sql.indexOf(QLatin1String("*/"), i + 2);
            end = close < 0 ? length - 1 : close + 1;
        } else if (c == u'?') {
            out.append(text + copied, i - copied);
            char16_t* digit = number + sizeof number / sizeof number[0];
            for (int value = ++count; value > 0; value /= 10)
                *--digit = char16_t(u'0' + value % 10);
            *--digit = u'$';
            out.append(reinterpret_cast<const QChar*>(digit), number + sizeof number / sizeof number[0] - digit);
            copied = i + 1;
        }
        if (end >= 0)
            i = end;
    }
    out.append(text + copied, length - copied);
    return out.toUtf8();
}

// True when `sql` reads rows (a SELECT, or a WITH ... SELECT).
bool IsQuery(const QString& sql)
{
    static const QRegularExpression query(QStringLiteral(R"(^[\s(]*(select|with|values|table)\b)"),
                                          QRegularExpression::CaseInsensitiveOption);
    return query.match(sql).hasMatch();
}

class PostgresConnection;

// Whether the server still works on the statement of the session `pid`
// begun at `started` (its backend_start as the server writes it), asked on
// a session of its own. Otherwise (the session has done with it, its answer
// sent and lost on the way, it is stuck sending the answer to a network
// that takes nothing, or it waits for the rest of a statement the network
// never brings) the server ends that session and waits for its end, so
// nothing the network still holds for it is done later and the locks it
// holds go; false then, and when the server cannot be asked within a few
// seconds.
bool ServerStillWorksOn(const ConnectionString& settings, int pid, const QByteArray& started);

// How long a new session waits for the session it replaces to end.
constexpr int kEndLostSessionMs = 5000;
// How long asking the server about a silent session may take, to connect
// and for the answer.
constexpr int kAskServerSeconds = 5;

// How much longer than the lock bound in force a session may bring
// nothing before it is asked about: the server's refusal of a lock wait
// (its lock_timeout) comes first, however late in the statement the wait
// began, and is told as that refusal, never by ending the session.
constexpr std::chrono::milliseconds kSilenceAfterLockBound{2000};

// A lock_timeout as the server writes it ("0", "250ms", "5s", "1min") in
// milliseconds; -1 when it is in no form known here.
qint64 LockTimeoutMilliseconds(const QString& value)
{
    static const QRegularExpression form(QStringLiteral(R"(^\s*(\d+)\s*(ms|s|min|h|d)?\s*$)"));
    const QRegularExpressionMatch match = form.match(value);
    if (!match.hasMatch())
        return -1;
    const qint64 number = match.captured(1).toLongLong();
    const QString unit = match.captured(2);
    if (unit.isEmpty() || unit == QLatin1String("ms"))
        return number;
    if (unit == QLatin1String("s"))
        return number * 1000;
    if (unit == QLatin1String("min"))
        return number * 60000;
    return number * (unit == QLatin1String("h") ? 3600000 : 86400000);
}

// What is left of the busy bound of work this thread begins now (BusyDeadline),
// in whole milliseconds: outside a posting the busy wait's total itself,
// so that statement after statement asks for the same bound.
qint64 BusyLeftMilliseconds()
{
    const qint64 total = DatabaseBusyWait().totalMilliseconds;
    const std::optional<std::chrono::steady_clock::time_point> posting = PostingBusyDeadline();
    if (!posting)
        return total;
    return std::min<qint64>(
        total, std::chrono::duration_cast<std::chrono::milliseconds>(*posting - std::chrono::steady_clock::now()).count());
}

// What another thread uses to ask the server to stop the statement a
// connection runs now (StatementStopper): the key of the session of the
// moment, renewed with a new session, gone with the connection.
struct StatementCancelKey {
    std::mutex mutex;
    PGcancel* cancel = nullptr;
    // The statement on its way is the caller's work (a read, a write), not
    // the connection's own (a BEGIN, COMMIT, ROLLBACK, CLOSE or SET), which
    // must not be stopped halfway.
    bool stoppable = false;
};

// Whether StatementStopper may stop a statement.
enum class Stopping { Never, Allowed };

// A batch's result comes in many small blocks that libpq frees all at once:
// with the C library's usual bounds the freed heap went back to the system
// after every batch and was faulted in again for the next, which cost more
// than reading the rows. The process keeps what it freed, within bounds.
void KeepBatchMemory()
{
#ifdef __GLIBC__
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
    });
#endif
}

// A read whose answer may still be coming in on the connection: a
// statement about to be sent first takes that in (TakeRest).
class PendingRead {
public:
    virtual void TakeRest() = 0;

protected:
    ~PendingRead() = default;
};

// A SELECT read forward through a cursor, a batch of rows at a time (a
// result of many rows: FETCH FORWARD n), planned as the server plans a
// cursor (for its first rows soon, so that it makes rows while the client
// takes the last batch in), each batch taken into the storage the caller
// keeps from batch to batch. Where the read is
// - in a transaction that writes, the cursor is that transaction's and
//   sees what it sees; each batch is asked for when it is wanted, as other
//   statements of the transaction run between batches;
// - in a read snapshot, the cursor is declared after a savepoint, so a read
//   given up before its end goes back to it and the snapshot goes on;
// - outside a transaction, the cursor is declared WITH HOLD in a read-only
//   transaction of its own on the same connection (no other session): the
//   statement runs as it would read whole, and once the connection is
//   wanted for anything else that transaction commits and the server keeps
//   the rows left for the cursor.
// In the last two the next batch is asked for as soon as one comes, so the
// server makes it while the client takes this one in; a statement run on
// the connection meanwhile first takes that batch in and keeps it (TakeRest).
class PostgresRowStream final : public RowCursor, public PendingRead {
public:
    enum class Place { Transaction, Snapshot, Own };

    // Declares the cursor; throws what the server said, nothing left open.
    PostgresRowStream(PostgresConnection& reader, const QString& sql, const QVariantList& params, QString name,
                      Place place, quint64 transaction);
    ~PostgresRowStream() override { Finish(); }

    bool Fetch(Result& batch, int rows) override;
    // The connection is about to run another statement: takes in the batch
    // on its way and keeps it for the read, and commits the read's own
    // transaction, the server keeping the rows left for the cursor.
    void TakeRest() override;

private:
    // Sends the FETCH of the next batch.
    void Ask();
    // The batch asked for; throws what stopped it, the read then over.
    ResultPtr Take();
    // The next batch: kept by TakeRest, on its way, or asked for now.
    ResultPtr NextBatch();
    // Commits the read's own transaction; a failure there ends the read.
    void CommitOwn();
    // The cursor gave its last row: lets go of what the server holds for it.
    void End();
    // The read ended by a failure: lets go of what is left of it.
    void Fail();
    // Lets go of the read before its end; never throws.
    void Finish();
    // True while the transaction the cursor was declared in is open and usable.
    bool InItsTransaction() const;

    PostgresConnection& m_reader;
    QString m_name;
    Place m_place;
    quint64 m_transaction;        // the reader's transaction the cursor was declared in
    quint64 m_session = 0;        // the reader's session the cursor lives in (m_sessionsOpened)
    bool m_ownTransaction = false; // Own: its transaction still open
    int m_limit = 0;               // rows a batch, as the first Fetch asked
    bool m_asked = false;          // a FETCH is on its way
    bool m_done = false;           // the cursor is let go
    ResultPtr m_kept;              // a batch TakeRest took in
    std::optional<CAdoError> m_failure; // what ended the read, told after m_kept
    std::vector<ColumnInfo> m_columns;
    std::vector<Oid> m_types; // empty until the first batch came
};

// The rows of one SELECT sent whole and taken as the server sends them,
// one at a time (libpq's single-row mode), for a read alone on its
// connection outside a transaction or in a read snapshot: planned as the
// statement read whole, parallel workers included, which a cursor never
// has. libpq holds one row and this read two batches: the caller's, and
// the next, which a thread of the read's own takes in from the connection
// while the caller works on the rows it has (taking in a row from libpq
// costs about what the caller does with it). Memory stays bounded. In a
// read snapshot a savepoint comes first: a read given up before its end is
// cancelled on the server and rolled back to it, and the snapshot goes on.
// A statement sent meanwhile first takes the rows left in whole
// (TakeRest), since the connection has one answer at a time.
class PostgresWholeRead final : public RowCursor, public PendingRead {
public:
    // Sends the statement; throws what stopped that, nothing left open.
    PostgresWholeRead(PostgresConnection& reader, const QString& sql, const QVariantList& params, QString name,
                      bool inSnapshot);
    ~PostgresWholeRead() override;

    bool Fetch(Result& batch, int rows) override;
    void TakeRest() override;

private:
    // The next batch taken in ahead by the read's thread. Only one thread
    // uses the connection at a time: while a batch is asked for ahead the
    // caller touches neither the connection nor this read's state, and
    // everything else the caller does with the read (TakeRest, Finish, a
    // statement sent meanwhile) waits for that batch first.
    struct Ahead {
        std::mutex mutex;
        std::condition_variable changed;
        bool asked = false; // a batch is asked for and not yet taken in
        bool quit = false;
        int rows = 0;
        Result batch;
        bool more = false;
        std::exception_ptr failure;
    };

    // At most `rows` rows into `batch`, from the connection; the read's
    // bookkeeping on the connection (m_streaming) is left to the caller.
    bool TakeRows(Result& batch, int rows);
    // Asks the read's thread for the next batch, starting it the first time.
    void AskAhead(int rows);
    // Waits for the batch asked for ahead, if any; true when there was one.
    bool SettleAhead();
    // The read's thread: takes in the batches asked for until told to quit.
    void TakeAhead();
    // Lets the connection go on without this read once its answer ended.
    void Release();
    // The next part of the answer, waited for within the silence bound.
    ResultPtr NextPart();
    // The answer ended with `failure`: what is left of it is taken in.
    [[noreturn]] void Fail(const CAdoError& failure);
    // Takes in and drops whatever is left of the answer.
    void Drain();
    // Lets go of the read before its end: the server is asked to stop the
    // statement and what it sent is dropped; never throws.
    void Finish();
    void Columns(const PGresult* part);

    PostgresConnection& m_reader;
    QString m_name;       // of the savepoint in a read snapshot
    bool m_inSnapshot;
    quint64 m_session;    // the reader's session the statement went to
    bool m_open = true;   // the answer is still coming in
    std::vector<ColumnInfo> m_columns;
    std::vector<Oid> m_types; // empty until the first part came
    // The rows left, taken in by TakeRest, and the next of them to give.
    std::optional<Result> m_rest;
    qint64 m_nextRest = 0;
    std::optional<CAdoError> m_failure; // what ended the rows TakeRest took in
    // Asks the server to stop the statement from any thread; made with the
    // read, before a second thread uses the connection.
    PGcancel* m_cancel = nullptr;
    Ahead m_ahead;
    bool m_aheadAsked = false; // as the caller knows it: a batch is on its way
    bool m_aheadTaken = false; // the batch that came ahead holds what Fetch gives next
    bool m_noAhead = false;    // TakeRest takes the rest on the caller's thread
    std::thread m_helper;
};

class PostgresConnection final : public Connection {
    friend class PostgresRowStream;
    friend class PostgresWholeRead;

public:
    PostgresConnection(PGconn* connection, ConnectionString settings, std::unique_ptr<HeldFiles> files)
        : m_connection(connection)
        , m_settings(std::move(settings))
        , m_files(std::move(files))
    {
        WatchSessionEnd();
        RenewStopKey();
        NoteSession(false);
    }
    ~PostgresConnection() override
    {
        {
            std::lock_guard lock(m_stopKey->mutex);
            if (m_stopKey->cancel)
                PQfreeCancel(std::exchange(m_stopKey->cancel, nullptr));
        }
        PQfinish(m_connection);
    }

    std::function<void()> StatementStopper() const override
    {
        return [key = m_stopKey] {
            std::lock_guard lock(key->mutex);
            if (!key->cancel || !key->stoppable)
                return;
            char error[256];
            PQcancel(key->cancel, error, int(sizeof error));
        };
    }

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
            throw CAdoError(EngineErrorText(QStringLiteral("42P01")), QStringLiteral("42P01"));
        return FactsOf(static_cast<quint32>(found.Value(0, 0).toLongLong())).info;
    }

    void ForgetCatalogue() override { m_facts.clear(); }

    // The database's collation orders by language; "C" by the bytes of
    // UTF-8, which is the order of the code points.
    QString CharacterOrder(const QString& expression) const override
    {
        return QStringLiteral("(%1) COLLATE \"C\"").arg(expression);
    }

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
        // A lost session's locks went with it: the new session comes first.
        Reconnect();
        // Held here already: by work on this connection that is still
        // running. The server would count a second take, and the release
        // of that one would let the holder's go.
        if (m_sessionLocks.contains(key))
            return false;
        const Result taken = Run(
            QStringLiteral("select case when pg_try_advisory_lock(?::bigint) then 1 else 0 end"), {qlonglong(key)});
        if (taken.RowCount() != 1 || taken.Value(0, 0).toInt() != 1)
            return false;
        m_sessionLocks.insert(key);
        return true;
    }

    // A session lost or ending has let its locks go, though the next
    // statement is still to find it.
    bool HoldsSessionLock(qint64 key) const override
    {
        return PQstatus(m_connection) == CONNECTION_OK && !m_sessionEnding && m_sessionLocks.contains(key);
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
        m_lockWaitLimits.push_back(std::max(1, milliseconds));
        return before.RowCount() == 1 ? before.Value(0, 0).toString() : QStringLiteral("0");
    }

    void RestoreLockWait(const QString& before) override
    {
        if (!m_lockWaitLimits.empty())
            m_lockWaitLimits.pop_back();
        SetLockTimeout(before);
    }

    void BoundTransactionLockWait(int milliseconds) override { m_nextLockBound = milliseconds; }

protected:
    Result RunStatement(const QString& sql, const QVariantList& params) override
    {
        BoundOwnStatement(sql);
        return Run(sql, params, true, Stopping::Allowed);
    }
    std::unique_ptr<RowCursor> StartCursor(const QString& sql, const QVariantList& params) override
    {
        if (!IsQuery(sql))
            throw CAdoError(NotCapableText());
        const QString name = QStringLiteral("tablor_read_%1").arg(++m_cursors);
        using Place = PostgresRowStream::Place;
        // It must see what the caller's transaction sees: in a read snapshot
        // that is the snapshot's moment. Outside one it sees the moment of
        // its own start, on this same connection.
        const Place place = !InTransaction() ? Place::Own : m_readSnapshot ? Place::Snapshot : Place::Transaction;
        // Its own transaction waits for locks as the statement alone would.
        BoundOwnStatement(sql);
        return std::make_unique<PostgresRowStream>(*this, sql, params, name, place, m_transactions);
    }
    // Alone on the connection the statement is streamed whole where no
    // transaction that writes needs a cursor.
    std::unique_ptr<RowCursor> StartReadAlone(const QString& sql, const QVariantList& params) override
    {
        if (InTransaction() && !m_readSnapshot)
            return StartCursor(sql, params);
        if (!IsQuery(sql))
            throw CAdoError(NotCapableText());
        BoundOwnStatement(sql);
        const QString name = QStringLiteral("tablor_read_%1").arg(++m_cursors);
        return std::make_unique<PostgresWholeRead>(*this, sql, params, name, InTransaction());
    }
    void BeginTransaction() override
    {
        RunBegin(QStringLiteral("BEGIN") + TransactionLockBound(m_nextLockBound));
        ++m_transactions;
        m_readSnapshot = false;
    }
    // Its reads wait for a lock (an upgrade's ALTER TABLE) as long as any
    // read outside a transaction does.
    void BeginSnapshotTransaction() override
    {
        const qint64 left = BusyLeftMilliseconds();
        RunBegin(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY")
                 + TransactionLockBound(int(std::clamp<qint64>(left, 0, std::numeric_limits<int>::max()))));
        ++m_transactions;
        m_readSnapshot = true;
    }
    void CommitTransaction() override
    {
        // The server ends a transaction in which a statement failed with a
        // rollback, even when asked to commit; say so.
        if (PQtransactionStatus(m_connection) == PQTRANS_INERROR)
            throw CAdoError(TransactionRolledBackText(), QStringLiteral("25P02"));
        Result committed;
        m_transactionLockBound = -1;
        try {
            committed = Run(QStringLiteral("COMMIT"), {});
        } catch (const CAdoError& error) {
            // The commit may have been done before the session was lost.
            if (IsConnectionLost(error))
                throw CAdoError(ConnectionLostOutcomeUnknownText(), error.SqlState());
            throw;
        }
        if (committed.commandTag == QLatin1String("ROLLBACK"))
            throw CAdoError(TransactionRolledBackText(), QStringLiteral("25P02"));
    }
    void RollbackTransaction() override
    {
        m_transactionLockBound = -1;
        // A session lost has taken its transaction with it; the next
        // statement opens a new one.
        if (PQstatus(m_connection) == CONNECTION_BAD)
            return;
        if (PQtransactionStatus(m_connection) != PQTRANS_IDLE)
            Run(QStringLiteral("ROLLBACK"), {});
    }
    void RunSavepointCommand(const QString& command) override { Run(command, {}); }

private:
    void SetLockTimeout(const QString& value)
    {
        Run(QStringLiteral("select set_config('lock_timeout', ?, false)"), {value});
        m_sessionLockTimeout = value;
        m_sessionLockBound = LockTimeoutMilliseconds(value);
    }

    // Where a statement sent now waits for a lock at most, in milliseconds:
    // the bound its transaction began with, else the session's; 0 or less
    // when it waits without a bound or the bound is not known.
    qint64 LockBoundInForce() const
    {
        if (m_transactionLockBound >= 0)
            return m_transactionLockBound;
        if (!m_lockWaitLimits.empty())
            return m_lockWaitLimits.back();
        return m_sessionLockBound;
    }

    // How long the session may bring nothing while its answer is awaited,
    // from `now`: the busy bound (what is left of the thread's posting
    // bound, else the busy wait's total) or the lock bound in force when
    // that is longer, and a margin more (kSilenceAfterLockBound); a second
    // at least.
    std::chrono::milliseconds SilenceBound(std::chrono::steady_clock::time_point now) const
    {
        using std::chrono::milliseconds;
        const std::optional<std::chrono::steady_clock::time_point> posting = PostingBusyDeadline();
        const milliseconds busy = posting ? std::chrono::duration_cast<milliseconds>(*posting - now)
                                          : milliseconds(DatabaseBusyWait().totalMilliseconds);
        const milliseconds bound = std::max(busy, milliseconds(LockBoundInForce())) + kSilenceAfterLockBound;
        return std::max(bound, milliseconds(1000));
    }

    // The key by which another thread stops this session's statement,
    // taken for the session of the moment.
    void RenewStopKey()
    {
        PGcancel* renewed = PQstatus(m_connection) == CONNECTION_OK ? PQgetCancel(m_connection) : nullptr;
        std::lock_guard lock(m_stopKey->mutex);
        if (m_stopKey->cancel)
            PQfreeCancel(m_stopKey->cancel);
        m_stopKey->cancel = renewed;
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
            throw CAdoError(EngineErrorText(QStringLiteral("42P01")), QStringLiteral("42P01"));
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

    // The server's last words to a session it ends while the session is
    // idle (a terminated backend, a server restart) come as a notice of
    // severity FATAL before the end of the stream.
    static void NoticeReceived(void* self, const PGresult* notice)
    {
        const char* severity = PQresultErrorField(notice, PG_DIAG_SEVERITY_NONLOCALIZED);
        if (severity && (qstrcmp(severity, "FATAL") == 0 || qstrcmp(severity, "PANIC") == 0))
            static_cast<PostgresConnection*>(self)->m_sessionEnding = true;
    }

    void WatchSessionEnd() { PQsetNoticeReceiver(m_connection, &NoticeReceived, this); }

    // The server's names of this session, so that once it is lost or given
    // up a new session can end what is left of it: its process and the
    // moment it began (a process number alone may be another's by then).
    // After a session was lost (`afterLoss`), the old one is ended first and
    // waited for, so nothing it still had on its way (a COMMIT held up in the
    // network) is done after the new session reads what became of it.
    void NoteSession(bool afterLoss)
    {
        const int lostPid = std::exchange(m_backendPid, 0);
        const QByteArray lostStart = std::exchange(m_backendStart, QByteArray());
        if (PQstatus(m_connection) != CONNECTION_OK)
            return;
        try {
            QVariantList params;
            QString sql = QStringLiteral("select pg_backend_pid(), (select backend_start::text from pg_stat_activity "
                                         "where pid = pg_backend_pid())");
            if (afterLoss && lostPid != 0 && !lostStart.isEmpty()) {
                sql += QStringLiteral(", case when exists (select 1 from pg_stat_activity where pid = ?::integer "
                                      "and backend_start = ?::timestamptz) "
                                      "then pg_terminate_backend(?::integer, ?::bigint) else true end");
                params = {lostPid, QString::fromLatin1(lostStart), lostPid, qlonglong(kEndLostSessionMs)};
            }
            const Result self = Run(sql, params);
            if (self.RowCount() != 1)
                return;
            m_backendPid = self.Value(0, 0).toInt();
            m_backendStart = self.Value(0, 1).toString().toLatin1();
        } catch (const CAdoError&) {
            // Unnamed, it is not ended by a later session: the server ends it
            // when its connection goes.
        }
    }

    // Waits until the answer to the statement sent last has come as far as
    // PQgetResult needs it, so that PQgetResult does not block. A session
    // that brings nothing for the silence bound (SilenceBound) while the
    // server no longer works on its statement is given up there: its socket
    // is closed and the session is lost (CONNECTION_BAD), which PQgetResult
    // then ends the answer with. Every wait for an answer goes through here.
    void AwaitAnswer()
    {
        if (!PQisBusy(m_connection))
            return;
        using Clock = std::chrono::steady_clock;
        auto deadline = Clock::now() + SilenceBound(Clock::now());
        do {
            const int socket = PQsocket(m_connection);
            if (socket < 0)
                return;
            const auto now = Clock::now();
            if (now >= deadline) {
                if (m_backendPid != 0 && ServerStillWorksOn(m_settings, m_backendPid, m_backendStart)) {
                    deadline = Clock::now() + SilenceBound(Clock::now());
                    continue;
                }
                GiveUpSession();
                return;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
            pollfd ready{socket, POLLIN, 0};
            const int polled = poll(&ready, 1, int(std::min<qint64>(left + 1, std::numeric_limits<int>::max())));
            if (polled < 0 && errno == EINTR)
                continue;
            if (polled <= 0)
                continue;
            if (!PQconsumeInput(m_connection))
                return; // the session is lost: PQgetResult tells it
            deadline = Clock::now() + SilenceBound(Clock::now());
        } while (PQisBusy(m_connection));
    }

    // Gives a silent session up: its socket is let go at once, anything
    // still unsent dropped (a reset, not an orderly close), and libpq finds
    // the session ended.
    void GiveUpSession()
    {
        const int socket = PQsocket(m_connection);
        if (socket >= 0) {
            const linger reset{1, 0};
            setsockopt(socket, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            shutdown(socket, SHUT_RD);
        }
        PQconsumeInput(m_connection);
    }

    // True when `sql` steers the session or a transaction rather than
    // reading or writing rows.
    static bool IsControl(const QString& sql)
    {
        static const QRegularExpression control(
            QStringLiteral(R"(^\s*(begin|commit|end|rollback|savepoint|release|set|show|declare|fetch|close)\b)"),
            QRegularExpression::CaseInsensitiveOption);
        return control.match(sql).hasMatch();
    }

    // The lock waits of a statement of the caller's outside a transaction,
    // a read as a write, which wait for a row or table another connection
    // holds like any posting: bounded by what is left of the thread's
    // posting bound, else the busy wait's total, unless a LimitLockWait is
    // in force. The bound is the session's lock_timeout, set only when it
    // changes; every such statement sets its own, so none keeps the bound
    // of one before it (a lone write's, cut short by its posting).
    void BoundOwnStatement(const QString& sql)
    {
        if (InTransaction() || !m_lockWaitLimits.empty() || IsControl(sql))
            return;
        const qint64 left = BusyLeftMilliseconds();
        // 0 would wait without limit: a bound used up waits the least the server knows.
        const QString bound = QStringLiteral("%1ms").arg(std::max<qint64>(1, left));
        if (bound != m_sessionLockTimeout)
            SetLockTimeout(bound);
    }

    // True when `sql`, sent now, writes outside a transaction (a failure may
    // leave it done).
    bool IsOwnWrite(const QString& sql) const
    {
        return PQtransactionStatus(m_connection) == PQTRANS_IDLE && !InTransaction() && !IsQuery(sql)
               && !IsControl(sql);
    }

    // A session the server ended while it was idle is opened again before
    // the next statement: what the server sent meanwhile is read first, so
    // an end it announced is known without sending anything into it. Only
    // outside a transaction: the end of a transaction's session is that
    // transaction's failure (LostSession).
    void Reconnect()
    {
        if (InTransaction())
            return;
        if (IdleSessionEnded())
            OpenNewSession();
    }

    bool SessionEnded() override { return !InTransaction() && IdleSessionEnded(); }

    // Reads what the server sent an idle session, without waiting: true
    // when it said it ends the session or the connection is gone.
    bool IdleSessionEnded()
    {
        for (int round = 0; round < 4 && !m_sessionEnding && PQstatus(m_connection) == CONNECTION_OK
                            && PQtransactionStatus(m_connection) == PQTRANS_IDLE;
             ++round) {
            pollfd socket{PQsocket(m_connection), POLLIN, 0};
            if (socket.fd < 0 || poll(&socket, 1, 0) <= 0 || !PQconsumeInput(m_connection))
                break;
            // Reads what came in: a notice reaches NoticeReceived.
            PQisBusy(m_connection);
        }
        return PQstatus(m_connection) == CONNECTION_BAD || m_sessionEnding;
    }

    // A new session in place of one that ended: what the old one held (its
    // session locks) went with it; the lock bound in force is set again.
    void OpenNewSession()
    {
        PQreset(m_connection);
        ++m_sessionsOpened;
        m_sessionEnding = false;
        m_sessionLocks.clear();
        m_sessionLockTimeout = QStringLiteral("0");
        m_sessionLockBound = 0;
        RenewStopKey();
        NoteSession(true);
        if (PQstatus(m_connection) == CONNECTION_OK && !m_lockWaitLimits.empty())
            SetLockTimeout(QStringLiteral("%1ms").arg(m_lockWaitLimits.back()));
    }

    // A transaction's BEGIN sends nothing of its work yet: on a session
    // found lost only then it is sent once more, on a new session.
    void RunBegin(const QString& begin)
    {
        try {
            try {
                Run(begin, {});
            } catch (const CAdoError& error) {
                if (!IsConnectionLost(error))
                    throw;
                Run(begin, {});
            }
        } catch (...) {
            m_transactionLockBound = -1; // no transaction, no bound of its own
            throw;
        }
    }

    // What a BEGIN adds for the transaction's bound of `milliseconds` (what
    // is left of its busy bound; -1: none): a lock timeout of it, unless a
    // shorter LimitLockWait is in force. Notes the bound the transaction
    // waits for locks with.
    QString TransactionLockBound(int milliseconds)
    {
        m_transactionLockBound = -1;
        if (milliseconds < 0)
            return QString();
        // 0 would wait without limit: a bound used up waits the least the server knows.
        const int bound = std::max(1, milliseconds);
        if (!m_lockWaitLimits.empty() && m_lockWaitLimits.back() <= bound)
            return QString();
        m_transactionLockBound = bound;
        return QStringLiteral("; SET LOCAL lock_timeout = %1").arg(bound);
    }

    // A statement's failure as the caller is told it, never in the server's
    // English: a lock refused (a lock bound run out, a NOWAIT) as the
    // database busy, never to be retried, its state kept for
    // IsLockNotAvailable; a statement stopped from this side
    // (StatementStopper, Cancel) as cancelled, and one the server stopped of
    // its own (its statement_timeout, an administrator) as the database
    // busy; the server ending the session (an administrator, a shutdown) as
    // a lost session; a serialization failure or deadlock, which a posting
    // tries again, as the database busy once it is given up on; any other
    // as ErrorOf words it.
    CAdoError TellFailure(const CAdoError& failure) const
    {
        const QString& state = failure.SqlState();
        if (state == QLatin1String("55P03"))
            return CAdoError(DatabaseBusyText(), state, false);
        if (state == QLatin1String("57014")) {
            const std::shared_ptr<CancelState>& cancel = Cancellation();
            if (cancel && (cancel->stopped || cancel->cancelled))
                return CAdoError(CancelledText(), QStringLiteral("HY008"));
            return CAdoError(DatabaseBusyText(), state, false);
        }
        if (state == QLatin1String("57P01") || state == QLatin1String("57P02") || state == QLatin1String("57P03"))
            return LostSession();
        if (failure.IsRetryable())
            return CAdoError(DatabaseBusyText(), state, true);
        return failure;
    }

    // The server session ended or cut off under a statement, in the
    // system's words: a write outside a transaction may have been done.
    CAdoError LostSession() const
    {
        return CAdoError(m_sentOwnWrite ? ConnectionLostOutcomeUnknownText() : ConnectionLostText(),
                         QStringLiteral("08006"));
    }

    // Notes what a failure of the statement about to be sent means.
    void NoteStatement(const QString& sql) { m_sentOwnWrite = IsOwnWrite(sql); }

    // Sends the statement and takes its rows one at a time (libpq's
    // single-row mode), so a large result is never held twice, once by
    // libpq and once here; a result known to be small (a cursor's batch)
    // comes whole, `singleRows` false. Several statements in one text give
    // the last one's result; the first error is thrown once every result is in.
    Result Run(const QString& sql, const QVariantList& params, bool singleRows = true,
               Stopping stopping = Stopping::Never)
    {
        Send(sql, params, stopping);
        return Collect(singleRows);
    }

    // Sends one statement without waiting for its result, which Collect takes.
    void Send(const QString& sql, const QVariantList& params, Stopping stopping = Stopping::Never)
    {
        // The rows of a read still streaming in come before this statement's result.
        if (PendingRead* streaming = std::exchange(m_streaming, nullptr))
            streaming->TakeRest();
        Reconnect();
        NoteStatement(sql);
        {
            // Waits for a stop asking the server now: it has reached the
            // statement before, or the session idle, never this one.
            std::lock_guard lock(m_stopKey->mutex);
            m_stopKey->stoppable = stopping == Stopping::Allowed;
        }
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
        if (!sent) {
            if (PQstatus(m_connection) == CONNECTION_BAD)
                throw LostSession();
            // Not sent: nothing of it was done.
            throw CAdoError(ConnectionLostText(), QStringLiteral("08006"));
        }
    }

    // The result of the statement Send sent, as Run gives it.
    Result Collect(bool singleRows)
    {
        if (singleRows)
            PQsetSingleRowMode(m_connection);

        Result result;
        std::vector<Oid> types;
        bool inRows = false; // a result set is being received
        std::optional<CAdoError> failure;
        for (;;) {
            AwaitAnswer();
            PGresult* raw = PQgetResult(m_connection);
            if (!raw)
                break;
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
        if (PQstatus(m_connection) == CONNECTION_BAD)
            throw LostSession();
        if (failure)
            throw TellFailure(*failure);
        return result;
    }

    // The server's error in the system's words (EngineErrorText), never its
    // own; its SQLSTATE is kept for the callers that tell one from another.
    static CAdoError ErrorOf(const PGresult* part)
    {
        const char* state = PQresultErrorField(part, PG_DIAG_SQLSTATE);
        // A server sends what it likes in the field: only a SQLSTATE is kept.
        const QString code = ServerState(QString::fromLatin1(state ? state : ""));
        return CAdoError(EngineErrorText(code), code, IsRetryableState(code));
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

    static void AppendRows(const PGresult* part, const std::vector<Oid>& types, CellStore& cells)
    {
        const int width = int(types.size());
        const int rows = PQntuples(part);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < width; ++c) {
                // A null reads as an empty text: only an empty one is asked
                // whether it is null.
                const char* value = PQgetvalue(part, r, c);
                if (*value == '\0' && PQgetisnull(part, r, c))
                    cells.AddNull();
                else
                    ReadCell(value, PQgetlength(part, r, c), types[size_t(c)], cells);
            }
    }

    PGconn* m_connection;
    ConnectionString m_settings; // what it was opened with
    // What libpq was given by a name in /proc: a new session (PQreset) and
    // a cancel request open it again by that name. Closed after PQfinish.
    std::unique_ptr<HeldFiles> m_files;
    quint64 m_cursors = 0;       // cursors declared, for their names
    PendingRead* m_streaming = nullptr; // a read with rows on their way or a transaction of its own
    quint64 m_transactions = 0;  // transactions begun, so a cursor knows whether its own still runs
    bool m_readSnapshot = false; // the last transaction begun is a read snapshot
    QSet<qint64> m_sessionLocks; // session locks this connection holds
    QHash<quint32, TableFacts> m_facts;
    bool m_sessionEnding = false;     // the server said it ends the session
    quint64 m_sessionsOpened = 0;     // new sessions opened in place of ended ones
    std::vector<int> m_lockWaitLimits; // the LimitLockWait bounds in force, innermost last
    int m_nextLockBound = -1;         // BoundTransactionLockWait for the next BEGIN
    int m_transactionLockBound = -1;  // the open transaction's own lock timeout (ms); -1: the session's
    bool m_sentOwnWrite = false;      // the last statement sent writes outside a transaction
    QString m_sessionLockTimeout = QStringLiteral("0"); // the session's lock_timeout as last set here
    qint64 m_sessionLockBound = 0;    // ... in milliseconds; 0: none, -1: not known
    std::shared_ptr<StatementCancelKey> m_stopKey = std::make_shared<StatementCancelKey>();
    int m_backendPid = 0;             // the server's process of this session (NoteSession); 0: unknown
    QByteArray m_backendStart;        // ... and when it began
};

PostgresRowStream::PostgresRowStream(PostgresConnection& reader, const QString& sql, const QVariantList& params,
                                     QString name, Place place, quint64 transaction)
    : m_reader(reader)
    , m_name(std::move(name))
    , m_place(place)
    , m_transaction(transaction)
{
    KeepBatchMemory();
    // A cursor cannot have the parallel plan the statement read whole may
    // have; planned for its first rows, it streams where the statement's
    // order comes from an index, and the server's work overlaps the reading.
    switch (m_place) {
    case Place::Transaction: break;
    case Place::Snapshot: m_reader.Run(QStringLiteral("SAVEPOINT %1").arg(m_name), {}); break;
    case Place::Own:
        m_reader.Run(QStringLiteral("BEGIN READ ONLY"), {});
        m_ownTransaction = true;
        break;
    }
    m_session = m_reader.m_sessionsOpened;
    const QString hold = m_place == Place::Own ? QStringLiteral(" WITH HOLD") : QString();
    try {
        m_reader.Run(QStringLiteral("DECLARE %1 NO SCROLL CURSOR%2 FOR ").arg(m_name, hold) + sql, params, true,
                     Stopping::Allowed);
    } catch (const CAdoError&) {
        if (m_ownTransaction)
            m_reader.Run(QStringLiteral("ROLLBACK"), {});
        throw;
    }
    // Its transaction commits before the connection runs anything else.
    if (m_ownTransaction)
        m_reader.m_streaming = this;
}

bool PostgresRowStream::Fetch(Result& batch, int rows)
{
    if (m_limit == 0)
        m_limit = std::max(rows, 1);
    if (m_done && !m_kept && !m_failure) {
        StartBatch(batch, m_columns);
        return false;
    }
    const ResultPtr part = NextBatch();
    if (m_types.empty()) {
        Result columns;
        PostgresConnection::StartRows(part.get(), columns, m_types);
        m_columns = std::move(columns.columns);
    }
    const int count = PQntuples(part.get());
    if (count < m_limit) {
        // Every row came: what ended the read's own transaction after them
        // is the connection's, not the read's.
        m_failure.reset();
        if (!m_done)
            End();
    } else if (m_place != Place::Transaction && !m_done) {
        Ask(); // made by the server while this batch is taken in
    }
    StartBatch(batch, m_columns);
    PostgresConnection::AppendRows(part.get(), m_types, batch.cells);
    return count > 0;
}

ResultPtr PostgresRowStream::NextBatch()
{
    if (m_kept)
        return std::move(m_kept);
    if (m_failure) {
        const CAdoError failure = *m_failure;
        m_failure.reset();
        throw failure;
    }
    if (!m_asked)
        Ask();
    if (!m_asked) {
        const CAdoError failure = *m_failure;
        m_failure.reset();
        throw failure;
    }
    return Take();
}

void PostgresRowStream::Ask()
{
    // Its own FETCH does not end its own transaction.
    if (m_reader.m_streaming == this)
        m_reader.m_streaming = nullptr;
    // A session ended since the cursor was declared took the cursor with
    // it: the read is over, told when its next batch is wanted.
    m_reader.Reconnect();
    if (m_reader.m_sessionsOpened != m_session) {
        m_done = true;
        m_ownTransaction = false;
        if (!m_failure)
            m_failure = m_reader.LostSession();
        return;
    }
    m_reader.Send(QStringLiteral("FETCH FORWARD %1 FROM %2").arg(m_limit).arg(m_name), {}, Stopping::Allowed);
    m_asked = true;
    m_reader.m_streaming = this;
}

ResultPtr PostgresRowStream::Take()
{
    m_asked = false;
    if (m_reader.m_streaming == this)
        m_reader.m_streaming = nullptr;
    PGconn* connection = m_reader.m_connection;
    ResultPtr rows;
    std::optional<CAdoError> failure;
    for (;;) {
        m_reader.AwaitAnswer();
        PGresult* raw = PQgetResult(connection);
        if (!raw)
            break;
        ResultPtr part(raw);
        if (failure)
            continue; // what is left after the error
        if (PQresultStatus(part.get()) == PGRES_TUPLES_OK)
            rows = std::move(part);
        else
            failure = m_reader.TellFailure(m_reader.ErrorOf(part.get()));
    }
    // A session lost between batches is told in the system's words.
    if (PQstatus(connection) == CONNECTION_BAD)
        failure = m_reader.LostSession();
    else if (!failure && !rows)
        failure = CAdoError(ConnectionLostText(), QStringLiteral("08006"));
    if (failure) {
        Fail();
        throw *failure;
    }
    return rows;
}

void PostgresRowStream::TakeRest()
{
    if (m_asked) {
        try {
            m_kept = Take();
        } catch (const CAdoError& failure) {
            m_failure = failure;
        }
    }
    if (m_ownTransaction)
        CommitOwn();
}

void PostgresRowStream::CommitOwn()
{
    m_ownTransaction = false;
    if (m_reader.m_streaming == this)
        m_reader.m_streaming = nullptr;
    try {
        // The server makes the rows left now and keeps them for the cursor.
        m_reader.Run(QStringLiteral("COMMIT"), {});
    } catch (const CAdoError& failure) {
        m_done = true;
        if (!m_failure)
            m_failure = failure;
    }
}

bool PostgresRowStream::InItsTransaction() const
{
    return m_reader.m_transactions == m_transaction && PQtransactionStatus(m_reader.m_connection) == PQTRANS_INTRANS;
}

void PostgresRowStream::End()
{
    m_done = true;
    if (m_place == Place::Own) {
        const bool own = std::exchange(m_ownTransaction, false);
        if (m_reader.m_streaming == this)
            m_reader.m_streaming = nullptr;
        m_reader.Run(QStringLiteral("CLOSE %1%2").arg(m_name, own ? QStringLiteral("; COMMIT") : QString()), {});
        return;
    }
    // The savepoint stays: releasing it would release those of reads
    // declared after it, still open.
    if (InItsTransaction())
        m_reader.Run(QStringLiteral("CLOSE ") + m_name, {});
}

void PostgresRowStream::Fail()
{
    m_done = true;
    // A failed statement has ended the read's own transaction's use; a
    // caller's transaction stays failed, for its owner to roll back.
    if (std::exchange(m_ownTransaction, false)) {
        if (m_reader.m_streaming == this)
            m_reader.m_streaming = nullptr;
        try {
            m_reader.Run(QStringLiteral("ROLLBACK"), {});
        } catch (const CAdoError&) {
            // The session is gone, and the transaction with it.
        }
    }
}

void PostgresRowStream::Finish()
{
    if (m_reader.m_streaming == this)
        m_reader.m_streaming = nullptr;
    // The batch on its way, whatever it holds: the read is given up.
    if (std::exchange(m_asked, false))
        for (;;) {
            m_reader.AwaitAnswer();
            PGresult* part = PQgetResult(m_reader.m_connection);
            if (!part)
                break;
            PQclear(part);
        }
    if (m_done)
        return;
    m_done = true;
    if (PQstatus(m_reader.m_connection) != CONNECTION_OK || m_reader.m_sessionsOpened != m_session)
        return;
    try {
        switch (m_place) {
        case Place::Own:
            // Rolling back its own transaction drops the cursor; once that
            // committed, the server holds the cursor until it is closed.
            if (std::exchange(m_ownTransaction, false))
                m_reader.Run(QStringLiteral("ROLLBACK"), {});
            else if (PQtransactionStatus(m_reader.m_connection) != PQTRANS_INERROR)
                m_reader.Run(QStringLiteral("CLOSE ") + m_name, {});
            return;
        case Place::Snapshot:
            if (m_reader.m_transactions == m_transaction
                && PQtransactionStatus(m_reader.m_connection) == PQTRANS_INERROR) {
                m_reader.Run(QStringLiteral("ROLLBACK TO SAVEPOINT ") + m_name, {});
                return;
            }
            break;
        case Place::Transaction: break;
        }
        // A cursor of the caller's transaction is closed while that
        // transaction still has it: a rollback to an earlier savepoint has
        // closed it already, and closing it twice would fail the transaction.
        if (!InItsTransaction())
            return;
        const Result open = m_reader.Run(QStringLiteral("select count(*) from pg_cursors where name = ?"), {m_name});
        if (open.RowCount() == 1 && open.Value(0, 0).toInt() == 1)
            m_reader.Run(QStringLiteral("CLOSE ") + m_name, {});
    } catch (const CAdoError&) {
        // The transaction's or the session's end lets go of it.
    }
}

PostgresWholeRead::PostgresWholeRead(PostgresConnection& reader, const QString& sql, const QVariantList& params,
                                     QString name, bool inSnapshot)
    : m_reader(reader)
    , m_name(std::move(name))
    , m_inSnapshot(inSnapshot)
{
    if (m_inSnapshot)
        m_reader.Run(QStringLiteral("SAVEPOINT ") + m_name, {});
    m_reader.Send(sql, params, Stopping::Allowed);
    m_session = m_reader.m_sessionsOpened;
    PQsetSingleRowMode(m_reader.m_connection);
    m_cancel = PQgetCancel(m_reader.m_connection);
    m_reader.m_streaming = this;
}

PostgresWholeRead::~PostgresWholeRead()
{
    Finish();
    if (m_helper.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m_ahead.mutex);
            m_ahead.quit = true;
        }
        m_ahead.changed.notify_all();
        m_helper.join();
    }
    if (m_cancel)
        PQfreeCancel(m_cancel);
}

void PostgresWholeRead::AskAhead(int rows)
{
    if (!m_helper.joinable()) {
        try {
            m_helper = std::thread([this] { TakeAhead(); });
        } catch (const std::system_error&) {
            m_noAhead = true; // no thread to be had: the caller takes every batch
            return;
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_ahead.mutex);
        m_ahead.asked = true;
        m_ahead.rows = rows;
        m_ahead.more = false;
        m_ahead.failure = nullptr;
    }
    m_aheadAsked = true;
    m_ahead.changed.notify_all();
}

void PostgresWholeRead::TakeAhead()
{
    std::unique_lock<std::mutex> lock(m_ahead.mutex);
    for (;;) {
        m_ahead.changed.wait(lock, [this] { return m_ahead.asked || m_ahead.quit; });
        if (m_ahead.quit)
            return;
        const int rows = m_ahead.rows;
        lock.unlock();
        bool more = false;
        std::exception_ptr failure;
        try {
            more = TakeRows(m_ahead.batch, rows);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        m_ahead.more = more;
        m_ahead.failure = failure;
        m_ahead.asked = false;
        m_ahead.changed.notify_all();
    }
}

bool PostgresWholeRead::SettleAhead()
{
    if (!m_aheadAsked)
        return false;
    std::unique_lock<std::mutex> lock(m_ahead.mutex);
    // Bounded by the read's thread, whose every wait on the server is.
    m_ahead.changed.wait(lock, [this] { return !m_ahead.asked; });
    m_aheadAsked = false;
    m_aheadTaken = true;
    return true;
}

void PostgresWholeRead::Release()
{
    if (!m_open && m_reader.m_streaming == this)
        m_reader.m_streaming = nullptr;
}

ResultPtr PostgresWholeRead::NextPart()
{
    m_reader.AwaitAnswer();
    return ResultPtr(PQgetResult(m_reader.m_connection));
}

void PostgresWholeRead::Columns(const PGresult* part)
{
    if (!m_types.empty() || !m_columns.empty())
        return;
    Result columns;
    PostgresConnection::StartRows(part, columns, m_types);
    m_columns = std::move(columns.columns);
}

bool PostgresWholeRead::Fetch(Result& batch, int rows)
{
    if (!m_rest && (SettleAhead() || m_aheadTaken)) {
        // The batch taken in ahead, or what stopped it.
        m_aheadTaken = false;
        Release();
        if (m_ahead.failure)
            std::rethrow_exception(std::exchange(m_ahead.failure, nullptr));
        std::swap(batch, m_ahead.batch);
        const bool more = m_ahead.more;
        if (more && m_open && !m_noAhead && !PostingBusyDeadline())
            AskAhead(rows);
        return more;
    }
    if (m_rest) {
        // Rows taken in whole while another statement ran.
        StartBatch(batch, m_rest->columns);
        const int width = int(m_rest->columns.size());
        const qint64 end = std::min(m_nextRest + qint64(std::max(rows, 1)), m_rest->RowCount());
        for (; m_nextRest < end; ++m_nextRest)
            for (int c = 0; c < width; ++c)
                batch.cells.Add(m_rest->Value(m_nextRest, c));
        if (batch.RowCount() == 0 && m_failure) {
            const CAdoError failure = *m_failure;
            m_failure.reset();
            throw failure;
        }
        return batch.RowCount() > 0;
    }
    bool more = false;
    try {
        more = TakeRows(batch, rows);
    } catch (...) {
        Release();
        throw;
    }
    Release();
    // A whole batch: more are likely, taken in while the caller reads these
    // (not within a posting, whose bound is the caller's thread's own).
    if (more && m_open && batch.RowCount() >= rows && !m_noAhead && !PostingBusyDeadline())
        AskAhead(rows);
    return more;
}

bool PostgresWholeRead::TakeRows(Result& batch, int rows)
{
    bool started = false; // `batch` holds the columns
    const auto start = [&] {
        if (!std::exchange(started, true))
            StartBatch(batch, m_columns);
    };
    if (!m_columns.empty() || !m_types.empty())
        start();
    int taken = 0;
    while (m_open && taken < std::max(rows, 1)) {
        ResultPtr part = NextPart();
        if (!part) {
            // An answer that ends without its rows' end: the session is lost.
            m_open = false;
            if (PQstatus(m_reader.m_connection) == CONNECTION_BAD)
                throw m_reader.LostSession();
            throw CAdoError(ConnectionLostText(), QStringLiteral("08006"));
        }
        switch (PQresultStatus(part.get())) {
        case PGRES_SINGLE_TUPLE:
            Columns(part.get());
            start();
            PostgresConnection::AppendRows(part.get(), m_types, batch.cells);
            ++taken;
            break;
        case PGRES_TUPLES_OK:
            // Every row came (this part holds the columns, no row).
            Columns(part.get());
            start();
            Drain();
            break;
        default: Fail(m_reader.TellFailure(m_reader.ErrorOf(part.get())));
        }
    }
    start();
    return taken > 0;
}

void PostgresWholeRead::Fail(const CAdoError& failure)
{
    Drain();
    // A session lost under the rows is told in the system's words.
    if (PQstatus(m_reader.m_connection) == CONNECTION_BAD)
        throw m_reader.LostSession();
    throw failure;
}

void PostgresWholeRead::Drain()
{
    m_open = false;
    while (ResultPtr part = NextPart()) {
    }
}

void PostgresWholeRead::TakeRest()
{
    SettleAhead();
    if (!m_open && !m_aheadTaken)
        return;
    m_noAhead = true;
    Result rest;
    bool started = false;
    try {
        Result batch;
        bool more = Fetch(batch, 4096);
        StartBatch(rest, batch.columns);
        started = true;
        for (; more; more = Fetch(batch, 4096))
            for (qint64 r = 0; r < batch.RowCount(); ++r)
                for (int c = 0; c < int(batch.columns.size()); ++c)
                    rest.cells.Add(batch.Value(r, c));
    } catch (const CAdoError& failure) {
        m_failure = failure;
        if (!started)
            StartBatch(rest, m_columns);
    }
    m_rest.emplace(std::move(rest));
}

void PostgresWholeRead::Finish()
{
    // The server stops the statement at its next row (or where it sorts),
    // and what it sent until then is dropped.
    const auto stop = [this] {
        if (m_cancel) {
            char error[256];
            PQcancel(m_cancel, error, int(sizeof error));
        }
    };
    // A batch on its way may wait for rows the server is still making: the
    // statement is stopped first, so that wait ends at once. The failure
    // the stop makes of that batch is this read's own, not the caller's.
    bool stopped = false;
    if (m_aheadAsked) {
        stop();
        stopped = SettleAhead();
    }
    m_aheadTaken = false;
    m_ahead.failure = nullptr;
    if (m_reader.m_streaming == this)
        m_reader.m_streaming = nullptr;
    const bool open = std::exchange(m_open, false);
    if (!open && !stopped)
        return;
    PGconn* connection = m_reader.m_connection;
    if (PQstatus(connection) != CONNECTION_OK || m_reader.m_sessionsOpened != m_session)
        return;
    if (open) {
        stop();
        while (ResultPtr part = NextPart()) {
        }
    }
    if (!m_inSnapshot || PQstatus(connection) != CONNECTION_OK || PQtransactionStatus(connection) != PQTRANS_INERROR)
        return;
    try {
        m_reader.Run(QStringLiteral("ROLLBACK TO SAVEPOINT ") + m_name, {});
    } catch (const CAdoError&) {
        // The snapshot's end lets go of it.
    }
}

} // namespace

namespace {

// The modes of libpq's sslmode, and those that refuse a connection without
// encryption.
bool IsTlsMode(const QString& mode)
{
    static const QStringList modes = SslModes();
    return modes.contains(mode);
}

bool AsksForTls(const QString& mode)
{
    return mode == QLatin1String("require") || mode == QLatin1String("verify-ca")
        || mode == QLatin1String("verify-full");
}

struct Attempt {
    PGconn* connection = nullptr;
    // Something at the server's address took the connection: a refusal
    // came from the server or from setting TLS up with it.
    bool answered = false;
    bool timedOut = false;
};

// Connects as PQconnectdbParams does, waiting at most `seconds` for each
// address it tries (libpq's connect_timeout: none when 0 or less, at least
// 2), and notes whether anything answered. The server's refusals carry
// their SQLSTATE (verbose errors), so nothing is asked twice.
Attempt Connect(const char* const* keys, const char* const* values, int seconds)
{
    Attempt attempt;
    PGconn* connection = PQconnectStartParams(keys, values, 0);
    attempt.connection = connection;
    if (!connection || PQstatus(connection) == CONNECTION_BAD)
        return attempt;
    PQsetErrorVerbosity(connection, PQERRORS_VERBOSE);
    const auto limit = std::chrono::seconds(seconds == 1 ? 2 : seconds);
    QByteArray address;
    auto deadline = std::chrono::steady_clock::now() + limit;
    PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
    for (;;) {
        // Each address gets the whole wait, as libpq's own connecting gives it.
        const QByteArray current(PQhostaddr(connection));
        if (current != address) {
            address = current;
            deadline = std::chrono::steady_clock::now() + limit;
        }
        int wait = -1;
        if (seconds > 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                attempt.timedOut = true;
                return attempt;
            }
            wait = int(left.count());
        }
        pollfd socket{PQsocket(connection), short(polling == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        if (socket.fd >= 0) {
            const int ready = poll(&socket, 1, wait);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready == 0) {
                attempt.timedOut = true;
                return attempt;
            }
        }
        // A connection the other end took and at once closed fails within
        // this very poll, never showing a state past its start: its peer
        // tells that something took it.
        if (socket.fd >= 0 && PQstatus(connection) == CONNECTION_STARTED) {
            sockaddr_storage peer{};
            socklen_t size = sizeof peer;
            if (getpeername(socket.fd, reinterpret_cast<sockaddr*>(&peer), &size) == 0)
                attempt.answered = true;
        }
        polling = PQconnectPoll(connection);
        const ConnStatusType status = PQstatus(connection);
        if (status != CONNECTION_STARTED && status != CONNECTION_NEEDED && status != CONNECTION_BAD)
            attempt.answered = true;
        if (polling == PGRES_POLLING_OK) {
            // The statements' errors are read as they always were.
            PQsetErrorVerbosity(connection, PQERRORS_DEFAULT);
            return attempt;
        }
        if (polling == PGRES_POLLING_FAILED)
            return attempt;
    }
}

// A refusal in libpq's usual words: verbose errors put the SQLSTATE after
// the severity ("FATAL:  53300: sorry, too many clients already") and add
// the line of the server's source that raised it. `state` takes the last
// code, empty when the server sent none.
QString UsualWords(const QString& text, QString& state)
{
    static const QRegularExpression code(QStringLiteral("(:  )([0-9A-Z]{5}): "));
    static const QRegularExpression source(QStringLiteral("\\n[^\\n]*  \\w+, [\\w./-]+:\\d+(?=\\n|$)"));
    state.clear();
    QRegularExpressionMatchIterator codes = code.globalMatch(text);
    while (codes.hasNext())
        state = codes.next().captured(2);
    QString words = text;
    words.replace(code, QStringLiteral("\\1"));
    words.remove(source);
    return words.trimmed();
}

// What a server not ready (57P03) says it is doing, by its words; a
// server whose messages are in another language is taken as recovering,
// whose text says to wait and names the setting that may be wrong.
OpenRefusal NotReadyRefusal(const QString& words)
{
    if (words.contains(QLatin1String("starting up")))
        return OpenRefusal::ServerStarting;
    if (words.contains(QLatin1String("shutting down")))
        return OpenRefusal::ServerStopping;
    return OpenRefusal::ServerRecovering;
}

// What libpq's words and the connection's state say the refusal was. Every
// refusal of a server that answered is one of the kinds: its SQLSTATE
// when it sent one, else how the exchange ended.
OpenRefusal RefusalOf(PGconn* connection, const Attempt& attempt, const QString& state, const QString& words,
                      const QString& sslMode)
{
    if (connection && PQconnectionNeedsPassword(connection))
        return OpenRefusal::PasswordWanted;
    if (state == QLatin1String("28P01"))
        return OpenRefusal::PasswordRefused;
    if (state == QLatin1String("3D000"))
        return OpenRefusal::NoDatabase;
    if (state == QLatin1String("53300"))
        return OpenRefusal::ServerFull;
    // The rules of pg_hba.conf, a role that may not log in or does not
    // exist where no password is asked, a database the role may not reach.
    if (state == QLatin1String("28000") || state == QLatin1String("42501"))
        return OpenRefusal::AccessRefused;
    if (state == QLatin1String("57P03"))
        return NotReadyRefusal(words);
    if (!state.isEmpty())
        return OpenRefusal::ServerRefused;
    // A mode libpq does not know is refused before any address is tried.
    if (!attempt.answered)
        return IsTlsMode(sslMode) ? OpenRefusal::ServerUnreachable : OpenRefusal::TlsRefused;
    // The server was there and sent no error: setting TLS up failed, or the
    // other end closed the connection, answered as no server does, or did
    // not answer in time.
    if (AsksForTls(sslMode))
        return OpenRefusal::TlsRefused;
    return attempt.timedOut ? OpenRefusal::ServerSilent : OpenRefusal::ConnectionClosed;
}

} // namespace

namespace {

// The root certificate SSLROOTCERT names, as libpq is given it: the file
// the program-file rule checked, by its descriptor's name in /proc, held
// as long as the session. A relative path is in the program folder.
// `named` is empty where nothing is named (libpq's own default).
struct RootCertificate {
    QString named;        // the file, as the settings name it (absolute)
    QByteArray given;     // what libpq gets
    bool checked = false; // `given` is the checked file's descriptor
    bool missing = false; // no such file, where only the account or root could put one
    QString refusal;      // why it is not used
};

// A CA bundle is larger than a settings file.
constexpr qint64 kRootCertificateLimit = platform::kProgramDataFileLimit;
// The libpq from which "system" names its own trusted certificates.
constexpr int kSystemRootsVersion = 160000;

void OpenRootCertificate(const QString& value, RootCertificate& certificate, HeldFiles& held)
{
    if (value.isEmpty())
        return;
    if (value == QLatin1String("system") && PQlibVersion() >= kSystemRootsVersion) {
        certificate.given = value.toUtf8();
        return;
    }
    certificate.named = QDir::isAbsolutePath(value) ? value : QDir(platform::AppDir()).absoluteFilePath(value);
    platform::NamedFile file
        = platform::OpenNamedFile(certificate.named, kRootCertificateLimit, platform::ProgramFileKind::Certificate);
    certificate.checked = file.file >= 0;
    certificate.given = certificate.checked ? held.Hold(file.file) : QFile::encodeName(file.path);
    certificate.missing = file.state == platform::FileState::Missing && !file.path.isEmpty();
    if (!file.path.isEmpty())
        return;
    certificate.refusal = file.state == platform::FileState::Missing
        ? QStringLiteral("SSLROOTCERT（根证书）所写的文件 %1 不存在，而其他用户可以在那里放入文件，没有用它连接。"
                         "请把根证书放在只有自己或 root 可以写入的文件夹中。")
              .arg(certificate.named)
        : QStringLiteral("SSLROOTCERT（根证书）所写的文件 %1 没有通过检查，没有用它连接（原因已在提示中说明）。")
              .arg(certificate.named);
}

// A root certificate missing where libpq looked for it, as the desk is told.
QString MissingRootCertificateText(const QString& named)
{
    return QStringLiteral("SSLROOTCERT（根证书）所写的文件 %1 不存在。请把数据库服务器的根证书放在那里，"
                          "或在 SSLROOTCERT（根证书）中写对它所在的位置。")
        .arg(named);
}

// DATASERVER's hosts as libpq is given them. libpq takes a host that
// starts with '/' as the folder of a local server's socket and one that
// starts with '@' as an abstract socket, alone or in a list: whoever may
// put a socket there poses as the server and is sent the password. So a
// socket's folder passes the program-file rule as every folder an engine
// opens by name does (each folder on its way the account's or root's, no
// link another account could put or change, none that lets others rename
// what it holds, and the folder itself one no other account may write),
// and libpq is given the folder the rule opened, by its descriptor's name
// in /proc, so a folder swapped after the check is never reached; an
// abstract socket is never used, nor a socket under an SSLMODE that asks
// for TLS, which libpq quietly leaves out on a socket. An empty host in a
// list is this computer, as an empty DATASERVER is. Only a host naming a
// socket is looked at on the disk.
struct GivenHosts {
    QByteArray given;
    // The socket folders, as libpq names them and as DATASERVER does.
    QList<QPair<QByteArray, QString>> folders;
    QString refusal; // why nothing is sent (RefusedSocketText)
};

bool IsSocketHost(const QString& host)
{
    return host.startsWith(QLatin1Char('/')) || host.startsWith(QLatin1Char('@'));
}

// Why the socket folder `host` is not used; empty when `reached` may be.
QString RefusedSocketFolder(const QString& host, const platform::filerule::Target& reached)
{
    namespace rule = platform::filerule;
    const QString entry = QFile::decodeName(QByteArray::fromStdString(reached.path));
    switch (reached.reach) {
    case rule::Reach::Usable:
        if (rule::OthersMayWrite(reached.folder.Get(), reached.status))
            return RefusedSocketText(SocketRefusal::OthersWrite, host);
        return {};
    case rule::Reach::Refused:
        switch (reached.refusal) {
        case rule::Refusal::Link: return RefusedSocketText(SocketRefusal::Link, host, entry);
        case rule::Refusal::Shared: return RefusedSocketText(SocketRefusal::OthersRename, host, entry);
        default: return RefusedSocketText(SocketRefusal::AnotherAccount, host, entry);
        }
    case rule::Reach::Failed: break;
    }
    qWarning().noquote() << QStringLiteral("The socket folder %1 cannot be opened: %2")
                                .arg(host, QString::fromLocal8Bit(std::strerror(reached.error)));
    if (reached.error == ENOENT)
        return RefusedSocketText(SocketRefusal::Missing, host);
    if (reached.error == ENOTDIR)
        return RefusedSocketText(SocketRefusal::NotAFolder, host);
    return RefusedSocketText(SocketRefusal::Unreachable, host);
}

GivenHosts GiveHosts(const QString& host, const QString& sslMode, HeldFiles& held)
{
    GivenHosts hosts;
    if (host.isEmpty()) {
        hosts.given = "127.0.0.1";
        return hosts;
    }
    QByteArrayList given;
    for (const QString& one : host.split(QLatin1Char(','))) {
        if (!IsSocketHost(one)) {
            given << (one.isEmpty() ? QByteArray("127.0.0.1") : one.toUtf8());
            continue;
        }
        if (one.startsWith(QLatin1Char('@'))) {
            hosts.refusal = RefusedSocketText(SocketRefusal::Abstract, one);
            return hosts;
        }
        if (AsksForTls(sslMode)) {
            hosts.refusal = RefusedSocketText(SocketRefusal::Tls, one, QString(), sslMode);
            return hosts;
        }
        platform::filerule::Target reached
            = platform::filerule::ResolveSteadyFolder(QFile::encodeName(one).toStdString(), false, 0);
        hosts.refusal = RefusedSocketFolder(one, reached);
        if (!hosts.refusal.isEmpty())
            return hosts;
        const QByteArray name = held.Hold(reached.folder.Release());
        hosts.folders.append({name, one});
        given << name;
    }
    hosts.given = given.join(',');
    return hosts;
}

// `text` of libpq's naming `given` (a name in /proc) as the settings name it.
void NameAsSettings(QString& text, const QByteArray& given, const QString& named)
{
    const QRegularExpression name(QRegularExpression::escape(QString::fromUtf8(given)) + QStringLiteral("(?![0-9])"));
    text.replace(name, named);
}

// A libpq session connected as every session of the suite connects; null
// with `error` (and `refusal`) set when it cannot be. `held` keeps what
// libpq was given by its name in /proc for as long as the session lives.
PGconn* ConnectSession(const ConnectionString& settings, QString& error, PostgresRefusal* refusal, HeldFiles& held)
{
    QString host = settings.Value(QStringLiteral("Data Source")).trimmed();
    QString port;
    // "host:port" as DESIGN writes it, or "host,port" as SQL Server settings
    // do; a ',' before anything but a number (or nothing) parts a list of
    // hosts.
    static const QRegularExpression number(QStringLiteral("^\\s*[0-9]*\\s*$"));
    for (QChar separator : {QLatin1Char(':'), QLatin1Char(',')}) {
        const qsizetype at = host.lastIndexOf(separator);
        if (at > 0 && !host.contains(QLatin1Char('['))
            && (separator == QLatin1Char(':') || number.match(host.mid(at + 1)).hasMatch())) {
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
    // libpq fills what the settings leave unset from its environment: the
    // mode and the root certificate are judged as it will take them.
    QString sslMode = settings.Value(QStringLiteral("SSL Mode")).trimmed();
    if (sslMode.isEmpty())
        sslMode = qEnvironmentVariable("PGSSLMODE").trimmed();
    const GivenHosts hosts = GiveHosts(host, sslMode, held);
    if (!hosts.refusal.isEmpty()) {
        // Refused before anything was asked of a server, in the program's words.
        if (refusal)
            *refusal = {OpenRefusal::None, QString(), hosts.refusal, QString()};
        error = hosts.refusal;
        return nullptr;
    }
    QString rootCertificate = settings.Value(QStringLiteral("Root Certificate")).trimmed();
    if (rootCertificate.isEmpty()) {
        // Named from the working folder, as libpq names it.
        rootCertificate = qEnvironmentVariable("PGSSLROOTCERT");
        if (!rootCertificate.isEmpty()
            && (rootCertificate != QLatin1String("system") || PQlibVersion() < kSystemRootsVersion))
            rootCertificate = QDir::current().absoluteFilePath(rootCertificate);
    }
    RootCertificate certificate;
    OpenRootCertificate(rootCertificate, certificate, held);
    if (!certificate.refusal.isEmpty()) {
        if (refusal)
            *refusal = {OpenRefusal::TlsRefused, QString(), certificate.refusal, certificate.refusal};
        error = RefusedOpenText(OpenRefusal::TlsRefused, host.isEmpty(), certificate.refusal);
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
        {"host", hosts.given},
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
        {"sslmode", sslMode.toUtf8()},
        {"sslrootcert", certificate.given},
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
    const Attempt attempt = Connect(keys.data(), values.data(), timeout.toInt());
    PGconn* connection = attempt.connection;
    if (!connection || attempt.timedOut || PQstatus(connection) != CONNECTION_OK) {
        QString driverText = connection ? QString::fromUtf8(PQerrorMessage(connection)).trimmed()
                                        : QStringLiteral("out of memory");
        if (attempt.timedOut)
            driverText = QStringLiteral("connection to server at \"%1\", port %2 failed: timeout expired")
                             .arg(QString::fromUtf8(PQhost(connection)), QString::fromUtf8(PQport(connection)));
        // libpq names a socket's folder and the certificate by what it was given.
        for (const auto& [given, named] : hosts.folders)
            NameAsSettings(driverText, given, named);
        if (certificate.checked)
            NameAsSettings(driverText, certificate.given, certificate.named);
        QString state;
        driverText = UsualWords(driverText, state);
        const OpenRefusal kind = RefusalOf(connection, attempt, state, driverText, sslMode);
        // libpq names the user in some refusals.
        const QString reason = OpenFailureText(QStringLiteral("PostgreSQL"), driverText, QStringLiteral("08001"),
                                               settings.Value(QStringLiteral("User ID")),
                                               settings.Value(QStringLiteral("Password")));
        // A root certificate libpq did not find is told in Chinese: a mode
        // that verifies the server cannot connect without it.
        const QString told = certificate.missing && kind == OpenRefusal::TlsRefused
                && sslMode.startsWith(QLatin1String("verify-"))
            ? MissingRootCertificateText(certificate.named)
            : QString();
        if (refusal)
            *refusal = {kind, state, reason, told};
        error = RefusedOpenText(kind, host.isEmpty(), told.isEmpty() ? reason : told, state);
        // The desk is told in Chinese (RefusedOpenTextAlone); the server's
        // and libpq's own words are for the program's log.
        if (kind == OpenRefusal::ServerFull)
            qWarning().noquote() << QStringLiteral("The database server has no connection left: ") + reason;
        else if (kind == OpenRefusal::ServerUnreachable)
            qWarning().noquote() << QStringLiteral("No database server answered: ") + reason;
        else
            qWarning().noquote() << QStringLiteral("The database server refused a connection: ") + reason;
        PQfinish(connection);
        return nullptr;
    }
    return connection;
}

bool ServerStillWorksOn(const ConnectionString& settings, int pid, const QByteArray& started)
{
    ConnectionString asking = settings;
    asking.values.insert(QStringLiteral("connect timeout"), QString::number(kAskServerSeconds));
    QString error;
    HeldFiles held;
    PGconn* connection = ConnectSession(asking, error, nullptr, held);
    if (!connection)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kAskServerSeconds);
    const QByteArray pidText = QByteArray::number(pid);
    const char* values[] = {pidText.constData(), started.constData()};
    bool works = false;
    if (PQsendQueryParams(connection,
                          "select case when state = 'active' and wait_event is distinct from 'ClientWrite' "
                          "and wait_event is distinct from 'ClientRead' "
                          "then 1 when pg_terminate_backend(pid, 5000) then 0 else 2 end "
                          "from pg_stat_activity where pid = $1::integer and backend_start = $2::timestamptz",
                          2, nullptr, values, nullptr, nullptr, 0)) {
        bool answered = true;
        while (PQisBusy(connection)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline
                                                                                    - std::chrono::steady_clock::now());
            pollfd ready{PQsocket(connection), POLLIN, 0};
            if (left.count() <= 0 || ready.fd < 0) {
                answered = false;
                break;
            }
            const int polled = poll(&ready, 1, int(left.count()));
            if (polled < 0 && errno != EINTR) {
                answered = false;
                break;
            }
            if (polled > 0 && !PQconsumeInput(connection)) {
                answered = false;
                break;
            }
        }
        if (answered) {
            while (PGresult* raw = PQgetResult(connection)) {
                const ResultPtr part(raw);
                if (PQresultStatus(part.get()) == PGRES_TUPLES_OK && PQntuples(part.get()) == 1)
                    works = qstrcmp(PQgetvalue(part.get(), 0, 0), "1") == 0;
            }
        }
    }
    PQfinish(connection);
    return works;
}

} // namespace

std::shared_ptr<Connection> OpenPostgres(const ConnectionString& settings, QString& error, PostgresRefusal* refusal)
{
    auto held = std::make_unique<HeldFiles>();
    PGconn* connection = ConnectSession(settings, error, refusal, *held);
    if (!connection)
        return nullptr;
    return std::make_shared<PostgresConnection>(connection, settings, std::move(held));
}

} // namespace tablor
