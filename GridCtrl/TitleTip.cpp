/*
 * Measures a cell's text and, when it is wider than the cell, lays a window with the full text
 * over it. Create remembers the grid, Show decides and places the window, and OnGridMouseMove
 * hides it once the mouse leaves the hover rectangle. The window is made on the first Show and
 * then reused; while it is visible, Show does nothing, so it has to be hidden before another text
 * can appear.
 */
#include <GridCtrl/TitleTip.h>

#include <platform/PlainText.h>

#include <QApplication>
#include <QFontMetrics>
#include <QAbstractScrollArea>
#include <QPainter>

// The tip's window: paints its text once it has been placed.
class CTitleTipWindow : public QWidget {
public:
    CTitleTipWindow()
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setFocusPolicy(Qt::NoFocus);
    }

    QString text;
    QColor textColour;
    QColor backColour;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), backColour);
        painter.setPen(QColor(Qt::black));
        // The outline of drawRect reaches one pixel past the width and height, so the rectangle is
        // shrunk to keep the right and bottom border inside the window.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        painter.setFont(font());
        painter.setPen(textColour);
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }
};

CTitleTip::~CTitleTip()
{
    DestroyWindow();
}

bool CTitleTip::Create(QWidget* pParentWnd)
{
    // Once the window exists the parent stays fixed until DestroyWindow clears the flag.
    if (!m_bCreated)
        m_pParentWnd = pParentWnd;
    return m_pParentWnd != nullptr;
}

void CTitleTip::Show(QRect rectTitle, const QString& text, int xoffset, const QRect* lpHoverRect,
                     const QFont* lpLogFont, COLORREF crTextClr, COLORREF crBackClr)
{
    if (!m_pParentWnd)
        return;
    if (!m_window) {
        // The window has no Qt parent to delete it; DestroyWindow does that, at the latest from
        // the destructor.
        m_window = new CTitleTipWindow;
        m_bCreated = true;
    }
    if (rectTitle.isEmpty() || m_window->isVisible())
        return;
    m_rcHover = lpHoverRect ? *lpHoverRect : rectTitle;
    m_rcHover.adjust(0, 0, 1, 1);
    // The program must be the active one.
    if (!QApplication::activeWindow())
        return;

    QWidget* surface = m_pParentWnd;
    // Cell rectangles count from the viewport of a scroll area, so the viewport must do the
    // mapping to global coordinates.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(m_pParentWnd.data()))
        surface = area->viewport();
    m_rcTitle = rectTitle;
    // The cell's whole text on one line, cut to its display length.
    const QString shown = QLatin1Char(' ') + platform::OneLineText(text) + QLatin1Char(' ');
    const QFont font = lpLogFont ? *lpLogFont : m_pParentWnd->font();
    const int width = QFontMetrics(font).horizontalAdvance(shown);
    QRect display = rectTitle;
    display.setLeft(rectTitle.left() + xoffset);
    display.setWidth(width + xoffset);
    // The text fits. With a title from 10 to 109 and no offset, 80 pixels of text end at 89 and
    // show nothing, while 120 end at 129 and bring up the tip.
    if (display.right() <= rectTitle.right() - xoffset)
        return;

    m_window->text = shown;
    m_window->setFont(font);
    m_window->backColour = crBackClr == CLR_DEFAULT ? ToQColor(GetSysColor(COLOR_INFOBK)) : ToQColor(crBackClr);
    m_window->textColour = crTextClr == CLR_DEFAULT ? ToQColor(GetSysColor(COLOR_INFOTEXT)) : ToQColor(crTextClr);
    m_window->setGeometry(QRect(surface->mapToGlobal(display.topLeft()), display.size()));
    m_window->show();
}

void CTitleTip::Hide()
{
    if (m_window)
        m_window->hide();
}

void CTitleTip::DestroyWindow()
{
    m_bCreated = false;
    delete m_window;
    m_window = nullptr;
}

bool CTitleTip::IsVisible() const
{
    return m_window && m_window->isVisible();
}

QString CTitleTip::GetText() const
{
    return m_window ? m_window->text : QString();
}

QRect CTitleTip::GetWindowRect() const
{
    return m_window ? m_window->geometry() : QRect();
}

bool CTitleTip::OnGridMouseMove(QPoint point)
{
    if (!IsVisible() || m_rcHover.contains(point))
        return false;
    Hide();
    return true;
}
