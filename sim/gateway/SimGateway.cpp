/*
 * Runs a TCP server on the loopback address, with one thread that accepts and one thread for each
 * connection. A connection starts with a greeting, then loops: read a frame, record it, classify
 * it, take the oldest scripted action for that kind, and perform it or give the normal answer. The
 * account, queues, script and records are shared by the connections under one mutex, while the
 * login state belongs to a single connection. A condition variable announces stopping and changes
 * in the number of open connections. Stop wakes the blocked threads by socket shutdown and that
 * signal, and joins them before it closes the listener.
 */
#include "SimGateway.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sim {

namespace {

// Both fetch frames start with "ZZ" just as a send does, so Classify compares the whole frame with
// these before it falls back to the two-letter command. The 18 is the full length: 8 header bytes
// and 10 of body.
constexpr std::string_view kStatusFrame = "ZZ000018,5,1,*,*,*";
constexpr std::string_view kInboxFrame = "ZZ000018,7,2,*,*,*";

// Repeats until every byte is out, because send may take just part of the buffer. False means the
// connection can take no more; some bytes may already have gone.
bool SendAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        // Without MSG_NOSIGNAL, writing to a connection the client has closed would raise SIGPIPE
        // and end the whole process.
        ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Reads up to length bytes, fewer only at the end of the stream.
std::size_t ReadFull(int fd, char* buffer, std::size_t length)
{
    std::size_t got = 0;
    while (got < length) {
        ssize_t n = ::recv(fd, buffer + got, length - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // An error counts as the end of the stream, and so does the shutdown made by Stop; the
        // bytes read so far are still returned.
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

// False for empty text, so callers can convert what passes without meeting an empty number.
bool AllDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Reads one frame: its 8-byte header, then the rest its length names. A
// header without a length brings whatever else is waiting. Empty at the end.
std::string ReadFrame(int fd)
{
    std::string frame(8, '\0');
    frame.resize(ReadFull(fd, frame.data(), 8));
    // A stream that ends inside the header gives a frame of 1 to 7 bytes, which Serve still
    // records and answers; an empty frame is what ends its loop.
    if (frame.size() < 8)
        return frame;
    std::string_view digits = std::string_view(frame).substr(2, 6);
    // The length counts the header too: "ZZ000018" brings 10 more bytes. Six digits keep it at
    // 999999 or less, and a length of 8 or below means that the header is the whole frame.
    if (AllDigits(digits)) {
        std::size_t length = std::stoul(std::string(digits));
        if (length > 8) {
            frame.resize(length);
            // Shrinks the frame to what arrived if the stream ended early, so no padding zeros are
            // recorded as received bytes.
            frame.resize(8 + ReadFull(fd, frame.data() + 8, length - 8));
        }
        return frame;
    }
    char rest[4096];
    // With no length to go by, a blocking read could wait forever for bytes that never come, so
    // this takes what has already arrived, up to 4096 bytes.
    ssize_t n = ::recv(fd, rest, sizeof rest, MSG_DONTWAIT);
    if (n > 0)
        frame.append(rest, static_cast<std::size_t>(n));
    return frame;
}

// The comma-separated fields of a body that starts with a comma.
std::vector<std::string_view> Fields(std::string_view body, std::size_t maxFields)
{
    std::vector<std::string_view> fields;
    if (body.empty() || body.front() != ',')
        return fields;
    body.remove_prefix(1);
    // Stops one field short of the maximum so that the last field keeps its commas: ",a,b,c" with
    // a maximum of 2 gives "a" and "b,c". The fields are views into the body and must not outlive
    // it.
    while (fields.size() + 1 < maxFields) {
        std::size_t comma = body.find(',');
        if (comma == std::string_view::npos)
            break;
        fields.push_back(body.substr(0, comma));
        body.remove_prefix(comma + 1);
    }
    fields.push_back(body);
    return fields;
}

// Frames one queued text. The 11 covers "ZZ", six digits, the comma and the closing "\r\n", so
// "hello" becomes "ZZ000016,hello\r\n".
std::string Record(std::string_view text)
{
    char head[16];
    std::snprintf(head, sizeof head, "ZZ%06zu,", text.size() + 11);
    return std::string(head).append(text).append("\r\n");
}

}  // namespace

Action Action::Normal(Then then)
{
    Action action;
    action.then = then;
    return action;
}

Action Action::Delayed(int milliseconds)
{
    Action action;
    action.delayMs = milliseconds;
    return action;
}

Action Action::Given(std::string bytes, Then then)
{
    Action action;
    action.reply = Reply::Given;
    action.bytes = std::move(bytes);
    action.then = then;
    return action;
}

// Skips Answer, so the frame has no effect on the account or the queues, but it is still recorded
// and the connection goes on reading. Close, Reset and Stall start from this and change just the
// ending.
Action Action::Silence()
{
    Action action;
    action.reply = Reply::None;
    return action;
}

Action Action::Close()
{
    Action action = Silence();
    action.then = Then::Close;
    return action;
}

Action Action::Reset()
{
    Action action = Silence();
    action.then = Then::Reset;
    return action;
}

Action Action::Stall()
{
    Action action = Silence();
    action.then = Then::StopReading;
    return action;
}

SimGateway::SimGateway() = default;

SimGateway::~SimGateway()
{
    Stop();
}

// Publishes the listener and port before the accept thread starts. The account, queues, script and
// records are left alone, so they carry over a Stop and a new Start.
bool SimGateway::Start(std::uint16_t port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // getsockname overwrites the address with the one actually bound, which is how port 0 turns
    // into the real port number.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(fd);
        return false;
    }
    {
        std::lock_guard lock(m_mutex);
        m_listenFd = fd;
        m_port = ntohs(address.sin_port);
        m_stopping = false;
    }
    // Stop has to run between two starts, since assigning over a thread that is still joinable
    // ends the program.
    m_acceptThread = std::thread([this] { AcceptLoop(); });
    return true;
}

// Does nothing when not started, so a call before the destructor's own is harmless. It must not be
// called from a serving thread, which would wait for itself.
void SimGateway::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_listenFd < 0)
            return;
        m_stopping = true;
        ::shutdown(m_listenFd, SHUT_RDWR);  // wakes the accept
        // Shuts the sockets down without closing them: blocked reads and sends return, and each
        // serving thread then closes its own descriptor.
        for (auto& connection : m_connections) {
            if (connection->fd >= 0)
                ::shutdown(connection->fd, SHUT_RDWR);
        }
    }
    m_changed.notify_all();
    // Joined without the mutex, which the ending threads need themselves. The accept thread goes
    // first, so no connection can be added after the list is taken.
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    std::list<std::unique_ptr<Connection>> connections;
    {
        std::lock_guard lock(m_mutex);
        connections.swap(m_connections);
    }
    for (auto& connection : connections) {
        if (connection->thread.joinable())
            connection->thread.join();
    }
    // The listener is closed last, because AcceptLoop reads m_listenFd without the lock and the
    // descriptor number could be reused once closed.
    std::lock_guard lock(m_mutex);
    ::close(m_listenFd);
    m_listenFd = -1;
    m_port = 0;
}

