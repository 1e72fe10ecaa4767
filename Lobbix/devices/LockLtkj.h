#pragma once
// Door-lock kind 2: the magnetic-card encoder driven by the library
// rfwrcom32. Results of the library: 0 means success. The library stays
// loaded for the rest of the run once an encoder object has loaded it.

#include <QDateTime>
#include <QString>

class CLockLtkj {
public:
    static constexpr const char* kLibraryName = "rfwrcom32";

    // Loads the library and resolves its entry points; when either fails,
    // every operation returns 0 without calling anything.
    CLockLtkj();
    explicit CLockLtkj(const QString& libraryName);
    virtual ~CLockLtkj();
    CLockLtkj(const CLockLtkj&) = delete;
    CLockLtkj& operator=(const CLockLtkj&) = delete;

    // Opens the encoder's port; 1 on success.
    int Open(int port, int baud);
    // Closes it; 1 on success, 0 on failure or when not open.
    int Close();
    // Reads the card's track into lockData (8 bytes: the lock number, not
    // necessarily zero-ended) and extra (10 bytes); 1 on success.
    int ReadTrack(char* lockData, char* extra);
    // Writes a card: lock number, start "YYMMDDHH", serial, unit (0 hours,
    // 1 days), duration in that unit, flag; 1 on success.
    int WriteTrack(const QString& lockNumber, const QString& start, int serial, int unit, int duration, char flag);

    // The start text of a card issued at `issue`: "YYMMDDHH".
    static QString StartText(const QDateTime& issue);
    // The length of a stay from `issue` to `departure` as a card holds it:
    // hours, a started hour counting whole (seconds are not counted); above
    // 63 hours, whole days rounded up with unit 1.
    struct StayLength {
        int unit = 0;
        int duration = 0;
        bool operator==(const StayLength&) const = default;
    };
    static StayLength CardStayLength(const QDateTime& issue, const QDateTime& departure);

    int m_bOpen = 0;

private:
    using SelectComFn = int (*)(int port, int baud);
    using CloseComFn = int (*)();
    using ReadFn = int (*)(char* lockData, char* extra);
    using WriteFn = int (*)(const char* lockNumber, const char* start, int serial, int unit, int duration, char flag);

    bool Ready() const { return m_selectCom && m_readTrack && m_writeTrack && m_closeCom; }

    SelectComFn m_selectCom = nullptr;
    ReadFn m_readTrack = nullptr;
    WriteFn m_writeTrack = nullptr;
    CloseComFn m_closeCom = nullptr;
};
