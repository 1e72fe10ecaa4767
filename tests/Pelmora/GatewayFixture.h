#pragma once
// A simulated gateway on 127.0.0.1 and one Pelmora session with it, plus the
// ways to break that session which the error-path tests share.

#include <Pelmora/Pelmora.h>
#include <sim/gateway/SimGateway.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace pelmoratest {

inline constexpr const char* kAccount = "acct";
inline constexpr const char* kPassword = "secret1";

// How a test breaks the session before or during the exchange under test.
enum class Fault {
    ClosedHandle,      // the caller disconnected already
    FullSendBuffer,    // the gateway stopped reading and the socket is full
    NoReply,           // the gateway stays silent
    GatewayCloses,     // the gateway closes the connection on the request
    GatewayResets,     // the gateway resets the connection on the request
    ResetBeforehand,   // the connection was reset before the exchange began
};

std::string FaultName(Fault fault);

class GatewayTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Logs in and forgets the login frame; fails the test when refused.
    void Connect();
    // Connects and arranges the fault for the next exchange of that kind.
    void ConnectWithFault(Fault fault, sim::Exchange exchange);

    // The frames received since the login.
    std::vector<std::string> Frames() const { return gateway.Frames(); }

    sim::SimGateway gateway;
    int handle = 0;
    bool disconnected = false;  // the test closed the session itself
};

// A buffer of the given size filled with '#', to see what a call wrote.
std::vector<char> GuardedBuffer(std::size_t size);
// True when no byte of the buffer from `from` on was written.
bool UntouchedFrom(const std::vector<char>& buffer, std::size_t from);

// Waits until data, the end of the stream or an error is pending on the
// socket, so that a test knows the gateway's bytes have arrived.
bool WaitForPending(int fd);

// Writes to the socket until it takes no more.
void FillSendBuffer(int fd);

// A GBK text of n times the character 你.
std::string GbkCharacters(int n);

// A request frame as the gateway expects it: command, six-digit total length, body.
std::string FrameOf(std::string_view command, std::string_view body);

// One fetch record as the gateway sends it: "ZZ", total length, ",", text, CR LF.
std::string RecordBytes(std::string_view text);

}  // namespace pelmoratest
