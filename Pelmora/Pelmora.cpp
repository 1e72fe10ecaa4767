// The exported C functions: each runs one exchange and maps its outcome to
// the function's result range.

#include "Pelmora.h"

#include "GatewayProtocol.h"
#include "ResultCodes.h"

#include <algorithm>
#include <cstring>

using namespace pelmora;

namespace {

// Copies a text into a caller's buffer of the given size, NUL-terminated.
void CopyText(char* buffer, std::size_t size, std::string_view text)
{
    // Callers may pass no buffer, and the text is then dropped while the result code still stands.
    if (!buffer)
        return;
    // One byte is kept for the NUL, so size must be at least 1. A longer text is cut at size - 1
    // bytes.
    std::size_t length = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

// The reply buffer is written only for Ok and Rejected; on other outcomes it keeps what the caller
// had in it.
int SendResultCode(const SendResult& result, char* reply)
{
    switch (result.outcome) {
    case Outcome::Ok:
        CopyText(reply, PELMORA_REPLY_BUFFER, result.text);
        return 1;
    case Outcome::Rejected:
        CopyText(reply, PELMORA_REPLY_BUFFER, result.text);
        return 0;
    case Outcome::NotWritable:
        return -1;
    case Outcome::NoReply:
        return -2;
    // A failed send or receive shares 0 with a rejection, but leaves reply untouched.
    default:
        return 0;
    }
}

// Records go into fixed slots of PELMORA_RECORD_SLOT bytes, and a fetch yields up to kMaxRecords
// of them, so the caller's buffer must hold that many slots. Slots past the last record are not
// cleared.
int FetchResultCode(const FetchResult& result, char* records)
{
    switch (result.outcome) {
    case Outcome::Ok:
        if (records) {
            for (std::size_t k = 0; k < result.records.size(); ++k)
                CopyText(records + PELMORA_RECORD_SLOT * k, PELMORA_RECORD_SLOT, result.records[k]);
        }
        // This can be 0 although texts were copied above, when the first one has 10 bytes or
        // fewer.
        return result.Count();
    case Outcome::ErrorReply:
        // Digits 0 to 9 give -10 to -19 (3 gives -13), which stays clear of the wait and send
        // codes -1 to -4.
        return -10 - result.errorDigit;
    case Outcome::NotWritable:
        return -1;
    case Outcome::SendFailed:
        return -2;
    case Outcome::NoReply:
    case Outcome::NoTail: // the records did not come within the wait either
        return -3;
    case Outcome::ReadFailed:
        return -4;
    default:
        return 0;  // nothing, or a head not known
    }
}

}  // namespace

extern "C" {

PELMORA_API int TelvaneConnect(const char* host, int port, const char* account, const char* password)
{
    return ConnectResultCode(
        GatewayConnect(TextOf(host), port, TextOf(account), TextOf(password), kReplyWaitMs));
}

PELMORA_API int TelvaneDisConnect(int handle)
{
    GatewayDisconnect(handle);
    return 1;
}

PELMORA_API int TelvaneSendSingleSms(int handle, const char* number, const char* text, char* reply)
{
    return SendResultCode(GatewaySend(handle, TextOf(number), TextOf(text), 11, 1), reply);
}

PELMORA_API int TelvaneSendMultSms(int handle, const char* numbers, const char* text, int count, char* reply)
{
    // Count goes into the frame as given; it is not derived from the list as in TelvaneSendSms.
    return SendResultCode(GatewaySend(handle, TextOf(numbers), TextOf(text), 13, count), reply);
}

PELMORA_API int TelvaneSendSms(int handle, char* numbers, const char* text, char* reply)
{
    std::size_t length = numbers ? std::strlen(numbers) : 0;
    // This writes into the caller's own list, so numbers must be writable memory. Only one
    // trailing comma is removed.
    if (length > 0 && numbers[length - 1] == ',')
        numbers[--length] = '\0';  // callers see their list without the trailing comma
    std::string_view list(numbers ? numbers : "", length);
    // Numbers are counted by their commas: "a,b," was cut to "a,b", which gives 2 and command 13.
    // An empty or null list still counts as 1 and takes command 11.
    int count = 1 + static_cast<int>(std::count(list.begin(), list.end(), ','));
    return SendResultCode(GatewaySend(handle, list, TextOf(text), count == 1 ? 11 : 13, count), reply);
}

PELMORA_API int TelvaneGetSms(int handle, char* records)
{
    FetchOptions options;
    // Leaves room for the NUL, so CopyText never has to shorten a record.
    options.maxTextBytes = PELMORA_RECORD_SLOT - 1;
    return FetchResultCode(GatewayFetch(handle, kInboxFrame, options), records);
}

PELMORA_API int TelvaneGetStatus(int handle, char* records)
{
    FetchOptions options;
    options.maxTextBytes = PELMORA_RECORD_SLOT - 1;
    return FetchResultCode(GatewayFetch(handle, kStatusFrame, options), records);
}

PELMORA_API int TelvaneQueryBalance(int handle)
{
    ReplyResult result = GatewayQuery(handle);
    // For a reply "120,30,OK" this gives 120, and TelvaneQueryUsed gives 30.
    return result.outcome == Outcome::Ok ? ParseBalance(result.reply)
                                         : AccountFailureCode(result.outcome, -150);
}

PELMORA_API int TelvaneQueryUsed(int handle)
{
    ReplyResult result = GatewayQuery(handle);
    return result.outcome == Outcome::Ok ? ParseUsed(result.reply)
                                         : AccountFailureCode(result.outcome, -160);
}

PELMORA_API int TelvaneReinforce(int handle, const char* text1, const char* text2)
{
    // With true, a bare "OK" becomes NotOk instead of a value of 0.
    ValueResult result = GatewayTopUp(handle, TextOf(text1), TextOf(text2), true);
    return result.outcome == Outcome::Ok ? result.value : AccountFailureCode(result.outcome, -170);
}

PELMORA_API int TelvaneChangePassword(int handle, const char* account, const char* oldPassword,
                                      const char* newPassword)
{
    // With true, both passwords are filled to 6 bytes, so "123" is sent as "123000".
    Outcome outcome =
        GatewayChangePassword(handle, TextOf(account), TextOf(oldPassword), TextOf(newPassword), true);
    return outcome == Outcome::Ok ? 1 : AccountFailureCode(outcome, -180);
}

}  // extern "C"
