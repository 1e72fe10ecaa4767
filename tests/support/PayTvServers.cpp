/*
 * Runs small TCP servers on the loopback address that can stop answering while keeping the
 * connection open, so a client's handling of a stalled server can be tested. LoopbackServer owns
 * the sockets and one thread, whose poll loop accepts connections and passes received bytes to
 * FromClient or FromPeer. SilentAfterRelay forwards to a real server until a marker goes by;
 * SilentTdsServer answers just enough TDS itself until a statement holds the marker. Listen starts
 * the thread, and Close must have joined it before a derived object's members go.
 */
#include "PayTvServers.h"

#include <QtEndian>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace testsupport {

LoopbackServer::LoopbackServer() = default;

LoopbackServer::~LoopbackServer()
{
    Close();
}

// Port 0 lets the system pick a free port; getsockname then reads back the real one for m_port.
// The thread starts last, since Run uses the listener and the wake pipe from its first pass.
bool LoopbackServer::Listen(int port)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0)
        return false;
    const int on = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(quint16(port));
    socklen_t length = sizeof address;
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(m_listener, 16) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0
        || ::pipe2(m_wake, O_CLOEXEC) != 0) {
        ::close(m_listener);
        m_listener = -1;
        return false;
    }
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Run(); });
    return true;
}

