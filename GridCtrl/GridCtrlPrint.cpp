// Printing the grid through the print-preview frame: the rows are laid out
// over as many pages as needed, the fixed rows and columns repeated on every
// page, with a header band (titles) and a footer band (page number, date).
// Page sizes are in the frame's logical units; the grid is drawn in its own
// pixel units scaled onto the paper.

#include <GridCtrl/GridCtrl.h>

#include <platform/MessageBox.h>
#include <platform/PrintFrame.h>

#include <QApplication>
#include <QDateTime>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QPrinter>

namespace {

// The title of the nearest window above the grid that has one.
QString AncestorTitle(const QWidget* widget)
{
    // The search begins at the parent, so a title set on the grid itself is ignored. A null widget
    // or a chain with no titles ends in an empty string.
    for (const QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (!w->windowTitle().isEmpty())
            return w->windowTitle();
    return {};
}

QString ApplicationTitle()
{
    const QString title = platform::ProgramTitle();
    return title.isEmpty() ? QApplication::applicationDisplayName() : title;
}

} // namespace

// A negative argument leaves that setting as it is, so a caller can change one value and pass -1
// for the rest. Heights are counted in text lines and side margins in characters; they become
// pixels only through m_szChar. Both BeginPrinting and PrintPage read these fields, so a change
// between the two would draw pages that no longer match the counted layout.
void CGridCtrl::SetPrintMarginInfo(int nHeaderHeight, int nFooterHeight, int nLeftMargin, int nRightMargin,
                                   int nTopMargin, int nBottomMargin, int nGapHeight)
{
    if (nHeaderHeight >= 0)
        m_nHeaderLines = nHeaderHeight;
    if (nFooterHeight >= 0)
        m_nFooterLines = nFooterHeight;
    if (nLeftMargin >= 0)
        m_nLeftMarginChars = nLeftMargin;
    if (nRightMargin >= 0)
        m_nRightMarginChars = nRightMargin;
    if (nTopMargin >= 0)
        m_nTopMarginLines = nTopMargin;
    if (nBottomMargin >= 0)
        m_nBottomMarginLines = nBottomMargin;
    if (nGapHeight >= 0)
        m_nGapLines = nGapHeight;
}

void CGridCtrl::GetPrintMarginInfo(int& nHeaderHeight, int& nFooterHeight, int& nLeftMargin, int& nRightMargin,
                                   int& nTopMargin, int& nBottomMargin, int& nGapHeight) const
{
    nHeaderHeight = m_nHeaderLines;
    nFooterHeight = m_nFooterLines;
    nLeftMargin = m_nLeftMarginChars;
    nRightMargin = m_nRightMarginChars;
    nTopMargin = m_nTopMarginLines;
    nBottomMargin = m_nBottomMarginLines;
    nGapHeight = m_nGapLines;
}

// More than a query: it runs BeginPrinting for the given paper and leaves the resulting layout in
// the members that PrintPage reads later.
int CGridCtrl::CountPrintPages(const QSize& paper)
{
    CPrintInfo info;
    info.m_rectDraw = QRect(QPoint(0, 0), paper);
    // No painter is needed, because the layout uses font metrics and row and column sizes only.
    BeginPrinting(nullptr, &info);
    return m_nPages;
}

int CGridCtrl::Print(bool bDirect)
{
    // The layout is made for the default printer's paper, as the frame uses it.
    QPrinter printer(QPrinter::HighResolution);
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    // Device pixels per logical unit, so dividing the page rectangle by it gives the paper size in
    // the units BeginPrinting expects.
    const double scale = printer.resolution() / double(CMainPrintFrame::kLogicalDpi);
    const QSize paper(int(page.width() / scale), int(page.height() / scale));
    const int pages = CountPrintPages(paper);
    QString title = ApplicationTitle();
    if (title.isEmpty())
        title = AncestorTitle(this);
    // The frame gets the grid as a plain pointer and hands it back to DrawPrintPage, so the grid
    // must still exist whenever a page is drawn. CountPrintPages has to run first, since the
    // callback relies on its layout.
    new CMainPrintFrame(&CGridCtrl::DrawPrintPage, window(), this, bDirect ? 1 : 0, pages, title);
    return pages;
}

// Callback for the frame: the owner pointer is the grid passed in by Print, and the integer
// argument is not used.
void CGridCtrl::DrawPrintPage(QPainter* painter, CPrintInfo* info, int, void* owner)
{
    auto* grid = static_cast<CGridCtrl*>(owner);
    if (!grid || !painter || !info)
        return;
    grid->PrintPage(painter, info);
    // The run is closed after the page whose number equals the total, so this depends on the frame
    // filling in both numbers.
    if (info->m_nCurPage == info->m_nPageCount)
        grid->EndPrinting(painter, info);
}

// Works out the whole layout: font, logical page size, room for rows and columns, and page counts.
// PrintPage trusts these members and does no measuring of the paper itself.
void CGridCtrl::BeginPrinting(QPainter*, CPrintInfo* pInfo)
{
    if (!pInfo)
        return;
    const int screenDpiX = logicalDpiX();
    const int screenDpiY = logicalDpiY();
    const int printerDpi = CMainPrintFrame::kLogicalDpi;

    m_printFont = QFont(QStringLiteral("Arial"));
    // The size is in grid pixels, not points, so the text is scaled onto the paper together with
    // the cells.
    m_printFont.setPixelSize(10);
    m_printFont.setWeight(QFont::Normal);
    m_printFont = UnshapedFont(m_printFont);
    const QFontMetrics metrics(m_printFont);
    const QString sample = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSATUVWXYZ");
    m_szChar = QSize(metrics.horizontalAdvance(sample) / 52, metrics.height());

    const int margins = (m_nLeftMarginChars + m_nRightMarginChars) * m_szChar.width();
    m_szPaper = pInfo->m_rectDraw.size();
    if (m_bPrintAsSeen) {
        // The paper's size in screen pixels, cut to three quarters, which enlarges the print by
        // 4/3. For example, paper 8 inches wide on a 96 dpi screen gives 768, then 576 grid
        // pixels, or 72 to the inch.
        m_szLogicalPage = QSize(screenDpiX * m_szPaper.width() / printerDpi * 3 / 4,
                                screenDpiY * m_szPaper.height() / printerDpi * 3 / 4);
    } else {
        // Otherwise the page is made as wide as all columns plus the margins, so one page across
        // is enough. The height keeps the paper's proportions: a width of 1000 on 800 by 1200
        // paper gives 1500. The product is taken in 64 bits to avoid overflow, and a paper width
        // of zero falls back to a square page.
        const int width = int(GetVirtualWidth()) + margins;
        const int height = m_szPaper.width() > 0
            ? int((long long)width * m_szPaper.height() / m_szPaper.width())
            : width;
        m_szLogicalPage = QSize(width, height);
    }

    // What is left for the scrolling rows. With a page height of 1000, fixed rows of 20, two
    // header and two footer lines, one gap line and a line height of 12, it is 1000 - 20 - 72 =
    // 908.
    m_nPageHeight = m_szLogicalPage.height() - GetFixedRowHeight()
        - (m_nHeaderLines + m_nFooterLines + 2 * m_nGapLines) * m_szChar.height();

    // A row that would overflow opens the next page and is counted there. With room for 100 and
    // five rows of 40, the sum reaches 80, then 120 breaks, giving three pages. A grid without
    // scrolling rows still gets one page. PrintPage repeats this sum to find its first row, so
    // both loops must break at the same place.
    long long running = 0;
    m_nPages = 1;
    for (int row = m_nFixedRows; row < m_nRows; ++row) {
        running += GetRowHeight(row);
        if (running > m_nPageHeight) {
            ++m_nPages;
            running = GetRowHeight(row);
        }
    }

    m_nPageWidth = m_szLogicalPage.width() - GetFixedColumnWidth() - margins;
    m_nPagesAcross = 1;
    if (m_bPrintAsSeen) {
        long long across = 0;
        for (int col = m_nFixedCols; col < m_nCols; ++col) {
            across += GetColumnWidth(col);
            if (across > m_nPageWidth) {
                ++m_nPagesAcross;
                across = GetColumnWidth(col);
            }
        }
        // Each band of rows is printed once for every column page, so the total is the product of
        // the two counts.
        m_nPages *= m_nPagesAcross;
    }
    pInfo->m_nPageCount = m_nPages;
    pInfo->m_nCurPage = 1;
}

void CGridCtrl::PrintPage(QPainter* painter, CPrintInfo* pInfo)
{
    // An empty logical page means there is no usable layout, and the scale below would divide by
    // zero.
    if (!painter || !pInfo || m_szLogicalPage.isEmpty())
        return;
    const int charWidth = m_szChar.width();
    const int lineHeight = m_szChar.height();
    const int margins = (m_nLeftMarginChars + m_nRightMarginChars) * charWidth;
    // The rectangle is reused for the header and footer bands below, so the caller's paper
    // rectangle is kept and put back at the end.
    const QRect savedDraw = pInfo->m_rectDraw;

    painter->save();
    painter->setFont(m_printFont);
    // The logical page spread over the paper; the left margin in front.
    const QRect paper = pInfo->m_rectDraw;
    painter->translate(paper.topLeft());
    painter->scale(double(paper.width()) / m_szLogicalPage.width(),
                   double(paper.height()) / m_szLogicalPage.height());
    // Applied after the scale, so the margin is in grid pixels like everything drawn from here on.
    painter->translate(m_nLeftMarginChars * charWidth, 0);
    // Remembered so that the footer can be placed from the page's top, whatever shifts the
    // headings and body make.
    const QTransform pageBase = painter->transform();

    pInfo->m_rectDraw = QRect(0, 0, m_szLogicalPage.width() - margins, m_nHeaderLines * lineHeight);
    PrintHeader(painter, pInfo);
    // The origin moves to the first scrolling row, leaving a free strip for the fixed rows, which
    // are drawn later by stepping back up.
    painter->translate(0, m_nHeaderLines * lineHeight + m_nGapLines * lineHeight + GetFixedRowHeight());

    const int page = pInfo->m_nCurPage;
    // Pages run across first, then down. The row page counts from 1 and is rounded up, the column
    // page counts from 0. With three pages across, page 5 gives row page 2 and column page 1; page
    // 6 gives row page 2 and column page 2.
    const int rowPage = page / m_nPagesAcross + (page % m_nPagesAcross ? 1 : 0);
    const int columnPage = (page - 1) % m_nPagesAcross;

    // The first row and column are found afresh from the page number, so pages can be drawn in any
    // order or more than once.
    m_nPrintRow = m_nFixedRows;
    if (rowPage > 1) {
        long long running = 0;
        int counter = 1;
        for (int row = m_nFixedRows; row < m_nRows; ++row) {
            running += GetRowHeight(row);
            if (running > m_nPageHeight) {
                ++counter;
                if (counter == rowPage) {
                    m_nPrintRow = row;
                    break;
                }
                running = GetRowHeight(row);
            }
        }
    }
    m_nPrintCol = m_nFixedCols;
    // Each pass skips the columns that fill one page; the column that did not fit starts the next.
    for (int i = 0; i < columnPage; ++i) {
        long long across = 0;
        int col = m_nPrintCol;
        for (; col < m_nCols; ++col) {
            across += GetColumnWidth(col);
            if (across > m_nPageWidth)
                break;
        }
        m_nPrintCol = col;
    }

    // Needs m_nPrintRow set, and draws at the body's top so that the fixed cells line up with
    // their rows.
    PrintRowHeadings(painter, pInfo);

    const int fixedRowHeight = GetFixedRowHeight();
    const int fixedColWidth = GetFixedColumnWidth();
    pInfo->m_rectDraw.setBottom(fixedRowHeight);
    painter->translate(0, -fixedRowHeight);
    // Column headings are measured from the left edge of the fixed columns, so the limit is
    // widened by their width for this call. It must be narrowed again, because the body below and
    // later pages use the same member.
    m_nPageWidth += fixedColWidth;
    // On the first column page the start is set to 0, so PrintColumnHeadings draws fixed and
    // scrolling columns in one run and leaves out its separate pass for the fixed ones. The real
    // start is put back for the body.
    if (columnPage == 0) {
        const int saved = m_nPrintCol;
        m_nPrintCol = 0;
        PrintColumnHeadings(painter, pInfo);
        m_nPrintCol = saved;
    } else {
        PrintColumnHeadings(painter, pInfo);
    }
    m_nPageWidth -= fixedColWidth;
    // Back down past the fixed rows and right past the fixed columns, to the body's top left
    // corner.
    painter->translate(fixedColWidth, fixedRowHeight);

    // The body: rows and columns laid edge to edge while they fit.
    const QPen linePen(ToQColor(m_crGridLines), 0);
    int top = 0;
    for (int row = m_nPrintRow; row < m_nRows; ++row) {
        const int height = GetRowHeight(row);
        // The same limit as in BeginPrinting: a row that exactly fills the page stays, the next
        // one waits for the following page.
        if (top + height > m_nPageHeight)
            break;
        if (height > 0) {
            int left = 0;
            for (int col = m_nPrintCol; col < m_nCols; ++col) {
                const int width = GetColumnWidth(col);
                if (left + width > m_nPageWidth)
                    break;
                if (width > 0) {
                    const QRect rect(left, top, width, height);
                    if (CGridCellBase* cell = GetCell(row, col))
                        cell->PrintCell(painter, row, col, rect);
                    painter->setPen(linePen);
                    // Style 1 draws horizontal lines, 2 vertical lines and 3 both.
                    if (m_nGridLineStyle == 1 || m_nGridLineStyle == 3) {
                        // A rectangle's right edge is its left plus width minus 1, so the line
                        // starts one pixel early to join the previous cell's. A column at 50
                        // starts its line at 49; the first column on the page has no neighbour to
                        // join.
                        painter->drawLine(rect.left() - (col > m_nPrintCol ? 1 : 0), rect.bottom(), rect.right(),
                                          rect.bottom());
                        // Row 0 reaches the body only when there are no fixed rows, and then
                        // nothing above has drawn the grid's top edge. Column 0 is treated
                        // likewise for the left edge.
                        if (row == 0)
                            painter->drawLine(rect.left(), rect.top(), rect.right(), rect.top());
                    }
                    if (m_nGridLineStyle == 2 || m_nGridLineStyle == 3) {
                        painter->drawLine(rect.right(), rect.top() - (row > m_nPrintRow ? 1 : 0), rect.right(),
                                          rect.bottom());
                        if (col == 0)
                            painter->drawLine(rect.left(), rect.top(), rect.left(), rect.bottom());
                    }
                }
                left += width;
            }
        }
        top += height;
    }

    painter->setTransform(pageBase);
    painter->translate(0, m_szLogicalPage.height() - m_nFooterLines * lineHeight);
    pInfo->m_rectDraw = QRect(0, 0, m_szLogicalPage.width() - margins, m_nFooterLines * lineHeight);
    PrintFooter(painter, pInfo);
    painter->restore();
    pInfo->m_rectDraw = savedDraw;
}

// Draws one heading row from nFirstCol up to, not including, nEndCol, stopping at the first column
// that would pass m_nPageWidth. On return the left of rect is where the next column would begin,
// so a second call carries on from there.
void CGridCtrl::PrintHeadingCells(int nFirstCol, int nEndCol, int& row, QRect& rect, QPainter* painter, bool& bFirst)
{
    // A pen of width 0 is cosmetic in Qt: one device pixel wide however the page is scaled.
    const QPen linePen(ToQColor(m_crGridLines), 0);
    int left = rect.left();
    for (int col = nFirstCol; col < nEndCol; ++col) {
        const int width = GetColumnWidth(col);
        if (left + width > m_nPageWidth)
            break;
        if (width > 0) {
            const QRect cellRect(left, rect.top(), width, rect.height());
            // The left edge is drawn once per run, at its first visible cell, and only in row 0.
            if (bFirst && row == 0) {
                painter->setPen(linePen);
                painter->drawLine(cellRect.left(), cellRect.top(), cellRect.left(), cellRect.bottom());
                bFirst = false;
            }
            if (CGridCellBase* cell = GetCell(row, col))
                cell->PrintCell(painter, row, col, cellRect);
            painter->setPen(linePen);
            if (m_nGridLineStyle == 1 || m_nGridLineStyle == 3)
                painter->drawLine(cellRect.left(), cellRect.bottom(), cellRect.right(), cellRect.bottom());
            if (m_nGridLineStyle == 2 || m_nGridLineStyle == 3)
                painter->drawLine(cellRect.right(), cellRect.top(), cellRect.right(), cellRect.bottom());
        }
        left += width;
    }
    rect.setLeft(left);
}

void CGridCtrl::PrintColumnHeadings(QPainter* painter, CPrintInfo*)
{
    painter->save();
    painter->setFont(m_printFont);
    int top = 0;
    for (int row = 0; row < m_nFixedRows; ++row) {
        const int height = GetRowHeight(row);
        if (height > 0) {
            QRect rect(0, top, 0, height);
            bool first = true;
            // When the page starts beyond the fixed columns, these are repeated first and the
            // scrolling columns follow from the left that rect now holds. With a start of 0 the
            // second call covers both.
            if (m_nPrintCol >= m_nFixedCols)
                PrintHeadingCells(0, m_nFixedCols, row, rect, painter, first);
            first = true;
            PrintHeadingCells(m_nPrintCol, m_nCols, row, rect, painter, first);
        }
        top += height;
    }
    painter->restore();
}

// Draws the fixed columns beside the body's rows, starting at m_nPrintRow. The corner cells are
// left to PrintColumnHeadings.
void CGridCtrl::PrintRowHeadings(QPainter* painter, CPrintInfo*)
{
    painter->save();
    painter->setFont(m_printFont);
    const QPen linePen(ToQColor(m_crGridLines), 0);
    int left = 0;
    bool first = true;
    for (int col = 0; col < m_nFixedCols; ++col) {
        const int width = GetColumnWidth(col);
        if (width > 0) {
            int top = 0;
            for (int row = m_nPrintRow; row < m_nRows; ++row) {
                const int height = GetRowHeight(row);
                // Must stop at the same row as the body loop, or headings and rows would no longer
                // match at the page's end.
                if (top + height > m_nPageHeight)
                    break;
                if (height > 0) {
                    const QRect rect(left, top, width, height);
                    if (first) {
                        painter->setPen(linePen);
                        painter->drawLine(rect.left(), rect.top(), rect.right(), rect.top());
                        first = false;
                    }
                    if (CGridCellBase* cell = GetCell(row, col))
                        cell->PrintCell(painter, row, col, rect);
                    painter->setPen(linePen);
                    if (m_nGridLineStyle == 1 || m_nGridLineStyle == 3)
                        painter->drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
                    if (m_nGridLineStyle == 2 || m_nGridLineStyle == 3)
                        painter->drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
                }
                top += height;
            }
        }
        left += width;
    }
    painter->restore();
}

void CGridCtrl::PrintHeader(QPainter* painter, CPrintInfo* pInfo)
{
    const QString right = ApplicationTitle();
    const QString centre = AncestorTitle(this);
    painter->save();
    // Bold is set on a copy, so m_printFont stays normal for the cells.
    QFont bold = m_printFont;
    bold.setWeight(QFont::Bold);
    painter->setFont(bold);
    painter->setPen(Qt::black);
    const QRect rect = pInfo->m_rectDraw;
    // Both titles are fitted into the full width of the band, one centred and one at the right.
    DrawFittedText(*painter, rect, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, centre);
    DrawFittedText(*painter, rect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, right);
    painter->restore();
    painter->save();
    painter->setPen(QPen(Qt::black, 0));
    // The rule along the band's bottom separates the titles from the grid; the footer has its own
    // along the top.
    painter->drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
    painter->restore();
}

void CGridCtrl::PrintFooter(QPainter* painter, CPrintInfo* pInfo)
{
    const QString left = QStringLiteral("Page %1 of %2").arg(pInfo->m_nCurPage).arg(pInfo->m_nPageCount);
    // The time is read at each drawing, in the system's short format, so a page drawn again shows
    // the later time.
    const QString right = QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
    const QRect rect = pInfo->m_rectDraw;
    painter->save();
    painter->setPen(QPen(Qt::black, 0));
    painter->drawLine(rect.left(), rect.top(), rect.right(), rect.top());
    QFont bold = m_printFont;
    bold.setWeight(QFont::Bold);
    painter->setFont(bold);
    DrawFittedText(*painter, rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, left);
    DrawFittedText(*painter, rect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, right);
    painter->restore();
}

// The layout members stay as they are, so pages can still be drawn again after the last one.
void CGridCtrl::EndPrinting(QPainter*, CPrintInfo*)
{
    // The printing font is a value; nothing is held between print runs.
}
