/*
 * Runs a single thread that polls the listening port, a wake pipe and the sockets of each
 * connection, and passes PostgreSQL traffic on message by message. What a client sends is
 * gathered, cut into messages and, at the end of each statement, compared with the armed faults,
 * which decide whether it goes on, is held or ends the connection. What the server sends is cut up
 * the same way, so that answers can be counted and one of them dropped. The public methods run on
 * the test's thread: they change shared state under the mutex and wake the thread through the pipe
 * where it must act at once.
 */
#include "PostgresProxy.h"

#include <Tablor/ConnectionString.h>

#include <QByteArray>
#include <QStringList>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <list>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

namespace {

// The untyped requests a client may send before its startup message, each
// answered by the server with one byte.
constexpr quint32 kSslRequest = 80877103;
constexpr quint32 kGssRequest = 80877104;
constexpr quint32 kCancelRequest = 80877102;

// Big-endian, as the protocol sends its numbers: the bytes 0, 0, 0, 8 give 8. Also reads the
// request code of an untyped message. The caller must have checked that four bytes are there from
// `at` on.
quint32 ReadLength(const QByteArray& bytes, qsizetype at)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData() + at);
    return (quint32(data[0]) << 24) | (quint32(data[1]) << 16) | (quint32(data[2]) << 8) | quint32(data[3]);
}

// Read and Write go on until the socket would block; on a blocking socket they would stop the one
// thread that serves every connection. The flags already set are kept.
void SetNonBlocking(int socket)
{
    fcntl(socket, F_SETFL, fcntl(socket, F_GETFL) | O_NONBLOCK);
}

// Closes `socket` with a reset: what it still had to send is dropped.
void Reset(int socket)
{
    if (socket < 0)
        return;
    const linger reset{1, 0};
    setsockopt(socket, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    close(socket);
}

// A fault waiting for its statement. Statement counts `left` down at each match and removes the
// entry when it strikes, so each strikes once.
struct ArmedFault {
    PostgresProxy::Fault fault;
    QByteArray start; // lower case
    int left;         // statements to let by before it strikes, this one included
};

// One client's connection and its connection to the server.
struct Link {
    // Both descriptors are -1 once End has closed them.
    int client = -1;
    int server = -1;
    QByteArray fromClient; // read, not yet taken apart
    // Bytes already let through, waiting until the socket takes them; a link that has gone silent
    // still sends these.
    QByteArray toServer;
    QByteArray fromServer;
    QByteArray toClient;
    bool startup = true;   // the client's untyped first messages
    int negotiations = 0;  // one-byte answers the server still owes
    QByteArray group;      // a statement of the extended protocol, up to its sync
    // The text of the group's first parse that has any, by which the whole group is matched.
    QByteArray groupText;
    int outstanding = 0;   // answers (ReadyForQuery) the server still owes
    // While set, nothing more is read or taken apart in either direction; what was read before
    // stays in its buffer until Resume.
    bool silent = false;
    QByteArray heldBack;   // a statement held back until Resume
    int dropAfter = -1;    // answers let through before the one dropped; -1: none
    bool ended = false;
};

// Takes the first whole typed message (a type byte, then its length) off
// `in`; false while it has not all come.
bool TakeMessage(QByteArray& in, QByteArray& message)
{
    if (in.size() < 5)
        return false;
    // The length counts itself but not the type byte, hence the 1: a sync has length 4 and takes 5
    // bytes.
    const qsizetype total = 1 + qsizetype(ReadLength(in, 1));
    if (in.size() < total)
        return false;
    message = in.left(total);
    in.remove(0, total);
    return true;
}

// What a parse or simple query message holds as its statement text.
QByteArray StatementText(const QByteArray& message)
{
    const char type = message.at(0);
    qsizetype at = 5;
    // A parse names its prepared statement before the text, each ended by a zero byte. With an
    // unnamed one, byte 5 is that zero and the text starts at byte 6; a simple query's text starts
    // at byte 5.
    if (type == 'P') {
        const qsizetype nameEnd = message.indexOf('\0', at);
        if (nameEnd < 0)
            return QByteArray();
        at = nameEnd + 1;
    }
    const qsizetype end = message.indexOf('\0', at);
    return message.mid(at, end < 0 ? -1 : end - at);
}

// A connection the proxy answers itself (NewConnections::Silent, Refuse).
struct Turned {
    // The proxy's thread owns this descriptor and closes it in Run, or the destructor does after
    // the thread has ended.
    int client = -1;
    PostgresProxy::NewConnections how = PostgresProxy::NewConnections::Silent;
    QByteArray refusal; // the error message Refuse answers with
    QByteArray in;
    QByteArray out;
    // Set once the refusal is queued; Run closes the connection only when `out` is empty, so that
    // the client gets the whole error.
    bool closeOnceSent = false;
    bool ended = false;
};

// A server's ErrorResponse of severity FATAL.
QByteArray FatalError(const QByteArray& state, const QByteArray& message)
{
    QByteArray fields;
    for (const auto& [code, value] : {std::pair<char, QByteArray>{'S', "FATAL"}, {'V', "FATAL"}, {'C', state},
                                      {'M', message}}) {
        fields += code;
        fields += value;
        fields += '\0';
    }
    // A zero byte where the next field code would stand ends the list of fields.
    fields += '\0';
    // The four bytes of the length count, the type byte does not. A five-character state and a
    // four-character message make fields of 7, 7, 7 and 6 bytes and the final zero: 28, so the
    // length says 32 and the message takes 33 bytes.
    const quint32 length = quint32(fields.size() + 4);
    QByteArray error(1, 'E');
    for (int shift = 24; shift >= 0; shift -= 8)
        error += char((length >> shift) & 0xFF);
    return error + fields;
}

} // namespace

