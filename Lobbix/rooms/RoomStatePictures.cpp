/*
 * Paints the pictures of rooms and numbers with QPainter and composes them into named tiles. Each
 * code or state has its picture made on the first request and kept in a static map; later requests
 * get a reference to the stored image. The repair and dirty signs are taken from TilePainter
 * instead of being painted here. Tiles are not kept: DrawTile has ComposeTile build one on each
 * call and paints it into the caller's painter.
 */
#include "RoomStatePictures.h"

#include <rooms/RoomStates.h>

#include <board/TilePainter.h>
#include <common/Codes.h>

#include <platform/Fonts.h>
#include <platform/PlainText.h>

#include <QPainter>
#include <QPainterPath>

#include <map>

namespace {

// What a room picture shows: the folder's colour and whether a guest is in.
struct RoomLook {
    QColor folder;
    bool guest = false;
    bool clock = false;
};

// Vacant lands in the default, in the same green as a reserved room, so only the guest sign tells
// the two apart. MakeRoomPicture deals with repair and dirty before it asks for a look.
RoomLook LookOf(int code)
{
    switch (code) {
    case roompicture::kOwnUse: return {QColor(128, 128, 136), true};
    case roompicture::kReserved: return {QColor(60, 170, 80), true};
    case roompicture::kContract: return {QColor(50, 110, 200), true};
    case roompicture::kGroup: return {QColor(210, 50, 50), true};
    case roompicture::kWalkIn: return {QColor(230, 120, 30), true};
    case roompicture::kSigned: return {QColor(140, 70, 170), true};
    case roompicture::kLongStay: return {QColor(150, 100, 60), true};
    case roompicture::kHourly: return {QColor(30, 150, 160), true, true};
    default: return {QColor(60, 170, 80), false};
    }
}

// The body is painted over the tab: it starts at 18 % of the height while the tab reaches down to
// 30 %, so the tab's lower edge is hidden.
void DrawFolder(QPainter& p, const QRectF& box, const QColor& colour)
{
    QPainterPath tab;
    tab.addRoundedRect(QRectF(box.left(), box.top(), box.width() * 0.45, box.height() * 0.3), 2, 2);
    p.setPen(colour.darker(140));
    p.setBrush(colour.lighter(115));
    p.drawPath(tab);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(box.left(), box.top() + box.height() * 0.18, box.width(), box.height() * 0.82), 3, 3);
}

void DrawGuest(QPainter& p, const QPointF& centre, double size)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(centre.x(), centre.y() - size * 0.45), size * 0.28, size * 0.28);
    QPainterPath body;
    body.addRoundedRect(QRectF(centre.x() - size * 0.45, centre.y() - size * 0.1, size * 0.9, size * 0.6), size * 0.3,
                        size * 0.3);
    p.drawPath(body);
}

void DrawClock(QPainter& p, const QPointF& centre, double radius)
{
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, radius, radius);
    p.drawLine(centre, centre + QPointF(0, -radius * 0.7));
    p.drawLine(centre, centre + QPointF(radius * 0.5, 0));
}

