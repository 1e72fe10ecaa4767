#pragma once
// A program's context for one database: it owns the connection and lends it
// to the screens, logs a user in, answers whether an account holds a right,
// writes the operation log and reads the server's clock. It also carries a
// few helpers that do not touch the database (pinyin initials, GUID keys,
// binary values, text to float).
//
// Accounts live in tbl_system_zhm (strdlkl holds an Argon2id hash of the
// password, strqx the rights text: character n-1 is '1' when right n is
// granted); the operation log is tbl_system_logm.

#include <Varnik/VarnikExport.h>

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

class CADODatabase;
class CADORecordset;
namespace varnik {
// The read connections a context lends and keeps between reads; shared
// with the reads that may end after the context is gone.
struct ReadConnections;
}

namespace tablor {
enum class OpenRefusal;
}

class VARNIK_EXPORT CGlobal {
public:
    // Makes the database object and the shared recordset; nothing is opened.
    CGlobal();
    // Every recordset built on GetConnection() must be gone by then.
    virtual ~CGlobal();
    CGlobal(const CGlobal&) = delete;
    CGlobal& operator=(const CGlobal&) = delete;

    // Connection.

    // Connects (or switches) to the database of a connection string
    // ("Provider=SQLite" by default, or "Provider=PostgreSQL"): 1 connected,
    // 0 not, without a message. A string that lacks a setting its engine
    // needs (tablor::MissingDatabaseKeys) is refused without trying it.
    int InitGlobal(const QString& connectionString);
    // What a program shows when InitGlobal failed: its own `message`
    // ("数据库初始化失败"), then `database` (which of its databases, e.g.
    // "基础数据库 [jdgl]") with the server or file it tried, then the
    // engine's reason. Never the password. A set-up mistake is named
    // instead, with the key of `section` to mend: a setting missing
    // (MissingSettingsText), a PostgreSQL server that wants a password none
    // is set for (PasswordWantedText) or refuses the one set
    // (PasswordRefusedText), the section not in `settingsFile` while the
    // other database's is (MissingSectionText); a server that refuses the
    // TLS of SSLMODE and SSLROOTCERT is named the same way, with the
    // engine's reason after it, and a server at its connection limit names
    // its max_connections (tablor::OpenRefusalText); a server that does not
    // answer at DATASERVER (or, with DATASERVER empty, on this computer),
    // one starting, stopping or recovering, one whose rules refuse the
    // connection, one that closed it or did not answer, and any other
    // refusal are told in Chinese alone (tablor::RefusalToldInChineseAlone),
    // with how to mend the section where they name its keys. It says
    // the database has not been made yet, and what to do
    // (NoDatabaseYetText), only when that is so: no SQLite file, a
    // PostgreSQL server that has no such database, or no database section
    // in `settingsFile` at all (the first start, before the schema tool
    // ran). Empty when `settingsFile` itself is refused (another account's
    // file, or a folder or link of another account's on its way): that
    // refusal has been told as it was read, and is the one true box.
    QString InitFailureText(const QString& message, const QString& database, const QString& settingsFile,
                            const QString& section) const;
    // What to do when the databases have not been made yet.
    static QString NoDatabaseYetText();
    // The keys of a section that are not set (tablor::MissingDatabaseKeys)
    // and what to do about them.
    static QString MissingSettingsText(const QStringList& keys);
    // A database section global.dll does not hold, and what to do.
    static QString MissingSectionText(const QString& section);
    // The server asks for a password and PASSWORD is empty.
    static QString PasswordWantedText();
    // The server refused the log-in of USER with PASSWORD.
    static QString PasswordRefusedText();
    // The owned database, lent: build recordsets on it, never free it.
    CADODatabase* GetConnection();
    // The connection string last given to InitGlobal, for a second
    // connection to the same database (a worker thread's). It holds the
    // password: never show or log it.
    QString ConnectionString() const { return m_strConnection; }
    // What a read connection goes back to its context with, when it is let
    // go, on any thread, also once the context is gone (it is closed then).
    class VARNIK_EXPORT ReadConnectionReturn {
    public:
        void operator()(CADODatabase* database) const;

