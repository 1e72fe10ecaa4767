// SQLite backend: one database file per catalogue, WAL journal, a busy
// timeout, write transactions begun IMMEDIATE, and GetDate() from the
// process's server clock.

#include <Tablor/BusyWait.h>
#include <Tablor/RowLock.h>
#include <Tablor/ServerClock.h>
#include <Tablor/detail/Connection.h>
#include <Tablor/detail/SqliteHeldFolder.h>

#include <platform/AppDir.h>
#include <platform/DateTime.h>
#include <platform/ProgramFiles.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tablor {

namespace {

// One try's wait for the database's write lock; RunInTransaction tries
// again up to the busy wait's total.
int BusyTimeoutMs()
{
    return DatabaseBusyWait().attemptMilliseconds;
}

bool IsRetryableCode(int code)
{
    const int primary = code & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// The engine's error in the system's words, never SQLite's own: a database
// another connection holds as busy, any other as EngineErrorText; the
// result code is kept for the callers that tell one from another.
// `busyRetryable` false: a busy database is final, as a bounded wait for it
// (LimitLockWait) asked.
[[noreturn]] void Throw(int code, bool busyRetryable = true)
{
    // Interrupted only by a stop of the caller's statement (StatementStopper).
    if ((code & 0xFF) == SQLITE_INTERRUPT)
        throw CAdoError(CancelledText(), QStringLiteral("HY008"));
    const QString state = QString::number(code);
    if (IsRetryableCode(code))
        throw CAdoError(DatabaseBusyText(), state, busyRetryable || (code & 0xFF) != SQLITE_BUSY);
    throw CAdoError(EngineErrorText(state), state, false);
}

void GetDateFunction(sqlite3_context* context, int, sqlite3_value**)
{
    const QByteArray text = platform::FormatDateTime(ServerClockNow()).toUtf8();
    sqlite3_result_text(context, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

ColumnType TypeOfDeclaration(const char* declared, int& size, bool& fixed)
{
    size = 0;
    fixed = false;
    if (!declared)
        return ColumnType::Unknown;
    const QString type = QString::fromUtf8(declared).toLower();
    static const QRegularExpression sizePattern(QStringLiteral(R"(\(\s*(\d+))"));
    if (auto match = sizePattern.match(type); match.hasMatch())
        size = match.captured(1).toInt();
    if (type.contains(QLatin1String("char")) || type.contains(QLatin1String("text")) || type.contains(QLatin1String("clob"))) {
        fixed = (type.startsWith(QLatin1String("char")) || type.startsWith(QLatin1String("nchar"))) && size > 0;
        return ColumnType::Text;
    }
    size = 0;
    if (type.contains(QLatin1String("date")) || type.contains(QLatin1String("time")))
        return ColumnType::DateTime;
    if (type == QLatin1String("bit") || type.startsWith(QLatin1String("bool")))
        return ColumnType::Boolean;
    if (type.contains(QLatin1String("int")))
        return ColumnType::Integer;
    if (type.contains(QLatin1String("real")) || type.contains(QLatin1String("floa")) || type.contains(QLatin1String("doub"))
        || type.contains(QLatin1String("money")) || type.contains(QLatin1String("numeric"))
        || type.contains(QLatin1String("decimal")))
        return ColumnType::Float;
    if (type.contains(QLatin1String("blob")) || type.contains(QLatin1String("image")) || type.contains(QLatin1String("binary")))
        return ColumnType::Binary;
    return ColumnType::Unknown;
}

void ReadCell(sqlite3_stmt* statement, int column, bool dateColumn, CellStore& cells)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER: cells.AddInteger(sqlite3_column_int64(statement, column)); return;
    case SQLITE_FLOAT: cells.AddDouble(sqlite3_column_double(statement, column)); return;
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        const std::string_view utf8(text, size_t(sqlite3_column_bytes(statement, column)));
        qint64 seconds = 0;
        if (dateColumn && ParseStoredDateTime(utf8, seconds))
            cells.AddDateTime(seconds);
        else
            cells.AddText(utf8);
        return;
    }
    case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(statement, column));
        cells.AddBinary(QByteArray(data, sqlite3_column_bytes(statement, column)));
        return;
    }
    default: cells.AddNull(); return;
    }
}

