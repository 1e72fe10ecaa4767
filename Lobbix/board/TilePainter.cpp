/*
 * Turns the look that TileStateCalculator works out for a board tile into pixels. DrawTile trims
 * the item's width, composes the look once, has Render build the tile as an off-screen image and
 * copies that image into the caller's painter; ComposeTile takes the same path but hands the image
 * back. Render layers background, colour fill, picture and texts in that order, so later layers
 * cover earlier ones. Backgrounds and pictures are drawn in code on first use and shared from then
 * on.
 */
#include "TilePainter.h"

#include <common/Codes.h>
#include <platform/Fonts.h>
#include <platform/PlainText.h>

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

QImage MakeBackground(bool selected)
{
    QImage image(TilePainter::kBackgroundSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    const QColor edge = selected ? QColor(30, 90, 200) : QColor(170, 176, 186);
    QLinearGradient face(0, 0, 0, image.height());
    face.setColorAt(0.0, selected ? QColor(214, 228, 252) : QColor(252, 252, 252));
    face.setColorAt(1.0, selected ? QColor(160, 192, 244) : QColor(222, 226, 232));
    p.setPen(QPen(edge, selected ? 2.0 : 1.0));
    p.setBrush(face);
    // The inset of 1.5 keeps the border whole: on the 60 pixel width the outline runs from 1.5 to
    // 58.5, and the 2 pixel pen of the selected tile reaches 1 pixel further, to 0.5 and 59.5.
    p.drawRoundedRect(QRectF(1.5, 1.5, image.width() - 3, image.height() - 3), 4, 4);

    // The plate the name stands on.
    p.setPen(Qt::NoPen);
    p.setBrush(selected ? QColor(255, 255, 255, 200) : QColor(255, 255, 255, 150));
    p.drawRoundedRect(QRectF(6, 51, image.width() - 12, 11), 2, 2);
    return image;
}

QImage MakeRepairPicture()
{
    QImage image(TilePainter::kPictureSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(236, 236, 236));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // A barrier stripe across the top.
    p.setClipRect(QRect(0, 0, image.width(), 9));
    p.fillRect(image.rect(), QColor(250, 200, 20));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 40, 40));
    // Each band is 5 wide and leans 9 to the right going up, so the run starts left of the image:
    // the band at x = -10 meets the top edge from -1 to 4 and fills the corner.
    for (int x = -10; x < image.width() + 10; x += 10) {
        const QPointF band[] = {{double(x), 9.0}, {x + 5.0, 9.0}, {x + 14.0, 0.0}, {x + 9.0, 0.0}};
        p.drawPolygon(band, 4);
    }
    // The wrench reaches below the nine clipped rows and would be cut off with the clip still on.
    p.setClipping(false);

    // A wrench below it.
    p.translate(23.5, 23.5);
    p.rotate(-45);
    p.setBrush(QColor(96, 104, 116));
    p.drawRoundedRect(QRectF(-14, -2.5, 22, 5), 2, 2);
    QPainterPath head;
    head.addEllipse(QPointF(10, 0), 6.5, 6.5);
    QPainterPath jaw;
    jaw.addRect(QRectF(11, -2.5, 8, 5));
    p.drawPath(head.subtracted(jaw));
    QPainterPath tail;
    tail.addEllipse(QPointF(-14, 0), 4, 4);
    QPainterPath tailJaw;
    tailJaw.addRect(QRectF(-20, -1.5, 6, 3));
    p.drawPath(tail.subtracted(tailJaw));
    return image;
}