QImage MakeRoomPicture(int code)
{
    if (code == roompicture::kRepair)
        return TilePainter::Picture(TilePicture::Repair);
    if (code == roompicture::kDirty)
        return TilePainter::Picture(TilePicture::Dirty);
    QImage image(RoomStatePictures::kRoomPictureSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const RoomLook look = LookOf(code);
    DrawFolder(p, QRectF(3.5, 2.5, 40, 32), look.folder);
    // The guest stands in the folder's middle (3.5 + 40 / 2 = 23.5) unless a clock shares the
    // folder. It then moves to 17, where its right edge at 23.3 stays clear of the clock, which
    // begins at 32 - 6 = 26.
    if (look.guest)
        DrawGuest(p, QPointF(look.clock ? 17 : 23.5, 22), 14);
    if (look.clock)
        DrawClock(p, QPointF(32, 21), 6);
    return image;
}

QImage MakeNumberPicture(int state)
{
    if (state == int(lobbix::NumberState::Repair) || state == int(lobbix::NumberState::Dirty)) {
        QImage image(RoomStatePictures::kNumberPictureSize, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        const QImage& picture = TilePainter::Picture(state == int(lobbix::NumberState::Repair) ? TilePicture::Repair
                                                                                                 : TilePicture::Dirty);
        // Centres a 47 x 37 picture in the 51 x 46 one: (51 - 47) / 2 = 2 across, and (46 - 37) /
        // 2 cut to 4 down.
        p.drawImage(QPoint(2, 4), picture);
        return image;
    }
    // A state other than the four handled here gives a null image, which ComposeTile skips, so the
    // tile shows the name alone.
    if (state != int(lobbix::NumberState::Vacant) && state != int(lobbix::NumberState::Occupied))
        return QImage();
    QImage image(RoomStatePictures::kNumberPictureSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const bool occupied = state == int(lobbix::NumberState::Occupied);
    const QColor colour = occupied ? QColor(210, 50, 50) : QColor(60, 170, 80);
    // A numbered tag on a ring.
    p.setPen(QPen(colour.darker(150), 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(25.5, 9), 7, 7);
    p.setPen(colour.darker(140));
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(9.5, 14.5, 32, 29), 4, 4);
    if (occupied)
        DrawGuest(p, QPointF(25.5, 32), 13);
    return image;
}

} // namespace

const QImage& RoomStatePictures::RoomPicture(int code)
{
    static const QImage none;
    // Must come before the range check, which would turn -1 into the vacant code.
    if (code == roompicture::kUnknown)
        return none;
    // Inserting into a std::map does not move its elements, so references handed out earlier stay
    // valid as pictures are added.
    static std::map<int, QImage> pictures;
    // Folded before the lookup, so that all codes outside 0 to 10 share the one stored vacant
    // picture.
    if (code < roompicture::kOwnUse || code > roompicture::kHourly)
        code = roompicture::kVacant;
    auto it = pictures.find(code);
    if (it == pictures.end())
        it = pictures.emplace(code, MakeRoomPicture(code)).first;
    return it->second;
}

const QImage& RoomStatePictures::NumberPicture(int state)
{
    static std::map<int, QImage> pictures;
    auto it = pictures.find(state);
    if (it == pictures.end())
        it = pictures.emplace(state, MakeNumberPicture(state)).first;
    return it->second;
}

QImage RoomStatePictures::ComposeTile(const QImage& picture, const QPoint& picturePos, const QString& name,
                                      bool selected, int w, int h)
{
    // At least one pixel each way, because a QImage of zero size is null and cannot be painted on.
    // The white fill shows wherever the background picture does not reach.
    QImage tile(std::max(1, w), std::max(1, h - 2), QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::white);
    QPainter p(&tile);
    p.drawImage(QPoint(0, 0), TilePainter::Background(selected));
    if (!picture.isNull())
        p.drawImage(picturePos, picture);
    QFont font(QStringLiteral("宋体"));
    platform::InstallFontSubstitutions();
    font.setPixelSize(12);
    p.setFont(font);
    p.setPen(Qt::black);
    // One pixel comes off each side of the band, so names are elided at 43, not 45. For w 51 and h
    // 70 it starts at (4, 51) and is 14 high.
    const QRect band = QRect(w / 2 - 22, 50, 45, h - 4 - 50).adjusted(1, 1, -1, -1);
    const QString shown = p.fontMetrics().elidedText(platform::DisplayText(name, platform::kDisplayLineLength, 1),
                                                     Qt::ElideRight, band.width());
    p.drawText(band, Qt::AlignCenter | Qt::TextSingleLine, shown);
    return tile;
}

void RoomStatePictures::DrawTile(QPainter& painter, const QRect& itemRect, int rightTrim, const QImage& picture,
                                 const QPoint& picturePos, const QString& name, bool selected)
{
    const int w = itemRect.width() - rightTrim;
    // ComposeTile would raise a width of zero or less to one pixel, so an item trimmed away
    // entirely has to stop here.
    if (w <= 0)
        return;
    painter.drawImage(itemRect.topLeft(), ComposeTile(picture, picturePos, name, selected, w, itemRect.height()));
}