// The columns of a prepared statement's result.
std::vector<ColumnInfo> ColumnsOf(sqlite3_stmt* statement)
{
    const int width = sqlite3_column_count(statement);
    std::vector<ColumnInfo> columns(static_cast<size_t>(width));
    for (int c = 0; c < width; ++c) {
        ColumnInfo& column = columns[size_t(c)];
        column.name = QString::fromUtf8(sqlite3_column_name(statement, c));
        column.type = TypeOfDeclaration(sqlite3_column_decltype(statement, c), column.definedSize, column.fixedLength);
        if (const char* table = sqlite3_column_table_name(statement, c))
            column.baseTable = QString::fromUtf8(table);
        if (const char* origin = sqlite3_column_origin_name(statement, c))
            column.baseColumn = QString::fromUtf8(origin);
    }
    return columns;
}

// Dates are stored as text; one in the stored form in a date column is
// held as a date, so reading it needs no parsing.
std::vector<char> DateColumns(const std::vector<ColumnInfo>& columns)
{
    std::vector<char> dates(columns.size(), 0);
    for (size_t c = 0; c < columns.size(); ++c)
        dates[c] = columns[c].type == ColumnType::DateTime;
    return dates;
}

// What another thread uses to interrupt the statement a connection runs
// now (StatementStopper): its handle while the connection lives, and
// whether the statement under way is the caller's (a read, a write), not
// the connection's own BEGIN, COMMIT or ROLLBACK, which must not be cut
// halfway.
struct InterruptKey {
    std::mutex mutex;
    sqlite3* db = nullptr;             // under `mutex`; null once the connection is closed
    std::atomic<bool> stoppable{false}; // set under `mutex`
};

// While it lives, the caller's statement on the key's connection may be
// interrupted; once it is gone, no interrupt asked before reaches a later one.
class StoppableStatement {
public:
    explicit StoppableStatement(InterruptKey& key)
        : m_key(key)
    {
        std::lock_guard lock(m_key.mutex);
        m_key.stoppable = true;
    }
    ~StoppableStatement()
    {
        std::lock_guard lock(m_key.mutex);
        m_key.stoppable = false;
    }
    StoppableStatement(const StoppableStatement&) = delete;
    StoppableStatement& operator=(const StoppableStatement&) = delete;

private:
    InterruptKey& m_key;
};

class Statement {
public:
    Statement() = default;
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt** Address() { return &m_statement; }
    sqlite3_stmt* Get() const { return m_statement; }
    // Hands the statement over; the caller finalizes it.
    sqlite3_stmt* Release() { return std::exchange(m_statement, nullptr); }

private:
    sqlite3_stmt* m_statement = nullptr;
};

// One statement of its own, stepped a batch at a time and finalized once
// its last row is read, so it holds its read snapshot no longer than needed.
class SqliteCursor final : public RowCursor {
public:
    SqliteCursor(sqlite3* db, sqlite3_stmt* statement, std::shared_ptr<InterruptKey> interrupt)
        : m_db(db)
        , m_statement(statement)
        , m_interrupt(std::move(interrupt))
        , m_columns(ColumnsOf(statement))
        , m_dateColumn(DateColumns(m_columns))
    {
    }
    ~SqliteCursor() override { sqlite3_finalize(m_statement); }
    SqliteCursor(const SqliteCursor&) = delete;
    SqliteCursor& operator=(const SqliteCursor&) = delete;

    bool Fetch(Result& batch, int rows) override
    {
        const int width = int(m_columns.size());
        StartBatch(batch, m_columns);
        const StoppableStatement stoppable(*m_interrupt);
        int read = 0;
        while (m_statement && read < rows) {
            const int rc = sqlite3_step(m_statement);
            if (rc == SQLITE_DONE) {
                sqlite3_finalize(std::exchange(m_statement, nullptr));
                break;
            }
            if (rc != SQLITE_ROW)
                Throw(rc);
            for (int c = 0; c < width; ++c)
                ReadCell(m_statement, c, m_dateColumn[size_t(c)] != 0, batch.cells);
            ++read;
        }
        return read > 0;
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_statement;
    std::shared_ptr<InterruptKey> m_interrupt;
    std::vector<ColumnInfo> m_columns;
    std::vector<char> m_dateColumn;
};

class SqliteConnection final : public Connection {
public:
    // `folder`: the database's folder as the file rule opened it, in which
    // the engine has its files, kept for the session locks too (none for a
    // table read into memory).
    SqliteConnection(sqlite3* db, QString path, std::shared_ptr<const HeldFolder> folder)
        : m_db(db)
        , m_path(std::move(path))
        , m_folder(std::move(folder))
        , m_interrupt(std::make_shared<InterruptKey>())
    {
        m_interrupt->db = db;
        // A stop that came between the caller's statement being let be
        // stopped and its first step (which forgets an interrupt asked while
        // nothing ran) still ends it.
        sqlite3_progress_handler(db, kStopCheckSteps, &StopAsked, this);
    }
    ~SqliteConnection() override
    {
        for (auto it = m_sessionLocks.cbegin(); it != m_sessionLocks.cend(); ++it)
            ::close(it.value());
        if (m_lockFolder >= 0)
            ::close(m_lockFolder);
        ForgetPrepared();
        {
            std::lock_guard lock(m_interrupt->mutex);
            m_interrupt->db = nullptr;
        }
        // The engine removes its -wal (and -shm) in the folder as it closes:
        // the folder is let go after it.
        sqlite3_close_v2(m_db);
        m_folder.reset();
    }

