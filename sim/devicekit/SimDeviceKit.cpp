/*
 * Gives the simulated device libraries their common ground: a card kept as key=value lines,
 * results forced from outside, a call log and text forms for bytes. A device function asks
 * ForcedResult first, then loads the card, changes it and saves it whole, and ends in LogCall.
 * Nothing is cached between calls, so a card or failure file edited while the program runs takes
 * effect at the next call. Files are opened and replaced through the platform's file rules.
 */
#include "SimDeviceKit.h"

#include <platform/FileRule.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

namespace simkit {

namespace {

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

namespace rule = platform::filerule;

// The largest card or failure file read: each holds a few lines.
constexpr size_t kReadLimit = 1 << 20;

// The content of a file of the installation's own (the program's rule: no
// link or file another user put there); empty when there is none.
std::string ReadOwn(const std::string& path, bool* exists = nullptr)
{
    rule::Target target;
    struct stat status;
    const rule::Descriptor file(rule::OpenOwnFile(path, target, status));
    // Lets LoadCard tell an empty file, which is a blank card, from one that could not be opened.
    if (exists)
        *exists = file.Valid();
    std::string text;
    char buffer[4096];
    while (file.Valid() && text.size() < kReadLimit) {
        const ssize_t got = ::read(file.Get(), buffer, sizeof buffer);
        // A read error ends the loop like the end of the file, and what was read so far is
        // returned.
        if (got <= 0)
            break;
        text.append(buffer, size_t(got));
    }
    return text;
}

// Tests one entry of the form [library:]function[=result]. "dculc:IC_Write=-2" forces -2 in that
// library only; "ReadCard" without a library hits every library that has such a function and gives
// its own failure value.
bool Matches(const std::string& entry, const std::string& library, const std::string& function, int failure,
             std::optional<int>& result)
{
    std::string name = entry;
    std::string value;
    // The value is cut off first, so the colon is looked for in the name part only.
    if (const auto equals = name.find('='); equals != std::string::npos) {
        value = name.substr(equals + 1);
        name.resize(equals);
    }
    if (const auto colon = name.find(':'); colon != std::string::npos) {
        if (name.substr(0, colon) != library)
            return false;
        name = name.substr(colon + 1);
    }
    if (name != function)
        return false;
    // "IC_Read=" with nothing after the sign counts as no value and gives the default failure.
    result = value.empty() ? failure : std::atoi(value.c_str());
    return true;
}

std::optional<int> Search(const std::string& list, const std::string& library, const std::string& function,
                          int failure)
{
    std::string entry;
    std::optional<int> result;
    // Runs one step past the end, where a made-up comma closes the last entry. Empty entries
    // between separators are skipped, and the first match wins.
    for (size_t i = 0; i <= list.size(); ++i) {
        const char c = i < list.size() ? list[i] : ',';
        if (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (!entry.empty() && Matches(entry, library, function, failure, result))
                return result;
            entry.clear();
        } else {
            entry += c;
        }
    }
    return std::nullopt;
}

} // namespace

std::string ProgramFolder()
{
    std::string folder = Environment("SUITE_APP_DIR");
    if (!folder.empty())
        return folder;
    char path[PATH_MAX] = {};
    // readlink adds no terminating zero, so the text is built from the returned length.
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return ".";
    folder.assign(path, static_cast<size_t>(length));
    const auto slash = folder.rfind('/');
    return slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
}

std::string CardFilePath(const std::string& library)
{
    // When set, the variable names one file for all libraries, which then share a card; each
    // library therefore changes only its own keys.
    const std::string path = Environment("SUITE_SIM_CARD_FILE");
    return path.empty() ? ProgramFolder() + "/simcard-" + library + ".txt" : path;
}

std::optional<Card> LoadCard(const std::string& library)
{
    bool exists = false;
    std::istringstream in(ReadOwn(CardFilePath(library), &exists));
    if (!exists)
        return std::nullopt;
    Card card;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto equals = line.find('=');
        // Splits at the first '=', so a value may contain more of them: "a=b=c" stores "b=c" under
        // "a". Lines without '=' are skipped and are gone after the next SaveCard; of repeated
        // keys the last counts.
        if (equals != std::string::npos)
            card[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return card;
}

bool SaveCard(const std::string& library, const Card& card)
{
    std::string text;
    for (const auto& [key, value] : card)
        text += key + '=' + value + '\n';
    // Replaced whole in its folder, never written through a link or into
    // a file another user put there.
    const std::string path = CardFilePath(library);
    const rule::Target target = rule::ResolveFile(path, false);
    return target.reach == rule::Reach::Usable
        && rule::SaveReached(
               target, [&text](int fd) { return rule::WriteAll(fd, text.data(), text.size()); },
               rule::ModeToKeep(path))
        == 0;
}

std::optional<int> ForcedResult(const std::string& library, const std::string& function, int failure)
{
    // The environment list goes before the file: the file is consulted only when no entry there
    // matches.
    if (auto result = Search(Environment("SUITE_SIM_FAIL"), library, function, failure))
        return result;
    std::string file = Environment("SUITE_SIM_FAIL_FILE");
    if (file.empty())
        file = ProgramFolder() + "/simfail.txt";
    return Search(ReadOwn(file), library, function, failure);
}

void HoldIfAsked(const std::string& library, const std::string& function)
{
    // Only the presence of a matching entry counts here; its value is ignored.
    if (!Search(Environment("SUITE_SIM_HOLD"), library, function, 0))
        return;
    std::printf("held\n");
    // Output to a pipe is buffered, so without the flush a waiting process would not see the line.
    std::fflush(stdout);
    // pause returns after a handled signal, so the loop keeps the process held until it is ended
    // from outside.
    for (;;)
        ::pause();
}

void LogCall(const std::string& library, const std::string& call, int result)
{
    std::string path = Environment("SUITE_SIM_LOG_FILE");
    if (path.empty())
        path = ProgramFolder() + "/simdevices.log";
    // Appended by the rule: never through a link or into a file another
    // user put there.
    rule::Target target;
    const rule::Descriptor log(rule::OpenForWriting(path, O_WRONLY | O_APPEND | O_CREAT, 0600, target));
    // A log that cannot be opened is passed over silently, so logging does not change a device
    // call's result.
    if (!log.Valid())
        return;
    const std::string line = library + ": " + call + " = " + std::to_string(result) + "\n";
    rule::WriteAll(log.Get(), line.data(), line.size());
}

std::string Quote(const char* text)
{
    if (!text)
        return "NULL";
    return QuoteBytes(text, -1);
}

// A negative size means the text ends at its zero byte; otherwise exactly `size` bytes are taken,
// zeros included (as \x00). Control characters are escaped, a tab as \x09, so a logged call stays
// on one line.
std::string QuoteBytes(const char* bytes, int size)
{
    if (!bytes)
        return "NULL";
    std::string out = "\"";
    for (int i = 0; size < 0 ? bytes[i] != '\0' : i < size; ++i) {
        // Without the unsigned type, bytes from 0x80 up could be negative and would be taken for
        // control characters.
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string Hex(const unsigned char* bytes, int size)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < size; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// Never fails: a character that is no hex digit counts as 0, and an odd last digit is dropped, so
// "0a1" gives the single byte 0x0a.
std::string FromHex(const std::string& hex)
{
    const auto value = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return 0;
    };
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(value(hex[i]) * 16 + value(hex[i + 1]));
    return out;
}

} // namespace simkit
