#pragma once
// The SLE4442 IC member card, read and written through the reader library
// "dculc": one 199-byte record at card address 33 holding the card number,
// the card code, the stored-value balance and a second amount. The card's
// PSC is presented before every read and write.

#include <QString>

class CIc4442Card {
public:
    // The reader library's name (libdculc.so, found as VendorLibrary finds it).
    static constexpr const char* kLibraryName = "dculc";
    // The installation's PSC when its setting holds none.
    static constexpr const char* kDefaultPsc = "490317";

    // psc: the installation's PSC, 6 hexadecimal digits (a longer text is
    // cut to 6).
    explicit CIc4442Card(const QString& psc = QString::fromLatin1(kDefaultPsc),
                         const QString& libraryName = QString::fromLatin1(kLibraryName));
    virtual ~CIc4442Card();
    CIc4442Card(const CIc4442Card&) = delete;
    CIc4442Card& operator=(const CIc4442Card&) = delete;

    // Opens the reader (port 100). The outcome shows in the next read or
    // write; IsReaderOpen tells it too.
    void Open();
    // Closes the reader when Open succeeded (any handle >= 0, 0 included);
    // calls nothing after a failed Open.
    void Close();
    bool IsReaderOpen() const { return m_bReaderOpen; }

    // Fills m_strCardNo, m_nCardCode, m_fBalance, m_fPoints from the card;
    // 1 on success, 0 on failure (the members then keep their values and
    // m_nStatus holds the failing call's result).
    int ReadCard();
    // Writes those four members to the card; 1 on success, 0 on failure.
    int WriteCard();

    int m_nStatus = 0;
    int m_hReader = 0;
    int m_nOffset = 33;
    int m_nLength = 199;
    QString m_strCardNo;
    int m_nCardCode = 0;
    float m_fBalance = 0.0f;
    float m_fPoints = 0.0f;
    char m_szPsc[7] = {};

private:
    bool PrepareCard();

    bool m_bReaderOpen = false;
    QString m_libraryName;
};