    private:
        friend class CGlobal;
        std::shared_ptr<varnik::ReadConnections> m_reads;
    };
    // A read connection, handed back to its context when let go.
    using ReadConnection = std::unique_ptr<CADODatabase, ReadConnectionReturn>;
    // Tells a read waiting for a read connection to give up.
    using GivenUp = std::function<bool()>;
    // Told true when a read starts to wait for a read connection (its
    // program holds as many as it may, each one reading), false when that
    // wait ends; on the waiting thread.
    using Waiting = std::function<void(bool waiting)>;
    // How many read connections to database servers a program holds at
    // once, over all its contexts: lent to reads, or kept for the next.
    static constexpr int kServerReadConnections = 4;
    // What a read says of itself as it takes a read connection: how long
    // it may hold it.
    enum class ReadSize {
        // A read that may take long: a list or export of a long period or
        // of a whole table, an analysis. Long reads hold at most all but
        // one of the program's read connections to servers
        // (kServerReadConnections - 1), so one is always left to small reads.
        Long,
        // A read the program knows to be small, whatever the venue's age: a
        // print's 制表人, a page's filter lists, a page of one day (PeriodReadSize).
        // It may take any read connection, the one left by long reads
        // included, so it never waits behind long reads' ends; among
        // small reads each waits its turn.
        Small,
    };
    // A connection of its own to this context's database, for one read off
    // the UI thread (a list's result, an analysis, a print's maker), which
    // then belongs to the calling thread until it is let go. Each read
    // reads through a connection of its own, so no read waits for another
    // read's end: the context lends one it keeps (let go by an earlier read,
    // its session not ended: CADODatabase::SessionEnded) or opens a new one.
    // On a database server the program holds at most
    // kServerReadConnections at once; past that a read waits (never on the
    // window's thread), told through `waiting`, until one is let go (an
    // idle one another context keeps is closed to make room) or until
    // `givenUp` says to stop waiting. `size` says whether the read is
    // small (ReadSize): past the long reads' share a long read waits while
    // a small one still has the last connection. Reads that wait are
    // served in the order they came, each as soon as its size has room: a
    // small read passes long ones that wait for a long read's end, never
    // another small one. SQLite has no sessions to spare: no
    // read waits there. Null, with the reason in `error` (and the server's
    // refusal in `refusal`, when given), when none can be opened (no
    // connection text, or the server refuses: told in Chinese alone as
    // CADODatabase::LastOpenFailureTextAlone tells it, a full server naming
    // its max_connections) or the wait was given up (`error` then says the read
    // was cancelled). The context keeps those let go for the next reads: a
    // server session that has read before reads again at the speed of its
    // statements, where a new one first has the whole read to map. One
    // whose session ended is closed instead, never lent again; one kept a
    // minute without a read (testing::ReadConnectionIdleTime) is closed,
    // so at rest a context holds its own session alone.
    ReadConnection TakeReadConnection(QString& error, tablor::OpenRefusal* refusal = nullptr,
                                      const GivenUp& givenUp = {}, const Waiting& waiting = {},
                                      ReadSize size = ReadSize::Long);
    // TakeReadConnection of a read of `size` that starts on another thread,
    // after this context may be gone (then it gives none): callable on any thread.
    using ReadConnectionTake = std::function<ReadConnection(QString& error, tablor::OpenRefusal* refusal,
                                                            const GivenUp& givenUp, const Waiting& waiting)>;
    ReadConnectionTake ReadConnectionTaker(ReadSize size = ReadSize::Long) const;
    // Forwarded to the database; an engine error passes to the caller.
    void BeginTrans();
    void CommitTrans();
    void RollbackTrans();

    // Users and rights.

    // 1 when the login name and password match an account, else 0 after
    // telling the user why ("没有该用户的信息", "口令错误，请重新输入",
    // caption "错误"). An account written exactly as typed comes first, then
    // the oldest that matches without regard to case and trailing blanks,
    // then the oldest whose login matches after normalisation (LoginName.h:
    // full-width letters, invisible characters and blanks anywhere). Mode 0 makes that account the context's user; any other mode
    // only confirms that the current user is the one at the desk ("不是该用户"
    // otherwise).
    int LogInUser(const QString& loginName, const QString& password, int mode);
    // 1 when `account` holds right number `right` (1 to 92), else 0. Account 1
    // holds every right without a database read; right numbers below 1 are
    // held by nobody.
    int GetUserPodedom(int account, int right);
    // Whether `account` holds `right` as GetUserPodedom answers it, read
    // through `db` as it stands now (a screen left open asks again before it
    // acts): an account that is gone (or has no name), account 1 included,
    // throws OperatorGoneText(), and a read that fails throws its CAdoError,
    // never counted as a right not held. Nothing is shown.
    static bool ReadUserPodedom(CADODatabase& db, int account, int right);
    // What the desk is told when its account does not hold the right a
    // command needs.
    static QString NoRightText();
    // The login name of an account; empty when there is none. A failed
    // read shows its message and gives an empty name too.
    QString GetSystemUserName(int account);
    // The login name of an account, read as part of other work (a print
    // that shows its maker or cashier). Nothing is shown: a failed read
    // throws CAdoError, and an account that is gone (or has no name) throws
    // OperatorGoneText(), so the work fails with it, never shows a blank name.
    QString ReadSystemUserName(int account);
    // The same, read through `db` (a read connection of this database),
    // an account that is gone throwing OperatorGoneText() as well.
    static QString ReadSystemUserName(CADODatabase& db, int account);
    // The login name a posting records as its operator, read for `account`
    // on the posting's own connection `db`, bound, before the posting
    // writes anything (or inside its transaction). Nothing is shown: a read
    // that fails throws its CAdoError, and an account that is gone (or has
    // no name) throws OperatorGoneText(), so the posting is refused with
    // it, never posted with a blank operator.
    static QString ReadOperatorName(CADODatabase& db, int account);
    // Why a posting of an account that is no more was refused.
    static QString OperatorGoneText();
    // What strdlkl stores for a password: its Argon2id hash, trailing white
    // space left out as the login check leaves it out. Empty on failure.
    static QString AccountPasswordHash(const QString& password);

