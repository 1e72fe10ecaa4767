/*
 * Lays out and draws one page of a room checkout print. DrawRoomCheckoutPage is the entry: it
 * draws the title and bill number, the summary on the first page, then the line table, which ends
 * with the footer. Each step draws at the y position held in Page and moves it down, so the order
 * of calls is the layout. The roomprint functions decide how many rows a page takes and which
 * ones, and the drawing relies on the same numbers for its share of the rows.
 */
#include "RoomCheckoutPrint.h"

#include <platform/Money.h>
#include <platform/PlainText.h>
#include <platform/PrintFrame.h>

#include <QFontMetrics>
#include <QPainter>

namespace roomprint {

// Rows on the first page and on each further one. The first takes fewer because the summary stands
// above its table. Only the plain bill depends on the print type. No drawing step checks for the
// page's end, so these counts must fit the row height.
RoomPrintQuota QuotaOf(int kind, int printType)
{
    if (kind == RoomPrintResettle)
        return {13, 14};
    if (kind != RoomPrintBill)
        return {10, 11};
    if (printType == 4)
        return {9, 11};
    if (printType == 3)
        return {14, 18};
    return {7, 11};
}

int PageCount(int rows, const RoomPrintQuota& quota)
{
    // No rows still give one page, for the summary. The test of `further` also keeps the division
    // below from dividing by zero.
    if (rows <= quota.first || quota.further <= 0)
        return 1;
    const int rest = rows - quota.first;
    // Rounds up. With quota {7, 11}, 7 rows take one page, 8 to 18 rows take two, and 19 rows take
    // 1 + 12 / 11 + 1 = 3.
    return 1 + rest / quota.further + (rest % quota.further > 0 ? 1 : 0);
}

RoomPrintRows PageRows(int page, int rows, const RoomPrintQuota& quota)
{
    // Page 3 of 30 rows with quota {7, 11} starts at row 7 + 11 * 1 = 18 and takes 11 rows; page 4
    // starts at 29 and takes the 1 left. Page numbers below 1 are treated as the first page.
    const int first = page <= 1 ? 0 : quota.first + quota.further * (page - 2);
    const int size = page <= 1 ? quota.first : quota.further;
    // A page past the end gets a count of 0, so the caller's loop draws no row.
    if (first >= rows)
        return {first, 0};
    return {first, std::min(size, rows - first)};
}

QString Title(const RoomCheckoutPrintData& data)
{
    switch (data.kind) {
    case RoomPrintRoomSheet: return QStringLiteral("%1[房费单]").arg(data.venueName);
    case RoomPrintChosenLines: return QStringLiteral("%1[消费单]").arg(data.venueName);
    case RoomPrintResettle: return QStringLiteral("%1[消费单][反打]").arg(data.venueName);
    default: return QStringLiteral("%1[结帐单]").arg(data.venueName);
    }
}

bool HasRemarkColumn(const RoomCheckoutPrintData& data)
{
    // Sets both the headings and the column widths in DrawLineTable. Where it is false, an eighth
    // cell in a row is not drawn.
    return data.kind == RoomPrintBill && data.printType != 3 && data.printType != 4;
}

} // namespace roomprint

namespace {

// The same for heading, summary and line rows; a larger value needs smaller counts in QuotaOf.
constexpr int kRowHeight = 50;
constexpr int kMargin = 50;

// The drawing state of one page: the narrowed width and the current y.
struct Page {
    QPainter& painter;
    int left = 0;
    int right = 0;
    int bottom = 0;
    int y = kMargin;

