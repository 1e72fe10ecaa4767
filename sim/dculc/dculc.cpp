// Simulated IC card reader with one SLE4442 card (256 bytes of main memory,
// a 3-byte PSC, three attempts). The card lives in the card file:
//   ic.memory    the main memory, 512 hex digits (zeros when missing)
//   ic.psc       the PSC as 6 hex digits (default 490317)
//   ic.attempts  PSC attempts left (default 3; 0 = locked)
// No card file: no card in the reader. One reader, handle 0.
// Results: 0 or more success, -1 reader not open, -2 no card, -3 wrong PSC,
// -4 card locked, -5 bad address, -6 PSC not presented, -7 bad argument.

#include <sim/devicekit/SimDeviceKit.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>

// The functions are looked up by name at run time, so the names must stay unmangled and exported.
#define SIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const char* const kLibrary = "dculc";
constexpr int kMemorySize = 256;
constexpr int kAttempts = 3;

bool g_open = false;
// Whether the right PSC was presented since the port was opened. It is kept here and not in the
// card file, so a new process must present the PSC again before IC_Write.
bool g_pscAccepted = false;

int16_t Finish(const std::string& call, int result)
{
    simkit::LogCall(kLibrary, call, result);
    return static_cast<int16_t>(result);
}

// Gives exactly kMemorySize bytes whatever the file holds, which the range checks in IC_Read and
// IC_Write rely on: "0a0b" becomes two bytes followed by 254 zeros, and excess digits are cut off.
std::string Memory(const simkit::Card& card)
{
    std::string memory = simkit::FromHex(card.count("ic.memory") ? card.at("ic.memory") : std::string());
    memory.resize(kMemorySize, '\0');
    return memory;
}

std::string Lower(std::string text)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

int Attempts(const simkit::Card& card)
{
    return card.count("ic.attempts") ? std::stoi(card.at("ic.attempts")) : kAttempts;
}

} // namespace

SIM_EXPORT int16_t IC_InitComm(int port)
{
    const std::string call = "IC_InitComm(" + std::to_string(port) + ")";
    if (auto forced = simkit::ForcedResult(kLibrary, "IC_InitComm", -1))
        return Finish(call, *forced);
    // Opening again is allowed and drops an accepted PSC. The 0 returned is also the one handle
    // the other functions accept.
    g_open = true;
    g_pscAccepted = false;
    return Finish(call, 0);
}

SIM_EXPORT int16_t IC_Status(int handle)
{
    const std::string call = "IC_Status(" + std::to_string(handle) + ")";
    if (auto forced = simkit::ForcedResult(kLibrary, "IC_Status", -1))
        return Finish(call, *forced);
    if (!g_open || handle != 0)
        return Finish(call, -1);
    // A missing card is reported as 1, not as a negative error. An existing but empty card file
    // still counts as a card, with the default PSC and attempts.
    return Finish(call, simkit::LoadCard(kLibrary) ? 0 : 1);
}

SIM_EXPORT int16_t IC_ExitComm(int handle)
{
    const std::string call = "IC_ExitComm(" + std::to_string(handle) + ")";
    if (auto forced = simkit::ForcedResult(kLibrary, "IC_ExitComm", -1))
        return Finish(call, *forced);
    if (!g_open || handle != 0)
        return Finish(call, -1);
    g_open = false;
    g_pscAccepted = false;
    return Finish(call, 0);
}

SIM_EXPORT int16_t IC_InitType(int handle, int cardType)
{
    const std::string call = "IC_InitType(" + std::to_string(handle) + ", " + std::to_string(cardType) + ")";
    if (auto forced = simkit::ForcedResult(kLibrary, "IC_InitType", -1))
        return Finish(call, *forced);
    if (!g_open || handle != 0)
        return Finish(call, -1);
    // Only type 16 is accepted. The choice is not remembered, so no later call depends on it.
    return Finish(call, cardType == 16 ? 0 : -7);
}

SIM_EXPORT int16_t IC_ReadCount_SLE4442(int handle)
{
    const std::string call = "IC_ReadCount_SLE4442(" + std::to_string(handle) + ")";
    if (auto forced = simkit::ForcedResult(kLibrary, "IC_ReadCount_SLE4442", -2))
        return Finish(call, *forced);
    if (!g_open || handle != 0)
        return Finish(call, -1);
    const auto card = simkit::LoadCard(kLibrary);
    if (!card)
        return Finish(call, -2);
    // The count itself is the result, so 0 here means a locked card and not plain success.
    return Finish(call, Attempts(*card));
}

