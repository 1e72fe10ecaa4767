/*
 * Draws, prints and measures a cell using only its virtual getters, so a derived cell decides
 * where its values are stored. The cell's state picks one of the grid's default cells, which
 * supplies the colours left unset. Draw and PrintCell work inwards: background, edges, margin,
 * image and then text, each step shrinking the rectangle that the next one uses. Both save the
 * painter and restore it before returning. Measuring shares the text preparation and flags with
 * drawing, so a size found here matches what is shown on the screen.
 */
#include <GridCtrl/GridCellBase.h>
#include <GridCtrl/GridCtrl.h>

#include <platform/PlainText.h>
#include <platform/PrintFrame.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

namespace {

// Where and how a text of the given format sits in its rectangle.
int QtTextFlags(DWORD format)
{
    // Left and top have no bit of their own (both are 0), so they are what remains when no other
    // bit is set; centre wins over right if both are. Qt::TextShowMnemonic is not set, so an
    // ampersand is drawn as itself.
    int flags = 0;
    if (format & DT_CENTER)
        flags |= Qt::AlignHCenter;
    else if (format & DT_RIGHT)
        flags |= Qt::AlignRight;
    else
        flags |= Qt::AlignLeft;
    if (format & DT_VCENTER)
        flags |= Qt::AlignVCenter;
    else if (format & DT_BOTTOM)
        flags |= Qt::AlignBottom;
    else
        flags |= Qt::AlignTop;
    // A single-line format overrides word breaking, here and in GetTextExtent.
    if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE))
        flags |= Qt::TextWordWrap;
    if (format & DT_EXPANDTABS)
        flags |= Qt::TextExpandTabs;
    return flags;
}

// Where a cell's text is drawn: on the screen, a one-line cell shows its
// line breaks and direction controls as marks; on paper it keeps its text.
enum class Surface { Screen, Paper };

// `text` as a cell of the given format shows it: cut to its display length
// (a cell may hold a name of any length), on one line when the format says.
QString ShownText(DWORD format, const QString& text, Surface surface = Surface::Screen)
{
    if ((format & DT_SINGLELINE) && surface == Surface::Screen)
        return platform::OneLineText(text);
    QString shown = platform::DisplayText(text);
    // On paper a line feed left in a one-line cell becomes a space, so the text still prints on
    // one line.
    if (format & DT_SINGLELINE)
        shown = platform::DisplayText(shown.replace(QLatin1Char('\n'), QLatin1Char(' ')));
    return shown;
}

void DrawCellText(QPainter* painter, const QRect& rect, DWORD format, const QString& text,
                  Surface surface = Surface::Screen)
{
    if (text.isEmpty() || rect.width() <= 0 || rect.height() <= 0)
        return;
    QString shown = ShownText(format, text, surface);
    // The width is measured with the painter's current font, so callers must set the font before
    // they come here. Text that may take several lines is not shortened.
    if ((format & DT_SINGLELINE) && (format & DT_END_ELLIPSIS))
        shown = painter->fontMetrics().elidedText(shown, Qt::ElideRight, rect.width());
    painter->drawText(rect, QtTextFlags(format), shown);
}

// A font drawn under the painter's transform: sized in pixels, so that a
// page scaled to the paper scales its text alike; unshaped, so the PDF
// keeps the text of every glyph.
QFont TransformedFont(const QFont& font)
{
    QFont result = font;
    // QFontInfo gives pixels even for a font set in points; the minimum of 1 is there because Qt
    // rejects a pixel size of 0.
    result.setPixelSize(qMax(1, QFontInfo(font).pixelSize()));
    return UnshapedFont(result);
}

QColor Sys(SystemColour which)
{
    return ToQColor(GetSysColor(which));
}

} // namespace

QFont CGridCellBase::GetFontObject() const
{
    const QFont* font = GetFont();
    return font ? *font : QApplication::font();
}

CGridCellBase* CGridCellBase::GetDefaultCell() const
{
    CGridCtrl* grid = GetGrid();
    if (!grid)
        return nullptr;
    const DWORD state = GetState();
    // Neither flag gives the template for normal cells, one flag that for a fixed row or column,
    // and both flags the corner's.
    return grid->GetDefaultCell(state & GridCellState::FixedRow, state & GridCellState::FixedColumn);
}

