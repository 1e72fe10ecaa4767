#include "GatewayProtocol.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pelmora {

namespace {

constexpr std::size_t kTextWeightLimit = 138;
constexpr int kMaxFrameLength = 999999;
constexpr int kShortestRecord = 11;  // head and CR LF
constexpr int kLongestRecord = 511;  // what the fetch buffer holds
constexpr std::size_t kRecordHead = 9;

int WaitDivisor()
{
    static const int divisor = [] {
        const char* value = std::getenv("PELMORA_WAIT_DIVISOR");
        if (!value || !*value)
            return 1;
        char* end = nullptr;
        long parsed = std::strtol(value, &end, 10);
        if (*end || parsed < 1 || parsed > 10000)
            return 1;
        return static_cast<int>(parsed);
    }();
    return divisor;
}

void Pause(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ScaledWait(milliseconds)));
}

int WaitFor(Socket socket, short events, short readyEvents, int milliseconds)
{
    if (socket < 1)
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        pollfd entry{socket, events, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        int result = ::poll(&entry, 1, static_cast<int>(std::max<long long>(0, left.count())));
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0)
            return result;
        if (entry.revents & POLLNVAL)
            return -1;
        return (entry.revents & readyEvents) ? 1 : 0;
    }
}

// One receive call; a signal does not count as a failure.
long Receive(Socket socket, char* buffer, std::size_t length)
{
    ssize_t result;
    do {
        // Every receive follows a wait; one that finds nothing fails rather than blocks.
        result = ::recv(socket, buffer, length, MSG_DONTWAIT);
    } while (result < 0 && errno == EINTR);
    return static_cast<long>(result);
}

// The whole frame, or -1. A frame that could not be built is not sent. The
// socket is never left to block: a gateway that stops taking bytes fails
// the send once no byte has gone for the reply wait.
long SendFrame(Socket socket, std::string_view frame)
{
    if (frame.empty())
        return -1;
    std::size_t sent = 0;
    while (sent < frame.size()) {
        // No SIGPIPE when the gateway has gone: the send just fails.
        ssize_t result = ::send(socket, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (result > 0) {
            sent += static_cast<std::size_t>(result);
            continue;
        }
        if (result < 0 && errno == EINTR)
            continue;
        if (result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)
            && WaitWritable(socket, ScaledWait(kReplyWaitMs)) > 0)
            continue;
        return -1;
    }
    return static_cast<long>(sent);
}

// Exactly `length` bytes, each part awaited for the reply wait at most.
// Returns the bytes received: fewer when the gateway closed, failed or (then
// `stalled` is set) sent nothing more within the wait.
std::size_t ReceiveAll(Socket socket, char* buffer, std::size_t length, bool& stalled)
{
    stalled = false;
    std::size_t received = 0;
    while (received < length) {
        if (WaitReadable(socket, ScaledWait(kReplyWaitMs)) <= 0) {
            stalled = true;
            break;
        }
        long part = Receive(socket, buffer + received, length - received);
        if (part < 1)
            break;
        received += static_cast<std::size_t>(part);
    }
    return received;
}

// Throws away a late reply of an earlier exchange, as far as one receive takes.
void Drain(Socket socket, std::size_t length)
{
    char scrap[512];
    if (WaitReadable(socket, ScaledWait(kDrainWaitMs)) > 0)
        Receive(socket, scrap, std::min(length, sizeof scrap));
}

bool StartsWithOk(std::string_view text)
{
    return text.substr(0, 2) == "OK";
}

bool EndsWithOk(std::string_view text)
{
    return text.size() >= 2 && text.substr(text.size() - 2) == "OK";
}

// Received bytes read as a C text: up to the first NUL.
std::string_view PlainText(std::string_view bytes)
{
    return bytes.substr(0, std::min(bytes.size(), bytes.find('\0')));
}

