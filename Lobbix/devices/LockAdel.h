#pragma once
// Door-lock kind 1: the card encoder driven by the library LOCK9200T.
// Results of the library: 0 means success.

#include <platform/VendorLibrary.h>

#include <QDateTime>
#include <QString>

class CLockAdel {
public:
    static constexpr const char* kLibraryName = "LOCK9200T";
    // The longest room text a card holds: the 11-byte room buffer read back
    // keeps 10 characters, "010" and 7 of the room.
    static constexpr int kMaxRoomLength = 7;

    // Loads the library and resolves its entry points; when either fails,
    // every operation returns 0 without calling anything.
    CLockAdel();
    explicit CLockAdel(const QString& libraryName);
    virtual ~CLockAdel();
    CLockAdel(const CLockAdel&) = delete;
    CLockAdel& operator=(const CLockAdel&) = delete;

    // Connects to the encoder service (at most 254 bytes of the name);
    // 1 on success.
    int Open(const QString& server);
    // Ends the session; 1 when the library confirmed it, 0 otherwise or
    // when not open.
    int Close();
    // Writes a guest card for the room, valid as `validity` says (24
    // characters, see ValidityText). The card carries "010" and the whole
    // room text; 0 for a room longer than kMaxRoomLength, which a card
    // cannot hold without being mistaken for another room's.
    int IssueCard(const QString& room, const QString& validity);
    // Reads the card on the encoder: the room written by IssueCard and the
    // validity text; 1 on success.
    int ReadCard(QString& room, QString& validity);
    // Erases the card on the encoder; 1 on success.
    int EraseCard();

    // The validity text callers pass: start and end as
    // "%04d%02d%02d%02d%02d" each (year, month, day, hour, minute).
    static QString ValidityText(const QDateTime& start, const QDateTime& end);

    int m_bOpen = 0;

private:
    using InitFn = int (*)(char* server, int, int, int);
    using EndSessionFn = int (*)();
    using IssueCardFn = int (*)(char* room, char* doors, char* validity, char* text1, char* text2, int, int* number,
                                char* track1, char* track2);
    using ReadCardFn = int (*)(char* room, char* doors, char* validity, char* text1, char* text2, char* track1,
                               char* track2, int* number, int* state);
    using EraseCardFn = int (*)(int);

    bool Ready() const { return m_init && m_endSession && m_issueCard && m_readCard && m_eraseCard; }

    platform::VendorLibrary m_library;
    InitFn m_init = nullptr;
    EndSessionFn m_endSession = nullptr;
    IssueCardFn m_issueCard = nullptr;
    ReadCardFn m_readCard = nullptr;
    EraseCardFn m_eraseCard = nullptr;
};
