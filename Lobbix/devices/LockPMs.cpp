/*
 * Drives a card encoder through a vendor library kept loaded by a shared cache. Open selects the
 * lock type, opens the port and sets m_bOpen, which the other operations require. They hand their
 * arguments straight to the library and reduce its answer to 1 or 0.
 */
#include "LockPMs.h"

#include "VendorLibraryCache.h"

namespace {
constexpr int kSuccess = 1;
}

CLockPMs::CLockPMs()
    : CLockPMs(QString::fromLatin1(kLibraryName))
{
}

CLockPMs::CLockPMs(const QString& libraryName)
{
    const platform::VendorLibrary* library = devices::KeepVendorLibraryLoaded(libraryName);
    if (!library)
        return;
    // Ready needs all seven pointers, so a library lacking even one of these names leaves every
    // operation returning 0.
    m_selectType = library->Get<SelectTypeFn>("SelectDoorLockType");
    m_openPort = library->Get<PortFn>("MakeCardOpenPort");
    m_systemInit = library->Get<SystemInitFn>("SystemInitialization");
    m_closePort = library->Get<PortFn>("MakeCardClosePort");
    m_makeGuestCard = library->Get<MakeGuestCardFn>("MakeGuestCard");
    m_readCard = library->Get<ReadCardFn>("ReadCard");
    m_clearCard = library->Get<ClearCardFn>("ClearCardData");
}

CLockPMs::~CLockPMs() = default;

int CLockPMs::Open(short doorType, short port)
{
    if (!Ready())
        return 0;
    if (m_selectType(doorType) != kSuccess) {
        // A refused lock type also ends the open state left by an earlier Open, so card operations
        // are refused until Open succeeds again.
        m_bOpen = 0;
        return 0;
    }
    if (m_openPort(port) != kSuccess)
        return 0;
    m_bOpen = 1;
    return 1;
}

int CLockPMs::Close(short port)
{
    // The checks run left to right, so the library is asked to close only a port that was opened.
    // If it refuses, m_bOpen stays set and Close can be repeated.
    if (!Ready() || !m_bOpen || m_closePort(port) != kSuccess)
        return 0;
    m_bOpen = 0;
    return 1;
}

int CLockPMs::SystemInit(short* passwords)
{
    if (!Ready() || !m_bOpen)
        return 0;
    return m_systemInit(passwords) == kSuccess ? 1 : 0;
}

int CLockPMs::ClearCard(void* data)
{
    if (!Ready() || !m_bOpen)
        return 0;
    return m_clearCard(data) == kSuccess ? 1 : 0;
}

int CLockPMs::MakeGuestCard(void* scratch1, void* scratch2, short arg3, void* scratch4, void* scratch5, short* room,
                            short arg7, void* scratch8, void* scratch9, short* start, short* end)
{
    if (!Ready() || !m_bOpen)
        return 0;
    // The pointers are neither checked nor kept here; the caller must provide areas large enough
    // for the library.
    return m_makeGuestCard(scratch1, scratch2, arg3, scratch4, scratch5, room, arg7, scratch8, scratch9, start, end)
            == kSuccess
        ? 1
        : 0;
}

int CLockPMs::ReadCard(void* scratch1, void* scratch2, short* arg3, void* scratch4, void* scratch5, short* room,
                       short* arg7, void* scratch8, void* scratch9, short* start, short* end)
{
    if (!Ready() || !m_bOpen)
        return 0;
    // arg3 and arg7 are pointers here, while MakeGuestCard takes them by value.
    return m_readCard(scratch1, scratch2, arg3, scratch4, scratch5, room, arg7, scratch8, scratch9, start, end)
            == kSuccess
        ? 1
        : 0;
}
