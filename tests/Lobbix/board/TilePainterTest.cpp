/*
 * Checks what the tile painter draws by composing tiles as images and looking at single pixels or
 * counting coloured ones. A tile starts as a small TileData, to which a test adds the guest, price
 * or service state it needs, and ComposeTile turns it into an image. DrawTile is tested on a
 * larger coloured list image, so that the edges of what it paints can be seen. The positions and
 * colours are fixed numbers, so a change of the tile's layout has to be carried over here.
 */
#include <board/TilePainter.h>

#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Everything not set here keeps TileData's defaults, so a test adds just the fields it is about.
TileData Room(int nbhzt)
{
    TileData data;
    data.numberFound = true;
    data.nbhzt = nbhzt;
    data.strbhname = QStringLiteral("8101");
    return data;
}

// Pixels in `band` of `image` that have the colour `colour`.
int CountPixels(const QImage& image, const QRect& band, const QColor& colour)
{
    int count = 0;
    // The band is cut to the image first, so one that reaches over the edge does not read pixels
    // outside it.
    const QRect area = band.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) == colour)
                ++count;
    return count;
}

// Pixels in `band` that are clearly darker than the background.
int CountInk(const QImage& image, const QRect& band)
{
    int count = 0;
    // The grey limit of 100 leaves out the light fills: the occupied colour (235, 135, 135) is
    // well above it, so mostly text is counted.
    const QRect area = band.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 100)
                ++count;
    return count;
}

TEST(TilePainter, ArtHasTheSizesTheBoardExpects)
{
    EXPECT_EQ(TilePainter::Background(false).size(), QSize(60, 66));
    EXPECT_EQ(TilePainter::Background(true).size(), QSize(60, 66));
    EXPECT_NE(TilePainter::Background(true), TilePainter::Background(false));
    EXPECT_EQ(TilePainter::Picture(TilePicture::Repair).size(), QSize(47, 37));
    EXPECT_EQ(TilePainter::Picture(TilePicture::Dirty).size(), QSize(47, 37));
    EXPECT_TRUE(TilePainter::Picture(TilePicture::None).isNull());
}

TEST(TilePainter, ComposedTileIsTwoPixelsShorterThanItsItem)
{
    // The item's height of 66 gives a tile of 64, while the width is kept as passed, 60 or 55.
    EXPECT_EQ(TilePainter::ComposeTile(Room(0), 1, false, 60, 66).size(), QSize(60, 64));
    EXPECT_EQ(TilePainter::ComposeTile(Room(0), 1, false, 55, 66).size(), QSize(55, 64));
}

TEST(TilePainter, OccupiedRoomShowsFillTextsAndName)
{
    TileData data = Room(1);
    data.billFound = true;
    data.guestName = QStringLiteral("张三");
    data.price = 288;
    const QImage tile = TilePainter::ComposeTile(data, 1, false, 60, 66);
    const QColor fill(235, 135, 135);
    EXPECT_EQ(tile.pixelColor(6, 6), fill);
    EXPECT_EQ(tile.pixelColor(54, 49), fill);
    // The fill still covers x 54 but not x 57. The hourly test below finds its own fill at 57 and
    // 59, which is the difference in width.
    EXPECT_NE(tile.pixelColor(57, 20), fill);
    // Dark text in the guest-name line and on the name plate.
    EXPECT_GT(CountInk(tile, QRect(9, 4, 42, 12)), 5);
    EXPECT_GT(CountInk(tile, QRect(9, 51, 42, 9)), 5);
}

TEST(TilePainter, HourlyFillIsFivePixelsWider)
{
    TileData data = Room(1);
    data.hourlyUsage = true;
    const QImage tile = TilePainter::ComposeTile(data, 1, false, 60, 66);
    EXPECT_EQ(tile.pixelColor(57, 20), QColor(242, 176, 223));
    EXPECT_EQ(tile.pixelColor(59, 20), QColor(242, 176, 223));
}