std::uint16_t SimGateway::Port() const
{
    std::lock_guard lock(m_mutex);
    return m_port;
}

void SimGateway::SetAccount(std::string account, std::string password)
{
    std::lock_guard lock(m_mutex);
    m_account = std::move(account);
    m_password = std::move(password);
}

std::string SimGateway::Password() const
{
    std::lock_guard lock(m_mutex);
    return m_password;
}

void SimGateway::SetBalance(int balance, int used)
{
    std::lock_guard lock(m_mutex);
    m_balance = balance;
    m_used = used;
}

int SimGateway::Balance() const
{
    std::lock_guard lock(m_mutex);
    return m_balance;
}

void SimGateway::SetTopUpValue(int value)
{
    std::lock_guard lock(m_mutex);
    m_topUpValue = value;
}

void SimGateway::QueueStatusReport(std::string text)
{
    std::lock_guard lock(m_mutex);
    m_statusReports.push_back(std::move(text));
}

void SimGateway::QueueIncomingSms(std::string text)
{
    std::lock_guard lock(m_mutex);
    m_incomingSms.push_back(std::move(text));
}

// Actions of one kind are used once each, oldest first, by whichever connection has the next such
// exchange. One for Greeting must be queued before the client connects.
void SimGateway::Script(Exchange exchange, Action action)
{
    std::lock_guard lock(m_mutex);
    m_script[exchange].push_back(std::move(action));
}

