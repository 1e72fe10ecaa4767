// How the bar looks: background, buttons, the selection frame and the hover
// frame, the jiggle of the selected item and the folder slide.

#include "BarFixture.h"

#include <QCursor>
#include <QElapsedTimer>

namespace {

using bartest::BarTest;
using bartest::PictureColour;

// Folder 0 is open with three items. The tests render the bar to an image and probe single pixels,
// or call the timer handlers directly so that no result hangs on real time.
class OutBarPaint : public BarTest {
protected:
    void SetUp() override
    {
        BarTest::SetUp();
        Fill(4, 3);
    }
    // Pixels as 8-bit RGB: palette colours may carry more precision.
    static QRgb Pixel(const QImage& image, QPoint at) { return image.pixel(at); }
    // Taken from the bar's own palette, because this colour depends on the platform style, unlike
    // the bar's fixed constants.
    QRgb DarkShadow() const { return m_bar->palette().color(QPalette::Shadow).rgb(); }
};

TEST_F(OutBarPaint, ButtonsBackgroundAndPictures)
{
    // The third item ends at 26 + 2 * 51 + 43 = 171, so the background probe at y = 200 lies below
    // the items and above folder 1's button.
    const QImage image = Paint();
    // Folder 1's button at 334: its top line dark, its face grey.
    EXPECT_EQ(Pixel(image, QPoint(100, 334)), CGfxOutBarCtrl::kDarkLine.rgb());
    EXPECT_EQ(Pixel(image, QPoint(30, 340)), CGfxOutBarCtrl::kButtonFace.rgb());
    // The inside area behind the items.
    EXPECT_EQ(Pixel(image, QPoint(10, 200)), CGfxOutBarCtrl::kBackground.rgb());
    // Item 1's picture.
    EXPECT_EQ(Pixel(image, ItemCentre(1)), PictureColour(1).rgb());
}

TEST_F(OutBarPaint, ThePressedFolderButtonLooksSunken)
{
    Press(FolderCentre(2));
    const QImage image = Paint();
    QRect r;
    // Folder 2's button starts at 400 - 2 * 22 = 356. The probe sits one row lower, clear of the
    // top line, which is dark on a raised button too.
    m_bar->GetFolderRect(2, r);
    // Pressed: the outer top-left edge in the dark shadow colour.
    EXPECT_EQ(Pixel(image, QPoint(r.left(), r.top() + 1)), DarkShadow());
    // Ends the press, so that no button is held when the fixture is taken down.
    Release(FolderCentre(2));
}

TEST_F(OutBarPaint, TheSelectedItemKeepsASunkenFrameAndGetsNoHover)
{
    Click(ItemCentre(1));
    // The frame lies one pixel outside the icon on all sides. QRect corners are inclusive, so
    // topLeft and bottomRight are the frame's own corner pixels. Sunken means dark at the top left
    // and light at the bottom right; raised is the reverse.
    const QRect frame = m_bar->GetIconRect(0, 1).adjusted(-1, -1, 1, 1);
    QImage image = Paint();
    EXPECT_EQ(Pixel(image, frame.topLeft()), DarkShadow());
    EXPECT_EQ(Pixel(image, frame.bottomRight()), CGfxOutBarCtrl::kButtonFace.rgb());
    // The second argument false moves the pointer with no button held, which is what hovering
    // needs.
    Move(ItemCentre(1), false);
    EXPECT_EQ(m_bar->GetHoverItem(), -1);
    // Another item gets the raised hover frame.
    Move(ItemCentre(2), false);
    EXPECT_EQ(m_bar->GetHoverItem(), 2);
    EXPECT_TRUE(m_bar->HoverTimer()->isActive());
    const QRect hover = m_bar->GetIconRect(0, 2).adjusted(-1, -1, 1, 1);
    image = Paint();
    EXPECT_EQ(Pixel(image, hover.topLeft()), CGfxOutBarCtrl::kButtonFace.rgb());
    EXPECT_EQ(Pixel(image, hover.bottomRight()), DarkShadow());
}

TEST_F(OutBarPaint, WithoutTheSelectionFrameTheSelectedItemIsHovered)
{
    m_bar->ModifyFlags(BAR_SELECT_HIGHLIGHT, 0);
    Click(ItemCentre(1));
    // Leaving for item 0 and coming back makes the hover start anew after the click. The light top
    // left corner then shows the raised frame, not the sunken one of a selection.
    Move(ItemCentre(0), false);
    Move(ItemCentre(1), false);
    EXPECT_EQ(m_bar->GetHoverItem(), 1);
    const QRect frame = m_bar->GetIconRect(0, 1).adjusted(-1, -1, 1, 1);
    EXPECT_EQ(Pixel(Paint(), frame.topLeft()), CGfxOutBarCtrl::kButtonFace.rgb());
}

TEST_F(OutBarPaint, HoveringAFolderEdgesItsButton)
{
    Move(FolderCentre(3), false);
    EXPECT_EQ(m_bar->GetHoverFolder(), 3);
    QRect r;
    m_bar->GetFolderRect(3, r);
    const QImage image = Paint();
    // The probes sit at half height, away from the button's corners: the outermost column is the
    // dark shadow, the one inside it the dark line.
    EXPECT_EQ(Pixel(image, QPoint(r.right(), r.center().y())), DarkShadow());
    EXPECT_EQ(Pixel(image, QPoint(r.right() - 1, r.center().y())), CGfxOutBarCtrl::kDarkLine.rgb());
    EXPECT_EQ(m_bar->cursor().shape(), Qt::PointingHandCursor);
    Move(QPoint(10, 200), false);
    EXPECT_EQ(m_bar->GetHoverFolder(), -1);
}

TEST_F(OutBarPaint, TheHoverTimerDropsTheMarksOnceThePointerLeft)
{
    Move(FolderCentre(3), false);
    QCursor::setPos(m_bar->mapToGlobal(QPoint(100, 200)));
    // The pointer is off the button but still within the bar, so the mark stays: the timer looks
    // for a pointer that has left the bar altogether.
    m_bar->OnHoverTimer();
    EXPECT_EQ(m_bar->GetHoverFolder(), 3);
    // x = 500 is outside the bar. No move events arrive from there without a held button, so the
    // timer has to notice it, drop the mark and stop itself.
    QCursor::setPos(m_bar->mapToGlobal(QPoint(500, 200)));
    m_bar->OnHoverTimer();
    EXPECT_EQ(m_bar->GetHoverFolder(), -1);
    EXPECT_FALSE(m_bar->HoverTimer()->isActive());
}

TEST_F(OutBarPaint, TheSelectedItemJigglesInATwelveTickCycle)
{
    m_bar->SetHighlightTimer(200);
    EXPECT_TRUE(m_bar->JiggleTimer()->isActive());
    EXPECT_EQ(m_bar->JiggleTimer()->interval(), 200);
    m_bar->OnJiggleTimer(); // nothing selected: nothing moves
    EXPECT_EQ(m_bar->GetJiggleTick(), 0);
    Click(ItemCentre(1));
    std::vector<std::pair<int, QPoint>> drawn;
    for (int tick = 0; tick < 12; ++tick) {
        m_bar->OnJiggleTimer();
        // The point (9, 9) matches no expected shift, so a tick that jiggles some item other than
        // 1 fails the comparisons.
        drawn.emplace_back(m_bar->GetJiggleTick(), m_bar->GetJiggledItem() == 1 ? m_bar->GetJiggleShift() : QPoint(9, 9));
    }
    EXPECT_EQ(drawn[0], std::make_pair(1, QPoint(0, 0)));
    EXPECT_EQ(drawn[1], std::make_pair(2, QPoint(1, 1)));
    EXPECT_EQ(drawn[2], std::make_pair(3, QPoint(0, 0)));
    // After 10 the count goes on at -1 and then 0, so the cycle has the twelve values from -1 to
    // 10.
    EXPECT_EQ(drawn[9].first, 10);
    EXPECT_EQ(drawn[10].first, -1);
    EXPECT_EQ(drawn[11], std::make_pair(0, QPoint(-1, 1)));
    // The shifted picture shows one pixel left and down.
    const QImage image = Paint();
    const QRect icon = m_bar->GetIconRect(0, 1);
    EXPECT_EQ(Pixel(image, QPoint(icon.left() - 1, icon.top() + 1)), PictureColour(1).rgb());
    m_bar->SetHighlightTimer(0);
    EXPECT_FALSE(m_bar->JiggleTimer()->isActive());
}

TEST_F(OutBarPaint, ClickingAnotherItemPutsTheJiggledOneAtRest)
{
    m_bar->SetHighlightTimer(200);
    Click(ItemCentre(0));
    m_bar->OnJiggleTimer();
    m_bar->OnJiggleTimer(); // (1, 1)
    // At this moment item 0 is drawn one pixel right and down, which leaves its icon's top left
    // pixel uncovered. The picture's colour there proves that it was drawn again at rest.
    Click(ItemCentre(2));
    EXPECT_NE(m_bar->GetJiggleShift(), QPoint(1, 1));
    const QRect icon = m_bar->GetIconRect(0, 0);
    EXPECT_EQ(Pixel(Paint(), icon.topLeft()), PictureColour(0).rgb());
}

// The slide: four folders in a 400-pixel bar.
class OutBarSlide : public OutBarPaint {
protected:
    // Steps by hand until the slide reports its end and collects the positions. The call that
    // returns false adds none.
    std::vector<int> RunSlide()
    {
        std::vector<int> steps;
        while (m_bar->OnAnimationStep())
            steps.push_back(m_bar->AnimationPosition());
        return steps;
    }
};

TEST_F(OutBarSlide, OpeningALowerFolderRaisesItsButtonIn22PixelSteps)
{
    m_bar->SetAnimationDelay(20);
    m_bar->SetSelFolder(3);
    ASSERT_TRUE(m_bar->IsAnimating());
    EXPECT_EQ(m_bar->AnimationTimer()->interval(), 20);
    // The model is the new one at once; only the picture slides.
    EXPECT_EQ(m_bar->GetSelFolder(), 3);
    // Read before the first step, so the positions collected later must be one fewer: 16 steps in
    // all, 15 after the one made here.
    const int steps = m_bar->AnimationStepsLeft();
    m_bar->OnAnimationStep();
    // The button of folder 3 (at 378) shows one step higher, its top line dark.
    EXPECT_EQ(m_bar->AnimationPosition(), 378 - 22);
    EXPECT_EQ(m_bar->AnimationFrame().toImage().pixel(100, 356), CGfxOutBarCtrl::kDarkLine.rgb());
    std::vector<int> rest = RunSlide();
    ASSERT_EQ(int(rest.size()), steps - 1);
    int previous = 356;
    for (int y : rest) {
        EXPECT_EQ(y, previous - 22);
        previous = y;
    }
    // The slide stops before it would pass 21, the top of the old inside area: 378 - 16 * 22 = 26
    // is the last position, and one more step would give 4.
    EXPECT_GT(previous, 21);
    EXPECT_LE(previous - 22, 21);
    EXPECT_FALSE(m_bar->IsAnimating());
}

TEST_F(OutBarSlide, OpeningAnUpperFolderLowersTheOpenButton)
{
    m_bar->SetAnimationDelay(-1);
    m_bar->SetSelFolder(3);
    // Folder 3 was opened without a slide just to set the scene; the delay has to be back before
    // the switch under test.
    m_bar->SetAnimationDelay(20);
    m_bar->SetSelFolder(0);
    ASSERT_TRUE(m_bar->IsAnimating());
    std::vector<int> steps = RunSlide();
    ASSERT_FALSE(steps.empty());
    // Folder 3's button started at 65 and sinks towards the bottom.
    EXPECT_EQ(steps.front(), 66);
    // From 66 the steps of 22 can go on to 66 + 14 * 22 = 374 at most, since the next would pass
    // 378, the button's place at the bottom.
    for (size_t i = 1; i < steps.size(); ++i)
        EXPECT_EQ(steps[i], steps[i - 1] + 22);
    EXPECT_LT(steps.back(), 400 - 22);
}

TEST_F(OutBarSlide, ANegativeDelaySwitchesTheSlideOff)
{
    m_bar->SetAnimationDelay(-1);
    m_bar->SetSelFolder(2);
    EXPECT_FALSE(m_bar->IsAnimating());
    m_bar->SetAnimationDelay(10);
    // The delay is valid again here, so the missing flag alone has to prevent the slide.
    m_bar->ModifyFlags(BAR_ANIMATE_FOLDERS, 0);
    m_bar->SetSelFolder(1);
    EXPECT_FALSE(m_bar->IsAnimating());
}

TEST_F(OutBarSlide, AZeroDelayStillStepsThroughEveryFrame)
{
    m_bar->SetAnimationDelay(0);
    m_bar->SetSelFolder(3);
    ASSERT_TRUE(m_bar->IsAnimating());
    EXPECT_EQ(m_bar->AnimationTimer()->interval(), 0);
    QElapsedTimer clock;
    clock.start();
    // A timer with interval 0 fires whenever the event loop runs, so the events are processed
    // here. The limit of ten seconds turns a slide that never ends into a failure, not a hang.
    while (m_bar->IsAnimating() && clock.elapsed() < 10000)
        QCoreApplication::processEvents();
    EXPECT_FALSE(m_bar->IsAnimating());
    // The last position stays readable after the end, and 16 steps mean that none was skipped for
    // lack of a delay.
    EXPECT_EQ(m_bar->AnimationPosition(), 378 - 22 * 16);
}

TEST_F(OutBarSlide, APressEndsTheSlideFirst)
{
    m_bar->SetAnimationDelay(20);
    m_bar->SetSelFolder(3);
    // Folder 0's button is at the top whichever folder is open, so the click hits it in both
    // layouts.
    Click(FolderCentre(0));
    EXPECT_EQ(m_bar->GetSelFolder(), 0);
    // The second switch runs its own slide from the state of the first.
    EXPECT_TRUE(m_bar->IsAnimating());
    // Jumps to the end of the second slide without waiting for its timer.
    m_bar->FinishAnimation();
    EXPECT_FALSE(m_bar->IsAnimating());
}

} // namespace
