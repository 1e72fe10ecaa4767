/*
 * Moves one fixed-layout record between the object's public members and a chip card, through
 * functions looked up by name in a library loaded at run time. Open comes first, since it obtains
 * the handle that the other calls pass on. ReadCard and WriteCard each run PrepareCard, transfer
 * the record as one buffer and finish with the library's down call. Both directions share the
 * offset constants, so a change of layout affects cards already written. m_nStatus carries the
 * result of the latest step out to the caller.
 */
#include "Ic4442Card.h"

#include <platform/Gbk.h>
#include <platform/VendorLibrary.h>

#include <QHash>

#include <cstdint>
#include <cstring>
#include <memory>

namespace {

using InitCommFn = int16_t (*)(int port);
using HandleFn = int16_t (*)(int handle);
using InitTypeFn = int16_t (*)(int handle, int cardType);
using CheckPassFn = int16_t (*)(int handle, const char* psc);
using ReadFn = int16_t (*)(int handle, int16_t address, int16_t length, unsigned char* buffer);
using WriteFn = int16_t (*)(int handle, int16_t address, int16_t length, unsigned char* buffer);

constexpr int kPort = 100;
constexpr int kCardTypeSle4442 = 16;
// m_nLength must not exceed this: the library is told to fill or take that many bytes of a buffer
// of this size.
constexpr int kBufferSize = 256;
// The text takes bytes 0 to 49, the code 50 to 53, the balance 54 to 57 and the points 58 to 61.
// With the default length of 199, a write sends zeros for bytes 62 to 198.
constexpr int kCardNoBytes = 50;
constexpr int kCodeOffset = 50;
constexpr int kBalanceOffset = 54;
constexpr int kPointsOffset = 58;

struct DculcEntries {
    platform::VendorLibrary library;
    InitCommFn initComm = nullptr;
    HandleFn status = nullptr;
    HandleFn exitComm = nullptr;
    InitTypeFn initType = nullptr;
    HandleFn readCount = nullptr;
    CheckPassFn checkPass = nullptr;
    ReadFn read = nullptr;
    WriteFn write = nullptr;
    HandleFn down = nullptr;

    // One missing function makes the whole library unusable, so callers that get a table need not
    // test each pointer.
    bool Complete() const
    {
        return initComm && status && exitComm && initType && readCount && checkPass && read && write && down;
    }
};

// Loaded once for the run, as if linked to the program; a library that was
// missing is looked for again by the next object.
const DculcEntries* Entries(const QString& name)
{
    // The table lives behind a shared_ptr, so the raw pointer handed out stays valid when the hash
    // grows and moves its entries.
    static QHash<QString, std::shared_ptr<DculcEntries>> loaded;
    auto& entries = loaded[name];
    if (entries && entries->Complete())
        return entries.get();
    entries = std::make_shared<DculcEntries>();
    if (!platform::LoadVendorLibrary(entries->library, name))
        return nullptr;
    const auto& lib = entries->library;
    entries->initComm = lib.Get<InitCommFn>("IC_InitComm");
    entries->status = lib.Get<HandleFn>("IC_Status");
    entries->exitComm = lib.Get<HandleFn>("IC_ExitComm");
    entries->initType = lib.Get<InitTypeFn>("IC_InitType");
    entries->readCount = lib.Get<HandleFn>("IC_ReadCount_SLE4442");
    entries->checkPass = lib.Get<CheckPassFn>("IC_CheckPass_4442hex");
    entries->read = lib.Get<ReadFn>("IC_Read");
    entries->write = lib.Get<WriteFn>("IC_Write");
    entries->down = lib.Get<HandleFn>("IC_Down");
    return entries->Complete() ? entries.get() : nullptr;
}

// The library's missing-reader answer, for a library that could not be loaded.
constexpr int kNoLibrary = -1;

// Copies the bit pattern, then stores it lowest byte first whatever the host's byte order. The
// integer 258 becomes 02 01 00 00, and the float 1.0 (0x3F800000) becomes 00 00 80 3F.
template <class T>
void PutLittleEndian(unsigned char* at, T value)
{
    static_assert(sizeof(T) == 4);
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(bits >> (8 * i));
}

// The reverse of PutLittleEndian: 02 01 00 00 gives 2 + 1 x 256 = 258. Each byte is widened to
// unsigned before the shift, so a top byte of 0x80 or more does not shift into the sign of an int.
template <class T>
T GetLittleEndian(const unsigned char* at)
{
    static_assert(sizeof(T) == 4);
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= static_cast<uint32_t>(at[i]) << (8 * i);
    T value;
    std::memcpy(&value, &bits, 4);
    return value;
}

} // namespace

