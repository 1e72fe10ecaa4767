#pragma once
// Shared parts of the simulated device libraries.
//
// Environment (read at every call, so a test can change it between calls):
//   SUITE_SIM_CARD_FILE  the card on the device: "key=value" lines; each
//                        library keeps its own keys. Default:
//                        <program folder>/simcard-<library>.txt
//   SUITE_SIM_LOG_FILE   every call appended as one line
//                        "<library>: <function>(<arguments>) = <result>".
//                        Default: <program folder>/simdevices.log
//   SUITE_SIM_FAIL       functions to fail, separated by commas, blanks or
//                        lines: "Name" gives the function's failure result,
//                        "Name=value" that value; "Library:Name" names one
//                        library's function only. The function then does
//                        nothing else.
//   SUITE_SIM_FAIL_FILE  the same in a file; default <program folder>/simfail.txt
//   SUITE_SIM_HOLD       functions after which the program is stopped, as a
//                        power cut would find it: once a named call
//                        ("Name" or "Library:Name") has done its work, the
//                        library prints "held" on standard output and waits
//                        there until the process is ended.
// The program folder is SUITE_APP_DIR, else the executable's folder.
//
// The card file, the log and the failure file are read and written by the
// programs' own rule (platform/FileRule.h): never through a link or into a
// file another user could have placed, at the name or on the folders on
// its way; the card file is replaced whole, in its folder.

#include <map>
#include <optional>
#include <string>

namespace simkit {

using Card = std::map<std::string, std::string>;

std::string ProgramFolder();
std::string CardFilePath(const std::string& library);
// The card on the device; nullopt when there is none (no card file).
std::optional<Card> LoadCard(const std::string& library);
// Puts the card on the device (writes the card file).
bool SaveCard(const std::string& library, const Card& card);

// The forced result for this call, when one was asked for.
std::optional<int> ForcedResult(const std::string& library, const std::string& function, int failure);

void LogCall(const std::string& library, const std::string& call, int result);

// Never returns when SUITE_SIM_HOLD names the call (see above).
void HoldIfAsked(const std::string& library, const std::string& function);

// Argument forms for the log.
std::string Quote(const char* text);
std::string QuoteBytes(const char* bytes, int size);
std::string Hex(const unsigned char* bytes, int size);
std::string FromHex(const std::string& hex);

} // namespace simkit