// Leading blanks, an optional sign and digits; no digits give 0. Values
// beyond the int range are held at its ends.
int ParseDecimal(std::string_view field)
{
    std::size_t i = 0;
    while (i < field.size() && (field[i] == ' ' || (field[i] >= '\t' && field[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-'))
        negative = field[i++] == '-';
    long long value = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
        value = value * 10 + (field[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            break;
    }
    if (negative)
        value = -value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

bool IsLeadByte(unsigned char byte)
{
    return byte >= 0x81 && byte <= 0xFE;
}

bool IsTrailByte(unsigned char byte)
{
    return byte >= 0x40 && byte <= 0xFE && byte != 0x7F;
}

std::size_t TextWeight(unsigned char byte)
{
    return byte < 0x80 ? 2 : 1;
}

// Sends a frame and reads the one reply of at most 63 bytes, for the account
// query, the top-up and the password change.
ReplyResult ShortExchange(Socket socket, std::string_view frame)
{
    ReplyResult result;
    if (frame.empty()) {
        result.outcome = Outcome::SendOrReceiveFailed;  // texts too long for the length field
        return result;
    }
    if (WaitWritable(socket, ScaledWait(kReplyWaitMs)) <= 0) {
        result.outcome = Outcome::NotWritable;
        return result;
    }
    long sent = SendFrame(socket, frame);
    if (WaitReadable(socket, ScaledWait(kReplyWaitMs)) <= 0) {
        result.outcome = Outcome::NoReply;
        return result;
    }
    char buffer[64] = {};
    long received = Receive(socket, buffer, 63);
    if (sent < 1 || received < 1) {
        result.outcome = Outcome::SendOrReceiveFailed;
        return result;
    }
    result.outcome = Outcome::Ok;
    result.reply = PlainText(std::string_view(buffer, static_cast<std::size_t>(received)));
    return result;
}

// The record length of a head, when it is one the fetch buffer can take.
int RecordLength(const char* head)
{
    int length = ParseDecimal(std::string_view(head + 2, 6));
    return (length >= kShortestRecord && length <= kLongestRecord) ? length : -1;
}

ConnectResult Fail(Outcome outcome, Socket socket)
{
    if (socket >= 0)
        ::close(socket);
    return {outcome, -1};
}

}  // namespace

int ScaledWait(int milliseconds)
{
    int divisor = WaitDivisor();
    return divisor == 1 ? milliseconds : std::max(1, milliseconds / divisor);
}

int WaitReadable(Socket socket, int milliseconds)
{
    // As select's readable set: data, end of stream or a pending error.
    return WaitFor(socket, POLLIN, POLLIN | POLLHUP | POLLERR, milliseconds);
}

int WaitWritable(Socket socket, int milliseconds)
{
    return WaitFor(socket, POLLOUT, POLLOUT | POLLERR, milliseconds);
}

std::string LimitSmsText(std::string_view text)
{
    // ASCII weighs 2, every byte of 0x80 or above 1; 138 is 69 characters.
    std::size_t weight = 0;
    std::size_t kept = 0;
    while (kept < text.size()) {
        auto byte = static_cast<unsigned char>(text[kept]);
        if (IsLeadByte(byte) && kept + 1 < text.size()
            && IsTrailByte(static_cast<unsigned char>(text[kept + 1]))) {
            weight += TextWeight(byte);
            if (weight >= kTextWeightLimit)
                break;  // the limit falls inside the character: leave it out whole
            weight += TextWeight(static_cast<unsigned char>(text[kept + 1]));
            kept += 2;
        } else {
            weight += TextWeight(byte);
            kept += 1;
        }
        if (weight >= kTextWeightLimit)
            break;
    }
    return std::string(text.substr(0, kept));
}

std::string BuildFrame(std::string_view command, std::string_view body)
{
    std::size_t total = command.size() + 6 + body.size();
    if (total > static_cast<std::size_t>(kMaxFrameLength))
        return {};
    char length[8];
    std::snprintf(length, sizeof length, "%06zu", total);
    std::string frame;
    frame.reserve(total);
    frame.append(command).append(length).append(body);
    return frame;
}

std::string BuildSendFrame(std::string_view numbers, std::string_view text, int command, int count)
{
    // A list that cannot fit the length field is refused before anything is
    // copied, so a huge list costs no allocation.
    if (numbers.size() > static_cast<std::size_t>(kMaxFrameLength))
        return {};
    std::string cut = LimitSmsText(text);
    std::string body;
    body.reserve(32 + cut.size() + numbers.size());
    body.append(",").append(std::to_string(command)).append(",*,*,*,");
    body.append(std::to_string(count)).append(",").append(std::to_string(cut.size())).append(",");
    body.append(cut).append(",").append(numbers);
    return BuildFrame("ZZ", body);
}

ConnectResult GatewayConnect(std::string_view host, int port, std::string_view account,
                             std::string_view password, int loginWaitMs)
{
    // No sockets library to start here; a socket that cannot be made is the
    // start-up failure.
    Socket socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return {Outcome::StartupFailed, -1};
    if (socket == 0) {
        // Handles start at 1: callers take 0 for "not connected".
        Socket moved = ::fcntl(socket, F_DUPFD_CLOEXEC, 1);
        ::close(socket);
        if (moved < 0)
            return {Outcome::StartupFailed, -1};
        socket = moved;
    }

    // Only the caller's host is looked up; an empty host is no host.
    std::string hostText(host);
    if (hostText.empty())
        return Fail(Outcome::ResolveFailed, socket);
    in_addr address{};
    if (::inet_aton(hostText.c_str(), &address) == 0) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (::getaddrinfo(hostText.c_str(), nullptr, &hints, &found) != 0 || !found)
            return Fail(Outcome::ResolveFailed, socket);
        address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
        ::freeaddrinfo(found);
    }

    // Lingering stays off (the default): closing returns at once and the
    // connection is shut down gracefully in the background.
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<std::uint16_t>(port));
    peer.sin_addr = address;
    // The connect, too, ends within the reply wait: a host that never
    // answers is a failed connect, not a caller blocked for minutes.
    const int flags = ::fcntl(socket, F_GETFL);
    if (flags < 0 || ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) != 0)
        return Fail(Outcome::StartupFailed, socket);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        if (errno != EINPROGRESS || WaitWritable(socket, ScaledWait(kReplyWaitMs)) <= 0)
            return Fail(Outcome::ConnectFailed, socket);
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
            return Fail(Outcome::ConnectFailed, socket);
    }

    Pause(kPauseMs);
    if (WaitReadable(socket, ScaledWait(kReplyWaitMs)) <= 0)
        return Fail(Outcome::NoGreeting, socket);
    char buffer[256] = {};
    if (Receive(socket, buffer, 255) < 0)
        return Fail(Outcome::GreetingReadFailed, socket);
    if (!StartsWithOk(buffer))
        return Fail(Outcome::GreetingRejected, socket);

    std::string body;
    body.append(",").append(account).append(",").append(password);
    std::string frame = BuildFrame("Uh", body);
    if (frame.empty())
        return Fail(Outcome::LoginSendFailed, socket);
    if (WaitWritable(socket, ScaledWait(kReplyWaitMs)) <= 0)
        return Fail(Outcome::NotWritable, socket);
    long sent = SendFrame(socket, frame);
    Pause(kPauseMs);
    if (sent < 1)
        return Fail(Outcome::LoginSendFailed, socket);

    std::memset(buffer, 0, sizeof buffer);
    if (WaitReadable(socket, ScaledWait(loginWaitMs)) > 0 && Receive(socket, buffer, 255) <= 0)
        return Fail(Outcome::LoginReplyReadFailed, socket);
    if (!StartsWithOk(buffer))
        return Fail(Outcome::LoginRejected, socket);
    return {Outcome::Ok, socket};
}

SendResult GatewaySend(Socket socket, std::string_view numbers, std::string_view text, int command,
                       int count)
{
    SendResult result;
    std::string frame = BuildSendFrame(numbers, text, command, count);
    if (frame.empty()) {
        // A list too long for the length field: nothing is sent.
        result.outcome = Outcome::SendOrReceiveFailed;
        return result;
    }
    Drain(socket, 256);
    if (WaitWritable(socket, ScaledWait(kReplyWaitMs)) <= 0) {
        result.outcome = Outcome::NotWritable;
        return result;
    }
    long sent = SendFrame(socket, frame);
    if (WaitReadable(socket, ScaledWait(kReplyWaitMs)) <= 0) {
        result.outcome = Outcome::NoReply;
        return result;
    }
    char buffer[256] = {};
    long received = Receive(socket, buffer, 255);
    if (sent < 1 || received < 1) {
        result.outcome = Outcome::SendOrReceiveFailed;
        return result;
    }
    // The reply less its CR LF; a reply too short to carry one leaves nothing.
    std::string_view reply(buffer, received >= 2 ? static_cast<std::size_t>(received) - 2 : 0);
    if (StartsWithOk(std::string_view(buffer, static_cast<std::size_t>(received)))) {
        result.outcome = Outcome::Ok;
        result.text = PlainText(reply.size() > 3 ? reply.substr(3) : std::string_view());
    } else {
        result.outcome = Outcome::Rejected;
        result.text = PlainText(reply);
    }
    return result;
}

int FetchResult::Count() const
{
    if (records.empty() || records.front().size() <= 10)
        return 0;
    return static_cast<int>(records.size());
}

FetchResult GatewayFetch(Socket socket, std::string_view frame, const FetchOptions& options)
{
    FetchResult result;
    Drain(socket, 512);
    if (WaitWritable(socket, ScaledWait(kReplyWaitMs)) <= 0) {
        result.outcome = Outcome::NotWritable;
        return result;
    }
    if (SendFrame(socket, frame) < 1) {
        result.outcome = Outcome::SendFailed;
        return result;
    }
    Pause(kPauseMs);
    if (WaitReadable(socket, ScaledWait(kReplyWaitMs)) <= 0) {
        result.outcome = Outcome::NoReply;
        return result;
    }
    char buffer[512] = {};
    if (Receive(socket, buffer, kRecordHead) < 1) {
        result.outcome = Outcome::ReadFailed;
        return result;
    }
    std::string_view head(buffer, 2);
    if (head == "ER") {
        // Only a digit is an error code; anything else is a head we cannot read.
        if (buffer[3] < '0' || buffer[3] > '9') {
            result.outcome = Outcome::ReadFailed;
            return result;
        }
        result.outcome = Outcome::ErrorReply;
        result.errorDigit = buffer[3] - '0';
        return result;
    }
    if (head == "OK") {
        result.outcome = Outcome::Nothing;
        return result;
    }
    if (head != "ZZ") {
        result.outcome = Outcome::UnknownHead;
        return result;
    }
    // Every later receive is awaited too: a gateway that stalls after a head
    // or inside a record ends the fetch within the reply wait. A tail cut
    // short is kept as far as it came, less its last two bytes, as a tail
    // shorter than its length always was.
    result.outcome = Outcome::Ok;
    for (;;) {
        // A record whose length the buffer cannot take ends the fetch; what
        // was read so far counts.
        int length = RecordLength(buffer);
        if (length < 0)
            break;
        std::memset(buffer, 0, sizeof buffer);
        const std::size_t tail = static_cast<std::size_t>(length) - kRecordHead;
        bool stalled = false;
        const std::size_t received = ReceiveAll(socket, buffer, tail, stalled);
        if (received < 1) {
            if (stalled && result.records.empty())
                result.outcome = Outcome::NoTail;
            break;
        }
        std::string_view text = PlainText(std::string_view(buffer, received >= 2 ? received - 2 : 0));
        result.records.emplace_back(text.substr(0, std::min(text.size(), options.maxTextBytes)));
        // A tail cut short (the gateway closed or stalled) ends the fetch.
        if (received < tail || result.records.size() >= static_cast<std::size_t>(kMaxRecords))
            break;
        std::memset(buffer, 0, sizeof buffer);
        if (WaitReadable(socket, ScaledWait(kReplyWaitMs)) <= 0 || Receive(socket, buffer, kRecordHead) < 1
            || std::string_view(buffer, 2) == "ED")
            break;
    }
    return result;
}

ReplyResult GatewayQuery(Socket socket)
{
    ReplyResult result = ShortExchange(socket, "UR000008");
    if (result.outcome == Outcome::Ok && !EndsWithOk(result.reply))
        result.outcome = Outcome::NotOk;
    return result;
}

int ParseBalance(std::string_view reply)
{
    std::size_t comma = reply.find(',');
    return ParseDecimal(reply.substr(0, std::min<std::size_t>(comma, 15)));
}

int ParseUsed(std::string_view reply)
{
    std::size_t comma = reply.substr(0, 15).find(',');
    std::size_t start = comma != std::string_view::npos ? comma + 1 : 16;
    if (start >= reply.size())
        return 0;
    std::string_view rest = reply.substr(start);
    return ParseDecimal(rest.substr(0, std::min<std::size_t>(rest.find(','), 15)));
}

ValueResult GatewayTopUp(Socket socket, std::string_view text1, std::string_view text2,
                         bool requireMoreThanOk)
{
    std::string body;
    body.append(",").append(text1).append(",").append(text2);
    ReplyResult reply = ShortExchange(socket, BuildFrame("UC", body));
    ValueResult result;
    result.outcome = reply.outcome;
    if (reply.outcome != Outcome::Ok)
        return result;
    if (!EndsWithOk(reply.reply) || (requireMoreThanOk && reply.reply.size() <= 2)) {
        result.outcome = Outcome::NotOk;
        return result;
    }
    if (reply.reply.size() > 9) {
        std::string_view rest = std::string_view(reply.reply).substr(9);
        result.value = ParseDecimal(rest.substr(0, std::min<std::size_t>(rest.find(','), 11)));
    }
    return result;
}

Outcome GatewayChangePassword(Socket socket, std::string_view account, std::string_view oldPassword,
                              std::string_view newPassword, bool fillShortPasswords)
{
    auto filled = [fillShortPasswords](std::string_view password) {
        std::string text(password);
        if (fillShortPasswords && text.size() < 6)
            text.append(6 - text.size(), '0');
        return text;
    };
    std::string body;
    body.append(",").append(account);
    body.append(",").append(filled(oldPassword));
    body.append(",").append(filled(newPassword));
    ReplyResult reply = ShortExchange(socket, BuildFrame("UM", body));
    if (reply.outcome != Outcome::Ok)
        return reply.outcome;
    return StartsWithOk(reply.reply) ? Outcome::Ok : Outcome::NotOk;
}

void GatewayDisconnect(Socket socket)
{
    if (socket >= 1)
        ::close(socket);
}

}  // namespace pelmora