CIc4442Card::CIc4442Card(const QString& psc, const QString& libraryName)
    : m_libraryName(libraryName)
{
    // At most 6 of the 7 bytes are filled. The array starts as zeros, so the text stays terminated
    // although no terminator is copied.
    const QByteArray digits = psc.toLatin1().left(static_cast<int>(sizeof m_szPsc) - 1);
    std::memcpy(m_szPsc, digits.constData(), static_cast<size_t>(digits.size()));
}

CIc4442Card::~CIc4442Card()
{
    Close();
}

void CIc4442Card::Open()
{
    const DculcEntries* dculc = Entries(m_libraryName);
    if (!dculc) {
        m_hReader = kNoLibrary;
        return;
    }
    m_hReader = dculc->initComm(kPort);
    // m_hReader is 0 before any Open too, so the flag is what tells an open reader with handle 0
    // from none.
    if (m_hReader >= 0) {
        m_bReaderOpen = true;
        m_nStatus = dculc->status(m_hReader);
    }
}

void CIc4442Card::Close()
{
    // Handle 0 is a valid reader too, so the open flag decides, not the sign.
    if (!m_bReaderOpen)
        return;
    const DculcEntries* dculc = Entries(m_libraryName);
    if (!dculc)
        return;
    m_nStatus = dculc->exitComm(m_hReader);
    // When the library refuses to close, handle and flag stay as they are, and a later Close or
    // the destructor tries again.
    if (m_nStatus == 0) {
        m_hReader = 0;
        m_bReaderOpen = false;
    }
}

// Selects the card type, reads the counter, presents the PSC and reads the counter again, stopping
// at the first failure with its result in m_nStatus. Only checkPass must answer exactly 0;
// readCount answers with a count, so just a negative value is an error there.
bool CIc4442Card::PrepareCard()
{
    const DculcEntries* dculc = Entries(m_libraryName);
    if (!dculc) {
        m_nStatus = kNoLibrary;
        return false;
    }
    m_nStatus = dculc->initType(m_hReader, kCardTypeSle4442);
    if (m_nStatus < 0)
        return false;
    m_nStatus = dculc->readCount(m_hReader);
    if (m_nStatus < 0)
        return false;
    m_nStatus = dculc->checkPass(m_hReader, m_szPsc);
    if (m_nStatus != 0)
        return false;
    m_nStatus = dculc->readCount(m_hReader);
    return m_nStatus >= 0;
}

int CIc4442Card::ReadCard()
{
    if (!PrepareCard())
        return 0;
    // No null test is needed: PrepareCard succeeded, so the complete table is already cached under
    // this name.
    const DculcEntries* dculc = Entries(m_libraryName);
    unsigned char buffer[kBufferSize] = {};
    m_nStatus = dculc->read(m_hReader, static_cast<int16_t>(m_nOffset), static_cast<int16_t>(m_nLength), buffer);
    if (m_nStatus < 0)
        return 0;
    m_nStatus = dculc->down(m_hReader);
    if (m_nStatus < 0)
        return 0;
    const auto* text = reinterpret_cast<const char*>(buffer);
    // The text ends at the first zero byte or after 50 bytes, so a number that fills its field
    // needs no terminator.
    m_strCardNo = platform::FromGbk(QByteArray(text, qstrnlen(text, kCardNoBytes)));
    m_nCardCode = GetLittleEndian<int32_t>(buffer + kCodeOffset);
    m_fBalance = GetLittleEndian<float>(buffer + kBalanceOffset);
    m_fPoints = GetLittleEndian<float>(buffer + kPointsOffset);
    return 1;
}

int CIc4442Card::WriteCard()
{
    if (!PrepareCard())
        return 0;
    const DculcEntries* dculc = Entries(m_libraryName);
    unsigned char buffer[kBufferSize] = {};
    // The limit counts GBK bytes, so 25 Chinese characters fill the field. Without the cut a long
    // number would run into the code at byte 50.
    const QByteArray cardNo = platform::CutGbkBytes(platform::ToGbk(m_strCardNo), kCardNoBytes);
    std::memcpy(buffer, cardNo.constData(), static_cast<size_t>(cardNo.size()));
    PutLittleEndian<int32_t>(buffer + kCodeOffset, m_nCardCode);
    PutLittleEndian<float>(buffer + kBalanceOffset, m_fBalance);
    PutLittleEndian<float>(buffer + kPointsOffset, m_fPoints);
    m_nStatus = dculc->write(m_hReader, static_cast<int16_t>(m_nOffset), static_cast<int16_t>(m_nLength), buffer);
    if (m_nStatus != 0)
        return 0;
    m_nStatus = dculc->down(m_hReader);
    // The write has already succeeded at this point, so a 0 from here does not mean that the card
    // kept its old contents.
    return m_nStatus < 0 ? 0 : 1;
}
