#pragma once
// Draws a board tile: the look TileStateCalculator works out, composed
// off screen on the tile background and copied to the item's place.

#include "TileState.h"

#include <QFont>
#include <QImage>

class QPainter;

class TilePainter {
public:
    // Size of the tile backgrounds and of the repair and dirty pictures.
    static constexpr QSize kBackgroundSize{60, 66};
    static constexpr QSize kPictureSize{47, 37};

    // The tile background: the selected one marks the selected tile.
    static const QImage& Background(bool selected);
    // The picture of a room under repair or of a dirty room; a null image
    // for TilePicture::None.
    static const QImage& Picture(TilePicture picture);

    // "宋体" at height 12 for room tiles (venue kind 1), height 10 for numbers.
    static QFont TileFont(int venueKind);

    // The tile composed for an item rectangle w x h (w already trimmed):
    // an image of w x (h - 2) pixels.
    static QImage ComposeTile(const TileData& data, int venueKind, bool selected, int w, int h);

    // Paints one tile into `painter` for the list item at `itemRect`: the
    // right edge is trimmed by `rightTrim` (the tbpyl setting), and the
    // composed tile is copied to the item's top-left corner. Returns the
    // look it painted.
    static TileLook DrawTile(QPainter& painter, const QRect& itemRect, const TileData& data, int venueKind,
                             bool selected, int rightTrim);

private:
    static QImage Render(const TileLook& look, int venueKind, bool selected, int w, int h);
};
