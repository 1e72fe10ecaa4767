#pragma once
// The receipt printer: plain GBK text to a line printer, one line at a time,
// framed by the venue's titles at the top and its footers at the bottom.

#include <QByteArray>
#include <QString>
#include <QStringList>

class CLobbixApp;

// The settings a receipt is printed with (CTRL LPTEx, Bt1, Bt2, Jz1, Jz2).
struct ReceiptPrinterSettings {
    QString port = QStringLiteral("LPT1"); // LPTn or a '/' path
    QString title1;
    QString title2;
    QString footer1;
    QString footer2;
};

// The receipt settings of the application's CTRL section; the defaults
// without an application.
ReceiptPrinterSettings ReceiptPrinterSettingsOf(const CLobbixApp* app);

class CLPTCtrlEx {
public:
    explicit CLPTCtrlEx(const ReceiptPrinterSettings& settings);
    virtual ~CLPTCtrlEx();
    CLPTCtrlEx(const CLPTCtrlEx&) = delete;
    CLPTCtrlEx& operator=(const CLPTCtrlEx&) = delete;

    // Opens the port (an existing device or file, exclusively) and prints
    // the head. 1 when the port is open and the head was written; 0 when the
    // port cannot be opened (nothing of the receipt is printed then) or a
    // write failed.
    int BeginPrint();
    // Prints one line without its trailing white space, cut to 34 bytes in
    // mode 1 and 52 bytes otherwise (never half a character), and a line
    // feed. 1 when written, 0 when no port is open or the write failed.
    int PrintLine(const QString& line);
    // Prints the foot and closes the port; nothing when no port is open.
    // 1 when the whole receipt since BeginPrint reached the port, 0 when a
    // write failed or no port was open.
    int EndPrint();
    // A whole receipt: BeginPrint, the lines, EndPrint. 1 only when every
    // part of it reached the port, so a caller can tell the operator that
    // the printer refused it (and not count it as printed).
    int PrintReceipt(const QStringList& lines);

    // 1 narrow (the default), 2 wide; any other value prints neither titles
    // nor footers.
    int m_nMode = 1;

private:
    int WriteLine(const QByteArray& bytes);
    int LineWidth() const;

    ReceiptPrinterSettings m_settings;
    int m_hPort = -1;
    bool m_bWriteFailed = false;
};
