/*
 * Draws the launcher's pictures with painter calls instead of loading images. LauncherStrip walks
 * the launcher table and looks up a pair of signs for each item; DrawPicture paints the tile in
 * the folder's colour and lets DrawSign add the main sign and, if there is one, the corner sign.
 * LauncherPictureIndex walks the same table in the same order, which makes its result the item's
 * cell in the strip, so the two loops must stay alike.
 */
#include "LauncherPictograms.h"

#include "LauncherTable.h"

#include <QPainter>
#include <QPainterPath>

#include <map>
#include <utility>

namespace {

// A sign added here needs its own case in DrawSign, which has no default and would draw nothing
// for it. As the enumeration is scoped, Sign::Key does not clash with the alias Key below.
enum class Sign {
    None,
    Sheet,     // a page with lines: a detailed report
    Summary,   // a page with a total bar: a summary report
    Bars,
    Pie,
    Coin,
    Percent,
    Magnifier,
    Cup,
    Card,
    Person,
    People,
    Building,
    Return,
    Tag,
    Envelope,
    Cake,
    Gear,
    Hash,
    Printer,
    Speech,
    Box,
    ArrowIn,
    ArrowOut,
    Clock,
    Key,
    Bin,
    List,
};

// The main sign takes up most of the tile; the corner sign is drawn small over its lower right
// part, and Sign::None leaves it out.
struct Picture {
    Sign main;
    Sign corner;
};

using Key = std::pair<LauncherFolderKind, int>;

// Item codes start again at 0 in each folder, so the folder kind has to be part of the key: code 1
// is a sheet with a magnifier in Reports but a pie with a cup in Analysis. The map is built on the
// first call and kept, so iterators into it stay valid between calls.
const std::map<Key, Picture>& Pictures()
{
    using K = LauncherFolderKind;
    static const std::map<Key, Picture> pictures{
        {{K::Reports, 0}, {Sign::Sheet, Sign::Percent}},      // 技师提成
        {{K::Reports, 1}, {Sign::Sheet, Sign::Magnifier}},    // 收银查询
        {{K::Reports, 2}, {Sign::Sheet, Sign::Coin}},         // 营业收入
        {{K::Reports, 3}, {Sign::Sheet, Sign::Cup}},          // 商品消耗
        {{K::Reports, 4}, {Sign::Card, Sign::Coin}},          // 会员余额
        {{K::Reports, 5}, {Sign::Sheet, Sign::Person}},       // 会员消费
        {{K::Reports, 6}, {Sign::Sheet, Sign::Building}},     // 部门结算
        {{K::Reports, 7}, {Sign::Sheet, Sign::Return}},       // 退货列表
        {{K::Reports, 8}, {Sign::Summary, Sign::Cup}},        // 商品消耗汇总
        {{K::Reports, 9}, {Sign::Sheet, Sign::Tag}},          // 销售提成
        {{K::Reports, 10}, {Sign::Summary, Sign::Building}},  // 部门汇总
        {{K::Reports, 11}, {Sign::Summary, Sign::Tag}},       // 销售员汇总
        {{K::Reports, 12}, {Sign::Summary, Sign::People}},    // 企业部门汇总
        {{K::Reports, 13}, {Sign::Sheet, Sign::Card}},        // 会员消费明细
        {{K::Reports, 14}, {Sign::Summary, Sign::Card}},      // 会员消费汇总
        {{K::Reports, 15}, {Sign::Card, Sign::Tag}},          // 会员销售明细
        {{K::Reports, 16}, {Sign::Summary, Sign::Person}},    // 会员销售汇总
        {{K::Reports, 17}, {Sign::Summary, Sign::Coin}},      // 营业收入汇总
        {{K::Analysis, 0}, {Sign::Bars, Sign::Coin}},         // 营业收入
        {{K::Analysis, 1}, {Sign::Pie, Sign::Cup}},           // 商品消耗
        {{K::Customers, 0}, {Sign::Person, Sign::Magnifier}}, // 会员查询
        {{K::Customers, 1}, {Sign::Envelope, Sign::Cake}},    // 生日短信
        {{K::Customers, 2}, {Sign::Envelope, Sign::Gear}},    // 网关设置
        {{K::Customers, 3}, {Sign::People, Sign::Gear}},      // 员工管理
        {{K::BaseData, 0}, {Sign::Person, Sign::Gear}},       // 技师管理
        {{K::BaseData, 1}, {Sign::Tag, Sign::Gear}},          // 类型设置
        {{K::BaseData, 2}, {Sign::Hash, Sign::Gear}},         // 编号设置
        {{K::BaseData, 3}, {Sign::Cup, Sign::Tag}},           // 消费类型
        {{K::BaseData, 4}, {Sign::Cup, Sign::None}},          // 消费项目
        {{K::BaseData, 5}, {Sign::Building, Sign::Gear}},     // 部门设置
        {{K::BaseData, 6}, {Sign::Person, Sign::Tag}},        // 销售人员
        {{K::BaseData, 7}, {Sign::Printer, Sign::None}},      // 打印服务器
        {{K::BaseData, 8}, {Sign::Speech, Sign::None}},       // 口味常用语
        {{K::Inventory, 0}, {Sign::Box, Sign::Gear}},         // 库存设置
        {{K::Inventory, 1}, {Sign::Sheet, Sign::Box}},        // 库存报表
        {{K::Inventory, 2}, {Sign::Summary, Sign::Box}},      // 库存汇总
        {{K::Inventory, 3}, {Sign::Box, Sign::ArrowIn}},      // 入库汇总
        {{K::Inventory, 4}, {Sign::Box, Sign::Clock}},        // 当前库存汇总
        {{K::Inventory, 5}, {Sign::Box, Sign::ArrowOut}},     // 出库汇总
        {{K::System, 0}, {Sign::Person, Sign::Key}},          // 用户管理
        {{K::System, 1}, {Sign::List, Sign::Clock}},          // 日志管理
        {{K::System, 2}, {Sign::Gear, Sign::None}},           // 系统设置
        {{K::System, 3}, {Sign::Bin, Sign::None}},            // 清空营业数据
        {{K::System, 4}, {Sign::Key, Sign::None}},            // 更改口令
    };
    return pictures;
}

// The base colour of a folder's tiles, which DrawPicture darkens for the border and the corner
// disc. The return after the switch serves a value that is none of the enumerators.
QColor FolderColour(LauncherFolderKind kind)
{
    switch (kind) {
    case LauncherFolderKind::Reports: return QColor(52, 101, 164);
    case LauncherFolderKind::Analysis: return QColor(117, 80, 123);
    case LauncherFolderKind::Customers: return QColor(196, 110, 30);
    case LauncherFolderKind::BaseData: return QColor(78, 154, 6);
    case LauncherFolderKind::Inventory: return QColor(143, 89, 2);
    case LauncherFolderKind::System: return QColor(85, 87, 83);
    }
    return Qt::darkGray;
}

// Draws `sign` in white lines within `r` (a square).
void DrawSign(QPainter& p, Sign sign, const QRectF& r)
{
    // Signs are laid out on a grid of 16 by 16 units, which lets one case serve both the large and
    // the small size. For a tile 31 pixels wide the main sign's square is 23.25 wide and u about
    // 1.45; the corner sign's square is 9.3 wide and u about 0.58.
    const double u = r.width() / 16.0; // one sixteenth of the square
    auto at = [&](double x, double y) { return QPointF(r.left() + x * u, r.top() + y * u); };
    auto box = [&](double x, double y, double w, double h) { return QRectF(at(x, y), QSizeF(w * u, h * u)); };
    // The line width grows with the sign but stays at 1 or more: the corner sign of a 31-pixel
    // tile would otherwise get 1.3 * 0.58, about 0.75, and look faint.
    const QPen line(Qt::white, std::max(1.0, 1.3 * u), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(line);
    // DrawPicture has just set the brush to the tile's or the disc's colour, so it is cleared
    // here. Signs with solid parts set a white brush themselves, after drawing their outlines.
    p.setBrush(Qt::NoBrush);
    switch (sign) {
    case Sign::None: break;
    case Sign::Sheet:
        p.drawRect(box(3, 1, 10, 14));
        for (double y : {4.5, 7.5, 10.5})
            p.drawLine(at(5, y), at(11, y));
        break;
    case Sign::Summary:
        p.drawRect(box(3, 1, 10, 14));
        p.drawLine(at(5, 4.5), at(11, 4.5));
        p.drawLine(at(5, 7.5), at(11, 7.5));
        // Set only now, so that the total bar is filled and the sheet around it stays an outline.
        p.setBrush(Qt::white);
        p.drawRect(box(5, 10, 6, 2.5));
        break;
    case Sign::Bars:
        p.drawLine(at(2, 14), at(14, 14));
        p.setBrush(Qt::white);
        p.drawRect(box(3, 9, 2.5, 5));
        p.drawRect(box(7, 5, 2.5, 9));
        p.drawRect(box(11, 2, 2.5, 12));
        break;
    case Sign::Pie:
        p.drawEllipse(box(2, 2, 12, 12));
        p.setBrush(Qt::white);
        // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock, so the
        // filled slice covers 100 degrees and ends just past twelve.
        p.drawPie(box(2, 2, 12, 12), 0, 100 * 16);
        break;
    case Sign::Coin:
        p.drawEllipse(box(2, 2, 12, 12));
        p.drawLine(at(5.5, 4.5), at(8, 8));
        p.drawLine(at(10.5, 4.5), at(8, 8));
        p.drawLine(at(8, 8), at(8, 12));
        p.drawLine(at(5.5, 9), at(10.5, 9));
        break;
    case Sign::Percent:
        p.drawEllipse(box(2, 2, 4, 4));
        p.drawEllipse(box(10, 10, 4, 4));
        p.drawLine(at(13, 2), at(3, 14));
        break;
    case Sign::Magnifier:
        p.drawEllipse(box(2, 2, 8, 8));
        p.drawLine(at(9, 9), at(14, 14));
        break;
    case Sign::Cup:
        p.drawRect(box(3, 4, 8, 10));
        // The arc runs from six o'clock through three to twelve, leaving only the right half of
        // the circle as the cup's handle.
        p.drawArc(box(9, 6, 5, 5), -90 * 16, 180 * 16);
        p.drawLine(at(5, 1), at(5, 3));
        p.drawLine(at(8, 1), at(8, 3));
        break;
    case Sign::Card:
        p.drawRoundedRect(box(1, 4, 14, 9), u, u);
        p.drawLine(at(1, 7), at(15, 7));
        p.drawLine(at(3, 10.5), at(7, 10.5));
        break;
    case Sign::Person:
        p.drawEllipse(box(5, 1.5, 6, 6));
        // Only the upper half of the ellipse is drawn, as the shoulders. Its box reaches down to
        // 19, beyond the grid, but the drawn half ends at 14.
        p.drawArc(box(2.5, 9, 11, 10), 0, 180 * 16);
        break;
    case Sign::People:
        p.drawEllipse(box(2, 3, 5, 5));
        p.drawEllipse(box(9, 3, 5, 5));
        p.drawArc(box(0.5, 9.5, 8, 8), 0, 180 * 16);
        p.drawArc(box(7.5, 9.5, 8, 8), 0, 180 * 16);
        break;
    case Sign::Building:
        p.drawRect(box(3, 2, 10, 12));
        // With the pen's round cap a point becomes a dot as wide as the line; these four are the
        // windows above the door.
        for (double y : {4.5, 7.5})
            for (double x : {5.5, 9.5})
                p.drawPoint(at(x, y));
        p.drawRect(box(7, 10.5, 2, 3.5));
        break;
    case Sign::Return: {
        QPainterPath path(at(13, 12));
        path.lineTo(at(13, 6));
        path.lineTo(at(4, 6));
        p.drawPath(path);
        p.drawLine(at(4, 6), at(7, 3));
        p.drawLine(at(4, 6), at(7, 9));
        break;
    }
    case Sign::Tag: {
        QPolygonF tag{at(2, 2), at(8, 2), at(14, 8), at(8, 14), at(2, 8)};
        p.drawPolygon(tag);
        p.drawEllipse(box(4, 4, 2, 2));
        break;
    }
    case Sign::Envelope:
        p.drawRect(box(1, 3.5, 14, 9));
        p.drawLine(at(1, 3.5), at(8, 9));
        p.drawLine(at(15, 3.5), at(8, 9));
        break;
    case Sign::Cake:
        p.drawRect(box(2, 8, 12, 6));
        p.drawLine(at(2, 11), at(14, 11));
        for (double x : {5.0, 8.0, 11.0})
            p.drawLine(at(x, 4), at(x, 8));
        break;
    case Sign::Gear:
        p.drawEllipse(box(4, 4, 8, 8));
        p.drawEllipse(box(6.5, 6.5, 3, 3));
        // Eight teeth at steps of 45 degrees, each reaching from the rim, 4 units from the centre,
        // out to 6.5. Without save and restore the shift and the turn of one tooth would add to
        // those of the next.
        for (int k = 0; k < 8; ++k) {
            p.save();
            p.translate(at(8, 8));
            p.rotate(45.0 * k);
            // The origin already lies at the gear's centre, so the points are scaled by u alone;
            // going through at would add the square's offset a second time.
            p.drawLine(QPointF(0, -4 * u), QPointF(0, -6.5 * u));
            p.restore();
        }
        break;
    case Sign::Hash:
        p.drawLine(at(6, 2), at(5, 14));
        p.drawLine(at(11, 2), at(10, 14));
        p.drawLine(at(2, 6), at(14, 6));
        p.drawLine(at(2, 10.5), at(14, 10.5));
        break;
    case Sign::Printer:
        p.drawRect(box(4, 1, 8, 4));
        p.drawRect(box(1, 5, 14, 6));
        p.drawRect(box(4, 9, 8, 6));
        p.drawLine(at(6, 12), at(10, 12));
        break;
    case Sign::Speech: {
        p.drawRoundedRect(box(1, 2, 14, 9), 2 * u, 2 * u);
        QPolygonF tail{at(4, 11), at(4, 15), at(8, 11)};
        p.drawPolyline(tail);
        for (double x : {5.0, 8.0, 11.0})
            p.drawPoint(at(x, 6.5));
        break;
    }
    case Sign::Box:
        p.drawRect(box(2, 5, 12, 9));
        p.drawLine(at(2, 5), at(4, 2));
        p.drawLine(at(4, 2), at(12, 2));
        p.drawLine(at(12, 2), at(14, 5));
        p.drawLine(at(8, 5), at(8, 9));
        break;
    case Sign::ArrowIn:
    case Sign::ArrowOut: {
        const bool in = sign == Sign::ArrowIn;
        p.drawLine(at(8, 2), at(8, 14));
        // Since y grows downwards, ArrowIn has its tip at 14 and points down, while ArrowOut has
        // it at 2 and points up. In both the head's strokes start five units back from the tip.
        const double tip = in ? 14 : 2;
        const double back = in ? 9 : 7;
        p.drawLine(at(8, tip), at(3, back));
        p.drawLine(at(8, tip), at(13, back));
        break;
    }
    case Sign::Clock:
        p.drawEllipse(box(1.5, 1.5, 13, 13));
        p.drawLine(at(8, 8), at(8, 4));
        p.drawLine(at(8, 8), at(11, 10));
        break;
    case Sign::Key:
        p.drawEllipse(box(1.5, 5, 6, 6));
        p.drawLine(at(7.5, 8), at(14.5, 8));
        p.drawLine(at(12, 8), at(12, 11));
        p.drawLine(at(14.5, 8), at(14.5, 11));
        break;
    case Sign::Bin:
        p.drawLine(at(2, 4), at(14, 4));
        p.drawLine(at(6, 4), at(6.5, 2));
        p.drawLine(at(6.5, 2), at(9.5, 2));
        p.drawLine(at(9.5, 2), at(10, 4));
        // The line is left open at the top, where the lid at height 4 already closes it.
        p.drawPolyline(QPolygonF{at(3.5, 4), at(4.5, 14.5), at(11.5, 14.5), at(12.5, 4)});
        p.drawLine(at(6.5, 7), at(6.5, 12));
        p.drawLine(at(9.5, 7), at(9.5, 12));
        break;
    case Sign::List:
        for (double y : {3.0, 8.0, 13.0}) {
            p.drawPoint(at(2.5, y));
            p.drawLine(at(5, y), at(14, y));
        }
        break;
    }
}

// Paints from back to front: tile, main sign, disc, corner sign. The painter comes back with its
// pen and brush changed, which is harmless here because each step sets its own.
void DrawPicture(QPainter& painter, const QRectF& tile, LauncherFolderKind kind, const Picture& picture)
{
    const QColor colour = FolderColour(kind);
    painter.setPen(QPen(colour.darker(150), 1.5));
    painter.setBrush(colour);
    painter.drawRoundedRect(tile, tile.width() / 6, tile.width() / 6);
    // An eighth of the width on each side, 3.875 pixels for a 31-pixel tile, keeps the sign clear
    // of the border.
    const double inset = tile.width() / 8;
    DrawSign(painter, picture.main, tile.adjusted(inset, inset, -inset, -inset));
    if (picture.corner != Sign::None) {
        // The second sign on a disc of its own in the lower right corner.
        const double side = tile.width() * 0.5;
        // The disc is half as wide as the tile but only four fifths of it lie inside, so it hangs
        // over the right and bottom edges by a tenth of the tile's width. For a 31-pixel tile that
        // is a disc of 15.5 with 3.1 outside, and the cell around the tile must have room for it.
        const QRectF corner(tile.right() - side * 0.8, tile.bottom() - side * 0.8, side, side);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour.darker(170));
        painter.drawEllipse(corner);
        DrawSign(painter, picture.corner, corner.adjusted(side / 5, side / 5, -side / 5, -side / 5));
    }
}

} // namespace

