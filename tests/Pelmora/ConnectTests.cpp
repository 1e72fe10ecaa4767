// Connecting, logging in and disconnecting.

#include "GatewayFixture.h"

#include <chrono>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace pelmoratest;
using namespace std::chrono_literals;
using sim::Action;
using sim::Exchange;

namespace {

// Parameters show as their case name in test listings.
template <typename Case>
    requires requires(const Case& c) { c.name; }
// The constraint limits this overload to types with a name member. GoogleTest finds it by
// argument-dependent lookup, because it shares a namespace with the case structs.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

struct LoginCase {
    std::string name;
    std::string account;
    std::string password;
    std::string frame;
};

class LoginFrame : public GatewayTest, public ::testing::WithParamInterface<LoginCase> {};

// Connects directly instead of through Connect(), which would clear the login frame that is
// compared here.
TEST_P(LoginFrame, IsSentWholeAndAccepted)
{
    const LoginCase& c = GetParam();
    // Replaces the account that SetUp() registered, so it has to come before the login.
    gateway.SetAccount(c.account, c.password);
    handle = TelvaneConnect("127.0.0.1", gateway.Port(), c.account.c_str(), c.password.c_str());
    EXPECT_GE(handle, 1);
    EXPECT_EQ(Frames(), std::vector<std::string>{c.frame});
}

// The six digits count the whole frame, themselves included: 2 bytes of command, 6 digits and the
// rest. For abc and de the rest is ",abc,de", 7 bytes, so 2 + 6 + 7 = 15.
INSTANTIATE_TEST_SUITE_P(
    Pelmora, LoginFrame,
    ::testing::Values(LoginCase{"ShortFields", "abc", "de", "Uh000015,abc,de"},
                      LoginCase{"EmptyFields", "", "", "Uh000010,,"},
                      LoginCase{"GbkPassword", "acct", "\xC3\xDC\xC2\xEB", "Uh000018,acct,\xC3\xDC\xC2\xEB"},
                      // Beyond the gateway's 245 bytes the frame is still built whole.
                      LoginCase{"LongFields", std::string(200, 'a'), std::string(100, 'p'),
                                "Uh000310," + std::string(200, 'a') + "," + std::string(100, 'p')}),
    [](const auto& info) { return info.param.name; });

struct ConnectFailureCase {
    std::string name;
    Exchange exchange;
    Action action;
    int expected;
};

class ConnectFailure : public GatewayTest, public ::testing::WithParamInterface<ConnectFailureCase> {};

// The result is not kept in handle, so TearDown() has nothing to disconnect; the gateway's count
// of open connections shows whether a failed connect left its socket behind.
TEST_P(ConnectFailure, ReturnsTheStepAndLeavesNothingOpen)
{
    const ConnectFailureCase& c = GetParam();
    gateway.Script(c.exchange, c.action);
    EXPECT_EQ(TelvaneConnect("127.0.0.1", gateway.Port(), kAccount, kPassword), c.expected);
    EXPECT_TRUE(gateway.WaitForOpenConnections(0, 5s));
}

// Works on its own copy of the action. Without the delay a reset might arrive while the connection
// is still being made, and the case would no longer be sure to test the greeting.
Action Later(Action action)
{
    // The gateway acts once the client's connect has surely returned.
    action.delayMs = 50;
    return action;
}

// The same event gives different codes at the two steps: silence is -3 at the greeting but -9 at
// the login, a close is -5 and then -8, and a reset is -4 and then -8.
INSTANTIATE_TEST_SUITE_P(
    Pelmora, ConnectFailure,
    ::testing::Values(ConnectFailureCase{"NoGreeting", Exchange::Greeting, Action::Silence(), -3},
                      ConnectFailureCase{"GreetingReset", Exchange::Greeting, Later(Action::Reset()), -4},
                      ConnectFailureCase{"GreetingRejected", Exchange::Greeting, Action::Given("NO\r\n"), -5},
                      ConnectFailureCase{"GreetingOneByte", Exchange::Greeting, Action::Given("O"), -5},
                      ConnectFailureCase{"GreetingClosed", Exchange::Greeting, Later(Action::Close()), -5},
                      ConnectFailureCase{"LoginReplyClosed", Exchange::Login, Action::Close(), -8},
                      ConnectFailureCase{"LoginReplyReset", Exchange::Login, Action::Reset(), -8},
                      ConnectFailureCase{"LoginRejected", Exchange::Login, Action::Given("ER,1\r\n"), -9},
                      ConnectFailureCase{"LoginUnanswered", Exchange::Login, Action::Silence(), -9}),
    [](const auto& info) { return info.param.name; });

TEST_F(GatewayTest, WrongPasswordIsRejected)
{
    EXPECT_EQ(TelvaneConnect("127.0.0.1", gateway.Port(), kAccount, "wrong"), -9);
}

// A port on 127.0.0.1 where nothing listens.
int ClosedPort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, which makes bind pick a free one; getsockname then reads back which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

TEST(PelmoraConnect, UnreachableHostsGiveMinusTwo)
{
    EXPECT_EQ(TelvaneConnect("", 9000, kAccount, kPassword), -2) << "an empty host is not looked up";
    EXPECT_EQ(TelvaneConnect(nullptr, 9000, kAccount, kPassword), -2);
    EXPECT_EQ(TelvaneConnect("127.0.0.1", ClosedPort(), kAccount, kPassword), -2);
}

// A listener on 127.0.0.1 that accepts nobody and whose queue is full: a
// further connect is never answered and ends within the connect wait.
TEST(PelmoraConnect, AListenerThatNeverAnswersEndsWithinTheWait)
{
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, so that a connect which the full queue leaves unanswered does not hold up
        // the test. The descriptors stay open until the call under test has returned, to keep the
        // queue occupied.
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(fd);
    }
    // No connection or no greeting within the wait: both are the documented failures.
    const int result = TelvaneConnect("127.0.0.1", ntohs(address.sin_port), kAccount, kPassword);
    // Which code comes depends on whether the kernel completes the handshake: without it the
    // connect wait runs out (-2), with it nobody sends a greeting (-3).
    EXPECT_TRUE(result == -2 || result == -3) << result;
    for (int fd : fillers)
        ::close(fd);
    ::close(listener);
}