    // Log and clock.

    // Writes one log row (current account, server time, `text` as typed):
    // 1 written, 0 not. On its own the row is written in a transaction of
    // its own that waits for a database another connection holds as a
    // posting waits (CADODatabase::RunInTransaction); why it was not
    // written goes to `failure` when given (DatabaseBusyText() for a
    // database held past the wait), else it is shown. Inside a posting's
    // transaction the row belongs to the posting: a failure throws
    // CAdoError, so the posting fails with it.
    int WriteSystemLog(const QString& text, QString* failure = nullptr);
    // What the desk is told when an action was done but its log row was not
    // written: `done` (what happened, e.g. "房卡已制作"), then `reason`. A
    // data layer's text that speaks for a whole step ("没有保存任何内容…") is
    // told as what it means for the log row alone: the action stands.
    static QString LogNotWrittenText(const QString& done, const QString& reason);
    // Sets `time` to the database server's clock. A closed context leaves
    // `time` as it was. A read that fails throws its CAdoError (nothing is
    // shown, `time` is left as it was): no date ever stands in for the
    // server's, so the step that asked stops or tells why.
    void GetServerDate(QDateTime& time);
    // The server's clock read through `db` (a read connection of a context
    // too); a read that fails throws its CAdoError, as GetServerDate does.
    static QDateTime ReadServerDate(CADODatabase& db);

    // Helpers.

    // Lowercase pinyin initials of a text, read as GBK two-byte codes; a code
    // without an initial ends the result. At most 254 characters.
    QString GetJp(const QString& text);
    // The initial of one GB2312 level-1 character code, or 0.
    char convert(unsigned short code);
    // True when low <= code <= high.
    bool In(unsigned short low, unsigned short high, unsigned short code);
    // A new GUID as 32 lowercase hexadecimal digits (Data4 as two
    // little-endian 32-bit groups).
    QString Afx_GetGUIDStr();
    // The file's bytes as a new byte array for a binary column; the file is
    // left empty. An empty or missing file gives a null array and is left as
    // it was.
    QByteArray MemFile2SafeArray(QByteArray* file);
    // The array's first `count` bytes (all when `count` is 0) become the whole
    // content of `file`: 1 done, 0 when there is no file or the array holds
    // fewer than `count` bytes or is null (the file is then left as it was).
    int SafeArray2MemFile(const QByteArray& bytes, QByteArray* file, int count);
    // The text read as a decimal number (leading white space skipped, reading
    // stops at the first character that cannot continue it; 0 when there is
    // none), as a float.
    float StringTofloat(const QString& text);

    // The logged-in account (nzhindex); 0 until a mode-0 login succeeds.
    int m_nzhindex = 0;

private:

    std::unique_ptr<CADODatabase> m_pDatabase;
    QString m_strConnection;
    std::shared_ptr<varnik::ReadConnections> m_reads;
};

namespace varnik::testing {

// Tests: while alive, a context closes the read connection it keeps once
// it has gone `idle` without a read, instead of a minute.
class VARNIK_EXPORT ReadConnectionIdleTime {
public:
    explicit ReadConnectionIdleTime(std::chrono::milliseconds idle);
    ~ReadConnectionIdleTime();
    ReadConnectionIdleTime(const ReadConnectionIdleTime&) = delete;
    ReadConnectionIdleTime& operator=(const ReadConnectionIdleTime&) = delete;

private:
    std::chrono::milliseconds m_before;
};

// Tests: while alive, a program holds at most `connections` read
// connections at once on every engine (SQLite too), long reads one fewer
// when that is more than one, so a test can show a read that waits for
// one on either engine.
class VARNIK_EXPORT ReadConnectionCap {
public:
    explicit ReadConnectionCap(int connections);
    ~ReadConnectionCap();
    ReadConnectionCap(const ReadConnectionCap&) = delete;
    ReadConnectionCap& operator=(const ReadConnectionCap&) = delete;

private:
    int m_before;
};

// Tests: the read connections the program holds now, lent and kept, over
// all its contexts and engines.
VARNIK_EXPORT int ReadConnectionsHeld();
// Tests and benches: closes every read connection the program keeps idle,
// so the next read opens a new one.
VARNIK_EXPORT void CloseKeptReadConnections();

} // namespace varnik::testing
