/*
 * Draws print pages on a device held in memory and notes where each text lands and whether it
 * fits. Draw opens a painter on the recorder and scales it to the frame's logical units; the
 * painter hands text to the engine, which maps it to device pixels and stores it through Record.
 * CutTexts and HasText search that list, so they are called after Draw.
 */
#include "PrintRecorder.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPrinter>
#include <QStringList>
#include <QTextItem>

namespace testsupport {

namespace {

class RecordingEngine : public QPaintEngine {
public:
    explicit RecordingEngine(PrintRecorder& recorder)
        : QPaintEngine(QPaintEngine::AllFeatures)
        , m_recorder(recorder)
    {
    }
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    // Nothing is kept here because drawTextItem asks the painter for its transform and clip when
    // text arrives.
    void updateState(const QPaintEngineState&) override {}
    // Shapes and pictures are dropped, so text that a later drawing covers does not count as cut.
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawLines(const QLineF*, int) override {}
    void drawRects(const QRectF*, int) override {}
    void drawPath(const QPainterPath&) override {}
    Type type() const override { return QPaintEngine::User; }

    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        const QPainter* painter = this->painter();
        const QTransform toDevice = painter->transform();
        // The point is the left end of the baseline: with p.y() 100, ascent 12 and descent 3 the
        // box runs from 88 to 103.
        const QRectF box(p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent());
        DrawnText text;
        text.page = m_recorder.Page();
        text.text = item.text();
        text.box = toDevice.mapRect(box);
        text.room = m_recorder.PageRect();
        // The clip comes in logical units, so it is mapped before it narrows the room; one that is
        // not a rectangle counts as its bounds.
        if (painter->hasClipping())
            text.room &= toDevice.mapRect(painter->clipBoundingRect());
        // Half a logical unit of slack for rounding in the layouts.
        const double slack = m_recorder.Resolution() / CMainPrintFrame::kLogicalDpi / 2;
        text.cut = !text.room.adjusted(-slack, -slack, slack, slack).contains(text.box);
        m_recorder.Record(std::move(text));
    }

private:
    PrintRecorder& m_recorder;
};

} // namespace

PrintRecorder::PrintRecorder(bool landscape)
    : m_engine(std::make_unique<RecordingEngine>(*this))
{
    // The same sheet and printable area a PDF print gets.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    m_dpi = printer.resolution();
    const QRectF area = printer.pageRect(QPrinter::DevicePixel);
    m_page = QRectF(0, 0, area.width(), area.height());
}

PrintRecorder::~PrintRecorder() = default;

QPaintEngine* PrintRecorder::paintEngine() const
{
    return m_engine.get();
}

int PrintRecorder::metric(PaintDeviceMetric metric) const
{
    switch (metric) {
    case PdmWidth: return int(m_page.width());
    case PdmHeight: return int(m_page.height());
    // Pixels over dots per inch give inches, so 9600 pixels at 1200 dpi are 203.2 mm, returned as
    // 203.
    case PdmWidthMM: return int(m_page.width() / m_dpi * 25.4);
    case PdmHeightMM: return int(m_page.height() / m_dpi * 25.4);
    case PdmNumColors: return INT_MAX;
    case PdmDepth: return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY: return int(m_dpi);
    case PdmDevicePixelRatio: return 1;
    case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
    default: return 0;
    }
}

void PrintRecorder::Draw(const std::function<void(QPainter&, CPrintInfo&)>& drawPage, int pageCount)
{
    QPainter painter(this);
    const double scale = m_dpi / double(CMainPrintFrame::kLogicalDpi);
    const QRect logical(0, 0, int(m_page.width() / scale), int(m_page.height() / scale));
    bool more = false;
    // Past pageCount a page is drawn only if the one before asked for it, and kMaxExtraPages stops
    // a routine that keeps asking. With pageCount 3, what pages 1 and 2 ask changes nothing.
    for (int number = 1; number <= pageCount + CMainPrintFrame::kMaxExtraPages && (number <= pageCount || more);
         ++number) {
        if (number > 1)
            NewPage();
        // Keeps the scaling, and a clip or transform set by drawPage, from carrying over to the
        // next page.
        painter.save();
        painter.scale(scale, scale);
        CPrintInfo info;
        info.m_nCurPage = number;
        info.m_rectDraw = logical;
        info.m_nPageCount = pageCount;
        drawPage(painter, info);
        painter.restore();
        more = info.m_bContinuePrinting;
    }
}

QStringList PrintRecorder::CutTexts() const
{
    QStringList cut;
    for (const DrawnText& text : m_texts) {
        // The page is filled in first, so a percent sign in the drawn text is not taken for a
        // place marker.
        if (text.cut)
            cut << QStringLiteral("page %1: '%2'").arg(text.page).arg(text.text);
    }
    return cut;
}

bool PrintRecorder::HasText(const QString& wanted) const
{
    for (const DrawnText& text : m_texts) {
        if (text.text.contains(wanted))
            return true;
    }
    return false;
}

} // namespace testsupport

namespace testsupport {

QString LongestPrintValue(const QString& caption)
{
    auto has = [&caption](std::initializer_list<const char16_t*> words) {
        for (const char16_t* word : words) {
            if (caption.contains(QString::fromUtf16(word)))
                return true;
        }
        return false;
    };
    if (has({u"时间", u"日期", u"时段"}))
        return QStringLiteral("2026-12-31 23:59:59");
    // Must come before the next list, whose 卡 is in these words too: 银行卡 gives an amount, not 16
    // digits.
    if (has({u"会员卡", u"银行卡", u"卡上"}))
        return QStringLiteral("-99999999.99");
    // Must come before the names, where 会员号 would match by its 员.
    if (has({u"号", u"编码", u"卡"}))
        return QStringLiteral("2026121101000001");
    if (has({u"名", u"备注", u"人", u"员", u"部门", u"类", u"状态", u"系统", u"说明", u"地址", u"单位"}))
        return QStringLiteral("长长的名称长长的名称长长的名称长长的名称");
    return QStringLiteral("-99999999.99");
}

} // namespace testsupport
