// The bar's folders and items, flags, image lists and commands.

#include "BarFixture.h"

namespace {

using bartest::BarTest;

using OutBarModel = BarTest;

TEST_F(OutBarModel, ConstructionLeavesTheDocumentedState)
{
    CGfxOutBarCtrl bar;
    EXPECT_EQ(bar.GetFlags(), 0x037Cu);
    // The open index starts at 1 although this test adds no folder, so GetFolderChild() without an
    // index has to cope with a number that names none.
    EXPECT_EQ(bar.m_nSelFolder, 1);
    EXPECT_EQ(bar.m_nFirstItem, 0);
    EXPECT_EQ(bar.m_nSelItem, -1);
    EXPECT_EQ(bar.GetAnimationDelay(), 10);
    EXPECT_EQ(bar.GetJiggleTimer(), 0);
    EXPECT_EQ(bar.GetFolderChild(), nullptr);
    // With a null pointer in place of the parent, Create has to report failure.
    EXPECT_FALSE(bar.Create(QRect(0, 0, 10, 10), nullptr, 0, 0));
}

TEST_F(OutBarModel, CreateMakesAVisibleNumberedChild)
{
    EXPECT_EQ(m_bar->parentWidget(), m_host.get());
    EXPECT_EQ(m_bar->objectName(), QStringLiteral("0"));
    EXPECT_TRUE(m_bar->isVisible());
    EXPECT_EQ(m_bar->geometry(), QRect(0, 0, bartest::kBarWidth, bartest::kBarHeight));
}

TEST_F(OutBarModel, TheLauncherRemovesDraggingFromItsFlagWord)
{
    // The first argument takes bits away, the second adds them. 0x03FC is the constructor's 0x037C
    // plus 0x0080, and taking BAR_DRAG_ITEMS out leads back to 0x037C, so the other bits must
    // survive.
    m_bar->ModifyFlags(0, 0x03FC);
    m_bar->ModifyFlags(BAR_DRAG_ITEMS, 0, 0);
    EXPECT_EQ(m_bar->GetFlags(), 0x037Cu);
    m_bar->ModifyFlags(0, BAR_SMALL_ICONS, 1);
    EXPECT_TRUE(m_bar->IsSmallIconView());
}

TEST_F(OutBarModel, InsertItemAppendsForOutOfRangeIndices)
{
    Fill(2, 3);
    // Fill numbers the items from 100. Indices -1 and 99 append, giving 3 and 4. Index 1 pushes
    // 101 and its followers down, hence 100, 9, 101, 102, 7, 8.
    EXPECT_EQ(m_bar->InsertItem(0, -1, QStringLiteral("x"), 0, 7), 3);
    EXPECT_EQ(m_bar->InsertItem(0, 99, QStringLiteral("y"), 0, 8), 4);
    EXPECT_EQ(m_bar->InsertItem(0, 1, QStringLiteral("z"), 0, 9), 1);
    EXPECT_EQ(ItemOrder(), (std::vector<quint32>{100, 9, 101, 102, 7, 8}));
    // The answer for a missing folder is -1, which cannot be mistaken for the index of a new item.
    EXPECT_EQ(m_bar->InsertItem(5, 0, QStringLiteral("no folder"), 0, 0), -1);
}

TEST_F(OutBarModel, ItemQueriesAnswerZeroForInvalidIndices)
{
    Fill(2, 2);
    m_bar->SetItemText(1, QStringLiteral("会员"));
    m_bar->SetItemData(1, 55);
    m_bar->SetItemImage(1, 3);
    EXPECT_EQ(m_bar->GetItemText(1), QStringLiteral("会员"));
    EXPECT_EQ(m_bar->GetItemData(1), 55u);
    EXPECT_EQ(m_bar->GetItemImage(1), 3);
    EXPECT_TRUE(m_bar->IsValidItem(1));
    EXPECT_FALSE(m_bar->IsValidItem(2));
    // With two items, index 2 is the first invalid one. The getters answer 0 or an empty text, so
    // a caller that must tell this from a stored 0 has to ask IsValidItem first.
    EXPECT_EQ(m_bar->GetItemData(2), 0u);
    EXPECT_EQ(m_bar->GetItemImage(-1), 0);
    EXPECT_TRUE(m_bar->GetItemText(2).isEmpty());
    // Setters given a bad index have to leave the list alone, so the order still shows 100 and the
    // 55 stored above.
    m_bar->SetItemData(2, 9);
    m_bar->SetItemImage(-1, 9);
    EXPECT_EQ(ItemOrder(), (std::vector<quint32>{100, 55}));
}

TEST_F(OutBarModel, FolderDataAndChildOfTheOpenFolder)
{
    Fill(3, 0);
    // The child lives on the stack although the bar is its parent. It is destroyed before the bar
    // and takes itself off the parent's list, so Qt does not delete it a second time.
    QWidget child(m_bar);
    const int f = m_bar->AddFolderWithChild(QStringLiteral("子窗口"), &child, 42);
    EXPECT_EQ(f, 3);
    EXPECT_EQ(m_bar->GetFolderData(2), 2u);
    EXPECT_EQ(m_bar->GetFolderData(-1), 0u);
    EXPECT_EQ(m_bar->GetFolderChild(3), &child);
    // Adding a folder does not open it, so the call without an index still looks at a folder that
    // has no child.
    EXPECT_EQ(m_bar->GetFolderChild(), nullptr);
    // Writing the member changes the open folder without the resets and the showing of the child
    // that SetSelFolder performs.
    m_bar->m_nSelFolder = 3;
    EXPECT_EQ(m_bar->GetFolderData(), 42u);
    EXPECT_EQ(m_bar->GetFolderChild(), &child);
}

// Removing folder r at or above the open one opens r - 1, or 0 when r is 0: open 3, removed 1
// gives 0. Removing a folder below the open one leaves the open index alone: open 1, removed 3
// stays 1.
struct RemoveCase {
    const char* name;
    int open;
    int removed;
    int openAfter;
};
inline void PrintTo(const RemoveCase& c, std::ostream* out)
{
    *out << c.name;
}


// BarTest already is a googletest fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second Test base.
class RemoveFolder : public BarTest, public ::testing::WithParamInterface<RemoveCase> {};

TEST_P(RemoveFolder, OpensTheFolderAboveTheRemovedOne)
{
    const RemoveCase& c = GetParam();
    Fill(4, 0);
    m_bar->m_nSelFolder = c.open;
    m_bar->RemoveFolder(c.removed);
    EXPECT_EQ(m_bar->GetFolderCount(), 3);
    EXPECT_EQ(m_bar->GetSelFolder(), c.openAfter);
}

INSTANTIATE_TEST_SUITE_P(OutBarModel, RemoveFolder,
                         ::testing::Values(RemoveCase{"openFolderItself", 2, 2, 1},
                                           RemoveCase{"firstWhileOpen", 0, 0, 0},
                                           RemoveCase{"aboveTheOpenFolder", 3, 1, 0},
                                           RemoveCase{"belowTheOpenFolder", 1, 3, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OutBarModel, RemovingTheLastFolderLeavesNoneOpen)
{
    Fill(1, 2);
    // With no folder left the open index is -1, and counting items, painting and hit testing all
    // have to accept that.
    m_bar->RemoveFolder(0);
    EXPECT_EQ(m_bar->GetFolderCount(), 0);
    EXPECT_EQ(m_bar->GetSelFolder(), -1);
    EXPECT_EQ(m_bar->GetItemCount(), 0);
    Paint(); // nothing to draw but the background
    int index = -1;
    EXPECT_EQ(m_bar->HitTest(QPoint(50, 50), index), BAR_HIT_NONE);
}

TEST_F(OutBarModel, AnotherFolderOpenedByRemovalStartsUnscrolledAndUnselected)
{
    Fill(3, 8);
    m_bar->m_nSelFolder = 0;
    m_bar->m_nFirstItem = 2;
    m_bar->m_nSelItem = 4;
    // The open index is 0 before and after, yet it now names what was folder 1. Comparing indices
    // would miss the change, so scroll and selection have to be reset all the same.
    m_bar->RemoveFolder(0);
    EXPECT_EQ(m_bar->m_nFirstItem, 0);
    EXPECT_EQ(m_bar->m_nSelItem, -1);
}

TEST_F(OutBarModel, RemoveItemIgnoresInvalidIndices)
{
    Fill(1, 3);
    m_bar->RemoveItem(3);
    m_bar->RemoveItem(-1);
    m_bar->RemoveItem(1);
    EXPECT_EQ(ItemOrder(), (std::vector<quint32>{100, 102}));
}

TEST_F(OutBarModel, ImageListsByKind)
{
    CImageList other;
    // Setting a list hands back the one used so far. 3 and 0 are not kinds of list and give null.
    EXPECT_EQ(m_bar->SetImageList(&other, BAR_IMAGES_LARGE), &m_large);
    EXPECT_EQ(m_bar->GetImageList(BAR_IMAGES_LARGE), &other);
    EXPECT_EQ(m_bar->GetImageList(BAR_IMAGES_SMALL), &m_small);
    EXPECT_EQ(m_bar->SetImageList(&other, 3), nullptr);
    EXPECT_EQ(m_bar->GetImageList(0), nullptr);

    Fill(2, 1);
    CImageList own;
    EXPECT_EQ(m_bar->GetFolderImageList(1, true), &m_small);
    // A folder's own list goes before the bar's for its kind, while the large one still comes from
    // the bar. Null here means that the folder had no list of its own; kind 7 gives null too, so
    // the result does not tell success from refusal.
    EXPECT_EQ(m_bar->SetFolderImageList(1, &own, BAR_IMAGES_SMALL), nullptr);
    EXPECT_EQ(m_bar->GetFolderImageList(1, true), &own);
    EXPECT_EQ(m_bar->GetFolderImageList(1, false), &other);
    EXPECT_EQ(m_bar->SetFolderImageList(1, &own, 7), nullptr);
}

TEST_F(OutBarModel, SmallIconViewScrollsToTheTopAndSwitchesTheCommands)
{
    Fill(1, 3);
    m_bar->m_nFirstItem = 2;
    EXPECT_FALSE(m_bar->IsCommandEnabled(BAR_CMD_LARGE_ICONS));
    EXPECT_TRUE(m_bar->IsCommandEnabled(BAR_CMD_SMALL_ICONS));
    // The enabled command is the one for the view not in use, so the pair swaps with the switch.
    m_bar->OnCommand(BAR_CMD_SMALL_ICONS);
    EXPECT_TRUE(m_bar->IsSmallIconView());
    EXPECT_EQ(m_bar->m_nFirstItem, 0);
    EXPECT_TRUE(m_bar->IsCommandEnabled(BAR_CMD_LARGE_ICONS));
    EXPECT_FALSE(m_bar->IsCommandEnabled(BAR_CMD_SMALL_ICONS));
    m_bar->OnCommand(BAR_CMD_SMALL_ICONS); // disabled: nothing
    EXPECT_TRUE(m_bar->IsSmallIconView());
    m_bar->OnCommand(BAR_CMD_LARGE_ICONS);
    EXPECT_FALSE(m_bar->IsSmallIconView());
}

TEST_F(OutBarModel, SetSelFolderShowsOnlyTheOpenFoldersChild)
{
    Fill(2, 2);
    QWidget child(m_bar);
    child.hide();
    const int f = m_bar->AddFolderWithChild(QStringLiteral("子窗口"), &child, 0);
    // With the slide off, the switch is complete when SetSelFolder returns, so the child can be
    // checked right away.
    m_bar->SetAnimationDelay(-1);
    m_bar->m_nFirstItem = 1;
    m_bar->m_nSelItem = 1;
    m_bar->SetSelFolder(f);
    EXPECT_EQ(m_bar->m_nFirstItem, 0);
    EXPECT_EQ(m_bar->m_nSelItem, -1);
    EXPECT_TRUE(child.isVisible());
    EXPECT_EQ(child.geometry(), m_bar->GetInsideRect());
    m_bar->SetSelFolder(0);
    EXPECT_FALSE(child.isVisible());
    m_bar->SetSelFolder(9); // not a folder: nothing
    EXPECT_EQ(m_bar->GetSelFolder(), 0);
}

} // namespace
