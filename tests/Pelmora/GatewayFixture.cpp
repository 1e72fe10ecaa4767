/*
 * Gives each test its own simulated gateway and, on request, a logged-in session with it, and ends
 * both afterwards. Connect() keeps the session in the shared handle, and ConnectWithFault() builds
 * on it to break the session at a chosen point. The frame builders supply expected bytes, and the
 * '#'-filled buffers show what a library call wrote.
 */
#include "GatewayFixture.h"

#include <cerrno>
#include <chrono>
#include <cstdio>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pelmoratest {

using namespace std::chrono_literals;

std::string FaultName(Fault fault)
{
    switch (fault) {
    case Fault::ClosedHandle:
        return "ClosedHandle";
    case Fault::FullSendBuffer:
        return "FullSendBuffer";
    case Fault::NoReply:
        return "NoReply";
    case Fault::GatewayCloses:
        return "GatewayCloses";
    case Fault::GatewayResets:
        return "GatewayResets";
    case Fault::ResetBeforehand:
        return "ResetBeforehand";
    }
    return "Unknown";
}

void GatewayTest::SetUp()
{
    ASSERT_TRUE(gateway.Start());
    gateway.SetAccount(kAccount, kPassword);
}

void GatewayTest::TearDown()
{
    // Skips a session that was never made (handle is 0 or a negative code) and one that the test
    // closed itself.
    if (handle > 0 && !disconnected)
        TelvaneDisConnect(handle);
    gateway.Stop();
}

void GatewayTest::Connect()
{
    handle = TelvaneConnect("127.0.0.1", gateway.Port(), kAccount, kPassword);
    ASSERT_GE(handle, 1);
    gateway.ClearFrames();
}

// Faults tied to the login reply are scripted before Connect(), those tied to a later request
// after it. ResetBeforehand needs both waits: one for the gateway to drop the connection, one for
// the reset to reach the client.
void GatewayTest::ConnectWithFault(Fault fault, sim::Exchange exchange)
{
    using Then = sim::Action::Then;
    switch (fault) {
    case Fault::ClosedHandle:
        Connect();
        TelvaneDisConnect(handle);
        disconnected = true;
        break;
    case Fault::FullSendBuffer:
        gateway.Script(sim::Exchange::Login, sim::Action::Normal(Then::StopReading));
        Connect();
        FillSendBuffer(handle);
        break;
    case Fault::NoReply:
        Connect();
        gateway.Script(exchange, sim::Action::Silence());
        break;
    case Fault::GatewayCloses:
        Connect();
        gateway.Script(exchange, sim::Action::Close());
        break;
    case Fault::GatewayResets:
        Connect();
        gateway.Script(exchange, sim::Action::Reset());
        break;
    case Fault::ResetBeforehand:
        gateway.Script(sim::Exchange::Login, sim::Action::Normal(Then::Reset));
        Connect();
        ASSERT_TRUE(gateway.WaitForOpenConnections(0, 5s));
        ASSERT_TRUE(WaitForPending(handle));
        break;
    }
}

std::vector<char> GuardedBuffer(std::size_t size)
{
    return std::vector<char>(size, '#');
}

bool UntouchedFrom(const std::vector<char>& buffer, std::size_t from)
{
    for (std::size_t i = from; i < buffer.size(); ++i) {
        if (buffer[i] != '#')
            return false;
    }
    return true;
}

bool WaitForPending(int fd)
{
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, 5000) == 1;
}

void FillSendBuffer(int fd)
{
    int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    std::string chunk(65536, 'j');
    for (;;) {
        // MSG_NOSIGNAL turns a broken connection into an error instead of SIGPIPE. A partial write
        // goes round again; the loop ends once the non-blocking socket refuses more.
        ssize_t written = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
    }
    ::fcntl(fd, F_SETFL, flags);
}

std::string GbkCharacters(int n)
{
    std::string text;
    for (int i = 0; i < n; ++i)
        text += "\xC4\xE3";
    return text;
}

std::string FrameOf(std::string_view command, std::string_view body)
{
    char length[16];
    // The length includes its own six digits: "ZZ" with a 20-byte body gives 000028. Six is a
    // minimum width, so a frame of 1000000 bytes would widen the field.
    std::snprintf(length, sizeof length, "%06zu", command.size() + 6 + body.size());
    return std::string(command).append(length).append(body);
}

std::string RecordBytes(std::string_view text)
{
    // Adds 11 bytes around the text, so 500 bytes of text make a record of 511.
    return FrameOf("ZZ", "," + std::string(text) + "\r\n");
}

}  // namespace pelmoratest
