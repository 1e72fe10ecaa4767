// What the bar tells its owner: item clicks, the end of folder presses,
// folder changes, and drags; keys while a button is held.

#include "BarFixture.h"

#include <QKeyEvent>

namespace {

using bartest::BarTest;
using bartest::Notice;

// Folder 0 is open and holds five items numbered 100 to 104. The tests send mouse events and
// compare the notices that the owner received, in their order.
class OutBarNotify : public BarTest {
protected:
    void SetUp() override
    {
        BarTest::SetUp();
        Fill(4, 5);
        // Without the slide a folder change is finished within the click that asks for it.
        m_bar->SetAnimationDelay(-1);
        Paint();
    }
    // Leaves out the drag details in the notice's info, which the drag test reads itself.
    std::vector<std::pair<int, int>> Codes() const
    {
        std::vector<std::pair<int, int>> codes;
        for (const Notice& notice : m_notices)
            codes.emplace_back(notice.code, notice.param);
        return codes;
    }
    using Codes_t = std::vector<std::pair<int, int>>;
};

TEST_F(OutBarNotify, AClickOnAnItemNamesIt)
{
    Click(ItemCentre(2));
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(Codes(), (Codes_t{{BAR_ITEM_CLICKED, 2}}));
    EXPECT_EQ(m_bar->m_nSelItem, 2);
    // The same item again is reported again.
    Click(ItemCentre(2));
    EXPECT_EQ(Codes(), (Codes_t{{BAR_ITEM_CLICKED, 2}, {BAR_ITEM_CLICKED, 2}}));
}

TEST_F(OutBarNotify, ADisabledItemIsDrawnButTellsNothing)
{
    m_bar->SetItemEnabled(0, 2, false);
    EXPECT_FALSE(m_bar->IsItemEnabled(0, 2));
    EXPECT_TRUE(m_bar->IsItemEnabled(0, 1));
    // An index past the end counts as not enabled.
    EXPECT_FALSE(m_bar->IsItemEnabled(0, 99));
    // A disabled item must neither send a notice nor become the selected one.
    Click(ItemCentre(2));
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(m_bar->m_nSelItem, -1);
    m_bar->SetItemEnabled(0, 2, true);
    Click(ItemCentre(2));
    EXPECT_EQ(Codes(), (Codes_t{{BAR_ITEM_CLICKED, 2}}));
}

TEST_F(OutBarNotify, AClickOnTheCaptionCounts)
{
    m_bar->InsertItem(0, -1, QStringLiteral("技师提成"), 0, 0);
    // Unscrolled, item 5 has its slot at 21 + 5 * 51 = 276 and its caption from 317, close to the
    // area's end at 334. Scrolling by one item lifts both by 51, which leaves room for the
    // caption.
    m_bar->m_nFirstItem = 1;
    Click(m_bar->GetLabelRect(0, 5).center());
    EXPECT_EQ(Codes(), (Codes_t{{BAR_ITEM_CLICKED, 5}}));
}

TEST_F(OutBarNotify, ReleasedOnAnotherItemWithoutDraggingSendsNothing)
{
    // The press belongs to item 1. Let go over item 3, it is a click on neither, and nothing
    // becomes selected.
    Press(ItemCentre(1));
    Move(ItemCentre(3));
    EXPECT_FALSE(m_bar->IsHoverItemPressed());
    Release(ItemCentre(3));
    EXPECT_TRUE(m_notices.empty());
    EXPECT_EQ(m_bar->m_nSelItem, -1);
}

TEST_F(OutBarNotify, ComingBackOntoThePressedItemStillClicks)
{
    Press(ItemCentre(1));
    Move(ItemCentre(3));
    Move(ItemCentre(1));
    EXPECT_TRUE(m_bar->IsHoverItemPressed());
    Release(ItemCentre(1));
    EXPECT_EQ(Codes(), (Codes_t{{BAR_ITEM_CLICKED, 1}}));
}

TEST_F(OutBarNotify, ReleasedOverAnotherFolderOpensItThenEndsThePress)
{
    Press(FolderCentre(0));
    EXPECT_EQ(m_bar->GetPressedFolder(), 0);
    // The pressed look goes once the pointer leaves the button, but the folder to open is taken
    // from where the mouse is released: pressed on 0, released on 2, so 2 opens.
    Move(FolderCentre(2));
    EXPECT_EQ(m_bar->GetPressedFolder(), -1);
    Release(FolderCentre(2));
    EXPECT_EQ(m_bar->GetSelFolder(), 2);
    // The folder change comes first, the end of the press second. The latter uses the item-click
    // code with BAR_PRESS_DONE, so an owner has to check the parameter before using it as an item
    // index.
    EXPECT_EQ(Codes(), (Codes_t{{BAR_FOLDER_CHANGED, 2}, {BAR_ITEM_CLICKED, BAR_PRESS_DONE}}));
}

TEST_F(OutBarNotify, ReleasedOverTheOpenFolderOrNoButtonOnlyEndsThePress)
{
    Click(FolderCentre(0));
    // This press began on a folder, so ending it over item 0 is no item click and opens nothing.
    Press(FolderCentre(1));
    Move(ItemCentre(0));
    Release(ItemCentre(0));
    EXPECT_EQ(m_bar->GetSelFolder(), 0);
    EXPECT_EQ(Codes(), (Codes_t{{BAR_ITEM_CLICKED, BAR_PRESS_DONE}, {BAR_ITEM_CLICKED, BAR_PRESS_DONE}}));
}

TEST_F(OutBarNotify, OpeningAFolderClearsTheSelectionAndScroll)
{
    Click(ItemCentre(3));
    m_bar->m_nFirstItem = 1;
    m_notices.clear();
    // Folder 3 has no items, so a selection or scroll position kept from folder 0 would point at
    // nothing.
    Click(FolderCentre(3));
    EXPECT_EQ(m_bar->GetSelFolder(), 3);
    EXPECT_EQ(m_bar->m_nSelItem, -1);
    EXPECT_EQ(m_bar->m_nFirstItem, 0);
    EXPECT_EQ(m_bar->GetItemCount(), 0);
}

TEST_F(OutBarNotify, AWithoutDragFlagLeavingItemsDoesNotDrag)
{
    Press(ItemCentre(1));
    // The last item ends at 26 + 4 * 51 + 43 = 273, so y = 330 is free space just above folder 1's
    // button at 334.
    Move(QPoint(10, 330));
    Release(QPoint(10, 330));
    EXPECT_TRUE(m_notices.empty());
    EXPECT_EQ(ItemOrder(), (std::vector<quint32>{100, 101, 102, 103, 104}));
}

class OutBarDrag : public OutBarNotify {
protected:
    void SetUp() override
    {
        OutBarNotify::SetUp();
        m_bar->ModifyFlags(0, BAR_DRAG_ITEMS);
    }
    // A drag of item `from`: out of every item first, then over `to`.
    void Drag(int from, QPoint to)
    {
        Press(ItemCentre(from));
        // This move only starts the drag; the drop position stays -1 until the move after it.
        Move(QPoint(10, 290)); // between items: the drag starts
        Move(to);
        Release(to);
    }
};

TEST_F(OutBarDrag, DroppingItemOneOntoItemThreeMovesItBeforeThree)
{
    // A reply other than 0 lets the move happen. The mark at 3 means "before item 3": once 101 is
    // taken out, 103 has slipped to index 2, so 101 goes in there.
    m_reply = 1;
    Drag(1, ItemCentre(3));
    ASSERT_EQ(m_notices.size(), 1u);
    EXPECT_EQ(m_notices[0].code, BAR_ITEM_DRAGGED);
    EXPECT_EQ(m_notices[0].info.nDragFolder, 0);
    EXPECT_EQ(m_notices[0].info.nDragItem, 1);
    EXPECT_EQ(ItemOrder(), (std::vector<quint32>{100, 102, 101, 103, 104}));
    EXPECT_EQ(m_bar->GetDropPosition(), -1);
}

TEST_F(OutBarDrag, AZeroReplyMovesNothing)
{
    // The owner is asked before anything moves and can refuse: the notice goes out, the order
    // stays.
    m_reply = 0;
    Drag(1, ItemCentre(3));
    EXPECT_EQ(m_notices.size(), 1u);
    EXPECT_EQ(ItemOrder(), (std::vector<quint32>{100, 101, 102, 103, 104}));
}

TEST_F(OutBarDrag, DroppedBelowTheLastItemGoesToTheEnd)
{
    m_reply = 1;
    const QRect last = m_bar->GetItemRect(0, 4);
    // Below the last item the drop position is 5, the item count. With item 0 taken out first, the
    // end of the list is index 4.
    Drag(0, QPoint(50, last.bottom() + 5));
    ASSERT_EQ(m_notices.size(), 1u);
    EXPECT_EQ(ItemOrder(), (std::vector<quint32>{101, 102, 103, 104, 100}));
}

TEST_F(OutBarDrag, DroppedOnItselfOrWhereNoMarkShowsMovesNothing)
{
    m_reply = 1;
    // Without a real move the owner is not even asked: item 2 stays where it is when dropped on
    // itself, and over a folder button the drop position is -1.
    Drag(2, ItemCentre(2));
    Drag(2, FolderCentre(3));
    EXPECT_TRUE(m_notices.empty());
    EXPECT_EQ(ItemOrder(), (std::vector<quint32>{100, 101, 102, 103, 104}));
}

TEST_F(OutBarDrag, TheDropMarkFollowsThePointer)
{
    Press(ItemCentre(1));
    Move(QPoint(10, 290)); // leaves the items: the drag starts
    EXPECT_EQ(m_bar->GetDropPosition(), -1);
    Move(QPoint(10, 292));
    EXPECT_EQ(m_bar->GetDropPosition(), 5); // below the last item
    Move(ItemCentre(3));
    EXPECT_EQ(m_bar->GetDropPosition(), 3);
    QRect r;
    // The result tells the kind of place: 0 before the first item, 1 between two items, 2 after
    // the last.
    EXPECT_EQ(m_bar->GetDropMarkRect(3, r), 1);
    EXPECT_EQ(m_bar->GetDropMarkRect(0, r), 0);
    EXPECT_EQ(m_bar->GetDropMarkRect(5, r), 2);
    Move(FolderCentre(2));
    EXPECT_EQ(m_bar->GetDropPosition(), -1);
    Release(FolderCentre(2));
}

TEST_F(OutBarNotify, KeysReachTheFocusedWindowWhileAnItemIsHeld)
{
    QWidget other(m_host.get());
    int keys = 0;
    // Counts the key presses that reach the widget; returning false lets the event pass on.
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
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));

    Press(ItemCentre(0));
    // The receiver is not the bar, so a key held back during a press must be caught on its way. An
    // item press lets it through, the folder press below does not, and the count stays at 1.
    QApplication::sendEvent(&other, &a);
    Release(ItemCentre(0));
    EXPECT_EQ(keys, 1);

    Press(FolderCentre(2));
    QApplication::sendEvent(&other, &a);
    Release(FolderCentre(2));
    EXPECT_EQ(keys, 1);
}

TEST_F(OutBarNotify, HidingTheBarEndsAFolderPress)
{
    Press(FolderCentre(1));
    // Hiding ends the press at once, with its notice. The release that comes later belongs to no
    // press and must not add a second one.
    m_bar->hide();
    EXPECT_EQ(Codes(), (Codes_t{{BAR_ITEM_CLICKED, BAR_PRESS_DONE}}));
    EXPECT_EQ(m_bar->GetPressedFolder(), -1);
    m_bar->show();
    Release(FolderCentre(1));
    EXPECT_EQ(m_notices.size(), 1u);
}

TEST_F(OutBarNotify, ARightClickIsLeftToTheWindow)
{
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(ItemCentre(0)), QPointF(m_bar->mapToGlobal(ItemCentre(0))),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(m_bar, &event);
    // The buttons still down on a release no longer include the one let go, hence NoButton.
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(ItemCentre(0)), QPointF(m_bar->mapToGlobal(ItemCentre(0))),
                   Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(m_bar, &up);
    EXPECT_TRUE(m_notices.empty());
}

} // namespace