QImage MakeDirtyPicture()
{
    QImage image(TilePainter::kPictureSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(238, 228, 208));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // Dust on the floor.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(150, 120, 80));
    const QPointF dust[] = {{6, 31}, {10, 33}, {14, 30}, {9, 28}, {17, 33}, {4, 34}};
    for (const QPointF& speck : dust)
        p.drawEllipse(speck, 1.5, 1.5);

    // A broom leaning over it.
    p.setPen(QPen(QColor(120, 72, 30), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(40, 3), QPointF(27, 24));
    p.setPen(QPen(QColor(120, 90, 20), 1.0));
    p.setBrush(QColor(214, 170, 60));
    const QPointF bristles[] = {{24, 21}, {31, 26}, {26, 35}, {15, 32}};
    p.drawPolygon(bristles, 4);
    p.setPen(QPen(QColor(160, 120, 30), 1.0));
    for (int i = 1; i < 4; ++i) {
        // Points at the same fraction along the top and bottom edges of the bristles are joined: t
        // = 0.5 gives a line from (27.5, 23.5) to (20.5, 33.5).
        const double t = i / 4.0;
        p.drawLine(QPointF(24 + 7 * t, 21 + 5 * t), QPointF(15 + 11 * t, 32 + 3 * t));
    }
    return image;
}

} // namespace

const QImage& TilePainter::Background(bool selected)
{
    // Both images are built on the first call, whichever is asked for; being static, they keep the
    // returned references valid between calls.
    static const QImage normal = MakeBackground(false);
    static const QImage chosen = MakeBackground(true);
    return selected ? chosen : normal;
}

const QImage& TilePainter::Picture(TilePicture picture)
{
    static const QImage none;
    static const QImage repair = MakeRepairPicture();
    static const QImage dirty = MakeDirtyPicture();
    switch (picture) {
    case TilePicture::Repair:
        return repair;
    case TilePicture::Dirty:
        return dirty;
    default:
        return none;
    }
}

QFont TilePainter::TileFont(int venueKind)
{
    platform::InstallFontSubstitutions();
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(Is(venueKind, lobbix::VenueKind::GuestRooms) ? 12 : 10);
    return font;
}

QImage TilePainter::ComposeTile(const TileData& data, int venueKind, bool selected, int w, int h)
{
    return Render(TileStateCalculator::Compose(data, venueKind, w, h), venueKind, selected, w, h);
}

QImage TilePainter::Render(const TileLook& look, int venueKind, bool selected, int w, int h)
{
    // The trimmed width can fall to zero or below, and QPainter cannot paint on a null image,
    // hence the floor of 1. The bands in the look were laid out for the full h, not for the h - 2
    // rows kept here.
    QImage tile(qMax(w, 1), qMax(h - 2, 1), QImage::Format_ARGB32_Premultiplied);
    // The list behind a tile is white; a rectangle wider than the
    // background shows it.
    tile.fill(Qt::white);

    QPainter p(&tile);
    // Drawn unscaled from the top-left corner: with h = 66 the tile has 64 rows and the last two
    // of the background are cut off.
    p.drawImage(0, 0, Background(selected));
    if (look.hasFill)
        p.fillRect(look.fillRect, look.fill);
    if (look.picture != TilePicture::None) {
        // The saved state is restored so that the picture's clip does not cut the texts drawn
        // next.
        p.save();
        p.setClipRect(look.pictureClip);
        p.drawImage(look.picturePos, Picture(look.picture));
        p.restore();
    }

    const QFont font = TileFont(venueKind);
    p.setFont(font);
    const QFontMetrics metrics(font);
    for (const TileText& text : look.texts) {
        if (text.text.isEmpty())
            continue;
        p.setPen(text.colour);
        // Eliding lays out the whole text: a long name is cut first.
        const QString line = platform::DisplayText(text.text, platform::kDisplayLineLength, 1);
        p.drawText(text.band, Qt::AlignCenter | Qt::TextSingleLine,
                   metrics.elidedText(line, Qt::ElideRight, text.band.width()));
    }
    return tile;
}

TileLook TilePainter::DrawTile(QPainter& painter, const QRect& itemRect, const TileData& data, int venueKind,
                               bool selected, int rightTrim)
{
    const int w = itemRect.width() - rightTrim;
    const int h = itemRect.height();
    // Composed with the trimmed width, so the text bands centre on the visible part, and kept so
    // that the caller gets the very look that was painted.
    TileLook look = TileStateCalculator::Compose(data, venueKind, w, h);
    painter.drawImage(itemRect.topLeft(), Render(look, venueKind, selected, w, h));
    return look;
}