void SimGateway::Push(std::string_view bytes)
{
    std::lock_guard lock(m_mutex);
    for (auto& connection : m_connections) {
        // Closed connections stay in the list until they are reaped, with their descriptor at -1.
        // Holding the mutex keeps CloseConnection from closing a descriptor while it is written
        // to.
        if (connection->fd >= 0)
            SendAll(connection->fd, bytes);
    }
}

// Returns a copy, so the caller can walk it while connections go on adding frames.
std::vector<std::string> SimGateway::Frames() const
{
    std::lock_guard lock(m_mutex);
    return m_frames;
}

void SimGateway::ClearFrames()
{
    std::lock_guard lock(m_mutex);
    m_frames.clear();
}

std::vector<SentMessage> SimGateway::SentMessages() const
{
    std::lock_guard lock(m_mutex);
    return m_sent;
}

int SimGateway::OpenConnections() const
{
    std::lock_guard lock(m_mutex);
    return m_openConnections;
}

// Waits for exactly this count and returns at once if it already holds. A count that is passed
// briefly can be missed, as the number is looked at when this thread wakes.
bool SimGateway::WaitForOpenConnections(int count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_openConnections == count; });
}

Exchange SimGateway::Classify(std::string_view frame)
{
    std::string_view command = frame.substr(0, 2);
    if (command == "Uh")
        return Exchange::Login;
    if (frame == kStatusFrame)
        return Exchange::Status;
    if (frame == kInboxFrame)
        return Exchange::Inbox;
    if (command == "ZZ")
        return Exchange::Send;
    if (command == "UR")
        return Exchange::Query;
    if (command == "UC")
        return Exchange::TopUp;
    if (command == "UM")
        return Exchange::ChangePassword;
    return Exchange::Other;
}

