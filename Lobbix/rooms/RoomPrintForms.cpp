/*
 * Draws the two printed forms of a room bill, the registration list and the deposit slip, from a
 * filled RoomPrintData. Both page functions work downwards from a running y, put their tables
 * together row by row with DrawRow and rule them with DrawTableGrid once the rows are known. The
 * registration list can run over several pages and says through m_bContinuePrinting whether rooms
 * are left. The slip is one page whose printType picks layout 0, 1, 2 or, for other values, a
 * compact one; its blocks sit at fixed distances that must add up. Helpers change the painter's
 * font freely, and the page functions put the caller's font back at the end.
 */
#include "RoomPrintForms.h"

#include <platform/DateTime.h>
#include <platform/Money.h>
#include <platform/PrintFrame.h>
#include <platform/TimeOfDay.h>

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace roomprint {

namespace {

const QString kFace = QStringLiteral("宋体");
constexpr int kTitleHeight = 160; // tenths of a point
constexpr int kTextHeight = 100;
constexpr int kTableHeight = 100;

// The forms were laid out for a printer on which a 10-point line fits a row
// of 50 units drawn 10 below its top; at the frame's 300 units per inch that
// takes fonts of about seven tenths of their nominal size.
QFont FormFont(int tenthsOfPoint)
{
    // Multiplied before dividing, so the integer division loses nothing here: 160 becomes 112
    // (11.2 points) and 100 becomes 70 (7 points).
    return PrintPointFont(kFace, tenthsOfPoint * 7 / 10);
}

constexpr int kWrap = Qt::TextWordWrap;

// The drawing area of a page: 50 in from the left and the right.
struct Page {
    // The order of these members matters: w is initialised from x and r, so both must be declared
    // before it. A drawing area from 0 with width 2400 gives x 50, r 2350 and w 2300.
    int x = 0;      // X
    int r = 0;      // R
    int w = 0;      // W
    int bottom = 0; // m_rectDraw.bottom

    explicit Page(const CPrintInfo& info)
        : x(info.m_rectDraw.left() + 50)
        , r(info.m_rectDraw.left() + info.m_rectDraw.width() - 50)
        , w(r - x)
        , bottom(info.m_rectDraw.top() + info.m_rectDraw.height())
    {
    }
    // W x f, truncated.
    int Part(double f) const { return static_cast<int>(w * f); }
};

void Text(QPainter& painter, int left, int top, int right, int bottom, const QString& text, int flags)
{
    DrawFittedText(painter, QRect(QPoint(left, top), QPoint(right, bottom)), flags, text);
}

// The height of a line of the painter's font, as the extent of "高度".
int TextHeight(QPainter& painter)
{
    // Measures with the font set at the moment, so set the font of the line just drawn before
    // asking for its height.
    return QFontMetrics(painter.font()).size(Qt::TextSingleLine, QStringLiteral("高度")).height();
}

// A table: the y of its lines and the widths of its columns.
struct Table {
    // Kept from top to bottom. The caller puts in the top line first, since DrawRow adds only the
    // line below its row.
    std::vector<int> lines;
    std::vector<int> widths;
};

// One row of `height` with its texts `inset` below its top; appends its bottom line.
void DrawRow(QPainter& painter, const Page& page, Table& table, int top, const std::vector<QString>& texts,
             int height = 50, int inset = 10, int flags = Qt::AlignLeft | kWrap)
{
    int left = page.x;
    for (size_t i = 0; i < table.widths.size() && i < texts.size(); ++i) {
        // The text area reaches down to the page bottom, not to the row's own line; `height` only
        // decides where that line goes. A text longer than its row is therefore not held back by
        // the rectangle.
        Text(painter, left, top + inset, left + table.widths[i], page.bottom, texts[i], flags);
        left += table.widths[i];
    }
    table.lines.push_back(top + height);
}

// Rules a table: a vertical line at X and after each column from its first
// to its last line, and every line from X to R.
void DrawTableGrid(QPainter& painter, const Page& page, const Table& table)
{
    // front() and back() need at least one line.
    if (table.lines.empty())
        return;
    const int first = table.lines.front();
    const int last = table.lines.back();
    int x = page.x;
    painter.drawLine(x, first, x, last);
    // Each width was truncated on its own, so the last vertical line can fall a little short of R:
    // for w 2301 the columns 0.15 and 0.85 give 345 and 1955, together 2300.
    for (int width : table.widths) {
        x += width;
        painter.drawLine(x, first, x, last);
    }
    for (int y : table.lines)
        painter.drawLine(page.x, y, page.r, y);
}

std::vector<int> Widths(const Page& page, std::initializer_list<double> fractions)
{
    std::vector<int> widths;
    for (double f : fractions)
        widths.push_back(page.Part(f));
    return widths;
}

void DrawFooter(QPainter& painter, const Page& page, const CPrintInfo& info, const RoomPrintData& data)
{
    // Layouts 0 and 1 keep the footer higher: its upper line starts 130 above the page bottom
    // instead of 60. The registration list follows the same printType.
    const bool high = data.printType == 0 || data.printType == 1;
    painter.setFont(FormFont(kTextHeight));
    const int pageLine = page.bottom - (high ? 100 : 40);
    Text(painter, page.x, pageLine, page.r, page.bottom,
         QStringLiteral("第%1页 %2").arg(info.m_nCurPage).arg(platform::FormatDateTime(data.printedAt)),
         Qt::AlignHCenter | kWrap);
    const int row = page.bottom - (high ? 130 : 60);
    const int single = Qt::AlignLeft | Qt::TextSingleLine;
    // These three offsets are fixed units from X and do not scale with the page width.
    Text(painter, page.x + 50, row, page.r, page.bottom, data.footer1, single);
    Text(painter, page.x + 500, row, page.r, page.bottom, QStringLiteral("值班经理:"), single);
    Text(painter, page.x + 810, row, page.r, page.bottom, QStringLiteral("操作员:%1").arg(data.operatorName), single);
}

const CRoomRegItem* FirstRoom(const RoomPrintData& data)
{
    return data.rooms.empty() ? nullptr : &data.rooms.front();
}

QString FirstRateModeName(const RoomPrintData& data)
{
    return data.rateModeNames.empty() ? QString() : data.rateModeNames.front();
}

// The money box of layouts 1, 2 and the compact one, top `b`.
void DrawMoneyBox(QPainter& painter, const Page& page, const RoomPrintData& data, int b, int layout)
{
    const bool compact = layout != 1 && layout != 2;
    auto at = [&](double f) { return page.x + page.Part(f); };
    // The box is four rows of 50. It draws no top or bottom line of its own: the table above and
    // the notice box below supply them, so `b` must be exactly where that table ends.
    for (double f : {0.0, 0.15, 0.5, 0.55, 0.65, 0.8, 0.85, 1.0})
        painter.drawLine(at(f), b, at(f), b + 200);
    if (layout == 1) {
        painter.drawLine(at(0.93), b, at(0.93), b + 200);
    } else if (layout == 2) {
        // The right-hand columns are split at 0.93 in the upper half only. The lower half has its
        // split further left, to leave a wider cell for the deposit balance.
        painter.drawLine(at(0.93), b, at(0.93), b + 100);
        painter.drawLine(at(0.884), b + 100, at(0.884), b + 200);
    } else {
        painter.drawLine(at(0.93), b, at(0.93), b + 100);
        const int x = page.x + static_cast<int>(page.w * 0.88 + 12);
        painter.drawLine(x, b + 100, x, b + 200);
    }
    // The segments leave out 0.5 to 0.55, so 结, 帐, 情 and 况, one to a row, stand in a single tall
    // cell.
    auto segment = [&](int y, double f1, double f2) { painter.drawLine(at(f1), y, at(f2), y); };
    segment(b + 50, 0, 0.5);
    segment(b + 50, 0.55, 0.8);
    segment(b + 50, 0.85, 1.0);
    segment(b + 100, 0, 0.5);
    segment(b + 100, 0.55, 0.8);
    if (layout == 2)
        segment(b + 100, 0.8, 1.0);
    else if (compact)
        segment(b + 100, 0.85, 1.0);
    segment(b + 150, 0, 0.5);
    segment(b + 150, 0.55, 0.8);

    // The compact gap goes with the split at 0.88 W + 12 above: its balance text starts at about
    // 0.88 W + 19, just right of that line. Change the two together.
    const int gap = compact ? 10 : 3;
    const int flags = Qt::AlignLeft | kWrap;
    for (int row = 0; row < 4; ++row) {
        const int top = b + 50 * row + 10;
        int cursor = page.x + 3;
        // Writes a cell and moves the cursor to its right edge, so each fraction in a row shifts
        // everything after it.
        auto put = [&](const QString& text, double f) {
            const int right = cursor + page.Part(f);
            Text(painter, cursor, top, right, page.bottom, text, flags);
            cursor = right;
        };
        auto skip = [&](double f) { cursor += page.Part(f); };
        switch (row) {
        case 0:
            put(QStringLiteral("现金"), 0.15);
            put(money::Format(data.cash), 0.35);
            put(QStringLiteral("结"), 0.05);
            put(QStringLiteral("房费"), 0.10);
            // Skips more than the 0.15 up to the next column: 进 lands at 0.88, inside the cell
            // from 0.85 to 0.93, and 补 at 0.96, inside the one from 0.93 to 1.0.
            skip(0.23);
            put(QStringLiteral("进"), 0.08);
            put(QStringLiteral("补"), 0.07);
            break;
        case 1:
            put(QStringLiteral("POS"), 0.15);
            put(money::Format(data.bankCard), 0.35);
            put(QStringLiteral("帐"), 0.05);
            put(QStringLiteral("商品"), 0.10);
            skip(0.15);
            cursor += gap;
            put(QStringLiteral("品"), 0.05);
            break;
        case 2:
            put(QStringLiteral("预授权"), 0.15);
            put(money::Format(data.preAuth), 0.35);
            put(QStringLiteral("情"), 0.05);
            put(QStringLiteral("其它"), 0.10);
            skip(0.15);
            cursor += gap;
            put(QStringLiteral("迭"), 0.05);
            // Layout 1 has no cell for the balance, and its total row below likewise stays without
            // an amount.
            if (layout != 1) {
                cursor += 3;
                put(QStringLiteral("押金"), 0.03);
                cursor += 3;
                Text(painter, cursor, top, page.x + page.Part(1.0), page.bottom, money::Format(DepositBalance(data)),
                     flags);
            }
            break;
        default:
            put(QStringLiteral("备注"), 0.15);
            skip(0.35);
            put(QStringLiteral("况"), 0.05);
            put(QStringLiteral("合计"), 0.10);
            if (layout != 1) {
                cursor += 10;
                put(money::Format(data.total), 0.10);
            }
            break;
        }
    }
}

void DrawNoticeBox(QPainter& painter, const Page& page, const RoomPrintData& data, int top, int layout)
{
    const bool compact = layout != 0 && layout != 1 && layout != 2;
    const int height = compact ? 120 : 200;
    const int label = page.x + page.Part(0.15);
    const int right = label + page.Part(0.85);
    const int flags = Qt::AlignLeft | kWrap;
    Text(painter, page.x, top + (compact ? 60 : 80), label, page.bottom, QStringLiteral("宾客须知"), flags);
    const QString checkout = QStringLiteral("   本酒店采用%1结账制，请按时结账。").arg(data.checkoutTime);
    auto line = [&](int offset, const QString& text) { Text(painter, label, top + offset, right, page.bottom, text, flags); };
    auto venue = [&](int offset, const QString& text) {
        Text(painter, label, top + offset, right, page.bottom, text, Qt::AlignRight | kWrap);
    };
    switch (layout) {
    case 0:
        line(40, checkout);
        line(90, QStringLiteral("   贵重物品请寄存。"));
        venue(140, QStringLiteral("%1       ").arg(data.venueName));
        break;
    case 1:
        line(40, checkout);
        line(90, QStringLiteral("   贵重物品请寄存。  是否有贵重物品(□有/□无)"));
        venue(140, QStringLiteral("%1       ").arg(data.venueName));
        break;
    case 2:
        // The next line starts 60 lower, twice the step between the two after it, which leaves the
        // long surcharge sentence room to wrap.
        line(20, Layout2Notice(data));
        line(80, QStringLiteral("   请将贵重物品寄存在酒店总台，否则如有遗失，酒店概不负责。"));
        line(110, QStringLiteral("   是否有贵重物品（□有/□无） 是否寄存（□是/□否）"));
        venue(160, QStringLiteral("%1        ").arg(data.venueName));
        break;
    default:
        line(10, checkout);
        line(50, QStringLiteral("   贵重物品请寄存。  是否有贵重物品(□有/□无) 贵宾签名："));
        venue(90, QStringLiteral("%1       ").arg(data.venueName));
        break;
    }
    Table box;
    box.widths = Widths(page, {0.15, 0.85});
    // The height must agree with the fixed offsets of DrawDepositSlipPage, which places the
    // signatures of layouts 1 and 2 from a box of 200.
    box.lines = {top, top + height};
    DrawTableGrid(painter, page, box);
}

} // namespace

int RegistrationPageCount(int rooms)
{
    // Rounds up: with eleven rows to a page, 11 rooms take one page, 12 take two and 0 take none.
    // It reckons with full pages, while DrawRegistrationPage works out its rows from the space it
    // finds.
    return (rooms + kRegistrationRowsPerPage - 1) / kRegistrationRowsPerPage;
}

int RegistrationRowsThatFit(int firstRowTop, int pageBottom)
{
    // The 150 kept free holds the footer, whose upper line starts at most 130 above the page
    // bottom. With a first row at 200 and a bottom at 700 this leaves 350, or seven rows.
    const int room = pageBottom - 150 - firstRowTop;
    // At least one row even when no space is left: with none, the page would end where it began
    // and printing would never finish.
    const int rows = room < 50 ? 1 : room / 50;
    return std::clamp(rows, 1, kRegistrationRowsPerPage);
}

QString RoomsText(const RoomPrintData& data)
{
    QString text;
    // A semicolon follows the last room too: "301;302;". PricesText walks the rooms in the same
    // order, so the third price belongs to the third room.
    for (const CRoomRegItem& room : data.rooms)
        text += room.m_strRoomNo + QLatin1Char(';');
    return text;
}

QString PricesText(const RoomPrintData& data)
{
    QString text;
    for (const CRoomRegItem& room : data.rooms)
        text += money::Format(room.m_fPrice) + QLatin1Char(';');
    return text;
}

QString GuestKindText(const RoomPrintData& data)
{
    if (data.companyName.isEmpty())
        return data.guestKindName;
    return QStringLiteral("%1(%2)").arg(data.guestKindName, data.companyName);
}

double DepositBalance(const RoomPrintData& data)
{
    // Reckoned in cents so that binary fractions do not creep in: advance 300.00, paid 50.50 and
    // total 120.20 give 30000 + 5050 - 12020 = 23030, or 230.30. The result is negative when the
    // total exceeds what was received.
    return money::FromCents(money::ToCents(data.advance) + money::ToCents(data.paid) - money::ToCents(data.total));
}

QString Layout2Notice(const RoomPrintData& data)
{
    const QTime checkout = platform::ParseTimeOfDay(data.checkoutTime);
    // A time that cannot be read is printed as it was entered, without the surcharge hours, which
    // could not be worked out from it.
    if (!checkout.isValid())
        return QStringLiteral("    本酒店采用%1结账制,请按时结账。").arg(data.checkoutTime);
    const QString format = QStringLiteral("HH:mm");
    // With a checkout at 12:00, 120 minutes for the half day and 360 for the full day, the text
    // names 14:00 and 18:00. QTime wraps at midnight, so 23:00 plus 120 minutes reads 01:00.
    return QStringLiteral("    本酒店采用%1结账制,请按时结账,超过%2退房加收半天房费;超过%3退房按全天计费。")
        .arg(checkout.toString(format), checkout.addSecs(data.halfDayMinutes * 60).toString(format),
             checkout.addSecs(data.fullDayMinutes * 60).toString(format));
}

void DrawRegistrationPage(QPainter& painter, CPrintInfo& info, const RoomPrintData& data)
{
    const Page page(info);
    const QFont kept = painter.font();
    int top = 50;
    painter.setFont(FormFont(kTitleHeight));
    Text(painter, page.x, top, page.r, page.bottom, QStringLiteral("%1[登记单]").arg(data.venueName),
         Qt::AlignHCenter | kWrap);
    top += TextHeight(painter);
    painter.setFont(FormFont(kTextHeight));
    Text(painter, page.x, top, page.r, page.bottom, QStringLiteral("No.:%1").arg(data.billNo), Qt::AlignRight | kWrap);
    top += TextHeight(painter);

    painter.setFont(FormFont(kTableHeight));
    Table table;
    table.widths = Widths(page, {0.08, 0.10, 0.14, 0.10, 0.19, 0.19, 0.13, 0.07});
    table.lines.push_back(top);
    const int centred = Qt::AlignHCenter | kWrap;
    DrawRow(painter, page, table, top,
            {QStringLiteral("序"), QStringLiteral("房号"), QStringLiteral("姓名"), QStringLiteral("房价"),
             QStringLiteral("入住"), QStringLiteral("预离"), QStringLiteral("类型"), QStringLiteral("人数")},
            50, 10, centred);

    // Every page holds as many rows as fit, at most eleven; the rest go on
    // the next page.
    const int perPage = RegistrationRowsThatFit(top + 50, page.bottom);
    const int count = static_cast<int>(data.rooms.size());
    // Pages count from 1. With 25 rooms and eleven rows, page 2 shows indexes 11 to 21 and page 3
    // shows 22 to 24.
    const int first = (info.m_nCurPage - 1) * perPage;
    const int end = std::min(count, first + perPage);
    for (int i = first; i < end; ++i) {
        const CRoomRegItem& room = data.rooms[size_t(i)];
        // Names are matched to rooms by index; a room beyond the end of the list gets a blank
        // type.
        const QString rateName = size_t(i) < data.rateModeNames.size() ? data.rateModeNames[size_t(i)] : QString();
        DrawRow(painter, page, table, table.lines.back(),
                {QString::number(i), room.m_strRoomNo, room.m_strGuestName, money::Format(room.m_fPrice),
                 platform::FormatDate(room.m_dtStart), platform::FormatDate(room.m_dtEnd), rateName,
                 QString::number(room.m_nPersons)},
                50, 10, centred);
    }
    DrawTableGrid(painter, page, table);
    DrawFooter(painter, page, info, data);
    painter.setFont(kept);
    // Asks for another page while rooms are left: in the example above true after page 2 (22 < 25)
    // and false after page 3.
    info.m_bContinuePrinting = end < count;
}

void DrawDepositSlipPage(QPainter& painter, CPrintInfo& info, const RoomPrintData& data)
{
    const Page page(info);
    const QFont kept = painter.font();
    const int layout = data.printType;
    const bool compact = layout != 0 && layout != 1 && layout != 2;
    int top = compact || layout == 2 ? 10 : 50;

    painter.setFont(FormFont(kTitleHeight));
    Text(painter, page.x, top, page.r, page.bottom, QStringLiteral("%1客房[押金单]").arg(data.venueName),
         Qt::AlignHCenter | kWrap);
    top += TextHeight(painter);
    painter.setFont(FormFont(kTextHeight));
    const int half = page.w / 2;
    Text(painter, page.x, top, page.x + half, page.bottom, QStringLiteral("帐单号:%1").arg(data.billNo),
         Qt::AlignLeft | kWrap);
    Text(painter, page.x + half, top, page.x + 2 * half, page.bottom, QStringLiteral("流水号:%1").arg(data.serialNo),
         Qt::AlignLeft | kWrap);
    top += TextHeight(painter);

    // Everything below is placed from here, partly by adding up rows and partly by fixed sums, so
    // a change to a row height or to the number of rows has to be carried into the notice and
    // money box positions.
    const int y0 = top;
    const int rowHeight = compact ? 30 : 50;
    const int inset = compact ? 2 : 10;
    painter.setFont(FormFont(kTableHeight));

    Table rooms;
    rooms.widths = Widths(page, {0.15, 0.85});
    rooms.lines.push_back(y0);
    DrawRow(painter, page, rooms, y0, {QStringLiteral("房号"), RoomsText(data)}, rowHeight, inset);
    DrawTableGrid(painter, page, rooms);

    const CRoomRegItem* first = FirstRoom(data);
    // Lets the rows below read a room even when the bill has none; dates and the single price are
    // left blank by testing `first`.
    const CRoomRegItem none;
    const CRoomRegItem& room = first ? *first : none;
    Table guest;
    guest.widths = Widths(page, {0.15, 0.35, 0.15, 0.35});
    const int guestTop = y0 + rowHeight;
    guest.lines.push_back(guestTop);
    const QString arrival = first ? platform::FormatDateTime(room.m_dtStart) : QString();
    const QString departure = first ? platform::FormatDateTime(room.m_dtEnd) : QString();
    std::vector<std::vector<QString>> rows = {
        {QStringLiteral("姓名"), room.m_strGuestName, room.m_strIdType, room.m_strIdNumber},
        {QStringLiteral("住址"), room.m_strAddress, QStringLiteral("来宾类型"),
         compact ? data.guestKindName : GuestKindText(data)},
        {QStringLiteral("房价"), layout == 0 ? PricesText(data) : (first ? money::Format(room.m_fPrice) : QString()),
         QStringLiteral("房间类型"), FirstRateModeName(data)},
        {QStringLiteral("入住"), arrival, QStringLiteral("预离"), departure},
    };
    // Layout 0 has no money box, so the amounts, the remark and the signature become four more
    // rows of this table.
    if (layout == 0) {
        rows.push_back({QStringLiteral("合计"), money::Format(data.total), QStringLiteral("已交"), money::Format(data.paid)});
        rows.push_back({QStringLiteral("预收"), money::Format(data.advance), QStringLiteral("现金"), money::Format(data.cash)});
        rows.push_back({QStringLiteral("POS"), money::Format(data.bankCard), QStringLiteral("预授权"),
                        money::Format(data.preAuth)});
        rows.push_back({QStringLiteral("备注"), data.remark, QStringLiteral("贵宾签名"), QString()});
    }
    for (const auto& texts : rows)
        DrawRow(painter, page, guest, guest.lines.back(), texts, rowHeight, inset);
    DrawTableGrid(painter, page, guest);
    if (layout == 2) {
        // Added after the first ruling; the second call draws the verticals again, now down to the
        // new last line.
        DrawRow(painter, page, guest, guest.lines.back(),
                {QStringLiteral("从哪里来"), QString(), QStringLiteral("到哪里去"), QString()});
        DrawTableGrid(painter, page, guest);
    }

    int noticeTop = 0;
    // These sums follow the rows above. Layout 0: 50 for the room row and eight rows of 50 make
    // 450. Layout 1: 50 + 4 x 50 = 250, then the money box of 200. Layout 2 has one row more, so
    // 300 and 500. Compact: 30 + 4 x 30 = 150, then 350.
    switch (layout) {
    case 0: noticeTop = y0 + 450; break;
    case 1:
        DrawMoneyBox(painter, page, data, y0 + 250, layout);
        noticeTop = y0 + 450;
        break;
    case 2:
        DrawMoneyBox(painter, page, data, y0 + 300, layout);
        noticeTop = y0 + 500;
        break;
    default:
        DrawMoneyBox(painter, page, data, y0 + 150, layout);
        noticeTop = y0 + 350;
        break;
    }
    DrawNoticeBox(painter, page, data, noticeTop, layout);
    DrawFooter(painter, page, info, data);
    // The other layouts already have their place for the guest's signature: layout 0 in its last
    // table row, the compact one in the notice text.
    if (layout == 1 || layout == 2) {
        painter.setFont(FormFont(kTableHeight));
        // 200 is the height of the notice box in these two layouts, and 40 the space below it.
        const int signature = noticeTop + 200 + 40;
        Text(painter, page.x, signature, page.x + page.Part(0.5), page.bottom, QStringLiteral("收银员："),
             Qt::AlignLeft | kWrap);
        Text(painter, page.x + page.Part(0.5), signature, page.x + page.Part(0.5) + page.Part(0.5), page.bottom,
             QStringLiteral("贵宾签名："), Qt::AlignLeft | kWrap);
    }
    painter.setFont(kept);
}

} // namespace roomprint
