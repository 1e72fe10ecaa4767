// What lies under a point of the bar, in both views, and the item
// rectangles the bar measures from its pictures and captions.

#include "BarFixture.h"

#include <QFontMetrics>

namespace {

using bartest::BarTest;

using OutBarHitTest = BarTest;

// The open folder's button and those before it are stacked at the top, the rest at the bottom.
// With folder 0 open, y 345 is button 1 and the last row is button 3; with folder 2 open, its
// button has moved up and covers y 50.
TEST_F(OutBarHitTest, FolderButtonsInBothStacks)
{
    Fill(4, 3);
    int index = -1;
    EXPECT_EQ(m_bar->HitTest(QPoint(100, 0), index), BAR_HIT_FOLDER);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(m_bar->HitTest(QPoint(100, 345), index), BAR_HIT_FOLDER);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(m_bar->HitTest(QPoint(100, 399), index), BAR_HIT_FOLDER);
    EXPECT_EQ(index, 3);
    m_bar->m_nSelFolder = 2;
    EXPECT_EQ(m_bar->HitTest(QPoint(100, 50), index), BAR_HIT_FOLDER);
    EXPECT_EQ(index, 2);
}

TEST_F(OutBarHitTest, LargeIconsHitTheImageOrTheRaisedCaption)
{
    Fill(4, 0);
    m_bar->InsertItem(0, -1, QStringLiteral("收银查询"), 0, 0);
    m_bar->InsertItem(0, -1, QStringLiteral("营业收入"), 1, 0);
    const QRect icon = m_bar->GetIconRect(0, 1);
    const QRect label = m_bar->GetLabelRect(0, 1);
    int index = -1;
    // The corner pixel itself counts as part of the image.
    EXPECT_EQ(m_bar->HitTest(icon.topLeft(), index), BAR_HIT_ITEM);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(m_bar->HitTest(label.center(), index), BAR_HIT_ITEM);
    EXPECT_EQ(index, 1);
    // Three rows above the caption still belong to it.
    EXPECT_EQ(m_bar->HitTest(QPoint(label.center().x(), label.top() - 3), index), BAR_HIT_ITEM);
    // The empty width beside the image is not the item.
    EXPECT_EQ(m_bar->HitTest(QPoint(2, icon.center().y()), index), BAR_HIT_NONE);
}

TEST_F(OutBarHitTest, SmallIconsHitTheWholeItem)
{
    Fill(4, 0);
    m_bar->InsertItem(0, -1, QStringLiteral("技师提成"), 0, 0);
    m_bar->SetSmallIconView(true);
    // Read after the switch to small icons, because the item rectangle depends on the view.
    const QRect item = m_bar->GetItemRect(0, 0);
    int index = -1;
    EXPECT_EQ(m_bar->HitTest(QPoint(item.right(), item.center().y()), index), BAR_HIT_ITEM);
    EXPECT_EQ(index, 0);
    // right() is the last column inside the rectangle, so one further is the first point outside
    // it.
    EXPECT_EQ(m_bar->HitTest(QPoint(item.right() + 1, item.center().y()), index), BAR_HIT_NONE);
}

TEST_F(OutBarHitTest, ItemsScrolledAwayAreNotHit)
{
    Fill(4, 8);
    // Taken before scrolling. The items have no captions and equally large pictures, so each place
    // is the same size and item 2 moves exactly to where item 0 was.
    const QPoint firstPlace = ItemCentre(0);
    m_bar->m_nFirstItem = 2;
    int index = -1;
    EXPECT_EQ(m_bar->HitTest(firstPlace, index), BAR_HIT_ITEM);
    EXPECT_EQ(index, 2);
}

TEST_F(OutBarHitTest, ItemSizesComeFromThePicturesAndTheBarFont)
{
    Fill(1, 0);
    const QString caption = QStringLiteral("部门结算报表");
    m_bar->InsertItem(0, -1, caption, 2, 0);
    // The same caption without a picture, so that only the icon part differs.
    m_bar->InsertItem(0, -1, caption, -1, 0);
    const QFontMetrics metrics(QApplication::font());
    // The expected caption size is wrapped at the bar's inner width. The height of 0 is no limit,
    // since boundingRect reports the room the text needs.
    const QSize label = metrics
                            .boundingRect(QRect(0, 0, m_bar->GetInsideRect().width(), 0),
                                          Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, caption)
                            .size();
    EXPECT_EQ(m_bar->GetItemSize(0, 0, ITEM_PART_ICON), QSize(32, 32));
    EXPECT_EQ(m_bar->GetItemSize(0, 0, ITEM_PART_LABEL), label);
    // The parts are stacked: the wider one sets the width, and 11 rows are added to the heights. A
    // caption of 80 x 15 gives 80 x 58.
    EXPECT_EQ(m_bar->GetItemSize(0, 0, ITEM_PART_ALL), QSize(std::max(32, label.width()), 32 + label.height() + 11));
    // No picture: only the caption counts.
    EXPECT_EQ(m_bar->GetItemSize(0, 1, ITEM_PART_ICON), QSize(0, 0));
    m_bar->SetSmallIconView(true);
    const QSize text(metrics.horizontalAdvance(caption), metrics.height());
    // Here the parts stand side by side with 4 pixels added, and the taller one sets the height. A
    // caption of 80 x 15 gives 100 x 16.
    EXPECT_EQ(m_bar->GetItemSize(0, 0, ITEM_PART_ALL),
              QSize(16 + text.width() + 4, std::max(16, text.height())));
}

TEST_F(OutBarHitTest, APictureIndexOutsideTheListMeasuresNothing)
{
    Fill(1, 0);
    // The strip has pictures 0 to 3, so 9 is out of range and measures as if there were no
    // picture.
    m_bar->InsertItem(0, -1, QString(), 9, 0);
    EXPECT_EQ(m_bar->GetItemSize(0, 0, ITEM_PART_ICON), QSize(0, 0));
    // Takes the large list away. Picture 1 would be a valid number in it, so the empty size that
    // follows comes from the absent list alone.
    m_bar->SetImageList(nullptr, BAR_IMAGES_LARGE);
    m_bar->InsertItem(0, -1, QString(), 1, 0);
    EXPECT_EQ(m_bar->GetItemSize(0, 1, ITEM_PART_ICON), QSize(0, 0));
    Paint(); // draws neither picture nor caption, and does not fail
}

} // namespace