// Runs under the mutex from start to end, so a check and its effect, such as comparing and
// replacing the password, cannot mix with another connection's. Perform calls it for normal
// replies only; a scripted "OK" to a login therefore does not log the connection in.
std::string SimGateway::Answer(Exchange exchange, std::string_view frame, bool& loggedIn)
{
    std::lock_guard lock(m_mutex);
    std::string_view body = frame.size() > 8 ? frame.substr(8) : std::string_view();
    if (exchange == Exchange::Greeting)
        return "OK\r\n";
    if (exchange == Exchange::Login) {
        auto fields = Fields(body, 2);
        // Assigned on failure too, so a failed login ends an earlier successful one on the same
        // connection.
        loggedIn = fields.size() == 2 && fields[0] == m_account && fields[1] == m_password;
        return loggedIn ? "OK\r\n" : "ER,1\r\n";
    }
    // Comes after greeting and login, the two exchanges that work without a login, and so covers
    // the unknown frames as well.
    if (!loggedIn)
        return "ER,2\r\n";

    switch (exchange) {
    case Exchange::Send: {
        // ,cmd,*,*,*,count,length,text,numbers; the text may hold commas.
        auto fields = Fields(body, 7);
        if (fields.size() != 7 || (fields[0] != "11" && fields[0] != "13") || fields[1] != "*"
            || fields[2] != "*" || fields[3] != "*" || !AllDigits(fields[4]) || !AllDigits(fields[5]))
            return "ER,3\r\n";
        // The stated length, not a comma, ends the text. In ",11,*,*,*,1,5,hello,123" the last
        // field is "hello,123"; the length 5 puts the required comma at index 5, leaving text
        // "hello" and numbers "123". The size is checked before that index is read.
        std::size_t length = std::stoul(std::string(fields[5]));
        std::string_view rest = fields[6];
        if (rest.size() < length + 1 || rest[length] != ',')
            return "ER,3\r\n";
        SentMessage message;
        message.command = std::stoi(std::string(fields[0]));
        message.count = std::stoi(std::string(fields[4]));
        message.text = rest.substr(0, length);
        message.numbers = rest.substr(length + 1);
        message.id = std::to_string(m_nextMessageId++);
        m_sent.push_back(message);
        return "OK," + message.id + "\r\n";
    }
    case Exchange::Status:
    case Exchange::Inbox: {
        auto& queue = exchange == Exchange::Status ? m_statusReports : m_incomingSms;
        if (queue.empty())
            return "OK\r\n";
        std::string reply;
        for (const auto& text : queue)
            reply += Record(text);
        // A fetch hands each text out once. Two queued texts "a" and "b" give
        // "ZZ000012,a\r\nZZ000012,b\r\nED000009,", where the last part marks the end; an empty
        // queue gives a plain "OK" instead.
        queue.clear();
        return reply + "ED000009,";
    }
    case Exchange::Query:
        return std::to_string(m_balance) + "," + std::to_string(m_used) + ",OK";
    case Exchange::TopUp: {
        auto fields = Fields(body, 2);
        if (fields.size() != 2 || fields[0].empty() || fields[1].empty())
            return "ER,4\r\n";
        m_balance += m_topUpValue;
        std::string tail = "," + std::to_string(m_topUpValue) + ",OK";
        char head[16];
        // The length is that of the whole reply: a value of 100 gives the tail ",100,OK" of 7
        // bytes, so "UC000015,100,OK".
        std::snprintf(head, sizeof head, "UC%06zu", tail.size() + 8);
        return head + tail;
    }
    case Exchange::ChangePassword: {
        auto fields = Fields(body, 3);
        if (fields.size() != 3 || fields[0] != m_account || fields[1] != m_password || fields[2].empty())
            return "ER,5\r\n";
        m_password = fields[2];
        return "OK\r\n";
    }
    default:
        return "ER,9\r\n";
    }
}

void SimGateway::AcceptLoop()
{
    for (;;) {
        int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        std::lock_guard lock(m_mutex);
        // Tested under the mutex: a connection accepted after Stop has gone through the list would
        // miss its shutdown, so it is closed here and never served.
        if (m_stopping) {
            if (fd >= 0)
                ::close(fd);
            return;
        }
        if (fd < 0)
            continue;
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        Connection* raw = connection.get();
        m_connections.push_back(std::move(connection));
        ++m_openConnections;
        // The mutex is still held, so the new thread waits at its first TakeAction until its
        // handle is stored and the connection is counted.
        raw->thread = std::thread([this, raw] { Serve(*raw); });
        ReapFinished();
        m_changed.notify_all();
    }
}

// The caller must hold the mutex. A thread sets finished under that mutex as its last step, so
// joining it here cannot deadlock. Ended connections are removed when the next one arrives, or by
// Stop.
void SimGateway::ReapFinished()
{
    for (auto it = m_connections.begin(); it != m_connections.end();) {
        if ((*it)->finished && (*it)->thread.joinable()) {
            (*it)->thread.join();
            it = m_connections.erase(it);
        } else {
            ++it;
        }
    }
}

Action SimGateway::TakeAction(Exchange exchange)
{
    std::lock_guard lock(m_mutex);
    auto found = m_script.find(exchange);
    if (found == m_script.end() || found->second.empty())
        return Action::Normal();
    Action action = std::move(found->second.front());
    found->second.pop_front();
    return action;
}

// True when the full time passed, false as soon as Stop is called, so a long scripted delay does
// not hold up stopping.
bool SimGateway::WaitUnlessStopping(std::chrono::milliseconds duration)
{
    std::unique_lock lock(m_mutex);
    return !m_changed.wait_for(lock, duration, [this] { return m_stopping; });
}

