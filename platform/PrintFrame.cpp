#include <platform/PrintFrame.h>
#include <platform/MessageBox.h>
#include <platform/Fonts.h>
#include <platform/LongTask.h>
#include <platform/PdfTextLayer.h>
#include <platform/PlainText.h>

#include <cmath>

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmapCache>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>

namespace platform {

namespace {
PrintCapture* g_capture = nullptr;
}

PrintCapture::PrintCapture(const QString& folder)
    : m_folder(folder)
    , m_previous(g_capture)
{
    QDir().mkpath(folder);
    g_capture = this;
}

PrintCapture::~PrintCapture()
{
    g_capture = m_previous;
}

QString PrintCapture::NextPath()
{
    return QStringLiteral("%1/print-%2.pdf").arg(m_folder).arg(m_jobs.size() + 1);
}

PrintCapture* ActivePrintCapture()
{
    return g_capture;
}

namespace {
bool g_landscape = false;
}

void SetPrinterDefaultLandscape(bool landscape)
{
    g_landscape = landscape;
}

bool PrinterDefaultLandscape()
{
    return g_landscape;
}

} // namespace platform

CMainPrintFrame::CMainPrintFrame(PrintDrawFunction draw, QWidget* parentWindow, QWidget* owner, int directPrint,
                                 int pageCount, const QString& title)
    : QObject(nullptr)
    , m_draw(draw)
    , m_owner(owner)
    , m_hasOwner(owner != nullptr)
    , m_pageCount(pageCount < 1 ? 1 : pageCount)
    , m_title(title)
    , m_direct(directPrint != 0)
{
    if (auto* capture = platform::ActivePrintCapture()) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString path = capture->NextPath();
        printer.setOutputFileName(path);
        printer.setDocName(m_title);
        PaintAll(&printer);
        capture->Record({m_title, m_direct, platform::PrinterDefaultLandscape(), m_pageCount, path});
        deleteLater();
        return;
    }
    if (m_direct) {
        PrintNow();
        deleteLater();
    } else {
        OpenPreview(parentWindow);
    }
}

CMainPrintFrame::~CMainPrintFrame() = default;

void CMainPrintFrame::PaintAll(QPrinter* printer)
{
    printer->setPageOrientation(platform::PrinterDefaultLandscape() ? QPageLayout::Landscape : QPageLayout::Portrait);
    // The pages are drawn off the UI thread, the window answering meanwhile;
    // the draw routines draw from what their owner prepared, which the
    // progress dialog keeps anyone from changing.
    // A PDF file is written as every file of the programs is, once whole.
    platform::PdfFileOutput file(*printer);
    bool opened = file.Usable();
    const platform::LongTaskOutcome outcome = !opened ? platform::LongTaskOutcome::Finished : platform::RunLongTask(
        m_owner.data(), QStringLiteral("正在打印……"), [this, printer, &opened](platform::LongTask& task) {
            QPainter painter;
            if (!painter.begin(printer)) {
                opened = false;
                return;
            }
            const double scale = printer->resolution() / double(kLogicalDpi);
            const QRectF page = printer->pageRect(QPrinter::DevicePixel);
            const QRect logical(0, 0, int(page.width() / scale), int(page.height() / scale));
            task.SetTotal(m_pageCount);
            // A draw routine that asks for more pages gets them, up to a bound that
            // keeps a routine which always asks from printing forever.
            const int lastPage = m_pageCount + kMaxExtraPages;
            bool more = false;
            for (int number = 1; number <= lastPage && (number <= m_pageCount || more); ++number) {
                if (task.Cancelled())
                    break;
                if (number > 1)
                    printer->newPage();
                // The owner is gone (its dialog closed): draw nothing more.
                if (m_hasOwner && !m_owner)
                    break;
                painter.save();
                painter.scale(scale, scale);
                CPrintInfo info;
                info.m_nCurPage = number;
                info.m_rectDraw = logical;
                info.m_bPreview = !m_direct;
                info.m_nPageCount = m_pageCount;
                if (m_draw)
                    m_draw(&painter, &info, 0, m_owner.data());
                painter.restore();
                more = info.m_bContinuePrinting;
                if (number >= m_pageCount && more)
                    task.SetTotal(number + 1);
                task.SetDone(number);
            }
            if (task.Cancelled())
                printer->abort();
            painter.end();
        });
    if (!opened) {
        MessageBox(m_owner.data(), QStringLiteral("打印机无法使用。"), QStringLiteral("提示"), MB_OK | MB_ICONERROR);
        return;
    }
    // A cancelled print leaves no part of its file.
    if (outcome != platform::LongTaskOutcome::Cancelled)
        file.Finish();
}

void CMainPrintFrame::PrintNow()
{
    if (QPrinterInfo::defaultPrinter().isNull()) {
        // The suite's boxes are captioned "提示", not with the program's name.
        MessageBox(m_owner.data(), QStringLiteral("没有可用的打印机。"), QStringLiteral("提示"), MB_OK | MB_ICONERROR);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(m_title);
    PaintAll(&printer);
}

void CMainPrintFrame::OpenPreview(QWidget* parentWindow)
{
    // The window that asked: a preview without a parent would be blocked by
    // a modal dialog that asked for it.
    QWidget* asking = m_owner ? m_owner->window() : (parentWindow ? parentWindow->window() : nullptr);
    auto* printer = new QPrinter(QPrinter::HighResolution);
    auto* preview = new QPrintPreviewDialog(printer, asking);
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->setWindowTitle(m_title);
    if (asking)
        preview->setWindowModality(Qt::WindowModal);
    FitPreviewWindow(*preview);
    m_previewWindow = preview;
    setParent(preview); // the frame lives as long as its window
    connect(preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* target) { PaintAll(target); });
    connect(preview, &QObject::destroyed, [printer] {
        delete printer;
        // Qt's picture cache keeps the pictures of the preview's tool bar
        // under names of that window's own icons, which no later window
        // uses (some 15 KB a preview, until the cache is full): they go
        // with the window. The style's pictures are made again as windows paint.
        QPixmapCache::clear();
    });
    // The pages are drawn from the owner's members: close with it.
    if (m_owner)
        connect(m_owner.data(), &QObject::destroyed, preview, &QWidget::close);
    preview->show();
}

