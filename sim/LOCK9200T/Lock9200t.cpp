// Simulated door-lock encoder service (lock kind 1). A key card on the
// encoder is kept in the card file as adel.room, adel.doors, adel.validity;
// without a card file a blank card lies on the encoder.
// Results: 0 success, 1 failure (also the forced failure), 2 no session,
// 3 blank card.

#include <sim/devicekit/SimDeviceKit.h>

#include <algorithm>
#include <cstring>
#include <string>

// Callers find these functions by their unmangled names at run time, hence the C linkage and the
// default visibility.
#define SIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const char* const kLibrary = "LOCK9200T";
// Lives only in the loaded library, not in the card file: a new process must call Init again,
// although the card it finds is the old one.
bool g_session = false;

int Finish(const std::string& call, int result)
{
    simkit::LogCall(kLibrary, call, result);
    return result;
}

std::string Number(const int* value)
{
    return value ? std::to_string(*value) : std::string("NULL");
}

// Copies at most size-1 bytes and a zero byte.
void Put(char* buffer, int size, const std::string& text)
{
    // A null buffer is skipped, so a caller may leave out a text it does not want.
    if (!buffer)
        return;
    // The size must be at least 1: a size of 0 would turn into a huge unsigned limit and lift the
    // bound.
    const size_t length = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

} // namespace

SIM_EXPORT int Init(char* server, int port, int mode, int flag)
{
    const std::string call = "Init(" + simkit::Quote(server) + ", " + std::to_string(port) + ", "
        + std::to_string(mode) + ", " + std::to_string(flag) + ")";
    if (auto forced = simkit::ForcedResult(kLibrary, "Init", 1))
        return Finish(call, *forced);
    // The arguments are only logged, and calling Init during a session simply succeeds again.
    g_session = true;
    return Finish(call, 0);
}

SIM_EXPORT int EndSession()
{
    if (auto forced = simkit::ForcedResult(kLibrary, "EndSession", 1))
        return Finish("EndSession()", *forced);
    // Ending a session twice gives 2 the second time.
    if (!g_session)
        return Finish("EndSession()", 2);
    g_session = false;
    return Finish("EndSession()", 0);
}

SIM_EXPORT int IssueCard(char* room, char* doors, char* validity, char* text1, char* text2, int overwrite,
                         int* number, char* track1, char* track2)
{
    const std::string call = "IssueCard(" + simkit::Quote(room) + ", " + simkit::Quote(doors) + ", "
        + simkit::Quote(validity) + ", " + simkit::Quote(text1) + ", " + simkit::Quote(text2) + ", "
        + std::to_string(overwrite) + ", " + Number(number) + ", " + simkit::Quote(track1) + ", "
        + simkit::Quote(track2) + ")";
    if (auto forced = simkit::ForcedResult(kLibrary, "IssueCard", 1))
        return Finish(call, *forced);
    if (!g_session)
        return Finish(call, 2);
    // These three are stored as std::string, which must not be built from null. The other texts
    // and the number are only logged, so null is fine there.
    if (!room || !doors || !validity)
        return Finish(call, 1);
    // Other entries of the card are kept; only the adel keys are replaced.
    simkit::Card card = simkit::LoadCard(kLibrary).value_or(simkit::Card());
    card["adel.room"] = room;
    card["adel.doors"] = doors;
    card["adel.validity"] = validity;
    return Finish(call, simkit::SaveCard(kLibrary, card) ? 0 : 1);
}

SIM_EXPORT int ReadCard(char* room, char* doors, char* validity, char* text1, char* text2, char* track1,
                        char* track2, int* number, int* state)
{
    if (auto forced = simkit::ForcedResult(kLibrary, "ReadCard", 1))
        return Finish("ReadCard()", *forced);
    if (!g_session)
        return Finish("ReadCard()", 2);
    const auto card = simkit::LoadCard(kLibrary);
    // The room entry alone decides whether the card is blank, so ReadCard gives 3 after EraseCard
    // even though the card file exists.
    if (!card || !card->count("adel.room"))
        return Finish("ReadCard()", 3);
    // The interface passes no sizes, so the caller's buffers must hold 11 bytes for the room and
    // 255 for each of the others. Longer text is cut: a room of 12 characters arrives as its first
    // 10.
    Put(room, 11, card->at("adel.room"));
    Put(doors, 255, card->count("adel.doors") ? card->at("adel.doors") : std::string());
    Put(validity, 255, card->count("adel.validity") ? card->at("adel.validity") : std::string());
    // Quotes the caller's buffers after the copy, so the log shows the texts as delivered, cuts
    // included.
    return Finish("ReadCard() -> " + simkit::Quote(room) + ", " + simkit::Quote(validity), 0);
}

SIM_EXPORT int EraseCard(int flag)
{
    const std::string call = "EraseCard(" + std::to_string(flag) + ")";
    if (auto forced = simkit::ForcedResult(kLibrary, "EraseCard", 1))
        return Finish(call, *forced);
    if (!g_session)
        return Finish(call, 2);
    // Without a card file this starts from an empty card, so erasing a blank card succeeds and
    // writes a file.
    simkit::Card card = simkit::LoadCard(kLibrary).value_or(simkit::Card());
    card.erase("adel.room");
    card.erase("adel.doors");
    card.erase("adel.validity");
    return Finish(call, simkit::SaveCard(kLibrary, card) ? 0 : 1);
}
