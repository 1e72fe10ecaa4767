// The bar's geometry on plain numbers: button stacks, inside area, item
// slots and the rectangles of images and captions in both views.

#include <bar/OutBarLayout.h>

#include <gtest/gtest.h>

namespace {

// The expected numbers follow from this 400-high area and 22-high buttons: a folder f up to the
// open one starts at 22 * f - 1, a later one at 400 - 22 * (folders - f).
const QRect kClient(0, 0, 200, 400);

// One call of FolderRect and its result. The name becomes part of the test's name, so it must be
// unique and made of letters and digits.
struct StackCase {
    const char* name;
    int folders;
    int open;
    int folder;
    QRect button; // expected, empty when the folder does not exist
};
// googletest finds this overload by the argument's type and prints the case name in failure
// messages instead of the bytes of the struct.
inline void PrintTo(const StackCase& c, std::ostream* out)
{
    *out << c.name;
}


class FolderStack : public ::testing::TestWithParam<StackCase> {};

TEST_P(FolderStack, ButtonLiesInItsStack)
{
    const StackCase& c = GetParam();
    // Odd start values: for a folder that does not exist, FolderRect has to return false and leave
    // the caller's rectangle as it was.
    QRect r(1, 2, 3, 4);
    const bool found = OutBarLayout::FolderRect(kClient, c.folders, c.open, c.folder, r);
    EXPECT_EQ(found, !c.button.isEmpty());
    EXPECT_EQ(r, found ? c.button : QRect(1, 2, 3, 4));
}

// With folder 2 of 4 open, folders 0 to 2 stack at the top at -1, 21 and 43, and folder 3 sits at
// 400 - 22 = 378. Indices -1 and 4 lie just outside the range 0 to 3.
INSTANTIATE_TEST_SUITE_P(
    Layout, FolderStack,
    ::testing::Values(StackCase{"firstOpenTopsAboveClient", 4, 0, 0, QRect(0, -1, 200, 22)},
                      StackCase{"belowOpenAtBottom", 4, 0, 1, QRect(0, 334, 200, 22)},
                      StackCase{"lastAtClientBottom", 4, 0, 3, QRect(0, 378, 200, 22)},
                      StackCase{"openFolderInTopStack", 4, 2, 2, QRect(0, 43, 200, 22)},
                      StackCase{"aboveOpenInTopStack", 4, 2, 1, QRect(0, 21, 200, 22)},
                      StackCase{"afterOpenInBottomStack", 4, 2, 3, QRect(0, 378, 200, 22)},
                      StackCase{"negativeIndex", 4, 0, -1, QRect()},
                      StackCase{"pastLastFolder", 4, 0, 4, QRect()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OutBarLayout, InsideAreaLiesBetweenTheStacks)
{
    // The area starts below the open folder's button and ends at the first lower one: from 22 - 1
    // = 21 to 400 - 3 * 22 = 334, so 313 high. With the last folder open it runs from 4 * 22 - 1 =
    // 87 to the bottom, again 313. Without folders the whole client area is left.
    EXPECT_EQ(OutBarLayout::InsideRect(kClient, 4, 0), QRect(0, 21, 200, 313));
    EXPECT_EQ(OutBarLayout::InsideRect(kClient, 4, 3), QRect(0, 87, 200, 313));
    EXPECT_EQ(OutBarLayout::InsideRect(kClient, 1, 0), QRect(0, 21, 200, 379));
    EXPECT_EQ(OutBarLayout::InsideRect(kClient, 0, 1), kClient);
}

TEST(OutBarLayout, WholeItemSizeByView)
{
    const OutBarItemSize size{QSize(32, 32), QSize(50, 14)};
    // Side by side the widths add up, plus 4. Stacked, the heights add up, plus 3 and 8, and the
    // width here is the caption's 50.
    EXPECT_EQ(OutBarLayout::WholeSize(size, true), QSize(32 + 50 + 4, 32));
    EXPECT_EQ(OutBarLayout::WholeSize(size, false), QSize(50, 32 + 14 + 3 + 8));
}

TEST(OutBarLayout, LargeItemsLieImageAndCaptionPlusNineteenApart)
{
    const QRect inside(0, 21, 200, 313);
    const OutBarLayout layout(inside, false, {{QSize(32, 32), QSize(40, 14)}, {QSize(32, 32), QSize(60, 28)}}, 0);
    EXPECT_EQ(layout.SlotTop(0), 21);
    // The captions differ in height, so this also shows that the distance comes from the upper
    // item: 32 + 14 + 19 = 65, where the second item's 28 would give 79.
    EXPECT_EQ(layout.SlotTop(1) - layout.SlotTop(0), 32 + 14 + 19);
    EXPECT_EQ(layout.ItemRect(1).top() - layout.ItemRect(0).top(), 32 + 14 + 19);
}

TEST(OutBarLayout, LargeIconViewRectangles)
{
    const QRect inside(0, 21, 200, 313);
    const OutBarLayout layout(inside, false, {{QSize(32, 32), QSize(40, 14)}}, 0);
    // Slot at 21: the item from 26 with the whole height 57, across the area.
    EXPECT_EQ(layout.ItemRect(0), QRect(0, 26, 200, 57));
    // The image centred, from slot + 5 to slot + 6 + image height.
    EXPECT_EQ(layout.IconRect(0), QRect(84, 26, 32, 33));
    // The caption: whole width centred, ending at slot + 6 + whole height - 8.
    EXPECT_EQ(layout.LabelRect(0), QRect(80, 62, 40, 14));
    EXPECT_EQ(layout.ImagePosition(0), QPoint(84, 26));
}

TEST(OutBarLayout, SmallIconViewRectangles)
{
    const QRect inside(0, 21, 200, 313);
    const OutBarLayout layout(inside, true, {{QSize(16, 16), QSize(40, 14)}, {QSize(16, 16), QSize(40, 14)}}, 0);
    // The item starts 5 from the left and ends at its whole width of 16 + 40 + 4 = 60, which
    // leaves 55.
    EXPECT_EQ(layout.ItemRect(0), QRect(5, 26, 55, 16));
    EXPECT_EQ(layout.IconRect(0), QRect(7, 26, 16, 16));
    EXPECT_EQ(layout.LabelRect(0), QRect(7, 31, 60, 16));
    // Small slots are the item height plus 10 apart.
    EXPECT_EQ(layout.ItemRect(1).top(), 26 + 16 + 10);
}

TEST(OutBarLayout, ScrollingMovesEveryItemUpByTheSlotsAboveTheFirst)
{
    const QRect inside(0, 21, 200, 313);
    const std::vector<OutBarItemSize> sizes(5, {QSize(32, 32), QSize(0, 0)});
    const OutBarLayout top(inside, false, sizes, 0);
    const OutBarLayout scrolled(inside, false, sizes, 2);
    // Items without a caption take 32 + 0 + 19 = 51, so two slots above the first visible item
    // make an offset of 102.
    EXPECT_EQ(scrolled.ScrollOffset(), top.SlotTop(2) - inside.top());
    EXPECT_EQ(scrolled.ItemRect(2), top.ItemRect(0));
    EXPECT_EQ(scrolled.IconRect(3), top.IconRect(1));
}

TEST(OutBarLayout, VisibleRangeEndsAtTheLastWholeItem)
{
    // 43-pixel items 51 apart from 26: item 5 ends at 324, item 6 at 375.
    const QRect inside(0, 21, 200, 313);
    const std::vector<OutBarItemSize> sizes(8, {QSize(32, 32), QSize(0, 0)});
    int first = -1;
    int last = -1;
    OutBarLayout(inside, false, sizes, 0).VisibleRange(first, last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 5);
    // Scrolled by two slots, the same six places hold items 2 to 7, and 7 is also the last of the
    // eight.
    OutBarLayout(inside, false, sizes, 2).VisibleRange(first, last);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 7);
    // Without items, last ends up below first, so a loop from first to last runs no times.
    OutBarLayout(inside, false, {}, 0).VisibleRange(first, last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, -1);
}

TEST(OutBarLayout, IndicesOutsideTheFolderGiveEmptyRectangles)
{
    const OutBarLayout layout(QRect(0, 21, 200, 313), false, {{QSize(32, 32), QSize(0, 0)}}, 0);
    // The three indices lie below 0, at the item count and far beyond it. The answer is a null
    // rectangle, not an access outside the list.
    EXPECT_TRUE(layout.ItemRect(-1).isNull());
    EXPECT_TRUE(layout.IconRect(1).isNull());
    EXPECT_TRUE(layout.LabelRect(7).isNull());
}

} // namespace
