// Simulated magnetic-card encoder (lock kind 2). The card's track is kept in
// the card file as ltkj.lock, ltkj.start, ltkj.serial, ltkj.unit,
// ltkj.duration, ltkj.flag; without a card file a blank card lies on the
// encoder. Results: 0 success, 1 failure (also the forced failure), 2 port
// not open, 3 blank card.

#include <sim/devicekit/SimDeviceKit.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Stands in for the encoder hardware by answering each exported call from a flag for the open port
// and a card held in the simulation kit's store. The calls first ask for a forced result, which
// ends the call before the port flag or the card is touched. Reading and writing then need
// mif_selecom to have succeeded, and what tem_writemsdata1 saves is what tem_readmsdata1 later
// loads. Every return goes through Finish, so each outcome is logged.
#define SIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const char* const kLibrary = "rfwrcom32";
constexpr int kLockBytes = 8;
constexpr int kExtraBytes = 10;
bool g_portOpen = false;

int Finish(const std::string& call, int result)
{
    simkit::LogCall(kLibrary, call, result);
    return result;
}

// Copies at most `size` bytes, zero-filling the rest; no terminator beyond.
void PutField(char* buffer, int size, const std::string& text)
{
    if (!buffer)
        return;
    std::memset(buffer, 0, static_cast<size_t>(size));
    std::memcpy(buffer, text.data(), std::min(text.size(), static_cast<size_t>(size)));
}

} // namespace

SIM_EXPORT int mif_selecom(int port, int baud)
{
    const std::string call = "mif_selecom(" + std::to_string(port) + ", " + std::to_string(baud) + ")";
    if (auto forced = simkit::ForcedResult(kLibrary, "mif_selecom", 1))
        return Finish(call, *forced);
    // The port number and baud rate reach only the log, and opening an already open port succeeds
    // again.
    g_portOpen = true;
    return Finish(call, 0);
}

SIM_EXPORT int mif_closecom()
{
    if (auto forced = simkit::ForcedResult(kLibrary, "mif_closecom", 1))
        return Finish("mif_closecom()", *forced);
    if (!g_portOpen)
        return Finish("mif_closecom()", 2);
    g_portOpen = false;
    return Finish("mif_closecom()", 0);
}

SIM_EXPORT int tem_readmsdata1(char* lockData, char* extra)
{
    if (auto forced = simkit::ForcedResult(kLibrary, "tem_readmsdata1", 1))
        return Finish("tem_readmsdata1()", *forced);
    if (!g_portOpen)
        return Finish("tem_readmsdata1()", 2);
    const auto card = simkit::LoadCard(kLibrary);
    // A stored card without a lock entry counts as blank too, and the caller's buffers stay
    // untouched.
    if (!card || !card->count("ltkj.lock"))
        return Finish("tem_readmsdata1()", 3);
    const auto value = [&](const char* key) { return card->count(key) ? card->at(key) : std::string(); };
    char serial[8];
    // Keeps the last two digits: 7 gives "07", 123 gives "23", and a missing serial gives "00".
    std::snprintf(serial, sizeof serial, "%02d", std::atoi(value("ltkj.serial").c_str()) % 100);
    PutField(lockData, kLockBytes, value("ltkj.lock"));
    // An eight-character start plus two serial digits fills all ten bytes, leaving no terminating
    // zero.
    PutField(extra, kExtraBytes, value("ltkj.start") + serial);
    return Finish("tem_readmsdata1() -> " + simkit::QuoteBytes(lockData, kLockBytes), 0);
}

SIM_EXPORT int tem_writemsdata1(const char* lockNumber, const char* start, int serial, int unit, int duration,
                                char flag)
{
    const std::string call = "tem_writemsdata1(" + simkit::Quote(lockNumber) + ", " + simkit::Quote(start) + ", "
        + std::to_string(serial) + ", " + std::to_string(unit) + ", " + std::to_string(duration) + ", "
        + std::to_string(static_cast<int>(flag)) + ")";
    if (auto forced = simkit::ForcedResult(kLibrary, "tem_writemsdata1", 1))
        return Finish(call, *forced);
    if (!g_portOpen)
        return Finish(call, 2);
    if (!lockNumber || !start)
        return Finish(call, 1);
    // Starting from the stored card keeps its entries under other keys.
    simkit::Card card = simkit::LoadCard(kLibrary).value_or(simkit::Card());
    // Only the first eight bytes are kept, so "123456789" is stored as "12345678".
    card["ltkj.lock"] = std::string(lockNumber).substr(0, kLockBytes);
    card["ltkj.start"] = start;
    card["ltkj.serial"] = std::to_string(serial);
    card["ltkj.unit"] = std::to_string(unit);
    card["ltkj.duration"] = std::to_string(duration);
    // Stored as the character's numeric code, so '1' becomes "49".
    card["ltkj.flag"] = std::to_string(static_cast<int>(flag));
    return Finish(call, simkit::SaveCard(kLibrary, card) ? 0 : 1);
}