CGridCellBase& CGridCellBase::operator=(const CGridCellBase& cell)
{
    if (this == &cell)
        return *this;
    SetGrid(cell.GetGrid());
    SetText(cell.GetText());
    SetImage(cell.GetImage());
    SetData(cell.GetData());
    SetState(cell.GetState());
    // GetFormat and GetMargin may answer from the default cell, and the copy then holds that
    // answer as its own. Only the font is tested, with IsDefaultFont, so that an unset one stays
    // unset.
    SetFormat(cell.GetFormat());
    SetTextClr(cell.GetTextClr());
    SetBackClr(cell.GetBackClr());
    SetFont(cell.IsDefaultFont() ? nullptr : cell.GetFont());
    // The margin must follow the font, because CGridDefaultCell::SetFont works out a margin that
    // would overwrite it.
    SetMargin(cell.GetMargin());
    return *this;
}

bool CGridCellBase::Draw(QPainter* painter, int nRow, int nCol, QRect rect, bool bEraseBkgnd)
{
    CGridCtrl* grid = GetGrid();
    if (!grid || !painter || rect.width() <= 0 || rect.height() <= 0)
        return false;
    CGridCellBase* def = GetDefaultCell();
    if (!def)
        return false;
    // The refusals above all come before this save, so none of them needs a restore.
    painter->save();

    COLORREF textClr = GetTextClr() == CLR_DEFAULT ? def->GetTextClr() : GetTextClr();
    COLORREF backClr = GetBackClr() == CLR_DEFAULT ? def->GetBackClr() : GetBackClr();
    // A cell with a background of its own always paints it.
    if (GetBackClr() != CLR_DEFAULT)
        bEraseBkgnd = true;

    const bool gridLines = grid->GetGridLineStyle() != 0;
    const DWORD state = GetState();
    // rect covers the whole cell, its grid-line pixels included.
    if (state & (GridCellState::Focused | GridCellState::DropHighlighted)) {
        // A focused cell that is not selected keeps its own colours and is filled only when the
        // caller or its own background asks for it.
        if (state & GridCellState::Selected) {
            backClr = GetSysColor(COLOR_HIGHLIGHT);
            textClr = GetSysColor(COLOR_HIGHLIGHTTEXT);
            bEraseBkgnd = true;
        }
        if (bEraseBkgnd)
            painter->fillRect(rect, ToQColor(backClr));
        // The last pixel column and row belong to the grid lines and stay outside the frame.
        // drawRect strokes one pixel beyond its size, hence the second reduction: a 50 by 20 cell
        // with grid lines gets a frame covering 49 by 19 pixels and leaves 47 by 17 inside.
        QRect frame = gridLines ? rect.adjusted(0, 0, -1, -1) : rect;
        if (grid->GetFrameFocusCell()) {
            painter->setPen(ToQColor(textClr));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(frame.adjusted(0, 0, -1, -1));
        }
        rect = frame.adjusted(1, 1, -1, -1);
    } else if (state & GridCellState::Selected) {
        // The highlight is painted even when the caller asked for no background, or the selection
        // would not show.
        painter->fillRect(rect, Sys(COLOR_HIGHLIGHT));
        textClr = GetSysColor(COLOR_HIGHLIGHTTEXT);
    } else if (bEraseBkgnd) {
        painter->fillRect(rect, ToQColor(backClr));
    }

    if ((state & GridCellState::Fixed) && gridLines) {
        const CCellPos focus = grid->GetFocusCell();
        // Headings in line with the focus are lit: with one fixed row and one fixed column, focus
        // at (5, 3) lights (5, 0) and (0, 3).
        const bool lit = grid->GetTrackFocusCell() && focus.IsValid() && (focus.row == nRow || focus.col == nCol);
        if (lit) {
            // A sunken inner edge.
            painter->setPen(Sys(COLOR_3DSHADOW));
            painter->drawLine(rect.left(), rect.bottom(), rect.left(), rect.top());
            painter->drawLine(rect.left(), rect.top(), rect.right(), rect.top());
            painter->setPen(Sys(COLOR_3DHIGHLIGHT));
            painter->drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
            painter->drawLine(rect.right(), rect.bottom(), rect.left(), rect.bottom());
        } else {
            // A raised edge: light at the top and left, dark at the right and bottom.
            painter->setPen(Sys(COLOR_3DHIGHLIGHT));
            painter->drawLine(rect.right(), rect.top(), rect.left(), rect.top());
            painter->drawLine(rect.left(), rect.top(), rect.left(), rect.bottom());
            painter->setPen(Sys(COLOR_3DDKSHADOW));
            painter->drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
            painter->drawLine(rect.right(), rect.bottom(), rect.left(), rect.bottom());
        }
        // Keeps the image and text off the edge just drawn.
        rect.adjust(1, 1, -1, -1);
    }

    // The font is set before the sort mark and the text, since both are measured with the
    // painter's font metrics.
    painter->setFont(painter->device() && painter->device()->devType() == QInternal::Printer
                         ? TransformedFont(GetFontObject())
                         : GetFontObject());
    painter->setPen(ToQColor(textClr));

    const int margin = int(GetMargin());
    rect.adjust(margin, 0, -margin, 0);

    const CImageList* images = grid->GetImageList();
    const int image = GetImage();
    if (images && image >= 0 && image < images->size()) {
        const QPixmap& pixmap = images->at(image);
        const int w = pixmap.width();
        const int h = pixmap.height();
        // An image too large for the cell is not drawn, but the text still starts to the right of
        // the space it would take.
        if (rect.left() + w <= rect.right() + 2 * margin && rect.top() + h <= rect.bottom() + 2 * margin)
            painter->drawPixmap(rect.topLeft(), pixmap);
        rect.setLeft(rect.left() + w + margin);
    }

    if (nRow == 0 && nCol == grid->GetSortColumn()) {
        const int mHeight = painter->fontMetrics().height();
        // The mark is 4 less than the font height, or 4 less than the cell's remaining height if
        // it would not fit: a font height of 16 gives 12, but with only 10 left it becomes 6.
        int s = mHeight - 4;
        if (s >= rect.height())
            s = rect.height() - 4;
        if (s > 0 && rect.left() + s < rect.right() + 2 * margin) {
            const int x = rect.right() - s;
            const int y = rect.bottom() - 2 - s;
            const QColor light = Sys(COLOR_3DHIGHLIGHT);
            const QColor shadow = Sys(COLOR_3DSHADOW);
            // Ascending points up and descending points down. The light outline lies one pixel
            // right of and below the dark one, which gives the mark depth.
            if (grid->GetSortAscending()) {
                painter->setPen(light);
                painter->drawPolyline(QPolygon({QPoint(x + 1, y + s + 1), QPoint(x + s / 2 + 1, y + 1),
                                                QPoint(x + s + 1, y + s + 1), QPoint(x + 1, y + s + 1)}));
                painter->setPen(shadow);
                painter->drawPolyline(QPolygon(
                    {QPoint(x, y + s), QPoint(x + s / 2, y), QPoint(x + s, y + s), QPoint(x, y + s)}));
            } else {
                painter->setPen(light);
                painter->drawPolyline(QPolygon({QPoint(x + 1, y + 1), QPoint(x + s / 2 + 1, y + s + 1),
                                                QPoint(x + s + 1, y + 1), QPoint(x + 1, y + 1)}));
                painter->setPen(shadow);
                painter->drawPolyline(
                    QPolygon({QPoint(x, y), QPoint(x + s / 2, y + s), QPoint(x + s, y), QPoint(x, y)}));
            }
            painter->setPen(ToQColor(textClr));
            // The text, and its ellipsis, must end before the mark.
            rect.setRight(rect.right() - s);
        }
    }

    DrawCellText(painter, rect, GetFormat() | DT_NOPREFIX, GetText());
    painter->restore();
    return true;
}

