#pragma once
// The gateway's wire protocol: frames, replies and waits of every exchange.
// The C functions and the Java twins are thin wrappers that map the outcomes
// below to their own results. Internal to Pelmora; nothing here is exported.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

using Socket = int;

enum class Outcome {
    Ok,
    StartupFailed,
    ResolveFailed,
    ConnectFailed,
    NoGreeting,
    GreetingReadFailed,
    GreetingRejected,
    NotWritable,
    LoginSendFailed,
    LoginReplyReadFailed,
    LoginRejected,
    SendFailed,
    NoReply,
    ReadFailed,
    SendOrReceiveFailed,
    NotOk,
    Rejected,     // a send answered without "OK"
    ErrorReply,   // a fetch answered "ER" with a digit
    Nothing,      // a fetch answered "OK"
    UnknownHead,  // a fetch answered with a head it does not know
    NoTail,       // a fetch whose first record tail did not come within the reply wait
};

// Waits of the protocol in milliseconds, before the test divisor.
inline constexpr int kReplyWaitMs = 40000;
inline constexpr int kJavaLoginWaitMs = 400000;
inline constexpr int kDrainWaitMs = 40;
inline constexpr int kPauseMs = 120;

inline constexpr int kMaxRecords = 20;

// The fixed fetch frames.
inline constexpr std::string_view kStatusFrame = "ZZ000018,5,1,*,*,*";
inline constexpr std::string_view kInboxFrame = "ZZ000018,7,2,*,*,*";

// A wait of the given length after the process's test divisor is applied.
int ScaledWait(int milliseconds);

// Greater than 0 when the socket became readable (writable) within the time,
// else 0 or less. A handle below 1 or not open is never ready.
int WaitReadable(Socket socket, int milliseconds);
int WaitWritable(Socket socket, int milliseconds);

// The text cut to the gateway's limit of 69 characters; never ends inside a
// double-byte character.
std::string LimitSmsText(std::string_view text);

// A complete request frame: command, six-digit total length and body. Empty
// when the frame would not fit the length field.
std::string BuildFrame(std::string_view command, std::string_view body);

// The send frame for the cut text; empty when it would not fit.
std::string BuildSendFrame(std::string_view numbers, std::string_view text, int command, int count);

struct ConnectResult {
    Outcome outcome = Outcome::StartupFailed;
    Socket socket = -1;
};

// Connects (within the reply wait), reads the greeting and logs in, waiting
// loginWaitMs (before the divisor) for the login reply. On failure nothing
// stays open. Every send and receive of the library is bounded by a wait.
ConnectResult GatewayConnect(std::string_view host, int port, std::string_view account,
                             std::string_view password, int loginWaitMs);

struct SendResult {
    Outcome outcome = Outcome::NotWritable;
    std::string text;  // Ok: the message id; Rejected: the gateway's reply less its CR LF
};

SendResult GatewaySend(Socket socket, std::string_view numbers, std::string_view text, int command,
                       int count);

struct FetchOptions {
    std::size_t maxTextBytes = 254;  // longest record text kept
};

struct FetchResult {
    Outcome outcome = Outcome::NotWritable;
    int errorDigit = 0;                // ErrorReply: 0 to 9
    std::vector<std::string> records;  // Ok: the texts read, at most 20

    // The count callers report: 0 when the first text has 10 bytes or fewer.
    int Count() const;
};

// Every receive of the fetch is awaited for the reply wait at most; a
// gateway that stalls after the records it sent ends the fetch with them.
FetchResult GatewayFetch(Socket socket, std::string_view frame, const FetchOptions& options);

struct ReplyResult {
    Outcome outcome = Outcome::NotWritable;
    std::string reply;
};

// The account query; Ok carries the reply, which ends in "OK".
ReplyResult GatewayQuery(Socket socket);

// Field 1 (balance) and field 2 (amount used) of an account-query reply.
int ParseBalance(std::string_view reply);
int ParseUsed(std::string_view reply);

struct ValueResult {
    Outcome outcome = Outcome::NotWritable;
    int value = 0;
};

// The top-up; requireMoreThanOk rejects a reply of just "OK".
ValueResult GatewayTopUp(Socket socket, std::string_view text1, std::string_view text2,
                         bool requireMoreThanOk);

// The password change; fillShortPasswords fills passwords below 6 bytes with "0".
Outcome GatewayChangePassword(Socket socket, std::string_view account, std::string_view oldPassword,
                              std::string_view newPassword, bool fillShortPasswords);

// Closes the session's socket; nothing is sent first. Handles below 1 are ignored.
void GatewayDisconnect(Socket socket);

// A NUL-terminated text pointer as a view; null reads as empty.
inline std::string_view TextOf(const char* text)
{
    return text ? std::string_view(text) : std::string_view();
}

}  // namespace pelmora