void CMainPrintFrame::ShowWindow(int command)
{
    if (!m_previewWindow)
        return;
    if (command == SW_HIDE)
        m_previewWindow->hide();
    else
        m_previewWindow->show();
}

void CMainPrintFrame::RunModal()
{
    auto* preview = qobject_cast<QDialog*>(m_previewWindow);
    if (!preview)
        return;
    // Modality is set while the window is hidden, as Qt applies it at show.
    preview->hide();
    preview->setWindowModality(Qt::ApplicationModal);
    preview->exec();
}

void CMainPrintFrame::UpdateWindow()
{
    if (m_previewWindow)
        m_previewWindow->update();
}

QSize PreviewWindowSize(const QRect& available)
{
    // What a window manager's title bar and frame take, above the client area.
    constexpr int kWindowFrameHeight = 40;
    const QSize page(900, 1000);
    return page.boundedTo(QSize(available.width(), available.height() - kWindowFrameHeight)).expandedTo(QSize(1, 1));
}

void FitPreviewWindow(QWidget& preview)
{
    const QWidget* owner = preview.parentWidget() ? preview.parentWidget()->window() : &preview;
    QScreen* screen = owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    preview.resize(screen ? PreviewWindowSize(screen->availableGeometry()) : QSize(900, 1000));
}

QFont UnshapedFont(QFont font)
{
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
    return font;
}

QFont PrintPointFont(const QString& face, int tenthsOfPoint, int weight)
{
    platform::InstallFontSubstitutions();
    QFont font(face);
    font.setPixelSize(qMax(1, qRound(tenthsOfPoint / 10.0 * CMainPrintFrame::kLogicalDpi / 72.0)));
    font.setWeight(static_cast<QFont::Weight>(weight));
    return UnshapedFont(font);
}

namespace {

bool TextFits(QPainter& painter, const QRect& rect, int flags, const QString& text)
{
    const QRectF bounds = painter.boundingRect(QRectF(rect), flags, text);
    constexpr double kTolerance = 0.5;
    return bounds.width() <= rect.width() + kTolerance && bounds.height() <= rect.height() + kTolerance;
}

// The least a fitted text is drawn at, as a share of the painter's font.
constexpr double kSmallestFactor = 0.33;

// The font of `original` at `factor` of its size.
QFont ScaledFont(QFont font, double factor)
{
    if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, int(font.pixelSize() * factor)));
    else
        font.setPointSizeF(font.pointSizeF() * factor);
    return font;
}

// What of `text` can show in `rect` at the least size it is drawn at: no
// character is narrower than an eighth of a line's height, and no line is
// closer to the next than that height. Nothing past it is drawn, but laying
// it out would cost time in proportion (seconds for a name of millions of
// characters); a text within that comes back as it is.
QString VisiblePart(QPainter& painter, const QRect& rect, int flags, const QString& text, const QFont& font)
{
    if (text.size() <= platform::kDisplayLineLength)
        return text;
    painter.setFont(ScaledFont(font, kSmallestFactor));
    const double lineHeight =
        std::max(1e-3, painter.boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::TextSingleLine, QStringLiteral("x")).height());
    painter.setFont(font);
    const qsizetype perRow = qsizetype(std::ceil(rect.width() * 8 / lineHeight)) + 1;
    const qsizetype rows = (flags & Qt::TextSingleLine) ? 1 : qsizetype(std::ceil(rect.height() / lineHeight)) + 1;
    if (flags & Qt::TextSingleLine) {
        qsizetype kept = std::min(text.size(), perRow);
        if (kept < text.size() && text.at(kept - 1).isHighSurrogate())
            --kept;
        return kept < text.size() ? text.left(kept) + QChar(platform::kDisplayCutMark) : text;
    }
    const bool wraps = flags & (Qt::TextWordWrap | Qt::TextWrapAnywhere);
    return platform::DisplayText(text, wraps ? perRow * rows : perRow, rows);
}

} // namespace

void DrawFittedText(QPainter& painter, const QRect& rect, int flags, const QString& wholeText)
{
    const QFont original = painter.font();
    QFont font = UnshapedFont(original);
    painter.setFont(font);
    const QString text = VisiblePart(painter, rect, flags, wholeText, font);
    if (text.isEmpty() || rect.width() <= 0 || rect.height() <= 0 || TextFits(painter, rect, flags, text)) {
        painter.drawText(rect, flags, text);
        painter.setFont(original);
        return;
    }
    const bool pixels = original.pixelSize() > 0;
    const double size = pixels ? original.pixelSize() : original.pointSizeF();
    // Shrink in small steps; below a third of the size the text is no longer
    // legible, and it is drawn clipped at that size.
    for (double factor = 0.92; factor > kSmallestFactor; factor *= 0.92) {
        if (pixels)
            font.setPixelSize(std::max(1, int(size * factor)));
        else
            font.setPointSizeF(size * factor);
        painter.setFont(font);
        if (TextFits(painter, rect, flags, text))
            break;
    }
    painter.drawText(rect, flags, text);
    painter.setFont(original);
}
