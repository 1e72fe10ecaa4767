#pragma once
// A simulated SMS gateway: listens on 127.0.0.1 only, answers the gateway's
// text protocol, records every frame it receives, and can be scripted to
// answer otherwise, stay silent, close or reset the connection, or stop
// reading. Used by the tests of Pelmora and for demonstrations.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace sim {

// What a frame (or, for Greeting, a new connection) asks of the gateway.
enum class Exchange { Greeting, Login, Send, Status, Inbox, Query, TopUp, ChangePassword, Other };

// How the gateway handles one exchange.
struct Action {
    enum class Reply { Normal, Given, None };
    enum class Then { Stay, Close, Reset, StopReading };

    Reply reply = Reply::Normal;
    std::string bytes;  // the reply for Reply::Given
    Then then = Then::Stay;
    int delayMs = 0;    // before replying

    // The normal answer, then the given ending.
    static Action Normal(Then then = Then::Stay);
    // The normal answer after a delay.
    static Action Delayed(int milliseconds);
    // These bytes instead of the normal answer.
    static Action Given(std::string bytes, Then then = Then::Stay);
    // No answer; the connection stays open.
    static Action Silence();
    // No answer; the connection is closed gracefully.
    static Action Close();
    // No answer; the connection is reset.
    static Action Reset();
    // No answer, and nothing more is read from the connection until Stop.
    static Action Stall();
};

// A message the gateway accepted.
struct SentMessage {
    int command = 0;
    int count = 0;
    std::string text;
    std::string numbers;
    std::string id;
};

class SimGateway {
public:
    SimGateway();
    ~SimGateway();
    SimGateway(const SimGateway&) = delete;
    SimGateway& operator=(const SimGateway&) = delete;

    // Listens on 127.0.0.1:port (0: a free port). False when that fails.
    bool Start(std::uint16_t port = 0);
    // Closes the listener and every connection; waits for their threads.
    void Stop();
    // The port listened on; 0 before Start.
    std::uint16_t Port() const;

    // The one account that may log in.
    void SetAccount(std::string account, std::string password);
    std::string Password() const;
    void SetBalance(int balance, int used);
    int Balance() const;
    // The value a top-up adds to the balance and reports.
    void SetTopUpValue(int value);

    // Texts handed out by the next status or inbox fetch, in order.
    void QueueStatusReport(std::string text);
    void QueueIncomingSms(std::string text);

    // Queues an action for the next exchange of that kind; exchanges without
    // a queued action get the normal answer.
    void Script(Exchange exchange, Action action);

    // Sends bytes to every open connection now, unasked.
    void Push(std::string_view bytes);

    // Every frame received, in order, across connections.
    std::vector<std::string> Frames() const;
    void ClearFrames();
    std::vector<SentMessage> SentMessages() const;

    int OpenConnections() const;
    // True when the number of open connections reached count within the time.
    bool WaitForOpenConnections(int count, std::chrono::milliseconds timeout) const;

    // The normal answer to a frame, with its effects on the account.
    std::string Answer(Exchange exchange, std::string_view frame, bool& loggedIn);

    // The kind of exchange a frame asks for.
    static Exchange Classify(std::string_view frame);

private:
    struct Connection {
        int fd = -1;
        bool finished = false;
        std::thread thread;
    };

    void AcceptLoop();
    void Serve(Connection& connection);
    bool Perform(Connection& connection, const Action& action, Exchange exchange, std::string_view frame,
                 bool& loggedIn);
    Action TakeAction(Exchange exchange);
    void CloseConnection(Connection& connection, bool reset);
    bool WaitUnlessStopping(std::chrono::milliseconds duration);
    void ReapFinished();

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_stopping = false;
    int m_listenFd = -1;
    std::uint16_t m_port = 0;
    std::thread m_acceptThread;
    std::list<std::unique_ptr<Connection>> m_connections;
    int m_openConnections = 0;

    std::string m_account = "test";
    std::string m_password = "secret";
    int m_balance = 1000;
    int m_used = 0;
    int m_topUpValue = 100;
    int m_nextMessageId = 1;
    std::deque<std::string> m_statusReports;
    std::deque<std::string> m_incomingSms;
    std::map<Exchange, std::deque<Action>> m_script;
    std::vector<std::string> m_frames;
    std::vector<SentMessage> m_sent;
};

// Bytes as one printable line: "\\", "\r", "\n" and "\xNN" for the others.
std::string EscapeBytes(std::string_view bytes);
// The reverse of EscapeBytes.
std::string UnescapeBytes(std::string_view text);

}  // namespace sim
