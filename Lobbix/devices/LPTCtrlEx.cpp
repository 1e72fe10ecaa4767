/*
 * Prints receipts as lines of GBK text to a device or file, between a head and a foot chosen by
 * m_nMode. PrintReceipt runs the whole path: BeginPrint opens and locks the port and writes the
 * head, PrintLine takes the body, and EndPrint writes the foot and closes. A negative m_hPort
 * means that no receipt is open. m_bWriteFailed remembers a failed line until EndPrint reports it.
 */
#include "LPTCtrlEx.h"

#include <common/LobbixApp.h>

#include <platform/Devices.h>
#include <platform/Gbk.h>
#include <platform/ProgramFiles.h>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr int kNarrowWidth = 34;
constexpr int kWideWidth = 52;
constexpr int kWideTitleIndent = 20;
constexpr int kWideTitleBytes = 20;
const char* const kHeadRule = "-------------------------";
const char* const kFootRule = "-------------------------------";
constexpr int kFootFeeds = 5;

// Cuts ASCII white space only and stops at the first character from 0x80 up, so a full-width space
// at the end stays.
QString TrimTrailingSpace(const QString& line)
{
    qsizetype end = line.size();
    while (end > 0) {
        const QChar c = line.at(end - 1);
        if (c.unicode() >= 0x80 || !c.isSpace())
            break;
        --end;
    }
    return line.left(end);
}

// One write may take only part of the data: of 53 bytes it may accept 30, and the loop then sends
// the other 23. An interrupted call is repeated; a result of 0 counts as failure, which keeps the
// loop from spinning.
bool WriteAll(int port, const char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t written = ::write(port, data, static_cast<size_t>(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

} // namespace

ReceiptPrinterSettings ReceiptPrinterSettingsOf(const CLobbixApp* app)
{
    ReceiptPrinterSettings settings;
    if (app) {
        settings.port = app->m_strReceiptPort;
        settings.title1 = app->m_strReceiptTitle1;
        settings.title2 = app->m_strReceiptTitle2;
        settings.footer1 = app->m_strReceiptFooter1;
        settings.footer2 = app->m_strReceiptFooter2;
    }
    return settings;
}

CLPTCtrlEx::CLPTCtrlEx(const ReceiptPrinterSettings& settings)
    : m_settings(settings)
{
}

CLPTCtrlEx::~CLPTCtrlEx()
{
    // Gives a receipt left open its foot and closes the port; after an EndPrint this does nothing.
    EndPrint();
}

int CLPTCtrlEx::LineWidth() const
{
    return m_nMode == 1 ? kNarrowWidth : kWideWidth;
}

int CLPTCtrlEx::BeginPrint()
{
    if (m_hPort >= 0)
        return 0;
    // Cleared for each receipt, so an earlier failure does not spoil this one's result.
    m_bWriteFailed = false;
    const QString path = platform::MapDeviceName(m_settings.port);
    if (path.isEmpty())
        return 0;
    // An existing device (root's) or file, not shared; appended to, so a
    // file that stands for the printer keeps every receipt. Never through a
    // link or into a file or device another user put there: receipts hold
    // guests' names.
    const int port = platform::OpenDevicePort(path, O_WRONLY | O_APPEND | O_NOCTTY);
    if (port < 0)
        return 0;
    if (::flock(port, LOCK_EX | LOCK_NB) != 0) {
        ::close(port);
        return 0;
    }
    // Must be set before the head is written, because PrintLine refuses to work without a port.
    m_hPort = port;

    PrintLine(QString());
    PrintLine(QString());
    if (m_nMode == 1) {
        PrintLine(m_settings.title1);
        PrintLine(m_settings.title2);
        PrintLine(QString::fromLatin1(kHeadRule));
    } else if (m_nMode == 2) {
        for (const QString& title : {m_settings.title1, m_settings.title2}) {
            // The cut counts bytes, so ten Chinese characters fill the cell. Indent and cell
            // together take 40 of the 52 bytes of a wide line.
            QByteArray cell = platform::CutGbkBytes(platform::ToGbk(title), kWideTitleBytes);
            cell.append(kWideTitleBytes - cell.size(), ' ');
            PrintLine(platform::FromGbk(QByteArray(kWideTitleIndent, ' ') + cell));
        }
        PrintLine(QString::fromLatin1(kHeadRule));
    }
    // Unlike the failures above, a 0 from here leaves the port open and locked, so the caller
    // still owes an EndPrint.
    return m_bWriteFailed ? 0 : 1;
}

int CLPTCtrlEx::PrintLine(const QString& line)
{
    if (m_hPort < 0)
        return 0;
    // The width applies to GBK bytes after trimming: in mode 1, 40 ASCII characters are cut to 34.
    // The line feed is added later and does not count.
    return WriteLine(platform::CutGbkBytes(platform::ToGbk(TrimTrailingSpace(line)), LineWidth()));
}

int CLPTCtrlEx::WriteLine(const QByteArray& bytes)
{
    const QByteArray withFeed = bytes + '\n';
    if (WriteAll(m_hPort, withFeed.constData(), withFeed.size()))
        return 1;
    m_bWriteFailed = true;
    return 0;
}

int CLPTCtrlEx::EndPrint()
{
    if (m_hPort < 0)
        return 0;
    if (m_nMode == 1 || m_nMode == 2) {
        PrintLine(QString::fromLatin1(kFootRule));
        PrintLine(m_settings.footer1);
        PrintLine(m_settings.footer2);
        for (int i = 0; i < kFootFeeds; ++i)
            PrintLine(QString());
    }
    // Closing can report a late write error, so it counts towards the result. It also releases the
    // lock.
    if (::close(m_hPort) != 0)
        m_bWriteFailed = true;
    m_hPort = -1;
    return m_bWriteFailed ? 0 : 1;
}

int CLPTCtrlEx::PrintReceipt(const QStringList& lines)
{
    if (BeginPrint() != 1) {
        // A head that was not written whole still closes the port.
        EndPrint();
        return 0;
    }
    bool whole = true;
    // PrintLine stands before the && so that the remaining lines are still printed after one has
    // failed.
    for (const QString& line : lines)
        whole = PrintLine(line) == 1 && whole;
    // EndPrint is evaluated first, so the foot is attempted and the port closed even when a line
    // failed.
    return EndPrint() == 1 && whole ? 1 : 0;
}