    Provider Kind() const override { return Provider::SQLite; }

    std::function<void()> StatementStopper() const override
    {
        return [key = m_interrupt] {
            std::lock_guard lock(key->mutex);
            if (key->db && key->stoppable)
                sqlite3_interrupt(key->db);
        };
    }

    void ResolveBase(ColumnInfo&) override {}

    // A session lock is an exclusive flock on a file of its own beside the
    // database: the kernel drops it when the process ends, however it ends,
    // so a lock found free means its holder finished or is gone.
    bool TrySessionLock(qint64 key) override
    {
        // Held here already: by work on this connection that is still running.
        if (m_sessionLocks.contains(key))
            return false;
        const int folder = LockFolder();
        const QByteArray file = SessionLockName(key);
        for (;;) {
            // Never through a link or a file another user put in the folder.
            const int fd = platform::OpenFileForWritingAt(folder, LockFolderPath(), QFile::decodeName(file),
                                                          O_RDWR | O_CREAT, 0600);
            if (fd < 0)
                throw CAdoError(QStringLiteral("不能打开数据库的会话锁文件 %1：%2")
                                    .arg(LockFolderPath() + QLatin1Char('/') + QFile::decodeName(file),
                                         QString::fromLocal8Bit(std::strerror(errno))));
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                ::close(fd);
                return false;
            }
            // The holder before may have removed the name between our open
            // and our lock: a lock on that orphan would be a second holder
            // beside whoever locks the new file, so lock the name anew.
            struct stat held {};
            struct stat named {};
            if (::fstat(fd, &held) == 0 && ::fstatat(folder, file.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
                && held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
                m_sessionLocks.insert(key, fd);
                return true;
            }
            ::close(fd);
        }
    }

    bool HoldsSessionLock(qint64 key) const override { return m_sessionLocks.contains(key); }

    void ReleaseSessionLock(qint64 key) override
    {
        const auto it = m_sessionLocks.find(key);
        if (it == m_sessionLocks.end())
            return;
        // Removed while still held, so nobody keeps a lock on a name that is
        // going away; in the folder opened for the lock, whatever its name
        // holds now.
        ::unlinkat(m_lockFolder, SessionLockName(key).constData(), 0);
        ::close(it.value());
        m_sessionLocks.erase(it);
    }

    // The wait for the database's write lock, which a transaction takes at
    // its begin (IMMEDIATE) and holds to its end, so it never waits again.
    QString LimitLockWait(int milliseconds) override
    {
        const Result before = Run(QStringLiteral("PRAGMA busy_timeout"), {});
        sqlite3_busy_timeout(m_db, std::max(0, milliseconds));
        ++m_lockWaitLimits;
        return before.RowCount() == 1 ? before.Value(0, 0).toString() : QString::number(BusyTimeoutMs());
    }

    void RestoreLockWait(const QString& before) override
    {
        bool number = false;
        const int milliseconds = before.toInt(&number);
        sqlite3_busy_timeout(m_db, number ? milliseconds : BusyTimeoutMs());
        if (m_lockWaitLimits > 0)
            --m_lockWaitLimits;
    }

    void SetBusyTryWait(int milliseconds) override
    {
        if (m_lockWaitLimits == 0)
            sqlite3_busy_timeout(m_db, milliseconds < 0 ? BusyTimeoutMs() : milliseconds);
    }

    QString LockFolderPath() const { return m_path + QStringLiteral("-locks"); }

    // The folder of the session locks beside the database, in the folder
    // the database was opened in: the program user's own, made when missing
    // for its owner alone whatever the umask, never another user's folder,
    // a link or a file at its name, and never one others may write. A lock
    // file is made and removed inside it. Opened anew for each lock, so a
    // folder made again meanwhile is the one every workstation locks in.
    int LockFolder()
    {
        if (!m_folder)
            throw CAdoError(NotCapableText());
        const QString name = QFileInfo(LockFolderPath()).fileName();
        platform::OwnFolderRefusal refusal = platform::OwnFolderRefusal::None;
        const int folder
            = platform::OpenOwnFolderAt(m_folder->Descriptor(), QFileInfo(m_path).path(), name, &refusal);
        if (folder < 0) {
            if (errno == EPERM)
                throw CAdoError(RefusedLockFolderText(LockFolderPath(), refusal));
            throw CAdoError(QStringLiteral("不能建立数据库的会话锁文件夹 %1：%2")
                                .arg(LockFolderPath(), QString::fromLocal8Bit(std::strerror(errno))));
        }
        if (m_lockFolder >= 0)
            ::close(m_lockFolder);
        m_lockFolder = folder;
        return folder;
    }

