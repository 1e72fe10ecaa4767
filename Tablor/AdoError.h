#pragma once
// The error a data-access call lets pass to its caller: the provider's text,
// the engine's error code and whether running the transaction again may
// succeed (serialization failure, deadlock, a database busy too long).

#include <Tablor/TablorExport.h>

#include <QByteArray>
#include <QString>

#include <exception>

class TABLOR_EXPORT CAdoError : public std::exception {
public:
    explicit CAdoError(QString description, QString sqlState = QString(), bool retryable = false);

    // The provider's text, as the operator sees it.
    const QString& Description() const { return m_description; }
    // SQLSTATE on PostgreSQL, the SQLite result code as text, empty for our own errors.
    const QString& SqlState() const { return m_sqlState; }
    bool IsRetryable() const { return m_retryable; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_description;
    QString m_sqlState;
    bool m_retryable;
    QByteArray m_utf8;
};

namespace tablor {

// The provider texts of the errors the data layer raises itself.
TABLOR_EXPORT QString ItemNotFoundText();      // unknown column name or index
TABLOR_EXPORT QString NoCurrentRecordText();   // BOF or EOF, or the record was deleted
TABLOR_EXPORT QString ObjectClosedText();      // the recordset or connection is closed
TABLOR_EXPORT QString TypeMismatchText();      // a value that cannot be converted
TABLOR_EXPORT QString BadArgumentText();       // a filter, sort or move that cannot be done
TABLOR_EXPORT QString RowNotLocatedText();     // an update or delete found no row
TABLOR_EXPORT QString NotUpdatableText();      // a column or result that has no single base table
TABLOR_EXPORT QString TransactionAbortedText(); // a statement after one that failed in the same transaction
TABLOR_EXPORT QString TransactionRolledBackText(); // a commit of a transaction in which a statement failed
TABLOR_EXPORT QString NulInTextText();         // a text holding a NUL character, which no column keeps whole
TABLOR_EXPORT QString NotCapableText();        // what a forward-only set cannot do; a cursor over no rows
TABLOR_EXPORT QString CancelledText();         // work on a database that CADODatabase::Cancel gave up on
TABLOR_EXPORT QString DatabaseBusyText();      // a database held by another connection past the wait for it
TABLOR_EXPORT QString TransactionRevokedText(); // work of a transaction rolled back under it by an escaped error's clean-up
TABLOR_EXPORT QString ConnectionLostText();    // a server session ended or cut off before its work was done
TABLOR_EXPORT QString ConnectionLostOutcomeUnknownText(); // the same at a commit or a write of its own, which may have been done

// Whether `code` has a SQLSTATE's shape: five of [0-9A-Z]. A server or a
// driver sends what it likes in the field; only such a code is shown or
// kept (ServerState), never words that come in its place.
TABLOR_EXPORT bool IsSqlState(const QString& code);

// `code` as a server's or driver's SQLSTATE is kept: itself when it has
// the shape (IsSqlState), else empty.
TABLOR_EXPORT QString ServerState(const QString& code);

// An engine's error the system has no words of its own for (a key met, a
// table missing, a statement refused), as the desk is told it: in Chinese,
// that this step was not done, with the engine's code (`code`: a SQLSTATE,
// IsSqlState, or SQLite's result code, a number) for whoever looks into it;
// no code when it is empty or of any other shape. The engine's own words
// are never shown at a desk.
TABLOR_EXPORT QString EngineErrorText(const QString& code);

// What the desk is told when `step` (e.g. "合并账单") failed with `error`:
// "<step>失败。" and on a line of its own the error's text. A lost session
// is told in its own words alone, which say whether anything may have been
// kept (ConnectionLostText, ConnectionLostOutcomeUnknownText).
TABLOR_EXPORT QString FailedStepText(const QString& step, const CAdoError& error);

// True when `error` is a server session ended or cut off under the work
// (SQLSTATE 08006, told as ConnectionLostText or
// ConnectionLostOutcomeUnknownText): the connection opens a new session
// before its next statement.
TABLOR_EXPORT bool IsConnectionLost(const CAdoError& error);

// True when `error` is work given up or stopped from another thread
// (CADODatabase::Cancel, StatementStopper), told as CancelledText.
TABLOR_EXPORT bool IsCancelled(const CAdoError& error);

// Why an opening failed, fit for a box and the operation log: `message`
// (the engine's or driver's words) as it is, unless it holds the password
// anywhere (in any case, as a word or inside one) or the user is also the
// password; then, since any mask over it would still tell the password, a
// plain text with `engine` and `state` (the SQLSTATE; HY000 when empty)
// stands for it whole.
TABLOR_EXPORT QString OpenFailureText(const QString& engine, const QString& message, const QString& state,
                                      const QString& user, const QString& password);

// What a database server's refusal of a connection says of the setting to
// mend, or of the server's state, as far as the server or the driver tells it.
enum class OpenRefusal {
    None,              // opened, or failed before any server was asked (no catalogue named)
    ServerUnreachable, // nothing answered at DATASERVER's address
    TlsRefused,        // the encryption SSLMODE asks for was not set up
    PasswordWanted,    // the server asks for a password and none is set
    PasswordRefused,   // the password or the user refused (28P01 does not tell which)
    ServerFull,        // the server has no connection left (53300)
    NoDatabase,        // the server has no such database (3D000)
    AccessRefused,     // the server's rules do not admit this computer, user or database (28000, 42501)
    ServerStarting,    // the server is starting up (57P03)
    ServerStopping,    // the server is shutting down (57P03)
    ServerRecovering,  // the server is in recovery or a standby taking no connections (57P03)
    ConnectionClosed,  // something took the connection and closed it, or answered as no server does
    ServerSilent,      // something took the connection and did not answer within the connect timeout
    ServerRefused,     // the server refused with another SQLSTATE
};

// The refusal told in Chinese, naming the keys of a database section
// (DATASERVER, SSLMODE, SSLROOTCERT, USER, PASSWORD, each with the schema
// tool's field for it), the server's setting to mend, or the server's state
// and what to do; `serverEmpty`: DATASERVER was left empty, so this
// computer was tried; `state`: the server's SQLSTATE, which ServerRefused
// names when it has the shape (IsSqlState). Empty for None and NoDatabase,
// which their callers tell in their own words.
TABLOR_EXPORT QString OpenRefusalText(OpenRefusal refusal, bool serverEmpty, const QString& state = QString());
// Whether a refusal is told in Chinese alone (OpenRefusalText), the
// engine's words going to the program's log only: no server answering (one
// stopped, or none at the address), a full server, a server that is
// starting, stopping or recovering, one whose rules refuse the connection,
// one that closed it or did not answer, and any other refusal the server
// gave a code. The others name a setting and keep the engine's words after
// it.
TABLOR_EXPORT bool RefusalToldInChineseAlone(OpenRefusal refusal);
// Why an opening failed as every caller shows it: OpenRefusalText, then on
// a line of its own `reason` (the engine's words, as OpenFailureText gives
// them); `reason` alone when the refusal names nothing. A refusal told in
// Chinese alone (RefusalToldInChineseAlone) is OpenRefusalText alone.
TABLOR_EXPORT QString RefusedOpenText(OpenRefusal refusal, bool serverEmpty, const QString& reason,
                                      const QString& state = QString());
// Why an opening failed, in Chinese alone, for a connection a program
// opens while it runs (a read's own, the night audit's): a server's
// refusal as OpenRefusalText tells it (a database the server does not
// have, NoDatabaseText), then on a line of its own `told`, the program's
// own words for it, when it has any (a root certificate refused or
// missing); the engine's words (`reason`) are for the program's log only.
// When no server refused (None: refused before anything was sent, such as
// a socket folder, or another engine) `reason` itself.
TABLOR_EXPORT QString RefusedOpenTextAlone(OpenRefusal refusal, bool serverEmpty, const QString& reason,
                                           const QString& state, const QString& told);
// A database DATA names that the server does not have (3D000), naming the
// key to mend and what to do when the database was never made.
TABLOR_EXPORT QString NoDatabaseText();

// Why a socket DATASERVER names (libpq takes a host that starts with '/'
// as the folder of a local server's socket, and one with '@' as an
// abstract socket) is not used; nothing is sent to it, the password least.
enum class SocketRefusal {
    Abstract,       // an abstract socket, whose name any account may take
    Tls,            // SSLMODE asks for TLS, which a socket does not carry
    Missing,        // no such folder
    NotAFolder,     // something else at its name or on its way
    Unreachable,    // the folder cannot be opened
    AnotherAccount, // the folder, or one on its way, is another account's
    Link,           // a link on its way another account could put or change
    OthersRename,   // a folder on its way lets other accounts rename what it holds
    OthersWrite,    // other accounts may write the folder
};

// The refusal to use the socket `socket` (as DATASERVER writes it) for
// `why`, in Chinese, naming DATASERVER and what to do: `entry` is the
// folder or link on its way that is the reason (AnotherAccount, Link,
// OthersRename); `sslMode` is SSLMODE's value (Tls).
TABLOR_EXPORT QString RefusedSocketText(SocketRefusal why, const QString& socket, const QString& entry = QString(),
                                        const QString& sslMode = QString());

} // namespace tablor
