/*
 * Lays out the daily report and the deposit form as ruled tables on a QPainter. Width shares
 * become column edges, texts are fitted into the cells between them, and the grid is drawn once
 * the row lines are known. The page count assumes the fixed maximum of rows per page, while
 * drawing measures how many really fit; if rows remain on the last announced page,
 * m_bContinuePrinting asks for another. Both drawing functions save the painter and restore it at
 * the end.
 */
#include "BillPages.h"

#include <platform/Money.h>
#include <platform/PlainText.h>
#include <platform/PrintFrame.h>

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace bills {

namespace {

constexpr int kMargin = 50;
constexpr int kReportRowHeight = 150;
constexpr int kFormRowHeight = 50;

// The size is handed on in tenths of a point: 12 is passed as 120.
QFont Font(int points)
{
    return PrintPointFont(QStringLiteral("宋体"), points * 10);
}

// Measures with the font now set on the painter, so the caller must set the font first.
int TextHeight(QPainter& painter)
{
    return QFontMetrics(painter.font()).boundingRect(QStringLiteral("高度")).height();
}

// Column edges from shares of the width in thousandths.
std::vector<int> Columns(int left, int width, const std::vector<int>& shares)
{
    // Yields one edge more than there are shares. Each edge comes from the running sum, so
    // rounding does not add up across columns, and qint64 keeps the product from overflowing. Left
    // 50, width 2000 and shares 150 and 850 give the edges 50, 350 and 2050.
    std::vector<int> edges{left};
    int sum = 0;
    for (int share : shares) {
        sum += share;
        edges.push_back(left + int(qint64(width) * sum / 1000));
    }
    return edges;
}

void DrawGrid(QPainter& painter, const std::vector<int>& edges, const std::vector<int>& rowLines, int right)
{
    // A single line encloses no row, and front() and back() need a line to exist.
    if (rowLines.size() < 2)
        return;
    for (int x : edges)
        painter.drawLine(x, rowLines.front(), x, rowLines.back());
    for (int y : rowLines)
        painter.drawLine(edges.front(), y, right, y);
}

void DrawCells(QPainter& painter, const std::vector<int>& edges, int top, int height, const QStringList& cells,
               int alignment)
{
    // Stops at the shorter of the two: missing cells stay blank, and surplus ones are not drawn.
    // The inset keeps text off the lines: between the edges 50 and 350 a cell starts at 52 and is
    // 296 wide.
    for (int column = 0; column + 1 < int(edges.size()) && column < cells.size(); ++column) {
        const QRect cell(edges[size_t(column)] + 2, top + 10, edges[size_t(column) + 1] - edges[size_t(column)] - 4,
                         height - 10);
        DrawFittedText(painter, cell, alignment | Qt::TextWordWrap, platform::DisplayText(cells[column]));
    }
}

// Fourteen shares in the order of the headings in DrawDailyReportPage, adding up to 1000 so that
// the last edge meets the right margin. A column added or moved must change here, in the headings
// and in the row data alike.
const std::vector<int> kReportShares{30, 120, 70, 100, 80, 70, 70, 70, 70, 80, 60, 60, 60, 60};

// The top of the first table row: below the title and the period line.
int ReportTableTop(QPainter& painter)
{
    // Must follow the same fonts and steps as the top of DrawDailyReportPage, or the measured row
    // count no longer suits the page. It leaves the 12 point font set; the caller restores the
    // painter.
    painter.setFont(Font(20));
    const int title = TextHeight(painter);
    painter.setFont(Font(12));
    return kMargin + title + TextHeight(painter);
}

} // namespace

int DailyReportPageCount(int rows)
{
    // No rows still make one page, with the title and the headings.
    if (rows <= kDailyReportRowsPerPage)
        return 1;
    // Rounds up: one row more than a full page gives 2 pages, and exactly two full pages also give
    // 2.
    const int rest = rows - kDailyReportRowsPerPage;
    return 1 + (rest + kDailyReportRowsPerPage - 1) / kDailyReportRowsPerPage;
}

int DailyReportRowsPerPage(QPainter& painter, const CPrintInfo& info)
{
    painter.save();
    const int firstRowTop = ReportTableTop(painter) + kReportRowHeight; // below the heading row
    painter.restore();
    // Stops the rows 150 above the bottom, clear of the footer band that takes the last 100. With
    // the first row at 350 and the bottom at 2750, the limit is 2600 and 2250 / 150 = 15 rows fit
    // before the clamp.
    const int limit = info.m_rectDraw.bottom() - 150;
    const int fits = (limit - firstRowTop) / kReportRowHeight;
    // The lower bound of 1 lets printing move on even on a very low page; with 0 each page would
    // start at row 0 and the rows would never run out.
    return std::clamp(fits, 1, kDailyReportRowsPerPage);
}

void DrawDailyReportPage(QPainter& painter, CPrintInfo& info, const DailyReportPrintData& data)
{
    const QRect& rect = info.m_rectDraw;
    const int left = rect.left() + kMargin;
    const int right = rect.right() - kMargin;
    const int width = right - left;
    const int perPage = DailyReportRowsPerPage(painter, info);
    painter.save();
    painter.setPen(Qt::black);

    int y = kMargin;
    painter.setFont(Font(20));
    const int titleHeight = TextHeight(painter);
    DrawFittedText(painter, QRect(left, y, width, titleHeight + 4), Qt::AlignHCenter | Qt::TextSingleLine,
                     QStringLiteral("%1[日报表]").arg(data.venueName));
    y += titleHeight;
    painter.setFont(Font(12));
    const int smallHeight = TextHeight(painter);
    DrawFittedText(painter, QRect(left, y, width, smallHeight + 4), Qt::AlignRight | Qt::TextSingleLine, data.period);
    y += smallHeight;

    const std::vector<int> edges = Columns(left, width, kReportShares);
    std::vector<int> rowLines{y};
    DrawCells(painter, edges, y, kReportRowHeight,
              {QStringLiteral("序号"), QStringLiteral("开单号"), QStringLiteral("房号"), QStringLiteral("入住时间"),
               QStringLiteral("姓名"), QStringLiteral("押金"), QStringLiteral("房费"), QStringLiteral("有价消费"),
               QStringLiteral("其它消费"), QStringLiteral("小计"), QStringLiteral("现金"), QStringLiteral("POS"),
               QStringLiteral("预授完成"), QStringLiteral("类型")},
              Qt::AlignHCenter | Qt::AlignTop);
    y += kReportRowHeight;
    rowLines.push_back(y);
    const int total = int(data.rows.size());
    // Pages count from 1. With 12 rows a page and 30 in all, page 3 starts at index 24 and stops
    // before 30; a page past the end draws just the headings.
    const int first = perPage * (info.m_nCurPage - 1);
    const int last = std::min(total, first + perPage);
    for (int row = first; row < last; ++row) {
        DrawCells(painter, edges, y, kReportRowHeight, data.rows[size_t(row)], Qt::AlignHCenter | Qt::AlignTop);
        y += kReportRowHeight;
        rowLines.push_back(y);
    }
    DrawGrid(painter, edges, rowLines, right);
    // Rows the announced pages could not hold follow on another page.
    info.m_bContinuePrinting = last < total && info.m_nCurPage >= info.m_nPageCount;

    painter.setFont(Font(12));
    const QRect band(left, rect.bottom() - 100, width, 100);
    DrawFittedText(painter, band, Qt::AlignCenter | Qt::TextSingleLine,
                     QStringLiteral("第%1页 %2").arg(info.m_nCurPage).arg(data.printTime));
    DrawFittedText(painter, QRect(rect.left() + 860, rect.bottom() - 100, right - rect.left() - 860, 100),
                     Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                     QStringLiteral("操作员:%1").arg(data.operatorName));
    painter.restore();
}

void DrawDepositForm(QPainter& painter, const CPrintInfo& info, const DepositFormData& data)
{
    const QRect& rect = info.m_rectDraw;
    const int left = rect.left() + kMargin;
    const int right = rect.right() - kMargin;
    const int width = right - left;
    painter.save();
    painter.setPen(Qt::black);

    painter.setFont(Font(16));
    const int titleHeight = TextHeight(painter);
    DrawFittedText(painter, QRect(left, 150, width, titleHeight + 4), Qt::AlignHCenter | Qt::TextSingleLine,
                     QStringLiteral("%1[押金单]").arg(data.venueName));
    painter.setFont(Font(8));
    // Leaves the height of one 8 point line plus 30 between the title and the table; that font is
    // set here just to be measured.
    int y = 150 + titleHeight + TextHeight(painter) + 30;

    painter.setFont(Font(10));
    const std::vector<int> two = Columns(left, width, {150, 850});
    const std::vector<int> four = Columns(left, width, {150, 350, 150, 350});
    // Captures y by reference, so each block starts on the line where the one before ended. The
    // three blocks hold four rows, which at 50 each makes the table 200 high.
    auto block = [&](const std::vector<int>& edges, const std::vector<QStringList>& rows) {
        std::vector<int> lines{y};
        for (const QStringList& row : rows) {
            DrawCells(painter, edges, y, kFormRowHeight, row, Qt::AlignLeft | Qt::AlignTop);
            y += kFormRowHeight;
            lines.push_back(y);
        }
        DrawGrid(painter, edges, lines, right);
    };
    block(two, {{QStringLiteral("房号"), data.room}});
    block(four, {{QStringLiteral("姓名"), data.guestName, QStringLiteral("证件"), data.idNumber},
                 {QStringLiteral("押金"), money::Format(data.amount), QStringLiteral("贵宾签名"), QString()}});
    block(two, {{QStringLiteral("备注"), data.remark}});

    painter.setFont(Font(8));
    const int height = TextHeight(painter) + 4;
    DrawFittedText(painter, QRect(left, rect.bottom() - 100, width, height), Qt::AlignHCenter | Qt::TextSingleLine,
                     QStringLiteral("第%1页 %2").arg(info.m_nCurPage).arg(data.printTime));
    // The footer is placed from the bottom of the page, not from the end of the table, and sits 30
    // above the page number line.
    const int footerTop = rect.bottom() - 130;
    DrawFittedText(painter, QRect(left + 50, footerTop, 450, height), Qt::AlignLeft | Qt::TextSingleLine, data.footer);
    DrawFittedText(painter, QRect(left + 500, footerTop, 310, height), Qt::AlignLeft | Qt::TextSingleLine,
                     QStringLiteral("值班经理:"));
    // On a page narrower than 810 between the margins the width would turn negative: at 700 it
    // becomes 0 instead of -110.
    DrawFittedText(painter, QRect(left + 810, footerTop, std::max(0, right - left - 810), height),
                     Qt::AlignLeft | Qt::TextSingleLine, QStringLiteral("操作员:%1").arg(data.operatorName));
    painter.restore();
}

} // namespace bills