    // The refusal of the lock folder `path`, naming its reason.
    static QString RefusedLockFolderText(const QString& path, platform::OwnFolderRefusal refusal)
    {
        const QString moveAway = QStringLiteral("请检查后把它移走，程序会重新建立。");
        switch (refusal) {
        case platform::OwnFolderRefusal::Link:
            return QStringLiteral("数据库的会话锁文件夹 %1 是其他用户可以更换的链接，不能加锁。").arg(path) + moveAway;
        case platform::OwnFolderRefusal::NotAFolder:
            return QStringLiteral("数据库的会话锁文件夹 %1 不是文件夹（那里是一个文件），不能加锁。").arg(path) + moveAway;
        case platform::OwnFolderRefusal::OthersWrite:
            return QStringLiteral("数据库的会话锁文件夹 %1 其他用户可以写入，不能加锁。请去掉组和其他用户对它的写权限"
                                  "（chmod go-w %1），或把它移走，程序会重新建立。")
                .arg(path);
        case platform::OwnFolderRefusal::AnotherUsers:
        case platform::OwnFolderRefusal::None:
            break;
        }
        return QStringLiteral("数据库的会话锁文件夹 %1 属于其他用户，不能加锁。").arg(path) + moveAway;
    }

    static QByteArray SessionLockName(qint64 key)
    {
        return QByteArray::number(static_cast<quint64>(key), 16);
    }

    TableInfo Table(const QString& name) override
    {
        const QString key = name.toLower();
        if (auto it = m_tables.find(key); it != m_tables.end())
            return *it;
        TableInfo info;
        Result result = Run(QStringLiteral("PRAGMA table_info(%1)").arg(QuoteName(name)), {});
        std::vector<std::pair<int, QString>> keys;
        for (qint64 row = 0; row < result.RowCount(); ++row) {
            const QString column = result.Value(row, 1).toString();
            const int keyOrder = result.Value(row, 5).toInt();
            int size = 0;
            bool fixed = false;
            const QByteArray declared = result.Value(row, 2).toString().toUtf8();
            if (TypeOfDeclaration(declared.constData(), size, fixed) != ColumnType::Text)
                size = 0;
            info.columns.push_back(column);
            info.textSizes.push_back(size);
            if (keyOrder > 0)
                keys.emplace_back(keyOrder, column);
        }
        if (info.columns.empty())
            throw CAdoError(EngineErrorText(QString::number(SQLITE_ERROR)), QString::number(SQLITE_ERROR));
        std::sort(keys.begin(), keys.end());
        for (const auto& entry : keys)
            info.keyColumns.push_back(entry.second);
        info.name = name;
        m_tables.insert(key, info);
        return info;
    }

    QString OneRowStatement(const QString& table, const QString& assignments, const QString& where) const override
    {
        return RowAddressStatement(table, assignments, where, QStringLiteral("rowid"));
    }

    void ForgetCatalogue() override
    {
        m_tables.clear();
        ForgetPrepared();
    }

    sqlite3* Handle() const { return m_db; }

protected:
    Result RunStatement(const QString& sql, const QVariantList& params) override
    {
        try {
            const StoppableStatement stoppable(*m_interrupt);
            return Run(sql, params);
        } catch (const CAdoError& error) {
            // A statement of its own (a write outside a transaction) that
            // waited for the database past its wait is refused as a posting
            // is, nothing written; the engine's code stays.
            if (!InTransaction() && sqlite3_get_autocommit(m_db) && IsDatabaseBusy(error))
                throw CAdoError(DatabaseBusyText(), error.SqlState(), false);
            throw;
        }
    }
    std::unique_ptr<RowCursor> StartCursor(const QString& sql, const QVariantList& params) override
    {
        // A statement of its own: the kept ones are reset after every run.
        const QByteArray text = sql.toUtf8();
        Statement statement;
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), statement.Address(), &tail);
        if (rc != SQLITE_OK)
            Throw(rc);
        const bool one = QByteArray(tail, int(text.constData() + text.size() - tail)).trimmed().isEmpty();
        if (!statement.Get() || !one || sqlite3_column_count(statement.Get()) == 0)
            throw CAdoError(NotCapableText());
        if (!params.isEmpty())
            Bind(statement.Get(), params);
        return std::make_unique<SqliteCursor>(m_db, statement.Release(), m_interrupt);
    }
    void BeginTransaction() override { Run(QStringLiteral("BEGIN IMMEDIATE"), {}); }
    // A reader in WAL mode keeps the snapshot of its first read until it
    // ends, and holds back no writer.
    void BeginSnapshotTransaction() override { Run(QStringLiteral("BEGIN DEFERRED"), {}); }
    void CommitTransaction() override { Run(QStringLiteral("COMMIT"), {}); }
    void RollbackTransaction() override
    {
        if (!sqlite3_get_autocommit(m_db))
            Run(QStringLiteral("ROLLBACK"), {});
    }
    void RunSavepointCommand(const QString& command) override { Run(command, {}); }