    int Width() const { return right - left; }
};

QFont Font(int points)
{
    // The size is passed in tenths of a point: 8 points go in as 80.
    return PrintPointFont(QStringLiteral("宋体"), points * 10);
}

int TextHeight(QPainter& painter)
{
    // Measures with the font set on the painter at that moment, so setFont has to come first.
    return QFontMetrics(painter.font()).boundingRect(QStringLiteral("高度")).height();
}

// Column edges from shares of the width in percent.
std::vector<int> Columns(const Page& page, std::initializer_list<int> shares)
{
    // The shares are summed before dividing, so rounding does not add up. At a width of 755,
    // shares 15, 35, 15, 35 end at 113, 377, 490 and 755, while rounding each column alone would
    // end at 754. The shares must total 100 for the last edge to meet the right border.
    std::vector<int> edges{page.left};
    int sum = 0;
    for (int share : shares) {
        sum += share;
        edges.push_back(page.left + page.Width() * sum / 100);
    }
    return edges;
}

void DrawTableGrid(const Page& page, const std::vector<int>& edges, const std::vector<int>& rowLines)
{
    // Expects the top of the table and one more y after each row; a single y means there is no row
    // to frame.
    if (rowLines.size() < 2)
        return;
    for (int x : edges)
        page.painter.drawLine(x, rowLines.front(), x, rowLines.back());
    for (int y : rowLines)
        page.painter.drawLine(page.left, y, page.right, y);
}

// One row of cells from y, the row 50 units high. The text starts just
// below the row's top, so a 10-point line stays inside its row.
void DrawRow(Page& page, const std::vector<int>& edges, const QStringList& cells, int alignment)
{
    constexpr int kTextOffset = 4;
    // Stops at the shorter of columns and cells: missing cells stay blank and surplus ones are
    // skipped.
    for (int column = 0; column + 1 < int(edges.size()) && column < cells.size(); ++column) {
        const QRect cell(edges[size_t(column)] + 2, page.y + kTextOffset,
                         edges[size_t(column) + 1] - edges[size_t(column)] - 4, kRowHeight - kTextOffset);
        DrawFittedText(page.painter, cell, alignment | Qt::TextWordWrap, platform::DisplayText(cells[column]));
    }
    // Moves down by the fixed height however long the text is, so callers can take y as the next
    // grid line.
    page.y += kRowHeight;
}

QString Amount(double value)
{
    return money::Format(value);
}

void DrawSummary(Page& page, const RoomCheckoutPrintData& data)
{
    // Two pairs of label and value to a row.
    const std::vector<int> edges = Columns(page, {15, 35, 15, 35});
    std::vector<QStringList> rows;
    switch (data.kind) {
    case RoomPrintRoomSheet:
        rows.push_back({QStringLiteral("房费"), Amount(data.roomCharge), QStringLiteral("备注"), data.remark});
        break;
    case RoomPrintChosenLines:
    case RoomPrintResettle:
        rows.push_back({QStringLiteral("小计"), Amount(data.selectedTotal), QStringLiteral("备注"), data.remark});
        break;
    default: {
        const bool compact = data.printType == 3;
        rows.push_back({QStringLiteral("来宾类型"), data.guestKind, QStringLiteral("备注"), data.remark});
        if (compact)
            rows.push_back({QStringLiteral("合计"), Amount(data.total), QStringLiteral("折让"), Amount(data.discount)});
        else
            rows.push_back({QStringLiteral("合计(已付)"),
                            QStringLiteral("%1(%2)").arg(Amount(data.total), Amount(data.paidTotal)),
                            QStringLiteral("折让"), Amount(data.discount)});
        // Negative cash is money handed back: -50 is printed as a refund of 50 under its own
        // label.
        if (money::IsNegative(data.cash))
            rows.push_back({QStringLiteral("现金退款"), Amount(-data.cash), QStringLiteral("POS"), Amount(data.card)});
        else
            rows.push_back({QStringLiteral("现金"), Amount(data.cash), QStringLiteral("POS"), Amount(data.card)});
        rows.push_back({QStringLiteral("预授权完成"), Amount(data.preAuthCompleted), QStringLiteral("会员卡"),
                        Amount(data.memberPay)});
        // Stored value going back is no cash refund: a row of its own, with its member.
        if (money::IsPositive(data.storedValueBack))
            rows.push_back({QStringLiteral("退回储值卡"), Amount(data.storedValueBack), QStringLiteral("退回会员"),
                            data.storedValueMember});
        // Nor is a deposit kept for the guest: it is paid when handed back.
        if (money::IsPositive(data.depositKept))
            rows.push_back({QStringLiteral("押金未退"), Amount(data.depositKept), QString(), QString()});
        // The compact form leaves this row out for a guest without a member number; the others
        // print it even when empty.
        if (!compact || !data.memberNo.isEmpty())
            rows.push_back({QStringLiteral("会员编号"), data.memberNo, QStringLiteral("卡上余额"),
                            Amount(data.memberRemain)});
        break;
    }
    }
    std::vector<int> rowLines{page.y};
    for (const QStringList& row : rows) {
        DrawRow(page, edges, row, Qt::AlignLeft | Qt::AlignTop);
        rowLines.push_back(page.y);
    }
    DrawTableGrid(page, edges, rowLines);
}

void DrawPageFooter(Page& page, const RoomCheckoutPrintData& data, int pageNumber, const QRect& drawRect)
{
    page.painter.setFont(Font(8));
    // Print types 3 and 4 have a one-line footer for every kind of print. Type 4 puts it 20 units
    // below the table, so page.y must already be at the table's end; type 3 keeps it at the bottom
    // of the page.
    if (data.printType == 4 || data.printType == 3) {
        // Time and operator go in through one arg call, so a "%1" inside either text is not taken
        // for a placeholder.
        const QString text = QStringLiteral("第%1页 %2 操作员:%3").arg(pageNumber).arg(data.printTime, data.operatorName);
        const QRect band = data.printType == 4 ? QRect(page.left, page.y + 20, page.Width(), 100)
                                               : QRect(page.left, drawRect.bottom() - 100, page.Width(), 100);
        DrawFittedText(page.painter, band, Qt::AlignCenter | Qt::TextSingleLine, text);
        return;
    }
    DrawFittedText(page.painter, QRect(page.left, drawRect.bottom() - 100, page.Width(), 100),
                          Qt::AlignCenter | Qt::TextSingleLine,
                          QStringLiteral("第%1页 %2").arg(pageNumber).arg(data.printTime));
    // The signature line stands above the page number. Its three fields adjoin: 450, 310 and 600
    // units wide, starting at offsets 0, 450 and 760.
    const int y = drawRect.bottom() - 130;
    const int x = page.left + 50;
    const int height = TextHeight(page.painter) + 4;
    DrawFittedText(page.painter, QRect(x, y, 450, height), Qt::AlignLeft | Qt::TextSingleLine, data.footer);
    DrawFittedText(page.painter, QRect(x + 450, y, 310, height), Qt::AlignLeft | Qt::TextSingleLine,
                          data.kind == RoomPrintResettle ? QStringLiteral("值班经理:") : QStringLiteral("宾客签署:"));
    DrawFittedText(page.painter, QRect(x + 760, y, 600, height), Qt::AlignLeft | Qt::TextSingleLine,
                          QStringLiteral("操作员:%1").arg(data.operatorName));
}

void DrawLineTable(Page& page, const RoomCheckoutPrintData& data, int pageNumber, const QRect& drawRect)
{
    const bool remarks = roomprint::HasRemarkColumn(data);
    // Without remarks their 17 percent go to the item, from 18 to 23, and to the time, from 12 to
    // 24.
    const std::vector<int> edges = remarks ? Columns(page, {8, 18, 10, 10, 15, 10, 12, 17})
                                           : Columns(page, {8, 23, 10, 10, 15, 10, 24});
    // The cells of data.rows are drawn by position, so they must come in this order.
    QStringList heading{QStringLiteral("序号"), QStringLiteral("项目"), QStringLiteral("价格"),
                        QStringLiteral("数量"), QStringLiteral("小计"), QStringLiteral("房号"),
                        QStringLiteral("时间")};
    if (remarks)
        heading << QStringLiteral("备注");

    std::vector<int> rowLines{page.y};
    DrawRow(page, edges, heading, Qt::AlignHCenter | Qt::AlignTop);
    rowLines.push_back(page.y);
    // Page counting has to use this same quota, or rows at the end would be left out or blank
    // pages added.
    const RoomPrintQuota quota = roomprint::QuotaOf(data.kind, data.printType);
    const RoomPrintRows rows = roomprint::PageRows(pageNumber, int(data.rows.size()), quota);
    for (int row = rows.first; row < rows.first + rows.count; ++row) {
        DrawRow(page, edges, data.rows[size_t(row)], Qt::AlignHCenter | Qt::AlignTop);
        rowLines.push_back(page.y);
    }
    DrawTableGrid(page, edges, rowLines);
    DrawPageFooter(page, data, pageNumber, drawRect);
}

} // namespace