bool CGridCellBase::GetTextRect(QRect& rect)
{
    CGridCtrl* grid = GetGrid();
    const CImageList* images = grid ? grid->GetImageList() : nullptr;
    const int image = GetImage();
    // Only the left edge moves; without an image the rectangle comes back unchanged.
    if (images && image >= 0 && image < images->size())
        rect.setLeft(rect.left() + images->at(image).width() + int(GetMargin()));
    return true;
}

QSize CGridCellBase::GetTextExtent(const QString& wholeText, QPainter* painter)
{
    const QFont font = GetFontObject();
    // Metrics for the painter's own device are needed because its resolution may differ from the
    // screen's.
    const QFontMetrics metrics = painter ? QFontMetrics(font, painter->device()) : QFontMetrics(font);
    const DWORD format = GetFormat();
    const QString text = ShownText(format, wholeText);
    QSize size;
    if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE)) {
        int widest = 0;
        // The widest line sets the layout width, so only the text's own line feeds break it. The
        // extra pixel below guards against a wrap at the exact width, and the height of 1 << 20 is
        // in effect no limit.
        for (const QString& line : text.split(QLatin1Char('\n')))
            widest = qMax(widest, metrics.horizontalAdvance(line));
        size = metrics.boundingRect(QRect(0, 0, widest + 1, 1 << 20), QtTextFlags(format), text).size();
    } else {
        size = QSize(metrics.horizontalAdvance(text), metrics.height());
    }
    const int margin = int(GetMargin());
    // Drawing takes one margin from each side; the rest is slack. With a margin of 4, a text of 60
    // by 16 gives 76 by 24.
    size += QSize(4 * margin, 2 * margin);
    return size;
}