private:
    // The virtual machine steps between two looks at a stop (StopAsked).
    static constexpr int kStopCheckSteps = 1000;

    // SQLite's progress handler: nonzero ends the statement under way as
    // interrupted, when it is the caller's and its stop was asked.
    static int StopAsked(void* connection)
    {
        const auto* self = static_cast<const SqliteConnection*>(connection);
        const std::shared_ptr<CancelState>& cancel = self->Cancellation();
        return self->m_interrupt->stoppable && cancel && cancel->stopped ? 1 : 0;
    }

    // A busy database under a bounded wait is not tried again.
    [[noreturn]] void Fail(int code) const { Throw(code, m_lockWaitLimits == 0); }

    // A statement kept prepared, with the facts of its result columns.
    struct Prepared {
        sqlite3_stmt* statement = nullptr;
        std::vector<ColumnInfo> columns;
    };
    // Texts run again and again (a settlement updates hundreds of lines
    // with one text) are prepared once; a few hundred are kept at most.
    static constexpr int kPreparedKept = 256;

    Result RunPrepared(Prepared& prepared, const QVariantList& params)
    {
        sqlite3_stmt* statement = prepared.statement;
        // Reset whatever happens, so a kept statement never holds a lock.
        struct Resetter {
            sqlite3_stmt* statement;
            ~Resetter()
            {
                sqlite3_reset(statement);
                sqlite3_clear_bindings(statement);
            }
        } resetter{statement};
        sqlite3_reset(statement);
        if (!params.isEmpty())
            Bind(statement, params);
        return Step(statement, &prepared.columns);
    }

    void ForgetPrepared()
    {
        for (Prepared& prepared : m_prepared)
            sqlite3_finalize(prepared.statement);
        m_prepared.clear();
    }

    void Bind(sqlite3_stmt* statement, const QVariantList& params)
    {
        const int expected = sqlite3_bind_parameter_count(statement);
        if (expected != params.size())
            throw CAdoError(QStringLiteral("The statement expects %1 values but %2 were given.")
                                .arg(expected)
                                .arg(params.size()));
        for (int i = 0; i < params.size(); ++i) {
            const QVariant& value = params[i];
            const int index = i + 1;
            int rc = SQLITE_OK;
            if (value.isNull() || !value.isValid()) {
                rc = sqlite3_bind_null(statement, index);
            } else {
                switch (value.typeId()) {
                case QMetaType::Bool: rc = sqlite3_bind_int(statement, index, value.toBool() ? 1 : 0); break;
                case QMetaType::Int:
                case QMetaType::UInt:
                case QMetaType::Long:
                case QMetaType::LongLong:
                case QMetaType::Short:
                case QMetaType::UShort:
                case QMetaType::Char:
                case QMetaType::SChar:
                case QMetaType::UChar:
                    rc = sqlite3_bind_int64(statement, index, value.toLongLong());
                    break;
                case QMetaType::ULong:
                case QMetaType::ULongLong:
                    rc = sqlite3_bind_int64(statement, index, static_cast<sqlite3_int64>(value.toULongLong()));
                    break;
                case QMetaType::Double:
                case QMetaType::Float: rc = sqlite3_bind_double(statement, index, value.toDouble()); break;
                case QMetaType::QByteArray: {
                    const QByteArray bytes = value.toByteArray();
                    rc = sqlite3_bind_blob64(statement, index, bytes.constData(), bytes.size(), SQLITE_TRANSIENT);
                    break;
                }
                case QMetaType::QDateTime: {
                    const QByteArray text = platform::FormatDateTime(value.toDateTime()).toUtf8();
                    rc = sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
                    break;
                }
                case QMetaType::QDate: {
                    const QByteArray text = value.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
                    rc = sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
                    break;
                }
                case QMetaType::QTime: {
                    const QByteArray text = value.toTime().toString(QStringLiteral("HH:mm:ss")).toUtf8();
                    rc = sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
                    break;
                }
                default: {
                    const QByteArray text = value.toString().toUtf8();
                    rc = sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
                    break;
                }
                }
            }
            if (rc != SQLITE_OK)
                Fail(rc);
        }
    }

    Result Run(const QString& sql, const QVariantList& params)
    {
        const QByteArray text = sql.toUtf8();
        if (const auto kept = m_prepared.find(text); kept != m_prepared.end())
            return RunPrepared(*kept, params);

        const char* cursor = text.constData();
        const char* end = cursor + text.size();
        Result last;
        bool ranOne = false;
        while (cursor < end) {
            Statement statement;
            const char* tail = nullptr;
            int rc = sqlite3_prepare_v2(m_db, cursor, int(end - cursor), statement.Address(), &tail);
            if (rc != SQLITE_OK)
                Fail(rc);
            const bool whole = !ranOne && QByteArray(tail, int(end - tail)).trimmed().isEmpty();
            cursor = tail;
            if (!statement.Get())
                continue; // only blanks or a comment were left
            if (ranOne && !params.isEmpty())
                throw CAdoError(QStringLiteral("Values can be bound to one statement only."));
            if (whole && statement.Get()) {
                // A text of one statement is kept prepared for its next run.
                if (m_prepared.size() >= kPreparedKept)
                    ForgetPrepared();
                Prepared& prepared = m_prepared[text];
                prepared.statement = *statement.Address();
                *statement.Address() = nullptr;
                return RunPrepared(prepared, params);
            }
            if (!params.isEmpty())
                Bind(statement.Get(), params);
            last = Step(statement.Get());
            ranOne = true;
        }
        if (!ranOne)
            throw CAdoError(QStringLiteral("The statement is empty."));
        return last;
    }

    Result Step(sqlite3_stmt* statement, std::vector<ColumnInfo>* knownColumns = nullptr)
    {
        Result result;
        const int width = sqlite3_column_count(statement);
        result.hasRows = width > 0;
        if (knownColumns && int(knownColumns->size()) == width) {
            result.columns = *knownColumns;
        } else {
            result.columns = ColumnsOf(statement);
            if (knownColumns)
                *knownColumns = result.columns;
        }
        result.cells = CellStore(width);
        const std::vector<char> dateColumn = DateColumns(result.columns);
        for (;;) {
            const int rc = sqlite3_step(statement);
            if (rc == SQLITE_DONE)
                break;
            if (rc != SQLITE_ROW)
                Fail(rc);
            for (int c = 0; c < width; ++c)
                ReadCell(statement, c, dateColumn[size_t(c)] != 0, result.cells);
        }
        result.cells.Squeeze();
        result.affected = result.hasRows ? 0 : sqlite3_changes64(m_db);
        return result;
    }

    sqlite3* m_db;
    QString m_path;                  // the database file, no link in its path
    std::shared_ptr<const HeldFolder> m_folder; // its folder, held open
    std::shared_ptr<InterruptKey> m_interrupt;
    QHash<qint64, int> m_sessionLocks; // lock key -> descriptor of its held lock file
    int m_lockFolder = -1;             // the session locks' folder, as last opened
    int m_lockWaitLimits = 0;          // bounded waits in force (LimitLockWait)
    QHash<QString, TableInfo> m_tables;
    QHash<QByteArray, Prepared> m_prepared;
};

} // namespace

