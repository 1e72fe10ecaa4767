// The scroll arrows: when they show, a click, holding the button on them,
// and leaving them while the button is held.

#include "BarFixture.h"

namespace {

using bartest::BarTest;

// Four folders, folder 0 open: its inside area runs from 21 to 334 and
// holds six 43-pixel items (51 apart), the sixth ending at 324.
class OutBarScroll : public BarTest {
protected:
    void Arrows(int items)
    {
        Fill(4, items);
        Paint();
    }
};

struct ArrowCase {
    const char* name;
    int items;
    int first;
    bool up;
    bool down;
};
inline void PrintTo(const ArrowCase& c, std::ostream* out)
{
    *out << c.name;
}


class ArrowsShown : public OutBarScroll, public ::testing::WithParamInterface<ArrowCase> {};

TEST_P(ArrowsShown, ByTheItemsBeyondTheArea)
{
    const ArrowCase& c = GetParam();
    Fill(4, c.items);
    m_bar->m_nFirstItem = c.first;
    Paint();
    EXPECT_EQ(m_bar->IsUpArrowShown(), c.up);
    EXPECT_EQ(m_bar->IsDownArrowShown(), c.down);
}

INSTANTIATE_TEST_SUITE_P(OutBarScroll, ArrowsShown,
                         ::testing::Values(ArrowCase{"emptyFolder", 0, 0, false, false},
                                           ArrowCase{"allFit", 6, 0, false, false},
                                           ArrowCase{"oneMoreThanFits", 7, 0, false, true},
                                           ArrowCase{"oneStepDown", 8, 1, true, true},
                                           ArrowCase{"scrolledToTheEnd", 8, 2, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OutBarScroll, ArrowsSitFiveFromTheInsideEdges)
{
    Arrows(8);
    m_bar->m_nFirstItem = 1;
    Paint();
    const int side = m_bar->ArrowSize();
    EXPECT_EQ(m_bar->GetUpArrowRect(), QRect(200 - 5 - side, 21 + 5, side, side));
    EXPECT_EQ(m_bar->GetDownArrowRect(), QRect(200 - 5 - side, 334 - 5 - side, side, side));
    int index = -1;
    EXPECT_EQ(m_bar->HitTest(m_bar->GetUpArrowRect().center(), index), BAR_HIT_SCROLL_UP);
    EXPECT_EQ(m_bar->HitTest(m_bar->GetDownArrowRect().center(), index), BAR_HIT_SCROLL_DOWN);
}

TEST_F(OutBarScroll, AHiddenArrowIsNotHit)
{
    Arrows(6);
    int index = -1;
    EXPECT_NE(m_bar->HitTest(m_bar->GetDownArrowRect().center(), index), BAR_HIT_SCROLL_DOWN);
}

TEST_F(OutBarScroll, AClickScrollsOneItem)
{
    Arrows(8);
    const QPoint down = m_bar->GetDownArrowRect().center();
    Press(down);
    EXPECT_TRUE(m_bar->IsDownArrowPressed());
    EXPECT_TRUE(m_bar->ScrollTimer()->isActive());
    EXPECT_EQ(m_bar->ScrollTimer()->interval(), 300);
    Release(down);
    EXPECT_EQ(m_bar->m_nFirstItem, 1);
    EXPECT_FALSE(m_bar->IsDownArrowPressed());
    EXPECT_FALSE(m_bar->ScrollTimer()->isActive());

    Paint();
    const QPoint up = m_bar->GetUpArrowRect().center();
    Click(up);
    EXPECT_EQ(m_bar->m_nFirstItem, 0);
}

TEST_F(OutBarScroll, HoldingScrollsEveryTickUntilTheLastItemShows)
{
    Arrows(9);
    const QPoint down = m_bar->GetDownArrowRect().center();
    Press(down);
    m_bar->OnScrollTimer();
    EXPECT_EQ(m_bar->m_nFirstItem, 1);
    m_bar->OnScrollTimer();
    EXPECT_EQ(m_bar->m_nFirstItem, 2);
    m_bar->OnScrollTimer();
    EXPECT_EQ(m_bar->m_nFirstItem, 3);
    // The last item ends inside now: the next tick ends the press.
    m_bar->OnScrollTimer();
    EXPECT_EQ(m_bar->m_nFirstItem, 3);
    EXPECT_FALSE(m_bar->ScrollTimer()->isActive());
    EXPECT_FALSE(m_bar->IsDownArrowPressed());
    // The release that follows belongs to no press.
    Release(down);
    EXPECT_EQ(m_bar->m_nFirstItem, 3);
}

TEST_F(OutBarScroll, TheClickAtTheEndScrollsNothing)
{
    Arrows(7);
    m_bar->m_nFirstItem = 1;
    // The down arrow stays where the first paint put it; the item count says
    // there is nothing more below.
    const QPoint down = m_bar->GetDownArrowRect().center();
    Press(down);
    Release(down);
    EXPECT_EQ(m_bar->m_nFirstItem, 1);
}

TEST_F(OutBarScroll, LeavingTheArrowStopsTheRepeatUntilTheMouseComesBack)
{
    Arrows(9);
    const QPoint down = m_bar->GetDownArrowRect().center();
    Press(down);
    Move(QPoint(20, 200));
    EXPECT_FALSE(m_bar->IsDownArrowPressed());
    m_bar->OnScrollTimer();
    EXPECT_EQ(m_bar->m_nFirstItem, 0);
    Move(down);
    EXPECT_TRUE(m_bar->IsDownArrowPressed());
    m_bar->OnScrollTimer();
    EXPECT_EQ(m_bar->m_nFirstItem, 1);
    // Released away from the arrow: no extra step.
    Move(QPoint(20, 200));
    Release(QPoint(20, 200));
    EXPECT_EQ(m_bar->m_nFirstItem, 1);
}

TEST_F(OutBarScroll, KeysAreDroppedWhileAnArrowIsHeld)
{
    Arrows(8);
    QWidget other(m_host.get());
    int keys = 0;
    struct Counter : QObject {
        int* count;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::KeyPress)
                ++*count;
            return false;
        }
    } counter;
    counter.count = &keys;
    other.installEventFilter(&counter);
    const QPoint down = m_bar->GetDownArrowRect().center();
    Press(down);
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(&other, &a);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&other, &escape);
    Release(down);
    QApplication::sendEvent(&other, &a);
    EXPECT_EQ(keys, 2); // Escape during the press, then 'a' after it
}

} // namespace
