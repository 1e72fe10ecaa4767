// Simulated card encoder of lock kind 3. A key card on the encoder is kept
// in the card file as pms.room, pms.start, pms.end ("y m d h min"),
// pms.arg3, pms.arg7; without a card file a blank card lies on the encoder.
// Results: 1 success, 0 failure (also the forced failure).

#include <sim/devicekit/SimDeviceKit.h>

#include <cstdlib>
#include <sstream>
#include <string>

// C linkage keeps the plain function names that a lookup by name needs, and default visibility
// keeps them exported when the build hides symbols.
#define SIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const char* const kLibrary = "HotelLock";
constexpr int kPasswordCount = 8;
// Set by SelectDoorLockType and reset nowhere, so a port can be closed and opened again without
// selecting the type anew.
bool g_typeSelected = false;
bool g_portOpen = false;

// The exported functions return through here, so refused and forced calls are logged just like
// successful ones.
int Finish(const std::string& call, int result)
{
    simkit::LogCall(kLibrary, call, result);
    return result;
}

std::string Value(const short* value)
{
    return value ? "&" + std::to_string(*value) : std::string("NULL");
}

// The array carries no length, so the caller must supply all five parts: {2024, 5, 1, 14, 0} is
// logged as "&[2024,5,1,14,0]".
std::string Moment(const short* parts)
{
    if (!parts)
        return "NULL";
    std::string out = "&[";
    for (int i = 0; i < 5; ++i)
        out += (i ? "," : "") + std::to_string(parts[i]);
    return out + "]";
}

std::string MomentText(const short* parts)
{
    std::string out;
    for (int i = 0; i < 5; ++i)
        out += (i ? " " : "") + std::to_string(parts[i]);
    return out;
}

// Reverses MomentText. Each part starts at 0, so a text that ends early fills the rest with zeros:
// "2024 5 1" gives 2024, 5, 1, 0, 0.
void ReadMoment(const std::string& text, short* parts)
{
    std::istringstream in(text);
    for (int i = 0; i < 5; ++i) {
        int part = 0;
        in >> part;
        parts[i] = static_cast<short>(part);
    }
}

} // namespace

SIM_EXPORT int SelectDoorLockType(short doorType)
{
    const std::string call = "SelectDoorLockType(" + std::to_string(doorType) + ")";
    // Forced results are looked up before any state is touched: a failure forced here leaves
    // g_typeSelected as it was, so a first MakeCardOpenPort after it is refused too.
    if (auto forced = simkit::ForcedResult(kLibrary, "SelectDoorLockType", 0))
        return Finish(call, *forced);
    g_typeSelected = true;
    return Finish(call, 1);
}

SIM_EXPORT int MakeCardOpenPort(short port)
{
    const std::string call = "MakeCardOpenPort(" + std::to_string(port) + ")";
    if (auto forced = simkit::ForcedResult(kLibrary, "MakeCardOpenPort", 0))
        return Finish(call, *forced);
    // The order of calls matters: type first, then port. The port number itself is only logged,
    // and opening an open port succeeds again.
    if (!g_typeSelected)
        return Finish(call, 0);
    g_portOpen = true;
    return Finish(call, 1);
}

SIM_EXPORT int MakeCardClosePort(short port)
{
    const std::string call = "MakeCardClosePort(" + std::to_string(port) + ")";
    if (auto forced = simkit::ForcedResult(kLibrary, "MakeCardClosePort", 0))
        return Finish(call, *forced);
    // A second close in a row fails, as does a close before any open.
    if (!g_portOpen)
        return Finish(call, 0);
    g_portOpen = false;
    return Finish(call, 1);
}

SIM_EXPORT int SystemInitialization(short* passwords)
{
    // The system passwords are secrets: the log shows only their count.
    const std::string call = std::string("SystemInitialization(")
        + (passwords ? std::to_string(kPasswordCount) + " passwords" : std::string("NULL")) + ")";
    if (auto forced = simkit::ForcedResult(kLibrary, "SystemInitialization", 0))
        return Finish(call, *forced);
    // Nothing is stored or compared: an open port and a non-null pointer make the call succeed.
    return Finish(call, g_portOpen && passwords ? 1 : 0);
}

SIM_EXPORT int ClearCardData(void* data)
{
    const std::string call = std::string("ClearCardData(") + (data ? "_" : "NULL") + ")";
    if (auto forced = simkit::ForcedResult(kLibrary, "ClearCardData", 0))
        return Finish(call, *forced);
    if (!g_portOpen)
        return Finish(call, 0);
    // Starting from the stored card keeps entries outside the pms keys, which matter when several
    // simulated devices share one card file. Clearing a blank card also succeeds and creates the
    // file if there was none.
    simkit::Card card = simkit::LoadCard(kLibrary).value_or(simkit::Card());
    for (const char* key : {"pms.room", "pms.start", "pms.end", "pms.arg3", "pms.arg7"})
        card.erase(key);
    return Finish(call, simkit::SaveCard(kLibrary, card) ? 1 : 0);
}

SIM_EXPORT int MakeGuestCard(void* scratch1, void* scratch2, short arg3, void* scratch4, void* scratch5, short* room,
                             short arg7, void* scratch8, void* scratch9, short* start, short* end)
{
    const std::string call = "MakeGuestCard(_, _, " + std::to_string(arg3) + ", _, _, " + Value(room) + ", "
        + std::to_string(arg7) + ", _, _, " + Moment(start) + ", " + Moment(end) + ")";
    if (auto forced = simkit::ForcedResult(kLibrary, "MakeGuestCard", 0))
        return Finish(call, *forced);
    // The three pointers are read below, so null ones must be refused first; the log text above
    // copes with null by itself. The scratch pointers are never read.
    if (!g_portOpen || !room || !start || !end)
        return Finish(call, 0);
    simkit::Card card = simkit::LoadCard(kLibrary).value_or(simkit::Card());
    card["pms.room"] = std::to_string(*room);
    card["pms.start"] = MomentText(start);
    card["pms.end"] = MomentText(end);
    card["pms.arg3"] = std::to_string(arg3);
    card["pms.arg7"] = std::to_string(arg7);
    return Finish(call, simkit::SaveCard(kLibrary, card) ? 1 : 0);
}

SIM_EXPORT int ReadCard(void* scratch1, void* scratch2, short* arg3, void* scratch4, void* scratch5, short* room,
                        short* arg7, void* scratch8, void* scratch9, short* start, short* end)
{
    const std::string call = "ReadCard(_, _, " + Value(arg3) + ", _, _, " + Value(room) + ", " + Value(arg7)
        + ", _, _, _, _)";
    if (auto forced = simkit::ForcedResult(kLibrary, "ReadCard", 0))
        return Finish(call, *forced);
    if (!g_portOpen || !room)
        return Finish(call, 0);
    const auto card = simkit::LoadCard(kLibrary);
    // A card without pms.room counts as blank, which is the state ClearCardData leaves. The result
    // is the same 0 as for a closed port.
    if (!card || !card->count("pms.room"))
        return Finish(call, 0);
    *room = static_cast<short>(std::atoi(card->at("pms.room").c_str()));
    // Both moments are optional: with a null pointer or no stored entry the caller's array stays
    // untouched and the call still succeeds.
    if (start && card->count("pms.start"))
        ReadMoment(card->at("pms.start"), start);
    if (end && card->count("pms.end"))
        ReadMoment(card->at("pms.end"), end);
    return Finish(call + " -> " + std::to_string(*room), 1);
}
