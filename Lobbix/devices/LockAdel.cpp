/*
 * Drives a door-card encoder through function pointers taken from a vendor library. A successful
 * Open sets m_bOpen, and until then the card operations return 0 without reaching the library.
 * Text goes out as GBK in fixed-size buffers, and the library's 0 for success becomes 1 for the
 * caller. IssueCard puts a prefix before the room and ReadCard takes it off again, so callers only
 * handle the bare room text.
 */
#include "LockAdel.h"

#include <platform/Gbk.h>

#include <cstring>

namespace {

constexpr const char* kRoomPrefix = "010";
constexpr int kRoomBufferSize = 11;
constexpr int kServerBufferSize = 255;
constexpr int kValidityBufferSize = 25;
constexpr int kTextBufferSize = 20;
constexpr int kReadBufferSize = 255;

// Copies at most size-1 bytes into a zero-filled buffer of `size` bytes.
void CopyCut(char* buffer, int size, const QByteArray& bytes)
{
    // Zeroing the whole buffer and copying at most size - 1 bytes leaves a terminator in place
    // however long the input is.
    std::memset(buffer, 0, static_cast<size_t>(size));
    const QByteArray cut = platform::CutGbkBytes(bytes, size - 1);
    std::memcpy(buffer, cut.constData(), static_cast<size_t>(cut.size()));
}

} // namespace

CLockAdel::CLockAdel()
    : CLockAdel(QString::fromLatin1(kLibraryName))
{
}

CLockAdel::CLockAdel(const QString& libraryName)
{
    if (!platform::LoadVendorLibrary(m_library, libraryName))
        return;
    m_init = m_library.Get<InitFn>("Init");
    m_endSession = m_library.Get<EndSessionFn>("EndSession");
    m_issueCard = m_library.Get<IssueCardFn>("IssueCard");
    m_readCard = m_library.Get<ReadCardFn>("ReadCard");
    m_eraseCard = m_library.Get<EraseCardFn>("EraseCard");
}

CLockAdel::~CLockAdel() = default; // the library member frees the library

int CLockAdel::Open(const QString& server)
{
    if (!Ready())
        return 0;
    char name[kServerBufferSize];
    CopyCut(name, kServerBufferSize, platform::ToGbk(server));
    if (m_init(name, 1, 0, 1) != 0)
        return 0;
    m_bOpen = 1;
    return 1;
}

int CLockAdel::Close()
{
    if (!Ready() || !m_bOpen)
        return 0;
    const int result = m_endSession();
    // The session counts as closed whatever the library answers, so after a failed end the card
    // operations stay refused until Open succeeds again.
    m_bOpen = 0;
    return result == 0 ? 1 : 0;
}

int CLockAdel::IssueCard(const QString& room, const QString& validity)
{
    if (!Ready() || !m_bOpen)
        return 0;
    const QByteArray roomBytes = platform::ToGbk(room);
    // The length is counted in GBK bytes, not characters: three Chinese characters take 6 bytes
    // and pass, four take 8 and are refused. The prefix's 3 bytes and at most 7 of the room fill
    // the 10 usable bytes of roomCode, so CopyCut never shortens a room.
    if (roomBytes.isEmpty() || roomBytes.size() > kMaxRoomLength)
        return 0;
    char roomCode[kRoomBufferSize];
    CopyCut(roomCode, kRoomBufferSize, kRoomPrefix + roomBytes);
    char doors[] = "00";
    char validityText[kValidityBufferSize];
    CopyCut(validityText, kValidityBufferSize, platform::ToGbk(validity));
    char text1[kTextBufferSize] = {};
    char text2[kTextBufferSize] = {};
    int number = 0;
    char track1[kTextBufferSize] = {};
    char track2[kTextBufferSize] = {};
    return m_issueCard(roomCode, doors, validityText, text1, text2, 1, &number, track1, track2) == 0 ? 1 : 0;
}

int CLockAdel::ReadCard(QString& room, QString& validity)
{
    if (!Ready() || !m_bOpen)
        return 0;
    char roomCode[kRoomBufferSize] = {};
    char buffers[6][kReadBufferSize] = {};
    int number = 0;
    int state = 0;
    if (m_readCard(roomCode, buffers[0], buffers[1], buffers[2], buffers[3], buffers[4], buffers[5], &number, &state) != 0)
        return 0;
    // The library fills these buffers, so their last byte is set to zero before they are read as C
    // strings; without it a full buffer would be read past its end.
    roomCode[kRoomBufferSize - 1] = '\0';
    buffers[1][kReadBufferSize - 1] = '\0';
    // The card holds "010" and the whole room, as IssueCard wrote it.
    QByteArray code(roomCode);
    // A code without the prefix is returned as it was read; "0100301" becomes "0301".
    if (code.startsWith(kRoomPrefix))
        code.remove(0, static_cast<int>(std::strlen(kRoomPrefix)));
    room = platform::FromGbk(code);
    validity = platform::FromGbk(QByteArray(buffers[1]));
    return 1;
}

int CLockAdel::EraseCard()
{
    if (!Ready() || !m_bOpen)
        return 0;
    return m_eraseCard(0) == 0 ? 1 : 0;
}

QString CLockAdel::ValidityText(const QDateTime& start, const QDateTime& end)
{
    const auto part = [](const QDateTime& moment) {
        return moment.toString(QStringLiteral("yyyyMMddHHmm"));
    };
    // Each part has 12 digits, so 5 March 2024 14:00 gives "202403051400". An invalid date gives
    // an empty part and a text shorter than 24.
    return part(start) + part(end);
}
