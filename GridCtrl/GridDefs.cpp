/*
 * Translates between Qt's palette roles and key codes and the grid's own colour words and VK_
 * codes. The two functions keep no state and do not depend on each other.
 */
#include <GridCtrl/GridDefs.h>

#include <QGuiApplication>
#include <QPalette>

COLORREF GetSysColor(SystemColour which)
{
    // Fetched on each call, so a changed application palette shows in the next colour read.
    const QPalette palette = QGuiApplication::palette();
    switch (which) {
    case COLOR_WINDOW: return FromQColor(palette.color(QPalette::Base));
    case COLOR_WINDOWTEXT: return FromQColor(palette.color(QPalette::Text));
    case COLOR_BTNFACE: return FromQColor(palette.color(QPalette::Button));
    case COLOR_BTNSHADOW: return FromQColor(palette.color(QPalette::Mid));
    case COLOR_HIGHLIGHT: return FromQColor(palette.color(QPalette::Highlight));
    case COLOR_HIGHLIGHTTEXT: return FromQColor(palette.color(QPalette::HighlightedText));
    case COLOR_3DHIGHLIGHT: return FromQColor(palette.color(QPalette::Light));
    case COLOR_3DSHADOW: return FromQColor(palette.color(QPalette::Dark));
    case COLOR_3DDKSHADOW: return FromQColor(palette.color(QPalette::Shadow));
    case COLOR_INFOBK: return FromQColor(palette.color(QPalette::ToolTipBase));
    case COLOR_INFOTEXT: return FromQColor(palette.color(QPalette::ToolTipText));
    }
    // A value outside the enum gives 0, which as a colour word is black and not CLR_DEFAULT.
    return 0;
}

UINT VirtualKeyOf(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_F2: return VK_F2;
    default: break;
    }
    // Qt numbers these keys by their ASCII capitals and digits, so Key_A passes through as 0x41
    // and Key_7 as 0x37. Other printable keys must not pass: '(' is 0x28 in Qt, which would read
    // as VK_DOWN here, so it ends at 0.
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return UINT(qtKey);
    return 0;
}
