// The flat splitter: its strip and etched line, its thin bars and the
// inverted tracker that follows a drag.

#include <bar/GfxSplitterWnd.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A pane of one colour.
class Pane : public QWidget {
public:
    // One flat colour gives each pixel of a pane a known value, so an inverted area is easy to
    // tell: black has to turn white.
    explicit Pane(QColor colour)
        : m_colour(colour)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_colour); }

private:
    QColor m_colour;
};

// The tests run on two black panes with one bar between them. They read the layout from widget
// geometry, the drawing from grabbed pictures and the tracker from InvertedRects, and they drag
// the bar by sending mouse events straight to its handle.
class Splitter : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_splitter = std::make_unique<CGfxSplitterWnd>(Qt::Horizontal);
        m_splitter->addWidget(new Pane(QColor(0, 0, 0)));
        m_splitter->addWidget(new Pane(QColor(0, 0, 0)));
        // 404 is two panes of 200 and the bar of 4, so the sizes asked for fit exactly and the bar
        // starts at x 200.
        m_splitter->resize(404, 300);
        m_splitter->setSizes({200, 200});
        m_splitter->show();
        QCoreApplication::processEvents();
    }

    void Send(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
    {
        // A move event names no button of its own; a held button shows only in the set of pressed
        // buttons.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }

    // Handle 1 lies between the two panes. Qt also keeps a handle 0 in front of the first widget,
    // but that one is always hidden.
    CGfxSplitterHandle* Handle() const { return static_cast<CGfxSplitterHandle*>(m_splitter->handle(1)); }

    std::unique_ptr<CGfxSplitterWnd> m_splitter;
};

TEST_F(Splitter, PanesLieBelowAnEightPixelStripWithThinBars)
{
    EXPECT_EQ(m_splitter->handleWidth(), 4);
    // The 300 rows minus the strip of 8 leave 292 for the panes and the bar.
    EXPECT_EQ(m_splitter->GetInsideRect(), QRect(0, 8, 404, 292));
    EXPECT_EQ(m_splitter->widget(0)->geometry().top(), 8);
    EXPECT_EQ(Handle()->geometry(), QRect(200, 8, 4, 292));
    EXPECT_EQ(m_splitter->widget(1)->geometry().left(), 204);
}

TEST_F(Splitter, TheStripIsButtonFaceUnderAnEtchedLine)
{
    const QPalette colours = m_splitter->palette();
    const QImage image = m_splitter->grab().toImage();
    EXPECT_EQ(image.pixel(50, 0), colours.color(QPalette::Dark).rgb());
    EXPECT_EQ(image.pixel(50, 1), colours.color(QPalette::Light).rgb());
    EXPECT_EQ(image.pixel(50, 5), colours.color(QPalette::Button).rgb());
    // The bar is flat: button face across its width.
    EXPECT_EQ(image.pixel(200, 100), colours.color(QPalette::Button).rgb());
    // Columns 200 and 203 are the outer columns of the bar, where a raised or sunken frame would
    // show.
    EXPECT_EQ(image.pixel(203, 100), colours.color(QPalette::Button).rgb());
    EXPECT_EQ(image.pixel(100, 100), QColor(0, 0, 0).rgb());
}

TEST_F(Splitter, WithoutTheEtchedLineTheStripIsPlain)
{
    m_splitter->m_bEtchedLine = false;
    // The grab paints the splitter afresh, so the changed flag takes effect without a new layout.
    const QImage image = m_splitter->grab().toImage();
    EXPECT_EQ(image.pixel(50, 0), m_splitter->palette().color(QPalette::Button).rgb());
}

TEST_F(Splitter, ADraggedBarShowsAnInvertedTrackerAndMovesAtTheRelease)
{
    CGfxSplitterHandle* handle = Handle();
    // Positions are relative to the handle. The bar is gripped 2 pixels from its left edge, and
    // the tracker first lies exactly over it.
    Send(handle, QEvent::MouseButtonPress, QPoint(2, 100), Qt::LeftButton);
    EXPECT_TRUE(handle->IsTracking());
    ASSERT_EQ(m_splitter->InvertedRects().size(), 1);
    EXPECT_EQ(m_splitter->InvertedRects().first(), QRect(200, 8, 4, 292));

    // From 2 to -98 is 100 to the left, so the tracker goes from 200 to 100. A single rectangle in
    // the list means that the old one was taken out when the new one came in.
    Send(handle, QEvent::MouseMove, QPoint(-98, 100), Qt::LeftButton);
    ASSERT_EQ(m_splitter->InvertedRects().size(), 1);
    EXPECT_EQ(m_splitter->InvertedRects().first(), QRect(100, 8, 4, 292));
    // Nothing has moved yet; the tracker shows the black pane turned white.
    EXPECT_EQ(m_splitter->widget(0)->width(), 200);
    const QImage image = m_splitter->grab().toImage();
    // Column 101 lies within the tracker's columns 100 to 103, over the black pane.
    EXPECT_EQ(image.pixel(101, 100), QColor(255, 255, 255).rgb());

    // The handle is still at 200, so -98 means the same place as in the move before. Only now does
    // the bar go to 100.
    Send(handle, QEvent::MouseButtonRelease, QPoint(-98, 100), Qt::NoButton);
    EXPECT_FALSE(handle->IsTracking());
    EXPECT_TRUE(m_splitter->InvertedRects().isEmpty());
    EXPECT_EQ(m_splitter->widget(0)->width(), 100);
    EXPECT_EQ(handle->geometry().left(), 100);
}

TEST_F(Splitter, InvertingTwiceRestores)
{
    const QRect r(10, 20, 30, 40);
    m_splitter->OnInvertTracker(r);
    EXPECT_EQ(m_splitter->InvertedRects().size(), 1);
    // Inverting works as a toggle: the same rectangle given again is removed, which is how a
    // tracker is wiped out. An empty rectangle is not recorded at all.
    m_splitter->OnInvertTracker(r);
    EXPECT_TRUE(m_splitter->InvertedRects().isEmpty());
    m_splitter->OnInvertTracker(QRect());
    EXPECT_TRUE(m_splitter->InvertedRects().isEmpty());
}

TEST_F(Splitter, ATallerStripMovesThePanesDown)
{
    m_splitter->m_nTopStrip = 20;
    // The new height is a plain field, so the layout has to be worked out again before the panes
    // follow it.
    m_splitter->RecalcLayout();
    EXPECT_EQ(m_splitter->widget(0)->geometry().top(), 20);
    EXPECT_EQ(m_splitter->GetInsideRect().top(), 20);
}

TEST_F(Splitter, OnDrawSplitterPaintsEachPart)
{
    const QPalette colours = m_splitter->palette();
    QImage image(20, 20, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    m_splitter->OnDrawSplitter(&painter, CGfxSplitterWnd::splitBox, QRect(0, 0, 10, 10));
    m_splitter->OnDrawSplitter(&painter, CGfxSplitterWnd::splitBorder, QRect(10, 10, 10, 10));
    painter.end();
    EXPECT_EQ(image.pixel(0, 0), colours.color(QPalette::Button).rgb());
    // The box has a raised edge one pixel in: button face outside, then the light line, then the
    // face again. The border part leaves the middle of its square white.
    EXPECT_EQ(image.pixel(1, 1), colours.color(QPalette::Light).rgb());
    EXPECT_EQ(image.pixel(5, 5), colours.color(QPalette::Button).rgb());
    EXPECT_EQ(image.pixel(15, 15), QColor(Qt::white).rgb());
    m_splitter->OnDrawSplitter(nullptr, CGfxSplitterWnd::splitBar, QRect(0, 0, 5, 5)); // later repaint only
}

} // namespace