SIM_EXPORT int16_t IC_CheckPass_4442hex(int handle, const char* psc)
{
    // The PSC is a secret: the log shows only whether one was given.
    const std::string call = "IC_CheckPass_4442hex(" + std::to_string(handle) + ", " + (psc ? "******" : "NULL") + ")";
    if (auto forced = simkit::ForcedResult(kLibrary, "IC_CheckPass_4442hex", -3))
        return Finish(call, *forced);
    if (!g_open || handle != 0)
        return Finish(call, -1);
    auto card = simkit::LoadCard(kLibrary);
    if (!card)
        return Finish(call, -2);
    int attempts = Attempts(*card);
    // Checked before the comparison: once the attempts are used up, even the right PSC gives -4
    // and nothing is written.
    if (attempts <= 0)
        return Finish(call, -4);
    const std::string expected = card->count("ic.psc") ? card->at("ic.psc") : std::string("490317");
    // Hex digits compare without regard to case. A null PSC falls through and costs an attempt
    // like a wrong one.
    if (psc && Lower(psc) == Lower(expected)) {
        (*card)["ic.attempts"] = std::to_string(kAttempts);
        // Success restores the full count: after two wrong tries (3, 2, 1) the right PSC sets it
        // back to 3.
        simkit::SaveCard(kLibrary, *card);
        g_pscAccepted = true;
        return Finish(call, 0);
    }
    (*card)["ic.attempts"] = std::to_string(attempts - 1);
    // The lowered count goes into the card file, so reopening the port or restarting the program
    // does not bring attempts back.
    simkit::SaveCard(kLibrary, *card);
    g_pscAccepted = false;
    return Finish(call, -3);
}

SIM_EXPORT int16_t IC_Read(int handle, int16_t address, int16_t length, unsigned char* buffer)
{
    const std::string call = "IC_Read(" + std::to_string(handle) + ", " + std::to_string(address) + ", "
        + std::to_string(length) + ")";
    if (auto forced = simkit::ForcedResult(kLibrary, "IC_Read", -1))
        return Finish(call, *forced);
    if (!g_open || handle != 0)
        return Finish(call, -1);
    const auto card = simkit::LoadCard(kLibrary);
    if (!card)
        return Finish(call, -2);
    // The sum is computed as int, so two int16_t values cannot overflow it. Address 250 with
    // length 6 ends exactly at 256 and passes; length 7 is refused. Reading needs no PSC.
    if (!buffer || address < 0 || length < 0 || address + length > kMemorySize)
        return Finish(call, -5);
    const std::string memory = Memory(*card);
    std::copy_n(memory.begin() + address, length, buffer);
    return Finish(call, 0);
}

SIM_EXPORT int16_t IC_Write(int handle, int16_t address, int16_t length, unsigned char* buffer)
{
    // Worked out before the log text, because Hex reads the buffer: with a null pointer or a bad
    // range the log shows "?" instead. The error itself is returned further down, after the checks
    // for port and card.
    const bool sane = buffer && address >= 0 && length >= 0 && address + length <= kMemorySize;
    const std::string call = "IC_Write(" + std::to_string(handle) + ", " + std::to_string(address) + ", "
        + std::to_string(length) + ", " + (sane ? simkit::Hex(buffer, length) : std::string("?")) + ")";
    if (auto forced = simkit::ForcedResult(kLibrary, "IC_Write", -1))
        return Finish(call, *forced);
    if (!g_open || handle != 0)
        return Finish(call, -1);
    auto card = simkit::LoadCard(kLibrary);
    if (!card)
        return Finish(call, -2);
    if (!sane)
        return Finish(call, -5);
    if (!g_pscAccepted)
        return Finish(call, -6);
    // The whole memory is decoded, patched and encoded again, so bytes outside the range keep
    // their values and a short ic.memory is stored at full length afterwards.
    std::string memory = Memory(*card);
    std::copy_n(buffer, length, memory.begin() + address);
    (*card)["ic.memory"] = simkit::Hex(reinterpret_cast<const unsigned char*>(memory.data()), kMemorySize);
    const bool saved = simkit::SaveCard(kLibrary, *card);
    // The hold comes after the save and before the return, so a process stopped here has changed
    // the card while its caller has not yet learned the result.
    if (saved)
        simkit::HoldIfAsked(kLibrary, "IC_Write");
    return Finish(call, saved ? 0 : -2);
}

SIM_EXPORT int16_t IC_Down(int handle)
{
    const std::string call = "IC_Down(" + std::to_string(handle) + ")";
    if (auto forced = simkit::ForcedResult(kLibrary, "IC_Down", -1))
        return Finish(call, *forced);
    if (!g_open || handle != 0)
        return Finish(call, -1);
    // Ends the right to write but leaves the port open: reading goes on, and IC_Write gives -6
    // until the PSC is presented again.
    g_pscAccepted = false;
    return Finish(call, 0);
}
