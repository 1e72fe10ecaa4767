#pragma once
// A TCP forwarder on 127.0.0.1 between a test's connections and the
// PostgreSQL test cluster, told to break one statement's way as a network
// breaks it: reset the connection as the statement is sent (it never
// reaches the server), let the statement through and drop its answer (then
// reset), or go silent (nothing forwarded either way, the TCP connection
// kept up) with the statement through, held back, or through but for its
// last bytes, until Resume. A statement is found by the
// start of its text in the protocol's own messages (a type byte and a
// 4-byte length; a simple query, or a parse up to its sync), never by
// timing, so a test breaks the very statement it names.

#include <QString>

#include <memory>

namespace testsupport {

class PostgresProxy {
public:
    enum class Fault {
        Reset,      // the statement is not forwarded; both sides are reset
        DropAnswer, // the statement reaches the server; its answer is dropped, then both sides are reset
        Silence,    // the statement reaches the server; then nothing more either way until Resume
        HoldBack,   // nothing more either way, the statement included, until Resume sends it on
        HoldTail,   // the statement reaches the server without its last message (a parse group's
                    // sync, a simple query's last byte); then nothing more either way until Resume
    };

    // What the proxy does with each connection made from now on, never
    // asking the server: as a server that went away mid-start closes it at
    // once, one that hangs takes it and never answers, or one that is
    // starting, stopping or otherwise refusing answers its start with a
    // FATAL error, or as a stopped server's port refuses them. Connections
    // made before go on as they were.
    enum class NewConnections {
        Forward, // to the server, as ever
        Close,   // closed as soon as they are taken
        Silent,  // taken, read and never answered, until the proxy goes
        Refuse,  // answered with a FATAL error of RefuseNewConnections's state and message, then closed
        Stopped, // refused by the port itself: nothing listens there until another choice
    };

    // Forwards to the server of `connectionString` (its "Data Source").
    explicit PostgresProxy(const QString& connectionString);
    ~PostgresProxy();
    PostgresProxy(const PostgresProxy&) = delete;
    PostgresProxy& operator=(const PostgresProxy&) = delete;

    // `connectionString` of the constructor reaching the server through the
    // proxy (without TLS, so the proxy reads the messages).
    QString ConnectionString() const;

    // The `occurrence`-th statement from now (1: the next) whose text begins
    // with `start`, letter case ignored, on any connection through the
    // proxy, meets `fault`. Faults armed together strike in turn.
    void Arm(Fault fault, const QString& start, int occurrence = 1);
    // Faults armed that have not struck are forgotten.
    void Disarm();
    // Faults that struck since the proxy began.
    int Struck() const;
    // Silent connections forward again, what they held back first.
    void Resume();
    // New connections meet `how` (Refuse: RefuseNewConnections), from the
    // moment this returns.
    void SetNewConnections(NewConnections how);
    // New connections are answered with a FATAL error of SQLSTATE `state`
    // and `message`, as a server answers the start of a session it refuses.
    void RefuseNewConnections(const QByteArray& state, const QByteArray& message);

private:
    struct State;
    std::unique_ptr<State> m_state;
    QString m_connectionString;
};

} // namespace testsupport
