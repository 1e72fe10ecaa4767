#pragma once
// The print-preview frame: the caller's draw routine paints each page, either
// into a preview window or straight to the printer. Pages are drawn in
// logical units of 1/300 inch, y growing downward, whatever the device.

#include <platform/PlatformExport.h>

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <vector>

class QPainter;
class QPrinter;
class QWidget;

// What the frame tells the draw routine about the page being drawn.
struct CPrintInfo {
    int m_nCurPage = 1;       // from 1
    QRect m_rectDraw;         // the printable area, in logical units
    bool m_bPreview = false;  // drawing for the preview window
    int m_nPageCount = 1;     // pages the frame was asked to draw
    // Set by the draw routine when its page could not hold all that belongs
    // on it: the frame then draws one more page, even past m_nPageCount.
    bool m_bContinuePrinting = false;
};

// The draw routine: painter, print information, an integer callers ignore,
// and the owner handed to the frame.
using PrintDrawFunction = void (*)(QPainter* painter, CPrintInfo* info, int reserved, void* owner);

enum { SW_HIDE = 0, SW_SHOW = 5 };

class PLATFORM_UI_EXPORT CMainPrintFrame : public QObject {
    Q_OBJECT
public:
    // Logical units per inch of the pages handed to the draw routine.
    static constexpr int kLogicalDpi = 300;
    // Pages a draw routine may add beyond the page count it was created with.
    static constexpr int kMaxExtraPages = 1000;

    // Created with new. directPrint 0 opens a preview window (owned by
    // itself, closed with its owner), 1 prints every page at once and frees
    // the frame afterwards. A page count below 1 prints one page.
    // The preview is a child of the owner's window (of parentWindow's when
    // there is no owner) and modal over it, so it takes input while the
    // window that asked for it waits behind it, even in a modal dialog.
    CMainPrintFrame(PrintDrawFunction draw, QWidget* parentWindow, QWidget* owner, int directPrint, int pageCount,
                    const QString& title = QString());
    ~CMainPrintFrame() override;

    void ShowWindow(int command);
    void UpdateWindow();
    // Runs the preview window modally and returns when it is closed, so the
    // owner the pages are drawn from cannot go away meanwhile; nothing for
    // a direct or captured print. The frame goes with its window.
    void RunModal();

    // Draws every page onto `printer`, off the UI thread as a long task
    // (platform/LongTask.h): its 取消 stops the pages, and a cancelled PDF
    // file is removed. A PDF file written whole gets its text layer put
    // right (platform/PdfTextLayer.h).
    void PaintAll(QPrinter* printer);

private:
    void PrintNow();
    void OpenPreview(QWidget* parentWindow);

    PrintDrawFunction m_draw;
    QPointer<QWidget> m_owner;
    bool m_hasOwner;
    int m_pageCount;
    QString m_title;
    bool m_direct;
    QWidget* m_previewWindow = nullptr;
};

// `font` drawn without text shaping. Shaped, the CJK faces draw the digits
// of a Latin run ("K0002", "A01") as alternate glyphs that a PDF cannot map
// back to characters, so its text layer loses them; the drawn glyphs are the
// same without shaping for the Han and Latin texts the prints hold.
PLATFORM_UI_EXPORT QFont UnshapedFont(QFont font);

// A font for the draw routine from a face and a height in tenths of a point,
// sized in the frame's logical units, unshaped.
PLATFORM_UI_EXPORT QFont PrintPointFont(const QString& face, int tenthsOfPoint, int weight = QFont::Normal);

// Draws like QPainter::drawText, except that a text the rectangle cannot
// hold (a word wider than it, or more lines than its height) is drawn in a
// smaller size of the painter's font, so a long bill number or amount is
// printed whole instead of clipped. The text is drawn unshaped
// (UnshapedFont); the painter's font is left as it was.
PLATFORM_UI_EXPORT void DrawFittedText(QPainter& painter, const QRect& rect, int flags, const QString& text);

// The size a preview window opens at on a screen whose free area (the task
// bar taken away) is `available`: a page's shape, 900 x 1000, cut to what
// is left once the window's title bar is also taken away.
PLATFORM_UI_EXPORT QSize PreviewWindowSize(const QRect& available);
// Sizes `preview` by PreviewWindowSize for the screen of the window it
// belongs to.
PLATFORM_UI_EXPORT void FitPreviewWindow(QWidget& preview);

namespace platform {

// The application's printer default orientation: every later frame prints
// its pages landscape when set, portrait otherwise (the default).
PLATFORM_UI_EXPORT void SetPrinterDefaultLandscape(bool landscape);
PLATFORM_UI_EXPORT bool PrinterDefaultLandscape();

struct PrintJob {
    QString title;
    bool directPrint = false;
    bool landscape = false;
    int pageCount = 0;
    QString pdfPath;
};

// While alive, frames neither show windows nor print: each frame renders its
// pages into a PDF file in `folder` (print-1.pdf, print-2.pdf, ...).
class PLATFORM_UI_EXPORT PrintCapture {
public:
    explicit PrintCapture(const QString& folder);
    ~PrintCapture();
    PrintCapture(const PrintCapture&) = delete;
    PrintCapture& operator=(const PrintCapture&) = delete;

    const std::vector<PrintJob>& Jobs() const { return m_jobs; }
    QString Folder() const { return m_folder; }
    QString NextPath();
    void Record(PrintJob job) { m_jobs.push_back(std::move(job)); }

private:
    QString m_folder;
    std::vector<PrintJob> m_jobs;
    PrintCapture* m_previous = nullptr;
};

PLATFORM_UI_EXPORT PrintCapture* ActivePrintCapture();

} // namespace platform