// Counts every item before the wanted one, whatever the user's rights, because the strip holds
// them all. Code 1 of Analysis comes after 18 reports and one item of its own folder, so its index
// is 19.
int LauncherPictureIndex(LauncherFolderKind kind, int code)
{
    int index = 0;
    for (const LauncherFolder& folder : LauncherFolders()) {
        for (const LauncherItem& item : folder.items) {
            if (folder.kind == kind && item.code == code)
                return index;
            ++index;
        }
    }
    return -1;
}

QPixmap LauncherStrip(QSize cell, const QColor& background)
{
    // The pixmap needs its full width before anything is drawn, so the items are counted first: 44
    // items in cells of 60 make a strip 2640 pixels wide.
    int count = 0;
    for (const LauncherFolder& folder : LauncherFolders())
        count += int(folder.items.size());
    QPixmap strip(cell.width() * count, cell.height());
    strip.fill(background);
    QPainter painter(&strip);
    painter.setRenderHint(QPainter::Antialiasing);
    // The picture fills a square tile centred at the top of the cell, the
    // caption being drawn below it.
    const int side = std::min(cell.width(), cell.height()) * 2 / 3;
    int index = 0;
    for (const LauncherFolder& folder : LauncherFolders()) {
        for (const LauncherItem& item : folder.items) {
            // For cells of 60 by 47, side is 47 * 2 / 3, or 31 in whole numbers; the tile then
            // starts 14.5 pixels into its cell and reaches from 7 down to 38. Dividing by 2.0
            // keeps the half pixel.
            const QRectF tile(index * cell.width() + (cell.width() - side) / 2.0, 7, side, side);
            const auto found = Pictures().find({folder.kind, item.code});
            if (found != Pictures().end())
                DrawPicture(painter, tile, folder.kind, found->second);
            // Counted even when no picture was found: that cell stays plain background, and the
            // later pictures keep the places that LauncherPictureIndex reports.
            ++index;
        }
    }
    return strip;
}