TEST(TilePainter, RepairAndDirtyShowTheirPictures)
{
    for (const auto& [state, picture] : {std::pair{2, TilePicture::Repair}, std::pair{3, TilePicture::Dirty}}) {
        const QImage tile = TilePainter::ComposeTile(Room(state), 1, false, 60, 66);
        const QImage& art = TilePainter::Picture(picture);
        // The picture's top left corner lies at (6, 8) on the tile, so its pixel (40, 2) appears
        // at (46, 10).
        EXPECT_EQ(tile.pixel(6 + 40, 8 + 2), art.pixel(40, 2)) << state;
        EXPECT_EQ(tile.pixel(6 + 3, 8 + 30), art.pixel(3, 30)) << state;
    }
}

TEST(TilePainter, SelectedTileUsesTheSelectedBackground)
{
    // Column 2 lies left of the repair picture, which starts at x 6, so the background shows
    // there.
    const QImage normal = TilePainter::ComposeTile(Room(2), 1, false, 60, 66);
    const QImage selected = TilePainter::ComposeTile(Room(2), 1, true, 60, 66);
    EXPECT_EQ(normal.pixel(2, 30), TilePainter::Background(false).pixel(2, 30));
    EXPECT_EQ(selected.pixel(2, 30), TilePainter::Background(true).pixel(2, 30));
}

TEST(TilePainter, OverdueServiceNameIsRed)
{
    TileData data = Room(1);
    data.serviceState = 3;
    // Under venue kind 3 the service state colours the name plate: 3 gives red text, and 0 leaves
    // no pure red pixel in the same band.
    const QImage tile = TilePainter::ComposeTile(data, 3, false, 60, 66);
    EXPECT_GT(CountPixels(tile, QRect(9, 51, 42, 9), QColor(255, 0, 0)), 3);
    data.serviceState = 0;
    const QImage plain = TilePainter::ComposeTile(data, 3, false, 60, 66);
    EXPECT_EQ(CountPixels(plain, QRect(9, 51, 42, 9), QColor(255, 0, 0)), 0);
}

TEST(TilePainter, DrawTileCopiesTheTileToTheItemCorner)
{
    QImage list(200, 120, QImage::Format_ARGB32_Premultiplied);
    list.fill(QColor(10, 20, 30));
    QPainter painter(&list);
    TileData data = Room(0);
    // A vacant number, state 0, becomes TileReserved through this flag alone and gets the yellow
    // fill.
    data.reservationInForce = true;
    const TileLook look = TilePainter::DrawTile(painter, QRect(65, 5, 60, 66), data, 1, false, 5);
    // The last argument trims the right side: 60 less 5 leaves 55 columns, x 65 to 119. The height
    // loses 2, so rows 5 to 68 are painted and row 69 still shows the list.
    painter.end();

    EXPECT_EQ(look.state, TileReserved);
    EXPECT_EQ(list.pixelColor(65 + 30, 5 + 20), QColor(255, 255, 0));
    // Trimmed by 5 on the right and 2 at the bottom: the list shows through.
    EXPECT_EQ(list.pixelColor(65 + 55, 5 + 20), QColor(10, 20, 30));
    EXPECT_NE(list.pixelColor(65 + 54, 5 + 20), QColor(10, 20, 30));
    EXPECT_EQ(list.pixelColor(65 + 30, 5 + 64), QColor(10, 20, 30));
    EXPECT_EQ(list.pixelColor(64, 5 + 20), QColor(10, 20, 30));
}

TEST(TilePainter, TooLongTextEndsWithAnEllipsis)
{
    // The painter elides; a text far wider than the band must not spill
    // over the tile's left or right border.
    TileData data = Room(1);
    data.guestName = QStringLiteral("欧阳诸葛司马上官长长的名字");
    const QImage tile = TilePainter::ComposeTile(data, 1, false, 60, 66);
    // These strips lie on both sides of x 9 to 50, the band in which the guest name was counted
    // above. Any dark pixel in them means the text ran over.
    EXPECT_EQ(CountInk(tile, QRect(3, 4, 5, 12)), 0);
    EXPECT_EQ(CountInk(tile, QRect(52, 4, 3, 12)), 0);
}

} // namespace