class HostForm : public GatewayTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(HostForm, Connects)
{
    handle = TelvaneConnect(GetParam(), gateway.Port(), kAccount, kPassword);
    EXPECT_GE(handle, 1);
}

INSTANTIATE_TEST_SUITE_P(Pelmora, HostForm, ::testing::Values("127.0.0.1", "127.1", "localhost"),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 c = (c == '.') ? '_' : c;
                             return name;
                         });

TEST(PelmoraConnect, HandleIsNeverZeroEvenWhenDescriptorZeroIsFree)
{
    sim::SimGateway gateway;
    ASSERT_TRUE(gateway.Start());
    gateway.SetAccount(kAccount, kPassword);
    // Keeps a duplicate of descriptor 0 at 3 or above before 0 is closed; the next descriptor
    // opened then gets 0, the lowest free number. The result is -1 when 0 was not open, and then
    // nothing is restored below.
    int savedInput = ::fcntl(0, F_DUPFD_CLOEXEC, 3);
    ::close(0);
    int handle = TelvaneConnect("127.0.0.1", gateway.Port(), kAccount, kPassword);
    TelvaneDisConnect(handle);
    gateway.Stop();  // before descriptor 0 is given back: the gateway may hold it
    if (savedInput >= 0) {
        ::dup2(savedInput, 0);
        ::close(savedInput);
    }
    EXPECT_GE(handle, 1);
}

TEST_F(GatewayTest, DisconnectClosesWithoutAFrameAndAlwaysReturnsOne)
{
    Connect();
    EXPECT_EQ(TelvaneDisConnect(handle), 1);
    EXPECT_TRUE(gateway.WaitForOpenConnections(0, 5s));
    // Connect() cleared the login frame, so an empty list means that disconnecting sent nothing.
    EXPECT_TRUE(Frames().empty());
    EXPECT_EQ(TelvaneDisConnect(handle), 1) << "already closed";
    // Keeps TearDown() from disconnecting this handle again, as its number may by then belong to
    // another descriptor.
    disconnected = true;
}

TEST(PelmoraDisconnect, LeavesHandlesBelowOneAlone)
{
    // Gives the descriptor flags, or -1 when 0 is not open; comparing before and after works in
    // both cases.
    int inputState = ::fcntl(0, F_GETFD);
    EXPECT_EQ(TelvaneDisConnect(0), 1);
    EXPECT_EQ(TelvaneDisConnect(-5), 1);
    EXPECT_EQ(::fcntl(0, F_GETFD), inputState) << "descriptor 0 was touched";
}

}  // namespace
