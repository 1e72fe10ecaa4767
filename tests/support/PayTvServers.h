#pragma once
// Pay-TV servers that stop answering, on 127.0.0.1: a relay to a real
// server that goes silent once it has passed a statement on, and a SQL
// Server as FreeTDS sees it that takes the login and goes silent at the
// statement. Silent means the connection stays open and its data is
// acknowledged, but nothing ever comes back, as when the server or the
// network stalls.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace testsupport {

// Serves the connections of a listening socket on a thread of its own.
class LoopbackServer {
public:
    LoopbackServer();
    virtual ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // The listening port; 0 when it could not listen. `port` 0 takes any free one.
    int Port() const { return m_port; }
    bool Listen(int port = 0);
    // Closes every connection and the listening socket; the thread ends.
    void Close();
    // Waits at most `milliseconds` until `count` connections went silent.
    bool WaitUntilSilent(int count, int milliseconds) const;
    int SilentConnections() const { return m_silent; }
    int Connections() const { return m_connections; }

protected:
    // One accepted connection; `peer` is -1 when there is none.
    struct Link {
        int client = -1;
        int peer = -1;
        bool silent = false;
        QByteArray fromClient; // what the client sent, not handled yet
        QByteArray seen;       // the tail of what the client sent, for a marker split between reads
    };
    // A new connection; false refuses it.
    virtual bool Accepted(Link& link) = 0;
    // Bytes from the client (already appended to link.fromClient).
    virtual void FromClient(Link& link, const QByteArray& data) = 0;
    // Bytes from the peer, for the client.
    virtual void FromPeer(Link& link, const QByteArray& data);
    void GoSilent(Link& link);
    static void Send(int fd, const QByteArray& data);

private:
    void Run();

    int m_listener = -1;
    int m_port = 0;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    std::vector<std::unique_ptr<Link>> m_links;
    std::atomic<int> m_silent{0};
    std::atomic<int> m_connections{0};
};

// Forwards each connection to 127.0.0.1:`targetPort`; the first
// `silences` connections whose client sends `marker` go silent right after
// it is passed on, the later ones are forwarded as they are.
class SilentAfterRelay : public LoopbackServer {
public:
    SilentAfterRelay(int targetPort, QByteArray marker, int silences = 1);
    ~SilentAfterRelay() override;

protected:
    bool Accepted(Link& link) override;
    void FromClient(Link& link, const QByteArray& data) override;

private:
    int m_target;
    QByteArray m_marker;
    int m_silencesLeft;
};

// A SQL Server as FreeTDS (TDS 7.4) sees it: answers the pre-login and the
// login, and every request with an empty DONE, until a request names
// `marker` (as UTF-16); that connection then goes silent.
class SilentTdsServer : public LoopbackServer {
public:
    explicit SilentTdsServer(const QString& marker);
    ~SilentTdsServer() override;
    int Logins() const { return m_logins; }

protected:
    bool Accepted(Link& link) override;
    void FromClient(Link& link, const QByteArray& data) override;

private:
    QByteArray m_marker;
    std::atomic<int> m_logins{0};
};

} // namespace testsupport