void DrawRoomCheckoutPage(QPainter& painter, const CPrintInfo& info, const RoomCheckoutPrintData& data)
{
    const QRect& rect = info.m_rectDraw;
    Page page{painter, rect.left() + kMargin, rect.right() - kMargin, rect.bottom(), kMargin};
    // Pairs with the restore at the end, so the fonts and pen set here do not reach the caller's
    // later drawing.
    painter.save();
    painter.setPen(Qt::black);

    painter.setFont(Font(16));
    if (data.kind == RoomPrintBill && data.printType == 3) {
        // A type 3 bill prints no title but still leaves its space free, so the content below
        // starts lower down.
        page.y += TextHeight(painter) + 40;
    } else {
        const int height = TextHeight(painter) + 4;
        DrawFittedText(painter, QRect(page.left, page.y, page.Width(), height), Qt::AlignHCenter | Qt::TextSingleLine,
                         roomprint::Title(data));
        page.y += height;
    }
    painter.setFont(Font(8));
    const int numberHeight = TextHeight(painter) + 4;
    DrawFittedText(painter, QRect(page.left, page.y, page.Width(), numberHeight), Qt::AlignRight | Qt::TextSingleLine,
                     QStringLiteral("No.:%1").arg(data.billNo));
    page.y += numberHeight;

    painter.setFont(Font(10));
    // Later pages go straight to the table, which is why they can take more rows.
    if (info.m_nCurPage <= 1)
        DrawSummary(page, data);
    DrawLineTable(page, data, info.m_nCurPage, rect);
    painter.restore();
}
