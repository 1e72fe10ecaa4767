#pragma once
// The pictures of the room-status screens and the tiles they are composed
// into: a 47 x 37 picture per room picture code (a room folder coloured by
// what the room is, with a guest sign when someone is in it; the repair
// and dirty pictures of the board), a 51 x 46 picture per NumberState for
// the numbers of the other venue kinds, and the tile of a name under its
// picture on the board's tile background.

#include <QImage>
#include <QString>

class QPainter;
class QRect;

class RoomStatePictures {
public:
    static constexpr QSize kRoomPictureSize{47, 37};
    static constexpr QSize kNumberPictureSize{51, 46};

    // The picture of a room picture code (roompicture); none (a null image)
    // for roompicture::kUnknown, the vacant one for other codes outside the
    // list.
    static const QImage& RoomPicture(int code);
    // The picture of a number's NumberState; a null image for other states.
    static const QImage& NumberPicture(int state);

    // The tile for an item rectangle w x h (w already trimmed by the tbpyl
    // setting): the background, the picture at `picturePos`, and the name
    // centred on one line in the band from y 50 to h - 4, 45 wide.
    static QImage ComposeTile(const QImage& picture, const QPoint& picturePos, const QString& name, bool selected,
                              int w, int h);

    // Paints a composed tile into `painter` at the item's top-left corner,
    // the right edge trimmed by `rightTrim`.
    static void DrawTile(QPainter& painter, const QRect& itemRect, int rightTrim, const QImage& picture,
                         const QPoint& picturePos, const QString& name, bool selected);
};