QSize CGridCellBase::GetCellExtent(QPainter* painter)
{
    QSize size = GetTextExtent(GetText(), painter);
    CGridCtrl* grid = GetGrid();
    const CImageList* images = grid ? grid->GetImageList() : nullptr;
    const int image = GetImage();
    if (images && image >= 0 && image < images->size()) {
        const QSize imageSize = images->at(image).size();
        // The image sits beside the text, so widths add up while the taller of the two sets the
        // height: 76 by 24 with an image of 16 by 32 gives 92 by 32.
        size.setWidth(size.width() + imageSize.width());
        size.setHeight(qMax(size.height(), imageSize.height()));
    }
    return size;
}

bool CGridCellBase::PrintCell(QPainter* painter, int nRow, int nCol, QRect rect)
{
    CGridCtrl* grid = GetGrid();
    if (!grid || !painter || rect.width() <= 0 || rect.height() <= 0)
        return false;
    painter->save();
    // Without shading, the text is black and no background is filled.
    QColor textColour = Qt::black;
    if (grid->GetShadedPrintOut()) {
        CGridCellBase* def = GetDefaultCell();
        if (!def) {
            // The painter is already saved here, so this early return has to restore it.
            painter->restore();
            return false;
        }
        const bool ownBack = GetBackClr() != CLR_DEFAULT;
        // Stays invalid unless a colour is chosen below, and an invalid colour means no fill.
        QColor back;
        COLORREF text;
        // A fixed cell takes both colours from one source, its own or the default cell's, so text
        // and background stay matched.
        if (IsFixed()) {
            back = ToQColor(ownBack ? GetBackClr() : def->GetBackClr());
            text = ownBack ? GetTextClr() : def->GetTextClr();
        } else {
            // A normal cell fills only a background that differs from the default one, leaving
            // ordinary cells as bare paper.
            if (ownBack && GetBackClr() != def->GetBackClr())
                back = ToQColor(GetBackClr());
            const bool ownText = GetTextClr() != CLR_DEFAULT && GetTextClr() != def->GetTextClr();
            // Black unless the cell has a background or text colour of its own.
            text = (ownBack || ownText) ? GetTextClr() : RGB(0, 0, 0);
        }
        // The colour of CLR_DEFAULT handed to the device is black here.
        textColour = text == CLR_DEFAULT ? QColor(Qt::black) : ToQColor(text);
        if (back.isValid())
            painter->fillRect(rect, back);
    }
    painter->setPen(textColour);
    painter->setFont(TransformedFont(GetFontObject()));

    if (IsFixed() && grid->GetGridLineStyle() != 0) {
        painter->setPen(Sys(COLOR_3DHIGHLIGHT));
        painter->drawLine(rect.right(), rect.top(), rect.left(), rect.top());
        painter->drawLine(rect.left(), rect.top(), rect.left(), rect.bottom());
        painter->setPen(Sys(COLOR_3DDKSHADOW));
        painter->drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
        painter->drawLine(rect.right(), rect.bottom(), rect.left(), rect.bottom());
        // The edges changed the pen, and the text is drawn with the current one.
        painter->setPen(textColour);
        rect.adjust(1, 1, -1, -1);
    }
    const int margin = int(GetMargin());
    rect.adjust(margin, 0, -margin, 0);
    const CImageList* images = grid->GetImageList();
    const int image = GetImage();
    if (images && image >= 0 && image < images->size()) {
        const QPixmap& pixmap = images->at(image);
        painter->drawPixmap(rect.topLeft(), pixmap);
        rect.setLeft(rect.left() + pixmap.width() - 1 + margin);
    }
    DrawCellText(painter, rect, GetFormat() | DT_NOPREFIX, GetText(), Surface::Paper);
    painter->restore();
    return true;
}

bool CGridCellBase::OnSetCursor()
{
    // The cursor is set on the viewport, the widget that shows the cells. True is returned even
    // without a grid.
    if (CGridCtrl* grid = GetGrid())
        grid->viewport()->setCursor(Qt::ArrowCursor);
    return true;
}

LRESULT CGridCellBase::SendMessageToParent(int nRow, int nCol, int nMessage)
{
    CGridCtrl* grid = GetGrid();
    // A cell outside any grid has no one to tell and answers 0.
    return grid ? grid->SendMessageToParent(nRow, nCol, nMessage) : 0;
}
