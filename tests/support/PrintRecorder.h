#pragma once
// A paint device that stands in for the printer and remembers every piece
// of text drawn on it, with whether a clip or the edge of the paper cut it.
// Pages are drawn as the print-preview frame draws them: in its logical
// units, on the printable area of an A4 sheet.

#include <platform/PrintFrame.h>

#include <QPaintDevice>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QPainter;

namespace testsupport {

struct DrawnText {
    int page = 1;
    QString text;
    QRectF box;  // where the text lies, in device pixels
    QRectF room; // what the clip and the paper left it, in device pixels
    bool cut = false;
};

class PrintRecorder : public QPaintDevice {
public:
    explicit PrintRecorder(bool landscape = false);
    ~PrintRecorder() override;

    QPaintEngine* paintEngine() const override;
    // The printable area in device pixels, from the origin.
    QRectF PageRect() const { return m_page; }
    double Resolution() const { return m_dpi; }
    void NewPage() { ++m_pageNumber; }
    int Page() const { return m_pageNumber; }

    // Draws pages with a draw routine as the frame does, page after page
    // while the routine asks for one more.
    void Draw(const std::function<void(QPainter&, CPrintInfo&)>& drawPage, int pageCount = 1);

    const std::vector<DrawnText>& Texts() const { return m_texts; }
    void Record(DrawnText text) { m_texts.push_back(std::move(text)); }
    // "page n: 'text'" for every text that was cut, for a failure message.
    QStringList CutTexts() const;
    bool HasText(const QString& text) const;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    std::unique_ptr<QPaintEngine> m_engine;
    QRectF m_page;
    double m_dpi = 1200;
    int m_pageNumber = 1;
    std::vector<DrawnText> m_texts;
};

} // namespace testsupport

namespace testsupport {

// The longest value a printed column with this caption holds: a 16-digit
// bill number for numbers, a full date and time for times, the largest
// typed amount (negative, as refunds print) for anything else that is a
// figure, and a long name for names and remarks.
QString LongestPrintValue(const QString& caption);

} // namespace testsupport
