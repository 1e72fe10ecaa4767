#pragma once
// Door-lock kind 3: the card encoder driven by the library HotelLock.
// Results of the library: 1 means success. The library stays loaded for the
// rest of the run once an encoder object has loaded it.

#include <QString>

class CLockPMs {
public:
    static constexpr const char* kLibraryName = "HotelLock";

    // Loads the library and resolves its entry points; when either fails,
    // every operation returns 0 without calling anything.
    CLockPMs();
    explicit CLockPMs(const QString& libraryName);
    virtual ~CLockPMs();
    CLockPMs(const CLockPMs&) = delete;
    CLockPMs& operator=(const CLockPMs&) = delete;

    // Selects the lock type, then opens the encoder's port; 1 on success.
    int Open(short doorType, short port);
    // Closes the port; 1 on success, 0 on failure or when not open.
    int Close(short port);
    // Sets the eight system passwords; 1 on success, 0 on failure or when
    // not open.
    int SystemInit(short* passwords);
    // Clears the card on the encoder (data: the library's scratch area).
    int ClearCard(void* data);
    // Passes its eleven arguments unchanged to the library; 1 on success.
    // room: the 16-bit room number; start and end: five 16-bit values each
    // (year, month, day, hour, minute); the void* are the library's scratch
    // areas.
    int MakeGuestCard(void* scratch1, void* scratch2, short arg3, void* scratch4, void* scratch5, short* room,
                      short arg7, void* scratch8, void* scratch9, short* start, short* end);
    // Reads the card; room receives its 16-bit room number.
    int ReadCard(void* scratch1, void* scratch2, short* arg3, void* scratch4, void* scratch5, short* room, short* arg7,
                 void* scratch8, void* scratch9, short* start, short* end);

    int m_bOpen = 0;

private:
    using SelectTypeFn = int (*)(short doorType);
    using PortFn = int (*)(short port);
    using SystemInitFn = int (*)(short* passwords);
    using MakeGuestCardFn = int (*)(void*, void*, short, void*, void*, short*, short, void*, void*, short*, short*);
    using ReadCardFn = int (*)(void*, void*, short*, void*, void*, short*, short*, void*, void*, short*, short*);
    using ClearCardFn = int (*)(void* data);

    bool Ready() const
    {
        return m_selectType && m_openPort && m_systemInit && m_closePort && m_makeGuestCard && m_readCard
            && m_clearCard;
    }

    SelectTypeFn m_selectType = nullptr;
    PortFn m_openPort = nullptr;
    SystemInitFn m_systemInit = nullptr;
    PortFn m_closePort = nullptr;
    MakeGuestCardFn m_makeGuestCard = nullptr;
    ReadCardFn m_readCard = nullptr;
    ClearCardFn m_clearCard = nullptr;
};