namespace {

// A descriptor closed when it goes out of scope.
class HeldDescriptor {
public:
    explicit HeldDescriptor(int fd)
        : m_fd(fd)
    {
    }
    ~HeldDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    HeldDescriptor(const HeldDescriptor&) = delete;
    HeldDescriptor& operator=(const HeldDescriptor&) = delete;
    int Get() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

// What every database file the suite makes carries in its header, so an
// existing file at a new database's name is taken only when it is one.
constexpr int kSuiteApplicationId = 0x564E5545;

// The files SQLite opens by name beside a database.
QStringList Companions()
{
    return {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};
}

QString SqliteText(sqlite3* db, int rc, char* message = nullptr)
{
    QString text = QString::fromUtf8(message ? message : db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_free(message);
    return text;
}

// Opens the file the rule reached (`reached`, in the folder `folder` the
// rule opened): the engine opens it and every file beside it inside that
// folder, never by a name resolved again, nor through a link.
int OpenReached(const platform::DatabaseFile& reached, const HeldFolder& folder, sqlite3*& db)
{
    const char* vfs = HeldFolderVfs();
    if (!vfs)
        return SQLITE_CANTOPEN;
    const QByteArray name = folder.EngineName(QFile::encodeName(QFileInfo(reached.path).fileName()));
    return sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                           vfs);
}

// A shipped look-up table (Mode=Read) read as the program's own file, by
// the descriptor the rule opened, into memory, where nothing can change it
// and nothing of it is written.
std::shared_ptr<Connection> OpenInMemory(const QString& path, QString& error, bool* missing)
{
    const platform::ProgramFileRead read = platform::ReadProgramFileIfChanged(path, platform::kRegionDataFileLimit, {});
    if (read.state != platform::FileState::Usable || !read.bytes) {
        error = read.state == platform::FileState::Refused ? platform::RefusedReadText(path)
                                                           : QStringLiteral("Cannot open database \"%1\": no such file.").arg(path);
        if (missing)
            *missing = read.state == platform::FileState::Missing;
        return nullptr;
    }
    QByteArray bytes = *read.bytes;
    // A file kept in WAL mode reads as one in rollback mode: memory has no WAL.
    constexpr int kWriteVersion = 18;
    if (bytes.size() > kWriteVersion + 1 && bytes.at(kWriteVersion) == 2 && bytes.at(kWriteVersion + 1) == 2) {
        bytes[kWriteVersion] = 1;
        bytes[kWriteVersion + 1] = 1;
    }
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    auto* image = static_cast<unsigned char*>(sqlite3_malloc64(sqlite3_uint64(std::max<qsizetype>(bytes.size(), 1))));
    if (rc == SQLITE_OK && !image)
        rc = SQLITE_NOMEM;
    if (rc == SQLITE_OK) {
        std::memcpy(image, bytes.constData(), size_t(bytes.size()));
        rc = sqlite3_deserialize(db, "main", image, bytes.size(), bytes.size(),
                                 SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY);
        image = nullptr; // the engine's now, freed by it even on failure
    }
    char* message = nullptr;
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        sqlite3_free(image);
        error = SqliteText(db, rc, message);
        sqlite3_close_v2(db);
        return nullptr;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_create_function_v2(db, "GetDate", 0, SQLITE_UTF8, nullptr, &GetDateFunction, nullptr, nullptr, nullptr);
    return std::make_shared<SqliteConnection>(db, path, nullptr);
}

// Whether the database at `reached` is one of the suite's: it carries the
// suite's mark, or, made before the mark, holds the first table the schema
// tool makes in the main or the member database.
bool IsSuiteDatabase(const platform::DatabaseFile& reached, const HeldFolder& folder)
{
    sqlite3* db = nullptr;
    bool suite = false;
    if (OpenReached(reached, folder, db) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        const char* sql = "select (select application_id from pragma_application_id) = ? or exists (select 1 from "
                          "sqlite_master where type='table' and lower(name) in ('tbl_system_zhm', "
                          "'tbl_membergrade_manage'))";
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_bind_int(statement, 1, kSuiteApplicationId) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            suite = sqlite3_column_int(statement, 0) != 0;
        sqlite3_finalize(statement);
    }
    sqlite3_close_v2(db);
    return suite;
}

} // namespace

std::shared_ptr<Connection> OpenSqlite(const ConnectionString& settings, QString& error, bool* missing)
{
    if (missing)
        *missing = false;
    const QString catalogue = settings.Value(QStringLiteral("Initial Catalog")).trimmed();
    if (catalogue.isEmpty()) {
        error = QStringLiteral("No catalogue named.");
        return nullptr;
    }
    QString folder = settings.Value(QStringLiteral("Data Source")).trimmed();
    if (folder.isEmpty())
        folder = platform::AppDir();
    const QString path = QDir(folder).filePath(catalogue + QStringLiteral(".db"));
    // "Mode=Read" opens a file shipped with the programs (a look-up table)
    // without ever writing to it.
    if (settings.Value(QStringLiteral("Mode")).trimmed().compare(QLatin1String("Read"), Qt::CaseInsensitive) == 0)
        return OpenInMemory(path, error, missing);
    // The file, its folder and its companions pass the rule before the
    // engine opens any of them, inside the folder the rule checked.
    const platform::DatabaseFile reached = platform::ReachDatabaseFile(path, Companions(), false);
    std::shared_ptr<const HeldFolder> held = HeldFolder::Hold(reached.folder);
    if (!reached.refusal.isEmpty() || !reached.failure.isEmpty() || !reached.exists) {
        error = !reached.refusal.isEmpty() ? reached.refusal
            : !reached.failure.isEmpty()   ? QStringLiteral("Cannot open database \"%1\": %2").arg(path, reached.failure)
                                           : QStringLiteral("Cannot open database \"%1\": no such file.").arg(path);
        if (missing)
            *missing = reached.refusal.isEmpty() && reached.failure.isEmpty();
        return nullptr;
    }
    if (!held) {
        error = QStringLiteral("Cannot open database \"%1\": %2")
                    .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    sqlite3* db = nullptr;
    // A connection is used by one thread at a time; the per-call mutex of
    // serialized mode would cost a lock for every cell read.
    int rc = OpenReached(reached, *held, db);
    if (rc != SQLITE_OK) {
        error = SqliteText(db, rc);
        sqlite3_close_v2(db);
        return nullptr;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, BusyTimeoutMs());
    // A file that is not a database fails here, not at the first query.
    char* message = nullptr;
    rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        error = SqliteText(db, rc, message);
        sqlite3_close_v2(db);
        return nullptr;
    }
    sqlite3_create_function_v2(db, "GetDate", 0, SQLITE_UTF8, nullptr, &GetDateFunction, nullptr, nullptr, nullptr);
    return std::make_shared<SqliteConnection>(db, reached.path, std::move(held));
}

bool CreateSqliteFile(const QString& path, QString& error)
{
    // The folder is made by the rule (for its owner alone), and an existing
    // file is taken only when it is the user's own database of the suite.
    const platform::DatabaseFile reached = platform::ReachDatabaseFile(path, Companions(), true);
    const std::shared_ptr<const HeldFolder> folder = HeldFolder::Hold(reached.folder);
    if (!reached.refusal.isEmpty()) {
        error = reached.refusal;
        return false;
    }
    if (!folder) {
        const int failed = reached.Usable() ? errno : ENOENT;
        error = QStringLiteral("不能建立数据库 %1 的文件夹：%2")
                    .arg(path, reached.failure.isEmpty() ? QString::fromLocal8Bit(std::strerror(failed))
                                                         : reached.failure);
        return false;
    }
    const QString notSuite = QStringLiteral("文件 %1 已经存在，但不是本系统的数据库，没有使用。请把它移走后再建立数据库。")
                                 .arg(reached.path);
    if (reached.exists) {
        if (IsSuiteDatabase(reached, *folder))
            return true;
        error = notSuite;
        return false;
    }
    // The file holds the accounts and every business row: readable and
    // writable by its owner only, like the settings file that names it.
    // Made new inside the folder walked, with those permissions, before
    // SQLite writes a byte; SQLite gives its -wal and -shm files the same.
    const QByteArray name = QFile::encodeName(QFileInfo(reached.path).fileName());
    const HeldDescriptor made(
        ::openat(folder->Descriptor(), name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    struct stat madeStatus {};
    if (!made.Valid() || ::fchmod(made.Get(), 0600) != 0 || ::fstat(made.Get(), &madeStatus) != 0) {
        error = QStringLiteral("不能建立数据库 %1：%2").arg(reached.path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    sqlite3* db = nullptr;
    int rc = OpenReached(reached, *folder, db);
    char* message = nullptr;
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, QByteArray("PRAGMA application_id=" + QByteArray::number(kSuiteApplicationId)
                                         + ";PRAGMA journal_mode=WAL").constData(),
                          nullptr, nullptr, &message);
    if (rc != SQLITE_OK)
        error = SqliteText(db, rc, message);
    sqlite3_close_v2(db);
    if (rc == SQLITE_OK)
        return true;
    // What it made goes again, and only that.
    struct stat named {};
    if (::fstatat(folder->Descriptor(), name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
        && named.st_dev == madeStatus.st_dev && named.st_ino == madeStatus.st_ino)
        ::unlinkat(folder->Descriptor(), name.constData(), 0);
    return false;
}

bool DropSqliteFile(const QString& path, QString& error)
{
    // Removed inside the folder the rule walked, so nothing is removed
    // through a link another account put on the way.
    const platform::DatabaseFile reached = platform::ReachDatabaseFile(path, Companions(), false);
    const HeldDescriptor folder(reached.folder);
    if (!reached.refusal.isEmpty()) {
        error = reached.refusal;
        return false;
    }
    if (!reached.Usable()) {
        // A missing folder holds no database.
        error = reached.failure;
        return reached.failure.isEmpty();
    }
    const QString name = QFileInfo(reached.path).fileName();
    for (const QString& suffix : QStringList{QString()} + Companions()) {
        const QByteArray entry = QFile::encodeName(name + suffix);
        if (::unlinkat(folder.Get(), entry.constData(), 0) != 0 && errno != ENOENT) {
            error = QStringLiteral("不能删除数据库 %1：%2")
                        .arg(reached.path + suffix, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
    }
    return true;
}

} // namespace tablor
