/*
 * Drives a magnetic-card encoder through four entry points of a vendor library, and works out the
 * start text and stay length written on a card. The library belongs to a shared cache, so
 * destroying an encoder object does not unload it.
 */
#include "LockLtkj.h"

#include "VendorLibraryCache.h"

#include <platform/DateTime.h>
#include <platform/Gbk.h>

CLockLtkj::CLockLtkj()
    : CLockLtkj(QString::fromLatin1(kLibraryName))
{
}

CLockLtkj::CLockLtkj(const QString& libraryName)
{
    const platform::VendorLibrary* library = devices::KeepVendorLibraryLoaded(libraryName);
    if (!library)
        return;
    m_selectCom = library->Get<SelectComFn>("mif_selecom");
    m_readTrack = library->Get<ReadFn>("tem_readmsdata1");
    m_writeTrack = library->Get<WriteFn>("tem_writemsdata1");
    m_closeCom = library->Get<CloseComFn>("mif_closecom");
}

CLockLtkj::~CLockLtkj() = default;

int CLockLtkj::Open(int port, int baud)
{
    if (!Ready() || m_selectCom(port, baud) != 0)
        return 0;
    m_bOpen = 1;
    return 1;
}

int CLockLtkj::Close()
{
    if (!Ready() || !m_bOpen || m_closeCom() != 0)
        return 0;
    // Reached only when the library confirmed the closing; after a failure m_bOpen stays set and
    // Close can be tried again.
    m_bOpen = 0;
    return 1;
}

int CLockLtkj::ReadTrack(char* lockData, char* extra)
{
    if (!Ready())
        return 0;
    return m_readTrack(lockData, extra) == 0 ? 1 : 0;
}

int CLockLtkj::WriteTrack(const QString& lockNumber, const QString& start, int serial, int unit, int duration,
                          char flag)
{
    if (!Ready())
        return 0;
    const QByteArray lock = platform::ToGbk(lockNumber);
    const QByteArray from = platform::ToGbk(start);
    return m_writeTrack(lock.constData(), from.constData(), serial, unit, duration, flag) == 0 ? 1 : 0;
}

QString CLockLtkj::StartText(const QDateTime& issue)
{
    // Taking the last 8 of 10 digits drops the century: 5 March 2024 14:35 gives "2024030514",
    // then "24030514". The minutes are lost, so the start is the beginning of the hour.
    return issue.toString(QStringLiteral("yyyyMMddHH")).right(8);
}

CLockLtkj::StayLength CLockLtkj::CardStayLength(const QDateTime& issue, const QDateTime& departure)
{
    constexpr int kMostHours = 63;
    const auto span = platform::DateTimeSpan::Between(issue, departure);
    // A stay of 2 days 15 hours is 63 hours and gives {0, 63}. One minute more makes 64 hours: 64
    // / 24 is 2, 48 is less than 64, so the result is {1, 3}.
    int hours = static_cast<int>(24 * span.GetDays()) + span.GetHours();
    if (span.GetMinutes() > 0)
        ++hours;
    if (hours <= kMostHours)
        return {0, hours};
    int days = hours / 24;
    if (hours > days * 24)
        ++days;
    return {1, days};
}