// Shared by the proxy's thread and the test's. The listener is changed on the proxy's thread under
// the mutex, so that thread may read it without the lock while others must hold it. The target and
// the port are set before the thread starts and stay as they are.
struct PostgresProxy::State {
    int listener = -1; // -1 while Stopped
    // A pipe: a byte written to the second end makes poll return, which otherwise waits without a
    // time limit.
    int wake[2] = {-1, -1};
    sockaddr_in target{};
    quint16 port = 0;
    std::mutex mutex; // armed, resume
    std::condition_variable listening; // the thread has closed or opened the port as newConnections asks
    // Carries a failure from the proxy's thread to SetNewConnections, which clears it and throws
    // on the caller's thread.
    bool reopenFailed = false;         // under mutex
    std::vector<ArmedFault> armed;
    bool resume = false;
    std::list<Link> links; // the proxy's thread only
    std::list<Turned> turned; // the proxy's thread only
    NewConnections newConnections = NewConnections::Forward; // under mutex, with:
    QByteArray refusal;
    std::atomic<int> struck{0};
    std::atomic<bool> stop{false};
    std::thread thread;

    void Run();
    // Closes or opens the port as newConnections asks; the proxy's thread.
    void Listen();
    void Accept();
    void TakeClient(Link& link);
    void TakeServer(Link& link);
    void Statement(Link& link, const QByteArray& messages, const QByteArray& text);
    static void Answer(Turned& turned);
    static void End(Link& link, bool reset);
    static bool Read(int socket, QByteArray& into);
    static bool Write(int socket, QByteArray& from);
};

// Closes both sides at once, as neither is of use alone. The link stays in the list, marked as
// ended, because Run may be walking that list; Run removes it afterwards. A second call does
// nothing, so a descriptor number the system has given out again is not closed by mistake.
void PostgresProxy::State::End(Link& link, bool reset)
{
    if (link.ended)
        return;
    link.ended = true;
    if (reset) {
        Reset(link.client);
        Reset(link.server);
    } else {
        close(link.client);
        close(link.server);
    }
    link.client = link.server = -1;
}

