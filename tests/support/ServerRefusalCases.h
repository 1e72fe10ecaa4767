#pragma once
// Every way a PostgreSQL server, or what stands at its address, refuses a
// new connection, as the tests' proxy plays it on 127.0.0.1: a server
// stopped (its port refuses), one that closes each connection at once, one
// that takes it and never answers, and one that answers the start of a
// session with a FATAL error, as a server starting, stopping, recovering,
// full or refusing by its rules does. Each is told in Chinese alone, the
// engine's words going to the program's log. Shared by the tests of an
// opening, of 查询 and of a filter list's read; header-only.

#include <PostgresProxy.h>

#include <Tablor/AdoError.h>

#include <QRegularExpression>
#include <QString>

#include <ostream>
#include <vector>

namespace testsupport {

struct ServerRefusalCase {
    const char* name;
    PostgresProxy::NewConnections how;
    const char* state;   // the FATAL error's SQLSTATE (Refuse)
    const char* message; // ... and its words
    tablor::OpenRefusal refusal;
    const char* engineSays; // what the engine's words say of it
};

inline void PrintTo(const ServerRefusalCase& c, std::ostream* out)
{
    *out << c.name;
}

// The proxy's new connections meet `c`.
inline void RefuseAs(PostgresProxy& proxy, const ServerRefusalCase& c)
{
    if (c.how == PostgresProxy::NewConnections::Refuse)
        proxy.RefuseNewConnections(c.state, c.message);
    else
        proxy.SetNewConnections(c.how);
}

// A connection string's bound on opening, so the server that never answers
// is given up soon.
inline const char* RefusalConnectTimeout()
{
    return ";Connect Timeout=2";
}

// Whether `text`, told to the desk, is in Chinese alone: none of an
// engine's words (its English, the address it tried, FATAL), the names of
// the keys to mend and of files and folders aside.
inline bool InChineseAlone(const QString& text)
{
    static const QRegularExpression engineWords(
        QStringLiteral("FATAL|127\\.0\\.0\\.1\"|refused|timeout|failed|[a-z]+ [a-z]+ [a-z]+"));
    return !text.isEmpty() && !text.contains(engineWords);
}

inline std::vector<ServerRefusalCase> ServerRefusalCases()
{
    using How = PostgresProxy::NewConnections;
    using Refusal = tablor::OpenRefusal;
    return {
        {"closedAtOnce", How::Close, nullptr, nullptr, Refusal::ConnectionClosed, "server closed the connection"},
        {"neverAnswered", How::Silent, nullptr, nullptr, Refusal::ServerSilent, "timeout expired"},
        {"startingUp", How::Refuse, "57P03", "the database system is starting up", Refusal::ServerStarting,
         "the database system is starting up"},
        {"shuttingDown", How::Refuse, "57P03", "the database system is shutting down", Refusal::ServerStopping,
         "the database system is shutting down"},
        {"inRecovery", How::Refuse, "57P03", "the database system is in recovery mode", Refusal::ServerRecovering,
         "the database system is in recovery mode"},
        {"notYetAccepting", How::Refuse, "57P03", "the database system is not yet accepting connections",
         Refusal::ServerRecovering, "the database system is not yet accepting connections"},
        {"standbyTakingNone", How::Refuse, "57P03", "the database system is not accepting connections",
         Refusal::ServerRecovering, "the database system is not accepting connections"},
        {"noHbaEntry", How::Refuse, "28000",
         "no pg_hba.conf entry for host \"127.0.0.1\", user \"venue\", database \"postgres\", no encryption",
         Refusal::AccessRefused, "no pg_hba.conf entry"},
        {"noConnectRight", How::Refuse, "42501", "permission denied for database \"postgres\"",
         Refusal::AccessRefused, "permission denied for database"},
        {"tooManyClients", How::Refuse, "53300", "sorry, too many clients already", Refusal::ServerFull,
         "too many clients"},
        {"anotherCode", How::Refuse, "53200", "out of memory", Refusal::ServerRefused, "out of memory"},
        // Last, so a table run in turns on one proxy never listens again.
        {"stopped", How::Stopped, nullptr, nullptr, Refusal::ServerUnreachable, "Connection refused"},
    };
}

} // namespace testsupport