// The byte in the pipe wakes poll, which has no timeout, and makes Run return. Only after the join
// are the links closed, as until then the thread uses them. Descriptors are set to -1 and the
// links cleared, so a second call, such as the base destructor's after a derived one's, does
// nothing.
void LoopbackServer::Close()
{
    if (m_thread.joinable()) {
        const char stop = 's';
        [[maybe_unused]] const ssize_t written = ::write(m_wake[1], &stop, 1);
        m_thread.join();
    }
    for (const auto& link : m_links) {
        if (link->client >= 0)
            ::close(link->client);
        if (link->peer >= 0)
            ::close(link->peer);
    }
    m_links.clear();
    for (int* fd : {&m_listener, &m_wake[0], &m_wake[1]}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

// Looks every 20 milliseconds, so it may return slightly after the deadline. The count is of links
// gone silent on this server, not of those still open.
bool LoopbackServer::WaitUntilSilent(int count, int milliseconds) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (m_silent < count) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void LoopbackServer::FromPeer(Link& link, const QByteArray& data)
{
    // After the silence the peer's answers are still read but dropped, so the client sees an open
    // connection with nothing coming.
    if (!link.silent)
        Send(link.client, data);
}

void LoopbackServer::GoSilent(Link& link)
{
    // The check makes a link count once, however often it is silenced.
    if (!link.silent) {
        link.silent = true;
        ++m_silent;
    }
}

void LoopbackServer::Send(int fd, const QByteArray& data)
{
    for (qsizetype sent = 0; sent < data.size();) {
        // send may take only part of the data, so the loop goes on with the rest. MSG_NOSIGNAL
        // turns a write to a closed connection into an error; otherwise SIGPIPE could end the
        // whole test process. An error is not reported: the loop in Run notices the closed socket
        // itself.
        const ssize_t n = ::send(fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += n;
    }
}

void LoopbackServer::Run()
{
    for (;;) {
        // The list is rebuilt on each pass: entry 0 is the wake pipe, entry 1 the listener, and
        // from entry 2 on entry i belongs to owners[i - 2]. Closed sides hold -1 and are left out.
        // Keep the two lists in step when adding an entry.
        std::vector<pollfd> waiting{{m_wake[0], POLLIN, 0}, {m_listener, POLLIN, 0}};
        std::vector<std::pair<Link*, bool>> owners; // the link, and whether the descriptor is its client
        for (const auto& link : m_links) {
            if (link->client >= 0) {
                waiting.push_back({link->client, POLLIN, 0});
                owners.emplace_back(link.get(), true);
            }
            if (link->peer >= 0) {
                waiting.push_back({link->peer, POLLIN, 0});
                owners.emplace_back(link.get(), false);
            }
        }
        // An interrupted poll is simply tried again.
        if (::poll(waiting.data(), waiting.size(), -1) < 0)
            continue;
        if (waiting[0].revents != 0)
            return;
        if (waiting[1].revents & POLLIN) {
            auto link = std::make_unique<Link>();
            link->client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (link->client >= 0) {
                ++m_connections;
                // Adding to m_links here does not upset the pointers in owners: each Link is
                // allocated on its own and stays in place when the vector grows. The new link is
                // first polled on the next pass.
                if (Accepted(*link)) {
                    m_links.push_back(std::move(link));
                } else {
                    ::close(link->client);
                }
            }
        }
        for (size_t i = 2; i < waiting.size(); ++i) {
            if (waiting[i].revents == 0)
                continue;
            auto [link, client] = owners[i - 2];
            int& fd = client ? link->client : link->peer;
            char buffer[16384];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            // Zero is the end of the stream and a negative value an error; both close this side.
            // On a link that is not silent the other side closes too, so a relayed client sees its
            // server go away.
            if (n <= 0) {
                // A silent link keeps its client waiting, whatever the other side does.
                ::close(fd);
                fd = -1;
                if (!link->silent) {
                    int& other = client ? link->peer : link->client;
                    if (other >= 0)
                        ::close(other);
                    other = -1;
                }
                continue;
            }
            const QByteArray data(buffer, n);
            if (client) {
                // The bytes are both kept in fromClient and passed on, so a server can work on the
                // collected stream or on the single read. One that does not use the collection has
                // to clear it, or it grows.
                link->fromClient += data;
                FromClient(*link, data);
            } else {
                FromPeer(*link, data);
            }
        }
    }
}

// ---- The relay -----------------------------------------------------------------

SilentAfterRelay::SilentAfterRelay(int targetPort, QByteArray marker, int silences)
    : m_target(targetPort)
    , m_marker(std::move(marker))
    , m_silencesLeft(silences)
{
}

// Close is called here and not left to the base destructor: by then m_marker and this class's
// overrides would be gone while the thread might still use them.
SilentAfterRelay::~SilentAfterRelay()
{
    Close();
}

// Connects to the target before the link is kept. If that fails, Run closes the client, which sees
// a dropped connection rather than a silent one.
bool SilentAfterRelay::Accepted(Link& link)
{
    link.peer = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(quint16(m_target));
    if (link.peer < 0 || ::connect(link.peer, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (link.peer >= 0)
            ::close(link.peer);
        link.peer = -1;
        return false;
    }
    return true;
}

void SilentAfterRelay::FromClient(Link& link, const QByteArray& data)
{
    link.fromClient.clear();
    if (link.silent)
        return;
    // Forwarded before the marker is looked for, so the target does receive the statement; only
    // its answer is held back.
    if (link.peer >= 0)
        Send(link.peer, data);
    link.seen += data;
    // Each silence uses up one of the allowed number. Once none is left, later connections are
    // relayed normally, so a client that reconnects can succeed.
    if (m_silencesLeft > 0 && link.seen.contains(m_marker)) {
        --m_silencesLeft;
        GoSilent(link);
    }
    // Keeps the last bytes because a marker may be split between reads: for "abcdef", a read
    // ending in "abc" and one starting with "def" still match.
    link.seen = link.seen.right(m_marker.size());
}

// ---- The SQL Server --------------------------------------------------------------

namespace {

// One TDS packet holding the whole of `payload`: a tabular result (4).
QByteArray TdsPacket(const QByteArray& payload)
{
    QByteArray header(8, '\0');
    header[0] = 0x04;
    header[1] = 0x01; // the last packet of the message
    // The length is big-endian and includes the 8 header bytes: the 13 bytes of Done() give 21. It
    // has 16 bits, so a payload may be at most 65527 bytes.
    qToBigEndian<quint16>(quint16(payload.size() + 8), header.data() + 2);
    header[6] = 0x01;
    return header + payload;
}

// The answer to the pre-login: version, and no encryption.
QByteArray PreLoginAnswer()
{
    const QByteArray version("\x0f\x00\x07\xd0\x00\x00", 6);
    QByteArray options;
    // Two option entries of 5 bytes (kind, offset, length) and the end mark 0xff put the data at
    // offset 11. The 6 version bytes lie there, and the encryption byte follows at 17. Adding an
    // option moves both offsets.
    const int dataStart = 2 * 5 + 1;
    options += char(0x00);
    options += char(0);
    options += char(dataStart);
    options += char(0);
    options += char(version.size());
    options += char(0x01);
    options += char(0);
    options += char(dataStart + version.size());
    options += char(0);
    options += char(1);
    options += char(0xff);
    return options + version + char(0x02); // ENCRYPT_NOT_SUP
}

QByteArray Done()
{
    // The token byte is followed by zeros for status, command and row count: the final result,
    // with no rows.
    QByteArray done(13, '\0');
    done[0] = char(0xfd);
    return done;
}

QByteArray LoginAcknowledgement()
{
    const QString name = QStringLiteral("Microsoft SQL Server");
    QByteArray body;
    body += char(0x01);                      // SQL_TSQL
    body += QByteArray("\x74\x00\x00\x04", 4); // TDS 7.4
    // The name's length is in characters, 20, while its UTF-16 text takes 40 bytes.
    body += char(name.size());
    body += QByteArray(reinterpret_cast<const char*>(name.utf16()), name.size() * 2);
    body += QByteArray("\x0f\x00\x07\xd0", 4);
    QByteArray token(3, '\0');
    token[0] = char(0xad);
    // Lengths inside the token stream are little-endian, unlike the packet header's. The body is 1
    // + 4 + 1 + 40 + 4 = 50 bytes.
    qToLittleEndian<quint16>(quint16(body.size()), token.data() + 1);
    return token + body + Done();
}

} // namespace

// TDS carries statement text as UTF-16, so the marker is kept as those bytes: on a little-endian
// machine "ab" becomes 61 00 62 00.
SilentTdsServer::SilentTdsServer(const QString& marker)
    : m_marker(reinterpret_cast<const char*>(marker.utf16()), marker.size() * 2)
{
}

SilentTdsServer::~SilentTdsServer()
{
    Close();
}

bool SilentTdsServer::Accepted(Link&)
{
    return true;
}

void SilentTdsServer::FromClient(Link& link, const QByteArray&)
{
    if (link.silent) {
        link.fromClient.clear();
        return;
    }
    // Whole messages: packets up to the one marked last.
    for (;;) {
        QByteArray message;
        int type = -1;
        qsizetype at = 0;
        bool whole = false;
        while (at + 8 <= link.fromClient.size()) {
            const qsizetype length = qFromBigEndian<quint16>(link.fromClient.constData() + at + 2);
            // An incomplete packet stays in the buffer, and the message is read again from its
            // start when more bytes arrive. A length below 8 cannot even cover the header, and
            // zero would keep the loop in place.
            if (length < 8 || at + length > link.fromClient.size())
                break;
            type = quint8(link.fromClient[at]);
            // Payloads are joined without their headers, so a marker split over two packets is
            // still found.
            message += link.fromClient.mid(at + 8, length - 8);
            const bool last = (quint8(link.fromClient[at + 1]) & 0x01) != 0;
            at += length;
            if (last) {
                whole = true;
                break;
            }
        }
        if (!whole)
            return;
        // Removed before the answer, so the next pass starts at the following message if the
        // client sent several at once.
        link.fromClient.remove(0, at);
        switch (type) {
        case 0x12: Send(link.client, TdsPacket(PreLoginAnswer())); break;
        case 0x10:
            ++m_logins;
            Send(link.client, TdsPacket(LoginAcknowledgement()));
            break;
        case 0x01:
        case 0x03:
            // Only SQL batches (0x01) and remote procedure calls (0x03) are searched; a marker in
            // the log-in has no effect. Other statements succeed with no rows.
            if (message.contains(m_marker)) {
                GoSilent(link);
                link.fromClient.clear();
                return;
            }
            Send(link.client, TdsPacket(Done()));
            break;
        default: break; // an attention: nothing more to answer
        }
    }
}

} // namespace testsupport