// Takes all that has arrived. False means that the other side closed or the connection failed;
// bytes that came before that are in `into` all the same and still count.
bool PostgresProxy::State::Read(int socket, QByteArray& into)
{
    char buffer[65536];
    for (;;) {
        const ssize_t got = recv(socket, buffer, sizeof buffer, 0);
        if (got > 0) {
            into.append(buffer, got);
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        if (got < 0 && errno == EINTR)
            continue;
        return false; // closed or reset
    }
}

// Sends what the socket takes now and leaves the rest in `from`, for which Run then asks poll to
// report room. True therefore does not mean that all was sent; false means the connection is gone.
bool PostgresProxy::State::Write(int socket, QByteArray& from)
{
    while (!from.isEmpty()) {
        // Without MSG_NOSIGNAL, writing to a connection the other side has closed would raise
        // SIGPIPE and by default end the test program.
        const ssize_t sent = send(socket, from.constData(), size_t(from.size()), MSG_NOSIGNAL);
        if (sent > 0) {
            from.remove(0, sent);
            continue;
        }
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        if (sent < 0 && errno == EINTR)
            continue;
        return false;
    }
    return true;
}

// Decides what becomes of one whole statement; `messages` is a simple query or a group with its
// sync. The server answers either with one ReadyForQuery, so `outstanding` rises by one whenever
// the whole statement is passed on.
void PostgresProxy::State::Statement(Link& link, const QByteArray& messages, const QByteArray& text)
{
    const QByteArray said = text.trimmed().toLower();
    std::optional<Fault> fault;
    {
        const std::lock_guard lock(mutex);
        for (auto it = armed.begin(); it != armed.end(); ++it) {
            if (!said.startsWith(it->start))
                continue;
            // Only the first armed fault that matches counts a statement, hence the break below.
            // Two faults armed for the same start with occurrence 1 strike the first and the
            // second such statement. One armed with 3 goes to 2, to 1, and strikes at the third.
            if (--it->left == 0) {
                fault = it->fault;
                armed.erase(it);
                ++struck;
            }
            break;
        }
    }
    if (!fault) {
        link.toServer += messages;
        ++link.outstanding;
        return;
    }
    switch (*fault) {
    case Fault::Reset: End(link, true); return;
    case Fault::DropAnswer:
        link.toServer += messages;
        // The answers still owed before this one must get through first. With two outstanding,
        // `dropAfter` becomes 2 and `outstanding` 3; TakeServer lets two answers pass and drops
        // the next.
        link.dropAfter = link.outstanding++;
        return;
    case Fault::Silence:
        link.toServer += messages;
        ++link.outstanding;
        link.silent = true;
        return;
    case Fault::HoldBack:
        // Not counted as outstanding yet, since the server has not got it; Run counts it when
        // Resume sends it on.
        link.heldBack = messages;
        link.silent = true;
        return;
    case Fault::HoldTail: {
        // A parse group ends with its sync (a type byte and a length of 4).
        static const QByteArray sync("S\0\0\0\4", 5);
        // Five bytes are held for a group, one for a simple query. Either way the server has an
        // unfinished request and the rest completes it after Resume.
        const qsizetype tail = messages.endsWith(sync) ? sync.size() : 1;
        link.toServer += messages.left(messages.size() - tail);
        link.heldBack = messages.right(tail);
        link.silent = true;
        return;
    }
    }
}

// Takes the client's whole messages apart in order and stops as soon as a statement silences or
// ends the link. Messages behind that statement stay in `fromClient` and are taken up after
// Resume, without new data having to arrive.
void PostgresProxy::State::TakeClient(Link& link)
{
    QByteArray& in = link.fromClient;
    while (!link.silent && !link.ended) {
        if (link.startup) {
            // These messages have no type byte: the length comes first, counting itself, then the
            // code. An SSL request is 8 bytes long, with length 8 and its code at byte 4.
            if (in.size() < 8 || in.size() < qsizetype(ReadLength(in, 0)))
                return;
            const quint32 length = ReadLength(in, 0);
            const quint32 code = ReadLength(in, 4);
            link.toServer += in.left(length);
            in.remove(0, length);
            if (code == kSslRequest || code == kGssRequest) {
                // The client may go on with another request or the real start, so `startup` stays
                // set.
                ++link.negotiations;
            } else if (code != kCancelRequest) {
                link.startup = false;
                // The server owes the start-up its own ReadyForQuery.
                ++link.outstanding;
            }
            continue;
        }
        QByteArray message;
        if (!TakeMessage(in, message))
            return;
        switch (message.at(0)) {
        case 'Q': Statement(link, message, StatementText(message)); break;
        // Nothing of a group goes to the server before its sync, so that a fault can still lose it
        // or hold it back whole.
        case 'P':
            if (link.groupText.isEmpty())
                link.groupText = StatementText(message);
            link.group += message;
            break;
        case 'B':
        case 'D':
        case 'E':
        case 'C':
        case 'H': link.group += message; break;
        case 'S':
            link.group += message;
            // Both are emptied for the next group. A group without a parse, such as one that runs
            // a statement prepared earlier, has no text and so is not found by the words of that
            // statement.
            Statement(link, std::exchange(link.group, QByteArray()), std::exchange(link.groupText, QByteArray()));
            break;
        default: link.toServer += message; break; // terminate, password, copy data
        }
    }
}

// Passes on whole messages only, which lets it tell where an answer ends: at ReadyForQuery, type
// 'Z'.
void PostgresProxy::State::TakeServer(Link& link)
{
    QByteArray& in = link.fromServer;
    while (!link.silent && !link.ended) {
        // These bytes must go first: read as a message, such a byte would pass for a type and the
        // four after it for a length.
        if (link.negotiations > 0) {
            if (in.isEmpty())
                return;
            link.toClient += in.left(1);
            in.remove(0, 1);
            --link.negotiations;
            continue;
        }
        QByteArray message;
        if (!TakeMessage(in, message))
            return;
        const bool ready = message.at(0) == 'Z';
        if (ready)
            --link.outstanding;
        if (link.dropAfter == 0) {
            // The answer to drop: swallowed to its end, then the connection goes.
            if (ready) {
                // Only now, with the answer complete, is the connection reset: the server has
                // finished the statement, yet the client never learns of it.
                End(link, true);
                return;
            }
            continue;
        }
        // The ReadyForQuery that brings the count to 0 still belongs to an earlier answer and is
        // passed on below; dropping begins with the message after it.
        if (link.dropAfter > 0 && ready)
            --link.dropAfter;
        link.toClient += message;
    }
}

void PostgresProxy::State::Answer(Turned& turned)
{
    if (turned.how == NewConnections::Silent) {
        turned.in.clear();
        return;
    }
    // The untyped requests before the start, each a length and a code.
    while (!turned.closeOnceSent && turned.in.size() >= 8 && turned.in.size() >= qsizetype(ReadLength(turned.in, 0))) {
        const quint32 length = ReadLength(turned.in, 0);
        const quint32 code = ReadLength(turned.in, 4);
        // At least the 8 bytes just looked at are removed, so the loop moves on even when the
        // length given is smaller.
        turned.in.remove(0, qMax<qsizetype>(8, length));
        if (code == kSslRequest || code == kGssRequest) {
            // Declines encryption, after which the client can send its start in plain bytes on the
            // same connection.
            turned.out += 'N';
            continue;
        }
        turned.out += turned.refusal;
        turned.closeOnceSent = true;
    }
}

// Reads the choice once under the lock and then acts without it, so a later change affects later
// connections only.
void PostgresProxy::State::Accept()
{
    const int client = accept(listener, nullptr, nullptr);
    if (client < 0)
        return;
    NewConnections how = NewConnections::Forward;
    QByteArray error;
    {
        const std::lock_guard lock(mutex);
        how = newConnections;
        error = refusal;
    }
    if (how == NewConnections::Close) {
        close(client);
        return;
    }
    if (how != NewConnections::Forward) {
        SetNonBlocking(client);
        Turned& answered = turned.emplace_back();
        answered.client = client;
        answered.how = how;
        answered.refusal = error;
        return;
    }
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    // Connected while still blocking, so the outcome is known here; a client whose server cannot
    // be reached is closed straight away.
    if (server < 0 || connect(server, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
        close(client);
        if (server >= 0)
            close(server);
        return;
    }
    SetNonBlocking(client);
    SetNonBlocking(server);
    Link& link = links.emplace_back();
    link.client = client;
    link.server = server;
}

// Does nothing to the port when it is already as wanted, so Run can call it in every round. It
// wakes the waiters each time, and they check for themselves whether their choice has taken
// effect.
void PostgresProxy::State::Listen()
{
    const std::lock_guard lock(mutex);
    const bool wanted = newConnections != NewConnections::Stopped;
    if (!wanted && listener >= 0) {
        close(listener);
        listener = -1;
    } else if (wanted && listener < 0) {
        // The same port again; the connections it took linger on it.
        const int reopened = socket(AF_INET, SOCK_STREAM, 0);
        const int reuse = 1;
        sockaddr_in own{};
        own.sin_family = AF_INET;
        own.sin_port = htons(port);
        inet_pton(AF_INET, "127.0.0.1", &own.sin_addr);
        // Without SO_REUSEADDR, connections of the earlier listener that are still closing down
        // could make bind fail.
        if (reopened >= 0 && setsockopt(reopened, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) == 0
            && bind(reopened, reinterpret_cast<const sockaddr*>(&own), sizeof own) == 0 && listen(reopened, 16) == 0)
            listener = reopened;
        else {
            if (reopened >= 0)
                close(reopened);
            reopenFailed = true;
        }
    }
    listening.notify_all();
}

void PostgresProxy::State::Run()
{
    while (!stop) {
        Listen();
        // The order is fixed: listener, pipe, two entries for each link, one for each turned
        // connection. The code below finds them again by counting. A listener of -1 is ignored by
        // poll and reports nothing.
        std::vector<pollfd> watched{{listener, POLLIN, 0}, {wake[0], POLLIN, 0}};
        for (Link& link : links) {
            // A silent connection reads nothing either way; what was on its
            // way before still goes.
            const short in = link.silent ? 0 : POLLIN;
            // Room to send is asked for only when something waits; otherwise poll would return at
            // once in every round.
            watched.push_back({link.client, short(in | (link.toClient.isEmpty() ? 0 : POLLOUT)), 0});
            watched.push_back({link.server, short(in | (link.toServer.isEmpty() ? 0 : POLLOUT)), 0});
        }
        for (Turned& answered : turned)
            watched.push_back({answered.client, short(POLLIN | (answered.out.isEmpty() ? 0 : POLLOUT)), 0});
        if (poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR)
            return;
        // The pipe is emptied before the flag is read. The other way round, a Resume in between
        // could lose its byte here and its flag would lie unseen until something else woke the
        // thread.
        if (watched[1].revents & POLLIN) {
            char drained[64];
            while (read(wake[0], drained, sizeof drained) > 0) {
            }
        }
        bool resumed = false;
        {
            const std::lock_guard lock(mutex);
            resumed = std::exchange(resume, false);
        }
        size_t at = 2;
        for (Link& link : links) {
            const pollfd client = watched[at++];
            const pollfd server = watched[at++];
            if (link.ended)
                continue;
            if (resumed && link.silent) {
                link.silent = false;
                if (!link.heldBack.isEmpty()) {
                    // Queued before TakeClient runs, so what was held back reaches the server
                    // ahead of what the client sent after it.
                    link.toServer += std::exchange(link.heldBack, QByteArray());
                    ++link.outstanding;
                }
            }
            if (link.silent) {
                // A network that takes nothing in also tells no end.
                if ((client.revents & POLLOUT) && !Write(link.client, link.toClient))
                    End(link, false);
                if (!link.ended && (server.revents & POLLOUT) && !Write(link.server, link.toServer))
                    End(link, false);
                continue;
            }
            // An end of either side is only noted here. What it sent before is still taken apart
            // and offered to the other side once before the link is closed, so a last message sent
            // just before closing can get through.
            bool open = true;
            if (client.revents & (POLLIN | POLLHUP | POLLERR))
                open = Read(link.client, link.fromClient);
            TakeClient(link);
            // TakeClient may have reset the link, and its descriptors are then -1.
            if (!link.ended && (server.revents & (POLLIN | POLLHUP | POLLERR)))
                open = Read(link.server, link.fromServer) && open;
            TakeServer(link);
            if (link.ended)
                continue;
            if (!Write(link.client, link.toClient) || !Write(link.server, link.toServer) || !open)
                End(link, false);
        }
        links.remove_if([](const Link& link) { return link.ended; });
        for (Turned& answered : turned) {
            const pollfd client = watched[at++];
            bool open = true;
            if (client.revents & (POLLIN | POLLHUP | POLLERR))
                open = Read(answered.client, answered.in);
            Answer(answered);
            open = Write(answered.client, answered.out) && open;
            if (!open || (answered.closeOnceSent && answered.out.isEmpty())) {
                close(answered.client);
                answered.ended = true;
            }
        }
        turned.remove_if([](const Turned& answered) { return answered.ended; });
        // Last, because a connection added earlier would have no entry in `watched` and the
        // counting by `at` would go wrong.
        if (watched[0].revents & POLLIN)
            Accept();
    }
}

PostgresProxy::PostgresProxy(const QString& connectionString)
    : m_state(std::make_unique<State>())
{
    const auto settings = tablor::ConnectionString::Parse(connectionString);
    if (!settings)
        throw std::runtime_error("the proxy's connection string cannot be read");
    const QString source = settings->Value(QStringLiteral("Data Source"));
    // Only the port is taken from the data source: "localhost:5433" leads to 5433 and "localhost"
    // to 5432, both on 127.0.0.1.
    const qsizetype colon = source.lastIndexOf(QLatin1Char(':'));
    m_state->target.sin_family = AF_INET;
    m_state->target.sin_port = htons(colon < 0 ? 5432 : source.mid(colon + 1).toUShort());
    inet_pton(AF_INET, "127.0.0.1", &m_state->target.sin_addr);

    m_state->listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in own{};
    own.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &own.sin_addr);
    socklen_t size = sizeof own;
    // The port in `own` is 0, so the system picks a free one and getsockname tells which; it is
    // kept for reopening.
    if (bind(m_state->listener, reinterpret_cast<const sockaddr*>(&own), sizeof own) != 0
        || listen(m_state->listener, 16) != 0
        || getsockname(m_state->listener, reinterpret_cast<sockaddr*>(&own), &size) != 0
        || pipe(m_state->wake) != 0)
        throw std::runtime_error("the proxy cannot listen on 127.0.0.1");
    m_state->port = ntohs(own.sin_port);
    // The thread reads this end until it is empty; a blocking read would hang there.
    SetNonBlocking(m_state->wake[0]);

    QStringList parts;
    for (auto it = settings->values.cbegin(); it != settings->values.cend(); ++it) {
        if (it.key() == QLatin1String("data source") || it.key() == QLatin1String("ssl mode")
            || it.key() == QLatin1String("root certificate"))
            continue;
        parts << it.key() + QLatin1Char('=') + tablor::ConnectionString::Quote(it.value());
    }
    parts << QStringLiteral("Data Source=127.0.0.1:%1").arg(m_state->port) << QStringLiteral("SSL Mode=disable");
    m_connectionString = parts.join(QLatin1Char(';'));
    // Started last, when all it uses is set up. It holds a plain pointer to the state, which stays
    // valid because the destructor joins the thread before the state goes.
    m_state->thread = std::thread([state = m_state.get()] { state->Run(); });
}

PostgresProxy::~PostgresProxy()
{
    // Set before the byte is written, so the woken thread finds it at the head of its loop. The
    // lists belong to that thread and are touched here only after the join.
    m_state->stop = true;
    const char byte = 0;
    (void)!write(m_state->wake[1], &byte, 1);
    m_state->thread.join();
    for (Link& link : m_state->links)
        State::End(link, false);
    for (const Turned& answered : m_state->turned)
        close(answered.client);
    if (m_state->listener >= 0)
        close(m_state->listener);
    close(m_state->wake[0]);
    close(m_state->wake[1]);
}

QString PostgresProxy::ConnectionString() const
{
    return m_connectionString;
}

void PostgresProxy::Arm(Fault fault, const QString& start, int occurrence)
{
    const std::lock_guard lock(m_state->mutex);
    // Trimmed and in lower case, as Statement makes the text it compares. An occurrence of 0 or
    // less counts as 1, since a count that starts there would never be brought down to exactly 0.
    m_state->armed.push_back({fault, start.trimmed().toLower().toUtf8(), std::max(1, occurrence)});
}

// Links that have already gone silent stay so; only Resume frees them.
void PostgresProxy::Disarm()
{
    const std::lock_guard lock(m_state->mutex);
    m_state->armed.clear();
}

int PostgresProxy::Struck() const
{
    return m_state->struck;
}

void PostgresProxy::Resume()
{
    {
        const std::lock_guard lock(m_state->mutex);
        // The flag is set before the byte is written, so the thread that wakes finds it.
        m_state->resume = true;
    }
    const char byte = 0;
    (void)!write(m_state->wake[1], &byte, 1);
}

void PostgresProxy::SetNewConnections(NewConnections how)
{
    std::unique_lock lock(m_state->mutex);
    m_state->newConnections = how;
    // With the port already as wanted, nothing is left to do, as Accept reads the new choice for
    // each connection. From Forward to Silent returns here; from Forward to Stopped goes on and
    // waits until the port is closed.
    if ((how == NewConnections::Stopped) == (m_state->listener < 0))
        return;
    // The port is closed or opened on the proxy's thread, which polls it.
    const char byte = 0;
    (void)!write(m_state->wake[1], &byte, 1);
    // Waiting releases the mutex, which Listen needs to do its work. The wait also ends when
    // another call has changed the choice meanwhile, as this one may then never come about.
    m_state->listening.wait(lock, [this, how] {
        return (how == NewConnections::Stopped) == (m_state->listener < 0) || m_state->newConnections != how
            || m_state->reopenFailed;
    });
    if (std::exchange(m_state->reopenFailed, false))
        throw std::runtime_error("the proxy cannot listen on its port again");
}

void PostgresProxy::RefuseNewConnections(const QByteArray& state, const QByteArray& message)
{
    const std::lock_guard lock(m_state->mutex);
    m_state->newConnections = NewConnections::Refuse;
    // Built once here; each connection refused gets its own copy in Accept, so a later call does
    // not alter an answer already under way.
    m_state->refusal = FatalError(state, message);
}

} // namespace testsupport