// Closes at most once: after a scripted ending, the call at the end of Serve finds -1 and returns,
// which keeps the open count right. The mutex keeps Stop and Push away from a descriptor that is
// being closed.
void SimGateway::CloseConnection(Connection& connection, bool reset)
{
    std::lock_guard lock(m_mutex);
    if (connection.fd < 0)
        return;
    if (reset) {
        // Lingering for zero seconds makes close drop unsent data and send a reset instead of the
        // normal ending.
        linger abort{1, 0};
        ::setsockopt(connection.fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    ::close(connection.fd);
    connection.fd = -1;
    --m_openConnections;
    m_changed.notify_all();
}

// Goes in a fixed order: delay, reply, ending. True means that Serve may read the next frame;
// false ends the connection.
bool SimGateway::Perform(Connection& connection, const Action& action, Exchange exchange,
                         std::string_view frame, bool& loggedIn)
{
    if (action.delayMs > 0 && !WaitUnlessStopping(std::chrono::milliseconds(action.delayMs)))
        return false;
    std::string reply;
    if (action.reply == Action::Reply::Normal)
        reply = Answer(exchange, frame, loggedIn);
    else if (action.reply == Action::Reply::Given)
        reply = action.bytes;
    if (!reply.empty() && !SendAll(connection.fd, reply))
        return false;
    switch (action.then) {
    case Action::Then::Stay:
        return true;
    case Action::Then::Close:
        CloseConnection(connection, false);
        return false;
    case Action::Then::Reset:
        CloseConnection(connection, true);
        return false;
    case Action::Then::StopReading: {
        std::unique_lock lock(m_mutex);
        // Holds the connection open without reading, so the client's data piles up in the socket
        // buffers until Stop.
        m_changed.wait(lock, [this] { return m_stopping; });
        return false;
    }
    }
    return false;
}

void SimGateway::Serve(Connection& connection)
{
    bool loggedIn = false;
    if (Perform(connection, TakeAction(Exchange::Greeting), Exchange::Greeting, {}, loggedIn)) {
        for (;;) {
            std::string frame = ReadFrame(connection.fd);
            if (frame.empty())
                break;
            {
                // Recorded before the reply is sent, so a client that has its answer will find its
                // frame in Frames.
                std::lock_guard lock(m_mutex);
                m_frames.push_back(frame);
            }
            Exchange exchange = Classify(frame);
            if (!Perform(connection, TakeAction(exchange), exchange, frame, loggedIn))
                break;
        }
    }
    CloseConnection(connection, false);
    std::lock_guard lock(m_mutex);
    // Must stay the last step, since from here ReapFinished may join this thread and delete the
    // connection.
    connection.finished = true;
}

std::string EscapeBytes(std::string_view bytes)
{
    std::string text;
    for (char c : bytes) {
        // Taken as unsigned so that bytes from 0x80 up print as two hex digits and not as a
        // sign-extended negative number.
        auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            text += "\\\\";
        } else if (c == '\r') {
            text += "\\r";
        } else if (c == '\n') {
            text += "\\n";
        } else if (byte < 0x20 || byte >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            text += hex;
        } else {
            text += c;
        }
    }
    return text;
}

std::string UnescapeBytes(std::string_view text)
{
    auto hexValue = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A lone backslash at the end of the text has nothing to escape and is kept.
        if (text[i] != '\\' || i + 1 == text.size()) {
            bytes += text[i];
            continue;
        }
        char next = text[++i];
        if (next == 'r') {
            bytes += '\r';
        } else if (next == 'n') {
            // "\x41" gives 4 * 16 + 1 = 65, the letter A. Both digits must be there.
            bytes += '\n';
        } else if (next == 'x' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0
                   && hexValue(text[i + 2]) >= 0) {
            bytes += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            // Covers the doubled backslash, and for other letters drops the backslash: "\q" gives
            // "q", and "\x4" without a second digit gives "x4".
            bytes += next;
        }
    }
    return bytes;
}

}  // namespace sim
